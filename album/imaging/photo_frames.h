// Photo frames: a frame is a bitmap of a picture's own size whose exactly
// black pixels let the photo through and whose other pixels are drawn over
// it. CombineFrameBitmap is the pixel rule; CombineFrameFile burns a frame
// bitmap file into a JPEG picture file (the album's load and the picture
// editor's write-back use it). Pure functions over bitmaps and files; they
// hold no state.
#pragma once

#include <string>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

// `result` becomes a 24-bit bitmap of the photo's size holding, per pixel,
// the photo's pixel where the frame's is exactly black (0, 0, 0) and the
// frame's otherwise. False (result untouched) when a bitmap is missing
// (nullptr) or the frame's size differs from the photo's. `result` may be
// the photo or the frame.
bool CombineFrameBitmap(const graphics::Bitmap* photo, const graphics::Bitmap* frame, graphics::Bitmap* result);

// Decodes `picture` as JPEG, combines it with the bitmap file `frameFile`
// and saves the result as JPEG (the album's settings: baseline, quality 90)
// in `target`, or in `picture` itself when `target` is empty. The target is
// replaced through a temporary file renamed over it, its attributes kept; a
// source that is not the target is never touched. False, with every file as
// it was, when the picture or the frame is missing or cannot be read, the
// sizes differ, or the target cannot be written.
bool CombineFrameFile(const std::string& picture, const std::string& frameFile, const std::string& target);

}  // namespace orvo::album
