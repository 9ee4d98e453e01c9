#include "platform/suite/pictoreg/pictoreg.h"

#include "platform/standin/call_log.h"
#include <mutex>

#include "platform/registry/registry.h"
#include "platform/root/root.h"
#include "platform/text/text.h"

namespace orvo::pictoreg {
namespace {

standin::CallLog<Fault> gCalls;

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

}  // namespace

std::string WideToUtf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

std::u16string Utf8ToWide(const std::string& s) { return text::Utf8ToUtf16(s); }

std::u16string GetOrvoInstDirectory() {
    Fault f = Enter("GetOrvoInstDirectory");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kEmpty) return {};
    NeedRoot();
    auto path = registry::GetString(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue);
    if (!path) return {};
    return text::Utf8ToUtf16(text::AnsiToUtf8(*path));
}

int GetOrvoDesktopVersion() {
    Fault f = Enter("GetOrvoDesktopVersion");
    if (f == Fault::kRaise) throw Error("the desktop suite's registration cannot be read");
    if (f == Fault::kWrongVersion) return 0;
    NeedRoot();
    auto v = registry::GetDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue);
    return v ? static_cast<int>(*v) : 0;
}

std::vector<std::string> CallLog() { return gCalls.Lines(); }

void ClearCallLog() { gCalls.Clear(); }

void FailNextCall(Fault f, int skip) { gCalls.FailNext(f, skip); }

}  // namespace orvo::pictoreg
