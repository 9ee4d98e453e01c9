#include "platform/standins/zlapi/zlapi.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"

namespace orvo::zlapi {
namespace {

// This test relies on the manager being stopped when it begins, as it is on a new root.
// SetSyncRunningForTesting and ManagerRunning write no log lines, so the log at the end holds
// exactly the eight public calls.
TEST(Zumlink, StartStopAndSyncStateFollowTheCalls) {
    ClearCallLogForTesting();
    EXPECT_EQ(ZlCheckApiStatus(), -1);
    EXPECT_EQ(ZlSetAppStatus(1, 0), 0);
    EXPECT_EQ(ZlCheckApiStatus(), 0);
    SetSyncRunningForTesting(true);
    int st = -1;
    EXPECT_EQ(ZlGetSyncStatus(&st), 0);
    EXPECT_EQ(st, 1);
    // With one ignored shut-down, the first (0, 0) gives 0 but its lambda returns false, so
    // nothing is written and the manager keeps running.
    IgnoreShutdownsForTesting(1);
    EXPECT_EQ(ZlSetAppStatus(0, 0), 0);
    EXPECT_TRUE(ManagerRunning());
    // The counter is now 0, so this shut-down stops the manager and also clears sync, which is why
    // the sync status reads 0 afterwards although it was set to 1.
    EXPECT_EQ(ZlSetAppStatus(0, 0), 0);
    EXPECT_FALSE(ManagerRunning());
    EXPECT_EQ(ZlGetSyncStatus(&st), 0);
    EXPECT_EQ(st, 0);
    // The injected fault makes the call give -3 without touching the state, but the call is still
    // logged (the last log line).
    FailNextCallForTesting(-3);
    EXPECT_EQ(ZlSetAppStatus(1, 0), -3);
    EXPECT_FALSE(ManagerRunning());
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"ZlCheckApiStatus", "ZlSetAppStatus 1 0", "ZlCheckApiStatus", "ZlGetSyncStatus",
                                        "ZlSetAppStatus 0 0", "ZlSetAppStatus 0 0", "ZlGetSyncStatus",
                                        "ZlSetAppStatus 1 0"}));
}

// Sets one flag again and again and reads it back each time: the number of
// times it read back another value than it set.
int ToggleAndCountLostChanges(bool manager, int rounds) {
    int lost = 0;
    for (int i = 0; i < rounds; ++i) {
        // The wanted value alternates, starting with true on round 0.
        bool want = i % 2 == 0;
        int sync = -1;
        if (manager) {
            SetManagerRunningForTesting(want);
            lost += ManagerRunning() != want;
        } else {
            SetSyncRunningForTesting(want);
            // A read that fails counts as a lost change, as does a wrong value.
            lost += ZlGetSyncStatus(&sync) != 0 || (sync == 1) != want;
        }
    }
    return lost;
}

constexpr int kRounds = 300;

// Each thread toggles a different flag in the same file. Without the exclusive lock around each
// read-modify-write, one thread could write back a stale copy of the other's flag, and the other
// thread's read-back would then miss.
TEST(Zumlink, TwoThreadsChangingOneFlagEachLoseNoChange) {
    int lostManager = 0, lostSync = 0;
    std::thread other([&] { lostSync = ToggleAndCountLostChanges(false, kRounds); });
    lostManager = ToggleAndCountLostChanges(true, kRounds);
    other.join();
    EXPECT_EQ(lostManager, 0);
    EXPECT_EQ(lostSync, 0);
}

TEST(Zumlink, TwoProcessesChangingOneFlagEachLoseNoChange) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status, 0 for no lost change. It uses _exit so none of
    // the test program's exit handlers run in the child.
    if (pid == 0) _exit(ToggleAndCountLostChanges(false, kRounds) == 0 ? 0 : 1);
    int lostManager = ToggleAndCountLostChanges(true, kRounds);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(lostManager, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process lost a change";
}

// The manager's main window, as this library registers it with the window
// layer: it shows while the manager runs, and its message (1, 0) stops it.
TEST(Zumlink, TheManagersWindowShowsWhileItRunsAndStopsOnItsMessage) {
    SetManagerRunningForTesting(false);
    EXPECT_TRUE(instance::FindWindow(instance::kManagerWindowClass).empty());
    EXPECT_TRUE(instance::FindWindowByTitle(instance::kManagerWindowTitle).empty());
    SetManagerRunningForTesting(true);
    instance::Window manager = instance::FindWindowByTitle(instance::kManagerWindowTitle);
    EXPECT_EQ(manager.className, instance::kManagerWindowClass);
    EXPECT_EQ(instance::FindWindow(instance::kManagerWindowClass), manager);
    // Wrong parameter pairs answer 0 and leave the manager running.
    for (auto [w, l] : {std::pair{0ul, 0l}, std::pair{1ul, 1l}, std::pair{2ul, 0l}})
        EXPECT_EQ(instance::SendMessage(manager, instance::kZumlinkManagerMessage, w, l), 0) << w << " " << l;
    // Only the private message stops the manager; WM_CLOSE with the same parameters answers 0.
    EXPECT_EQ(instance::SendMessage(manager, instance::WM_CLOSE, 1, 0), 0);
    EXPECT_TRUE(ManagerRunning());
    EXPECT_EQ(instance::SendMessage(manager, instance::kZumlinkManagerMessage, 1, 0), 1);
    EXPECT_FALSE(ManagerRunning());
    // The window shows only while ManagerRunning is true, so it can no longer be found once the
    // manager has stopped.
    EXPECT_TRUE(instance::FindWindow(instance::kManagerWindowClass).empty());
    EXPECT_EQ(instance::SendMessage(manager, instance::kZumlinkManagerMessage, 1, 0), 0) << "gone";
}

// This is the same path that WithState reads and writes.
std::string StatePath() { return text::JoinPath(root::Sub("zumlink"), "state"); }

// On a failed read the test fails, but the function still returns whatever was read, an empty
// text.
std::string StateText() {
    std::string data;
    EXPECT_TRUE(files::ReadWholeFile(StatePath(), &data));
    return data;
}

// Files written before the version line read as they did; the next change
// writes the version line.
TEST(Zumlink, AFileWithoutVersionLineReadsAsBefore) {
    const struct {
        const char* old;
        bool running, sync;
    } cases[] = {{"running 1\nsync 1\n", true, true},
                 {"running 1\nsync 0\n", true, false},
                 {"running 0\nsync 0\n", false, false},
                 {"", false, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(files::WriteWholeFile(StatePath(), std::string_view(c.old)));
        EXPECT_EQ(ZlCheckApiStatus(), c.running ? 0 : -1) << c.old;
        int sync = -1;
        EXPECT_EQ(ZlGetSyncStatus(&sync), 0);
        EXPECT_EQ(sync, c.sync ? 1 : 0) << c.old;
        ASSERT_EQ(ZlSetAppStatus(1, 0), 0);
        // The start rewrites the file with the version line first, keeping the sync flag read from
        // the old text.
        EXPECT_EQ(StateText(), std::string("ORVO-ZUMLINK 1\nrunning 1\nsync ") + (c.sync ? "1" : "0") + "\n");
    }
}

TEST(Zumlink, ADamagedFileFailsTheCallsAndIsLeftAsItIs) {
    // The damaged texts are: a flag value other than 0 or 1, a version the parser does not take,
    // an unknown key, and a last line without its newline.
    for (const char* damaged : {"running yes\n", "ORVO-ZUMLINK 2\nrunning 1\n", "sync 1\nstarted 1\n", "running 1"}) {
        ASSERT_TRUE(files::WriteWholeFile(StatePath(), std::string_view(damaged)));
        EXPECT_EQ(ZlCheckApiStatus(), -1) << damaged;
        int sync = -1;
        EXPECT_EQ(ZlGetSyncStatus(&sync), -1) << damaged;
        EXPECT_EQ(ZlSetAppStatus(1, 0), -1) << damaged;
        // The testing setter fails the same way and writes nothing, so the manager still reads as
        // stopped and the file keeps its exact bytes.
        SetManagerRunningForTesting(true);
        EXPECT_FALSE(ManagerRunning());
        EXPECT_EQ(StateText(), damaged);
    }
}

}  // namespace
}  // namespace orvo::zlapi
