// The template reader on arbitrary bytes: it must neither crash nor read
// out of bounds, and what it accepts formats and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/standins/transito/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvo::transito::CFileTypes type;
    if (!orvo::transito::ParseTemplate(text, "fuzz", type)) return 0;
    orvo::transito::CFileTypes again;
    if (!orvo::transito::ParseTemplate(orvo::transito::FormatTemplate(type), "fuzz", again)) std::abort();
    if (again.m_typeCode != type.m_typeCode || again.m_description != type.m_description ||
        again.m_pattern != type.m_pattern)
        std::abort();
    return 0;
}
