// PNG through libpng: every colour type and depth comes out as 8-bit
// blue-green-red; transparency is laid over white (a new bitmap's colour).
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/graphics/picture.h"

namespace orvo::graphics {
namespace {

// Read cursor that ReadFromMemory advances over the caller's bytes; pos counts the bytes already
// handed to libpng and never exceeds the span's size.
struct MemSource {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<MemSource*>(png_get_io_ptr(png));
    // Comparing against the remaining count instead of pos + n cannot overflow; png_error calls
    // ThrowPngError, so the copy never runs past the data.
    if (n > src->data.size() - src->pos) png_error(png, "file is truncated");
    std::memcpy(out, src->data.data() + src->pos, n);
    src->pos += n;
}

// Because this throws and never returns, libpng's fatal errors unwind through DecodePng, where
// Holder's destructor frees the read structs.
[[noreturn]] void ThrowPngError(png_structp, png_const_charp msg) { throw PictureError(std::string("PNG: ") + msg); }
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

Bitmap DecodePng(std::span<const std::uint8_t> data) {
    // Rejects anything shorter than the 8-byte signature or with a different one before libpng is
    // set up.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) throw PictureError("PNG: not a PNG file");
    struct Holder {
        png_structp png = nullptr;
        png_infop info = nullptr;
        // Runs on every exit, thrown or not; info is passed only once it was created.
        ~Holder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    } h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnoreWarning);
    if (!h.png) throw PictureError("PNG: out of memory");
    h.info = png_create_info_struct(h.png);
    if (!h.info) throw PictureError("PNG: out of memory");
    MemSource src{data, 0};
    png_set_read_fn(h.png, &src, ReadFromMemory);
    // Caps each side at one million pixels and any single chunk allocation at 64 << 20 = 67108864
    // bytes.
    png_set_user_limits(h.png, 1000000, 1000000);
    png_set_chunk_malloc_max(h.png, 64u << 20);
    png_read_info(h.png, h.info);
    png_uint_32 w = png_get_image_width(h.png, h.info), ht = png_get_image_height(h.png, h.info);
    CheckPictureSize(w, ht);
    int colorType = png_get_color_type(h.png, h.info);
    int depth = png_get_bit_depth(h.png, h.info);
    // fmt records the source's depth for the caller: palette or grey by bit depth (2-bit grey
    // gives Bit4), any type with an alpha channel (grey-alpha too) Bit32, plain RGB Bit24.
    PixelFormat fmt = PixelFormat::Bit24;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        fmt = depth <= 1 ? PixelFormat::Bit1 : depth <= 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
    else if (colorType == PNG_COLOR_TYPE_GRAY)
        fmt = depth <= 1 ? PixelFormat::Bit1 : depth <= 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
    else if (colorType & PNG_COLOR_MASK_ALPHA)
        fmt = PixelFormat::Bit32;

    png_set_expand(h.png);  // palette and small greys to 8 bits, tRNS to alpha
    png_set_strip_16(h.png);
    png_set_gray_to_rgb(h.png);
    png_set_bgr(h.png);
    // After this, every pixel is four bytes, blue, green, red, alpha, with opaque sources getting
    // alpha 255.
    png_set_add_alpha(h.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    // Confirms the transforms produced exactly 4 bytes per pixel, which the row pointers and the
    // blend loop below assume.
    if (png_get_rowbytes(h.png, h.info) != static_cast<png_size_t>(w) * 4) throw PictureError("PNG: unexpected layout");

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * ht * 4);
    std::vector<png_bytep> rows(ht);
    // All rows point into one contiguous buffer; with interlace handling set, png_read_image fills
    // them across every pass.
    for (png_uint_32 y = 0; y < ht; ++y) rows[y] = rgba.data() + static_cast<std::size_t>(y) * w * 4;
    png_read_image(h.png, rows.data());

    Bitmap out(static_cast<int>(w), static_cast<int>(ht));
    out.setFormat(fmt);
    const std::uint8_t* in = rgba.data();
    std::uint8_t* o = out.pixels().data();
    // Blends each channel over white with rounding: (c*a + 255*(255-a) + 127)/255; for c=0, a=128
    // that is 32512/255 = 127, and a=255 returns c unchanged.
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * ht; ++i, in += 4, o += 3) {
        unsigned a = in[3];
        for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
    return out;
}

}  // namespace orvo::graphics
