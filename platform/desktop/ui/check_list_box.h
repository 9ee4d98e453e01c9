// A list box whose entries carry a check box: each entry has its text, its
// checked state and its own enabled state. A person clicking an entry's text
// selects it (onClick); clicking its check box selects it, flips the check
// (when the entry and the list are enabled) and fires onClickCheck, then
// onClick. From code nothing fires: setting a check, an entry's enabled state
// or the index. Texts are Windows-1252. Interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class CheckListBox : public Control {
public:
    CheckListBox(Control* parent, std::string name);
    const char* kind() const override { return "CheckListBox"; }

    struct Entry {
        std::string text;
        bool checked = false;
        bool enabled = true;
    };

    int count() const { return static_cast<int>(entries_.size()); }
    void clear();
    // Adds an entry (unchecked, enabled); gives its index.
    int add(std::string text);
    const Entry& entry(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
    bool checked(int i) const { return entry(i).checked; }
    void setChecked(int i, bool c);
    void setItemEnabled(int i, bool e);
    int itemIndex() const { return index_; }
    void setItemIndex(int i);  // out of range selects nothing (-1)

    // A person's clicks; false on a hidden or disabled list or a row that
    // does not exist.
    bool select(int i);
    bool clickCheck(int i);
    std::function<void()> onClickCheck;

    // The entries, one line each: text, "checked", "disabled", "selected".
    void dump(DumpWriter& w) const override;
    std::string dumpState() const override;
    // The driver's --select, --check and --fill click the entry's check box
    // (by text, or "#N" from 0 also when written as --fill's text), which is what a person does with this list.
    Drive selectRow(const RowRef& row) override;
    Drive checkRow(const RowRef& row) override { return selectRow(row); }

private:
    int rowOf(const RowRef& row) const;
    std::vector<Entry> entries_;
    int index_ = -1;
};

}  // namespace orvo::ui
