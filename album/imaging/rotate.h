// Rotation of the picture-effect library: RotateBitmap turns a picture by
// whole degrees about a centre, nearest pixel, on the source's canvas or on
// one enlarged to hold the whole turned picture.
//
// Arithmetic model: the angle in radians, its sine and cosine and every
// product are IEEE doubles; "round" is std::nearbyint (halves to even, so
// the ties at angles such as 60 degrees fall the way double arithmetic puts
// them) and "div" truncates toward zero.
//
// Keeps no state: safe on several threads with different bitmaps.
#pragma once

#include "album/imaging/tone_adjust.h"
#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::album {

// Turns `source` by `angle` degrees (clockwise on the screen for a positive
// angle) into `target`, both tagged 24-bit.
//
// With a = -angle * pi / 180, s = sin a, c = cos a, a point (x, y) of the
// doubled grid of pixel centres goes to X = (round((2x + 1) c - (2y + 1) s)
// - 1) div 2, Y = (round((2x + 1) s + (2y + 1) c) - 1) div 2. With
// `enlargeCanvas` the target spans the largest minus the smallest X and Y of
// the corners (0, 0), (w, 0), (w, h), (0, h), offset by ox = (W - w) div 2,
// oy = (H - h) div 2; otherwise it keeps the source's size, offsets 0.
//
// Target pixel (i, j): m = 2 (i - cx - ox) + 1, o = 2 (j - cy - oy) + 1,
// t = round(m c - o s), u = round(m s + o c); it takes source pixel
// ((t - 1) div 2 + cx, (u - 1) div 2 + cy) when that lies inside, else
// `background`. `progress` (may be empty) gets (0, 100, round((H - j) / H
// * 100)) before row j, rows from the last to the first. `source` may be
// `target`.
void RotateBitmap(graphics::Bitmap& source, graphics::Bitmap& target, int angle, const ProgressFn& progress,
                  graphics::Color background, bool enlargeCanvas, int centreY, int centreX);

}  // namespace orvo::album
