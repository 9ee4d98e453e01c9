// The durable replacement of the file layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::Content;
using test_support::ModeOf;
using test_support::Names;
using testing::ScratchDir;

// Every step of a replacement, failed once: before the rename the old file
// stays whole and no temporary file is left; the folder flush comes after
// the point of no return, so the new file is in place and the failure is
// only the last error.
TEST(DurableReplace, AFailureAtEachStepLeavesTheOldFile) {
    struct Case {
        const char* step;
        fault::Op op;
        int nth;
        bool replaced;
    };
    const Case cases[] = {
        {"create the temporary file", fault::Op::Create, 1, false},
        {"open the temporary file", fault::Op::Open, 1, false},
        {"write it", fault::Op::Write, 1, false},
        {"flush it to the disk", fault::Op::Flush, 1, false},
        {"close it", fault::Op::Close, 1, false},
        {"rename it over the target", fault::Op::Rename, 1, false},
        {"flush the folder", fault::Op::Flush, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ScratchDir dir;
        std::string target = (dir / "state").string();
        testing::WriteAll(target, std::string("old"));
        fault::Scope scope;
        fault::FailNth(c.op, c.nth, kErrorWriteFault);
        EXPECT_EQ(WriteWholeFile(target, std::string_view("new content")), c.replaced);
        EXPECT_EQ(GetLastError(), kErrorWriteFault);
        EXPECT_EQ(Content(target), c.replaced ? "new content" : "old");
        EXPECT_EQ(Names(dir), std::set<std::string>{"state"});
    }
}

// The two-step form a streaming writer uses: its own writes into the
// temporary file, then the commit.
TEST(DurableReplace, CommitFlushesRenamesAndLeavesTheOldFileOnFailure) {
    ScratchDir dir;
    std::string target = (dir / "album.dat").string();
    testing::WriteAll(target, std::string("old"));
    for (fault::Op op : {fault::Op::Flush, fault::Op::Rename}) {
        std::string tmp;
        File f = CreateTempBeside(target, &tmp);
        ASSERT_TRUE(f);
        ASSERT_TRUE(WriteFully(f, "new", 3));
        ASSERT_TRUE(f.Close());
        fault::Scope scope;
        fault::FailNth(op, 1, kErrorDiskFull);
        EXPECT_FALSE(CommitReplacement(tmp, target));
        EXPECT_EQ(GetLastError(), kErrorDiskFull);
        EXPECT_EQ(Content(target), "old");
        ASSERT_TRUE(DeleteFile(tmp));
    }
    std::string tmp;
    File f = CreateTempBeside(target, &tmp);
    ASSERT_TRUE(WriteFully(f, "new", 3));
    ASSERT_TRUE(f.Close());
    fault::Scope scope;
    ASSERT_TRUE(CommitReplacement(tmp, target));
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    EXPECT_EQ(Content(target), "new");
    EXPECT_EQ(fault::Count(fault::Op::Flush), 2) << "the file's data and the folder";
    EXPECT_EQ(Names(dir), std::set<std::string>{"album.dat"});
}

TEST(DurableReplace, AReplacedFileKeepsItsModeAndAttributes) {
    ScratchDir dir;
    std::string target = (dir / "hive").string();
    testing::WriteAll(target, std::string("old"));
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_TRUE(SetAttributes(target, kAttrHidden));
    ASSERT_TRUE(WriteWholeFile(target, std::string_view("new"), 0600));
    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_EQ(GetAttributes(target), kAttrHidden | kAttrArchive);
    std::string back;
    ASSERT_TRUE(ReadWholeFile(target, &back));
    EXPECT_EQ(back, "new");
    EXPECT_FALSE(ReadWholeFile((dir / "none").string(), &back));
    EXPECT_TRUE(IsNotFound(GetLastError()));
    EXPECT_FALSE(ReadWholeFile(dir.str(), &back));
    EXPECT_FALSE(IsNotFound(GetLastError()));
}

// A file its owner may not write is kept as a read-only file is on the
// desktop, whoever runs the program (root too): each way of writing or
// replacing it is refused with 5 before anything is made, and the file stays
// as it was; it still opens for reading.
TEST(DurableReplace, AFileItsOwnerMayNotWriteIsRefusedByEveryWay) {
    struct Way {
        const char* name;
        bool (*replace)(const std::string& target, const std::string& folder, unsigned mode);
    };
    const Way ways[] = {
        {"WriteWholeFile",
         [](const std::string& t, const std::string&, unsigned) { return WriteWholeFile(t, std::string_view("new")); }},
        {"WriteWholeFile with a mode", [](const std::string& t, const std::string&,
                                          unsigned) { return WriteWholeFile(t, std::string_view("new"), 0644); }},
        {"CreateTempBeside",
         [](const std::string& t, const std::string&, unsigned) {
             std::string tmp;
             return CreateTempBeside(t, &tmp).valid();
         }},
        {"File::Open for writing",
         [](const std::string& t, const std::string&, unsigned) {
             return File::Open(t, kWrite, kShareAll, Disposition::OpenExisting).valid();
         }},
        {"File::Open truncating",
         [](const std::string& t, const std::string&, unsigned) {
             return File::Open(t, kReadWrite, kShareAll, Disposition::CreateAlways).valid();
         }},
        {"ReplaceFile",
         [](const std::string& t, const std::string& folder, unsigned) {
             testing::WriteAll(folder + "/other", std::string("new"));
             return ReplaceFile(folder + "/other", t);
         }},
        {"CommitReplacement after the target became read-only",
         [](const std::string& t, const std::string&, unsigned mode) {
             std::string tmp;
             EXPECT_EQ(::chmod(t.c_str(), 0644), 0);
             File f = CreateTempBeside(t, &tmp);
             EXPECT_TRUE(f && WriteFully(f, "new", 3) && f.Close());
             EXPECT_EQ(::chmod(t.c_str(), mode), 0);
             bool ok = CommitReplacement(tmp, t);
             (void)DeleteFile(tmp);
             return ok;
         }},
    };
    for (unsigned mode : {0444u, 0555u, 0400u}) {
        for (const Way& way : ways) {
            ScratchDir dir;
            const std::string target = (dir / "Notes.dat").string();
            testing::WriteAll(target, std::string("old"));
            ASSERT_EQ(::chmod(target.c_str(), mode), 0);
            SetLastError(0);
            EXPECT_FALSE(way.replace(target, dir.str(), mode)) << way.name << " " << std::oct << mode;
            EXPECT_EQ(GetLastError(), kErrorAccessDenied) << way.name;
            EXPECT_EQ(ErrorText(GetLastError()), "Access is denied.");
            EXPECT_EQ(Content(target), "old") << way.name;
            EXPECT_EQ(ModeOf(target), mode) << way.name;
            std::set<std::string> left = Names(dir);
            left.erase("other");
            EXPECT_EQ(left, std::set<std::string>{"Notes.dat"}) << way.name;
            EXPECT_TRUE(File::Open(target, kRead, kShareAll, Disposition::OpenExisting).valid());
        }
    }
}

// A replaced file keeps its permission bits and its group, also when the
// caller names a mode (that is for a file made new); a new file gets the
// asked mode, else the default.
TEST(DurableReplace, AReplacedFileKeepsItsModeAndGroup) {
    ScratchDir dir;
    const std::string target = (dir / "Trip.dat").string();
    // A group this user may give a file: any for root, else one of its own.
    gid_t group = ::getegid();
    if (::geteuid() == 0) {
        group = 4242;
    } else {
        gid_t groups[64];
        int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid()) group = groups[i];
    }
    for (unsigned mode : {0640u, 0604u, 0600u, 0664u, 0755u}) {
        testing::WriteAll(target, std::string("old"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_TRUE(WriteWholeFile(target, std::string_view("new"))) << std::oct << mode;
        EXPECT_EQ(ModeOf(target), mode);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, group);
        std::string tmp;
        File f = CreateTempBeside(target, &tmp);
        ASSERT_TRUE(f && WriteFully(f, "newer", 5) && f.Close());
        ASSERT_TRUE(CommitReplacement(tmp, target));
        EXPECT_EQ(ModeOf(target), mode);
        EXPECT_EQ(Content(target), "newer");
    }
    for (unsigned mode : {0644u, 0640u}) {
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(WriteWholeFile(target, std::string_view("private"), 0600));
        EXPECT_EQ(ModeOf(target), mode);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = (dir / "fresh").string();
    ASSERT_TRUE(WriteWholeFile(fresh, std::string_view("x")));
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
    const std::string secret = (dir / "secret").string();
    ASSERT_TRUE(WriteWholeFile(secret, std::string_view("x"), 0600));
    EXPECT_EQ(ModeOf(secret), 0600u);
}

// Each way of replacing a file, aimed at a symbolic link: the file at the
// end of the link's chain takes the new content and keeps its mode, and the
// links stay as they were; a read-only end, a missing folder, a loop and
// a chain too long are refused with the end as it was. A link whose end is
// missing makes the file there.
TEST(DurableReplace, ALinkedFileIsReplacedAtTheEndOfItsLinks) {
    struct Way {
        const char* name;
        bool (*replace)(const std::string& path, const std::string& folder);
    };
    const Way ways[] = {
        {"WriteWholeFile",
         [](const std::string& p, const std::string&) { return WriteWholeFile(p, std::string_view("new"), 0600); }},
        {"CreateTempBeside and CommitReplacement",
         [](const std::string& p, const std::string&) {
             std::string tmp;
             File f = CreateTempBeside(p, &tmp);
             if (!f) return false;
             const bool ok = WriteFully(f, "new", 3) && f.Close() && CommitReplacement(tmp, p);
             if (!ok) (void)DeleteFile(tmp);
             return ok;
         }},
        {"ReplaceFile",
         [](const std::string& p, const std::string& folder) {
             testing::WriteAll(folder + "/incoming", std::string("new"));
             return ReplaceFile(folder + "/incoming", p);
         }},
    };
    struct Case {
        const char* name;
        // Links made in the scratch folder, name and what it holds ($ is
        // the scratch folder); the file at the end is "real/shared.dat".
        std::vector<std::pair<std::string, std::string>> links;
        unsigned mode;        // of real/shared.dat; 0: there is none
        std::uint32_t error;  // 0: the end takes the new content
        std::string end = "real/shared.dat";
    };
    std::vector<Case> cases = {
        {"a relative link", {{"alias.dat", "real/shared.dat"}}, 0640, 0},
        {"an absolute link", {{"alias.dat", "$/real/shared.dat"}}, 0604, 0},
        {"a chain read from each link's folder",
         {{"alias.dat", "hop/next.dat"}, {"hop/next.dat", "../real/shared.dat"}},
         0644,
         0},
        {"a link to a file its owner may not write", {{"alias.dat", "real/shared.dat"}}, 0444, kErrorAccessDenied},
        {"a link whose end is missing", {{"alias.dat", "real/shared.dat"}}, 0, 0},
        {"a link into a missing folder", {{"alias.dat", "gone/shared.dat"}}, 0, kErrorPathNotFound, "gone/shared.dat"},
        {"a loop", {{"alias.dat", "loop.dat"}, {"loop.dat", "alias.dat"}}, 0640, kErrorCantResolveFilename},
    };
    Case longChain{"41 links", {}, 0640, kErrorCantResolveFilename};
    for (int i = 0; i < 41; ++i)
        longChain.links.emplace_back(i ? "l" + std::to_string(i) : "alias.dat",
                                     i < 40 ? "l" + std::to_string(i + 1) : "real/shared.dat");
    cases.push_back(longChain);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            ScratchDir dir;
            std::filesystem::create_directories(dir / "real");
            std::filesystem::create_directories(dir / "hop");
            const std::string end = (dir / "real" / "shared.dat").string();
            if (c.mode) {
                testing::WriteAll(end, std::string("old"));
                ASSERT_EQ(::chmod(end.c_str(), c.mode), 0);
            }
            for (const auto& [name, to] : c.links) {
                std::string text = to;
                if (text[0] == '$') text = dir.str() + text.substr(1);
                ASSERT_EQ(::symlink(text.c_str(), (dir / name).c_str()), 0) << name;
            }
            SetLastError(0);
            const bool done = way.replace((dir / "alias.dat").string(), dir.str());
            EXPECT_EQ(done, c.error == 0);
            if (c.error) {
                EXPECT_EQ(GetLastError(), c.error);
            }
            for (const auto& [name, to] : c.links) {
                std::string text = to;
                if (text[0] == '$') text = dir.str() + text.substr(1);
                EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
                EXPECT_EQ(std::filesystem::read_symlink(dir / name).string(), text) << name;
            }
            const std::string atEnd = (dir / c.end).string();
            if (c.error == 0) {
                EXPECT_EQ(Content(atEnd), "new");
                // A replaced file keeps its mode; one made new gets the asked
                // one, else the default. A file moved in place keeps its own.
                const std::string name = way.name;
                const unsigned made = name == "WriteWholeFile" ? 0600u : 0666u & ~mask;
                EXPECT_EQ(ModeOf(atEnd), name == "ReplaceFile" ? 0666u & ~mask : c.mode ? c.mode : made);
            } else if (c.mode) {
                EXPECT_EQ(Content(end), "old");
                EXPECT_EQ(ModeOf(end), c.mode);
            } else {
                EXPECT_FALSE(Exists(atEnd));
            }
            std::set<std::string> left;
            for (const char* folder : {"", "real", "hop"})
                for (const auto& e : std::filesystem::directory_iterator(dir / folder))
                    if (e.path().filename().string()[0] == '.') left.insert(e.path().string());
            EXPECT_EQ(left, std::set<std::string>{}) << "temporary files left";
        }
    }
    // The end of a chain, as the replacement finds it.
    ScratchDir dir;
    std::string end;
    ASSERT_TRUE(FollowLinks((dir / "plain").string(), &end));
    EXPECT_EQ(end, (dir / "plain").string());
    ASSERT_EQ(::symlink("x/../y", (dir / "l").c_str()), 0);
    ASSERT_TRUE(FollowLinks((dir / "l").string(), &end));
    EXPECT_EQ(end, (dir / "x/../y").string());
}

TEST(FilesWhole, WriteReplacesAtomicallyAndKeepsAttributes) {
    ScratchDir dir;
    std::string p = (dir / "w.bin").string();
    std::vector<std::uint8_t> data = testing::PatternBytes(100000);
    ASSERT_TRUE(WriteWholeFile(p, data));
    EXPECT_EQ(GetAttributes(p), kAttrArchive);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(ReadWholeFile(p, &back));
    EXPECT_EQ(back, data);
    ASSERT_TRUE(SetAttributes(p, kAttrHidden));
    FileStamp before = GetFileStamp(p);
    ASSERT_TRUE(WriteWholeFile(p, {1, 2, 3}));
    EXPECT_EQ(GetAttributes(p), kAttrHidden | kAttrArchive);
    FileStamp after = GetFileStamp(p);
    EXPECT_TRUE(after.exists());
    EXPECT_NE(before, after);
    EXPECT_EQ(after.size, 3);
    {
        File reader = File::Open(p, kRead, kShareRead, Disposition::OpenExisting);
        EXPECT_EQ(reader.Stamp(), after);
        EXPECT_FALSE(WriteWholeFile(p, {4}));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    }
    EXPECT_FALSE(GetFileStamp((dir / "none").string()).exists());
    EXPECT_FALSE(ReadWholeFile((dir / "none").string(), &back));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

}  // namespace
}  // namespace orvo::files
