// Feeds arbitrary text to the description reader. No input may crash, hang
// or read out of bounds; a description that reads must give a table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "tools/rectable/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<orvo::rectables::CBaseTable> table;
    orvo::rectable::DescriptionError error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (orvo::rectable::ReadDescription(text, &table, &error)) {
        if (!table) std::abort();
    } else if (error.reason.empty()) {
        std::abort();
    }
    return 0;
}
