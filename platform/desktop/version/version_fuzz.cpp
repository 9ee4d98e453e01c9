// Reads the fixed information, the translations and a few texts out of
// arbitrary blocks: every read must stay inside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/version/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so a read past the end is one past the allocation.
    std::vector<std::uint8_t> block(data, data + size);
    static const char* const kQueries[] = {"\\", "\\VarFileInfo\\Translation",
                                           "\\StringFileInfo\\040904E4\\CompanyName",
                                           "\\StringFileInfo\\040904E4\\ProductVersion", "\\a\\b\\c\\d"};
    volatile std::uint32_t sink = 0;
    for (const char* q : kQueries) {
        const void* p = nullptr;
        std::uint32_t len = 0;
        if (!orvo::version::VerQueryValue(block.data(), block.size(), q, &p, &len)) continue;
        const auto* at = static_cast<const std::uint8_t*>(p);
        const bool text = std::strncmp(q, "\\StringFileInfo", 15) == 0;
        const std::size_t bytes = text ? std::size_t{len} * 2 : len;
        for (std::size_t i = 0; i < bytes; ++i) sink = sink + at[i];
    }
    (void)sink;
    return 0;
}
