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
#include "platform/files/files.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colour_names.h"
#include "platform/graphics/picture.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"

namespace orvo::album {
namespace {

constexpr int kGammaBox = 110;
constexpr int kMaxNameLength = 260;

// A real as the class library writes one: up to 15 significant digits,
// no trailing zeros ("1", "0.5", "2.37").
std::string FloatToStr(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// The class library's conversion of a text to a real; raises its error.
double StrToFloat(const std::string& text) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || !std::isfinite(v) || text.find_first_of(" \t") != std::string::npos)
        throw std::runtime_error("'" + text + "' is not a valid floating point value");
    return v;
}

}  // namespace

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
    JvListBox1.onClick = [this] { JvListBox1Click(); };
    RadioGroup1.onClick = [this] { RadioGroup1Click(); };
    for (ui::CheckBox* c : {&CheckBox1, &CheckBox2, &CheckBox3}) c->onClick = [this] { ApplyToClick(); };
    for (ui::RadioButton* r : {&RadioButton4, &RadioButton5, &RadioButton6}) r->onClick = [this] { EffectChoiceClick(); };
    SpinEdit3.onChange = [this] { SprayOrSandChange(); };
    SpinEdit4.onChange = [this] { SprayOrSandChange(); };
    for (ui::SpinEdit* s : {&SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9, &SpinEdit10})
        s->onChange = [this] { SinusChange(); };
    for (ui::TrackBar* t : {&RedTrack, &GreenTrack, &BlueTrack}) {
        t->onChange = [this] { RgbTrackChange(); };
        t->onPress = [this](int p) { pressedAt_ = p; };
        t->onRelease = [this](int p) {
            if (p != pressedAt_) RgbSpinChange();
        };
    }
    for (ui::SpinEdit* s : {&SpinEdit14, &SpinEdit15, &SpinEdit16}) s->onChange = [this] { RgbSpinChange(); };
    for (ui::TrackBar* t : {&ExtTrackBar1, &ExtTrackBar2, &ExtTrackBar3}) {
        t->onChange = [this] { HslTrackChange(); };
        t->onPress = [this](int p) { pressedAt_ = p; };
        t->onRelease = [this](int p) {
            if (p != pressedAt_) HslSpinChange();
        };
    }
    for (ui::SpinEdit* s : {&SpinEdit11, &SpinEdit12, &SpinEdit13}) s->onChange = [this] { HslSpinChange(); };
    GammaTrack.onChange = [this] { GammaTrackChange(); };
    Edit1.onKeyDown = [this](std::uint16_t& key, ui::ShiftState) { Edit1KeyPress(key); };
    for (ui::TrackBar* t : {&LightTrack, &ContrastTrack}) {
        t->onChange = [this] { LightContrastTrackChange(); };
        t->onPress = [this](int p) { pressedAt_ = p; };
        t->onRelease = [this](int p) {
            if (p != pressedAt_) LightContrastSpinChange();
        };
    }
    SpinEdit1.onChange = [this] { LightContrastSpinChange(); };
    SpinEdit2.onChange = [this] { LightContrastSpinChange(); };
    OldLook.onClick = [this] { OldLookClick(); };
    btGray.onClick = [this] { btGrayClick(); };
    btHalfMirror.onClick = [this] { btHalfMirrorClick(); };
    Mosaic.onClick = [this] { MosaicClick(); };
    btChSize.onClick = [this] { btChSizeClick(); };
    btRotate.onClick = [this] { btRotateClick(); };
    btPhotoFrame.onClick = [this] { btPhotoFrameClick(); };
    Reload.onClick = [this] { ReloadClick(); };
    btSave.onClick = [this] { btSaveClick(); };
    bImage.onMouseDown = [this](const ui::MouseInfo& m) { bImageMouseDown(m); };
    bImage.onMouseMove = [this](const ui::MouseInfo& m) { bImageMouseMove(m); };
    bImage.onMouseUp = [this](const ui::MouseInfo& m) { bImageMouseUp(m); };
}

void TImageConv::BindChangeMarks(bool& pictureChanged, bool& frameChanged) {
    pictureChanged_ = &pictureChanged;
    frameChanged_ = &frameChanged;
}

// ---- fitting --------------------------------------------------------------------------------

void TImageConv::ShowPictureName() {
    PicStatusBar.panel(1).text = WithName(kPictureNameText, text::Utf8ToAnsi(text::FileNamePart(ImageFile)));
}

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
        LoadFailure.clear();
        std::optional<FittedPicture> fitted = FitPicture(ImageFile, sizeSetting, &LoadFailure);
        if (!fitted) return false;
        SourceWidth = fitted->sourceWidth;
        SourceHeight = fitted->sourceHeight;
        ShowPictureName();
        FittedBitmap = std::move(fitted->bitmap);
        const int w = FittedBitmap.width(), h = FittedBitmap.height();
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
    for (graphics::Bitmap* b : {&FittedBitmap, &WorkBitmap, &SnapshotBitmap}) {
        b->reset(0, 0);
        b->setFormat(graphics::PixelFormat::Bit24);
    }
    JvListBox1.clear();
    for (const FilterRow& row : FilterRows()) JvListBox1.items.push_back(row.name);
    PageControl1.setActivePage(&TabFilter);
    for (ui::TrackBar* t : {&LightTrack, &ContrastTrack, &ExtTrackBar1, &ExtTrackBar2, &ExtTrackBar3}) t->setPosition(0);
    GammaValue = 1.0;
    Edit1.setText(FloatToStr(1.0));
    RedrawGammaCurve();
    RadioGroup1.setItemIndex(0);
}

void TImageConv::FormShow() {
    // 1.
    if (!LoadAndFitPicture(0)) {
        ErrorBox(kInvalidImageFile);
        modalResult = ui::Result::Cancel;
        return;
    }
    // 2.
    PageControl1Change();
    // 3.
    OldName = Memo1.text();
    Label1.caption = PictureInfoText(WorkBitmap);
    SnapshotBitmap = WorkBitmap;
    // 4.
    const int w = FittedBitmap.width(), h = FittedBitmap.height();
    const bool screenSize = (w == 320 && h == 240) || (w == 160 && h == 200) || (w == 160 && h == 160) ||
                            (w == 80 && h == 60);
    btPhotoFrame.setEnabled(!OldFrameFile.empty() || screenSize);
}

void TImageConv::TakeDisplayedAsWork() {
    WorkBitmap = bImage.picture;
    WorkBitmap.setFormat(graphics::PixelFormat::Bit24);
}

void TImageConv::PageControl1Change() {
    TakeDisplayedAsWork();
    if (PageControl1.activePage() == &TabEffect) ShowEffectFields();
}

void TImageConv::Show(graphics::Bitmap result) {
    result.setFormat(graphics::PixelFormat::Bit24);
    const int w = result.width(), h = result.height();
    bImage.picture = std::move(result);
    bImage.setPicture(ImageFile, w, h);
}

// ---- the adjustable operations -------------------------------------------------------------

void TImageConv::ApplyFilter() {
    const int i = JvListBox1.itemIndex();
    if (i < 0 || !HasPicture()) return;
    HourGlass busy;
    const FilterRow& row = FilterRows()[static_cast<std::size_t>(i)];
    graphics::Bitmap result;
    ApplyNamedFilter(WorkBitmap, result, row, row.size, static_cast<ColourSpace>(std::max(0, RadioGroup1.itemIndex())),
                     CheckBox1.checked(), CheckBox2.checked(), CheckBox3.checked());
    Show(std::move(result));
    BaseCaptured = false;
    *pictureChanged_ = true;
}

void TImageConv::JvListBox1Click() { ApplyFilter(); }

void TImageConv::RadioGroup1Click() {
    static const char* const kLabels[3][3] = {
        {"Red", "Green", "Blue"}, {"Hue", "Saturation", "Value"}, {"Hue", "Saturation", "Luminance"}};
    const int space = RadioGroup1.itemIndex();
    if (space >= 0 && space < 3) {
        CheckBox1.caption = kLabels[space][0];
        CheckBox2.caption = kLabels[space][1];
        CheckBox3.caption = kLabels[space][2];
    }
    ApplyFilter();
}

void TImageConv::ApplyToClick() { ApplyFilter(); }

void TImageConv::ShowEffectFields() {
    const bool spray = RadioButton4.checked(), sand = RadioButton5.checked(), sinus = RadioButton6.checked();
    auto field = [](ui::SpinEdit& s, bool on) {
        s.setEnabled(on);
        if (!on) s.setValue(0);
    };
    field(SpinEdit3, spray);
    field(SpinEdit4, sand);
    for (ui::SpinEdit* s : {&SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9, &SpinEdit10}) field(*s, sinus);
}

void TImageConv::EffectChoiceClick() { ShowEffectFields(); }

void TImageConv::SprayOrSandChange() {
    if (!HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    int used = 0;
    if (RadioButton4.checked()) {
        used = SpinEdit3.value();
        SprayBitmap(WorkBitmap, result, used);
    } else {
        used = SpinEdit4.value();
        AddNoise(WorkBitmap, result, used, true);
    }
    Show(std::move(result));
    BaseCaptured = false;
    if (used != 0) *pictureChanged_ = true;
}

void TImageConv::SinusChange() {
    if (!HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    SinusWarp(WorkBitmap, result, SpinEdit5.value(), SpinEdit6.value(), SpinEdit8.value(), SpinEdit9.value(),
              SpinEdit7.value(), SpinEdit10.value(), true);
    Show(std::move(result));
    BaseCaptured = false;
    for (ui::SpinEdit* s : {&SpinEdit5, &SpinEdit6, &SpinEdit7, &SpinEdit8, &SpinEdit9, &SpinEdit10})
        if (s->value() != 0) *pictureChanged_ = true;
}

void TImageConv::RgbTrackChange() {
    SpinEdit14.setValue(RedTrack.position());
    SpinEdit15.setValue(GreenTrack.position());
    SpinEdit16.setValue(BlueTrack.position());
}

void TImageConv::RgbSpinChange() {
    RedTrack.setPosition(SpinEdit14.value());
    GreenTrack.setPosition(SpinEdit15.value());
    BlueTrack.setPosition(SpinEdit16.value());
    ApplyRgb();
}

void TImageConv::ApplyRgb() {
    if (!HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    const int r = SpinEdit14.value(), g = SpinEdit15.value(), b = SpinEdit16.value();
    AdjustRgb(WorkBitmap, result, r, g, b);
    Show(std::move(result));
    BaseCaptured = false;
    if (r != 0 || g != 0 || b != 0) *pictureChanged_ = true;
}

void TImageConv::HslTrackChange() {
    SpinEdit11.setValue(ExtTrackBar1.position());
    SpinEdit12.setValue(ExtTrackBar2.position());
    SpinEdit13.setValue(ExtTrackBar3.position());
}

void TImageConv::HslSpinChange() {
    ExtTrackBar1.setPosition(SpinEdit11.value());
    ExtTrackBar2.setPosition(SpinEdit12.value());
    ExtTrackBar3.setPosition(SpinEdit13.value());
    ApplyColourSpace();
}

void TImageConv::ApplyColourSpace() {
    if (!HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    const int h = SpinEdit11.value(), s = SpinEdit12.value(), l = SpinEdit13.value();
    AdjustColourSpace(WorkBitmap, result, h, s, l);
    Show(std::move(result));
    BaseCaptured = false;
    if (h != 0 || s != 0 || l != 0) *pictureChanged_ = true;
}

void TImageConv::RedrawGammaCurve() {
    graphics::Bitmap curve;
    DrawGammaCurve(curve, GammaValue);
    Image1.setBitmap(std::move(curve));
}

void TImageConv::GammaTrackChange() {
    const double gamma = GammaTrack.position() / 100.0;
    Edit1.setText(FloatToStr(gamma));
    GammaValue = gamma;
    if (HasPicture()) {
        HourGlass busy;
        graphics::Bitmap result;
        ApplyGamma(WorkBitmap, result, gamma);
        Show(std::move(result));
        BaseCaptured = false;
        if (gamma != 1.0) *pictureChanged_ = true;
    }
    RedrawGammaCurve();
}

void TImageConv::Edit1KeyPress(std::uint16_t key) {
    if (key != ui::VK_RETURN) return;
    double gamma = 0;
    try {
        gamma = StrToFloat(Edit1.text());
    } catch (const std::exception& e) {
        // The class library shows its conversion error; nothing changes.
        ErrorBox(e.what());
        return;
    }
    const int before = GammaTrack.position();
    // The field takes only the bar's range: 1e9 is the largest gamma, not a
    // wrapped-around small one.
    GammaTrack.setPosition(RoundInto(gamma * 100, GammaTrack.min(), GammaTrack.max()));
    if (GammaTrack.position() == before) GammaTrackChange();
}

void TImageConv::LightContrastTrackChange() {
    SpinEdit1.setValue(LightTrack.position());
    SpinEdit2.setValue(ContrastTrack.position());
}

void TImageConv::LightContrastSpinChange() {
    LightTrack.setPosition(SpinEdit1.value());
    ContrastTrack.setPosition(SpinEdit2.value());
    if (!HasPicture()) return;
    if (!BaseCaptured) {
        TakeDisplayedAsWork();
        BaseCaptured = true;
    }
    ApplyLightContrast();
}

void TImageConv::ApplyLightContrast() {
    if (!HasPicture()) return;
    HourGlass busy;
    const int light = SpinEdit1.value(), contrast = SpinEdit2.value();
    graphics::Bitmap contrasted, result;
    AdjustContrast(WorkBitmap, contrasted, contrast);
    AdjustLightness(contrasted, result, light);
    Show(std::move(result));
    if (light != 0 || contrast != 0) *pictureChanged_ = true;
}

// ---- one-shot operations -------------------------------------------------------------------

template <typename Op>
void TImageConv::OneShot(ui::Button& button, Op op) {
    if (!HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap copy = bImage.picture;
    graphics::Bitmap result = op(copy);
    Show(result);
    TakeDisplayedAsWork();
    *pictureChanged_ = true;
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
    if (!NewFrameFile.empty()) {
        WarningBox(kNoSizeWithFrame);
        return;
    }
    TResizeForm dlg;
    dlg.create();
    dlg.SourceBitmap = bImage.picture;
    dlg.SourceBitmap.setFormat(graphics::PixelFormat::Bit24);
    const ui::Result r = dlg.showModal();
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
    picker.PhotoBitmap = bImage.picture;
    picker.FrameFileName.clear();
    picker.CurrentFrame = NewFrameFile;
    picker.FrameFolder = FrameFolder;
    if (picker.showModal() == ui::Result::Ok) NewFrameFile = picker.FrameChoice(OldFrameFile, NewFrameFile);
    picker.destroy();
}

// ---- Reload --------------------------------------------------------------------------------

void TImageConv::ReloadClick() {
    // 1.
    bImage.setWidth(FittedBitmap.width());
    bImage.setHeight(FittedBitmap.height());
    Show(FittedBitmap);
    WorkBitmap = FittedBitmap;
    BaseCaptured = false;
    // 2.
    for (ui::SpinEdit* s : {&SpinEdit1, &SpinEdit2, &SpinEdit3, &SpinEdit4, &SpinEdit5, &SpinEdit6, &SpinEdit7,
                            &SpinEdit8, &SpinEdit9, &SpinEdit10, &SpinEdit11, &SpinEdit12, &SpinEdit13, &SpinEdit14,
                            &SpinEdit15, &SpinEdit16})
        if (s->value() != 0) s->setValue(0);
    // 3.
    for (ui::TrackBar* t : {&RedTrack, &BlueTrack, &GreenTrack, &LightTrack, &ContrastTrack, &ExtTrackBar1,
                            &ExtTrackBar2, &ExtTrackBar3})
        if (t->position() != 0) t->setPosition(0);
    // 4.
    double shown = 1.0;
    try {
        shown = StrToFloat(Edit1.text());
    } catch (const std::exception&) {
        shown = 0;  // not a number: not 1.0 either
    }
    if (shown != 1.0) {
        GammaValue = 1.0;
        Edit1.setText(FloatToStr(1.0));
        RedrawGammaCurve();
        GammaTrack.setPosition(100);
    }
    // 5. A filter still selected is applied again, in RGB.
    if (RadioGroup1.itemIndex() != 0) RadioGroup1.setItemIndex(0);
    // 6.
    JvListBox1.setItemIndex(-1);
    // 7.
    *pictureChanged_ = false;
    for (ui::Button* b : {&Mosaic, &OldLook, &btHalfMirror, &btGray}) b->setEnabled(true);
}

// ---- the magnifier and the read-out --------------------------------------------------------

std::string TImageConv::ReadOut(int x, int y) const {
    if (x < 0 || y < 0 || x >= bImage.width() || y >= bImage.height()) return {};
    if (x >= SnapshotBitmap.width() || y >= SnapshotBitmap.height()) return {};
    const std::uint8_t* p = SnapshotBitmap.row(y) + 3 * static_cast<std::size_t>(x);
    const graphics::Color c{p[2], p[1], p[0]};
    return "(X,Y)=(" + std::to_string(x) + ", " + std::to_string(y) + ") (R,G,B)=(" + std::to_string(c.r) + "," +
           std::to_string(c.g) + "," + std::to_string(c.b) + ")=" + graphics::ColorToString(c);
}

void TImageConv::DrawMagnifier(int x, int y) {
    const int zoom = SpinEditMagnification.value();
    const int radius = SpinEditMagnifierRadius.value();
    if (zoom <= 0) return;
    // Halves round to even, as the class library rounds.
    int b = RoundInto(static_cast<double>(radius) / zoom, 0, INT_MAX);
    const int D = zoom * b;
    if (b < 2) {
        SpinEditMagnifierRadius.setValue(D);
        b = 2;
    }
    graphics::Bitmap copy = SnapshotBitmap;
    graphics::Canvas c(copy);
    c.brushColor = graphics::kBlack;
    c.penColor = graphics::Color{255, 0, 0};
    c.Rectangle({x - D - 1, y - D - 1, x + D + 1, y + D + 1});
    c.CopyRect({x - D, y - D, x + D, y + D}, SnapshotBitmap, {x - b, y - b, x + b, y + b});
    Show(std::move(copy));
}

void TImageConv::bImageMouseDown(const ui::MouseInfo& m) {
    if (m.button != ui::MouseButton::Left) return;
    Magnifying = true;
    if (ui::Application* app = ui::Application::current()) app->showCursor(false);
    SnapshotBitmap = bImage.picture;
    DrawMagnifier(m.x, m.y);
}

void TImageConv::bImageMouseMove(const ui::MouseInfo& m) {
    PicStatusBar.panel(0).text = ReadOut(m.x, m.y);
    if (Magnifying) DrawMagnifier(m.x, m.y);
}

void TImageConv::bImageMouseUp(const ui::MouseInfo& m) {
    if (m.button != ui::MouseButton::Left || !Magnifying) return;
    Magnifying = false;
    if (ui::Application* app = ui::Application::current()) app->showCursor(true);
    Show(SnapshotBitmap);
}

// ---- OK ------------------------------------------------------------------------------------

bool TImageConv::IsValidPictureName(const std::string& name) {
    if (name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
    // "." and ".." name no file of their own.
    return SafeFileNameAnsi(name).has_value();
}

void TImageConv::RefuseName() {
    Memo1.setText(OldName);
    Memo1.setFocus();
    modalResult = ui::Result::None;
}

void TImageConv::btSaveClick() {
    const std::string name = Memo1.text();
    // 1.
    if (name.empty() || !IsValidPictureName(name)) {
        ErrorBox(kInvalidTitle);
        RefuseName();
        return;
    }
    // 2. Another picture's name in any case would share its file.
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
    // 3.
    bool changed = JvListBox1.itemIndex() >= 0;
    for (ui::SpinEdit* s : {&SpinEdit1, &SpinEdit2, &SpinEdit3, &SpinEdit4, &SpinEdit5, &SpinEdit6, &SpinEdit7,
                            &SpinEdit8, &SpinEdit9, &SpinEdit10, &SpinEdit11, &SpinEdit12, &SpinEdit13, &SpinEdit14,
                            &SpinEdit15, &SpinEdit16})
        if (s->value() != 0) changed = true;
    if (Edit1.text() != FloatToStr(1.0)) changed = true;
    if (changed) *pictureChanged_ = true;
    // 4.
    if (NewFrameFile != OldFrameFile) *frameChanged_ = true;
    // 5.
    modalResult = ui::Result::Ok;
}

}  // namespace orvo::album
