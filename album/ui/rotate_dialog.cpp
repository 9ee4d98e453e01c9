/*
 * Turns a picture by one of four fixed angles, with a small preview, and on OK turns the whole
 * picture. FormActivate draws SourceBitmap into the 100 x 100 PreviewBitmap and puts the centre
 * fields in the middle of the picture. Only then does it tie the field change handlers, so later
 * edits redraw the preview; FormClose unties them again. Each redraw turns PreviewBitmap afresh
 * about the centre scaled to the box. Fields are read with StrToInt, whose exception leaves the
 * preview or OK unfinished.
 */
#include "album/ui/rotate_dialog.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "album/imaging/colour_models.h"
#include "album/imaging/effect_preview.h"
#include "album/imaging/rotate.h"
#include "album/ui/effect_panel.h"

namespace orvo::album {
namespace {

// Side of the square preview box, in pixels.
constexpr int kPreviewBox = 100;

// The class library's conversion of a field to a whole number.
int StrToInt(const std::string& text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    return v;
}

}  // namespace

TRotCtrlForm::TRotCtrlForm() : Form("TRotCtrlForm") {
    caption = "Rotate";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::OwnerFormCenter;
    setBounds(0, 0, 341, 250);
    Label1.setBounds(8, 8, 60, 13);
    PreviewImage.setBounds(8, 24, 121, 129);
    PreviewImage.center = true;
    Label2.setBounds(8, 160, 150, 13);
    ValueGroup.setBounds(144, 8, 188, 44);
    // Starts on the first fixed angle, matching the "0" that FormCreate puts in DegreeEdit.
    ValueGroup.setItemIndex(0);
    Label3.setBounds(144, 60, 60, 13);
    DegreeEdit.setBounds(144, 76, 60, 21);
    EnlCanv.setBounds(216, 78, 116, 17);
    Label4.setBounds(144, 104, 90, 13);
    RotXEdit.setBounds(144, 120, 60, 21);
    Label5.setBounds(240, 104, 90, 13);
    RotYEdit.setBounds(240, 120, 60, 21);
    ColorButton.setBounds(144, 152, 75, 25);
    PreviewButton.setBounds(232, 152, 100, 25);
    BitBtn1.setBounds(160, 212, 75, 25);
    BitBtn2.setBounds(248, 212, 75, 25);
    BitBtn1.isDefault = true;
    BitBtn2.isCancel = true;
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&DegreeEdit, &EnlCanv, &RotXEdit, &RotYEdit, &ColorButton, &PreviewButton})
        c->setEnabled(false);

    onCreate = [this] { FormCreate(); };
    onActivate = [this] { FormActivate(); };
    onClose = [this](ui::CloseAction& a) { FormClose(a); };
    onDestroy = [this] { FormDestroy(); };
    ValueGroup.onClick = [this] { ValueGroupClick(); };
    ColorButton.onClick = [this] { ColorButtonClick(); };
    EnlCanv.onClick = [this] { EnlCanvClick(); };
    PreviewButton.onClick = [this] { PreviewButtonClick(); };
    BitBtn1.onClick = [this] { BitBtn1Click(); };
}

void TRotCtrlForm::FormCreate() {
    for (graphics::Bitmap* b : {&SourceBitmap, &ResultBitmap, &PreviewBitmap})
        b->setFormat(graphics::PixelFormat::Bit24);
    DegreeEdit.setText("0");
}

void TRotCtrlForm::FormActivate() {
    if (!SourceBitmap.empty()) {
        // Top-left, small pictures unscaled, the rest of the box white.
        DrawEffectPreview(SourceBitmap, &PreviewBitmap, kPreviewBox, kPreviewBox, false, std::nullopt, true);
        PreviewImage.setBitmap(PreviewBitmap);
        // The centre of 320 x 240 is (160, 120); integer halves round down for odd sizes.
        RotXEdit.setText(std::to_string(SourceBitmap.width() / 2));
        RotYEdit.setText(std::to_string(SourceBitmap.height() / 2));
    }
    // Tied after the texts are set above, so activation itself draws no turned preview.
    DegreeEdit.onChange = [this] { Edit1Change(); };
    // With no picture the centre fields may stay empty, and a centre handler is tied only to a
    // field that holds text.
    if (!RotXEdit.text().empty()) RotXEdit.onChange = [this] { CenterEditChange(); };
    if (!RotYEdit.text().empty()) RotYEdit.onChange = [this] { CenterEditChange(); };
}

void TRotCtrlForm::FormClose(ui::CloseAction&) {
    // Untied so that text set while the dialog is closed leaves the preview as it is; the next
    // activation ties the handlers again.
    DegreeEdit.onChange = nullptr;
    RotXEdit.onChange = nullptr;
    RotYEdit.onChange = nullptr;
}

void TRotCtrlForm::FormDestroy() {
    for (graphics::Bitmap* b : {&SourceBitmap, &ResultBitmap, &PreviewBitmap}) b->reset(0, 0);
}

void TRotCtrlForm::ValueGroupClick() {
    static const char* const kAngles[] = {"0", "90", "180", "270"};
    const int i = ValueGroup.itemIndex();
    // An index outside 0..3, such as no selection, leaves the angle field alone; setting the field
    // fires Edit1Change while the handler is tied.
    if (i >= 0 && i < 4) DegreeEdit.setText(kAngles[i]);
}

void TRotCtrlForm::ColorButtonClick() {
    ColorDialog1.execute();
    // Redraws whether or not the colour dialog was confirmed.
    PreviewButtonClick();
}

void TRotCtrlForm::EnlCanvClick() { PreviewButtonClick(); }

void TRotCtrlForm::PreviewButtonClick() {
    // Without a picture there is nothing to preview (and no scale for the centre).
    if (SourceBitmap.empty() || PreviewBitmap.empty()) return;
    const int angle = StrToInt(DegreeEdit.text());
    // Scales the centre from picture to box: 100 / 240 x 120 = 50 and 100 / 320 x 160 = 50.
    // RotateBitmap takes y before x.
    const int y =
        RoundInto(static_cast<double>(PreviewBitmap.height()) / SourceBitmap.height() * StrToInt(RotYEdit.text()),
                  INT_MIN, INT_MAX);
    const int x =
        RoundInto(static_cast<double>(PreviewBitmap.width()) / SourceBitmap.width() * StrToInt(RotXEdit.text()),
                  INT_MIN, INT_MAX);
    graphics::Bitmap turned;
    // Turns the unturned PreviewBitmap, not the picture shown, so successive angles do not
    // compound.
    RotateBitmap(PreviewBitmap, turned, angle, {}, ColorDialog1.color, EnlCanv.checked(), y, x);
    PreviewImage.setBitmap(std::move(turned));
}

void TRotCtrlForm::BitBtn1Click() {
    {
        EffectRun run(*this, "Rotating...", {&BitBtn1, &BitBtn2});
        // An empty picture leaves ResultBitmap as it was and still answers OK.
        if (!SourceBitmap.empty()) {
            const int angle = StrToInt(DegreeEdit.text());
            // OK turns about the centre as typed, unscaled; a field without a whole number throws
            // inside the block, before EndEffectDialog, so the dialog stays open.
            const int cy = StrToInt(RotYEdit.text()), cx = StrToInt(RotXEdit.text());
            RotateBitmap(SourceBitmap, ResultBitmap, angle, EffectProgress, ColorDialog1.color, EnlCanv.checked(), cy,
                         cx);
        }
    }
    EndEffectDialog(*this, ui::Result::Ok);
}

void TRotCtrlForm::Edit1Change() { PreviewButtonClick(); }

void TRotCtrlForm::CenterEditChange() { PreviewButtonClick(); }

}  // namespace orvo::album
