/*
 * Tests AlbumStore's append, rewrite and cut marking against album files built in a scratch
 * folder, judging each operation by the bytes left on disk, the picture table and the message
 * boxes shown. The fixture points the store's album, temporary, unframed and frame paths at fresh
 * folders, and answers gathers the boxes each operation raises. Failure paths use files::fault
 * inside a Scope to fail, shorten, limit or kill chosen file calls by kind and ordinal, so many
 * tests depend on the exact order of reads, writes, closes and renames the store makes. Damaged
 * albums are made by patching record lengths, counts and types in fixture bytes, and killed
 * appends run in a forked child.
 */
#include "album/model/album_store_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "album/model/album_format_reader_test_support.h"
#include "album/model/album_records.h"
#include "album/model/album_test_support.h"
#include "album/model/backup_album.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using files::fault::Op;
using fixture::Record;

// Text of the maximum-count notice; an append shows it when the table is full or fills during the
// run, without a failure result.
constexpr char kFull[] = "The number of Image records has reached the maximum number allowed in an album !";

// Each test gets its own scratch folder and a fresh store, so PictureCount starts at 0 unless a
// test sets it to match the album it writes.
class AlbumStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The album, its temporary pictures, their unframed copies and the frames sit in sibling
        // folders, so TemporaryFileLeft can watch the album folder alone.
        fs::create_directories(dir.path() / "albums");
        fs::create_directories(dir.path() / "temp" / "Trip");
        fs::create_directories(dir.path() / "temp" / "ImageNoFrame");
        fs::create_directories(dir.path() / "frames");
        store.AlbumPath = (dir / "albums/Trip.dat").string();
        store.AlbumTempFolder = (dir / "temp/Trip").string();
        store.NoFrameFolder = (dir / "temp/ImageNoFrame").string();
        store.FrameFolder = (dir / "frames").string();
        // Cut marking works on ClipboardSourceAlbum; pointing it at the album on show lets the
        // MarkCutPicturesDeleted tests use the same file the other operations write.
        store.ClipboardSourceAlbum = store.AlbumPath;
    }

    // Table entries' file fields are compared against paths joined here, so the join must give
    // exactly the string the store keeps.
    std::string Temp(const std::string& name) const { return text::JoinPath(store.AlbumTempFolder, name); }
    std::string NoFrame(const std::string& name) const { return text::JoinPath(store.NoFrameFolder, name); }
    std::vector<std::uint8_t> Album() const { return testing::ReadAll(store.AlbumPath); }
    void WriteAlbum(const std::vector<std::uint8_t>& b) const { testing::WriteAll(store.AlbumPath, b); }
    // Anything but the album in its folder: a rewrite's temporary file left.
    bool TemporaryFileLeft() const {
        // Any other name, such as a "$" file or a replacement file, means an operation left its
        // temporary file behind.
        for (const auto& e : fs::directory_iterator(dir.path() / "albums"))
            if (e.path().filename() != "Trip.dat") return true;
        return false;
    }

    // Sets both access and modification time, so the date a record takes from its picture file is
    // fixed for the test.
    static void SetTime(const std::string& file, std::int64_t utc) {
        struct utimbuf t {
            static_cast<time_t>(utc), static_cast<time_t>(utc)
        };
        ASSERT_EQ(utime(file.c_str(), &t), 0);
    }
    // Fills a record date from the file's times; tests put it into expected record headers, which
    // are compared byte for byte.
    static TRecordDateTime DateOf(const std::string& file) {
        TRecordDateTime d;
        FillRecordDateTime(file, d);
        return d;
    }
    // False when the bytes do not parse as an album; tests ASSERT on it before indexing the parsed
    // records.
    static bool Parse(const std::vector<std::uint8_t>& b, TAlbumHeader* h, std::vector<fixture::Parsed>* r) {
        return fixture::ParseAlbum(b, h, r);
    }

    testing::ScratchDir dir{"store"};
    // Collects each box an operation shows; tests clear it between cases so the box count refers
    // to one call.
    ScriptedBoxesForTesting answers;
    AlbumStore store;
};

// ---- append ---------------------------------------------------------------

TEST_F(AlbumStoreTest, AppendWritesNewRecordsAndRaisesTheCount) {
    // One existing 50-byte record, so the new records land at album positions 1 and 2.
    WriteAlbum(fixture::AlbumBytes("Trip", {{"Old", kTypeJpeg, kFlagNew, testing::PatternBytes(50, 9)}}));
    const auto small = testing::PatternBytes(100, 1);
    // Exactly 65536 bytes is accepted, while Huge, one byte more, is refused with a warning and
    // skipped.
    const auto full = testing::PatternBytes(65536, 2);
    testing::WriteAll(Temp("Small.jpg"), small);
    testing::WriteAll(Temp("Full.GIF"), full);
    testing::WriteAll(Temp("Huge.jpg"), testing::PatternBytes(65537, 3));
    SetTime(Temp("Small.jpg"), 1078650300);
    // Matches the album's one live picture, so new table entries start at index 1.
    store.PictureCount = 1;
    // New records take EditedTitle as their title; the 70 bytes come out as 64 in both the record
    // and the entry, as the expectations below show.
    store.EditedTitle = std::string(70, 't');

    // Huge sits between the two good files: its refusal leaves the result Ok, and Full.GIF after
    // it is still appended.
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("Small.jpg"), Temp("Huge.jpg"), Temp("Full.GIF")}), kStoreOk);

    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "This Image Huge too big to load,it will\r\nbe ignored!");
    EXPECT_EQ(answers.boxes[0].icon, BoxIcon::Warning);
    TAlbumHeader h;
    std::vector<fixture::Parsed> recs;
    ASSERT_TRUE(Parse(Album(), &h, &recs));
    // Old plus Small and Full; Huge added nothing to the count.
    ASSERT_EQ(h.RecordCount(), 3);
    // Names are the file names without extension, and the upper-case ".GIF" still gives the GIF
    // type.
    struct Want {
        const char* name;
        std::uint8_t type;
        const std::vector<std::uint8_t>* bytes;
        const char* file;
    } want[] = {{"Small", kTypeJpeg, &small, "Small.jpg"}, {"Full", kTypeGif, &full, "Full.GIF"}};
    for (int i = 0; i < 2; ++i) {
        const auto& r = recs[static_cast<std::size_t>(i + 1)];
        // The whole header is compared byte for byte, so every field the append does not set must
        // equal what TPictureRecord::New writes for that size.
        TPictureRecord expected = TPictureRecord::New(static_cast<std::uint32_t>(want[i].bytes->size()));
        expected.SetFlags(kFlagNew);
        expected.SetType(want[i].type);
        expected.SetDateTime(DateOf(Temp(want[i].file)));
        expected.SetName(want[i].name);
        expected.SetTitle(std::string(64, 't'));
        EXPECT_EQ(r.header.bytes, expected.bytes) << i;
        EXPECT_EQ(r.picture, *want[i].bytes) << i;

        const TPictureEntry& e = store.PictureTable[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(e.index, i + 1);
        EXPECT_EQ(e.name, want[i].name);
        EXPECT_EQ(e.type, want[i].type);
        EXPECT_EQ(e.size, static_cast<std::int32_t>(want[i].bytes->size()));
        EXPECT_EQ(e.file, Temp(want[i].file));
        EXPECT_EQ(e.title, std::string(64, 't'));
        EXPECT_EQ(e.dateText, RecordDateTimeText(expected.DateTime()));
        // Appended records carry no time-stamp mark, so there is no stamp text.
        EXPECT_EQ(e.stampText, "");
    }
    // The record date is the file's modification time in local time, checked here by its year.
    EXPECT_EQ(recs[1].header.DateTime().year, clock::ToLocal(1078650300).year);
    EXPECT_EQ(store.PictureCount, 3);
}

TEST_F(AlbumStoreTest, AppendKeepsTheWorstResultAndGoesOnAfterAMissingFile) {
    WriteAlbum(fixture::AlbumBytes("Trip", {}));
    testing::WriteAll(Temp("b.jpg"), testing::PatternBytes(10));
    // The missing first file gives -4 and a box, but b.jpg after it is still appended: the run
    // goes on and keeps the worst result.
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("missing.jpg"), Temp("b.jpg")}), kStorePictureOpenFailed);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Open Image File " + Temp("missing.jpg") + " Failed !");
    TAlbumHeader h;
    std::vector<fixture::Parsed> recs;
    ASSERT_TRUE(Parse(Album(), &h, &recs));
    EXPECT_EQ(h.RecordCount(), 1);
    EXPECT_EQ(recs[0].header.Name(), "b");
    EXPECT_EQ(store.PictureCount, 1);
}

TEST_F(AlbumStoreTest, AppendStopsAtTheHundredthPictureWithOneMessage) {
    WriteAlbum(fixture::AlbumBytes("Trip", {}));
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) testing::WriteAll(Temp(n), testing::PatternBytes(10));
    // 98 + 2 appended = 100, so c.jpg meets the limit: one Confirmation box is shown and the
    // result stays Ok.
    store.PictureCount = 98;
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("a.jpg"), Temp("b.jpg"), Temp("c.jpg")}), kStoreOk);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, kFull);
    EXPECT_EQ(answers.boxes[0].icon, BoxIcon::Confirmation);
    EXPECT_EQ(store.PictureCount, 100);
    TAlbumHeader h;
    std::vector<fixture::Parsed> recs;
    ASSERT_TRUE(Parse(Album(), &h, &recs));
    // Only two records were written, as the album started empty; the header counts records, not
    // PictureCount.
    EXPECT_EQ(h.RecordCount(), 2);

    // A full album: the message, nothing written.
    const auto before = Album();
    // With the table already full, a further append shows the notice again and leaves the file
    // byte-identical.
    answers.boxes.clear();
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("c.jpg")}), kStoreOk);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, kFull);
    EXPECT_EQ(Album(), before);
}

TEST_F(AlbumStoreTest, AppendFailuresToOpenOrReadTheAlbumReportAndChangeNothing) {
    // No album at all.
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("a.jpg")}), kStoreOpenFailed);
    // No album file: -2 with a box whose text starts with the code E0004.
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text.rfind("E0004::", 0), 0u) << answers.boxes[0].text;

    // A header cut short is a failure, never a success.
    WriteAlbum(std::vector<std::uint8_t>(100, 1));
    // 100 bytes is shorter than an album header; reading it fails with code E0005, and the bytes
    // stay as they were.
    testing::WriteAll(Temp("a.jpg"), testing::PatternBytes(10));
    answers.boxes.clear();
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("a.jpg")}), kStoreOpenFailed);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text.rfind("E0005::", 0), 0u) << answers.boxes[0].text;
    EXPECT_EQ(Album(), std::vector<std::uint8_t>(100, 1));
    EXPECT_EQ(store.PictureCount, 0);
}

// Whatever write fails, the file holds whole records only and the count
// says how many.
TEST_F(AlbumStoreTest, AppendWriteFailuresLeaveEveryRecordWholeAndCounted) {
    // One record before the append; each 3000-byte picture makes a record of 228 + 3000 bytes.
    const auto original = fixture::AlbumBytes("Trip", {{"Old", kTypeJpeg, kFlagNew, testing::PatternBytes(50, 9)}});
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) testing::WriteAll(Temp(n), testing::PatternBytes(3000));
    const std::vector<std::string> list = {Temp("a.jpg"), Temp("b.jpg"), Temp("c.jpg")};

    // Writes go record header then picture bytes for each file in turn, so writes 1 to 6 cover the
    // three records and write 7 is the album header with the new count; appended is how many new
    // records the file must still count afterwards.
    struct Case {
        const char* what;
        std::function<void()> inject;
        int appended;
        const char* code;
    } cases[] = {
        {"first record header", [] { files::fault::FailNth(Op::Write, 1, files::kErrorWriteFault); }, 0, "E0006:"},
        {"first picture bytes", [] { files::fault::FailNth(Op::Write, 2, files::kErrorWriteFault); }, 0, "E0008:"},
        {"second record header", [] { files::fault::FailNth(Op::Write, 3, files::kErrorWriteFault); }, 1, "E0006:"},
        {"second picture bytes", [] { files::fault::FailNth(Op::Write, 4, files::kErrorWriteFault); }, 1, "E0008:"},
        {"disk full inside the third picture", [] { files::fault::DiskFull(2 * (228 + 3000) + 228 + 1000); }, 2,
         "E0008:"},
        {"short writes then disk full",
         [] {
             // Writes come back short at 700 bytes, and the disk fills at 228 + 3000 + 100 bytes,
             // 100 bytes into the second record header: one record stays and the box is E0006.
             files::fault::ShortIo(Op::Write, 700);
             files::fault::DiskFull(228 + 3000 + 100);
         },
         1, "E0006:"},
        {"header", [] { files::fault::FailNth(Op::Write, 7, files::kErrorWriteFault); }, 0, nullptr},
        // Closes 1 to 3 are the picture files.
        {"closing the album", [] { files::fault::FailNth(Op::Close, 4, files::kErrorWriteFault); }, 3, nullptr},
    };
    // Each case starts from the same one-record album and a count of 1, so the header count and
    // PictureCount both show exactly how many new records survived.
    for (const Case& c : cases) {
        WriteAlbum(original);
        store.PictureCount = 1;
        answers.boxes.clear();
        int result;
        {
            files::fault::Scope scope;
            c.inject();
            result = store.AppendPicturesToAlbum(list);
        }
        // Every case reports -7, even the failed close after all three records were written.
        EXPECT_EQ(result, kStoreWriteFailed) << c.what;
        TAlbumHeader h;
        std::vector<fixture::Parsed> recs;
        ASSERT_TRUE(Parse(Album(), &h, &recs)) << c.what;
        EXPECT_EQ(h.RecordCount(), 1 + c.appended) << c.what;
        EXPECT_EQ(store.PictureCount, 1 + c.appended) << c.what;
        // Header and close failures are not checked for a box text.
        if (c.code) {
            ASSERT_EQ(answers.boxes.size(), 1u) << c.what;
            EXPECT_EQ(answers.boxes[0].text.rfind(c.code, 0), 0u) << c.what;
        }
    }
    // Every picture file was closed: they can be opened unshared again.
    for (const auto& f : list) {
        // The open asks for no sharing, which succeeds only if the append closed every picture
        // file, failures included.
        files::File p = files::File::Open(f, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
        EXPECT_TRUE(p.valid()) << f;
    }
}

TEST_F(AlbumStoreTest, AppendPictureReadFailureWritesNothing) {
    const auto original = fixture::AlbumBytes("Trip", {});
    WriteAlbum(original);
    testing::WriteAll(Temp("a.jpg"), testing::PatternBytes(3000));
    int result;
    {
        files::fault::Scope scope;
        // Read 1 is the album header, read 2 the picture; failing the picture read gives -8 and
        // E0007 before anything is written.
        files::fault::FailNth(Op::Read, 2, files::kErrorReadFault);  // 1: the album header
        result = store.AppendPicturesToAlbum({Temp("a.jpg")});
    }
    EXPECT_EQ(result, kStorePictureReadFailed);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text.rfind("E0007:", 0), 0u);
    EXPECT_EQ(Album(), original);
}

// ---- appending to a damaged or interrupted album ------------------------------------

std::string DamagedText() {
    // The text names the album file without its folder.
    return "The album Trip.dat is damaged: not all of its pictures can be read.\r\nNo picture was added to it.";
}

// An album whose counted records cannot all be walked is refused whole: a
// record written behind the damage could never be read.
TEST_F(AlbumStoreTest, AppendRefusesAnAlbumWhoseCountedRecordsCannotBeWalked) {
    // Two counted records of 500 and 400 picture bytes; second is the file offset of the second
    // record, where its length field sits.
    const auto two = fixture::AlbumBytes("Trip", {{"Old", kTypeJpeg, kFlagNew, testing::PatternBytes(500, 9)},
                                                  {"Older", kTypeJpeg, kFlagNew, testing::PatternBytes(400, 8)}});
    const std::size_t second = kAlbumHeaderSize + kRecordHeaderSize + 500;
    auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(n));
    };
    // A record's first four bytes are its length in little-endian, covering header and picture
    // (228 + 400 for the second record).
    auto withLength = [&](std::uint32_t length) {
        auto b = two;
        bytes::PutLE32(b, second, length);
        return b;
    };
    auto withCount = [&](std::int32_t count) {
        auto b = two;
        bytes::PutLE32(b, TAlbumHeader::kRecordCountOffset, static_cast<std::uint32_t>(count));
        return b;
    };
    // A length of 100 is below the 228-byte record header, 228 + 401 ends one byte past the file,
    // and counts of 3 or -1 cannot match the two records held.
    const struct Case {
        const char* what;
        std::vector<std::uint8_t> album;
    } cases[] = {
        {"cut inside the last record's picture", cut(two.size() - 100)},
        {"cut inside the last record's header", cut(second + 100)},
        {"cut right behind the first record", cut(second)},
        {"a length below a record header", withLength(100)},
        {"a length past the end of the file", withLength(228 + 401)},
        {"a count above the records", withCount(3)},
        {"a negative count", withCount(-1)},
    };
    testing::WriteAll(Temp("a.jpg"), testing::PatternBytes(3000));
    // The same picture is offered to each damaged album; each must be refused whole with -9 and an
    // Error box, leaving the bytes and PictureCount untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAlbum(c.album);
        store.PictureCount = 1;
        answers.boxes.clear();
        EXPECT_EQ(store.AppendPicturesToAlbum({Temp("a.jpg")}), kStoreRecordReadFailed);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, DamagedText());
        EXPECT_EQ(answers.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(Album(), c.album);
        EXPECT_EQ(store.PictureCount, 1);
    }
}

// What an append that never raised the count left behind the counted
// records is cut off before the new record goes in, with a line on the
// error output; the album then reads whole.
TEST_F(AlbumStoreTest, AppendCutsWhatAnUnfinishedAppendLeftBehindTheCountedRecords) {
    // One counted record; orphan is a complete record of 700 picture bytes that the header count
    // never includes.
    const auto original = fixture::AlbumBytes("Trip", {{"Old", kTypeJpeg, kFlagNew, testing::PatternBytes(500, 9)}});
    const auto orphan = fixture::RecordBytes({"Orphan", kTypeJpeg, kFlagNew, testing::PatternBytes(700, 7)});
    // Adds copies of the first n bytes of orphan behind the counted record, as an append killed
    // before raising the count would leave.
    auto behind = [&](std::size_t n, int copies = 1) {
        auto b = original;
        for (int k = 0; k < copies; ++k)
            b.insert(b.end(), orphan.begin(), orphan.begin() + static_cast<std::ptrdiff_t>(n));
        return b;
    };
    const struct Case {
        const char* what;
        std::vector<std::uint8_t> album;
    } cases[] = {
        {"half a record header", behind(100)},
        {"a record header without its picture", behind(kRecordHeaderSize)},
        {"a record with half its picture", behind(kRecordHeaderSize + 350)},
        {"two whole records the count leaves out", behind(orphan.size(), 2)},
    };
    const auto picture = testing::PatternBytes(3000, 4);
    testing::WriteAll(Temp("New.jpg"), picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAlbum(c.album);
        store.PictureCount = 1;
        answers.boxes.clear();
        ::testing::internal::CaptureStderr();
        const int result = store.AppendPicturesToAlbum({Temp("New.jpg")});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, kStoreOk);
        EXPECT_TRUE(answers.boxes.empty());
        // The line names the album path and the size cut: 100 bytes for half a record header,
        // twice orphan's size for two whole orphans; the number at its end is the header's record
        // count.
        EXPECT_EQ(err, "Pictorin: " + store.AlbumPath + ": cutting " +
                           std::to_string(c.album.size() - original.size()) +
                           " bytes an unfinished append left behind the 1 records\n");
        // A separate reader must find exactly Old and New, so no orphan bytes may remain between
        // them.
        albumformat::Album a;
        std::string why;
        ASSERT_TRUE(albumformat::ReadAlbum(Album(), &a, &why)) << why;
        ASSERT_EQ(a.records.size(), 2u);
        EXPECT_EQ(a.records[0].name, "Old");
        EXPECT_EQ(a.records[1].name, "New");
        EXPECT_EQ(a.records[1].picture, picture);
        EXPECT_EQ(store.PictureCount, 2);
    }
    // A whole album gets no such line.
    WriteAlbum(original);
    ::testing::internal::CaptureStderr();
    // Nothing lies behind the counted records, so nothing is cut and nothing reaches the error
    // output.
    EXPECT_EQ(store.AppendPicturesToAlbum({Temp("New.jpg")}), kStoreOk);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A writer killed at each point of an append, then a second append: the
// album reads whole, the killed append's picture either counted and
// reachable or cleanly absent, the count equal to the records.
TEST_F(AlbumStoreTest, AppendKilledAtAnyPointLeavesTheNextAppendAWholeAlbum) {
    const auto original = fixture::AlbumBytes("Trip", {{"Old", kTypeJpeg, kFlagNew, testing::PatternBytes(500, 9)}});
    const auto first = testing::PatternBytes(3000, 1), second = testing::PatternBytes(2000, 2);
    testing::WriteAll(Temp("First.jpg"), first);
    testing::WriteAll(Temp("Second.jpg"), second);
    // The append's writes: the record header, the picture, the album header
    // with the new count; its closes: the picture file, then the album.
    const struct Case {
        const char* what;
        Op op;
        int nth;
        std::size_t shortWrites;  // 0: whole writes
        // Whether the kill came after the new count reached the header, so First must be counted
        // and readable.
        bool firstKept;
    } cases[] = {
        {"before the record header", Op::Write, 1, 0, false},
        {"between the record header and the picture", Op::Write, 2, 0, false},
        {"inside the picture", Op::Write, 3, 1000, false},
        {"between the picture and the count", Op::Write, 3, 0, false},
        {"after the count, before the close", Op::Close, 2, 0, true},
    };
    // Without short writes, write 3 is the album header with the new count, so a kill there loses
    // First; with 1000-byte short writes the 3000-byte picture takes writes 2 to 4 and write 3
    // falls inside it. Close 1 is the picture file, close 2 the album after the count is written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAlbum(original);
        store.PictureCount = 1;
        // The kill ends the whole process, so the append runs in a child and the parent inspects
        // the file the child left.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child starts from cleared fault settings before arming its one kill point.
            files::fault::Reset();
            if (c.shortWrites) files::fault::ShortIo(Op::Write, c.shortWrites);
            files::fault::KillNth(c.op, c.nth);
            (void)store.AppendPicturesToAlbum({Temp("First.jpg")});
            ::_exit(3);  // the kill point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child exits with 3 only when the kill point was never reached, which would make the
        // case test nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        // The table count must match what the killed append left: 2 when its count reached the
        // header.
        store.PictureCount = c.firstKept ? 2 : 1;
        answers.boxes.clear();
        ::testing::internal::CaptureStderr();
        // The second append must deal with what the kill left and succeed without a box; any cut
        // line on the error output is read and dropped.
        EXPECT_EQ(store.AppendPicturesToAlbum({Temp("Second.jpg")}), kStoreOk);
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(answers.boxes.empty());

        albumformat::Album a;
        std::string why;
        ASSERT_TRUE(albumformat::ReadAlbum(Album(), &a, &why)) << why;
        std::vector<std::string> names;
        for (const auto& r : a.records) names.push_back(r.name);
        const std::vector<std::string> want = c.firstKept ? std::vector<std::string>{"Old", "First", "Second"}
                                                          : std::vector<std::string>{"Old", "Second"};
        EXPECT_EQ(names, want);
        EXPECT_EQ(a.records.back().picture, second);
        if (c.firstKept) {
            EXPECT_EQ(a.records[1].picture, first);
        }
    }
}

// ---- rewrite ----------------------------------------------------------------

std::vector<Record> FourRecords() {
    // Alpha is new with a title, Bravo already deleted, Charlie new and private with the extra bit
    // 0x0100, Delta without flags and with the frame Gold; Alpha, Charlie and Delta are live.
    return {
        {"Alpha", kTypeJpeg, kFlagNew, testing::PatternBytes(500, 1), "first"},
        {"Bravo", kTypeJpeg, kFlagDeleted | kFlagNew, testing::PatternBytes(300, 2)},
        {"Charlie", kTypeGif, kFlagNew | kFlagPrivate | 0x0100, testing::PatternBytes(700, 3), "third", "", 1},
        {"Delta", kTypeBmp, 0, testing::PatternBytes(200, 4), "", "Gold"},
    };
}

TEST_F(AlbumStoreTest, RewriteDeleteFlagsOnlyTheListedRecord) {
    const auto original = fixture::AlbumBytes("Trip", FourRecords());
    WriteAlbum(original);
    // Matching ignores case: CHARLIE.gif finds Charlie.
    ASSERT_EQ(store.RewriteAlbum(kRewriteDelete, {Temp("CHARLIE.gif")}), kStoreOk);

    const auto after = Album();
    // Charlie's header starts after the album header and the two records before it, Alpha (228 +
    // 500) and Bravo (228 + 300).
    const std::size_t charlie = kAlbumHeaderSize + (228 + 500) + (228 + 300);
    // Only the two flag bytes at record offset 24 change: 0x0118 becomes 0x0002, so both the low
    // and the high byte differ, and the picture bytes stay.
    EXPECT_EQ(fixture::ByteDiff(original, after), (std::vector<std::size_t>{charlie + 24, charlie + 25}));
    EXPECT_EQ(after[charlie + 24], 0x02);
    EXPECT_EQ(after[charlie + 25], 0x00);
    EXPECT_FALSE(TemporaryFileLeft());

    // Alpha and Delta remain live; Bravo was deleted before.
    ASSERT_EQ(store.PictureCount, 2);
    EXPECT_EQ(store.PictureTable[0].name, "Alpha");
    EXPECT_EQ(store.PictureTable[0].file, Temp("Alpha.jpg"));
    EXPECT_EQ(store.PictureTable[0].title, "first");
    EXPECT_EQ(store.PictureTable[1].name, "Delta");
    EXPECT_EQ(store.PictureTable[1].index, 1);
    EXPECT_EQ(store.PictureTable[1].file, Temp("Delta.bmp"));
    EXPECT_EQ(store.PictureTable[1].frameFile, store.FrameFolder + "/Gold.bmp");
    // Entries past PictureCount compare equal to a default entry.
    EXPECT_EQ(store.PictureTable[2], TPictureEntry{});
}

TEST_F(AlbumStoreTest, RewriteReplaceSwapsInTheEditedPictureAndItsTexts) {
    const auto records = FourRecords();
    const auto original = fixture::AlbumBytes("Trip", records);
    WriteAlbum(original);
    // 900 bytes replace a 500-byte picture, so every later record moves by 400 bytes in the
    // rewritten file.
    const auto edited = testing::PatternBytes(900, 7);
    testing::WriteAll(Temp("Alpha.jpg"), edited);
    SetTime(Temp("Alpha.jpg"), 1078650300);
    // EditedPrivate set and the new flag dropped give the flags private and changed in the
    // replaced header.
    store.EditedName = "Alpine";
    store.EditedTitle = "edited";
    store.EditedFrameName = "";
    store.EditedPrivate = true;

    ASSERT_EQ(store.RewriteAlbum(kRewriteReplace, {Temp("Alpha.jpg")}), kStoreOk);

    // Expected: the first record's header with exactly the replaced fields
    // changed (the reserved byte another writer set travels on), the new
    // picture, and every other byte as before.
    auto head = fixture::RecordBytes(records[0]);
    head.resize(kRecordHeaderSize);
    TPictureRecord want;
    // The expected header starts from the original record header bytes, so any field the replace
    // does not set must come through unchanged.
    std::copy(head.begin(), head.end(), want.bytes.begin());
    want.SetPictureSize(900);
    want.SetFlags(kFlagPrivate | kFlagChanged);
    // The date is read after the rename, from Alpine.jpg, which keeps the time set on Alpha.jpg.
    want.SetDateTime(DateOf(Temp("Alpine.jpg")));
    want.SetName("Alpine");
    want.SetTitle("edited");
    want.SetFrameName("");
    std::vector<std::uint8_t> expected(original.begin(), original.begin() + kAlbumHeaderSize);
    expected.insert(expected.end(), want.bytes.begin(), want.bytes.end());
    expected.insert(expected.end(), edited.begin(), edited.end());
    // The rest of the album is copied from right after Alpha's old 228 + 500 bytes.
    expected.insert(expected.end(), original.begin() + kAlbumHeaderSize + 228 + 500, original.end());
    EXPECT_EQ(Album(), expected);
    // Byte 12 is one the replace never sets; the fixture's value has to travel into the new
    // header.
    EXPECT_EQ(want.bytes[12], 0x5A);
    EXPECT_FALSE(TemporaryFileLeft());

    // The edited file took the new name; the table and the selection follow.
    EXPECT_FALSE(fs::exists(Temp("Alpha.jpg")));
    EXPECT_EQ(testing::ReadAll(Temp("Alpine.jpg")), edited);
    // RewrittenFile and SelectedFile both point at the renamed file.
    EXPECT_EQ(store.RewrittenFile, Temp("Alpine.jpg"));
    EXPECT_EQ(store.SelectedFile, Temp("Alpine.jpg"));
    ASSERT_EQ(store.PictureCount, 3);
    // The table is rebuilt from the new album: three live pictures, Alpine first, private and 900
    // bytes.
    EXPECT_EQ(store.PictureTable[0].name, "Alpine");
    EXPECT_EQ(store.PictureTable[0].isPrivate, 1);
    EXPECT_EQ(store.PictureTable[0].size, 900);
    EXPECT_EQ(store.PictureTable[0].file, Temp("Alpine.jpg"));
    EXPECT_EQ(store.PictureTable[1].name, "Charlie");
    EXPECT_EQ(store.PictureTable[1].isPrivate, 1);
    // Charlie's stamp text comes from its record as the fixture wrote it.
    EXPECT_EQ(store.PictureTable[1].stampText, "2004-03-07");
}

TEST_F(AlbumStoreTest, RewriteReplaceOfAFramedPictureRenamesBothCopies) {
    const auto records = FourRecords();
    WriteAlbum(fixture::AlbumBytes("Trip", records));
    const auto unframed = testing::PatternBytes(400, 11);
    // The unframed picture is in NoFrameFolder and a framed copy in the temporary folder; the list
    // names the unframed one.
    testing::WriteAll(NoFrame("Delta.bmp"), unframed);
    testing::WriteAll(Temp("Delta.bmp"), std::string("framed"));
    store.EditedName = "Echo";
    store.EditedTitle = "";
    store.EditedFrameName = "Silver";
    store.EditedPrivate = false;

    // Delta had no flags and EditedPrivate is false, so the header ends up with the changed flag
    // alone.
    ASSERT_EQ(store.RewriteAlbum(kRewriteReplace, {NoFrame("Delta.bmp")}), kStoreOk);
    TAlbumHeader h;
    std::vector<fixture::Parsed> recs;
    ASSERT_TRUE(Parse(Album(), &h, &recs));
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[3].header.Name(), "Echo");
    EXPECT_EQ(recs[3].header.Flags(), kFlagChanged);
    EXPECT_EQ(recs[3].header.FrameName(), "Silver");
    EXPECT_EQ(recs[3].picture, unframed);  // the record keeps the unframed picture
    // Both copies take the new name; the selection points at the framed copy in the temporary
    // folder.
    EXPECT_EQ(testing::ReadAll(NoFrame("Echo.bmp")), unframed);
    EXPECT_EQ(testing::ReadAll(Temp("Echo.bmp")), std::vector<std::uint8_t>({'f', 'r', 'a', 'm', 'e', 'd'}));
    EXPECT_FALSE(fs::exists(NoFrame("Delta.bmp")));
    EXPECT_FALSE(fs::exists(Temp("Delta.bmp")));
    EXPECT_EQ(store.SelectedFile, Temp("Echo.bmp"));
    // Delta is the third live picture, index 2, and its frame file follows the new frame name.
    EXPECT_EQ(store.PictureTable[2].frameFile, store.FrameFolder + "/Silver.bmp");
}

TEST_F(AlbumStoreTest, RewriteReplaceRefusesAnEditedPictureOverTheLimitAndKeepsTheRecord) {
    const auto original = fixture::AlbumBytes("Trip", FourRecords());
    WriteAlbum(original);
    // 65537 bytes is one over the picture limit.
    testing::WriteAll(Temp("Alpha.jpg"), testing::PatternBytes(65537));
    store.EditedName = "Alpine";
    // The refusal is a warning naming the edited name, not a failure result; the album and the
    // file name stay, and the table is filled from the unchanged album with Alpha first.
    EXPECT_EQ(store.RewriteAlbum(kRewriteReplace, {Temp("Alpha.jpg")}), kStoreOk);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "This Image Alpine too big to load,it will\r\nbe ignored!");
    EXPECT_EQ(Album(), original);
    EXPECT_TRUE(fs::exists(Temp("Alpha.jpg")));
    EXPECT_EQ(store.PictureTable[0].name, "Alpha");
}

TEST_F(AlbumStoreTest, RewriteAbandonsOnDamagedRecordsAndKeepsTheAlbum) {
    // Bravo's length goes past the 65536 limit, Alpha's points 50000 bytes past its header and
    // beyond the file, Charlie's type becomes the unsupported 2, and the count claims five records
    // of four.
    auto badLength = fixture::AlbumBytes("Trip", FourRecords());
    bytes::PutLE32(badLength, kAlbumHeaderSize + 228 + 500, 228 + 65537);
    auto pastEnd = fixture::AlbumBytes("Trip", FourRecords());
    bytes::PutLE32(pastEnd, kAlbumHeaderSize, 228 + 50000);
    auto records = FourRecords();
    records[2].type = 2;
    auto unsupported = fixture::AlbumBytes("Trip", records);
    auto overCounted = fixture::AlbumBytes("Trip", FourRecords());
    bytes::PutLE32(overCounted, TAlbumHeader::kRecordCountOffset, 5);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> album;
        const char* box;
    } cases[] = {
        {"length over the limit", badLength, nullptr},
        {"length past the end", pastEnd, nullptr},
        {"unsupported type", unsupported, "Unsupported image type !"},
        {"more records counted than held", overCounted, nullptr},
    };
    for (const Case& c : cases) {
        for (int mode : {kRewriteDelete, kRewriteReplace}) {
            WriteAlbum(c.album);
            testing::WriteAll(Temp("Delta.bmp"), testing::PatternBytes(10));
            // 7 matches no album here, so any change of PictureCount would show the table was
            // touched.
            store.PictureCount = 7;
            answers.boxes.clear();
            EXPECT_EQ(store.RewriteAlbum(mode, {Temp("Delta.bmp")}), kStoreRecordReadFailed) << c.what;
            EXPECT_EQ(Album(), c.album) << c.what;
            EXPECT_FALSE(TemporaryFileLeft()) << c.what;
            EXPECT_EQ(store.PictureCount, 7) << c.what;
            // Only the unsupported type is checked for its box text.
            if (c.box) {
                ASSERT_EQ(answers.boxes.size(), 1u);
                EXPECT_EQ(answers.boxes[0].text, c.box);
                EXPECT_EQ(answers.boxes[0].icon, BoxIcon::Error);
            }
        }
    }
}

// Every file operation of a rewrite, failed in turn: a failure result, the
// album byte-identical, no "$" file, the temporary files where they were.
TEST_F(AlbumStoreTest, RewriteFailingAtAnyStepLeavesTheAlbumByteIdentical) {
    const auto original = fixture::AlbumBytes("Trip", FourRecords());
    const auto edited = testing::PatternBytes(900, 7);
    store.EditedName = "Alpine";
    for (int mode : {kRewriteDelete, kRewriteReplace}) {
        // For each kind of file call, a counting run learns how many the rewrite makes, then each
        // one is failed in turn.
        for (Op op : {Op::Open, Op::Read, Op::Write, Op::Seek, Op::Rename, Op::Create}) {
            // How many calls of this kind a clean run makes.
            WriteAlbum(original);
            // A successful replace renames Alpha.jpg, so the edited file is written again before
            // each counting run.
            testing::WriteAll(Temp("Alpha.jpg"), edited);
            int calls;
            {
                files::fault::Scope scope;
                ASSERT_EQ(store.RewriteAlbum(mode, {Temp("Alpha.jpg")}), kStoreOk);
                calls = files::fault::Count(op);
            }
            // Renames after the first (the temporary files following a new
            // name) happen once the album is already in place.
            if (op == Op::Rename) calls = std::min(calls, 1);
            for (int n = 1; n <= calls; ++n) {
                WriteAlbum(original);
                // Removes the previous run's renamed file, if any, so each run starts from
                // Alpha.jpg alone.
                fs::remove(Temp("Alpine.jpg"));
                testing::WriteAll(Temp("Alpha.jpg"), edited);
                int result;
                {
                    files::fault::Scope scope;
                    // Access denied on the nth call of this kind; whatever step it hits, the album
                    // must stay as it was.
                    files::fault::FailNth(op, n, files::kErrorAccessDenied);
                    result = store.RewriteAlbum(mode, {Temp("Alpha.jpg")});
                }
                const std::string what = "mode " + std::to_string(mode) + " op " +
                                         std::to_string(static_cast<int>(op)) + " #" + std::to_string(n);
                EXPECT_NE(result, kStoreOk) << what;
                EXPECT_EQ(Album(), original) << what;
                EXPECT_FALSE(TemporaryFileLeft()) << what;
                // A failed replace must not have renamed the edited file.
                EXPECT_TRUE(fs::exists(Temp("Alpha.jpg"))) << what;
            }
        }
    }
}

TEST_F(AlbumStoreTest, RewriteCopiesEveryRecordButTheTableHoldsTheFirstHundred) {
    std::vector<Record> records;
    // 105 records, all live: more than the 100-entry table holds.
    for (int i = 0; i < 105; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        records.emplace_back(name, kTypeJpeg, kFlagNew, testing::PatternBytes(20, static_cast<std::uint32_t>(i)));
    }
    const auto original = fixture::AlbumBytes("Trip", records);
    WriteAlbum(original);
    // Lower-case p3.jpg matches P3; only the low flag byte changes, since 0x0008 to 0x0002 keeps
    // the high byte 0.
    ASSERT_EQ(store.RewriteAlbum(kRewriteDelete, {Temp("p3.jpg")}), kStoreOk);
    const std::size_t p3 = kAlbumHeaderSize + 3 * (228 + 20);
    EXPECT_EQ(fixture::ByteDiff(original, Album()), (std::vector<std::size_t>{p3 + 24}));
    // 104 live pictures remain; the table takes the first 100, P0 to P2 then P4 to P100, so index
    // 3 is P4 and index 99 is P100.
    EXPECT_EQ(store.PictureCount, 100);
    EXPECT_EQ(store.PictureTable[3].name, "P4");
    EXPECT_EQ(store.PictureTable[99].name, "P100");
}

TEST_F(AlbumStoreTest, RewriteOfAMissingAlbumFails) {
    // No album: -2, and no replacement file is made.
    EXPECT_EQ(store.RewriteAlbum(kRewriteDelete, {Temp("a.jpg")}), kStoreOpenFailed);
    EXPECT_FALSE(TemporaryFileLeft());
    WriteAlbum(fixture::AlbumBytes("Trip", FourRecords()));
    // Mode 2 is neither delete nor replace and also gives -2 on an existing album.
    EXPECT_EQ(store.RewriteAlbum(2, {Temp("Alpha.jpg")}), kStoreOpenFailed);
}

// ---- every way an album is written, where the album is not a plain file of ours ------

// Each way the album file is written (rewritten whole, appended to, marked in
// place, restored from a backup, copied over), on an album reached through a
// link from another folder, through a link into another file system, and on
// a 0640 file of another group: the file at the end of the link takes the
// change and keeps its mode and group, the link stays, and no temporary file
// is left in either folder.
TEST_F(AlbumStoreTest, EveryWriteOfAnAlbumReachesTheFileItselfAndKeepsItsModeAndGroup) {
    // Each way returns whether its write reported success; for cut that is one listed file.
    struct Way {
        const char* name;
        std::function<bool()> write;
    };
    const Way ways[] = {
        {"delete", [this] { return store.RewriteAlbum(kRewriteDelete, {Temp("Alpha.jpg")}) == 0; }},
        {"edit",
         [this] {
             testing::WriteAll(Temp("Alpha.jpg"), testing::PatternBytes(900, 7));
             store.EditedName = "Alpine";
             return store.RewriteAlbum(kRewriteReplace, {Temp("Alpha.jpg")}) == 0;
         }},
        {"paste",
         [this] {
             testing::WriteAll(Temp("Echo.jpg"), testing::PatternBytes(90, 8));
             // A count below the limit, so the maximum notice cannot stop the append.
             store.PictureCount = 4;
             return store.AppendPicturesToAlbum({Temp("Echo.jpg")}) == 0;
         }},
        {"cut", [this] { return store.MarkCutPicturesDeleted({Temp("Delta.bmp")}) == 1; }},
        {"restore a backup",
         [this] {
             // A backup of one record: a zeroed header with the magic, the name "Trip" in a
             // 32-byte field and a count of 1, followed by the record bytes.
             std::vector<std::uint8_t> alm(kBackupHeaderSize, 0);
             std::copy(kBackupMagic, kBackupMagic + kBackupMagicSize, alm.begin());
             bytes::PutFixedText(alm, kBackupNameOffset, 32, "Trip");
             bytes::PutLE32(alm, kBackupCountOffset, 1);
             const auto record = fixture::RecordBytes({"Foxtrot", kTypeJpeg, 0, testing::PatternBytes(40, 9)});
             alm.insert(alm.end(), record.begin(), record.end());
             const std::string path = (dir / "albums" / "Trip.alm").string();
             testing::WriteAll(path, alm);
             return ImportBackupAlbum(path) == kImportOk;
         }},
        {"copy another user's album over it",
         [this] {
             const std::string other = (dir / "other.dat").string();
             testing::WriteAll(other, fixture::AlbumBytes("Trip", {FourRecords()[3]}));
             // Copying over the album path must also write the real file at the end of the link.
             CopyFileBlocks(other, store.AlbumPath);
             return true;
         }},
    };
    // A group this user may give a file: any for root, else one of its own.
    gid_t group = ::getegid();
    // Root may give any group; others take the last of their supplementary groups that differs
    // from the effective one, or keep the effective group.
    if (::geteuid() == 0) {
        group = 1234;
    } else {
        gid_t groups[64];
        const int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid()) group = groups[i];
    }
    // Linked from another folder, linked across a file-system boundary, or a plain file in the
    // album folder with another group.
    enum class Place { kLinkFromAnotherFolder, kLinkToAnotherFileSystem, kFileOfAnotherGroup };
    for (const Way& way : ways) {
        for (Place place :
             {Place::kLinkFromAnotherFolder, Place::kLinkToAnotherFileSystem, Place::kFileOfAnotherGroup}) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(static_cast<int>(place)));
            files::fault::Scope scope;
            // Both folders are rebuilt per case, so files from one case cannot pass for another's.
            fs::remove_all(dir.path() / "albums");
            fs::remove_all(dir.path() / "elsewhere");
            fs::create_directories(dir.path() / "albums");
            fs::create_directories(dir.path() / "elsewhere");
            const std::string real =
                place == Place::kFileOfAnotherGroup ? store.AlbumPath : (dir / "elsewhere" / "Trip.dat").string();
            const auto original = fixture::AlbumBytes("Trip", FourRecords());
            testing::WriteAll(real, original);
            ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
            // A uid of -1 leaves the owner as it is; only the group is set.
            ASSERT_EQ(::chown(real.c_str(), static_cast<uid_t>(-1), group), 0);
            if (place != Place::kFileOfAnotherGroup) {
                // The link is relative, from the albums folder to elsewhere/Trip.dat.
                ASSERT_EQ(::symlink("../elsewhere/Trip.dat", store.AlbumPath.c_str()), 0);
            }
            // The fault layer treats the two folders as different file systems.
            if (place == Place::kLinkToAnotherFileSystem)
                files::fault::CrossDevice((dir / "albums").string(), (dir / "elsewhere").string());
            answers.boxes.clear();

            EXPECT_TRUE(way.write());

            EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front().text;
            // The real file, not the link, takes the change.
            EXPECT_NE(testing::ReadAll(real), original);
            EXPECT_EQ(fs::is_symlink(store.AlbumPath), place != Place::kFileOfAnotherGroup);
            struct stat st;
            ASSERT_EQ(::stat(real.c_str(), &st), 0);
            // Mode and group must be those set before the write.
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(st.st_gid, group);
            // At most Trip.dat may remain in either folder: the link in one, the real file in the
            // other, and no temporary files.
            for (const char* folder : {"albums", "elsewhere"})
                for (const auto& e : fs::directory_iterator(dir.path() / folder))
                    EXPECT_TRUE(e.path().filename() == "Trip.dat") << e.path();
        }
    }
}

// ---- mark cut pictures deleted ---------------------------------------------------

TEST_F(AlbumStoreTest, MarkCutFlagsMatchingRecordsInPlaceAndDeletesTheFiles) {
    // The four records hold live and deleted pictures, so cut marking meets both.
    const auto original = fixture::AlbumBytes("Trip", FourRecords());
    WriteAlbum(original);
    // Names differ in case from the records, and nothing.jpg matches no record.
    const std::vector<std::string> cut = {Temp("ALPHA.JPG"), Temp("charlie.gif"), Temp("Bravo.jpg"),
                                          Temp("nothing.jpg")};
    for (const auto& f : cut) testing::WriteAll(f, std::string("x"));

    // The result is the number of listed files, 4, although only three match records.
    EXPECT_EQ(store.MarkCutPicturesDeleted(cut), 4);

    const auto after = Album();
    const std::size_t alpha = kAlbumHeaderSize;
    const std::size_t bravo = alpha + (228 + 500);
    const std::size_t charlie = bravo + (228 + 300);
    // Alpha 0x0008 -> 0x0002; Bravo, already deleted, 0x000A -> 0x0002;
    // Charlie 0x0118 -> 0x0002. Delta is not listed.
    EXPECT_EQ(fixture::ByteDiff(original, after),
              (std::vector<std::size_t>{alpha + 24, bravo + 24, charlie + 24, charlie + 25}));
    // Each matched record's flags become exactly kFlagDeleted, whatever they were before.
    for (std::size_t at : {alpha, bravo, charlie}) EXPECT_EQ(bytes::GetLE16(after, at + 24), kFlagDeleted) << at;
    // Every listed file is removed, also the one that matched no record.
    for (const auto& f : cut) EXPECT_FALSE(fs::exists(f)) << f;
}

TEST_F(AlbumStoreTest, MarkCutWithoutListOrAlbumAndWithADamagedRecord) {
    // Empty list: -1 before anything is opened.
    EXPECT_EQ(store.MarkCutPicturesDeleted({}), kStoreNoList);
    testing::WriteAll(Temp("Alpha.jpg"), std::string("x"));
    // No album: -2, and the listed file stays.
    EXPECT_EQ(store.MarkCutPicturesDeleted({Temp("Alpha.jpg")}), kStoreOpenFailed);
    EXPECT_TRUE(fs::exists(Temp("Alpha.jpg")));

    // A record length past the end stops the walk; records before it are flagged.
    auto album = fixture::AlbumBytes("Trip", FourRecords());
    // Bravo's length reaches past the end of the file, so the walk stops after Alpha: Alpha is
    // flagged, Delta behind the damage is not, and the result is still the list size, 2.
    bytes::PutLE32(album, kAlbumHeaderSize + 228 + 500, 228 + 60000);
    WriteAlbum(album);
    testing::WriteAll(Temp("Delta.bmp"), std::string("x"));
    EXPECT_EQ(store.MarkCutPicturesDeleted({Temp("Alpha.jpg"), Temp("Delta.bmp")}), 2);
    const auto after = Album();
    EXPECT_EQ(fixture::ByteDiff(album, after), (std::vector<std::size_t>{kAlbumHeaderSize + 24}));
}

TEST_F(AlbumStoreTest, MarkCutWriteOrCloseFailureKeepsTheListedFiles) {
    // The first write or the first close fails: -2, and the listed file stays, as no file is
    // deleted on -2.
    for (Op op : {Op::Write, Op::Close}) {
        WriteAlbum(fixture::AlbumBytes("Trip", FourRecords()));
        testing::WriteAll(Temp("Alpha.jpg"), std::string("x"));
        int result;
        {
            files::fault::Scope scope;
            files::fault::FailNth(op, 1, files::kErrorWriteFault);
            result = store.MarkCutPicturesDeleted({Temp("Alpha.jpg")});
        }
        EXPECT_EQ(result, kStoreOpenFailed) << static_cast<int>(op);
        EXPECT_TRUE(fs::exists(Temp("Alpha.jpg"))) << static_cast<int>(op);
    }
}

// ---- record iteration ----------------------------------------------------------------

TEST_F(AlbumStoreTest, RecordIteratorVisitsCountedRecordsAndRefusesImpossibleLengths) {
    // RecordIterator walks the counted records of an open album; index 2 is Charlie, whose 700
    // picture bytes ReadPicture puts into a buffer of kMaxPictureBytes.
    auto album = fixture::AlbumBytes("Trip", FourRecords());
    WriteAlbum(album);
    {
        files::File f =
            files::File::Open(store.AlbumPath, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
        TAlbumHeader h;
        ASSERT_TRUE(ReadAlbumHeader(f, h));
        RecordIterator it(f, h.RecordCount());
        std::vector<std::string> names;
        std::vector<std::uint8_t> buf(kMaxPictureBytes);
        while (it.Next()) {
            names.push_back(it.record().Name());
            if (it.index() == 2) {
                ASSERT_TRUE(it.ReadPicture(buf.data(), buf.size()));
                EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 700), testing::PatternBytes(700, 3));
            }
        }
        // Stop::End means every counted record was visited without damage.
        EXPECT_EQ(it.stop(), RecordIterator::Stop::End);
        EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    }
    // A cycle is impossible: a length below 228 would point back at itself.
    bytes::PutLE32(album, kAlbumHeaderSize + 228 + 500, 0);
    // Bravo's length is now 0; with any length under 228 the next record would start at or before
    // this one.
    WriteAlbum(album);
    files::File f =
        files::File::Open(store.AlbumPath, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
    // A huge count does not keep the walk going: it stops at Bravo with BadLength after one
    // record.
    RecordIterator it(f, 1000000);
    int seen = 0;
    while (it.Next()) ++seen;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(it.stop(), RecordIterator::Stop::BadLength);
}

}  // namespace
}  // namespace orvo::album
