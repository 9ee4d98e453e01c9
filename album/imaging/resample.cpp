#include "album/imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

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
    if (j < 0) j = -j;
    else if (j >= length) j = 2 * length - j - 1;
    return std::clamp(j, 0, length - 1);
}

float ScaleOf(int srcLen, int dstLen) {
    if (srcLen == 1 || dstLen == 1) return Stored(static_cast<double>(dstLen) / srcLen);
    return Stored(static_cast<double>(dstLen - 1) / (srcLen - 1));
}

// The lists of one dimension packed for the passes: list t holds the
// entries first[t] .. first[t + 1] - 1. Weights are kept as doubles (each
// one a float's exact value), ready for the products.
struct PackedLists {
    std::vector<int> first;
    std::vector<int> pixel;
    std::vector<double> weight;

    explicit PackedLists(const std::vector<std::vector<Contributor>>& lists) {
        first.reserve(lists.size() + 1);
        first.push_back(0);
        for (const auto& list : lists) {
            for (const Contributor& c : list) {
                pixel.push_back(c.pixel);
                weight.push_back(c.weight);
            }
            first.push_back(static_cast<int>(pixel.size()));
        }
    }
    int begin(int t) const { return first[static_cast<std::size_t>(t)]; }
    int end(int t) const { return first[static_cast<std::size_t>(t) + 1]; }
};

// One step of a sum: the product (exact: a float times a byte) and the
// addition in double, the result stored as a float. `sum` always holds a
// float's value.
inline double Accumulate(double sum, double weight, double byte) {
    return static_cast<float>(sum + weight * byte);
}

inline std::uint8_t ToByte(double sum) { return static_cast<std::uint8_t>(ClampTrunc(0, 255, sum)); }

// Two sums side by side: the same steps on each lane (vector extensions of
// the compiler, so every target gets the same IEEE operations).
using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

inline Double2 Accumulate(Double2 sum, Double2 weight, Double2 byte) {
    return __builtin_convertvector(__builtin_convertvector(sum + weight * byte, Float2), Double2);
}

// The horizontal pass takes source rows in blocks: the block's bytes are
// laid out column by column (kLanes values for one source column: each row's
// blue, green, red), so every contributor adds one run of kLanes
// independent sums, which the compiler keeps in vector registers.
constexpr int kRowBlock = 8;
constexpr int kLanes = 3 * kRowBlock;
constexpr int kPairs = kLanes / 2;

void HorizontalBlock(const Bitmap& src, Bitmap& work, int y0, int rows, const PackedLists& lists,
                     std::vector<Double2>& columns) {
    const int w = src.width(), W = work.width();
    for (int r = 0; r < kRowBlock; ++r) {
        // Rows past the picture's end repeat its last row; their sums are dropped.
        const std::uint8_t* in = src.row(y0 + std::min(r, rows - 1));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int lane = 3 * r + c;
                columns[static_cast<std::size_t>(x) * kPairs + static_cast<std::size_t>(lane / 2)][lane % 2] = in[3 * x + c];
            }
    }
    for (int i = 0; i < W; ++i) {
        Double2 sum[kPairs] = {};
        for (int k = lists.begin(i); k < lists.end(i); ++k) {
            const double w = lists.weight[static_cast<std::size_t>(k)];
            const Double2 weight = {w, w};
            const Double2* col = columns.data() + static_cast<std::size_t>(lists.pixel[static_cast<std::size_t>(k)]) * kPairs;
            for (int l = 0; l < kPairs; ++l) sum[l] = Accumulate(sum[l], weight, col[l]);
        }
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* out = work.row(y0 + r) + 3 * static_cast<std::size_t>(i);
            for (int c = 0; c < 3; ++c) out[c] = ToByte(sum[(3 * r + c) / 2][(3 * r + c) % 2]);
        }
    }
}

void HorizontalPass(const Bitmap& src, Bitmap& work, const PackedLists& lists, const ProgressFn& progress) {
    const int h = src.height();
    std::vector<Double2> columns(static_cast<std::size_t>(src.width()) * kPairs);
    for (int y0 = 0; y0 < h; y0 += kRowBlock) {
        const int rows = std::min(kRowBlock, h - y0);
        if (progress)
            for (int y = y0; y < y0 + rows; ++y) progress(0, 100, Percent(y, h));
        HorizontalBlock(src, work, y0, rows, lists, columns);
    }
}

// Columns of the work bitmap handled together in the vertical pass: one
// run of bytes per contributor row, summed side by side.
constexpr int kColumnBlock = 256;

void VerticalPass(const Bitmap& work, Bitmap& target, const PackedLists& lists, const ProgressFn& progress) {
    const int W = work.width(), H = target.height();
    std::vector<double> sums(3 * static_cast<std::size_t>(kColumnBlock));
    for (int x0 = 0; x0 < W; x0 += kColumnBlock) {
        const int columns = std::min(kColumnBlock, W - x0);
        if (progress)
            for (int x = x0; x < x0 + columns; ++x) progress(0, 100, Percent(x, W));
        const std::size_t n = 3 * static_cast<std::size_t>(columns), offset = 3 * static_cast<std::size_t>(x0);
        double* s = sums.data();
        for (int j = 0; j < H; ++j) {
            std::fill(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
            for (int k = lists.begin(j); k < lists.end(j); ++k) {
                const double weight = lists.weight[static_cast<std::size_t>(k)];
                const std::uint8_t* in = work.row(lists.pixel[static_cast<std::size_t>(k)]) + offset;
                for (std::size_t b = 0; b < n; ++b) s[b] = Accumulate(s[b], weight, in[b]);
            }
            std::uint8_t* out = target.row(j) + offset;
            for (std::size_t b = 0; b < n; ++b) out[b] = ToByte(s[b]);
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

std::vector<std::vector<Contributor>> ResampleContributors(int srcLen, int dstLen, ResampleKernel kernel,
                                                           float support, const ProgressFn& progress) {
    if (!kernel) throw std::invalid_argument("ResampleContributors: no kernel");
    std::vector<std::vector<Contributor>> lists(static_cast<std::size_t>(std::max(dstLen, 0)));
    if (srcLen < 1 || dstLen < 1) return lists;
    const float scale = ScaleOf(srcLen, dstLen);
    float width = support, fscale = 1.0f;
    if (scale < 1.0f) {
        width = Stored(static_cast<double>(support) / scale);
        fscale = Stored(1.0 / scale);
    }
    // Enough for every non-zero weight; a list grows past it only where
    // float rounding lets one more in.
    const auto room = static_cast<std::size_t>(std::max(0.0, std::trunc(2.0 * width + 1.0)));
    for (int i = 0; i < dstLen; ++i) {
        if (progress) progress(0, 100, Percent(i, dstLen));
        const float centre = Stored(static_cast<double>(i) / scale);
        const int left = FloorInt(static_cast<double>(centre) - width), right = CeilInt(static_cast<double>(centre) + width);
        std::vector<Contributor>& list = lists[static_cast<std::size_t>(i)];
        list.reserve(room);
        for (int j = left; j <= right; ++j) {
            const float arg = Stored((static_cast<double>(centre) - j) / fscale);
            const float weight = Stored(static_cast<double>(kernel(arg)) / fscale);
            if (weight != 0.0f) list.push_back({MirrorIndex(j, srcLen), weight});
        }
    }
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
    Bitmap work(width, src.height());

    const PackedLists columns(ResampleContributors(src.width(), width, kernel, support, progress));
    HorizontalPass(src, work, columns, progress);
    const PackedLists rows(ResampleContributors(src.height(), height, kernel, support, progress));
    VerticalPass(work, target, rows, progress);
}

}  // namespace orvo::album
