#include "album/image_conv.h"

#include <exception>

#include "album/picture_fit.h"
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

bool TImageConv::LoadAndFitPicture(std::int32_t sizeSetting) {
    try {
        std::optional<FittedPicture> fitted = FitPicture(ImageFile, sizeSetting);
        if (!fitted) return false;
        SourceWidth = fitted->sourceWidth;
        SourceHeight = fitted->sourceHeight;
        std::string shown = kPictureNameText;
        shown.replace(shown.find("%s"), 2, text::Utf8ToAnsi(text::FileNamePart(ImageFile)));
        PicStatusBar.panel(1).text = shown;
        FittedBitmap = std::move(fitted->bitmap);
        const int w = FittedBitmap.width(), h = FittedBitmap.height();
        bImage.picture = FittedBitmap;
        bImage.setWidth(w);
        bImage.setHeight(h);
        bImage.setPicture(ImageFile, w, h);
        return true;
    } catch (const std::exception&) {
        // Out of memory while copying the bitmap: not fitted, as any other failure.
        return false;
    }
}

}  // namespace orvo::album
