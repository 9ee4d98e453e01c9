// The UI library's drawing helpers (stand-in): its colour numbers, the
// recolouring of a picture, and the cell drawing its list and card users
// call: a cell's text, a category cell's text and a picture in a cell.
//
// Drawing goes to a COrvoDC: a device context that records every text and
// picture drawn (what the list's dump and the tests read) and, when it was
// made over a canvas, paints it there too. A DC belongs to one drawing
// pass; interface thread only. The colour table is constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::orvoui {

// One thing drawn.
struct DrawOp {
    enum class Kind { Text, CategoryText, Picture, Masked, Fill, Frame };
    Kind kind = Kind::Text;
    int column = -1;   // the list column being drawn, -1 outside a cell
    std::string text;  // Text, CategoryText
    int picture = 0;   // Picture: its resource number
    graphics::Rect rect;
    // Text, CategoryText: the cell format; Fill, Masked, Frame and the
    // texts of the painting ordinals: the colour as 0xRRGGBB (OpColour).
    int format = 0;
};
inline int PackColour(graphics::Color c) { return c.r << 16 | c.g << 8 | c.b; }
inline graphics::Color OpColour(const DrawOp& op) {
    return {static_cast<std::uint8_t>(op.format >> 16), static_cast<std::uint8_t>(op.format >> 8),
            static_cast<std::uint8_t>(op.format)};
}

class COrvoDC {
public:
    // Records only.
    COrvoDC() = default;
    // Records and paints on `canvas` (borrowed).
    explicit COrvoDC(graphics::Canvas& canvas) : canvas_(&canvas) {}

    graphics::Canvas* canvas() const { return canvas_; }
    const std::vector<DrawOp>& ops() const { return ops_; }
    void Record(DrawOp op);
    // The column the ops recorded from now on belong to.
    void SetColumn(int column) { column_ = column; }

private:
    graphics::Canvas* canvas_ = nullptr;
    std::vector<DrawOp> ops_;
    int column_ = -1;
};

// The library's colour numbers: 5 window, 8 window text, 13 highlight,
// 14 highlight text, 15 button face, 16 grey text, 29 its own accent
// (what its pictures' blue becomes); any other number is black.
inline constexpr int kColorWindow = 5, kColorWindowText = 8, kColorHighlight = 13, kColorHighlightText = 14,
                     kColorButtonFace = 15, kColorGrayText = 16, kColorAccent = 29;
graphics::Color OUIGetColor(int index);

// Every pixel of `from` in `picture` becomes `to`.
void OUIMapPictureColor(graphics::Bitmap& picture, graphics::Color from, graphics::Color to);

// Cell-text formats: single line, vertically centred, cut at the cell's
// right edge; kCellTextSelected draws in the highlight text colour,
// kCellText in the window text colour.
inline constexpr int kCellText = 23, kCellTextSelected = 27;
// A cell's text at `inset` pixels from the cell's left edge (right-aligned
// `inset` pixels from its right edge when `alignRight`). Nothing for an
// empty text or rectangle.
void OUIDrawCellText(COrvoDC& dc, const std::string& text, const graphics::Rect& cell, int format, int inset,
                     bool alignRight = false);
// A category cell's text: as a cell's text, with the drop-down mark that
// says a click there opens the category list.
void OUIDrawCategoryCellText(COrvoDC& dc, const std::string& text, const graphics::Rect& cell, int format, int inset);
// Picture `id` with its top-left corner at (x, y); pixels of `transparent`
// are not drawn. Nothing without a picture.
void OUIDrawCellPicture(COrvoDC& dc, const graphics::Bitmap* picture, int id, int x, int y,
                        graphics::Color transparent);

// ---- the painting ordinals of a module's own windows ------------------------
// Colour numbers of these: 21 the dialog face (and its text, black).
inline constexpr int kColorDialog = 21;

// The library's interface font (ordinal 119): the bundled face at the
// canvas's nearest size to 10 pixels' em height, normal weight.
struct UiFont {
    std::string face = "DejaVu Sans";
    int height = -10;  // logical units, negative: the em height
    int weight = 400;
    int points = 8;  // what the canvas draws it at
};
UiFont GetUiFont();
// A text's width and height in `font` (measured, nothing drawn).
int UiTextWidth(const UiFont& font, const std::string& text);
int UiTextHeight(const UiFont& font);

// Fills `rect` with `color` (ordinal 107 fills with a colour number).
void FillColourRect(COrvoDC& dc, const graphics::Rect& rect, graphics::Color color);
void FillUiColourRect(COrvoDC& dc, const graphics::Rect& rect, int colour);
// A text at the top-left of `rect` in `color`, drawn transparently and cut
// at the rectangle (ordinal 118 draws in a colour number's text colour).
void DrawColourText(COrvoDC& dc, const std::string& text, const graphics::Rect& rect, graphics::Color color,
                    const UiFont& font);
void DrawUiText(COrvoDC& dc, const std::string& text, const graphics::Rect& rect, int colour, const UiFont& font);
// A masked row (ordinal 400): the library's mask hatched over `rect` in
// `color` and white, with the focus frame when `focus`.
void DrawMaskedRow(COrvoDC& dc, const graphics::Rect& rect, graphics::Color color, bool focus);
// A picture with one transparent colour (ordinal 401): OUIDrawCellPicture.
inline void DrawTransparentBitmap(COrvoDC& dc, const graphics::Bitmap* picture, int id, int x, int y,
                                  graphics::Color transparent) {
    OUIDrawCellPicture(dc, picture, id, x, y, transparent);
}
// The dotted focus frame along the inside of `rect` (ordinal 402).
void DrawFocusFrame(COrvoDC& dc, const graphics::Rect& rect);
// The caption above a preview (ordinal 406): the title from the left, the
// category right-aligned, both 4 pixels in and vertically centred, in black
// on what is there; either text may be empty.
void DrawPreviewCaption(COrvoDC& dc, const graphics::Rect& rect, const std::string& title, const std::string& category,
                        const UiFont& font);
// The colours the library gives for a UI colour number: a background, its
// text colour and a shade (a frame's dark side); a table of the library's.
struct UiColours {
    graphics::Color background, text, shade;
};
UiColours GetUiColours(int index);
// Colour numbers of the frame around a module's working area (19) and of
// the note rows (23 rows, 24 alternate rows, 27 selected rows).
inline constexpr int kColorFrame = 19, kColorRows = 23, kColorAltRows = 24, kColorSelectedRows = 27;
// A horizontal or vertical line from (x1, y1) to (x2, y2), the end point
// not drawn, recorded as a Fill of its one-pixel-wide rectangle. A slanted
// line draws nothing.
void DrawUiLine(COrvoDC& dc, int x1, int y1, int x2, int y2, graphics::Color color);
// A 3-D frame along the inside of `rect`: top and left edges in `topLeft`,
// right and bottom edges in `bottomRight` (recorded as one Frame op in
// `topLeft`).
void DrawUi3dFrame(COrvoDC& dc, const graphics::Rect& rect, graphics::Color topLeft, graphics::Color bottomRight);
// A one-colour frame along the inside of `rect`.
void DrawUiFrame(COrvoDC& dc, const graphics::Rect& rect, graphics::Color color);
// The mask pattern alone, painted (no op recorded).
void PaintMask(graphics::Canvas& canvas, const graphics::Rect& rect, graphics::Color color);

}  // namespace orvo::orvoui
