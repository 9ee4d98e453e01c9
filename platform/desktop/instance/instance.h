// Single-instance services of the window system (stand-in): named mutexes
// across processes, top-level windows found by class in another process and
// asked to restore and come forward, the foreground window, the operating
// system's version facts and the foreground-lock time-out.
//
// Named mutex: a lock file "<root>/run/mutex-<hex of the name>" held with an
// exclusive flock by the handle that created it; a later CreateMutex of the
// same name (in this or another process) gets a handle with the last error
// 183 (already exists). The kernel drops the lock with the handle or the
// process, so a mutex goes with its process as on Windows.
//
// Windows: a process that owns a top-level window serves it with a
// WindowServer, which registers "<root>/run/windows/<pid>-<n>" (class and
// channel) and answers requests on a local socket (Linux abstract socket
// namespace) from a thread of its own, to processes of the same user only
// (a client in turn only talks to the registered process); the handler it
// is given runs on that thread, so a program hands each request to its
// interface thread (for example with Application::sendMessage). The foreground window is recorded
// in "<root>/run/foreground"; a newly served window becomes the foreground
// one, as a new top-level window does.
//
// Version facts and the foreground-lock time-out: GetVersionEx answers an
// injectable value (default: NT platform 5.1, build 2600, "Service Pack 2",
// the system the programs were made for); the time-out lives in the
// current-user hive ("Control Panel\Desktop", "ForegroundLockTimeout",
// default 200000 ms).
//
// Every client call appends one line to a process-wide call log (with class
// names, never process or thread numbers), so tests can check a call
// sequence; named calls can be made to fail once. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"

namespace orvo::instance {

inline constexpr std::uint32_t kErrorAlreadyExists = 183;

// ---- named mutex --------------------------------------------------------------
// A handle to a named mutex (default security, not owned). Valid unless
// creation failed; lastError() is 0 for a new mutex, 183 when one of that
// name existed (the handle is still valid then), or the failure's code.
class MutexHandle {
public:
    MutexHandle() = default;
    ~MutexHandle();
    MutexHandle(MutexHandle&& o) noexcept;
    MutexHandle& operator=(MutexHandle&& o) noexcept;
    MutexHandle(const MutexHandle&) = delete;
    MutexHandle& operator=(const MutexHandle&) = delete;
    bool valid() const { return fd_.valid(); }
    std::uint32_t lastError() const { return error_; }
    // Why creation failed, naming the file or folder that could not be made
    // and the system's reason ("cannot create <path>: Read-only file
    // system"); empty for a valid handle.
    const std::string& failure() const { return failure_; }
    void close();

private:
    friend MutexHandle CreateMutex(const std::string& name);
    files::OwnedFd fd_;
    std::uint32_t error_ = 0;
    std::string failure_;
};
// Also sets the file layer's last error (files::GetLastError).
[[nodiscard]] MutexHandle CreateMutex(const std::string& name);

// ---- windows ------------------------------------------------------------------
// A top-level window of some process; empty() for "none".
struct Window {
    std::string className;
    std::string channel;  // where its process answers; empty for an outside window
    int pid = 0;
    std::string title;  // an outside window's title; ours have none
    bool empty() const { return className.empty(); }
    bool operator==(const Window&) const = default;
};

enum class Request { IsIconic, ShowWindow, BringWindowToTop, SetForegroundWindow };
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWNORMAL = 1;

// Serves one window of this process until destroyed. `handler` gets the
// request and its argument (the ShowWindow command) and gives the reply
// (IsIconic: 1 when minimised; ShowWindow: 1 when the window was visible;
// the others: 1 for success).
class WindowServer {
public:
    WindowServer(std::string className, std::function<long(Request, long arg)> handler);
    ~WindowServer();
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;
    bool ok() const;
    Window window() const;
    // Stops accepting requests without waiting; finished() turns true once
    // the serving thread has ended (a request in progress ends first). The
    // destructor stops and waits.
    void requestStop();
    bool finished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The first live window of that class; empty when none.
Window FindWindow(const std::string& className);
bool IsIconic(const Window& w);
// Gives true when the window was visible before.
bool ShowWindow(const Window& w, int command);
Window GetForegroundWindow();
bool BringWindowToTop(const Window& w);
// Asks the window to come forward and records it as the foreground window;
// false (and nothing changes) when the window cannot be reached, false too
// when the record cannot be written (the window came forward).
bool SetForegroundWindow(const Window& w);
// The interface thread of the window's process (its process number here:
// every program has one interface thread); 0 for none.
std::uint32_t GetWindowThreadProcessId(const Window& w);
std::uint32_t GetCurrentThreadId();
bool AttachThreadInput(std::uint32_t from, std::uint32_t to, bool attach);

// ---- system facts ---------------------------------------------------------
constexpr int VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr int VER_PLATFORM_WIN32_NT = 2;
struct OsVersion {
    int platformId = VER_PLATFORM_WIN32_NT;
    int major = 5;
    int minor = 1;
    int build = 2600;
    std::string servicePack = "Service Pack 2";  // szCSDVersion (Windows-1252)
};
OsVersion GetVersionEx();
// The foreground-lock time-out in milliseconds.
std::uint32_t GetForegroundLockTimeout();
// `sendChange`: the change is broadcast (logged as SPIF_SENDCHANGE).
bool SetForegroundLockTimeout(std::uint32_t ms, bool sendChange);

// ---- outside programs' windows -------------------------------------------------
// The main windows of programs outside this build. This layer knows none of
// them: the stand-in that owns such a program registers its window when its
// library loads (platform/standins/pictoreg the desktop suite's,
// platform/standins/zlapi the Zumlink manager's), so a program sees the outside
// windows of the stand-ins it links. A registered window shows while
// `running` says its program runs; FindWindow finds it by class too; a
// message sent to it while it shows gets what `receive` answers (and does
// what the program does with it).
struct OutsideWindow {
    std::string className;
    std::string title;
    std::function<bool()> running;
    std::function<long(std::uint32_t msg, unsigned long wParam, long lParam)> receive;
};
// Registers a window, or replaces the registration of its class.
void RegisterOutsideWindow(OutsideWindow window);

// The windows the stand-ins register, and the messages they take.
inline constexpr const char* kSuiteWindowClass = "Vexa RT-5";
inline constexpr const char* kSuiteWindowTitle = "Mervi Desktop";
inline constexpr const char* kManagerWindowClass = "Loftwing";
inline constexpr const char* kManagerWindowTitle = "Zumlink Manager";
// The title of the system installer's progress window, which shows while a
// setup package installs (a test shows it for some looks).
inline constexpr const char* kInstallerWindowTitle = "Windows Installer";
constexpr std::uint32_t WM_CLOSE = 0x0010;
// The Zumlink manager's private message; (1, 0) asks it to shut down.
constexpr std::uint32_t kZumlinkManagerMessage = 0xBEC5;

// The first window with this title (outside windows only: ours carry none);
// empty when none. Logged "FindWindow title=<title>".
Window FindWindowByTitle(const std::string& title);
// Sends a message to an outside window and gives its answer (what its
// registration's `receive` gives): WM_CLOSE closes the suite's window (the
// suite stops), kZumlinkManagerMessage (1, 0) the manager's (it stops); a
// window that is gone, or one of ours, gives 0 and changes nothing. Logged
// "SendMessage <class> 0x<msg> <w> <l>".
long SendMessage(const Window& w, std::uint32_t msg, unsigned long wParam, long lParam);

// A later start of a single-instance program hands over to the first: finds
// the first's window of `className`, restores it when minimised and brings
// it to the front by the rules of the running system's version (attaching
// to the foreground window's input where the system needs that, and with
// the foreground-lock time-out at 0 for a moment when that still leaves it
// behind). `skipWhenInFront`: nothing more is done when it is the
// foreground window already. Nothing happens when there is no such window.
void BringWindowForward(const std::string& className, bool skipWhenInFront);

// ---- for tests ----------------------------------------------------------
// The next `looks` FindWindowByTitle(kInstallerWindowTitle) find the
// system installer's window (0: none from now on).
void ShowInstallerWindowForTesting(int looks);
void SetOsVersionForTesting(const OsVersion& v);
// Makes an outside window of this class the foreground window; throws
// std::runtime_error when the record cannot be written.
void SetOutsideForegroundForTesting(const std::string& className);
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The next call of this name (as logged, e.g. "SetForegroundWindow") fails
// (gives false / 0 / an empty window) without doing anything.
void FailNextCallForTesting(const std::string& name);

}  // namespace orvo::instance
