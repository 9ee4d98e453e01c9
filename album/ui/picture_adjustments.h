// PictureAdjustments: the picture editor's adjustable operations, by tab:
// the named filters (list, colour space, channels), the effects (spray, sand,
// sinus), RGB, HSL, gamma, and lightness and contrast on every tab. Each
// computes the editor's WorkBitmap -> result -> displayed picture, so moving
// a control replaces the last adjustable result; lightness and contrast take
// their base from the displayed picture once (BaseCaptured) and so stack on
// it. A change that is not zero sets the editor's picture-changed mark.
// Owned by the editor (TImageConv), whose controls and pictures it works on.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::album {

class TImageConv;

// A real as the class library writes one: up to 15 significant digits, no
// trailing zeros ("1", "0.5", "2.37").
std::string FloatToStr(double v);
// The class library's conversion of a text to a real; raises its error.
double StrToFloat(const std::string& text);

class PictureAdjustments {
public:
    explicit PictureAdjustments(TImageConv& editor) : editor_(editor) {}

    // ---- "Filter" ----
    void ApplyFilter();
    void JvListBox1Click();
    void RadioGroup1Click();
    void ApplyToClick();
    // ---- "Effect" ----
    void ShowEffectFields();
    void EffectChoiceClick();
    void SprayOrSandChange();
    void SinusChange();
    // ---- "RGB" ----
    void RgbTrackChange();
    void RgbSpinChange();
    void ApplyRgb();
    // ---- "HSL" ----
    void HslTrackChange();
    void HslSpinChange();
    void ApplyColourSpace();
    // ---- "Gamma" ----
    void RedrawGammaCurve();
    void GammaTrackChange();
    void Edit1KeyPress(std::uint16_t key);
    // ---- lightness and contrast ----
    void LightContrastTrackChange();
    void LightContrastSpinChange();
    void ApplyLightContrast();

private:
    TImageConv& editor_;
};

}  // namespace orvo::album
