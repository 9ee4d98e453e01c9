/*
 * Keeps a list's rows and their selection, held three ways that must agree: each row's selected_
 * flag, selectedCount_, and selected_, which points at the single selected row or at one of
 * several. setSelected replaces the whole selection, while setRowSelected adds or drops one row in
 * a multiSelect list. These two are the only paths that fire onSelectItem; remove and clear change
 * the selection silently. The person-action methods check showing() and effectivelyEnabled(),
 * change the state first, then fire onMouseDown and onClick. The Drive methods resolve a RowRef
 * and route it to those actions.
 */
#include "platform/desktop/ui/listview.h"

#include <algorithm>

#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

void ListItem::setChecked(bool c) {
    // An unchanged state fires no onChange, so checkAll reports only the rows that really change.
    if (c == checked_) return;
    checked_ = c;
    if (owner_ && owner_->onChange) owner_->onChange(this);
}

void ListItem::setSelected(bool s) {
    if (!owner_) return;
    // In a single-row list, deselecting a row that is not selected does nothing; deselecting the
    // selected row empties the selection.
    if (owner_->multiSelect)
        owner_->setRowSelected(this, s);
    else if (s)
        owner_->setSelected(this);
    else if (selected_)
        owner_->setSelected(nullptr);
}

// A linear search of the owner's rows by pointer, so it costs one pass per call.
int ListItem::index() const {
    if (!owner_) return -1;
    const auto& v = owner_->items_;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

std::string ListItem::column(int n) const {
    if (n == 0) return caption;
    // With subItems {"a","b"}, column(1) is "a", column(2) is "b", and column(3) or column(-1) is
    // "".
    if (n < 0 || n > static_cast<int>(subItems.size())) return "";
    return subItems[static_cast<std::size_t>(n - 1)];
}

ListView::ListView(Control* parent, std::string name) : Control(parent, std::move(name)) {}
ListView::~ListView() = default;

ListItem* ListView::item(int i) const {
    if (i < 0 || i >= count()) return nullptr;
    return items_[static_cast<std::size_t>(i)].get();
}

ListItem* ListView::add() { return insert(count()); }

ListItem* ListView::add(std::string caption, std::vector<std::string> subItems) {
    ListItem* it = add();
    it->caption = std::move(caption);
    it->subItems = std::move(subItems);
    return it;
}

ListItem* ListView::insert(int index) {
    // Out-of-range indexes insert at the ends: -5 goes to the front and 99 to the end.
    index = std::clamp(index, 0, count());
    // ListItem's constructor is private and ListView is its friend, so the row is built with new
    // here rather than std::make_unique.
    auto up = std::unique_ptr<ListItem>(new ListItem(this));
    ListItem* p = up.get();
    items_.insert(items_.begin() + index, std::move(up));
    return p;
}

void ListView::remove(int index) {
    if (index < 0 || index >= count()) return;
    ListItem* p = items_[static_cast<std::size_t>(index)].get();
    // The focused pointer is dropped before the erase destroys the row.
    if (focusedItem == p) focusedItem = nullptr;
    // Read before the erase, which destroys the row.
    bool wasSelected = p->selected_;
    items_.erase(items_.begin() + index);
    if (wasSelected) {
        --selectedCount_;
        // firstSelected runs after the erase, so it cannot return the removed row; if selected_
        // pointed elsewhere, it is kept.
        if (selected_ == p) selected_ = firstSelected();
    }
}

void ListView::clear() {
    // The raw pointers are reset before the rows are destroyed; no events fire.
    selected_ = nullptr;
    selectedCount_ = 0;
    focusedItem = nullptr;
    items_.clear();
}

ListItem* ListView::find(const std::string& caption) const {
    for (const auto& it : items_) {
        if (it->caption == caption) return it.get();
    }
    return nullptr;
}

// With several rows selected, selected_ may not be the first in row order, so the rows are
// scanned.
ListItem* ListView::selected() const { return selectedCount_ > 1 ? firstSelected() : selected_; }

int ListView::selectedIndex() const {
    ListItem* it = selected();
    return it ? it->index() : -1;
}

std::vector<ListItem*> ListView::selectedItems() const {
    std::vector<ListItem*> out;
    for (const auto& it : items_)
        if (it->selected_) out.push_back(it.get());
    return out;
}

ListItem* ListView::firstSelected() const {
    for (const auto& it : items_)
        if (it->selected_) return it.get();
    return nullptr;
}

void ListView::setSelected(ListItem* it) {
    // A row of another list is ignored.
    if (it && it->owner_ != this) return;
    std::vector<ListItem*> losing;
    // With several rows selected, every one except `it` loses the selection.
    if (selectedCount_ > 1) {
        for (ListItem* s : selectedItems())
            if (s != it) losing.push_back(s);
    } else if (selected_ && selected_ != it) {
        losing.push_back(selected_);
    }
    // Example: with A and B selected, setSelected(A) makes only B lose and A gain nothing, so one
    // event fires, for B. Calling it again with only A selected changes nothing and fires nothing.
    bool gains = it && !it->selected_;
    if (losing.empty() && !gains) return;
    for (ListItem* l : losing) l->selected_ = false;
    if (it) {
        it->selected_ = true;
        focusedItem = it;
    }
    selected_ = it;
    selectedCount_ = it ? 1 : 0;
    // Events fire after all state is updated, so handlers already see the final selection.
    if (onSelectItem) {
        for (ListItem* l : losing) onSelectItem(l, false);
        if (gains) onSelectItem(it, true);
    }
}

void ListView::setRowSelected(ListItem* it, bool s) {
    // Without this guard a repeated call would count the same row twice.
    if (it->selected_ == s) return;
    it->selected_ = s;
    if (s) {
        ++selectedCount_;
        // selected_ keeps the earliest row still selected, and a row that joins does not replace
        // it.
        if (!selected_) selected_ = it;
        focusedItem = it;
    } else {
        --selectedCount_;
        if (selected_ == it) selected_ = firstSelected();
    }
    if (onSelectItem) onSelectItem(it, s);
}

void ListView::customSort(const std::function<int(const ListItem&, const ListItem&)>& compare) {
    // Only the owning pointers move, so ListItem pointers stay valid. Rows that compare equal keep
    // their order.
    std::stable_sort(items_.begin(), items_.end(),
                     [&compare](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

void ListView::checkAll(bool c) {
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setChecked(c);
}

bool ListView::select(int i) {
    if (!showing() || !effectivelyEnabled() || i < 0 || i >= count()) return false;
    ListItem* it = item(i);
    // The selection changes before the mouse events, so handlers see the clicked row as selected;
    // m.item carries its index.
    setSelected(it);
    MouseInfo m;
    m.item = i;
    if (onMouseDown) onMouseDown(m);
    if (onClick) onClick();
    return true;
}

bool ListView::select(const std::string& caption) {
    ListItem* it = find(caption);
    // Uses the first row with that caption; false when there is none.
    return it && select(it->index());
}

bool ListView::selectAlso(int i) {
    if (!multiSelect || !showing() || !effectivelyEnabled() || i < 0 || i >= count()) return false;
    setRowSelected(item(i), true);
    MouseInfo m;
    m.item = i;
    // Marks the click as Ctrl-held, as a person adding a row would do.
    m.shift.ctrl = true;
    if (onMouseDown) onMouseDown(m);
    if (onClick) onClick();
    return true;
}

// An index of 0 or more wins; otherwise the row is looked up by its text.
ListItem* ListView::rowOf(const RowRef& row) const { return row.index >= 0 ? item(row.index) : find(row.text); }

Drive ListView::selectRow(const RowRef& row) {
    ListItem* it = rowOf(row);
    if (!it) return Drive::Refused;
    // row.add turns the click into a Ctrl-click that adds to the selection.
    return DriveOf(row.add ? selectAlso(it->index()) : select(it->index()));
}

Drive ListView::pressColumn(const RowRef& column) {
    // A caption that matches no column gives -1, which clickColumn refuses.
    return DriveOf(clickColumn(column.index >= 0 ? column.index : findColumn(column.text)));
}

Drive ListView::checkRow(const RowRef& row) {
    // A list without check boxes answers NotTaken, before any row is looked up.
    if (!checkboxes) return Drive::NotTaken;
    ListItem* it = rowOf(row);
    return DriveOf(it && toggleCheck(it->index()));
}

bool ListView::toggleCheck(int i) {
    if (!checkboxes || !showing() || !effectivelyEnabled() || i < 0 || i >= count()) return false;
    ListItem* it = item(i);
    it->setChecked(!it->checked());
    MouseInfo m;
    m.item = i;
    m.onCheckBox = true;
    if (onMouseDown) onMouseDown(m);
    if (onClick) onClick();
    return true;
}

bool ListView::clickColumn(int column) {
    if (!showing() || !effectivelyEnabled() || column < 0 || column >= static_cast<int>(columns.size())) return false;
    if (onColumnClick) onColumnClick(column);
    return true;
}

int ListView::findColumn(const std::string& caption) const {
    const std::string want = StripAccelerator(caption);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (StripAccelerator(columns[i].caption) == want) return static_cast<int>(i);
    return -1;
}

graphics::Color ListView::rowBackground(int i) {
    ListItem* it = item(i);
    // The brush starts as the list's colour, and a missing row never reaches the handler.
    ItemDraw draw{color, true};
    if (it && onCustomDrawItem) onCustomDrawItem(it, draw);
    return draw.brush;
}

void ListView::keyDefault(std::uint16_t key, ShiftState) {
    // An empty list ignores every key.
    if (items_.empty()) return;
    const int last = count() - 1;
    const int cur = selectedIndex();
    int to = cur;
    switch (key) {
        // With no selection, Down and Up both go to row 0. With 5 rows, Down on row 4 stays at 4.
        case VK_DOWN: to = cur < 0 ? 0 : std::min(cur + 1, last); break;
        case VK_UP: to = cur < 0 ? 0 : std::max(cur - 1, 0); break;
        case VK_HOME:
        case VK_PRIOR: to = 0; break;
        case VK_END:
        case VK_NEXT: to = last; break;
        case VK_SPACE:
            // Space toggles only with check boxes and a selected row, and never moves the
            // selection.
            if (ListItem* sel = selected(); checkboxes && sel) sel->setChecked(!sel->checked());
            return;
        default: return;
    }
    // Goes through setSelected, so moving fires onSelectItem; staying on the same single row fires
    // nothing.
    setSelected(item(to));
}

std::string ListView::dumpState() const {
    std::string s;
    if (!columns.empty()) {
        s = "columns=";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) s += ",";
            s += Quote(columns[i].caption);
        }
        s += " ";
    }
    // For example, columns="Name","Size" count=3, or just count=0 for a list without columns.
    return s + "count=" + std::to_string(count());
}

void ListView::dump(DumpWriter& w) const {
    // A hidden list writes nothing, not even its own line.
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    for (const auto& it : items_) {
        std::string line;
        // A row line looks like [x] "a" "b" image=2 selected.
        if (checkboxes) line = it->checked() ? "[x] " : "[ ] ";
        line += Quote(it->caption);
        for (const auto& s : it->subItems) line += " " + Quote(s);
        if (it->imageIndex >= 0) line += " image=" + std::to_string(it->imageIndex);
        if (it->selected_) line += " selected";
        w.line(line);
    }
    w.outdent();
}

}  // namespace orvo::ui
