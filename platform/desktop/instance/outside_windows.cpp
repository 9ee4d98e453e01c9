// Outside programs' windows as their stand-ins register them, the message
// sent to them, and the hand-over of a later start to the first instance.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/instance/instance.h"

namespace orvo::instance {

// In instance.cpp: logs a call; true when an injected failure is due.
bool LogCall(const std::string& name, const std::string& args);

namespace {

// How many more searches for the installer title will find the made-up installer window;
// ShowInstallerWindowForTesting sets it, and each such find uses one up.
std::atomic<int> gInstallerLooks{0};

struct Registry {
    std::mutex mu;
    std::vector<OutsideWindow> windows;
};

// Constructed on first use: stand-ins register from their libraries'
// static initialisers, in no set order.
Registry& Registered() {
    static Registry r;
    return r;
}

// Returns a copy taken under the lock, so callers can run `running` and `receive` without holding
// the mutex; a callback that registers a window then cannot deadlock on it.
std::vector<OutsideWindow> Windows() {
    Registry& r = Registered();
    std::lock_guard<std::mutex> lock(r.mu);
    return r.windows;
}

// Fills in only the class name and the title, with pid 0.
Window Outside(const std::string& className, const std::string& title) {
    Window w;
    w.className = className;
    w.title = title;
    w.pid = 0;
    return w;
}

// The registered window that `match` picks and that shows now; empty when none.
template <typename Match>
Window Showing(Match&& match) {
    // Checks in registration order and the first match wins; a window with no `running` callback
    // never counts as showing.
    for (const OutsideWindow& o : Windows())
        if (match(o) && o.running && o.running()) return Outside(o.className, o.title);
    return {};
}

}  // namespace

// Registering a class name again replaces the earlier entry in place, keeping its position; a new
// class name is appended.
void RegisterOutsideWindow(OutsideWindow window) {
    Registry& r = Registered();
    std::lock_guard<std::mutex> lock(r.mu);
    for (OutsideWindow& o : r.windows) {
        if (o.className == window.className) {
            o = std::move(window);
            return;
        }
    }
    r.windows.push_back(std::move(window));
}

Window OutsideWindowOfClass(const std::string& className) {
    return Showing([&](const OutsideWindow& o) { return o.className == className; });
}

Window FindWindowByTitle(const std::string& title) {
    // An injected failure makes the window look absent.
    if (LogCall("FindWindow", "title=" + title)) return {};
    if (Window w = Showing([&](const OutsideWindow& o) { return o.title == title; }); !w.empty()) return w;
    // When no registered window has this title, the installer title is still found while looks
    // remain; the compare-exchange loop lets each concurrent caller use one look. After
    // ShowInstallerWindowForTesting(2), the first two searches find it and the third finds
    // nothing.
    if (title == kInstallerWindowTitle) {
        int n = gInstallerLooks.load();
        while (n > 0 && !gInstallerLooks.compare_exchange_weak(n, n - 1)) {
        }
        if (n > 0) return Outside("MsiDialogCloseClass", kInstallerWindowTitle);
    }
    return {};
}

long SendMessage(const Window& w, std::uint32_t msg, unsigned long wParam, long lParam) {
    char args[96];
    // With msg 0x10, wParam 0 and lParam 0, `args` becomes " 0x10 0 0", which follows the class
    // name, or "(none)", in the log line.
    std::snprintf(args, sizeof args, " 0x%X %lu %ld", msg, wParam, lParam);
    if (LogCall("SendMessage", (w.empty() ? std::string("(none)") : w.className) + args)) return 0;
    // An empty window, or one with a channel, gets 0; any other window goes to the `receive` of
    // the first running registered window of its class.
    if (w.empty() || !w.channel.empty()) return 0;
    for (const OutsideWindow& o : Windows())
        if (o.className == w.className && o.running && o.running() && o.receive) return o.receive(msg, wParam, lParam);
    return 0;
}

void BringWindowForward(const std::string& className, bool skipWhenInFront) {
    Window w = FindWindow(className);
    if (w.empty()) return;
    // A minimised window is restored first, even when it is then found to be in front already.
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    Window front = GetForegroundWindow();
    if (skipWhenInFront && front == w) return;
    OsVersion v = GetVersionEx();
    // True on the NT platform above major version 4, and on the Windows platform from 4.10 on; 4.0
    // on either platform takes the plain calls below.
    bool attachInput = (v.platformId == VER_PLATFORM_WIN32_NT && v.major > 4) ||
                       (v.platformId == VER_PLATFORM_WIN32_WINDOWS && (v.major > 4 || (v.major == 4 && v.minor >= 10)));
    if (!attachInput) {
        BringWindowToTop(w);
        SetForegroundWindow(w);
        return;
    }
    std::uint32_t frontThread = GetWindowThreadProcessId(front);
    std::uint32_t windowThread = GetWindowThreadProcessId(w);
    // Joining the window's thread input to the foreground thread's lets SetForegroundWindow take
    // effect; the two are separated again straight after.
    AttachThreadInput(windowThread, frontThread, true);
    BringWindowToTop(w);
    SetForegroundWindow(w);
    AttachThreadInput(windowThread, frontThread, false);
    // When the window is still not in front, the foreground lock timeout is set to 0 for one more
    // try and then set back.
    if (GetForegroundWindow() != w) {
        std::uint32_t timeout = GetForegroundLockTimeout();
        SetForegroundLockTimeout(0, true);
        BringWindowToTop(w);
        SetForegroundWindow(w);
        SetForegroundLockTimeout(timeout, true);
    }
}

// A negative count is stored as 0.
void ShowInstallerWindowForTesting(int looks) { gInstallerLooks = looks < 0 ? 0 : looks; }

}  // namespace orvo::instance
