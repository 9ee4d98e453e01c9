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
// injectable value (default: NT platform 5.1); the time-out lives in the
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

#include "platform/files/files.h"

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
    void close();

private:
    friend MutexHandle CreateMutex(const std::string& name);
    files::OwnedFd fd_;
    std::uint32_t error_ = 0;
};
// Also sets the file layer's last error (files::GetLastError).
[[nodiscard]] MutexHandle CreateMutex(const std::string& name);

// ---- windows ------------------------------------------------------------------
// A top-level window of some process; empty() for "none".
struct Window {
    std::string className;
    std::string channel;  // where its process answers; empty for an outside window
    int pid = 0;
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
};
OsVersion GetVersionEx();
// The foreground-lock time-out in milliseconds.
std::uint32_t GetForegroundLockTimeout();
// `sendChange`: the change is broadcast (logged as SPIF_SENDCHANGE).
bool SetForegroundLockTimeout(std::uint32_t ms, bool sendChange);

// ---- for tests ----------------------------------------------------------
void SetOsVersion(const OsVersion& v);
// Makes an outside window of this class the foreground window; throws
// std::runtime_error when the record cannot be written.
void SetOutsideForeground(const std::string& className);
std::vector<std::string> CallLog();
void ClearCallLog();
// The next call of this name (as logged, e.g. "SetForegroundWindow") fails
// (gives false / 0 / an empty window) without doing anything.
void FailNextCall(const std::string& name);

}  // namespace orvo::instance
