// What the storage layer asks of the file system: the system calls of a
// send (counted by the file layer, so that flushes or probes that come back
// show here), where an update's flushes fall and what a kill at each leaves,
// and how written blocks are verified.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/send_test_support.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kRW = kModeReadWrite | kShareDenyNone;

class SendIoTest : public testsupport::DbTest {
protected:
    // A database file of `blocks` records of one block each, the first link
    // of the n-th holding 100 + n.
    void MakeLinkedBlocks(std::uint32_t blocks) {
        auto db = MakeDb(path_, 6, true, 16);
        db->BeginUpdate();
        for (std::uint32_t b = 0; b < blocks; ++b) db->WriteLink(db->AllocRecord(0, 500), 100 + b);
        db->EndUpdate();
        ASSERT_EQ(db->Close(), 1);
    }
};

// The calls of sends 6 to 25 of a new post office together may not grow
// past these (per send: 34.2 calls, 6 flushes, 4.2 reads, 9.6 writes, 5 lock
// probes, 8 lock changes, 1.4 stats). The 6 flushes on a local disk: the
// directory's blocks before its header and its header at the unlock, the
// store once, and each of the 3 user files at its unlock (a user file's
// update made one more, before its header, until power-cut images showed it
// only chose which half of a filing a cut leaves). An update asking once whether another
// handle locks its file took the probes from 9.75 (42.1 calls); reading the
// blocks after one with it took the reads from 8.6 and the probes from 10
// (46.6 calls).
// Before the I/O path was reworked the same sends made 183.8 calls each:
// 21.6 flushes, 17.2 reads, 9.6 writes, 26.6 lock probes, 8 lock changes,
// 28.2 stats and 72.6 seeks.
constexpr int kSends = 20;
struct Budget {
    std::uint64_t total, flush, read, write, lockProbe, lock, stat, seek;
};
constexpr Budget kSendBudget = {684, 120, 84, 192, 100, 160, 28, 0};

TEST_F(SendIoTest, ASendStaysWithinItsSystemCallBudget) {
    testsupport::SendingPostOffice po(dir_.str());
    ASSERT_TRUE(po.Ready());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(po.Send());
    const int requests = files::fault::Count(files::fault::Op::Flush);
    const files::SystemCalls before = files::CountedSystemCalls();
    for (int i = 0; i < kSends; ++i) ASSERT_TRUE(po.Send());
    const files::SystemCalls made = files::CountedSystemCalls() - before;
    auto per = [](std::uint64_t n) { return static_cast<double>(n) / kSends; };
    std::printf(
        "per send: %.2f calls: %.2f flushes (%.2f asked for), %.2f reads, %.2f writes, %.2f lock probes, "
        "%.2f lock changes, %.2f stats, %.2f seeks\n",
        per(made.Total()), per(made.flush), per(files::fault::Count(files::fault::Op::Flush) - requests),
        per(made.read), per(made.write), per(made.lockProbe), per(made.lock), per(made.stat), per(made.seek));
    // Blocks are read back only where the file system's cache cannot vouch
    // for a write (a network share): one read and its probe per block
    // written to a database file (every write but the store's).
    const std::uint64_t readBacks = po.Directory().ReadsServedFromPageCache() ? 0 : made.write - kSends;
    EXPECT_LE(made.Total(), kSendBudget.total + 2 * readBacks);
    EXPECT_LE(made.flush, kSendBudget.flush);
    EXPECT_LE(made.read, kSendBudget.read + readBacks);
    EXPECT_LE(made.write, kSendBudget.write);
    EXPECT_LE(made.lockProbe, kSendBudget.lockProbe + readBacks);
    EXPECT_LE(made.lock, kSendBudget.lock);
    EXPECT_LE(made.stat, kSendBudget.stat);
    EXPECT_LE(made.seek, kSendBudget.seek);
    EXPECT_EQ(made.open + made.close + made.resize + made.attributes, 0u);
}

// The directory's update puts its blocks on the disk before its header and
// the header there before the unlock; a user file's only at the unlock on a
// local disk (the flush before its header chose only which half of a
// filing a power cut leaves), both where the disk may not be local.
TEST_F(SendIoTest, AnUpdateFlushesItsBlocksBeforeTheHeaderAndTheHeaderBeforeTheUnlock) {
    auto db = MakeDb(path_, 6, true, 16);
    EXPECT_EQ(db->Close(), 1);
    struct Case {
        const char* what;
        std::int32_t owner;  // 0: the directory, else a user file
        bool uncached;       // a file system whose reads may reach a server (a share)
        bool block, header;
        std::uint64_t flushes;
    };
    for (const Case& c : {Case{"the directory: a record block and the header", 0, false, true, true, 2},
                          Case{"the directory: the header alone", 0, false, false, true, 1},
                          Case{"the directory: nothing", 0, false, false, false, 0},
                          Case{"a user file: a record block and the header", 7, false, true, true, 1},
                          Case{"a user file: the header alone", 7, false, false, true, 1},
                          Case{"a user file on a share: a record block and the header", 7, true, true, true, 2},
                          Case{"the directory on a share: a record block and the header", 0, true, true, true, 2}}) {
        SCOPED_TRACE(c.what);
        files::fault::Scope faults;
        if (c.uncached) files::fault::UncachedReads(dir_.str());
        auto file = NewDb(path_, c.owner);
        ASSERT_TRUE(file->Open(kRW));
        // A memory file system has no disk to flush to.
        const std::uint64_t flushes = file->KeptInMemory() ? 0 : c.flushes;
        const files::SystemCalls start = files::CountedSystemCalls();
        file->BeginUpdate();
        EXPECT_EQ((files::CountedSystemCalls() - start).flush, 0u) << c.what << ": nothing to flush at the start";
        if (c.block) file->WriteWord(1030, 7);
        if (c.header) file->WriteWord(kHdrEntryCount, 3);
        file->EndUpdate();
        EXPECT_EQ((files::CountedSystemCalls() - start).flush, flushes) << c.what;
        ASSERT_EQ(file->Close(), 1);
    }
}

TEST_F(SendIoTest, AKillAtEachFlushOfAnUpdateLeavesTheBlocksBeforeTheHeader) {
    // A client killed at a flush of its update: what the file then holds is
    // what a power cut there could leave at most (the flush had not
    // returned). At the first the record block is written and the header
    // is not; at the second (the unlock's) both are.
    auto db = MakeDb(path_, 6, true, 16);
    db->BeginUpdate();
    db->WriteLink(kHdrEndOfData, 2048);
    db->WriteWord(1030, 1);
    db->EndUpdate();
    EXPECT_EQ(db->Close(), 1);
    const Bytes before = Raw();
    ASSERT_EQ(before.size(), 1536u);
    testsupport::ChildProcesses children(0);
    for (int flush : {1, 2}) {
        testing::WriteAll(path_, before);
        const pid_t pid = children.Spawn([&] {
            auto file = NewDb(path_);
            if (!file->Open(kRW)) return 10;
            file->BeginUpdate();
            file->WriteWord(1030, 7);
            file->WriteWord(kHdrEntryCount, 3);
            files::fault::KillNth(files::fault::Op::Flush, flush);
            file->EndUpdate();
            return 11;
        });
        int signal = 0;
        EXPECT_EQ(children.Wait(pid, &signal), -1);
        EXPECT_EQ(signal, SIGKILL);
        const Bytes after = Raw();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_FALSE(std::equal(before.begin() + 1024, before.begin() + 1536, after.begin() + 1024)) << flush;
        EXPECT_EQ(std::equal(before.begin(), before.begin() + 512, after.begin()), flush == 1) << flush;
        auto file = NewDb(path_);
        ASSERT_TRUE(file->Open(kRW));
        EXPECT_EQ(file->ReadWord(1030), 7);
        EXPECT_EQ(file->ReadWord(kHdrEntryCount), flush == 1 ? 0 : 3);
        ASSERT_EQ(file->Close(), 1);
    }
}

// Inside an update nobody else writes the file: a walk along records in
// consecutive blocks reads several blocks per call (outside one, each block
// is read afresh), a block the update has written is read as written, and
// another handle's lock over a later block refuses nothing before it.
TEST_F(SendIoTest, AnUpdateReadsTheBlocksAfterOneWithIt) {
    constexpr std::uint32_t kBlocks = 20;
    auto at = [](std::uint32_t b) { return kFirstRecordBlockOffset + 512 * b; };  // a record in each block
    ASSERT_NO_FATAL_FAILURE(MakeLinkedBlocks(kBlocks));
    auto file = NewDb(path_);
    ASSERT_TRUE(file->Open(kRW));
    auto walk = [&](std::uint32_t changed) {
        const files::SystemCalls before = files::CountedSystemCalls();
        for (std::uint32_t b = 0; b < kBlocks; ++b) EXPECT_EQ(file->ReadLink(at(b)), (b < changed ? 200 : 100) + b);
        return (files::CountedSystemCalls() - before).read;
    };
    EXPECT_GE(walk(0), kBlocks);
    file->BeginUpdate();
    EXPECT_LE(walk(0), kBlocks / 8 + 2);
    // Going back and forth between runs reads none of them again.
    {
        const files::SystemCalls before = files::CountedSystemCalls();
        for (std::uint32_t b : {0u, 19u, 1u, 12u, 2u, 18u}) EXPECT_EQ(file->ReadLink(at(b)), 100 + b);
        EXPECT_EQ((files::CountedSystemCalls() - before).read, 0u);
    }
    file->EndUpdate();
    file->BeginUpdate();
    {
        const files::SystemCalls before = files::CountedSystemCalls();
        for (std::uint32_t b : {0u, 19u, 1u, 12u, 2u, 18u}) EXPECT_EQ(file->ReadLink(at(b)), 100 + b);
        EXPECT_EQ((files::CountedSystemCalls() - before).read, 3u) << "one per run of 8 blocks";
    }
    // Eight blocks changed, more than the file's slots: the first ones are
    // written out before the update ends and read again.
    for (std::uint32_t b = 0; b < 8; ++b) file->WriteLink(at(b), 200 + b);
    walk(8);
    file->EndUpdate();
    file->InvalidateCache();
    walk(8);

    files::File other = files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other.Lock(at(10), 16));
    file->BeginUpdate();
    EXPECT_EQ(file->ReadLink(at(9)), 109u);
    file->EndUpdate();
    ASSERT_TRUE(other.Unlock(at(10), 16));
    EXPECT_EQ(writer_.lines, std::vector<std::string>{});
    ASSERT_EQ(file->Close(), 1);
}

// Outside an update, a block this file read or wrote since its cached blocks
// were last dropped is as current as one the cache still binds: a walk over
// more blocks than the cache holds reads them once, and again only after a
// drop (a refresh, an update's start), which also shows another client's
// change. What an update read or wrote is not read again after its end.
TEST_F(SendIoTest, ABlockReadSinceTheCacheWasLastDroppedIsNotReadAgain) {
    constexpr std::uint32_t kBlocks = 40;  // more than the session's 32 cache entries
    auto at = [](std::uint32_t b) { return kFirstRecordBlockOffset + 512 * b; };
    ASSERT_NO_FATAL_FAILURE(MakeLinkedBlocks(kBlocks));
    auto file = NewDb(path_);
    ASSERT_TRUE(file->Open(kRW));
    auto walk = [&](std::uint32_t changed) {
        const files::SystemCalls before = files::CountedSystemCalls();
        for (std::uint32_t b = 0; b < kBlocks; ++b) EXPECT_EQ(file->ReadLink(at(b)), (b == changed ? 500 : 100) + b);
        return (files::CountedSystemCalls() - before).read;
    };
    EXPECT_GE(walk(kBlocks), kBlocks);
    // A few places of the known blocks are shared (their hash): those read again.
    EXPECT_LE(walk(kBlocks), kBlocks / 4);
    {
        CBlockCache otherCache;
        auto other = NewDb(path_, 0, &otherCache);
        ASSERT_TRUE(other->Open(kRW));
        other->BeginUpdate();
        other->WriteLink(at(5), 505);
        other->EndUpdate();
        ASSERT_EQ(other->Close(), 1);
    }
    file->InvalidateCache();  // what a refresh does
    EXPECT_GE(walk(5), kBlocks);
    file->BeginUpdate();
    EXPECT_LE(walk(5), kBlocks / 8 + 2);
    file->WriteLink(at(7), 107);
    file->EndUpdate();
    EXPECT_LE(walk(5), kBlocks / 4);
    ASSERT_EQ(file->Close(), 1);
    EXPECT_EQ(writer_.lines, std::vector<std::string>{});
}

// A walk outside an update reads the blocks after one with it, as an update
// does; what it read ahead goes with it, so a block another client changed
// after the walk, never asked for there, is read anew by the next one.
TEST_F(SendIoTest, AWalkOutsideAnUpdateReadsTheBlocksAfterOneWithItUntilItEnds) {
    constexpr std::uint32_t kBlocks = 16;
    auto at = [](std::uint32_t b) { return kFirstRecordBlockOffset + 512 * b; };
    ASSERT_NO_FATAL_FAILURE(MakeLinkedBlocks(kBlocks));
    auto file = NewDb(path_);
    ASSERT_TRUE(file->Open(kRW));
    auto reads = [&](std::uint32_t from, std::uint32_t to, std::uint32_t changed) {
        const CDbFile::ReadAheadWalk walk(*file);
        const files::SystemCalls before = files::CountedSystemCalls();
        for (std::uint32_t b = from; b < to; ++b) EXPECT_EQ(file->ReadLink(at(b)), (b == changed ? 500 : 100) + b);
        return (files::CountedSystemCalls() - before).read;
    };
    EXPECT_LE(reads(0, 9, kBlocks), 2u);
    {
        CBlockCache otherCache;
        auto other = NewDb(path_, 0, &otherCache);
        ASSERT_TRUE(other->Open(kRW));
        other->BeginUpdate();
        other->WriteLink(at(12), 512);
        other->EndUpdate();
        ASSERT_EQ(other->Close(), 1);
    }
    EXPECT_EQ(reads(12, 13, 12), 1u);
    ASSERT_EQ(file->Close(), 1);
    EXPECT_EQ(writer_.lines, std::vector<std::string>{});
}

// Other clients lock a database file only at its update lock: an update
// asks once whether anybody else holds a lock on the file, not at each read
// and write. A lock that is there all the same (outside the protocol) keeps
// every call asking, so a read of the bytes it covers waits for it.
TEST_F(SendIoTest, AnUpdateAsksOnceWhetherAnotherHandleLocksTheFile) {
    constexpr std::uint32_t kBlocks = 12;
    auto at = [](std::uint32_t b) { return kFirstRecordBlockOffset + 512 * b; };
    ASSERT_NO_FATAL_FAILURE(MakeLinkedBlocks(kBlocks));
    struct Case {
        const char* what;
        bool otherLock;
        int pauses;  // waits for the other lock
    };
    const Case cases[] = {
        {"nobody else holds a lock: one probe for the whole update", false, 0},
        {"another handle holds a lock on a record's bytes", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::File other =
            files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
        ASSERT_TRUE(other);
        if (c.otherLock) {
            ASSERT_TRUE(other.Lock(at(10), 16));
        }
        int pauses = 0;
        SetPauseHook([&](std::uint32_t) {
            if (++pauses == 3) {
                EXPECT_TRUE(other.Unlock(at(10), 16));
            }
        });
        auto file = NewDb(path_);
        ASSERT_TRUE(file->Open(kRW));
        const files::SystemCalls before = files::CountedSystemCalls();
        file->BeginUpdate();
        for (std::uint32_t b = 0; b < kBlocks; ++b) EXPECT_EQ(file->ReadLink(at(b)), 100 + b);
        for (std::uint32_t b = 0; b < kBlocks; b += 3) file->WriteLink(at(b), 200 + b);
        file->EndUpdate();
        if (!c.otherLock) {
            EXPECT_EQ((files::CountedSystemCalls() - before).lockProbe, 1u);
        }
        EXPECT_EQ(pauses, c.pauses);
        SetPauseHook([](std::uint32_t) {});
        file->InvalidateCache();
        for (std::uint32_t b = 0; b < kBlocks; ++b) EXPECT_EQ(file->ReadLink(at(b)), (b % 3 ? 100 : 200) + b);
        ASSERT_EQ(file->Close(), 1);
        // Back as before for the next case.
        auto reset = NewDb(path_);
        ASSERT_TRUE(reset->Open(kRW));
        reset->BeginUpdate();
        for (std::uint32_t b = 0; b < kBlocks; b += 3) reset->WriteLink(at(b), 100 + b);
        reset->EndUpdate();
        ASSERT_EQ(reset->Close(), 1);
    }
    EXPECT_EQ(writer_.lines, std::vector<std::string>{});
}

TEST_F(SendIoTest, WrittenBlocksAreReadBackWhereTheCacheCannotVouchForThem) {
    EXPECT_EQ(MakeDb(path_, 6, true, 16)->Close(), 1);
    struct Case {
        const char* what;
        bool uncached;
        int shortReads;  // read-backs cut short (0: none; 99: every one)
        int reads;       // read calls EndUpdate makes
        std::int16_t raised;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a local file system: the write is its own read-back", false, 0, 0, 0, {}},
        {"a network share: each block read back", true, 0, 2, 0, {}},
        {"a read-back cut short once: written again",
         true,
         1,
         3,
         0,
         {"NFT WARNING: Writing  clandata offset 400 tried 2 condition = 0000\r\n"}},
        {"every read-back cut short",
         true,
         99,
         20,
         -1,
         {"NFT ERROR: Verifying  clandata offset 400 tried 20 condition = 0000\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::fault::Reset();
        writer_.lines.clear();
        if (c.uncached) files::fault::UncachedReads(dir_.str());
        auto file = NewDb(path_);
        ASSERT_TRUE(file->Open(kRW));
        file->BeginUpdate();
        file->WriteWord(1030, 9);
        file->WriteWord(kHdrEntryCount, 4);
        if (c.shortReads == 99) {
            files::fault::ShortIo(files::fault::Op::Read, 100);
        } else if (c.shortReads) {
            files::fault::FailNth(files::fault::Op::Read, 1, files::kErrorReadFault);
        }
        const int reads = files::fault::Count(files::fault::Op::Read);
        EXPECT_EQ(RaisedBy([&] { file->EndUpdate(); }), c.raised);
        EXPECT_EQ(files::fault::Count(files::fault::Op::Read) - reads, c.reads);
        EXPECT_EQ(writer_.lines, c.lines);
        files::fault::Reset();
        if (c.raised == 0) {
            file->InvalidateCache();
            EXPECT_EQ(file->ReadWord(1030), 9);
            EXPECT_EQ(file->ReadWord(kHdrEntryCount), 4);
        }
        (void)file->Close();
    }
}

}  // namespace
}  // namespace orvo::postoffice
