// Icon files: a directory of images, each a PNG or a device-independent
// bitmap without file header whose height counts the colour image and the
// transparency mask below it. The largest image (then the deepest) is
// taken; transparent pixels show white, like a new bitmap.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/graphics/picture.h"

namespace orvo::graphics {
namespace {

// Every icon error carries the "ICO: " prefix.
[[noreturn]] void Bad(const std::string& why) { throw PictureError("ICO: " + why); }

// One directory entry: the byte size and file offset of its image, plus its stated width, height
// and bit count.
struct Entry {
    std::uint32_t size, offset;
    int width, height, bits;
};

// Decodes an icon's bitmap image by wrapping the colour part in a bitmap file header for
// DecodeBmp. Each pixel is then blended toward white by its alpha or its mask bit.
Bitmap DecodeIconDib(std::span<const std::uint8_t> dib) {
    using namespace orvo::bytes;
    std::uint32_t hdr = GetLE32(dib, 0);
    if (hdr != 40 && hdr != 52 && hdr != 56 && hdr != 108 && hdr != 124) Bad("unknown header size");
    CheckRange(dib.size(), 0, hdr);
    std::int32_t w = static_cast<std::int32_t>(GetLE32(dib, 4));
    std::int32_t h2 = static_cast<std::int32_t>(GetLE32(dib, 8));
    std::uint16_t bits = GetLE16(dib, 14);
    std::uint32_t compression = GetLE32(dib, 16);
    std::uint32_t clrUsed = GetLE32(dib, 32);
    // The stored height counts the colour image and the mask together, so it must be even; a
    // stored 64 means 32 picture rows.
    if (w <= 0 || h2 <= 0 || (h2 & 1)) Bad("bad image size");
    if (compression != 0) Bad("compressed icon image");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Bad("unsupported bit count");
    std::int32_t h = h2 / 2;
    CheckPictureSize(w, h);
    // Up to 8 bits a palette follows the header, with clrUsed entries or 2^bits when clrUsed is 0;
    // a 4-bit image with clrUsed 0 has 16 entries, which is 64 bytes.
    std::uint32_t colors = bits <= 8 ? (clrUsed ? clrUsed : (1u << bits)) : 0;
    if (bits <= 8 && colors > (1u << bits)) Bad("palette larger than the bit count allows");
    std::size_t colorStart = hdr + 4 * static_cast<std::size_t>(colors);
    // Rows are padded to 4 bytes: 16 pixels at 24 bits take 48 bytes, and a 16-pixel mask row
    // takes 4.
    std::size_t colorStride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    std::size_t maskStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    std::size_t colorBytes = colorStride * static_cast<std::size_t>(h);
    CheckRange(dib.size(), colorStart, colorBytes);
    // The mask is used only when the bytes after the colour image hold all of its rows; otherwise
    // pixels stay opaque.
    bool haveMask = dib.size() - colorStart - colorBytes >= maskStride * static_cast<std::size_t>(h);

    // The colour image as a bitmap file of its own, for the bitmap reader.
    bytes::Writer f;
    // A 14-byte file header made of "BM", the file size, a zero reserved word, and the offset of
    // the pixels past the header and palette.
    f.U8('B');
    f.U8('M');
    f.LE32(static_cast<std::uint32_t>(14 + colorStart + colorBytes));
    f.LE32(0);
    f.LE32(static_cast<std::uint32_t>(14 + colorStart));
    f.Raw(dib.subspan(0, colorStart + colorBytes));
    // Replaces the copied height, at offset 8 of the info header after the 14 file-header bytes,
    // with the colour image's own height so the mask is not read as picture.
    bytes::PutLE32(f.data(), 14 + 8, static_cast<std::uint32_t>(h));
    Bitmap out = DecodeBmp(f.data());

    // 32-bit images carry alpha; the others (and 32-bit ones whose alpha is
    // all zero) use the mask.
    bool useAlpha = false;
    if (bits == 32) {
        // Alpha is used as soon as any pixel's fourth byte is non-zero.
        for (std::size_t i = 0; i < colorBytes && !useAlpha; i += 4) useAlpha = dib[colorStart + i + 3] != 0;
    }
    for (int fy = 0; fy < h; ++fy) {
        // The source rows run bottom-up, while the decoded bitmap's rows run top-down.
        int y = h - 1 - fy;
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < w; ++x) {
            unsigned a = 255;
            if (useAlpha) {
                a = dib[colorStart + static_cast<std::size_t>(fy) * colorStride + 4 * static_cast<std::size_t>(x) + 3];
            } else if (haveMask) {
                std::size_t m = colorStart + colorBytes + static_cast<std::size_t>(fy) * maskStride + (x >> 3);
                // A set mask bit marks the pixel transparent.
                if ((dib[m] >> (7 - (x & 7))) & 1) a = 0;
            }
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<std::uint8_t>((row[3 * x + c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

}  // namespace

// Reads the icon directory, picks one image and decodes it as a PNG or as a bitmap.
Bitmap DecodeIco(std::span<const std::uint8_t> data) {
    using namespace orvo::bytes;
    try {
        // A reserved word of 0 and a type of 1 mark an icon file.
        if (data.size() < 6 || GetLE16(data, 0) != 0 || GetLE16(data, 2) != 1) Bad("not an icon file");
        int count = GetLE16(data, 4);
        if (count == 0) Bad("no images");
        // The directory holds 16 bytes per image, right after the 6-byte header.
        CheckRange(data.size(), 6, 16 * static_cast<std::size_t>(count));
        const Entry* best = nullptr;
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i) {
            std::size_t o = 6 + 16 * static_cast<std::size_t>(i);
            // A width or height byte of 0 stands for 256.
            Entry e{GetLE32(data, o + 8), GetLE32(data, o + 12), data[o] ? data[o] : 256,
                    data[o + 1] ? data[o + 1] : 256, GetLE16(data, o + 6)};
            if (e.size == 0) Bad("empty image");
            CheckRange(data.size(), e.offset, e.size);
            entries.push_back(e);
        }
        for (const auto& e : entries) {
            // The larger area wins, then the higher bit count; on a full tie the earlier entry
            // stays.
            if (!best || e.width * e.height > best->width * best->height ||
                (e.width * e.height == best->width * best->height && e.bits > best->bits))
                best = &e;
        }
        std::span<const std::uint8_t> image = data.subspan(best->offset, best->size);
        // The eight-byte PNG file signature, which marks an embedded PNG image.
        static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        Bitmap out =
            image.size() >= 8 && std::memcmp(image.data(), kPng, 8) == 0 ? DecodePng(image) : DecodeIconDib(image);
        return out;
    } catch (const std::out_of_range&) {
        throw PictureError("ICO: file is truncated");
    }
}

}  // namespace orvo::graphics
