// The expense view's New and Edit Expense commands (the expense dialog)
// and the undo of a delete.
#include "modules/expense/expense_dialog.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/clock/clock.h"
#include "platform/mfc/module_state.h"
#include "platform/suite/orvocore/orvocore.h"
#include "platform/suite/orvoui/password.h"

namespace orvo::expense {

void CExpenseView::RouteDialogCommands() {
    for (int id : {IDC_NEW, ID_NEW_EXPENSE, ID_NEW_EXPENSE_KEY})
        OnCommand(static_cast<unsigned>(id), [this] { NewExpense(); });
    for (int id : {IDC_EDIT, ID_EDIT_EXPENSE, IDC_CARD})
        OnCommand(static_cast<unsigned>(id), [this] { EditExpense(0); });
    OnCommand(ID_EDIT_UNDO, [this] { OnUndo(); });
    window().messageHandlers[WM_EDIT_EXPENSE_PAGE] = [this](ui::Message& m) {
        EditExpense(static_cast<int>(m.wParam));
    };
    list_.onDblClick = [this] { EditExpense(0); };
}

void CExpenseView::Activate(int active) {
    if (!active) {
        if (findDialog_) findDialog_->SendCommand(mfc::IDCANCEL);
        card_.SetSel(0, 0);
        return;
    }
    if (GotoItem() == -1)
        (void)list_.setFocus();
    else
        (void)GotoRecord();
}

void CExpenseView::RebindAfterDialog() {
    const int shown = categoryCombo_.GetSelID();
    BindCategoryCombo();
    if (!categoryCombo_.SelCatID(shown)) {
        (void)categoryCombo_.SelCatID(CExpenseListCtrl::kAllCategories);
        OnCategorySelected();
    }
}

void CExpenseView::SelectRowOrFirst(int row) {
    if (row != -1 && row < list_.GetItemCount())
        list_.SelectAndScroll(row);
    else if (list_.GetItemCount() > 0)
        list_.SelectAndScroll(0);
}

void CExpenseView::NewExpense() {
    rectables::CExpenseTable* table = CurrencyTable();
    rectables::CCategoryMgr* categories = table ? table->GetCategoryManager() : nullptr;
    if (!document_ || !table || !categories) return;
    const int before = list_.GetNextSelected(-1);
    list_.DeselectAll();
    if (lastDate_ == 0) lastDate_ = clock::UtcNow();
    CExpenseDialog dialog(mfc::LoadString(IDS_NEW_EXPENSE), categories, table, nullptr, 0, categoryCombo_.GetSelID(),
                          &list_, -1, list_.GetHidePrivate(), lastCurrency_, lastDate_);
    if (dialog.DoModal() == mfc::IDOK) {
        lastCurrency_ = dialog.m_lastCurrency;
        lastDate_ = dialog.m_lastDate;
        if (dialog.m_categoriesEdited) {
            RebindAfterDialog();
            list_.DeselectAll();
            SelectRowOrFirst(-1);
        } else {
            SelectRowOrFirst(dialog.m_resultRow);
        }
    } else {
        if (dialog.m_categoriesEdited) RebindAfterDialog();
        list_.DeselectAll();
        SelectRowOrFirst(before);
    }
    UpdateCardPane(1);
}

void CExpenseView::EditExpense(int page) {
    const int row = list_.GetNextSelected(-1);
    if (row < 0) {
        NewExpense();
        return;
    }
    rectables::CExpenseTable* table = CurrencyTable();
    rectables::CCategoryMgr* categories = table ? table->GetCategoryManager() : nullptr;
    rectables::CExpenseRecord* record = list_.RecordAt(row);
    if (!document_ || !table || !record || !categories) return;
    if (maskPrivate_ && record->IsPrivate() && !orvoui::PromptForPassword()) return;
    if (lastDate_ == 0) lastDate_ = clock::UtcNow();
    CExpenseDialog dialog(mfc::LoadString(IDS_EDIT_EXPENSE), categories, table, record, page, categoryCombo_.GetSelID(),
                          &list_, row, list_.GetHidePrivate(), lastCurrency_, lastDate_, nullptr);
    const auto result = dialog.DoModal();
    if (dialog.m_categoriesEdited) {
        RebindAfterDialog();
    } else if (result == mfc::IDOK) {
        list_.DeselectAll();
        SelectRowOrFirst(dialog.m_resultRow);
        UpdateCardPane(1);
    }
}

void CExpenseView::OnUndo() {
    list_.SetRedraw(false);
    orvocore::CUndoDeleteInfo* undo = document_ ? &document_->UndoInfo() : nullptr;
    rectables::CExpenseTable* table = CurrencyTable();
    if (undo && table && !undo->IsEmpty()) {
        orvocore::CWaitCursor wait;
        if (undo->GetCategoryID() != categoryCombo_.GetSelID()) {
            (void)categoryCombo_.SelCatID(undo->GetCategoryID());
            OnCategorySelected();
        }
        list_.DeselectAll();
        while (!undo->IsEmpty()) {
            rectables::CExpenseRecord record(*table, 1);
            if (!undo->RestoreOne(record)) continue;
            const int row = list_.InsertRecord(list_.GetItemCount(), &record, false);
            if (row < 0) {
                (void)record.SetStatus(4);
                (void)mfc::AfxMessageBox(mfc::LoadString(IDS_NO_MEMORY_FOR_EXPENSE), mfc::MB_OK | mfc::MB_ICONHAND);
                break;
            }
            list_.SetItemSelected(row, true);
        }
        list_.SortRows();
        UpdateCardPane(1);
    }
    list_.SetRedraw(true);
    window().realign();
}

}  // namespace orvo::expense
