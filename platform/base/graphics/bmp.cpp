// Windows bitmap files, written as plain 24-bit files and read by ourselves
// so that every header field is checked: file header "BM"; info headers of 12 (core), 40, 52, 56, 108 and
// 124 bytes; 1, 4, 8 (with palette), 16, 24 and 32 bits; no compression,
// RLE8, RLE4 and bit fields. Rows are bottom-up unless the height is
// negative (top-down, only without RLE).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/graphics/picture.h"

namespace orvo::graphics {
namespace {

// Compression codes as they appear in the info header.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Every decode error goes out as a PictureError with a "BMP: " prefix.
[[noreturn]] void Bad(const std::string& why) { throw PictureError("BMP: " + why); }

// One palette entry in file order (blue, green, red).
struct Pal {
    std::uint8_t b, g, r;
};

// One channel of a bit-field layout. Channels narrower than 8 bits repeat
// their bits downwards (so 5 bits of 31 give 255); wider ones keep their top
// 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Example: a 6-bit value 0x21 becomes 100001100001, and its top 8 bits give 0x86; a 10-bit
    // value keeps x >> 2.
    std::uint8_t Get(std::uint32_t v) const {
        // A field with no mask (or no bits) reads as 0.
        if (bits == 0) return 0;
        std::uint32_t x = (v & mask) >> shift;
        if (bits >= 8) return static_cast<std::uint8_t>(x >> (bits - 8));
        std::uint32_t out = 0;
        int have = 0;
        while (have < 8) {
            out = (out << bits) | x;
            have += bits;
        }
        return static_cast<std::uint8_t>(out >> (have - 8));
    }
};

// Turns a channel mask into its shift and width, rejecting masks that reach above the pixel's bit
// count or have gaps.
Field MakeField(std::uint32_t mask, int bits) {
    Field f;
    f.mask = mask;
    if (mask == 0) return f;
    // The bits < 32 test avoids shifting a 32-bit value by 32.
    if (bits < 32 && (mask >> bits) != 0) Bad("bit-field mask wider than the pixel");
    while (((mask >> f.shift) & 1u) == 0) ++f.shift;
    std::uint32_t run = mask >> f.shift;
    // A contiguous run is all ones, so run + 1 is a power of two and the AND is 0 (0x1F & 0x20); a
    // gap like 0b101 leaves 0b100.
    if ((run & (run + 1)) != 0) Bad("bit-field mask is not contiguous");
    while (run) {
        ++f.bits;
        run >>= 1;
    }
    return f;
}

// Writes one B, G, R pixel with no bounds check; callers keep x and y inside the bitmap.
void PutPixel(Bitmap& b, int x, int y, std::uint8_t bl, std::uint8_t g, std::uint8_t r) {
    std::uint8_t* p = b.row(y) + 3 * static_cast<std::size_t>(x);
    p[0] = bl;
    p[1] = g;
    p[2] = r;
}

// Walks a run-length stream (RLE8, or RLE4 with `rle4`) and calls
// put(x, fileRow, index) for each pixel inside the picture. Raises when the
// stream ends before its end mark.
template <typename Put>
void WalkRle(std::span<const std::uint8_t> px, bool rle4, std::int64_t width, std::int64_t height, Put put) {
    // p is the read position in the stream; x is the column and fy the file row, where file row 0
    // is the first row stored.
    std::size_t p = 0;
    std::int64_t x = 0, fy = 0;
    // Any read past the data raises, so a stream that runs out before its end mark is refused.
    auto byte = [&]() -> unsigned {
        if (p >= px.size()) Bad("RLE data ends before its end mark");
        return px[p++];
    };
    // Pixels outside the picture are dropped, but x still advances so later pixels keep their
    // place.
    auto one = [&](unsigned idx) {
        if (x < width && fy < height) put(x, fy, idx);
        ++x;
    };
    for (;;) {
        // Each record is a count and a value; a count of 0 makes the value an escape code.
        unsigned n = byte(), v = byte();
        if (n > 0) {
            // An encoded run repeats one index; in RLE4 it alternates the high and low nibble, so
            // n = 3 with 0x12 gives 1, 2, 1.
            for (unsigned i = 0; i < n; ++i) one(rle4 ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
        } else if (v == 0) {
            // End of line: back to column 0 of the next file row.
            x = 0;
            ++fy;
        } else if (v == 1) {
            return;
        } else if (v == 2) {
            // Delta: moves right by the first byte and on by the second byte of file rows.
            x += byte();
            fy += byte();
        } else {
            // Absolute run of v pixels, padded to a 16-bit boundary.
            std::size_t bytesUsed = rle4 ? (v + 1) / 2 : v;
            unsigned cur = 0;
            for (unsigned i = 0; i < v; ++i) {
                if (!rle4)
                    one(byte());
                else {
                    if ((i & 1) == 0) cur = byte();
                    one((i & 1) ? (cur & 15) : (cur >> 4));
                }
            }
            if (bytesUsed & 1) byte();
        }
        // Moving past the last row also ends the walk, even without an end mark.
        if (fy >= height) return;
    }
}

}  // namespace

Bitmap DecodeBmp(std::span<const std::uint8_t> data) {
    using namespace orvo::bytes;
    // Any std::out_of_range raised while reading is reported as a truncated file below.
    try {
        // Needs the 14-byte file header plus the smallest (12-byte core) info header.
        if (data.size() < 14 + 12) Bad("file too short");
        if (data[0] != 'B' || data[1] != 'M') Bad("not a bitmap file");
        // Byte 10 holds the offset of the pixel data; the info header size at byte 14 also tells
        // its layout.
        std::uint32_t offBits = GetLE32(data, 10);
        std::uint32_t hdr = GetLE32(data, 14);
        if (hdr != 12 && hdr != 40 && hdr != 52 && hdr != 56 && hdr != 108 && hdr != 124)
            Bad("unknown header size " + std::to_string(hdr));
        // The whole info header must lie inside the data before its fields are read.
        CheckRange(data.size(), 14, hdr);
        std::int64_t width, height;
        std::uint16_t planes, bits;
        std::uint32_t compression = kRgb, clrUsed = 0;
        std::array<std::uint32_t, 3> masks{0, 0, 0};
        bool haveMasks = false;
        // The core header has an unsigned 16-bit width and a signed 16-bit height.
        if (hdr == 12) {
            width = GetLE16(data, 18);
            height = static_cast<std::int16_t>(GetLE16(data, 20));
            planes = GetLE16(data, 22);
            bits = GetLE16(data, 24);
        } else {
            // Read as signed so a huge width turns negative and fails the width check.
            width = static_cast<std::int32_t>(GetLE32(data, 18));
            height = static_cast<std::int32_t>(GetLE32(data, 22));
            planes = GetLE16(data, 26);
            bits = GetLE16(data, 28);
            compression = GetLE32(data, 30);
            clrUsed = GetLE32(data, 46);
            // Info headers of 52 bytes and more carry the three masks right after the 40-byte
            // fields.
            if (hdr >= 52) {
                masks = {GetLE32(data, 54), GetLE32(data, 58), GetLE32(data, 62)};
                haveMasks = true;
            }
        }
        if (planes != 1) Bad("planes must be 1");
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            Bad("unsupported bit count " + std::to_string(bits));
        if (width <= 0) Bad("width must be positive");
        if (height == 0) Bad("height must not be 0");
        // A negative height marks top-down rows.
        bool topDown = height < 0;
        if (topDown) height = -height;
        CheckPictureSize(width, height);
        switch (compression) {
            case kRgb: break;
            case kRle8:
                // Run-length data is accepted only bottom-up and only with the matching bit count.
                if (bits != 8 || topDown) Bad("RLE8 needs 8 bits, bottom-up");
                break;
            case kRle4:
                if (bits != 4 || topDown) Bad("RLE4 needs 4 bits, bottom-up");
                break;
            case kBitFields:
                if (bits != 16 && bits != 32) Bad("bit fields need 16 or 32 bits");
                if (hdr == 12) Bad("bit fields need an info header");
                break;
            default: Bad("unsupported compression " + std::to_string(compression));
        }
        std::size_t afterHeader = 14 + hdr;
        // With a 40-byte header, bit-field masks follow the header as 12 extra bytes, before any
        // palette.
        if (compression == kBitFields && hdr == 40) {
            masks = {GetLE32(data, afterHeader), GetLE32(data, afterHeader + 4), GetLE32(data, afterHeader + 8)};
            haveMasks = true;
            afterHeader += 12;
        }

        // Palette.
        std::vector<Pal> palette;
        if (bits <= 8) {
            std::uint32_t maxColors = 1u << bits;
            // A colour count of 0 means the full palette for the bit count.
            std::uint32_t n = clrUsed == 0 ? maxColors : clrUsed;
            if (n > maxColors) Bad("palette larger than the bit count allows");
            // Core-header palettes use 3-byte entries; the others add a fourth, unused byte.
            std::size_t entry = hdr == 12 ? 3 : 4;
            CheckRange(data.size(), afterHeader, n * entry);
            // The palette must end before the pixel offset.
            if (afterHeader + n * entry > offBits) Bad("palette runs into the pixels");
            for (std::uint32_t i = 0; i < n; ++i) {
                std::size_t o = afterHeader + i * entry;
                palette.push_back(Pal{data[o], data[o + 1], data[o + 2]});
            }
        }
        if (offBits < afterHeader || offBits > data.size()) Bad("pixel offset outside the file");

        Field fr, fg, fb;
        PixelFormat fmt = PixelFormat::Bit24;
        switch (bits) {
            case 1: fmt = PixelFormat::Bit1; break;
            case 4: fmt = PixelFormat::Bit4; break;
            case 8: fmt = PixelFormat::Bit8; break;
            case 24: fmt = PixelFormat::Bit24; break;
            case 16:
            case 32: {
                if (compression != kBitFields) {
                    // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8 in the
                    // low 24 bits.
                    masks = bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                       : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
                } else if (!haveMasks) {
                    Bad("bit-field masks missing");
                }
                fr = MakeField(masks[0], bits);
                fg = MakeField(masks[1], bits);
                fb = MakeField(masks[2], bits);
                // Overlap is checked after MakeField has checked each mask alone.
                if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
                    Bad("bit-field masks overlap");
                if (bits == 32)
                    fmt = PixelFormat::Bit32;
                else
                    fmt = (masks[1] == 0x07E0) ? PixelFormat::Bit16 : PixelFormat::Bit15;
                break;
            }
        }

        auto px0 = [&]() { return ConstSpan(data).subspan(offBits); };
        // Rows are padded to 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16 bytes.
        std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
        bool rle = compression == kRle8 || compression == kRle4;
        // Uncompressed pixels must all be there before anything is allocated.
        if (!rle) CheckRange(data.size() - offBits, 0, stride * static_cast<std::size_t>(height));
        // A damaged run-length stream is refused before anything is allocated.
        if (rle) WalkRle(px0(), compression == kRle4, width, height, [](std::int64_t, std::int64_t, unsigned) {});
        Bitmap out(static_cast<int>(width), static_cast<int>(height));
        out.setFormat(fmt);
        // Bottom-up files store the last bitmap row first, so file row 0 maps to height - 1.
        auto rowOf = [&](std::int64_t fileRow) { return static_cast<int>(topDown ? fileRow : height - 1 - fileRow); };
        // An index past the palette draws black.
        auto palColor = [&](Bitmap& b, int x, int y, unsigned idx) {
            if (idx < palette.size())
                PutPixel(b, x, y, palette[idx].b, palette[idx].g, palette[idx].r);
            else
                PutPixel(b, x, y, 0, 0, 0);
        };
        ConstSpan px = px0();

        if (rle) {
            // Pixels a run never reaches show the palette's first colour.
            std::uint8_t first[3] = {0, 0, 0};
            if (!palette.empty()) first[0] = palette[0].b, first[1] = palette[0].g, first[2] = palette[0].r;
            // Fills row 0 with the first colour, then copies it to every other row.
            for (int x = 0; x < out.width(); ++x) std::copy_n(first, 3, out.row(0) + 3 * x);
            for (int y = 1; y < out.height(); ++y) std::copy_n(out.row(0), out.stride(), out.row(y));
            // The second walk over the same stream draws; the first walk has already proved it
            // complete.
            WalkRle(px, compression == kRle4, width, height, [&](std::int64_t x, std::int64_t fy, unsigned idx) {
                palColor(out, static_cast<int>(x), rowOf(fy), idx);
            });
            return out;
        }

        for (std::int64_t fy = 0; fy < height; ++fy) {
            const std::uint8_t* r = px.data() + static_cast<std::size_t>(fy) * stride;
            int y = rowOf(fy);
            for (int x = 0; x < out.width(); ++x) {
                switch (bits) {
                    // 1-bit rows put the leftmost pixel in the top bit of each byte.
                    case 1: palColor(out, x, y, (r[x >> 3] >> (7 - (x & 7))) & 1); break;
                    // 4-bit rows put the left pixel in the high nibble.
                    case 4: palColor(out, x, y, (x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4)); break;
                    case 8: palColor(out, x, y, r[x]); break;
                    // 24-bit file pixels are already in B, G, R order.
                    case 24: PutPixel(out, x, y, r[3 * x], r[3 * x + 1], r[3 * x + 2]); break;
                    case 16: {
                        // The span bounds the read to this row's bytes.
                        std::uint32_t v = GetLE16(ConstSpan(r, stride), 2 * static_cast<std::size_t>(x));
                        PutPixel(out, x, y, fb.Get(v), fg.Get(v), fr.Get(v));
                        break;
                    }
                    case 32: {
                        std::uint32_t v = GetLE32(ConstSpan(r, stride), 4 * static_cast<std::size_t>(x));
                        PutPixel(out, x, y, fb.Get(v), fg.Get(v), fr.Get(v));
                        break;
                    }
                }
            }
        }
        return out;
    } catch (const std::out_of_range&) {
        throw PictureError("BMP: file is truncated");
    }
}

std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap) {
    // Row length in the file, rounded up to 4 bytes: width 5 gives 15 bytes padded to 16.
    const std::size_t stride = (bitmap.stride() + 3) / 4 * 4;
    const auto imageBytes = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(bitmap.height()));
    // Pixels start right after the 14-byte file header and the 40-byte info header.
    constexpr std::uint32_t kPixelOffset = 14 + 40;
    bytes::Writer w(kPixelOffset + imageBytes);
    w.U8('B');
    w.U8('M');
    // File size, then the two reserved 16-bit fields as one zero.
    w.LE32(kPixelOffset + imageBytes);
    w.LE32(0);
    w.LE32(kPixelOffset);
    w.LE32(40);
    w.LE32(static_cast<std::uint32_t>(bitmap.width()));
    // A positive height marks the file bottom-up, so rows are written from the last to the first.
    w.LE32(static_cast<std::uint32_t>(bitmap.height()));
    w.LE16(1);
    w.LE16(24);
    w.LE32(kRgb);
    w.LE32(imageBytes);
    w.LE32(2835);  // 72 dpi
    w.LE32(2835);
    // Colour counts of 0: no palette at 24 bits.
    w.LE32(0);
    w.LE32(0);
    for (int y = bitmap.height() - 1; y >= 0; --y) {
        w.Raw(std::span<const std::uint8_t>(bitmap.row(y), bitmap.stride()));
        // Pads each row with zeros up to the 4-byte boundary.
        w.Zeros(stride - bitmap.stride());
    }
    return w.take();
}

}  // namespace orvo::graphics
