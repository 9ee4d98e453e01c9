/*
 * Tests the report log and the fatal path. A CTextWriter appends each line to the log file,
 * prefixed with date, time, user name and application name, and opens the file only while it
 * writes. I/O error reports go through the same writer into the log and also reach the NFT
 * procedure. Lines appended by two processes at once must stay whole. The fatal tests check the
 * order in which a raised status reaches the session's procedure and then the process's procedure,
 * and that a real raise ends the process.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session_errors.h"
#include "postoffice/api/text_writer.h"
#include "postoffice/storage/intl.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

class ReportLogTest : public testsupport::EngineTest {
protected:
    // TZ is forced to UTC so the fake clock's stamp formats the same hour on every machine. Setup
    // stops early when the base class skipped the test.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        setenv("TZ", "UTC", 1);
        tzset();
        fake_.SetUtc(826034820);  // 1996-03-05 14:07 UTC
        log_ = dir_ / kReportLogName;
    }
    // Reads the log as raw bytes, so the "\r\n" line ends are compared exactly.
    std::string Log() {
        auto b = testing::ReadAll(log_);
        return std::string(b.begin(), b.end());
    }
    std::string log_;
    // Default international settings for every test; the expected stamps below ("03/05/96 02:07
    // PM") are what they give.
    ScopedIntl intl_{IntlSettings{}};
};

// The double space after "Reading" matches what the formatter produces, as the expected error line
// further down also shows.
const std::string kWarning = "NFT WARNING: Reading  clandata offset 1400 tried 3 condition = 0002\r\n";

TEST_F(ReportLogTest, LinesAreStampedWithDateTimeUserAndApplication) {
    // The earlier content survives, so the writer appends rather than truncates.
    testing::WriteAll(log_, std::string("earlier\r\n"));
    CTextWriter w(nullptr, dir_.str(), "Mailer");
    w.WriteLine(nullptr, kWarning);  // before any login: no user name
    w.SetUser("Alma Reed");
    // In the resulting line the offset 0x800 prints as hex "800" with no prefix, and the condition
    // 0x81 prints as four hex digits, "0081".
    std::string error = FormatIoReportLine("clandata", 0x20, 0x800, 1, 0, 20, 0x81);
    w.WriteLine(nullptr, error);
    EXPECT_EQ(Log(),
              "earlier\r\n"
              "03/05/96 02:07 PM , Mailer, " +
                  kWarning +
                  "03/05/96 02:07 PM Alma Reed, Mailer, "
                  "NFT ERROR: Writing  clandata offset 800 tried 20 condition = 0081(OS error = 20)\r\n");
    EXPECT_FALSE(w.LogFile().IsOpen());  // no handle stays open between lines

    // The same writer now stamps with a day-first date and, with iTime 1, a 24-hour clock. So
    // formatting follows the settings in force at that moment, not those when the writer was made.
    IntlSettings de;
    de.sShortDate = "dd.MM.yyyy";
    de.iTime = 1;
    ScopedIntl scope(de);
    EXPECT_EQ(w.LogLine("x\r\n"), "05.03.1996 14:07 Alma Reed, Mailer, x\r\n");
}

// With no log file, a write neither creates one nor raises anything on the session. The line is
// lost and only the file's last error records why.
TEST_F(ReportLogTest, MissingLogLosesLinesSilently) {
    testsupport::FakeSession session;
    CTextWriter w(&session, dir_.str(), "Mailer");
    w.WriteLine(nullptr, kWarning);
    EXPECT_FALSE(files::Exists(log_));
    EXPECT_TRUE(session.raised.empty());
    EXPECT_EQ(w.LogFile().LastError(), files::kErrorFileNotFound);
}

TEST_F(ReportLogTest, ReportsThroughTheWriterReachTheLogAndTheNftProcedure) {
    testing::WriteAll(log_, std::string());
    // Kept static because the procedure is a captureless lambda turned into a function pointer,
    // which cannot capture a local.
    static int calls = 0;
    calls = 0;
    SetNftErrorProc(
        [](std::uint32_t offset, std::uint16_t, std::uint16_t severity, std::uint16_t tries, const char* name) {
            ++calls;
            EXPECT_EQ(offset, 0x600u);
            EXPECT_EQ(severity, 1);
            EXPECT_EQ(tries, 20);
            EXPECT_STREQ(name, "clandata");
        });
    CTextWriter w(nullptr, dir_.str(), "Mailer");
    ReportIoError(&w, nullptr, nullptr, dir_ / "clandata", 0, 0x600, 1, 1, 20, 0x4);
    ReportIoError(&w, nullptr, nullptr, dir_ / "clandata", 0, 0x600, 2, 1, 3, 0x4);
    // Only the severity-1 report reaches the procedure; the severity-2 one goes to the log alone,
    // as a WARNING line.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Log(),
              "03/05/96 02:07 PM , Mailer, NFT ERROR: Reading  clandata offset 600 tried 20 condition = 0004\r\n"
              "03/05/96 02:07 PM , Mailer, NFT WARNING: Reading  clandata offset 600 tried 3 condition = 0004\r\n");
}

TEST_F(ReportLogTest, AppendsFromTwoProcessesNeverInterleave) {
    testing::WriteAll(log_, std::string());
    clock::Install(nullptr);  // real time: the other process really holds the lock
    // Every pause now sleeps 5 ms of real time.
    SetPauseHook([](std::uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    const int kLines = 150;
    auto writeLines = [&](const char* who) {
        CTextWriter w(nullptr, dir_.str(), who);
        for (int i = 0; i < kLines; ++i) {
            // Bodies run from 40 to 89 letters. For example, i = 55 gives 55 % 50 = 5 and 55 % 26
            // = 3, so 45 letters 'd'.
            std::string body(40 + i % 50, static_cast<char>('a' + i % 26));
            w.WriteLine(nullptr, "line " + std::to_string(i) + " " + body + "\r\n");
        }
    };
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // _exit skips atexit handlers and static destructors, so the child runs none of the
        // parent's end-of-process work.
        SetProcessEndHook(nullptr);
        writeLines("child");
        _exit(0);
    }
    writeLines("parent");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string all = Log();
    // Each line: date, time, " , ", who, ", line ", i, " ", 40 + i % 50 letters, "\r\n".
    std::size_t at = 0;
    int counts[2] = {0, 0};
    // Any interleaving would break a line's prefix, its number or its body, and one of these
    // checks would fail.
    while (at < all.size()) {
        std::size_t end = all.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string one = all.substr(at, end - at);
        at = end + 2;
        std::size_t who = one.find(" , ");
        ASSERT_NE(who, std::string::npos) << one;
        std::string rest = one.substr(who + 3);
        bool parent = rest.rfind("parent, line ", 0) == 0;
        ASSERT_TRUE(parent || rest.rfind("child, line ", 0) == 0) << one;
        // 13 and 12 are the lengths of "parent, line " and "child, line ".
        rest = rest.substr(parent ? 13 : 12);
        std::size_t blank = rest.find(' ');
        ASSERT_NE(blank, std::string::npos) << one;
        int i = std::stoi(rest.substr(0, blank));
        std::string body = rest.substr(blank + 1);
        ASSERT_EQ(body, std::string(static_cast<std::size_t>(40 + i % 50), static_cast<char>('a' + i % 26))) << one;
        ++counts[parent ? 0 : 1];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

// ---- the fatal path -------------------------------------------------------------

std::vector<std::string> g_calls;
// Both recorders log each call as text, so the order of calls can be compared as a list.
void RecordSessionCall(std::int32_t s, std::int32_t a, std::int32_t b) {
    g_calls.push_back("session " + std::to_string(s) + " " + std::to_string(a) + " " + std::to_string(b));
}
void RecordFatalCall(std::int32_t s, std::int32_t a, std::int32_t b) {
    g_calls.push_back("fatal " + std::to_string(s) + " " + std::to_string(a) + " " + std::to_string(b));
}

class FatalPathTest : public testsupport::EngineTest {};

// RaisedBy returns the status a raise carried. The raise marks the session invalid and calls its
// procedure before the process's.
TEST_F(FatalPathTest, SessionThenProcessProceduresThenTheEnd) {
    CSessionErrorPath session;
    EXPECT_EQ(session.Valid(), 1);
    session.SetSessionErrorProc(&RecordSessionCall);
    SetFatalErrorProc(&RecordFatalCall);
    g_calls.clear();
    EXPECT_EQ(RaisedBy([&] { RaiseError(&session, -20); }), -20);
    EXPECT_EQ(session.Valid(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"session -20 0 0", "fatal -20 0 0"}));

    // Without a fatal procedure the session's still runs.
    CSessionErrorPath other;
    other.SetSessionErrorProc(&RecordSessionCall);
    SetFatalErrorProc(nullptr);
    g_calls.clear();
    EXPECT_EQ(RaisedBy([&] { other.RaiseError(-48); }), -48);
    EXPECT_EQ(g_calls, std::vector<std::string>{"session -48 0 0"});
    EXPECT_EQ(other.Valid(), 0);

    // No session at all: the process's procedure only.
    SetFatalErrorProc(&RecordFatalCall);
    g_calls.clear();
    EXPECT_EQ(RaisedBy([&] { RaiseError(nullptr, -1); }), -1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"fatal -1 0 0"});
}

TEST_F(FatalPathTest, MessageProcedure) {
    static std::int32_t got = 0;
    SetMessageProc([](std::int32_t v) { got = v; });
    // The message procedure receives the reported value unchanged.
    ReportMessage(-18);
    EXPECT_EQ(got, -18);
    SetMessageProc(nullptr);
    ReportMessage(5);  // nobody listens: nothing happens
    EXPECT_EQ(got, -18);
}

void LoudFatal(std::int32_t s, std::int32_t, std::int32_t) { fprintf(stderr, "fatal procedure saw %d\n", s); }

// The raise runs in a child process, which must exit with the engine-fatal code after the fatal
// procedure has written to stderr.
TEST(FatalPathDeathTest, ARaiseEndsTheProcess) {
    EXPECT_EXIT(
        {
            CSessionErrorPath session;
            SetFatalErrorProc(&LoudFatal);
            session.RaiseError(-21);
        },
        ::testing::ExitedWithCode(cmdline::kExitEngineFatal), "fatal procedure saw -21");
}

}  // namespace
}  // namespace orvo::postoffice
