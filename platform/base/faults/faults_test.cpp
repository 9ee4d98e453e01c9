/*
 * Tests the fault switches by running each through a fixed series of calls and writing the outcome
 * as text, one character per call. The plain and Locked forms get the same settings and must give
 * the same text. The FailSwitches tests show that each name counts its calls apart and is dropped
 * once its failure is spent. One test checks that a Locked switch taken on four threads gives out
 * each failure exactly once, and the last checks that a StepHook passes on only the steps reached
 * while a hook is set.
 */
#include "platform/base/faults/faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvo::faults {
namespace {

// Which of eight calls fail, as a text of '.' (passed) and the fault.
template <typename Switch>
std::string Calls(Switch& s) {
    std::string out;
    // Take gives an optional char, and value_or('.') turns a passed call into '.', so "..x....."
    // means the third call failed.
    for (int i = 0; i < 8; ++i) out += s.Take().value_or('.');
    return out;
}

TEST(FailSwitch, FailsTheChosenCallsThenNoMore) {
    struct Case {
        int skip, times;
        const char* calls;
    };
    // Case{1, 3} skips one call, then counts times_ from 3 to 2 and from 2 to 1 (both fail), and
    // on the last call moves the fault out and clears it. Case{3, -1} has times <= 0, so FailNext
    // clears and the skip of 3 never counts.
    for (const Case& c : {Case{0, 1, "x......."}, Case{2, 1, "..x....."}, Case{1, 3, ".xxx...."},
                          Case{0, 0, "........"}, Case{3, -1, "........"}}) {
        SCOPED_TRACE(std::to_string(c.skip) + " " + std::to_string(c.times));
        FailSwitch<char> s;
        s.FailNext('x', c.skip, c.times);
        EXPECT_EQ(Calls(s), c.calls);
        LockedFailSwitch<char> locked;
        locked.FailNext('x', c.skip, c.times);
        EXPECT_EQ(Calls(locked), c.calls);
    }
}

TEST(FailSwitch, ASecondSettingReplacesTheFirstAndClearEndsIt) {
    FailSwitch<char> s;
    s.FailNext('a', 5);
    // The second setting replaces the first whole, so the skip of 5 for 'a' is gone.
    s.FailNext('b', 1, 2);
    EXPECT_EQ(Calls(s), ".bb.....");
    s.FailNext('c', 2, 4);
    // The first Take after 'c' only uses up one of its two skips.
    EXPECT_FALSE(s.Take());
    s.Clear();
    EXPECT_EQ(Calls(s), "........");
    s.FailNth('d', 3);
    EXPECT_EQ(Calls(s), "..d.....");
    s.FailNth('e', 0);
    EXPECT_EQ(Calls(s), "........");
}

// The n-th call fails, or every call from it on, for the plain switch and
// the locked one alike.
TEST(FailSwitch, FailsTheNthCallOrEveryCallFromIt) {
    struct Case {
        bool from;
        int n;
        const char* calls;
    };
    // FailFrom sets times_ to the every-call mark, which Take never counts down. With n = 3, two
    // calls pass and every later call fails.
    for (const Case& c : {Case{false, 1, "x......."}, Case{false, 3, "..x....."}, Case{true, 1, "xxxxxxxx"},
                          Case{true, 3, "..xxxxxx"}, Case{true, 0, "........"}, Case{false, -2, "........"}}) {
        SCOPED_TRACE(std::string(c.from ? "from " : "nth ") + std::to_string(c.n));
        auto set = [&c](auto& s) {
            if (c.from)
                s.FailFrom('x', c.n);
            else
                s.FailNth('x', c.n);
        };
        FailSwitch<char> s;
        set(s);
        EXPECT_EQ(Calls(s), c.calls);
        // Within eight calls a FailNth failure is spent and clears itself, while a FailFrom with n
        // >= 1 never does.
        EXPECT_EQ(s.Armed(), c.from && c.n >= 1) << "only an endless failure is still set";
        LockedFailSwitch<char> locked;
        set(locked);
        EXPECT_EQ(Calls(locked), c.calls);
    }
    FailSwitch<char> s;
    s.FailFrom('x', 2);
    s.Clear();
    EXPECT_FALSE(s.Armed());
    EXPECT_EQ(Calls(s), "........");
}

// The same calls for the plain table and the locked one.
template <typename Switches>
void ExpectEachNameCountedApart() {
    Switches s;
    s.FailNext("open", 5, 1);
    s.FailNext("read", 7);
    EXPECT_FALSE(s.Take("write"));
    // The map's std::less<> finds a string_view key without building a std::string. This call uses
    // up "open"'s one skip.
    EXPECT_FALSE(s.Take(std::string_view("open")));
    EXPECT_EQ(s.Take("read"), 7);
    // Once "read" has no failure left, Take erases its entry, so the name is no longer found.
    EXPECT_FALSE(s.Take("read"));
    EXPECT_EQ(s.Take("open"), 5);
    EXPECT_FALSE(s.Take("open"));
    s.FailNext("open", 6);
    s.Clear();
    EXPECT_FALSE(s.Take("open"));
}

TEST(FailSwitches, CountTheCallsOfEachNameApart) {
    ExpectEachNameCountedApart<FailSwitches<std::string, int>>();
    ExpectEachNameCountedApart<LockedFailSwitches<std::string, int>>();
}

TEST(FailSwitches, AreArmedWhileAFailureOfAnyNameIsToCome) {
    FailSwitches<std::string, int> s;
    EXPECT_FALSE(s.Armed());
    s.FailNext("open", 1, 1);
    s.FailNext("read", 2);
    EXPECT_TRUE(s.Armed());
    EXPECT_EQ(s.Take("read"), 2);
    EXPECT_TRUE(s.Armed()) << "open's is still to come";
    // Armed stays true while "open" is still skipping, because its entry is still in the map.
    EXPECT_FALSE(s.Take("open"));
    EXPECT_EQ(s.Take("open"), 1);
    EXPECT_FALSE(s.Armed());
}

// A test sets the switch on its thread; the code takes it on another, each
// call once, so every failure set comes out exactly once.
TEST(LockedFailSwitch, SetOnOneThreadTakenOnAnother) {
    LockedFailSwitch<int> s;
    // Four threads make 400 calls in all: under the lock, 100 pass, 50 fail with 9 and 250 pass,
    // however the threads interleave.
    s.FailNext(9, 100, 50);
    std::atomic<int> failed{0};
    std::vector<std::thread> takers;
    for (int t = 0; t < 4; ++t)
        takers.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (s.Take() == 9) ++failed;
        });
    for (std::thread& t : takers) t.join();
    EXPECT_EQ(failed.load(), 50);
    // The last failure cleared the switch and stored false in armed_, so this Take returns at the
    // relaxed load.
    EXPECT_FALSE(s.Take());
}

TEST(StepHook, ShowsEveryStepWhileSet) {
    StepHook<int> hook;
    std::vector<int> seen;
    hook.Reach(1);
    hook.Set([&](int step) { seen.push_back(step); });
    hook.Reach(2);
    hook.Reach(3);
    hook.Set(nullptr);
    hook.Reach(4);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace orvo::faults
