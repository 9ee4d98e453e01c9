// The list view: columns, rows (items) with sub-items, check boxes, an image
// index and a data word, one selected row (or several, with multiSelect),
// and custom sorting. Rows are owned by the list; a ListItem pointer stays
// valid until that row is deleted or the list cleared. Events: onSelectItem
// fires for each row that loses and the row that gains the selection,
// whether a person or the code changed it (as the real control does);
// onChange fires when a row's check box changes. Painting a row asks
// onCustomDrawItem, which may change the brush a row's background is filled
// with (rowBackground runs that query as a paint would). Interface thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/graphics/canvas.h"
#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class ListView;

class ListItem {
public:
    std::string caption;
    std::vector<std::string> subItems;
    int imageIndex = -1;
    std::intptr_t data = 0;

    bool checked() const { return checked_; }
    // onChange of the list when the state changes.
    void setChecked(bool c);
    bool selected() const { return selected_; }
    // In a multi-row list the row joins or leaves the selection; otherwise
    // selecting it replaces the selection.
    void setSelected(bool s);
    int index() const;
    ListView* owner() const { return owner_; }
    // Column 0 is the caption, column n the sub-item n-1 ("" when missing).
    std::string column(int n) const;

private:
    friend class ListView;
    explicit ListItem(ListView* owner) : owner_(owner) {}
    ListView* owner_;
    bool checked_ = false;
    bool selected_ = false;
};

enum class ColumnAlign { Left, Right, Center };

struct ListColumn {
    std::string caption;
    int width = 50;
    ColumnAlign align = ColumnAlign::Left;
};

enum class ViewStyle { Icon, SmallIcon, List, Report };

class ListView : public Control {
public:
    ListView(Control* parent, std::string name);
    ~ListView() override;
    const char* kind() const override { return "ListView"; }

    std::vector<ListColumn> columns;
    ViewStyle viewStyle = ViewStyle::Report;
    bool checkboxes = false;
    bool rowSelect = true;
    bool readOnly = true;
    // Several rows may be selected at once.
    bool multiSelect = false;

    int count() const { return static_cast<int>(items_.size()); }
    ListItem* item(int i) const;
    ListItem* add();
    ListItem* add(std::string caption, std::vector<std::string> subItems = {});
    ListItem* insert(int index);
    // Deletes a row (a selected one without an event).
    void remove(int index);
    void clear();
    // The row with this caption (exact bytes), nullptr none.
    ListItem* find(const std::string& caption) const;

    // The selected row; with several, the first in row order.
    ListItem* selected() const;
    // From code: the row becomes the only selected one (nullptr: none);
    // onSelectItem for each row that loses the selection, then the new one.
    void setSelected(ListItem* it);
    int selectedIndex() const;
    int selectedCount() const { return selectedCount_; }
    // The selected rows in row order.
    std::vector<ListItem*> selectedItems() const;
    ListItem* focusedItem = nullptr;

    // Sorts the rows stably with the comparison (negative: a before b).
    void customSort(const std::function<int(const ListItem& a, const ListItem& b)>& compare);
    // Sets every row's check box (onChange for each that changes).
    void checkAll(bool c);

    std::function<void(ListItem* item, bool selected)> onSelectItem;
    std::function<void(ListItem* item)> onChange;  // a check box changed
    std::function<void(int column)> onColumnClick;

    // The list's background colour (the window colour unless set).
    graphics::Color color = graphics::kWhite;
    // What a custom-draw handler may change while a row is painted: the
    // brush its background is filled with (the list's colour at first), and
    // whether the list then draws the row itself.
    struct ItemDraw {
        graphics::Color brush;
        bool defaultDraw = true;
    };
    std::function<void(ListItem* item, ItemDraw& draw)> onCustomDrawItem;
    // The background row `i` is painted with: the list's colour as
    // onCustomDrawItem leaves the brush. The list's colour for a row that
    // does not exist.
    graphics::Color rowBackground(int i);

    // A person's actions.
    // Clicks a row: selects it, then onMouseDown and onClick.
    bool select(int i);
    bool select(const std::string& caption);
    // Ctrl-clicks a row of a multi-row list: adds it to the selection, then
    // onMouseDown and onClick. False on a single-row list.
    bool selectAlso(int i);
    // Clicks a row's check box: toggles it, then onMouseDown (onCheckBox
    // set) and onClick.
    bool toggleCheck(int i);
    bool clickColumn(int column);
    // The column with this caption (ignoring "&" and blanks), -1 none.
    int findColumn(const std::string& caption) const;

    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;
    Drive selectRow(const RowRef& row) override;
    bool selectsManyRows() const override { return multiSelect; }
    Drive checkRow(const RowRef& row) override;
    Drive pressColumn(const RowRef& column) override;

protected:
    // Up, Down, Home, End, PgUp and PgDn move the selection; Space toggles
    // the selected row's check box.
    void keyDefault(std::uint16_t key, ShiftState s) override;

private:
    friend class ListItem;
    void setRowSelected(ListItem* it, bool s);
    ListItem* firstSelected() const;
    ListItem* rowOf(const RowRef& row) const;

    std::vector<std::unique_ptr<ListItem>> items_;
    // The only selected row, or one of several (selectedCount_ says which).
    ListItem* selected_ = nullptr;
    int selectedCount_ = 0;
};

}  // namespace orvo::ui
