/*
 * Exercises CDbFile on real files through the DbTest fixture, which supplies the path, the shared
 * block cache, the key, the report writer and the session whose raised statuses RaisedBy returns.
 * Most tests build a database inside a BeginUpdate/EndUpdate bracket. They then damage bytes on
 * disk or inject failures through files::fault or a pause hook, and check read values, raised
 * statuses, report lines and which blocks the cache slots hold. Report lines give offsets in hex,
 * so 400 is block 2 at byte 1024 and 600 is block 3 at byte 1536. Every case that injects a fault
 * or installs a pause hook clears it again, so later reads see the plain file.
 */
#include "postoffice/storage/db_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "postoffice/storage/crypt.h"
#include "postoffice/storage/db_test_support.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Read-write without denying other openers, so a second CDbFile on the same path can still open
// the file.
constexpr std::uint32_t kRW = kModeReadWrite | kShareDenyNone;

// Adds a builder for a one-record file, a byte corrupter and capture of every call made to the NFT
// error procedure.
class DbFileTest : public testsupport::DbTest {
protected:
    // A database whose end of data lies at `eod` and whose record block 2
    // holds `word` at offset 1030.
    void MakeWithRecord(std::uint16_t word, std::uint32_t eod = 1536, std::uint16_t level = 6) {
        // EndUpdate puts the new end of data and block 2 on disk before Close, so files opened
        // later with NewDb see both.
        auto db = MakeDb(path_, level);
        db->BeginUpdate();
        db->WriteLink(kHdrEndOfData, eod);
        db->WriteWord(1030, word);
        db->EndUpdate();
        (void)db->Close();
    }
    // XOR with 0x5A changes the byte whatever its value, so at a checking format level the stored
    // block no longer matches its check value.
    void Corrupt(std::size_t at) {
        Bytes b = Raw();
        b[at] ^= 0x5A;
        testing::WriteAll(path_, b);
    }
    // These are static because Nft is passed as a plain function pointer and cannot reach the
    // fixture. SetUp zeroes only the count, so the other fields mean something only when nftCalls
    // is non-zero.
    static inline int nftCalls = 0;
    static inline std::uint32_t nftOffset = 0;
    static inline std::uint16_t nftOperation = 0, nftSeverity = 0, nftTries = 0;
    static inline std::string nftName;
    static void Nft(std::uint32_t offset, std::uint16_t op, std::uint16_t severity, std::uint16_t tries,
                    const char* name) {
        ++nftCalls;
        nftOffset = offset;
        nftOperation = op;
        nftSeverity = severity;
        nftTries = tries;
        nftName = name;
    }
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        nftCalls = 0;
        // Installed after the count is cleared, so each test starts with Nft capturing and no
        // calls recorded.
        SetNftErrorProc(&Nft);
    }
};

TEST_F(DbFileTest, RecordsWrittenInABracketReadBackAfterReopening) {
    auto db = MakeDb(path_);
    EXPECT_EQ(db->CheckMode(), kCheckStamp);
    db->BeginUpdate();
    std::uint32_t a = db->AllocRecord(0, 40);
    db->WriteBytes(a, "hello", 5);
    db->WriteLink(kHdrFirstEntry, a);
    db->EndUpdate();
    (void)db->Close();
    // Close leaves the file a whole number of 512-byte blocks, even though only a 40-byte record
    // was added.
    EXPECT_EQ(Raw().size() % 512, 0u);

    auto r = NewDb(path_);
    ASSERT_TRUE(r->Open(kShareDenyNone));
    // The reopened file gets its check mode from what is on disk.
    EXPECT_EQ(r->CheckMode(), kCheckStamp);
    EXPECT_EQ(r->ReadLink(kHdrFirstEntry), a);
    char text[6] = {};
    r->ReadBytes(a, text, 5);
    EXPECT_STREQ(text, "hello");
    // A clean round trip writes no report line and raises nothing.
    EXPECT_TRUE(writer_.lines.empty());
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(DbFileTest, FormatLevelTwoNeitherStampsNorChecksLevelSixDoes) {
    struct Case {
        std::uint16_t level;
        bool checked;
    };
    for (Case c : {Case{2, false}, Case{6, true}}) {
        MakeWithRecord(0x1234, 1536, c.level);
        {
            auto db = NewDb(path_);
            ASSERT_TRUE(db->Open(kRW));
            EXPECT_EQ(db->CheckMode(), c.checked ? kCheckStamp : kCheckNone);
            db->BeginUpdate();
            // At level 6 the stamp written at EndUpdate replaces 0xBEEF in bytes 510..511 of block
            // 2, so only the unchecked level reads the word back once the cache is dropped.
            db->WriteWord(1024 + 510, 0xBEEF);  // where a check value would go
            db->EndUpdate();
            db->InvalidateCache();
            EXPECT_EQ(db->ReadWord(1024 + 510) == 0xBEEF, !c.checked) << c.level;
            (void)db->Close();
        }
        // Damaging a data byte of block 2 after the file is closed makes the checked read raise -1
        // with one report line, while the unchecked read returns the damaged data silently.
        Corrupt(1024 + 100);
        auto db = NewDb(path_);
        ASSERT_TRUE(db->Open(kShareDenyNone));
        std::int16_t raised = RaisedBy([&] { db->ReadWord(1030); });
        EXPECT_EQ(raised, c.checked ? -1 : 0) << c.level;
        EXPECT_EQ(writer_.lines.size(), c.checked ? 1u : 0u);
        writer_.lines.clear();
        // Drops block 2 from the shared cache so the next level's file reads its own bytes from
        // disk.
        db->InvalidateCache();
    }
}

TEST_F(DbFileTest, RetriedReadsReportTriesAndConditions) {
    MakeWithRecord(0x4242);
    const Bytes good = Raw();
    struct Case {
        const char* what;
        int badReads;    // check failures before the stored block is right again
        bool failFirst;  // the first read fails (a short read inside the file)
        std::int16_t raised;
        std::vector<std::string> lines;
        int nft;
    };
    // Tries include the first read. Two check failures followed by a good read make 3 tries and a
    // warning, while a block that never comes right stops at 20 tries with an error and one NFT
    // call. Condition 0001 marks check failures, and 0003 adds the short-read bit that the
    // torn-block test shows alone as 0002.
    const std::vector<Case> cases = {
        {"two check failures",
         2,
         false,
         0,
         {"NFT WARNING: Reading  clandata offset 400 tried 3 condition = 0001\r\n"},
         0},
        {"short read then good", 0, true, 0, {}, 0},
        {"short read then bad for ever",
         1000,
         true,
         -1,
         {"NFT ERROR: Reading  clandata offset 400 tried 20 condition = 0003\r\n"},
         1},
        {"bad for ever", 1000, false, -1, {"NFT ERROR: Reading  clandata offset 400 tried 20 condition = 0001\r\n"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteAll(path_, good);
        writer_.lines.clear();
        nftCalls = 0;
        auto db = NewDb(path_);
        ASSERT_TRUE(db->Open(kShareDenyNone));
        // Reads the header first, so the corruption and the injected fault hit only the read of
        // block 2.
        db->ReadLink(0);
        if (c.badReads) Corrupt(1024 + 77);
        int pauses = 0;
        // Each failed check is followed by one pause. After badReads pauses the hook restores the
        // good file, so the next try succeeds.
        SetPauseHook([&](std::uint32_t) {
            if (++pauses == c.badReads) testing::WriteAll(path_, good);
        });
        // Only the first read call fails; the later tries then meet the damaged or the good block,
        // as the case set up.
        if (c.failFirst) files::fault::FailNth(files::fault::Op::Read, 1, files::kErrorReadFault);
        std::uint16_t v = 0;
        std::int16_t raised = RaisedBy([&] { v = db->ReadWord(1030); });
        // Cleared before the checks so that neither the hook nor the fault reaches the next case.
        SetPauseHook([](std::uint32_t) {});
        files::fault::Reset();
        EXPECT_EQ(raised, c.raised);
        if (!raised) {
            EXPECT_EQ(v, 0x4242);
        }
        EXPECT_EQ(writer_.lines, c.lines);
        EXPECT_EQ(nftCalls, c.nft);
        if (c.nft) {
            // 0x400 is byte 1024, the start of block 2, which holds offset 1030. Severity 1 goes
            // with the ERROR lines here.
            EXPECT_EQ(nftOffset, 0x400u);
            EXPECT_EQ(nftOperation, kReportReading);
            EXPECT_EQ(nftSeverity, 1);
            EXPECT_EQ(nftTries, 20);
            EXPECT_EQ(nftName, "clandata");
        }
        // Drops the cached block so the next case reads the restored file.
        db->InvalidateCache();
    }
    // An NFT procedure is installed throughout, so nothing goes to the discard list.
    EXPECT_TRUE(writer_.discarded.empty());
}

TEST_F(DbFileTest, ErrorsWithoutAnNftProcedureGoToDiscard) {
    MakeWithRecord(1);
    SetNftErrorProc(nullptr);
    Corrupt(1024 + 3);
    auto db = NewDb(path_);
    ASSERT_TRUE(db->Open(kShareDenyNone));
    EXPECT_EQ(RaisedBy([&] { db->ReadWord(1030); }), -1);
    // With no NFT procedure the error line still reaches writer_.lines and is also copied to
    // writer_.discarded.
    ASSERT_EQ(writer_.discarded.size(), 1u);
    EXPECT_EQ(writer_.discarded[0], writer_.lines.at(0));
    db->InvalidateCache();
    // A file without a report writer turns the report itself into -1.
    db->SetReportLog(nullptr);
    writer_.lines.clear();
    EXPECT_EQ(RaisedBy([&] { db->ReadWord(1030); }), -1);
    EXPECT_TRUE(writer_.lines.empty());
    db->InvalidateCache();
}

TEST_F(DbFileTest, BlocksPastTheEndReadAsZerosOrRaiseInsideAnUpdate) {
    auto db = MakeDb(path_);
    db->BeginUpdate();
    db->WriteLink(kHdrEndOfData, 60 * 512);
    db->WriteWord(9 * 512 + 4, 7);  // the file now has 10 blocks
    db->EndUpdate();
    // EndUpdate wrote blocks only up to block 9, so an end of data at block 60 lies past the
    // file's end.
    EXPECT_EQ(Raw().size(), 10u * 512);
    db->InvalidateCache();
    // Outside an update, blocks inside the end of data but past the file's end read as zeros and
    // produce no report.
    EXPECT_EQ(db->ReadLink(12 * 512 + 8), 0u);
    EXPECT_EQ(db->ReadLink(40 * 512 + 8), 0u);
    EXPECT_TRUE(writer_.lines.empty());
    // Inside an update block 12 still reads as zeros, but block 40 raises -36.
    db->BeginUpdate();
    EXPECT_EQ(db->ReadWord(9 * 512 + 4), 7);
    EXPECT_EQ(db->ReadLink(12 * 512), 0u);
    EXPECT_EQ(RaisedBy([&] { db->ReadLink(40 * 512); }), -36);
}

TEST_F(DbFileTest, ATornLastBlockIsOneErrorReport) {
    MakeWithRecord(9, 4096);
    Bytes b = Raw();
    // The 100 bytes of 0xAB leave block 3 only partly on disk.
    b.resize(b.size() + 100, 0xAB);
    testing::WriteAll(path_, b);
    auto db = NewDb(path_);
    ASSERT_TRUE(db->Open(kShareDenyNone));
    int pauses = 0;
    SetPauseHook([&](std::uint32_t) { ++pauses; });
    // A short read of the last block is not retried: there is no pause, one error line with tried
    // 1 and condition 0002, and -19 is raised.
    EXPECT_EQ(RaisedBy([&] { db->ReadWord(1536); }), -19);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(writer_.lines,
              std::vector<std::string>{"NFT ERROR: Reading  clandata offset 600 tried 1 condition = 0002\r\n"});
    db->InvalidateCache();
}

TEST_F(DbFileTest, ReadsRefusedByAnotherClientsLockWaitApartFromShortReads) {
    MakeWithRecord(5);
    // A second handle opened with full sharing; its lock on the header block refuses the new
    // file's reads.
    files::File other = files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
    ASSERT_TRUE(other.Lock(0, 512));
    int pauses = 0;
    // Held across far more pauses than the 200 of a short read.
    SetPauseHook([&](std::uint32_t) {
        if (++pauses == 300) {
            EXPECT_TRUE(other.Unlock(0, 512));
        }
    });
    auto db = NewDb(path_);
    ASSERT_TRUE(db->Open(kShareDenyNone));
    // Open waited through all 300 pauses and succeeded once the lock was released.
    EXPECT_EQ(pauses, 300);
    EXPECT_EQ(db->ReadWord(1030), 5);
    EXPECT_TRUE(writer_.lines.empty());
    (void)db->Close();

    // A lock that never goes away ends with an error after its own limit.
    ASSERT_TRUE(other.Lock(0, 512));
    pauses = 0;
    SetPauseHook([&](std::uint32_t) { ++pauses; });
    auto stuck = NewDb(path_);
    EXPECT_EQ(RaisedBy([&] { (void)stuck->Open(kShareDenyNone); }), -19);
    // Each refused read costs one pause up to kLockedReadLimit; Open then raises -19 and writes
    // one report line.
    EXPECT_EQ(pauses, kLockedReadLimit);
    EXPECT_EQ(writer_.lines.size(), 1u);
    stuck->InvalidateCache();
}

TEST_F(DbFileTest, AnOffsetAtOrPastEndOfDataDropsTheCachedBlocks) {
    MakeWithRecord(1, 1536);
    // The writer has its own cache, so its changes reach the reader only through the disk.
    CBlockCache otherCache;
    auto writer = NewDb(path_, 0, &otherCache);
    ASSERT_TRUE(writer->Open(kRW));
    auto reader = NewDb(path_);
    ASSERT_TRUE(reader->Open(kRW));
    EXPECT_EQ(reader->ReadWord(1030), 1);

    writer->BeginUpdate();
    writer->WriteWord(1030, 2);
    std::uint32_t grown = writer->AllocRecord(0, 20);
    writer->WriteWord(grown, 77);
    writer->EndUpdate();

    EXPECT_EQ(reader->ReadWord(1030), 1);    // still the cached block
    EXPECT_EQ(reader->ReadWord(grown), 77);  // past the end it knew: drops the cache
    // Block 2 was read again after the drop, so the writer's value now shows.
    EXPECT_EQ(reader->ReadWord(1030), 2);
    // Inside its own update a file keeps its dirty blocks at such offsets.
    reader->BeginUpdate();
    reader->WriteWord(1032, 3);
    // Inside the reader's own update, an offset past the end of data reads as 0 without dropping
    // the dirty block 2, whose word is still there on the next read.
    EXPECT_EQ(reader->ReadLink(reader->ReadLink(kHdrEndOfData) + 8), 0u);
    EXPECT_EQ(reader->ReadWord(1032), 3);
    reader->EndUpdate();
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(DbFileTest, BindingANinthBlockEvictsTheLeastRecentlyUsedCleanBlockThenDirty) {
    auto db = MakeDb(path_);
    db->BeginUpdate();
    db->WriteLink(kHdrEndOfData, 20 * 512);
    db->WriteWord(2 * 512, 1);  // blocks 2 and 3 dirty
    db->WriteWord(3 * 512, 1);
    for (std::uint32_t b = 4; b <= 8; ++b) db->ReadWord(b * 512);  // clean
    // Lists the block number held by each of this file's cache slots, in slot order.
    auto bound = [&] {
        std::vector<std::int32_t> blocks;
        for (const auto& s : db->Slots()) blocks.push_back(s.block);
        return blocks;
    };
    // Eight slots are now bound: the header, the two dirty blocks, then the five clean ones.
    EXPECT_EQ(bound(), (std::vector<std::int32_t>{0, 2, 3, 4, 5, 6, 7, 8}));
    db->ReadWord(2 * 512);  // 2 is now more recent than every other
    const int writes = files::fault::Count(files::fault::Op::Write);
    // Block 4 is the least recently used clean block, so block 9 takes its slot and nothing is
    // written.
    db->ReadWord(9 * 512);
    EXPECT_EQ(bound(), (std::vector<std::int32_t>{0, 2, 3, 9, 5, 6, 7, 8}));
    EXPECT_EQ(files::fault::Count(files::fault::Op::Write), writes);  // a clean block goes unwritten

    for (std::uint32_t b : {5u, 6u, 7u, 8u, 9u}) db->WriteWord(b * 512, 1);  // all dirty; 3 is the oldest
    // With no clean block left, the oldest dirty block, 3, is written out and block 10 takes its
    // slot.
    db->ReadWord(10 * 512);
    EXPECT_EQ(bound(), (std::vector<std::int32_t>{0, 2, 10, 9, 5, 6, 7, 8}));
    EXPECT_EQ(files::fault::Count(files::fault::Op::Write), writes + 1);
    db->EndUpdate();
    db->InvalidateCache();
    // Block 3's word survived its eviction because the block was written when its slot was taken.
    EXPECT_EQ(db->ReadWord(3 * 512), 1);
}

TEST_F(DbFileTest, TheStampCounterWrapsToEntryIndexes) {
    auto db = MakeDb(path_);
    // Binds the header so that one entry carries a stamp.
    db->ReadWord(4);
    // Forcing the counter to its maximum makes the next stamp overflow.
    cache_.Counter() = INT32_MAX;
    db->ReadWord(8);
    const auto& entries = cache_.Entries();
    const int e0 = db->Slots()[0].entry;
    // After the wrap each entry's stamp is renumbered to its index, the entry just used gets 32,
    // and the counter carries on from 32.
    for (int i = 0; i < kCacheEntries; ++i)
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].stamp, i == e0 ? 32 : i) << i;
    EXPECT_EQ(cache_.Counter(), 32);
}

TEST_F(DbFileTest, BracketMisuseRaises) {
    struct Case {
        const char* what;
        std::int16_t status;
        void (*run)(CDbFile&);
    };
    // Each misuse raises its own status: -28 for a nested begin, -29 for an unmatched end, -27 for
    // a write outside a bracket, and -26 for a dirty value of 2.
    const Case cases[] = {
        {"begin twice", -28,
         [](CDbFile& d) {
             d.BeginUpdate();
             d.BeginUpdate();
         }},
        {"end without begin", -29, [](CDbFile& d) { d.EndUpdate(); }},
        {"write outside", -27, [](CDbFile& d) { d.WriteWord(1030, 1); }},
        {"impossible dirty mark", -26,
         [](CDbFile& d) {
             d.BeginUpdate();
             d.WriteWord(1030, 1);
             d.Cache()->Entries()[static_cast<std::size_t>(d.Slots()[1].entry)].dirty = 2;
             d.EndUpdate();
         }},
    };
    MakeWithRecord(1);
    for (const Case& c : cases) {
        auto db = NewDb(path_);
        ASSERT_TRUE(db->Open(kRW));
        EXPECT_EQ(RaisedBy([&] { c.run(*db); }), c.status) << c.what;
        db.reset();  // the handle, and any lock, go with the file object
    }
    auto unopened = NewDb(path_, 9);
    // A file object that was never opened raises -18 on its first read.
    EXPECT_EQ(RaisedBy([&] { unopened->ReadWord(1030); }), -18);
}

TEST_F(DbFileTest, TwoUserFilesShareTheCacheEachSeeingItsOwnBlocks) {
    const std::string p1 = dir_ / "usr00001", p2 = dir_ / "usr00002";
    // Owner ids 1 and 2 put both files on the fixture's cache under distinct owners.
    auto u1 = MakeDb(p1, 6, true, 16, 1);
    auto u2 = MakeDb(p2, 6, true, 16, 2);
    for (auto* u : {u1.get(), u2.get()}) {
        u->BeginUpdate();
        u->WriteLink(kHdrEndOfData, 2048);
        u->WriteLink(1100, u->OwnerId() * 1000u);
        u->EndUpdate();
    }
    // The reads keep alternating between the files, yet each file returns its own value at the
    // same offset 1100.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(u1->ReadLink(1100), 1000u);
        EXPECT_EQ(u2->ReadLink(1100), 2000u);
    }
    int owned[3] = {};
    // Each file holds two entries, its header and block 2, counted here by owner.
    for (const auto& e : cache_.Entries())
        if (e.owner >= 0 && e.owner <= 2 && e.inUse) ++owned[e.owner];
    EXPECT_EQ(owned[1], 2);
    EXPECT_EQ(owned[2], 2);
}

// The session's cache keeps the plain form of blocks read before, for
// every file: a block is taken from there only under the same key and with
// the same bytes on the disk, so two files with one block number (under
// two keys, or under one shared key) each read their own, however often
// they are dropped from the cache, reopened or changed.
TEST_F(DbFileTest, FilesSharingTheCacheNeverTakeEachOthersKnownBlocks) {
    const KeyRecord shared = key_;
    for (const bool ownKeys : {false, true}) {
        SCOPED_TRACE(ownKeys ? "a key of each file's own" : "one key for both");
        const std::string p1 = dir_ / "usr00001", p2 = dir_ / "usr00002";
        auto u1 = MakeDb(p1, 6, true, 16, 1);
        // Flipping one key byte gives the second file a different key, and with it a different
        // gen, as checked next.
        if (ownKeys) key_.key[0] ^= 0x5A;
        auto u2 = MakeDb(p2, 6, true, 16, 2);
        // Restores the fixture key so the later cases and tests use the original.
        key_ = shared;
        ASSERT_EQ(u1->State().gen == u2->State().gen, !ownKeys);
        auto fill = [](CDbFile& u, std::uint32_t value) {
            u.BeginUpdate();
            u.WriteLink(kHdrEndOfData, 2048);
            u.WriteLink(1100, value);
            u.EndUpdate();
        };
        fill(*u1, 1000);
        fill(*u2, 2000);
        for (int round = 0; round < 3; ++round) {
            for (auto* u : {u1.get(), u2.get()}) {
                u->InvalidateCache();
                // Each round drops the cache, reads, reopens and reads again, then writes the next
                // value. A block taken from the other file would show up as a wrong number.
                EXPECT_EQ(u->ReadLink(1100), u->OwnerId() * 1000u + round) << round;
                ASSERT_EQ(u->Close(), 1);
                ASSERT_TRUE(u->Open(kModeReadWrite | kShareDenyNone));
                EXPECT_EQ(u->ReadLink(1100), u->OwnerId() * 1000u + round) << round;
                fill(*u, u->OwnerId() * 1000u + round + 1);
            }
        }
        EXPECT_EQ(writer_.lines, std::vector<std::string>{});
        ASSERT_EQ(u1->Close(), 1);
        ASSERT_EQ(u2->Close(), 1);
    }
}

TEST_F(DbFileTest, FourFilesFillTheCacheAndAFifthFindsNoEntry) {
    std::vector<std::unique_ptr<CNamedDbFile>> dbs;
    for (int i = 1; i <= 5; ++i) {
        // Five files with owner ids 1..5 on the shared cache, each with its end of data at block
        // 20 and nothing cached.
        auto db = MakeDb(dir_ / ("usr0000" + std::to_string(i)), 6, true, 16, i);
        db->BeginUpdate();
        db->WriteLink(kHdrEndOfData, 20 * 512);
        db->EndUpdate();
        db->InvalidateCache();
        dbs.push_back(std::move(db));
    }
    for (int i = 0; i < 4; ++i) {
        dbs[static_cast<std::size_t>(i)]->ReadWord(0);
        // The header plus blocks 2..8 make eight entries per file, so four files take every entry.
        for (std::uint32_t b = 2; b <= 8; ++b) dbs[static_cast<std::size_t>(i)]->ReadWord(b * 512);
    }
    for (const auto& e : cache_.Entries()) EXPECT_EQ(e.inUse, 1);
    // The fifth file finds no entry for its header and raises -25.
    EXPECT_EQ(RaisedBy([&] { dbs[4]->ReadWord(0); }), -25);
}

TEST_F(DbFileTest, RetriedWritesWarnAndFailedWritesEndTheSession) {
    MakeWithRecord(1);
    struct Case {
        bool forever;
        std::int16_t raised;
        std::string line;
    };
    // One failed write is retried and succeeds with a warning at tried 2. Writes that always fail
    // end in a Verifying error after 20 tries and raise -1.
    for (const Case& c :
         {Case{false, 0, "NFT WARNING: Writing  clandata offset 400 tried 2 condition = 0000\r\n"},
          Case{true, -1, "NFT ERROR: Verifying  clandata offset 400 tried 20 condition = 0000(OS error = 1d)\r\n"}}) {
        writer_.lines.clear();
        auto db = NewDb(path_);
        ASSERT_TRUE(db->Open(kRW));
        db->BeginUpdate();
        db->WriteWord(1030, 99);
        if (c.forever)
            files::fault::FailFrom(files::fault::Op::Write, 1, files::kErrorWriteFault);
        else
            files::fault::FailNth(files::fault::Op::Write, 1, files::kErrorWriteFault);
        EXPECT_EQ(RaisedBy([&] { db->EndUpdate(); }), c.raised);
        files::fault::Reset();
        EXPECT_EQ(writer_.lines, std::vector<std::string>{c.line});
        // In both cases the file keeps 5 as its last error word.
        EXPECT_EQ(db->LastErrorWord(), 5u);
        if (!c.forever) {
            db->InvalidateCache();
            // The retried write reached the disk.
            EXPECT_EQ(db->ReadWord(1030), 99);
        }
    }
}

TEST_F(DbFileTest, EndUpdateWritesTheHeaderBlockLast) {
    MakeWithRecord(1, 3000);
    const Bytes before = Raw();
    auto db = NewDb(path_);
    ASSERT_TRUE(db->Open(kRW));
    db->BeginUpdate();
    db->WriteWord(8, 5);     // header
    db->WriteWord(1030, 6);  // block 2
    db->WriteWord(1600, 7);  // block 3
    // The first two writes, blocks 2 and 3, succeed and every write from the third on fails, so
    // EndUpdate fails on the header.
    files::fault::FailFrom(files::fault::Op::Write, 3, files::kErrorWriteFault);
    EXPECT_EQ(RaisedBy([&] { db->EndUpdate(); }), -1);
    files::fault::Reset();
    const Bytes after = Raw();
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, after.begin()));  // header untouched
    EXPECT_FALSE(std::equal(before.begin() + 1024, before.begin() + 1536, after.begin() + 1024));
    EXPECT_FALSE(std::equal(before.begin() + 1536, before.begin() + 2048, after.begin() + 1536));
}

TEST_F(DbFileTest, ALeftoverBlockPastEndOfDataReadsAsZerosWithAWarning) {
    MakeWithRecord(1, 1536);
    Bytes b = Raw();
    b.resize(4 * 512);
    for (std::size_t i = 1536; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13);  // never stamped
    testing::WriteAll(path_, b);
    auto db = NewDb(path_);
    ASSERT_TRUE(db->Open(kRW));
    db->BeginUpdate();
    std::uint32_t rec = db->AllocRecord(0, 40);
    // The record starts at the old end of data, in block 3, whose leftover bytes fail their check.
    EXPECT_EQ(rec, 1536u);
    db->WriteWord(rec + 2, 42);
    db->EndUpdate();
    // A block past the end of data is tried once and taken as zeros with a warning, rather than
    // retried into an error.
    EXPECT_EQ(writer_.lines,
              std::vector<std::string>{"NFT WARNING: Reading  clandata offset 600 tried 1 condition = 0001\r\n"});
    db->InvalidateCache();
    EXPECT_EQ(db->ReadWord(rec + 2), 42);
    // The rest of block 3 reads as zeros, not as the leftover bytes.
    EXPECT_EQ(db->ReadWord(rec + 100), 0);
}

TEST_F(DbFileTest, ABlockThisUpdateWroteIsNeverTakenForALeftover) {
    MakeWithRecord(1, 1536);
    auto db = NewDb(path_);
    ASSERT_TRUE(db->Open(kRW));
    db->BeginUpdate();
    // Records in blocks 3..10, past the end of data on the disk: binding the
    // eighth block writes block 3 (the least recently used, all being dirty).
    std::vector<std::uint32_t> recs;
    // With 500 bytes there is no room for a second record in a block, so each record lands at the
    // start of the next block.
    for (int i = 0; i < 8; ++i) recs.push_back(db->AllocRecord(0, 500));
    ASSERT_EQ(recs.front(), 1536u);
    ASSERT_EQ(recs.back(), 10u * 512);
    // The file ends after block 3, so blocks 4..10 exist only in the cache.
    ASSERT_EQ(Raw().size(), 4u * 512);
    Corrupt(1536 + 100);
    // Another file on the same cache takes every free entry, so block 3 is
    // read from the disk again.
    auto other = MakeDb(dir_ / "usr00007", 6, true, 16, 7);
    other->BeginUpdate();
    other->WriteLink(kHdrEndOfData, 100 * 512);
    other->EndUpdate();
    // Reading 58 blocks of the other file forces out every entry of db, block 3 included.
    for (std::uint32_t b = 2; b < 60; ++b) other->ReadWord(b * 512);
    // This update wrote block 3, so its failed check is a full error after 20 tries, not a
    // leftover read as zeros.
    EXPECT_EQ(RaisedBy([&] { db->ReadWord(recs.front()); }), -1);
    EXPECT_EQ(writer_.lines,
              std::vector<std::string>{"NFT ERROR: Reading  clandata offset 600 tried 20 condition = 0001\r\n"});
}

// A file opened unread reads nothing until it is used: at its first
// update's start, under the update lock, its key block and header come in
// one read with the blocks after them; outside an update the first read of
// any block reads them first. Either way it reads as a file opened with
// Open does, its check mode included.
TEST_F(DbFileTest, AFileOpenedUnreadReadsItsKeyAndHeaderAtItsFirstUse) {
    struct Case {
        const char* what;
        std::uint16_t level;
        bool update;
        std::uint64_t reads;  // of the key block, the header and a record's block
    };
    for (const Case& c : {Case{"changed", 6, true, 1}, Case{"read outside an update", 6, false, 3},
                          Case{"format level two, changed", 2, true, 1}}) {
        SCOPED_TRACE(c.what);
        std::uint32_t at = 0;
        {
            auto db = MakeDb(path_, c.level);
            db->BeginUpdate();
            at = db->AllocRecord(0, 40);
            db->WriteBytes(at, "hello", 5);
            db->WriteLink(kHdrFirstEntry, at);
            db->EndUpdate();
            ASSERT_EQ(db->Close(), 1);
        }
        // Apart: files of one owner id share their cached blocks.
        CBlockCache apart;
        auto opened = NewDb(path_, 0, &apart);
        ASSERT_TRUE(opened->Open(kShareDenyNone));
        auto r = NewDb(path_);
        files::SystemCalls before = files::CountedSystemCalls();
        ASSERT_TRUE(r->OpenUnread(kModeReadWrite | kShareDenyNone));
        // OpenUnread itself makes no read call.
        EXPECT_EQ((files::CountedSystemCalls() - before).read, 0u);
        before = files::CountedSystemCalls();
        if (c.update) r->BeginUpdate();
        EXPECT_EQ(r->ReadLink(kHdrFirstEntry), at);
        char text[6] = {};
        r->ReadBytes(at, text, 5);
        // Inside an update the key block, the header and the record's block come in one read;
        // outside an update each comes in its own read, three in all.
        EXPECT_EQ((files::CountedSystemCalls() - before).read, c.reads);
        EXPECT_STREQ(text, "hello");
        // The file read lazily finds the same check mode and state mode as one opened with Open.
        EXPECT_EQ(r->CheckMode(), opened->CheckMode());
        EXPECT_EQ(r->State().mode, opened->State().mode);
        if (c.update) {
            r->WriteWord(at + 6, 7);
            r->EndUpdate();
        }
        ASSERT_EQ(r->Close(), 1);
        ASSERT_EQ(opened->Close(), 1);
        // The word written through the lazily opened file is on disk.
        if (c.update) {
            ASSERT_TRUE(opened->Open(kShareDenyNone));
            EXPECT_EQ(opened->ReadWord(at + 6), 7);
            ASSERT_EQ(opened->Close(), 1);
        }
    }
    EXPECT_TRUE(writer_.lines.empty());
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(DbFileTest, SetUpKeyRaisesEndOfDataToAtLeast1024AndReopenOptionReopens) {
    // With the third argument false, the end of data starts at 128 until SetUpKey runs.
    auto db = MakeDb(path_, 6, false);
    EXPECT_EQ(db->ReadLink(kHdrEndOfData), 128u);
    db->BeginUpdate();
    db->WriteLink(kHdrEndOfData, 3000);
    EXPECT_EQ(db->SetUpKey(key_), 1);
    EXPECT_EQ(db->ReadLink(kHdrEndOfData), 3000u);
    db->WriteLink(kHdrEndOfData, 200);
    EXPECT_EQ(db->SetUpKey(key_), 1);
    // SetUpKey keeps an end of data of 3000 but raises 200 to 1024.
    EXPECT_EQ(db->ReadLink(kHdrEndOfData), 1024u);
    db->EndUpdate();
    (void)db->Close();

    std::uint16_t readOnlyOutside = 1;
    auto r = NewDb(path_);
    // A reopen option of 1 keeps the file read-only outside updates: BeginUpdate reopens it
    // read-write and EndUpdate returns it to read-only.
    r->SetReopenOption(&readOnlyOutside);
    ASSERT_TRUE(r->Open(kShareDenyNone));
    EXPECT_FALSE(r->OpenMode() & kModeReadWrite);
    r->BeginUpdate();
    EXPECT_TRUE(r->OpenMode() & kModeReadWrite);
    r->WriteWord(1030, 3);
    r->EndUpdate();
    EXPECT_FALSE(r->OpenMode() & kModeReadWrite);
    r->InvalidateCache();
    EXPECT_EQ(r->ReadWord(1030), 3);
}

}  // namespace
}  // namespace orvo::postoffice

namespace orvo::postoffice {
namespace {

// Edge cases on the plain fixture, with no NFT procedure installed by this class.
class DbFileEdgeTest : public testsupport::DbTest {};

TEST_F(DbFileEdgeTest, AFullDiskJustPastTheEndAndAFailedReopenRaise) {
    auto db = MakeDb(path_);
    db->BeginUpdate();
    db->WriteLink(kHdrEndOfData, 8 * 512);
    db->EndUpdate();
    db->InvalidateCache();
    // With the disk full, reading block 3, which is inside the end of data but past the file's
    // end, raises -24.
    files::fault::DiskFull(100);
    EXPECT_EQ(RaisedBy([&] { db->ReadWord(3 * 512); }), -24);
    files::fault::Reset();
    (void)db->Close();

    std::uint16_t readOnlyOutside = 1;
    auto r = NewDb(path_);
    r->SetReopenOption(&readOnlyOutside);
    ASSERT_TRUE(r->Open(kShareDenyNone));
    // The read-write reopen at BeginUpdate fails with a sharing violation and raises -15.
    files::fault::FailNth(files::fault::Op::Open, 1, files::kErrorSharingViolation);
    EXPECT_EQ(RaisedBy([&] { r->BeginUpdate(); }), -15);
    files::fault::Reset();
}

TEST_F(DbFileEdgeTest, OpeningWithABadHeaderDropsTheUncheckedHeaderWhateverThePasswordFlag) {
    (void)MakeDb(path_)->Close();
    auto raw = Raw();
    raw[8] ^= 1;  // the entry count: block 0 no longer checks
    testing::WriteAll(path_, raw);
    for (int verified : {0, 1}) {
        SetPasswordVerified(verified);
        auto db = NewDb(path_);
        ASSERT_TRUE(db->Open(kShareDenyNone));
        // The check mode is still found despite the bad header.
        EXPECT_EQ(db->CheckMode(), kCheckStamp);
        // The header read unchecked is dropped in both cases, so the next
        // access reads it again with checking: retries, a report, -1.
        EXPECT_LT(db->Slots()[0].entry, 0) << verified;
        writer_.lines.clear();
        EXPECT_EQ(RaisedBy([&] { db->ReadWord(kHdrEntryCount); }), -1) << verified;
        ASSERT_EQ(writer_.lines.size(), 1u);
        // The report begins with the header's offset 0 and 20 tries, whatever follows.
        EXPECT_EQ(writer_.lines[0].rfind("NFT ERROR: Reading  clandata offset 0 tried 20", 0), 0u) << writer_.lines[0];
        db->InvalidateCache();
    }
    // Restores the flag so later tests start unverified.
    SetPasswordVerified(0);
}

}  // namespace
}  // namespace orvo::postoffice
