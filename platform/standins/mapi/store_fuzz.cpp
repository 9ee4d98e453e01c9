// Message files and entry identifiers as the mail system reads them from
// disk and from callers: any bytes give a message or a Damaged error, an
// identifier or nothing, never a read past the end; what parses formats
// back to the same message.
#include <cstdint>
#include <string>

#include "platform/standins/mapi/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::mapi::store;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto e = ParseEntry(data, size)) {
        std::string again = EntryBytes(*e);
        if (again != bytes) __builtin_trap();
    }
    try {
        Message m = ParseMessage(bytes, "fuzz.msg");
        std::string text = FormatMessage(m);
        if (FormatMessage(ParseMessage(text, "again.msg")) != text) __builtin_trap();
    } catch (const Damaged&) {
    }
    return 0;
}
