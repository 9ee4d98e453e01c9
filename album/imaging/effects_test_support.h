// Small pictures for the picture-effect tests, written as red-green-blue
// triples row by row from the top.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album::effects_test {

using Rgb = std::array<int, 3>;

inline graphics::Bitmap Picture(int w, int h, const std::vector<Rgb>& rgb) {
    graphics::Bitmap b(w, h);
    // The loop stops at whichever is shorter, the list or w * h pixels, so pixels past a short
    // list stay as a new bitmap holds them. Values are narrowed to bytes and stored blue first.
    for (std::size_t i = 0; i < rgb.size() && i < static_cast<std::size_t>(w) * h; ++i) {
        b.pixels()[3 * i] = static_cast<std::uint8_t>(rgb[i][2]);
        b.pixels()[3 * i + 1] = static_cast<std::uint8_t>(rgb[i][1]);
        b.pixels()[3 * i + 2] = static_cast<std::uint8_t>(rgb[i][0]);
    }
    return b;
}

// Reads the bytes three at a time back into red, green, blue order. The i + 2 bound drops a
// trailing partial triple.
inline std::vector<Rgb> Pixels(const graphics::Bitmap& b) {
    std::vector<Rgb> out;
    for (std::size_t i = 0; i + 2 < b.pixels().size(); i += 3)
        out.push_back({b.pixels()[i + 2], b.pixels()[i + 1], b.pixels()[i]});
    return out;
}

// Goes through row(y), so it follows the bitmap's own row layout. It does not check bounds: x and
// y must lie inside the bitmap.
inline Rgb PixelAt(const graphics::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.row(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// The 5 x 4 picture the filter tables are computed on.
inline graphics::Bitmap FiveByFour() {
    return Picture(5, 4, {{10, 20, 200},  {200, 30, 40},  {0, 0, 255},    {90, 90, 90},  {255, 128, 0},
                          {30, 60, 90},   {120, 200, 80}, {250, 250, 10}, {5, 100, 150}, {60, 60, 180},
                          {100, 50, 25},  {33, 66, 99},   {180, 20, 220}, {70, 140, 70}, {128, 128, 128},
                          {240, 10, 120}, {15, 230, 45},  {1, 2, 3},      {160, 80, 40}, {90, 200, 250}});
}

}  // namespace orvo::album::effects_test
