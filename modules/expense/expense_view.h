// The expense view: the form view the host shows over the expense
// document. Across the top the category filter (18302), the sort choice
// (18323) and the Show Details button (1095); below them the list of
// records (18300) and, right of a splitter, the card of the selected record
// (2002); under the list the New (18319) and Edit (18322) buttons, the
// total-currency button (18479) and the total; along the bottom the tab
// strip of the list's display modes. It keeps its display state in the
// table before every save (update hint 101) and its layout in the suite's
// profile, section "Expense", and follows the host's private-record modes.
//
// The view owns the controls, the Send To targets, the type image lists and
// its parts, each with the commands of its group:
//   ExpenseViewRates   the rate table and the total, the currency commands
//   ExpenseCategories  the category box and the category dialog
//   ExpenseEditing     New and Edit Expense (the expense dialog), Undo
//   ExpenseMenus       the module's items in the host's menu bar
//   ExpenseTransfer    import, export and Send To
//   ExpensePrinting    the print framework and the report
//   ExpenseFinder      the host's find and go-to, the own find dialog
//   ExpensePanes       the layout, the splitter and the card pane
// The view itself keeps the Edit commands of the list and the card, the
// sort, the display modes, the refreshes and the view state.
// RouteCommands registers the view's own commands, then each part's; the
// parts reach the controls and the document through the view.
//
// The view belongs to the control; the document is not owned. Interface
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/expense/expense_card.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_find.h"
#include "modules/expense/expense_list.h"
#include "modules/expense/expense_view_categories.h"
#include "modules/expense/expense_view_dialogs.h"
#include "modules/expense/expense_view_panes.h"
#include "modules/expense/expense_view_print.h"
#include "modules/expense/expense_view_rates.h"
#include "modules/expense/expense_view_transfer.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/controls.h"
#include "platform/standins/orvocore/category_combo.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/orvoui/tab_ctrl.h"

namespace orvo::expense {

class CExpenseView : public mfc::CCmdTarget, public CExpenseDocView, public CExpenseListOwner {
public:
    // A window (style child only, child id 1001, empty rectangle) in
    // `parent`, showing `document`. Reads the host's settings: private
    // records hidden unless shown, masked when the host masks them.
    CExpenseView(ui::Control* parent, CExpenseDoc* document);
    ~CExpenseView() override;

    CExpenseDoc* GetDocument() const { return document_; }
    // The document's open table (null: none).
    rectables::CExpenseTable* Table() const;
    ui::Panel& window();
    void MoveWindow(int left, int top, int width, int height);
    void ShowWindow(bool show);

    CExpenseListCtrl& List() { return list_; }
    CExpenseCard& Card() { return card_; }
    orvocore::CCategoryCombo& CategoryCombo() { return categoryCombo_; }
    mfc::CComboBox& SortCombo() { return sortCombo_; }
    mfc::CButton& DetailsButton() { return detailsButton_; }
    mfc::CButton& NewButton() { return newButton_; }
    mfc::CButton& EditButton() { return editButton_; }
    mfc::CButton& TotalButton() { return totalButton_; }
    orvoui::COrvoUITabCtrl* TabStrip() { return tabs_.get(); }
    int MaskPrivate() const { return maskPrivate_; }
    int CurrentTab() const { return currentTab_; }

    // The parts.
    ExpenseViewRates& Rates() { return rates_; }
    ExpenseEditing& Editing() { return editing_; }
    ExpenseMenus& Menus() { return menus_; }
    ExpenseTransfer& Transfer() { return transfer_; }
    ExpensePrinting& Printing() { return printing_; }
    ExpenseFinder& Finder() { return finder_; }
    ExpensePanes& Panes() { return panes_; }
    ExpenseCategories& Categories() { return categories_; }

    // CExpenseDocView
    void OnUpdate(int hint, void* hintObject) override;
    void ReleaseRows() override;
    void OnInitialUpdate() override;
    int SelectedCount() const override { return list_.GetSelectedCount(); }
    bool SelectionHasPrivate() const override { return list_.SelectionHasPrivate(); }

    // ---- view state
    void LoadViewState();
    void SaveViewState();

    // ---- sort, tabs, colours
    void OnSortChanged();
    void OnTabChanged(int tab);
    void OnColorsChanged();
    // Sends WM_SYSCOLORCHANGE to the view and everything in it.
    void OnSysColorChange();

    // ---- refreshes
    void RefillList();
    // The card shows the first selected row (nothing without one); unless
    // `force`, only when that row changed. The total follows.
    void UpdateCardPane(int force);
    // After a delete: row min(row, rows - 1) is selected.
    void OnRowsDeleted(int row);
    // After a paste: row 0 when nothing is selected.
    void OnEnsureSelection();
    // Frees every row's record and empties the list.
    void ClearList();
    // The records of the rows listed, in row order.
    std::vector<rectables::CExpenseRecord> ShownRecords() const;

    // The host's EndAutomation with the model's change bits: 2 refills the
    // list and refreshes the card; 1 repaints the list, selects row 0 and
    // refreshes the card; both may act.
    void ApplyAutomationChanges(int flags);

    // ---- private records: 0 hide, 2 mask, else show
    void ApplyPrivateDisplay(int mode, int noRefresh);

    // The host activates (1) or deactivates (0) the view: deactivated, an
    // open find dialog is cancelled and the card's text selection cleared;
    // activated, the list takes the focus or a pending go-to runs. The
    // module's menus are in the host's menu bar exactly while active.
    void Activate(int active);

    // Shows a text in a pane of the host's status bar (the control gives
    // the way there).
    std::function<void(long pane, const std::string& text)> setHostStatusText;

    // CExpenseListOwner
    CExpenseDoc* ListDocument() override { return document_; }
    orvocore::CDragManager* ListDragManager() override { return &drag_; }
    void NotifyView(unsigned message, std::intptr_t wParam, bool post) override;

protected:
    mfc::CCmdTarget* NextCommandTarget() override { return document_; }

private:
    class Window;
    void SetUpOnce();
    // Registers the commands by group: the view's own, then each part's.
    void RouteCommands();
    // Copy, Cut, Paste, Delete and Select All on the list or the card, and
    // the list's notices.
    void RouteEditCommands();
    // Sort, columns, display modes and the status bar's record count.
    void RouteViewCommands();
    void RouteMessages();
    void OnControlNotice(int id, int code);
    std::string String(int id) const;

    CExpenseDoc* document_;
    std::unique_ptr<Window> panel_;
    orvocore::CCategoryCombo categoryCombo_;
    mfc::CComboBox sortCombo_;
    mfc::CButton detailsButton_;
    CExpenseListCtrl list_;
    mfc::CButton newButton_, editButton_, totalButton_;
    CExpenseCard card_;
    std::unique_ptr<orvoui::COrvoUITabCtrl> tabs_;
    orvocore::CDragManager drag_;
    mfc::CImageList largeImages_, smallImages_, headerImages_;
    ExpenseViewRates rates_{*this};
    ExpenseEditing editing_{*this};
    ExpenseMenus menus_{*this};
    ExpenseTransfer transfer_{*this};
    ExpensePrinting printing_{*this};
    ExpenseFinder finder_{*this};
    ExpensePanes panes_{*this};
    ExpenseCategories categories_{*this};
    int maskPrivate_ = 0;
    int firstUpdate_ = 1;
    int currentTab_ = -1;
    int shownRow_ = -1;
};

}  // namespace orvo::expense
