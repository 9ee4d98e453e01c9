/*
 * Draws a text into a JPEG file and saves it over the original. The file is decoded to a bitmap,
 * the text is drawn in bold yellow at a fixed offset from the bottom-right corner, and the result
 * is saved back as JPEG. Any exception thrown while decoding, drawing or saving becomes false.
 */
#include "album/model/time_stamp.h"

#include <exception>

#include "album/model/file_utils.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"

namespace orvo::album {

bool StampTextOnJpeg(const std::string& file, const std::string& text) {
    if (!files::FileExists(file)) return false;
    try {
        graphics::Bitmap picture = graphics::DecodeJpeg(graphics::ReadPictureFile(file));
        graphics::Canvas canvas(picture);
        canvas.fontBold = true;
        canvas.fontColor = graphics::Color{255, 255, 0};
        canvas.TextOut(picture.width() - kStampRight, picture.height() - kStampBottom, text);
        // The file's attributes are lifted for the save, so a read-only file can be rewritten; the
        // test shows they return afterwards.
        ScopedNormalAttributes writable(file);
        graphics::SaveJpeg(picture, file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace orvo::album
