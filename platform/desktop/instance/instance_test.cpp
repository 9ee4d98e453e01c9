#include "platform/desktop/instance/instance.h"

#include <optional>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"

namespace orvo::instance {
namespace {

TEST(NamedMutex, SecondCreationReportsAlreadyExistsUntilTheFirstGoes) {
    root::Create();
    MutexHandle first = CreateMutex("AWomanWithHighHeelIsDangous");
    ASSERT_TRUE(first.valid());
    EXPECT_EQ(first.lastError(), 0u);
    MutexHandle second = CreateMutex("AWomanWithHighHeelIsDangous");
    EXPECT_TRUE(second.valid());
    EXPECT_EQ(second.lastError(), kErrorAlreadyExists);
    // CreateMutex also sets the file layer's last error, so a caller checking files::GetLastError
    // right after creation sees 183 too.
    EXPECT_EQ(files::GetLastError(), kErrorAlreadyExists);
    // A different name is a different lock file, so it is new even while the first name is held.
    EXPECT_EQ(CreateMutex("another name").lastError(), 0u);
    second.close();
    first.close();
    // Once both handles are closed no handle of the name is open, so the name counts as new again.
    EXPECT_EQ(CreateMutex("AWomanWithHighHeelIsDangous").lastError(), 0u);
}

TEST(NamedMutex, HoldsAcrossProcessesAndGoesWithTheProcess) {
    root::Create();
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The child creates the mutex, reports over one pipe whether it was new, then blocks reading
    // the other pipe so the parent can check while the child still holds it.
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
    // The lock is held by another process here, yet the parent still gets 183.
    EXPECT_EQ(CreateMutex("shared").lastError(), kErrorAlreadyExists);
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    // Waiting for the child's exit first means its lock is already dropped, so the next creation
    // reliably sees a new mutex.
    waitpid(pid, &status, 0);
    EXPECT_EQ(CreateMutex("shared").lastError(), 0u);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST(WindowServer, AnswersRequestsOfAnotherCallerAndRecordsTheForeground) {
    std::atomic<bool> minimised{true};
    std::vector<std::string> seen;
    std::mutex m;
    // The handler runs on the server's own thread, which is why `seen` is guarded by a mutex and
    // the flag is atomic.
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
    // A newly served window becomes the foreground one, so `other`, made second, is in front
    // rather than `server`.
    EXPECT_EQ(GetForegroundWindow(), other.window()) << "the newest window is in front";

    Window w = FindWindow("TMainConvFrame");
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w, server.window());
    EXPECT_TRUE(FindWindow("NoSuchClass").empty());
    // IsIconic answers 1 while minimised; ShowWindow with SW_RESTORE (9) clears the flag, so the
    // next IsIconic gives false.
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(BringWindowToTop(w));
    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    EXPECT_EQ(GetWindowThreadProcessId(w), static_cast<std::uint32_t>(getpid()));
    {
        std::lock_guard<std::mutex> lock(m);
        // Only the four request kinds reach the handler; FindWindow, GetForegroundWindow and
        // GetWindowThreadProcessId are answered without it.
        EXPECT_EQ(seen, (std::vector<std::string>{"IsIconic", "ShowWindow 9", "IsIconic", "BringWindowToTop",
                                                  "SetForegroundWindow"}));
    }
    // An injected failure leaves the foreground where it was.
    SetOutsideForegroundForTesting("Shell_TrayWnd");
    // The injected failure makes this one call give false without asking the window or rewriting
    // the record.
    FailNextCallForTesting("SetForegroundWindow");
    EXPECT_FALSE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow().className, "Shell_TrayWnd");
}

TEST(WindowServer, WindowsOfEndedServersAreNotFound) {
    Window gone;
    {
        WindowServer s("TMainConvFrame", [](Request, long) -> long { return 1; });
        gone = s.window();
        EXPECT_EQ(FindWindow("TMainConvFrame"), gone);
    }
    // The ended server's registration is gone, so the search finds nothing and calls on the stale
    // Window give false.
    EXPECT_TRUE(FindWindow("TMainConvFrame").empty());
    EXPECT_FALSE(IsIconic(gone));
    EXPECT_FALSE(SetForegroundWindow(gone));
}

// The run folder's files go through the file layer: a failure there gives
// the call's own failure, and nothing half-made stays registered.
TEST(WindowServer, FileLayerFailuresGiveTheCallsFailures) {
    const std::string run = root::Sub("run");
    {
        files::fault::Scope scope;
        // An Open failure under the run folder gives an invalid handle whose lastError is the
        // injected code, not 183.
        files::fault::FailOn(files::fault::Op::Open, run, files::kErrorAccessDenied);
        MutexHandle m = CreateMutex("Viewer");
        EXPECT_FALSE(m.valid());
        EXPECT_EQ(m.lastError(), files::kErrorAccessDenied);
    }
    {
        files::fault::Scope scope;
        // Failing to create the windows folder leaves the server not ok, with no registration left
        // to be found.
        files::fault::FailOn(files::fault::Op::Create, run + "/windows", files::kErrorDiskFull);
        WindowServer s("TMainConvFrame", [](Request, long) -> long { return 1; });
        EXPECT_FALSE(s.ok());
        EXPECT_TRUE(FindWindow("TMainConvFrame").empty());
    }
    WindowServer s("TMainConvFrame", [](Request, long) -> long { return 1; });
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(GetForegroundWindow(), s.window());
    {
        files::fault::Scope scope;
        // A failed rename of the foreground record makes the testing setter throw and
        // SetForegroundWindow give false, while the record keeps its earlier content.
        files::fault::FailOn(files::fault::Op::Rename, run + "/foreground", files::kErrorDiskFull);
        EXPECT_THROW(SetOutsideForegroundForTesting("Shell_TrayWnd"), std::runtime_error);
        EXPECT_FALSE(SetForegroundWindow(s.window())) << "the window came forward, but the record failed";
    }
    // Both failed writes left the record as it was, so `s` is still in front.
    EXPECT_EQ(GetForegroundWindow(), s.window());
}

TEST(WindowServer, OnlyTheRegisteredProcessOfThisUserTakesPart) {
    std::atomic<int> asked{0};
    WindowServer server("TMainConvFrame", [&](Request, long) -> long {
        ++asked;
        return 1;
    });
    ASSERT_TRUE(server.ok());
    // A registration naming another process than the one that answers.
    Window forged = server.window();
    // With another pid the registration names a process other than the one answering its channel,
    // so the client refuses and the handler is never asked.
    forged.pid = 1;
    EXPECT_FALSE(IsIconic(forged));
    EXPECT_FALSE(SetForegroundWindow(forged));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(IsIconic(server.window()));
    EXPECT_EQ(asked, 1);

    // A process of another user reaching the socket gets no answer.
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child changes to another user and group before connecting; exit code 3 or 4 marks a
        // setup failure, 0 no answer, 1 an answer.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string channel = server.window().channel;
        // An abstract socket name: sun_path starts with the zero byte left by zero-initialisation,
        // and the length counts only the name's bytes, clipped to fit sun_path.
        std::memcpy(addr.sun_path + 1, channel.data(), std::min(channel.size(), sizeof addr.sun_path - 1));
        auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                          std::min(channel.size(), sizeof addr.sun_path - 1));
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) _exit(4);
        // The server may hang up before the request is even sent.
        if (send(fd, "IsIconic\n", 9, MSG_NOSIGNAL) != 9) _exit(0);
        char buf[16];
        _exit(recv(fd, buf, sizeof buf, 0) <= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's request was answered";
    // The other user's request never reached the handler, so the count stays at the one from the
    // check above.
    EXPECT_EQ(asked, 1);
}

TEST(SystemFacts, VersionAndForegroundLockTimeoutAreInjectableAndLogged) {
    ClearCallLogForTesting();
    OsVersion v = GetVersionEx();
    EXPECT_EQ(v.platformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.major, 5);
    // The braces fill platformId, major and minor only; the others keep their defaults, and `{}`
    // below restores 5.1 build 2600.
    SetOsVersionForTesting({VER_PLATFORM_WIN32_WINDOWS, 4, 10});
    EXPECT_EQ(GetVersionEx().minor, 10);
    SetOsVersionForTesting({});
    EXPECT_EQ(GetForegroundLockTimeout(), 200000u);
    EXPECT_TRUE(SetForegroundLockTimeout(0, true));
    EXPECT_EQ(GetForegroundLockTimeout(), 0u);
    // Each version query and each time-out read or write logs one line; the testing setters log
    // nothing.
    EXPECT_EQ(
        CallLogForTesting(),
        (std::vector<std::string>{"GetVersionEx", "GetVersionEx", "SystemParametersInfo SPI_GETFOREGROUNDLOCKTIMEOUT",
                                  "SystemParametersInfo SPI_SETFOREGROUNDLOCKTIMEOUT 0 SPIF_SENDCHANGE",
                                  "SystemParametersInfo SPI_GETFOREGROUNDLOCKTIMEOUT"}));
}

}  // namespace
}  // namespace orvo::instance

namespace orvo::instance {
namespace {

// A registered outside window shows while its owner says the program
// runs, found by class or title; a message goes to its owner only while it
// shows; a second registration of the class replaces the first.
TEST(OutsideWindows, ShowWhileTheirProgramRunsAndTakeTheirMessages) {
    std::atomic<bool> runs{false};
    std::vector<std::string> received;
    // `receive` records each message, stops the program on WM_CLOSE and answers 7.
    RegisterOutsideWindow({"Test Outside", "Test Outside Title", [&] { return runs.load(); },
                           [&](std::uint32_t msg, unsigned long w, long l) -> long {
                               received.push_back(std::to_string(msg) + " " + std::to_string(w) + " " +
                                                  std::to_string(l));
                               if (msg == WM_CLOSE) runs = false;
                               return 7;
                           }});
    EXPECT_TRUE(FindWindow("Test Outside").empty());
    EXPECT_TRUE(FindWindowByTitle("Test Outside Title").empty());
    Window gone;
    gone.className = "Test Outside";
    // While `running` gives false the send gives 0 and `receive` is not called, as `received`
    // shows below.
    EXPECT_EQ(SendMessage(gone, 5, 1, 2), 0) << "not running: the owner is not asked";

    runs = true;
    Window w = FindWindow("Test Outside");
    EXPECT_EQ(w.title, "Test Outside Title");
    // Outside windows carry pid 0 and their registered title.
    EXPECT_EQ(w.pid, 0);
    EXPECT_EQ(FindWindowByTitle("Test Outside Title"), w);
    ClearCallLogForTesting();
    EXPECT_EQ(SendMessage(w, 5, 1, 2), 7);
    EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 7);
    // WM_CLOSE set `runs` to false inside `receive`, so the window no longer shows and the next
    // send gives 0 without reaching it.
    EXPECT_TRUE(FindWindow("Test Outside").empty());
    EXPECT_EQ(SendMessage(w, 5, 1, 2), 0);
    EXPECT_EQ(received, (std::vector<std::string>{"5 1 2", "16 0 0"}));
    // Sends are logged even to a window that is gone, with the message in hex (WM_CLOSE, 16, as
    // 0x10).
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"SendMessage Test Outside 0x5 1 2", "SendMessage Test Outside 0x10 0 0",
                                        "FindWindow Test Outside", "SendMessage Test Outside 0x5 1 2"}));
    EXPECT_EQ(SendMessage(Window{}, WM_CLOSE, 0, 0), 0);

    // A second registration of the class replaces title, `running` and `receive` together.
    RegisterOutsideWindow({"Test Outside", "Other Title", [] { return true; },
                           [](std::uint32_t, unsigned long, long) -> long { return 9; }});
    EXPECT_EQ(FindWindow("Test Outside").title, "Other Title");
    EXPECT_TRUE(FindWindowByTitle("Test Outside Title").empty());
    EXPECT_EQ(SendMessage(FindWindow("Test Outside"), 5, 0, 0), 9);
    // Leaves the class registered as never running, so later tests find no window of it.
    RegisterOutsideWindow({"Test Outside", "Other Title", [] { return false; }, nullptr});
}

TEST(OutsideWindows, InstallerWindowShowsForTheLooksATestAsksFor) {
    // Two looks find the installer window; the third finds none.
    ShowInstallerWindowForTesting(2);
    EXPECT_FALSE(FindWindowByTitle(kInstallerWindowTitle).empty());
    EXPECT_FALSE(FindWindowByTitle(kInstallerWindowTitle).empty());
    EXPECT_TRUE(FindWindowByTitle(kInstallerWindowTitle).empty());
    ShowInstallerWindowForTesting(1);
    // FindWindowByTitle logs as "FindWindow title=...", so this injected failure hits it and the
    // look gives an empty window though one was granted.
    FailNextCallForTesting("FindWindow");
    EXPECT_TRUE(FindWindowByTitle(kInstallerWindowTitle).empty());  // the failed look shows nothing
    ShowInstallerWindowForTesting(0);
    EXPECT_TRUE(FindWindowByTitle(kInstallerWindowTitle).empty());
}

}  // namespace
}  // namespace orvo::instance
