/*
 * Draws part of a bottom-up one-bit bitmap onto a canvas by nearest-pixel stretching. The
 * destination is clipped to the canvas, and each destination column and row is mapped to a source
 * pixel. Each bit then picks one of the two table colours.
 */
#include "platform/base/graphics/dib.h"

#include <algorithm>
#include <vector>

namespace orvo::graphics {

void StretchOneBitDib(Canvas& canvas, const Rect& dst, const Rect& src, const OneBitDib& dib) {
    const int w = dst.width(), h = dst.height();
    if (w <= 0 || h <= 0 || dib.bits == nullptr || dib.width <= 0 || dib.height <= 0) return;
    if (src.width() <= 0 || src.height() <= 0 || src.left < 0 || src.top < 0 || src.right > dib.width ||
        src.bottom > dib.height)
        return;
    Bitmap& target = canvas.bitmap();
    // The visible range is measured from dst's corner: with dst.left at -4, a width of 8 and a
    // 4-wide canvas, columns 4 to 8 are drawn.
    const int dx0 = std::max(0, -dst.left), dy0 = std::max(0, -dst.top);
    const int dx1 = std::min(w, target.width() - dst.left), dy1 = std::min(h, target.height() - dst.top);
    if (dx1 <= dx0 || dy1 <= dy0) return;
    const std::size_t stride = OneBitStride(dib.width);
    std::vector<int> cols(static_cast<std::size_t>(dx1 - dx0));
    for (int d = dx0; d < dx1; ++d)
        cols[static_cast<std::size_t>(d - dx0)] = src.left + StretchSourceIndex(d, w, src.width());
    for (int d = dy0; d < dy1; ++d) {
        const int sy = src.top + StretchSourceIndex(d, h, src.height());
        // Rows are stored bottom-up, so picture row sy sits at memory row height - 1 - sy.
        const std::size_t offset = static_cast<std::size_t>(dib.height - 1 - sy) * stride;
        // A row not wholly inside the given bytes is skipped, and the canvas row keeps what it
        // had.
        if (offset + stride > dib.size) continue;
        const std::uint8_t* in = dib.bits + offset;
        std::uint8_t* out = target.row(dst.top + d) + 3 * static_cast<std::size_t>(dst.left + dx0);
        for (int sx : cols) {
            // Bit 7 of each byte is the leftmost pixel, and the bit's value indexes the two-entry
            // colour table.
            const Color& c = dib.colors[(in[sx >> 3] >> (7 - (sx & 7))) & 1];
            out[0] = c.b;
            out[1] = c.g;
            out[2] = c.r;
            out += 3;
        }
    }
}

}  // namespace orvo::graphics
