#include "platform/standins/pictoreg/pictoreg.h"

#include <atomic>
#include <exception>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"

namespace orvo::pictoreg {
namespace {

standin::CallLog<Fault> gCalls;

constexpr int kNoAnswer = -100;
std::atomic<int> gShutDownAnswer{kNoAnswer};

Fault Enter(const char* call) { return gCalls.Enter(call).value_or(Fault::kNone); }

// A data root that cannot be made is a registry that cannot be read; one
// that was never installed simply records nothing.
void NeedRoot() {
    try {
        root::Create();
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

constexpr const char* kStateName = "desktop.state";
constexpr const char* kStateKind = "ORVO-DESKTOP";
constexpr int kStateVersion = 1;

// The running state a file holds; nothing for one that does not parse (a
// file without its one "running" line among them).
std::optional<bool> ParseState(const std::string& data) {
    int version = 0;
    std::vector<std::string> lines;
    if (!root::SplitVersionedLines(data, kStateKind, kStateVersion, &version, &lines) || lines.size() != 1)
        return std::nullopt;
    if (lines[0] == "running 1") return true;
    if (lines[0] == "running 0") return false;
    return std::nullopt;
}

// Runs `fn` on the running state under the suite folder's lock, held
// exclusively when `change`; writes back what `fn` leaves in it when it
// returns true and `change`. False when there is no data root, the lock
// cannot be taken or the file cannot be read, parsed or written (a file
// that does not parse is left as it is). A missing file reads as false.
template <typename Fn>
bool WithState(bool change, Fn&& fn) {
    try {
        std::string folder = root::Sub("suite");
        files::StateLock lock(root::StateLockFile(folder), change);
        if (!lock.ok()) return false;
        std::string file = text::JoinPath(folder, kStateName);
        std::string data;
        std::optional<bool> running = false;
        if (files::ReadWholeFile(file, &data)) {
            running = ParseState(data);
        } else if (!files::IsNotFound(files::GetLastError())) {
            return false;
        }
        if (!running) return false;
        bool state = *running;
        if (!fn(state) || !change) return true;
        return files::WriteWholeFile(
            file, root::VersionLine(kStateKind, kStateVersion) + "running " + (state ? "1" : "0") + "\n", 0600);
    } catch (const std::exception&) {
        return false;  // the folder cannot be made (root::Sub)
    }
}

}  // namespace

std::string WideToUtf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

std::u16string Utf8ToWide(const std::string& s) { return text::Utf8ToUtf16(s); }

namespace {
// A registry that cannot be read is no missing record: raised with its
// reason, the system's code left as the last error for the caller's box.
template <typename T>
void RaiseIfFailed(const registry::Lookup<T>& read) {
    if (!read.failed()) return;
    files::SetLastError(read.error);
    throw Error("the desktop suite's registration cannot be read: " + read.failure);
}
}  // namespace

std::u16string GetOrvoInstDirectory() {
    Fault f = Enter("GetOrvoInstDirectory");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kEmpty || f == Fault::kFail) return {};
    NeedRoot();
    auto path = registry::LookupString(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue);
    RaiseIfFailed(path);
    if (!path.value) return {};
    return text::Utf8ToUtf16(text::AnsiToUtf8(*path.value));
}

int GetOrvoDesktopVersion() {
    Fault f = Enter("GetOrvoDesktopVersion");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kWrongVersion || f == Fault::kFail) return 0;
    NeedRoot();
    auto v = registry::LookupDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue);
    RaiseIfFailed(v);
    return v.value ? static_cast<int>(*v.value) : 0;
}

std::optional<bool> DesktopRunning() {
    std::optional<bool> out;
    WithState(false, [&](bool& running) {
        out = running;
        return false;
    });
    return out;
}

bool SetDesktopRunning(bool running) {
    return WithState(true, [&](bool& state) {
        state = running;
        return true;
    });
}

bool IsOrvoDesktoprunning() {
    if (Enter("IsOrvoDesktoprunning") != Fault::kNone) return false;
    return DesktopRunning().value_or(false);
}

int ShutDownOrvoDesktop() {
    if (Enter("ShutDownOrvoDesktop") != Fault::kNone) return -1;
    int result = -1;
    bool ok = WithState(true, [&](bool& running) {
        if (!running) {
            result = kShutDownNotRunning;
            return false;
        }
        int answer = gShutDownAnswer.exchange(kNoAnswer);
        result = answer == kNoAnswer ? kShutDownClosed : answer;
        if (answer != kNoAnswer && answer != kShutDownNotRunning) return false;  // it keeps running
        running = false;
        return true;
    });
    return ok ? result : -1;
}

int StartOrvoDesktop() {
    if (Enter("StartOrvoDesktop") != Fault::kNone) return -1;
    bool ok = WithState(true, [&](bool& running) {
        if (running) return false;
        running = true;
        return true;
    });
    return ok ? 0 : -1;
}

std::string ProgramKey() {
    const std::string title = shell::ProgramTitle();
    return title.empty() ? std::string() : registry::JoinKey(kDesktopKey, title);
}

int RegisterToOrvoDesktop(const std::string& folder, int mode) {
    if (Enter(("RegisterToOrvoDesktop " + folder + " " + std::to_string(mode)).c_str()) != Fault::kNone) return -1;
    using registry::Hive;
    const std::string key = ProgramKey();
    if (key.empty()) return -1;
    if (mode == 0) {
        if (folder.empty()) return -1;
        return registry::SetString(Hive::LocalMachine, key, kProgramPathValue, text::Utf8ToAnsi(folder)) ? 0 : -1;
    }
    if (mode == 1) {
        if (!registry::KeyExists(Hive::LocalMachine, key)) return 0;
        return registry::DeleteKey(Hive::LocalMachine, key) ? 0 : -1;
    }
    return -1;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

void FailNextCallForTesting(Fault f, int skip) { gCalls.FailNext(f, skip); }

void AnswerNextShutDownForTesting(int answer) { gShutDownAnswer = answer; }

// The suite's main window shows while the suite runs; WM_CLOSE stops it.
// Registered as the program starts. The linker keeps this definition in
// every program that links the library (CMakeLists.txt names it), also one
// that calls nothing else of this file, as the install launcher does.
extern "C" const bool orvo_pictoreg_window_registered = [] {
    instance::RegisterOutsideWindow({instance::kSuiteWindowClass, instance::kSuiteWindowTitle,
                                     [] { return DesktopRunning().value_or(false); },
                                     [](std::uint32_t msg, unsigned long, long) -> long {
                                         if (msg == instance::WM_CLOSE) (void)SetDesktopRunning(false);
                                         return 0;
                                     }});
    return true;
}();

}  // namespace orvo::pictoreg
