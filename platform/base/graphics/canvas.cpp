/*
 * Implements Canvas drawing on the borrowed bitmap's B, G, R rows, clipping each operation by
 * clamping its ranges or checking each pixel. Stretches map every destination pixel through
 * StretchSourceIndex. Text goes through one shared FreeType engine: each text call takes its lock,
 * gets the face for the pixel size and weight, and walks the glyphs with kerning in 26.6 fixed
 * point, so that TextOut and TextWidth share one glyph walk.
 */
#include "platform/base/graphics/canvas.h"

#include <freetype/freetype.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/base/text/text.h"

namespace orvo::graphics {
namespace {

// Code points of a system-code-page text.
std::u32string CodePoints(std::string_view ansi) { return text::DecodeUtf8(text::AnsiToUtf8(ansi)); }

// The one FreeType library with its two faces (regular and bold), each
// opened on first use.
class FontEngine {
public:
    // A function-local static, built on the first call and torn down at program exit.
    static FontEngine& Get() {
        static FontEngine engine;
        return engine;
    }
    // Callers must hold this lock across Face and every use of the face it returns, because a
    // face's size is shared state.
    std::mutex lock;

    // The first request for a weight tries to open its file once; a failure is remembered, and
    // this and every later call raises.
    FT_Face Face(int pixelSize, bool bold) {
        Slot& s = bold ? bold_ : regular_;
        if (!s.tried) {
            s.tried = true;
            if (!lib_ || FT_New_Face(lib_, s.path, 0, &s.face) != 0) s.face = nullptr;
        }
        if (!s.face) throw std::runtime_error(std::string("Cannot open font file ") + s.path);
        // The size is set again only when it differs from the last size set on this face.
        if (pixelSize != s.size) {
            if (FT_Set_Pixel_Sizes(s.face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
                throw std::runtime_error("Cannot set font size");
            s.size = pixelSize;
        }
        return s.face;
    }

private:
    struct Slot {
        const char* path;
        FT_Face face = nullptr;
        int size = 0;
        bool tried = false;
    };
    FontEngine() {
        // If FreeType fails to start, lib_ stays null and every Face call raises.
        if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    }
    ~FontEngine() {
        for (Slot* s : {&regular_, &bold_})
            if (s->face) FT_Done_Face(s->face);
        if (lib_) FT_Done_FreeType(lib_);
    }
    FT_Library lib_ = nullptr;
    Slot regular_{FontFilePath()};
    Slot bold_{BoldFontFilePath()};
};

// Points at 96 pixels per inch, rounded to the nearest pixel and at least 1: 8 points gives (768 +
// 36) / 72 = 11.
int PixelSize(int points) { return std::max(1, (points * 96 + 36) / 72); }

// Walks the glyphs of `text`, calling fn(face, penX) after each glyph is
// rendered; returns the advance of the whole text in pixels.
template <typename Fn>
int WalkGlyphs(int points, bool bold, std::string_view text, bool render, Fn fn) {
    auto& eng = FontEngine::Get();
    std::lock_guard<std::mutex> hold(eng.lock);
    FT_Face face = eng.Face(PixelSize(points), bold);
    // The pen is in 1/64 pixel; (pen + 32) >> 6 rounds it to the nearest pixel.
    long pen = 0;  // 26.6
    FT_UInt prev = 0;
    for (char32_t cp : CodePoints(text)) {
        FT_UInt gi = FT_Get_Char_Index(face, cp);
        // Kerning applies only between two glyphs the face has, and only if the face carries
        // kerning.
        if (prev && gi && FT_HAS_KERNING(face)) {
            FT_Vector k;
            if (FT_Get_Kerning(face, prev, gi, FT_KERNING_UNFITTED, &k) == 0) pen += k.x;
        }
        FT_Int32 flags = FT_LOAD_NO_HINTING | (render ? FT_LOAD_RENDER : 0);
        // A glyph that fails to load is skipped, adding no advance.
        if (FT_Load_Glyph(face, gi, flags) != 0) continue;
        if (render) fn(face, static_cast<int>((pen + 32) >> 6));
        pen += face->glyph->advance.x;
        prev = gi;
    }
    return static_cast<int>((pen + 32) >> 6);
}

}  // namespace

const char* FontFilePath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
const char* BoldFontFilePath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

Color Canvas::Pixel(int x, int y) const {
    // Reads outside the bitmap give white.
    if (x < 0 || y < 0 || x >= bmp_.width() || y >= bmp_.height()) return kWhite;
    const std::uint8_t* p = bmp_.row(y) + 3 * static_cast<std::size_t>(x);
    return Color{p[2], p[1], p[0]};
}

void Canvas::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= bmp_.width() || y >= bmp_.height()) return;
    std::uint8_t* p = bmp_.row(y) + 3 * static_cast<std::size_t>(x);
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

void Canvas::FillRect(const Rect& r, Color c) {
    // The rectangle is clamped to the bitmap, so ranges outside it give empty loops.
    int x0 = std::max(r.left, 0), x1 = std::min(r.right, bmp_.width());
    int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, bmp_.height());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) SetPixel(x, y, c);
}

void Canvas::Rectangle(const Rect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // The inside is inset by one pixel; for rectangles 1 or 2 pixels wide it is empty and only the
    // outline is drawn.
    FillRect(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brushColor);
    FillRect(Rect{r.left, r.top, r.right, r.top + 1}, penColor);
    FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, penColor);
    FillRect(Rect{r.left, r.top, r.left + 1, r.bottom}, penColor);
    FillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, penColor);
}

void Canvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void Canvas::LineTo(int x, int y) {
    // Bresenham from the pen to (x, y); the end point is not drawn.
    long x0 = penX_, y0 = penY_;
    // dy is kept negative so that a single error term serves both axes.
    long dx = std::labs(x - x0), dy = -std::labs(y - y0);
    long sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    long err = dx + dy;
    // The loop stops on reaching the end point before drawing it, so it stays undrawn.
    while (!(x0 == x && y0 == y)) {
        SetPixel(static_cast<int>(x0), static_cast<int>(y0), penColor);
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    MoveTo(x, y);
}

void Canvas::Draw(int x, int y, const Bitmap& src) {
    // First and one-past-last source pixels that land inside this bitmap.
    int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
    int sx1 = std::min(src.width(), bmp_.width() - x), sy1 = std::min(src.height(), bmp_.height() - y);
    // When no rows are visible the row loop simply does not run.
    if (sx1 <= sx0) return;
    for (int sy = sy0; sy < sy1; ++sy)
        std::copy_n(src.row(sy) + 3 * static_cast<std::size_t>(sx0), 3 * static_cast<std::size_t>(sx1 - sx0),
                    bmp_.row(y + sy) + 3 * static_cast<std::size_t>(x + sx0));
}

void Canvas::StretchDraw(const Rect& dst, const Bitmap& src) {
    int w = dst.width(), h = dst.height();
    if (w <= 0 || h <= 0 || src.empty()) return;
    int dx0 = std::max(0, -dst.left), dy0 = std::max(0, -dst.top);
    int dx1 = std::min(w, bmp_.width() - dst.left), dy1 = std::min(h, bmp_.height() - dst.top);
    if (dx1 <= dx0 || dy1 <= dy0) return;
    // Byte offsets of the source column for each visible destination column, computed once for all
    // rows.
    std::vector<int> cols(static_cast<std::size_t>(dx1 - dx0));
    for (int d = dx0; d < dx1; ++d) cols[static_cast<std::size_t>(d - dx0)] = 3 * StretchSourceIndex(d, w, src.width());
    for (int d = dy0; d < dy1; ++d) {
        const std::uint8_t* in = src.row(StretchSourceIndex(d, h, src.height()));
        // Starts at the first visible destination column of this row.
        std::uint8_t* out = bmp_.row(dst.top + d) + 3 * static_cast<std::size_t>(dst.left + dx0);
        for (int c : cols) {
            out[0] = in[c];
            out[1] = in[c + 1];
            out[2] = in[c + 2];
            out += 3;
        }
    }
}

void Canvas::CopyRect(const Rect& dst, const Bitmap& src, const Rect& from) {
    const int w = dst.width(), h = dst.height(), sw = from.width(), sh = from.height();
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || src.empty()) return;
    // A destination fully outside the bitmap leaves these loops empty.
    const int dx0 = std::max(0, -dst.left), dy0 = std::max(0, -dst.top);
    const int dx1 = std::min(w, bmp_.width() - dst.left), dy1 = std::min(h, bmp_.height() - dst.top);
    for (int d = dy0; d < dy1; ++d) {
        const int sy = from.top + StretchSourceIndex(d, h, sh);
        // Rows and columns that map outside the source leave the destination pixel as it was.
        if (sy < 0 || sy >= src.height()) continue;
        const std::uint8_t* in = src.row(sy);
        std::uint8_t* out = bmp_.row(dst.top + d);
        for (int e = dx0; e < dx1; ++e) {
            const int sx = from.left + StretchSourceIndex(e, w, sw);
            if (sx < 0 || sx >= src.width()) continue;
            std::uint8_t* o = out + 3 * static_cast<std::size_t>(dst.left + e);
            const std::uint8_t* i = in + 3 * static_cast<std::size_t>(sx);
            o[0] = i[0];
            o[1] = i[1];
            o[2] = i[2];
        }
    }
}

void Canvas::TextOut(int x, int y, std::string_view text) {
    // The colour is read once, before the glyph walk starts.
    Color fc = fontColor;
    WalkGlyphs(fontSize, fontBold, text, true, [&](FT_Face face, int penX) {
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& gb = g->bitmap;
        // The ascender puts the cell's top at y; bitmap_top lifts each glyph from the baseline.
        int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
        int ox = x + penX + g->bitmap_left, oy = y + ascender - g->bitmap_top;
        for (unsigned r = 0; r < gb.rows; ++r) {
            for (unsigned c = 0; c < gb.width; ++c) {
                // pitch is the glyph bitmap's row length in bytes; each byte is the glyph's
                // coverage from 0 to 255.
                unsigned a = gb.buffer[static_cast<long>(r) * gb.pitch + c];
                if (a == 0) continue;
                int px = ox + static_cast<int>(c), py = oy + static_cast<int>(r);
                // Pixel and SetPixel clip, so glyph parts outside the bitmap are dropped.
                Color bg = Pixel(px, py);
                auto mix = [a](unsigned f, unsigned b) {
                    // Blends by coverage with rounding: coverage 128 of black over white gives
                    // (255 * 127 + 127) / 255 = 127.
                    return static_cast<std::uint8_t>((f * a + b * (255 - a) + 127) / 255);
                };
                SetPixel(px, py, Color{mix(fc.r, bg.r), mix(fc.g, bg.g), mix(fc.b, bg.b)});
            }
        }
    });
}

int Canvas::TextWidth(std::string_view text) const {
    // Walks the glyphs without rendering them, giving only the rounded advance.
    return WalkGlyphs(fontSize, fontBold, text, false, [](FT_Face, int) {});
}

int Canvas::TextHeight(std::string_view) const {
    auto& eng = FontEngine::Get();
    std::lock_guard<std::mutex> hold(eng.lock);
    FT_Face face = eng.Face(PixelSize(fontSize), fontBold);
    // The face's line height for the current size and weight, rounded to pixels; the text itself
    // is not used.
    return static_cast<int>((face->size->metrics.height + 32) >> 6);
}

}  // namespace orvo::graphics
