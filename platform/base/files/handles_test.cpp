// Handles: reading, writing, positions, dispositions, flushes, byte-range
// locks and the mandatory-lock emulation, stamps, and their system calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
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
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_EQ(testing::ReadAll(p), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l'}));
}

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

// Only an open that may change the file reads its stored attributes: a
// read-only mark refuses writing and a replacement keeps a hidden mark, while
// an open for reading asks nothing, and adding write access later asks.
TEST(FilesHandle, OnlyAnOpenThatMayChangeTheFileReadsItsAttributes) {
    struct Case {
        const char* what;
        std::uint32_t marks;
        unsigned access;
        Disposition disp;
        bool opens;
        std::uint64_t attributeReads;
    };
    const Case cases[] = {
        {"reading a read-only file", kAttrReadOnly, kRead, Disposition::OpenExisting, true, 0},
        {"reading through OpenAlways", kAttrReadOnly, kRead, Disposition::OpenAlways, true, 0},
        {"writing a read-only file", kAttrReadOnly, kReadWrite, Disposition::OpenExisting, false, 1},
        {"writing a plain file", kAttrArchive, kWrite, Disposition::OpenExisting, true, 1},
        {"replacing a hidden file without saying so", kAttrHidden, kReadWrite, Disposition::CreateAlways, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string p = Make(dir, "m.dat", "mark");
        ASSERT_TRUE(SetAttributes(p, c.marks));
        const SystemCalls before = CountedSystemCalls();
        File f = File::Open(p, c.access, kShareAll, c.disp);
        EXPECT_EQ((CountedSystemCalls() - before).attributes, c.attributeReads);
        ASSERT_EQ(static_cast<bool>(f), c.opens);
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), kErrorAccessDenied);
            continue;
        }
        if (c.access == kRead) {
            EXPECT_FALSE(f.ChangeAccess(kReadWrite));
            EXPECT_EQ(GetLastError(), kErrorAccessDenied);
            EXPECT_EQ(GetAttributes(p), c.marks);
        }
    }
}

struct DispCase {
    Disposition disp;
    bool exists;
    bool ok;
    std::uint32_t error;  // last error afterwards
    std::string content;  // afterwards, when ok
};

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
            EXPECT_FALSE(Exists(p)) << i;
        }
    }
}

TEST(FilesHandle, MissingFolderGivesPathNotFound) {
    ScratchDir dir;
    EXPECT_FALSE(File::Open((dir / "nope/x").string(), kRead, kShareAll, Disposition::OpenExisting));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    EXPECT_FALSE(File::Open((dir / "nope/x").string(), kWrite, kShareAll, Disposition::CreateAlways));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    EXPECT_FALSE(File::Open(dir.str(), kRead, kShareAll, Disposition::OpenExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

// A loop is named the same whether a file is read, made, asked about or
// replaced through it, never as a name of the wrong form.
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
        EXPECT_FALSE(File::Open(path, kWrite, kShareAll, Disposition::CreateAlways)) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        EXPECT_EQ(GetAttributes(path), kInvalidAttributes) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        std::vector<std::uint8_t> data;
        EXPECT_FALSE(ReadWholeFile(path, &data)) << path;
        EXPECT_EQ(GetLastError(), kErrorCantResolveFilename) << path;
        EXPECT_FALSE(IsNotFound(GetLastError())) << path;
    }
}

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
    for (const Step& step : steps) {
        const SystemCalls before = CountedSystemCalls();
        EXPECT_TRUE(step.call()) << step.what;
        const SystemCalls made = CountedSystemCalls() - before;
        EXPECT_EQ(made.seek, 0u) << step.what;  // the handle keeps its own position
        if (step.kind) {
            EXPECT_EQ(made.*step.kind, 1u) << step.what;
        }
        EXPECT_EQ(made.Total(), step.total) << step.what;
    }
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
            EXPECT_LE((CountedSystemCalls() - before).stat, 1u) << "the kind asked once for both";
            EXPECT_EQ(flushes(shm), 0u);
        }
        EXPECT_TRUE(DeleteFile(m));
    }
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

}  // namespace
}  // namespace orvo::files
