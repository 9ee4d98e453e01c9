#include "platform/base/graphics/canvas.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/graphics/picture_sample_test_support.h"

namespace orvo::graphics {
namespace {

// The bitmap as rows of '#' (black), '.' (white) and '?' (anything else).
std::string Picture(const Bitmap& b) {
    std::string s;
    Canvas c(const_cast<Bitmap&>(b));
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            Color p = c.Pixel(x, y);
            s += p == kBlack ? '#' : p == kWhite ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

TEST(Canvas, NewBitmapsAreWhiteAndFillsLeaveRightAndBottomOut) {
    Bitmap b(5, 4);
    EXPECT_EQ(Picture(b), ".....\n.....\n.....\n.....\n");
    Canvas c(b);
    c.FillRect(Rect{1, 1, 3, 3}, kBlack);
    c.FillRect(Rect{4, -5, 99, 2}, kBlack);  // clipped at the edges
    EXPECT_EQ(Picture(b), "....#\n.##.#\n.##..\n.....\n");
}

TEST(Canvas, RectangleHasPenOutlineAndBrushInside) {
    Bitmap b(5, 4);
    Canvas c(b);
    c.brushColor = Color{10, 20, 30};
    c.Rectangle(Rect{0, 0, 4, 4});
    EXPECT_EQ(Picture(b), "####.\n#??#.\n#??#.\n####.\n");
    EXPECT_EQ(c.Pixel(1, 1), (Color{10, 20, 30}));
}

TEST(Canvas, LinesLeaveOutTheirEndPoint) {
    Bitmap b(6, 4);
    Canvas c(b);
    c.MoveTo(0, 0);
    c.LineTo(5, 0);
    c.LineTo(5, 3);
    c.MoveTo(0, 3);
    c.LineTo(3, 0);  // diagonal
    EXPECT_EQ(Picture(b), "######\n..#..#\n.#...#\n#.....\n");
}

TEST(Canvas, DrawCopiesAndClips) {
    Bitmap src(3, 2);
    Canvas s(src);
    s.FillRect(Rect{0, 0, 3, 2}, kBlack);
    s.SetPixel(1, 0, kWhite);
    Bitmap b(4, 3);
    Canvas c(b);
    c.Draw(-1, 2, src);
    c.Draw(2, 0, src);
    EXPECT_EQ(Picture(b), "..#.\n..##\n.#..\n");
}

TEST(Canvas, StretchTakesTheSourcePixelUnderEachCentre) {
    // Source index for each destination index, by the documented rule.
    struct Case {
        int dst, src;
        std::vector<int> picks;
    } cases[] = {
        {2, 4, {1, 3}}, {3, 7, {1, 3, 5}}, {5, 2, {0, 0, 1, 1, 1}}, {4, 4, {0, 1, 2, 3}}, {1, 1000, {500}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        for (int d = 0; d < c.dst; ++d) got.push_back(StretchSourceIndex(d, c.dst, c.src));
        EXPECT_EQ(got, c.picks) << c.dst << " from " << c.src;
    }
    // The same rule applies to rows and columns of a real stretch, and a
    // clipped stretch draws exactly the visible part of the whole one.
    Bitmap src = testutil::CameraLike(13, 9, 2);
    Bitmap whole(7, 5);
    Canvas(whole).StretchDraw(Rect{0, 0, 7, 5}, src);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(Canvas(whole).Pixel(x, y),
                      Canvas(src).Pixel(StretchSourceIndex(x, 7, 13), StretchSourceIndex(y, 5, 9)));
    Bitmap clipped(4, 3);
    Canvas(clipped).StretchDraw(Rect{-3, -2, 4, 3}, src);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Canvas(clipped).Pixel(x, y), Canvas(whole).Pixel(x + 3, y + 2));
    Bitmap same(13, 9);
    Canvas(same).StretchDraw(Rect{0, 0, 13, 9}, src);
    EXPECT_TRUE(same == src);
}

TEST(Canvas, StretchOfEmptyOrInvertedRectanglesDrawsNothing) {
    Bitmap src = testutil::CameraLike(4, 4);
    Bitmap b(4, 4);
    Canvas c(b);
    c.StretchDraw(Rect{3, 0, 1, 4}, src);
    c.StretchDraw(Rect{0, 2, 4, 2}, src);
    c.StretchDraw(Rect{0, 0, 4, 4}, Bitmap());
    EXPECT_TRUE(b == Bitmap(4, 4));
}

TEST(Canvas, CopyRectStretchesASourceRectangleAndLeavesPixelsWithoutSourceAlone) {
    // A 4 x 4 source with one black pixel at (1, 1); its 2 x 2 square from
    // (1, 1) doubled onto (0, 0)-(4, 4) of a white target.
    Bitmap src(4, 4);
    Canvas(src).SetPixel(1, 1, kBlack);
    Bitmap b(5, 5);
    Canvas(b).CopyRect({0, 0, 4, 4}, src, {1, 1, 3, 3});
    EXPECT_EQ(Picture(b), "##...\n##...\n.....\n.....\n.....\n");

    // Near the edge: the source square from (-1, -1) reaches outside the
    // source, and the destination outside the target; grey stays where no
    // source pixel lands.
    Bitmap grey(4, 4);
    Canvas g(grey);
    g.FillRect({0, 0, 4, 4}, Color{128, 128, 128});
    g.CopyRect({-4, -4, -2, -2}, src, {0, 0, 2, 2});  // fully outside the target: nothing
    g.CopyRect({0, 0, 4, 4}, src, {-1, -1, 1, 1});
    EXPECT_EQ(Picture(grey), "????\n????\n??..\n??..\n");
    g.CopyRect({0, 0, 4, 4}, src, {1, 1, 1, 3});  // empty source rectangle
    EXPECT_EQ(Picture(grey), "????\n????\n??..\n??..\n");
}

TEST(CanvasText, DrawsTheBundledFontReproduciblyInsideItsCell) {
    ASSERT_TRUE(std::filesystem::exists(FontFilePath())) << "install fonts-dejavu-core";
    Bitmap a(120, 30), b(120, 30);
    Canvas ca(a), cb(b);
    ca.fontSize = 12;
    cb.fontSize = 12;
    ca.TextOut(3, 2, "Album \xE9t\xE9");  // Windows-1252 accents
    cb.TextOut(3, 2, "Album \xE9t\xE9");
    EXPECT_TRUE(a == b);
    int w = ca.TextWidth("Album \xE9t\xE9"), h = ca.TextHeight("A");
    EXPECT_GT(w, 40);
    EXPECT_GE(h, 14);
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            if (ca.Pixel(x, y) == kWhite) continue;
            ++dark;
            EXPECT_TRUE(x >= 3 && x < 3 + w + 1 && y >= 2 && y < 2 + h) << x << "," << y;
        }
    EXPECT_GT(dark, 50);
    EXPECT_LT(ca.TextWidth("iiii"), ca.TextWidth("WWWW"));
    ca.fontSize = 24;
    EXPECT_GT(ca.TextWidth("Album"), cb.TextWidth("Album"));
}

TEST(CanvasText, BoldTextUsesTheBoldFaceAndInksMore) {
    ASSERT_TRUE(std::filesystem::exists(BoldFontFilePath())) << "install fonts-dejavu-core";
    Bitmap regular(120, 30), bold(120, 30);
    Canvas cr(regular), cb(bold);
    cb.fontBold = true;
    cr.fontSize = cb.fontSize = 12;
    cr.TextOut(2, 2, "Bad Image !");
    cb.TextOut(2, 2, "Bad Image !");
    auto ink = [](const Bitmap& b) {
        long sum = 0;
        for (std::uint8_t v : b.pixels()) sum += 255 - v;
        return sum;
    };
    EXPECT_GT(ink(bold), ink(regular) * 5 / 4) << "bold strokes are thicker";
    EXPECT_GT(cb.TextWidth("Bad Image !"), cr.TextWidth("Bad Image !"));
    // Switching back gives the regular face again, pixel for pixel.
    Bitmap again(120, 30);
    Canvas ca(again);
    ca.fontSize = 12;
    ca.fontBold = true;
    ca.TextOut(50, 50, "x");
    ca.fontBold = false;
    ca.TextOut(2, 2, "Bad Image !");
    EXPECT_TRUE(again == regular);
}

TEST(CanvasText, ClipsAtTheBitmapEdges) {
    // The same two texts on a bitmap 10 pixels larger on every side: the
    // small one must be exactly the window of the large one, so the glyphs
    // crossing its edges were cut there and nothing else changed (the
    // sanitizers see any write outside).
    Bitmap small(10, 5), large(30, 25);
    Canvas cs(small), cl(large);
    cs.fontSize = cl.fontSize = 20;
    cs.TextOut(-4, -6, "Wg");
    cs.TextOut(6, 2, "Wg");
    cl.TextOut(6, 4, "Wg");
    cl.TextOut(16, 12, "Wg");
    int inkInside = 0, inkOutside = 0;
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 15;
            if (inside) {
                EXPECT_TRUE(cs.Pixel(x - 10, y - 10) == cl.Pixel(x, y)) << x - 10 << "," << y - 10;
            }
            if (cl.Pixel(x, y) != kWhite) ++(inside ? inkInside : inkOutside);
        }
    EXPECT_GT(inkInside, 0);
    EXPECT_GT(inkOutside, 0) << "the texts cross the small bitmap's edges";
}

}  // namespace
}  // namespace orvo::graphics
