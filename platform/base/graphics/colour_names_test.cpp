/*
 * Checks ColorToString against named colours from the table and against unnamed ones, which come
 * out as "$00BBGGRR" with red in the last two digits.
 */
#include "platform/base/graphics/colour_names.h"

#include <gtest/gtest.h>

namespace orvo::graphics {
namespace {

TEST(ColourNames, StandardColoursByNameOthersAsBgrHex) {
    const struct {
        Color c;
        const char* text;
    } cases[] = {
        {{0, 0, 0}, "clBlack"},         {{255, 0, 0}, "clRed"},       {{0, 0, 255}, "clBlue"},
        {{128, 0, 0}, "clMaroon"},      {{0, 128, 128}, "clTeal"},    {{255, 255, 255}, "clWhite"},
        {{192, 192, 192}, "clSilver"},  {{255, 0, 255}, "clFuchsia"}, {{192, 220, 192}, "clMoneyGreen"},
        {{166, 202, 240}, "clSkyBlue"}, {{255, 251, 240}, "clCream"}, {{160, 160, 164}, "clMedGray"},
        {{1, 2, 3}, "$00030201"},       {{254, 0, 0}, "$000000FE"},   {{0xAB, 0xCD, 0xEF}, "$00EFCDAB"},
    };
    // {254, 0, 0} is one step from clRed, which shows that a name needs an exact match.
    for (const auto& c : cases) EXPECT_EQ(ColorToString(c.c), c.text);
}

}  // namespace
}  // namespace orvo::graphics
