// Outside programs' windows, the message sent to them, and the hand-over of
// a later start to the first instance.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/instance/instance.h"
#include "platform/suite/pictoreg/pictoreg.h"
#include "platform/suite/zlapi/zlapi.h"

namespace orvo::instance {

// In instance.cpp: logs a call; true when an injected failure is due.
bool LogCall(const std::string& name, const std::string& args);

namespace {

// How many more FindWindowByTitle lookups of the installer title succeed;
// ShowInstallerWindowForLooks sets it.
std::atomic<int> gInstallerLooks{0};

// A window of another program: pid 0 and the channel left at its default, which SendMessage uses
// to tell it apart.
Window Outside(const char* className, const char* title) {
    Window w;
    w.className = className;
    w.title = title;
    w.pid = 0;
    return w;
}

// An unknown running state (an empty optional) counts as not running.
bool SuiteRuns() { return pictoreg::DesktopRunning().value_or(false); }

}  // namespace

// An outside window exists only while pictoreg or zlapi reports its program as running.
Window OutsideWindowOfClass(const std::string& className) {
    if (className == kSuiteWindowClass && SuiteRuns()) return Outside(kSuiteWindowClass, kSuiteWindowTitle);
    if (className == kManagerWindowClass && zlapi::ManagerRunning())
        return Outside(kManagerWindowClass, kManagerWindowTitle);
    return {};
}

Window FindWindowByTitle(const std::string& title) {
    // A due injected failure makes the lookup find nothing.
    if (LogCall("FindWindow", "title=" + title)) return {};
    if (title == kSuiteWindowTitle && SuiteRuns()) return Outside(kSuiteWindowClass, kSuiteWindowTitle);
    if (title == kManagerWindowTitle && zlapi::ManagerRunning())
        return Outside(kManagerWindowClass, kManagerWindowTitle);
    if (title == kInstallerWindowTitle) {
        int n = gInstallerLooks.load();
        // Counts down atomically and never below zero; the loop retries when another thread
        // changed the count. n is the value before the decrement, so with looks 2 the first two
        // lookups find the installer and the third finds nothing.
        while (n > 0 && !gInstallerLooks.compare_exchange_weak(n, n - 1)) {
        }
        if (n > 0) return Outside("MsiDialogCloseClass", kInstallerWindowTitle);
    }
    return {};
}

long SendMessage(const Window& w, std::uint32_t msg, unsigned long wParam, long lParam) {
    char args[96];
    std::snprintf(args, sizeof args, " 0x%X %lu %ld", msg, wParam, lParam);
    // Logs the class and the three values, e.g. msg 5, wParam 1, lParam 0 give "<class> 0x5 1 0";
    // a due failure answers 0.
    if (LogCall("SendMessage", (w.empty() ? std::string("(none)") : w.className) + args)) return 0;
    // Only an outside window, one whose channel is empty, gets handled here.
    if (w.empty() || !w.channel.empty()) return 0;
    // Closing the suite's window marks the desktop as not running, so later lookups no longer find
    // it.
    if (w.className == kSuiteWindowClass && msg == WM_CLOSE && SuiteRuns()) {
        (void)pictoreg::SetDesktopRunning(false);
        return 0;
    }
    // Only this message with exactly wParam 1 and lParam 0 stops the manager and answers 1;
    // anything else answers 0.
    if (w.className == kManagerWindowClass && msg == kZumlinkManagerMessage && wParam == 1 && lParam == 0 &&
        zlapi::ManagerRunning()) {
        zlapi::SetManagerRunning(false);
        return 1;
    }
    return 0;
}

void BringWindowForward(const std::string& className, bool skipWhenInFront) {
    Window w = FindWindow(className);
    if (w.empty()) return;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    Window front = GetForegroundWindow();
    if (skipWhenInFront && front == w) return;
    OsVersion v = GetVersionEx();
    // Input is attached from NT major 5 and from the Windows platform at 4.10 up: that platform at
    // 4.0 takes the plain path, at 4.10 it attaches.
    bool attachInput = (v.platformId == VER_PLATFORM_WIN32_NT && v.major > 4) ||
                       (v.platformId == VER_PLATFORM_WIN32_WINDOWS && (v.major > 4 || (v.major == 4 && v.minor >= 10)));
    if (!attachInput) {
        BringWindowToTop(w);
        SetForegroundWindow(w);
        return;
    }
    std::uint32_t frontThread = GetWindowThreadProcessId(front);
    std::uint32_t windowThread = GetWindowThreadProcessId(w);
    // The window's thread input is joined to the foreground thread only around the two calls and
    // is detached at once.
    AttachThreadInput(windowThread, frontThread, true);
    BringWindowToTop(w);
    SetForegroundWindow(w);
    AttachThreadInput(windowThread, frontThread, false);
    // If the window is still not in front, it retries with the foreground lock timeout at 0 and
    // then puts the saved timeout back.
    if (GetForegroundWindow() != w) {
        std::uint32_t timeout = GetForegroundLockTimeout();
        SetForegroundLockTimeout(0, true);
        BringWindowToTop(w);
        SetForegroundWindow(w);
        SetForegroundLockTimeout(timeout, true);
    }
}

// A negative count is taken as 0.
void ShowInstallerWindowForLooks(int looks) { gInstallerLooks = looks < 0 ? 0 : looks; }

}  // namespace orvo::instance
