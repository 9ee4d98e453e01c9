// A device-independent bitmap as the suite's picture code uses it: 24 bits
// per pixel, rows from the top, each pixel blue, green, red; a new bitmap is
// white. The pixel-format tag records what format the picture had when it
// was loaded (the class library's formats), which the picture information
// text reports. A Bitmap is a plain value (not thread-safe).
#pragma once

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
    void setFormat(PixelFormat f) { format_ = f; }
    // Resizes to width x height, all white.
    void reset(int width, int height);

    // Bytes per row (3 * width, no padding in memory).
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 3; }
    std::uint8_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    int width_ = 0, height_ = 0;
    PixelFormat format_ = PixelFormat::Bit24;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace orvo::graphics
