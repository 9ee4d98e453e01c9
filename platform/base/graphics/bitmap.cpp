/*
 * Reduces the colours of a three-byte-per-pixel bitmap in place to what a lower pixel format can
 * show, keeping the buffer layout. Pixels are stored blue, green, red. Reduce keeps a channel's
 * top bits and repeats them down the byte, so 0 stays 0 and 255 stays 255. Bit4 snaps each pixel
 * to the nearest of sixteen fixed colours, and Bit1 thresholds luminance to black or white.
 * Afterwards the bitmap is relabelled with the new format.
 */
#include "platform/base/graphics/bitmap.h"

#include <array>
#include <stdexcept>

namespace orvo::graphics {
namespace {

// Keeps the top `bits` bits of v and repeats them downwards.
std::uint8_t Reduce(std::uint8_t v, int bits) {
    // bits must be 1 to 8.
    unsigned top = static_cast<unsigned>(v) >> (8 - bits);
    unsigned out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | top;
    // `out` now holds at least 8 bits of repeated pattern; keep the top 8.
    int total = ((8 + bits - 1) / bits) * bits;
    // E.g. v = 180 with bits 5: top = 22 (10110) and out = 726 over total 10 bits; shifting right
    // by 2 gives 181.
    return static_cast<std::uint8_t>(out >> (total - 8));
}

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr std::array<Rgb, 16> kStandard16 = {{{0, 0, 0},
                                              {128, 0, 0},
                                              {0, 128, 0},
                                              {128, 128, 0},
                                              {0, 0, 128},
                                              {128, 0, 128},
                                              {0, 128, 128},
                                              {192, 192, 192},
                                              {128, 128, 128},
                                              {255, 0, 0},
                                              {0, 255, 0},
                                              {255, 255, 0},
                                              {0, 0, 255},
                                              {255, 0, 255},
                                              {0, 255, 255},
                                              {255, 255, 255}}};

}  // namespace

Bitmap::Bitmap(int width, int height) { reset(width, height); }

// Every byte is set to 0xFF, so a new bitmap starts white.
void Bitmap::reset(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative bitmap size");
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0xFF);
}

void ConvertPixelFormat(Bitmap& bitmap, PixelFormat to) {
    auto& px = bitmap.pixels();
    switch (to) {
        case PixelFormat::Bit15:
        case PixelFormat::Bit16: {
            int greenBits = to == PixelFormat::Bit16 ? 6 : 5;
            // Stopping at i + 2 < size skips a trailing partial pixel.
            for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
                px[i] = Reduce(px[i], 5);
                px[i + 1] = Reduce(px[i + 1], greenBits);
                px[i + 2] = Reduce(px[i + 2], 5);
            }
            break;
        }
        case PixelFormat::Bit8:
            for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
                px[i] = Reduce(px[i], 2);
                px[i + 1] = Reduce(px[i + 1], 3);
                px[i + 2] = Reduce(px[i + 2], 3);
            }
            break;
        case PixelFormat::Bit4:
            for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
                int best = 0;
                // -1 means no candidate yet; only a strictly smaller distance wins, so a tie keeps
                // the earlier colour.
                long bestDist = -1;
                for (int k = 0; k < 16; ++k) {
                    // px[i] is blue, so it is compared with .b and red with .r.
                    long db = px[i] - kStandard16[k].b, dg = px[i + 1] - kStandard16[k].g,
                         dr = px[i + 2] - kStandard16[k].r;
                    long d = db * db + dg * dg + dr * dr;
                    if (bestDist < 0 || d < bestDist) {
                        bestDist = d;
                        best = k;
                    }
                }
                px[i] = kStandard16[best].b;
                px[i + 1] = kStandard16[best].g;
                px[i + 2] = kStandard16[best].r;
            }
            break;
        case PixelFormat::Bit1:
            for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
                // Weights scaled by 1000; pure red 255 gives 76245 / 1000 = 76, below 128, so it
                // turns black.
                int lum = (299 * px[i + 2] + 587 * px[i + 1] + 114 * px[i]) / 1000;
                std::uint8_t v = lum >= 128 ? 255 : 0;
                px[i] = px[i + 1] = px[i + 2] = v;
            }
            break;
        // Other formats keep their pixels unchanged but are still relabelled.
        default: break;
    }
    bitmap.setFormat(to);
}

}  // namespace orvo::graphics
