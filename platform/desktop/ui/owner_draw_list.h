// An owner-drawn list box with extended (multiple) selection and a fixed
// row height: each row carries a value of its owner, who draws the rows
// (onDrawItem). Selections made by code are silent; a person's clicks
// (click, Ctrl+click toggles, Shift+click a run), arrows and --select
// notify (onSelChange); a double click notifies onDblClick.
//
// The dump prints one line per row: the texts its handler drew (what the
// handler reports), then "masked", "selected", "focused" as it reports and
// as the list knows them. Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/graphics/canvas.h"
#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class OwnerDrawListBox : public Control {
public:
    OwnerDrawListBox(Control* parent, std::string name);
    const char* kind() const override { return "OwnerDrawList"; }

    // ---- rows
    int AddString(std::intptr_t value);  // the new row's index
    void ResetContent();
    int GetCount() const { return static_cast<int>(rows_.size()); }
    std::intptr_t GetItemData(int row) const;
    int rowHeight = 13;
    int GetTopIndex() const { return top_; }
    void SetTopIndex(int row);
    // Rows that fit the list's height (at least one).
    int VisibleRows() const;

    // ---- selection (from code: silent)
    bool SetSel(int row, bool select);  // row -1: every row
    bool GetSel(int row) const;
    int GetSelCount() const;
    std::vector<int> GetSelItems() const;
    int GetCaretIndex() const { return caret_; }
    void SetCaretIndex(int row);

    // ---- drawing
    struct DrawItem {
        int row = -1;
        std::intptr_t value = 0;
        graphics::Rect rect;  // in the list's client area
        bool selected = false;
        bool focused = false;  // the caret row of a list with the focus
    };
    // What the owner drew: the texts, and whether it masked the row.
    struct Drawn {
        std::vector<std::string> texts;
        bool masked = false;
    };
    // Draws one row; `canvas` is null when only the texts are wanted.
    std::function<Drawn(graphics::Canvas* canvas, const DrawItem& item)> onDrawItem;
    // Paints the space below the last row (the owner's erase).
    std::function<void(graphics::Canvas& canvas, const graphics::Rect& rect)> onEraseBelow;
    // Paints the visible rows and the space below them onto `canvas`.
    void PaintTo(graphics::Canvas& canvas);
    DrawItem ItemOf(int row) const;

    std::function<void()> onSelChange;
    // Enter pressed in the list.
    std::function<void()> onEnter;
    // The right button pressed at (x, y).
    std::function<void(int x, int y)> onRightButton;

    // ---- a person
    bool dblClick() override;
    bool mouseDown(const MouseInfo& m) override;
    Drive selectRow(const RowRef& row) override;
    bool selectsManyRows() const override { return true; }
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;

protected:
    void keyDefault(std::uint16_t key, ShiftState s) override;

private:
    void PersonSelects(int row, ShiftState s);
    struct Row {
        std::intptr_t value = 0;
        bool selected = false;
    };
    std::vector<Row> rows_;
    int top_ = 0, caret_ = -1, anchor_ = -1;
};

// A vertical scroll bar: a range, a position within it, line and page
// requests a person makes (onScroll gets the request and the thumb's
// position), arrows enabled or not.
class ScrollBar : public Control {
public:
    enum Request { LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4, ThumbTrack = 5 };
    ScrollBar(Control* parent, std::string name) : Control(parent, std::move(name)) {}
    const char* kind() const override { return "ScrollBar"; }
    // An empty range (max <= min) disables the arrows.
    void SetScrollRange(int min, int max);
    void GetScrollRange(int& min, int& max) const;
    int GetScrollPos() const { return pos_; }
    void SetScrollPos(int pos) { pos_ = pos; }
    bool ArrowsEnabled() const { return max_ > min_; }
    std::function<void(Request request, int thumb)> onScroll;
    // A person's request; false when the arrows are disabled or hidden.
    bool Scroll(Request request, int thumb = 0);
    std::string dumpState() const override;

private:
    int min_ = 0, max_ = 0, pos_ = 0;
};

}  // namespace orvo::ui
