// The settings list between client processes: writers each changing their
// own setting while readers watch, and a writer killed at known points of
// its update. Every client opens its files after the fork; verdicts come
// from the checker and the values read back, never from elapsed time. A
// client never outlives the test process, so a hang ends at the test's
// timeout.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/password_policy.h"
#include "postoffice/objects/settings_list.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

constexpr int kWrites = 200;
// The four writers' settings; the last value each writes.
constexpr std::uint32_t kWritten[] = {kSettingChangeAtNextLogin, kSettingMinimumLength, kSettingLifetime,
                                      kSettingFailedLimit};

enum class KillPoint { AfterBeginUpdate, RecordMade, InsideEndUpdate };

class SettingsStressTest : public testsupport::PostOfficeTest {
protected:
    // A post office of its own in a subfolder (where the clients' marker
    // files go too), with a settings chain's root when asked; no handle of
    // this process is left open on it.
    void FreshPostOffice(const std::string& name, bool settingsRoot = false) {
        path_ = text::JoinPath(dir_.str(), name);
        ASSERT_TRUE(files::CreateDirectory(path_));
        Create();
        if (settingsRoot) {
            CNamedDbFile& db = Db();
            db.BeginUpdate();
            SettingForWrite(&db, 0, kProfileRootData, 0);
            db.EndUpdate();
        }
        creator_.reset();
    }
    // A client's session, the administrator under the post office's name.
    std::unique_ptr<CSession> Client() {
        auto s = NewSession();
        return s->Login("Eastside", "secret") == 0 ? std::move(s) : nullptr;
    }
    // Sets `id` to 1..writes in turn (the flag: 1 and 0 alternately, ending
    // on 1), a short pause between updates so no writer starves the others.
    int Writer(std::uint32_t id, int writes) {
        auto s = Client();
        if (!s) return 10;
        CSettingsList list(s.get());
        for (int i = 1; i <= writes; ++i) {
            const std::int16_t v =
                static_cast<std::int16_t>(id == kSettingChangeAtNextLogin ? (writes - i + 1) % 2 : i);
            if (const std::int16_t status = list.SetAttribute(id, &v)) return 20 - status;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        s->Logout();
        return 0;
    }
    // Reads the five settings until told to stop; the counting settings
    // never go back.
    int Reader() {
        auto s = Client();
        if (!s) return 10;
        CSettingsList list(s.get());
        std::int16_t seen[3] = {1, 0, 0};
        int reads = 0;
        // At least one pass: the writers may all be done before it starts.
        do {
            list.Refresh(1);
            const std::uint32_t counting[] = {kSettingMinimumLength, kSettingLifetime, kSettingFailedLimit};
            for (int k = 0; k < 3; ++k) {
                std::int16_t v = 0;
                if (!list.GetAttribute(counting[k], &v)) return 11;
                if (v < seen[k] || v > kWrites) return 12;
                seen[k] = v;
            }
            std::int16_t flag = 0;
            if (!list.GetAttribute(kSettingChangeAtNextLogin, &flag) || (flag != 0 && flag != 4)) return 13;
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!files::Exists(File("stop")));
        return reads > 0 ? 0 : 14;
    }
    std::vector<std::int16_t> Values() {
        auto s = Client();
        EXPECT_NE(s, nullptr);
        if (!s) return {};
        CSettingsList list(s.get());
        std::vector<std::int16_t> values;
        for (std::uint32_t id : {kSettingPolicyFlag2, kSettingChangeAtNextLogin, kSettingMinimumLength,
                                 kSettingLifetime, kSettingFailedLimit}) {
            std::int16_t v = 0;
            list.GetAttribute(id, &v);
            values.push_back(v);
        }
        return values;
    }
    int PolicyRecords() {
        CheckReport r = CheckDatabaseFile(File("clandata"));
        return static_cast<int>(r.settings) - 1;  // the root is not a policy
    }
    int LocksOnThePostOffice() { return testsupport::LocksOnFiles({File("clandata"), File(kMessageStoreName)}); }

    // The writer that gets killed: admin login, then one write of the
    // minimum length that stops at `point`, says so in the file "inside"
    // and waits there, holding the update's lock, to be killed.
    int Victim(KillPoint point) {
        auto s = Client();
        if (!s) return 10;
        CSettingsList list(s.get());
        CDbFile* db = s->DirectoryDatabase();
        auto holdStill = [this] {
            testing::WriteAll(File("inside"), std::string());
            for (;;) pause();  // until killed
        };
        SetSettingsStepHookForTesting([&](SettingsStep step) {
            if (point == KillPoint::AfterBeginUpdate && step == SettingsStep::UpdateBegun) holdStill();
            if (point == KillPoint::RecordMade && step == SettingsStep::RecordReady) holdStill();
            if (point == KillPoint::InsideEndUpdate && step == SettingsStep::RecordReady) {
                // EndUpdate writes every other dirty block, then block 0:
                // the write of block 0 fails, and the retry's pause is
                // where the victim stops.
                SetPauseHook([&](std::uint32_t) { holdStill(); });
                files::fault::FailNth(files::fault::Op::Write, testsupport::DirtyBlocksBesidesTheHeader(*db) + 1,
                                      files::kErrorWriteFault);
            }
        });
        const std::int16_t v = 42;
        list.SetAttribute(kSettingMinimumLength, &v);
        return 96;  // not reached
    }

    testsupport::ChildProcesses children_{20};
};

TEST_F(SettingsStressTest, FourWritersAndTwoReadersKeepEveryLastValueInOneRecord) {
    FreshPostOffice("po");
    std::vector<pid_t> writers, readers;
    for (int r = 0; r < 2; ++r) readers.push_back(children_.Spawn([&] { return Reader(); }));
    for (std::uint32_t id : kWritten) writers.push_back(children_.Spawn([&, id] { return Writer(id, kWrites); }));
    for (pid_t p : writers) EXPECT_EQ(children_.Wait(p), 0) << "writer";
    testing::WriteAll(File("stop"), std::string());
    for (pid_t p : readers) EXPECT_EQ(children_.Wait(p), 0) << "reader";

    EXPECT_EQ(Values(), (std::vector<std::int16_t>{1, 4, kWrites, kWrites, kWrites}));
    EXPECT_EQ(PolicyRecords(), 1);
    const auto checks = CheckPostOfficeFolder(path_);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent);
    EXPECT_EQ(LocksOnThePostOffice(), 0);
}

TEST_F(SettingsStressTest, AWriterKilledInsideItsUpdateLeavesTheOthersGoing) {
    // The victim stops at a known point of its write and is killed there;
    // two survivors then write the lifetime and the limit ten times each.
    // The engine rewrites blocks in place and journals nothing: a kill after
    // some of the update's blocks reached the disk, but not the header,
    // leaves whatever those blocks link to past the committed end of data.
    // On a post office without settings the new chain hangs from the header
    // alone, so nothing committed points there; when the chain's root was
    // there before, the root's block links past the end: that is the storage
    // layer's known limit, and the checker calls it damage. The table states
    // each verdict, so a change in crash behaviour shows here.
    struct Round {
        const char* what;
        KillPoint point;
        bool rootBefore;       // the settings chain's root exists before the victim's write
        CheckVerdict killed;   // right after the kill
        CheckVerdict verdict;  // after the survivors
        std::int16_t minimum;  // the minimum length read at the end (the victim wrote 42)
    };
    const Round rounds[] = {
        {"right after BeginUpdate", KillPoint::AfterBeginUpdate, false, CheckVerdict::Consistent,
         CheckVerdict::Consistent, 1},
        {"after the record is made", KillPoint::RecordMade, false, CheckVerdict::Consistent, CheckVerdict::Consistent,
         1},
        // The new root and record reached the disk past the end of data,
        // unlinked; the survivors' first write makes them again in place.
        {"inside EndUpdate, before block 0", KillPoint::InsideEndUpdate, false, CheckVerdict::Consistent,
         CheckVerdict::Consistent, 1},
        // The root's block reached the disk linking the victim's record past
        // the end of data: the survivors find that record, the victim's value
        // in it, and the next allocation will overwrite it.
        {"inside EndUpdate, before block 0, the root there before", KillPoint::InsideEndUpdate, true,
         CheckVerdict::Damaged, CheckVerdict::Damaged, 42},
    };
    int n = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        FreshPostOffice("r" + std::to_string(++n), round.rootBefore);
        const std::uint32_t endBefore = CheckDatabaseFile(File("clandata")).endOfData;

        const pid_t victim = children_.Spawn([&] { return Victim(round.point); });
        ASSERT_TRUE(children_.AwaitWhileRunning(victim, [&] { return files::Exists(File("inside")); }))
            << "the victim ended before its stop";
        EXPECT_GT(LocksOnThePostOffice(), 0);  // its handles and its update's lock
        kill(victim, SIGKILL);
        int sig = 0;
        children_.Wait(victim, &sig);
        EXPECT_EQ(sig, SIGKILL);
        EXPECT_EQ(LocksOnThePostOffice(), 0);
        EXPECT_EQ(CheckDatabaseFile(File("clandata")).endOfData, endBefore);  // block 0 never written

        const CheckVerdict killed = WorstVerdict(CheckPostOfficeFolder(path_));
        const pid_t reader = children_.Spawn([&] { return Reader(); });
        std::vector<pid_t> survivors;
        for (std::uint32_t id : {kSettingLifetime, kSettingFailedLimit})
            survivors.push_back(children_.Spawn([&, id] { return Writer(id, 10); }));
        for (pid_t p : survivors) EXPECT_EQ(children_.Wait(p), 0) << "survivor";
        testing::WriteAll(File("stop"), std::string());
        EXPECT_EQ(children_.Wait(reader), 0) << "reader";
        EXPECT_EQ(LocksOnThePostOffice(), 0);

        const std::vector<std::int16_t> values = Values();
        ASSERT_EQ(values.size(), 5u);
        EXPECT_EQ(values[3], 10);
        EXPECT_EQ(values[4], 10);
        EXPECT_EQ(values[2], round.minimum);
        if (round.verdict != CheckVerdict::Damaged) {
            EXPECT_EQ(PolicyRecords(), 1);
        }
        const auto checks = CheckPostOfficeFolder(path_);
        const CheckVerdict verdict = WorstVerdict(checks);
        std::printf("killed %s: %s right after the kill, %s after the survivors\n", round.what, VerdictName(killed),
                    VerdictName(verdict));
        if (std::getenv("ORVO_SHOW_CHECK"))
            for (const FileCheck& c : checks)
                std::printf("%s:\n%s", c.name.c_str(), FormatCheckReport(c.report).c_str());
        EXPECT_EQ(VerdictName(killed), std::string(VerdictName(round.killed)));
        EXPECT_EQ(VerdictName(verdict), std::string(VerdictName(round.verdict)));
        ::testing::Test::RecordProperty("verdict_" + std::to_string(n), VerdictName(verdict));
    }
}

}  // namespace
}  // namespace orvo::postoffice
