/*
 * Checks the sound converter's database writer, its name rule, the platform builder and the status
 * texts. It reads each produced file back with a parser of its own that uses plain byte shifts, so
 * a fault in the platform's encoder cannot be matched by the same fault in a decoder. Each
 * WritePdb test writes a source into a scratch folder through the fixture and calls WritePdbFile
 * with a Status sink that keeps the status lines and, for each failure, the file's bare name and
 * reason. PinnedClock fixes local time and TZ for the time-stamp checks. File-layer fault scopes
 * make a chosen open, read, write, close or rename fail, to prove that a failure leaves the old
 * destination and no temporary file behind.
 */
#include "converters/common/pdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converters/common/texts.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::converters {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
namespace fault = files::fault;

// ---- an independent reader: plain shifts over the file bytes ------------------

struct ParsedEntry {
    // One 8-byte record-list entry as stored: a big-endian data offset, then an attribute byte,
    // then the three unique-id bytes in file order.
    std::uint32_t offset;
    std::uint8_t attributes;
    std::uint8_t uid[3];
};
// Everything Parse takes from a file; type and creator are read as text from offsets 60 and 64,
// which are the same bytes as u32At[6] and u32At[7].
struct Parsed {
    std::string name;
    Bytes nameField;
    std::uint32_t u32At[11];  // offsets 36, 40, 44, 48, 52, 56, 60, 64, 68, 72 (index by (off-36)/4)
    std::uint16_t attributes, version, count;
    std::string type, creator;
    std::vector<ParsedEntry> entries;
    Bytes appInfo;
    Bytes records;  // all records concatenated
    // Length of each record, from its offset to the next entry's offset or to the file end, so an
    // empty record shows as 0.
    std::vector<std::size_t> recordSizes;
};

// Big-endian read through at(), so a truncated file throws instead of reading past the end; the
// bytes 00 00 B8 05 give 47109.
std::uint32_t Be32(const Bytes& b, std::size_t o) {
    return std::uint32_t{b.at(o)} << 24 | std::uint32_t{b.at(o + 1)} << 16 | std::uint32_t{b.at(o + 2)} << 8 |
           b.at(o + 3);
}
std::uint16_t Be16(const Bytes& b, std::size_t o) { return static_cast<std::uint16_t>(b.at(o) << 8 | b.at(o + 1)); }

// Parses a whole database file; fails the test on any inconsistency.
Parsed Parse(const Bytes& f) {
    Parsed p{};
    // 78 bytes is the fixed header: the 32-byte name, two 16-bit fields, ten 32-bit fields from
    // offset 36, and the 16-bit record count at 76.
    EXPECT_GE(f.size(), 78u);
    if (f.size() < 78) return p;
    p.nameField.assign(f.begin(), f.begin() + 32);
    // The name ends at its first zero byte, or after all 32 bytes when there is none.
    for (int i = 0; i < 32 && f[i]; ++i) p.name += static_cast<char>(f[i]);
    p.attributes = Be16(f, 32);
    p.version = Be16(f, 34);
    for (int i = 0; i < 10; ++i) p.u32At[i] = Be32(f, 36 + 4 * i);
    p.type.assign(f.begin() + 60, f.begin() + 64);
    p.creator.assign(f.begin() + 64, f.begin() + 68);
    p.count = Be16(f, 76);
    // Record data follows count entries of 8 bytes each; one record gives 86, two give 94.
    const std::size_t dataStart = 78 + 8 * std::size_t{p.count};
    EXPECT_LE(dataStart, f.size());
    for (std::size_t i = 0; i < p.count; ++i) {
        const std::size_t e = 78 + 8 * i;
        p.entries.push_back({Be32(f, e), f.at(e + 4), {f.at(e + 5), f.at(e + 6), f.at(e + 7)}});
    }
    // A nonzero app-info offset (u32At[4]) must sit right after the entry list, and its block runs
    // to the first record; without one, the first record must start there.
    const std::uint32_t appInfo = Be32(f, 52);
    std::size_t firstRecord = p.entries.empty() ? f.size() : p.entries[0].offset;
    if (appInfo) {
        EXPECT_EQ(dataStart, appInfo);
        p.appInfo.assign(f.begin() + appInfo, f.begin() + firstRecord);
    } else {
        EXPECT_EQ(dataStart, firstRecord) << "no gap between entries and data";
    }
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        const std::size_t from = p.entries[i].offset;
        // The last record runs to the file end, so a 61441-byte source gives record sizes 61440
        // and 1.
        const std::size_t to = i + 1 < p.entries.size() ? p.entries[i + 1].offset : f.size();
        EXPECT_LE(from, to);
        EXPECT_LE(to, f.size());
        p.records.insert(p.records.end(), f.begin() + from, f.begin() + to);
        p.recordSizes.push_back(to - from);
    }
    return p;
}

// The status lines, and each failure's file (its name alone) and reason.
struct Status : StatusSink {
    // Lines are joined in order, so a test that makes two failures compares them as one string.
    void AppendStatus(std::string_view line) override { lines += line; }
    void FileFailed(const std::string& file, const std::string& why) override {
        // Only the bare file name is kept, so expectations do not depend on the scratch folder's
        // path.
        failures += fs::path(file).filename().string() + ": " + why + "\n";
    }
    void Clear() {
        lines.clear();
        failures.clear();
    }
    std::string lines, failures;
};

// Local clock pinned to a time of day, with TZ set for the test's duration.
class PinnedClock {
public:
    // TZ is set and tzset called before FromLocal, so the wall-clock time is converted in the
    // pinned zone; the fake source then serves that instant to clock::LocalNow through
    // clock::Install.
    PinnedClock(const char* tz, int hour, int minute, int second) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
        clock::LocalTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 14;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        source_.SetUtc(clock::FromLocal(t));
        clock::Install(&source_);
    }
    // The fake source is removed first; then TZ is restored or unset and tzset runs again, so
    // later tests see the zone they started with.
    ~PinnedClock() {
        clock::Install(nullptr);
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    clock::FakeSource source_;
    std::optional<std::string> saved_;
};

class WritePdb : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return (dir_ / name).string(); }
    // Every call overwrites src.bin and asks for English, so failure lines compare against the
    // English rows.
    bool Write(const Bytes& src, const std::string& dstName, PackageKind kind = PackageKind::MidiFormat0) {
        testing::WriteAll(Path("src.bin"), src);
        return WritePdbFile(Path("src.bin"), Path(dstName), kind, kEnglish, status_);
    }
    std::string ReadText(const std::string& name) {
        const Bytes b = testing::ReadAll(Path(name));
        return std::string(b.begin(), b.end());
    }
    // Sorted names make the folder checks independent of directory order and expose any temporary
    // file left beside the destination.
    std::vector<std::string> FolderNames() {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir_.path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    testing::ScratchDir dir_;
    Status status_;
};

TEST_F(WritePdb, EdgeSizesGiveFixedOffsetsAndCarryTheSourceUnchanged) {
    PinnedClock clock("UTC0", 13, 5, 9);
    const struct {
        std::size_t size;
        std::vector<std::uint32_t> offsets;
    } cases[] = {
        {0, {}},
        {1, {86}},
        {61440, {86}},
        {61441, {94, 61534}},
        {3 * 61440 + 7, {110, 110 + 61440, 110 + 2 * 61440, 110 + 3 * 61440}},
    };
    // The first offset is 78 + 8·n; 3·61440+7 bytes need four records, so the entries end at 78 +
    // 32 = 110 and each later record starts 61440 bytes further on; a zero-byte source gives only
    // the 78-byte header.
    for (const auto& c : cases) {
        const Bytes src = testing::PatternBytes(c.size, static_cast<std::uint32_t>(c.size));
        ASSERT_TRUE(Write(src, "song.pdb")) << c.size;
        const Bytes f = testing::ReadAll(Path("song.pdb"));
        EXPECT_EQ(78 + 8 * c.offsets.size() + c.size, f.size());
        const Parsed p = Parse(f);
        EXPECT_EQ("song", p.name);
        EXPECT_EQ(0, p.attributes);
        EXPECT_EQ(0, p.version);
        // 13:05:09 in UTC0 is 13·3600 + 5·60 + 9 = 47109 seconds since midnight.
        EXPECT_EQ(47109u, p.u32At[0]);  // created
        EXPECT_EQ(47109u, p.u32At[1]);  // modified
        EXPECT_EQ(47109u, p.u32At[2]);  // backed up
        // The 32-bit fields at offsets 48, 52 and 56 stay zero; the writer sets no app info.
        for (int i = 3; i < 6; ++i) EXPECT_EQ(0u, p.u32At[i]);
        EXPECT_EQ(0u, p.u32At[8]);  // unique-id seed
        EXPECT_EQ(0u, p.u32At[9]);  // next record list
        EXPECT_EQ("smf0", p.type);
        EXPECT_EQ("TNLX", p.creator);
        ASSERT_EQ(c.offsets.size(), p.count);
        for (std::size_t i = 0; i < p.entries.size(); ++i) {
            EXPECT_EQ(c.offsets[i], p.entries[i].offset);
            EXPECT_EQ(0, p.entries[i].attributes);
            // Byte 0 of the unique id is i mod 256, as SoundRecordUniqueId places it.
            EXPECT_EQ(i % 256, p.entries[i].uid[0]);
            EXPECT_EQ(0, p.entries[i].uid[1]);
            EXPECT_EQ(0, p.entries[i].uid[2]);
        }
        EXPECT_EQ(src, p.records) << c.size;
        if (c.size == 61441) {
            EXPECT_EQ(1u, p.recordSizes[1]);
        }
        if (c.size == 0) {
            EXPECT_EQ(78u, f.size());
        }
        // 13:05:09 is stored as 00 00 B8 05 in all three time fields.
        for (std::size_t o : {36u, 40u, 44u})
            EXPECT_EQ((Bytes{0x00, 0x00, 0xB8, 0x05}), Bytes(f.begin() + o, f.begin() + o + 4));
    }
    EXPECT_EQ("", status_.lines);
}

TEST_F(WritePdb, TimeIsSecondsSinceLocalMidnight) {
    {
        PinnedClock clock("UTC0", 0, 0, 0);
        ASSERT_TRUE(Write({1, 2, 3}, "a.pdb"));
        EXPECT_EQ(0u, Parse(testing::ReadAll(Path("a.pdb"))).u32At[0]);
    }
    {
        // Local time, not UTC: 23:59:59 two hours east of UTC.
        PinnedClock clock("XST-2", 23, 59, 59);
        ASSERT_TRUE(Write({1, 2, 3}, "a.pdb"));
        // 23·3600 + 59·60 + 59 = 86399, the last second of the local day, read here from the
        // modified field.
        EXPECT_EQ(86399u, Parse(testing::ReadAll(Path("a.pdb"))).u32At[1]);
    }
}

TEST_F(WritePdb, RecordThreeHundredHasUniqueIdBytes2C0000) {
    ASSERT_TRUE(Write(testing::PatternBytes(300 * 61440 + 5), "many.pdb"));
    const Bytes f = testing::ReadAll(Path("many.pdb"));
    // Entry 300 starts at 78 + 8·300 = 2478, and its id bytes are at +5 to +7; 300 mod 256 = 44 =
    // 0x2C.
    const std::size_t e = 78 + 8 * 300;
    EXPECT_EQ((Bytes{0x2C, 0x00, 0x00}), Bytes(f.begin() + e + 5, f.begin() + e + 8));
    const Parsed p = Parse(f);
    // 300·61440 + 5 bytes need 301 records, the last holding 5 bytes.
    EXPECT_EQ(301, p.count);
    EXPECT_EQ(testing::PatternBytes(300 * 61440 + 5), p.records);
}

TEST_F(WritePdb, TypesByPackageKind) {
    const struct {
        PackageKind kind;
        const char* type;
    } cases[] = {{PackageKind::MidiFormat0, "smf0"},
                 {PackageKind::AdpcmFromWav, "adpm"},
                 {PackageKind::Adpcm, "adpm"},
                 {PackageKind::IMelody, "imly"},
                 {static_cast<PackageKind>(3), std::string_view("\0\0\0\0", 4).data()}};
    const std::string melody = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\nEND:IMELODY\r\n";
    // Kind 3 has no case in PdbTypeOf, so its type field is four zero bytes.
    for (const auto& c : cases) {
        ASSERT_TRUE(Write(Bytes(melody.begin(), melody.end()), "k.pdb", c.kind));
        const Parsed p = Parse(testing::ReadAll(Path("k.pdb")));
        EXPECT_EQ(std::string(c.type, 4), p.type);
        EXPECT_EQ(melody, std::string(p.records.begin(), p.records.end()));
    }
}

TEST(PdbName, NameRule) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Temp\\my.song.pdb", "my"},
        {"D:\\Out\\a.b.c.pdb", "a"},
        {"/tmp/x/plain", "plain"},
        {"/tmp/dir.with.dots/tune.pdb", "tune"},
        {"mixed/sep\\last.pdb", "last"},
        {"/tmp/1234567890123456789012345678901234567890.pdb", "1234567890123456789012345678901"},
        {"/tmp/caf\xC3\xA9.pdb", "caf\xE9"},  // stored in the system code page
        {"/tmp/.hidden.pdb", ""},
    };
    // The name is cut at the first "." after the last separator of either kind, so ".hidden.pdb"
    // gives an empty name; it is then cut to 31 bytes.
    for (const auto& c : cases) EXPECT_EQ(c.name, PdbNameFromPath(c.path)) << c.path;
}

TEST_F(WritePdb, LongDestinationNameKeeps31BytesAndAZeroByte) {
    const std::string name(40, 'n');
    ASSERT_TRUE(Write({9}, name + ".pdb"));
    const Parsed p = Parse(testing::ReadAll(Path(name + ".pdb")));
    EXPECT_EQ(std::string(31, 'n'), p.name);
    // Keeping 31 bytes leaves byte 31 of the 32-byte field as the terminating zero.
    EXPECT_EQ(0, p.nameField[31]);
}

TEST_F(WritePdb, FailuresReportTheirRowDeleteTheTempAndKeepTheOldDestination) {
    // Three blocks of the copy: a failure in the middle of the data too.
    const Bytes src = testing::PatternBytes(600000);
    testing::WriteAll(Path("src.bin"), src);
    const struct {
        const char* what;
        fault::Op op;
        int nth;
        const char* line;
        const char* file;  // the one the error output names
    } cases[] = {
        {"source open", fault::Op::Open, 1, "Open file error!\r\n", "src.bin"},
        {"destination create", fault::Op::Create, 1, "Create file error!\r\n", "old.pdb"},
        {"destination open", fault::Op::Open, 2, "Create file error!\r\n", "old.pdb"},
        {"first read", fault::Op::Read, 1, "Open file error!\r\n", "src.bin"},
        {"third read", fault::Op::Read, 3, "Open file error!\r\n", "src.bin"},
        {"header write", fault::Op::Write, 1, "Create file error!\r\n", "old.pdb"},
        {"data write", fault::Op::Write, 3, "Create file error!\r\n", "old.pdb"},
        {"close", fault::Op::Close, 2, "Create file error!\r\n", "old.pdb"},
        {"rename into place", fault::Op::Rename, 1, "Create file error!\r\n", "old.pdb"},
    };
    // Each case restores old.pdb and fails only the nth call of one operation. With 262144-byte
    // copy blocks, the 600000 source bytes are read in blocks of 262144, 262144 and 75712, so
    // "third read" fails on the last block and write 3 fails on the second data block, after the
    // header.
    for (const auto& c : cases) {
        testing::WriteAll(Path("old.pdb"), std::string("old contents"));
        status_.Clear();
        {
            fault::Scope scope;
            fault::FailNth(c.op, c.nth, files::kErrorWriteFault);
            EXPECT_FALSE(WritePdbFile(Path("src.bin"), Path("old.pdb"), PackageKind::MidiFormat0, kEnglish, status_))
                << c.what;
        }
        EXPECT_EQ(c.line, status_.lines) << c.what;
        EXPECT_EQ(std::string(c.file) + ": " + files::ErrorText(files::kErrorWriteFault) + "\n", status_.failures)
            << c.what;
        // The destination keeps its old text, and the listing shows that no temporary file was
        // left.
        EXPECT_EQ("old contents", ReadText("old.pdb")) << c.what;
        EXPECT_EQ((std::vector<std::string>{"old.pdb", "src.bin"}), FolderNames()) << c.what;
    }
    // The same failures with no old destination leave no file at all.
    {
        fault::Scope scope;
        fault::FailNth(fault::Op::Write, 2, files::kErrorWriteFault);
        EXPECT_FALSE(WritePdbFile(Path("src.bin"), Path("new.pdb"), PackageKind::MidiFormat0, kEnglish, status_));
    }
    EXPECT_FALSE(fs::exists(dir_ / "new.pdb"));
    {
        fault::Scope scope;
        // A disk that fills partway through the copy must leave no new destination either.
        fault::DiskFull(3000);
        EXPECT_FALSE(WritePdbFile(Path("src.bin"), Path("new.pdb"), PackageKind::MidiFormat0, kEnglish, status_));
    }
    EXPECT_FALSE(fs::exists(dir_ / "new.pdb"));
    EXPECT_EQ((std::vector<std::string>{"old.pdb", "src.bin"}), FolderNames());
}

TEST_F(WritePdb, ReadOnlyDestinationIsNotReplaced) {
    testing::WriteAll(Path("src.bin"), std::string("new"));
    testing::WriteAll(Path("ro.pdb"), std::string("old"));
    // A read-only destination is refused with the system's access-denied reason, and its old
    // contents stay.
    ASSERT_TRUE(files::SetAttributes(Path("ro.pdb"), files::kAttrReadOnly));
    EXPECT_FALSE(WritePdbFile(Path("src.bin"), Path("ro.pdb"), PackageKind::Adpcm, kEnglish, status_));
    EXPECT_EQ("Create file error!\r\n", status_.lines);
    EXPECT_EQ("ro.pdb: Access is denied.\n", status_.failures);
    EXPECT_EQ("old", ReadText("ro.pdb"));
    EXPECT_EQ((std::vector<std::string>{"ro.pdb", "src.bin"}), FolderNames());
}

TEST_F(WritePdb, ShortReadsAndWritesStillCopyEveryByte) {
    const Bytes src = testing::PatternBytes(61440 + 3000);
    fault::Scope scope;
    // Read and write calls move fewer bytes than asked, so the copy only succeeds if ReadFully and
    // WriteFully keep calling until the whole block is done.
    fault::ShortIo(fault::Op::Read, 333);
    fault::ShortIo(fault::Op::Write, 77);
    ASSERT_TRUE(Write(src, "short.pdb"));
    EXPECT_EQ(src, Parse(testing::ReadAll(Path("short.pdb"))).records);
}

TEST_F(WritePdb, RefusesMissingSourceSameFileAndOversizedSourceBeforeCreatingAnything) {
    EXPECT_FALSE(WritePdbFile(Path("missing.bin"), Path("a.pdb"), PackageKind::MidiFormat0, kEnglish, status_));
    EXPECT_EQ("Open file error!\r\n", status_.lines);
    EXPECT_EQ("missing.bin: The system cannot find the file specified.\n", status_.failures);

    status_.Clear();
    testing::WriteAll(Path("same.pdb"), std::string("keep me"));
    EXPECT_FALSE(WritePdbFile(Path("same.pdb"), Path("same.pdb"), PackageKind::MidiFormat0, kEnglish, status_));
    // A hard link makes one file with two names, so the same-file check must compare files, not
    // path strings.
    fs::create_hard_link(dir_ / "same.pdb", dir_ / "link.pdb");  // one file, two names
    EXPECT_FALSE(WritePdbFile(Path("same.pdb"), Path("link.pdb"), PackageKind::MidiFormat0, kEnglish, status_));
    EXPECT_EQ("Create file error!\r\nCreate file error!\r\n", status_.lines);
    EXPECT_EQ(
        "same.pdb: the database would replace its own source\nlink.pdb: the database would replace its own source\n",
        status_.failures);
    EXPECT_EQ("keep me", ReadText("same.pdb"));

    status_.Clear();
    {
        std::FILE* f = std::fopen(Path("huge.bin").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
    }
    // 65535·61440 + 1 is one byte more than 65535 records hold; the sparse file takes no disk
    // space, and the listing below shows that no huge.pdb was created.
    fs::resize_file(dir_ / "huge.bin", std::uintmax_t{65535} * 61440 + 1);  // sparse
    EXPECT_FALSE(WritePdbFile(Path("huge.bin"), Path("huge.pdb"), PackageKind::Adpcm, kEnglish, status_));
    EXPECT_EQ("Create file error!\r\n", status_.lines);
    EXPECT_EQ("huge.bin: more than a database's 65535 records of 61440 bytes hold\n", status_.failures);
    EXPECT_EQ((std::vector<std::string>{"huge.bin", "link.pdb", "same.pdb"}), FolderNames());
}

TEST_F(WritePdb, AcceptsBackslashPathsAndReplacesAnExistingDestination) {
    testing::WriteAll(Path("src.bin"), std::string("abc"));
    testing::WriteAll(Path("out.pdb"), std::string("previous"));
    std::string dst = Path("out.pdb");
    // A destination with backslash separators still reaches out.pdb, and the name rule still takes
    // "out" from it.
    for (char& c : dst)
        if (c == '/') c = '\\';
    ASSERT_TRUE(WritePdbFile(Path("src.bin"), dst, PackageKind::IMelody, kEnglish, status_));
    const Parsed p = Parse(testing::ReadAll(Path("out.pdb")));
    EXPECT_EQ("out", p.name);
    EXPECT_EQ("abc", std::string(p.records.begin(), p.records.end()));
}

TEST(PdbBuilder, BuildsHeaderEntriesAppInfoAndRecords) {
    PdbBuilder b;
    b.header().name = "Frames";
    b.header().type = bytes::FourCC("Frmz");
    b.header().creator = bytes::FourCC("BXAB");
    b.header().created = 0x01020304;
    b.header().version = 3;
    b.SetAppInfo({0xAA, 0xBB});
    b.AddRecord({1, 2, 3}, 0x40, 0x123456);
    b.AddRecord({}, 0, 7);
    b.AddRecord({4}, 0, 0xFFFFFF);
    const Bytes f = b.Build();
    const Parsed p = Parse(f);
    EXPECT_EQ("Frames", p.name);
    EXPECT_EQ("Frmz", p.type);
    EXPECT_EQ("BXAB", p.creator);
    EXPECT_EQ(0x01020304u, p.u32At[0]);
    EXPECT_EQ(3, p.version);
    EXPECT_EQ(3, p.count);
    // App info starts right after three 8-byte entries: 78 + 24 = 102.
    EXPECT_EQ(78u + 24u, p.u32At[4]);  // app-info offset
    EXPECT_EQ((Bytes{0xAA, 0xBB}), p.appInfo);
    EXPECT_EQ((Bytes{1, 2, 3, 4}), p.records);
    // The empty record has length 0 because its entry shares its offset with the next one.
    EXPECT_EQ((std::vector<std::size_t>{3, 0, 1}), p.recordSizes);
    EXPECT_EQ(0x40, p.entries[0].attributes);
    EXPECT_EQ((Bytes{0x12, 0x34, 0x56}), Bytes(p.entries[0].uid, p.entries[0].uid + 3));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF}), Bytes(p.entries[2].uid, p.entries[2].uid + 3));

    PdbBuilder big;
    // 65536 records do not fit the 16-bit record count, so Build throws length_error.
    for (int i = 0; i < 65536; ++i) big.AddRecord({}, 0, 0);
    EXPECT_THROW(big.Build(), std::length_error);
}

TEST(ConverterTexts, RowsByBaseAndLanguage) {
    const TextTable& t = SoundConverterTexts();
    EXPECT_EQ("Open file error!\r\n", t.Get(kRowOpenFileError, kEnglish));
    EXPECT_EQ("Create file error!\r\n", t.Get(kRowCreateFileError, kEnglish));
    EXPECT_EQ(
        "Fehler beim \xD6"
        "ffnen der Datei!\r\n",
        t.Get(kRowOpenFileError, kGerman));
    // A bad index reads English, and so does a translation a table lacks.
    EXPECT_EQ("Open file error!\r\n", t.Get(kRowOpenFileError, 9));
    EXPECT_EQ("", t.Get(999, kEnglish));
    // A null translation falls back to the English text of the same row.
    static constexpr TextRow kPartial[] = {{102, {"Add", nullptr, "Ajouter", nullptr, nullptr}}};
    constexpr TextTable partial{kPartial};
    EXPECT_EQ("Add", partial.Get(102, kGerman));
    EXPECT_EQ("Ajouter", partial.Get(102, kFrench));
}

}  // namespace
}  // namespace orvo::converters
