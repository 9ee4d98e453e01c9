// The picture editor form, TImageConv. So far it carries what fitting needs:
// the picture file, the image control bImage with the picture it shows, the
// source size, the fitted bitmap and the status bar. Adding pictures makes
// one hidden instance per batch and uses only LoadAndFitPicture; the
// editor's own controls and commands come with the editor.
//
// The form owns its bitmaps. Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace orvo::album {

// The editor's image control: the toolkit's image, which holds its picture
// as a bitmap.
using TBitmapImage = ui::Image;

inline constexpr const char* kPictureNameText = "Picture name : %s";

class TImageConv : public ui::Form {
public:
    TImageConv();

    ui::Panel ScrollBox1{this, "ScrollBox1"};
    TBitmapImage bImage{&ScrollBox1, "bImage"};
    ui::StatusBar PicStatusBar{this, "PicStatusBar", 2};

    // The picture file to load (native path); set before LoadAndFitPicture.
    std::string ImageFile;
    std::int32_t SourceWidth = 0, SourceHeight = 0;
    // The fitted picture, kept for the editor's "Reload Image".
    graphics::Bitmap FittedBitmap;

    // Loads ImageFile and fits it into the box of `sizeSetting` (0: 320 x
    // 240, portrait up to 320 x 400; 1: 640 x 480, portrait up to 480 x 640).
    // True: bImage's picture and FittedBitmap hold the fitted 24-bit bitmap,
    // bImage has its size, SourceWidth/SourceHeight the picture's own size,
    // and panel 1 reads "Picture name : <file name>". False (a missing file,
    // a picture that cannot be loaded, a zero side, another setting): no
    // message, nothing raised, and bImage keeps the picture it had; only a
    // setting other than 0 or 1 still loads the picture into bImage at its
    // own size, with the source size and panel 1 set.
    bool LoadAndFitPicture(std::int32_t sizeSetting);

private:
    void ShowPictureName();
    bool LoadUnfitted();
};

}  // namespace orvo::album
