/*
 * Keeps two column lists side by side: defined_ holds every column record in definition order,
 * which is also the chooser's order, and shown_ holds the id and current width of each shown
 * column in display order. Each call that changes shown_ ends in SyncHeader, which rebuilds the
 * base list's header from the two. Rows are the base list's items, each carrying the module's data
 * word, and icon positions are keyed by item pointer so they move with a row through a sort.
 * Report rows are drawn by recording operations into a COrvoDC, and RowText replays that drawing
 * without a canvas to build the dump's text.
 */
#include "platform/standins/orvoui/listview.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/check_list_box.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"

namespace orvo::orvoui {

namespace {

constexpr int kTextBuffer = 260;  // the list view's text room in the icon modes

// The column chooser.
class ColumnChooser : public ui::Form {
public:
    // The check list is named "Columns" so its entries can be found by name; OK and Cancel end the
    // modal loop with their results.
    ColumnChooser() : Form("ColumnChooser") {
        caption = "Show Columns";
        borderStyle = ui::BorderStyle::Dialog;
        setBounds(0, 0, 240, 300);
    }
    ui::CheckListBox Columns{this, "Columns"};
    ui::Button OK{this, "OK", "OK", ui::Result::Ok};
    ui::Button Cancel{this, "Cancel", "Cancel", ui::Result::Cancel};
};

}  // namespace

// The control's name is the id in decimal, so id 300 gives "300"; rows start in report view with
// several selectable at once.
COrvoUIListViewCtrl::COrvoUIListViewCtrl(ui::Control* parent, int id)
    : ui::ListView(parent, std::to_string(id)), id_(id) {
    multiSelect = true;
    viewStyle = ui::ViewStyle::Report;
}

COrvoUIListViewCtrl::~COrvoUIListViewCtrl() = default;

// ---- columns -----------------------------------------------------------------------------

void COrvoUIListViewCtrl::InitializeColumn(const COrvoLVColumn& column) {
    // Replacing in place keeps the column's position in defined_, so its place in the chooser does
    // not change; SyncHeader picks up a new heading or alignment for a column already shown, while
    // its shown width stays as it was.
    auto it = std::find_if(defined_.begin(), defined_.end(), [&](const COrvoLVColumn& c) { return c.id == column.id; });
    if (it != defined_.end())
        *it = column;
    else
        defined_.push_back(column);
    SyncHeader();
}

// The pointer points into defined_ and is only good until a new id is defined, since push_back may
// move the vector.
COrvoLVColumn* COrvoUIListViewCtrl::FindColumn(int id) {
    auto it = std::find_if(defined_.begin(), defined_.end(), [&](const COrvoLVColumn& c) { return c.id == id; });
    return it == defined_.end() ? nullptr : &*it;
}

const COrvoUIListViewCtrl::Shown* COrvoUIListViewCtrl::FindShown(int id) const {
    auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.id == id; });
    return it == shown_.end() ? nullptr : &*it;
}

// Only a defined id can enter shown_, so SyncHeader always finds a record for every shown entry
// added here.
bool COrvoUIListViewCtrl::ShowColumn(int id, int width) {
    if (!FindColumn(id)) return false;
    if (auto* s = const_cast<Shown*>(FindShown(id)))
        s->width = width;
    else
        shown_.push_back({id, width});
    SyncHeader();
    return true;
}

bool COrvoUIListViewCtrl::HideColumn(int id) {
    auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.id == id; });
    if (it == shown_.end()) return false;
    // A hidden column keeps the width it had for when it shows again.
    if (COrvoLVColumn* c = FindColumn(id)) c->width = it->width;
    // The width is copied into the record before the entry is erased, because it is read through
    // the iterator.
    shown_.erase(it);
    SyncHeader();
    return true;
}

// Each HideColumn call removes the front entry, so the loop ends, and each hidden column keeps the
// width it had.
void COrvoUIListViewCtrl::HideAllColumns() {
    while (!shown_.empty()) HideColumn(shown_.front().id);
}

std::vector<int> COrvoUIListViewCtrl::GetColumnOrderArray() const {
    std::vector<int> ids;
    for (const Shown& s : shown_) ids.push_back(s.id);
    return ids;
}

// Named ids come first in the given order, skipping ids not shown and repeats, and then the
// unnamed shown ones follow in their old order; widths travel with their entries. For example,
// with {2, 0} shown, {0, 7, 0} takes 0, skips 7 and the second 0, then appends 2, giving {0, 2}.
void COrvoUIListViewCtrl::SetColumnOrderArray(const std::vector<int>& ids) {
    std::vector<Shown> order;
    for (int id : ids)
        if (const Shown* s = FindShown(id);
            s && !std::any_of(order.begin(), order.end(), [&](const Shown& o) { return o.id == id; }))
            order.push_back(*s);
    for (const Shown& s : shown_)
        if (std::none_of(order.begin(), order.end(), [&](const Shown& o) { return o.id == s.id; })) order.push_back(s);
    shown_ = std::move(order);
    SyncHeader();
}

int COrvoUIListViewCtrl::GetColumnWidth(int id) const {
    const Shown* s = FindShown(id);
    return s ? s->width : -1;
}

bool COrvoUIListViewCtrl::SetColumnWidth(int id, int width) {
    auto* s = const_cast<Shown*>(FindShown(id));
    // A width of 0 is accepted; only a negative width or a column that is not shown is refused.
    if (!s || width < 0) return false;
    s->width = width;
    SyncHeader();
    return true;
}

bool COrvoUIListViewCtrl::IsColumnShown(int id) const { return FindShown(id) != nullptr; }

// The header is cleared and rebuilt from scratch in display order, taking each caption and
// alignment from the definition and each width from shown_.
void COrvoUIListViewCtrl::SyncHeader() {
    columns.clear();
    for (const Shown& s : shown_) {
        const auto it =
            std::find_if(defined_.begin(), defined_.end(), [&](const COrvoLVColumn& c) { return c.id == s.id; });
        if (it == defined_.end()) continue;
        columns.push_back({it->heading, s.width, it->alignRight ? ui::ColumnAlign::Right : ui::ColumnAlign::Left});
    }
}

// Chooser entry i is defined_[i], so the results are read back by index. A column that may not be
// hidden is counted as wanted whatever its check says. For example, with 0 and 1 shown, unchecking
// both and checking 3 hides 0, keeps 1 and shows 3 at the end with its stored width, giving {1,
// 3}.
bool COrvoUIListViewCtrl::SelectColumns() {
    ColumnChooser chooser;
    chooser.create();
    for (const COrvoLVColumn& c : defined_) {
        const int i = chooser.Columns.add(c.chooserName);
        chooser.Columns.setChecked(i, IsColumnShown(c.id));
        if (!c.hideable) chooser.Columns.setItemEnabled(i, false);
    }
    const bool ok = chooser.showModal() == ui::Result::Ok;
    if (ok) {
        for (std::size_t i = 0; i < defined_.size(); ++i) {
            const COrvoLVColumn c = defined_[i];
            const bool want = chooser.Columns.checked(static_cast<int>(i)) || !c.hideable;
            if (want && !IsColumnShown(c.id))
                ShowColumn(c.id, c.width);
            else if (!want && IsColumnShown(c.id))
                HideColumn(c.id);
        }
    }
    // The dialog is destroyed on both OK and Cancel; on Cancel no column changes.
    chooser.destroy();
    return ok;
}

void COrvoUIListViewCtrl::SetControlColors() {
    // Unselected cells are later filled with background_, so this colour is what report rows show
    // behind their text.
    background_ = OUIGetColor(kColorWindow);
    color = background_;
}

// ---- display ----------------------------------------------------------------------------------

void COrvoUIListViewCtrl::SetViewMode(int mode) {
    // Any value other than the two icon modes becomes report, so 7 gives kReport; this also keeps
    // mode_ within 0..2, which dumpState uses as an index.
    mode_ = mode == kLargeIcons || mode == kSmallIcons ? mode : kReport;
    viewStyle = mode_ == kLargeIcons   ? ui::ViewStyle::Icon
                : mode_ == kSmallIcons ? ui::ViewStyle::SmallIcon
                                       : ui::ViewStyle::Report;
}

void COrvoUIListViewCtrl::SetSortOrder(int order, int redraw) {
    sortOrder_ = order;
    // Any nonzero redraw repaints.
    if (redraw) Repaint();
}

void COrvoUIListViewCtrl::SetMasking(bool masking) {
    // Setting the same value again neither changes anything nor repaints.
    if (masking_ == masking) return;
    masking_ = masking;
    Repaint();
}

// Switching off nests as a count. Off, off, on leaves the depth at 1 with no repaint; a second on
// brings it to 0 and repaints once. An extra on at depth 0 does nothing.
void COrvoUIListViewCtrl::SetRedraw(bool on) {
    if (on) {
        if (redrawDepth_ > 0 && --redrawDepth_ == 0) Repaint();
    } else {
        ++redrawDepth_;
    }
}

void COrvoUIListViewCtrl::SetImageLists(const mfc::CImageList* large, const mfc::CImageList* small,
                                        const mfc::CImageList* header) {
    // The pointers are kept as given; nothing here frees them.
    large_ = large, small_ = small, header_ = header;
}

// Rows are at least 16 pixels high plus 2: the default 16 gives 18, and a picture height of 24
// gives 26.
int COrvoUIListViewCtrl::RowHeight() const { return std::max(cellImageHeight_, 16) + 2; }

void COrvoUIListViewCtrl::SetItemPosition(int row, int x, int y) {
    // Keying by item rather than by index lets a position follow its row through a sort. A row
    // that does not exist is ignored.
    if (const ui::ListItem* it = item(row)) positions_[it] = {x, y};
}

bool COrvoUIListViewCtrl::GetItemPosition(int row, int& x, int& y) const {
    const ui::ListItem* it = item(row);
    // Returns false both for a missing row and for a row that was never placed; x and y are then
    // left untouched.
    auto found = it ? positions_.find(it) : positions_.end();
    if (found == positions_.end()) return false;
    x = found->second.first, y = found->second.second;
    return true;
}

// ---- rows -----------------------------------------------------------------------------------

int COrvoUIListViewCtrl::InsertRecord(int row, std::intptr_t data) {
    // An armed failure is used up by this call and fails only this insert. Positions are clamped
    // into 0..count, so -4 gives 0 and 99 with four rows gives 4.
    if (failInsert_.Take()) return -1;
    const int at = std::clamp(row, 0, count());
    insert(at)->data = data;
    return at;
}

bool COrvoUIListViewCtrl::DeleteItem(int row) {
    const ui::ListItem* it = item(row);
    if (!it) return false;
    // The position entry is erased before remove, while its item key still names this row.
    positions_.erase(it);
    remove(row);
    // Keeps the top index on a real row, or at 0 once the list is empty.
    top_ = std::clamp(top_, 0, std::max(count() - 1, 0));
    return true;
}

void COrvoUIListViewCtrl::DeleteAllItems() {
    positions_.clear();
    clear();
    top_ = 0;
}

std::intptr_t COrvoUIListViewCtrl::GetItemData(int row) const {
    const ui::ListItem* it = item(row);
    // A missing row reads as 0, the same as a row whose data is 0.
    return it ? it->data : 0;
}

int COrvoUIListViewCtrl::FindItemByData(std::intptr_t data) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->data == data) return i;
    return -1;
}

// Items move as a whole, so selection, focus and icon positions stay with their data.
void COrvoUIListViewCtrl::SortItems(const std::function<int(std::intptr_t, std::intptr_t)>& compare) {
    customSort([&](const ui::ListItem& a, const ui::ListItem& b) { return compare(a.data, b.data); });
    Repaint();
}

// ---- selection ------------------------------------------------------------------------------

std::vector<int> COrvoUIListViewCtrl::GetSelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i)
        if (item(i)->selected()) rows.push_back(i);
    return rows;
}

int COrvoUIListViewCtrl::GetNextSelected(int after) const {
    // Searching starts at after + 1, so -1 starts at row 0; max also turns any lower value into 0.
    for (int i = std::max(after + 1, 0); i < count(); ++i)
        if (item(i)->selected()) return i;
    return -1;
}

bool COrvoUIListViewCtrl::IsSelected(int row) const {
    const ui::ListItem* it = item(row);
    return it && it->selected();
}

void COrvoUIListViewCtrl::SetItemSelected(int row, bool selected) {
    if (ui::ListItem* it = item(row)) it->setSelected(selected);
}

void COrvoUIListViewCtrl::DeselectAll() {
    // The rows are collected first and then cleared.
    for (int row : GetSelectedRows()) SetItemSelected(row, false);
}

void COrvoUIListViewCtrl::SelectAllItems(bool select) {
    for (int i = 0; i < count(); ++i) SetItemSelected(i, select);
}

void COrvoUIListViewCtrl::SelectAndScroll(int row) {
    ui::ListItem* it = item(row);
    // A missing row leaves the current selection as it is.
    if (!it) return;
    DeselectAll();
    it->setSelected(true);
    focusedItem = it;
    // The chosen row becomes the top row.
    top_ = row;
}

int COrvoUIListViewCtrl::GetFocusedRow() const { return focusedItem ? focusedItem->index() : -1; }

// ---- drawing --------------------------------------------------------------------------------

graphics::Rect COrvoUIListViewCtrl::CellRect(int row, int columnId) const {
    int x = 0;
    for (const Shown& s : shown_) {
        if (s.id == columnId) {
            const int y = (row - top_) * RowHeight();
            return {x, y, x + s.width, y + RowHeight()};
        }
        x += s.width;
    }
    return {};
}

// Each column covers [left, left + width); with only column 0 shown at width 50, x 10 gives 0 and
// x 50 gives -1.
int COrvoUIListViewCtrl::ColumnAt(int x) const {
    int left = 0;
    for (const Shown& s : shown_) {
        if (x >= left && x < left + s.width) return s.id;
        left += s.width;
    }
    return -1;
}

void COrvoUIListViewCtrl::DrawItem(COrvoDC& dc, int row) {
    const ui::ListItem* it = item(row);
    if (!it) return;
    const bool selected = it->selected();
    if (masking_ && IsItemPrivate(it->data)) {
        // The module never sees a masked row: the base hatches it whole.
        int right = 0;
        // The masked band spans the total width of all shown columns and is hatched as a one-pixel
        // checkerboard of the gray text and window colours.
        for (const Shown& s : shown_) right += s.width;
        const graphics::Rect r{0, (row - top_) * RowHeight(), right, (row - top_ + 1) * RowHeight()};
        dc.SetColumn(-1);
        // A single Masked op under column -1 is what lets RowText recognise a masked row.
        dc.Record({DrawOp::Kind::Masked, -1, {}, 0, r, 0});
        if (graphics::Canvas* c = dc.canvas())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    c->SetPixel(x, y, (x + y) % 2 ? OUIGetColor(kColorGrayText) : OUIGetColor(kColorWindow));
        return;
    }
    for (const Shown& s : shown_) {
        const graphics::Rect cell = CellRect(row, s.id);
        // The column tag marks every op the module records for this cell, so RowText can group
        // them by column.
        dc.SetColumn(s.id);
        if (graphics::Canvas* c = dc.canvas()) c->FillRect(cell, selected ? OUIGetColor(kColorHighlight) : background_);
        // The module gets an inset of 2 for its text.
        DrawCell(dc, s.id, it->data, cell, 2, selected);
    }
    // Resets the tag so later drawing on the same DC is not counted against the last column.
    dc.SetColumn(-1);
}

// These defaults draw nothing: no row is private, no cell draws, and there is no image, text or
// tip; the text calls only write a terminator, and only when a buffer with room is given.
int COrvoUIListViewCtrl::IsItemPrivate(std::intptr_t) const { return 0; }

void COrvoUIListViewCtrl::DrawCell(COrvoDC&, int, std::intptr_t, const graphics::Rect&, int, bool) {}

int COrvoUIListViewCtrl::GetDispImage(std::intptr_t) const { return -1; }

void COrvoUIListViewCtrl::GetDispText(std::intptr_t, char* buffer, int size) const {
    if (buffer && size > 0) buffer[0] = 0;
}

void COrvoUIListViewCtrl::GetInfoTip(std::intptr_t, char* buffer, int size) const {
    if (buffer && size > 0) buffer[0] = 0;
}

std::string COrvoUIListViewCtrl::RowText(int row) {
    const ui::ListItem* it = item(row);
    if (!it) return {};
    // In the icon modes the row is the module's text, quoted, followed by its image if any. For
    // example, data 2 gives "item 2" and image 12, so the row reads "item 2" image=12.
    if (mode_ != kReport) {
        char text[kTextBuffer];
        GetDispText(it->data, text, kTextBuffer);
        std::string line = ui::Quote(text);
        if (int image = GetDispImage(it->data); image >= 0) line += " image=" + std::to_string(image);
        return line;
    }
    // A DC with no canvas only records ops, so this draws nothing on screen.
    COrvoDC dc;
    DrawItem(dc, row);
    // Masked rows show just the word masked, with no cells.
    if (!dc.ops().empty() && dc.ops().front().kind == DrawOp::Kind::Masked) return "masked";
    std::string line;
    for (const Shown& s : shown_) {
        std::string cell;
        for (const DrawOp& op : dc.ops()) {
            if (op.column != s.id) continue;
            if (op.kind == DrawOp::Kind::Picture)
                cell += "<" + std::to_string(op.picture) + ">";
            else if (op.kind == DrawOp::Kind::Text || op.kind == DrawOp::Kind::CategoryText)
                cell += ui::Quote(op.text);
        }
        // Cells are joined in display order with single spaces, and a cell that drew no text or
        // picture shows as "". For example, the row for 2 gives <700> "n2" "".
        if (!line.empty()) line += " ";
        line += cell.empty() ? "\"\"" : cell;
    }
    return line;
}

std::string COrvoUIListViewCtrl::dumpState() const {
    static const char* const kModes[] = {"large", "report", "small"};
    std::string s = ui::ListView::dumpState();
    // SetViewMode keeps mode_ within 0..2, so this index stays inside kModes.
    s += std::string(" mode=") + kModes[mode_];
    if (masking_) s += " masking";
    if (font_) s += " font=" + std::to_string(font_->points) + "pt" + (font_->bold ? " bold" : "");
    return s;
}

void COrvoUIListViewCtrl::dump(ui::DumpWriter& w) const {
    // A hidden list dumps nothing, not even its header line.
    if (!visible()) return;
    Control::dump(w);  // NOLINT(bugprone-parent-virtual-call): the header line; the rows below are this control's own
    w.indent();
    // RowText is not const because it draws, so the dump reaches it through a cast.
    auto* self = const_cast<COrvoUIListViewCtrl*>(this);
    for (int i = 0; i < count(); ++i) w.line(self->RowText(i) + (item(i)->selected() ? " selected" : ""));
    w.outdent();
}

}  // namespace orvo::orvoui
