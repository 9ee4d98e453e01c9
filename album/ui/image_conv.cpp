/*
 * The picture editor dialog. The constructor lays out the controls and routes events: adjustment
 * controls go to `adjustments`, mouse events on bImage go to `magnifier`, and the remaining
 * controls go to this class's own handlers. FittedBitmap holds the loaded, fitted picture and
 * bImage.picture what is shown. WorkBitmap is a 24-bit copy of the shown picture, retaken after
 * each change; Reload goes back to FittedBitmap. Change marks are written through pointers set by
 * BindChangeMarks, which must come before any operation or OK. btSaveClick checks the name against
 * the album, then sets the marks and closes with OK.
 */
#include "album/ui/image_conv.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "album/imaging/colour_models.h"
#include "album/imaging/picture_effects.h"
#include "album/imaging/picture_fit.h"
#include "album/model/album_file.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/ui/frame_combo.h"
#include "album/ui/hour_glass.h"
#include "album/ui/resize_dialog.h"
#include "album/ui/rotate_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/colour_names.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"

namespace orvo::album {
namespace {

// Side of the square bitmap the gamma curve is drawn in, and of Image1, which shows it.
constexpr int kGammaBox = 110;
// Upper bound on a picture name, counted in bytes of the string as given.
constexpr int kMaxNameLength = 260;

}  // namespace

// Starts at the bottom-left corner and joins one point per input level i: x is i/2, and y is h - 1
// minus half of the table entry, so larger outputs plot higher.
void DrawGammaCurve(graphics::Bitmap& bitmap, double gamma) {
    bitmap.reset(kGammaBox, kGammaBox);
    graphics::Canvas c(bitmap);
    const int h = bitmap.height();
    c.penColor = graphics::kBlack;
    c.MoveTo(0, h - 1);
    for (int i = 1; i <= 255; ++i) c.LineTo(i / 2, h - GammaTableEntry(i, gamma) / 2 - 1);
}

TImageConv::TImageConv() : Form("TImageConv") {
    caption = "ImageConv";
    position = ui::Position::ScreenCenter;
    borderStyle = ui::BorderStyle::Dialog;
    setBounds(0, 0, 530, 519);
    ScrollBox1.setBounds(4, 4, 324, 324);
    bImage.setBounds(0, 0, 320, 320);
    PicStatusBar.setAlign(ui::Align::Bottom);
    PicStatusBar.panel(0).width = 320;
    Label2.setBounds(336, 8, 40, 13);
    Memo1.setBounds(380, 4, 140, 21);
    Memo1.maxLength = 30;
    Label3.setBounds(336, 32, 40, 13);
    Memo2.setBounds(380, 28, 140, 50);
    Memo2.maxLength = 62;
    FlatCheckBox1.setBounds(380, 82, 80, 17);
    Label1.setBounds(336, 104, 190, 13);
    SpinEditMagnification.setBounds(336, 124, 50, 21);
    SpinEditMagnifierRadius.setBounds(400, 124, 50, 21);
    SpinEditMagnifierRadius.increment = 10;
    LightTrack.setBounds(4, 334, 200, 25);
    SpinEdit1.setBounds(208, 334, 50, 21);
    ContrastTrack.setBounds(4, 362, 200, 25);
    SpinEdit2.setBounds(208, 362, 50, 21);
    btChSize.setBounds(336, 152, 90, 25);
    btRotate.setBounds(432, 152, 90, 25);
    Mosaic.setBounds(336, 180, 90, 25);
    OldLook.setBounds(432, 180, 90, 25);
    btHalfMirror.setBounds(336, 208, 90, 25);
    btGray.setBounds(432, 208, 90, 25);
    Reload.setBounds(336, 236, 90, 25);
    btPhotoFrame.setBounds(432, 236, 90, 25);
    btSave.setBounds(352, 470, 75, 25);
    btCancel.setBounds(440, 470, 75, 25);
    btCancel.isCancel = true;
    PageControl1.setBounds(264, 300, 262, 164);
    Image1.setBounds(8, 8, kGammaBox, kGammaBox);
    GammaTrack.setPosition(100);
    for (ui::SpinEdit* s : {&SpinEditMagnification, &SpinEditMagnifierRadius, &SpinEdit1, &SpinEdit2, &SpinEdit3,
                            &SpinEdit4, &SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9, &SpinEdit10,
                            &SpinEdit11, &SpinEdit12, &SpinEdit13, &SpinEdit14, &SpinEdit15, &SpinEdit16})
        s->editorEnabled = false;
    CheckBox4.setEnabled(false);

    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    PageControl1.onChange = [this] { PageControl1Change(); };
    JvListBox1.onClick = [this] { adjustments.JvListBox1Click(); };
    RadioGroup1.onClick = [this] { adjustments.RadioGroup1Click(); };
    for (ui::CheckBox* c : {&CheckBox1, &CheckBox2, &CheckBox3}) c->onClick = [this] { adjustments.ApplyToClick(); };
    for (ui::RadioButton* r : {&RadioButton4, &RadioButton5, &RadioButton6})
        r->onClick = [this] { adjustments.EffectChoiceClick(); };
    SpinEdit3.onChange = [this] { adjustments.SprayOrSandChange(); };
    SpinEdit4.onChange = [this] { adjustments.SprayOrSandChange(); };
    for (ui::SpinEdit* s : {&SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9, &SpinEdit10})
        s->onChange = [this] { adjustments.SinusChange(); };
    for (ui::TrackBar* t : {&RedTrack, &GreenTrack, &BlueTrack}) {
        t->onChange = [this] { adjustments.RgbTrackChange(); };
        // One pressedAt_ serves all track bars. The press records the position, and the release
        // calls the spin-change handler only when the thumb ended somewhere else; a click that
        // does not move it adds nothing to the track-change calls.
        t->onPress = [this](int p) { pressedAt_ = p; };
        t->onRelease = [this](int p) {
            if (p != pressedAt_) adjustments.RgbSpinChange();
        };
    }
    for (ui::SpinEdit* s : {&SpinEdit14, &SpinEdit15, &SpinEdit16})
        s->onChange = [this] { adjustments.RgbSpinChange(); };
    for (ui::TrackBar* t : {&ExtTrackBar1, &ExtTrackBar2, &ExtTrackBar3}) {
        t->onChange = [this] { adjustments.HslTrackChange(); };
        t->onPress = [this](int p) { pressedAt_ = p; };
        t->onRelease = [this](int p) {
            if (p != pressedAt_) adjustments.HslSpinChange();
        };
    }
    for (ui::SpinEdit* s : {&SpinEdit11, &SpinEdit12, &SpinEdit13})
        s->onChange = [this] { adjustments.HslSpinChange(); };
    GammaTrack.onChange = [this] { adjustments.GammaTrackChange(); };
    // The key is passed by reference, so the handler can alter or consume it.
    Edit1.onKeyDown = [this](std::uint16_t& key, ui::ShiftState) { adjustments.Edit1KeyPress(key); };
    for (ui::TrackBar* t : {&LightTrack, &ContrastTrack}) {
        t->onChange = [this] { adjustments.LightContrastTrackChange(); };
        t->onPress = [this](int p) { pressedAt_ = p; };
        t->onRelease = [this](int p) {
            if (p != pressedAt_) adjustments.LightContrastSpinChange();
        };
    }
    SpinEdit1.onChange = [this] { adjustments.LightContrastSpinChange(); };
    SpinEdit2.onChange = [this] { adjustments.LightContrastSpinChange(); };
    OldLook.onClick = [this] { OldLookClick(); };
    btGray.onClick = [this] { btGrayClick(); };
    btHalfMirror.onClick = [this] { btHalfMirrorClick(); };
    Mosaic.onClick = [this] { MosaicClick(); };
    btChSize.onClick = [this] { btChSizeClick(); };
    btRotate.onClick = [this] { btRotateClick(); };
    btPhotoFrame.onClick = [this] { btPhotoFrameClick(); };
    Reload.onClick = [this] { ReloadClick(); };
    btSave.onClick = [this] { btSaveClick(); };
    bImage.onMouseDown = [this](const ui::MouseInfo& m) { magnifier.bImageMouseDown(m); };
    bImage.onMouseMove = [this](const ui::MouseInfo& m) { magnifier.bImageMouseMove(m); };
    bImage.onMouseUp = [this](const ui::MouseInfo& m) { magnifier.bImageMouseUp(m); };
}

// Stores the caller's flags as pointers. One-shot operations, resize, rotate, Reload and OK write
// through them, so they must be bound first and must outlive those calls.
void TImageConv::BindChangeMarks(bool& pictureChanged, bool& frameChanged) {
    pictureChanged_ = &pictureChanged;
    frameChanged_ = &frameChanged;
}

// ---- fitting --------------------------------------------------------------------------------

void TImageConv::ShowPictureName() {
    PicStatusBar.panel(1).text = WithName(kPictureNameText, text::Utf8ToAnsi(text::FileNamePart(ImageFile)));
}

// A missing file returns false at once. Otherwise the source size and the name are set even for an
// empty picture; an empty picture leaves the image control's size unchanged.
bool TImageConv::LoadUnfitted() {
    if (!files::FileExists(ImageFile)) return false;
    graphics::Bitmap picture = graphics::LoadPicture(ImageFile);
    const int w = picture.width(), h = picture.height();
    bImage.picture = std::move(picture);
    SourceWidth = w;
    SourceHeight = h;
    ShowPictureName();
    if (w == 0 || h == 0) return false;
    bImage.setWidth(w);
    bImage.setHeight(h);
    bImage.setPicture(ImageFile, w, h);
    return false;
}

bool TImageConv::LoadAndFitPicture(std::int32_t sizeSetting) {
    try {
        // A setting without a box shows the picture as loaded, unfitted.
        if (!FittedSize(1, 1, sizeSetting)) return LoadUnfitted();
        // Cleared so that a reason left by an earlier load is not reported for this one;
        // FitPicture may write a new one.
        LoadFailure.clear();
        std::optional<FittedPicture> fitted = FitPicture(ImageFile, sizeSetting, &LoadFailure);
        if (!fitted) return false;
        SourceWidth = fitted->sourceWidth;
        SourceHeight = fitted->sourceHeight;
        ShowPictureName();
        FittedBitmap = std::move(fitted->bitmap);
        const int w = FittedBitmap.width(), h = FittedBitmap.height();
        // bImage gets a copy, so FittedBitmap survives the edits for Reload.
        bImage.picture = FittedBitmap;
        bImage.setWidth(w);
        bImage.setHeight(h);
        bImage.setPicture(ImageFile, w, h);
        return true;
    } catch (const std::exception& e) {
        // A picture that cannot be loaded, or out of memory while copying the
        // bitmap: not fitted, as any other failure.
        LoadFailure = e.what();
        return false;
    }
}

// ---- creating and showing ------------------------------------------------------------------

void TImageConv::FormCreate() {
    // All three working bitmaps start empty and 24-bit.
    for (graphics::Bitmap* b : {&FittedBitmap, &WorkBitmap, &magnifier.SnapshotBitmap}) {
        b->reset(0, 0);
        b->setFormat(graphics::PixelFormat::Bit24);
    }
    JvListBox1.clear();
    for (const FilterRow& row : FilterRows()) JvListBox1.items.push_back(row.name);
    PageControl1.setActivePage(&TabFilter);
    // Light, contrast and the three HSL tracks start at 0; GammaTrack keeps the 100 set in the
    // constructor, which Reload also pairs with gamma 1.0.
    for (ui::TrackBar* t : {&LightTrack, &ContrastTrack, &ExtTrackBar1, &ExtTrackBar2, &ExtTrackBar3})
        t->setPosition(0);
    GammaValue = 1.0;
    Edit1.setText(FloatToStr(1.0));
    adjustments.RedrawGammaCurve();
    RadioGroup1.setItemIndex(0);
}

void TImageConv::FormShow() {
    // A picture that cannot be loaded ends the dialog.
    if (!LoadAndFitPicture(0)) {
        ErrorBox(kInvalidImageFile);
        modalResult = ui::Result::Cancel;
        return;
    }
    // The tab's controls.
    PageControl1Change();
    // The name, the picture's size and the snapshot to go back to.
    OldName = Memo1.text();
    Label1.caption = PictureInfoText(WorkBitmap);
    magnifier.SnapshotBitmap = WorkBitmap;
    // The frame editor is offered for a framed picture or one of a handheld
    // screen size.
    const int w = FittedBitmap.width(), h = FittedBitmap.height();
    // For example, a 160 x 120 picture without a frame file cannot open the frame picker, while 80
    // x 60 can.
    const bool screenSize =
        (w == 320 && h == 240) || (w == 160 && h == 200) || (w == 160 && h == 160) || (w == 80 && h == 60);
    btPhotoFrame.setEnabled(!OldFrameFile.empty() || screenSize);
}

// Every change ends here, so WorkBitmap always restarts from what is on screen.
void TImageConv::TakeDisplayedAsWork() {
    WorkBitmap = bImage.picture;
    WorkBitmap.setFormat(graphics::PixelFormat::Bit24);
}

void TImageConv::PageControl1Change() {
    TakeDisplayedAsWork();
    // Switching tabs retakes the work bitmap, so the new tab's adjustments start from the picture
    // as shown.
    if (PageControl1.activePage() == &TabEffect) adjustments.ShowEffectFields();
}

// Converts to 24-bit and displays the bitmap, but leaves bImage's width and height alone; callers
// that change the dimensions set them themselves.
void TImageConv::Show(graphics::Bitmap result) {
    result.setFormat(graphics::PixelFormat::Bit24);
    const int w = result.width(), h = result.height();
    bImage.picture = std::move(result);
    bImage.setPicture(ImageFile, w, h);
}

// ---- the adjustable operations -------------------------------------------------------------

// ---- one-shot operations -------------------------------------------------------------------

template <typename Op>
void TImageConv::OneShot(ui::Button& button, Op op) {
    if (!HasPicture()) return;
    HourGlass busy;
    // The operation runs on a copy. If it throws, bImage.picture and the marks stay as they were,
    // and HourGlass restores the cursor.
    graphics::Bitmap copy = bImage.picture;
    graphics::Bitmap result = op(copy);
    Show(result);
    TakeDisplayedAsWork();
    *pictureChanged_ = true;
    // Each one-shot operation can be applied once; only Reload enables it again.
    button.setEnabled(false);
}

void TImageConv::OldLookClick() {
    // One bitmap as source and target: each channel greys from the pixel
    // as already changed.
    OneShot(OldLook, [](graphics::Bitmap& copy) {
        GrayscaleBitmap(copy, copy);
        return copy;
    });
}

void TImageConv::btGrayClick() {
    OneShot(btGray, [](graphics::Bitmap& copy) {
        // A separate target, unlike OldLookClick's in-place call.
        graphics::Bitmap result;
        GrayscaleBitmap(copy, result);
        return result;
    });
}

void TImageConv::btHalfMirrorClick() {
    OneShot(btHalfMirror, [](graphics::Bitmap& copy) {
        HalfMirror(copy, copy);
        return copy;
    });
}

void TImageConv::MosaicClick() {
    OneShot(Mosaic, [](graphics::Bitmap& copy) {
        graphics::Bitmap result;
        MosaicBitmap(copy, result, 4, 4);
        return result;
    });
}

// ---- resize, rotate, frame -----------------------------------------------------------------

void TImageConv::btChSizeClick() {
    // While a new frame is chosen, resizing is refused. Choosing "Without the frame" in the picker
    // empties NewFrameFile and allows it again.
    if (!NewFrameFile.empty()) {
        WarningBox(kNoSizeWithFrame);
        return;
    }
    TResizeForm dlg;
    dlg.create();
    // The dialog gets its own 24-bit copy of the shown picture.
    dlg.SourceBitmap = bImage.picture;
    dlg.SourceBitmap.setFormat(graphics::PixelFormat::Bit24);
    const ui::Result r = dlg.showModal();
    // Cancel, or an empty result, changes nothing, not even the marks.
    if (r == ui::Result::Ok && !dlg.ResultBitmap.empty()) {
        const int w = dlg.ResultBitmap.width(), h = dlg.ResultBitmap.height();
        Show(dlg.ResultBitmap);
        bImage.setWidth(w);
        bImage.setHeight(h);
        TakeDisplayedAsWork();
        Label1.caption = PictureInfoText(WorkBitmap);
        *pictureChanged_ = true;
    }
    dlg.destroy();
}

void TImageConv::btRotateClick() {
    if (!NewFrameFile.empty()) {
        WarningBox(kNoSizeWithFrame);
        return;
    }
    TRotCtrlForm dlg;
    dlg.create();
    dlg.SourceBitmap = bImage.picture;
    dlg.SourceBitmap.setFormat(graphics::PixelFormat::Bit24);
    const ui::Result r = dlg.showModal();
    if (r == ui::Result::Ok && !dlg.ResultBitmap.empty()) {
        // After a rotation the control is set to a 320 x 320 box rather than to the result's size.
        bImage.setWidth(320);
        bImage.setHeight(320);
        Show(dlg.ResultBitmap);
        TakeDisplayedAsWork();
        Label1.caption = PictureInfoText(WorkBitmap);
        *pictureChanged_ = true;
    }
    dlg.destroy();
}

void TImageConv::btPhotoFrameClick() {
    if (!HasPicture()) return;
    TFrameCombo picker;
    picker.create();
    // The picker starts from the picture as shown, with the frame currently chosen as its
    // CurrentFrame.
    picker.PhotoBitmap = bImage.picture;
    picker.FrameFileName.clear();
    picker.CurrentFrame = NewFrameFile;
    picker.FrameFolder = FrameFolder;
    // Only OK takes the picker's choice; Cancel keeps NewFrameFile. No mark is set here, because
    // btSaveClick compares NewFrameFile with OldFrameFile.
    if (picker.showModal() == ui::Result::Ok) NewFrameFile = picker.FrameChoice(OldFrameFile, NewFrameFile);
    picker.destroy();
}

// ---- Reload --------------------------------------------------------------------------------

void TImageConv::ReloadClick() {
    // The fitted picture shown again.
    bImage.setWidth(FittedBitmap.width());
    bImage.setHeight(FittedBitmap.height());
    Show(FittedBitmap);
    WorkBitmap = FittedBitmap;
    BaseCaptured = false;
    // Every spin edit back to its start.
    for (ui::SpinEdit* s :
         {&SpinEdit1, &SpinEdit2, &SpinEdit3, &SpinEdit4, &SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9,
          &SpinEdit10, &SpinEdit11, &SpinEdit12, &SpinEdit13, &SpinEdit14, &SpinEdit15, &SpinEdit16})
        if (s->value() != 0) s->setValue(0);
    // Every track bar back to the middle.
    for (ui::TrackBar* t :
         {&RedTrack, &BlueTrack, &GreenTrack, &LightTrack, &ContrastTrack, &ExtTrackBar1, &ExtTrackBar2, &ExtTrackBar3})
        if (t->position() != 0) t->setPosition(0);
    // The gamma back to 1.
    double shown = 1.0;
    try {
        shown = StrToFloat(Edit1.text());
    } catch (const std::exception&) {
        shown = 0;  // not a number: not 1.0 either
    }
    if (shown != 1.0) {
        GammaValue = 1.0;
        Edit1.setText(FloatToStr(1.0));
        adjustments.RedrawGammaCurve();
        GammaTrack.setPosition(100);
    }
    // A filter still selected is applied again, in RGB.
    if (RadioGroup1.itemIndex() != 0) RadioGroup1.setItemIndex(0);
    // No filter selected.
    JvListBox1.setItemIndex(-1);
    // Nothing changed, and the one-shot buttons usable again.
    *pictureChanged_ = false;
    for (ui::Button* b : {&Mosaic, &OldLook, &btHalfMirror, &btGray}) b->setEnabled(true);
}

// ---- the magnifier and the read-out --------------------------------------------------------

// ---- OK ------------------------------------------------------------------------------------

bool TImageConv::IsValidPictureName(const std::string& name) {
    // A name longer than 260 bytes is refused before the character checks.
    if (name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
    // "." and ".." name no file of their own.
    return SafeFileNameAnsi(name).has_value();
}

// Resetting modalResult to None keeps the dialog open after OK, with the old name back and
// focused.
void TImageConv::RefuseName() {
    Memo1.setText(OldName);
    Memo1.setFocus();
    modalResult = ui::Result::None;
}

void TImageConv::btSaveClick() {
    const std::string name = Memo1.text();
    // The name must be one the album's files can take.
    if (name.empty() || !IsValidPictureName(name)) {
        ErrorBox(kInvalidTitle);
        RefuseName();
        return;
    }
    // Another picture's name in any case would share its file.
    if (name != OldName) {
        for (const std::string& other : AlbumNames) {
            if (other == OldName) continue;
            if (text::EqualsNoCase(other, name)) {
                ErrorBox(kSameTitle);
                RefuseName();
                return;
            }
        }
    }
    // Any control moved changes the picture.
    bool changed = JvListBox1.itemIndex() >= 0;
    for (ui::SpinEdit* s :
         {&SpinEdit1, &SpinEdit2, &SpinEdit3, &SpinEdit4, &SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9,
          &SpinEdit10, &SpinEdit11, &SpinEdit12, &SpinEdit13, &SpinEdit14, &SpinEdit15, &SpinEdit16})
        if (s->value() != 0) changed = true;
    if (Edit1.text() != FloatToStr(1.0)) changed = true;
    if (changed) *pictureChanged_ = true;
    // Another frame changes the frame.
    if (NewFrameFile != OldFrameFile) *frameChanged_ = true;
    // OK.
    modalResult = ui::Result::Ok;
}

}  // namespace orvo::album
