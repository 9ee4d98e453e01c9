#include "postoffice/storage/message_space.h"

#include <vector>

#include "platform/base/testing/testing.h"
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

}  // namespace
}  // namespace orvo::postoffice
