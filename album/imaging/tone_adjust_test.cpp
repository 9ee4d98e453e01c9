// Tone and colour adjustments, pixel by pixel at the known points.
#include "album/imaging/tone_adjust.h"

#include <gtest/gtest.h>

#include "album/imaging/colour_models.h"
#include "album/imaging/effects_test_support.h"
#include "platform/base/graphics/picture_sample_test_support.h"

namespace orvo::album {
namespace {

using effects_test::Picture;
using effects_test::PixelAt;
using effects_test::Pixels;
using effects_test::Rgb;
using graphics::Bitmap;

// One row holding every byte value in each channel.
Bitmap Ramp() {
    std::vector<Rgb> rgb;
    // Pixel x is {x, 255 - x, x}, so column x of an output shows the result for input x in red and
    // blue and for 255 - x in green.
    for (int i = 0; i < 256; ++i) rgb.push_back({i, 255 - i, i});
    return Picture(256, 1, rgb);
}

TEST(Contrast, TableAtTheKnownPoints) {
    std::uint8_t up[256], down[256];
    // The expected pairs below are the table's own outputs at full contrast: values move away from
    // the middle, 64 falling to 1 and 200 rising to 255, while 100 only drops to 73.
    ContrastTable(255, up);
    ContrastTable(-255, down);
    for (auto [in, out] : {std::pair{0, 0}, {64, 1}, {100, 73}, {127, 127}, {128, 128}, {200, 255}})
        EXPECT_EQ(up[in], out) << in;
    // At -255 every input collapses onto one of three values: 127 below the middle, 128 at it, 129
    // above it.
    for (int i = 0; i <= 127; ++i) EXPECT_EQ(down[i], 127) << i;
    EXPECT_EQ(down[128], 128);
    for (int i = 129; i <= 255; ++i) EXPECT_EQ(down[i], 129) << i;
    // Inputs 127 and 128 are fixed points for every amount from -255 to 255, so the middle grey
    // never shifts.
    for (int amount = -255; amount <= 255; ++amount) {
        std::uint8_t t[256];
        ContrastTable(amount, t);
        ASSERT_EQ(t[127], 127);
        ASSERT_EQ(t[128], 128);
    }
}

TEST(Contrast, SwitchedOffChannelsAreCopied) {
    Bitmap src = Ramp(), out;
    // The three flags switch red, green and blue; here green is off. Column 64 is {64, 191, 64}:
    // red and blue go through up[64] = 1, and green keeps 191.
    AdjustContrast(src, out, 255, true, false, true);
    EXPECT_EQ(PixelAt(out, 64, 0), (Rgb{1, 191, 1}));
    AdjustContrast(src, out, -255, false, true, false);
    // Now only green is adjusted. 191 lies above the middle, so it becomes 129, while red and blue
    // keep 64.
    EXPECT_EQ(PixelAt(out, 64, 0), (Rgb{64, 129, 64}));
}

TEST(Lightness, FullAmountsGiveWhiteAndBlackAndChannelsCanStay) {
    Bitmap src = graphics::testutil::CameraLike(9, 7, 1, 90), out;
    // Full positive and negative amounts drive every channel to its limit, whatever the source
    // pixel is.
    AdjustLightness(src, out, 255);
    for (const Rgb& p : Pixels(out)) EXPECT_EQ(p, (Rgb{255, 255, 255}));
    AdjustLightness(src, out, -255);
    for (const Rgb& p : Pixels(out)) EXPECT_EQ(p, (Rgb{0, 0, 0}));
    Bitmap one = Picture(1, 1, {{100, 150, 250}});
    // Source and destination may be the same bitmap. Red is switched off and keeps 100; green
    // rises to 150 + 10 = 160, and blue's 250 + 10 clamps at 255.
    AdjustLightness(one, one, 10, false, true, true);
    EXPECT_EQ(PixelAt(one, 0, 0), (Rgb{100, 160, 255}));
}

TEST(RgbShift, EachChannelByItsOwnAmount) {
    Bitmap src = Picture(2, 1, {{10, 20, 30}, {250, 5, 128}}), out;
    // Each shift is added to its channel and the sum is clamped to 0..255: 250 + 10 and 128 + 200
    // stop at 255, and 5 - 10 stops at 0.
    AdjustRgb(src, out, 10, -10, 200);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{20, 10, 230}, {255, 0, 255}}));
}

TEST(Gamma, CurveMapsEveryChannel) {
    Bitmap src = Picture(4, 1, {{0, 1, 128}, {200, 255, 0}, {1, 1, 1}, {128, 128, 128}}), out;
    // At gamma 5 the dark values sink: 128 becomes 8 and 1 becomes 0. An input of 0, however,
    // comes out as 1.
    ApplyGamma(src, out, 5.0);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{1, 0, 8}, {76, 255, 1}, {0, 0, 0}, {8, 8, 8}}));
    // Gamma 1.0 leaves every value as it was, except 0, which again becomes 1.
    ApplyGamma(src, out, 1.0);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{1, 1, 128}, {200, 255, 1}, {1, 1, 1}, {128, 128, 128}}));
    ApplyGamma(src, out, 0.1);
    // A small gamma lifts the dark end: 1 becomes 147 and 128 becomes 238.
    EXPECT_EQ(PixelAt(out, 2, 0), (Rgb{147, 147, 147}));
    EXPECT_EQ(PixelAt(out, 3, 0), (Rgb{238, 238, 238}));
}

TEST(ColourSpaceShift, ZeroShiftStillMakesTheRoundTripAndHuesWrapBy359) {
    Bitmap src = Picture(3, 1, {{0, 0, 255}, {10, 20, 200}, {255, 0, 0}}), out;
    // Even with no shift, the pixels pass through the HSL conversion and back, and the round trip
    // moves them slightly: {0, 0, 255} returns as {2, 1, 255}.
    AdjustColourSpace(src, out, 0, 0, 0);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{2, 1, 255}, {10, 18, 200}, {255, 1, 1}}));
    // Hue 239 + 180 = 419 wraps to 60; hue 236 - 180 = 56. Each against the
    // conversions themselves.
    AdjustColourSpace(src, out, 180, 0, 0);
    // The expected colours come from HslToRgb itself, so the test checks the wrap and shift
    // arithmetic rather than the conversion; the Bgr fields are copied by name into Rgb order.
    const Bgr a = HslToRgb({60, 255, 128}), b = HslToRgb({56, 231, 105});
    EXPECT_EQ(PixelAt(out, 0, 0), (Rgb{a.r, a.g, a.b}));
    AdjustColourSpace(src, out, -180, 0, 0);
    EXPECT_EQ(PixelAt(out, 1, 0), (Rgb{b.r, b.g, b.b}));
    // Hue 0 (red) - 1 wraps to 358; saturation and lightness clamp.
    AdjustColourSpace(src, out, -1, 255, -255);
    const Bgr c = HslToRgb({358, 255, 0});
    EXPECT_EQ(PixelAt(out, 2, 0), (Rgb{c.r, c.g, c.b}));
    // Lightness -255 clamps to 0, which gives black whatever the hue and saturation.
    EXPECT_EQ(PixelAt(out, 2, 0), (Rgb{0, 0, 0}));
}

TEST(Grey, GrayWithTwoBitmapsAndOldLookWithOne) {
    Bitmap red = Picture(2, 1, {{255, 0, 0}, {10, 200, 90}}), gray;
    // With two bitmaps, each pixel becomes a single grey value ({255, 0, 0} gives 127, {10, 200,
    // 90} gives 105), and the source is left as it was.
    GrayscaleBitmap(red, gray);
    EXPECT_EQ(Pixels(gray), (std::vector<Rgb>{{127, 127, 127}, {105, 105, 105}}));
    EXPECT_EQ(PixelAt(red, 0, 0), (Rgb{255, 0, 0}));
    // Passing the same bitmap as both arguments selects the one-bitmap look, whose channels are
    // replaced one after another, as traced below.
    GrayscaleBitmap(red, red);
    // blue' = I(255, 0, 0) = 127, green' = I(255, 0, 127) = 127,
    // red' = I(255, 127, 127) = 191.
    EXPECT_EQ(PixelAt(red, 0, 0), (Rgb{191, 127, 127}));
    // blue' = I(10, 200, 90) = 105, green' = I(10, 200, 105) = 105,
    // red' = I(10, 105, 105) = 57.
    EXPECT_EQ(PixelAt(red, 1, 0), (Rgb{57, 105, 105}));
}

TEST(HalfMirror, OneBitmapMirrorsTheRightHalfAndTwoBitmapsMirrorAll) {
    // Builds a 5 x 3 picture whose pixel at (x, y) is {x, y, 0}, so the red channel names the
    // source column and green names the row.
    auto row = [] {
        std::vector<Rgb> rgb;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) rgb.push_back({x, y, 0});
        return Picture(5, 3, rgb);
    };
    Bitmap one = row();
    std::vector<int> positions;
    // The progress callback receives a fixed range of 0 to 100 and one position per row.
    HalfMirror(one, one, [&](int mn, int mx, int pos) {
        EXPECT_EQ(mn, 0);
        EXPECT_EQ(mx, 100);
        positions.push_back(pos);
    });
    // In place, the two left columns take their colours from columns 4 and 3, the middle column
    // stays, and the right half is unchanged.
    for (int y = 0; y < 3; ++y)
        for (auto [x, from] : {std::pair{0, 4}, {1, 3}, {2, 2}, {3, 3}, {4, 4}})
            EXPECT_EQ(PixelAt(one, x, y), (Rgb{from, y, 0}));
    EXPECT_EQ(positions, (std::vector<int>{67, 33, 0}));  // rows 2, 1, 0 of 3

    Bitmap src = row(), out;
    // With a separate destination, every row is reversed in full and the source bitmap is not
    // touched.
    HalfMirror(src, out);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(out, x, 1), (Rgb{4 - x, 1, 0}));
    EXPECT_EQ(src, row());
}

TEST(Mosaic, BlocksShowTheirPixelAtTheHalfOffsetClampedToTheEdge) {
    std::vector<Rgb> rgb;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) rgb.push_back({x, y, 7});
    Bitmap src = Picture(6, 6, rgb), out;
    // The 4 x 4 blocks start at 0 and 4. Each shows the pixel two steps in from its corner; the
    // edge block covers only columns 4 and 5, so 4 + 2 = 6 clamps to 5.
    MosaicBitmap(src, out, 4, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(PixelAt(out, x, y), (Rgb{x < 4 ? 2 : 5, y < 4 ? 2 : 5, 7})) << x << "," << y;
    // Odd blocks take ceil(3 / 2) = 2; one bitmap works from a copy.
    MosaicBitmap(src, src, 3, 1);
    // The first 3-wide block takes x = 0 + 2. A block height of 1 gives the offset ceil(1 / 2) =
    // 1, so row 4 shows row 5.
    EXPECT_EQ(PixelAt(src, 0, 4), (Rgb{2, 5, 7}));
    // The second block starts at column 3 and takes x = 3 + 2 = 5.
    EXPECT_EQ(PixelAt(src, 4, 4), (Rgb{5, 5, 7}));
    Bitmap untouched(2, 2);
    // A zero width or a negative height leaves the 2 x 2 destination exactly as it was.
    MosaicBitmap(src, untouched, 0, 4);
    MosaicBitmap(src, untouched, 4, -1);
    EXPECT_EQ(untouched, Bitmap(2, 2));
}

// Every routine on every size from 0 x 0 to 3 x 3 (the sanitizers watch).
TEST(ToneRoutines, SmallestPictures) {
    // Zero widths and heights are included. Each routine must still leave a destination of the
    // source's size.
    for (int w = 0; w <= 3; ++w)
        for (int h = 0; h <= 3; ++h) {
            const Bitmap base = graphics::testutil::CameraLike(w, h, 2, 50);
            Bitmap s = base, t;
            AdjustLightness(s, t, 40);
            AdjustContrast(s, t, -90);
            AdjustRgb(s, t, 1, 2, 3);
            AdjustColourSpace(s, t, 100, -20, 20);
            ApplyGamma(s, t, 2.2);
            GrayscaleBitmap(s, t);
            HalfMirror(s, t, [](int, int, int) {});
            MosaicBitmap(s, t, 4, 4);
            EXPECT_EQ(t.width(), w);
            EXPECT_EQ(t.height(), h);
            // The in-place forms of the grey and mirror routines run last, on the source itself.
            GrayscaleBitmap(s, s);
            HalfMirror(s, s);
        }
}

}  // namespace
}  // namespace orvo::album
