/*
 * Tests of the file layer through its public calls. The calls checked are share modes between
 * handles, processes and threads, handle reads, writes and seeks, dispositions and errors, stored
 * attributes, Windows-style byte-range locks with the mandatory-lock emulation, names and
 * patterns, and whole-file writes and copies. Make, InChild, HandleInChild and TryOpen set up
 * files and second handles, in this process or in a forked child. CountedSystemCalls snapshots,
 * subtracted around one call, pin what each call costs. The mandatory-lock switch, the counters
 * and the fault table belong to the whole process, so TwoHandles and fault::Scope bound their
 * effects to one test.
 */
#include "platform/base/files/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using testing::ScratchDir;

// Writes `content` to `name` in the scratch folder and returns the path. The default is four
// bytes, which later tests count on when they expect a size of 4.
std::string Make(const ScratchDir& dir, const std::string& name, const std::string& content = "data") {
    std::string p = (dir / name).string();
    testing::WriteAll(p, content);
    return p;
}

// Runs `body` in a forked child and gives its exit status (its return value).
int InChild(const std::function<int()>& body) {
    // The child runs `body` and ends with _exit, so the copy of the test runner's state it
    // inherited never runs exit handlers or flushes buffers a second time.
    pid_t pid = ::fork();
    if (pid == 0) {
        // An exception from `body` leaves 99 as the exit code, so the parent sees a failure
        // instead of a child that goes on running the suite.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only the low 8 bits of the child's return value reach the parent. The error codes the tests
    // pass this way (5, 32, 33) fit. A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process holding a handle of its own on `path` (opened with
// `access` and `share`) until the object goes; opened() tells whether its
// open worked.
class HandleInChild {
public:
    // Uses two pipes: the child reports on the first whether its open worked, then blocks on the
    // second until the destructor writes to it. If a pipe cannot be made, pid_ stays -1 and
    // opened() is false.
    HandleInChild(const std::string& path, unsigned access, unsigned share) {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            File f = File::Open(path, access, share, Disposition::OpenExisting);
            char c = f ? 'y' : 'n';
            (void)!::write(toParent_[1], &c, 1);
            (void)!::read(toChild_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        // Waiting for the child's one-byte report means its handle is already open, or has already
        // failed, when the constructor returns. Checks made right after the constructor therefore
        // never race the child's open.
        opened_ = pid_ > 0 && ::read(toParent_[0], &c, 1) == 1 && c == 'y';
    }
    // Releases the child and waits for it to exit, so its handle, share bytes and locks are gone
    // before the caller's next check, as the open after the block in
    // ChildHandleBlocksParentUntilItExits needs.
    ~HandleInChild() {
        const char c = 'x';
        if (pid_ > 0) {
            (void)!::write(toChild_[1], &c, 1);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        // Closes the parent's copies of all four pipe ends; the child's copies go with its exit.
        // Ends never opened are still -1 and are skipped.
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]})
            if (fd >= 0) ::close(fd);
    }
    HandleInChild(const HandleInChild&) = delete;
    HandleInChild& operator=(const HandleInChild&) = delete;
    bool opened() const { return opened_; }

private:
    int toParent_[2] = {-1, -1}, toChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool opened_ = false;
};

// What a second open reports: 0 when it succeeds, else its error.
std::uint32_t TryOpen(const std::string& path, unsigned access, unsigned share) {
    File f = File::Open(path, access, share, Disposition::OpenExisting);
    return f ? 0 : GetLastError();
}

// One row of the share-mode table: the first handle's access and sharing, the second's, and
// whether the second open must fail.
struct ShareCase {
    unsigned access1, share1, access2, share2;
    bool conflict;
};

// The second open fails when its access is one the first handle does not share, or when it refuses
// to share an access the first handle has. In the second row, the first shares reading only and
// the second wants writing, so the open is refused. A handle with access 0 takes no part either
// way.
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
    // `first` is destroyed at the end of each pass, so every row starts with no handle open from
    // the row before.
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
        // Each row opens its first handle in this process and its second in a forked child, so the
        // share bytes must be seen across processes, not only through the layer's own memory.
        ASSERT_TRUE(first);
        int code = InChild([&] {
            File again;  // the child's own handle, not the inherited one
            again = File::Open(p, c.access2, c.share2, Disposition::OpenExisting);
            return again ? 0 : static_cast<int>(GetLastError());
        });
        // The child's exit status carries the raw error code, so the expected value is a number:
        // 32, whose text in the errors test is the one for a file used by another process.
        EXPECT_EQ(code, c.conflict ? 32 : 0)
            << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    }
}

// While a child holds the only read-write handle without sharing, even a fully sharing read and a
// delete are refused. When the block ends, HandleInChild's destructor waits for the child to exit,
// and the same open then works.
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

// A delete or a move succeeds only when every open handle shares delete access. kShareRead |
// kShareWrite leaves delete out and blocks both. kShareAll includes it, so the file can be deleted
// while that handle is still open.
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

// Worked through: the write leaves the position at 11; Seek(6) then a read gives the 5 bytes
// "world"; a read at the end succeeds with 0 bytes. Seek(-5, End) gives 6 and Seek(-2, Current)
// gives 4. Seek(-5, Current) would reach -1, so it fails with kErrorNegativeSeek and the position
// stays 4. SetEndOfFile then keeps "hell".
TEST(FilesHandle, ReadWriteSeekSize) {
    ScratchDir dir;
    std::string p = (dir / "n.bin").string();
    File f = File::Open(p, kReadWrite, kShareNone, Disposition::CreateNew);
    ASSERT_TRUE(f);
    std::size_t done = 0;
    ASSERT_TRUE(f.Write("hello world", 11, &done));
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_EQ(f.Seek(6, Origin::Begin), 6);
    char buf[16] = {};
    ASSERT_TRUE(f.Read(buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), "world");
    ASSERT_TRUE(f.Read(buf, sizeof buf, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(f.Seek(-5, Origin::End), 6);
    EXPECT_EQ(f.Seek(-2, Origin::Current), 4);
    EXPECT_EQ(f.Seek(-5, Origin::Current), -1);
    EXPECT_EQ(GetLastError(), kErrorNegativeSeek);
    EXPECT_EQ(f.Tell(), 4);
    ASSERT_TRUE(f.SetEndOfFile());
    EXPECT_EQ(f.Size(), 4);
    EXPECT_TRUE(f.Flush());
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.valid());
    // A second Close on a closed handle fails with kErrorInvalidHandle instead of acting on a
    // descriptor that may have been reused.
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_EQ(testing::ReadAll(p), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l'}));
}

// Access is checked by the layer itself: a write through a read handle fails before any call and
// resets `done` from 7 to 0. Likewise, a read through a write-only handle is refused.
TEST(FilesHandle, AccessIsEnforcedByTheLayer) {
    ScratchDir dir;
    std::string p = Make(dir, "a.dat", "abc");
    File r = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(r);
    std::size_t done = 7;
    EXPECT_FALSE(r.Write("x", 1, &done));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(r.SetEndOfFile());
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    File w = File::Open(p, kWrite, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(w);
    char c;
    EXPECT_FALSE(w.Read(&c, 1, &done));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

// One row for an open with `disp` on a file that does or does not exist, and the open's expected
// outcome.
struct DispCase {
    Disposition disp;
    bool exists;
    bool ok;
    std::uint32_t error;  // last error afterwards
    std::string content;  // afterwards, when ok
};

// A successful open leaves 0 as the last error, except that CreateAlways and OpenAlways on an
// existing file succeed and still report kErrorAlreadyExists. CreateAlways and TruncateExisting
// empty the old content, while OpenExisting and OpenAlways keep "old".
TEST(FilesHandle, Dispositions) {
    const DispCase cases[] = {
        {Disposition::CreateNew, false, true, 0, ""},
        {Disposition::CreateNew, true, false, kErrorFileExists, ""},
        {Disposition::CreateAlways, false, true, 0, ""},
        {Disposition::CreateAlways, true, true, kErrorAlreadyExists, ""},
        {Disposition::OpenExisting, false, false, kErrorFileNotFound, ""},
        {Disposition::OpenExisting, true, true, 0, "old"},
        {Disposition::OpenAlways, false, true, 0, ""},
        {Disposition::OpenAlways, true, true, kErrorAlreadyExists, "old"},
        {Disposition::TruncateExisting, false, false, kErrorFileNotFound, ""},
        {Disposition::TruncateExisting, true, true, 0, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A fresh folder for each case, so no case sees a file an earlier case made. `i` is
        // counted up in the name, so the messages show a count starting at 1.
        ScratchDir dir;
        std::string p = (dir / ("f" + std::to_string(i++))).string();
        if (c.exists) testing::WriteAll(p, "old");
        {
            File f = File::Open(p, kReadWrite, kShareNone, c.disp);
            EXPECT_EQ(static_cast<bool>(f), c.ok) << i;
            EXPECT_EQ(GetLastError(), c.error) << i;
        }
        if (c.ok) {
            auto bytes = testing::ReadAll(p);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << i;
        } else if (!c.exists) {
            // A failed open on a missing file must not leave a file behind.
            EXPECT_FALSE(Exists(p)) << i;
        }
    }
}

// A missing folder on the path gives kErrorPathNotFound for a plain open and for a create alike.
// Opening a folder as a file gives kErrorAccessDenied.
TEST(FilesHandle, MissingFolderGivesPathNotFound) {
    ScratchDir dir;
    EXPECT_FALSE(File::Open((dir / "nope/x").string(), kRead, kShareAll, Disposition::OpenExisting));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    EXPECT_FALSE(File::Open((dir / "nope/x").string(), kWrite, kShareAll, Disposition::CreateAlways));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    EXPECT_FALSE(File::Open(dir.str(), kRead, kShareAll, Disposition::OpenExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

// loop.dat names itself, and through.dat names loop.dat, so both paths resolve into the same loop.
// Every kind of call (open, create, attributes, whole-file read) must report
// kErrorCantResolveFilename, and IsNotFound must not count that error as a missing file.
TEST(FilesHandle, LinksThatLoopAreNamedSoByEveryCallOnThePath) {
    ScratchDir dir;
    const std::string loop = (dir / "loop.dat").string(), through = (dir / "through.dat").string();
    ASSERT_EQ(::symlink("loop.dat", loop.c_str()), 0);
    ASSERT_EQ(::symlink("loop.dat", through.c_str()), 0);
    for (const std::string& path : {loop, through}) {
        EXPECT_FALSE(File::Open(path, kRead, kShareAll, Disposition::OpenExisting)) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        EXPECT_FALSE(File::Open(path, kWrite, kShareAll, Disposition::OpenAlways)) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        EXPECT_EQ(GetAttributes(path), kInvalidAttributes) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        std::vector<std::uint8_t> data;
        EXPECT_FALSE(ReadWholeFile(path, &data)) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        EXPECT_FALSE(IsNotFound(GetLastError())) << path;
    }
}

// The read-only attribute refuses every write: an open for writing, truncation, CreateAlways,
// delete and a whole-file write all fail with kErrorAccessDenied, and a read open still works. A
// rename is allowed and keeps both stored bits. Setting kAttrNormal clears them, after which the
// delete works.
TEST(FilesAttributes, ReadOnlyHoldsEvenForRoot) {
    ScratchDir dir;
    std::string p = Make(dir, "ro.txt");
    ASSERT_TRUE(SetAttributes(p, kAttrReadOnly | kAttrHidden));
    EXPECT_FALSE(File::Open(p, kWrite, kShareAll, Disposition::OpenExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(File::Open(p, kReadWrite, kShareAll, Disposition::TruncateExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(File::Open(p, kWrite, kShareAll, Disposition::CreateAlways, kAttrHidden));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(DeleteFile(p));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(WriteWholeFile(p, {1, 2}));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_TRUE(File::Open(p, kRead, kShareAll, Disposition::OpenExisting));
    // Renaming a read-only file is allowed, and the attribute goes with it.
    std::string q = (dir / "moved.txt").string();
    ASSERT_TRUE(MoveFile(p, q));
    EXPECT_EQ(GetAttributes(q), kAttrReadOnly | kAttrHidden);
    ASSERT_TRUE(SetAttributes(q, kAttrNormal));
    EXPECT_EQ(GetAttributes(q), kAttrNormal);
    EXPECT_TRUE(DeleteFile(q));
}

// The stored bits live with the file, not in this process: a forked child reads the same bits and
// is refused the delete with 5, the code whose text is "Access is denied.". A newly created file
// gains kAttrArchive. Folders report kAttrDirectory together with their stored bits.
TEST(FilesAttributes, PersistAcrossReopenAndProcess) {
    ScratchDir dir;
    std::string p = (dir / "new.txt").string();
    {
        File f = File::Open(p, kWrite, kShareNone, Disposition::CreateNew, kAttrHidden);
        ASSERT_TRUE(f);
    }
    EXPECT_EQ(GetAttributes(p), kAttrHidden | kAttrArchive);
    ASSERT_TRUE(SetAttributes(p, kAttrReadOnly | kAttrSystem));
    EXPECT_EQ(InChild([&] { return static_cast<int>(GetAttributes(p)); }),
              static_cast<int>(kAttrReadOnly | kAttrSystem));
    EXPECT_EQ(InChild([&] { return DeleteFile(p) ? 0 : static_cast<int>(GetLastError()); }), 5);
    std::string plain = Make(dir, "plain.txt");
    EXPECT_EQ(GetAttributes(plain), kAttrNormal);
    std::string sub = (dir / "sub").string();
    ASSERT_TRUE(CreateDirectory(sub));
    EXPECT_EQ(GetAttributes(sub), kAttrDirectory);
    ASSERT_TRUE(SetAttributes(sub, kAttrHidden | kAttrArchive));
    EXPECT_EQ(GetAttributes(sub), kAttrDirectory | kAttrHidden | kAttrArchive);
    // A missing file whose folder exists is kErrorFileNotFound; a missing folder on the path is
    // kErrorPathNotFound.
    EXPECT_EQ(GetAttributes((dir / "missing").string()), kInvalidAttributes);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_EQ(GetAttributes((dir / "missing/x").string()), kInvalidAttributes);
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

// Locks follow Windows rules, not POSIX ones. Worked through: a holds bytes 0-9, so its own
// overlapping lock at 5 is refused, and so is b's lock on bytes 9-12. Bytes 10-13 are free. An
// unlock must name exactly a range that was locked. A child's lock at byte 3 meets b's 0-9 and
// gets 33. Closing b frees 0-13 for a.
TEST(FilesLocks, WindowsMeaningBetweenHandles) {
    ScratchDir dir;
    std::string p = Make(dir, "l.dat", "0123456789");
    File a = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
    File b = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a.Lock(0, 10));
    EXPECT_FALSE(a.Lock(5, 1));  // overlapping range on the same handle
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    EXPECT_FALSE(b.Lock(9, 4));  // two handles of one process
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    EXPECT_TRUE(b.Lock(10, 4));    // adjacent, no overlap
    EXPECT_FALSE(a.Unlock(0, 5));  // not exactly what was locked
    EXPECT_EQ(GetLastError(), kErrorNotLocked);
    EXPECT_FALSE(a.Unlock(20, 1));
    EXPECT_EQ(GetLastError(), kErrorNotLocked);
    EXPECT_TRUE(a.Unlock(0, 10));
    EXPECT_FALSE(a.Unlock(0, 10));
    EXPECT_EQ(GetLastError(), kErrorNotLocked);
    EXPECT_TRUE(b.Lock(0, 10));
    EXPECT_EQ(InChild([&] {
                  File c = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
                  return c.Lock(3, 1) ? 0 : static_cast<int>(GetLastError());
              }),
              33);
    ASSERT_TRUE(b.Close());  // closing releases
    EXPECT_TRUE(a.Lock(0, 14));
    // Ranges far past any real offset still work and conflict.
    EXPECT_TRUE(a.Lock(0xFFFF'FFFF'0000'0000ull, 0x100));
    File c = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
    EXPECT_FALSE(c.Lock(0xFFFF'FFFF'0000'0080ull, 1));
    EXPECT_TRUE(c.Lock(0x7FFF'0000'0000'0000ull, 1));
}

// a holds bytes 4-5, and byte 100 past the end. With the emulation off, b reads all ten bytes.
// With it on, a read of 0+5 reaches byte 4 and is refused. A write of 8+100 would cover byte 100
// and is refused, while a read of the same extent stops at the end of the file.
TEST(FilesLocks, MandatoryEmulation) {
    ScratchDir dir;
    std::string p = Make(dir, "m.dat", "0123456789");
    File a = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
    File b = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(a.Lock(4, 2));
    ASSERT_TRUE(a.Lock(100, 1));  // past the end, as a semaphore
    char buf[10];
    std::size_t done = 0;
    // Off: locks are advisory.
    EXPECT_TRUE(b.Read(buf, 10, &done));
    // The switch is process-wide, so this test turns it off again before it ends.
    SetMandatoryLockEmulation(true);
    struct Case {
        std::int64_t pos;
        std::size_t n;
        bool write, ok;
    };
    const Case cases[] = {
        {0, 4, false, true}, {0, 5, false, false},  {5, 1, false, false},
        {6, 4, false, true}, {6, 100, false, true},  // reads only up to the end, never reaching the semaphore
        {0, 4, true, true},  {3, 2, true, false},   {8, 100, true, false},
    };
    for (const auto& c : cases) {
        b.Seek(c.pos, Origin::Begin);
        std::vector<char> data(c.n, 'y');
        bool ok = c.write ? b.Write(data.data(), c.n, &done) : b.Read(data.data(), c.n, &done);
        EXPECT_EQ(ok, c.ok) << c.pos << "+" << c.n << (c.write ? " write" : " read");
        if (!ok) {
            EXPECT_EQ(GetLastError(), kErrorLockViolation);
        }
    }
    // The locking handle itself is not blocked.
    a.Seek(4, Origin::Begin);
    EXPECT_TRUE(a.Read(buf, 2, &done));
    SetMandatoryLockEmulation(false);
    b.Seek(4, Origin::Begin);
    EXPECT_TRUE(b.Read(buf, 2, &done));
}

// What the handle calls cost in system calls (the layer's own counters).
TEST(FilesHandle, PositionedReadsAndWritesAreOneCallEachAndFlushesFollowWrites) {
    ScratchDir dir;
    std::string p = (dir / "c.bin").string();
    File f = File::Open(p, kReadWrite, kShareAll, Disposition::CreateNew);
    File other = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(f && other);
    std::size_t done = 0;
    char buf[8] = {};
    // A flush that has something to make durable reaches for the disk, where
    // there is one (the question is asked once per handle, here).
    const bool disk = !f.KeptInMemory();
    // With no disk behind the file, a flush makes no call, so the step names no kind to check and
    // expects a total of 0.
    std::uint64_t SystemCalls::*const flushed = disk ? &SystemCalls::flush : nullptr;
    struct Step {
        const char* what;
        std::function<bool()> call;
        std::uint64_t SystemCalls::*kind;  // the kind of call it makes (null: none)
        std::uint64_t total;               // all calls it makes
    };
    const Step steps[] = {
        {"seek from the start", [&] { return f.Seek(100, Origin::Begin) == 100; }, nullptr, 0},
        {"seek from here", [&] { return f.Seek(-96, Origin::Current) == 4; }, nullptr, 0},
        {"write", [&] { return f.Write("abcdefgh", 8, &done) && done == 8; }, &SystemCalls::write, 1},
        {"tell", [&] { return f.Tell() == 12; }, nullptr, 0},
        {"flush after a write", [&] { return f.Flush(); }, flushed, disk ? 1u : 0u},
        {"flush with nothing written", [&] { return f.Flush(); }, nullptr, 0},
        {"seek from the end", [&] { return f.Seek(-8, Origin::End) == 4; }, &SystemCalls::stat, 1},
        {"read", [&] { return f.Read(buf, 8, &done) && done == 8 && std::string(buf, 8) == "abcdefgh"; },
         &SystemCalls::read, 1},
        {"flush after a read", [&] { return f.Flush(); }, nullptr, 0},
        {"another handle's flush, itself having written nothing", [&] { return other.Flush(); }, nullptr, 0},
        {"end of file where it is", [&] { return f.Seek(12, Origin::Begin) == 12 && f.SetEndOfFile(); },
         &SystemCalls::resize, 2},
        {"flush after nothing changed", [&] { return f.Flush(); }, nullptr, 0},
        {"write of nothing", [&] { return f.Write(buf, 0, &done) && done == 0; }, nullptr, 0},
        {"flush after it", [&] { return f.Flush(); }, nullptr, 0},
        {"end of file moved", [&] { return f.Seek(6, Origin::Begin) == 6 && f.SetEndOfFile(); }, &SystemCalls::resize,
         2},
        {"flush after the resize", [&] { return f.Flush(); }, flushed, disk ? 1u : 0u},
    };
    // The first CountedSystemCalls in the process switches counting on, so each step takes its
    // `before` reading first and counts only its own calls.
    for (const Step& step : steps) {
        const SystemCalls before = CountedSystemCalls();
        EXPECT_TRUE(step.call()) << step.what;
        const SystemCalls made = CountedSystemCalls() - before;
        // No step moves the system's file offset: reads and writes are positioned at the handle's
        // own pointer.
        EXPECT_EQ(made.seek, 0u) << step.what;  // the handle keeps its own position
        if (step.kind) {
            EXPECT_EQ(made.*step.kind, 1u) << step.what;
        }
        EXPECT_EQ(made.Total(), step.total) << step.what;
    }
    // Worked through: SetEndOfFile at 6 cut the file written up to 12 bytes.
    EXPECT_EQ(f.Size(), 6);
    // Another handle's pointer is its own.
    ASSERT_TRUE(other.Read(buf, 3, &done));
    EXPECT_EQ(std::string(buf, done), std::string(3, '\0'));
    EXPECT_EQ(other.Tell(), 3);
    EXPECT_EQ(f.Tell(), 6);
    // An injected flush failure hits a flush with nothing to do too.
    fault::Scope faults;
    fault::FailNth(fault::Op::Flush, 1, kErrorWriteFault);
    EXPECT_FALSE(f.Flush());
    EXPECT_EQ(GetLastError(), kErrorWriteFault);
}

// Two handles on one new file of `size` bytes, with the mandatory-lock
// emulation on while they live (the switch is the process's, and the
// suite's other tests run in the same process).
struct TwoHandles {
    // `dir` is built before the body runs, being a member. The emulation is switched on only once
    // both handles are open. The destructor switches it off before the members go: b, then a, then
    // the folder.
    explicit TwoHandles(std::size_t size) {
        const std::string p = Make(dir, "two.dat", std::string(size, 'x'));
        a = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
        b = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
        SetMandatoryLockEmulation(true);
    }
    ~TwoHandles() { SetMandatoryLockEmulation(false); }
    ScratchDir dir;
    File a, b;
};

// With the emulation on, a read or write probes for others' locks only over the part of its range
// that the handle's own locks do not cover. Locks at 0-511 and 512-1023 form one run, so 500+24
// makes no probe. 1024+8 lies outside both and makes one.
TEST(FilesLocks, MandatoryEmulationProbesOnlyOutsideTheHandlesOwnLocks) {
    TwoHandles two(2048);
    File& a = two.a;
    File& b = two.b;
    ASSERT_TRUE(a && b);
    char buf[512];
    std::size_t done = 0;
    // Probes of one call at `pos` through `f` (a read unless `write`); the call succeeds.
    auto probes = [&](File& f, std::int64_t pos, std::size_t n, bool write) -> int {
        const SystemCalls before = CountedSystemCalls();
        f.Seek(pos, Origin::Begin);
        const bool ok = write ? f.Write(buf, n, &done) : f.Read(buf, n, &done);
        EXPECT_TRUE(ok) << pos << "+" << n;
        return static_cast<int>((CountedSystemCalls() - before).lockProbe);
    };
    std::memset(buf, 'y', sizeof buf);
    EXPECT_EQ(probes(a, 0, 512, false), 1);  // nothing held yet
    ASSERT_TRUE(a.Lock(0, 512));
    EXPECT_EQ(probes(a, 0, 512, false), 0);
    EXPECT_EQ(probes(a, 100, 200, true), 0);
    EXPECT_EQ(probes(a, 500, 24, false), 1);  // reaches past what it holds
    ASSERT_TRUE(a.Lock(512, 512));            // adjacent: one run with the first
    EXPECT_EQ(probes(a, 500, 24, false), 0);
    EXPECT_EQ(probes(a, 1024, 8, true), 1);
    // Another handle's lock still refuses, and a refused read moves nothing.
    ASSERT_TRUE(b.Lock(1536, 16));
    a.Seek(1530, Origin::Begin);
    EXPECT_FALSE(a.Read(buf, 10, &done));
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(a.Tell(), 1530);
    ASSERT_TRUE(a.Unlock(0, 512));
    // After letting go of 0-511, that range is probed again, while 512-1023 is still the handle's
    // own.
    EXPECT_EQ(probes(a, 0, 512, false), 1);  // let go of: probed again
    EXPECT_EQ(probes(a, 512, 512, false), 0);
    SetMandatoryLockEmulation(false);
    EXPECT_EQ(probes(a, 1024, 8, false), 0);  // off: nothing is probed
}

// A handle whose protocol keeps others' locks off a range while it holds
// its own lock asks once, at the claim; the claim ends at its next lock
// change, and a lock already there keeps every call asking.
TEST(FilesLocks, AClaimedRangeIsProbedOnceUntilTheNextLockChange) {
    TwoHandles two(8192);
    File& a = two.a;
    File& b = two.b;
    ASSERT_TRUE(a && b);
    char buf[512] = {};
    std::size_t done = 0;
    // Probes of a read (or a write) of 512 bytes at `pos` through a, and whether it went through.
    auto probes = [&](std::int64_t pos, bool write, bool* ok) {
        const SystemCalls before = CountedSystemCalls();
        a.Seek(pos, Origin::Begin);
        *ok = write ? a.Write(buf, sizeof buf, &done) : a.Read(buf, sizeof buf, &done);
        return (CountedSystemCalls() - before).lockProbe;
    };
    bool ok = false;
    // A claim with no lock of its own is refused with kErrorInvalidParameter: it would have no
    // lock change to end it.
    EXPECT_FALSE(a.ExpectNoOtherLocks(0, 8192));  // no lock of its own: nothing would end the claim
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    ASSERT_TRUE(a.Lock(0, 512));
    SystemCalls before = CountedSystemCalls();
    ASSERT_TRUE(a.ExpectNoOtherLocks(0, 8192));
    EXPECT_EQ((CountedSystemCalls() - before).lockProbe, 1u);
    for (std::int64_t pos : {512, 4096, 7680}) {
        EXPECT_EQ(probes(pos, false, &ok), 0u) << pos;
        EXPECT_TRUE(ok);
        EXPECT_EQ(probes(pos, true, &ok), 0u) << pos;
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(probes(8000, true, &ok), 1u);  // reaches past the claimed range
    // A lock change ends the claim: another handle's lock refuses again.
    ASSERT_TRUE(b.Lock(4096, 16));
    ASSERT_TRUE(a.Lock(600, 1));
    EXPECT_EQ(probes(4000, false, &ok), 1u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    // A claim over another handle's lock fails, and every call keeps asking.
    before = CountedSystemCalls();
    EXPECT_FALSE(a.ExpectNoOtherLocks(0, 8192));
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    EXPECT_EQ((CountedSystemCalls() - before).lockProbe, 1u);
    EXPECT_EQ(probes(1024, false, &ok), 1u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(probes(4000, true, &ok), 1u);
    EXPECT_FALSE(ok);
    // Nothing is asked while the emulation is off.
    SetMandatoryLockEmulation(false);
    before = CountedSystemCalls();
    EXPECT_TRUE(a.ExpectNoOtherLocks(0, 8192));
    EXPECT_EQ((CountedSystemCalls() - before).lockProbe, 0u);
}

// ServedFromPageCache depends on the file system. A file under /dev/shm, a memory file system,
// must report true. fault::UncachedReads on the scratch folder makes the handle report false while
// the fault is armed, and its earlier answer returns once the scope ends. A default File reports
// false.
TEST(FilesHandle, PageCacheReadsAreReportedAndCanBeTakenAway) {
    ScratchDir dir;
    std::string p = Make(dir, "r.dat");
    File f = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(f);
    const bool local = f.ServedFromPageCache();
    if (DirectoryExists("/dev/shm")) {
        const std::string m = "/dev/shm/orvo-pc-" + std::to_string(::getpid());
        testing::WriteAll(m, std::string("data"));
        bool memory = false;
        {
            File shm = File::Open(m, kRead, kShareAll, Disposition::OpenExisting);
            memory = shm.ServedFromPageCache();
        }
        EXPECT_TRUE(DeleteFile(m));
        EXPECT_TRUE(memory) << "a memory file system";
    }
    {
        fault::Scope faults;
        fault::UncachedReads(dir.str());
        EXPECT_FALSE(f.ServedFromPageCache());
    }
    EXPECT_EQ(f.ServedFromPageCache(), local);
    EXPECT_FALSE(File().ServedFromPageCache());
}

// A file with no disk behind it (a memory file system) has nothing a flush
// could make durable: its flushes make no call. Elsewhere they do, after a
// write; an injected flush fault fails either way.
TEST(FilesHandle, AFlushWithNoDiskBehindTheFileMakesNoCall) {
    ScratchDir dir;
    std::string p = Make(dir, "k.dat");
    // Flushes that reached for the disk when `f` flushed after a write.
    auto flushes = [](File& f) -> std::uint64_t {
        std::size_t done = 0;
        EXPECT_TRUE(f.Write("abc", 3, &done));
        const SystemCalls before = CountedSystemCalls();
        EXPECT_TRUE(f.Flush());
        EXPECT_TRUE(f.Flush());
        return (CountedSystemCalls() - before).flush;
    };
    File f = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(f);
    const bool memory = f.KeptInMemory();
    EXPECT_EQ(flushes(f), memory ? 0u : 1u);
    {
        fault::Scope faults;
        // fault::MemoryOnly makes the handle count as kept in memory, so flushes make no call. An
        // injected flush failure still fails, as elsewhere.
        fault::MemoryOnly(dir.str());
        EXPECT_TRUE(f.KeptInMemory());
        EXPECT_EQ(flushes(f), 0u);
        std::size_t done = 0;
        ASSERT_TRUE(f.Write("x", 1, &done));
        fault::FailNth(fault::Op::Flush, 1, kErrorWriteFault);
        EXPECT_FALSE(f.Flush());
        EXPECT_EQ(GetLastError(), kErrorWriteFault);
    }
    EXPECT_EQ(f.KeptInMemory(), memory);
    EXPECT_FALSE(File().KeptInMemory());
    if (DirectoryExists("/dev/shm")) {
        const std::string m = "/dev/shm/orvo-km-" + std::to_string(::getpid());
        testing::WriteAll(m, std::string("data"));
        {
            File shm = File::Open(m, kReadWrite, kShareAll, Disposition::OpenExisting);
            ASSERT_TRUE(shm);
            const SystemCalls before = CountedSystemCalls();
            EXPECT_TRUE(shm.KeptInMemory()) << "a memory file system";
            EXPECT_TRUE(shm.ServedFromPageCache());
            // Both questions about the /dev/shm file are answered from one asking of the
            // file-system kind: at most one stat.
            EXPECT_LE((CountedSystemCalls() - before).stat, 1u) << "the kind asked once for both";
            EXPECT_EQ(flushes(shm), 0u);
            // Another file there: the file system's kind is known.
            File again = File::Open(m, kRead, kShareAll, Disposition::OpenExisting);
            ASSERT_TRUE(again);
            // A second handle on the same file system finds the kind already known: no stat at
            // all.
            const SystemCalls asked = CountedSystemCalls();
            EXPECT_TRUE(again.KeptInMemory());
            EXPECT_EQ((CountedSystemCalls() - asked).stat, 0u);
        }
        EXPECT_TRUE(DeleteFile(m));
    }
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
    for (const Case& c : cases) {
        const SystemCalls before = CountedSystemCalls();
        File f = File::Open(p, c.access, c.share, Disposition::OpenExisting);
        ASSERT_TRUE(f) << c.access << "/" << c.share;
        const SystemCalls opened = CountedSystemCalls() - before;
        EXPECT_EQ(opened.lockProbe, c.probes) << c.access << "/" << c.share;
        EXPECT_EQ(opened.lock, c.locks) << c.access << "/" << c.share;
        // The open's only stat is its own. The file-system kind is not asked until a caller wants
        // it.
        EXPECT_EQ(opened.stat, 1u) << "only the open's own";
        // The two calls share one answer. The first case may add one stat, if no earlier test in
        // the process asked about this file system. The later cases find the kind known and add
        // none.
        static_cast<void>(f.ServedFromPageCache());
        static_cast<void>(f.ServedFromPageCache());
        // Once per file system and process (an earlier test may have asked).
        if (first)
            EXPECT_LE((CountedSystemCalls() - before).stat, 2u) << "the kind asked once";
        else
            EXPECT_EQ((CountedSystemCalls() - before).stat, 1u) << "the file system's kind is known";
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
    // Gaining write takes and releases the gate, takes the HoldWrite byte and probes once. It also
    // asks for the read-only mark and the mode (two calls), because a file marked read-only
    // refuses the change.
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
    // Giving write back costs one call, the release of the write byte. The range locked at the
    // start stays held throughout, as lockedElsewhere shows both times.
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
        // ChangeAccess to write counts as an open for fault injection, so an injected open failure
        // refuses it. The same change then works once the scope has ended.
        fault::FailNth(fault::Op::Open, 1, kErrorSharingViolation);
        EXPECT_FALSE(f.ChangeAccess(kReadWrite)) << "counted as an open";
    }
    EXPECT_TRUE(f.ChangeAccess(kReadWrite));
}

// The stamp an open found is kept with the handle, for no call of its own.
TEST(FilesHandle, TheStampAnOpenFoundIsKept) {
    ScratchDir dir;
    std::string p = Make(dir, "t.dat", "four");
    File f = File::Open(p, kReadWrite, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(f);
    const SystemCalls before = CountedSystemCalls();
    const FileStamp opened = f.OpenedStamp();
    EXPECT_EQ((CountedSystemCalls() - before).Total(), 0u);
    EXPECT_EQ(opened, GetFileStamp(p));
    EXPECT_EQ(opened.size, 4);
    std::size_t done = 0;
    f.Seek(0, Origin::End);
    ASSERT_TRUE(f.Write("more", 4, &done));
    EXPECT_EQ(f.OpenedStamp(), opened);
    EXPECT_EQ(f.Stamp().size, 8);
    EXPECT_FALSE(File().OpenedStamp().exists());
}

// A read that meets the end of a regular file stops there: one call.
TEST(FilesHandle, AReadPastTheEndIsOneCall) {
    ScratchDir dir;
    std::string p = Make(dir, "e.dat", std::string(1000, 'e'));
    File f = File::Open(p, kRead, kShareAll, Disposition::OpenExisting);
    ASSERT_TRUE(f);
    std::vector<char> buf(4096);
    std::size_t done = 0;
    for (std::int64_t at : {0, 600, 1000}) {
        f.Seek(at, Origin::Begin);
        const SystemCalls before = CountedSystemCalls();
        ASSERT_TRUE(f.Read(buf.data(), buf.size(), &done));
        EXPECT_EQ(done, static_cast<std::size_t>(1000 - at));
        EXPECT_EQ((CountedSystemCalls() - before).read, 1u) << at;
        EXPECT_EQ(f.Tell(), 1000);
    }
}

// MoveFile never replaces (kErrorAlreadyExists), and ReplaceFile does. A missing source is
// kErrorFileNotFound; a missing target folder is kErrorPathNotFound. The CrossDevice fault stays
// armed until the test ends. It puts `one` and `two` on different devices, so moves and replaces
// between them fail with kErrorNotSameDevice, while moving from `one` to the scratch root still
// works.
TEST(FilesNames, MoveReplaceDeleteAndFolders) {
    ScratchDir dir;
    std::string a = Make(dir, "a.txt", "A"), b = Make(dir, "b.txt", "B");
    EXPECT_FALSE(MoveFile(a, b));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_FALSE(MoveFile((dir / "none").string(), (dir / "x").string()));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_FALSE(MoveFile(a, (dir / "no/x").string()));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    ASSERT_TRUE(ReplaceFile(a, b));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(testing::ReadAll(b), std::vector<std::uint8_t>{'A'});

    std::string one = (dir / "one").string(), two = (dir / "two").string();
    ASSERT_TRUE(CreateDirectory(one));
    EXPECT_FALSE(CreateDirectory(one));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    const std::string own = (dir / "own").string();
    // The mode given is applied: a process mask can only remove bits, and 0700 keeps only the
    // owner's, so it comes back unchanged.
    ASSERT_TRUE(CreateDirectory(own, 0700));
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(CreateDirectories((dir / "two/deep/er").string()));
    // CreateDirectories succeeds when every folder already exists. RemoveDirectory refuses a
    // folder that still has entries.
    EXPECT_TRUE(CreateDirectories((dir / "two/deep").string()));
    EXPECT_FALSE(RemoveDirectory(two));
    EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
    std::string inOne = (dir / "one/b.txt").string();
    ASSERT_TRUE(MoveFile(b, inOne));
    fault::Scope scope;
    fault::CrossDevice(one, two);
    EXPECT_FALSE(MoveFile(inOne, (dir / "two/b.txt").string()));
    EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
    EXPECT_FALSE(ReplaceFile(inOne, (dir / "two/deep/b.txt").string()));
    EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
    EXPECT_TRUE(MoveFile(inOne, (dir / "b.txt").string()));
    EXPECT_TRUE(MoveFile(two, (dir / "three").string()));  // folders move too
    EXPECT_TRUE(DirectoryExists((dir / "three/deep/er").string()));
    // DeleteFile refuses a folder with kErrorAccessDenied. Once the folder is removed, the same
    // call reports kErrorFileNotFound.
    EXPECT_FALSE(DeleteFile(one));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_TRUE(RemoveDirectory(one));
    EXPECT_FALSE(DeleteFile(one));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(FilesNames, MoveAcrossRealFileSystemsGives17) {
    // /dev/shm is a tmpfs on Linux hosts; the others are tried when the
    // scratch folder happens to live on it.
    ScratchDir dir;
    std::string src = Make(dir, "x.txt");
    // Takes the first candidate on a different device from the scratch folder, checks the move
    // there, and returns. The failure at the end is reached only when no candidate lies on another
    // device.
    for (const char* other : {"/dev/shm", "/run", "/tmp"}) {
        if (!DirectoryExists(other)) continue;
        struct stat s1, s2;
        if (::stat(dir.str().c_str(), &s1) != 0 || ::stat(other, &s2) != 0 || s1.st_dev == s2.st_dev) continue;
        std::string to = std::string(other) + "/orvo-files-xdev-" + std::to_string(::getpid());
        EXPECT_FALSE(MoveFile(src, to));
        EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
        EXPECT_TRUE(FileExists(src));
        EXPECT_FALSE(Exists(to));
        return;
    }
    FAIL() << "no second file system found to move across";
}

// Patterns match without regard to case. Hidden entries and folders are listed only when their
// bits are in the mask. With 0xFF, "*" also gives "." and "..". Results are sorted without regard
// to case. "*.*" also matches README, which has no dot, and "*." matches only names without one.
TEST(FilesFind, PatternsAndMasks) {
    ScratchDir dir;
    Make(dir, "Photo1.JPG");
    Make(dir, "photo2.jpg");
    Make(dir, "notes.txt");
    Make(dir, "README");
    std::string hidden = Make(dir, "secret.jpg");
    EXPECT_TRUE(SetAttributes(hidden, kAttrHidden));
    EXPECT_TRUE(CreateDirectory((dir / "Sub.jpg").string()));
    auto names = [&](const std::string& pattern, std::uint32_t mask) {
        std::string all;
        for (const auto& d : FindAll((dir / pattern).string(), mask)) all += d.name + ",";
        return all;
    };
    EXPECT_EQ(names("*.jpg", 0), "Photo1.JPG,photo2.jpg,");
    EXPECT_EQ(names("*.jpg", kAttrHidden), "Photo1.JPG,photo2.jpg,secret.jpg,");
    EXPECT_EQ(names("*.jpg", kAttrDirectory), "Photo1.JPG,photo2.jpg,Sub.jpg,");
    EXPECT_EQ(names("PHOTO?.*", 0), "Photo1.JPG,photo2.jpg,");
    EXPECT_EQ(names("*", 0xFF), ".,..,notes.txt,Photo1.JPG,photo2.jpg,README,secret.jpg,Sub.jpg,");
    EXPECT_EQ(names("*.*", 0), "notes.txt,Photo1.JPG,photo2.jpg,README,");
    EXPECT_EQ(names("*.", 0), "README,");
    EXPECT_EQ(names("n*s.t?t", 0), "notes.txt,");

    Finder f;
    FindData d;
    // No match in an existing folder is kErrorFileNotFound, and a missing folder is
    // kErrorPathNotFound. Next after the last match gives kErrorNoMoreFiles.
    EXPECT_FALSE(f.First((dir / "*.gif").string(), 0xFF, &d));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_FALSE(f.First((dir / "missing/*").string(), 0xFF, &d));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    ASSERT_TRUE(f.First((dir / "notes.*").string(), 0, &d));
    EXPECT_EQ(d.name, "notes.txt");
    // 4 is Make's default content; attributes are kAttrNormal because notes.txt has no stored
    // bits.
    EXPECT_EQ(d.size, 4);
    EXPECT_EQ(d.attributes, kAttrNormal);
    EXPECT_GT(d.modified, 36000.0);
    EXPECT_FALSE(f.Next(&d));
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
}

// ResolveCase replaces each component that exists with its spelling on disk, without regard to
// case, and keeps the given spelling from the first missing component on. MatchPattern folds case
// beyond ASCII, and `?` needs exactly one character.
TEST(FilesNames, ResolveCase) {
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectories((dir / "Data/Album").string()));
    Make(dir, "Data/Album/Picture.JPG");
    EXPECT_EQ(ResolveCase((dir / "data/ALBUM/picture.jpg").string()), (dir / "Data/Album/Picture.JPG").string());
    EXPECT_EQ(ResolveCase((dir / "DATA/album/New.txt").string()), (dir / "Data/Album/New.txt").string());
    EXPECT_EQ(ResolveCase((dir / "none/x").string()), (dir / "none/x").string());
    EXPECT_TRUE(MatchPattern("ÉTÉ*.jpg", "été 2003.JPG"));
    EXPECT_FALSE(MatchPattern("a?c", "ac"));
}

// Codes with no text get "Unknown error" followed by the number. The table of errno values pins
// how system errors map to the layer's codes.
TEST(FilesErrors, TextsAndErrnoMapping) {
    const std::pair<std::uint32_t, const char*> texts[] = {
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {17, "The system cannot move the file to a different disk drive."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33, "The process cannot access the file because another process has locked a portion of the file."},
        {80, "The file exists."},
        {112, "There is not enough space on the disk."},
        {158, "The segment is already unlocked."},
        {183, "Cannot create a file when that file already exists."},
        {424242, "Unknown error 424242."},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(ErrorText(code), text);
    const std::pair<int, std::uint32_t> map[] = {
        {ENOSPC, 112},   {EDQUOT, 112},  {EXDEV, 17},       {ENOENT, 2},        {EACCES, 5},
        {EPERM, 5},      {EROFS, 5},     {EEXIST, 183},     {ENOTEMPTY, 145},   {ESTALE, 55},
        {ENOLINK, 55},   {ENETDOWN, 55}, {ENETUNREACH, 55}, {EHOSTUNREACH, 55}, {EHOSTDOWN, 55},
        {ETIMEDOUT, 54}, {ECOMM, 54},    {ECONNRESET, 88},  {EREMOTEIO, 88},
    };
    for (const auto& [err, code] : map) EXPECT_EQ(ErrorFromErrno(err), code) << err;
    // The last error belongs to each thread: a new thread starts at 0, and its reads leave this
    // thread's 5 alone.
    SetLastError(5);
    std::thread([] { EXPECT_EQ(GetLastError(), 0u); }).join();
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
}  // namespace orvo::files

namespace orvo::files {
namespace {

// One call of each kind on a fresh file, so a table can aim a fault at it.
struct OpCase {
    // The kind of call each case makes once, so that FailNth and FailFrom can aim at it by number.
    // The opens some cases need first are counted under Open, not under `op`.
    fault::Op op;
    const char* name;
    std::function<bool(const std::string& dir)> call;
};

// Each case works on the file "a" in the given folder. Rename, delete and create change the
// folder, so the test restores it between calls.
const OpCase kOpCases[] = {
    {fault::Op::Open, "open",
     [](const std::string& d) {
         return static_cast<bool>(File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting));
     }},
    {fault::Op::Create, "create",
     [](const std::string& d) {
         return static_cast<bool>(File::Open(d + "/new", kWrite, kShareAll, Disposition::CreateNew));
     }},
    {fault::Op::Read, "read",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting);
         char b[4];
         std::size_t n;
         return f.Read(b, 4, &n);
     }},
    {fault::Op::Write, "write",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kWrite, kShareAll, Disposition::OpenExisting);
         std::size_t n;
         return f.Write("zz", 2, &n);
     }},
    {fault::Op::Seek, "seek",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting);
         return f.Seek(1, Origin::Begin) == 1;
     }},
    {fault::Op::Lock, "lock",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting);
         return f.Lock(0, 1);
     }},
    {fault::Op::Unlock, "unlock",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting);
         return f.Lock(0, 1) && f.Unlock(0, 1);
     }},
    {fault::Op::Flush, "flush",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kWrite, kShareAll, Disposition::OpenExisting);
         return f.Flush();
     }},
    {fault::Op::Close, "close",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting);
         return f.Close();
     }},
    {fault::Op::Rename, "rename", [](const std::string& d) { return MoveFile(d + "/a", d + "/b"); }},
    {fault::Op::Delete, "delete", [](const std::string& d) { return DeleteFile(d + "/a"); }},
    {fault::Op::SetAttributes, "set attributes",
     [](const std::string& d) { return SetAttributes(d + "/a", kAttrHidden); }},
};

// For every kind, the second call fails with the chosen error. A third call works again under
// FailNth and keeps failing under FailFrom. The count is 3 each time. A new Scope and folder per
// pass keep each kind's counts and rules apart.
TEST(FilesFaults, FailNthAndFailFromHitTheirCall) {
    for (const auto& c : kOpCases) {
        for (bool from : {false, true}) {
            ScratchDir dir;
            testing::WriteAll(dir / "a", "abcd");
            fault::Scope scope;
            if (from) {
                fault::FailFrom(c.op, 2, kErrorIoDevice);
            } else {
                fault::FailNth(c.op, 2, kErrorIoDevice);
            }
            // First call fine; the second fails with the given error; the
            // third works again only for FailNth.
            auto fresh = [&] {
                // Puts the folder back as the first call found it: "a" rewritten, and "new" and
                // "b" removed, since create and rename made them.
                testing::WriteAll(dir / "a", "abcd");
                std::remove((dir / "new").c_str());
                std::remove((dir / "b").c_str());
            };
            EXPECT_TRUE(c.call(dir.str())) << c.name;
            fresh();
            EXPECT_FALSE(c.call(dir.str())) << c.name;
            EXPECT_EQ(GetLastError(), kErrorIoDevice) << c.name;
            fresh();
            EXPECT_EQ(c.call(dir.str()), !from) << c.name << (from ? " from" : " nth");
            EXPECT_EQ(fault::Count(c.op), 3) << c.name;
        }
    }
}

// An injected close failure still leaves the handle invalid and gives up its share bytes and
// locks. A later exclusive open and the same lock both succeed.
TEST(FilesFaults, CloseFailureStillReleasesTheHandle) {
    ScratchDir dir;
    std::string p = Make(dir, "a");
    fault::Scope scope;
    File f = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
    ASSERT_TRUE(f.Lock(0, 1));
    fault::FailNth(fault::Op::Close, 1, kErrorWriteFault);
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(GetLastError(), kErrorWriteFault);
    EXPECT_FALSE(f.valid());
    File g = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g.Lock(0, 1));
}

// ShortIo caps the next read at 3 bytes and the next write at 4. The write starts at 3, so the
// position ends at 7.
TEST(FilesFaults, ShortIoAndDiskFull) {
    ScratchDir dir;
    std::string p = Make(dir, "a", "0123456789");
    fault::Scope scope;
    File f = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
    fault::ShortIo(fault::Op::Read, 3);
    char buf[10];
    std::size_t done = 0;
    ASSERT_TRUE(f.Read(buf, 10, &done));
    EXPECT_EQ(done, 3u);
    fault::ShortIo(fault::Op::Write, 4);
    ASSERT_TRUE(f.Write("abcdefgh", 8, &done));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(f.Tell(), 7);
    fault::Reset();

    // Worked through with 5 bytes of room: rewriting the first 10 bytes uses none. "KLM" grows the
    // file to 13 and uses 3. "NOPQ" fits only 2, so it writes those, fails with kErrorDiskFull and
    // leaves 15 bytes; after that nothing fits. GetDiskFreeSpace reports the injected 5.
    fault::DiskFull(5);
    std::uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpace(dir.str(), &freeBytes, &total));
    EXPECT_EQ(freeBytes, 5u);
    EXPECT_GT(total, 0u);
    f.Seek(0, Origin::Begin);
    ASSERT_TRUE(f.Write("ABCDEFGHIJ", 10, &done));  // overwriting needs no space
    ASSERT_TRUE(f.Write("KLM", 3, &done));          // 3 of 5 left
    EXPECT_FALSE(f.Write("NOPQ", 4, &done));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(f.Size(), 15);
    EXPECT_FALSE(f.Write("R", 1, &done));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(testing::ReadAll(p).size(), 15u);
    // A whole-file write that runs out of room leaves neither the target nor a temporary file. The
    // folder holds only ".", ".." and "a".
    EXPECT_FALSE(WriteWholeFile((dir / "b").string(), std::vector<std::uint8_t>(10, 1)));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_FALSE(Exists((dir / "b").string()));
    EXPECT_EQ(FindAll((dir / "*").string(), 0xFF).size(), 3u);  // ".", "..", "a": no temporary left
}

// A new file written whole gets kAttrArchive. Rewriting it keeps the stored hidden bit, adds
// archive, and changes the stamp. A reader that does not share writing refuses the rewrite with
// kErrorSharingViolation.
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

// CopyFile with true refuses an existing target (kErrorFileExists). The copy keeps the content,
// the read-only bit plus archive, and the modified date. Without that flag, a read-only or hidden
// target is refused with kErrorAccessDenied, and copying a file onto itself gives
// kErrorSharingViolation. A failed write leaves no target.
TEST(FilesWhole, CopyFileKeepsContentAttributesAndTime) {
    ScratchDir dir;
    std::string a = Make(dir, "a", "content"), b = (dir / "b").string();
    ASSERT_TRUE(SetAttributes(a, kAttrReadOnly));
    ASSERT_TRUE(CopyFile(a, b, true));
    EXPECT_EQ(testing::ReadAll(b), testing::ReadAll(a));
    EXPECT_EQ(GetAttributes(b), kAttrReadOnly | kAttrArchive);
    EXPECT_EQ(GetModifiedDate(a), GetModifiedDate(b));
    EXPECT_FALSE(CopyFile(a, b, true));
    EXPECT_EQ(GetLastError(), kErrorFileExists);
    EXPECT_FALSE(CopyFile(a, b, false));  // the target is read-only now
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(CopyFile(a, a, false));
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    std::string hidden = Make(dir, "h", "old");
    ASSERT_TRUE(SetAttributes(hidden, kAttrHidden));
    EXPECT_FALSE(CopyFile(a, hidden, false));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    std::string plain = Make(dir, "p", "old");
    ASSERT_TRUE(SetAttributes(a, kAttrNormal));
    ASSERT_TRUE(CopyFile(a, plain, false));
    EXPECT_EQ(testing::ReadAll(plain), testing::ReadAll(a));
    EXPECT_EQ(GetAttributes(plain), kAttrArchive);
    // SameFile compares the files named, not the text of the paths: "./a" is the same file as "a".
    EXPECT_TRUE(SameFile(a, (dir / "." / "a").string()));
    EXPECT_FALSE(SameFile(a, b));
    fault::Scope scope;
    fault::FailNth(fault::Op::Write, 1, kErrorWriteFault);
    std::string c = (dir / "c").string();
    EXPECT_FALSE(CopyFile(a, c, false));
    EXPECT_EQ(GetLastError(), kErrorWriteFault);
    EXPECT_FALSE(Exists(c));
}

TEST(FilesNames, DatesPathsAndDirectories) {
    ScratchDir dir;
    std::string p = Make(dir, "d");
    // Only the modified time is set; UTIME_OMIT leaves the access time as it is.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1054258226, 500000000}};  // 2003-05-30 01:30:26.5 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    const char* oldTz = std::getenv("TZ");
    std::string savedTz = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The whole-day count plus the fraction of the day after midnight: (3600 + 1800 + 26.5) /
    // 86400 = 5426.5 / 86400, about 0.0628.
    double expected = 37771 + (1 * 3600 + 30 * 60 + 26.5) / 86400.0;
    EXPECT_DOUBLE_EQ(GetModifiedDate(p), expected);
    EXPECT_DOUBLE_EQ(File::Open(p, kRead, kShareAll, Disposition::OpenExisting).ModifiedDate(), expected);
    ::setenv("TZ", "EST5EDT", 1);  // local time follows TZ: 2003-05-29 21:30:26.5
    ::tzset();
    // In EST5EDT the same instant falls on the day before, so the whole-day part is one smaller
    // and the fraction is 77426.5 / 86400.
    EXPECT_DOUBLE_EQ(GetModifiedDate(p), 37770 + (21 * 3600 + 30 * 60 + 26.5) / 86400.0);
    // TZ is put back as found, or unset if it was, so later tests see the local time they started
    // with.
    if (oldTz) {
        ::setenv("TZ", savedTz.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    // A missing file gives 0.0 as its date and -1 as its size.
    EXPECT_EQ(GetModifiedDate((dir / "none").string()), 0.0);
    EXPECT_EQ(GetFileSize(p), 4);
    EXPECT_EQ(GetFileSize((dir / "none").string()), -1);
    // FullPath drops "." and empty components and applies ".." without going above the root. A
    // relative path is resolved against the current folder.
    EXPECT_EQ(FullPath("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(FullPath("/.."), "/");
    std::string cwd = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(dir.str()));
    EXPECT_EQ(FullPath("x/../y"), FullPath(dir.str()) + "/y");
    EXPECT_TRUE(FileExists("d"));
    ASSERT_TRUE(SetCurrentDirectory(cwd));
    EXPECT_FALSE(SetCurrentDirectory((dir / "none").string()));
    EXPECT_TRUE(Exists(dir.str()));
    EXPECT_FALSE(FileExists(dir.str()));
    EXPECT_TRUE(DirectoryExists(dir.str()));
    EXPECT_FALSE(DirectoryExists(p));
    // RemoveDirectory on a regular file fails with kErrorDirectory.
    EXPECT_FALSE(RemoveDirectory(p));
    EXPECT_EQ(GetLastError(), kErrorDirectory);
}

// `held` keeps each winner's handle open until the round's threads have all joined, so a loser
// cannot open after a winner has already closed. Each round's handles are destroyed before the
// next round starts.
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

// Four children try the exclusive open at once. Each writes 'w' for a win, 'l' for a sharing
// violation, or '?' for any other error, then holds its handle until the parent has read all four
// answers.
TEST(FilesShare, ProcessesRacingForAnExclusiveOpenLetOneWin) {
    ScratchDir dir;
    std::string p = Make(dir, "x");
    for (int round = 0; round < 5; ++round) {
        int results[2], release[2];
        ASSERT_EQ(::pipe(results), 0);
        ASSERT_EQ(::pipe(release), 0);
        std::vector<pid_t> kids;
        for (int k = 0; k < 4; ++k) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(release[1]);
                File f = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
                char c = f ? 'w' : (GetLastError() == kErrorSharingViolation ? 'l' : '?');
                (void)!::write(results[1], &c, 1);
                (void)!::read(release[0], &c, 1);  // hold the handle until the parent has counted
                ::_exit(0);
            }
            kids.push_back(pid);
        }
        std::string seen;
        for (int k = 0; k < 4; ++k) {
            char c;
            ASSERT_EQ(::read(results[0], &c, 1), 1);
            seen += c;
        }
        ::close(release[1]);
        for (pid_t pid : kids) ::waitpid(pid, nullptr, 0);
        for (int fd : {results[0], results[1], release[0]}) ::close(fd);
        // Sorted, the answers must be one winner and three sharing violations; any '?' fails the
        // round.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, "lllw");
    }
}

}  // namespace
}  // namespace orvo::files
