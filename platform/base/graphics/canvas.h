// Drawing onto a Bitmap: fills, rectangles, lines, copies, the plain stretch
// and text. A Canvas borrows its bitmap (the caller keeps it alive and does
// not resize it while drawing); it clips every operation to the bitmap.
// Coordinates follow the system's rules: a rectangle's right and bottom
// edges are outside it, and a line does not draw its end point.
//
// Plain stretch (StretchDraw, StretchSourceIndex): no filtering; each
// destination pixel takes the source pixel under its centre. For a
// destination span of n pixels over a source span of m pixels, destination
// pixel d takes source pixel floor((2d + 1) * m / (2n)). Equal sizes copy
// pixel for pixel.
//
// Text is drawn through FreeType with the bundled font files (DejaVuSans.ttf,
// and DejaVuSans-Bold.ttf for bold text, of fonts-dejavu-core), unhinted and
// anti-aliased, so the same text gives the same pixels on every machine with
// those font files.
// Texts are in the system code page. Text drawing may run on several threads;
// the font engine is shared behind a lock. Without the font file the text
// functions raise std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/graphics/bitmap.h"

namespace orvo::graphics {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};
constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The bundled font files' paths.
const char* FontFilePath();
const char* BoldFontFilePath();

// Source index for destination index `d` of a stretch of `srcLen` source
// pixels onto `dstLen` destination pixels (see the rule above).
inline int StretchSourceIndex(int d, int dstLen, int srcLen) {
    return static_cast<int>((2 * static_cast<std::int64_t>(d) + 1) * srcLen / (2 * static_cast<std::int64_t>(dstLen)));
}

class Canvas {
public:
    explicit Canvas(Bitmap& target) : bmp_(target) {}

    Bitmap& bitmap() { return bmp_; }

    Color penColor = kBlack;
    Color brushColor = kWhite;
    Color fontColor = kBlack;
    int fontSize = 8;  // points, at 96 pixels per inch
    bool fontBold = false;

    Color Pixel(int x, int y) const;  // white outside the bitmap
    void SetPixel(int x, int y, Color c);

    void FillRect(const Rect& r, Color c);
    // Outline in the pen colour, inside filled with the brush colour.
    void Rectangle(const Rect& r);
    void MoveTo(int x, int y);
    // Draws from the pen position to (x, y), end point excluded, and moves
    // the pen there.
    void LineTo(int x, int y);
    // Copies `src` with its top-left corner at (x, y).
    void Draw(int x, int y, const Bitmap& src);
    // Plain stretch of the whole of `src` onto `dst`. An empty or inverted
    // rectangle or an empty source draws nothing.
    void StretchDraw(const Rect& dst, const Bitmap& src);

    // Plain stretch of the `from` rectangle of `src` onto `dst` (the copy
    // of a source rectangle): destination pixels outside this bitmap are
    // left out, and a destination pixel whose source pixel lies outside
    // `src` keeps what it held. Empty or inverted rectangles draw nothing.
    void CopyRect(const Rect& dst, const Bitmap& src, const Rect& from);
    // Text with its cell's top-left corner at (x, y).
    void TextOut(int x, int y, std::string_view text);
    int TextWidth(std::string_view text) const;
    int TextHeight(std::string_view text) const;

private:
    Bitmap& bmp_;
    int penX_ = 0, penY_ = 0;
};

}  // namespace orvo::graphics
