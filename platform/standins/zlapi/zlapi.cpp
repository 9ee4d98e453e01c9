#include "platform/standins/zlapi/zlapi.h"

#include <exception>
#include <mutex>
#include <optional>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"

namespace orvo::zlapi {
namespace {

constexpr const char* kKind = "ORVO-ZUMLINK";
constexpr int kVersion = 1;

std::mutex gMutex;
standin::CallLog<int> gCalls;
int gIgnoreShutdowns = 0;

std::optional<int> Enter(const std::string& line) { return gCalls.Enter(line); }

struct State {
    bool running = false;
    bool sync = false;
};

// A "<name> 0" or "<name> 1" line sets `flag`; false for any other line.
bool ParseFlag(const std::string& line, const std::string& name, bool* flag) {
    if (line != name + " 0" && line != name + " 1") return false;
    *flag = line.back() == '1';
    return true;
}

// The state a file holds; nothing for one that does not parse.
std::optional<State> Parse(const std::string& data) {
    int version = 0;
    std::vector<std::string> lines;
    if (!root::SplitVersionedLines(data, kKind, kVersion, &version, &lines)) return std::nullopt;
    State s;
    for (const std::string& line : lines)
        if (!ParseFlag(line, "running", &s.running) && !ParseFlag(line, "sync", &s.sync)) return std::nullopt;
    return s;
}

std::string Format(const State& s) {
    return root::VersionLine(kKind, kVersion) + "running " + (s.running ? "1" : "0") + "\nsync " +
           (s.sync ? "1" : "0") + "\n";
}

// Runs `fn` on the state under the folder's lock, held exclusively when
// `change`; then, when `change` and `fn` returns true, writes the state
// back. False when there is no data root, the lock cannot be taken, or the
// file cannot be read, parsed or written; a file that does not parse is
// left as it is.
template <typename Fn>
bool WithState(bool change, Fn&& fn) {
    try {
        std::string folder = root::Sub("zumlink");
        files::StateLock lock(root::StateLockFile(folder), change);
        if (!lock.ok()) return false;
        std::string file = text::JoinPath(folder, "state");
        std::string data;
        if (!files::ReadWholeFile(file, &data)) {
            if (!files::IsNotFound(files::GetLastError())) return false;
            data.clear();
        }
        std::optional<State> s = Parse(data);
        if (!s) return false;
        if (!fn(*s) || !change) return true;
        return files::WriteWholeFile(file, Format(*s));
    } catch (const std::exception&) {
        return false;  // no data root, or its folder cannot be made
    }
}

std::optional<State> Read() {
    std::optional<State> out;
    WithState(false, [&](State& s) {
        out = s;
        return false;
    });
    return out;
}

void SetRunning(bool running) {
    WithState(true, [&](State& s) {
        s.running = running;
        return true;
    });
}

bool TakeIgnoredShutdown() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gIgnoreShutdowns == 0) return false;
    --gIgnoreShutdowns;
    return true;
}

}  // namespace

int ZlCheckApiStatus() {
    if (auto f = Enter("ZlCheckApiStatus")) return *f;
    std::optional<State> s = Read();
    return s && s->running ? 0 : -1;
}

int ZlSetAppStatus(int start, int reserved) {
    if (auto f = Enter("ZlSetAppStatus " + std::to_string(start) + " " + std::to_string(reserved))) return *f;
    bool ok = WithState(true, [&](State& s) {
        if (start == 0 && TakeIgnoredShutdown()) return false;
        s.running = start != 0;
        if (!s.running) s.sync = false;
        return true;
    });
    return ok ? 0 : -1;
}

int ZlGetSyncStatus(int* status) {
    if (auto f = Enter("ZlGetSyncStatus")) return *f;
    if (!status) return -1;
    std::optional<State> s = Read();
    if (!s) return -1;
    *status = s->sync ? 1 : 0;
    return 0;
}

void SetManagerRunningForTesting(bool running) { SetRunning(running); }

void SetSyncRunningForTesting(bool running) {
    WithState(true, [&](State& s) {
        s.sync = running;
        return true;
    });
}

bool ManagerRunning() {
    std::optional<State> s = Read();
    return s && s->running;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

void FailNextCallForTesting(int code, int skip) { gCalls.FailNext(code, skip); }

void IgnoreShutdownsForTesting(int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    gIgnoreShutdowns = n;
}

// The manager's main window shows while it runs; its private message with
// (1, 0) shuts it down and answers 1.
// Registered as the program starts. The linker keeps this definition in
// every program that links the library (CMakeLists.txt names it), also one
// that calls nothing else of this file, as the install launcher does.
extern "C" const bool orvo_zlapi_window_registered = [] {
    instance::RegisterOutsideWindow({instance::kManagerWindowClass, instance::kManagerWindowTitle,
                                     [] { return ManagerRunning(); },
                                     [](std::uint32_t msg, unsigned long wParam, long lParam) -> long {
                                         if (msg != instance::kZumlinkManagerMessage || wParam != 1 || lParam != 0)
                                             return 0;
                                         SetRunning(false);
                                         return 1;
                                     }});
    return true;
}();

}  // namespace orvo::zlapi
