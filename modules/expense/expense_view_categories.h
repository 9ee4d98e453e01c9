// The expense view's category box: bound to the categories of the
// document's table, the category it shows filters the list; its last entry
// and Edit Categories run the category dialog (records of a category that
// is gone are unfiled). A choice counts once the box's list has closed on
// it. Owned by its view; interface thread only.
#pragma once

#include "platform/desktop/mfc/module_state.h"

namespace orvo::expense {

class CExpenseView;

class ExpenseCategories {
public:
    explicit ExpenseCategories(CExpenseView& view) : view_(view) {}

    // Registers Edit Categories on the view.
    void RouteCommands(mfc::CCmdTarget& target);
    // The box shows the table's categories (none without a table).
    void BindCategoryCombo();
    // The box's notices: a choice, the list opened and closed.
    void OnCategorySelected();
    void OnDropDown();
    void OnCloseUp();
    void OnEditCategories();

private:
    // The category dialog; on OK `choice` is its result's category (0xFFFF
    // resolved) and `secondChange` its second change flag.
    bool RunDialog(int& choice, bool& secondChange);

    CExpenseView& view_;
    int committed_ = 1, edited_ = 0;
};

}  // namespace orvo::expense
