/*
 * Simulates an API that tells whether a manager program runs and whether a sync is going on. The
 * state lives in a two-line file under the "zumlink" data folder, so every process using the data
 * root sees the same state. Each API call first records its line through gCalls.Enter, which may
 * hand back an armed result that the call returns at once. The functions without a Zl prefix are
 * test hooks. They change the state file directly without logging, or arm failures and ignored
 * shutdowns.
 */
#include "platform/suite/zlapi/zlapi.h"

#include "platform/standin/call_log.h"
#include <exception>
#include <mutex>
#include <optional>

#include "platform/files/files.h"
#include "platform/root/root.h"

namespace orvo::zlapi {
namespace {

std::mutex gMutex;
standin::CallLog<int> gCalls;
int gIgnoreShutdowns = 0;

// When this holds a value, the caller returns it without reading or writing state.
std::optional<int> Enter(const std::string& line) { return gCalls.Enter(line); }

struct State {
    bool running = false;
    bool sync = false;
};

// root::Sub may throw when there is no data root, so Read and Write catch.
std::string StateFile() { return root::Sub("zumlink") + "/state"; }

State Read() {
    State s;
    std::string data;
    try {
        if (!files::ReadWholeFile(StateFile(), &data)) return s;
    } catch (const std::exception&) {
        return s;  // no data root (StateFile's root::Sub): nothing runs
    }
    // A missing or unreadable file reads as nothing running. The values are found by substring
    // search, not by parsing each line.
    s.running = data.find("running 1") != std::string::npos;
    s.sync = data.find("sync 1") != std::string::npos;
    return s;
}

bool Write(const State& s) {
    try {
        return files::WriteWholeFile(StateFile(),
                                     std::string("running ") + (s.running ? "1" : "0") + "\nsync " +
                                         (s.sync ? "1" : "0") + "\n",
                                     0600);
    } catch (const std::exception&) {
        return false;  // no data root, or its folder cannot be made
    }
}

}  // namespace

int ZlCheckApiStatus() {
    if (auto f = Enter("ZlCheckApiStatus")) return *f;
    return Read().running ? 0 : -1;
}

// A nonzero start marks the manager running. Zero stops it and always clears sync too, unless an
// ignored shutdown is pending. That case uses up one count and returns 0 without writing. reserved
// is only logged.
int ZlSetAppStatus(int start, int reserved) {
    if (auto f = Enter("ZlSetAppStatus " + std::to_string(start) + " " + std::to_string(reserved))) return *f;
    State s = Read();
    if (start == 0) {
        // gMutex guards only the shutdown counter.
        std::lock_guard<std::mutex> lock(gMutex);
        if (gIgnoreShutdowns > 0) {
            --gIgnoreShutdowns;
            return 0;
        }
    }
    s.running = start != 0;
    if (!s.running) s.sync = false;
    return Write(s) ? 0 : -1;
}

int ZlGetSyncStatus(int* status) {
    if (auto f = Enter("ZlGetSyncStatus")) return *f;
    if (!status) return -1;
    *status = Read().sync ? 1 : 0;
    return 0;
}

// Neither hook checks the result of Write.
void SetManagerRunning(bool running) {
    State s = Read();
    s.running = running;
    Write(s);
}

void SetSyncRunning(bool running) {
    State s = Read();
    s.sync = running;
    Write(s);
}

bool ManagerRunning() { return Read().running; }

std::vector<std::string> CallLog() { return gCalls.Lines(); }

void ClearCallLog() { gCalls.Clear(); }

void FailNextCall(int code, int skip) { gCalls.FailNext(code, skip); }

void IgnoreShutdowns(int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    gIgnoreShutdowns = n;
}

}  // namespace orvo::zlapi
