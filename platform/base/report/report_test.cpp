/*
 * Checks where reported lines go. With no sink they go to standard error; with nested ScopedSinks
 * they go to the innermost one alive. Losses are counted. Lines reported from another thread while
 * the sink is being swapped all reach some sink.
 */
#include "platform/base/report/report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvo::report {
namespace {

TEST(Report, LinesGoToTheProgramsSinkAndBackToStandardError) {
    ::testing::internal::CaptureStderr();
    Report("lib: to standard error");
    std::vector<std::string> lines;
    {
        ScopedSink sink([&](std::string_view line) { lines.emplace_back(line); });
        Report("lib: to the sink");
        {
            ScopedSink inner([&](std::string_view line) { lines.emplace_back("inner " + std::string(line)); });
            Report("lib: to the inner sink");
        }
        Report("lib: to the sink again");
    }
    Report("lib: to standard error again");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lib: to standard error\nlib: to standard error again\n");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"lib: to the sink", "inner lib: to the inner sink", "lib: to the sink again"}));
    // SetSink returns the sink it replaces, so an empty result shows the outer ScopedSink put the
    // empty sink back.
    EXPECT_FALSE(SetSink(nullptr)) << "no sink is left set";
}

// A loss goes where every line goes and is counted; a line is not.
TEST(Report, LossesAreReportedAndCounted) {
    std::vector<std::string> lines;
    ScopedSink sink([&](std::string_view line) { lines.emplace_back(line); });
    // The count is process-wide and other tests may add to it, so the checks compare against a
    // starting value.
    const int before = LossesReported();
    Report("lib: a note");
    EXPECT_EQ(LossesReported(), before);
    ReportLoss("lib: a setting not saved");
    EXPECT_EQ(LossesReported(), before + 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"lib: a note", "lib: a setting not saved"}));
}

// Threads report while the sink changes: every line reaches a whole sink.
TEST(Report, ThreadsReportWhileTheSinkChanges) {
    std::atomic<int> a{0}, b{0};
    ScopedSink first([&](std::string_view) { ++a; });
    std::thread reporter([] {
        for (int i = 0; i < 2000; ++i) Report("lib: line");
    });
    // Even i picks b and odd i picks a. The sinks hold a and b by reference; the reporter is
    // joined before the test ends, and the ScopedSink then drops them.
    for (int i = 0; i < 200; ++i) {
        std::atomic<int>& counter = i % 2 ? a : b;
        SetSink([&counter](std::string_view) { ++counter; });
    }
    reporter.join();
    // Each of the 2000 lines reached exactly one counter, so none was lost during a swap.
    EXPECT_EQ(a + b, 2000);
}

}  // namespace
}  // namespace orvo::report
