/*
 * Lays out the picture editor form and loads ImageFile into bImage, either fitted into the box of
 * a size setting or, for a setting with no box, at the picture's own size. LoadAndFitPicture first
 * asks FittedSize about a 1 x 1 picture only to learn whether the setting has a box, then lets
 * FitPicture load and scale. On success it records the source size, names the file in status panel
 * 1, keeps the fitted bitmap in FittedBitmap and shows a copy in bImage. Any std::exception
 * becomes false.
 */
#include "album/messages.h"
#include "album/image_conv.h"

#include <exception>

#include "album/picture_fit.h"
#include "platform/files/files.h"
#include "platform/graphics/picture.h"
#include "platform/text/text.h"

namespace orvo::album {

TImageConv::TImageConv() : Form("TImageConv") {
    caption = "ImageConv";
    position = ui::Position::ScreenCenter;
    borderStyle = ui::BorderStyle::Dialog;
    setBounds(0, 0, 530, 519);
    ScrollBox1.setBounds(4, 4, 324, 324);
    bImage.setBounds(0, 0, 320, 320);
    PicStatusBar.setAlign(ui::Align::Bottom);
    PicStatusBar.panel(0).width = 320;
}

void TImageConv::ShowPictureName() {
    // WithName fills kPictureNameText with the file-name part of ImageFile, converted from UTF-8
    // to ANSI.
    PicStatusBar.panel(1).text = WithName(kPictureNameText, text::Utf8ToAnsi(text::FileNamePart(ImageFile)));
}

bool TImageConv::LoadUnfitted() {
    if (!files::FileExists(ImageFile)) return false;
    graphics::Bitmap picture = graphics::LoadPicture(ImageFile);
    const int w = picture.width(), h = picture.height();
    // Width and height are read before the move, so they describe the loaded picture.
    bImage.picture = std::move(picture);
    SourceWidth = w;
    SourceHeight = h;
    ShowPictureName();
    // A zero side leaves the control's size and setPicture alone, though the picture, source size
    // and name are already set.
    if (w == 0 || h == 0) return false;
    bImage.setWidth(w);
    bImage.setHeight(h);
    bImage.setPicture(ImageFile, w, h);
    // Always false: nothing was fitted, even when the picture loaded.
    return false;
}

bool TImageConv::LoadAndFitPicture(std::int32_t sizeSetting) {
    try {
        // A setting without a box shows the picture as loaded, unfitted.
        if (!FittedSize(1, 1, sizeSetting)) return LoadUnfitted();
        std::optional<FittedPicture> fitted = FitPicture(ImageFile, sizeSetting);
        if (!fitted) return false;
        SourceWidth = fitted->sourceWidth;
        SourceHeight = fitted->sourceHeight;
        ShowPictureName();
        FittedBitmap = std::move(fitted->bitmap);
        const int w = FittedBitmap.width(), h = FittedBitmap.height();
        // A copy, not a move: FittedBitmap keeps its own bitmap.
        bImage.picture = FittedBitmap;
        bImage.setWidth(w);
        bImage.setHeight(h);
        bImage.setPicture(ImageFile, w, h);
        return true;
    } catch (const std::exception&) {
        // A picture that cannot be loaded, or out of memory while copying the
        // bitmap: not fitted, as any other failure.
        return false;
    }
}

}  // namespace orvo::album
