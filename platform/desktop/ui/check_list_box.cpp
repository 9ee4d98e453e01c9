/*
 * Keeps the entries in a vector of text, checked and enabled flags, with index_ as the selected
 * row or -1. Setters change state silently and check indexes, while select and clickCheck stand
 * for a person's click: they refuse a hidden or disabled list or a row out of range, set the
 * index, and fire onClickCheck and then onClick. The action driver reaches the list through
 * selectRow, which resolves a row by index, by exact text or by "#N" text and then clicks its
 * check box. dumpState and dump write the summary and one line per entry.
 */
#include "platform/desktop/ui/check_list_box.h"

#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

CheckListBox::CheckListBox(Control* parent, std::string name) : Control(parent, std::move(name)) {}

void CheckListBox::clear() {
    entries_.clear();
    // The index goes back to -1 so it never points into an empty list.
    index_ = -1;
}

int CheckListBox::add(std::string text) {
    entries_.push_back(Entry{std::move(text), false, true});
    return count() - 1;
}

// at() throws std::out_of_range on a bad index; setItemIndex instead turns out-of-range values
// into -1.
void CheckListBox::setChecked(int i, bool c) { entries_.at(static_cast<std::size_t>(i)).checked = c; }

void CheckListBox::setItemEnabled(int i, bool e) { entries_.at(static_cast<std::size_t>(i)).enabled = e; }

// With 3 entries, both 3 and -2 give -1.
void CheckListBox::setItemIndex(int i) { index_ = i >= 0 && i < count() ? i : -1; }

bool CheckListBox::select(int i) {
    if (!showing() || !effectivelyEnabled() || i < 0 || i >= count()) return false;
    index_ = i;
    if (onClick) onClick();
    return true;
}

bool CheckListBox::clickCheck(int i) {
    if (!showing() || !effectivelyEnabled() || i < 0 || i >= count()) return false;
    // The row is selected even when its entry is disabled; only the flip and onClickCheck are
    // skipped, and onClick still fires.
    index_ = i;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    if (e.enabled) {
        e.checked = !e.checked;
        if (onClickCheck) onClickCheck();
    }
    if (onClick) onClick();
    return true;
}

int CheckListBox::rowOf(const RowRef& row) const {
    // An explicit index skips the text search; out of range gives -1, which clickCheck then
    // refuses.
    if (row.index >= 0) return row.index < count() ? row.index : -1;
    // Matching the text comes first, so an entry whose text itself reads like "#1" is found by
    // that text.
    for (int i = 0; i < count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].text == row.text) return i;
    // --fill hands the row over as text: "#N" that is no entry's text is the
    // N-th entry, as --select reads it.
    const RowRef numbered = RowRef::Parse(row.text);
    return numbered.index >= 0 && numbered.index < count() ? numbered.index : -1;
}

Drive CheckListBox::selectRow(const RowRef& row) {
    // A row to be added is not taken, because the list cannot add entries this way.
    if (row.add) return Drive::NotTaken;
    // An unresolved row gives -1, which clickCheck refuses, so the driver gets a refusal.
    return DriveOf(clickCheck(rowOf(row)));
}

std::string CheckListBox::dumpState() const {
    int checkedCount = 0;
    for (const Entry& e : entries_) checkedCount += e.checked ? 1 : 0;
    // One of three entries checked with the first selected gives "index=0 checked=1/3".
    return "index=" + std::to_string(index_) + " checked=" + std::to_string(checkedCount) + "/" +
           std::to_string(count());
}

void CheckListBox::dump(DumpWriter& w) const {
    // A hidden list writes nothing, not even its own line.
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    for (int i = 0; i < count(); ++i) {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        std::string line = std::string(e.checked ? "[x] " : "[ ] ") + Quote(e.text);
        if (!e.enabled) line += " disabled";
        if (i == index_) line += " selected";
        w.line(line);
    }
    w.outdent();
}

}  // namespace orvo::ui
