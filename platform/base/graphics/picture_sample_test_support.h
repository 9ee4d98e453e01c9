// Generated test pictures for the picture tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/graphics/bitmap.h"

namespace orvo::graphics::testutil {

// Smooth gradients in all three channels plus pixel noise of +-`noise`,
// like a photograph straight from a camera. Deterministic for a seed.
inline Bitmap CameraLike(int w, int h, std::uint32_t seed = 1, int noise = 20) {
    Bitmap b(w, h);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            int n = static_cast<int>((s >> 16) % static_cast<std::uint32_t>(2 * noise + 1)) - noise;
            int r = x * 255 / (w > 1 ? w : 1) + n;
            int g = y * 255 / (h > 1 ? h : 1) + n;
            int bl = (x + y) * 255 / (w + h) + ((x / 37 + y / 23) % 3) * 20 + n;
            auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[3 * x] = clamp(bl);
            p[3 * x + 1] = clamp(g);
            p[3 * x + 2] = clamp(r);
        }
    }
    return b;
}

// A valid baseline JPEG of a uniform grey (level 128) picture of any size
// up to the format's 65535 x 65535, written directly: one grey component,
// every 8 x 8 block coded in two bits (no DC change, end of block), so a
// picture of 100 million pixels takes under 400 KB and no time to make.
inline std::vector<std::uint8_t> UniformGreyJpeg(int w, int h) {
    std::vector<std::uint8_t> j = {0xFF, 0xD8,                     // start of image
                                   0xFF, 0xDB, 0x00, 0x43, 0x00};  // quantisation table 0: all 1
    j.insert(j.end(), 64, 1);
    const std::uint8_t frame[] = {0xFF,
                                  0xC0,
                                  0x00,
                                  0x0B,
                                  0x08,
                                  static_cast<std::uint8_t>(h >> 8),
                                  static_cast<std::uint8_t>(h),
                                  static_cast<std::uint8_t>(w >> 8),
                                  static_cast<std::uint8_t>(w),
                                  0x01,
                                  0x01,
                                  0x11,
                                  0x00};
    j.insert(j.end(), std::begin(frame), std::end(frame));
    // One code of one bit in each Huffman table: DC category 0, AC end of block.
    for (std::uint8_t table : {0x00, 0x10}) {
        const std::uint8_t dht[] = {0xFF, 0xC4, 0x00, 0x14, table, 1, 0, 0, 0, 0, 0,
                                    0,    0,    0,    0,    0,     0, 0, 0, 0, 0, 0x00};
        j.insert(j.end(), std::begin(dht), std::end(dht));
    }
    const std::uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    j.insert(j.end(), std::begin(scan), std::end(scan));
    const std::uint64_t bits = 2ULL * static_cast<std::uint64_t>((w + 7) / 8) * static_cast<std::uint64_t>((h + 7) / 8);
    j.insert(j.end(), bits / 8, 0x00);
    if (bits % 8 != 0) j.push_back(static_cast<std::uint8_t>(0xFF >> (bits % 8)));  // padded with 1 bits
    j.push_back(0xFF);
    j.push_back(0xD9);  // end of image
    return j;
}

}  // namespace orvo::graphics::testutil
