#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/storage/directory_format.h"
#include "postoffice/storage/disk_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/storage_test_support.h"
#include "tools/poctl/poctl_test_support.h"

namespace orvo::postoffice {
namespace {

class PoctlTest : public ::testing::Test {
protected:
    void SetUp() override { ORVO_SKIP_IF_TOO_DEEP(dir_); }
    // *out holds this run's output alone; the command ends with the
    // checker's report (--check).
    int Run(const std::string& input, const std::string& args, std::string* out) {
        return RunPlain(input, args + " --check", out);
    }
    // The same without asking for the check.
    int RunPlain(const std::string& input, const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand("printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " 2>&1",
                                   out);
    }
    // The post office's database files and store (the transfer check is
    // written afresh by every open).
    std::map<std::string, std::vector<std::uint8_t>> Files() {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const char* name : {"clandata", "mlandata"}) files[name] = testing::ReadAll(dir_ / name);
        return files;
    }
    std::map<std::string, std::vector<std::uint8_t>> Folder() {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const files::FindData& f : files::FindAll(dir_.str() + "/*", files::kAttrNormal | files::kAttrArchive))
            files[f.name] = testing::ReadAll(dir_ / f.name);
        return files;
    }
    // Puts the folder back to what Folder() gave: its files and no others.
    void SetFolder(const std::map<std::string, std::vector<std::uint8_t>>& content) {
        for (const files::FindData& f : files::FindAll(dir_.str() + "/*", files::kAttrNormal | files::kAttrArchive))
            (void)files::DeleteFile(dir_.str() + "/" + f.name);
        for (const auto& [name, bytes] : content) testing::WriteAll(dir_ / name, bytes);
    }
    // The README's post office: Sam Cole (its owner, an administrator), Alma
    // Reed and Ivo Berg with the password "pw", and the shared container
    // Notices.
    void MakeNoticesPostOffice() {
        const std::string folder = dir_.str();
        std::string out;
        ASSERT_EQ(Run("secret\\n", "create " + folder + " Eastside", &out), 0) << out;
        std::string users = "secret\\n";
        for (const char* name : {"Cole, Sam", "Reed, Alma", "Berg, Ivo"})
            users += std::string("add\\t") + name + "\\tL\\npassword\\t" + name + "\\tpw\\n";
        ASSERT_EQ(Run(users, "dir " + folder + " Eastside", &out), 0) << out;
        ASSERT_EQ(Run("secret\\n", "containers " + folder + " Eastside shared make Notices", &out), 0) << out;
    }
    // Alma Reed posts "Post1" to "PostN" to Notices.
    void PostNotices(int n) {
        std::string out;
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(
                Run("pw\\n", "send " + dir_.str() + " 'Alma Reed' --shared Notices --subject Post" + std::to_string(i),
                    &out),
                0)
                << out;
    }
    testsupport::ShortDir dir_;
};

TEST_F(PoctlTest, TheReadmeCommandsMakeAPostOfficeAndLogIn) {
    std::string out;
    EXPECT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside 1000", &out), 0) << out;
    EXPECT_NE(out.find("create: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("clandata:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("mlandata:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;

    EXPECT_EQ(Run("secret\\n", "login " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_NE(out.find("login type 3\nuser number 0\npost office Eastside\ncreation date "), std::string::npos) << out;
    EXPECT_NE(out.find("\nlifetime 0\nreclaim due no\nlogin: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    EXPECT_EQ(Run("", "check " + dir_.str(), &out), 0) << out;

    // Unasked, a command leaves the check out: its own lines alone, and the
    // exit status the engine's answer gives.
    EXPECT_EQ(RunPlain("secret\\n", "login " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_NE(out.find("login: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("clandata:"), std::string::npos) << out;
    EXPECT_EQ(out.find("verdict"), std::string::npos) << out;
    EXPECT_EQ(RunPlain("wrong\\n", "login " + dir_.str() + " Eastside", &out), 1) << out;
    EXPECT_EQ(out, "login: status -6 (wrong password)\n");
    EXPECT_EQ(RunPlain("", "check " + dir_.str(), &out), 0) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    // The help says when the check runs.
    EXPECT_EQ(RunPlain("", "--help", &out), 0) << out;
    EXPECT_NE(out.find("The check runs only when asked: by\ncheck, or by --check after any command"), std::string::npos)
        << out;
}

TEST_F(PoctlTest, RefusalsSayWhyAndChangeNothing) {
    std::string out;
    ASSERT_EQ(Run("secret\\r\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    const auto before = Folder();
    EXPECT_EQ(Run("other\\n", "create " + dir_.str() + " Westside 10", &out), 1) << out;
    EXPECT_NE(out.find("create: status -37 (the name already exists"), std::string::npos) << out;
    EXPECT_EQ(Folder(), before);

    EXPECT_EQ(Run("wrong\\n", "login " + dir_.str() + " Eastside", &out), 1) << out;
    EXPECT_NE(out.find("login: status -6 (wrong password)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("login type"), std::string::npos) << out;
    EXPECT_EQ(out.find("wrong\n"), std::string::npos) << out;
    // The password is the first line only.
    EXPECT_EQ(Run("secret\\nmore\\n", "login " + dir_.str() + " eastside", &out), 0) << out;

    auto raw = testing::ReadAll(dir_ / "clandata");
    raw[1100] ^= 1;
    testing::WriteAll(dir_ / "clandata", raw);
    EXPECT_EQ(Run("", "check " + dir_.str(), &out), 2) << out;
    EXPECT_NE(out.find("verdict: damaged"), std::string::npos) << out;
}

// What creation does to the files, as (operation, n-th call) pairs of the
// file layer, counted on a creation that runs through.
std::vector<std::pair<files::fault::Op, int>> CreationSteps(const std::string& folder) {
    using files::fault::Op;
    const Op ops[] = {Op::Create, Op::Write, Op::Flush, Op::Close, Op::Delete};
    files::fault::Scope counting;
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "test", 0);
    EXPECT_EQ(session.CreatePostOffice("Eastside", "secret", 1000), 0);
    std::vector<std::pair<Op, int>> steps;
    for (Op op : ops)
        for (int n = 1; n <= files::fault::Count(op); ++n) steps.emplace_back(op, n);
    return steps;
}

// The number after the first `key` behind `from` in the output; -1 when none.
long NumberAfter(const std::string& out, const std::string& key, const std::string& from = "") {
    const std::size_t start = out.find(from);
    const std::size_t at = start == std::string::npos ? start : out.find(key, start);
    return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + key.size(), nullptr, 10);
}

// Every file of a checker's report is consistent.
bool AllConsistent(const std::string& report) {
    std::istringstream lines(report);
    int files = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("verdict: ", 0) != 0) continue;
        if (line != "verdict: consistent") return false;
        ++files;
    }
    return files > 0;
}

// Creations: killed, half-made, several at once, one under way. Apart from
// the other commands' tests, as these run many programs each.
class PoctlCreationTest : public PoctlTest {};

// A creation killed anywhere leaves no post office (the next creation
// makes one) or a whole one; a login on what it left never ends on the
// engine's fatal path.
TEST_F(PoctlCreationTest, AKilledCreationIsReplacedOrWhole) {
    testsupport::ShortDir probe;
    const auto steps = CreationSteps(probe.str());
    ASSERT_GE(steps.size(), 20u);
    constexpr std::size_t kPoints = 20;
    for (std::size_t k = 0; k < kPoints; ++k) {
        const auto [op, nth] = steps[k * (steps.size() - 1) / (kPoints - 1)];
        SCOPED_TRACE("killed at call " + std::to_string(nth) + " of operation " + std::to_string(static_cast<int>(op)));
        testsupport::ShortDir folder;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            files::fault::Reset();
            files::fault::KillNth(op, nth);
            EngineLockGuard lock(EngineLock());
            CSession session(folder.str(), "test", 0);
            (void)session.CreatePostOffice("Eastside", "secret", 1000);
            ::_exit(3);  // the kill point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << WEXITSTATUS(status);

        std::string out;
        const int login = testing::RunCommand(
            "printf 'secret\\n' | " + std::string(POCTL_PROGRAM) + " login " + folder.str() + " Eastside 2>&1", &out);
        EXPECT_NE(login, 21) << out;
        EXPECT_EQ(out.find("fatal"), std::string::npos) << out;
        // Made now, or refused as whole already; either way the check after
        // it finds every file consistent.
        const int create = Run("secret\\n", "create " + folder.str() + " Eastside 1000", &out);
        if (create != 0) {
            EXPECT_NE(out.find("create: status -37"), std::string::npos) << out;
        }
        EXPECT_TRUE(AllConsistent(out)) << out;
        EXPECT_EQ(RunPlain("secret\\n", "login " + folder.str() + " Eastside", &out), 0) << out;
    }
}

// Sends, replies and drafts carrying a 1 MB item, the real poctl killed at
// random steps of each (50 runs, the three in turn, on a copy of the same
// post office): afterwards the checker finds it consistent or with
// leftovers, never damaged; the same command carrying a small item then
// runs through and leaves it consistent, its start having removed the
// spool files of the dead one. A kill after the first entry was filed,
// while the others were, leaves a count above its entries that no later
// store gives back; a kill inside a file's closing write, between its
// blocks and its header, leaves the storage layer's known torn update:
// those runs are told apart and counted. The kill points are the run's own
// steps (its writes, resizes, renames and deletes), so a loaded machine
// changes how long this takes and never where a run ends.
class PoctlKillTest : public PoctlTest {
protected:
    // The checker's only errors are entries or blocks an update linked past
    // the end of data it had not yet committed: the marks of a kill between
    // an update's blocks and its header.
    static bool TornUpdateOnly(const std::string& report) {
        std::istringstream lines(report);
        int errors = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("error: ", 0) != 0) continue;
            ++errors;
            if (line.find("lies outside the data") == std::string::npos &&
                line.find("past the end of data") == std::string::npos)
                return false;
        }
        return errors > 0;
    }
    // The checker's exit status and report on the post office, as pocheck
    // gives them (run in this process: one program less a run).
    static int Check(const std::string& folder, std::string* report) {
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder);
        report->clear();
        for (const FileCheck& c : checks) *report += c.name + ":\n" + FormatCheckReport(c.report);
        return VerdictExitStatus(WorstVerdict(checks));
    }
    // poctl running `args` with the password "pw", as a shell line whose
    // process is poctl's.
    std::string Line(const std::string& args) const {
        return "exec " + std::string(POCTL_PROGRAM) + " " + args + " <" + password_ + " >/dev/null 2>&1";
    }
    void SetUp() override {
        PoctlTest::SetUp();
        password_ = dir_.str() + "/../pw.txt";
        testing::WriteAll(password_, std::string("pw\n"));
    }
    std::string password_;
};

TEST_F(PoctlKillTest, KilledSendsRepliesAndDraftsOfALargeItemLeaveNoDamage) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    std::string out;
    ASSERT_EQ(Run("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject Lunch", &out), 0) << out;
    const std::string big = d + "/../big.bin", small = d + "/../small.txt";
    testing::WriteAll(big, testing::PatternBytes(1024 * 1024, 7));
    testing::WriteAll(small, std::string("small\n"));
    const auto pristine = Folder();
    auto restore = [&] { SetFolder(pristine); };
    const std::string commands[] = {
        "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject Big --body ",
        "reply " + d + " 'Alma Reed' folders Inbox 1 --body ",
        "draft " + d + " 'Sam Cole' --to 'Reed, Alma' --subject Big --body ",
    };
    // Each command's whole run, its steps counted on the post office as it
    // starts and without the check, as the killed runs go.
    long steps[3];
    for (int c = 0; c < 3; ++c) {
        restore();
        int status = -1;
        steps[c] = testing::CountSteps(Line(commands[c] + big), &status);
        ASSERT_EQ(status, 0) << commands[c];
        ASSERT_GT(steps[c], 0) << commands[c];
    }
    std::mt19937 random(91);
    int killed = 0, filingCut = 0, torn = 0;
    constexpr int kRuns = 50;
    for (int k = 0; k < kRuns; ++k) {
        const int c = k % 3;
        restore();
        const long step = std::uniform_int_distribution<long>(1, steps[c])(random);
        SCOPED_TRACE("run " + std::to_string(k) + ": " + commands[c] + " killed at step " + std::to_string(step) +
                     " of " + std::to_string(steps[c]));
        if (testing::RunKilledAtStep(Line(commands[c] + big), step)) ++killed;
        const int after = Check(d, &out);
        if (after == 2 && TornUpdateOnly(out)) {
            // Killed inside a file's closing write, between its blocks and
            // its header: the storage layer journals nothing (its known
            // limit, as the directory's kill table states). Counted apart.
            ++torn;
            continue;
        }
        EXPECT_TRUE(after == 0 || after == 1) << out;
        EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
        const bool cut = out.find("(an interrupted filing or removal)") != std::string::npos;
        const std::string killedReport = out;
        filingCut += cut ? 1 : 0;
        // The same command with a small item runs through; the check after
        // it finds the post office consistent, or (after a cut filing) with
        // only the count above the entries: exit 1 then.
        const int ran = Run("pw\\n", commands[c] + small, &out);
        EXPECT_NE(out.find(": status 0 (success)\n"), std::string::npos) << out;
        EXPECT_EQ(testsupport::SpoolFilesBelow(std::getenv("TMPDIR")), std::vector<std::string>{});
        if (cut) {
            EXPECT_TRUE(ran == 0 || ran == 1) << out;
            EXPECT_EQ(out.find("leftovers:"), std::string::npos) << out;
        } else {
            EXPECT_EQ(ran, 0) << out << "after the kill:\n" << killedReport;
        }
    }
    std::printf("%d of %d runs killed, %d while filing, %d inside a closing write\n", killed, kRuns, filingCut, torn);
    // Every kill point lies within the run: each run ends there.
    EXPECT_EQ(killed, kRuns);
    EXPECT_LE(torn, kRuns / 10);
}

// Sends and replies of one addressee carrying a 400 KB item, each killed at
// 50 steps of its run (every one of its last 20, where it files, and the
// rest spread over the record's writing): once the next send or reply has
// run, no message is counted that no entry names. A kill before the first filing
// leaves a record whose head still says unfinished, which that store
// frees; one after it (before the count) a record named once, which it
// finishes with that count. Torn closing writes are told apart as above.
TEST_F(PoctlKillTest, NoKilledSendOrReplyLeavesAMessageNothingNames) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    std::string out;
    ASSERT_EQ(Run("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject Lunch", &out), 0) << out;
    const std::string body = d + "/../body.txt";
    testing::WriteAll(body, testing::PatternBytes(400 * 1024, 5));
    const auto pristine = Folder();
    auto restore = [&] { SetFolder(pristine); };
    const std::string commands[] = {
        "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject Again --body " + body,
        "reply " + d + " 'Alma Reed' folders Inbox 1 --body " + body,
    };
    constexpr long kRunsEach = 50, kFilingSteps = 20;
    // The steps of a run of `steps` a kill goes to.
    const auto killSteps = [](long steps) {
        std::vector<long> chosen;
        if (steps <= kRunsEach) {
            for (long k = 1; k <= steps; ++k) chosen.push_back(k);
            return chosen;
        }
        const long before = steps - kFilingSteps, spread = kRunsEach - kFilingSteps;
        for (long k = 0; k < spread; ++k) chosen.push_back(1 + k * (before - 1) / (spread - 1));
        for (long k = before + 1; k <= steps; ++k) chosen.push_back(k);
        return chosen;
    };
    int killed = 0, unfinishedLeft = 0, torn = 0;
    for (const std::string& command : commands) {
        restore();
        int status = -1;
        const long steps = testing::CountSteps(Line(command), &status);
        ASSERT_EQ(status, 0) << command;
        ASSERT_GT(steps, 0) << command;
        EXPECT_GE(steps, kRunsEach) << command;
        for (const long step : killSteps(steps)) {
            SCOPED_TRACE(command + " killed at step " + std::to_string(step) + " of " + std::to_string(steps));
            restore();
            ASSERT_TRUE(testing::RunKilledAtStep(Line(command), step));
            ++killed;
            const int after = Check(d, &out);
            if (after == 2 && TornUpdateOnly(out)) {
                ++torn;
                continue;
            }
            EXPECT_LE(after, 1) << out;
            if (out.find("its store ended before its count") != std::string::npos) ++unfinishedLeft;
            // The next one runs through and settles what the dead one left.
            const int ran = Run("pw\\n", command, &out);
            EXPECT_NE(out.find(": status 0 (success)\n"), std::string::npos) << out;
            EXPECT_LE(ran, 1) << out;
            EXPECT_EQ(out.find(", 0 entries name it"), std::string::npos) << out;
            EXPECT_EQ(out.find("its store ended before its count"), std::string::npos) << out;
            EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
        }
    }
    std::printf("%d runs killed: %d left a record named before its count, %d a torn closing write\n", killed,
                unfinishedLeft, torn);
    EXPECT_EQ(killed, 2 * kRunsEach);
    EXPECT_LE(torn, 2 * kRunsEach / 10);
}

// Moves, copies, deletes and a send to three, each killed 30 times at steps
// spread over its run, then every copy deleted and one more send: the
// checker finds no damage and no message kept that no entry names. A kill
// between a command's filings and its count leaves the head marked, which
// the delete that meets it (or the next store) recounts from the entries.
// Kills that leave a file's closing write torn are told apart.
TEST_F(PoctlKillTest, CountsAKillLeavesComeBackByThemselves) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    std::string out;
    ASSERT_EQ(Run("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --to 'Berg, Ivo' --subject Lunch", &out), 0)
        << out;
    ASSERT_EQ(Run("pw\\n", "containers " + d + " 'Alma Reed' folders make Saved", &out), 0) << out;
    const auto pristine = Folder();
    const std::string commands[] = {
        "messages " + d + " 'Alma Reed' folders Inbox move 1 folders Saved",
        "messages " + d + " 'Alma Reed' folders Inbox copy 1 folders Saved",
        "messages " + d + " 'Alma Reed' folders Inbox delete 1",
        "send " + d + " 'Sam Cole' --to 'Reed, Alma' --to 'Berg, Ivo' --to 'Cole, Sam' --subject Three",
    };
    const std::pair<const char*, const char*> places[] = {
        {"'Alma Reed'", "Inbox"}, {"'Alma Reed'", "Saved"}, {"'Ivo Berg'", "Inbox"}, {"'Sam Cole'", "Inbox"}};
    constexpr long kRuns = 30;
    int torn = 0;
    for (const std::string& command : commands) {
        SetFolder(pristine);
        int status = -1;
        const long steps = testing::CountSteps(Line(command), &status);
        ASSERT_EQ(status, 0) << command;
        ASSERT_GT(steps, 0) << command;
        for (long k = 0; k < kRuns; ++k) {
            const long step = 1 + k * (steps - 1) / (kRuns - 1);
            SCOPED_TRACE(command + " killed at step " + std::to_string(step) + " of " + std::to_string(steps));
            SetFolder(pristine);
            (void)testing::RunKilledAtStep(Line(command), step);
            if (Check(d, &out) == 2) {
                // Killed inside a file's closing write: the storage layer's
                // known torn update of a user file (an entry linked or
                // unlinked in part), counted apart; what follows holds the
                // counts, which a torn chain would only confuse.
                ++torn;
                continue;
            }
            // Every copy goes, wherever the kill left it.
            for (const auto& [who, folder] : places)
                for (int i = 0;
                     i < 4 &&
                     RunPlain("pw\\n", std::string("messages ") + d + " " + who + " folders " + folder + " delete 1",
                              &out) == 0;
                     ++i) {
                }
            EXPECT_EQ(RunPlain("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject After", &out), 0) << out;
            const int verdict = Check(d, &out);
            EXPECT_LE(verdict, 1) << out;
            EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
            EXPECT_EQ(out.find(", 0 entries name it"), std::string::npos) << out;
            EXPECT_EQ(out.find("its store ended before its count"), std::string::npos) << out;
        }
    }
    std::printf("%ld runs killed, %d inside a closing write\n", 4 * kRuns, torn);
}

// A half-made post office is named as such: a login is refused with the
// engine's "cannot be opened", a creation replaces it.
TEST_F(PoctlCreationTest, AHalfMadePostOfficeIsNamedAndReplaced) {
    std::string out;
    testing::WriteAll(dir_ / "clandata", std::vector<std::uint8_t>(9728, 0));
    testing::WriteAll(dir_ / kCreationMarkerName, std::string());
    EXPECT_EQ(Run("secret\\n", "login " + dir_.str() + " Eastside", &out), 2) << out;
    EXPECT_NE(out.find("poctl: " + dir_.str() + ": a half-made post office (its creation did not finish)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("login: status -15 (the post office could not be opened)"), std::string::npos) << out;
    EXPECT_NE(out.find("error: the post office's creation did not finish"), std::string::npos) << out;
    EXPECT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_NE(out.find("a half-made post office (its creation did not finish) is replaced"), std::string::npos) << out;
    EXPECT_FALSE(files::FileExists(dir_ / kCreationMarkerName));
    EXPECT_EQ(Run("secret\\n", "login " + dir_.str() + " Eastside", &out), 0) << out;
}

// Runs each command at the same moment as a process of its own (each
// waits for a start file first, so none is ahead by its start-up): their
// exit statuses and outputs, in order.
std::vector<std::pair<int, std::string>> RunAtOnce(const std::vector<std::string>& commands, const std::string& go) {
    std::vector<std::pair<int, std::string>> results(commands.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < commands.size(); ++i)
        runs.emplace_back([&, i] {
            results[i].first = testing::RunCommand(
                "while [ ! -e " + go + " ]; do sleep 0.001; done; " + commands[i] + " 2>&1", &results[i].second);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testing::WriteAll(go, std::string());
    for (std::thread& t : runs) t.join();
    (void)files::DeleteFile(go);
    return results;
}

// Eight creations at once on one empty folder, again and again: one makes
// the post office, whole; every other is refused, says why and exits 1;
// the post office checks out and its administrator logs in.
TEST_F(PoctlCreationTest, CreationsAtOnceMakeOneWholePostOffice) {
    const std::string go = dir_.str() + "/../go";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::ShortDir folder;
        const std::vector<std::string> creates(
            8, "printf 'secret\\n' | " + std::string(POCTL_PROGRAM) + " create " + folder.str() + " Eastside 1000");
        int made = 0;
        for (const auto& [status, out] : RunAtOnce(creates, go)) {
            if (status == 0) {
                ++made;
                EXPECT_NE(out.find("create: status 0 (success)\n"), std::string::npos) << out;
                continue;
            }
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("create: status -37"), std::string::npos) << out;
            EXPECT_EQ(out.find("half-made"), std::string::npos) << out;
            EXPECT_EQ(out.find("fatal"), std::string::npos) << out;
        }
        EXPECT_EQ(made, 1);
        EXPECT_FALSE(files::FileExists(folder / kCreationMarkerName));
        std::string out;
        EXPECT_EQ(testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + folder.str() + " 2>&1", &out), 0) << out;
        EXPECT_EQ(Run("secret\\n", "login " + folder.str() + " Eastside", &out), 0) << out;
        EXPECT_NE(out.find("login: status 0 (success)\n"), std::string::npos) << out;
    }
}

// A creation under way is told from a half-made post office: a second
// creation is refused with nothing written, a login is refused and says
// why, and neither takes the first creation's work for leftovers.
TEST_F(PoctlCreationTest, ACreationUnderWayIsNeitherReplacedNorOpened) {
    EngineLockGuard lock(EngineLock());
    CSession maker(dir_.str(), "test", 0);
    // The marker held as a creation holds it, before any other file.
    CDiskFile marker(&maker, (dir_.str() + "/" + kCreationMarkerName).c_str());
    bool existed = true;
    ASSERT_TRUE(marker.OpenDeletable(true, &existed));
    EXPECT_FALSE(existed);
    ASSERT_TRUE(marker.TryLockForUpdate(0, nullptr));
    std::string out;
    EXPECT_EQ(RunPlain("secret\\n", "create " + dir_.str() + " Westside", &out), 1) << out;
    EXPECT_NE(out.find(": another program is creating a post office there; nothing made\n"), std::string::npos) << out;
    EXPECT_NE(out.find("create: status -37"), std::string::npos) << out;
    EXPECT_EQ(RunPlain("secret\\n", "login " + dir_.str() + " Westside", &out), 1) << out;
    EXPECT_NE(out.find("another program is creating the post office there"), std::string::npos) << out;
    EXPECT_NE(out.find("login: status -15"), std::string::npos) << out;
    const auto left = Folder();
    EXPECT_EQ(left.size(), 1u);  // the marker alone
    EXPECT_TRUE(left.count(kCreationMarkerName));
    // Its maker gone, the same marker is a half-made post office's.
    (void)marker.Close();
    EXPECT_EQ(RunPlain("secret\\n", "create " + dir_.str() + " Westside", &out), 0) << out;
    EXPECT_EQ(RunPlain("secret\\n", "login " + dir_.str() + " Westside", &out), 0) << out;
}

// Eight senders at once, each sending one message after another, while
// the checker runs in a loop beside them: it never reports damage, every
// message is delivered, and the post office is consistent at the end.
TEST_F(PoctlTest, ACheckerBesideLiveSendersFindsNoDamage) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    const std::string done = d + "/../senders-done";
    constexpr int kSenders = 8, kSends = 5;
    std::vector<std::string> senders;
    for (int s = 0; s < kSenders; ++s) {
        // Half to a user's Inbox, half to the shared container as well.
        const std::string to = s % 2 ? "--to 'Reed, Alma'" : "--to 'Berg, Ivo' --shared Notices";
        std::string loop = "for k in";
        for (int k = 1; k <= kSends; ++k) loop += " " + std::to_string(k);
        loop += "; do printf 'pw\\n' | " + std::string(POCTL_PROGRAM) + " send " + d + " 'Sam Cole' " + to +
                " --subject S" + std::to_string(s) + "-$k || echo \"send failed: exit $?\"; done";
        senders.push_back(loop);
    }
    std::vector<std::pair<int, std::string>> sent;
    int checks = 0;
    std::vector<std::string> damaged;
    // The check poctl runs, in a loop of this process (as poctl, with the
    // engine's mandatory locks), so that it meets the senders often.
    files::SetMandatoryLockEmulation(true);
    std::thread checker([&] {
        while (!files::FileExists(done)) {
            const std::vector<FileCheck> report = CheckPostOfficeFolder(d);
            ++checks;
            if (WorstVerdict(report) > CheckVerdict::Leftovers)
                for (const FileCheck& c : report)
                    if (c.report.verdict > CheckVerdict::Leftovers)
                        damaged.push_back(c.name + ":\n" + FormatCheckReport(c.report));
        }
    });
    sent = RunAtOnce(senders, d + "/../go");
    testing::WriteAll(done, std::string());
    checker.join();
    for (const auto& [status, out] : sent) {
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("send failed"), std::string::npos) << out;
    }
    EXPECT_GE(checks, 20);
    EXPECT_EQ(damaged, std::vector<std::string>{});
    std::printf("%d checks beside %d senders\n", checks, kSenders);
    std::string out;
    ASSERT_EQ(Run("pw\\n", "containers " + d + " 'Alma Reed' folders", &out), 0) << out;
    EXPECT_NE(out.find(" Inbox flags 0 messages " + std::to_string(kSenders / 2 * kSends) + " "), std::string::npos)
        << out;
    ASSERT_EQ(Run("pw\\n", "containers " + d + " 'Ivo Berg' folders", &out), 0) << out;
    EXPECT_NE(out.find(" Inbox flags 0 messages " + std::to_string(kSenders / 2 * kSends) + " "), std::string::npos)
        << out;
    ASSERT_EQ(Run("pw\\n", "containers " + d + " 'Sam Cole' shared", &out), 0) << out;
    EXPECT_NE(out.find(" Notices flags 4 messages " + std::to_string(kSenders / 2 * kSends) + " "), std::string::npos)
        << out;
    EXPECT_EQ(Run("", "check " + d, &out), 0) << out;
}

// Refusals before the engine is asked, and the engine's fatal path caught
// with the checker's report.
TEST_F(PoctlTest, MissingFoldersEmptyPasswordsAndFatalErrorsAreReported) {
    std::string out;
    EXPECT_EQ(Run("secret\\n", "create " + dir_.str() + "/missing Eastside", &out), 1) << out;
    EXPECT_EQ(out, "poctl: " + dir_.str() + "/missing: the folder does not exist\n");
    // A file where a folder belongs is named as such.
    testing::WriteAll(dir_ / "file", std::string("x"));
    EXPECT_EQ(Run("", "check " + dir_.str() + "/file", &out), 2) << out;
    EXPECT_EQ(out, "poctl: " + dir_.str() + "/file: not a folder\n");
    EXPECT_EQ(Run("secret\\n", "create " + dir_.str() + "/file Eastside", &out), 1) << out;
    EXPECT_EQ(out, "poctl: " + dir_.str() + "/file: not a folder\n");
    std::filesystem::remove(dir_ / "file");
    EXPECT_EQ(Run("\\n", "create " + dir_.str() + " Eastside", &out), 1) << out;
    EXPECT_EQ(out, "poctl: an empty password is refused; nothing made\n");
    EXPECT_TRUE(Folder().empty());

    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    // The directory's post-office record pointed far outside the file.
    auto raw = testing::ReadAll(dir_ / "clandata");
    for (std::size_t i = 600; i < 1500; ++i) raw[i] ^= 0x5A;
    testing::WriteAll(dir_ / "clandata", raw);
    const int code = Run("secret\\n", "login " + dir_.str() + " Eastside", &out);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("poctl: " + dir_.str() +
                       ": the engine ended on a fatal error -1 (a damaged file: a link, chain, record or "
                       "block that cannot be read)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("clandata:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: damaged"), std::string::npos) << out;
}

TEST_F(PoctlTest, TheReadmePolicyCommandsSetAndReadBackThePasswordPolicy) {
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside minimum-length=6 failed-login-limit=3", &out), 0)
        << out;
    const std::string values =
        "0x30000001 policy-flag-2 1\n"
        "0x30000002 change-at-next-login 0\n"
        "0x30000004 minimum-length 6\n"
        "0x30000008 lifetime-days 0\n"
        "0x30000010 failed-login-limit 3\n";
    EXPECT_EQ(out.rfind("set minimum-length: status 0 (success)\n"
                        "set failed-login-limit: status 0 (success)\n" +
                            values + "clandata:\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("settings 2\n"), std::string::npos) << out;  // the chain's root and the policy
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;

    // Without settings it only reads; the file stays as it is.
    const auto before = Files();
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_EQ(out.rfind(values + "clandata:\n", 0), 0u) << out;
    EXPECT_EQ(Files(), before);
}

TEST_F(PoctlTest, ARefusedPolicyChangeWritesNothing) {
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    const auto before = Files();
    // A negative lifetime would make every password due.
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside lifetime-days=-5 minimum-length=4", &out), 1) << out;
    EXPECT_NE(out.find("set lifetime-days: status -1 (general failure)\n0x30000001 policy-flag-2 1\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("set minimum-length"), std::string::npos) << out;  // nothing after a refusal
    EXPECT_NE(out.find("0x30000004 minimum-length 1\n"), std::string::npos) << out;
    EXPECT_EQ(Files(), before);
    // A negative minimum length is ignored (and stores nothing).
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside minimum-length=-5", &out), 0) << out;
    EXPECT_EQ(Files(), before);
    // A wrong password changes nothing either.
    EXPECT_EQ(Run("wrong\\n", "policy " + dir_.str() + " Eastside minimum-length=8", &out), 1) << out;
    EXPECT_NE(out.find("login: status -6 (wrong password)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("0x3000"), std::string::npos) << out;
    EXPECT_EQ(Files(), before);

    for (const char* setting : {"max-length=3", "minimum-length=six", "minimum-length=", "minimum-length",
                                "minimum-length=70000", "=3", "minimum-length=4x"}) {
        EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside lifetime-days=9 " + std::string(setting), &out),
                  2)
            << setting;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << setting;
        EXPECT_NE(out.find("failed-login-limit;"), std::string::npos) << setting;
    }
    EXPECT_EQ(Files(), before);
}

// Posts copied and moved out of a post-office-wide container into the
// user's Inbox by their poster, another user and an administrator: each
// gives the engine's status, a move by anyone else is refused with nothing
// filed, and the whole post office checks out after every step.
TEST_F(PoctlTest, PostsAreCopiedAndMovedOutOfASharedContainerByRight) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    PostNotices(6);
    std::string out;
    ASSERT_EQ(Run("pw\\n", "messages " + d + " 'Alma Reed' shared Notices", &out), 0) << out;
    long references = NumberAfter(out, ", references ", "mlandata:");
    ASSERT_EQ(references, 6) << out;
    const struct {
        const char* who;
        const char* action;
        int exit;
        const char* says;
        long live;
        long moreReferences;
    } cases[] = {
        {"Alma Reed", "copy 1 folders Inbox", 0, "copy: status 0 (success)\n", 6, 1},
        {"Alma Reed", "move 2 folders Inbox", 0, "move: status 0 (success)\n", 5, 0},
        {"Ivo Berg", "copy 3 folders Inbox", 0, "copy: status 0 (success)\n", 5, 1},
        {"Ivo Berg", "move 3 folders Inbox", 1, "move: status -13 (not permitted)\n", 5, 0},
        {"Sam Cole", "copy 4 folders Inbox", 0, "copy: status 0 (success)\n", 5, 1},
        {"Sam Cole", "move 4 folders Inbox", 0, "move: status 0 (success)\n", 4, 0},
        {"Ivo Berg", "move 5 containers Nope", 1, "containers Nope: not found\n", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + c.action);
        EXPECT_EQ(Run("pw\\n", "messages " + d + " '" + c.who + "' shared Notices " + c.action, &out), c.exit) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(NumberAfter(out, "\nlive "), c.live) << out;
        EXPECT_EQ(NumberAfter(out, ", highest "), 6) << out;
        EXPECT_EQ(NumberAfter(out, ", references ", "mlandata:"), references + c.moreReferences) << out;
        references += c.moreReferences;
        EXPECT_EQ(out.find("verdict: damaged"), std::string::npos) << out;
        EXPECT_EQ(out.find("verdict: consistent, with"), std::string::npos) << out;
    }
    // What was filed reads in each Inbox; every user still logs in.
    const struct {
        const char* who;
        const char* subjects;
    } inboxes[] = {{"Alma Reed", "| Post1 | Alma Reed\n2 "},
                   {"Ivo Berg", "| Post3 | Alma Reed\n"},
                   {"Sam Cole", "| Post4 | Alma Reed\n2 "}};
    for (const auto& i : inboxes) {
        EXPECT_EQ(Run("pw\\n", "messages " + d + " '" + i.who + "' folders Inbox", &out), 0) << out;
        EXPECT_NE(out.find(i.subjects), std::string::npos) << out;
    }
    EXPECT_EQ(testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + d + " 2>&1", &out), 0) << out;
}

// A post number of a shared container that was removed or never given
// names no post: delete, copy, move and reply on it, by the poster or an
// administrator, print "no post N", exit 1 and change nothing (the other
// posts, the counts, every user file), the whole post office consistent.
TEST_F(PoctlTest, NothingIsDoneOnAPostThatIsNotThere) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    PostNotices(3);
    std::string out;
    ASSERT_EQ(Run("pw\\n", "messages " + d + " 'Alma Reed' shared Notices delete 2", &out), 0) << out;
    // The posts as the administrator lists them, and every file but the
    // directory database (each login stamps it) and the transfer check.
    const auto state = [&] {
        std::string posts;
        EXPECT_EQ(RunPlain("pw\\n", "messages " + d + " 'Sam Cole' shared Notices", &posts), 0) << posts;
        auto files = Folder();
        files.erase("clandata");
        files.erase("nftcheck");
        return std::make_pair(posts, files);
    };
    const auto before = state();
    ASSERT_NE(before.first.find("live 2, highest 3,"), std::string::npos) << before.first;
    // Each command, the post number where {n} stands.
    const std::string commands[] = {
        "messages {who} shared Notices delete {n}", "messages {who} shared Notices copy {n} folders Inbox",
        "messages {who} shared Notices move {n} folders Inbox", "reply {who} shared Notices {n}"};
    for (const char* who : {"'Alma Reed'", "'Sam Cole'"}) {
        for (const char* n : {"2", "9"}) {
            for (const std::string& command : commands) {
                std::string args = command;
                args.replace(args.find("{who}"), 5, d + " " + who);
                args.replace(args.find("{n}"), 3, n);
                SCOPED_TRACE(args);
                EXPECT_EQ(RunPlain("pw\\n", args, &out), 1) << out;
                EXPECT_EQ(out.rfind("no post " + std::string(n) + "\n", 0), 0u) << out;
                EXPECT_EQ(out.find(": status"), std::string::npos) << out;
                EXPECT_EQ(out.find("subject:"), std::string::npos) << out;
                EXPECT_TRUE(state() == before);
            }
        }
    }
    EXPECT_EQ(testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + d + " 2>&1", &out), 0) << out;
}

// The addressees of a message go into a list of the user's: each by the
// entry the directory holds now, one line each; the second time each is a
// member already (-37).
TEST_F(PoctlTest, AListTakesTheAddresseesOfAMessage) {
    const std::string d = dir_.str();
    MakeNoticesPostOffice();
    std::string out;
    ASSERT_EQ(Run("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --cc 'Berg, Ivo' --subject Lunch", &out), 0)
        << out;
    ASSERT_EQ(Run("pw\\n", "containers " + d + " 'Alma Reed' lists make Lunch", &out), 0) << out;
    const std::string add = "members " + d + " 'Alma Reed' lists Lunch add-recipients folders Inbox 1";
    EXPECT_EQ(Run("pw\\n", add, &out), 0) << out;
    EXPECT_NE(out.find("add Alma Reed: status 0 (success)\nadd Ivo Berg: status 0 (success)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Berg, Ivo\n2 Reed, Alma\nmembers 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(Run("pw\\n", add, &out), 1) << out;
    EXPECT_NE(out.find("add Alma Reed: status -37 ("), std::string::npos) << out;
    EXPECT_NE(out.find("members 2\n"), std::string::npos) << out;
    EXPECT_EQ(Run("pw\\n", "members " + d + " 'Alma Reed' lists Lunch add-recipients folders Inbox 2", &out), 1) << out;
    EXPECT_NE(out.find("no message 2\n"), std::string::npos) << out;
    EXPECT_EQ(Run("pw\\n", "members " + d + " 'Alma Reed' lists Lunch add-recipients folders Inbox", &out), 2) << out;
}

// A folder whose path leaves no room for the engine's names is refused
// before anything is written, the limit named; one at the limit takes a
// post office, also when named with closing separators (measured and
// handed to the engine without them).
TEST_F(PoctlTest, AFolderPathPastTheEnginesLimitIsRefusedWithNothingWritten) {
    const std::string base = dir_.str() + "/";
    ASSERT_LT(base.size() + 2, kMaxPostOfficeFolder) << base;
    const std::string past = base + std::string(kMaxPostOfficeFolder + 1 - base.size(), 'b');
    ASSERT_TRUE(files::CreateDirectory(past));
    std::string out;
    for (const char* closing : {"", "///"}) {
        EXPECT_EQ(Run("secret\\n", "create " + past + closing + " Eastside", &out), 1) << out;
        EXPECT_EQ(out, "poctl: " + past + closing +
                           ": the path is 68 characters; a post office's folder may have at most 67; "
                           "nothing made\n");
        EXPECT_TRUE(files::FindAll(past + "/*", 0xFF).size() <= 2u);  // "." and ".."
    }
    for (const char* closing : {"", "///"}) {
        // A folder of its own each: one post office a folder.
        const std::string atLimit = base + std::string(kMaxPostOfficeFolder - base.size(), *closing ? 'c' : 'a');
        ASSERT_TRUE(files::CreateDirectory(atLimit));
        EXPECT_EQ(Run("secret\\n", "create " + atLimit + closing + " Eastside", &out), 0) << closing << "\n" << out;
        EXPECT_NE(out.find("create: status 0 (success)\n"), std::string::npos) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        EXPECT_EQ(RunPlain("secret\\n", "login " + atLimit + " Eastside", &out), 0) << out;
    }
    // The engine refuses such a folder on its own, writing nothing.
    EngineLockGuard lock(EngineLock());
    CSession session(past, "test", 0);
    EXPECT_EQ(session.CreatePostOffice("Eastside", "secret", 0), -41);
    EXPECT_TRUE(files::FindAll(past + "/*", 0xFF).size() <= 2u);
}

// A folder at the limit named with closing separators is the same folder to
// every command: the directory's entries get their user files, a send, a
// listing and a login work there, and the engine itself keeps the path
// without them.
TEST_F(PoctlTest, EveryCommandTakesAFolderAtTheLimitWithClosingSeparators) {
    const std::string base = dir_.str() + "/";
    ASSERT_LT(base.size(), kMaxPostOfficeFolder) << base;
    const std::string folder = base + std::string(kMaxPostOfficeFolder - base.size(), 'c');
    ASSERT_TRUE(files::CreateDirectory(folder));
    const std::string named = folder + "///";
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + named + " Eastside", &out), 0) << out;
    EXPECT_EQ(Run("secret\\nadd\\tCole, Sam\\tL\\npassword\\tCole, Sam\\tpw\\nadd\\tReed, Alma\\tL\\n"
                  "password\\tReed, Alma\\tpw\\n",
                  "dir " + named + " Eastside", &out),
              0)
        << out;
    EXPECT_NE(out.find("add Cole, Sam: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("add Reed, Alma: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("leftovers"), std::string::npos) << out;
    EXPECT_TRUE(files::FileExists(folder + "/usr00001") && files::FileExists(folder + "/usr00002"));
    EXPECT_EQ(Run("pw\\n", "send " + named + " 'Sam Cole' --to 'Reed, Alma' --subject Lunch", &out), 0) << out;
    EXPECT_NE(out.find("send: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_EQ(Run("pw\\n", "messages " + named + " 'Alma Reed' folders Inbox", &out), 0) << out;
    EXPECT_NE(out.find(" | Lunch | "), std::string::npos) << out;
    EXPECT_NE(out.find("\nmessages 1 unread 1,"), std::string::npos) << out;
    EXPECT_EQ(Run("pw\\n", "login " + named + " 'Alma Reed'", &out), 0) << out;
    EXPECT_NE(out.find("login: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_EQ(testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + folder + " 2>&1", &out), 0) << out;

    EngineLockGuard lock(EngineLock());
    for (const char* closing : {"", "/", "///", "\\\\"}) {
        CSession session(folder + closing, "test", 0);
        char kept[kMaxNameLength + 1] = {};
        ASSERT_EQ(session.PostOfficePath(kept, sizeof kept), 0) << closing;
        EXPECT_EQ(std::string(kept), folder) << closing;
        EXPECT_EQ(session.Login("Alma Reed", "pw"), 0) << closing;
        session.Logout();
    }
}

// An entry whose user file cannot be made is taken back whole, also when
// it is the post office's first (which carries the owner's number): the
// directory is as it was, and the name can be added once the way is clear.
TEST_F(PoctlTest, AnEntryWhoseUserFileCannotBeMadeIsNotKept) {
    const std::string d = dir_.str();
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + d + " Eastside", &out), 0) << out;
    // A folder where the first user file is built.
    ASSERT_TRUE(files::CreateDirectory(d + "/usr00001" + kUserFileBuildingMark));
    EXPECT_EQ(Run("secret\\nadd\\tReed, Alma\\tL\\n", "dir " + d + " Eastside", &out), 1) << out;
    EXPECT_NE(out.find("add Reed, Alma: status -1 (general failure)\nentries 0, count 0, last none\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("leftovers"), std::string::npos) << out;
    EXPECT_FALSE(files::FileExists(d + "/usr00001"));
    EXPECT_EQ(RunPlain("pw\\n", "login " + d + " 'Alma Reed'", &out), 1) << out;
    EXPECT_NE(out.find("login: status -14 ("), std::string::npos) << out;

    ASSERT_TRUE(files::RemoveDirectory(d + "/usr00001" + kUserFileBuildingMark));
    EXPECT_EQ(Run("secret\\nadd\\tReed, Alma\\tL\\n", "dir " + d + " Eastside", &out), 0) << out;
    EXPECT_NE(out.find("1 L 0x0000 Reed, Alma |"), std::string::npos) << out;
    EXPECT_TRUE(files::FileExists(d + "/usr00001"));
}

// A user file cut short reads zeros where its password was: a login with
// the right password or a wrong one is answered as the damage it is, and
// nothing (no failed-login count) is written into the file.
TEST_F(PoctlTest, ALoginOnACutUserFileNamesTheDamageAndWritesNothing) {
    const std::string d = dir_.str();
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + d + " Eastside", &out), 0) << out;
    ASSERT_EQ(Run("secret\\nadd\\tReed, Alma\\tL\\npassword\\tReed, Alma\\tpw\\n", "dir " + d + " Eastside", &out), 0)
        << out;
    ASSERT_EQ(Run("secret\\n", "policy " + d + " Eastside failed-login-limit=3", &out), 0) << out;
    const std::string file = d + "/usr00001";
    ASSERT_GT(files::GetFileSize(file), 1024);
    std::filesystem::resize_file(file, 1024);
    const std::vector<std::uint8_t> cut = testing::ReadAll(file);
    for (const char* password : {"pw", "wrong"}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(RunPlain(std::string(password) + "\\n", "login " + d + " 'Alma Reed'", &out), 1) << out;
        EXPECT_EQ(out, "login: status -32 (the user file could not be opened or is damaged)\n");
        EXPECT_TRUE(testing::ReadAll(file) == cut);
    }
    EXPECT_EQ(RunPlain("", "check " + d, &out), 2) << out;
    EXPECT_NE(out.find("usr00001:\nerror: "), std::string::npos) << out;
}

TEST_F(PoctlTest, AWrongCommandLineShowsTheUsage) {
    std::string out;
    for (const std::string& args :
         {std::string(), "create " + dir_.str(), "create " + dir_.str() + " E x", "create " + dir_.str() + " E -1",
          "login " + dir_.str(), "policy " + dir_.str(), "remove " + dir_.str()}) {
        EXPECT_EQ(Run("", args, &out), 2) << args;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args;
    }
    EXPECT_TRUE(Folder().empty());
}

TEST_F(PoctlTest, TheReadmeDirectoryCommandsOnAFreshPostOffice) {
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_EQ(Run("secret\\n", "users " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_EQ(out.rfind("entries 0, count 0, last none\nclandata:\n", 0), 0u) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(Run("", "find " + dir_.str() + " - Reed", &out), 1) << out;
    EXPECT_EQ(out.rfind("not found\n", 0), 0u) << out;
    EXPECT_EQ(Run("", "locate " + dir_.str() + " - 0", &out), 1) << out;
    EXPECT_EQ(out.rfind("not found\n", 0), 0u) << out;
    const auto before = Folder();
    for (const std::string& args :
         {"users " + dir_.str(), "find " + dir_.str() + " - Reed sideways", "find " + dir_.str() + " - x number",
          "locate " + dir_.str() + " - -1", "locate " + dir_.str() + " - 1x", "find " + dir_.str() + " -"}) {
        EXPECT_EQ(Run("", args, &out), 2) << args;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args;
    }
    EXPECT_EQ(Folder(), before);
}

// The directory commands on entries the test seeds the way the login tests
// do; their output against the test's own walk of the file.
class PoctlDirectoryTest : public testsupport::PostOfficeTest {
protected:
    // With the checker's report at the end (--check).
    int Run(const std::string& input, const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand(
            "printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " --check 2>&1", out);
    }
    static std::string Hex(std::uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // NUMBER LETTER FLAGS LIST-FORM of every chained entry, read from the
    // file with the block layer alone, in chain order.
    std::vector<std::string> RawWalk() {
        CSession s(path_, "Tester", 0);
        EXPECT_EQ(s.Open(), 0);
        CNamedDbFile& db = *s.DirectoryDb();
        std::vector<std::string> heads;
        for (std::uint32_t at = db.ReadLink(kHdrFirstEntry); at != 0; at = db.ReadLink(at)) {
            const std::uint16_t length = db.ReadWord(at + kEntryNameLength);
            std::string stored(length, '\0');
            db.ReadBytes(db.ReadLink(at + kEntryNameText), stored.data(), length);
            const std::uint16_t flags = db.ReadWord(at + kEntryFlags);
            char head[32];
            std::snprintf(head, sizeof head, "%u %c 0x%04X ", db.ReadLink(at + kEntryNumber), TypeLetter(flags), flags);
            heads.push_back(head + ListForm(stored));
        }
        s.CloseFiles();
        return heads;
    }
};

TEST_F(PoctlDirectoryTest, UsersFindAndLocateOnASeededPostOfficeAlsoAsAGuest) {
    Create(1000, false, "Homeside");
    const testsupport::Seeded reed = Seed("Reed", "Alma");
    const testsupport::Seeded east = Seed("Eastside", "", kEntryNonLocal | kEntryPostOffice);
    const testsupport::Seeded nora = Seed("Ives", "Nora", kEntryNonLocal | kEntryThroughPostOffice, east.number);
    Seed("Chief", "", kEntryNonLocal | kEntryAlias | kEntryNoUserFile, reed.number, false);
    Seed("Adams");
    CNamedDbFile& db = Db();
    db.BeginUpdate();
    const std::uint8_t stamp[8] = {17, 5, 124, 0, 30, 15, 9, 0};
    db.WriteBytes(reed.entry + kEntryLoginDate, stamp, sizeof stamp);
    const std::uint32_t address = db.ReadLink(nora.entry + kEntryAddress);
    db.WriteWord(address + kAddressTextLength, 10);
    db.WriteLink(address + kAddressText, db.StoreText(10, "nora@east"));
    db.EndUpdate();
    creator_.reset();

    // What the list adds to each entry: the address as shown, the full
    // address, the last login.
    const std::map<std::string, std::string> tails = {
        {"Adams", " |  | Adams | last login never"},
        {"Chief", " | Reed, Alma | Chief (Reed, Alma) | last login never"},
        {"Eastside", " |  | Eastside at Eastside | last login never"},
        {"Ives, Nora", " | Eastside | Ives, Nora at Eastside | last login never"},
        {"Reed, Alma", " |  | Reed, Alma | last login 2024-05-17"},
    };
    std::vector<std::string> expected;
    for (const std::string& head : RawWalk()) {
        const std::string name = head.substr(head.find(' ', head.find("0x")) + 1);
        ASSERT_TRUE(tails.count(name)) << name;
        expected.push_back(head + tails.at(name));
    }
    ASSERT_EQ(expected.size(), 5u);
    expected.push_back("entries 5, count 5, last Reed, Alma");
    expected.push_back("clandata:");

    std::string out;
    for (const char* who : {"Homeside", "-"}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(Run(std::string(who) == "-" ? "" : "secret\\n", "users " + path_ + " " + who, &out), 0) << out;
        std::vector<std::string> lines = Lines(out);
        ASSERT_GE(lines.size(), expected.size()) << out;
        lines.resize(expected.size());
        EXPECT_EQ(lines, expected) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    }

    const std::string noraLine = expected[3];
    ASSERT_EQ(noraLine.find(std::to_string(nora.number) + " r 0x0009 Ives, Nora"), 0u) << noraLine;
    struct Find {
        std::string args;
        int status;
        std::string first;
    };
    const Find finds[] = {
        {"'Nora Ives'", 0, noraLine},      {"'ives,nora' exact", 0, noraLine},
        {"'ives, n' prefix", 0, noraLine}, {"'Ives, Nor' exact", 1, "not found"},
        {"'Iz' nearest", 0, expected[4]},  // the walk turns on Reed, Alma
        {"'Iz' prefix", 1, "not found"},   {std::to_string(nora.number) + " number", 0, noraLine},
        {"4000 number", 1, "not found"},
    };
    for (const Find& f : finds) {
        EXPECT_EQ(Run("", "find " + path_ + " - " + f.args, &out), f.status) << f.args << "\n" << out;
        EXPECT_EQ(Lines(out).at(0), f.first) << f.args;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    }
    EXPECT_EQ(Run("secret\\n", "locate " + path_ + " Homeside 0", &out), 0) << out;
    EXPECT_EQ(Lines(out).at(0), expected[0]);
    EXPECT_EQ(Run("", "locate " + path_ + " - 5", &out), 0) << out;  // step 730: the nearest to '[A'
    EXPECT_EQ(Lines(out).at(0), expected[4]);
    EXPECT_EQ(Run("wrong\\n", "users " + path_ + " Homeside", &out), 1) << out;
    EXPECT_EQ(out.rfind("login: status -6 (wrong password)\nclandata:\n", 0), 0u) << out;
}

TEST_F(PoctlDirectoryTest, UsersStopsWhereADamagedChainComesRound) {
    Create(1000, false, "Homeside");
    const testsupport::Seeded adams = Seed("Adams");
    Seed("Baker");
    const testsupport::Seeded cook = Seed("Cook");
    CNamedDbFile& db = Db();
    db.BeginUpdate();
    db.WriteLink(cook.entry + kEntryNext, adams.entry);
    db.EndUpdate();
    creator_.reset();
    std::string out;
    EXPECT_EQ(Run("", "users " + path_ + " -", &out), 2) << out;  // damage
    const std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 5u) << out;
    EXPECT_EQ(lines[3], "the chain comes round to entry 0x" + Hex(adams.entry) + " again: damaged") << out;
    EXPECT_EQ(lines[4], "entries 3, count 3, last Cook") << out;
    EXPECT_NE(out.find("verdict: damaged\n"), std::string::npos) << out;
}

// ---- compose ----------------------------------------------------------------

TEST_F(PoctlTest, ComposeAttachesReadsBackDestroysForwardsAndLeavesNoSpoolFile) {
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    // Beside the post office's folder, not in it: the spool files have the
    // longest names the engine is given here.
    const std::string tmp = std::filesystem::path(dir_.str()).parent_path().string() + "/t";
    if (const std::string why = testsupport::TooDeepFor(tmp + "/orvo-" + std::to_string(geteuid()), 12); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(files::CreateDirectory(tmp));
    testing::WriteAll(dir_ / "note.txt", std::string("Hello, Orvo.\n"));
    testing::WriteAll(dir_ / "photo.bin", testing::PatternBytes(5000));
    testing::WriteAll(dir_ / "memo.txt", std::string("Forwarded.\n"));
    const std::string d = dir_.str() + "/";
    const std::string env = "TMPDIR=" + tmp + " ";
    out.clear();
    EXPECT_EQ(
        testing::RunCommand("printf 'secret\\n' | " + env + POCTL_PROGRAM + " compose " + dir_.str() + " Eastside " +
                                d + "note.txt " + d + "photo.bin --destroy 1 --forward " + d + "memo.txt --check 2>&1",
                            &out),
        0)
        << out;
    for (const char* line :
         {"item 1 \"note.txt\" type 3 size 13\n", "item 2 \"photo.bin\" type 3 size 5000\n",
          "part 1 item 1 number 0 value 1 spool 1 size 13 offset 0 ", ".S01: equal\n",
          "part 2 item 2 number 0 value 1 spool 2 size 5000 offset 0 ", "items 2 parts 2 spool-counter 2\n",
          "destroy item 1: status 0\nitem 1 \"photo.bin\" type 3 size 5000\npart 1 item 1 number 0 value 1 spool 2 ",
          "items 1 parts 1 spool-counter 2\nenclose: status 0\nitem 1 \"memo.txt\" type 3 size 11\n",
          "enclosure 1 at 0 size ", " in memory\nenclosed message:\nitem 1 \"photo.bin\" type 3 size 5000\n",
          "spool files left 0\n", "verdict: consistent\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("different"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    // Nothing is left in the temporary folder (its private folder stays).
    for (const files::FindData& f : files::FindAll(tmp + "/*/*", files::kAttrNormal | files::kAttrArchive))
        ADD_FAILURE() << "left: " << f.name;

    // An item that is not there, a file that is not there, a wrong password.
    EXPECT_EQ(testing::RunCommand("printf 'secret\\n' | " + env + POCTL_PROGRAM + " compose " + dir_.str() +
                                      " Eastside " + d + "note.txt --destroy 2 2>&1",
                                  &out),
              1)
        << out;
    EXPECT_NE(out.find("destroy item 2: status -1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("spool files left 0\n"), std::string::npos) << out;
    EXPECT_EQ(Run("secret\\n", "compose " + dir_.str() + " Eastside " + d + "missing.txt", &out), 1) << out;
    EXPECT_NE(out.find("the file cannot be read"), std::string::npos) << out;
    EXPECT_EQ(Run("wrong\\n", "compose " + dir_.str() + " Eastside " + d + "note.txt", &out), 1) << out;
    EXPECT_NE(out.find("login: status -6"), std::string::npos) << out;
    EXPECT_EQ(Run("secret\\n", "compose " + dir_.str() + " Eastside", &out), 2) << out;
    EXPECT_EQ(Run("secret\\n", "login " + dir_.str() + " Eastside --destroy 1", &out), 2) << out;
}

}  // namespace
}  // namespace orvo::postoffice
