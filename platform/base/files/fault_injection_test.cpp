// Fault injection: the n-th call, failing from a call on, short reads and
// writes, a full disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::Make;
using testing::ScratchDir;

// One call of each kind on a fresh file, so a table can aim a fault at it.
struct OpCase {
    fault::Op op;
    const char* name;
    // Makes one call of `op` in the scratch folder and returns whether it succeeded; each lambda
    // opens its own handle, so a fault aimed at Read or Write leaves the open before it untouched.
    std::function<bool(const std::string& dir)> call;
};

const OpCase kOpCases[] = {
    {fault::Op::Open, "open",
     [](const std::string& d) {
         return static_cast<bool>(File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting));
     }},
    {fault::Op::Create, "create",
     [](const std::string& d) {
         // CreateNew skips the plain open and goes straight to the Create tick; it fails with
         // kErrorFileExists while "new" is left from an earlier call.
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
         // Seek returns the new position, 1 here, or -1 when it fails.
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
         // Lock has its own op, so only Unlock's tick is aimed at here.
         return f.Lock(0, 1) && f.Unlock(0, 1);
     }},
    {fault::Op::Flush, "flush",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kWrite, kShareAll, Disposition::OpenExisting);
         // Flush ticks before it looks for unwritten data, so a handle that wrote nothing still
         // counts and can fail, and otherwise succeeds at once.
         return f.Flush();
     }},
    {fault::Op::Close, "close",
     [](const std::string& d) {
         File f = File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting);
         // Close ticks once and clears the descriptor even when it fails, so the destructor closes
         // nothing more and counts no second call.
         return f.Close();
     }},
    {fault::Op::Rename, "rename", [](const std::string& d) { return MoveFile(d + "/a", d + "/b"); }},
    {fault::Op::Delete, "delete", [](const std::string& d) { return DeleteFile(d + "/a"); }},
    {fault::Op::SetAttributes, "set attributes",
     [](const std::string& d) { return SetAttributes(d + "/a", kAttrHidden); }},
};

TEST(FilesFaults, FailNthAndFailFromHitTheirCall) {
    for (const auto& c : kOpCases) {
        for (bool from : {false, true}) {
            ScratchDir dir;
            testing::WriteAll(dir / "a", "abcd");
            fault::Scope scope;
            if (from) {
                // Both setters aim at the current count plus 2, so at the second call from here
                // on, whatever was counted before.
                fault::FailFrom(c.op, 2, kErrorIoDevice);
            } else {
                fault::FailNth(c.op, 2, kErrorIoDevice);
            }
            // First call fine; the second fails with the given error; the
            // third works again only for FailNth.
            auto fresh = [&] {
                // Restores the start before each call: "create" needs "new" absent, "rename"
                // refuses an existing "b", "delete" and "rename" need "a", and "write" changes its
                // bytes.
                testing::WriteAll(dir / "a", "abcd");
                std::remove((dir / "new").c_str());
                std::remove((dir / "b").c_str());
            };
            EXPECT_TRUE(c.call(dir.str())) << c.name;
            fresh();
            EXPECT_FALSE(c.call(dir.str())) << c.name;
            EXPECT_EQ(GetLastError(), kErrorIoDevice) << c.name;
            fresh();
            // FailNth hits only the call at its number; FailFrom hits every call from it on, so
            // there the third fails too.
            EXPECT_EQ(c.call(dir.str()), !from) << c.name << (from ? " from" : " nth");
            // Each case's call ticks its own op exactly once, the close case included, so three
            // calls count 3.
            EXPECT_EQ(fault::Count(c.op), 3) << c.name;
        }
    }
}

// Nothing set, the table is not armed and counts nothing: the file calls
// then pass it by. A first reading arms it, as a Scope or a fault set does;
// a reset disarms it.
TEST(FilesFaults, CallsAreCountedWhileTheTableIsArmed) {
    ScratchDir dir;
    const std::string p = Make(dir, "a");
    auto open = [&p] { return File::Open(p, kRead, kShareAll, Disposition::OpenExisting).valid(); };
    fault::Reset();
    ASSERT_TRUE(open());
    EXPECT_EQ(fault::Count(fault::Op::Open), 0) << "counted before anything armed the table";
    ASSERT_TRUE(open());
    ASSERT_TRUE(open());
    EXPECT_EQ(fault::Count(fault::Op::Open), 2) << "the first reading armed it";
    fault::Reset();
    ASSERT_TRUE(open());
    {
        fault::Scope scope;
        ASSERT_TRUE(open());
        EXPECT_EQ(fault::Count(fault::Op::Open), 1);
    }
    // With n = 2 the second open from here fails; FailNth hits one call only, so the third opens
    // again.
    fault::FailNth(fault::Op::Open, 2, kErrorIoDevice);
    EXPECT_TRUE(open());
    EXPECT_FALSE(open());
    EXPECT_TRUE(open());
    EXPECT_EQ(fault::Count(fault::Op::Open), 3) << "counted from the fault set on";
    // The table is one per process, so the test leaves no rule or count behind for the next.
    fault::Reset();
}

// Each kind of fault arms the table by itself (no Scope, no count read
// first): its calls then meet it.
TEST(FilesFaults, EachFaultSetArmsTheTable) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> set;
        std::function<bool(const std::string& dir)> met;  // true when the call met the fault
    };
    auto openA = [](const std::string& d) { return File::Open(d + "/a", kRead, kShareAll, Disposition::OpenExisting); };
    const Case cases[] = {
        {"the n-th call", [](const std::string&) { fault::FailNth(fault::Op::Open, 1, kErrorIoDevice); },
         [&](const std::string& d) { return !openA(d) && GetLastError() == kErrorIoDevice; }},
        {"calls from the n-th", [](const std::string&) { fault::FailFrom(fault::Op::Open, 1, kErrorIoDevice); },
         [&](const std::string& d) { return !openA(d) && GetLastError() == kErrorIoDevice; }},
        {"calls on a path", [](const std::string& d) { fault::FailOn(fault::Op::Open, d, kErrorIoDevice); },
         [&](const std::string& d) { return !openA(d) && GetLastError() == kErrorIoDevice; }},
        {"a short read", [](const std::string&) { fault::ShortIo(fault::Op::Read, 2); },
         [&](const std::string& d) {
             File f = openA(d);
             char b[4];
             std::size_t n = 0;
             // ShortIo caps the bytes asked for to 2 before the pread, so the 4-byte read still
             // succeeds, with n == 2.
             return f.Read(b, 4, &n) && n == 2;
         }},
        {"a full disk", [](const std::string&) { fault::DiskFull(0); },
         [](const std::string& d) {
             File f = File::Open(d + "/a", kWrite, kShareAll, Disposition::OpenExisting);
             std::size_t n = 0;
             // Seeking to the end makes the 1-byte write grow the file; a budget of 0 then cuts it
             // to nothing and Write fails with kErrorDiskFull, while an overwrite at 0 would need
             // no space.
             return f.Seek(0, Origin::End) >= 0 && !f.Write("z", 1, &n) && GetLastError() == kErrorDiskFull;
         }},
        {"two file systems",
         [](const std::string& d) {
             ASSERT_TRUE(CreateDirectory(d + "/x"));
             ASSERT_TRUE(CreateDirectory(d + "/y"));
             fault::CrossDevice(d + "/x", d + "/y");
         },
         [](const std::string& d) {
             // The source must exist: the rename looks for it before it checks the injected pair
             // of folders.
             testing::WriteAll(d + "/x/f", std::string("f"));
             return !MoveFile(d + "/x/f", d + "/y/f") && GetLastError() == kErrorNotSameDevice;
         }},
        {"a network folder", [](const std::string& d) { fault::UncachedReads(d); },
         [&](const std::string& d) { return !openA(d).ServedFromPageCache(); }},
        {"a memory folder", [](const std::string& d) { fault::MemoryOnly(d); },
         [&](const std::string& d) { return openA(d).KeptInMemory(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Make(dir, "a", "abcd");
        // Reset before each case so that no rule of the previous one is met, and again after it.
        fault::Reset();
        c.set(dir.str());
        EXPECT_TRUE(c.met(dir.str()));
        fault::Reset();
    }
    // The kill point ends the process (a child's) at the chosen call.
    ScratchDir dir;
    Make(dir, "a");
    fault::Reset();
    EXPECT_EQ(test_support::InChild([&] {
                  // The rule aims at the next open; Tick raises SIGKILL when the count reaches it,
                  // before the open acts, so the child returns neither 0 nor 1.
                  fault::KillNth(fault::Op::Open, 1);
                  return openA(dir.str()) ? 0 : 1;
              }),
              -1)
        << "the child was not ended";
}

TEST(FilesFaults, CloseFailureStillReleasesTheHandle) {
    ScratchDir dir;
    std::string p = Make(dir, "a");
    fault::Scope scope;
    File f = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
    ASSERT_TRUE(f.Lock(0, 1));
    // Set after the lock, so the rule aims at the next close, counted from the calls made so far.
    fault::FailNth(fault::Op::Close, 1, kErrorWriteFault);
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(GetLastError(), kErrorWriteFault);
    // Close drops the descriptor before it reports the injected error, so the handle is invalid
    // and its share bytes and its lock on byte 0 go with that descriptor.
    EXPECT_FALSE(f.valid());
    File g = File::Open(p, kReadWrite, kShareNone, Disposition::OpenExisting);
    ASSERT_TRUE(g);
    // Only possible because f's kShareNone share locks and its byte lock left with its descriptor.
    EXPECT_TRUE(g.Lock(0, 1));
}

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
    // The 4 bytes written at position 3 after the 3 read leave it at 7; the file keeps its 10
    // bytes.
    EXPECT_EQ(f.Tell(), 7);
    fault::Reset();

    fault::DiskFull(5);
    std::uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpace(dir.str(), &freeBytes, &total));
    // The free space reported is the smaller of the real one and the budget, so this holds while
    // the disk has at least 5 bytes free.
    EXPECT_EQ(freeBytes, 5u);
    EXPECT_GT(total, 0u);
    f.Seek(0, Origin::Begin);
    ASSERT_TRUE(f.Write("ABCDEFGHIJ", 10, &done));  // overwriting needs no space
    ASSERT_TRUE(f.Write("KLM", 3, &done));          // 3 of 5 left
    // At 13 the 4 bytes would grow the file by 4 with only 2 left: the write is cut to "NO",
    // returns false with done 2, and the file ends at 15.
    EXPECT_FALSE(f.Write("NOPQ", 4, &done));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(f.Size(), 15);
    // The budget is now 0, so nothing is written.
    EXPECT_FALSE(f.Write("R", 1, &done));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(testing::ReadAll(p).size(), 15u);
    // The temporary file's first write grows it by 10 with nothing left, so WriteFully fails, the
    // temporary is unlinked and the rename onto "b" never happens.
    EXPECT_FALSE(WriteWholeFile((dir / "b").string(), std::vector<std::uint8_t>(10, 1)));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_FALSE(Exists((dir / "b").string()));
    EXPECT_EQ(FindAll((dir / "*").string(), 0xFF).size(), 3u);  // ".", "..", "a": no temporary left
}

}  // namespace
}  // namespace orvo::files
