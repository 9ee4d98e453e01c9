#include "album/imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "album/imaging/colour_models.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;

// Where the model stores a real: rounded to a 32-bit float.
float Stored(double v) { return static_cast<float>(v); }

int Percent(int index, int count) { return static_cast<int>(std::nearbyint(100.0 * index / count)); }

double Sinc(double t) {
    if (t == 0.0) return 1.0;
    const double pt = std::numbers::pi * t;
    return std::sin(pt) / pt;
}

int MirrorIndex(int j, int length) {
    if (j < 0)
        j = -j;
    else if (j >= length)
        j = 2 * length - j - 1;
    return std::clamp(j, 0, length - 1);
}

float ScaleOf(int srcLen, int dstLen) {
    if (srcLen == 1 || dstLen == 1) return Stored(static_cast<double>(dstLen) / srcLen);
    return Stored(static_cast<double>(dstLen - 1) / (srcLen - 1));
}

// Calls add(i, pixel, weight) for every contributor of every target index
// i in turn: the arithmetic of ResampleContributors, shared with the passes.
template <class Add>
void EachContributor(int srcLen, int dstLen, ResampleKernel kernel, float support, const ProgressFn& progress,
                     Add add) {
    const float scale = ScaleOf(srcLen, dstLen);
    float width = support, fscale = 1.0f;
    if (scale < 1.0f) {
        width = Stored(static_cast<double>(support) / scale);
        fscale = Stored(1.0 / scale);
    }
    for (int i = 0; i < dstLen; ++i) {
        if (progress) progress(0, 100, Percent(i, dstLen));
        const float centre = Stored(static_cast<double>(i) / scale);
        const int left = FloorInt(static_cast<double>(centre) - width),
                  right = CeilInt(static_cast<double>(centre) + width);
        for (int j = left; j <= right; ++j) {
            const float arg = Stored((static_cast<double>(centre) - j) / fscale);
            const float weight = Stored(static_cast<double>(kernel(arg)) / fscale);
            if (weight != 0.0f) add(i, MirrorIndex(j, srcLen), weight);
        }
    }
}

// The lists of one dimension packed for the passes: list t holds the
// entries first[t] .. first[t + 1] - 1. Weights are kept as doubles (each
// one a float's exact value), ready for the products.
struct PackedLists {
    std::vector<int> first;
    std::vector<int> pixel;
    std::vector<double> weight;
    int span = 1;  // the most source indices one list reaches, first to last

    PackedLists(int srcLen, int dstLen, ResampleKernel kernel, float support, const ProgressFn& progress) {
        first.reserve(static_cast<std::size_t>(dstLen) + 1);
        EachContributor(srcLen, dstLen, kernel, support, progress, [this](int i, int p, float w) {
            while (static_cast<int>(first.size()) <= i) first.push_back(static_cast<int>(pixel.size()));
            pixel.push_back(p);
            weight.push_back(w);
        });
        while (static_cast<int>(first.size()) <= dstLen) first.push_back(static_cast<int>(pixel.size()));
        for (int t = 0; t < dstLen; ++t) {
            if (begin(t) == end(t)) continue;
            const auto [lo, hi] = std::minmax_element(pixel.begin() + begin(t), pixel.begin() + end(t));
            span = std::max(span, *hi - *lo + 1);
        }
    }
    int begin(int t) const { return first[static_cast<std::size_t>(t)]; }
    int end(int t) const { return first[static_cast<std::size_t>(t) + 1]; }
};

// Two lanes side by side (vector extensions of the compiler, so every
// target gets the same IEEE operations). The passes write their lanes as
// doubles into buffers of Pair and read them back as Double2, which may
// alias doubles.
using Pair = double __attribute__((vector_size(16)));
using Double2 = double __attribute__((vector_size(16), may_alias));

// One step of two sums: the product (exact: a float times a byte) and the
// addition in double, the result stored as a float. `sum` always holds
// floats' values.
inline Double2 Accumulate(Double2 sum, Double2 weight, Double2 byte) {
#if defined(__SSE2__)
    return _mm_cvtps_pd(_mm_cvtpd_ps(sum + weight * byte));
#else
    using Float2 = float __attribute__((vector_size(8)));
    return __builtin_convertvector(__builtin_convertvector(sum + weight * byte, Float2), Double2);
#endif
}

// Both passes sum runs of kLanes independent lanes, one run per
// contributor, which the compiler keeps in vector registers.
constexpr int kLanes = 24;
constexpr int kPairs = kLanes / 2;

// The sums of one list: entry k adds the run of kLanes doubles at run(k)
// (16-byte aligned) times weight[k].
template <class Run>
inline void SumLanes(Run run, const double* weight, int count, Double2 (&sum)[kPairs]) {
    for (Double2& s : sum) s = Double2{0.0, 0.0};
    for (int k = 0; k < count; ++k) {
        const Double2 w = {weight[k], weight[k]};
        const auto* in = reinterpret_cast<const Double2*>(run(k));
        for (int l = 0; l < kPairs; ++l) sum[l] = Accumulate(sum[l], w, in[l]);
    }
}

#if defined(__SSE2__)
// The byte of every lane, ClampTrunc(0, 255, sum), in lane order: lanes
// 0-15 in `low`, 16-23 in the first half of `high`. max, min and truncation
// give ClampTrunc's bytes: a sum is never NaN.
inline void PackLanes(const Double2 (&sum)[kPairs], __m128i& low, __m128i& high) {
    const __m128d zero = _mm_setzero_pd(), most = _mm_set1_pd(255.0);
    __m128i quad[kPairs / 2];
    for (int l = 0; l < kPairs; l += 2) {
        const __m128i a = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum[l], zero), most));
        const __m128i b = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum[l + 1], zero), most));
        quad[l / 2] = _mm_unpacklo_epi64(a, b);
    }
    const __m128i w2 = _mm_packs_epi32(quad[4], quad[5]);
    low = _mm_packus_epi16(_mm_packs_epi32(quad[0], quad[1]), _mm_packs_epi32(quad[2], quad[3]));
    high = _mm_packus_epi16(w2, w2);
}
#endif

// The byte of every lane, ClampTrunc(0, 255, sum), in lane order.
inline void LaneBytes(const Double2 (&sum)[kPairs], std::uint8_t (&out)[kLanes]) {
#if defined(__SSE2__)
    __m128i low, high;
    PackLanes(sum, low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), high);
#else
    for (int l = 0; l < kLanes; ++l) out[l] = static_cast<std::uint8_t>(ClampTrunc(0, 255, sum[l / 2][l % 2]));
#endif
}

#if defined(__SSE2__)
// The eight bytes of `v` from byte `at` (0 or 8) as doubles at out[0..7].
inline void WidenEight(__m128i v, int at, double* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = at == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
    const __m128i lo = _mm_unpacklo_epi16(words, zero), hi = _mm_unpackhi_epi16(words, zero);
    _mm_store_pd(out, _mm_cvtepi32_pd(lo));
    _mm_store_pd(out + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(lo, 0xEE)));
    _mm_store_pd(out + 4, _mm_cvtepi32_pd(hi));
    _mm_store_pd(out + 6, _mm_cvtepi32_pd(_mm_shuffle_epi32(hi, 0xEE)));
}
#endif

// bytes[0 .. n) as doubles at out[0 .. n) (16-byte aligned).
void Widen(const std::uint8_t* bytes, int n, double* out) {
    int b = 0;
#if defined(__SSE2__)
    for (; b + 16 <= n; b += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + b));
        WidenEight(v, 0, out + b);
        WidenEight(v, 8, out + b + 8);
    }
#endif
    for (; b < n; ++b) out[b] = bytes[b];
}

// The horizontal pass takes source rows in blocks of kRowBlock, turned into
// columns of bytes: byte b of every row of the block, as doubles, at
// out[kRowBlock b ..]. A source pixel is then kLanes consecutive doubles
// (each row's blue, then green, then red).
constexpr int kRowBlock = 8;
static_assert(kLanes == 3 * kRowBlock);

void ToColumns(const std::uint8_t* const (&rows)[kRowBlock], int n, double* out) {
    int b = 0;
#if defined(__SSE2__)
    // An 8 x 16 transpose of bytes in three rounds of interleaving.
    for (; b + 16 <= n; b += 16) {
        __m128i a[8], t[8], u[8];
        for (int r = 0; r < 8; ++r) a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + b));
        for (int r = 0; r < 8; r += 2) {
            t[r] = _mm_unpacklo_epi8(a[r], a[r + 1]);
            t[r + 1] = _mm_unpackhi_epi8(a[r], a[r + 1]);
        }
        // u[0..3]: rows 0-3 of bytes 0-3, 4-7, 8-11, 12-15; u[4..7]: rows 4-7.
        for (int h = 0; h < 2; ++h) {
            u[4 * h] = _mm_unpacklo_epi16(t[4 * h], t[4 * h + 2]);
            u[4 * h + 1] = _mm_unpackhi_epi16(t[4 * h], t[4 * h + 2]);
            u[4 * h + 2] = _mm_unpacklo_epi16(t[4 * h + 1], t[4 * h + 3]);
            u[4 * h + 3] = _mm_unpackhi_epi16(t[4 * h + 1], t[4 * h + 3]);
        }
        // Each interleaving of rows 0-3 with rows 4-7 holds two whole bytes' columns.
        double* o = out + static_cast<std::size_t>(kRowBlock) * static_cast<std::size_t>(b);
        for (int q = 0; q < 4; ++q) {
            const __m128i lo = _mm_unpacklo_epi32(u[q], u[q + 4]), hi = _mm_unpackhi_epi32(u[q], u[q + 4]);
            WidenEight(lo, 0, o + 32 * q);
            WidenEight(lo, 8, o + 32 * q + 8);
            WidenEight(hi, 0, o + 32 * q + 16);
            WidenEight(hi, 8, o + 32 * q + 24);
        }
    }
#endif
    for (; b < n; ++b)
        for (int r = 0; r < kRowBlock; ++r)
            out[static_cast<std::size_t>(kRowBlock) * static_cast<std::size_t>(b) + static_cast<std::size_t>(r)] =
                rows[r][b];
}

// Work rows: the horizontal pass's bytes, every one written before it is read.
struct Rows {
    int width = 0;
    std::unique_ptr<std::uint8_t[]> bytes;

    Rows(int w, int h)
        : width(w), bytes(new std::uint8_t[3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]) {}
    std::uint8_t* row(int y) { return bytes.get() + 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return const_cast<Rows*>(this)->row(y); }
};

// Writes the sums of one target column of a block (lane 8 c + r: channel c
// of row r) to the first `rows` of `out`, pixel by pixel. Four bytes go at
// once, the fourth overwritten by the next column, except on the last.
inline void WriteColumn(const Double2 (&sum)[kPairs], std::uint8_t* const (&out)[kRowBlock], int rows, bool last) {
    std::uint8_t pixel[kRowBlock][4];
#if defined(__SSE2__)
    __m128i low, high;
    PackLanes(sum, low, high);
    const __m128i blueGreen = _mm_unpacklo_epi8(low, _mm_srli_si128(low, 8));
    const __m128i red = _mm_unpacklo_epi8(high, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel[0]), _mm_unpacklo_epi16(blueGreen, red));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel[4]), _mm_unpackhi_epi16(blueGreen, red));
#else
    std::uint8_t bytes[kLanes];
    LaneBytes(sum, bytes);
    for (int r = 0; r < kRowBlock; ++r)
        for (int c = 0; c < 3; ++c) pixel[r][c] = bytes[kRowBlock * c + r];
#endif
    if (last)
        for (int r = 0; r < rows; ++r) std::memcpy(out[r], pixel[r], 3);
    else
        for (int r = 0; r < rows; ++r) std::memcpy(out[r], pixel[r], 4);
}

// Target columns taken together in the horizontal pass: their lists reach
// the source pixels first .. last, few enough for the block's columns of
// bytes to stay in the cache.
struct Segment {
    int from, to, first, last;
};
constexpr int kSegmentPixels = 512;

std::vector<Segment> Segments(const PackedLists& lists, int W) {
    std::vector<Segment> out;
    for (int i = 0; i < W; ++i) {
        if (lists.begin(i) == lists.end(i)) {  // reaches no pixel
            if (out.empty())
                out.push_back({i, i + 1, 0, 0});
            else
                out.back().to = i + 1;
            continue;
        }
        const auto [lo, hi] =
            std::minmax_element(lists.pixel.begin() + lists.begin(i), lists.pixel.begin() + lists.end(i));
        if (!out.empty() && std::max(out.back().last, *hi) - std::min(out.back().first, *lo) < kSegmentPixels) {
            Segment& s = out.back();
            s = {s.from, i + 1, std::min(s.first, *lo), std::max(s.last, *hi)};
        } else {
            out.push_back({i, i + 1, *lo, *hi});
        }
    }
    return out;
}

void HorizontalPass(const Bitmap& src, Rows& work, const PackedLists& lists, const ProgressFn& progress) {
    const int h = src.height(), W = work.width;
    const std::vector<Segment> segments = Segments(lists, W);
    int most = 1;
    for (const Segment& s : segments) most = std::max(most, s.last - s.first + 1);
    std::vector<Pair> columns(static_cast<std::size_t>(most) * kLanes / 2);
    const auto* base = reinterpret_cast<const double*>(columns.data());
    Double2 sum[kPairs];
    for (int y0 = 0; y0 < h; y0 += kRowBlock) {
        const int rows = std::min(kRowBlock, h - y0);
        if (progress)
            for (int y = y0; y < y0 + rows; ++y) progress(0, 100, Percent(y, h));
        // Rows past the picture's end repeat its last row; their sums are dropped.
        const std::uint8_t* in[kRowBlock];
        for (const Segment& s : segments) {
            for (int r = 0; r < kRowBlock; ++r)
                in[r] = src.row(y0 + std::min(r, rows - 1)) + 3 * static_cast<std::size_t>(s.first);
            ToColumns(in, 3 * (s.last - s.first + 1), reinterpret_cast<double*>(columns.data()));
            for (int i = s.from; i < s.to; ++i) {
                const int k = lists.begin(i);
                const int* pixel = lists.pixel.data() + k;
                SumLanes(
                    [&](int e) {
                        return base + static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(pixel[e] - s.first);
                    },
                    lists.weight.data() + k, lists.end(i) - k, sum);
                std::uint8_t* out[kRowBlock];
                for (int r = 0; r < rows; ++r) out[r] = work.row(y0 + r) + 3 * static_cast<std::size_t>(i);
                WriteColumn(sum, out, rows, i == W - 1);
            }
        }
    }
}

// The vertical pass reads work rows as doubles from a ring of `span` rows
// (work row p in slot p mod span, so every row of one list has a slot of
// its own), over blocks of columns small enough for the ring to stay in the
// cache; each work row is widened about once per block.
constexpr std::size_t kRingBytes = std::size_t{1} << 19;

void VerticalPass(const Rows& work, Bitmap& target, const PackedLists& lists, const ProgressFn& progress) {
    const int W = work.width, H = target.height(), n = 3 * W, span = lists.span;
    const auto blockLanes = [&] {
        const std::size_t fit = kRingBytes / (sizeof(double) * static_cast<std::size_t>(span));
        const int most = (n + kLanes - 1) / kLanes * kLanes;
        return std::min(most, std::max(kLanes, static_cast<int>(fit) / kLanes * kLanes));
    }();
    std::vector<Pair> ring(static_cast<std::size_t>(span) * static_cast<std::size_t>(blockLanes) / 2);
    std::vector<int> held(static_cast<std::size_t>(span));
    std::vector<const double*> from;
    Double2 sum[kPairs];
    std::uint8_t bytes[kLanes];
    for (int x0 = 0; x0 < n; x0 += blockLanes) {
        const int lanes = std::min(blockLanes, n - x0), padded = (lanes + kLanes - 1) / kLanes * kLanes;
        if (progress)
            for (int x = x0 / 3; x < (x0 + lanes) / 3; ++x) progress(0, 100, Percent(x, W));
        std::fill(held.begin(), held.end(), -1);
        for (int j = 0; j < H; ++j) {
            const int k0 = lists.begin(j), count = lists.end(j) - k0;
            from.resize(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) {
                const int p = lists.pixel[static_cast<std::size_t>(k0 + k)], slot = p % span;
                double* row = reinterpret_cast<double*>(ring.data()) +
                              static_cast<std::size_t>(slot) * static_cast<std::size_t>(blockLanes);
                if (held[static_cast<std::size_t>(slot)] != p) {
                    Widen(work.row(p) + x0, lanes, row);
                    std::fill(row + lanes, row + padded, 0.0);
                    held[static_cast<std::size_t>(slot)] = p;
                }
                from[static_cast<std::size_t>(k)] = row;
            }
            std::uint8_t* out = target.row(j) + x0;
            for (int c = 0; c < lanes; c += kLanes) {
                SumLanes([&](int e) { return from[static_cast<std::size_t>(e)] + c; }, lists.weight.data() + k0, count,
                         sum);
                LaneBytes(sum, bytes);
                std::memcpy(out + c, bytes, static_cast<std::size_t>(std::min(kLanes, lanes - c)));
            }
        }
    }
}

}  // namespace

float SplineFilter(float value) {
    const double x = std::fabs(static_cast<double>(value));
    if (x < 1.0) return Stored(0.5 * x * x * x - x * x + 2.0 / 3.0);
    if (x < 2.0) {
        const double t = 2.0 - x;
        return Stored(t * t * t / 6.0);
    }
    return 0.0f;
}

float BellFilter(float value) {
    const double x = std::fabs(static_cast<double>(value));
    if (x < 0.5) return Stored(0.75 - x * x);
    if (x < 1.5) {
        const double t = x - 1.5;
        return Stored(0.5 * (t * t));
    }
    return 0.0f;
}

float TriangleFilter(float value) {
    const double x = std::fabs(static_cast<double>(value));
    return x < 1.0 ? Stored(1.0 - x) : 0.0f;
}

float BoxFilter(float value) { return value > -0.5f && value <= 0.5f ? 1.0f : 0.0f; }

float HermiteFilter(float value) {
    const double x = std::fabs(static_cast<double>(value));
    return x < 1.0 ? Stored((2.0 * x - 3.0) * x * x + 1.0) : 0.0f;
}

float Lanczos3Filter(float value) {
    const double x = static_cast<double>(value);
    return std::fabs(x) < 3.0 ? Stored(Sinc(x) * Sinc(x / 3.0)) : 0.0f;
}

float MitchellFilter(float value) {
    const double x = std::fabs(static_cast<double>(value));
    const double x2 = x * x, x3 = x2 * x;
    if (x < 1.0) return Stored((7.0 * x3 - 12.0 * x2 + 16.0 / 3.0) / 6.0);
    if (x < 2.0) return Stored((-(7.0 / 3.0) * x3 + 12.0 * x2 - 20.0 * x + 32.0 / 3.0) / 6.0);
    return 0.0f;
}

const std::array<NamedKernel, 7>& ResampleKernels() {
    static const std::array<NamedKernel, 7> kernels = {{
        {"SplineFilter", SplineFilter},
        {"BellFilter", BellFilter},
        {"TriangleFilter", TriangleFilter},
        {"BoxFilter", BoxFilter},
        {"HermiteFilter", HermiteFilter},
        {"Lanczos3Filter", Lanczos3Filter},
        {"MitchellFilter", MitchellFilter},
    }};
    return kernels;
}

ResampleKernel FindKernel(std::string_view name) {
    for (const NamedKernel& k : ResampleKernels())
        if (name == k.name) return k.kernel;
    return nullptr;
}

std::vector<std::vector<Contributor>> ResampleContributors(int srcLen, int dstLen, ResampleKernel kernel, float support,
                                                           const ProgressFn& progress) {
    if (!kernel) throw std::invalid_argument("ResampleContributors: no kernel");
    std::vector<std::vector<Contributor>> lists(static_cast<std::size_t>(std::max(dstLen, 0)));
    if (srcLen < 1 || dstLen < 1) return lists;
    EachContributor(srcLen, dstLen, kernel, support, progress, [&lists](int i, int p, float w) {
        lists[static_cast<std::size_t>(i)].push_back({p, w});
    });
    return lists;
}

void ResampleBitmap(Bitmap& source, Bitmap& target, int width, int height, ResampleKernel kernel, float support,
                    const ProgressFn& progress) {
    if (!kernel) throw std::invalid_argument("ResampleBitmap: no kernel");
    // The target is remade below: a source that is the target is read from a copy.
    const SourceSnapshot view(source, &target);
    const Bitmap& src = view.get();
    target.reset(std::max(width, 0), std::max(height, 0));
    if (src.empty() || width < 1 || height < 1) return;
    source.setFormat(graphics::PixelFormat::Bit24);
    target.setFormat(graphics::PixelFormat::Bit24);
    Rows work(width, src.height());

    const PackedLists columns(src.width(), width, kernel, support, progress);
    HorizontalPass(src, work, columns, progress);
    const PackedLists rows(src.height(), height, kernel, support, progress);
    VerticalPass(work, target, rows, progress);
}

}  // namespace orvo::album
