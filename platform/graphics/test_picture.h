// Generated test pictures for the picture tests and benchmarks.
#pragma once

#include <cstdint>

#include "platform/graphics/bitmap.h"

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

}  // namespace orvo::graphics::testutil
