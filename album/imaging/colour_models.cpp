/*
 * Holds the numeric helpers of the picture-effect library: the conversions from double to int, the
 * clamps and the one-step hue wrap, the 24-bit preparation of a source and its target, the integer
 * HSV and real-valued HSL conversions between packed colours and pixel bytes, and the gamma curve.
 * Each conversion from double to int here goes through ToIntSaturated, RoundInto, ClampInt or
 * ClampTrunc, so no cast sees a value outside the int range. The HSL hue is scaled by 358 in both
 * directions; the HSV hue is in degrees.
 */
#include "album/imaging/colour_models.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvo::album {
namespace {

// A real that is already integral (or nearly so) as an int; values past the
// int range stop at its ends and NaN gives 0, so no conversion is undefined.
int ToIntSaturated(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

// Maps 0..1 to a byte. For example, 0.5 gives 127.5, which rounds to 128, the even neighbour;
// values outside 0..1 are clamped to 0 or 255.
std::uint8_t ByteOfUnit(double v) {
    return static_cast<std::uint8_t>(ClampInt(0, 255, ToIntSaturated(std::nearbyint(v * 255.0))));
}

}  // namespace

// NaN fails every comparison, so it is caught explicitly along with x <= low before any cast. For
// example, 1e20 with a high of 255 returns 255.
int RoundInto(double x, int low, int high) {
    if (std::isnan(x) || x <= low) return low;
    if (x >= high) return high;
    return static_cast<int>(std::nearbyint(x));
}

int ClampInt(int low, int high, int value) { return value < low ? low : value > high ? high : value; }

// One wrap by high - low, not a modulo: with 0..359, 400 gives 41 and -1 gives 358, but 800 gives
// 441, which is still outside the range.
int ClampWrap(int low, int high, int value) {
    if (value > high) return value - high + low;
    if (value < low) return value + high - low;
    return value;
}

// The wrap happens before rounding, so 359.3 becomes 0.3 and then 0, while -0.5 becomes 358.5 and
// rounds to even, 358.
int ClampWrapRound(int low, int high, double x) {
    if (x > high)
        x = x - high + low;
    else if (x < low)
        x = x + high - low;
    return ToIntSaturated(std::nearbyint(x));
}

int CeilInt(double x) { return ToIntSaturated(std::ceil(x)); }
int FloorInt(double x) { return ToIntSaturated(std::floor(x)); }

// The source is converted in place. The target is reset only when its size differs, so a target
// that is also the source keeps its pixels.
void PrepareTarget24(graphics::Bitmap& source, graphics::Bitmap& target) {
    if (source.format() != graphics::PixelFormat::Bit24)
        graphics::ConvertPixelFormat(source, graphics::PixelFormat::Bit24);
    target.setFormat(graphics::PixelFormat::Bit24);
    if (target.width() != source.width() || target.height() != source.height())
        target.reset(source.width(), source.height());
}

MaxMin MaxMin3(int r, int g, int b) { return {std::max({r, g, b}), std::min({r, g, b})}; }

// Blue in the low byte. For example, (10, 20, 201) gives (201 + 10) / 2 = 105.
int IntensityOf(std::uint32_t packed) {
    MaxMin m = MaxMin3(static_cast<int>(packed >> 16 & 255), static_cast<int>(packed >> 8 & 255),
                       static_cast<int>(packed & 255));
    return (m.max + m.min) / 2;
}

// Integer steps. For example, (10, 20, 200) has max 200, min 10 and d 190; s = 190 * 255 / 200 =
// 242, and blue is the largest, so h = -600 / 190 + 240 = -3 + 240 = 237.
HsvTriple RgbToHsv(std::uint32_t packed) {
    const int r = static_cast<int>(packed >> 16 & 255), g = static_cast<int>(packed >> 8 & 255),
              b = static_cast<int>(packed & 255);
    const MaxMin m = MaxMin3(r, g, b);
    const int d = m.max - m.min;
    HsvTriple out;
    out.v = m.max;
    out.s = m.max == 0 ? 0 : d * 255 / m.max;
    // A grey, black included, returns hue 0, so d is never zero in the divisions below.
    if (out.s == 0) return out;
    if (r == m.max)
        out.h = (g - b) * 60 / d;
    else if (g == m.max)
        out.h = (b - r) * 60 / d + 120;
    else
        out.h = (r - g) * 60 / d + 240;
    // Red largest with blue above green gives a negative hue. For example, (255, 0, 128) gives
    // -7680 / 255 = -30, so h becomes 330.
    if (out.h < 0) out.h += 360;
    return out;
}

Bgr HsvToRgb(const HsvTriple& hsv) {
    const int v = hsv.v;
    if (hsv.s == 0) {
        auto c = static_cast<std::uint8_t>(v);
        return {c, c, c};
    }
    // The double modulo also brings negative hues into 0..359: -1 gives 359.
    const int h = (hsv.h % 360 + 360) % 360;
    const int f = h % 60, sector = h / 60;
    // 15300 is 255 * 60, so q and t scale by s / 255 and by the hue fraction f / 60 in one integer
    // division. For example, {237, 242, 200} gives f 57, sector 3, p 11 and q 20, which is b 200,
    // g 20, r 11.
    const int sv = hsv.s * v;
    const auto p = static_cast<std::uint8_t>(v - sv / 255);
    const auto q = static_cast<std::uint8_t>(v - sv * f / 15300);
    const auto t = static_cast<std::uint8_t>(v - sv * (60 - f) / 15300);
    const auto V = static_cast<std::uint8_t>(v);
    switch (sector) {
        case 0: return {p, t, V};
        case 1: return {p, V, q};
        case 2: return {t, V, p};
        case 3: return {V, q, p};
        case 4: return {V, p, t};
        default: return {q, p, V};
    }
}

// Each channel is taken into 0..1 before the real HSL formulas are applied.
HslReal RgbToHslReal(std::uint32_t packed) {
    const double r = static_cast<double>(packed >> 16 & 255) / 255.0;
    const double g = static_cast<double>(packed >> 8 & 255) / 255.0;
    const double b = static_cast<double>(packed & 255) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    HslReal out;
    out.l = (mx + mn) / 2.0;
    // A grey keeps h and s at 0.
    if (mx == mn) return out;
    const double d = mx - mn;
    // Below half lightness the saturation divides by mx + mn, otherwise by 2 - mx - mn.
    out.s = out.l < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    if (r == mx)
        out.h = (g - b) / d;
    else if (g == mx)
        out.h = 2.0 + (b - r) / d;
    else
        out.h = 4.0 + (r - g) / d;
    // The hue is computed in sixths of a turn and then turned into a fraction of a whole turn.
    out.h /= 6.0;
    if (out.h < 0) out.h += 1.0;
    return out;
}

HslTriple RgbToHsl(std::uint32_t packed) {
    const HslReal x = RgbToHslReal(packed);
    // The hue is scaled by 358, not 360. For example, pure blue has h = 4/6, which gives 238.67
    // and rounds to 239; l is 0.5, so 127.5 rounds to 128.
    return {static_cast<int>(std::nearbyint(x.h * 358.0)), static_cast<int>(std::nearbyint(x.s * 255.0)),
            static_cast<int>(std::nearbyint(x.l * 255.0))};
}

namespace {

double HslChannel(double m1, double m2, double x) {
    // Only one wrap into 0..1, matching the offsets of one third that HslToRgb adds.
    if (x < 0)
        x += 1.0;
    else if (x > 1)
        x -= 1.0;
    if (6.0 * x < 1.0) return m1 + (m2 - m1) * (6.0 * x);
    if (2.0 * x < 1.0) return m2;
    if (3.0 * x < 2.0) return m1 + (m2 - m1) * (2.0 / 3.0 - x) * 6.0;
    return m1;
}

}  // namespace

Bgr HslToRgb(const HslTriple& hsl) {
    // The hue divides by the same 358 that RgbToHsl multiplied by.
    const double h = hsl.h / 358.0, s = hsl.s / 255.0, l = hsl.l / 255.0;
    if (s == 0) {
        std::uint8_t c = ByteOfUnit(l);
        return {c, c, c};
    }
    // m2 is the upper channel level and m1 the lower. For red (255, 0, 0), the lightness 128/255
    // is just over 0.5, so m1 = 2l - m2 is 1/255 rather than 0, and blue and green come back as 1.
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    return {ByteOfUnit(HslChannel(m1, m2, h - 1.0 / 3.0)), ByteOfUnit(HslChannel(m1, m2, h)),
            ByteOfUnit(HslChannel(m1, m2, h + 1.0 / 3.0))};
}

// The cap keeps the log argument at or below 1. For example, i 128 with gamma 5 gives 255 *
// (128/255)^5 + 0.5 = 8.63, which truncates to 8.
int GammaTableEntry(int i, double gamma) {
    i = std::min(i, 255);
    const double g = i <= 0 ? 1.0 : 255.0 * std::exp(gamma * std::log(i / 255.0)) + 0.5;
    return ClampTrunc(0, 255, g);
}

}  // namespace orvo::album
