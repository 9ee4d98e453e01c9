// Class id texts from a host or the registry: any UTF-16 text gives a class
// id or a failure, never a read past its end.
#include <cstdint>
#include <string>

#include "platform/desktop/com/ole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    orvo::com::CLSID out;
    // Any answer will do: the fuzzer looks for reads out of bounds.
    if (!text.empty() && text.front() == u'{') (void)orvo::com::CLSIDFromString(text.c_str(), &out);
    std::string narrow(reinterpret_cast<const char*>(data), size);
    if (auto g = orvo::com::ParseGuid(narrow)) {
        if (orvo::com::ParseGuid(orvo::com::GuidText(*g)) != g) __builtin_trap();
    }
    return 0;
}
