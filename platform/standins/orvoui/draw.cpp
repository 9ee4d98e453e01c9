/*
 * Draws cells, frames, fills and texts for the library's list, card and module windows onto a
 * COrvoDC. Each drawing call first records a DrawOp, stamped with the DC's current column, and
 * paints on the canvas only when the DC has one, so a record-only DC gets the same ops. Texts are
 * painted into a copy of their rectangle and copied back, which cuts them at its edges; pictures
 * are read as three bytes per pixel in blue, green, red order.
 */
#include "platform/standins/orvoui/draw.h"

#include <algorithm>

namespace orvo::orvoui {

void COrvoDC::Record(DrawOp op) {
    // Callers build ops with column -1; the DC's current column replaces it.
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
        case kColorDialog: return {212, 208, 200};
        case kColorFrame: return {192, 192, 192};
        // Unknown colour numbers, negative ones included, give black.
        default: return graphics::kBlack;
    }
}

void OUIMapPictureColor(graphics::Bitmap& picture, graphics::Color from, graphics::Color to) {
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            // Bytes are blue, green, red; only exact matches change, other pixels keep their
            // colour.
            if (p[2] != from.r || p[1] != from.g || p[0] != from.b) continue;
            p[2] = to.r, p[1] = to.g, p[0] = to.b;
        }
    }
}

namespace {

bool Empty(const graphics::Rect& r) { return r.width() <= 0 || r.height() <= 0; }

// A copy of what the canvas holds under `r`.
graphics::Bitmap PieceOf(const graphics::Canvas& canvas, const graphics::Rect& r) {
    // The copy is stored blue, green, red like every picture here.
    graphics::Bitmap piece(r.width(), r.height());
    for (int py = 0; py < piece.height(); ++py)
        for (int px = 0; px < piece.width(); ++px) {
            const graphics::Color c = canvas.Pixel(r.left + px, r.top + py);
            std::uint8_t* p = piece.row(py) + 3 * px;
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    return piece;
}

// Paints a single line of text into the cell, cut at its edges.
void PaintText(graphics::Canvas& canvas, const std::string& text, const graphics::Rect& cell, int format, int inset,
               bool alignRight) {
    canvas.fontColor = OUIGetColor(format == kCellTextSelected ? kColorHighlightText : kColorWindowText);
    const int width = canvas.TextWidth(text), height = canvas.TextHeight(text);
    // Right alignment measures the text first: a 40-pixel text in a cell ending at 100 with inset
    // 4 starts at 56.
    const int x = alignRight ? cell.right - inset - width : cell.left + inset;
    // Cell height 20 and text height 13 put the text 3 pixels below the cell's top.
    const int y = cell.top + (cell.height() - height) / 2;
    // Draw into a copy of the cell so nothing spills over its edges.
    graphics::Bitmap piece = PieceOf(canvas, cell);
    graphics::Canvas inner(piece);
    inner.fontColor = canvas.fontColor;
    inner.fontSize = canvas.fontSize;
    // Coordinates shift into the copy, whose origin is the cell's top-left corner.
    inner.TextOut(x - cell.left, y - cell.top, text);
    canvas.Draw(cell.left, cell.top, piece);
}

}  // namespace

void OUIDrawCellText(COrvoDC& dc, const std::string& text, const graphics::Rect& cell, int format, int inset,
                     bool alignRight) {
    if (text.empty() || Empty(cell)) return;
    // Recorded before the canvas check, with the whole cell as its rectangle.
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
    // The mark needs room for itself and both insets; a narrower cell shows its text across the
    // whole width.
    if (cell.width() > kMark + 2 * inset) {
        // With a cell from 0 to 100 and inset 4 the text ends at 89 and the mark spans 89 to 95.
        textCell.right -= kMark + inset;
        graphics::Canvas& c = *dc.canvas();
        const graphics::Color ink = OUIGetColor(format == kCellTextSelected ? kColorHighlightText : kColorGrayText);
        const int top = cell.top + (cell.height() - 4) / 2;
        // Four rows 7, 5, 3 and 1 pixels wide, each centred on the one above, form a triangle
        // pointing down.
        for (int row = 0; row < 4; ++row)
            for (int x = row; x < kMark - row; ++x) c.SetPixel(textCell.right + x, top + row, ink);
    }
    PaintText(*dc.canvas(), text, textCell, format, inset, false);
}

void OUIDrawCellPicture(COrvoDC& dc, const graphics::Bitmap* picture, int id, int x, int y,
                        graphics::Color transparent) {
    if (!picture || picture->empty()) return;
    // The op's rectangle is the picture's full size at (x, y), transparent pixels included.
    dc.Record({DrawOp::Kind::Picture, -1, {}, id, {x, y, x + picture->width(), y + picture->height()}, 0});
    if (!dc.canvas()) return;
    for (int py = 0; py < picture->height(); ++py) {
        const std::uint8_t* p = picture->row(py);
        for (int px = 0; px < picture->width(); ++px, p += 3) {
            const graphics::Color c{p[2], p[1], p[0]};
            // Only pixels unlike `transparent` are set; the rest keep the canvas.
            if (!(c == transparent)) dc.canvas()->SetPixel(x + px, y + py, c);
        }
    }
}

// ---- the painting ordinals ----------------------------------------------------

namespace {

// A scratch canvas to measure texts on.
graphics::Canvas& Measurer(const UiFont& font) {
    // One shared 1x1 canvas serves every measurement; each call resets size and weight, so its
    // settings hold only until the next call.
    static graphics::Bitmap bitmap(1, 1);
    static graphics::Canvas canvas(bitmap);
    canvas.fontSize = font.points;
    // Weight 700 or more measures bold.
    canvas.fontBold = font.weight >= 700;
    return canvas;
}

// Paints `text` at (x, y), cut at `clip`.
void PaintClipped(graphics::Canvas& canvas, const std::string& text, int x, int y, const graphics::Rect& clip,
                  graphics::Color color, const UiFont& font) {
    graphics::Rect r = clip;
    // The clip is cut to the bitmap so the copy covers only pixels the canvas has.
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, canvas.bitmap().width()), r.bottom = std::min(r.bottom, canvas.bitmap().height());
    if (Empty(r) || text.empty()) return;
    graphics::Bitmap piece = PieceOf(canvas, r);
    graphics::Canvas inner(piece);
    inner.fontColor = color;
    inner.fontSize = font.points;
    inner.fontBold = font.weight >= 700;
    inner.TextOut(x - r.left, y - r.top, text);
    canvas.Draw(r.left, r.top, piece);
}

}  // namespace

UiFont GetUiFont() { return UiFont{}; }

int UiTextWidth(const UiFont& font, const std::string& text) {
    // An empty text is 0 wide without touching the canvas.
    return text.empty() ? 0 : Measurer(font).TextWidth(text);
}

// Measured on "Ag", with a tall capital and a descender, so the height does not depend on the
// text.
int UiTextHeight(const UiFont& font) { return Measurer(font).TextHeight("Ag"); }

void FillColourRect(COrvoDC& dc, const graphics::Rect& rect, graphics::Color color) {
    if (Empty(rect)) return;
    // The colour is packed as 0xRRGGBB into format.
    DrawOp op{DrawOp::Kind::Fill, -1, {}, 0, rect, PackColour(color)};
    dc.Record(op);
    if (dc.canvas()) dc.canvas()->FillRect(rect, color);
}

void FillUiColourRect(COrvoDC& dc, const graphics::Rect& rect, int colour) {
    // The colour number goes through OUIGetColor, so unknown numbers fill black.
    FillColourRect(dc, rect, OUIGetColor(colour));
}

UiColours GetUiColours(int index) {
    const graphics::Color shade{128, 128, 128};
    switch (index) {
        case kColorFrame: return {OUIGetColor(kColorFrame), {232, 232, 232}, shade};
        case kColorRows: return {{236, 236, 236}, graphics::kBlack, shade};
        case kColorAltRows: return {{214, 214, 214}, graphics::kBlack, shade};
        case kColorSelectedRows: return {{60, 130, 110}, graphics::kWhite, shade};
        // Other numbers take the colour table's colour as background with black text.
        default: return {OUIGetColor(index), graphics::kBlack, shade};
    }
}

void DrawUiLine(COrvoDC& dc, int x1, int y1, int x2, int y2, graphics::Color color) {
    graphics::Rect r;
    // The far end is excluded: (10, 5) to (20, 5) fills {10, 5, 20, 6}, ten pixels, in either
    // direction since the ends are ordered.
    if (y1 == y2)
        r = {std::min(x1, x2), y1, std::max(x1, x2), y1 + 1};
    else if (x1 == x2)
        r = {x1, std::min(y1, y2), x1 + 1, std::max(y1, y2)};
    else
        return;
    FillColourRect(dc, r, color);
}

void DrawUi3dFrame(COrvoDC& dc, const graphics::Rect& rect, graphics::Color topLeft, graphics::Color bottomRight) {
    if (Empty(rect)) return;
    // Recorded once, with only the top-left colour.
    dc.Record({DrawOp::Kind::Frame, -1, {}, 0, rect, PackColour(topLeft)});
    graphics::Canvas* c = dc.canvas();
    if (!c) return;
    c->FillRect({rect.left, rect.top, rect.right - 1, rect.top + 1}, topLeft);
    c->FillRect({rect.left, rect.top, rect.left + 1, rect.bottom - 1}, topLeft);
    // The right and bottom edges run the full length, so the top-right and bottom-left corners
    // take `bottomRight`.
    c->FillRect({rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
    c->FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
}

void DrawUiFrame(COrvoDC& dc, const graphics::Rect& rect, graphics::Color color) {
    DrawUi3dFrame(dc, rect, color, color);
}

void DrawColourText(COrvoDC& dc, const std::string& text, const graphics::Rect& rect, graphics::Color color,
                    const UiFont& font) {
    if (text.empty() || Empty(rect)) return;
    DrawOp op{DrawOp::Kind::Text, -1, text, 0, rect, PackColour(color)};
    dc.Record(op);
    if (dc.canvas()) PaintClipped(*dc.canvas(), text, rect.left, rect.top, rect, color, font);
}

void DrawUiText(COrvoDC& dc, const std::string& text, const graphics::Rect& rect, int colour, const UiFont& font) {
    // A face colour's text is the window text colour.
    DrawColourText(dc, text, rect, colour == kColorDialog ? OUIGetColor(kColorWindowText) : OUIGetColor(colour), font);
}

void PaintMask(graphics::Canvas& canvas, const graphics::Rect& rect, graphics::Color color) {
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) canvas.SetPixel(x, y, (x + y) % 4 == 0 ? color : graphics::kWhite);
}

void DrawMaskedRow(COrvoDC& dc, const graphics::Rect& rect, graphics::Color color, bool focus) {
    if (Empty(rect)) return;
    DrawOp op{DrawOp::Kind::Masked, -1, {}, 0, rect, PackColour(color)};
    dc.Record(op);
    if (dc.canvas()) PaintMask(*dc.canvas(), rect, color);
    // The focus frame sits one pixel inside, leaving the mask's outer edge visible, and is
    // recorded as a second Frame op.
    if (focus) DrawFocusFrame(dc, {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
}

void DrawFocusFrame(COrvoDC& dc, const graphics::Rect& rect) {
    if (Empty(rect)) return;
    DrawOp op{DrawOp::Kind::Frame, -1, {}, 0, rect, PackColour(graphics::kBlack)};
    dc.Record(op);
    graphics::Canvas* c = dc.canvas();
    if (!c) return;
    // Every other pixel along the edges, as the system's focus frame.
    for (int x = rect.left; x < rect.right; ++x) {
        // Counted from the rectangle's top-left, so the first pixel of each edge is always drawn.
        if ((x - rect.left) % 2) continue;
        c->SetPixel(x, rect.top, graphics::kBlack);
        c->SetPixel(x, rect.bottom - 1, graphics::kBlack);
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
        if ((y - rect.top) % 2) continue;
        c->SetPixel(rect.left, y, graphics::kBlack);
        c->SetPixel(rect.right - 1, y, graphics::kBlack);
    }
}

void DrawPreviewCaption(COrvoDC& dc, const graphics::Rect& rect, const std::string& title, const std::string& category,
                        const UiFont& font) {
    if (Empty(rect)) return;
    // Both texts share one vertical offset from the font's height, centring them in the rectangle.
    const int y = rect.top + (rect.height() - UiTextHeight(font)) / 2;
    const int categoryWidth = UiTextWidth(font, category);
    if (!title.empty()) {
        // The title stops short of the category plus an 8-pixel gap: in a rectangle from 0 to 200
        // with a 50-pixel category it runs 4 to 138.
        const graphics::Rect r{rect.left + 4, y, rect.right - 4 - (category.empty() ? 0 : categoryWidth + 8),
                               rect.bottom};
        DrawColourText(dc, title, r, graphics::kBlack, font);
    }
    if (!category.empty())
        DrawColourText(dc, category,
                       {std::max(rect.left + 4, rect.right - 4 - categoryWidth), y, rect.right - 4, rect.bottom},
                       graphics::kBlack, font);
}

}  // namespace orvo::orvoui
