// Binary PPM (P6, maxval 255) output of a bitmap: the simplest format the
// picture tools of this machine read. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/graphics/bitmap.h"

namespace orvo::graphics {

// "P6\n<width> <height>\n255\n" and the pixels in red-green-blue order.
std::vector<std::uint8_t> EncodePpm(const Bitmap& bitmap);

}  // namespace orvo::graphics
