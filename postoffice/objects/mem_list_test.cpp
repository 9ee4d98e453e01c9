// In-memory lists: keys, the node chain, matching by key and value, the
// base operations they inherit, and the field list's use counts.
#include <gtest/gtest.h>

#include <vector>

#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/mem_list.h"
#include "postoffice/objects/object_list_test_support.h"

namespace orvo::postoffice {
namespace {

using testsupport::PositionSource;

class MemListTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        session_ = NewSession();
        ASSERT_EQ(session_->Login("Eastside", "secret"), 0);
    }
    void TearDown() override {
        alloc_fault::Reset();
        session_.reset();
        PostOfficeTest::TearDown();
    }
    // Adds the values in order (no source); the keys given.
    std::vector<std::int32_t> Fill(CMemList& list, std::vector<std::int32_t> values) {
        std::vector<std::int32_t> keys;
        for (std::int32_t v : values) {
            EXPECT_EQ(list.Add(nullptr, v, nullptr), 0);
            keys.push_back(list.Current());
        }
        return keys;
    }
    // The keys from the first node on.
    std::vector<std::int32_t> Keys(CMemList& list) {
        std::vector<std::int32_t> keys;
        for (std::int32_t k = list.First(); k != 0; k = list.Next()) keys.push_back(k);
        return keys;
    }
    std::int32_t Value(CMemList& list) {
        std::int32_t v = -99;
        list.GetAttribute(0, &v);
        return v;
    }

    std::unique_ptr<CSession> session_;
};

TEST_F(MemListTest, KeysGrowAndAreNeverReused) {
    CMemList list(session_.get());
    EXPECT_EQ(list.Kind(), kKindMemList);
    EXPECT_EQ(list.Database(), nullptr);
    EXPECT_EQ(Fill(list, {10, 20, 30}), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Current(), 3);  // the added node is current
    const std::int32_t key2 = 2;
    ASSERT_EQ(list.Match(kAttrPosition, &key2, 0), 2);
    EXPECT_EQ(list.Destroy(), 0);
    EXPECT_EQ(list.Current(), 1);  // an unlink ends on the first node
    EXPECT_EQ(Fill(list, {40}), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(Keys(list), (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(list.Clear(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(list.First(), 0);
    EXPECT_EQ(Fill(list, {50}), (std::vector<std::int32_t>{5}));  // Clear keeps the last key
    EXPECT_EQ(list.LastKey(), 5);
}

TEST_F(MemListTest, UnlinkKeepsTheChainWhole) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> values;
        std::int32_t removeKey;
        std::vector<std::int32_t> left;
        std::int32_t current;
    };
    const Case cases[] = {
        {"the only node", {7}, 1, {}, 0},
        {"the head", {7, 8, 9}, 1, {2, 3}, 2},
        {"a middle node", {7, 8, 9}, 2, {1, 3}, 1},
        {"the tail", {7, 8, 9}, 3, {1, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemList list(session_.get());
        Fill(list, c.values);
        ASSERT_EQ(list.Match(kAttrPosition, &c.removeKey, 0), c.removeKey);
        EXPECT_EQ(list.Unlink(), 0);
        EXPECT_EQ(list.Current(), c.current);
        EXPECT_EQ(list.Count(), static_cast<std::int32_t>(c.left.size()));
        EXPECT_EQ(Keys(list), c.left);
        // Both directions still hold.
        std::vector<std::int32_t> back;
        for (std::int32_t k = list.Last(); k != 0; k = list.Prev()) back.insert(back.begin(), k);
        EXPECT_EQ(back, c.left);
    }
    CMemList empty(session_.get());
    EXPECT_EQ(empty.Unlink(), -1);
    EXPECT_EQ(empty.Destroy(), -1);
}

TEST_F(MemListTest, MatchingByKeyAndValue) {
    CMemList list(session_.get());
    Fill(list, {100, 200, 300});  // keys 1, 2, 3
    const std::int32_t two = 2, valueOfTwo = 200, absent = 999, value300 = 300;
    struct Case {
        const char* what;
        std::uint32_t id;
        const void* value;
        std::uint32_t flags;
        std::int32_t answer;
        std::int32_t current;  // afterwards
    };
    const Case cases[] = {
        {"by key", kAttrPosition, &two, 0, 2, 2},
        {"by key, flags unused", kAttrPosition, &two, kMatchFromCurrent | kMatchPrefix, 2, 2},
        {"by value answers the value", kAttrRecord, &valueOfTwo, 0, 200, 2},
        {"a missing key", kAttrPosition, &absent, 0, 0, 0},
        {"a missing value", kAttrRecord, &absent, 0, 0, 0},
        {"a null value", kAttrRecord, nullptr, 0, 0, 3},
        // Other ids are the base's: every id reads the node's value.
        {"base Match on a 32-bit id", 0x40000005, &value300, 0, 3, 3},
        {"base Match, nothing found", 0x40000005, &absent, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.SetPosition(3);
        list.Last();  // cursor and position on key 3
        EXPECT_EQ(list.Match(c.id, c.value, c.flags), c.answer);
        EXPECT_EQ(list.Current(), c.current);
    }
}

TEST_F(MemListTest, AttributesAreTheCurrentNodesValue) {
    CMemList list(session_.get());
    std::int32_t v = 5;
    EXPECT_EQ(list.GetAttribute(1, &v), nullptr);  // empty: 0 written, no answer
    EXPECT_EQ(v, 0);
    EXPECT_EQ(list.SetAttribute(1, &v), -1);
    Fill(list, {11, 22});
    for (std::uint32_t id : {0u, 1u, 2u, 0x10000003u, 0x40000007u}) {
        v = 0;
        EXPECT_EQ(list.GetAttribute(id, &v), &v) << id;
        EXPECT_EQ(v, 22) << id;
    }
    EXPECT_EQ(list.GetAttribute(1, nullptr), nullptr);  // the caller's buffer is required
    const std::int32_t fresh = 77;
    EXPECT_EQ(list.SetAttribute(0x40000007, &fresh), 0);
    EXPECT_EQ(Value(list), 77);
    EXPECT_EQ(list.SetAttribute(1, nullptr), -1);
    // After a Match that finds nothing the list has no current entry, though
    // its cursor stays on the last node visited.
    const std::int32_t absent = 404;
    ASSERT_EQ(list.Match(kAttrRecord, &absent, 0), 0);
    v = 9;
    EXPECT_EQ(list.GetAttribute(1, &v), nullptr);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(list.LastErrorWord(), kLastErrorNoEntry);
    EXPECT_EQ(list.SetAttribute(1, &fresh), -1);
    EXPECT_EQ(list.Destroy(), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), 1);
    EXPECT_EQ(Value(list), 11);
}

TEST_F(MemListTest, AddTakesTheSourcesPositionAndFailsCleanly) {
    CMemList list(session_.get());
    PositionSource source(session_.get());
    source.SetPosition(4096);
    EXPECT_EQ(list.Add(&source, 1, nullptr), 0);
    EXPECT_EQ(Value(list), 4096);
    EXPECT_EQ(list.Add(nullptr, -7, nullptr), 0);
    EXPECT_EQ(Value(list), -7);
    // No memory for a node: refused, nothing changed.
    alloc_fault::FailNth(1);
    EXPECT_EQ(list.Add(nullptr, 3, nullptr), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Current(), 2);
    EXPECT_EQ(list.LastKey(), 2);
    EXPECT_EQ(Keys(list), (std::vector<std::int32_t>{1, 2}));
    // Walking: the ends stay put; the base Last and Locate walk the nodes.
    EXPECT_EQ(list.First(), 1);
    EXPECT_EQ(list.Prev(), 0);
    EXPECT_EQ(list.Current(), 1);
    EXPECT_EQ(list.Last(), 2);
    EXPECT_EQ(list.Next(), 0);
    EXPECT_EQ(list.Locate(1), 1);
    EXPECT_EQ(list.IsValidEntry(1), 0);  // kind 1 is never checked
    EXPECT_EQ(list.Refresh(1), 0);       // no database
}

TEST_F(MemListTest, FieldListsCountUsesOfOneValue) {
    CFieldList list(session_.get());
    EXPECT_EQ(list.Kind(), kKindDirectory);
    PositionSource source(session_.get());
    EXPECT_EQ(list.Add(nullptr, 5, nullptr), -1);  // a source is required
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Destroy(), -1);

    source.SetPosition(500);
    EXPECT_EQ(list.Add(&source, 0, nullptr), 0);
    EXPECT_EQ(list.Uses(), 1);
    source.SetPosition(600);
    EXPECT_EQ(list.Add(&source, 0, nullptr), 0);
    source.SetPosition(500);
    EXPECT_EQ(list.Add(&source, 0, nullptr), -1);  // present: its count rises
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Current(), 1);
    EXPECT_EQ(list.Uses(), 2);
    EXPECT_EQ(Value(list), 500);

    EXPECT_EQ(list.Destroy(), 0);
    EXPECT_EQ(list.Count(), 2);  // one use left
    EXPECT_EQ(list.Uses(), 1);
    EXPECT_EQ(list.Destroy(), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(Value(list), 600);
    EXPECT_EQ(list.Destroy(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Destroy(), -1);
    // Keys go on after the nodes are gone.
    EXPECT_EQ(list.Add(&source, 0, nullptr), 0);
    EXPECT_EQ(list.Current(), 3);
}

}  // namespace
}  // namespace orvo::postoffice
