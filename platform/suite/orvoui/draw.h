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

#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"

namespace orvo::orvoui {

// One thing drawn.
struct DrawOp {
    enum class Kind { Text, CategoryText, Picture, Masked, Fill };
    Kind kind = Kind::Text;
    int column = -1;   // the list column being drawn, -1 outside a cell
    std::string text;  // Text, CategoryText
    int picture = 0;   // Picture: its resource number
    graphics::Rect rect;
    int format = 0;  // Text, CategoryText
};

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

}  // namespace orvo::orvoui
