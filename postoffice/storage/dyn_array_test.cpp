/*
 * Tests the growable array through its typed wrappers: growth steps and the 16-bit limit,
 * behaviour after an injected allocation failure, and the cursor walk with Locate and
 * RemoveCurrent. It also covers typed versus byte comparisons and the sorted array's insertion and
 * binary search. The failure case resets the engine's alloc_fault switch before checking, so later
 * allocations succeed.
 */
#include "postoffice/storage/dyn_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "postoffice/storage/engine.h"

namespace orvo::postoffice {
namespace {

template <typename A>
std::vector<std::uint32_t> Contents(A& a) {
    std::vector<std::uint32_t> out;
    for (std::int16_t i = 0; i < a.Count(); ++i) out.push_back(*a.At(i));
    return out;
}

TEST(DynArray, GrowsInStepsOfHundred) {
    CTypedArray<std::int16_t> a(100, 0);
    std::vector<std::int16_t> capacities;
    for (std::int16_t i = 0; i < 250; ++i) {
        a.Append(i);
        // A capacity is recorded only when it differs from the last one, so the list shows each
        // growth: the 101st append goes to 200 and the 201st to 300.
        if (capacities.empty() || capacities.back() != a.capacity()) capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::int16_t>{100, 200, 300}));
    EXPECT_EQ(a.Count(), 250);
    EXPECT_EQ(*a.At(249), 249);

    CTypedArray<std::int16_t> full(100, 0);
    for (std::int16_t i = 0; i < 100; ++i) full.Append(i);
    // One Grow of 150 on a full array of 100 gives 100 + 100 * (150 / 100 + 1) = 300 in a single
    // step.
    EXPECT_EQ(full.Grow(150, -1), 1);
    EXPECT_EQ(full.capacity(), 300);
    EXPECT_EQ(full.Count(), 250);
}

TEST(DynArray, RefusesToPassTheSixteenBitLimit) {
    CTypedArray<std::uint8_t> a(100, 0);
    // This asks for 100 + 100 * (32700 / 100 + 1) = 32900 slots, which the cap reduces to 32767.
    EXPECT_EQ(a.Grow(32700, -1), 1);
    EXPECT_EQ(a.capacity(), 32767);  // the last step is cut at the limit
    // 32700 + 67 reaches exactly the limit and fits the capacity, so no allocation happens. One
    // more element is refused and leaves the count and buffer alone.
    EXPECT_EQ(a.Grow(67, -1), 1);
    EXPECT_EQ(a.Count(), 32767);
    EXPECT_EQ(a.Grow(1, -1), 0);
    EXPECT_EQ(a.Count(), 32767);
    EXPECT_TRUE(a.IsValid());
}

TEST(DynArray, FailedGrowthDropsTheBuffer) {
    CTypedArray<std::int16_t> a(1, 7);
    a.Append(1);
    // Capacity 1 is full after the first append, so the second append must grow, and that next
    // allocation is the one that fails.
    alloc_fault::FailNth(1);
    a.Append(2);
    alloc_fault::Reset();
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    // With no buffer, every walk and At give the default element 7.
    EXPECT_EQ(*a.First(), 7);
    EXPECT_EQ(*a.Prev(), 7);
    EXPECT_EQ(*a.At(0), 7);
    EXPECT_EQ(a.Grow(1, -1), 0);
}

TEST(DynArray, FindFirstAndEmptyArray) {
    CTypedArray<std::int16_t> a(100, -5);
    EXPECT_EQ(a.Find(3), -1);
    // -1 read as an unsigned 16-bit value has all bits set.
    EXPECT_EQ(static_cast<std::uint16_t>(a.Find(3)), 0xFFFF);
    EXPECT_EQ(*a.First(), -5);
    EXPECT_EQ(*a.Last(), -5);
    EXPECT_EQ(a.IsValid(), 0);
}

TEST(DynArray, WalkLocateAndRemove) {
    CTypedArray<std::int16_t> a(100, -1);
    for (std::int16_t v : {10, 20, 30, 20, 40}) a.Append(v);
    EXPECT_EQ(*a.First(), 10);
    EXPECT_EQ(*a.Next(), 20);
    EXPECT_EQ(*a.Last(), 40);
    EXPECT_EQ(*a.Next(), -1);  // past the end: default, cursor stays
    EXPECT_EQ(*a.Prev(), 20);

    a.Locate(20);  // the next step continues after the first 20
    EXPECT_EQ(a.cursor(), -1);
    EXPECT_EQ(*a.Next(), 30);
    a.Locate(30);
    // Locate(30) resolves to index 2 on the Prev, which then steps back to index 1.
    EXPECT_EQ(*a.Prev(), 20);

    a.Locate(99);  // absent: default and the cursor stays unresolved
    EXPECT_EQ(*a.Next(), -1);
    EXPECT_EQ(a.cursor(), -1);
    EXPECT_EQ(*a.First(), 10);  // a fresh walk still works

    // Last puts the cursor on 40 at index 4; removing it resets the cursor to 0.
    a.Last();
    a.RemoveCurrent();
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.cursor(), 0);
    EXPECT_EQ(Contents(a), (std::vector<std::uint32_t>{10, 20, 30, 20}));
    a.Locate(30);
    // Resync is called directly so that RemoveCurrent sees the cursor on 30 at index 2.
    // RemoveCurrent ignores a cursor of -1.
    a.Resync();
    a.RemoveCurrent();
    EXPECT_EQ(Contents(a), (std::vector<std::uint32_t>{10, 20, 20}));
}

TEST(DynArray, SignedAndUnsignedComparisons) {
    CTypedArray<std::int16_t> s(10, 0);
    s.Append(-1);
    std::int16_t one = 1;
    EXPECT_TRUE(s.Less(0, &one));      // typed: -1 < 1
    EXPECT_EQ(s.Compare(0, &one), 1);  // byte comparison: 0xFF.. > 0x01..
    CTypedArray<std::uint32_t> u(10, 0);
    u.Append(0xFFFFFFFFu);
    std::uint32_t small = 1;
    EXPECT_TRUE(u.Greater(0, &small));
}

TEST(SortedArray, InsertSortedKeepsOrderWithoutDuplicates) {
    CSortedArray<std::uint32_t> a(100, 0);
    for (std::uint32_t v : {10u, 20u, 30u, 40u}) a.InsertSorted(v);
    for (std::uint32_t v : {25u, 5u, 45u}) a.InsertSorted(v);
    // 25, 5 and 45 land in the middle, at the front and at the end. For 45 the position equals
    // count_, so Grow moves nothing.
    EXPECT_EQ(Contents(a), (std::vector<std::uint32_t>{5, 10, 20, 25, 30, 40, 45}));
    // BinarySearch finds the duplicate, so it is not inserted.
    a.InsertSorted(20);
    EXPECT_EQ(Contents(a), (std::vector<std::uint32_t>{5, 10, 20, 25, 30, 40, 45}));

    std::int16_t pos = -9;
    EXPECT_EQ(a.BinarySearch(30, &pos), 4);
    EXPECT_EQ(pos, 4);
    // 31 is absent; position 5 is where it would go, after 30 at index 4.
    EXPECT_EQ(a.BinarySearch(31, &pos), -1);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(a.BinarySearch(0, &pos), -1);
    EXPECT_EQ(pos, 0);
    // A value above all elements gives position 7, the count.
    EXPECT_EQ(a.BinarySearch(100, &pos), -1);
    EXPECT_EQ(pos, 7);

    CSortedArray<std::uint32_t> empty(100, 0);
    EXPECT_EQ(empty.BinarySearch(3, &pos), -1);
    EXPECT_EQ(pos, 0);
}

TEST(SortedArray, ManyInsertionsStaySorted) {
    CSortedArray<std::uint32_t> a(100, 0);
    std::uint32_t x = 12345;
    std::vector<std::uint32_t> want;
    for (int i = 0; i < 600; ++i) {
        // A fixed-seed linear congruential sequence makes runs repeatable. The values fall in 0 to
        // 999 and repeat, which exercises the duplicate check.
        x = x * 1103515245u + 12345u;
        std::uint32_t v = (x >> 8) % 1000;
        a.InsertSorted(v);
        // The expected list keeps each value once and is sorted afterwards, which matches what
        // InsertSorted should produce.
        if (std::find(want.begin(), want.end(), v) == want.end()) want.push_back(v);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Contents(a), want);
}

}  // namespace
}  // namespace orvo::postoffice
