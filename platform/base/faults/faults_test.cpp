#include "platform/base/faults/faults.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvo::faults {
namespace {

// Which of eight calls fail, as a text of '.' (passed) and the fault.
template <typename Switch>
std::string Calls(Switch& s) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += s.Take().value_or('.');
    return out;
}

TEST(FailSwitch, FailsTheChosenCallsThenNoMore) {
    struct Case {
        int skip, times;
        const char* calls;
    };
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
    s.FailNext('b', 1, 2);
    EXPECT_EQ(Calls(s), ".bb.....");
    s.FailNext('c', 2, 4);
    EXPECT_FALSE(s.Take());
    s.Clear();
    EXPECT_EQ(Calls(s), "........");
    s.FailNth('d', 3);
    EXPECT_EQ(Calls(s), "..d.....");
    s.FailNth('e', 0);
    EXPECT_EQ(Calls(s), "........");
}

TEST(FailSwitches, CountTheCallsOfEachNameApart) {
    FailSwitches<std::string, int> s;
    s.FailNext("open", 5, 1);
    s.FailNext("read", 7);
    EXPECT_FALSE(s.Take("write"));
    EXPECT_FALSE(s.Take(std::string_view("open")));
    EXPECT_EQ(s.Take("read"), 7);
    EXPECT_FALSE(s.Take("read"));
    EXPECT_EQ(s.Take("open"), 5);
    s.FailNext("open", 6);
    s.Clear();
    EXPECT_FALSE(s.Take("open"));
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
