// The picture editor form, TImageConv: the modal dialog in which one
// picture of the album is changed (filters, effects, colour and tone,
// resizing, rotation, its frame, name, title and private mark). It also
// serves, hidden, as the fitting engine of adding pictures, which makes one
// instance per batch and uses only LoadAndFitPicture.
//
// The displayed picture is bImage's bitmap. The adjustable operations
// (album/ui/picture_adjustments.h) compute WorkBitmap -> result -> displayed,
// so moving a control replaces the last adjustable result; one-shot
// operations and tab changes make the displayed picture the new WorkBitmap.
// Lightness and contrast take their base from the displayed picture once
// (BaseCaptured) and so stack on it. The magnifier and the pixel read-out
// are album/ui/picture_magnifier.h.
//
// The change marks live with the caller (the main window's PictureChanged
// and FrameChanged, bound through BindChangeMarks; the form's own until
// then). Nothing is written to a file here: the caller reads the result
// after OK. The form owns its bitmaps. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "album/ui/picture_adjustments.h"
#include "album/ui/picture_magnifier.h"
#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/radio_button.h"

namespace orvo::album {

// The editor's image control: the toolkit's image, which holds its picture
// as a bitmap.
using TBitmapImage = ui::Image;

inline constexpr const char* kPictureNameText = "Picture name : %s";
inline constexpr const char* kInvalidImageFile = "It is a invalid image file !";
inline constexpr const char* kInvalidTitle = "Title can not be null or contains invaild characters !";
inline constexpr const char* kSameTitle = "There are a same title in this album !";
inline constexpr const char* kNoSizeWithFrame = "Can not change the size of Image with frame!";
inline constexpr const char* kNoTitle = "No Title";

// The gamma curve for `gamma` drawn into `bitmap` as the editor draws it
// into its 110 x 110 image: white, a black line from (0, h - 1) through
// (i div 2, h - (v div 2) - 1) for i = 1..255, v the gamma table entry.
void DrawGammaCurve(graphics::Bitmap& bitmap, double gamma);

class TImageConv : public ui::Form {
public:
    TImageConv();

    // Picture area.
    ui::Panel ScrollBox1{this, "ScrollBox1"};
    TBitmapImage bImage{&ScrollBox1, "bImage"};
    ui::StatusBar PicStatusBar{this, "PicStatusBar", 2};
    // Picture texts.
    ui::Label Label2{this, "Label2", "Title :"};
    ui::Memo Memo1{this, "Memo1"};
    ui::Label Label3{this, "Label3", "Note :"};
    ui::Memo Memo2{this, "Memo2"};
    ui::CheckBox FlatCheckBox1{this, "FlatCheckBox1", "&Private"};
    ui::Label Label1{this, "Label1", "Image Size :"};
    // Magnifier.
    ui::SpinEdit SpinEditMagnification{this, "SpinEditMagnification", 2, 50, 2};
    ui::SpinEdit SpinEditMagnifierRadius{this, "SpinEditMagnifierRadius", 10, 100, 30};
    // Lightness and contrast, on every tab.
    ui::TrackBar LightTrack{this, "LightTrack", -255, 255};
    ui::SpinEdit SpinEdit1{this, "SpinEdit1", -255, 255, 0};
    ui::TrackBar ContrastTrack{this, "ContrastTrack", -255, 255};
    ui::SpinEdit SpinEdit2{this, "SpinEdit2", -255, 255, 0};
    // Buttons.
    ui::Button btChSize{this, "btChSize", "Change Size ..."};
    ui::Button btRotate{this, "btRotate", "Rotate..."};
    ui::Button Mosaic{this, "Mosaic", "Mosaic"};
    ui::Button OldLook{this, "OldLook", "Old look"};
    ui::Button btHalfMirror{this, "btHalfMirror", "Mirror 1/2"};
    ui::Button btGray{this, "btGray", "Gray"};
    ui::Button Reload{this, "Reload", "Reload Image"};
    ui::Button btPhotoFrame{this, "btPhotoFrame", "Photo Frame Editor..."};
    ui::Button btSave{this, "btSave", "&OK", ui::Result::Ok};
    ui::Button btCancel{this, "btCancel", "&Cancel", ui::Result::Cancel};

    ui::PageControl PageControl1{this, "PageControl1"};
    // "Filter".
    ui::TabSheet TabFilter{&PageControl1, "TabFilter", "Filter"};
    ui::RadioGroup RadioGroup1{&TabFilter, "RadioGroup1", "Colorspace ", {"RGB", "HSV", "HSL"}};
    ui::Panel GroupBox1{&TabFilter, "GroupBox1", "Apply to.."};
    ui::CheckBox CheckBox1{&GroupBox1, "CheckBox1", "Red", true};
    ui::CheckBox CheckBox2{&GroupBox1, "CheckBox2", "Green", true};
    ui::CheckBox CheckBox3{&GroupBox1, "CheckBox3", "Blue", true};
    ui::CheckBox CheckBox4{&GroupBox1, "CheckBox4", "Intensity"};
    ui::ListBox JvListBox1{&TabFilter, "JvListBox1"};
    // "Effect".
    ui::TabSheet TabEffect{&PageControl1, "TabEffect", "Effect"};
    ui::RadioButton RadioButton4{&TabEffect, "RadioButton4", "Spray", true};
    ui::RadioButton RadioButton5{&TabEffect, "RadioButton5", "Sand"};
    ui::RadioButton RadioButton6{&TabEffect, "RadioButton6", "Sinus"};
    ui::SpinEdit SpinEdit3{&TabEffect, "SpinEdit3", 0, 255, 0};
    ui::SpinEdit SpinEdit4{&TabEffect, "SpinEdit4", 0, 255, 0};
    ui::SpinEdit SpinEdit5{&TabEffect, "SpinEdit5", 0, 255, 0};    // VAmp
    ui::SpinEdit SpinEdit6{&TabEffect, "SpinEdit6", 0, 255, 0};    // VDelta
    ui::SpinEdit SpinEdit7{&TabEffect, "SpinEdit7", 0, 255, 0};    // VStart
    ui::SpinEdit SpinEdit8{&TabEffect, "SpinEdit8", 0, 255, 0};    // HAmp
    ui::SpinEdit SpinEdit9{&TabEffect, "SpinEdit9", 0, 255, 0};    // HDelta
    ui::SpinEdit SpinEdit10{&TabEffect, "SpinEdit10", 0, 255, 0};  // HStart
    // "RGB".
    ui::TabSheet TabRgb{&PageControl1, "TabRgb", "RGB"};
    ui::TrackBar RedTrack{&TabRgb, "RedTrack", -255, 255};
    ui::TrackBar GreenTrack{&TabRgb, "GreenTrack", -255, 255};
    ui::TrackBar BlueTrack{&TabRgb, "BlueTrack", -255, 255};
    ui::SpinEdit SpinEdit14{&TabRgb, "SpinEdit14", -255, 255, 0};
    ui::SpinEdit SpinEdit15{&TabRgb, "SpinEdit15", -255, 255, 0};
    ui::SpinEdit SpinEdit16{&TabRgb, "SpinEdit16", -255, 255, 0};
    // "Gamma".
    ui::TabSheet TabGamma{&PageControl1, "TabGamma", "Gamma"};
    ui::TrackBar GammaTrack{&TabGamma, "GammaTrack", 10, 500};
    ui::Edit Edit1{&TabGamma, "Edit1"};
    ui::Image Image1{&TabGamma, "Image1"};
    // "HSL".
    ui::TabSheet TabHsl{&PageControl1, "TabHsl", "HSL"};
    ui::TrackBar ExtTrackBar1{&TabHsl, "ExtTrackBar1", -180, 180};
    ui::TrackBar ExtTrackBar2{&TabHsl, "ExtTrackBar2", -255, 255};
    ui::TrackBar ExtTrackBar3{&TabHsl, "ExtTrackBar3", -255, 255};
    ui::SpinEdit SpinEdit11{&TabHsl, "SpinEdit11", -180, 180, 0};
    ui::SpinEdit SpinEdit12{&TabHsl, "SpinEdit12", -255, 255, 0};
    ui::SpinEdit SpinEdit13{&TabHsl, "SpinEdit13", -255, 255, 0};

    // ---- state ----
    // The picture file to load (native path); set before the dialog shows.
    std::string ImageFile;
    std::int32_t SourceWidth = 0, SourceHeight = 0;
    // The fitted picture, kept for "Reload Image".
    graphics::Bitmap FittedBitmap;
    graphics::Bitmap WorkBitmap;
    bool BaseCaptured = false;
    std::string OldFrameFile, NewFrameFile;  // native paths; empty: no frame
    std::string OldName;
    double GammaValue = 1.0;
    // The frame folder the picker lists (the main window's FrameFolder).
    std::string FrameFolder;
    // The names of the album's pictures, for OK's check of a new name.
    std::vector<std::string> AlbumNames;

    // The tabs' adjustable operations and the magnifier.
    PictureAdjustments adjustments{*this};
    PictureMagnifier magnifier{bImage, PicStatusBar, SpinEditMagnification, SpinEditMagnifierRadius,
                               [this](graphics::Bitmap b) { Show(std::move(b)); }};

    // The change marks the editor sets: the caller's two flags.
    void BindChangeMarks(bool& pictureChanged, bool& frameChanged);
    bool pictureChanged() const { return *pictureChanged_; }
    bool frameChanged() const { return *frameChanged_; }

    // Loads ImageFile and fits it into the box of `sizeSetting` (0: 320 x
    // 240, portrait up to 320 x 400; 1: 640 x 480, portrait up to 480 x 640).
    // True: bImage's picture and FittedBitmap hold the fitted 24-bit bitmap,
    // bImage has its size, SourceWidth/SourceHeight the picture's own size,
    // and panel 1 reads "Picture name : <file name>". False (a missing file,
    // a picture that cannot be loaded, a zero side, another setting): no
    // message, nothing raised, and bImage keeps the picture it had; only a
    // setting other than 0 or 1 still loads the picture into bImage at its
    // own size, with the source size and panel 1 set. LoadFailure then says
    // why, in words for a person (the caller's box does not).
    bool LoadAndFitPicture(std::int32_t sizeSetting);
    std::string LoadFailure;

    // ---- handlers ----
    void FormCreate();
    void FormShow();
    void PageControl1Change();
    void OldLookClick();
    void btGrayClick();
    void btHalfMirrorClick();
    void MosaicClick();
    void btChSizeClick();
    void btRotateClick();
    void btPhotoFrameClick();
    void ReloadClick();
    void btSaveClick();

    // At most 260 characters, none of \ / : * ? " < > |, and not a name the
    // album's file names refuse ("." and "..").
    static bool IsValidPictureName(const std::string& name);

private:
    friend class PictureAdjustments;

    void ShowPictureName();
    bool LoadUnfitted();
    // The result becomes the displayed picture.
    void Show(graphics::Bitmap result);
    bool HasPicture() const { return !bImage.picture.empty(); }
    // WorkBitmap := the displayed picture.
    void TakeDisplayedAsWork();
    void RefuseName();
    // A one-shot operation: `op` turns a copy of the displayed picture into
    // the result, which is shown and made WorkBitmap; the button is
    // disabled.
    template <typename Op>
    void OneShot(ui::Button& button, Op op);

    bool ownPictureChanged_ = false, ownFrameChanged_ = false;
    bool* pictureChanged_ = &ownPictureChanged_;
    bool* frameChanged_ = &ownFrameChanged_;
    // The position the track being dragged was pressed at.
    int pressedAt_ = 0;
};

}  // namespace orvo::album
