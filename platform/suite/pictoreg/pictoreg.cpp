#include "platform/suite/pictoreg/pictoreg.h"

#include <atomic>
#include <exception>

#include "platform/registry/registry.h"
#include "platform/root/root.h"
#include "platform/root/state_file.h"
#include "platform/standin/call_log.h"
#include "platform/text/text.h"

namespace orvo::pictoreg {
namespace {

standin::CallLog<Fault> gCalls;

constexpr int kNoAnswer = -100;
std::atomic<int> gShutDownAnswer{kNoAnswer};

Fault Enter(const char* call) { return gCalls.Enter(call).value_or(Fault::kNone); }

constexpr const char* kStateName = "desktop.state";

std::string StateFile() { return root::Sub("suite") + "/" + kStateName; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string WideToUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToWide(const std::string& s) {
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 1) {
            c = b;
        } else if (n > 1 && i + n <= s.size()) {
            c = b & (0xFF >> (n + 1));
            bool ok = true;
            for (std::size_t k = 1; k < n; ++k) {
                unsigned char t = static_cast<unsigned char>(s[i + k]);
                if ((t & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (t & 0x3F);
            }
            if (!ok) {
                c = 0xFFFD;
                n = 1;
            }
        } else {
            n = 1;
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::u16string GetOrvoInstDirectory() {
    Fault f = Enter("GetOrvoInstDirectory");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kEmpty || f == Fault::kFail) return {};
    try {
        root::Ensure();
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    auto path = registry::GetString(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopPathValue);
    if (!path) return {};
    return Utf8ToWide(text::AnsiToUtf8(*path));
}

int GetOrvoDesktopVersion() {
    Fault f = Enter("GetOrvoDesktopVersion");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kWrongVersion || f == Fault::kFail) return 0;
    try {
        root::Ensure();
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    auto v = registry::GetDword(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopVersionValue);
    return v ? static_cast<int>(*v) : 0;
}

std::optional<bool> DesktopRunning() {
    std::string data;
    try {
        switch (root::ReadWholeFile(StateFile(), data)) {
            case root::ReadResult::Missing: return false;
            case root::ReadResult::Failed: return std::nullopt;
            case root::ReadResult::Ok: break;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (data == "running 1\n") return true;
    if (data == "running 0\n") return false;
    return std::nullopt;
}

bool SetDesktopRunning(bool running) {
    try {
        return root::ReplaceWholeFile(StateFile(), running ? "running 1\n" : "running 0\n");
    } catch (const std::exception&) {
        return false;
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
    if (answer == kShutDownNotRunning && !SetDesktopRunning(false)) return -1;
    if (answer != kNoAnswer) return answer;
    return SetDesktopRunning(false) ? kShutDownClosed : -1;
}

int StartOrvoDesktop() {
    if (Enter("StartOrvoDesktop") != Fault::kNone) return -1;
    std::optional<bool> running = DesktopRunning();
    if (!running) return -1;
    if (*running) return 0;
    return SetDesktopRunning(true) ? 0 : -1;
}

int RegisterToOrvoDesktop(const std::string& folder, int mode) {
    if (Enter(("RegisterToOrvoDesktop " + folder + " " + std::to_string(mode)).c_str()) != Fault::kNone) return -1;
    using registry::Hive;
    try {
        root::Ensure();
    } catch (const std::exception&) {
        return -1;
    }
    if (mode == 0) {
        if (folder.empty()) return -1;
        return registry::SetString(Hive::LocalMachine, kAlbumProgramKey, kAlbumProgramPathValue,
                                   text::Utf8ToAnsi(folder))
                   ? 0
                   : -1;
    }
    if (mode == 1) {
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
