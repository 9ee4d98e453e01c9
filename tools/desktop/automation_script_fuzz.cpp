// The script reader of orvo-desktop --automation: any line is read or
// refused with a reason, and what is read names a statement.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/desktop/automation_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    orvo::desktop::ScriptLine line;
    std::string why;
    if (!orvo::desktop::ParseScriptLine(text, line, why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (line.kind == orvo::desktop::ScriptLine::Kind::Put && line.target.steps.empty()) __builtin_trap();
    if (line.kind == orvo::desktop::ScriptLine::Kind::Keep && line.name.empty()) __builtin_trap();
    return 0;
}
