/*
 * Handlers for the picture editor's adjustment controls, each working through editor_: an effect
 * is applied from WorkBitmap into a fresh bitmap, shown, and sets the shared pictureChanged_ flag
 * when its settings alter the picture. Because each run starts from WorkBitmap, repeated moves of
 * one control replace its earlier result rather than stack. Bars and spin edits are mirrored both
 * ways, with RGB, HSL and lightness/contrast applied only from their spin handlers. Most effects
 * clear BaseCaptured, so the next lightness or contrast change first takes the displayed picture
 * as its new WorkBitmap.
 */
#include "album/ui/picture_adjustments.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "album/imaging/picture_effects.h"
#include "album/model/messages.h"
#include "album/ui/hour_glass.h"
#include "album/ui/image_conv.h"

namespace orvo::album {

// %.15g gives at most 15 significant digits without trailing zeros: 1.5 gives "1.5", 1.0 gives
// "1".
std::string FloatToStr(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Only text that stod consumes whole, that is finite and that holds no spaces or tabs passes:
// "1.5" does; "1.5x", " 1.5", "inf" and "" throw.
double StrToFloat(const std::string& text) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        // A stod failure sets used to 0, so the one check below throws the same message.
        used = 0;
    }
    if (text.empty() || used != text.size() || !std::isfinite(v) || text.find_first_of(" \t") != std::string::npos)
        throw std::runtime_error("'" + text + "' is not a valid floating point value");
    return v;
}

void PictureAdjustments::ApplyFilter() {
    // Nothing happens with no filter row chosen or no picture.
    const int i = editor_.JvListBox1.itemIndex();
    if (i < 0 || !editor_.HasPicture()) return;
    HourGlass busy;
    const FilterRow& row = FilterRows()[static_cast<std::size_t>(i)];
    graphics::Bitmap result;
    // A radio index of -1 is passed as colour space 0.
    ApplyNamedFilter(editor_.WorkBitmap, result, row, row.size,
                     static_cast<ColourSpace>(std::max(0, editor_.RadioGroup1.itemIndex())),
                     editor_.CheckBox1.checked(), editor_.CheckBox2.checked(), editor_.CheckBox3.checked());
    editor_.Show(std::move(result));
    editor_.BaseCaptured = false;
    *editor_.pictureChanged_ = true;
}

void PictureAdjustments::JvListBox1Click() { ApplyFilter(); }

void PictureAdjustments::RadioGroup1Click() {
    // Channel captions for colour spaces 0 to 2; an index outside that keeps the captions, but the
    // filter still runs.
    static const char* const kLabels[3][3] = {
        {"Red", "Green", "Blue"}, {"Hue", "Saturation", "Value"}, {"Hue", "Saturation", "Luminance"}};
    const int space = editor_.RadioGroup1.itemIndex();
    if (space >= 0 && space < 3) {
        editor_.CheckBox1.caption = kLabels[space][0];
        editor_.CheckBox2.caption = kLabels[space][1];
        editor_.CheckBox3.caption = kLabels[space][2];
    }
    ApplyFilter();
}

void PictureAdjustments::ApplyToClick() { ApplyFilter(); }

void PictureAdjustments::ShowEffectFields() {
    const bool spray = editor_.RadioButton4.checked(), sand = editor_.RadioButton5.checked(),
               sinus = editor_.RadioButton6.checked();
    // A disabled field is also reset to 0, so an effect not chosen keeps no amount.
    auto field = [](ui::SpinEdit& s, bool on) {
        s.setEnabled(on);
        if (!on) s.setValue(0);
    };
    field(editor_.SpinEdit3, spray);
    field(editor_.SpinEdit4, sand);
    for (ui::SpinEdit* s : {&editor_.SpinEdit5, &editor_.SpinEdit6, &editor_.SpinEdit7, &editor_.SpinEdit8,
                            &editor_.SpinEdit9, &editor_.SpinEdit10})
        field(*s, sinus);
}

void PictureAdjustments::EffectChoiceClick() { ShowEffectFields(); }

void PictureAdjustments::SprayOrSandChange() {
    if (!editor_.HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    int used = 0;
    // RadioButton4 picks spraying with SpinEdit3's amount; otherwise noise is added with
    // SpinEdit4's.
    if (editor_.RadioButton4.checked()) {
        used = editor_.SpinEdit3.value();
        SprayBitmap(editor_.WorkBitmap, result, used);
    } else {
        used = editor_.SpinEdit4.value();
        AddNoise(editor_.WorkBitmap, result, used, true);
    }
    editor_.Show(std::move(result));
    editor_.BaseCaptured = false;
    // An amount of 0 shows the picture but does not mark it changed.
    if (used != 0) *editor_.pictureChanged_ = true;
}

void PictureAdjustments::SinusChange() {
    if (!editor_.HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    SinusWarp(editor_.WorkBitmap, result, editor_.SpinEdit5.value(), editor_.SpinEdit6.value(),
              editor_.SpinEdit8.value(), editor_.SpinEdit9.value(), editor_.SpinEdit7.value(),
              editor_.SpinEdit10.value(), true);
    editor_.Show(std::move(result));
    editor_.BaseCaptured = false;
    for (ui::SpinEdit* s : {&editor_.SpinEdit5, &editor_.SpinEdit6, &editor_.SpinEdit7, &editor_.SpinEdit8,
                            &editor_.SpinEdit9, &editor_.SpinEdit10})
        if (s->value() != 0) *editor_.pictureChanged_ = true;
}

// Only mirrors the bars into the spin edits; ApplyRgb runs from RgbSpinChange.
void PictureAdjustments::RgbTrackChange() {
    editor_.SpinEdit14.setValue(editor_.RedTrack.position());
    editor_.SpinEdit15.setValue(editor_.GreenTrack.position());
    editor_.SpinEdit16.setValue(editor_.BlueTrack.position());
}

void PictureAdjustments::RgbSpinChange() {
    editor_.RedTrack.setPosition(editor_.SpinEdit14.value());
    editor_.GreenTrack.setPosition(editor_.SpinEdit15.value());
    editor_.BlueTrack.setPosition(editor_.SpinEdit16.value());
    ApplyRgb();
}

void PictureAdjustments::ApplyRgb() {
    if (!editor_.HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    const int r = editor_.SpinEdit14.value(), g = editor_.SpinEdit15.value(), b = editor_.SpinEdit16.value();
    // Each call starts from WorkBitmap: moving red from 10 to 20 gives WorkBitmap adjusted by 20,
    // not 30.
    AdjustRgb(editor_.WorkBitmap, result, r, g, b);
    editor_.Show(std::move(result));
    editor_.BaseCaptured = false;
    if (r != 0 || g != 0 || b != 0) *editor_.pictureChanged_ = true;
}

void PictureAdjustments::HslTrackChange() {
    editor_.SpinEdit11.setValue(editor_.ExtTrackBar1.position());
    editor_.SpinEdit12.setValue(editor_.ExtTrackBar2.position());
    editor_.SpinEdit13.setValue(editor_.ExtTrackBar3.position());
}

void PictureAdjustments::HslSpinChange() {
    editor_.ExtTrackBar1.setPosition(editor_.SpinEdit11.value());
    editor_.ExtTrackBar2.setPosition(editor_.SpinEdit12.value());
    editor_.ExtTrackBar3.setPosition(editor_.SpinEdit13.value());
    ApplyColourSpace();
}

void PictureAdjustments::ApplyColourSpace() {
    if (!editor_.HasPicture()) return;
    HourGlass busy;
    graphics::Bitmap result;
    const int h = editor_.SpinEdit11.value(), s = editor_.SpinEdit12.value(), l = editor_.SpinEdit13.value();
    AdjustColourSpace(editor_.WorkBitmap, result, h, s, l);
    editor_.Show(std::move(result));
    editor_.BaseCaptured = false;
    // All three at 0 leaves the flag as it was.
    if (h != 0 || s != 0 || l != 0) *editor_.pictureChanged_ = true;
}

void PictureAdjustments::RedrawGammaCurve() {
    graphics::Bitmap curve;
    DrawGammaCurve(curve, editor_.GammaValue);
    editor_.Image1.setBitmap(std::move(curve));
}

void PictureAdjustments::GammaTrackChange() {
    // Bar positions are hundredths: 150 gives gamma 1.5, shown as "1.5".
    const double gamma = editor_.GammaTrack.position() / 100.0;
    editor_.Edit1.setText(FloatToStr(gamma));
    editor_.GammaValue = gamma;
    if (editor_.HasPicture()) {
        HourGlass busy;
        graphics::Bitmap result;
        ApplyGamma(editor_.WorkBitmap, result, gamma);
        editor_.Show(std::move(result));
        editor_.BaseCaptured = false;
        // Gamma 1.0 does not mark the picture changed.
        if (gamma != 1.0) *editor_.pictureChanged_ = true;
    }
    // The curve is redrawn even without a picture.
    RedrawGammaCurve();
}

void PictureAdjustments::Edit1KeyPress(std::uint16_t key) {
    if (key != ui::VK_RETURN) return;
    double gamma = 0;
    try {
        gamma = StrToFloat(editor_.Edit1.text());
    } catch (const std::exception& e) {
        // The class library shows its conversion error; nothing changes.
        ErrorBox(e.what());
        return;
    }
    const int before = editor_.GammaTrack.position();
    // The field takes only the bar's range: 1e9 is the largest gamma, not a
    // wrapped-around small one.
    editor_.GammaTrack.setPosition(RoundInto(gamma * 100, editor_.GammaTrack.min(), editor_.GammaTrack.max()));
    // When the rounded position equals the old one, e.g. "1.5" with the bar at 150,
    // GammaTrackChange is called directly so the field and picture still refresh.
    if (editor_.GammaTrack.position() == before) GammaTrackChange();
}

void PictureAdjustments::LightContrastTrackChange() {
    editor_.SpinEdit1.setValue(editor_.LightTrack.position());
    editor_.SpinEdit2.setValue(editor_.ContrastTrack.position());
}

void PictureAdjustments::LightContrastSpinChange() {
    editor_.LightTrack.setPosition(editor_.SpinEdit1.value());
    editor_.ContrastTrack.setPosition(editor_.SpinEdit2.value());
    if (!editor_.HasPicture()) return;
    // The first light or contrast change after another effect takes the displayed picture as
    // WorkBitmap, so both apply on top of that effect without stacking on themselves.
    if (!editor_.BaseCaptured) {
        editor_.TakeDisplayedAsWork();
        editor_.BaseCaptured = true;
    }
    ApplyLightContrast();
}

void PictureAdjustments::ApplyLightContrast() {
    if (!editor_.HasPicture()) return;
    HourGlass busy;
    const int light = editor_.SpinEdit1.value(), contrast = editor_.SpinEdit2.value();
    graphics::Bitmap contrasted, result;
    // Contrast first, then lightness on the contrasted picture.
    AdjustContrast(editor_.WorkBitmap, contrasted, contrast);
    AdjustLightness(contrasted, result, light);
    editor_.Show(std::move(result));
    // BaseCaptured stays set here, keeping the captured base for the next move.
    if (light != 0 || contrast != 0) *editor_.pictureChanged_ = true;
}

}  // namespace orvo::album
