// One-bit device-independent bitmaps as callers hold them in memory (rows
// bottom-up: the first row in memory is the picture's bottom row; each row
// padded to a multiple of 4 bytes; the most significant bit is the leftmost
// pixel; a colour table of two entries) and their plain stretch onto a
// canvas. The bitmap's bytes are borrowed for the call. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/graphics/canvas.h"

namespace orvo::graphics {

struct OneBitDib {
    int width = 0;  // as the bitmap's description states
    int height = 0;
    Color colors[2] = {kWhite, kBlack};
    const std::uint8_t* bits = nullptr;
    std::size_t size = 0;  // bytes readable at `bits`
};

// Bytes per row of a one-bit picture `width` pixels wide.
inline std::size_t OneBitStride(int width) { return (static_cast<std::size_t>(width) + 31) / 32 * 4; }

// Stretches the part `src` of the picture (measured from its top-left
// corner, in the picture's pixels) onto `dst` with the plain stretch of
// Canvas::StretchDraw, clipped to the canvas. A source that is empty or not
// inside the picture, or an empty destination, draws nothing; rows that lie
// beyond the `size` bytes given are not drawn.
void StretchOneBitDib(Canvas& canvas, const Rect& dst, const Rect& src, const OneBitDib& dib);

}  // namespace orvo::graphics
