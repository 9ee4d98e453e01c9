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

#include "platform/graphics/canvas.h"
#include "platform/printer/printer.h"
#include "platform/suite/orvoui/component_view.h"

namespace orvo::orvocore {

inline constexpr int kPrintFitted = 0, kPrintNoRoom = 2;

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
    static bool Empty(const graphics::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
    printer::Font font_;
    bool restart_ = false;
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

}  // namespace orvo::orvocore
