/*
 * Returns two fixed fonts, 8 points plain and 8 points bold, and measures text in a font by
 * handing it to a throwaway one-pixel canvas set to that size and weight.
 */
#include "platform/standins/orvoui/fonts.h"

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::orvoui {

namespace {

// A canvas only measures: one pixel is enough.
template <typename F>
int Measure(const COrvoFont& font, F&& measure) {
    graphics::Bitmap pixel(1, 1);
    graphics::Canvas canvas(pixel);
    // Only size and weight reach the canvas; nothing else from the font affects a measure.
    canvas.fontSize = font.points;
    canvas.fontBold = font.bold;
    return measure(canvas);
}

}  // namespace

COrvoFont OUIGetStandardFont() { return {8, false}; }
COrvoFont OUIGetLabelFont() { return {8, true}; }

int OUITextWidth(const COrvoFont& font, std::string_view text) {
    return Measure(font, [&](graphics::Canvas& c) { return c.TextWidth(text); });
}

int OUITextHeight(const COrvoFont& font, std::string_view text) {
    return Measure(font, [&](graphics::Canvas& c) { return c.TextHeight(text); });
}

}  // namespace orvo::orvoui
