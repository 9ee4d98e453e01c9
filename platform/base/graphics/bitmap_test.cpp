/*
 * Checks that a new Bitmap is white and 24-bit with unpadded three-byte rows, and that
 * ConvertPixelFormat reduces one pixel as the header describes for each format.
 */
#include "platform/base/graphics/bitmap.h"

#include <gtest/gtest.h>

namespace orvo::graphics {
namespace {

TEST(Bitmap, NewIsWhite24BitRowsOfThreeBytes) {
    Bitmap b(3, 2);
    EXPECT_EQ(b.format(), PixelFormat::Bit24);
    EXPECT_EQ(b.stride(), 9u);
    // A 3 x 2 bitmap holds 2 rows of 9 bytes, 18 in all, each 0xFF.
    EXPECT_EQ(b.pixels(), std::vector<std::uint8_t>(18, 0xFF));
    EXPECT_THROW(Bitmap(-1, 2), std::invalid_argument);
}

TEST(ConvertPixelFormat, ReducesPixelsToWhatTheFormatHolds) {
    // One pixel in (B, G, R) through each format.
    struct Case {
        PixelFormat to;
        // Pixels are listed in memory order B, G, R, so the third byte is red.
        std::array<std::uint8_t, 3> in, out;
    } cases[] = {
        {PixelFormat::Bit24, {1, 2, 3}, {1, 2, 3}},
        {PixelFormat::Bit32, {1, 2, 3}, {1, 2, 3}},
        {PixelFormat::Bit16, {0xFF, 0x85, 0x10}, {0xFF, 0x86, 0x10}},
        {PixelFormat::Bit15, {0xFF, 0x85, 0x10}, {0xFF, 0x84, 0x10}},
        {PixelFormat::Bit8, {0x80, 0x80, 0xFF}, {0xAA, 0x92, 0xFF}},
        {PixelFormat::Bit4, {0, 10, 250}, {0, 0, 255}},
        {PixelFormat::Bit4, {200, 190, 185}, {192, 192, 192}},
        {PixelFormat::Bit1, {0, 0, 255}, {0, 0, 0}},
        {PixelFormat::Bit1, {0, 255, 0}, {255, 255, 255}},
    };
    // Worked examples: Bit16 green 0x85 keeps 100001, repeated to 0x86; Bit15 keeps 10000, giving
    // 0x84; Bit8 blue 0x80 keeps 10, giving 0xAA; red 255 alone has luminance 76, so black; green
    // 255 alone gives 149, so white.
    for (const auto& c : cases) {
        Bitmap b(1, 1);
        std::copy(c.in.begin(), c.in.end(), b.pixels().begin());
        ConvertPixelFormat(b, c.to);
        EXPECT_EQ(b.format(), c.to);
        EXPECT_EQ((std::array<std::uint8_t, 3>{b.pixels()[0], b.pixels()[1], b.pixels()[2]}), c.out)
            << static_cast<int>(c.to);
    }
}

}  // namespace
}  // namespace orvo::graphics
