// Colour and tone adjustments of the picture-effect library: lightness,
// contrast, red/green/blue shifts, hue/saturation/lightness shifts, gamma,
// the two greys, the half mirror and the mosaic.
//
// Each routine reads `source` and writes `target` after PrepareTarget24
// (so a target of another size becomes the source's size). Only
// GrayscaleBitmap and HalfMirror read and write one bitmap in place when
// both arguments are the same object, with the results their comments give;
// the others work from a copy then, so passing one bitmap twice is still
// safe. The routines keep no state: safe on several threads with different
// bitmaps.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/graphics/bitmap.h"

namespace orvo::album {

// A long routine's progress: (minimum, maximum, position).
using ProgressFn = std::function<void(int minimum, int maximum, int position)>;

// Each enabled channel c becomes ClampTrunc(0, 255, c + amount); a channel
// switched off is copied. Amounts -255..255.
void AdjustLightness(graphics::Bitmap& source, graphics::Bitmap& target, int amount, bool applyRed = true,
                     bool applyGreen = true, bool applyBlue = true);
// Stretches the channels away from the pivot 128 (amount > 0) or towards it
// through a 256-entry table.
void AdjustContrast(graphics::Bitmap& source, graphics::Bitmap& target, int amount, bool applyRed = true,
                    bool applyGreen = true, bool applyBlue = true);
// The contrast table for an amount.
void ContrastTable(int amount, std::uint8_t table[256]);
// Shifts of -255..255 per channel.
void AdjustRgb(graphics::Bitmap& source, graphics::Bitmap& target, int red, int green, int blue);
// Per pixel through HSL: hue wraps by 359 (HSL units, -180..180), saturation
// and lightness are clamped (-255..255). Zero shifts still make the round
// trip, which is not an exact identity.
void AdjustColourSpace(graphics::Bitmap& source, graphics::Bitmap& target, int hue, int saturation, int lightness);
// Every channel through the gamma curve (GammaTableEntry).
void ApplyGamma(graphics::Bitmap& source, graphics::Bitmap& target, double gamma);
// Every byte, blue then green then red, becomes IntensityOf the source pixel
// as it reads at that moment: with two bitmaps a plain grey ("Gray"); with
// one bitmap each later byte sees the earlier ones changed ("Old look").
void GrayscaleBitmap(graphics::Bitmap& source, graphics::Bitmap& target);
// Rows from the last to the first (progress (0, 100, round(row / height *
// 100)) before each), target pixel a := source pixel (width - 1 - a) for a
// rising. With one bitmap the left half mirrors the right, which stays.
void HalfMirror(graphics::Bitmap& source, graphics::Bitmap& target, const ProgressFn& progress = {});
// Blocks of blockWidth x blockHeight each show the source pixel at offset
// (ceil(bw / 2), ceil(bh / 2)) in the block, clamped to the last column and
// row. Nothing happens when either size is not positive.
void MosaicBitmap(graphics::Bitmap& source, graphics::Bitmap& target, int blockWidth, int blockHeight);

}  // namespace orvo::album
