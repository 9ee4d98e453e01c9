// The expense view's New and Edit Expense commands (the expense dialog),
// the undo of a delete, and the module's menus in the host's menu bar.
#include "modules/expense/expense_view_dialogs.h"

#include "modules/expense/expense_dialog.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/base/clock/clock.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/component_menu.h"
#include "platform/standins/orvoui/password.h"

namespace orvo::expense {

void ExpenseEditing::RouteCommands(mfc::CCmdTarget& target) {
    // New and Edit each answer to three command ids; Edit from a button, the menu or the card
    // always opens page 0.
    for (int id : {IDC_NEW, ID_NEW_EXPENSE, ID_NEW_EXPENSE_KEY})
        target.OnCommand(static_cast<unsigned>(id), [this] { NewExpense(); });
    for (int id : {IDC_EDIT, ID_EDIT_EXPENSE, IDC_CARD})
        target.OnCommand(static_cast<unsigned>(id), [this] { EditExpense(0); });
    target.OnCommand(ID_EDIT_UNDO, [this] { OnUndo(); });
    // The item names the delete and is enabled only while the document holds undo information.
    target.OnUpdateCommand(ID_EDIT_UNDO, [this](mfc::CCmdUI* ui) {
        CExpenseDoc* document = view_.GetDocument();
        const bool can = document && !document->UndoInfo().IsEmpty();
        ui->SetText(can ? "&Undo Delete\tCtrl+Z" : "&Undo\tCtrl+Z");
        ui->Enable(can);
    });
    target.OnUpdateCommand(ID_EDIT_EXPENSE,
                           [this](mfc::CCmdUI* ui) { ui->Enable(view_.List().GetSelectedCount() > 0); });
    // This message carries the page to open in wParam.
    view_.window().messageHandlers[WM_EDIT_EXPENSE_PAGE] = [this](ui::Message& m) {
        EditExpense(static_cast<int>(m.wParam));
    };
    view_.List().onDblClick = [this] { EditExpense(0); };
}

void ExpenseMenus::InstallMenus(int active) {
    // Nothing happens when the request matches the current state, so installing twice or removing
    // twice is a no-op.
    if ((active != 0) == (menuBar_ != nullptr)) return;
    if (active) {
        mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
        mfc::CMenu* bar = main ? mfc::GetMenu(main->m_hWnd) : nullptr;
        if (!bar) return;
        if (!componentMenu_) {
            componentMenu_ = std::make_unique<mfc::CMenu>(nullptr, "", nullptr);
            // If the resource fails to load, the menu object is dropped and menuBar_ stays null,
            // so the next activation tries again.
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
    // Positions of the host's File, Edit and View menus; a negative position means that menu is
    // absent and its items are skipped.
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
        // File items come from the resource's popup 0 right after the host's file item, Edit items
        // from popup 1 after the host's edit item, and View items from popup 2 appended at the
        // end.
        if (file >= 0)
            (void)orvoui::InsertComponentMenuItems(bar, file, locate.GetMenuItemPosition(file, ID_HOST_FILE_ITEM) + 1,
                                                   *componentMenu_, 0, 1);
        if (edit >= 0) {
            (void)orvoui::InsertComponentMenuItems(bar, edit, locate.GetMenuItemPosition(edit, ID_HOST_EDIT_ITEM) + 1,
                                                   *componentMenu_, 1, 0);
            const int at = sendToPlace();
            // A separator follows Send To only when Send To was actually added.
            if (orvoshare::AddSendToMenu(bar, *view_.ListDragManager(), edit, at))
                (void)orvoui::InsertComponentMenuSeparator(bar, edit, at + 1);
        }
        if (view >= 0) (void)orvoui::AppendComponentMenuItems(bar, view, *componentMenu_, 2, 1);
        return;
    }
    // Removal reverses the insertion: Send To first, then as many items after the host's edit item
    // as popup 1 holds.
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
    // File loses one item more than popup 0 holds.
    if (file >= 0)
        (void)orvoui::RemoveComponentMenuItems(bar, file, locate.GetMenuItemPosition(file, ID_HOST_FILE_ITEM) + 1,
                                               count(0) + 1);
    // The View menu loses its last count(2)+1 items: with 10 items and 3 in popup 2, positions 6
    // to 9 go.
    if (view >= 0) (void)orvoui::RemoveComponentMenuItems(bar, view, items(view) - count(2) - 1, count(2) + 1);
    // Cleared so that the next activation installs the items again.
    menuBar_ = nullptr;
}

void ExpenseEditing::RebindAfterDialog() {
    const int shown = view_.CategoryCombo().GetSelID();
    view_.Categories().BindCategoryCombo();
    // SelCatID fails when the shown category is gone; then all categories are shown and
    // OnCategorySelected refills the list.
    if (!view_.CategoryCombo().SelCatID(shown)) {
        (void)view_.CategoryCombo().SelCatID(CExpenseListCtrl::kAllCategories);
        view_.Categories().OnCategorySelected();
    }
}

// -1 or a row past the end falls back to row 0, and an empty list gets no selection: row 7 of 5
// rows selects row 0.
void ExpenseEditing::SelectRowOrFirst(int row) {
    CExpenseListCtrl& list = view_.List();
    if (row != -1 && row < list.GetItemCount())
        list.SelectAndScroll(row);
    else if (list.GetItemCount() > 0)
        list.SelectAndScroll(0);
}

void ExpenseEditing::NewExpense() {
    CExpenseListCtrl& list = view_.List();
    CExpenseDoc* document = view_.GetDocument();
    rectables::CExpenseTable* table = view_.Table();
    rectables::CCategoryMgr* categories = table ? table->GetCategoryManager() : nullptr;
    // No dialog opens without a document, table and categories, or when the document refuses a
    // change.
    if (!document || !table || !categories || document->RefuseChange()) return;
    // The first selected row is noted before deselecting so that Cancel can restore it.
    const int before = list.GetNextSelected(-1);
    list.DeselectAll();
    // The first new expense starts at the current time; after that, each confirmed dialog sets the
    // date the next one starts with.
    if (lastDate_ == 0) lastDate_ = clock::UtcNow();
    CExpenseDialog dialog(mfc::LoadString(IDS_NEW_EXPENSE), categories, table, nullptr, 0,
                          view_.CategoryCombo().GetSelID(), &list, -1, list.GetHidePrivate(), lastCurrency_, lastDate_);
    if (dialog.DoModal() == mfc::IDOK) {
        lastCurrency_ = dialog.m_lastCurrency;
        lastDate_ = dialog.m_lastDate;
        // After a category edit RebindAfterDialog may have refilled the list, so row 0 is selected
        // rather than the dialog's row.
        if (dialog.m_categoriesEdited) {
            RebindAfterDialog();
            list.DeselectAll();
            SelectRowOrFirst(-1);
        } else {
            SelectRowOrFirst(dialog.m_resultRow);
        }
    } else {
        // A cancelled dialog may still have edited the categories, so the box is rebound before
        // the old selection returns.
        if (dialog.m_categoriesEdited) RebindAfterDialog();
        list.DeselectAll();
        SelectRowOrFirst(before);
    }
    view_.UpdateCardPane(1);
}

void ExpenseEditing::EditExpense(int page) {
    CExpenseListCtrl& list = view_.List();
    const int row = list.GetNextSelected(-1);
    if (row < 0) {
        NewExpense();
        return;
    }
    rectables::CExpenseTable* table = view_.Table();
    rectables::CCategoryMgr* categories = table ? table->GetCategoryManager() : nullptr;
    rectables::CExpenseRecord* record = list.RecordAt(row);
    CExpenseDoc* document = view_.GetDocument();
    if (!document || !table || !record || !categories || document->RefuseChange()) return;
    // While private records are masked, a private record opens only after the password prompt
    // succeeds; otherwise nothing happens.
    if (view_.MaskPrivate() && record->IsPrivate() && !orvoui::PromptForPassword()) return;
    if (lastDate_ == 0) lastDate_ = clock::UtcNow();
    CExpenseDialog dialog(mfc::LoadString(IDS_EDIT_EXPENSE), categories, table, record, page,
                          view_.CategoryCombo().GetSelID(), &list, row, list.GetHidePrivate(), lastCurrency_, lastDate_,
                          nullptr);
    const auto result = dialog.DoModal();
    // A category edit only rebinds the box and leaves the selection and card alone, whichever
    // button closed the dialog; OK without one selects the dialog's row and refreshes the card;
    // Cancel changes nothing.
    if (dialog.m_categoriesEdited) {
        RebindAfterDialog();
    } else if (result == mfc::IDOK) {
        list.DeselectAll();
        SelectRowOrFirst(dialog.m_resultRow);
        view_.UpdateCardPane(1);
    }
}

void ExpenseEditing::OnUndo() {
    CExpenseListCtrl& list = view_.List();
    CExpenseDoc* document = view_.GetDocument();
    // Redraw is off while rows are reinserted and is turned back on at the end on every path,
    // followed by a realign of the view.
    list.SetRedraw(false);
    orvocore::CUndoDeleteInfo* undo = document ? &document->UndoInfo() : nullptr;
    rectables::CExpenseTable* table = view_.Table();
    if (undo && table && !undo->IsEmpty()) {
        orvocore::CWaitCursor wait;
        // The filter switches to the category the records were deleted from, so the restored rows
        // are listed.
        if (undo->GetCategoryID() != view_.CategoryCombo().GetSelID()) {
            (void)view_.CategoryCombo().SelCatID(undo->GetCategoryID());
            view_.Categories().OnCategorySelected();
        }
        list.DeselectAll();
        while (!undo->IsEmpty()) {
            rectables::CExpenseRecord record(*table, 1);
            if (!undo->RestoreOne(record)) continue;
            // Each restored record is appended and selected; the final SortRows puts them in
            // order.
            const int row = list.InsertRecord(list.GetItemCount(), &record, false);
            // If the list cannot take the row, the record gets status 4, a message is shown and
            // restoring stops, leaving the rest in the undo information.
            if (row < 0) {
                (void)record.SetStatus(4);
                (void)mfc::AfxMessageBox(mfc::LoadString(IDS_NO_MEMORY_FOR_EXPENSE), mfc::MB_OK | mfc::MB_ICONHAND);
                break;
            }
            list.SetItemSelected(row, true);
        }
        list.SortRows();
        view_.UpdateCardPane(1);
    }
    list.SetRedraw(true);
    view_.window().realign();
}

}  // namespace orvo::expense
