// The expense view's category box and the category dialog.
#include "modules/expense/expense_view_categories.h"

#include <string>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvoui/category_dialog.h"

namespace orvo::expense {

// Edit Categories is enabled whenever asked; its handler runs the dialog and then applies the
// choice through OnCategorySelected.
void ExpenseCategories::RouteCommands(mfc::CCmdTarget& target) {
    target.OnCommand(ID_EDIT_CATEGORIES, [this] { OnEditCategories(); });
    target.OnUpdateCommand(ID_EDIT_CATEGORIES, [](mfc::CCmdUI* ui) { ui->Enable(true); });
}

void ExpenseCategories::BindCategoryCombo() {
    orvocore::CCategoryCombo& combo = view_.CategoryCombo();
    rectables::CExpenseTable* table = view_.Table();
    combo.SetCategoryManager(table ? table->GetCategoryManager() : nullptr, 3);
}

bool ExpenseCategories::RunDialog(int& choice, bool& secondChange) {
    orvocore::CCategoryCombo& combo = view_.CategoryCombo();
    CExpenseListCtrl& list = view_.List();
    CExpenseDoc* document = view_.GetDocument();
    rectables::CExpenseTable* table = view_.Table();
    rectables::CCategoryMgr* categories = table ? table->GetCategoryManager() : nullptr;
    // Returns false without touching `choice` or `secondChange` when there is no document or
    // category manager, when the document refuses a change, or when the dialog is cancelled;
    // callers then keep the old filter.
    if (!document || !categories || document->RefuseChange()) return false;
    const int old = list.GetCategoryFilter();
    std::string hostText;
    mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
    ui::Application* app = ui::Application::current();
    // The host's main window is asked synchronously for a text that the dialog receives; without a
    // main window or application the dialog gets an empty text.
    if (auto* host = main && app ? static_cast<ui::Control*>(uistate::WindowOfHandle(main->m_hWnd)) : nullptr) {
        ui::Message m;
        m.msg = WM_HOST_CATEGORY_TEXT;
        m.target = host;
        m.lParam = reinterpret_cast<std::intptr_t>(&hostText);
        app->sendMessage(m);
    }
    orvoui::COrvoUICatMgmtDlg dialog(categories, mfc::LoadString(IDS_EXPENSE_TITLE), hostText, old);
    if (dialog.DoModal() != mfc::IDOK) return false;
    // edited_ is kept for the following OnCategorySelected, which then refills the list even when
    // the chosen category equals the old one.
    edited_ = dialog.m_edited;
    if (dialog.m_removed) {
        // Records of a category that is gone are unfiled.
        rectables::CExpenseIterator it(*table);
        rectables::CExpenseRecord r(*table, 1);
        for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0))
            if (r.GetCategoryId() != 0 && !categories->FindIndex(r.GetCategoryId())) r.SetCategoryId(0);
    }
    BindCategoryCombo();
    // Only the low 16 bits carry the category. With all of them set there is no choice, and it
    // becomes all categories after an edit, else the old filter if the rebound box still holds it,
    // else all categories.
    int chosen = static_cast<int>(dialog.m_chosen & 0xFFFF);
    if (chosen == 0xFFFF) {
        if (edited_)
            chosen = CExpenseListCtrl::kAllCategories;
        else
            chosen = combo.FindID(old) >= 0 ? old : CExpenseListCtrl::kAllCategories;
    }
    choice = chosen;
    secondChange = dialog.m_renamed != 0;
    return true;
}

void ExpenseCategories::OnCategorySelected() {
    orvocore::CCategoryCombo& combo = view_.CategoryCombo();
    CExpenseListCtrl& list = view_.List();
    // A selection notice counts as committed, so OnCloseUp will not undo it.
    committed_ = 1;
    const int old = list.GetCategoryFilter();
    int choice = combo.GetSelID();
    bool secondChange = false;
    // The Edit Categories entry runs the dialog; a negative id or a refused or cancelled dialog
    // falls back to the old filter.
    if (choice == orvocore::CCategoryCombo::kEditCategories || choice < 0) {
        if (choice < 0 || !RunDialog(choice, secondChange)) choice = old;
    }
    (void)combo.SelCatID(choice);
    // The list is refilled only when the filter changed, categories were edited or the dialog
    // reported its second change; the card is refreshed in every case.
    if (edited_ || choice != old || secondChange) {
        list.SetCategoryFilter(choice);
        view_.RefillList();
    }
    view_.UpdateCardPane(1);
    edited_ = 0;
}

void ExpenseCategories::OnEditCategories() {
    orvocore::CCategoryCombo& combo = view_.CategoryCombo();
    CExpenseListCtrl& list = view_.List();
    int choice = 0;
    bool secondChange = false;
    if (RunDialog(choice, secondChange)) {
        (void)combo.SelCatID(choice);
        OnCategorySelected();
    }
    (void)list.setFocus();
}

void ExpenseCategories::OnDropDown() {
    orvocore::CCategoryCombo& combo = view_.CategoryCombo();
    // Cleared here and set again by a selection, so OnCloseUp can tell that the list closed
    // without a choice.
    committed_ = 0;
    const int index = combo.GetCurSel();
    // Names may have changed since the list was filled.
    BindCategoryCombo();
    // The previous position is kept if it still exists after the rebind, else the first entry is
    // selected.
    combo.SetCurSel(index >= 0 && index < combo.GetCount() ? index : 0);
}

void ExpenseCategories::OnCloseUp() {
    orvocore::CCategoryCombo& combo = view_.CategoryCombo();
    CExpenseListCtrl& list = view_.List();
    if (!committed_) {
        committed_ = 1;
        // Closed without a choice: the box goes back to the category that actually filters the
        // list.
        if (combo.GetSelID() != list.GetCategoryFilter()) (void)combo.SelCatID(list.GetCategoryFilter());
    }
    (void)list.setFocus();
}

}  // namespace orvo::expense
