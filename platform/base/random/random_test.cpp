/*
 * Checks three things: seeding repeats the process-wide sequence without touching the C library's
 * rand(); Below stays in range; and a held SystemSource gives the values the free Below would.
 */
#include "platform/base/random/random.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace orvo::random {
namespace {

TEST(Random, SeededSequencesRepeatAndLeaveRandAlone) {
    // The first rand() after srand(7) is noted and srand(7) is run again; if our source moved
    // rand's state, the last check would differ.
    std::srand(7);
    int expectRand = std::rand();
    std::srand(7);
    SeedSystem(42);
    std::uint32_t a = Next32(), b = Next32();
    SeedSystem(42);
    EXPECT_EQ(a, Next32());
    EXPECT_EQ(b, Next32());
    EXPECT_EQ(expectRand, std::rand());
}

TEST(Random, BelowStaysInRangeAndCoversIt) {
    Generator g(1);
    std::set<std::uint32_t> seen;
    // With the fixed seed 1 the draws are the same on every run, so covering all ten values is a
    // fixed result.
    for (int i = 0; i < 2000; ++i) {
        auto v = g.Below(10);
        ASSERT_LT(v, 10u);
        seen.insert(v);
    }
    EXPECT_EQ(10u, seen.size());
    EXPECT_EQ(0u, g.Below(0));
}

TEST(Random, HeldSourceContinuesTheSameSequence) {
    SeedSystem(9);
    std::uint32_t plain[4] = {Below(100), Below(7), Below(100000), Below(3)};
    SeedSystem(9);
    {
        SystemSource held;
        EXPECT_EQ(plain[0], held.Below(100));
        EXPECT_EQ(plain[1], held.Below(7));
    }
    EXPECT_EQ(plain[2], Below(100000));
    EXPECT_EQ(plain[3], Below(3));
}

}  // namespace
}  // namespace orvo::random
