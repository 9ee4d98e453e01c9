// RotateBitmap against hand tables (5 x 3 at 90, 4 x 4 at 45), the sizes
// and backgrounds of the 320 x 240 cases, and the formula read pixel by
// pixel with std::nearbyint: the quarter-turn path on every size up to
// 9 x 9 and on 320 x 240, the general path at angles with ties, and random
// sizes; and on even sizes four quarter turns give back every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "album/imaging/effects_test_support.h"
#include "album/imaging/rotate.h"
#include "platform/base/graphics/picture_sample_test_support.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using graphics::Color;

constexpr Color kBg{1, 2, 3};

// A picture whose pixel (x, y) holds red = 10 y + x: the tables name the
// source pixel each target pixel took, -1 for the background.
Bitmap Numbered(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = 200;
            p[1] = 100;
            p[2] = static_cast<std::uint8_t>(10 * y + x);
        }
    return b;
}

std::vector<std::vector<int>> Table(const Bitmap& b) {
    std::vector<std::vector<int>> t(static_cast<std::size_t>(b.height()));
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.row(y) + 3 * x;
            t[static_cast<std::size_t>(y)].push_back(p[0] == kBg.b && p[1] == kBg.g ? -1 : p[2]);
        }
    return t;
}

Bitmap Turned(const Bitmap& src, int angle, bool enlarge, int cy, int cx) {
    Bitmap in = src, out;
    RotateBitmap(in, out, angle, {}, kBg, enlarge, cy, cx);
    return out;
}

Bitmap Turned(const Bitmap& src, int angle, bool enlarge = true) {
    return Turned(src, angle, enlarge, src.height() / 2, src.width() / 2);
}

// The formula as written, one target pixel at a time.
Bitmap Formula(const Bitmap& src, int angle, bool enlarge, int cy, int cx) {
    const double a = -static_cast<double>(angle) * std::numbers::pi / 180.0, s = std::sin(a), c = std::cos(a);
    const auto half = [](double t) { return (static_cast<long long>(t) - 1) / 2; };
    const auto X = [&](double x, double y) { return half(std::nearbyint((2 * x + 1) * c - (2 * y + 1) * s)); };
    const auto Y = [&](double x, double y) { return half(std::nearbyint((2 * x + 1) * s + (2 * y + 1) * c)); };
    const int w = src.width(), h = src.height();
    long long W = w, H = h, ox = 0, oy = 0;
    if (enlarge) {
        const long long xs[] = {X(0, 0), X(w, 0), X(w, h), X(0, h)}, ys[] = {Y(0, 0), Y(w, 0), Y(w, h), Y(0, h)};
        W = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
        H = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);
        ox = (W - w) / 2;
        oy = (H - h) / 2;
    }
    Bitmap out(static_cast<int>(W), static_cast<int>(H));
    for (long long j = 0; j < H; ++j)
        for (long long i = 0; i < W; ++i) {
            const double m = static_cast<double>(2 * (i - cx - ox) + 1), o = static_cast<double>(2 * (j - cy - oy) + 1);
            const long long sx = half(std::nearbyint(m * c - o * s)) + cx,
                            sy = half(std::nearbyint(m * s + o * c)) + cy;
            std::uint8_t* p = out.row(static_cast<int>(j)) + 3 * i;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                const std::uint8_t* q = src.row(static_cast<int>(sy)) + 3 * sx;
                p[0] = q[0], p[1] = q[1], p[2] = q[2];
            } else {
                p[0] = kBg.b, p[1] = kBg.g, p[2] = kBg.r;
            }
        }
    return out;
}

// Centre (2, 1): the target's last column is background and source row 2
// (20..24) is not shown; the column before it shows the top row.
TEST(RotateBitmap, FiveByThreeAtNinetyHasABackgroundColumnAndLosesARow) {
    const std::vector<std::vector<int>> want = {
        {10, 0, -1}, {11, 1, -1}, {12, 2, -1}, {13, 3, -1}, {14, 4, -1},
    };
    EXPECT_EQ(Table(Turned(Numbered(5, 3), 90)), want);
}

// 4 x 4 at 45 about (2, 2): the corners give X 0, 3, 6, 3 and Y 0, -3, 0, 2,
// so 6 x 5 with offsets 1 and 0; e.g. target (1, 0): m = o = -3,
// t = round(-4.24) = -4, u = round(-4e-16) = 0, source ((-5) div 2 + 2,
// (-1) div 2 + 2) = (0, 2).
TEST(RotateBitmap, FourByFourAtFortyFive) {
    const std::vector<std::vector<int>> enlarged = {
        {-1, 20, 10, 1, 2, -1},   {30, 20, 21, 12, 2, 3},   {30, 31, 22, 22, 13, 3},
        {-1, 32, 32, 23, 23, -1}, {-1, -1, 33, 33, -1, -1},
    };
    EXPECT_EQ(Table(Turned(Numbered(4, 4), 45)), enlarged);
    const std::vector<std::vector<int>> kept = {{20, 10, 1, 2}, {20, 21, 12, 2}, {31, 22, 22, 13}, {32, 32, 23, 23}};
    EXPECT_EQ(Table(Turned(Numbered(4, 4), 45, false)), kept);
}

int Backgrounds(const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.row(y) + 3 * x;
            n += p[0] == kBg.b && p[1] == kBg.g && p[2] == kBg.r;
        }
    return n;
}

// A picture whose every pixel is different (and none the background), to
// count which source pixels a turn used.
Bitmap Distinct(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = y * w + x + 1;
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8),
            p[2] = static_cast<std::uint8_t>(100 + (v >> 16));
        }
    return b;
}

TEST(RotateBitmap, QuarterTurnsOf320x240UseEverySourcePixelOnce) {
    const Bitmap src = Distinct(320, 240);
    for (int angle : {0, 90, 180, 270}) {
        SCOPED_TRACE(angle);
        const Bitmap out = Turned(src, angle);
        EXPECT_EQ(out.width(), angle % 180 ? 240 : 320);
        EXPECT_EQ(out.height(), angle % 180 ? 320 : 240);
        std::set<int> used;
        for (std::size_t i = 0; i < out.pixels().size(); i += 3)
            used.insert(out.pixels()[i] | out.pixels()[i + 1] << 8 | out.pixels()[i + 2] << 16);
        EXPECT_EQ(used.size(), 320u * 240u);
        EXPECT_EQ(Backgrounds(out), 0);
    }
    EXPECT_EQ(Turned(src, 0), src);
    // Clockwise: at 90 the right column shows the top row, left to right.
    const Bitmap q = Turned(src, 90);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(effects_test::PixelAt(q, 239, x), effects_test::PixelAt(src, x, 0)) << x;
}

TEST(RotateBitmap, FortyFiveOn320x240GrowsTo396SquareWithBackgroundCorners) {
    const Bitmap out = Turned(graphics::testutil::CameraLike(320, 240, 3, 0), 45);
    ASSERT_EQ(out.width(), 396);
    ASSERT_EQ(out.height(), 396);
    for (auto [x, y] : {std::pair{0, 0}, {395, 0}, {0, 395}, {395, 395}})
        EXPECT_EQ(effects_test::PixelAt(out, x, y), (effects_test::Rgb{kBg.r, kBg.g, kBg.b})) << x << "," << y;
    EXPECT_NE(effects_test::PixelAt(out, 198, 198), (effects_test::Rgb{kBg.r, kBg.g, kBg.b}));
}

// Without enlarging, 90 degrees keeps 320 x 240: the 240 x 320 picture cut
// to 240 rows leaves two bands of 40 x 240 = 19,200 background pixels.
TEST(RotateBitmap, NinetyWithoutEnlargingCutsTheEndsAndFillsTheRest) {
    const Bitmap out = Turned(Distinct(320, 240), 90, false);
    EXPECT_EQ(out.width(), 320);
    EXPECT_EQ(out.height(), 240);
    EXPECT_EQ(Backgrounds(out), 19200);
    for (int y : {0, 239}) {
        EXPECT_EQ(effects_test::PixelAt(out, 39, y), (effects_test::Rgb{kBg.r, kBg.g, kBg.b}));
        EXPECT_EQ(effects_test::PixelAt(out, 280, y), (effects_test::Rgb{kBg.r, kBg.g, kBg.b}));
        EXPECT_NE(effects_test::PixelAt(out, 40, y), (effects_test::Rgb{kBg.r, kBg.g, kBg.b}));
        EXPECT_NE(effects_test::PixelAt(out, 279, y), (effects_test::Rgb{kBg.r, kBg.g, kBg.b}));
    }
}

// The quarter-turn path against the formula on every size up to 9 x 9,
// with the middle and other centres, enlarged or not; and on 320 x 240.
TEST(RotateBitmap, QuarterTurnPathEqualsTheFormula) {
    for (int w = 1; w <= 9; ++w)
        for (int h = 1; h <= 9; ++h) {
            const Bitmap src = Distinct(w, h);
            for (int angle : {0, 90, 180, 270, -90, 360, 450})
                for (bool enlarge : {true, false})
                    for (auto [cy, cx] : {std::pair{h / 2, w / 2}, {0, 0}, {h - 1, w + 2}, {-3, 1}}) {
                        ASSERT_EQ(Turned(src, angle, enlarge, cy, cx), Formula(src, angle, enlarge, cy, cx))
                            << w << "x" << h << " at " << angle << (enlarge ? " enlarged" : "") << " about " << cx
                            << "," << cy;
                    }
        }
    const Bitmap big = graphics::testutil::CameraLike(320, 240, 9, 30);
    for (int angle : {90, 180, 270})
        for (bool enlarge : {true, false})
            EXPECT_EQ(Turned(big, angle, enlarge), Formula(big, angle, enlarge, 120, 160)) << angle;
}

// Other angles take the general path; 60 and 30 put products on halves,
// where the double arithmetic decides the tie.
TEST(RotateBitmap, GeneralPathEqualsTheFormula) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {7, 4}, {9, 9}, {37, 21}})
        for (int angle : {1, 13, 30, 45, 60, 89, 91, 120, 135, 200, 300, -30, -45, 359, 721})
            for (bool enlarge : {true, false}) {
                const Bitmap src = Distinct(w, h);
                ASSERT_EQ(Turned(src, angle, enlarge), Formula(src, angle, enlarge, h / 2, w / 2))
                    << w << "x" << h << " at " << angle << (enlarge ? " enlarged" : "");
            }
}

// Random odd sizes past the quarter turns' bands and tiles, every quarter
// turn and other angles, centres inside and outside, either canvas: every
// byte as the formula gives it. Sources end where a pixel's fourth byte
// would leave them.
TEST(RotateBitmap, EveryByteAsTheFormulaOnRandomSizes) {
    std::mt19937 random(20261216);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int angles[] = {0, 90, 180, 270, -90, 450, 1, 45, 60, 135, 300, -17};
    for (int round = 0; round < 36; ++round) {
        const int w = pick(1, 301), h = pick(1, 77);
        const Bitmap src = graphics::testutil::CameraLike(w, h, static_cast<std::uint32_t>(round), 90);
        const int angle = angles[round % 12];
        const bool enlarge = pick(0, 1) == 1;
        const int cy = round % 3 == 0 ? pick(-h, 2 * h) : h / 2, cx = round % 3 == 0 ? pick(-w, 2 * w) : w / 2;
        ASSERT_EQ(Turned(src, angle, enlarge, cy, cx), Formula(src, angle, enlarge, cy, cx))
            << w << "x" << h << " at " << angle << (enlarge ? " enlarged" : "") << " about " << cx << "," << cy;
    }
}

// On even sizes a quarter turn about the middle moves every pixel and loses
// none: four of them, or two half turns, give back every byte, and a turn
// one way then the other does too.
TEST(RotateBitmap, QuarterTurnsAboutTheMiddleOfEvenSizesComeBackWhole) {
    std::mt19937 random(20261217);
    const auto pick = [&](int lo, int hi) { return 2 * std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 12; ++round) {
        const int w = pick(1, 150), h = pick(1, 40);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Bitmap src = graphics::testutil::CameraLike(w, h, static_cast<std::uint32_t>(round), 90);
        Bitmap out = src;
        for (int k = 0; k < 4; ++k) out = Turned(out, 90);
        EXPECT_EQ(out, src);
        EXPECT_EQ(Turned(Turned(src, 180), -180), src);
        EXPECT_EQ(Turned(Turned(src, 270), 90), src);
    }
}

TEST(RotateBitmap, OneBitmapAsBothEmptySourcesAndTheProgressRows) {
    Bitmap b = Distinct(6, 4);
    const Bitmap want = Formula(b, 90, true, 2, 3);
    std::vector<int> rows;
    RotateBitmap(
        b, b, 90, [&](int, int, int p) { rows.push_back(p); }, kBg, true, 2, 3);
    EXPECT_EQ(b, want);
    EXPECT_EQ(b.format(), graphics::PixelFormat::Bit24);
    EXPECT_EQ(rows.size(), 6u);  // once before each target row
    Bitmap empty, out(5, 5);
    RotateBitmap(empty, out, 30, {}, kBg, false, 0, 0);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace orvo::album
