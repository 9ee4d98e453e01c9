/*
 * Answers the registration calls from the machine hive, and keeps the desktop's running state in a
 * small text file under the data root. Each public call first passes through the shared call log,
 * which may hand back an injected fault that ends the call before the data root is touched.
 * Registry reads first make sure the data root exists, and turn a failure there into Error. Start
 * and shut-down read the state file, then rewrite it; a one-shot answer set for tests can override
 * the next shut-down's result.
 */
#include "platform/suite/pictoreg/pictoreg.h"

#include <atomic>
#include <exception>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/root/root.h"
#include "platform/standin/call_log.h"
#include "platform/text/text.h"

namespace orvo::pictoreg {
namespace {

standin::CallLog<Fault> gCalls;

constexpr int kNoAnswer = -100;
// One-shot shut-down result: kNoAnswer means none is pending, and ShutDownOrvoDesktop consumes it
// with an exchange.
std::atomic<int> gShutDownAnswer{kNoAnswer};

// A call with no fault pending counts as kNone.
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

std::string StateFile() { return root::Sub("suite") + "/" + kStateName; }

}  // namespace

std::string WideToUtf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

std::u16string Utf8ToWide(const std::string& s) { return text::Utf8ToUtf16(s); }

std::u16string GetOrvoInstDirectory() {
    Fault f = Enter("GetOrvoInstDirectory");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kEmpty || f == Fault::kFail) return {};
    NeedRoot();
    auto path = registry::GetString(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue);
    if (!path) return {};
    // The stored path is ANSI text, converted to UTF-8 and then to UTF-16.
    return text::Utf8ToUtf16(text::AnsiToUtf8(*path));
}

int GetOrvoDesktopVersion() {
    Fault f = Enter("GetOrvoDesktopVersion");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kWrongVersion || f == Fault::kFail) return 0;
    NeedRoot();
    auto v = registry::GetDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue);
    return v ? static_cast<int>(*v) : 0;
}

std::optional<bool> DesktopRunning() {
    std::string data;
    try {
        // A missing file means not running; any other read failure gives no answer.
        if (!files::ReadWholeFile(StateFile(), &data))
            return files::IsNotFound(files::GetLastError()) ? std::optional<bool>(false) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // the folder cannot be made (root::Sub)
    }
    // Only these exact contents count; anything else is unknown.
    if (data == "running 1\n") return true;
    if (data == "running 0\n") return false;
    return std::nullopt;
}

bool SetDesktopRunning(bool running) {
    try {
        return files::WriteWholeFile(StateFile(), running ? "running 1\n" : "running 0\n", 0600);
    } catch (const std::exception&) {
        return false;  // the folder cannot be made (root::Sub)
    }
}

bool IsOrvoDesktoprunning() {
    if (Enter("IsOrvoDesktoprunning") != Fault::kNone) return false;
    return DesktopRunning().value_or(false);
}

int ShutDownOrvoDesktop() {
    if (Enter("ShutDownOrvoDesktop") != Fault::kNone) return -1;
    std::optional<bool> running = DesktopRunning();
    if (!running) return -1;
    if (!*running) return kShutDownNotRunning;
    int answer = gShutDownAnswer.exchange(kNoAnswer);
    // A pending not-running answer still marks the desktop stopped; any other pending answer is
    // returned with the state left as it is.
    if (answer == kShutDownNotRunning && !SetDesktopRunning(false)) return -1;
    if (answer != kNoAnswer) return answer;
    return SetDesktopRunning(false) ? kShutDownClosed : -1;
}

int StartOrvoDesktop() {
    if (Enter("StartOrvoDesktop") != Fault::kNone) return -1;
    std::optional<bool> running = DesktopRunning();
    if (!running) return -1;
    // Already running: success, without rewriting the file.
    if (*running) return 0;
    return SetDesktopRunning(true) ? 0 : -1;
}

int RegisterToOrvoDesktop(const std::string& folder, int mode) {
    // The log line carries the folder and the mode, so tests can see both.
    if (Enter(("RegisterToOrvoDesktop " + folder + " " + std::to_string(mode)).c_str()) != Fault::kNone) return -1;
    using registry::Hive;
    if (mode == 0) {
        if (folder.empty()) return -1;
        return registry::SetString(Hive::LocalMachine, kAlbumProgramKey, kAlbumProgramPathValue,
                                   text::Utf8ToAnsi(folder))
                   ? 0
                   : -1;
    }
    if (mode == 1) {
        // Removing a key that is not there counts as success; modes other than 0 and 1 fail.
        if (!registry::KeyExists(Hive::LocalMachine, kAlbumProgramKey)) return 0;
        return registry::DeleteKey(Hive::LocalMachine, kAlbumProgramKey) ? 0 : -1;
    }
    return -1;
}

std::vector<std::string> CallLog() { return gCalls.Lines(); }

void ClearCallLog() { gCalls.Clear(); }

void FailNextCall(Fault f, int skip) { gCalls.FailNext(f, skip); }

void AnswerNextShutDown(int answer) { gShutDownAnswer = answer; }

}  // namespace orvo::pictoreg
