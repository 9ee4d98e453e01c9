// Spray, Sand and Sinus with every draw scripted.
#include "album/imaging/picture_distort.h"

#include <gtest/gtest.h>

#include <deque>

#include "album/imaging/effects_test_support.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/random/random.h"

namespace orvo::album {
namespace {

using effects_test::Picture;
using effects_test::PixelAt;
using effects_test::Pixels;
using effects_test::Rgb;
using graphics::Bitmap;

// Hands out the scripted values in order and notes each n asked for.
struct Script {
    std::deque<int> values;
    std::vector<int> asked;
    RandomFn fn() {
        return [this](int n) {
            asked.push_back(n);
            EXPECT_FALSE(values.empty()) << "more draws than scripted";
            if (values.empty()) return 0;
            int v = values.front();
            values.pop_front();
            return v;
        };
    }
};

Bitmap Grid(int w, int h) {
    std::vector<Rgb> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgb.push_back({x * 10, y * 10, 99});
    return Picture(w, h, rgb);
}

TEST(Spray, ScriptedDrawsMovePixelsAndOutsideSourcesKeepTheTarget) {
    // Per pixel a, b, c; source column x + a - b, row y + a - c.
    Script s{{1, 2, 2, /**/ 1, 0, 2, /**/ 1, 0, 1, /**/ 1, 1, 2, /**/ 0, 0, 0, /**/ 1, 2, 1}, {}};
    Bitmap src = Grid(3, 2), out;
    SprayBitmap(src, out, 2, s.fn());
    const Rgb white{255, 255, 255};
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{white,
                                             white,
                                             white,  // left, top, right edge
                                             {0, 0, 99},
                                             {10, 10, 99},
                                             {10, 10, 99}}));
    EXPECT_EQ(s.asked, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 2, 2, 2}));
    EXPECT_TRUE(s.values.empty());
}

TEST(Spray, AmountZeroCopiesAndTheSystemGeneratorIsTheDefault) {
    Script s{std::deque<int>(6 * 3, 0), {}};
    Bitmap src = Grid(3, 2), out;
    SprayBitmap(src, out, 0, s.fn());
    EXPECT_EQ(out, src);
    EXPECT_EQ(s.asked, std::vector<int>(18, 0));

    const Bitmap big = graphics::testutil::CameraLike(30, 20, 3, 40);
    Bitmap a = big, b = big, outA, outB;
    random::SeedSystem(77);
    SprayBitmap(a, outA, 10);
    random::SeedSystem(77);
    SprayBitmap(b, outB, 10);
    EXPECT_EQ(outA, outB);
    // Near the right edge many pixels keep the new target's white.
    int white = 0;
    for (int y = 0; y < 20; ++y) white += PixelAt(outA, 29, y) == Rgb{255, 255, 255};
    EXPECT_GT(white, 3);
}

TEST(Sand, DrawsRedThenBlueThenGreenOrOneValueForAll) {
    Bitmap src = Picture(2, 1, {{100, 100, 100}, {250, 5, 128}}), out;
    Script each{{9, 0, 5, /**/ 9, 9, 0}, {}};
    AddNoise(src, out, 10, false, each.fn());
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{104, 100, 95}, {254, 0, 132}}));
    EXPECT_EQ(each.asked, std::vector<int>(6, 10));
    Script one{{0, 9}, {}};
    AddNoise(src, out, 10, true, one.fn());
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{95, 95, 95}, {254, 9, 132}}));
    EXPECT_EQ(one.asked, std::vector<int>(2, 10));
    Script zero{{0, 0, 0, 0, 0, 0}, {}};
    AddNoise(src, out, 0, false, zero.fn());
    EXPECT_EQ(out, src);
    Script negative{{0, 0}, {}};
    AddNoise(src, src, -8, true, negative.fn());  // counts as 0; one bitmap
    EXPECT_EQ(Pixels(src), (std::vector<Rgb>{{100, 100, 100}, {250, 5, 128}}));
}

TEST(Sinus, AllZeroCopies) {
    Bitmap src = graphics::testutil::CameraLike(13, 9, 4, 50), out;
    SinusWarp(src, out, 0, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(out, src);
    SinusWarp(src, out, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(out, src);
}

// dy for columns 0..3 is round(sin v) for v = 0, 1, 2, 3: 0, 1, 1, 0 on
// every row; where y + dy leaves the picture dy is 0.
TEST(Sinus, VerticalWaveRestartsOnEveryRow) {
    Bitmap src = Grid(4, 3), out;
    SinusWarp(src, out, 1, 1, 0, 0, 0, 0, true);
    auto at = [](int x, int y) { return Rgb{x * 10, y * 10, 99}; };
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{at(0, 0), at(1, 1), at(2, 1), at(3, 0),  //
                                             at(0, 1), at(1, 2), at(2, 2), at(3, 1),  //
                                             at(0, 2), at(1, 2), at(2, 2), at(3, 2)}));
}

// Per-pixel phase: h counts on across rows (1, 2, ... 12 here) and is
// stepped before dx = round(sin h) is taken.
TEST(Sinus, HorizontalWavePerPixelAndPerRow) {
    Bitmap src = Grid(4, 3), out;
    auto at = [](int x, int y) { return Rgb{x * 10, y * 10, 99}; };
    SinusWarp(src, out, 0, 0, 1, 1, 0, 0, true);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{at(1, 0), at(2, 0), at(2, 0), at(2, 0),  //
                                             at(0, 1), at(1, 1), at(3, 1), at(3, 1),  //
                                             at(0, 2), at(0, 2), at(1, 2), at(2, 2)}));
    // Per row from 359: 360 (dx 1), then back to 0 (dx 0), then 1 (dx 1).
    SinusWarp(src, out, 0, 0, 1, 1, 0, 359, false);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{at(1, 0), at(2, 0), at(3, 0), at(3, 0),  //
                                             at(0, 1), at(1, 1), at(2, 1), at(3, 1),  //
                                             at(1, 2), at(2, 2), at(3, 2), at(3, 2)}));
}

TEST(Distortions, SmallestPictures) {
    for (int w = 0; w <= 3; ++w)
        for (int h = 0; h <= 3; ++h) {
            Bitmap s = graphics::testutil::CameraLike(w, h, 5, 30), t;
            SprayBitmap(s, t, 10);
            AddNoise(s, t, 20, false);
            SinusWarp(s, t, 5, 3, 7, 2, 1, 1, true);
            SinusWarp(s, s, -5, -3, 1 << 30, 1 << 30, 1 << 30, -7, false);
            EXPECT_EQ(t.width(), w);
            EXPECT_EQ(t.height(), h);
        }
}

}  // namespace
}  // namespace orvo::album
