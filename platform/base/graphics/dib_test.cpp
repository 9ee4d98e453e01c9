#include "platform/base/graphics/dib.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo::graphics {
namespace {

// An 8 x 4 one-bit picture, bottom row first in memory (4-byte rows):
// top row 0b10000001, then 0b01000010, 0b00100100, bottom 0b00011000.
std::vector<std::uint8_t> Picture() { return {0x18, 0, 0, 0, 0x24, 0, 0, 0, 0x42, 0, 0, 0, 0x81, 0, 0, 0}; }

std::vector<std::string> Rows(const Bitmap& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.height(); ++y) {
        std::string r;
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.row(y) + 3 * x;
            r += p[0] == 0 && p[1] == 0 && p[2] == 0 ? '#' : (p[0] == 255 && p[1] == 255 && p[2] == 255 ? '.' : '?');
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(OneBitDib, TopRowIsTheLastInMemoryAndStretchesLikeStretchDraw) {
    const auto bits = Picture();
    OneBitDib dib{8, 4, {kWhite, kBlack}, bits.data(), bits.size()};
    EXPECT_EQ(4u, OneBitStride(8));
    EXPECT_EQ(20u, OneBitStride(160));

    Bitmap full(8, 4);
    Canvas c(full);
    StretchOneBitDib(c, {0, 0, 8, 4}, {0, 0, 8, 4}, dib);
    EXPECT_EQ((std::vector<std::string>{"#......#", ".#....#.", "..#..#..", "...##..."}), Rows(full));

    // Half size: every second pixel from the centre rule, as the 24-bit stretch does.
    Bitmap half(6, 3);
    Canvas h(half);
    StretchOneBitDib(h, {1, 1, 5, 3}, {0, 0, 8, 4}, dib);
    EXPECT_EQ((std::vector<std::string>{"......", ".#....", "..#..."}), Rows(half));

    // A part from the top-left corner.
    Bitmap part(2, 2);
    Canvas p(part);
    StretchOneBitDib(p, {0, 0, 2, 2}, {0, 0, 2, 2}, dib);
    EXPECT_EQ((std::vector<std::string>{"#.", ".#"}), Rows(part));
}

TEST(OneBitDib, ColoursClippingAndShortBuffersStayInBounds) {
    const auto bits = Picture();
    OneBitDib dib{8, 4, {Color{255, 0, 0}, Color{0, 0, 255}}, bits.data(), bits.size()};
    Bitmap b(4, 4);
    Canvas c(b);
    StretchOneBitDib(c, {-4, -2, 4, 2}, {0, 0, 8, 4}, dib);  // only the lower right part lands
    EXPECT_EQ((Color{0, 0, 255}), c.Pixel(0, 1));            // picture pixel (4, 3): set
    EXPECT_EQ((Color{255, 0, 0}), c.Pixel(2, 1));            // picture pixel (6, 3): clear
    EXPECT_EQ(kWhite, c.Pixel(0, 3));

    Bitmap untouched(4, 4);
    Canvas u(untouched);
    const Bitmap white(4, 4);
    StretchOneBitDib(u, {0, 0, 4, 4}, {0, 0, 9, 4}, dib);  // source wider than the picture
    StretchOneBitDib(u, {0, 0, 4, 4}, {-1, 0, 4, 4}, dib);
    StretchOneBitDib(u, {0, 0, 0, 4}, {0, 0, 8, 4}, dib);
    EXPECT_EQ(white, untouched);

    // Only the bottom two rows are held: the top rows are not drawn.
    OneBitDib shortDib{8, 4, {kWhite, kBlack}, bits.data(), 8};
    StretchOneBitDib(u, {0, 0, 8, 4}, {0, 0, 8, 4}, shortDib);
    EXPECT_EQ((std::vector<std::string>{"....", "....", "..#.", "...#"}), Rows(untouched));
}

}  // namespace
}  // namespace orvo::graphics
