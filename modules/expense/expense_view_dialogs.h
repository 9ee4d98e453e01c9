// Two parts of the expense view. ExpenseEditing runs the expense dialog
// for New and Edit Expense and undoes the last delete; it keeps the
// currency and date the next new expense starts with. ExpenseMenus puts
// the module's File, Edit (with Send To) and View items into the host's
// menu bar while the view is active. Both are owned by their view and work
// on its list, category box and document; interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/desktop/com/com.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::expense {

class CExpenseView;

class ExpenseEditing {
public:
    explicit ExpenseEditing(CExpenseView& view) : view_(view) {}

    // Registers New, Edit Expense and Undo on the view, its message for an
    // edit on a given page and the list's double click.
    void RouteCommands(mfc::CCmdTarget& target);
    // New Expense: the dialog without a record; the row it stored is
    // selected (Cancel: the row selected before, else row 0).
    void NewExpense();
    // Edit Expense on `page` (0 General, 1 Attendees, 2 Note) for the first
    // selected row; New Expense without one. A private record while masking
    // needs the password.
    void EditExpense(int page);
    // Undo of the last delete: the records come back, selected, under the
    // category they were deleted from.
    void OnUndo();
    // The currency the next new expense starts with (-1 none).
    int LastCurrency() const { return lastCurrency_; }
    void ForgetLastCurrency() { lastCurrency_ = -1; }
    // The date the next new expense starts with (0: not yet set).
    std::int64_t LastDate() const { return lastDate_; }

private:
    // After the dialog edited the categories: the list bound again, the
    // category shown selected again (all categories when it is gone).
    void RebindAfterDialog();
    void SelectRowOrFirst(int row);

    CExpenseView& view_;
    int lastCurrency_ = -1;
    std::int64_t lastDate_ = 0;
};

class ExpenseMenus {
public:
    explicit ExpenseMenus(CExpenseView& view) : view_(view) {}

    // Puts the module's File, Edit (with Send To) and View items into the
    // host's menu bar (1) or takes them out (0); once each way.
    void InstallMenus(int active);
    bool MenusInstalled() const { return menuBar_ != nullptr; }

private:
    CExpenseView& view_;
    // The module's menu resource and, while its items are in it, the host's
    // menu bar with the window it belongs to.
    std::unique_ptr<mfc::CMenu> componentMenu_;
    mfc::CMenu* menuBar_ = nullptr;
    com::HWND menuWindow_ = 0;
};

}  // namespace orvo::expense
