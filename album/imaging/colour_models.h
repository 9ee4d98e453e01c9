// The numeric core of the picture-effect library: clamping and rounding
// helpers, packed colours, intensity, the integer HSV model and the real
// HSL model, the gamma curve, and PrepareTarget24 that every routine taking a
// source and a target starts with.
//
// Arithmetic model, the same everywhere in the library: "round" is
// std::nearbyint in the default mode (halves to even); "truncate" is the
// cast toward zero; integer division is C++'s (toward zero). The HSL
// conversions and the gamma curve compute in IEEE double.
//
// Everything here is a pure function of its arguments (PrepareTarget24 only
// changes the bitmaps it is given), safe on any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

// The library's own error: a routine was handed no bitmap.
class EGraphicConvert : public std::runtime_error {
public:
    EGraphicConvert() : std::runtime_error("Internal Error. Bitmap not assigned") {}
};

// value limited to low..high.
int ClampInt(int low, int high, int value);
// high when x >= high, low when x < low (or NaN), otherwise x truncated.
// Inline: the resampler calls it once per byte of every pass.
inline int ClampTrunc(int low, int high, double x) {
    if (x >= high) return high;
    if (x < low || std::isnan(x)) return low;
    return static_cast<int>(x);
}

// One wrap by (high - low): with 0 and 359 this adds or subtracts 359.
int ClampWrap(int low, int high, int value);
// The same wrap on the real value first, then rounded (359.3 wraps to 0.3
// and rounds to 0). One wrap only: far values stay outside the range.
int ClampWrapRound(int low, int high, double x);
// The album's one rounding of a real into a whole number: round(x) held to
// low..high before the cast, so no value (a huge typed one, an infinity)
// can wrap; NaN gives low. Callers pass the range of the field or value the
// number goes into.
int RoundInto(double x, int low, int high);
int CeilInt(double x);
int FloorInt(double x);

// Makes the source 24-bit (tag) and gives the target the 24-bit tag and the
// source's size. A target that already has that size keeps its pixels (so
// one bitmap may be both); a resized one is white.
void PrepareTarget24(graphics::Bitmap& source, graphics::Bitmap& target);

// What a routine reads when its source may also be its target: a copy of
// the source then (the target is about to change), else the source itself.
class SourceSnapshot {
public:
    SourceSnapshot(const graphics::Bitmap& source, const graphics::Bitmap* target)
        : src_(&source == target ? &copy_ : &source) {
        if (&source == target) copy_ = source;
    }
    SourceSnapshot(const SourceSnapshot&) = delete;
    SourceSnapshot& operator=(const SourceSnapshot&) = delete;
    const graphics::Bitmap& get() const { return *src_; }

private:
    graphics::Bitmap copy_;
    const graphics::Bitmap* src_;
};

// Red in bits 16-23, green 8-15, blue 0-7, from a pixel's blue-green-red
// bytes.
inline std::uint32_t PackColour(const std::uint8_t* bgr) {
    return static_cast<std::uint32_t>(bgr[2]) << 16 | static_cast<std::uint32_t>(bgr[1]) << 8 | bgr[0];
}

struct MaxMin {
    int max = 0, min = 0;
};
MaxMin MaxMin3(int r, int g, int b);
// (largest + smallest component) div 2.
int IntensityOf(std::uint32_t packed);

// A pixel's three bytes in memory order.
struct Bgr {
    std::uint8_t b = 0, g = 0, r = 0;
    bool operator==(const Bgr&) const = default;
};

// Hue in degrees (0..359 from the conversion), saturation and value 0..255.
struct HsvTriple {
    int h = 0, s = 0, v = 0;
    bool operator==(const HsvTriple&) const = default;
};
HsvTriple RgbToHsv(std::uint32_t packed);
// A hue outside 0..359 is read modulo 360 (so 360 is 0 and -1 is 359);
// saturation and value are expected in 0..255.
Bgr HsvToRgb(const HsvTriple& hsv);

// Hue in units of 1/358 of a turn (0..358 from the conversion), saturation
// and lightness 0..255.
struct HslTriple {
    int h = 0, s = 0, l = 0;
    bool operator==(const HslTriple&) const = default;
};
// The real-valued form: h, s, l in 0..1, before rounding.
struct HslReal {
    double h = 0, s = 0, l = 0;
};
HslReal RgbToHslReal(std::uint32_t packed);
HslTriple RgbToHsl(std::uint32_t packed);
// Every hue is defined by the channel rule; a channel value that a hue far
// outside the turn pushes past 0..1 (only filters whose weights do not sum
// to 1 make such hues) is clamped to 0..255.
Bgr HslToRgb(const HslTriple& hsl);

// The gamma curve: 1 for i <= 0, else ClampTrunc(0, 255,
// 255 * exp(gamma * ln(i / 255)) + 0.5) with i capped at 255. 0 maps to 1
// for every gamma.
int GammaTableEntry(int i, double gamma);

}  // namespace orvo::album
