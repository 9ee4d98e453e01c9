// The expense view's New and Edit Expense commands (the expense dialog),
// the undo of a delete, and its activation with the module's menus in the
// host's menu bar.
#include "modules/expense/expense_dialog.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/clock/clock.h"
#include "platform/mfc/module_state.h"
#include "platform/suite/orvocore/orvocore.h"
#include "platform/suite/orvoshare/orvoshare.h"
#include "platform/suite/orvoui/component_menu.h"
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
    if (!active && findDialog_) findDialog_->SendCommand(mfc::IDCANCEL);
    InstallMenus(active);
    if (!active) {
        card_.SetSel(0, 0);
        return;
    }
    if (GotoItem() == -1)
        (void)list_.setFocus();
    else
        (void)GotoRecord();
}

void CExpenseView::InstallMenus(int active) {
    if ((active != 0) == (menuBar_ != nullptr)) return;
    if (active) {
        mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
        mfc::CMenu* bar = main ? mfc::GetMenu(main->m_hWnd) : nullptr;
        if (!bar) return;
        if (!componentMenu_) {
            componentMenu_ = std::make_unique<mfc::CMenu>(nullptr, "", nullptr);
            if (!componentMenu_->LoadMenu(IDR_COMPONENT_MENU)) {
                componentMenu_.reset();
                return;
            }
        }
        menuBar_ = bar;
        menuWindow_ = main->m_hWnd;
    } else if (mfc::GetMenu(menuWindow_) != menuBar_) {
        // The host's bar went first: nothing of ours is left to take out.
        menuBar_ = nullptr;
        return;
    }
    mfc::CMenu* bar = menuBar_;
    const orvoshare::CMenuItemLocater locate(bar);
    const int file = locate.GetMenuPosition(orvoshare::IDS_HOST_FILE_MENU);
    const int edit = locate.GetMenuPosition(orvoshare::IDS_HOST_EDIT_MENU);
    const int view = locate.GetMenuPosition(orvoshare::IDS_HOST_VIEW_MENU);
    auto count = [this](int popup) {
        const mfc::CMenu* m = componentMenu_->GetSubMenu(popup);
        return m ? m->GetMenuItemCount() : 0;
    };
    auto items = [bar](int menu) { return bar->GetSubMenu(menu)->GetMenuItemCount(); };
    // Send To goes before the host's item (at the end without it).
    auto sendToPlace = [&] {
        const int at = locate.GetMenuItemPosition(edit, ID_HOST_SEND_TO_ITEM);
        return at < 0 ? items(edit) : at;
    };
    if (active) {
        if (file >= 0)
            (void)orvoui::InsertComponentMenuItems(bar, file, locate.GetMenuItemPosition(file, ID_HOST_FILE_ITEM) + 1,
                                                   *componentMenu_, 0, 1);
        if (edit >= 0) {
            (void)orvoui::InsertComponentMenuItems(bar, edit, locate.GetMenuItemPosition(edit, ID_HOST_EDIT_ITEM) + 1,
                                                   *componentMenu_, 1, 0);
            const int at = sendToPlace();
            if (orvoshare::AddSendToMenu(bar, drag_, edit, at))
                (void)orvoui::InsertComponentMenuSeparator(bar, edit, at + 1);
        }
        if (view >= 0) (void)orvoui::AppendComponentMenuItems(bar, view, *componentMenu_, 2, 1);
        return;
    }
    if (edit >= 0) {
        const bool removed = orvoshare::RemoveSendToMenu(bar, edit);
        (void)orvoui::RemoveComponentMenuItems(bar, edit, locate.GetMenuItemPosition(edit, ID_HOST_EDIT_ITEM) + 1,
                                               count(1));
        // The separator that followed Send To now stands before the host's item.
        const int before = sendToPlace() - 1;
        if (removed && before >= 0 &&
            (bar->GetSubMenu(edit)->GetMenuState(static_cast<unsigned>(before), mfc::MF_BYPOSITION) &
             mfc::MF_SEPARATOR))
            (void)orvoui::RemoveComponentMenuItems(bar, edit, before, 1);
    }
    if (file >= 0)
        (void)orvoui::RemoveComponentMenuItems(bar, file, locate.GetMenuItemPosition(file, ID_HOST_FILE_ITEM) + 1,
                                               count(0) + 1);
    if (view >= 0) (void)orvoui::RemoveComponentMenuItems(bar, view, items(view) - count(2) - 1, count(2) + 1);
    menuBar_ = nullptr;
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
    if (!document_ || !table || !categories || document_->RefuseChange()) return;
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
    if (!document_ || !table || !record || !categories || document_->RefuseChange()) return;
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
