/*
 * Tests the instance layer's system-style calls on this process. Named mutexes report
 * kErrorAlreadyExists on a second creation while a holder still has the name, whether that holder
 * is in this process or in a forked one. Window servers answer requests for their class through a
 * callback, and FindWindow, the foreground and injected failures are checked around them. The OS
 * version and foreground lock timeout can be injected and are entered in the call log. Each mutex
 * test calls root::Ensure before creating any mutex.
 */
#include "platform/instance/instance.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/testing/testing.h"

namespace orvo::instance {
namespace {

TEST(NamedMutex, SecondCreationReportsAlreadyExistsUntilTheFirstGoes) {
    root::Ensure();
    MutexHandle first = CreateMutex("AWomanWithHighHeelIsDangous");
    ASSERT_TRUE(first.valid());
    EXPECT_EQ(first.lastError(), 0u);
    // The second creation still gives a valid handle. Its kErrorAlreadyExists shows on the handle
    // and through files::GetLastError, and a different name is not affected.
    MutexHandle second = CreateMutex("AWomanWithHighHeelIsDangous");
    EXPECT_TRUE(second.valid());
    EXPECT_EQ(second.lastError(), kErrorAlreadyExists);
    EXPECT_EQ(files::GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(CreateMutex("another name").lastError(), 0u);
    second.close();
    first.close();
    // Only after both handles are closed does the name create again without an error.
    EXPECT_EQ(CreateMutex("AWomanWithHighHeelIsDangous").lastError(), 0u);
}

TEST(NamedMutex, HoldsAcrossProcessesAndGoesWithTheProcess) {
    root::Ensure();
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // Two pipes order the processes: the child reports whether its creation found the name free,
    // then keeps the mutex until the parent writes to toChild.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        MutexHandle h = CreateMutex("shared");
        char c = h.lastError() == 0 ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);  // hold it until told
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    // While the child holds the name, the parent's creation sees it as existing.
    EXPECT_EQ(CreateMutex("shared").lastError(), kErrorAlreadyExists);
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    // waitpid makes sure the child has exited before the check, so the mutex goes with its process
    // without any close.
    waitpid(pid, &status, 0);
    EXPECT_EQ(CreateMutex("shared").lastError(), 0u);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST(WindowServer, AnswersRequestsOfAnotherCallerAndRecordsTheForeground) {
    std::atomic<bool> minimised{true};
    std::vector<std::string> seen;
    std::mutex m;
    // Each request is logged in seen under m. IsIconic answers from minimised, which a ShowWindow
    // with SW_RESTORE clears, so the second IsIconic in the expected log reads false.
    WindowServer server("TMainConvFrame", [&](Request r, long arg) -> long {
        std::lock_guard<std::mutex> lock(m);
        switch (r) {
            case Request::IsIconic: seen.push_back("IsIconic"); return minimised ? 1 : 0;
            case Request::ShowWindow:
                seen.push_back("ShowWindow " + std::to_string(arg));
                if (arg == SW_RESTORE) minimised = false;
                return 1;
            case Request::BringWindowToTop: seen.push_back("BringWindowToTop"); return 1;
            case Request::SetForegroundWindow: seen.push_back("SetForegroundWindow"); return 1;
        }
        return 0;
    });
    ASSERT_TRUE(server.ok());
    WindowServer other("SomethingElse", [](Request, long) -> long { return 1; });
    // other's window is in front before any SetForegroundWindow, so the later GetForegroundWindow
    // check shows that w was really moved there.
    EXPECT_EQ(GetForegroundWindow(), other.window()) << "the newest window is in front";

    Window w = FindWindow("TMainConvFrame");
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w, server.window());
    EXPECT_TRUE(FindWindow("NoSuchClass").empty());
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(BringWindowToTop(w));
    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    // The server runs in this process, so the window's id is this process's pid.
    EXPECT_EQ(GetWindowThreadProcessId(w), static_cast<std::uint32_t>(getpid()));
    {
        std::lock_guard<std::mutex> lock(m);
        // Only the five requests reach the callback, in call order; FindWindow and
        // GetForegroundWindow do not appear.
        EXPECT_EQ(seen, (std::vector<std::string>{"IsIconic", "ShowWindow 9", "IsIconic", "BringWindowToTop",
                                                   "SetForegroundWindow"}));
    }
    // An injected failure leaves the foreground where it was.
    SetOutsideForeground("Shell_TrayWnd");
    // FailNextCall picks the call by its logged name.
    FailNextCall("SetForegroundWindow");
    EXPECT_FALSE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow().className, "Shell_TrayWnd");
}

TEST(WindowServer, WindowsOfEndedServersAreNotFound) {
    Window gone;
    {
        WindowServer s("TMainConvFrame", [](Request, long) -> long { return 1; });
        // gone keeps the window after its server ends with the block.
        gone = s.window();
        EXPECT_EQ(FindWindow("TMainConvFrame"), gone);
    }
    EXPECT_TRUE(FindWindow("TMainConvFrame").empty());
    // Calls on the ended window report failure.
    EXPECT_FALSE(IsIconic(gone));
    EXPECT_FALSE(SetForegroundWindow(gone));
}

TEST(SystemFacts, VersionAndForegroundLockTimeoutAreInjectableAndLogged) {
    ClearCallLog();
    OsVersion v = GetVersionEx();
    EXPECT_EQ(v.platformId, VER_PLATFORM_WIN32_NT);
    // Without an override, GetVersionEx gives the NT platform with major version 5.
    EXPECT_EQ(v.major, 5);
    SetOsVersion({VER_PLATFORM_WIN32_WINDOWS, 4, 10});
    EXPECT_EQ(GetVersionEx().minor, 10);
    SetOsVersion({});
    // The default foreground lock timeout is 200000.
    EXPECT_EQ(GetForegroundLockTimeout(), 200000u);
    EXPECT_TRUE(SetForegroundLockTimeout(0, true));
    EXPECT_EQ(GetForegroundLockTimeout(), 0u);
    // ClearCallLog at the start keeps earlier tests' calls out, and SetOsVersion is not logged, so
    // only these five calls appear, in order.
    EXPECT_EQ(CallLog(), (std::vector<std::string>{
                             "GetVersionEx", "GetVersionEx", "SystemParametersInfo SPI_GETFOREGROUNDLOCKTIMEOUT",
                             "SystemParametersInfo SPI_SETFOREGROUNDLOCKTIMEOUT 0 SPIF_SENDCHANGE",
                             "SystemParametersInfo SPI_GETFOREGROUNDLOCKTIMEOUT"}));
}

}  // namespace
}  // namespace orvo::instance
