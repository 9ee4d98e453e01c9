// Share modes between handles, threads and processes, and what they cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::InChild;
using test_support::Make;
using testing::ScratchDir;

// A child process holding a handle of its own on `path` (opened with
// `access` and `share`) until the object goes; opened() tells whether its
// open worked.
class HandleInChild {
public:
    HandleInChild(const std::string& path, unsigned access, unsigned share) {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) return;
        child_ = testing::ForkedChild::Fork();
        if (child_.inChild()) {
            File f = File::Open(path, access, share, Disposition::OpenExisting);
            char c = f ? 'y' : 'n';
            (void)!::write(toParent_[1], &c, 1);
            (void)!::read(toChild_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        opened_ = child_.pid() > 0 && ::read(toParent_[0], &c, 1) == 1 && c == 'y';
    }
    ~HandleInChild() {
        const char c = 'x';
        if (child_.pid() > 0) {
            (void)!::write(toChild_[1], &c, 1);
            (void)child_.Wait();
        }
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]})
            if (fd >= 0) ::close(fd);
    }
    HandleInChild(const HandleInChild&) = delete;
    HandleInChild& operator=(const HandleInChild&) = delete;
    bool opened() const { return opened_; }

private:
    int toParent_[2] = {-1, -1}, toChild_[2] = {-1, -1};
    testing::ForkedChild child_;
    bool opened_ = false;
};

// What a second open reports: 0 when it succeeds, else its error.
std::uint32_t TryOpen(const std::string& path, unsigned access, unsigned share) {
    File f = File::Open(path, access, share, Disposition::OpenExisting);
    return f ? 0 : GetLastError();
}

struct ShareCase {
    unsigned access1, share1, access2, share2;
    bool conflict;
};

const ShareCase kShareCases[] = {
    {kRead, kShareRead, kRead, kShareRead, false},
    {kRead, kShareRead, kWrite, kShareRead, true},                 // first denies writing
    {kRead, kShareRead, kRead, kShareNone, true},                  // second denies the first's reading
    {kRead, kShareRead | kShareWrite, kWrite, kShareWrite, true},  // second must share the first's reading
    {kRead, kShareRead | kShareWrite, kWrite, kShareRead | kShareWrite, false},
    {kWrite, kShareRead, kRead, kShareRead, true},  // second denies the first's writing
    {kWrite, kShareRead, kRead, kShareRead | kShareWrite, false},
    {kWrite, kShareRead, kWrite, kShareAll, true},
    {kReadWrite, kShareNone, kRead, kShareAll, true},
    {kReadWrite, kShareAll, kReadWrite, kShareAll, false},
    {0, kShareNone, kRead, kShareAll, false},  // no access: takes part in no sharing
    {kRead, kShareNone, 0, kShareNone, false},
};

TEST(FilesShare, ConflictsBetweenHandlesOfOneProcess) {
    ScratchDir dir;
    std::string p = Make(dir, "a.dat");
    for (const auto& c : kShareCases) {
        File first = File::Open(p, c.access1, c.share1, Disposition::OpenExisting);
        ASSERT_TRUE(first) << GetLastError();
        EXPECT_EQ(TryOpen(p, c.access2, c.share2), c.conflict ? kErrorSharingViolation : 0u)
            << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    }
    // Every handle is closed again: an exclusive open works.
    EXPECT_EQ(TryOpen(p, kReadWrite, kShareNone), 0u);
}

TEST(FilesShare, ConflictsAcrossProcesses) {
    ScratchDir dir;
    std::string p = Make(dir, "a.dat");
    for (const auto& c : kShareCases) {
        File first = File::Open(p, c.access1, c.share1, Disposition::OpenExisting);
        ASSERT_TRUE(first);
        int code = InChild([&] {
            File again;  // the child's own handle, not the inherited one
            again = File::Open(p, c.access2, c.share2, Disposition::OpenExisting);
            return again ? 0 : static_cast<int>(GetLastError());
        });
        EXPECT_EQ(code, c.conflict ? 32 : 0)
            << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    }
}

TEST(FilesShare, ChildHandleBlocksParentUntilItExits) {
    ScratchDir dir;
    std::string p = Make(dir, "a.dat");
    {
        HandleInChild child(p, kReadWrite, kShareNone);
        ASSERT_TRUE(child.opened());
        EXPECT_EQ(TryOpen(p, kRead, kShareAll), kErrorSharingViolation);
        EXPECT_FALSE(DeleteFile(p));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    }
    EXPECT_EQ(TryOpen(p, kRead, kShareAll), 0u);
}

TEST(FilesShare, DeleteNeedsDeleteSharing) {
    ScratchDir dir;
    std::string p = Make(dir, "a.dat");
    {
        File f = File::Open(p, kRead, kShareRead | kShareWrite, Disposition::OpenExisting);
        ASSERT_TRUE(f);
        EXPECT_FALSE(DeleteFile(p));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        EXPECT_FALSE(MoveFile(p, (dir / "b.dat").string()));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        EXPECT_TRUE(FileExists(p));
    }
    {
        File f = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
        ASSERT_TRUE(f);
        EXPECT_TRUE(DeleteFile(p));
        EXPECT_FALSE(FileExists(p));
    }
}

// A handle deletes its own file as a delete by name would (its own sharing
// aside): another handle without delete sharing, in this process or
// another, and a read-only mark refuse it, and a name that now names
// another file is left alone. The handle is closed either way.
TEST(FilesShare, AHandleDeletesItsOwnFileUnderTheDeleteRules) {
    enum class Other { None, HereRefusing, HereSharing, ChildRefusing, ReadOnly, Replaced };
    struct Case {
        const char* what;
        Other other;
        bool deleted;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"alone, refusing delete sharing itself", Other::None, true, 0},
        {"another handle here shares delete", Other::HereSharing, true, 0},
        {"another handle here refuses delete sharing", Other::HereRefusing, false, kErrorSharingViolation},
        {"a child's handle refuses delete sharing", Other::ChildRefusing, false, kErrorSharingViolation},
        {"marked read-only", Other::ReadOnly, false, kErrorAccessDenied},
        {"its name now names another file", Other::Replaced, false, kErrorFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string p = Make(dir, "own.dat", "own");
        const std::string moved = (dir / "moved.dat").string();
        File f = File::Open(p, kReadWrite, c.other == Other::Replaced ? kShareAll : kShareRead | kShareWrite,
                            Disposition::OpenExisting);
        ASSERT_TRUE(f);
        File here;
        std::unique_ptr<HandleInChild> child;
        if (c.other == Other::HereSharing || c.other == Other::HereRefusing)
            here = File::Open(p, kRead, c.other == Other::HereSharing ? kShareAll : kShareRead | kShareWrite,
                              Disposition::OpenExisting);
        if (c.other == Other::ChildRefusing)
            child = std::make_unique<HandleInChild>(p, kRead, kShareRead | kShareWrite);
        if (c.other == Other::ReadOnly) {
            ASSERT_TRUE(SetAttributes(p, kAttrReadOnly));
        }
        if (c.other == Other::Replaced) {
            ASSERT_TRUE(MoveFile(p, moved));
            testing::WriteAll(p, "new");
        }
        EXPECT_EQ(f.CloseAndDelete(), c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_FALSE(f.valid());
        EXPECT_EQ(FileExists(p), !c.deleted);
        if (c.other == Other::Replaced) {
            EXPECT_EQ(test_support::Content(p), "new");
            EXPECT_EQ(test_support::Content(moved), "own");
        }
    }
    EXPECT_FALSE(File().CloseAndDelete());
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

// What an open costs: the share bytes it must find free are probed, and
// the ones it takes are locked, one call per run of adjacent bytes; the
// file system's kind is asked only when a caller wants it, once per handle.
// The share cases above hold the meaning.
TEST(FilesShare, AnOpenProbesAndTakesItsShareBytesInRuns) {
    ScratchDir dir;
    std::string p = Make(dir, "s.dat");
    struct Case {
        unsigned access, share;
        std::uint64_t probes, locks;  // locks: the gate taken and let go of, and the runs taken
    };
    const Case cases[] = {
        {kReadWrite, kShareRead | kShareWrite, 1, 4},  // the post office's files: 3 probes and 5 locks before
        {kRead, kShareRead | kShareWrite, 1, 4},
        {kRead, kShareAll, 1, 3},
        {kReadWrite, kShareNone, 1, 4},
        {kRead, kShareRead, 1, 4},
        {kWrite, kShareAll, 1, 3},
    };
    bool first = true;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    const bool onBlockDevice = major(st.st_dev) != 0;
    for (const Case& c : cases) {
        const SystemCalls before = CountedSystemCalls();
        File f = File::Open(p, c.access, c.share, Disposition::OpenExisting);
        ASSERT_TRUE(f) << c.access << "/" << c.share;
        const SystemCalls opened = CountedSystemCalls() - before;
        EXPECT_EQ(opened.lockProbe, c.probes) << c.access << "/" << c.share;
        EXPECT_EQ(opened.lock, c.locks) << c.access << "/" << c.share;
        EXPECT_EQ(opened.stat, 1u) << "only the open's own";
        static_cast<void>(f.ServedFromPageCache());
        static_cast<void>(f.ServedFromPageCache());
        // Once per handle; on a block device once per process (an earlier
        // test may have asked).
        const std::uint64_t stats = (CountedSystemCalls() - before).stat;
        if (!onBlockDevice)
            EXPECT_EQ(stats, 2u) << "the kind asked by each handle, once";
        else if (first)
            EXPECT_LE(stats, 2u) << "the kind asked once";
        else
            EXPECT_EQ(stats, 1u) << "the file system's kind is known";
        first = false;
    }
}

// A handle takes write access and gives it back in place, as a close and
// an open with the other access would: another handle (of this process or
// another) whose sharing refuses writing refuses it, a read-only mark
// refuses it, and the handle keeps its locks throughout; the access it has
// is what it may do and what other opens meet.
TEST(FilesShare, AHandleChangesItsAccessInPlace) {
    ScratchDir dir;
    const std::string p = Make(dir, "c.dat", "four");
    File f = File::Open(p, kRead, kShareRead | kShareWrite, Disposition::OpenExisting);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f.Lock(0, 2));
    std::size_t done = 0;
    {
        File denyWrite = File::Open(p, kRead, kShareRead, Disposition::OpenExisting);
        ASSERT_TRUE(denyWrite) << "nobody writes yet";
        EXPECT_FALSE(f.ChangeAccess(kReadWrite));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        EXPECT_FALSE(f.Write("x", 1, &done));
        EXPECT_EQ(GetLastError(), kErrorAccessDenied) << "still reading only";
    }
    {
        // Another process's handle that refuses writing.
        HandleInChild denyWrite(p, kRead, kShareRead);
        ASSERT_TRUE(denyWrite.opened());
        EXPECT_FALSE(f.ChangeAccess(kReadWrite));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    }
    EXPECT_FALSE(f.Write("x", 1, &done));

    SystemCalls before = CountedSystemCalls();
    ASSERT_TRUE(f.ChangeAccess(kReadWrite));
    const SystemCalls taken = CountedSystemCalls() - before;
    EXPECT_EQ(taken.open + taken.close, 0u);
    EXPECT_EQ(taken.lock, 3u) << "the gate taken and let go of, the write byte taken";
    EXPECT_EQ(taken.lockProbe, 1u);
    EXPECT_EQ(taken.stat + taken.attributes, 2u) << "the read-only mark and mode asked";
    EXPECT_EQ(TryOpen(p, kRead, kShareRead), kErrorSharingViolation) << "the handle writes now";
    f.Seek(0, Origin::Begin);
    EXPECT_TRUE(f.Write("F", 1, &done));
    // The lock taken before is held throughout.
    const auto lockedElsewhere = [&] {
        File other = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
        return other && !other.Lock(0, 2) && GetLastError() == kErrorLockViolation;
    };
    EXPECT_TRUE(lockedElsewhere());

    before = CountedSystemCalls();
    ASSERT_TRUE(f.ChangeAccess(kRead));
    EXPECT_EQ((CountedSystemCalls() - before).Total(), 1u) << "the write byte let go of";
    EXPECT_EQ(TryOpen(p, kRead, kShareRead), 0u);
    EXPECT_FALSE(f.Write("x", 1, &done));
    EXPECT_TRUE(lockedElsewhere());
    EXPECT_TRUE(f.Unlock(0, 2));
    EXPECT_EQ(testing::ReadAll(p), (std::vector<std::uint8_t>{'F', 'o', 'u', 'r'}));

    ASSERT_TRUE(SetAttributes(p, kAttrReadOnly));
    EXPECT_FALSE(f.ChangeAccess(kReadWrite));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    ASSERT_TRUE(SetAttributes(p, kAttrNormal));
    {
        fault::Scope faults;
        fault::FailNth(fault::Op::Open, 1, kErrorSharingViolation);
        EXPECT_FALSE(f.ChangeAccess(kReadWrite)) << "counted as an open";
    }
    EXPECT_TRUE(f.ChangeAccess(kReadWrite));
}

TEST(FilesShare, ThreadsRacingForAnExclusiveOpenLetOneWin) {
    ScratchDir dir;
    std::string p = Make(dir, "x");
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> winners{0};
        std::vector<File> held(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                held[t] = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
                if (held[t]) ++winners;
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(winners.load(), 1);
    }
}

TEST(FilesShare, ProcessesRacingForAnExclusiveOpenLetOneWin) {
    ScratchDir dir;
    std::string p = Make(dir, "x");
    for (int round = 0; round < 5; ++round) {
        int results[2], release[2];
        ASSERT_EQ(::pipe(results), 0);
        ASSERT_EQ(::pipe(release), 0);
        std::vector<testing::ForkedChild> kids;
        for (int k = 0; k < 4; ++k) {
            testing::ForkedChild kid = testing::ForkedChild::Fork();
            if (kid.inChild()) {
                ::close(release[1]);
                File f = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
                char c = f ? 'w' : (GetLastError() == kErrorSharingViolation ? 'l' : '?');
                (void)!::write(results[1], &c, 1);
                (void)!::read(release[0], &c, 1);  // hold the handle until the parent has counted
                ::_exit(0);
            }
            kids.push_back(std::move(kid));
        }
        std::string seen;
        for (int k = 0; k < 4; ++k) {
            char c;
            ASSERT_EQ(::read(results[0], &c, 1), 1);
            seen += c;
        }
        ::close(release[1]);
        for (auto& kid : kids) (void)kid.Wait();
        for (int fd : {results[0], results[1], release[0]}) ::close(fd);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, "lllw");
    }
}

}  // namespace
}  // namespace orvo::files
