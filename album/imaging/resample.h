// Filtered resizing of the picture-effect library: the seven kernels of the
// resize dialog and ResampleBitmap, a two-pass (horizontal, then vertical)
// resampler with per-column and per-row contributor lists.
//
// Arithmetic model. Every real the resampler keeps is a 32-bit float: the
// scales, the window width, the filter scale, each centre, a kernel's
// argument and result, each weight and the per-channel sums. Each
// expression is evaluated in double and rounded to float where it is
// stored; a sum is stored after every contributor it adds. Inside a kernel
// (powers, sin, pi) everything stays in double until the result is stored.
// So a flat grey can come out one lower where the float sum of the weights
// falls short of 1 before ClampTrunc truncates it.
//
// The routines keep no state: safe on several threads with different
// bitmaps.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "album/imaging/tone_adjust.h"
#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

// A kernel: zero outside its own support.
using ResampleKernel = float (*)(float);

// 0.5|x|^3 - x^2 + 2/3 below 1; (2 - |x|)^3 / 6 below 2.
float SplineFilter(float x);
// 0.75 - x^2 below 0.5; 0.5 (|x| - 1.5)^2 below 1.5.
float BellFilter(float x);
// 1 - |x| below 1.
float TriangleFilter(float x);
// 1 for -0.5 < x <= 0.5.
float BoxFilter(float x);
// (2|x| - 3) x^2 + 1 below 1.
float HermiteFilter(float x);
// sinc(x) sinc(x / 3) below 3, sinc(t) = sin(pi t) / (pi t), sinc(0) = 1.
float Lanczos3Filter(float x);
// The cubic with B = C = 1/3: (7|x|^3 - 12x^2 + 16/3) / 6 below 1,
// (-(7/3)|x|^3 + 12x^2 - 20|x| + 32/3) / 6 below 2.
float MitchellFilter(float x);

struct NamedKernel {
    const char* name;
    ResampleKernel kernel;
};
// The seven kernels in the resize dialog's order ("SplineFilter" ...
// "MitchellFilter").
const std::array<NamedKernel, 7>& ResampleKernels();
// The kernel of that exact name; nullptr when none has it.
ResampleKernel FindKernel(std::string_view name);

// One source index and its weight.
struct Contributor {
    int pixel = 0;
    float weight = 0;
};

// The contributor list of every target index of one dimension: scale =
// (dst - 1) / (src - 1), or dst / src when either length is 1. A reduction
// (scale < 1) widens the window to support / scale and divides the kernel's
// argument and result by 1 / scale. For target index i, centre = i /
// scale, and each j from floor(centre - width) to ceil(centre + width)
// whose weight is not 0 contributes; j is mirrored once at the edges (-j
// below 0, 2 src - j - 1 from src on) and a mirrored index still outside
// the source (sources of one or two pixels, strong reductions) is clamped
// into it. `progress` is called with round(100 i / dst) before index i.
std::vector<std::vector<Contributor>> ResampleContributors(int srcLen, int dstLen, ResampleKernel kernel, float support,
                                                           const ProgressFn& progress = {});

// Resamples `source` into `target`, which becomes width x height (white)
// first; nothing more happens when the source is empty or either size is
// below 1. The source's tag becomes 24-bit and the target takes it. Each
// pass sums weight x byte over a list's contributors and writes
// ClampTrunc(0, 255, sum). Progress (0, 100, p) runs through four loops in
// turn: target columns (lists), source rows (horizontal pass), target rows
// (lists), work columns (vertical pass). `source` may be `target`. Raises
// std::invalid_argument for a null kernel.
void ResampleBitmap(graphics::Bitmap& source, graphics::Bitmap& target, int width, int height, ResampleKernel kernel,
                    float support, const ProgressFn& progress = {});

}  // namespace orvo::album
