// The expense view: the form view the host shows over the expense
// document. Across the top the category filter (18302), the sort choice
// (18323) and the Show Details button (1095); below them the list of
// records (18300) and, right of a splitter, the card of the selected record
// (2002); under the list the New (18319) and Edit (18322) buttons, the
// total-currency button (18479) and the total; along the bottom the tab
// strip of the list's display modes. It owns the currencies' rate table and
// the total settings (ExpenseRates), the Send To targets and the type image
// lists; it keeps its display state in the table before every save (update
// hint 101) and its layout in the suite's profile, section "Expense"; it
// follows the host's private-record modes and answers the host's find and
// go-to and its own find.
//
// The view belongs to the control; the document is not owned. Interface
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/expense/currency.h"
#include "modules/expense/expense_card.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_list.h"
#include "modules/expense/expense_print_items.h"
#include "modules/expense/expense_report.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/image_list.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/module_state.h"
#include "platform/suite/orvocore/category_combo.h"
#include "platform/suite/orvocore/find_dialog.h"
#include "platform/suite/orvocore/orvocore.h"
#include "platform/suite/orvoui/component_view.h"
#include "platform/suite/orvoui/draw.h"
#include "platform/suite/orvoui/tab_ctrl.h"
#include "platform/ui/controls.h"

namespace orvo::expense {

// The print options the view keeps for printing (report mode: 0 details
// only, 1 summary only, 2 both).
struct ExpensePrintOptions {
    int reportCurrency = rectables::kDefaultCurrencyOfNewTable;
    int convertCurrencies = 0;
    int printNotes = 1;
    int reportMode = 1;
    // Per currency number 0..S+3: "symbol (country)", or the symbol alone.
    std::vector<std::string> currencyTexts;
};

class CExpenseView : public mfc::CCmdTarget,
                     public orvoui::COrvoUIComponentView,
                     public CExpenseDocView,
                     public ExpenseRates,
                     public CExpenseListOwner {
public:
    // A window (style child only, child id 1001, empty rectangle) in
    // `parent`, showing `document`. Reads the host's settings: private
    // records hidden unless shown, masked when the host masks them.
    CExpenseView(ui::Control* parent, CExpenseDoc* document);
    ~CExpenseView() override;

    CExpenseDoc* GetDocument() const { return document_; }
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
    int CardPaneShown() const { return cardShown_; }
    int CardWidth() const { return cardWidth_; }
    int SplitterPos() const { return splitterPos_; }
    int CurrentTab() const { return currentTab_; }
    const ExpensePrintOptions& PrintOptions() const { return printOptions_; }
    ExpensePrintOptions& PrintOptions() { return printOptions_; }

    // CExpenseDocView
    void OnUpdate(int hint, void* hintObject) override;
    void ReleaseRows() override;
    void OnInitialUpdate() override;
    int SelectedCount() const override { return list_.GetSelectedCount(); }
    bool SelectionHasPrivate() const override { return list_.SelectionHasPrivate(); }

    // ---- import, export and Send To (expense_view_transfer.cpp)
    // Hint 102: the live records of `source` join the document's table and
    // the list, selected.
    void AddRecordsFrom(rectables::CExpenseTable& source);
    // Hint 103: the selected rows' records appended to `target`; the first
    // selected row, -1 none.
    int CopySelectionTo(rectables::CExpenseTable& target);
    // Commands 5824-5864: the selection to Send To target id - 5824.
    void OnSendTo(unsigned id);

    // ---- view state and layout
    void LoadViewState();
    void SaveViewState();
    void OnSize(int cx, int cy);
    // The splitter's 6 pixels at the list's right edge, as tall as the list.
    graphics::Rect SplitterRect() const;
    // The mouse over the view: the cursor resource shown at (x, y), 0 for
    // the view's own; a press, a move and a release drive the splitter.
    int CursorAt(int x, int y) const;
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    // What the view draws itself: the labels and the total.
    void OnDraw(orvoui::COrvoDC& dc) const;
    void ToggleCardPane();

    // ---- categories, sort, tabs
    void BindCategoryCombo();
    void OnCategorySelected();
    void OnEditCategories();
    void OnCategoryDropDown();
    void OnCategoryCloseUp();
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

    // The host's EndAutomation with the model's change bits: 2 refills the
    // list and refreshes the card; 1 repaints the list, selects row 0 and
    // refreshes the card; both may act.
    void ApplyAutomationChanges(int flags);

    // ---- private records: 0 hide, 2 mask, else show
    void ApplyPrivateDisplay(int mode, int noRefresh);
    void SetPrivateDisplay(int mode, int noRefresh) { ApplyPrivateDisplay(mode, noRefresh); }

    // ---- find and go-to
    // 1 when one of the record's texts holds `find`.
    int MatchRecord(const rectables::CExpenseRecord& record, const std::string& find, int flag1, int flag2) const;
    void ResetFind() { findPos_ = 0; }
    int FindPosition() const { return findPos_; }
    // The next matching record from the find position: 1 with `info` filled.
    int FindNextRecord(orvocore::CGlobalFindInfo& info, const std::string& find, int flag1, int flag2);
    // Shows the go-to item's record; 1 when it was shown. Clears the item.
    int GotoRecord();
    // The own find dialog (command 57636) and its notices.
    void OnFind();
    void OnFindReplace();
    orvocore::COrvoFindReplaceDlg* FindDialog() { return findDialog_.get(); }

    // ---- currencies and preferences
    // The total-currency dialog (command 18479): its currency and flags on
    // OK; the rates recomputed and the card and total refreshed either way.
    void OnTotalCurrency();
    // The preferences sheet (the host's options): on OK the last currency
    // is forgotten, the rates recomputed, the card refreshed and the list
    // repainted.
    void OnPreferences();
    // The currency the next new expense starts with (-1 none).
    int LastCurrency() const { return lastCurrency_; }

    // ---- the expense dialog and undo (expense_view_dialogs.cpp)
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
    // The host activates (1) or deactivates (0) the view: deactivated, an
    // open find dialog is cancelled and the card's text selection cleared;
    // activated, the list takes the focus or a pending go-to runs. The
    // module's menus are in the host's menu bar exactly while active.
    void Activate(int active);
    // Puts the module's File, Edit (with Send To) and View items into the
    // host's menu bar (1) or takes them out (0); once each way.
    void InstallMenus(int active);
    bool MenusInstalled() const { return menuBar_ != nullptr; }
    // The date the next new expense starts with (0: not yet set).
    std::int64_t LastDate() const { return lastDate_; }

    // Shows a text in a pane of the host's status bar (the control gives
    // the way there).
    std::function<void(long pane, const std::string& text)> setHostStatusText;

    // ---- printing (expense_view_print.cpp)
    void SetUpPrintDialog(mfc::PrintDlgSettings& dialog) override;
    int PrepareReport(orvoui::CPrintInfo& info) override;
    int IsDetailPass() override { return printOptions_.reportMode == 0 ? 1 : 0; }
    std::unique_ptr<orvoui::COrvoPrintItem> CreatePrintItem(int row) override;
    std::unique_ptr<orvoui::COrvoPrintItem> CreatePageHeader() override;
    void OnPrepareDC(printer::DeviceContext& dc, orvoui::CPrintInfo& info) override;
    void OnBeginPrinting(printer::DeviceContext& dc, orvoui::CPrintInfo& info) override;
    void OnEndPrinting(printer::DeviceContext& dc, orvoui::CPrintInfo& info) override;
    std::string PrintTitle() override;
    void CreateSummaryFonts(printer::DeviceContext& dc);
    const ExpenseReport& Report() const { return report_; }
    int FirstDayOfWeek() const { return firstDayOfWeek_; }

    // CExpenseListOwner
    CExpenseDoc* ListDocument() override { return document_; }
    orvocore::CDragManager* ListDragManager() override { return &drag_; }
    void NotifyView(unsigned message, std::intptr_t wParam, bool post) override;

protected:
    rectables::CExpenseTable* CurrencyTable() const override;
    void InvalidateTotal() override;
    std::optional<std::string> AskRate(int first, int second, const std::string& offered) override;
    mfc::CCmdTarget* NextCommandTarget() override { return document_; }

private:
    class Window;
    void SetUpOnce();
    void RouteCommands();
    void RouteCurrencyCommands();
    void RouteDialogCommands();
    // After the dialog edited the categories: the list bound again, the
    // category shown selected again (all categories when it is gone).
    void RebindAfterDialog();
    void SelectRowOrFirst(int row);
    void RouteMessages();
    void OnControlNotice(int id, int code);
    void Layout();
    void MeasureCategoryLabel();
    // The category dialog; on OK `choice` is its result's category (0xFFFF
    // resolved) and `secondChange` its second change flag.
    bool RunCategoryDialog(int& choice, bool& secondChange);
    // The own find's walk: the first category after the one shown (from
    // the first for a new search) that holds a match, the category the
    // find started in last; true when one is shown.
    bool FindInCategories(const std::string& find, int matchCase, int wholeWord, bool newSearch);
    // The first row of the list whose record matches, -1 none.
    int FirstMatchingRow(const std::string& find, int matchCase, int wholeWord) const;
    std::vector<rectables::CExpenseRecord> ShownRecords() const;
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
    std::unique_ptr<orvocore::COrvoFindReplaceDlg> findDialog_;
    // A dialog that closed, freed once its notice has run.
    std::unique_ptr<orvocore::COrvoFindReplaceDlg> closedFindDialog_;
    ExpensePrintOptions printOptions_;
    // The report being printed.
    ExpenseReport report_;
    printer::Font summaryFonts_[2];
    int firstItemMade_ = 0, firstDayOfWeek_ = 0;
    bool settingsRead_ = false;
    int maskPrivate_ = 0;
    int firstUpdate_ = 1, updateDone_ = 0;
    int committed_ = 1, categoriesEdited_ = 0;
    int currentTab_ = -1, cardShown_ = 1, cardWidth_ = 240, splitterPos_ = 0, sortComboWidth_ = 0;
    graphics::Rect categoryLabel_{};
    int shownRow_ = -1;
    // The splitter's drag: pressed, where, the rectangle drawn.
    bool dragging_ = false;
    int dragStartX_ = 0, dragOffset_ = 0;
    // Find: the next table index of the host's find; the own find's text
    // and the category it started in.
    int findPos_ = 0;
    std::string ownFindText_;
    int findStartCategory_ = -1;
    int lastCurrency_ = -1;
    std::int64_t lastDate_ = 0;
    // The module's menu resource and, while its items are in it, the host's
    // menu bar with the window it belongs to.
    std::unique_ptr<mfc::CMenu> componentMenu_;
    mfc::CMenu* menuBar_ = nullptr;
    com::HWND menuWindow_ = 0;
};

}  // namespace orvo::expense
