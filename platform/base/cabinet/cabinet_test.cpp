/*
 * Exercises cabinet writing and extraction end to end in scratch folders. Cabinets made by
 * WriteStored are read back by both gcab and ExtractAll, and a gcab-compressed cabinet is
 * extracted. Unsafe names, symbolic links, missing, damaged and cut cabinets, injected call
 * failures and file-layer faults are each checked twice: for the status they return and for what
 * they leave on disk. Each test makes its own ScratchDir, so no test sees another's files.
 */
#include "platform/base/cabinet/cabinet.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::cabinet {
namespace {

namespace fs = std::filesystem;
using orvo::testing::PatternBytes;
using orvo::testing::ReadAll;
using orvo::testing::RunCommand;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Wraps a path in single quotes for the shell commands below, so that a path with spaces stays one
// argument.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(CabinetWriter, StoredCabinetReadsBackThroughGcabAndLibmspack) {
    ScratchDir dir;
    // Three files over several 32 KB blocks, one of them empty.
    std::vector<FileToStore> files = {
        {"frame1.bmp", PatternBytes(70000, 3)}, {"empty.txt", {}}, {"sub\\frame2.bmp", PatternBytes(33, 4)}};
    WriteAll(dir / "out.cab", WriteStored(files));

    std::string listing;
    // Only the entry names are searched for in gcab's listing, not its exact format.
    ASSERT_EQ(RunCommand("gcab -t " + Q(dir / "out.cab"), &listing), 0);
    EXPECT_NE(listing.find("frame1.bmp"), std::string::npos) << listing;
    EXPECT_NE(listing.find("empty.txt"), std::string::npos) << listing;
    fs::create_directory(dir / "g");
    // gcab extracts into its current folder, hence the cd into g first.
    ASSERT_EQ(RunCommand("cd " + Q(dir / "g") + " && gcab -x " + Q(dir / "out.cab")), 0);
    EXPECT_EQ(ReadAll(dir / "g" / "frame1.bmp"), files[0].data);

    fs::create_directory(dir / "m");
    ExtractResult r = ExtractAll((dir / "out.cab").string(), (dir / "m").string());
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_EQ(r.written.size(), 3u);
    EXPECT_EQ(ReadAll(dir / "m" / "frame1.bmp"), files[0].data);
    EXPECT_TRUE(ReadAll(dir / "m" / "empty.txt").empty());
    EXPECT_EQ(ReadAll(dir / "m" / "sub" / "frame2.bmp"), files[2].data);

    std::vector<EntryInfo> entries;
    ASSERT_EQ(ListEntries((dir / "out.cab").string(), entries), Status::kOk);
    ASSERT_EQ(entries.size(), 3u);
    // ListEntries gives the name as stored, with its backslash, while extraction turned the same
    // entry into the sub/frame2.bmp path checked above.
    EXPECT_EQ(entries[2].name, "sub\\frame2.bmp");
    EXPECT_EQ(entries[0].size, 70000u);
}

TEST(CabinetReader, ExtractsCompressedCabinetMadeByGcab) {
    ScratchDir dir;
    fs::create_directory(dir / "src");
    WriteAll(dir / "src" / "a.bmp", PatternBytes(50000, 7));
    WriteAll(dir / "src" / "b.bmp", std::string(40000, 'x'));
    ASSERT_EQ(RunCommand("cd " + Q(dir / "src") + " && gcab -z -c " + Q(dir / "pack.cab") + " a.bmp b.bmp"), 0);
    fs::create_directory(dir / "out");
    // A file already at a.bmp makes sure extraction replaces existing content rather than refusing
    // it or keeping it.
    WriteAll(dir / "out" / "a.bmp", "old content");
    ExtractResult r = ExtractAll((dir / "pack.cab").string(), (dir / "out").string());
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_EQ(ReadAll(dir / "out" / "a.bmp"), ReadAll(dir / "src" / "a.bmp"));
    EXPECT_EQ(ReadAll(dir / "out" / "b.bmp"), ReadAll(dir / "src" / "b.bmp"));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
}

TEST(CabinetReader, RefusesNamesThatLeaveTheFolderBeforeWritingAnything) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"frame.bmp", true},  {"a\\b.bmp", true},  {"..\\evil.bmp", false}, {"a\\..\\..\\x", false},
        {"\\abs.bmp", false}, {"/abs.bmp", false}, {"C:evil.bmp", false},   {"a\\\\b", false},
        {"..", false},        {"a/../b", false},   {".\\x", false},         {"dir\\", false},
    };
    // Every case is first checked directly with SafeEntryName. Each unsafe one is then packed
    // after a safe first.bmp, so an empty out folder shows that all names are checked before the
    // first entry is written. "a\\\\b" and "dir\\" fail through an empty component.
    for (const Case& c : cases) {
        EXPECT_EQ(SafeEntryName(c.name), c.safe) << c.name;
        if (c.safe) continue;
        ScratchDir dir;
        fs::create_directory(dir / "out");
        WriteAll(dir / "bad.cab", WriteStored({{"first.bmp", PatternBytes(10)}, {c.name, PatternBytes(10)}}));
        ExtractResult r = ExtractAll((dir / "bad.cab").string(), (dir / "out").string());
        EXPECT_EQ(r.status, Status::kUnsafeName) << c.name;
        EXPECT_TRUE(fs::is_empty(dir / "out")) << c.name;
        // evil.bmp beside out is where "..\\evil.bmp" would land if its ".." were resolved.
        EXPECT_FALSE(fs::exists(dir / "evil.bmp"));
    }
}

TEST(CabinetReader, NeverFollowsSymbolicLinks) {
    ScratchDir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "elsewhere");
    WriteAll(dir / "elsewhere" / "victim", "keep");
    // A link in the file's place is replaced, the file it pointed at kept.
    fs::create_symlink(dir / "elsewhere" / "victim", dir / "out" / "frame.bmp");
    WriteAll(dir / "a.cab", WriteStored({{"frame.bmp", PatternBytes(5)}}));
    ExtractResult r = ExtractAll((dir / "a.cab").string(), (dir / "out").string());
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "frame.bmp"));
    // The victim still holds "keep": the link itself was replaced, not written through.
    EXPECT_EQ(ReadAll(dir / "elsewhere" / "victim"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}));
    // A link in a subfolder's place refuses the entry.
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "sub");
    // Here out/sub is a directory link. MakeSubfolder refuses links, and ExtractAll reports that
    // as kUnsafeName because the path is a link, so nothing reaches elsewhere.
    WriteAll(dir / "b.cab", WriteStored({{"sub\\x.bmp", PatternBytes(5)}}));
    r = ExtractAll((dir / "b.cab").string(), (dir / "out").string());
    EXPECT_EQ(r.status, Status::kUnsafeName);
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "x.bmp"));
}

TEST(CabinetReader, ReportsMissingDamagedAndInjectedFailures) {
    ScratchDir dir;
    fs::create_directory(dir / "out");
    EXPECT_EQ(ExtractAll((dir / "none.cab").string(), (dir / "out").string()).status, Status::kCannotOpen);
    WriteAll(dir / "junk.cab", PatternBytes(300, 9));
    // Patterned bytes give kBadCabinet, not kCannotOpen: Open maps only the library's open and
    // read errors to kCannotOpen.
    EXPECT_EQ(ExtractAll((dir / "junk.cab").string(), (dir / "out").string()).status, Status::kBadCabinet);
    // A cabinet cut short inside its data.
    auto whole = WriteStored({{"a.bmp", PatternBytes(5000)}});
    // Cutting 100 bytes leaves the header but shortens the data. Only a status other than ok is
    // required here, and no a.bmp may remain.
    whole.resize(whole.size() - 100);
    WriteAll(dir / "short.cab", whole);
    ExtractResult r = ExtractAll((dir / "short.cab").string(), (dir / "out").string());
    EXPECT_NE(r.status, Status::kOk);
    EXPECT_FALSE(fs::exists(dir / "out" / "a.bmp"));
    // A flipped data byte fails the checksum.
    whole = WriteStored({{"a.bmp", PatternBytes(5000)}});
    // The byte 10 from the end lies in a.bmp's stored data, so its block checksum fails.
    // ExtractOne maps that library error to kDataError.
    whole[whole.size() - 10] ^= 0x55;
    WriteAll(dir / "flip.cab", whole);
    EXPECT_EQ(ExtractAll((dir / "flip.cab").string(), (dir / "out").string()).status, Status::kDataError);
    // The folder is checked before the cabinet is opened, so even this damaged cabinet gives
    // kNoFolder.
    EXPECT_EQ(ExtractAll((dir / "flip.cab").string(), (dir / "nofolder").string()).status, Status::kNoFolder);

    WriteAll(dir / "ok.cab", WriteStored({{"a.bmp", PatternBytes(5)}}));
    ClearCallLogForTesting();
    FailNextCallForTesting(Status::kInjected);
    // Only this first call takes the injected failure. The log still records both calls, each as
    // "ExtractAll" and the cabinet's file name without its folder.
    EXPECT_EQ(ExtractAll((dir / "ok.cab").string(), (dir / "out").string()).status, Status::kInjected);
    EXPECT_EQ(ExtractAll((dir / "ok.cab").string(), (dir / "out").string()).status, Status::kOk);
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"ExtractAll ok.cab", "ExtractAll ok.cab"}));
}

// Extraction reads and writes through the file layer: its failures give the
// reader's statuses, the file already in place stays as it was and no
// temporary file is left.
TEST(CabinetReader, FileLayerFailuresKeepTheOldFilesAndLeaveNoTemporaries) {
    ScratchDir dir;
    fs::create_directory(dir / "out");
    WriteAll(dir / "out" / "a.bmp", std::string("old frame"));
    WriteAll(dir / "p.cab", WriteStored({{"a.bmp", PatternBytes(70000)}, {"b.bmp", PatternBytes(10)}}));
    const std::string out = (dir / "out").string();
    struct Case {
        const char* what;
        files::fault::Op op;
        std::string where;
        Status status;
    };
    const Case cases[] = {
        {"the cabinet cannot be opened", files::fault::Op::Open, (dir / "p.cab").string(), Status::kCannotOpen},
        {"the cabinet cannot be read", files::fault::Op::Read, (dir / "p.cab").string(), Status::kCannotOpen},
        {"an entry cannot be written", files::fault::Op::Write, out, Status::kWriteFailed},
        {"an entry cannot be flushed", files::fault::Op::Flush, out, Status::kWriteFailed},
        {"an entry cannot be put in place", files::fault::Op::Rename, out + "/a.bmp", Status::kWriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::fault::Scope scope;
        // Each case makes one file-layer operation fail with a disk-full code, inside a Scope made
        // anew for each iteration.
        files::fault::FailOn(c.op, c.where, files::kErrorDiskFull);
        ExtractResult r = ExtractAll((dir / "p.cab").string(), out);
        EXPECT_EQ(r.status, c.status) << r.detail;
        // a.bmp is the first entry, so every fault strikes before or during its replacement, and
        // its "old frame" content must survive.
        auto kept = ReadAll(dir / "out" / "a.bmp");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old frame");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename());
        // Only a.bmp may be listed. b.bmp is never reached, and no temporary file may be left
        // beside a.bmp.
        EXPECT_EQ(names, std::vector<std::string>{"a.bmp"});
    }
    ExtractResult r = ExtractAll((dir / "p.cab").string(), out);
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    // After the loop, with no fault set, the same cabinet replaces the old a.bmp with its 70000
    // bytes.
    EXPECT_EQ(ReadAll(dir / "out" / "a.bmp"), PatternBytes(70000));
}

}  // namespace
}  // namespace orvo::cabinet
