/*
 * Encodes a bitmap as a binary PPM: the text header "P6", width, height and maxval 255, then three
 * bytes per pixel with the first and third byte of each bitmap pixel swapped, turning
 * blue-green-red into red-green-blue.
 */
#include "platform/base/graphics/ppm.h"

#include <string>

namespace orvo::graphics {

std::vector<std::uint8_t> EncodePpm(const Bitmap& bitmap) {
    const std::string head =
        "P6\n" + std::to_string(bitmap.width()) + " " + std::to_string(bitmap.height()) + "\n255\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.reserve(head.size() + bitmap.pixels().size());
    const std::vector<std::uint8_t>& px = bitmap.pixels();
    // The i + 2 < size test stops before an incomplete trailing triple; each pixel is written as
    // bytes 2, 1, 0.
    for (std::size_t i = 0; i + 2 < px.size(); i += 3) out.insert(out.end(), {px[i + 2], px[i + 1], px[i]});
    return out;
}

}  // namespace orvo::graphics
