// The resampler against hand-computed tables: the kernels at their knots,
// the contributor lists with their mirroring, same-size copies and blurs,
// nearest-pixel enlargement, worked Mitchell sums, the float shortfall of a
// flat grey, the smallest pictures through every kernel, and random sizes
// against the resampler as it was before its passes were rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "album/imaging/colour_models.h"
#include "album/imaging/effects_test_support.h"
#include "album/imaging/resample.h"
#include "platform/base/graphics/picture_sample_test_support.h"

namespace orvo::album {
namespace {

using effects_test::Picture;
using effects_test::Pixels;
using effects_test::Rgb;
using graphics::Bitmap;

// One grey row of bytes as a w x 1 picture, and back.
Bitmap GreyRow(const std::vector<int>& v) {
    std::vector<Rgb> px;
    for (int b : v) px.push_back({b, b, b});
    return Picture(static_cast<int>(v.size()), 1, px);
}

std::vector<int> Reds(const Bitmap& b) {
    std::vector<int> out;
    for (const Rgb& p : Pixels(b)) out.push_back(p[0]);
    return out;
}

Bitmap Resampled(const Bitmap& src, int w, int h, ResampleKernel k) {
    Bitmap in = src, out;
    ResampleBitmap(in, out, w, h, k, 3.0f);
    return out;
}

TEST(ResampleKernels, ValuesAtTheKnotsAsFloats) {
    struct Row {
        ResampleKernel k;
        const char* name;
        float at0, at05, at1, at15, at2;
    };
    const Row rows[] = {
        {SplineFilter, "Spline", 2.0f / 3.0f, 0.4791666567325592f, 1.0f / 6.0f, 0.02083333395421505f, 0},
        {BellFilter, "Bell", 0.75f, 0.5f, 0.125f, 0, 0},
        {TriangleFilter, "Triangle", 1, 0.5f, 0, 0, 0},
        {HermiteFilter, "Hermite", 1, 0.5f, 0, 0, 0},
        {MitchellFilter, "Mitchell", 8.0f / 9.0f, 0.5347222089767456f, 1.0f / 18.0f, -0.0347222238779068f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.k(0), r.at0);
        EXPECT_EQ(r.k(0.5f), r.at05);
        EXPECT_EQ(r.k(-0.5f), r.at05);
        EXPECT_EQ(r.k(1), r.at1);
        EXPECT_EQ(r.k(-1), r.at1);
        EXPECT_EQ(r.k(1.5f), r.at15);
        EXPECT_EQ(r.k(2), r.at2);
        EXPECT_EQ(r.k(-2), r.at2);
    }
    // Box is 1 on (-0.5, 0.5] only.
    EXPECT_EQ(BoxFilter(0), 1);
    EXPECT_EQ(BoxFilter(0.5f), 1);
    EXPECT_EQ(BoxFilter(-0.5f), 0);
    EXPECT_EQ(BoxFilter(-0.49999997f), 1);
    EXPECT_EQ(BoxFilter(1), 0);
    // Lanczos3: sinc(0.5) sinc(1/6) and sinc(1.5) sinc(0.5); at whole
    // offsets sin(pi n) leaves weights near 1e-17, which are kept.
    EXPECT_EQ(Lanczos3Filter(0), 1);
    EXPECT_EQ(Lanczos3Filter(0.5f), 0.6079270839691162f);
    EXPECT_EQ(Lanczos3Filter(-1.5f), -0.13509491086006165f);
    for (float x : {1.0f, -1.0f, 2.0f, -2.0f}) {
        EXPECT_NE(Lanczos3Filter(x), 0) << x;
        EXPECT_LT(std::fabs(Lanczos3Filter(x)), 1e-16f) << x;
    }
    EXPECT_EQ(Lanczos3Filter(3), 0);
    EXPECT_EQ(FindKernel("Lanczos3Filter"), Lanczos3Filter);
    EXPECT_EQ(FindKernel("mitchellfilter"), nullptr);
    ASSERT_EQ(ResampleKernels().size(), 7u);
    EXPECT_STREQ(ResampleKernels()[6].name, "MitchellFilter");
}

// Worked lists: Mitchell 4 -> 3 (xscale 2/3: width 4.5, the argument and
// weight divided by 1.5) and 2 -> 5 (xscale 4), mirrored once at the edges.
TEST(ResampleContributors, MitchellListsMirrorAtTheEdges) {
    using C = std::vector<Contributor>;
    const auto lists43 = ResampleContributors(4, 3, MitchellFilter, 3.0f);
    const float a = -0.02194787561893463f, b = 0.23045265674591064f, c = 0.5925925970077515f;
    const float d = -0.015089165419340134f, e = 0.03703703731298447f, f = 0.47325101494789124f;
    const std::vector<C> want43 = {
        {{2, a}, {1, b}, {0, c}, {1, b}, {2, a}},
        {{1, d}, {0, e}, {1, f}, {2, f}, {3, e}, {3, d}},
        {{1, a}, {2, b}, {3, c}, {3, b}, {2, a}},
    };
    const auto lists25 = ResampleContributors(2, 5, MitchellFilter, 3.0f);
    const float g = 1.0f / 18.0f, h = 8.0f / 9.0f, m = -0.0234375f, n = 0.7821180820465088f, o = 0.2560763955116272f,
                p = -0.0147569440305233f, q = -0.0347222238779068f, r = 0.5347222089767456f;
    const std::vector<C> want25 = {
        {{1, g}, {0, h}, {1, g}},         {{1, m}, {0, n}, {1, o}, {1, p}}, {{1, q}, {0, r}, {1, r}, {1, q}},
        {{1, p}, {0, o}, {1, n}, {1, m}}, {{0, g}, {1, h}, {1, g}},
    };
    for (auto [got, want] : {std::pair{&lists43, &want43}, {&lists25, &want25}}) {
        ASSERT_EQ(got->size(), want->size());
        for (std::size_t t = 0; t < got->size(); ++t) {
            ASSERT_EQ((*got)[t].size(), (*want)[t].size()) << t;
            for (std::size_t k = 0; k < (*got)[t].size(); ++k) {
                EXPECT_EQ((*got)[t][k].pixel, (*want)[t][k].pixel) << t << "," << k;
                EXPECT_EQ((*got)[t][k].weight, (*want)[t][k].weight) << t << "," << k;
            }
        }
    }
    // On one row the vertical list is that row three times (1/18, 8/9,
    // 1/18), which keeps these bytes. Row [0, 90, 180, 255] to 3:
    //   2 (90 b + 180 a) = 33.58; 345 d + 270 f + 255 e = 132.02;
    //   270 a + 435 b + 255 c = 245.43.
    EXPECT_EQ(Reds(Resampled(GreyRow({0, 90, 180, 255}), 3, 1, MitchellFilter)), (std::vector<int>{33, 132, 245}));
    // [40, 200] to 5: 400 g + 40 h = 57.78; 200 (m + o + p) + 40 n = 74.86;
    //   400 q + 240 r = 114.44; 200 (p + n + m) + 40 o = 159.03;
    //   240 g + 200 h = 191.11.
    EXPECT_EQ(Reds(Resampled(GreyRow({40, 200}), 5, 1, MitchellFilter)), (std::vector<int>{57, 74, 114, 159, 191}));
}

// A source one pixel wide to three: xscale = 3 / 1, and every contributor of
// every column is the one pixel (index 1 mirrors to 0 and is held there).
TEST(ResampleContributors, OnePixelToThreeTakesTheOnePixel) {
    for (const auto& list : ResampleContributors(1, 3, TriangleFilter, 3.0f)) {
        ASSERT_FALSE(list.empty());
        for (const Contributor& c : list) EXPECT_EQ(c.pixel, 0);
    }
    EXPECT_EQ(Pixels(Resampled(Picture(1, 1, {{10, 150, 250}}), 3, 1, TriangleFilter)),
              (std::vector<Rgb>{{10, 150, 250}, {10, 150, 250}, {10, 150, 250}}));
}

// Enlarging with Box keeps one contributor of weight 1 per target pixel:
// 2 -> 5 has centres 0, 0.25, 0.5, 0.75, 1 and takes a, a, a, b, b.
TEST(ResampleBitmap, BoxEnlargementIsTheNearestPixel) {
    for (const auto& list : ResampleContributors(7, 23, BoxFilter, 3.0f)) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].weight, 1.0f);
    }
    EXPECT_EQ(Reds(Resampled(GreyRow({40, 200}), 5, 1, BoxFilter)), (std::vector<int>{40, 40, 40, 200, 200}));
    const Bitmap src = graphics::testutil::CameraLike(3, 2, 4, 60);
    const Bitmap big = Resampled(src, 7, 5, BoxFilter);
    // Columns 0 0 1 1 1 2 2 (centres i / 3), rows 0 0 0 1 1 (centres j / 4).
    const int col[7] = {0, 0, 1, 1, 1, 2, 2}, row[5] = {0, 0, 0, 1, 1};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(effects_test::PixelAt(big, x, y), effects_test::PixelAt(src, col[x], row[y])) << x << "," << y;
}

TEST(ResampleBitmap, AtTheSameSizeTriangleBoxHermiteAndLanczos3ReturnThePicture) {
    const Bitmap src = graphics::testutil::CameraLike(9, 7, 2, 120);
    for (ResampleKernel k : {TriangleFilter, BoxFilter, HermiteFilter, Lanczos3Filter})
        EXPECT_EQ(Resampled(src, 9, 7, k), src);
    // Black and white too: Lanczos3's tiny weights fall below 0 and above
    // 255 only by 1e-15, which the clamp and the float sums swallow.
    const Bitmap bw = Picture(3, 2, {{0, 255, 0}, {255, 0, 255}, {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}});
    EXPECT_EQ(Resampled(bw, 3, 2, Lanczos3Filter), bw);
}

// One white pixel on black at the same size: Spline spreads it by 1/6,
// 2/3, 1/6 in each pass (255 -> 42, 170, 42 across; 170 -> 28, 113, 28 and
// 42 -> 7, 28, 7 down), Mitchell by 1/18, 8/9, 1/18 (255 -> 14, 226;
// 226 -> 12, 200; 14 -> 0, 12).
TEST(ResampleBitmap, SplineAndMitchellBlurAtTheSameSize) {
    std::vector<Rgb> dot(25, Rgb{0, 0, 0});
    dot[12] = {255, 255, 255};
    const Bitmap src = Picture(5, 5, dot);
    const std::vector<int> spline = {0, 0, 0, 0, 0, 0, 7, 28, 7, 0, 0, 28, 113, 28, 0, 0, 7, 28, 7, 0, 0, 0, 0, 0, 0};
    const std::vector<int> mitchell = {0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 12, 200, 12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Reds(Resampled(src, 5, 5, SplineFilter)), spline);
    EXPECT_EQ(Reds(Resampled(src, 5, 5, MitchellFilter)), mitchell);
}

// 8 -> 3 with Spline: the middle column's fourteen weights sum to
// 0.99986 in float, so a flat 100 gives 99.986 there and truncates to 99.
TEST(ResampleBitmap, AFlatGreyLosesOneWhereTheFloatSumFallsShort) {
    EXPECT_EQ(Reds(Resampled(GreyRow(std::vector<int>(8, 100)), 3, 1, SplineFilter)), (std::vector<int>{100, 99, 100}));
}

// Target width 1: xscale = 1 / w (not 0 / (w - 1)). With Triangle from 4
// pixels the window is 12 wide and the weights are (1 - |j| / 4) / 4 for
// j = -3..3, mirrored: (4 p0 + 6 p1 + 4 p2 + 2 p3) / 16, exact in float.
TEST(ResampleBitmap, WidthOneTakesTheWholeRowByTheWidthRule) {
    EXPECT_EQ(Reds(Resampled(GreyRow({16, 32, 48, 64}), 1, 1, TriangleFilter)), (std::vector<int>{36}));
}

// The straight reading of the two passes over the lists, for the smallest
// pictures where every mirror and clamp comes into play.
Bitmap Plain(const Bitmap& src, int W, int H, ResampleKernel k) {
    const auto cols = ResampleContributors(src.width(), W, k, 3.0f),
               rows = ResampleContributors(src.height(), H, k, 3.0f);
    Bitmap work(W, src.height()), out(W, H);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                float s = 0;
                for (const Contributor& t : cols[static_cast<std::size_t>(x)])
                    s = static_cast<float>(static_cast<double>(s) +
                                           static_cast<double>(t.weight) * src.row(y)[3 * t.pixel + c]);
                work.row(y)[3 * x + c] = static_cast<std::uint8_t>(ClampTrunc(0, 255, s));
            }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                float s = 0;
                for (const Contributor& t : rows[static_cast<std::size_t>(y)])
                    s = static_cast<float>(static_cast<double>(s) +
                                           static_cast<double>(t.weight) * work.row(t.pixel)[3 * x + c]);
                out.row(y)[3 * x + c] = static_cast<std::uint8_t>(ClampTrunc(0, 255, s));
            }
    return out;
}

TEST(ResampleBitmap, SmallestPicturesThroughEveryKernel) {
    for (const NamedKernel& k : ResampleKernels()) {
        SCOPED_TRACE(k.name);
        for (int w : {1, 2, 3})
            for (int h : {1, 2})
                for (int W : {1, 2, 3, 5, 9})
                    for (int H : {1, 2, 7}) {
                        const Bitmap src =
                            graphics::testutil::CameraLike(w, h, static_cast<std::uint32_t>(w * 7 + h), 90);
                        const Bitmap out = Resampled(src, W, H, k.kernel);
                        ASSERT_EQ(out.width(), W);
                        ASSERT_EQ(out.height(), H);
                        EXPECT_EQ(out, Plain(src, W, H, k.kernel)) << w << "x" << h << " -> " << W << "x" << H;
                    }
        // Wide pictures to a width of 1 and tall ones to a height of 1.
        const Bitmap wide = graphics::testutil::CameraLike(33, 6, 3, 90),
                     tall = graphics::testutil::CameraLike(5, 40, 4, 90);
        EXPECT_EQ(Resampled(wide, 1, 2, k.kernel), Plain(wide, 1, 2, k.kernel));
        EXPECT_EQ(Resampled(tall, 3, 1, k.kernel), Plain(tall, 3, 1, k.kernel));
    }
}

// The passes work on blocks of rows and columns; a picture larger than a
// block in both ways, reduced and enlarged, still equals the plain reading.
TEST(ResampleBitmap, BlockedPassesEqualThePlainReading) {
    const Bitmap src = graphics::testutil::CameraLike(301, 23, 6, 40);
    for (ResampleKernel k : {Lanczos3Filter, MitchellFilter}) {
        EXPECT_EQ(Resampled(src, 123, 9, k), Plain(src, 123, 9, k));
        EXPECT_EQ(Resampled(src, 530, 31, k), Plain(src, 530, 31, k));
    }
}

// The resampler as it was before its passes were rebuilt for speed, kept
// only as the reference every byte (and every progress call) must equal.
namespace before {

float Stored(double v) { return static_cast<float>(v); }

int Percent(int index, int count) { return static_cast<int>(std::nearbyint(100.0 * index / count)); }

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

std::vector<std::vector<Contributor>> Contributors(int srcLen, int dstLen, ResampleKernel kernel, float support,
                                                   const ProgressFn& progress) {
    std::vector<std::vector<Contributor>> lists(static_cast<std::size_t>(std::max(dstLen, 0)));
    if (srcLen < 1 || dstLen < 1) return lists;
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
        std::vector<Contributor>& list = lists[static_cast<std::size_t>(i)];
        for (int j = left; j <= right; ++j) {
            const float arg = Stored((static_cast<double>(centre) - j) / fscale);
            const float weight = Stored(static_cast<double>(kernel(arg)) / fscale);
            if (weight != 0.0f) list.push_back({MirrorIndex(j, srcLen), weight});
        }
    }
    return lists;
}

struct PackedLists {
    std::vector<int> first;
    std::vector<int> pixel;
    std::vector<double> weight;

    explicit PackedLists(const std::vector<std::vector<Contributor>>& lists) {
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

inline double Accumulate(double sum, double weight, double byte) { return static_cast<float>(sum + weight * byte); }

inline std::uint8_t ToByte(double sum) { return static_cast<std::uint8_t>(ClampTrunc(0, 255, sum)); }

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

inline Double2 Accumulate(Double2 sum, Double2 weight, Double2 byte) {
    return __builtin_convertvector(__builtin_convertvector(sum + weight * byte, Float2), Double2);
}

constexpr int kRowBlock = 8;
constexpr int kLanes = 3 * kRowBlock;
constexpr int kPairs = kLanes / 2;

void HorizontalBlock(const Bitmap& src, Bitmap& work, int y0, int rows, const PackedLists& lists,
                     std::vector<Double2>& columns) {
    const int w = src.width(), W = work.width();
    for (int r = 0; r < kRowBlock; ++r) {
        const std::uint8_t* in = src.row(y0 + std::min(r, rows - 1));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int lane = 3 * r + c;
                columns[static_cast<std::size_t>(x) * kPairs + static_cast<std::size_t>(lane / 2)][lane % 2] =
                    in[3 * x + c];
            }
    }
    for (int i = 0; i < W; ++i) {
        Double2 sum[kPairs] = {};
        for (int k = lists.begin(i); k < lists.end(i); ++k) {
            const double w = lists.weight[static_cast<std::size_t>(k)];
            const Double2 weight = {w, w};
            const Double2* col =
                columns.data() + static_cast<std::size_t>(lists.pixel[static_cast<std::size_t>(k)]) * kPairs;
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

Bitmap Resampled(const Bitmap& src, int width, int height, ResampleKernel kernel, float support,
                 const ProgressFn& progress = {}) {
    Bitmap target(std::max(width, 0), std::max(height, 0));
    if (src.empty() || width < 1 || height < 1) return target;
    Bitmap work(width, src.height());
    const PackedLists columns(Contributors(src.width(), width, kernel, support, progress));
    HorizontalPass(src, work, columns, progress);
    const PackedLists rows(Contributors(src.height(), height, kernel, support, progress));
    VerticalPass(work, target, rows, progress);
    return target;
}

}  // namespace before

// Random sizes (odd ones, single pixels, sizes past the passes' blocks of
// rows and columns), every kernel, the dialog's support and others: every
// byte as before.
TEST(ResampleBitmap, EveryByteAsBeforeOnRandomSizes) {
    std::mt19937 random(20261216);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const float supports[] = {3.0f, 3.0f, 0.5f, 1.0f, 2.0f, 4.5f};
    for (int round = 0; round < 24; ++round) {
        const int w = round < 4 ? round + 1 : pick(1, 90), h = round < 4 ? 4 - round : pick(1, 40);
        // Noise up to the full range, so sums leave 0 to 255 under the kernels' negative lobes.
        const Bitmap src = graphics::testutil::CameraLike(w, h, static_cast<std::uint32_t>(round), pick(0, 255));
        for (const NamedKernel& k : ResampleKernels()) {
            const int W = pick(1, 2 * w + 3), H = pick(1, 2 * h + 3);
            const float support = supports[pick(0, 5)];
            Bitmap in = src, out;
            ResampleBitmap(in, out, W, H, k.kernel, support);
            ASSERT_EQ(out, before::Resampled(src, W, H, k.kernel, support))
                << k.name << " " << w << "x" << h << " -> " << W << "x" << H << " support " << support;
        }
    }
}

// Strong reductions give lists that reach far (the vertical pass then
// works on narrow blocks of columns, the horizontal pass on one list at a
// time), wide pictures many blocks of rows and of columns: the same bytes
// and the same progress calls as before.
TEST(ResampleBitmap, FarReachingListsAndTheProgressCallsAsBefore) {
    struct Case {
        int w, h, W, H;
    };
    for (const Case& c : {Case{150, 401, 149, 2}, Case{333, 9, 7, 30}, Case{61, 257, 200, 1}, Case{1301, 9, 301, 5},
                          Case{700, 3, 2, 2}, Case{530, 2, 1201, 3}}) {
        const Bitmap src = graphics::testutil::CameraLike(c.w, c.h, 7, 200);
        for (ResampleKernel k : {MitchellFilter, BoxFilter}) {
            std::vector<int> got, want;
            Bitmap in = src, out;
            ResampleBitmap(in, out, c.W, c.H, k, 3.0f,
                           [&](int lo, int hi, int p) { got.push_back(lo * 100000 + hi * 1000 + p); });
            const Bitmap ref = before::Resampled(
                src, c.W, c.H, k, 3.0f, [&](int lo, int hi, int p) { want.push_back(lo * 100000 + hi * 1000 + p); });
            EXPECT_EQ(out, ref) << c.w << "x" << c.h << " -> " << c.W << "x" << c.H;
            EXPECT_EQ(got, want) << c.w << "x" << c.h << " -> " << c.W << "x" << c.H;
        }
    }
}

TEST(ResampleBitmap, EmptySourcesSizesBelowOneAndOneBitmapAsBoth) {
    Bitmap empty, out(3, 3);
    ResampleBitmap(empty, out, 4, 2, BoxFilter, 3.0f);
    EXPECT_EQ(out.width(), 4);
    EXPECT_EQ(out.height(), 2);
    Bitmap src = graphics::testutil::CameraLike(6, 4);
    ResampleBitmap(src, out, 0, 5, BoxFilter, 3.0f);
    EXPECT_TRUE(out.empty());
    ResampleBitmap(src, out, -3, -1, BoxFilter, 3.0f);
    EXPECT_TRUE(out.empty());
    const Bitmap want = Plain(src, 11, 3, SplineFilter);
    src.setFormat(graphics::PixelFormat::Bit8);
    ResampleBitmap(src, src, 11, 3, SplineFilter, 3.0f);
    EXPECT_EQ(src, want);
    EXPECT_EQ(src.format(), graphics::PixelFormat::Bit24);
    EXPECT_THROW(ResampleBitmap(src, out, 2, 2, nullptr, 3.0f), std::invalid_argument);
}

}  // namespace
}  // namespace orvo::album
