/*
 * Keeps rows as value/selected pairs plus the top row shown, the caret and the Shift anchor.
 * Setters called from code change these silently, while mouseDown, keyDefault and selectRow all go
 * through PersonSelects, which applies a plain, Ctrl or Shift selection, scrolls the caret into
 * view and fires onSelChange. Painting and the dump both build rows with ItemOf and ask
 * onDrawItem, the dump passing a null canvas so it gets the texts only. ScrollBar stores a range
 * and a position and forwards a person's requests to onScroll.
 */
#include "platform/desktop/ui/owner_draw_list.h"

#include <algorithm>

#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

OwnerDrawListBox::OwnerDrawListBox(Control* parent, std::string name) : Control(parent, std::move(name)) {}

int OwnerDrawListBox::AddString(std::intptr_t value) {
    rows_.push_back(Row{value, false});
    return GetCount() - 1;
}

void OwnerDrawListBox::ResetContent() {
    rows_.clear();
    top_ = 0;
    caret_ = anchor_ = -1;
}

std::intptr_t OwnerDrawListBox::GetItemData(int row) const {
    return row >= 0 && row < GetCount() ? rows_[static_cast<std::size_t>(row)].value : 0;
}

// A rowHeight of zero or less counts as 1; height 40 with rowHeight 13 gives 3 rows.
int OwnerDrawListBox::VisibleRows() const { return std::max(1, height() / std::max(1, rowHeight)); }

void OwnerDrawListBox::SetTopIndex(int row) { top_ = std::clamp(row, 0, std::max(0, GetCount() - 1)); }

// Row -1 sets every row and succeeds even on an empty list; no onSelChange fires here.
bool OwnerDrawListBox::SetSel(int row, bool select) {
    if (row == -1) {
        for (Row& r : rows_) r.selected = select;
        return true;
    }
    if (row < 0 || row >= GetCount()) return false;
    rows_[static_cast<std::size_t>(row)].selected = select;
    return true;
}

bool OwnerDrawListBox::GetSel(int row) const {
    return row >= 0 && row < GetCount() && rows_[static_cast<std::size_t>(row)].selected;
}

int OwnerDrawListBox::GetSelCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; }));
}

std::vector<int> OwnerDrawListBox::GetSelItems() const {
    std::vector<int> out;
    for (int i = 0; i < GetCount(); ++i)
        if (rows_[static_cast<std::size_t>(i)].selected) out.push_back(i);
    return out;
}

// The caret also becomes the Shift anchor, then the list scrolls just enough to show it: with top
// 0 and 3 visible rows, row 5 makes the top 5 - 3 + 1 = 3.
void OwnerDrawListBox::SetCaretIndex(int row) {
    if (row < 0 || row >= GetCount()) return;
    caret_ = anchor_ = row;
    if (row < top_)
        top_ = row;
    else if (row >= top_ + VisibleRows())
        top_ = row - VisibleRows() + 1;
}

OwnerDrawListBox::DrawItem OwnerDrawListBox::ItemOf(int row) const {
    DrawItem item;
    item.row = row;
    item.value = GetItemData(row);
    const int y = (row - top_) * rowHeight;
    item.rect = {0, y, width(), y + rowHeight};
    item.selected = GetSel(row);
    // This also needs the control's focus, unlike the dump's "focused", which marks the caret row
    // alone.
    item.focused = row == caret_ && focused();
    return item;
}

void OwnerDrawListBox::PaintTo(graphics::Canvas& canvas) {
    int y = 0;
    // The loop stops once y reaches the height, so a partly shown row is still drawn: height 40
    // with rows of 13 paints at y 0, 13, 26 and 39, and y ends at 52, so nothing is erased; a
    // single row leaves 13..40 to onEraseBelow.
    for (int row = top_; row < GetCount() && y < height(); ++row, y += rowHeight)
        if (onDrawItem) onDrawItem(&canvas, ItemOf(row));
    if (y < height() && onEraseBelow) onEraseBelow(canvas, {0, y, width(), height()});
}

void OwnerDrawListBox::PersonSelects(int row, ShiftState s) {
    if (row < 0 || row >= GetCount()) return;
    if (s.ctrl) {
        rows_[static_cast<std::size_t>(row)].selected = !rows_[static_cast<std::size_t>(row)].selected;
        SetCaretIndex(row);
    } else if (s.shift && anchor_ >= 0) {
        const int from = std::min(anchor_, row), to = std::max(anchor_, row);
        for (int i = 0; i < GetCount(); ++i) rows_[static_cast<std::size_t>(i)].selected = i >= from && i <= to;
        // SetCaretIndex resets the anchor to the caret, so the anchor is saved and put back, and
        // later Shift clicks still extend from the same row.
        const int anchor = anchor_;
        SetCaretIndex(row);
        anchor_ = anchor;
    } else {
        // A plain click, or Shift with no anchor yet, replaces the whole selection with this row.
        SetSel(-1, false);
        rows_[static_cast<std::size_t>(row)].selected = true;
        SetCaretIndex(row);
    }
    // Fires for every accepted row, even when the selection did not change.
    if (onSelChange) onSelChange();
}

bool OwnerDrawListBox::dblClick() {
    if (!showing() || !effectivelyEnabled()) return false;
    setFocus();
    if (onDblClick) onDblClick();
    return true;
}

bool OwnerDrawListBox::mouseDown(const MouseInfo& m) {
    if (!showing() || !effectivelyEnabled()) return false;
    setFocus();
    if (m.button == MouseButton::Right) {
        if (onRightButton) onRightButton(m.x, m.y);
        return true;
    }
    // A hit row given by the caller wins; otherwise the row comes from y: top 3, y 20 and
    // rowHeight 13 give 3 + 1 = 4. A row past the end is ignored by PersonSelects, but the click
    // still counts as handled.
    const int row = m.item >= 0 ? m.item : top_ + m.y / std::max(1, rowHeight);
    PersonSelects(row, m.shift);
    return true;
}

Drive OwnerDrawListBox::selectRow(const RowRef& ref) {
    if (!showing() || !effectivelyEnabled()) return Drive::Refused;
    int row = ref.index;
    // A negative index means a search by text: each row is asked for its texts with a null canvas,
    // and the first row that drew ref.text wins; without onDrawItem nothing matches.
    if (row < 0)
        for (int i = 0; i < GetCount() && row < 0; ++i) {
            if (!onDrawItem) break;
            const Drawn d = onDrawItem(nullptr, ItemOf(i));
            if (std::find(d.texts.begin(), d.texts.end(), ref.text) != d.texts.end()) row = i;
        }
    if (row < 0 || row >= GetCount()) return Drive::Refused;
    setFocus();
    // Adding a row that is already selected changes nothing, because the Ctrl toggle would
    // unselect it.
    if (ref.add && GetSel(row)) return Drive::Done;
    ShiftState s;
    s.ctrl = ref.add;
    PersonSelects(row, s);
    return Drive::Done;
}

void OwnerDrawListBox::keyDefault(std::uint16_t key, ShiftState s) {
    if (key == VK_RETURN) {
        if (onEnter) onEnter();
        return;
    }
    if (rows_.empty()) return;
    const int last = GetCount() - 1;
    int to = caret_ < 0 ? 0 : caret_;
    switch (key) {
        case VK_DOWN: to = std::min(to + 1, last); break;
        case VK_UP: to = std::max(to - 1, 0); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = last; break;
        case VK_PRIOR: to = std::max(0, to - VisibleRows()); break;
        case VK_NEXT: to = std::min(last, to + VisibleRows()); break;
        default: return;
    }
    // The key's shift state passes through, so Shift+arrows extend a run from the anchor and
    // Ctrl+arrows toggle rows.
    PersonSelects(to, s);
}

std::string OwnerDrawListBox::dumpState() const {
    return "rows=" + std::to_string(GetCount()) + " selected=" + std::to_string(GetSelCount());
}

void OwnerDrawListBox::dump(DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    for (int row = 0; row < GetCount(); ++row) {
        std::string line = "row " + std::to_string(row);
        DrawItem item = ItemOf(row);
        if (onDrawItem) {
            const Drawn d = onDrawItem(nullptr, item);
            for (const std::string& t : d.texts) line += " " + Quote(t);
            if (d.masked) line += " masked";
        }
        if (item.selected) line += " selected";
        if (row == caret_) line += " focused";
        w.line(line);
    }
    w.outdent();
}

void ScrollBar::SetScrollRange(int min, int max) {
    min_ = min;
    max_ = max;
    // The position is clamped into a non-empty range, so 70 in 0..50 becomes 50; an empty range
    // resets it to min.
    pos_ = ArrowsEnabled() ? std::clamp(pos_, min_, max_) : min_;
}

void ScrollBar::GetScrollRange(int& min, int& max) const {
    min = min_;
    max = max_;
}

bool ScrollBar::Scroll(Request request, int thumb) {
    // An empty range is refused too; the position is not moved here, only reported to onScroll.
    if (!showing() || !effectivelyEnabled() || !ArrowsEnabled()) return false;
    if (onScroll) onScroll(request, thumb);
    return true;
}

std::string ScrollBar::dumpState() const {
    if (!ArrowsEnabled()) return "no range";
    return "range=" + std::to_string(min_) + ".." + std::to_string(max_) + " pos=" + std::to_string(pos_);
}

}  // namespace orvo::ui
