// Fitting a picture file into the handheld's screen box: the core of the
// picture editor form's LoadAndFitPicture, free of any window. Size setting
// 0 is the 320 x 240 box (portrait pictures up to 400 high and 320 wide),
// setting 1 the 640 x 480 box (portrait up to 640 high and 480 wide); other
// settings fit nothing.
//
// A picture whose width or height exceeds 320 is reduced with the graphics
// layer's plain stretch; a smaller one keeps its pixels. A sequential JPEG
// file is decoded only as far as the stretch samples them, with the same
// pixels as a full decode followed by the stretch. A progressive one (and one
// beyond the pixel limit) is decoded already reduced, at the smallest of the
// library's n/8 scales that still covers the fitted size, then stretched: a
// full-size decode of it would hold the whole picture. A JPEG file cut short
// is not fitted. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

struct FittedPicture {
    graphics::Bitmap bitmap;  // W x H, 24 bits per pixel
    int sourceWidth = 0;      // the picture's own size
    int sourceHeight = 0;
};

struct FitSize {
    int width = 0, height = 0;
    bool operator==(const FitSize&) const = default;
};

// a * b / c with a 64-bit intermediate, halves rounded away from zero;
// -1 when c is 0.
int MulDiv(int a, int b, int c);

// The fitted size of a w x h picture (both above 0); none for a setting
// other than 0 or 1. Neither side comes out below 1.
std::optional<FitSize> FittedSize(int w, int h, int sizeSetting);

// Loads `file` (decoder by extension: jpg, jpeg, gif, bmp, png, ico) and
// fits it.
// None, without a message, when the file is missing or cannot be loaded, its
// width or height is 0, or the setting is not 0 or 1; `why` (when given)
// then says which, in words for a person.
std::optional<FittedPicture> FitPicture(const std::string& file, int sizeSetting, std::string* why = nullptr);

}  // namespace orvo::album
