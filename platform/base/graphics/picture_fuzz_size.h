// For the picture fuzz targets only: the pixel count a picture's header
// declares, read the cheap way, so a target can skip inputs that would only
// cost time.
//
// The decoders accept pictures up to kMaxPicturePixels (100 million pixels,
// 300 MB as a bitmap): a scan or a long panorama can be that large, so the
// limit stays. But a few hundred bytes can declare such a picture (a
// run-length bitmap of 4 x 15 million pixels, a PNG whose rows are one
// deflate run), and the decoder then fills every pixel: seconds per input
// under the sanitizers, for no path a small picture does not reach as well.
// Every path of the decoders (row padding, run-length jumps, interlaced
// passes, JPEG blocks and scaling, icon masks) is reached well within
// kExplorePixels. Declarations above kMaxPicturePixels are kept: they are
// refused before anything is allocated, and that refusal is worth fuzzing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>

#include "platform/base/bytes/bytes.h"
#include "platform/base/graphics/picture.h"

namespace orvo::graphics::fuzzsize {

constexpr std::int64_t kExplorePixels = 1024 * 1024;

// width x height without overflow: anything beyond the decoders' limit
// counts as "too large to accept".
inline std::int64_t Area(std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0) return 0;
    if (w > kMaxPicturePixels || h > kMaxPicturePixels) return std::numeric_limits<std::int64_t>::max();
    return w * h;
}

// Bitmap file: the core header holds 16-bit sizes, the others 32-bit ones;
// a negative height means top-down rows.
inline std::int64_t DeclaredBmp(std::span<const std::uint8_t> d) {
    using namespace orvo::bytes;
    if (d.size() < 2 || d[0] != 'B' || d[1] != 'M') return 0;
    if (GetLE32(d, 14) == 12) return Area(GetLE16(d, 18), std::abs(static_cast<std::int16_t>(GetLE16(d, 20))));
    return Area(static_cast<std::int32_t>(GetLE32(d, 18)),
                std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(GetLE32(d, 22)))));
}

// PNG: the header chunk comes first, right after the signature.
inline std::int64_t DeclaredPng(std::span<const std::uint8_t> d) {
    using namespace orvo::bytes;
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (d.size() < 24 || std::memcmp(d.data(), kSignature, 8) != 0) return 0;
    return Area(GetBE32(d, 16), GetBE32(d, 20));
}

// GIF: the logical screen, or when it is 0 (the decoder then takes the first
// frame's extent) the first image descriptor's right and bottom edges.
inline std::int64_t DeclaredGif(std::span<const std::uint8_t> d) {
    using namespace orvo::bytes;
    if (d.size() < 13 || std::memcmp(d.data(), "GIF", 3) != 0) return 0;
    if (GetLE16(d, 6) > 0 && GetLE16(d, 8) > 0) return Area(GetLE16(d, 6), GetLE16(d, 8));
    std::size_t p = 13;
    if (d[10] & 0x80) p += 3 * (std::size_t{2} << (d[10] & 7));
    for (;;) {
        const std::uint8_t kind = Get8(d, p);
        if (kind == 0x2C) return Area(GetLE16(d, p + 1) + GetLE16(d, p + 5), GetLE16(d, p + 3) + GetLE16(d, p + 7));
        if (kind != 0x21) return 0;
        p += 2;
        while (std::uint8_t n = Get8(d, p)) p += n + 1u;
        ++p;
    }
}

// Icon: an image stored as a bitmap must carry all its pixels, so only an
// embedded PNG can declare more than the file holds.
inline std::int64_t DeclaredIco(std::span<const std::uint8_t> d) {
    using namespace orvo::bytes;
    if (d.size() < 6 || GetLE16(d, 0) != 0 || GetLE16(d, 2) != 1) return 0;
    std::int64_t most = 0;
    for (std::size_t i = 0, n = GetLE16(d, 4); i < n; ++i) {
        const std::size_t o = 6 + 16 * i;
        const std::uint32_t size = GetLE32(d, o + 8), offset = GetLE32(d, o + 12);
        if (offset > d.size() || size > d.size() - offset) continue;
        most = std::max(most, DeclaredPng(d.subspan(offset, size)));
    }
    return most;
}

// JPEG: the first start-of-frame marker's size (the full size: the decoder
// reads every block even when it scales the picture down).
inline std::int64_t DeclaredJpeg(std::span<const std::uint8_t> d) {
    using namespace orvo::bytes;
    if (d.size() < 2 || d[0] != 0xFF || d[1] != 0xD8) return 0;
    std::size_t p = 2;
    for (;;) {
        while (Get8(d, p) != 0xFF) ++p;  // the library skips stray bytes too
        const std::uint8_t m = Get8(d, p + 1);
        if (m == 0xFF) {
            ++p;
            continue;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return Area(GetBE16(d, p + 7), GetBE16(d, p + 5));
        if (m == 0xDA || m == 0xD9) return 0;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            p += 2;
            continue;
        }
        p += 2 + GetBE16(d, p + 2);
    }
}

// True when a decoder would accept the declared picture but exploring it
// costs far more than a small one: such inputs are skipped. No reader
// (nullptr): nothing to skip.
using Declared = std::int64_t(std::span<const std::uint8_t>);
inline bool OnlyCostsTime(Declared* declared, std::span<const std::uint8_t> d) {
    if (declared == nullptr) return false;
    std::int64_t n = 0;
    try {
        n = declared(d);
    } catch (const std::out_of_range&) {
        return false;  // the header ends early: the decoder refuses it cheaply
    }
    return n > kExplorePixels && n <= kMaxPicturePixels;
}

}  // namespace orvo::graphics::fuzzsize
