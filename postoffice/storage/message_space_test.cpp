#include "postoffice/storage/message_space.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_test_support.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fault = files::fault;

struct Extent {
    std::uint32_t size, offset;
    bool operator==(const Extent&) const = default;
};

class SpaceTest : public testsupport::StoreTest {
protected:
    struct Taken {
        std::int32_t offset, number;
        std::uint32_t stamp;
        int atEnd;
    };
    Taken Alloc(std::uint32_t size) {
        Taken t{};
        t.offset = AllocMessageSpace(*db_, &t.number, &t.stamp, &t.atEnd, size);
        return t;
    }
    std::vector<Extent> Extents() {
        db_->InvalidateCache();
        std::vector<Extent> out;
        const std::uint32_t n = db_->ReadLink(kHdrFreeExtentCount);
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::uint32_t e = db_->FindIndexEntry2(kHdrFreeExtentIndex, 8, static_cast<std::int32_t>(i));
            out.push_back(e ? Extent{db_->ReadLink(e), db_->ReadLink(e + 4)} : Extent{0xDEAD, 0xDEAD});
        }
        return out;
    }
    void SetExtents(const std::vector<Extent>& list, std::uint32_t count) {
        db_->BeginUpdate();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint32_t e = db_->IndexEntry2(kHdrFreeExtentIndex, 8, static_cast<std::int32_t>(i + 1));
            db_->WriteLink(e, list[i].size);
            db_->WriteLink(e + 4, list[i].offset);
        }
        db_->WriteLink(kHdrFreeExtentCount, count);
        db_->EndUpdate();
    }
};

TEST_F(SpaceTest, SpaceComesFromTheEndAndFromTheFrontOfFreeExtents) {
    const Taken a = Alloc(4096), b = Alloc(1000), c = Alloc(1);
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(b.offset, 4096);
    EXPECT_EQ(c.offset, 5120);
    EXPECT_EQ(std::vector<int>({a.number, b.number, c.number}), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(std::vector<std::uint32_t>({a.stamp, b.stamp, c.stamp}), std::vector<std::uint32_t>({1, 2, 3}));
    EXPECT_EQ(a.atEnd + b.atEnd + c.atEnd, 3);
    EXPECT_EQ(Header(kHdrStoreEnd), 5632u);
    EXPECT_EQ(Header(kHdrMessageCount), 3u);
    EXPECT_EQ(Header(kHdrStoreInUse), 5632u);
    EXPECT_EQ(Header(kHdrLastStamp), 3u);
    EXPECT_EQ(MessageOffset(*db_, b.number), 4096);

    FreeMessageSpace(*db_, b.number, 1000);
    EXPECT_FALSE(db_->InUpdate());
    EXPECT_EQ(Extents(), std::vector<Extent>({{1024, 4096}}));
    EXPECT_EQ(Header(kHdrMessageCount), 2u);
    EXPECT_EQ(Header(kHdrStoreInUse), 4608u);
    EXPECT_EQ(MessageOffset(*db_, b.number), -1);
    // The only free extent is 1024 bytes at 4096: 512 are taken from its front.
    const Taken d = Alloc(512);
    EXPECT_EQ(d.offset, 4096);
    EXPECT_EQ(d.number, b.number);  // the lowest free number
    EXPECT_EQ(d.stamp, 4u);         // stamps are never given twice
    EXPECT_EQ(d.atEnd, 0);
    EXPECT_EQ(Extents(), std::vector<Extent>({{512, 4608}}));
    const Taken e = Alloc(512);  // empties it
    EXPECT_EQ(e.offset, 4608);
    EXPECT_EQ(e.atEnd, 0);
    EXPECT_TRUE(Extents().empty());
    // An extent that reaches the end of the store gives at-end.
    FreeMessageSpace(*db_, c.number, 512);
    const Taken f = Alloc(512);
    EXPECT_EQ(f.offset, 5120);
    EXPECT_EQ(f.atEnd, 1);
    EXPECT_EQ(Header(kHdrStoreEnd), 5632u);
    EXPECT_EQ(Alloc(0).offset, -1);
}

TEST_F(SpaceTest, ReleasingTheLastReferenceFreesTheRecordForTheNextMessage) {
    testsupport::MessageFields m;
    m.contents.assign(915, 7);  // a record of 1000 bytes
    const std::int32_t n = Send(m);
    const std::int32_t other = Send();
    ASSERT_EQ(Stored(n)->Total(), 1000u);
    EXPECT_EQ(Header(kHdrStoreInUse), 1536u);
    EXPECT_EQ(Stored(n)->AdjustRefCount(-1), 0);
    EXPECT_EQ(Extents(), std::vector<Extent>({{1024, 0}}));
    EXPECT_EQ(Header(kHdrMessageCount), 1u);
    EXPECT_EQ(Header(kHdrStoreInUse), 512u);
    EXPECT_EQ(Stored(n)->Length(), 0);
    EXPECT_EQ(Stored(other)->RefCount(), 1);
    EXPECT_EQ(Send(), n);
    EXPECT_EQ(MessageOffset(*db_, n), 0);
}

TEST_F(SpaceTest, ADamagedFreeListIsDroppedAndSpaceTakenAtTheEnd) {
    struct Case {
        const char* what;
        std::vector<Extent> list;
        std::uint32_t count;
    } const cases[] = {
        {"an unaligned offset", {{0, 0}, {512, 100}}, 2},
        {"a negative size", {{0x80000000u, 0}}, 1},
        {"an unaligned size", {{700, 0}}, 1},
        {"more extents than the index holds", std::vector<Extent>(16, Extent{0, 0}), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t end = Header(kHdrStoreEnd);
        SetExtents(c.list, c.count);
        const Taken t = Alloc(512);
        EXPECT_EQ(t.offset, static_cast<std::int32_t>(end));
        EXPECT_EQ(t.atEnd, 1);
        EXPECT_EQ(Header(kHdrFreeExtentCount), 0u);
        EXPECT_EQ(Header(kHdrFreeExtentIndex), 0u);
        // A later free starts a new index.
        FreeMessageSpace(*db_, t.number, 512);
        EXPECT_EQ(Extents(), std::vector<Extent>({{512, end}}));
        SetExtents({}, 0);
    }
    // A sound list that merely has no room is kept.
    SetExtents({{512, 0}}, 1);
    Alloc(1024);
    EXPECT_EQ(Extents(), std::vector<Extent>({{512, 0}}));
}

TEST_F(SpaceTest, AFullDiskRefusesNewSpaceAndChangesNothing) {
    Alloc(512);
    db_->InvalidateCache();
    const Bytes directory = Raw();
    const int writes = fault::Count(fault::Op::Write);
    fault::DiskFull(100);
    const Taken t = Alloc(1000);
    EXPECT_EQ(t.offset, -1);
    EXPECT_EQ(fault::Count(fault::Op::Write), writes);
    fault::Reset();
    EXPECT_EQ(Raw(), directory);
    EXPECT_FALSE(db_->InUpdate());
    EXPECT_EQ(Alloc(1000).offset, 512);
}

TEST_F(SpaceTest, FreeingEndsTheUpdateAndIgnoresANumberWithoutSpace) {
    const Taken a = Alloc(512);
    db_->BeginUpdate();
    FreeMessageSpace(*db_, a.number, 512);  // inside the caller's update: ends it
    EXPECT_FALSE(db_->InUpdate());
    const Bytes before = Raw();
    FreeMessageSpace(*db_, a.number, 512);  // freed already
    FreeMessageSpace(*db_, 77, 512);        // never given out
    EXPECT_EQ(Raw(), before);
    EXPECT_EQ(Header(kHdrFreeExtentCount), 1u);
    EXPECT_EQ(Header(kHdrMessageCount), 0u);
}

// The numbers in use with their offsets, as MessageOffset gives them one
// by one: freed numbers and numbers never given left out, numbers of one
// index record looked up together.
TEST_F(SpaceTest, TheMessagesInUseAreTheNumbersWithAnOffset) {
    for (int i = 0; i < 70; ++i) Alloc(512 + 100 * static_cast<std::uint32_t>(i % 5));
    const std::vector<std::int32_t> freed = {1, 16, 17, 33, 70};
    for (std::int32_t n : freed) FreeMessageSpace(*db_, n, 512);
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    for (std::int32_t n = 1; n <= 69; ++n)
        if (std::find(freed.begin(), freed.end(), n) == freed.end()) expected.emplace_back(n, MessageOffset(*db_, n));
    EXPECT_EQ(MessagesInUse(*db_), expected);
}

// The scan reads the table's blocks several to a call.
TEST_F(SpaceTest, TheScanOfTheMessageTableReadsSeveralBlocksPerCall) {
    for (int i = 0; i < 600; ++i) Alloc(512);
    db_->InvalidateCache();
    const files::SystemCalls before = files::CountedSystemCalls();
    EXPECT_EQ(MessagesInUse(*db_).size(), 600u);
    const files::SystemCalls made = files::CountedSystemCalls() - before;
    // Block by block its 8 blocks took 8 reads and as many probes.
    EXPECT_LE(made.read, 3u);
    EXPECT_LE(made.lockProbe, 3u);
}

// A store whose writer died leaves its record's head unfinished, its lock
// gone; the scan the next storing process makes reads the heads in runs,
// not one by one, and gives back those records only: not one whose writer
// still holds its lock, nor the finished ones.
TEST_F(SpaceTest, TheScanForDeadStoresReadsTheHeadsInRunsAndGivesBackOnlyThose) {
    testsupport::MessageFields m;
    m.contents = testing::PatternBytes(700, 3);
    // Written as a store does; `finished` false leaves the head as a writer
    // that died leaves it.
    auto store = [&](bool finished) {
        std::unique_ptr<CMessageRecordParser> r(testsupport::BuildRecord(&storeSession_, m));
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        int atEnd = 0;
        const std::int32_t at = AllocMessageSpace(*db_, &number, &stamp, &atEnd, r->Total());
        EXPECT_GE(at, 0);
        r->SetStamp(stamp);
        r->SetRefCount(finished ? 1 : kUnfinishedRefCount);
        store_->Seek(at, 0);
        EXPECT_EQ(r->WriteFirstPart(), 1);
        std::vector<std::uint8_t> bytes = m.contents;
        EXPECT_EQ(store_->Write(static_cast<std::uint16_t>(bytes.size()), bytes.data()), bytes.size());
        EXPECT_EQ(r->WriteTrailingPart(true), 0);
        store_->Flush();
        return std::make_pair(number, at);
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> dead, live;
    for (int i = 1; i <= 40; ++i) {
        const bool died = i == 1 || i == 20 || i == 40;
        (died ? dead : live).push_back(store(!died));
    }
    // Far from the next record: its head is read alone.
    testsupport::MessageFields big;
    big.contents = testing::PatternBytes(60000, 5);
    const std::int32_t spacer = Send(big);
    ASSERT_NE(spacer, 0);
    const auto writing = store(false);
    files::File writer =
        files::File::Open(storePath_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer.Lock(static_cast<std::uint64_t>(writing.second), kLockSize));
    const files::SystemCalls before = files::CountedSystemCalls();
    EXPECT_EQ(ReclaimUnfinishedRecords(&storeSession_), 3);
    const files::SystemCalls made = files::CountedSystemCalls() - before;
    // Read one by one the 43 heads took 43 reads and as many probes.
    EXPECT_LE(made.read, 15u);
    EXPECT_LE(made.lockProbe, 20u);
    ASSERT_TRUE(writer.Unlock(static_cast<std::uint64_t>(writing.second), kLockSize));
    db_->InvalidateCache();
    for (const auto& [number, at] : dead) EXPECT_EQ(MessageOffset(*db_, number), -1) << number;
    for (const auto& [number, at] : live) EXPECT_EQ(MessageOffset(*db_, number), at) << number;
    EXPECT_GE(MessageOffset(*db_, writing.first), 0);
    EXPECT_GE(MessageOffset(*db_, spacer), 0);
    EXPECT_EQ(ReclaimUnfinishedRecords(&storeSession_), 0) << "once a process";
    EXPECT_TRUE(storeSession_.raised.empty());
}

}  // namespace
}  // namespace orvo::postoffice
