// The expense view's part of import, export and Send To: the records of an
// imported table added to the document and the list, the selection copied
// into a table for export, and the selection sent to a Send To target.
// Owned by its view; interface thread only.
#pragma once

#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class CExpenseView;

class ExpenseTransfer {
public:
    explicit ExpenseTransfer(CExpenseView& view) : view_(view) {}

    // Registers the Send To commands 5824-5864 on the view.
    void RouteCommands(mfc::CCmdTarget& target);
    // Hint 102: the live records of `source` join the document's table and
    // the list, selected.
    void AddRecordsFrom(rectables::CExpenseTable& source);
    // Hint 103: the selected rows' records appended to `target`; the first
    // selected row, -1 none.
    int CopySelectionTo(rectables::CExpenseTable& target);
    // Commands 5824-5864: the selection to Send To target id - 5824.
    void OnSendTo(unsigned id);

private:
    CExpenseView& view_;
};

}  // namespace orvo::expense
