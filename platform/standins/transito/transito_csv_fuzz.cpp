// The comma-separated reader on any bytes: never crashes, and every row
// field comes from the input's bytes (no field is longer than the input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/standins/transito/csv_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t bytes = 0;
    for (const auto& row : orvo::transito::ParseCommaSeparated(text))
        for (const auto& field : row) bytes += field.size();
    if (bytes > size) std::abort();
    return 0;
}
