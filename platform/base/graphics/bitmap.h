// A device-independent bitmap as the suite's picture code uses it: 24 bits
// per pixel, rows from the top, each pixel blue, green, red; a new bitmap is
// white. The pixel-format tag records the class library's format the picture
// has (what it was loaded as, or what it was converted to), which the picture
// information text reports; the pixels in memory are always 24-bit.
// A Bitmap is a plain value (not thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::graphics {

// The class library's pixel formats, in its order.
enum class PixelFormat { Device, Bit1, Bit4, Bit8, Bit15, Bit16, Bit24, Bit32, Custom };

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height);  // white, 24-bit

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    PixelFormat format() const { return format_; }
    // Sets the tag only; ConvertPixelFormat also reduces the pixels.
    void setFormat(PixelFormat f) { format_ = f; }
    // Resizes to width x height, all white (the tag is kept).
    void reset(int width, int height);

    // Bytes per row (3 * width, no padding in memory).
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 3; }
    std::uint8_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    bool operator==(const Bitmap& o) const {
        return width_ == o.width_ && height_ == o.height_ && pixels_ == o.pixels_;
    }

private:
    int width_ = 0, height_ = 0;
    PixelFormat format_ = PixelFormat::Bit24;
    std::vector<std::uint8_t> pixels_;
};

// Converts to `to`: the pixels become what that format can hold and the tag
// becomes `to`.
//   Bit24, Bit32, Device, Custom: pixels unchanged.
//   Bit16: 5-6-5 bits, Bit15: 5-5-5 bits; the kept high bits are repeated
//          into the low ones (so 0 and 255 stay 0 and 255).
//   Bit8:  the fixed 3-3-2 colour cube (red and green 3 bits, blue 2 bits).
//   Bit4:  the nearest of the 16 standard colours (ties to the lower index).
//   Bit1:  black or white by luminance (299 R + 587 G + 114 B) / 1000,
//          white from 128 up.
void ConvertPixelFormat(Bitmap& bitmap, PixelFormat to);

}  // namespace orvo::graphics
