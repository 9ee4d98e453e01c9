// Resampling and rotation on small pictures of any size, kernel, angle,
// centre and canvas the input names: every mirror, clamp and edge must stay
// inside the bitmaps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "album/imaging/resample.h"
#include "album/imaging/rotate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvo::graphics::Bitmap;
    if (size < 10) return 0;
    const int w = data[0] % 13, h = data[1] % 13, W = data[2] % 41, H = data[3] % 41;
    const auto& kernel = orvo::album::ResampleKernels()[data[4] % 7];
    std::int16_t angle;
    std::memcpy(&angle, data + 5, sizeof angle);
    const bool enlarge = data[7] & 1;
    const int cx = static_cast<std::int8_t>(data[8]), cy = static_cast<std::int8_t>(data[9]);
    Bitmap src(w, h);
    for (std::size_t i = 0; i < src.pixels().size() && 10 + i < size; ++i) src.pixels()[i] = data[10 + i];

    Bitmap in = src, out;
    orvo::album::ResampleBitmap(in, out, W, H, kernel.kernel, 3.0f);
    if (out.width() != W || out.height() != H) __builtin_trap();

    in = src;
    orvo::album::RotateBitmap(in, out, angle, {}, orvo::graphics::Color{1, 2, 3}, enlarge, cy, cx);
    if (!enlarge && (out.width() != w || out.height() != h)) __builtin_trap();
    return 0;
}
