// The suite's print items (stand-in, their base): a piece of a printed
// report that places itself in the rest of a page. Print (device context,
// remaining rectangle, consumed rectangle, measure flag) gives 0 when the
// item fitted (the remaining top moves below it, the consumed rectangle is
// the part used) and 2 when it did not (the remaining top goes to its
// bottom); with the measure flag nothing is drawn and the geometry is the
// same. The framework sets the restart flag on the first item of a page.
// Header-only; the device context's font, pen and brush are restored after
// an item draws.
#pragma once

#include <algorithm>
#include <string>

#include "platform/base/graphics/canvas.h"
#include "platform/base/text/codepage.h"
#include "platform/desktop/printer/printer.h"
#include "platform/standins/orvoui/component_view.h"
#include "platform/standins/orvoui/password.h"

namespace orvo::orvocore {

inline constexpr int kPrintFitted = 0, kPrintNoRoom = 2;

// The current user's name (the flag is kept for the callers' form).
inline std::string GetUserNameString(int flag) {
    (void)flag;
    return orvoui::OUIGetCurrentUser();
}

// True when the last character of `text` (system code page) is a kanji or
// a kana (full or half width).
inline bool is_kanji_or_kana(std::string_view text) {
    const std::string u = text::SystemToUtf8(text);
    if (u.empty()) return false;
    std::size_t at = u.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(u[at]) & 0xC0) == 0x80) --at;
    const auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(u[i])); };
    // Every kanji and kana is three bytes of UTF-8.
    if (u.size() - at != 3 || (b(at) & 0xF0) != 0xE0) return false;
    const unsigned cp = ((b(at) & 0x0F) << 12) | ((b(at + 1) & 0x3F) << 6) | (b(at + 2) & 0x3F);
    return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF66 && cp <= 0xFF9F);
}

// The line step of the context's current font: its height and a quarter.
inline int LineStep(const printer::DeviceContext& dc) {
    const int h = dc.TextHeight("X");
    return h + h / 4;
}

class CPrintItem : public orvoui::COrvoPrintItem {
public:
    int Measure(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed) {
        return Print(dc, remaining, consumed, true);
    }
    // One blank line of the item's font.
    void AddBlankLine(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed) {
        const printer::Font saved = dc.CurrentFont();
        dc.SetFont(font_);
        remaining.top += dc.TextHeight("X");
        consumed.bottom = remaining.top;
        dc.SetFont(saved);
    }
    void SetRestart(bool restart) override { restart_ = restart; }
    bool Restart() const { return restart_; }
    const printer::Font& ItemFont() const { return font_; }

protected:
    explicit CPrintItem(printer::Font font) : font_(std::move(font)) {}
    // An item made of parts: `parts(r, measure)` lays them out from r's top
    // (moving it down) and gives 0 when they all fitted. They are measured
    // first and drawn only when they fit, from the item's top.
    template <typename Parts>
    int MeasureThenDraw(graphics::Rect& remaining, graphics::Rect& consumed, bool measure, Parts&& parts) {
        if (Empty(remaining)) return kPrintNoRoom;
        graphics::Rect r = remaining;
        if (parts(r, true) != kPrintFitted) {
            remaining.top = remaining.bottom;
            return kPrintNoRoom;
        }
        if (!measure) {
            graphics::Rect draw = remaining;
            (void)parts(draw, false);
        }
        consumed = {remaining.left, remaining.top, remaining.right, r.top};
        remaining.top = r.top;
        return kPrintFitted;
    }
    static bool Empty(const graphics::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
    printer::Font font_;
    bool restart_ = false;
};

// The base of a record's item: the three fonts of a record's printout (the
// first for labels, the second for values, the third for group headers;
// a summary's items give theirs in the same places).
class CRecordPrintItem : public CPrintItem {
public:
    const printer::Font& SecondFont() const { return font2_; }
    const printer::Font& ThirdFont() const { return font3_; }

protected:
    CRecordPrintItem(printer::Font f1, printer::Font f2, printer::Font f3)
        : CPrintItem(std::move(f1)), font2_(std::move(f2)), font3_(std::move(f3)) {}
    printer::Font font2_, font3_;
};

// The base of a record's header line: the first font for its text at the
// right, the second for its text at the left, which starts Indent() in
// from the left edge (no label before it).
class CRecHeaderPrintItem : public CPrintItem {
public:
    static constexpr int Indent() { return 0; }

protected:
    CRecHeaderPrintItem(printer::Font first, printer::Font second)
        : CPrintItem(std::move(first)), second_(std::move(second)) {}
    printer::Font second_;
};

// Keeps the context's font, pen and brush and gives them back.
class SavedDrawing {
public:
    explicit SavedDrawing(printer::DeviceContext& dc)
        : dc_(dc), font_(dc.CurrentFont()), pen_(dc.CurrentPen()), brush_(dc.CurrentBrush()) {}
    ~SavedDrawing() {
        dc_.SetFont(font_);
        dc_.SetPen(pen_);
        dc_.SetBrush(brush_);
    }
    SavedDrawing(const SavedDrawing&) = delete;
    SavedDrawing& operator=(const SavedDrawing&) = delete;

private:
    printer::DeviceContext& dc_;
    printer::Font font_;
    printer::Pen pen_;
    printer::Brush brush_;
};

// A group's title: a blank line's worth above is the caller's; the text in
// the item's font with a rule under it, one line step.
class CGroupHeader : public CPrintItem {
public:
    explicit CGroupHeader(printer::Font font, std::string text = {})
        : CPrintItem(std::move(font)), text_(std::move(text)) {}
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& Text() const { return text_; }
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override {
        if (Empty(remaining)) return kPrintNoRoom;
        SavedDrawing saved(dc);
        dc.SetFont(font_);
        const int e = LineStep(dc);
        if (remaining.top + e > remaining.bottom) {
            remaining.top = remaining.bottom;
            return kPrintNoRoom;
        }
        if (!measure) {
            graphics::Rect r{remaining.left, remaining.top, remaining.right, remaining.top + e};
            dc.DrawText(text_, r, printer::DT_SINGLELINE | printer::DT_NOPREFIX);
            dc.SetPen(printer::Pen{2, graphics::kBlack});
            dc.Line(remaining.left, remaining.top + e - 2, remaining.right, remaining.top + e - 2);
        }
        consumed = {remaining.left, remaining.top, remaining.right, remaining.top + e};
        remaining.top += e;
        return kPrintFitted;
    }

private:
    std::string text_;
};

// A record's field: its label (followed by ":") in the first font, the
// value word-wrapped in the second beside it, from a sixth of the width.
class CRecFieldPrintItem : public CPrintItem {
public:
    CRecFieldPrintItem(printer::Font labelFont, printer::Font valueFont, std::string label, std::string value)
        : CPrintItem(std::move(labelFont)),
          value_font_(std::move(valueFont)),
          label_(std::move(label)),
          value_(std::move(value)) {}
    const std::string& Label() const { return label_; }
    const std::string& Value() const { return value_; }
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override {
        if (Empty(remaining)) return kPrintNoRoom;
        SavedDrawing saved(dc);
        const int column = remaining.left + remaining.width() / 6;
        dc.SetFont(value_font_);
        graphics::Rect value{column, remaining.top, remaining.right, remaining.top};
        const unsigned flags = printer::DT_WORDBREAK | printer::DT_NOPREFIX | printer::DT_EXPANDTABS;
        const int h = std::max(dc.DrawText(value_, value, flags | printer::DT_CALCRECT), dc.TextHeight("X"));
        if (remaining.top + h > remaining.bottom) {
            remaining.top = remaining.bottom;
            return kPrintNoRoom;
        }
        if (!measure) {
            dc.SetFont(font_);
            graphics::Rect label{remaining.left, remaining.top, column, remaining.top + h};
            dc.DrawText(label_, label, printer::DT_SINGLELINE | printer::DT_NOPREFIX);
            dc.SetFont(value_font_);
            graphics::Rect text{column, remaining.top, remaining.right, remaining.top + h};
            dc.DrawText(value_, text, flags);
        }
        consumed = {remaining.left, remaining.top, remaining.right, remaining.top + h};
        remaining.top += h;
        return kPrintFitted;
    }

private:
    printer::Font value_font_;
    std::string label_, value_;
};

// The header of each page: a title (bold) and a subtitle, centred, with a
// rule and a blank line under them. Flag 0 asks for the full texts.
class CPageHeader : public CPrintItem {
public:
    CPageHeader(printer::Font titleFont, printer::Font subtitleFont)
        : CPrintItem(std::move(titleFont)), subtitle_font_(std::move(subtitleFont)) {}
    virtual std::string GetTitle(int flag) = 0;
    virtual std::string GetSubtitle(int flag) = 0;
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override {
        if (Empty(remaining)) return kPrintNoRoom;
        SavedDrawing saved(dc);
        const unsigned flags = printer::DT_SINGLELINE | printer::DT_CENTER | printer::DT_NOPREFIX;
        dc.SetFont(font_);
        graphics::Rect title{remaining.left, remaining.top, remaining.right, remaining.top + LineStep(dc)};
        dc.SetFont(subtitle_font_);
        graphics::Rect sub{remaining.left, title.bottom, remaining.right, title.bottom + LineStep(dc)};
        const int bottom = sub.bottom + dc.TextHeight("X");
        if (bottom > remaining.bottom) {
            remaining.top = remaining.bottom;
            return kPrintNoRoom;
        }
        if (!measure) {
            dc.SetFont(font_);
            dc.DrawText(GetTitle(0), title, flags);
            dc.SetFont(subtitle_font_);
            dc.DrawText(GetSubtitle(0), sub, flags);
            dc.SetPen(printer::Pen{2, graphics::kBlack});
            dc.Line(remaining.left, sub.bottom, remaining.right, sub.bottom);
        }
        consumed = {remaining.left, remaining.top, remaining.right, bottom};
        remaining.top = bottom;
        return kPrintFitted;
    }

private:
    printer::Font subtitle_font_;
};

}  // namespace orvo::orvocore
