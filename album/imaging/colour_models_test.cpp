// The numeric core: clamps, the colour models with their known round trips,
// the gamma curve and the HSL conversion against Python's own.
#include "album/imaging/colour_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/base/testing/testing.h"

namespace orvo::album {
namespace {

// Red in bits 16-23, green 8-15, blue 0-7, the layout PackColour gives.
std::uint32_t Packed(int r, int g, int b) { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); }

TEST(Clamps, LimitTruncateWrapAndRound) {
    EXPECT_EQ(ClampInt(0, 255, -4), 0);
    EXPECT_EQ(ClampInt(0, 255, 300), 255);
    EXPECT_EQ(ClampTrunc(0, 255, 254.99), 254);
    EXPECT_EQ(ClampTrunc(0, 255, 255.0), 255);
    EXPECT_EQ(ClampTrunc(0, 255, -0.5), 0);
    EXPECT_EQ(ClampTrunc(0, 255, std::nan("")), 0);
    EXPECT_EQ(ClampTrunc(-10, 10, -3.7), -3);  // toward zero
    // One wrap by 359, not 360.
    EXPECT_EQ(ClampWrap(0, 359, 300 + 100), 41);
    EXPECT_EQ(ClampWrap(0, 359, -1), 358);
    // 360 becomes 1, not 0, because the wrap subtracts 359.
    EXPECT_EQ(ClampWrap(0, 359, 360), 1);
    EXPECT_EQ(ClampWrap(0, 359, 359), 359);
    EXPECT_EQ(ClampWrapRound(0, 359, 359.3), 0);   // wraps to 0.3 first
    EXPECT_EQ(ClampWrapRound(0, 359, 2.5), 2);     // halves to even
    EXPECT_EQ(ClampWrapRound(0, 359, -0.5), 358);  // 358.5
    EXPECT_EQ(CeilInt(2.1), 3);
    EXPECT_EQ(CeilInt(-2.1), -2);
    EXPECT_EQ(FloorInt(-2.1), -3);
    // 1e300 saturates instead of reaching a cast whose result would be undefined.
    EXPECT_EQ(FloorInt(1e300), INT32_MAX);
    EXPECT_EQ(MaxMin3(7, 200, 3).max, 200);
    EXPECT_EQ(MaxMin3(7, 200, 3).min, 3);
    // (255 + 0) / 2 truncates to 127.
    EXPECT_EQ(IntensityOf(Packed(255, 0, 0)), 127);
    EXPECT_EQ(IntensityOf(Packed(10, 20, 201)), 105);
}

TEST(Clamps, PrepareTarget24GivesTheSourceSizeAndKeepsAMatchingTarget) {
    graphics::Bitmap src(3, 2), target(1, 1), same(3, 2);
    src.setFormat(graphics::PixelFormat::Bit8);
    // Marks the wrongly sized target so that its reset shows: the whole target must then equal a
    // fresh 3 x 2 bitmap.
    target.pixels()[0] = 9;
    // Marks the target that already has the source size: the mark must survive.
    same.pixels()[4] = 9;
    PrepareTarget24(src, target);
    PrepareTarget24(src, same);
    EXPECT_EQ(src.format(), graphics::PixelFormat::Bit24);
    EXPECT_EQ(target, graphics::Bitmap(3, 2));
    EXPECT_EQ(target.format(), graphics::PixelFormat::Bit24);
    EXPECT_EQ(same.pixels()[4], 9);
    EXPECT_STREQ(EGraphicConvert().what(), "Internal Error. Bitmap not assigned");
}

TEST(ColourModels, KnownRoundTrips) {
    EXPECT_EQ(RgbToHsv(Packed(10, 20, 200)), (HsvTriple{237, 242, 200}));
    // The round trip is not exact: red 10 comes back as 11 through the integer truncations in q
    // and p.
    EXPECT_EQ(HsvToRgb({237, 242, 200}), (Bgr{200, 20, 11}));
    EXPECT_EQ(RgbToHsv(Packed(0, 0, 0)), (HsvTriple{0, 0, 0}));
    EXPECT_EQ(RgbToHsv(Packed(255, 0, 128)), (HsvTriple{330, 255, 255}));
    EXPECT_EQ(HsvToRgb({0, 0, 77}), (Bgr{77, 77, 77}));
    // 360 reads as 0, and so does every hue modulo 360.
    EXPECT_EQ(HsvToRgb({360, 200, 200}), HsvToRgb({0, 200, 200}));
    EXPECT_EQ(HsvToRgb({5744, 200, 200}), HsvToRgb({5744 % 360, 200, 200}));
    EXPECT_EQ(HsvToRgb({-1, 200, 200}), HsvToRgb({359, 200, 200}));

    EXPECT_EQ(RgbToHsl(Packed(0, 0, 255)), (HslTriple{239, 255, 128}));
    // Pure blue does not come back exact: the hue of 239 on the 358 scale leaves small green and
    // red values.
    EXPECT_EQ(HslToRgb({239, 255, 128}), (Bgr{255, 1, 2}));
    EXPECT_EQ(RgbToHsl(Packed(10, 20, 200)), (HslTriple{236, 231, 105}));
    EXPECT_EQ(HslToRgb({236, 231, 105}), (Bgr{200, 18, 10}));
    const Bgr red = HslToRgb(RgbToHsl(Packed(255, 0, 0)));
    // Red gains 1 in blue and green, because its lightness rounds to 128, just above half.
    EXPECT_EQ(red, (Bgr{1, 1, 255}));
    EXPECT_EQ(HslToRgb({100, 0, 128}), (Bgr{128, 128, 128}));
}

TEST(ColourModels, GammaCurveAtItsKnownPoints) {
    // With gamma 1 the curve is 255 * i / 255 + 0.5, which truncates back to i.
    for (int i = 1; i < 256; ++i) EXPECT_EQ(GammaTableEntry(i, 1.0), i);
    EXPECT_EQ(GammaTableEntry(0, 1.0), 1);
    EXPECT_EQ(GammaTableEntry(0, 5.0), 1);
    // (1/255)^5 times 255 is almost zero, so only the 0.5 remains and truncates to 0.
    EXPECT_EQ(GammaTableEntry(1, 5.0), 0);
    EXPECT_EQ(GammaTableEntry(128, 5.0), 8);
    EXPECT_EQ(GammaTableEntry(200, 5.0), 76);
    EXPECT_EQ(GammaTableEntry(255, 5.0), 255);
    EXPECT_EQ(GammaTableEntry(1, 0.1), 147);
    EXPECT_EQ(GammaTableEntry(128, 0.1), 238);
    // 300 is capped at 255 first, giving (255/255)^0.5, so 255 exactly.
    EXPECT_EQ(GammaTableEntry(300, 0.5), 255);  // capped at 255
    EXPECT_EQ(GammaTableEntry(-3, 0.5), 1);
}

// Writes the script into its own scratch folder and returns what it printed; a nonzero exit is
// recorded as a failure, but the output is still returned.
std::string RunPython(const std::string& script) {
    orvo::testing::ScratchDir dir("py");
    orvo::testing::WriteAll(dir / "s.py", script);
    std::string out;
    const int rc = orvo::testing::RunCommand("/usr/bin/python3 '" + (dir / "s.py").string() + "'", &out);
    EXPECT_EQ(rc, 0) << "the Debian package python3 is needed for this cross-check";
    return out;
}

// Gamma 0.1 to 5.0 in steps of 0.1 against Python's math.exp and math.log
// (both the C library's), the same expression and the same truncation.
TEST(ColourModels, GammaTableEqualsPythonForEveryEditorGamma) {
    // Each printed row is the gamma as text, then its 256 values, computed with the same
    // expression and the same clamp-and-truncate as ClampTrunc.
    const std::string out = RunPython(R"(import math
for k in range(1, 51):
    g = float("%d.%d" % (k // 10, k % 10))
    row = []
    for i in range(256):
        v = 1.0 if i <= 0 else 255 * math.exp(g * math.log(i / 255)) + 0.5
        row.append(255 if v >= 255 else 0 if v < 0 else int(v))
    print("%d.%d" % (k // 10, k % 10), *row)
)");
    std::istringstream in(out);
    std::string gammaText;
    int rows = 0;
    while (in >> gammaText) {
        // The gamma is parsed from the same text that Python's float() read, so both sides use the
        // same double.
        const double gamma = std::stod(gammaText);
        for (int i = 0; i < 256; ++i) {
            // Starts at -1 so that a short or unreadable row fails the comparison instead of
            // matching.
            int want = -1;
            in >> want;
            ASSERT_EQ(GammaTableEntry(i, gamma), want) << "gamma " << gammaText << " i " << i;
        }
        ++rows;
    }
    // k runs from 1 to 50, so 50 rows, covering gammas 0.1 to 5.0.
    EXPECT_EQ(rows, 50);
}

// colorsys gives (h, l, s) from the same formulas; before rounding the two
// agree within 1e-9 over a sweep of colours.
TEST(ColourModels, HslBeforeRoundingAgreesWithPythonColorsys) {
    // colorsys returns h, l, s; the script prints them as h, s, l to match the order they are read
    // in.
    const std::string out = RunPython(R"(import colorsys
for r in range(0, 256, 15):
    for g in range(0, 256, 17):
        for b in range(1, 256, 23):
            h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
            print(r, g, b, repr(h), repr(s), repr(l))
)");
    std::istringstream in(out);
    int r, g, b, n = 0;
    double h, s, l;
    while (in >> r >> g >> b >> h >> s >> l) {
        const HslReal x = RgbToHslReal(Packed(r, g, b));
        ASSERT_NEAR(x.h, h, 1e-9) << r << " " << g << " " << b;
        ASSERT_NEAR(x.s, s, 1e-9) << r << " " << g << " " << b;
        ASSERT_NEAR(x.l, l, 1e-9) << r << " " << g << " " << b;
        ++n;
    }
    // Red takes 18 values (0 to 255 in steps of 15), green 16 (steps of 17), and blue 12 (1 to 254
    // in steps of 23).
    EXPECT_EQ(n, 18 * 16 * 12);
}

}  // namespace
}  // namespace orvo::album
