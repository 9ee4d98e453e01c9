// The distortion effects of the picture-effect library: Spray (pixels
// scattered), Sand (noise added) and Sinus (rows and columns displaced along
// sine waves).
//
// Spray and Sand draw through a Random(n) source (uniform in 0 .. n - 1, 0
// when n <= 0) that the caller may give, so tests can script every draw; by
// default they draw from the process-wide generator of platform/base/random,
// which they hold for the whole call. A negative amount counts as 0.
//
// Each routine reads `source` and writes `target` after PrepareTarget24;
// passing one bitmap twice works from a copy. No state is kept.
#pragma once

#include <functional>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

using RandomFn = std::function<int(int n)>;

// For each target pixel (rows from the top, columns from the left):
// a = Random(amount), b = Random(2a), c = Random(2a); the source pixel at
// column x + a - b, row y + a - c is copied when it lies inside the picture,
// otherwise the target pixel keeps what it held (a new target is white).
void SprayBitmap(graphics::Bitmap& source, graphics::Bitmap& target, int amount, const RandomFn& random = {});
// Per pixel n = Random(amount) - amount div 2 is added to red (clamped);
// unless oneValueForAll, new draws follow for blue and then for green;
// otherwise blue and green get the same n.
void AddNoise(graphics::Bitmap& source, graphics::Bitmap& target, int amount, bool oneValueForAll,
              const RandomFn& random = {});
// Displacements along sine waves: per pixel dy = round(sin(v / vDelta) *
// vAmp), v counting from vStart on every row; dx = round(sin(h / hDelta) *
// hAmp), h counting from hStart once per row or, with perPixelPhase, once
// per pixel across rows. A counter returns to 0 once counter / delta
// reaches 360; deltas of 0 count as 1; a displacement leaving the picture
// counts as 0. Target pixel (x, y) := source pixel (x + dx, y + dy).
void SinusWarp(graphics::Bitmap& source, graphics::Bitmap& target, int vAmp, int vDelta, int hAmp, int hDelta,
               int vStart, int hStart, bool perPixelPhase);

}  // namespace orvo::album
