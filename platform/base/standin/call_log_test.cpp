#include "platform/base/standin/call_log.h"

#include <gtest/gtest.h>

namespace orvo::standin {
namespace {

TEST(CallLog, RecordsCallsAndFailsExactlyTheChosenOne) {
    CallLog<int> log;
    // A skip of 2 lets "a" and "b" through, so the third call, "c", takes fault 7.
    log.FailNext(7, 2);
    EXPECT_FALSE(log.Enter("a"));
    EXPECT_FALSE(log.Enter("b"));
    EXPECT_EQ(7, log.Enter("c").value_or(0));
    EXPECT_FALSE(log.Enter("d"));  // a failure is used once
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), log.Lines());
    log.Clear();
    EXPECT_TRUE(log.Lines().empty());
    log.FailNext(3);
    EXPECT_EQ(3, log.Enter("e").value_or(0));
}

TEST(CallLog, KeepsOnlyTheLastLinesOfALongRun) {
    CallLog<int> log;
    // 3 × 1024 + 5 = 3077 calls leave the ring holding calls 2053 to 3076.
    const std::size_t calls = kCallLogLines * 3 + 5;
    for (std::size_t i = 0; i < calls; ++i) log.Enter("call " + std::to_string(i));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), kCallLogLines);
    EXPECT_EQ(lines.front(), "call " + std::to_string(calls - kCallLogLines));
    EXPECT_EQ(lines.back(), "call " + std::to_string(calls - 1));
}

TEST(StartCall, AFailedStartIsRecordedAndNotCounted) {
    StartCall start;
    EXPECT_EQ(start.Run("Init"), "Init");
    start.FailNext();
    EXPECT_EQ(start.Run("Init"), "Init failed");
    EXPECT_EQ(start.Run("Init"), "Init");  // a failure is used once
    // Three runs with one failed leave the count at 2.
    EXPECT_EQ(start.Started(), 2);
}

}  // namespace
}  // namespace orvo::standin
