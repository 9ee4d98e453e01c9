// The durable replacement of the file layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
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

// The form a streaming writer uses: its own writes into the temporary file,
// then the commit. A failed commit leaves the old file, and the dropped
// replacement its folder as it was; a flush the writer made itself is not
// made again.
TEST(DurableReplace, CommitFlushesRenamesAndLeavesTheOldFileOnFailure) {
    ScratchDir dir;
    std::string target = (dir / "album.dat").string();
    testing::WriteAll(target, std::string("old"));
    for (fault::Op op : {fault::Op::Flush, fault::Op::Close, fault::Op::Rename}) {
        {
            Replacement r = Replacement::Begin(target);
            ASSERT_TRUE(r);
            ASSERT_TRUE(WriteFully(r.file(), "new", 3));
            fault::Scope scope;
            fault::FailNth(op, 1, kErrorDiskFull);
            EXPECT_FALSE(r.Commit());
            EXPECT_EQ(GetLastError(), kErrorDiskFull);
            EXPECT_EQ(Content(target), "old");
        }
        EXPECT_EQ(GetLastError(), kErrorDiskFull) << "the drop keeps the reason";
        EXPECT_EQ(Names(dir), std::set<std::string>{"album.dat"});
    }
    for (bool writerFlushes : {false, true}) {
        Replacement r = Replacement::Begin(target);
        ASSERT_TRUE(r);
        ASSERT_TRUE(WriteFully(r.file(), "new", 3));
        const SystemCalls before = CountedSystemCalls();
        if (writerFlushes) {
            ASSERT_TRUE(r.file().Flush());
        }
        ASSERT_TRUE(r.Commit());
        EXPECT_EQ(GetLastError(), kErrorSuccess);
        EXPECT_FALSE(r) << "committed";
        EXPECT_EQ(Content(target), "new");
        const bool inMemory = File::Open(target, kRead, kShareAll, Disposition::OpenExisting).KeptInMemory();
        EXPECT_EQ((CountedSystemCalls() - before).flush, inMemory ? 1u : 2u) << "the file's data and the folder";
        EXPECT_EQ(Names(dir), std::set<std::string>{"album.dat"});
    }
}

// The replacement finds its target once, at Begin: a link re-pointed before
// the commit changes nothing of which file is replaced, nor of the mode the
// replacement took from it; the file the link names now stays as it was.
TEST(DurableReplace, ATargetReachedThroughALinkIsTheOneFoundAtBegin) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    const std::string a = (dir / "a" / "x").string(), b = (dir / "b" / "x").string();
    const std::string link = (dir / "x").string();
    testing::WriteAll(a, std::string("old a"));
    testing::WriteAll(b, std::string("old b"));
    ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(b.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("a/x", link.c_str()), 0);
    Replacement r = Replacement::Begin(link);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.target(), a);
    ASSERT_TRUE(WriteFully(r.file(), "new", 3));
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink("b/x", link.c_str()), 0);
    ASSERT_TRUE(r.Commit());
    EXPECT_EQ(Content(a), "new");
    EXPECT_EQ(ModeOf(a), 0600u);
    EXPECT_EQ(Content(b), "old b");
    EXPECT_EQ(ModeOf(b), 0644u);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), "b/x");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a", "b", "x"}));
}

// The other ways a file reaches the commit: written by name after the
// handle was closed (flushed by name then), under a name the store's own
// checker knows (a leftover of that name emptied and taken), under a name
// chosen once it is whole (never over a file there), and dropped unused.
TEST(DurableReplace, NamedTemporaryFilesAndLateNames) {
    ScratchDir dir;
    const std::string target = (dir / "usr00001").string();
    testing::WriteAll(target, std::string("old"));
    testing::WriteAll(target + "+", std::string("left by a killed writer"));
    {
        Replacement r = Replacement::BeginNamed(target, "+");
        ASSERT_TRUE(r);
        EXPECT_EQ(r.temporaryPath(), target + "+");
        EXPECT_EQ(r.file().Size(), 0);
        ASSERT_TRUE(r.file().Close());
        testing::WriteAll(r.temporaryPath(), std::string("built by name"));
        const int asked = fault::Count(fault::Op::Flush);
        ASSERT_TRUE(r.Commit());
        EXPECT_EQ(fault::Count(fault::Op::Flush) - asked, 2) << "the file by name, and the folder";
    }
    EXPECT_EQ(Content(target), "built by name");
    {
        Replacement r = Replacement::Begin((dir / "job.pdf").string());
        ASSERT_TRUE(r && WriteFully(r.file(), "job", 3));
        EXPECT_FALSE(r.CommitAsNew("usr00001"));
        EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
        EXPECT_EQ(Content(target), "built by name");
        ASSERT_TRUE(r.CommitAsNew("job-0001.pdf"));
        EXPECT_EQ(r.target(), (dir / "job-0001.pdf").string());
    }
    EXPECT_EQ(Content((dir / "job-0001.pdf").string()), "job");
    {
        Replacement r = Replacement::Begin(target);
        ASSERT_TRUE(r && WriteFully(r.file(), "dropped", 7));
        Replacement moved = std::move(r);  // the temporary file is the new owner's to drop
        EXPECT_TRUE(moved);
    }
    EXPECT_EQ(Names(dir), (std::set<std::string>{"usr00001", "job-0001.pdf"}));
    EXPECT_EQ(Content(target), "built by name");
}

// Someone who may write the folder plants a link at the fixed temporary
// name: the writer makes its temporary file new beside the target, so the
// file the link names is never written and the target stays a file.
TEST(DurableReplace, ALinkPlantedAtAFixedTemporaryNameIsNeverFollowed) {
    struct Case {
        const char* planted;
        bool toVictim;  // else a link that leads nowhere
    };
    for (const Case& c : {Case{"a link to another file", true}, Case{"a dangling link", false}}) {
        SCOPED_TRACE(c.planted);
        ScratchDir dir;
        const std::string target = (dir / "usr00001").string();
        const std::string victim = (dir / "victim").string();
        testing::WriteAll(target, std::string("old"));
        if (c.toVictim) testing::WriteAll(victim, std::string("not yours"));
        ASSERT_EQ(::symlink(victim.c_str(), (target + "+").c_str()), 0);
        Replacement r = Replacement::BeginNamed(target, "+");
        ASSERT_TRUE(r);
        ASSERT_TRUE(WriteFully(r.file(), "new", 3));
        ASSERT_TRUE(r.Commit());
        EXPECT_FALSE(IsSymbolicLink(target));
        EXPECT_EQ(Content(target), "new");
        if (c.toVictim) {
            EXPECT_EQ(Content(victim), "not yours");
        } else {
            EXPECT_FALSE(Exists(victim));
        }
        EXPECT_EQ(Names(dir),
                  c.toVictim ? (std::set<std::string>{"usr00001", "victim"}) : (std::set<std::string>{"usr00001"}));
    }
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
        {"Replacement::Begin",
         [](const std::string& t, const std::string&, unsigned) { return Replacement::Begin(t).valid(); }},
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
        {"Commit after the target became read-only",
         [](const std::string& t, const std::string&, unsigned mode) {
             EXPECT_EQ(::chmod(t.c_str(), 0644), 0);
             Replacement r = Replacement::Begin(t);
             EXPECT_TRUE(r && WriteFully(r.file(), "new", 3));
             EXPECT_EQ(::chmod(t.c_str(), mode), 0);
             return r.Commit();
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

// What else a file has beyond its bits and owner comes back with its
// replacement: the set-group-ID bit, its POSIX ACL and its
// user attributes (set with the system's own tools, read back with them).
TEST(DurableReplace, AReplacedFileKeepsSpecialBitsItsAclAndItsAttributes) {
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole-file write" : "replacement");
        ScratchDir dir;
        const std::string target = (dir / "Notes.dat").string();
        testing::WriteAll(target, std::string("old"));
        ASSERT_EQ(::chmod(target.c_str(), 02750), 0);
        const std::string quoted = "'" + target + "'";
        ASSERT_EQ(testing::RunCommand("setfacl -m u:1234:r " + quoted), 0) << "setfacl (package acl) is needed";
        ASSERT_EQ(testing::RunCommand("setfattr -n user.origin -v handheld " + quoted), 0)
            << "setfattr (package attr) is needed";
        std::string aclBefore, attrBefore;
        ASSERT_EQ(testing::RunCommand("getfacl -c " + quoted, &aclBefore), 0);
        ASSERT_EQ(testing::RunCommand("getfattr --only-values -n user.origin " + quoted, &attrBefore), 0);
        if (whole) {
            ASSERT_TRUE(WriteWholeFile(target, std::string_view("new")));
        } else {
            Replacement r = Replacement::Begin(target);
            ASSERT_TRUE(r && WriteFully(r.file(), "new", 3) && r.Commit());
        }
        EXPECT_EQ(Content(target), "new");
        EXPECT_EQ(ModeOf(target), 02750u);
        std::string aclAfter, attrAfter;
        EXPECT_EQ(testing::RunCommand("getfacl -c " + quoted, &aclAfter), 0);
        EXPECT_EQ(testing::RunCommand("getfattr --only-values -n user.origin " + quoted, &attrAfter), 0);
        EXPECT_NE(aclBefore.find("user:1234:r--"), std::string::npos) << aclBefore;
        EXPECT_EQ(aclAfter, aclBefore);
        EXPECT_EQ(attrAfter, "handheld");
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
        Replacement r = Replacement::Begin(target);
        ASSERT_TRUE(r && WriteFully(r.file(), "newer", 5));
        ASSERT_TRUE(r.Commit());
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

// A replaced file keeps its owner too where this process may give it: root
// replacing a file of user 1234 leaves it that user's, so its owner can still
// read a file of mode 0640.
TEST(DurableReplace, AFileReplacedByRootKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user (CI runs as root)";
    ScratchDir dir;
    const std::string target = (dir / "Expenses.dat").string();
    for (bool streamed : {false, true}) {
        testing::WriteAll(target, std::string("old"));
        ASSERT_EQ(::chown(target.c_str(), 1234, 1234), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        if (streamed) {
            Replacement r = Replacement::Begin(target);
            ASSERT_TRUE(r && WriteFully(r.file(), "new", 3) && r.Commit());
        } else {
            ASSERT_TRUE(WriteWholeFile(target, std::string_view("new")));
        }
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u) << streamed;
        EXPECT_EQ(st.st_gid, 1234u) << streamed;
        EXPECT_EQ(ModeOf(target), 0640u) << streamed;
        EXPECT_EQ(Content(target), "new");
    }
}

// Whether this process may write a file is the system's answer, not the mode
// bits: run as user 1234, a file of root's that the user may not write is
// read-only and no way of replacing it takes it over, also in a folder that
// lets the user make and rename files; a file the user may write but not
// rename (another's, in a folder that keeps files to their owners) and one
// in a folder where the user may make no file beside it are read-only too.
TEST(DurableReplace, AFileThisProcessMayNotWriteIsReadOnlyAndNotTakenOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as user 1234 (CI runs as root)";
    struct Case {
        const char* name;
        unsigned folderMode, fileMode;
        uid_t folderOwner, fileOwner;
        bool readOnly;
    };
    const Case cases[] = {
        {"root's 0644 file in a 0777 folder", 0777, 0644, 0, 0, true},
        {"root's 0644 file in a 1777 folder", 01777, 0644, 0, 0, true},
        {"root's 0666 file in a 1777 folder", 01777, 0666, 0, 0, true},
        {"the user's file in root's 0755 folder", 0755, 0644, 0, 1234, true},
        {"the user's file in a 1777 folder", 01777, 0644, 0, 1234, false},
        {"root's 0666 file in the user's folder", 0755, 0666, 1234, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Under /tmp, which every user may pass through: the test's own
        // scratch root may be closed to others.
        ScratchDir base("owner", "/tmp");
        ASSERT_EQ(::chmod(base.str().c_str(), 0755), 0);
        const std::string folder = (base / "shared").string();
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string target = folder + "/Expenses.dat";
        testing::WriteAll(target, std::string("old"));
        ASSERT_EQ(::chown(target.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        // Bit 1: IsReadOnlyFile said otherwise; bits 2, 4, 8: a replacement,
        // WriteWholeFile, ReplaceFile was not refused with "Access is denied.".
        const int failed = test_support::InChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(1234, 1234, 1234) != 0 ||
                ::setresuid(1234, 1234, 1234) != 0)
                return 64;
            int bits = IsReadOnlyFile(target) == c.readOnly ? 0 : 1;
            if (!c.readOnly) return bits;
            auto refused = [](bool done) { return !done && GetLastError() == kErrorAccessDenied; };
            {
                Replacement r = Replacement::Begin(target);
                if (!refused(r && WriteFully(r.file(), "new", 3) && r.Commit())) bits |= 2;
            }
            if (!refused(WriteWholeFile(target, std::string_view("new")))) bits |= 4;
            if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) {
                testing::WriteAll(folder + "/incoming", std::string("new"));
                if (!refused(ReplaceFile(folder + "/incoming", target))) bits |= 8;
            }
            return bits;
        });
        EXPECT_EQ(failed, 0);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.fileOwner) << "taken over";
        EXPECT_EQ(Content(target), "old");
    }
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
        {"Replacement",
         [](const std::string& p, const std::string&) {
             Replacement r = Replacement::Begin(p);
             return r && WriteFully(r.file(), "new", 3) && r.Commit();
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
