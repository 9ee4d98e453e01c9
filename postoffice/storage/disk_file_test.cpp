/*
 * Checks CDiskFile against the real file layer, with a FakeSession standing in for the owning
 * session and a fixture whose fake clock, wait cursor and pause hook stand in for the waits
 * between retries. Failures are injected per operation through files::fault: FailNth fails one
 * call, FailFrom fails every call from the given one on, and Reset clears both. RaisedBy runs a
 * call and gives the status it raised (0 when none), and session_.raised keeps every raised status
 * in order. The tests compare return values, last errors, pause counts and file contents.
 */
#include "postoffice/storage/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

using testsupport::FakeSession;
namespace fault = files::fault;

// Each test gets its own folder dir_ and a FakeSession whose raised list starts empty, so a test
// can assert that nothing was raised.
class DiskFileTest : public testsupport::EngineTest {
protected:
    // The default 2048 'x' bytes cover the lock ranges at 0, 512 and 1024 and the reads at 600, so
    // a byte the tests do not write still reads as 'x'.
    std::string MakeFile(const std::string& name, const std::string& content = std::string(2048, 'x')) {
        std::string path = dir_ / name;
        testing::WriteAll(path, content);
        return path;
    }
    FakeSession session_;
};

TEST_F(DiskFileTest, NamesUpToEightyCharactersAreTaken) {
    // Pads with 'n' so that folder, separator and name make exactly 80 characters: a folder of 30
    // characters gets 49 'n's, and 30 + 1 + 49 = 80.
    std::string path80 = dir_ / std::string(80 - dir_.str().size() - 1, 'n');
    ASSERT_EQ(path80.size(), 80u);
    CDiskFile ok(&session_, path80.c_str());
    EXPECT_STREQ(ok.Name(), path80.c_str());
    EXPECT_TRUE(ok.Create());
    EXPECT_TRUE(ok.Close());
    std::string path81 = path80 + "m";
    // The 81-character file does exist, so the not-found failure below comes from the name being
    // refused, not from a missing file.
    testing::WriteAll(path81, std::string("data"));
    CDiskFile tooLong(&session_, path81.c_str());
    EXPECT_STREQ(tooLong.Name(), "");
    EXPECT_FALSE(tooLong.Open(kShareDenyNone));
    EXPECT_EQ(tooLong.LastError(), files::kErrorFileNotFound);
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(DiskFileTest, SplitPath) {
    struct Case {
        const char *name, *dir, *file;
    };
    // A drive with no separator splits after the ':', a bare name gives an empty folder, and a UNC
    // name keeps its leading backslashes in the folder part.
    const Case cases[] = {{"D:\\po\\clandata", "D:\\po\\", "clandata"},
                          {"clandata", "", "clandata"},
                          {"/srv/po/mlandata", "/srv/po/", "mlandata"},
                          {"C:usr00001", "C:", "usr00001"},
                          {"\\\\server\\share\\x", "\\\\server\\share\\", "x"}};
    for (const auto& c : cases) {
        CDiskFile f(nullptr, c.name);
        std::string d, n;
        f.SplitPath(&d, &n);
        EXPECT_EQ(d, c.dir) << c.name;
        EXPECT_EQ(n, c.file) << c.name;
    }
}

TEST_F(DiskFileTest, OpenModesAndSharing) {
    std::string path = MakeFile("clandata");
    // This second handle reads and writes while sharing both, so it refuses any open that denies
    // writing.
    files::File other = files::File::Open(path, files::kReadWrite, files::kShareRead | files::kShareWrite,
                                          files::Disposition::OpenExisting);
    ASSERT_TRUE(other.valid());
    CDiskFile shared(&session_, path.c_str());
    EXPECT_TRUE(shared.Open(kShareDenyNone));
    EXPECT_EQ(shared.OpenMode(), kShareDenyNone);
    CDiskFile exclusive(&session_, path.c_str());
    // kModeReadWrite has no share bits (0x02 & kShareMask is 0), and that open conflicts with the
    // other handle.
    EXPECT_FALSE(exclusive.Open(kModeReadWrite));
    EXPECT_EQ(exclusive.LastError(), files::kErrorSharingViolation);
    EXPECT_FALSE(exclusive.IsOpen());
    CDiskFile denyWrite(&session_, path.c_str());
    EXPECT_FALSE(denyWrite.Open(kShareDenyWrite));  // the other handle writes
    EXPECT_EQ(denyWrite.LastError(), files::kErrorSharingViolation);
    CDiskFile missing(&session_, (dir_ / "absent").c_str());
    EXPECT_FALSE(missing.Open(kShareDenyNone));
    EXPECT_EQ(missing.LastError(), files::kErrorFileNotFound);
    EXPECT_TRUE(shared.Close());
    EXPECT_TRUE(shared.Close());  // nothing open: still 1
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(DiskFileTest, ReadWriteSeekTellSize) {
    CDiskFile f(&session_, (dir_ / "data").c_str());
    // The extra mode adds sharing to Create's open, and the new file gets permission bits 0660.
    ASSERT_TRUE(f.Create(nullptr, kShareDenyNone));
    struct stat st {};
    ASSERT_EQ(::stat(f.Name(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    std::vector<std::uint8_t> data = testing::PatternBytes(1000, 5);
    // A count of 0 writes nothing and returns 0.
    EXPECT_EQ(f.Write(0, data.data()), 0);
    EXPECT_EQ(f.Write(1000, data.data()), 1000);
    EXPECT_EQ(f.Tell(), 1000);
    // Origins 0, 1 and 2 count from the start, the current position and the end. On this 1000-byte
    // file, Seek(-10, 2) leaves 990, so the 50-byte read below gets only 10.
    EXPECT_EQ(f.Seek(100, 0), 1);
    EXPECT_EQ(f.Size(), 1000u);
    EXPECT_EQ(f.Tell(), 100);  // Size puts the position back
    std::vector<std::uint8_t> back(50);
    EXPECT_EQ(f.Read(50, back.data()), 50);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 100));
    EXPECT_EQ(f.Seek(-10, 2), 1);
    EXPECT_EQ(f.Read(50, back.data()), 10);  // a short read at the end
    EXPECT_EQ(f.Read(0, back.data()), 0);
    // After the short read the position is 1000, and a relative seek of 5 goes past the end to
    // 1005.
    EXPECT_EQ(f.Seek(5, 1), 1);
    EXPECT_EQ(f.Tell(), 1005);
    EXPECT_TRUE(f.Close());
    // Once the file is closed, Tell gives -1 and keeps the invalid-handle error.
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.LastError(), files::kErrorInvalidHandle);
}

TEST_F(DiskFileTest, ReadAndWriteFailuresGiveZeroBytesWithTheError) {
    std::string path = MakeFile("data");
    CDiskFile f(&session_, path.c_str());
    ASSERT_TRUE(f.Open(kModeReadWrite | kShareDenyNone));
    std::uint8_t buf[16] = {};
    fault::FailNth(fault::Op::Read, 1, files::kErrorReadFault);
    EXPECT_EQ(f.Read(16, buf), 0);
    EXPECT_EQ(f.LastError(), files::kErrorReadFault);
    fault::FailNth(fault::Op::Write, 1, files::kErrorDiskFull);
    EXPECT_EQ(f.Write(16, buf), 0);
    EXPECT_EQ(f.LastError(), files::kErrorDiskFull);
    // Each fault fires once, so the third call works, and a successful read clears the last error
    // to 0.
    EXPECT_EQ(f.Read(16, buf), 16);
    EXPECT_EQ(f.LastError(), 0u);
    EXPECT_TRUE(session_.raised.empty());
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(DiskFileTest, SeekRaises19AfterTwoHundredFailures) {
    std::string path = MakeFile("data");
    CDiskFile f(&session_, path.c_str());
    ASSERT_TRUE(f.Open(kShareDenyNone));
    // With every seek failing, the seek makes 1 try plus kRetryLimit retries (201 calls) and 200
    // pauses of 100 ms (20,000 ms in all) before it raises -19. The system error stays as the last
    // error.
    fault::FailFrom(fault::Op::Seek, 1, files::kErrorInvalidParameter);
    EXPECT_EQ(RaisedBy([&] { f.Seek(0, 0); }), -19);
    EXPECT_EQ(fault::Count(fault::Op::Seek), 201);
    EXPECT_EQ(WaitCursor().pauses, 200u);
    EXPECT_EQ(fake_.sleeps(), 200);
    EXPECT_EQ(fake_.sleptMs(), 200u * 100);
    EXPECT_EQ(session_.raised, std::vector<std::int16_t>{-19});
    EXPECT_EQ(f.LastError(), files::kErrorInvalidParameter);

    // A seek that fails a few times and then works just waits.
    fault::Reset();
    ResetWaitCursor();
    fault::FailFrom(fault::Op::Seek, 1, files::kErrorInvalidParameter);
    // The hook runs at each pause. Clearing the faults during pause 7 lets the eighth try work, so
    // Seek returns 1 without raising.
    SetPauseHook([&](std::uint32_t) {
        if (WaitCursor().pauses == 7) fault::Reset();
    });
    EXPECT_EQ(f.Seek(10, 0), 1);
    EXPECT_EQ(WaitCursor().pauses, 7u);
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(DiskFileTest, SizeFailureRaises19) {
    std::string path = MakeFile("data");
    CDiskFile f(&session_, path.c_str());
    ASSERT_TRUE(f.Open(kShareDenyNone));
    // Only Size's second seek call fails, and that is enough to raise -19.
    fault::FailNth(fault::Op::Seek, 2, files::kErrorInvalidParameter);
    EXPECT_EQ(RaisedBy([&] { f.Size(); }), -19);
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(DiskFileTest, LockRaises20AfterTwoHundredFailuresWithTheCursorAlternating) {
    std::string path = MakeFile("data");
    CDiskFile f(&session_, path.c_str());
    ASSERT_TRUE(f.Open(kShareDenyNone));
    fault::FailFrom(fault::Op::Lock, 1, files::kErrorLockViolation);
    std::vector<Cursor> shapes;
    // Each pause asks for kRetryWaitMs. The hook records the cursor shape shown during that pause.
    SetPauseHook([&](std::uint32_t ms) {
        EXPECT_EQ(ms, 100u);
        shapes.push_back(WaitCursor().shape);
    });
    EXPECT_EQ(RaisedBy([&] { f.Lock(0); }), -20);
    EXPECT_EQ(fault::Count(fault::Op::Lock), 201);
    ASSERT_EQ(shapes.size(), 200u);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Pause n (1-based) shows the engine's own cursor when bit 2 of n is set.
        Cursor want = ((i + 1) & 4) ? Cursor::EngineOwn : Cursor::SystemWait;
        ASSERT_EQ(shapes[i], want) << i;
    }
    // The shape flips at pauses 4, 8, …, 200, which is 50 changes, plus 1 for showing it first.
    EXPECT_EQ(WaitCursor().shapeChanges, 1 + 200 / 4);  // first shown, then every fourth pause
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(DiskFileTest, UnlockFailureRaises21) {
    std::string path = MakeFile("data");
    CDiskFile f(&session_, path.c_str());
    ASSERT_TRUE(f.Open(kShareDenyNone));
    // Unlocking a range that holds no lock raises at once with the not-locked error.
    EXPECT_EQ(RaisedBy([&] { f.Unlock(0); }), -21);  // nothing locked there
    EXPECT_EQ(f.LastError(), files::kErrorNotLocked);
    EXPECT_EQ(f.Lock(512), 1);
    // One injected failure raises -21, so Unlock does not retry. The lock is still held, so the
    // next Unlock succeeds.
    fault::FailNth(fault::Op::Unlock, 1, files::kErrorLockViolation);
    EXPECT_EQ(RaisedBy([&] { f.Unlock(512); }), -21);
    EXPECT_TRUE(f.Unlock(512));
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(DiskFileTest, NetworkErrorsRaise48) {
    std::string path = MakeFile("data");
    // These four codes, 0x100 + 54 included, each raise -48 from Open, Seek and Close. The failed
    // Seek makes no pause.
    for (std::uint32_t code : {54u, 55u, 88u, 0x100u + 54u}) {
        session_.raised.clear();
        CDiskFile f(&session_, path.c_str());
        fault::FailNth(fault::Op::Open, 1, code);
        EXPECT_EQ(RaisedBy([&] { (void)f.Open(kShareDenyNone); }), -48) << code;
        EXPECT_EQ(f.LastError(), code);
        // The injected fault is spent, so a second Open works.
        ASSERT_TRUE(f.Open(kShareDenyNone));
        fault::FailNth(fault::Op::Seek, 1, code);
        EXPECT_EQ(RaisedBy([&] { f.Seek(0, 0); }), -48) << code;
        EXPECT_EQ(WaitCursor().pauses, 0u);
        fault::FailNth(fault::Op::Close, 1, code);
        EXPECT_EQ(RaisedBy([&] { (void)f.Close(); }), -48) << code;
        // Each pass clears the list first, so exactly the three raises of that pass show here.
        EXPECT_EQ(session_.raised, (std::vector<std::int16_t>{-48, -48, -48}));
    }
    CDiskFile plain(&session_, path.c_str());
    fault::FailNth(fault::Op::Open, 1, files::kErrorAccessDenied);
    // An access-denied error is not a network failure: Open returns false and nothing is raised.
    EXPECT_EQ(RaisedBy([&] { EXPECT_FALSE(plain.Open(kShareDenyNone)); }), 0);
}

TEST_F(DiskFileTest, TwoHandlesInOneProcessExcludeEachOther) {
    std::string path = MakeFile("data");
    CDiskFile a(&session_, path.c_str()), b(&session_, path.c_str());
    ASSERT_TRUE(a.Open(kShareDenyNone));
    ASSERT_TRUE(b.Open(kShareDenyNone));  // opened for reading: the lock still works
    EXPECT_EQ(a.Lock(0), 1);
    std::uint8_t buf[16];
    EXPECT_EQ(b.Read(16, buf), 0);  // mandatory locks: the range is another handle's
    EXPECT_EQ(b.LastError(), files::kErrorLockViolation);
    // Offset 600 lies past a's range of 0..511.
    EXPECT_EQ(b.Seek(600, 0), 1);
    EXPECT_EQ(b.Read(16, buf), 16);  // outside the locked range
    // A lock held for a while (50 pauses, 5 s) is waited for.
    SetPauseHook([&](std::uint32_t) {
        if (WaitCursor().pauses == 50) a.Unlock(0);
    });
    EXPECT_EQ(b.Lock(0), 1);
    EXPECT_EQ(WaitCursor().pauses, 50u);
    SetPauseHook(nullptr);
    // A second lock of the same range on one handle fails like any other.
    EXPECT_EQ(RaisedBy([&] { b.Lock(0); }), -20);
    // Closing b releases its lock, so a gets the range again without waiting.
    EXPECT_EQ(b.Close(), 1);  // closing releases
    EXPECT_EQ(a.Lock(0), 1);
    EXPECT_EQ(a.Close(), 1);
}

// Another client locks a record's bytes only to read them again: a write
// into them waits for the lock as a lock does, and gives up with the lock
// violation when the lock outlasts every retry; nothing goes out meanwhile.
TEST_F(DiskFileTest, AWriteIntoAnotherHandlesLockWaitsForItsRelease) {
    struct Case {
        const char* what;
        // Pauses count from 1 once the cursor is reset, so a value of 0 never matches in the hook
        // and the lock is never released during the write.
        std::uint32_t releasedAfter;  // pauses; 0: held throughout
        std::uint16_t written;
        std::uint32_t pauses;
    };
    // A release after 3 pauses lets all 16 bytes out. A lock held through all 200 pauses gives 0
    // bytes and the lock violation, with nothing raised.
    const Case cases[] = {
        {"released after a few pauses", 3, 16, 3},
        {"held throughout", 0, 0, static_cast<std::uint32_t>(kRetryLimit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh 2048-byte 'x' file, so a write that failed leaves 'x' at
        // 600..615.
        const std::string path = MakeFile("locked");
        CDiskFile holder(&session_, path.c_str()), writer(&session_, path.c_str());
        ASSERT_TRUE(holder.Open(kShareDenyNone));
        ASSERT_TRUE(writer.Open(kModeReadWrite | kShareDenyNone));
        // Locks 512..1023, which covers the write at 600.
        ASSERT_EQ(holder.Lock(512), 1);
        ResetWaitCursor();
        SetPauseHook([&](std::uint32_t) {
            if (WaitCursor().pauses == c.releasedAfter) {
                EXPECT_TRUE(holder.Unlock(512));
            }
        });
        std::uint8_t buf[16];
        std::memset(buf, 'w', sizeof buf);
        ASSERT_EQ(writer.Seek(600, 0), 1);
        EXPECT_EQ(writer.Write(16, buf), c.written);
        EXPECT_EQ(WaitCursor().pauses, c.pauses);
        EXPECT_EQ(writer.LastError(), c.written ? 0u : files::kErrorLockViolation);
        SetPauseHook(nullptr);
        // In the held case the range is freed only after the write has given up, so both handles
        // can close.
        if (c.releasedAfter == 0) {
            EXPECT_TRUE(holder.Unlock(512));
        }
        EXPECT_EQ(writer.Close(), 1);
        EXPECT_EQ(holder.Close(), 1);
        const std::vector<std::uint8_t> data = testing::ReadAll(path);
        ASSERT_EQ(data.size(), 2048u);
        // Bytes 600..615 read 16 'w' when the write went out, else 16 'x'.
        EXPECT_EQ(std::string(data.begin() + 600, data.begin() + 616),
                  std::string(c.written ? 16 : 0, 'w') + std::string(16u - c.written, 'x'));
    }
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(DiskFileTest, TwoProcessesExcludeEachOther) {
    std::string path = MakeFile("data");
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    CDiskFile parent(&session_, path.c_str());
    ASSERT_TRUE(parent.Open(kShareDenyNone));
    // The parent locks 1024..1535 before the fork. The child opens its own handle afterwards, so
    // it holds none of the parent's locks.
    ASSERT_EQ(parent.Lock(1024), 1);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child opens its own handle after the fork.
        SetPauseHook([&](std::uint32_t) {
            char c = 'w';
            if (write(toParent[1], &c, 1) != 1) _exit(10);
            if (read(toChild[0], &c, 1) != 1) _exit(11);
        });
        CDiskFile child(nullptr, path.c_str());
        if (!child.Open(kShareDenyNone)) _exit(12);
        std::uint8_t buf[8];
        // Exits with code 13 if the seek fails or the read in the parent's range returns any
        // bytes.
        if (!child.Seek(1024, 0) || child.Read(8, buf) != 0) _exit(13);  // locked by the parent
        child.Lock(1024);
        int pauses = static_cast<int>(WaitCursor().pauses);
        child.Unlock(1024);
        (void)child.Close();
        // The exit status carries the child's pause count back to the parent.
        _exit(pauses);
    }
    char c = 0;
    // Blocks until the child has reached its first pause on the lock.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);  // the child is waiting for our lock
    std::uint8_t probe[8];
    EXPECT_EQ(parent.Seek(1024, 0), 1);
    EXPECT_EQ(parent.Read(8, probe), 8);  // our own lock does not stop us
    EXPECT_TRUE(parent.Unlock(1024));
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // one pause, then the lock was free
    EXPECT_EQ(parent.Close(), 1);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(DiskFileTest, DeleteRenameAndFreeSpace) {
    std::string path = MakeFile("data");
    CDiskFile f(&session_, path.c_str());
    ASSERT_TRUE(f.Open(kShareDenyNone));
    // The handle was opened without delete sharing, so Delete refuses while it is open.
    EXPECT_EQ(f.Delete(), 0);  // open without delete sharing
    EXPECT_EQ(f.LastError(), files::kErrorSharingViolation);
    std::string other = MakeFile("other");
    // Rename closes the handle and moves the file over the existing "other". From then on the
    // CDiskFile goes by the new name, which is why Delete removes "other".
    EXPECT_EQ(f.Rename(other.c_str()), 1);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Delete(), 1);
    EXPECT_FALSE(files::Exists(other));
    // A second Delete finds nothing, returns 0 and keeps the not-found error.
    EXPECT_EQ(f.Delete(), 0);
    EXPECT_EQ(f.LastError(), files::kErrorFileNotFound);

    CDiskFile g(&session_, path.c_str());
    EXPECT_GT(g.FreeSpace(), 0u);
    EXPECT_TRUE(g.HasSpace());
    // The fault makes FreeSpace report the given byte count, and -1 ends it. HasSpace needs 512
    // bytes, so 511 fails and 512 passes.
    fault::DiskFull(300);
    EXPECT_EQ(g.FreeSpace(), 300u);
    fault::DiskFull(511);
    EXPECT_FALSE(g.HasSpace());
    fault::DiskFull(512);
    EXPECT_TRUE(g.HasSpace());
    fault::DiskFull(-1);
    // A name with no folder part measures the current folder.
    CDiskFile bare(&session_, "relative-name");  // no folder: the current one
    EXPECT_GT(bare.FreeSpace(), 0u);
}

TEST_F(DiskFileTest, ChangeDetection) {
    std::string path = MakeFile("clandata", "abcdef");
    CDiskFile f(&session_, path.c_str());
    f.RememberTime();
    EXPECT_EQ(f.HasChanged(), 0);
    {
        files::File w = files::File::Open(path, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
        std::size_t done = 0;
        // A one-byte overwrite keeps the size at 6 bytes.
        ASSERT_TRUE(w.Write("X", 1, &done));  // same size, same second: still seen
    }
    // The call that reports the change keeps the new stamp, so the call right after reports 0.
    EXPECT_EQ(f.HasChanged(), 1);
    EXPECT_EQ(f.HasChanged(), 0);
    testing::WriteAll(path + ".new", std::string("abcdef"));
    // The replacement has the same content and size, but it is a different file, and that is seen.
    ASSERT_TRUE(files::ReplaceFile(path + ".new", path));  // replaced by another file
    EXPECT_EQ(f.HasChanged(), 1);
}

TEST_F(DiskFileTest, AChangeWithinTheTimeStampTickIsNotMissed) {
    std::string path = MakeFile("clandata", "abcdef");
    // The file's time is the clock's current second: a second write in the
    // same tick would leave time, size and inode as they are.
    const struct timespec times[2] = {{fake_.UtcSeconds(), 0}, {fake_.UtcSeconds(), 0}};
    // Sets both the access time and the modification time of the file to the fake clock's current
    // second T.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    CDiskFile f(&session_, path.c_str());
    f.RememberTime();
    // Calls at T, T+1 s and T+2 s all report 1, since each finds a kept stamp read no more than a
    // second after T. The call at T+2 keeps a stamp read two seconds after T, so the next call
    // reports 0.
    EXPECT_EQ(f.HasChanged(), 1);
    EXPECT_EQ(f.HasChanged(), 1);
    fake_.Advance(1000);
    EXPECT_EQ(f.HasChanged(), 1);  // read within the tick still
    fake_.Advance(1000);
    EXPECT_EQ(f.HasChanged(), 1);  // the kept time was read a second ago
    EXPECT_EQ(f.HasChanged(), 0);  // read two seconds after its time
    // A time later than the clock (another machine's) is left to the plain
    // comparison.
    const struct timespec later[2] = {{fake_.UtcSeconds() + 60, 0}, {fake_.UtcSeconds() + 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(f.HasChanged(), 1);
    EXPECT_EQ(f.HasChanged(), 0);
}

TEST_F(DiskFileTest, TempPathIsKeptByTheSession) {
    CDiskFile f(&session_, "x");
    std::string first = f.TempPath();
    ASSERT_FALSE(first.empty());
    // The answer ends in '/' and, without it, names a folder that exists.
    EXPECT_EQ(first.back(), '/');
    EXPECT_TRUE(files::DirectoryExists(first.substr(0, first.size() - 1)));
    std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir_.str().c_str(), 1);
    // Changing TMPDIR does not change what the session already kept.
    EXPECT_EQ(f.TempPath(), first);  // the session's kept copy
    CDiskFile loose(nullptr, "x");
    // A file with no session reads TMPDIR again and sees the test folder.
    EXPECT_NE(loose.TempPath(), first);  // no session: asked again
    // Puts TMPDIR back so the tests after this one see the old value.
    setenv("TMPDIR", old.c_str(), 1);
}

TEST_F(DiskFileTest, CheckTransfer) {
    std::string path = MakeFile(kTransferCheckName, "");
    CDiskFile f(&session_, path.c_str());
    // A clean check fills the empty transfer-check file to 512 bytes and closes it, with no pause.
    EXPECT_EQ(f.CheckTransfer(), 1);
    EXPECT_EQ(f.LastError(), 0u);
    EXPECT_EQ(files::GetFileSize(path), 512);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(WaitCursor().pauses, 0u);

    // One failed write: a second attempt, last error 0.
    fault::FailNth(fault::Op::Write, 1, files::kErrorWriteFault);
    EXPECT_EQ(f.CheckTransfer(), 1);
    EXPECT_EQ(f.LastError(), 0u);
    EXPECT_EQ(WaitCursor().pauses, 1u);

    // Only the twentieth attempt works: success with last error 1.
    ResetWaitCursor();
    fault::FailFrom(fault::Op::Write, 1, files::kErrorWriteFault);
    // Clearing the faults during pause 19 lets the twentieth attempt work. The check then
    // succeeds, but with last error 1.
    SetPauseHook([&](std::uint32_t) {
        if (WaitCursor().pauses == 19) fault::Reset();
    });
    EXPECT_EQ(f.CheckTransfer(), 1);
    EXPECT_EQ(f.LastError(), 1u);
    SetPauseHook(nullptr);

    // Reads that never come back equal: failure with last error 1.
    fault::FailFrom(fault::Op::Read, 1, files::kErrorReadFault);
    EXPECT_EQ(f.CheckTransfer(), 0);
    EXPECT_EQ(f.LastError(), 1u);
    fault::Reset();

    CDiskFile missing(&session_, (dir_ / "nothere").c_str());
    // A file that cannot be opened counts as a pass, and the check does not create it.
    EXPECT_EQ(missing.CheckTransfer(), 1);
    EXPECT_FALSE(files::Exists(dir_ / "nothere"));
    EXPECT_TRUE(session_.raised.empty());
}

}  // namespace
}  // namespace orvo::postoffice
