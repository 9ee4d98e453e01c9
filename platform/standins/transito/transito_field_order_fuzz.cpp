// The field-order reader on any text: never crashes, keeps the number of
// descriptors, and what it read writes back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/standins/transito/field_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvo::transito::CImportField;
    std::vector<CImportField> fields(20);
    for (int i = 0; i < 20; ++i) fields[static_cast<std::size_t>(i)] = {"f", i, 0, 255};
    orvo::transito::ReadFieldOrder(std::string_view(reinterpret_cast<const char*>(data), size), fields);
    if (fields.size() != 20) std::abort();
    std::vector<CImportField> again(20);
    orvo::transito::ReadFieldOrder(orvo::transito::FormatFieldOrder(fields), again);
    for (std::size_t i = 0; i < 20; ++i)
        if (again[i].column != fields[i].column || again[i].skip != fields[i].skip) std::abort();
    return 0;
}
