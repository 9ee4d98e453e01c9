/*
 * Applies linear (weighted-sum) filters and rank filters to 24-bit pictures, in RGB or after
 * converting each pixel to HSV or HSL. Every entry point snapshots the source, prepares the target
 * and walks the output rows. Near an edge it finds neighbours through the reflect-and-clamp rule
 * of NeighbourIndex, set up ahead of time per axis in NeighbourTable. A linear filter takes a
 * float path whenever FitsFloatPath proves every sum exact; that path groups equal kernel rows and
 * weights and caches converted rows in a ComponentRing. Otherwise it takes the 64-bit
 * ReferenceLinear, which the testing entry always uses, and both paths finish components through
 * LinearFilterByte or LinearFilterHue. Rank filters choose one neighbour per pixel by an intensity
 * cached in an IntensityRing and copy that neighbour's bytes.
 */
#include "album/imaging/picture_filters.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "album/imaging/colour_models.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;

// Sizes 2 and 3 give radii 2 and 3 (5 x 5 and 7 x 7); every other size, 0 included, gives radius
// 1.
int RadiusOfSize(int size) { return size == 2 ? 2 : size == 3 ? 3 : 1; }

// The border rule along one axis, clamped into the picture for pictures
// shorter than the neighbourhood.
int NeighbourIndex(int pos, int off, int r, int len) {
    // Reflection covers every position within r of an edge, not only those whose neighbour falls
    // outside: with r = 1, pos 1 and off -1 give 2. The clamp then handles a picture narrower than
    // the neighbourhood; with len 1, every offset maps to 0.
    const bool reflect = (pos <= r && off < 0) || (pos >= len - 1 - r && off > 0);
    return std::clamp(reflect ? pos - off : pos + off, 0, len - 1);
}

// For every position along an axis, the index of each offset -r..r.
struct NeighbourTable {
    int r = 1, span = 3;
    std::vector<int> index;
    NeighbourTable(int len, int radius) : r(radius), span(2 * radius + 1) {
        // Laid out position-major, span entries per position, so at(pos, off) is a single lookup.
        index.resize(static_cast<std::size_t>(len) * static_cast<std::size_t>(span));
        for (int p = 0; p < len; ++p)
            for (int o = -r; o <= r; ++o)
                index[static_cast<std::size_t>(p * span + o + r)] = NeighbourIndex(p, o, r, len);
    }
    int at(int pos, int off) const { return index[static_cast<std::size_t>(pos * span + off + r)]; }
};

// The three components of a pixel in the filter's order: blue, green, red
// (memory order) for RGB; hue, saturation, value/lightness otherwise.
std::array<int, 3> Components(const std::uint8_t* p, ColourSpace space) {
    // RGB components come back in memory order, blue first, which is why EnabledComponents
    // reorders the flags for RGB.
    if (space == ColourSpace::Rgb) return {p[0], p[1], p[2]};
    if (space == ColourSpace::Hsv) {
        HsvTriple t = RgbToHsv(PackColour(p));
        return {t.h, t.s, t.v};
    }
    HslTriple t = RgbToHsl(PackColour(p));
    return {t.h, t.s, t.l};
}

int SaturateToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Writes a filtered triple back as bytes.
void StorePixel(std::uint8_t* out, ColourSpace space, std::int64_t c0, std::int64_t c1, std::int64_t c2) {
    Bgr px;
    if (space == ColourSpace::Rgb) {
        // RGB values arrive already within 0..255, either from LinearFilterByte or as the pixel's
        // own bytes.
        out[0] = static_cast<std::uint8_t>(c0);
        out[1] = static_cast<std::uint8_t>(c1);
        out[2] = static_cast<std::uint8_t>(c2);
        return;
    }
    if (space == ColourSpace::Hsv) {
        // The hue is wrapped into 0..359 before conversion; for example, -1 becomes 359.
        px = HsvToRgb({static_cast<int>((c0 % 360 + 360) % 360), static_cast<int>(c1), static_cast<int>(c2)});
    } else {
        // The HSL hue is only saturated to the int range, not wrapped.
        px = HslToRgb({SaturateToInt(c0), static_cast<int>(c1), static_cast<int>(c2)});
    }
    out[0] = px.b;
    out[1] = px.g;
    out[2] = px.r;
}

// Which components the flags switch on, in the filter's component order.
std::array<bool, 3> EnabledComponents(ColourSpace space, bool red, bool green, bool blue) {
    if (space == ColourSpace::Rgb) return {blue, green, red};
    // For HSV and HSL, the red flag selects hue, green selects saturation and blue selects value
    // or lightness.
    return {red, green, blue};
}

std::int64_t FinishComponent(int k, ColourSpace space, std::int64_t sum, const FilterRow& row) {
    // Component 0 outside RGB is the hue, which is rounded and wrapped instead of clamped to a
    // byte.
    if (k == 0 && space != ColourSpace::Rgb) return LinearFilterHue(sum, row.divisor, row.bias);
    return LinearFilterByte(sum, row.divisor, row.bias);
}

void ReferenceLinear(const Bitmap& src, Bitmap& target, const FilterRow& row, ColourSpace space,
                     std::array<bool, 3> on) {
    const int w = src.width(), h = src.height(), r = RadiusOfSize(row.size);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The sums are 64-bit, so this path handles any divisor and kernel the float path
            // turns down.
            std::int64_t sum[3] = {0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                const std::uint8_t* nrow = src.row(NeighbourIndex(y, i, r, h));
                for (int j = -r; j <= r; ++j) {
                    const std::int64_t wt =
                        row.kernel[static_cast<std::size_t>(3 + i)][static_cast<std::size_t>(3 + j)];
                    const std::array<int, 3> c = Components(nrow + 3 * NeighbourIndex(x, j, r, w), space);
                    for (int k = 0; k < 3; ++k) sum[k] += wt * c[static_cast<std::size_t>(k)];
                }
            }
            // Disabled components keep the pixel's own value, taken in the same colour space.
            const std::array<int, 3> own = Components(src.row(y) + 3 * x, space);
            std::int64_t out[3];
            for (int k = 0; k < 3; ++k)
                out[k] = on[static_cast<std::size_t>(k)] ? FinishComponent(k, space, sum[k], row)
                                                         : own[static_cast<std::size_t>(k)];
            StorePixel(target.row(y) + 3 * x, space, out[0], out[1], out[2]);
        }
    }
}

// ---- the fast linear path --------------------------------------------------------------------
//
// Components are held as floats: every sum of integer components times
// integer weights stays an integer below 2^24 (checked before the fast path
// is taken), where float arithmetic is exact, so the order of additions and
// the grouping of equal weights change nothing.

constexpr double kFloatExact = 16777216.0;  // 2^24
constexpr std::int32_t kMaxFastDivisor = 8192;

// The most a component can be: 255 for bytes, 359 for a hue.
bool FitsFloatPath(const FilterRow& row, int r) {
    // A divisor of zero or below, or one above 8192, always takes the reference path.
    if (row.divisor < 1 || row.divisor > kMaxFastDivisor) return false;
    double weights = 0;
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
            weights += std::abs(
                static_cast<double>(row.kernel[static_cast<std::size_t>(3 + i)][static_cast<std::size_t>(3 + j)]));
    // The bound covers the largest sum (all weights times the largest component, 359), the bias
    // added as bias * divisor, and the 359 * divisor a hue may be shifted by. A 3 x 3 box of ones
    // with divisor 9 and bias 0 needs 3231 + 0 + 3240 = 6471.
    return weights * 359.0 + std::abs(static_cast<double>(row.bias)) * row.divisor + 360.0 * row.divisor < kFloatExact;
}

// One weight applied to the sum of the components at these column offsets.
struct WeightGroup {
    float weight;
    std::vector<int> offsets;
};
// Kernel rows with the same weights: their source rows are added first.
struct RowGroup {
    std::vector<int> rowOffsets;
    std::vector<WeightGroup> columns;
};

// For a 3 x 3 box of ones, this yields one RowGroup with row offsets -1, 0, 1 and one WeightGroup
// of weight 1 over columns -1, 0, 1. All-zero rows and zero weights are dropped, so they cost
// nothing.
std::vector<RowGroup> GroupKernel(const FilterRow& row, int r) {
    std::vector<RowGroup> groups;
    auto weights = [&](int i) {
        std::vector<std::int32_t> v;
        for (int j = -r; j <= r; ++j)
            v.push_back(row.kernel[static_cast<std::size_t>(3 + i)][static_cast<std::size_t>(3 + j)]);
        return v;
    };
    std::vector<std::vector<std::int32_t>> seen;
    for (int i = -r; i <= r; ++i) {
        std::vector<std::int32_t> wv = weights(i);
        if (std::all_of(wv.begin(), wv.end(), [](std::int32_t v) { return v == 0; })) continue;
        auto it = std::find(seen.begin(), seen.end(), wv);
        if (it != seen.end()) {
            // seen and groups grow together, so the index of the matching weight vector is also
            // the index of its group.
            groups[static_cast<std::size_t>(it - seen.begin())].rowOffsets.push_back(i);
            continue;
        }
        seen.push_back(wv);
        RowGroup g;
        g.rowOffsets.push_back(i);
        for (int j = -r; j <= r; ++j) {
            const std::int32_t wt = wv[static_cast<std::size_t>(j + r)];
            if (wt == 0) continue;
            auto same = std::find_if(g.columns.begin(), g.columns.end(),
                                     [&](const WeightGroup& c) { return c.weight == static_cast<float>(wt); });
            if (same != g.columns.end())
                same->offsets.push_back(j);
            else
                g.columns.push_back({static_cast<float>(wt), {j}});
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// The last 2r + 1 source rows as float components. Every row an output row
// reads lies within r rows of it, so a slot per row modulo 2r + 1 serves
// each source row once per call.
class ComponentRing {
public:
    ComponentRing(const Bitmap& src, ColourSpace space, int r)
        : src_(src),
          space_(space),
          slots_(2 * r + 1),
          stride_(static_cast<std::size_t>(src.width()) * 3),
          data_(stride_ * static_cast<std::size_t>(slots_)),
          tags_(static_cast<std::size_t>(slots_), -1) {}

    const float* row(int s) {
        // The rows read for one output row are at most 2r + 1 consecutive indices, so they never
        // share a slot; the tag records which row a slot holds now.
        const auto slot = static_cast<std::size_t>(s % slots_);
        float* out = data_.data() + slot * stride_;
        if (tags_[slot] != s) {
            fill(s, out);
            tags_[slot] = s;
        }
        // The pointer stays valid only until a later call fills the same slot with another row.
        return out;
    }

private:
    void fill(int s, float* out) const {
        const std::uint8_t* p = src_.row(s);
        if (space_ == ColourSpace::Rgb) {
            // Bytes are copied in memory order, matching the blue-first order Components gives for
            // RGB.
            for (std::size_t k = 0; k < stride_; ++k) out[k] = p[k];
            return;
        }
        // Neighbouring pixels often share a colour: the last conversion is kept.
        std::uint32_t last = 0xFFFFFFFFu;
        std::array<int, 3> c{};
        for (std::size_t k = 0; k < stride_; k += 3) {
            const std::uint32_t packed = PackColour(p + k);
            // The conversion is redone only when the colour differs from the previous pixel's.
            if (packed != last) {
                c = Components(p + k, space_);
                last = packed;
            }
            out[k] = static_cast<float>(c[0]);
            out[k + 1] = static_cast<float>(c[1]);
            out[k + 2] = static_cast<float>(c[2]);
        }
    }

    const Bitmap& src_;
    ColourSpace space_;
    int slots_;
    std::size_t stride_;
    std::vector<float> data_;
    std::vector<int> tags_;
};

// acc[k] += weight * (sum of t[k + off] over the offsets), for k in [from, to).
void AccumulateSpan(float* __restrict acc, const float* __restrict t, const WeightGroup& g, std::size_t from,
                    std::size_t to) {
    const float wt = g.weight;
    const auto start = static_cast<std::ptrdiff_t>(from), end = static_cast<std::ptrdiff_t>(to);
    // Two offsets with one weight are added before the multiply. Callers pass only inner columns,
    // so k + a stays inside the row.
    if (g.offsets.size() == 2) {
        const std::ptrdiff_t a = 3 * g.offsets[0], b = 3 * g.offsets[1];
        for (std::ptrdiff_t k = start; k < end; ++k) acc[k] += wt * (t[k + a] + t[k + b]);
        return;
    }
    for (int off : g.offsets) {
        const std::ptrdiff_t a = 3 * off;
        for (std::ptrdiff_t k = start; k < end; ++k) acc[k] += wt * t[k + a];
    }
}

void FinishRgbRow(const float* acc, const std::uint8_t* own, std::uint8_t* out, std::size_t n, const FilterRow& row,
                  std::array<bool, 3> on) {
    const float d = static_cast<float>(row.divisor);
    // The bias enters multiplied by the divisor, as in LinearFilterByte, and the clamp to 0 .. 255
    // * d comes before the division.
    const float add = static_cast<float>(static_cast<std::int64_t>(row.bias) * row.divisor);
    const float hi = 255.0f * d, inv = 1.0f / d;
    for (std::size_t k = 0; k < n; ++k) {
        float v = acc[k] + add;
        v = v < 0.0f ? 0.0f : v;
        v = v > hi ? hi : v;
        out[k] = static_cast<std::uint8_t>(FloatQuotient(v, inv));
    }
    // Disabled components were written too, so they are restored from the source row; that row is
    // read from the snapshot, not from the target.
    if (on[0] && on[1] && on[2]) return;
    for (std::size_t k = 0; k < n; k += 3)
        for (std::size_t c = 0; c < 3; ++c)
            if (!on[c]) out[k + c] = own[k + c];
}

void FastLinear(const Bitmap& src, Bitmap& target, const FilterRow& row, ColourSpace space, std::array<bool, 3> on) {
    const int w = src.width(), h = src.height(), r = RadiusOfSize(row.size);
    const std::size_t n = static_cast<std::size_t>(w) * 3;
    const std::vector<RowGroup> groups = GroupKernel(row, r);
    const NeighbourTable rows(h, r), cols(w, r);
    ComponentRing ring(src, space, r);
    std::vector<float> acc(n), sumRows(n);
    // Columns r + 1 .. w - 2 - r read their neighbours unreflected.
    const int firstInner = r + 1, lastInner = w - 2 - r;
    std::vector<int> borderColumns;
    for (int x = 0; x < w; ++x)
        if (x < firstInner || x > lastInner) borderColumns.push_back(x);

    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (const RowGroup& g : groups) {
            const float* t = ring.row(rows.at(y, g.rowOffsets[0]));
            if (g.rowOffsets.size() > 1) {
                // Rows with equal weight vectors are summed into sumRows first, so each weight is
                // applied once to their sum.
                std::copy(t, t + n, sumRows.begin());
                for (std::size_t m = 1; m < g.rowOffsets.size(); ++m) {
                    const float* u = ring.row(rows.at(y, g.rowOffsets[m]));
                    for (std::size_t k = 0; k < n; ++k) sumRows[k] += u[k];
                }
                t = sumRows.data();
            }
            // A narrow picture has no inner columns, which leaves every column to the border loop.
            if (firstInner <= lastInner) {
                for (const WeightGroup& c : g.columns)
                    AccumulateSpan(acc.data(), t, c, 3 * static_cast<std::size_t>(firstInner),
                                   3 * static_cast<std::size_t>(lastInner + 1));
            }
            for (int x : borderColumns) {
                for (const WeightGroup& c : g.columns) {
                    for (int off : c.offsets) {
                        const float* p = t + 3 * cols.at(x, off);
                        float* a = acc.data() + 3 * x;
                        a[0] += c.weight * p[0];
                        a[1] += c.weight * p[1];
                        a[2] += c.weight * p[2];
                    }
                }
            }
        }
        if (space == ColourSpace::Rgb) {
            FinishRgbRow(acc.data(), src.row(y), target.row(y), n, row, on);
            continue;
        }
        // The pixel's own components are read through the ring, which converts row y if no group
        // already read it.
        const float* own = ring.row(y);
        std::uint8_t* out = target.row(y);
        for (std::size_t k = 0; k < n; k += 3) {
            std::int64_t c[3];
            // On this path the float accumulator holds an exact integer below 2^24, so the cast
            // loses nothing.
            for (std::size_t m = 0; m < 3; ++m)
                c[m] = on[m] ? FinishComponent(static_cast<int>(m), space, static_cast<std::int64_t>(acc[k + m]), row)
                             : static_cast<std::int64_t>(own[k + m]);
            StorePixel(out + k, space, c[0], c[1], c[2]);
        }
    }
}

void CopyPicture(const Bitmap& src, Bitmap& target) {
    // Copying a bitmap onto itself is skipped.
    if (&src != &target) target = src;
}

}  // namespace

int LinearFilterByte(std::int64_t sum, std::int32_t divisor, std::int32_t bias) {
    std::int64_t num = sum + static_cast<std::int64_t>(bias) * divisor, d = divisor;
    // A negative divisor is folded into the numerator. Sum 1000 with divisor 9 and bias 0 gives
    // 111, and a negative numerator gives 0.
    if (d < 0) num = -num, d = -d;
    if (num < 0) return 0;
    if (num >= 255 * d) return 255;
    return static_cast<int>(num / d);
}

std::int64_t LinearFilterHue(std::int64_t sum, std::int32_t divisor, std::int32_t bias) {
    std::int64_t num = sum + static_cast<std::int64_t>(bias) * divisor, d = divisor;
    if (d < 0) num = -num, d = -d;
    // A hue outside 0 .. 359 * d is moved once by a 359 * d step (not 360) in either direction.
    if (num > 359 * d)
        num -= 359 * d;
    else if (num < 0)
        num += 359 * d;
    // Round num / d, halves to even.
    std::int64_t q = num / d, rem = num % d;
    // C++ division truncates toward zero; this step turns it into floor division for a numerator
    // still negative after the wrap.
    if (rem < 0) q -= 1, rem += d;
    // Halves go to the even quotient: with d = 2, num 5 gives 2 and num 7 gives 4.
    if (2 * rem > d || (2 * rem == d && (q & 1) != 0)) ++q;
    return q;
}

void ApplyLinearFilter(Bitmap& source, Bitmap& target, const FilterRow& row, ColourSpace space, bool applyRed,
                       bool applyGreen, bool applyBlue) {
    // A zero divisor, or a row that is not linear, makes the target a plain copy of the source.
    if (row.divisor == 0 || row.kind != kFilterLinear) {
        CopyPicture(source, target);
        return;
    }
    const SourceSnapshot view(source, &target);
    PrepareTarget24(source, target);
    const std::array<bool, 3> on = EnabledComponents(space, applyRed, applyGreen, applyBlue);
    // An empty picture stops here, after the target has been prepared.
    if (view.get().empty()) return;
    if (FitsFloatPath(row, RadiusOfSize(row.size)))
        FastLinear(view.get(), target, row, space, on);
    else
        ReferenceLinear(view.get(), target, row, space, on);
}

void ApplyLinearFilterReferenceForTesting(Bitmap& source, Bitmap& target, const FilterRow& row, ColourSpace space,
                                          bool applyRed, bool applyGreen, bool applyBlue) {
    if (row.divisor == 0 || row.kind != kFilterLinear) {
        CopyPicture(source, target);
        return;
    }
    const SourceSnapshot view(source, &target);
    PrepareTarget24(source, target);
    if (view.get().empty()) return;
    ReferenceLinear(view.get(), target, row, space, EnabledComponents(space, applyRed, applyGreen, applyBlue));
}

// ---- rank filters -------------------------------------------------------------------------------

namespace {

// IntensityOf for every pixel of the last 2r + 1 rows (the same slot rule
// as the component ring).
class IntensityRing {
public:
    IntensityRing(const Bitmap& src, int r)
        : src_(src),
          slots_(2 * r + 1),
          w_(static_cast<std::size_t>(src.width())),
          data_(w_ * static_cast<std::size_t>(slots_)),
          tags_(static_cast<std::size_t>(slots_), -1) {}
    const std::uint8_t* row(int s) {
        const auto slot = static_cast<std::size_t>(s % slots_);
        std::uint8_t* out = data_.data() + slot * w_;
        if (tags_[slot] != s) {
            const std::uint8_t* p = src_.row(s);
            for (std::size_t x = 0; x < w_; ++x) {
                const std::uint8_t* q = p + 3 * x;
                // Intensity is the mean of the largest and smallest byte, truncated: bytes 10, 200
                // and 31 give 105.
                out[x] = static_cast<std::uint8_t>((std::max({q[0], q[1], q[2]}) + std::min({q[0], q[1], q[2]})) / 2);
            }
            tags_[slot] = s;
        }
        return out;
    }

private:
    const Bitmap& src_;
    int slots_;
    std::size_t w_;
    std::vector<std::uint8_t> data_;
    std::vector<int> tags_;
};

// The chosen neighbour's index in visiting order (row-major over the
// (2r + 1)^2 neighbours), given their values in that order.
int ChooseNeighbour(RankMode mode, const std::uint8_t* v, int count, int centre) {
    int chosen = centre;
    if (mode == RankMode::Minimum) {
        // Starting from 255 with a strict comparison, the first minimum in visiting order wins,
        // and a neighbourhood of all 255 keeps the centre.
        int best = 255;
        for (int k = 0; k < count; ++k)
            if (v[k] < best) best = v[k], chosen = k;
    } else if (mode == RankMode::Maximum) {
        int best = 0;
        for (int k = 0; k < count; ++k)
            if (v[k] > best) best = v[k], chosen = k;
    } else {
        // This mode takes the last neighbour in visiting order whose intensity is neither 0 nor
        // 255, or the centre when there is none.
        for (int k = count - 1; k >= 0; --k)
            if (v[k] != 0 && v[k] != 255) return k;
    }
    return chosen;
}

}  // namespace

void ApplyRankFilter(Bitmap& source, Bitmap& target, RankMode mode, int size, bool applyRed, bool applyGreen,
                     bool applyBlue) {
    // Other sizes return before the target is prepared, so the target stays as it was.
    if (size != 3 && size != 5 && size != 7) return;
    const SourceSnapshot view(source, &target);
    PrepareTarget24(source, target);
    const Bitmap& src = view.get();
    if (src.empty()) return;
    const int w = src.width(), h = src.height(), r = size / 2, span = size;
    // values holds at most 49 entries, the 7 x 7 of the largest size; centre is the middle index,
    // 4 for a 3 x 3.
    const int count = span * span, centre = count / 2;
    const NeighbourTable rows(h, r), cols(w, r);
    IntensityRing ring(src, r);
    // Flags are in memory order, blue first, like the pixel bytes they index.
    const bool on[3] = {applyBlue, applyGreen, applyRed};
    std::vector<const std::uint8_t*> irow(static_cast<std::size_t>(span)), prow(static_cast<std::size_t>(span));
    std::vector<int> col(static_cast<std::size_t>(span));
    std::uint8_t values[49];
    for (int y = 0; y < h; ++y) {
        for (int i = -r; i <= r; ++i) {
            const int s = rows.at(y, i);
            irow[static_cast<std::size_t>(i + r)] = ring.row(s);
            prow[static_cast<std::size_t>(i + r)] = src.row(s);
        }
        const std::uint8_t* own = src.row(y);
        std::uint8_t* out = target.row(y);
        for (int x = 0; x < w; ++x) {
            for (int j = -r; j <= r; ++j) col[static_cast<std::size_t>(j + r)] = cols.at(x, j);
            int k = 0;
            for (int a = 0; a < span; ++a)
                for (int b = 0; b < span; ++b)
                    values[k++] = irow[static_cast<std::size_t>(a)][col[static_cast<std::size_t>(b)]];
            const int chosen = ChooseNeighbour(mode, values, count, centre);
            // The chosen index splits into neighbour row chosen / span and column chosen % span;
            // in a 3 x 3, index 5 is row 1, column 2.
            const std::uint8_t* from =
                prow[static_cast<std::size_t>(chosen / span)] + 3 * col[static_cast<std::size_t>(chosen % span)];
            for (int c = 0; c < 3; ++c) out[3 * x + c] = on[c] ? from[c] : own[3 * x + c];
        }
    }
}

void ApplyNamedFilter(Bitmap& source, Bitmap& target, FilterRow row, int size, ColourSpace space, bool applyRed,
                      bool applyGreen, bool applyBlue) {
    if (row.kind == kFilterRank) {
        const RankMode mode = row.name == "Minimum (Static)"   ? RankMode::Minimum
                              : row.name == "Maximum (Static)" ? RankMode::Maximum
                                                               : RankMode::Median;
        // The size argument, not row.size, picks the rank neighbourhood: 2 gives 5 x 5, 3 gives 7
        // x 7, and anything else gives 3 x 3.
        const int n = size == 2 ? 5 : size == 3 ? 7 : 3;
        ApplyRankFilter(source, target, mode, n, applyRed, applyGreen, applyBlue);
        return;
    }
    // Rows of any other kind leave the target untouched.
    if (row.kind != kFilterLinear) return;
    // A positive size overrides the row's own size, capped at 255, and RadiusOfSize then maps it
    // to a radius.
    if (size > 0) row.size = static_cast<std::uint8_t>(std::min(size, 255));
    ApplyLinearFilter(source, target, row, space, applyRed, applyGreen, applyBlue);
}

}  // namespace orvo::album
