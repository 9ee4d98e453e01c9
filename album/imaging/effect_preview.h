// The scaled preview of the picture-effect library: a picture drawn into a
// box of a given size (reduced, enlarged or left small), for the rotate and
// frame dialogs. Keeps no state; safe on any thread with different bitmaps.
#pragma once

#include <optional>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::album {

// Makes `target` boxWidth x boxHeight, fills it with `fill` (no colour:
// the box stays as a new bitmap is, white) and draws `source` into it:
// - smaller than the box both ways with keepSmall: unscaled at
//   ((W - width) div 2, (H - height) div 2), whatever `centre` says;
// - smaller both ways without keepSmall: enlarged to width W (landscape,
//   height < width) or height H, the other side round(side * W / width) or
//   round(side * H / height);
// - otherwise reduced to width W (landscape) or height H, the other side
//   round(side / (width / W)) or round(side / (height / H)), the target
//   taking the source's pixel format.
// Scaled pictures are drawn with the plain stretch at round((W - w) / 2),
// round((H - h) / 2) with `centre`, else at (0, 0). A null target does
// nothing; an empty source leaves the filled box; a box without area gives
// an empty target.
void DrawEffectPreview(const graphics::Bitmap& source, graphics::Bitmap* target, int boxWidth, int boxHeight,
                       bool centre, std::optional<graphics::Color> fill, bool keepSmall);

}  // namespace orvo::album
