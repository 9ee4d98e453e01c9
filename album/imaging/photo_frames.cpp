/*
 * Burns a frame into a photo. The bitmap combiner copies, pixel by pixel, either the photo's three
 * bytes or the frame's, depending on whether the frame pixel is all zero. The file combiner wraps
 * this with JPEG decoding, bitmap loading and JPEG saving, and turns any exception from those
 * steps into false.
 */
#include "album/imaging/photo_frames.h"

#include <exception>

#include "album/model/file_utils.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"

namespace orvo::album {

bool CombineFrameBitmap(const graphics::Bitmap* photo, const graphics::Bitmap* frame, graphics::Bitmap* result) {
    if (!photo || !frame || !result) return false;
    if (frame->width() != photo->width() || frame->height() != photo->height()) return false;
    // The result is built in a separate bitmap and moved into place only at the end. That is why
    // `result` may alias the photo or the frame, and why it stays untouched when the call returns
    // false.
    graphics::Bitmap out(photo->width(), photo->height());
    const std::vector<std::uint8_t>& p = photo->pixels();
    const std::vector<std::uint8_t>& f = frame->pixels();
    std::vector<std::uint8_t>& o = out.pixels();
    // The photo and frame byte vectors are indexed alike, which relies on the size check above.
    for (std::size_t i = 0; i < o.size(); i += 3) {
        const bool seeThrough = f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 0;
        const std::vector<std::uint8_t>& from = seeThrough ? p : f;
        o[i] = from[i];
        o[i + 1] = from[i + 1];
        o[i + 2] = from[i + 2];
    }
    out.setFormat(graphics::PixelFormat::Bit24);
    *result = std::move(out);
    return true;
}

bool CombineFrameFile(const std::string& picture, const std::string& frameFile, const std::string& target) {
    if (!files::FileExists(picture) || !files::FileExists(frameFile)) return false;
    const std::string to = target.empty() ? picture : target;
    try {
        graphics::Bitmap photo = graphics::DecodeJpeg(graphics::ReadPictureFile(picture));
        graphics::Bitmap frame = graphics::LoadPicture(frameFile);
        graphics::Bitmap combined;
        if (!CombineFrameBitmap(&photo, &frame, &combined)) return false;
        ScopedNormalAttributes writable(to);
        graphics::SaveJpeg(combined, to);
        return true;
    } catch (const std::exception&) {
        // A picture that cannot be decoded, a frame that cannot be read or a
        // target that cannot be written: nothing was replaced.
        return false;
    }
}

}  // namespace orvo::album
