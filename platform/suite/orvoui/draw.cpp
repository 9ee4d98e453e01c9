/*
 * Implements the cell drawing helpers. Each public drawer first rejects empty input, then records
 * a DrawOp on the COrvoDC, and paints only when the DC holds a canvas, so a record-only DC still
 * captures every op. Pictures are 3-byte pixels stored blue, green, red, and both the recolouring
 * and the picture drawer read them in that order. Text is painted through PaintText, which clips
 * it by drawing into a copy of the cell.
 */
#include "platform/suite/orvoui/draw.h"

#include <algorithm>

namespace orvo::orvoui {

// Stamps the op with the DC's current column, overriding whatever the caller put there, so the -1
// the drawers pass is only a placeholder.
void COrvoDC::Record(DrawOp op) {
    op.column = column_;
    ops_.push_back(std::move(op));
}

graphics::Color OUIGetColor(int index) {
    switch (index) {
        case kColorWindow: return graphics::kWhite;
        case kColorWindowText: return graphics::kBlack;
        case kColorHighlight: return {0, 84, 166};
        case kColorHighlightText: return graphics::kWhite;
        case kColorButtonFace: return {212, 208, 200};
        case kColorGrayText: return {128, 128, 128};
        case kColorAccent: return {0, 70, 140};
        default: return graphics::kBlack;
    }
}

// Compares and writes the bytes as B, G, R; a pixel changes only when all three channels match
// exactly.
void OUIMapPictureColor(graphics::Bitmap& picture, graphics::Color from, graphics::Color to) {
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            if (p[2] != from.r || p[1] != from.g || p[0] != from.b) continue;
            p[2] = to.r, p[1] = to.g, p[0] = to.b;
        }
    }
}

namespace {

bool Empty(const graphics::Rect& r) { return r.width() <= 0 || r.height() <= 0; }

// Paints a single line of text into the cell, cut at its edges.
void PaintText(graphics::Canvas& canvas, const std::string& text, const graphics::Rect& cell, int format, int inset,
               bool alignRight) {
    canvas.fontColor = OUIGetColor(format == kCellTextSelected ? kColorHighlightText : kColorWindowText);
    const int width = canvas.TextWidth(text), height = canvas.TextHeight(text);
    // Right-alignment example: a cell from 0 to 100 with inset 4 and a text 30 wide gives x = 66.
    // Vertically, a text 12 high in a cell 20 high starts 4 below the top.
    const int x = alignRight ? cell.right - inset - width : cell.left + inset;
    const int y = cell.top + (cell.height() - height) / 2;
    // Draw into a copy of the cell so nothing spills over its edges.
    graphics::Bitmap piece(cell.width(), cell.height());
    for (int py = 0; py < piece.height(); ++py)
        for (int px = 0; px < piece.width(); ++px) {
            const graphics::Color c = canvas.Pixel(cell.left + px, cell.top + py);
            std::uint8_t* p = piece.row(py) + 3 * px;
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    graphics::Canvas inner(piece);
    inner.fontColor = canvas.fontColor;
    inner.fontSize = canvas.fontSize;
    inner.TextOut(x - cell.left, y - cell.top, text);
    // The piece, now holding the background plus the text, is copied back at the cell's corner, so
    // any text past the cell's edges is cut off.
    canvas.Draw(cell.left, cell.top, piece);
}

}  // namespace

void OUIDrawCellText(COrvoDC& dc, const std::string& text, const graphics::Rect& cell, int format, int inset,
                     bool alignRight) {
    if (text.empty() || Empty(cell)) return;
    dc.Record({DrawOp::Kind::Text, -1, text, 0, cell, format});
    if (dc.canvas()) PaintText(*dc.canvas(), text, cell, format, inset, alignRight);
}

void OUIDrawCategoryCellText(COrvoDC& dc, const std::string& text, const graphics::Rect& cell, int format, int inset) {
    if (text.empty() || Empty(cell)) return;
    dc.Record({DrawOp::Kind::CategoryText, -1, text, 0, cell, format});
    if (!dc.canvas()) return;
    // The drop-down mark: a small triangle at the cell's right edge.
    constexpr int kMark = 7;
    graphics::Rect textCell = cell;
    // The mark is drawn only when the cell is wider than the mark plus both insets; otherwise the
    // whole cell goes to the text.
    if (cell.width() > kMark + 2 * inset) {
        textCell.right -= kMark + inset;
        graphics::Canvas& c = *dc.canvas();
        const graphics::Color ink = OUIGetColor(format == kCellTextSelected ? kColorHighlightText : kColorGrayText);
        const int top = cell.top + (cell.height() - 4) / 2;
        // Four rows of 7, 5, 3 and 1 pixels, each starting one pixel further right, form a
        // downward triangle just right of the shortened text cell.
        for (int row = 0; row < 4; ++row)
            for (int x = row; x < kMark - row; ++x) c.SetPixel(textCell.right + x, top + row, ink);
    }
    PaintText(*dc.canvas(), text, textCell, format, inset, false);
}

void OUIDrawCellPicture(COrvoDC& dc, const graphics::Bitmap* picture, int id, int x, int y,
                        graphics::Color transparent) {
    if (!picture || picture->empty()) return;
    dc.Record({DrawOp::Kind::Picture, -1, {}, id, {x, y, x + picture->width(), y + picture->height()}, 0});
    if (!dc.canvas()) return;
    for (int py = 0; py < picture->height(); ++py) {
        const std::uint8_t* p = picture->row(py);
        for (int px = 0; px < picture->width(); ++px, p += 3) {
            const graphics::Color c{p[2], p[1], p[0]};
            // Pixels equal to the transparent colour are skipped, leaving the canvas beneath
            // unchanged.
            if (!(c == transparent)) dc.canvas()->SetPixel(x + px, y + py, c);
        }
    }
}

}  // namespace orvo::orvoui
