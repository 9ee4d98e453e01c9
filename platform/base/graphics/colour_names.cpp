/*
 * Turns a Color into the class library's text for it by packing it as $00BBGGRR and looking that
 * value up in a fixed table of named colours. When no name matches, it writes "$" followed by
 * eight upper-case hex digits.
 */
#include "platform/base/graphics/colour_names.h"

#include <cstdint>
#include <cstdio>

namespace orvo::graphics {
namespace {

struct NamedColour {
    std::uint32_t value;  // $00BBGGRR
    const char* name;
};

constexpr NamedColour kNamed[] = {
    {0x000000, "clBlack"},      {0x000080, "clMaroon"},  {0x008000, "clGreen"}, {0x008080, "clOlive"},
    {0x800000, "clNavy"},       {0x800080, "clPurple"},  {0x808000, "clTeal"},  {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},     {0x0000FF, "clRed"},     {0x00FF00, "clLime"},  {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},       {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},  {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
};

}  // namespace

std::string ColorToString(Color c) {
    // Red takes the low byte and blue the high one, so Color{1, 2, 3} packs to 0x030201.
    const std::uint32_t value = static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.r;
    for (const NamedColour& n : kNamed)
        if (n.value == value) return n.name;
    char buf[12];
    // Twelve bytes hold "$", eight digits and the terminator, so 0x030201 fits as "$00030201".
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(value));
    return buf;
}

}  // namespace orvo::graphics
