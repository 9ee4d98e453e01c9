/*
 * Sizes a bitmap's pixel store and refuses negative sides; the format tag is left as it was.
 */
#include "platform/graphics/bitmap.h"

#include <stdexcept>

namespace orvo::graphics {

Bitmap::Bitmap(int width, int height) { reset(width, height); }

void Bitmap::reset(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative bitmap size");
    width_ = width;
    height_ = height;
    // Three 0xFF bytes per pixel make every pixel white; a 4 by 2 bitmap holds 24 bytes.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0xFF);
}

}  // namespace orvo::graphics
