#include "platform/standins/synclog/synclog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::synclog {
namespace {

class SyncLog : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();  // the default desktop user
        syncmgr::ResetForTesting();
    }
    void TearDown() override {
        (void)FlushHeldLines();  // a failed test leaves no lines held for the next
        syncmgr::ResetForTesting();
    }
};

TEST_F(SyncLog, QueryTellsWhetherTheHeadingIsWritten) {
    struct Step {
        const char* text;
        std::int32_t activity;
        std::uint16_t queryAfter;
    } steps[] = {
        {"", 19, 0},             // a start line alone: heading not written
        {"Address - x", -1, 1},  // another line after it
        {"more", 3, 1},
        {"", 19, 0},  // a new start line starts over
        {"", 19, 0},
        {"Probe", 20, 1},
    };
    EXPECT_EQ(SyncLogQuery(), 0) << "empty log";
    for (const Step& s : steps) {
        ASSERT_EQ(SyncLogWrite(s.text, s.activity, 0), 0);
        EXPECT_EQ(SyncLogQuery() != 0, s.queryAfter != 0) << s.text << " " << s.activity;
    }
    std::vector<LogLine> lines;
    ASSERT_TRUE(ReadLog(&lines));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], (LogLine{-1, "Address - x"}));
    EXPECT_EQ(PrintableLine(lines[0]), "19 \"\"");
}

TEST_F(SyncLog, TextsKeepTheirBytesAndGoToTheUsersFile) {
    const std::string text = "Caf\xE9 \"q\" \\ a\r\nb\x01";
    ASSERT_EQ(SyncLogWrite(text.c_str(), 5, 0), 0);
    std::vector<LogLine> lines;
    ASSERT_TRUE(ReadLog(&lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text);
    EXPECT_EQ(PrintableLine(lines[0]), "5 \"Caf\xC3\xA9 \\\"q\\\" \\\\ a\\r\\nb\\x01\"");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(root::Sub("synclog"), "OrvoUser.log"), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ORVO-SYNCLOG 2\n5 Caf\xE9%20%22q%22%20\\%20a%0D%0Ab%01\n");
    EXPECT_EQ(SyncLogWrite(nullptr, 5, 0), syncmgr::kErrBadArgument);
}

TEST_F(SyncLog, CallsGoIntoTheManagersTraceAndObeyItsRules) {
    syncmgr::FaultRule r;
    std::string err;
    ASSERT_TRUE(syncmgr::ParseFaultRule("SyncLogWrite#2=16403", &r, &err));
    syncmgr::AddFaultRule(r);
    EXPECT_EQ(SyncLogWrite("a", 19, 0), 0);
    EXPECT_EQ(SyncLogWrite("b", 20, 0), 16403);
    std::vector<LogLine> lines;
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines.size(), 1u);
    std::vector<std::string> trace = syncmgr::Trace();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"SyncLogWrite 19 \"a\" 0 = 0", "SyncLogWrite 20 \"b\" 0 = 16403 (injected)"}));
}

// A log written before the version line reads as it did; the next entry
// writes the whole log in the current version.
TEST_F(SyncLog, ALogWithoutVersionLineReadsAsBefore) {
    std::string path = text::JoinPath(root::Sub("synclog"), "OrvoUser.log");
    testing::WriteAll(path, "19 \"\"\n-1 \"Caf\xE9 \\\"q\\\" \\\\ a\\x0d\\x0ab\\x01\"\n");
    std::vector<LogLine> lines;
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines, (std::vector<LogLine>{{19, ""}, {-1, "Caf\xE9 \"q\" \\ a\r\nb\x01"}}));
    EXPECT_NE(SyncLogQuery(), 0);
    ASSERT_EQ(SyncLogWrite("next", 20, 0), 0);
    auto bytes = testing::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "ORVO-SYNCLOG 2\n19 \n-1 Caf\xE9%20%22q%22%20\\%20a%0D%0Ab%01\n20 next\n");
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(SyncLog, ADamagedLogIsNotWrittenOver) {
    std::string path = text::JoinPath(root::Sub("synclog"), "OrvoUser.log");
    for (std::string damaged : {"19 \"cut", "19 \"a\" \"b\"\n", "ORVO-SYNCLOG 2\n19 a b\n",
                                "ORVO-SYNCLOG 2\n19 \"a\"\n", "ORVO-SYNCLOG 3\n19 a\n", "x \"a\"\n"}) {
        ASSERT_TRUE(files::WriteWholeFile(path, std::vector<std::uint8_t>(damaged.begin(), damaged.end())));
        std::vector<LogLine> lines;
        EXPECT_FALSE(ReadLog(&lines)) << damaged;
        EXPECT_NE(SyncLogQuery(), 0);
        EXPECT_EQ(SyncLogWrite("x", 19, 0), syncmgr::kErrState);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(files::ReadWholeFile(path, &bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), damaged);
    }
}

// Held lines reach the log together at the flush; until then the file is
// as it was and the readers see them after its lines.
TEST_F(SyncLog, HeldLinesGoIntoTheLogTogetherAtTheFlush) {
    const std::string path = text::JoinPath(root::Sub("synclog"), "OrvoUser.log");
    ASSERT_EQ(SyncLogWrite("before", 3, 0), 0);
    const std::string original = "ORVO-SYNCLOG 2\n3 before\n";

    HoldLines();
    EXPECT_EQ(SyncLogWrite(nullptr, 5, 0), syncmgr::kErrBadArgument);
    ASSERT_EQ(SyncLogWrite("", kActivityStart, 0), 0);
    EXPECT_EQ(SyncLogQuery(), 0) << "a held start line counts";
    ASSERT_EQ(SyncLogWrite("Probe", kActivityEndOk, 0), 0);
    EXPECT_NE(SyncLogQuery(), 0);
    auto bytes = testing::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);
    // Another process writes meanwhile: the flush appends to its line.
    const std::string other = original + "7 other\n";
    testing::WriteAll(path, other);
    std::vector<LogLine> lines;
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines,
              (std::vector<LogLine>{{3, "before"}, {7, "other"}, {kActivityStart, ""}, {kActivityEndOk, "Probe"}}));

    ASSERT_TRUE(FlushHeldLines());
    const std::string flushed = other + "19 \n20 Probe\n";
    bytes = testing::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), flushed);
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines.size(), 4u) << "the flushed lines are read once";

    // Nothing held: the flush writes nothing; lines are written at once again.
    EXPECT_TRUE(FlushHeldLines());
    bytes = testing::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), flushed);
    ASSERT_EQ(SyncLogWrite("after", 6, 0), 0);
    bytes = testing::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), flushed + "6 after\n");
}

// What the manager program prints as a run's lines: those the flush put
// into the current user's log, not a line written before the holding nor
// one held for another user.
TEST_F(SyncLog, TheFlushGivesBackTheLinesOfTheCurrentUsersLog) {
    ASSERT_EQ(userstore::AddUser("Bob"), userstore::kOk);
    ASSERT_EQ(SyncLogWrite("before", 3, 0), 0);
    HoldLines();
    ASSERT_EQ(SyncLogWrite("", kActivityStart, 0), 0);
    ASSERT_EQ(syncmgr::SelectUser("Bob"), 0);
    ASSERT_EQ(SyncLogWrite("for Bob", 4, 0), 0);
    ASSERT_EQ(syncmgr::SelectUser(""), 0);
    ASSERT_EQ(SyncLogWrite("Probe", kActivityEndOk, 0), 0);
    std::vector<LogLine> written{{1, "from an earlier call"}};
    ASSERT_TRUE(FlushHeldLines(&written));
    EXPECT_EQ(written, (std::vector<LogLine>{{kActivityStart, ""}, {kActivityEndOk, "Probe"}}));
    std::vector<LogLine> lines;
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines, (std::vector<LogLine>{{3, "before"}, {kActivityStart, ""}, {kActivityEndOk, "Probe"}}));
    ASSERT_EQ(syncmgr::SelectUser("Bob"), 0);
    ASSERT_TRUE(ReadLog(&lines));
    EXPECT_EQ(lines, (std::vector<LogLine>{{4, "for Bob"}}));

    // Held for the current user alone, who is Bob now.
    HoldLines();
    ASSERT_EQ(SyncLogWrite("again", 5, 0), 0);
    ASSERT_TRUE(FlushHeldLines(&written));
    EXPECT_EQ(written, (std::vector<LogLine>{{5, "again"}}));
    ASSERT_TRUE(FlushHeldLines(&written));
    EXPECT_TRUE(written.empty()) << "nothing held, nothing written";
}

// A log that does not read takes no held line: the flush says so and leaves
// the file as it was.
TEST_F(SyncLog, HeldLinesAreNotWrittenOverADamagedLog) {
    const std::string path = text::JoinPath(root::Sub("synclog"), "OrvoUser.log");
    const std::string damaged = "ORVO-SYNCLOG 2\n19 a b\n";
    testing::WriteAll(path, damaged);
    HoldLines();
    EXPECT_EQ(SyncLogWrite("x", kActivityStart, 0), 0);
    std::vector<LogLine> written{{1, "from an earlier call"}};
    EXPECT_FALSE(FlushHeldLines(&written));
    EXPECT_TRUE(written.empty()) << "no line went into the log";
    auto bytes = testing::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), damaged);
    EXPECT_EQ(SyncLogWrite("y", kActivityStart, 0), syncmgr::kErrState) << "no longer held";
}

}  // namespace
}  // namespace orvo::synclog
