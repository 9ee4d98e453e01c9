// The scaled preview: reduced, enlarged and kept-small pictures in the box.
#include "album/imaging/effect_preview.h"

#include <gtest/gtest.h>

#include "album/imaging/effects_test_support.h"

namespace orvo::album {
namespace {

using effects_test::PixelAt;
using effects_test::Rgb;
using graphics::Bitmap;
using graphics::Color;

// The fill colour; Drawn is given the same value written as an Rgb {0, 0, 255}.
const Color kBlue{0, 0, 255};

// A picture of one colour, so the drawn rectangle can be read back.
Bitmap Plain(int w, int h, Rgb c) {
    Bitmap b(w, h);
    // Pixels are stored three bytes each in blue, green, red order, the order PixelAt reads back,
    // so the Rgb triple is written reversed.
    for (std::size_t i = 0; i < b.pixels().size(); i += 3) {
        b.pixels()[i] = static_cast<std::uint8_t>(c[2]);
        b.pixels()[i + 1] = static_cast<std::uint8_t>(c[1]);
        b.pixels()[i + 2] = static_cast<std::uint8_t>(c[0]);
    }
    return b;
}

// The rectangle of pixels that are not the fill: left, top, width, height.
std::array<int, 4> Drawn(const Bitmap& b, Rgb fill) {
    // The rectangle starts inverted (left at the width, right at -1), so the first pixel that is
    // not the fill sets all four edges. If no such pixel is found, the rectangle is all zeros.
    int l = b.width(), t = b.height(), r = -1, d = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (PixelAt(b, x, y) != fill)
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), d = std::max(d, y);
    return r < 0 ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{l, t, r - l + 1, d - t + 1};
}

TEST(Preview, ReducedPictureAtTheCornerOrCentredWithHalvesToEven) {
    const Bitmap src = Plain(320, 240, {200, 10, 10});
    Bitmap out;
    DrawEffectPreview(src, &out, 100, 100, false, kBlue, true);
    EXPECT_EQ(out.width(), 100);
    EXPECT_EQ(out.height(), 100);
    // 320 x 240 is landscape and larger than the box, so it is reduced to 100 x round(240 / 3.2) =
    // 75 and placed at the corner because centre is false.
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{0, 0, 100, 75}));
    DrawEffectPreview(src, &out, 100, 100, true, kBlue, true);
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{0, 12, 100, 75}));  // 12.5 rounds to 12
    // The portrait source is larger than the box, so keepSmall does not matter. The height becomes
    // 100 and the width round(240 / 3.2) = 75, centred at x = round(12.5) = 12.
    const Bitmap tall = Plain(240, 320, {200, 10, 10});
    DrawEffectPreview(tall, &out, 100, 100, true, kBlue, false);
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{12, 0, 75, 100}));
}

TEST(Preview, SmallPictureKeptUnscaledOrEnlarged) {
    Bitmap src = Plain(31, 20, {9, 9, 9});
    // The source carries an 8-bit format. Neither the keep-small path nor the enlarge path copies
    // it into the target.
    src.setFormat(graphics::PixelFormat::Bit8);
    Bitmap out;
    DrawEffectPreview(src, &out, 100, 100, false, kBlue, true);
    // The offsets come from integer division: (100 - 31) / 2 = 34 and (100 - 20) / 2 = 40.
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{34, 40, 31, 20}));  // whatever the centre flag
    DrawEffectPreview(src, &out, 100, 100, false, kBlue, false);
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{0, 0, 100, 65}));  // round(20 * 100 / 31) = 65
    DrawEffectPreview(src, &out, 100, 100, true, kBlue, false);
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{0, 18, 100, 65}));  // round(17.5) = 18
    // No colour: the box stays white.
    DrawEffectPreview(src, &out, 100, 100, false, std::nullopt, true);
    EXPECT_EQ(PixelAt(out, 0, 0), (Rgb{255, 255, 255}));
}

TEST(Preview, EmptySourceNullTargetAndEmptyBox) {
    Bitmap out;
    // An empty source still has the box made and filled, so Drawn finds no pixel that differs from
    // the fill.
    DrawEffectPreview(Bitmap(), &out, 10, 8, true, kBlue, false);
    EXPECT_EQ(out.width(), 10);
    EXPECT_EQ(Drawn(out, {0, 0, 255}), (std::array<int, 4>{0, 0, 0, 0}));
    // There is no result to inspect here; the call must simply return without touching anything.
    DrawEffectPreview(Plain(5, 5, {1, 2, 3}), nullptr, 10, 10, true, kBlue, false);
    // A zero width empties the target even though it held the previous 10 x 8 box.
    DrawEffectPreview(Plain(5, 5, {1, 2, 3}), &out, 0, 10, true, kBlue, false);
    EXPECT_TRUE(out.empty());
    // The source and the target are the same bitmap. The 300 x 10 source is reduced into 30 x 30
    // as width 30 and height round(10 / 10) = 1. This only works because the source is read before
    // the target is remade.
    Bitmap self = Plain(300, 10, {1, 2, 3});
    DrawEffectPreview(self, &self, 30, 30, false, kBlue, false);
    EXPECT_EQ(Drawn(self, {0, 0, 255}), (std::array<int, 4>{0, 0, 30, 1}));
}

}  // namespace
}  // namespace orvo::album
