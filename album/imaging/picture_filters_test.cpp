// The named filters: the table row by row, hand-checked pixel tables on a
// 5 x 4 picture in each colour space and rank mode, the exact arithmetic
// against 80-bit evaluation, the fast path against the plain per-pixel
// evaluation, and every row on the smallest pictures.
#include "album/imaging/picture_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "album/imaging/colour_models.h"
#include "album/imaging/effects_test_support.h"
#include "platform/base/graphics/picture_sample_test_support.h"

namespace orvo::album {
namespace {

using effects_test::FiveByFour;
using effects_test::Picture;
using effects_test::Pixels;
using effects_test::Rgb;
using graphics::Bitmap;

// The list as the editor shows it: number, name, kind, size, kernel rows
// (top to bottom), divisor, bias.
constexpr const char* kTableText = R"(0|Average (Blur linear)|1|1|1 1 1 / 1 1 1 / 1 1 1|9|0
1|Edges strong (Edge detect linear)|1|1|1 3 1 / 3 -16 3 / 1 3 1|1|0
2|Edges weak (Edge detect linear)|1|1|0 1 0 / 1 -4 1 / 0 1 0|1|0
3|Edge enhance (Sharpen linear)|1|1|-1 -2 -1 / -2 16 -2 / -1 -2 -1|4|0
4|Emboss color (Effects linear)|1|1|-1 -1 -1 / 0 1 0 / 1 1 1|1|0
5|Emboss light (Effects linear)|1|1|0 -1 0 / 0 0 0 / 0 1 0|1|192
6|Emboss medium (Effects linear)|1|1|-1 -2 -1 / 0 0 0 / 1 2 1|1|192
7|Emboss Dark (Effects linear)|1|1|-1 -2 -1 / 0 0 0 / 1 2 1|1|128
8|Etch (Effects linear)|1|1|-6 2 -6 / -1 32 -1 / -6 -2 -6|1|240
9|Blur (Blur linear)|1|1|1 2 1 / 2 4 2 / 1 2 1|16|0
10|Blur softly (Blur linear)|1|1|1 3 1 / 3 16 3 / 1 3 1|32|0
11|Blur more (Blur linear)|1|2|0 1 2 1 0 / 1 4 6 4 1 / 2 6 8 6 2 / 1 4 6 4 1 / 0 1 2 1 0|64|0
12|Blur Bartlett (Blur linear)|1|3|1 2 3 4 3 2 1 / 2 4 6 8 6 4 2 / 3 6 9 12 9 6 3 / 4 8 12 16 12 8 4 / 3 6 9 12 9 6 3 / 2 4 6 8 6 4 2 / 1 2 3 4 3 2 1|256|0
13|Blur Gaussian (Blur linear)|1|3|1 4 8 10 8 4 1 / 4 12 25 29 25 12 4 / 8 25 49 58 49 25 8 / 10 29 58 67 58 29 10 / 8 25 49 58 49 25 8 / 4 12 25 29 25 12 4 / 1 4 8 10 8 4 1|999|0
14|Laplacian horz./vert. (Edge detect linear)|1|1|0 -1 0 / -1 4 -1 / 0 -1 0|1|0
15|Laplacian omnidir. (Edge detect linear)|1|1|-1 -1 -1 / -1 8 -1 / -1 -1 -1|1|0
16|Maximum (Static)|0|0||0|0
17|Minimum (Static)|0|0||0|0
18|Median (Static)|0|0||0|0
19|Negative (Effects linear)|1|1|0 0 0 / 0 -1 0 / 0 0 0|1|255
20|Prewitt (Edge detect linear)|1|1|1 1 1 / 1 -2 1 / -1 -1 -1|1|0
21|Sharpen (Sharpen linear)|1|1|-1 -1 -1 / -1 16 -1 / -1 -1 -1|8|0
22|Sharpen more (Sharpen linear)|1|1|-1 -1 -1 / -1 12 -1 / -1 -1 -1|4|0
23|Sharpen less (Sharpen linear)|1|1|-1 -1 -1 / -1 24 -1 / -1 -1 -1|16|0
24|Sharpen directional (Sharpen linear)|1|1|-3 -3 -3 / 0 16 0 / 1 1 1|10|0
25|Sobel pass (Edge detect linear)|1|1|1 2 1 / 0 0 0 / -1 -2 -1|1|0
26|Unsharp mask (Sharpen linear)|1|1|-1 -2 -1 / -2 16 -2 / -1 -2 -1|4|0
27|Trace contour (Edge detect linear)|1|1|-6 -2 -6 / -1 32 -1 / -6 -2 -6|1|240
28|Null (Linear)|1|1|0 0 0 / 0 1 0 / 0 0 0|1|0
)";

// Splits s at every sep. std::getline drops an empty last field, so a string ending in sep gets it
// appended: "a||" gives "a", "" and "". Empty fields in the middle come back from getline as they
// are, which keeps the rank rows at seven fields. An empty s gives no fields.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) out.push_back(cur);
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

// Reads kTableText line by line and compares each line with the row at the same position of
// FilterRows(). The test stops at the first malformed line or the first out-of-order number.
TEST(FilterTable, HoldsTheTwentyNineRowsFieldByFieldInListOrder) {
    const std::vector<FilterRow>& rows = FilterRows();
    std::istringstream lines(kTableText);
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = Split(line, '|');
        ASSERT_EQ(f.size(), 7u) << line;
        // The number field must equal the line count n. A skipped or repeated number fails here,
        // before any field of the row is compared.
        const std::size_t i = std::stoul(f[0]);
        ASSERT_EQ(i, n);
        // Checked before indexing rows, so a table shorter than the text fails the test cleanly
        // instead of reading past the vector.
        ASSERT_LT(i, rows.size());
        const FilterRow& row = rows[i];
        SCOPED_TRACE(f[1]);
        EXPECT_EQ(row.name, f[1]);
        EXPECT_EQ(row.kind, std::stoi(f[2]));
        EXPECT_EQ(row.size, std::stoi(f[3]));
        EXPECT_EQ(row.divisor, std::stoi(f[5]));
        EXPECT_EQ(row.bias, std::stoi(f[6]));
        // Starts from an all-zero 7 x 7 kernel. Rank rows have an empty kernel field and are
        // compared against this zero kernel unchanged.
        std::array<std::array<std::int32_t, 7>, 7> kernel{};
        if (!f[4].empty()) {
            const std::vector<std::string> krows = Split(f[4], '/');
            // first is the top-left cell of a centred kernel, with the centre at [3][3]. Size 1
            // gives side 3 and first 2, filling cells 2..4. Size 3 gives side 7 and first 0.
            const int side = static_cast<int>(krows.size()), first = 3 - side / 2;
            // The row's size field must match the kernel text: size 1, 2 and 3 mean 3, 5 and 7
            // rows.
            ASSERT_EQ(side, 2 * row.size + 1);
            for (int r = 0; r < side; ++r) {
                std::istringstream cells(krows[static_cast<std::size_t>(r)]);
                int c = 0, v;
                // c counts the cells read from this kernel row and advances the column. A short or
                // long row in the text is caught just below.
                while (cells >> v)
                    kernel[static_cast<std::size_t>(first + r)][static_cast<std::size_t>(first + c++)] = v;
                ASSERT_EQ(c, side);
            }
        }
        // Comparing the whole array also proves that the cells outside the centred block stay 0.
        EXPECT_EQ(row.kernel, kernel);
        EXPECT_LE(row.name.size(), 128u);
        // The lookup must return the address of this very table entry, not an equal copy.
        EXPECT_EQ(FindFilterRow(f[1]), &row);
        ++n;
    }
    EXPECT_EQ(n, 29u);
    EXPECT_EQ(rows.size(), 29u);
    // "Blur" is only a prefix of "Blur (Blur linear)" and of other names. The nullptr shows that
    // lookup matches whole names only.
    EXPECT_EQ(FindFilterRow("Blur"), nullptr);
}

// Unchecked index into the table. Callers pass list positions 0..28.
const FilterRow& Row(int i) { return FilterRows()[static_cast<std::size_t>(i)]; }

// One hand-checked case. row is a list position, on holds the three channel flags, and expected
// holds the 20 output pixels of the 5 x 4 picture, starting at (0, 0).
struct LinearCase {
    const char* what;
    int row;
    ColourSpace space;
    bool on[3];
    std::vector<Rgb> expected;
};

// Computed by hand from the border rule and the exact arithmetic (the cell
// (0, 0) of the RGB blur, for instance: rows 1, 0, 1 and columns 1, 0, 1
// give red (4 * 120 + 2 * (30 + 200 + 200 + 30) + 4 * 10) / 16 = 90). On a
// 4-row picture rows 1 and 2 both reflect, so they filter alike.
TEST(LinearFilter, FiveByFourPictureInEachColourSpaceWithAChannelOff) {
    // The saturation-only HSL case keeps the centre's hue and lightness. These still pass through
    // the conversion back, so its pixels are not the source bytes. The negative case keeps the
    // centre's red.
    const LinearCase cases[] = {
        {"RGB blur", 9, ColourSpace::Rgb, {true, true, true}, {{90, 77, 102},   {142, 120, 96},  {114, 115, 111},
                                                               {86, 110, 126},  {102, 94, 105},  {70, 94, 73},
                                                               {145, 134, 102}, {136, 130, 107}, {126, 127, 112},
                                                               {65, 107, 132},  {70, 94, 73},    {145, 134, 102},
                                                               {136, 130, 107}, {126, 127, 112}, {65, 107, 132},
                                                               {97, 89, 72},    {57, 79, 91},    {80, 70, 87},
                                                               {102, 60, 83},   {112, 137, 122}}},
        {"HSV blur", 9, ColourSpace::Hsv, {true, true, true}, {{41, 72, 172},  {34, 198, 226}, {44, 206, 144},
                                                               {51, 186, 62},  {62, 168, 58},  {41, 122, 61},
                                                               {43, 192, 153}, {38, 191, 156}, {33, 190, 156},
                                                               {71, 149, 97},  {41, 122, 61},  {43, 192, 153},
                                                               {38, 191, 156}, {33, 190, 156}, {71, 149, 97},
                                                               {30, 167, 149}, {29, 86, 138},  {34, 128, 134},
                                                               {39, 130, 100}, {136, 169, 90}}},
        {"HSL blur", 9, ColourSpace::Hsl, {true, true, true}, {{35, 69, 175},  {26, 199, 230}, {28, 206, 137},
                                                               {30, 182, 44},  {46, 167, 41},  {39, 125, 60},
                                                               {34, 194, 154}, {30, 192, 154}, {25, 191, 155},
                                                               {60, 154, 92},  {39, 125, 60},  {34, 194, 154},
                                                               {30, 192, 154}, {25, 191, 155}, {60, 154, 92},
                                                               {26, 160, 144}, {25, 78, 129},  {30, 121, 128},
                                                               {35, 127, 95},  {136, 183, 67}}},
        {"HSL blur of the saturation only",
         9,
         ColourSpace::Hsl,
         {false, true, false},
         {{35, 41, 175},  {207, 23, 35},  {32, 31, 225}, {155, 25, 25}, {205, 128, 51}, {28, 60, 92},   {114, 221, 59},
          {221, 222, 38}, {18, 96, 138},  {67, 67, 173}, {95, 51, 29},  {20, 66, 112},  {172, 32, 208}, {26, 185, 25},
          {184, 72, 72},  {215, 35, 122}, {39, 205, 63}, {1, 2, 3},     {156, 81, 44},  {130, 184, 210}}},
        {"Negative with red off",
         19,
         ColourSpace::Rgb,
         {false, true, true},
         {{10, 235, 55},   {200, 225, 215}, {0, 255, 0},    {90, 165, 165},  {255, 127, 255},
          {30, 195, 165},  {120, 55, 175},  {250, 5, 245},  {5, 155, 105},   {60, 195, 75},
          {100, 205, 230}, {33, 189, 156},  {180, 235, 35}, {70, 115, 185},  {128, 127, 127},
          {240, 245, 135}, {15, 25, 210},   {1, 253, 252},  {160, 175, 215}, {90, 55, 5}}},
        // Weights summing to 0 push hues past 359 and below 0; one wrap
        // leaves them outside and HSV reads them modulo 360.
        {"HSV edges strong",
         1,
         ColourSpace::Hsv,
         {true, true, true},
         {{0, 0, 0},     {255, 255, 255}, {0, 0, 0}, {255, 30, 0},    {0, 0, 0},     {255, 231, 232}, {0, 0, 0},
          {0, 0, 0},     {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {200, 0, 255}, {0, 0, 0},       {0, 255, 234},
          {149, 255, 0}, {0, 0, 0},       {0, 0, 0}, {0, 209, 255},   {0, 0, 0},     {0, 0, 0}}},
    };
    // Each case runs twice: once into a separate output, with the source checked unchanged, and
    // once in place. The in-place result must equal the separate one, since the routines work from
    // a copy when source and target are one bitmap.
    for (const LinearCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap src = FiveByFour(), out;
        // Passing the row's own size makes the size parameter change nothing, so the case tests
        // the row as listed.
        ApplyNamedFilter(src, out, Row(c.row), Row(c.row).size, c.space, c.on[0], c.on[1], c.on[2]);
        EXPECT_EQ(Pixels(out), c.expected);
        EXPECT_EQ(src, FiveByFour());
        Bitmap one = FiveByFour();
        ApplyNamedFilter(one, one, Row(c.row), Row(c.row).size, c.space, c.on[0], c.on[1], c.on[2]);
        EXPECT_EQ(one, out) << "one bitmap as source and target";
    }
}

// Null is the identity kernel: centre 1, divisor 1, bias 0. In RGB the output is the source
// itself. In HSV and HSL each pixel goes to the colour space and back once, so the expected bytes
// are that round trip, not the source.
TEST(LinearFilter, NullKeepsRgbAndMakesOneRoundTripInHsvAndHsl) {
    Bitmap src = graphics::testutil::CameraLike(23, 17, 3), out;
    ApplyNamedFilter(src, out, Row(28), 0, ColourSpace::Rgb, true, true, true);
    EXPECT_EQ(out, src);
    for (ColourSpace space : {ColourSpace::Hsv, ColourSpace::Hsl}) {
        ApplyNamedFilter(src, out, Row(28), 0, space, true, true, true);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                // Each pixel takes 3 bytes in a row, so pixel x starts at byte 3 * x.
                const std::uint32_t packed = PackColour(src.row(y) + 3 * x);
                const Bgr back = space == ColourSpace::Hsv ? HsvToRgb(RgbToHsv(packed)) : HslToRgb(RgbToHsl(packed));
                ASSERT_EQ(effects_test::PixelAt(out, x, y), (Rgb{back.r, back.g, back.b}));
            }
    }
}

// Three fallbacks. A zero divisor and a kind other than 1 both make ApplyLinearFilter copy the
// source; the 2 x 2 and 3 x 3 targets end up with the source's size and bytes. ApplyNamedFilter
// with kind 7 does nothing, so its target stays equal to a fresh 3 x 3 bitmap.
TEST(LinearFilter, ZeroDivisorOrOtherKindCopiesAndOtherKindsDoNothingByName) {
    Bitmap src = FiveByFour(), out(2, 2);
    FilterRow row = Row(9);
    row.divisor = 0;
    ApplyLinearFilter(src, out, row, ColourSpace::Rgb, true, true, true);
    EXPECT_EQ(out, src);
    row = Row(9);
    row.kind = 7;
    Bitmap out2(3, 3);
    ApplyLinearFilter(src, out2, row, ColourSpace::Hsv, true, true, true);
    EXPECT_EQ(out2, src);
    Bitmap untouched(3, 3);
    ApplyNamedFilter(src, untouched, row, 0, ColourSpace::Rgb, true, true, true);
    EXPECT_EQ(untouched, Bitmap(3, 3));
}

// A size given to the named call replaces the row's, and the wider
// neighbourhood moves the reflection inwards even though the outer weights
// are 0.
TEST(LinearFilter, SizeParameterWidensTheBorderRule) {
    // Size 3 replaces the blur's size 1, so r becomes 3 while the weights stay in the middle 3 x
    // 3. At (5, 2) in a 12 x 10 picture, y = 2 <= 3 now reflects the offset -1 to row 3, where r =
    // 1 would read row 1, so the pixels differ. At (5, 5), 3 < 5 < 10 - 1 - 3 = 6 and 3 < 5 < 8,
    // so nothing reflects and both agree.
    Bitmap src = graphics::testutil::CameraLike(12, 10, 4), own, wide;
    ApplyNamedFilter(src, own, Row(9), 0, ColourSpace::Rgb, true, true, true);
    ApplyNamedFilter(src, wide, Row(9), 3, ColourSpace::Rgb, true, true, true);
    EXPECT_NE(effects_test::PixelAt(own, 5, 2), effects_test::PixelAt(wide, 5, 2));
    EXPECT_EQ(effects_test::PixelAt(own, 5, 5), effects_test::PixelAt(wide, 5, 5));
}

// On a picture 10 pixels high, row 1 takes row 2 for its upper neighbour as
// well: "Sobel pass" (upper row minus lower row) sees no difference there,
// while row 2 sees the full step of the ramp.
TEST(LinearFilter, ReflectionStartsOneRowFromTheEdge) {
    // A vertical ramp: row y is grey 200 - 20 y, so each row is 20 darker than the one above.
    std::vector<Rgb> rgb;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 4; ++x) rgb.push_back({200 - 20 * y, 200 - 20 * y, 200 - 20 * y});
    Bitmap src = Picture(4, 10, rgb), out;
    // Sobel pass weighs the row above by 1 2 1 and the row below by -1 -2 -1. Row 2 gives 4 * (180
    // - 140) = 160. In row 1, y <= r = 1 reflects the offset -1 to row 2, so both sides read row 2
    // and give 0. Rows 8 and 9 satisfy y >= 10 - 1 - 1 = 8, so their lower neighbour reflects
    // upwards and they also give 0.
    ApplyNamedFilter(src, out, Row(25), 0, ColourSpace::Rgb, true, true, true);
    for (auto [y, v] : {std::pair{0, 0}, {1, 0}, {2, 160}, {7, 160}, {8, 0}, {9, 0}})
        EXPECT_EQ(effects_test::PixelAt(out, 2, y), (Rgb{v, v, v})) << "row " << y;
}

// The exact integer evaluation equals the 80-bit evaluation of
// sum * (1 / divisor) + bias for every sum each row can reach, and the
// fast path's float quotient equals integer division wherever it is used.
TEST(LinearFilter, ExactArithmeticEqualsExtendedEvaluationForEveryReachableSum) {
    // For each linear row, neg and pos are the sums of its negative and positive weights. Channel
    // values 0..255 then reach exactly the sums 255 * neg to 255 * pos, and hues 0..359 reach 359
    // * neg to 359 * pos.
    for (const FilterRow& row : FilterRows()) {
        if (row.kind != kFilterLinear) continue;
        SCOPED_TRACE(row.name);
        std::int64_t neg = 0, pos = 0;
        for (const auto& kr : row.kernel)
            for (std::int32_t w : kr) (w < 0 ? neg : pos) += w;
        // The long double reciprocal reproduces sum * (1 / divisor) + bias in extended precision,
        // which the exact integer form must match.
        const long double inverse = 1.0L / row.divisor;
        for (std::int64_t sum = 255 * neg; sum <= 255 * pos; ++sum) {
            const long double v = static_cast<long double>(sum) * inverse + row.bias;
            // The byte rule: clamp to 0..255 and truncate toward zero. For example, sum 100 with
            // bias 192 gives 292 and so 255.
            const int expect = v >= 255 ? 255 : v < 0 ? 0 : static_cast<int>(v);
            ASSERT_EQ(LinearFilterByte(sum, row.divisor, row.bias), expect) << sum;
        }
        for (std::int64_t sum = 359 * neg; sum <= 359 * pos; ++sum) {
            long double v = static_cast<long double>(sum) * inverse + row.bias;
            // One wrap by 359 in either direction. A value still outside 0..359 afterwards is left
            // there, matching LinearFilterHue.
            if (v > 359)
                v -= 359;
            else if (v < 0)
                v += 359;
            // nearbyintl rounds in the current rounding mode, whose default rounds halves to even.
            ASSERT_EQ(LinearFilterHue(sum, row.divisor, row.bias), static_cast<std::int64_t>(std::nearbyintl(v)))
                << sum;
        }
    }
    // Checks FloatQuotient over its stated domain. For each divisor d and quotient k, it tries the
    // last numerator below k * d, the first numerator of k * d, and the last numerator k * d + d -
    // 1 with quotient k. These are the places where truncation would first go wrong.
    for (int d = 1; d <= 8192; ++d) {
        const float inverse = 1.0f / static_cast<float>(d);
        for (int k = 0; k <= 255; ++k) {
            for (int num : {k * d - 1, k * d, k * d + d - 1}) {
                // k = 0 gives -1 and k = 255 gives up to 256 * d - 1. Both lie outside 0 <= num <=
                // 255 * d and are skipped.
                if (num < 0 || num > 255 * d) continue;
                ASSERT_EQ(FloatQuotient(static_cast<float>(num), inverse), num / d) << num << " / " << d;
            }
        }
    }
}

// Hue and byte rules side by side. 6103 is above 359, so one wrap subtracts 359 and gives 5744,
// still out of range. -3 / -2 = 1.5: the hue rounds to the even 2, while the byte truncates to 1.
// -193 + 192 = -1 clamps to 0.
TEST(LinearFilter, HueRoundsHalvesToEvenAfterOneWrap) {
    EXPECT_EQ(LinearFilterHue(5, 2, 0), 2);      // 2.5
    EXPECT_EQ(LinearFilterHue(7, 2, 0), 4);      // 3.5
    EXPECT_EQ(LinearFilterHue(7193, 20, 0), 1);  // 359.65 wraps to 0.65
    EXPECT_EQ(LinearFilterHue(-1, 2, 0), 358);   // -0.5 wraps to 358.5
    EXPECT_EQ(LinearFilterHue(-20, 1, 0), 339);
    EXPECT_EQ(LinearFilterHue(6103, 1, 0), 5744);  // far hues stay far
    EXPECT_EQ(LinearFilterHue(-3, -2, 0), 2);      // a negative divisor
    EXPECT_EQ(LinearFilterByte(-3, -2, 0), 1);
    EXPECT_EQ(LinearFilterByte(100, 1, 192), 255);
    EXPECT_EQ(LinearFilterByte(-193, 1, 192), 0);
}

// The fast path (components once per pixel, float sums, grouped weights)
// gives the plain evaluation's bytes for every row, colour space, channel
// switch and border case, also for rows the fast path cannot take.
TEST(LinearFilter, FastPathEqualsPlainEvaluation) {
    // Three sizes. The 5 x 4 picture is narrower and lower than the 7 x 7 kernels, so the clamp
    // after reflection takes part for the size 3 rows.
    const Bitmap pictures[] = {graphics::testutil::CameraLike(41, 29, 7, 60),
                               graphics::testutil::CameraLike(8, 9, 2, 90),
                               graphics::testutil::CameraLike(5, 4, 3, 120)};
    std::vector<FilterRow> rows = FilterRows();
    // Three extra rows. huge pushes sums past float's exact integers, negative divides by -4, and
    // biased moves results below 0 so the lower clamp acts.
    FilterRow huge = Row(13);
    huge.kernel[0][0] = 1 << 20;  // sums past float's exact integers
    huge.name = "huge";
    FilterRow negative = Row(3);
    negative.divisor = -4;
    FilterRow biased = Row(9);
    biased.bias = -37;
    rows.insert(rows.end(), {huge, negative, biased});
    // All channels on, then each channel off in turn.
    const bool flags[][3] = {{true, true, true}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const Bitmap& base : pictures) {
        for (const FilterRow& row : rows) {
            // Rank rows have no kernel and are skipped.
            if (row.kind != kFilterLinear) continue;
            for (ColourSpace space : {ColourSpace::Rgb, ColourSpace::Hsv, ColourSpace::Hsl}) {
                for (const auto& f : flags) {
                    // a and b are separate copies of base, so neither evaluation can see the
                    // other's output.
                    Bitmap a = base, b = base, fast, plain;
                    ApplyLinearFilter(a, fast, row, space, f[0], f[1], f[2]);
                    ApplyLinearFilterReferenceForTesting(b, plain, row, space, f[0], f[1], f[2]);
                    ASSERT_EQ(fast, plain) << row.name << " space " << static_cast<int>(space) << " " << base.width()
                                           << "x" << base.height() << " flags " << f[0] << f[1] << f[2];
                }
            }
        }
    }
}

// One rank case: mode, the three channel flags, and the 20 expected pixels of the 5 x 4 picture.
struct RankCase {
    const char* what;
    RankMode mode;
    bool on[3];
    std::vector<Rgb> expected;
};

TEST(RankFilter, FiveByFourPictureInEachModeWithReflectionAndAChannelOff) {
    const RankCase cases[] = {
        {"Maximum",
         RankMode::Maximum,
         {true, true, true},
         {{120, 200, 80}, {120, 200, 80}, {120, 200, 80}, {250, 250, 10}, {255, 128, 0},
          {120, 200, 80}, {120, 200, 80}, {120, 200, 80}, {250, 250, 10}, {128, 128, 128},
          {120, 200, 80}, {120, 200, 80}, {120, 200, 80}, {250, 250, 10}, {128, 128, 128},
          {240, 10, 120}, {15, 230, 45},  {15, 230, 45},  {180, 20, 220}, {90, 200, 250}}},
        {"Minimum",
         RankMode::Minimum,
         {true, true, true},
         {{30, 60, 90},  {200, 30, 40}, {5, 100, 150}, {5, 100, 150}, {5, 100, 150}, {30, 60, 90}, {33, 66, 99},
          {33, 66, 99},  {5, 100, 150}, {5, 100, 150}, {30, 60, 90},  {33, 66, 99},  {33, 66, 99}, {5, 100, 150},
          {5, 100, 150}, {100, 50, 25}, {1, 2, 3},     {1, 2, 3},     {1, 2, 3},     {160, 80, 40}}},
        // No intensity is 0 or 255: each pixel takes the one a row down and a
        // column right, reflected back in the last two rows and columns.
        {"Median",
         RankMode::Median,
         {true, true, true},
         {{120, 200, 80}, {250, 250, 10}, {5, 100, 150},  {250, 250, 10}, {5, 100, 150},  {33, 66, 99},  {180, 20, 220},
          {70, 140, 70},  {180, 20, 220}, {70, 140, 70},  {120, 200, 80}, {250, 250, 10}, {5, 100, 150}, {250, 250, 10},
          {5, 100, 150},  {33, 66, 99},   {180, 20, 220}, {70, 140, 70},  {180, 20, 220}, {70, 140, 70}}},
        {"Median with green off",
         RankMode::Median,
         {true, false, true},
         {{120, 20, 80}, {250, 30, 10},   {5, 0, 150},     {250, 90, 10}, {5, 128, 150},  {33, 60, 99}, {180, 200, 220},
          {70, 250, 70}, {180, 100, 220}, {70, 60, 70},    {120, 50, 80}, {250, 66, 10},  {5, 20, 150}, {250, 140, 10},
          {5, 128, 150}, {33, 10, 99},    {180, 230, 220}, {70, 2, 70},   {180, 80, 220}, {70, 200, 70}}},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the 3 x 3 neighbourhood. Like the linear cases, it runs once into a
        // separate output and once in place, and both must agree.
        Bitmap src = FiveByFour(), out;
        ApplyRankFilter(src, out, c.mode, 3, c.on[0], c.on[1], c.on[2]);
        EXPECT_EQ(Pixels(out), c.expected);
        Bitmap one = FiveByFour();
        ApplyRankFilter(one, one, c.mode, 3, c.on[0], c.on[1], c.on[2]);
        EXPECT_EQ(one, out);
    }
}

// Nine pixels of intensity 100: the first in visiting order wins. For the
// centre of a 3 x 3 picture both edges reflect, so its first neighbour is
// the bottom-right pixel (row 2, column 2).
TEST(RankFilter, MinimumAndMaximumTiesKeepTheFirstInVisitingOrder) {
    // The first eight pixels share one intensity; the last one differs only in its third
    // component. Which neighbour wins a tie therefore shows in the output bytes.
    Bitmap src = Picture(3, 3,
                         {{100, 100, 100},
                          {150, 50, 100},
                          {50, 150, 100},
                          {120, 80, 100},
                          {80, 120, 100},
                          {100, 120, 80},
                          {60, 140, 100},
                          {140, 60, 100},
                          {100, 100, 101}});
    Bitmap out;
    ApplyRankFilter(src, out, RankMode::Minimum, 3, true, true, true);
    EXPECT_EQ(Pixels(out), (std::vector<Rgb>{{80, 120, 100},
                                             {100, 120, 80},
                                             {80, 120, 100},
                                             {140, 60, 100},
                                             {100, 100, 101},
                                             {140, 60, 100},
                                             {80, 120, 100},
                                             {100, 120, 80},
                                             {80, 120, 100}}));
    // A 5 x 4 picture where every pixel has intensity 60. Only the bytes of flat[0] at (0, 0) and
    // flat[6] at (1, 1) differ. Maximum starts from 0 and minimum from 255, so the first neighbour
    // visited is strictly beyond the start, and no later equal neighbour replaces it.
    std::vector<Rgb> flat(20, Rgb{60, 60, 60});
    flat[0] = {100, 20, 60};  // same intensity 60, top-left
    flat[6] = {20, 100, 60};
    Bitmap equal = Picture(5, 4, flat);
    ApplyRankFilter(equal, out, RankMode::Maximum, 3, true, true, true);
    // Pixel (2, 2): rows 1, 2, 3 and columns 1, 2, 3: nothing exceeds 60
    // after the first neighbour (1, 1) = index 6.
    EXPECT_EQ(effects_test::PixelAt(out, 2, 2), (Rgb{20, 100, 60}));
    // Minimum picks the same neighbour as maximum here, because ties never replace the first
    // neighbour chosen.
    ApplyRankFilter(equal, out, RankMode::Minimum, 3, true, true, true);
    EXPECT_EQ(effects_test::PixelAt(out, 2, 2), (Rgb{20, 100, 60}));  // the top-left neighbour
}

// Every pixel is black or white, so no neighbour lies strictly between 0 and 255. The median then
// falls back to each centre, and the output equals the source.
TEST(RankFilter, MedianKeepsTheCentreWhenEveryNeighbourIsBlackOrWhite) {
    Bitmap src = Picture(3, 2, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}});
    Bitmap out;
    ApplyRankFilter(src, out, RankMode::Median, 3, true, true, true);
    EXPECT_EQ(out, src);
}

// Rows 16, 17 and 18 must match the direct rank call. Sizes 0 and 1 give a 3 x 3 neighbourhood, 2
// gives 5 x 5, 3 gives 7 x 7, and 9 falls back to 3 x 3. HSL is passed to show that the colour
// space is ignored; green is off.
TEST(RankFilter, NamedRowsPickModeBySizeAndOtherSizesDoNothing) {
    Bitmap src = graphics::testutil::CameraLike(16, 12, 5, 80);
    for (int rowIndex : {16, 17, 18}) {
        const RankMode mode = rowIndex == 16   ? RankMode::Maximum
                              : rowIndex == 17 ? RankMode::Minimum
                                               : RankMode::Median;
        for (auto [size, n] : {std::pair{0, 3}, {1, 3}, {2, 5}, {3, 7}, {9, 3}}) {
            Bitmap named, direct;
            ApplyNamedFilter(src, named, Row(rowIndex), size, ColourSpace::Hsl, true, false, true);
            ApplyRankFilter(src, direct, mode, n, true, false, true);
            EXPECT_EQ(named, direct) << rowIndex << " size " << size;
        }
    }
    // Size 4 is not 3, 5 or 7, so the call leaves the target equal to a fresh 2 x 2 bitmap.
    Bitmap untouched(2, 2);
    ApplyRankFilter(src, untouched, RankMode::Median, 4, true, true, true);
    EXPECT_EQ(untouched, Bitmap(2, 2));
}

// Every row and every rank size, in every colour space, on every picture
// from 0 x 0 to 3 x 3: no read outside the picture (the sanitizers watch),
// and HSV "Edges strong" gives the same bytes as the plain evaluation.
TEST(Filters, EveryRowOnTheSmallestPictures) {
    // Pictures from 0 x 0 up to 3 x 3: empty ones, and ones smaller than every neighbourhood,
    // where the clamp after reflection keeps indices inside.
    for (int w = 0; w <= 3; ++w) {
        for (int h = 0; h <= 3; ++h) {
            const Bitmap base = graphics::testutil::CameraLike(w, h, 11, 100);
            for (const FilterRow& row : FilterRows()) {
                for (ColourSpace space : {ColourSpace::Rgb, ColourSpace::Hsv, ColourSpace::Hsl}) {
                    // Size 0 keeps each linear row's own size, and 1..3 replace it. Rank rows map
                    // these sizes to 3, 3, 5 and 7.
                    for (int size = 0; size <= 3; ++size) {
                        Bitmap src = base, out;
                        ApplyNamedFilter(src, out, row, size, space, true, true, true);
                        // Every output, even from an empty picture, must take the source's width
                        // and height.
                        ASSERT_EQ(out.width(), w);
                        ASSERT_EQ(out.height(), h);
                    }
                }
            }
            for (RankMode mode : {RankMode::Median, RankMode::Minimum, RankMode::Maximum})
                for (int size : {3, 5, 7}) {
                    Bitmap src = base, out;
                    ApplyRankFilter(src, out, mode, size, true, true, true);
                    ASSERT_EQ(out.width(), w);
                }
            // HSV "Edges strong" pushes hues out of range. Here, on the tiny pictures, the fast
            // path must still give the plain evaluation's bytes.
            Bitmap src = base, fast, plain;
            ApplyLinearFilter(src, fast, Row(1), ColourSpace::Hsv, true, true, true);
            ApplyLinearFilterReferenceForTesting(src, plain, Row(1), ColourSpace::Hsv, true, true, true);
            EXPECT_EQ(fast, plain);
        }
    }
}

}  // namespace
}  // namespace orvo::album
