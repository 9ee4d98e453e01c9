#include "album/imaging/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "album/imaging/colour_models.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using graphics::Color;

struct Turn {
    double s, c;
};

Turn TurnOf(int angle) {
    const double a = -static_cast<double>(angle) * std::numbers::pi / 180.0;
    return {std::sin(a), std::cos(a)};
}

// std::nearbyint in the default rounding mode, without the library call:
// adding 1.5 * 2^52 leaves no fraction bits, so the addition itself rounds
// half to even. Exact for |x| < 2^51; every product here stays below 2^36.
inline double RoundEven(double x) {
    constexpr double kShift = 6755399441055744.0;
    return (x + kShift) - kShift;
}

inline std::int64_t Half(std::int64_t t) { return (t - 1) / 2; }

struct Geometry {
    int width = 0, height = 0, ox = 0, oy = 0;
};

Geometry GeometryOf(int w, int h, Turn t, bool enlarge) {
    if (!enlarge) return {w, h, 0, 0};
    const auto X = [&](double x, double y) {
        return Half(static_cast<std::int64_t>(RoundEven((2 * x + 1) * t.c - (2 * y + 1) * t.s)));
    };
    const auto Y = [&](double x, double y) {
        return Half(static_cast<std::int64_t>(RoundEven((2 * x + 1) * t.s + (2 * y + 1) * t.c)));
    };
    const std::int64_t xs[4] = {X(0, 0), X(w, 0), X(w, h), X(0, h)};
    const std::int64_t ys[4] = {Y(0, 0), Y(w, 0), Y(w, h), Y(0, h)};
    Geometry g;
    g.width = static_cast<int>(*std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4));
    g.height = static_cast<int>(*std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4));
    g.ox = (g.width - w) / 2;
    g.oy = (g.height - h) / 2;
    return g;
}

// What every row needs: the source, the target's size and offsets, the
// centre and the background.
struct Job {
    const Bitmap& src;
    Bitmap& dst;
    Geometry g;
    std::int64_t cx, cy;
    Color bg;
    const ProgressFn& progress;
    const std::uint8_t* srcEnd = src.pixels().data() + src.pixels().size();

    void Progress(int j) const {
        if (progress)
            progress(0, 100, static_cast<int>(std::nearbyint(static_cast<double>(g.height - j) / g.height * 100)));
    }
    void Background(std::uint8_t* out, int from, int to) const {
        for (int i = from; i < to; ++i) {
            out[3 * i] = bg.b;
            out[3 * i + 1] = bg.g;
            out[3 * i + 2] = bg.r;
        }
    }
};

void GeneralTurn(const Job& job, Turn t) {
    const int W = job.g.width, H = job.g.height, w = job.src.width(), h = job.src.height();
    std::vector<double> mc(static_cast<std::size_t>(W)), ms(static_cast<std::size_t>(W));
    for (int i = 0; i < W; ++i) {
        const double m = 2.0 * static_cast<double>(i - job.cx - job.g.ox) + 1;
        mc[static_cast<std::size_t>(i)] = m * t.c;
        ms[static_cast<std::size_t>(i)] = m * t.s;
    }
    for (int j = H - 1; j >= 0; --j) {
        job.Progress(j);
        const double o = 2.0 * static_cast<double>(j - job.cy - job.g.oy) + 1;
        const double os = o * t.s, oc = o * t.c;
        std::uint8_t* out = job.dst.row(j);
        for (int i = 0; i < W; ++i) {
            const std::int64_t sx =
                Half(static_cast<std::int64_t>(RoundEven(mc[static_cast<std::size_t>(i)] - os))) + job.cx;
            const std::int64_t sy =
                Half(static_cast<std::int64_t>(RoundEven(ms[static_cast<std::size_t>(i)] + oc))) + job.cy;
            std::uint8_t* p = out + 3 * static_cast<std::size_t>(i);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                const std::uint8_t* q = job.src.row(static_cast<int>(sy)) + 3 * sx;
                p[0] = q[0];
                p[1] = q[1];
                p[2] = q[2];
            } else {
                p[0] = job.bg.b;
                p[1] = job.bg.g;
                p[2] = job.bg.r;
            }
        }
    }
}

// A quarter turn as integers: with c = ci and s = si up to terms too small
// to move a rounding, t and u are odd integers and the source pixel of
// target (i, j) is an affine function of i and j with coefficients -1, 0, 1.
struct Quarter {
    int ci = 0, si = 0;
};

std::optional<Quarter> QuarterOf(Turn t, const Job& job) {
    const auto reach = [](std::int64_t first, std::int64_t last) {
        return std::max(std::llabs(2 * first + 1), std::llabs(2 * last + 1));
    };
    const double most = static_cast<double>(std::max(reach(-job.cx - job.g.ox, job.g.width - 1 - job.cx - job.g.ox),
                                                     reach(-job.cy - job.g.oy, job.g.height - 1 - job.cy - job.g.oy)));
    // Each product with the small one stays below 0.25: t and u round to
    // the odd integers the unit one gives.
    const auto small = [&](double v) { return most * std::fabs(v) < 0.25; };
    if (std::fabs(t.c) == 1.0 && small(t.s)) return Quarter{static_cast<int>(t.c), 0};
    if (std::fabs(t.s) == 1.0 && small(t.c)) return Quarter{0, static_cast<int>(t.s)};
    return std::nullopt;
}

// k = 1: v; k = -1: -v - 1 (the halved odd integer -(2v + 1)).
inline std::int64_t Signed(int k, std::int64_t v) { return k == 1 ? v : -v - 1; }

// Target rows handled together and the columns of one tile: a quarter
// turn of 90 or 270 degrees reads source columns, which a tile keeps in
// the cache.
constexpr int kBand = 32;
constexpr int kTile = 256;

// The part [lo, hi) of [from, to) where first + step * i lies in [0, n).
void Inside(std::int64_t first, int step, std::int64_t n, int& lo, int& hi) {
    if (step == 0) {
        if (first < 0 || first >= n) hi = lo;
        return;
    }
    // step is 1 or -1.
    std::int64_t a = step == 1 ? -first : first - n + 1, b = step == 1 ? n - first : first + 1;
    lo = static_cast<int>(std::clamp<std::int64_t>(a, lo, hi));
    hi = static_cast<int>(std::clamp<std::int64_t>(b, lo, hi));
}

// Copies `count` pixels into consecutive target pixels from source pixels
// `step` bytes apart. Each moves as four bytes, the fourth overwritten by
// the next target pixel, except the last one and a source pixel that ends
// the source's memory, which move as three.
inline void CopyPixels(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* out, int count,
                       const std::uint8_t* srcEnd) {
    for (int k = 1; k < count; ++k, in += step, out += 3) {
        if (srcEnd - in >= 4)
            std::memcpy(out, in, 4);
        else
            std::memcpy(out, in, 3);
    }
    if (count > 0) std::memcpy(out, in, 3);
}

void QuarterTurn(const Job& job, Quarter q) {
    const int W = job.g.width, H = job.g.height, w = job.src.width(), h = job.src.height();
    // Source x and y of target (i, j): sx = p(i) or q(j) through Signed, with
    // p = i - cx - ox, q = j - cy - oy.
    const int dxi = q.ci != 0 ? q.ci : 0, dyi = q.ci != 0 ? 0 : q.si;
    const std::ptrdiff_t step = 3 * static_cast<std::ptrdiff_t>(dxi) +
                                static_cast<std::ptrdiff_t>(dyi) * static_cast<std::ptrdiff_t>(job.src.stride());
    for (int j1 = H; j1 > 0; j1 -= kBand) {
        const int j0 = std::max(0, j1 - kBand);
        for (int j = j1 - 1; j >= j0; --j) job.Progress(j);
        for (int i0 = 0; i0 < W; i0 += kTile) {
            const int i1 = std::min(W, i0 + kTile);
            for (int j = j0; j < j1; ++j) {
                const std::int64_t pj0 = -job.cx - job.g.ox, qj = j - job.cy - job.g.oy;
                // Source x and y at i = 0.
                const std::int64_t sx0 = (q.ci != 0 ? Signed(q.ci, pj0) : Signed(-q.si, qj)) + job.cx;
                const std::int64_t sy0 = (q.ci != 0 ? Signed(q.ci, qj) : Signed(q.si, pj0)) + job.cy;
                int lo = i0, hi = i1;
                Inside(sx0, dxi, w, lo, hi);
                Inside(sy0, dyi, h, lo, hi);
                std::uint8_t* out = job.dst.row(j);
                if (lo >= hi) {
                    job.Background(out, i0, i1);
                    continue;
                }
                job.Background(out, i0, lo);
                job.Background(out, hi, i1);
                const std::uint8_t* in = job.src.row(static_cast<int>(sy0 + dyi * static_cast<std::int64_t>(lo))) +
                                         3 * (sx0 + dxi * static_cast<std::int64_t>(lo));
                std::uint8_t* o = out + 3 * static_cast<std::size_t>(lo);
                if (step == 3)
                    std::memcpy(o, in, 3 * static_cast<std::size_t>(hi - lo));
                else
                    CopyPixels(in, step, o, hi - lo, job.srcEnd);
            }
        }
    }
}

}  // namespace

void RotateBitmap(Bitmap& source, Bitmap& target, int angle, const ProgressFn& progress, Color background,
                  bool enlargeCanvas, int centreY, int centreX) {
    source.setFormat(graphics::PixelFormat::Bit24);
    // The target is remade below: a source that is the target is read from a copy.
    const SourceSnapshot view(source, &target);
    const Bitmap& src = view.get();
    const Turn t = TurnOf(angle);
    const Geometry g = GeometryOf(src.width(), src.height(), t, enlargeCanvas);
    target.reset(g.width, g.height);
    target.setFormat(graphics::PixelFormat::Bit24);
    const Job job{src, target, g, centreX, centreY, background, progress};
    if (const auto q = QuarterOf(t, job))
        QuarterTurn(job, *q);
    else
        GeneralTurn(job, t);
}

}  // namespace orvo::album
