// The filters of the picture-effect library: the table of 29 named filters
// the editor's filter list shows, the linear (convolution) filter in the
// RGB, HSV or HSL colour space, and the rank filters (maximum, minimum and
// the shifting "median") over neighbourhoods chosen by one border rule.
//
// Border rule, shared by both kinds: for the pixel at (x, y) and the offset
// (i, j), |i|, |j| <= r, the row is y + i, except y - i when y <= r and
// i < 0, or when y >= height - 1 - r and i > 0; columns likewise. An offset
// towards a near edge is so reflected through the centre. On a picture
// narrower or lower than 2r + 1 the reflected index is then clamped into the
// picture (elsewhere the clamp never acts).
//
// Linear arithmetic: v = sum * (1 / divisor) + bias is computed
// exactly as num = sum + bias * divisor over the divisor (LinearFilterByte,
// LinearFilterHue). A pixel's HSV or HSL triple is computed once per call,
// not once per neighbour; the results are the same.
//
// The routines keep no state: safe on several threads with different
// bitmaps. Passing one bitmap as source and target works from a copy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

enum class ColourSpace { Rgb = 0, Hsv = 1, Hsl = 2 };
enum class RankMode { Median = 0, Minimum = 1, Maximum = 2 };

struct FilterRow {
    std::uint8_t kind = 0;  // 1 linear, 0 rank
    std::uint8_t size = 0;  // 1: 3 x 3, 2: 5 x 5, 3: 7 x 7; 0 in rank rows
    // Row by row from the top; the centre is [3][3]; smaller kernels fill
    // the middle cells.
    std::array<std::array<std::int32_t, 7>, 7> kernel{};
    std::int32_t divisor = 0;
    std::int32_t bias = 0;
    std::string name;  // at most 128 characters
};

constexpr std::uint8_t kFilterLinear = 1;
constexpr std::uint8_t kFilterRank = 0;

// The 29 rows in the order of the editor's list (row number = position).
const std::vector<FilterRow>& FilterRows();
// The row with exactly this name; nullptr when none has it.
const FilterRow* FindFilterRow(const std::string& name);

// Rank rows: mode from the name ("Minimum (Static)" 1, "Maximum (Static)" 2,
// otherwise the median), neighbourhood 3/5/7 from size 1/2/3 (anything
// else 3); the colour space is not used. Linear rows: a size above 0
// replaces the row's. Any other kind does nothing.
void ApplyNamedFilter(graphics::Bitmap& source, graphics::Bitmap& target, FilterRow row, int size, ColourSpace space,
                      bool applyRed, bool applyGreen, bool applyBlue);
// A kind other than 1 or a divisor of 0 makes the target a copy of the
// source. The kernel is correlated as written (not mirrored). A channel
// switched off keeps the centre pixel's own component (in HSV and HSL the
// centre's own hue, saturation or value/lightness enters the conversion
// back; the flags then name hue, saturation, value/lightness).
void ApplyLinearFilter(graphics::Bitmap& source, graphics::Bitmap& target, const FilterRow& row, ColourSpace space,
                       bool applyRed, bool applyGreen, bool applyBlue);
// Sizes other than 3, 5 and 7 do nothing. Every neighbour is ranked by
// IntensityOf; visited row by row from the top, left to right. Minimum and
// maximum take the first neighbour strictly beyond every value seen so far
// (from 255 and 0); the median takes the last neighbour whose value lies
// strictly between 0 and 255 (normally the one r rows down and r columns
// right), else the centre. Enabled channels are copied from the chosen
// neighbour.
void ApplyRankFilter(graphics::Bitmap& source, graphics::Bitmap& target, RankMode mode, int size, bool applyRed,
                     bool applyGreen, bool applyBlue);

// The output of an RGB channel, a saturation or a value/lightness for a
// kernel sum: ClampTrunc(0, 255, sum / divisor + bias) in exact arithmetic.
// divisor != 0.
int LinearFilterByte(std::int64_t sum, std::int32_t divisor, std::int32_t bias);
// The output hue: ClampWrapRound(0, 359, sum / divisor + bias) in exact
// arithmetic (one wrap by 359, then rounded halves to even). divisor != 0.
std::int64_t LinearFilterHue(std::int64_t sum, std::int32_t divisor, std::int32_t bias);

// The fast path's quotient num div d for 0 <= num <= 255 * d, 1 <= d <= 8192,
// with inverse = 1.0f / d: (num + 1/2) / d lies at least 1 / (2 d) from an
// integer, far beyond float's error there, so truncation is exact.
inline int FloatQuotient(float num, float inverse) { return static_cast<int>((num + 0.5f) * inverse); }

// The plain per-pixel evaluation the fast path must match (every neighbour
// converted again, 64-bit sums).
void ApplyLinearFilterReferenceForTesting(graphics::Bitmap& source, graphics::Bitmap& target, const FilterRow& row,
                                          ColourSpace space, bool applyRed, bool applyGreen, bool applyBlue);

}  // namespace orvo::album
