// The expense view: the child window of the control that holds the list of
// expense records (18300) with the card pane (2002) at its right and the
// total below. It owns the currencies' rate table and the total settings
// (ExpenseRates), the Send To targets (drag manager) and the type image
// lists; it fills the list at every initial update (all categories, in the
// order the table keeps), shows the first selected row in the card, keeps
// the display state it stores into the table before every save (update
// hint 101), and routes the host's commands: clipboard, delete and select
// all to the list (or the card while it has the focus), the rest to its
// document.
//
// The view belongs to the control; the document is not owned. Interface
// thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modules/expense/currency.h"
#include "modules/expense/expense_card.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_list.h"
#include "platform/mfc/image_list.h"
#include "platform/mfc/module_state.h"
#include "platform/suite/orvocore/orvocore.h"
#include "platform/suite/orvoui/component_view.h"
#include "platform/ui/controls.h"

namespace orvo::expense {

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
    ui::Panel& window() { return panel_; }
    void MoveWindow(int left, int top, int width, int height);
    void ShowWindow(bool show);

    CExpenseListCtrl& List() { return list_; }
    CExpenseCard& Card() { return card_; }
    int MaskPrivate() const { return maskPrivate_; }

    // CExpenseDocView
    void OnUpdate(int hint, void* hintObject) override;
    void ReleaseRows() override;
    void OnInitialUpdate() override;

    // The card shows the first selected row (nothing without one); unless
    // `force`, only when that row changed. The total follows.
    void UpdateCardPane(int force);
    // After a delete: row min(row, rows - 1) is selected.
    void OnRowsDeleted(int row);
    // After a paste: row 0 when nothing is selected.
    void OnEnsureSelection();

    // Shows a text in a pane of the host's status bar (the control gives
    // the way there).
    std::function<void(long pane, const std::string& text)> setHostStatusText;

    // CExpenseListOwner
    CExpenseDoc* ListDocument() override { return document_; }
    orvocore::CDragManager* ListDragManager() override { return &drag_; }
    void NotifyView(unsigned message, std::intptr_t wParam, bool post) override;

protected:
    rectables::CExpenseTable* CurrencyTable() const override;
    void InvalidateTotal() override;
    mfc::CCmdTarget* NextCommandTarget() override { return document_; }

private:
    void SetUpOnce();
    void RouteCommands();
    void Layout();
    std::vector<rectables::CExpenseRecord> ShownRecords() const;

    CExpenseDoc* document_;
    ui::Panel panel_;
    CExpenseListCtrl list_;
    CExpenseCard card_;
    ui::Label total_;
    orvocore::CDragManager drag_;
    mfc::CImageList largeImages_, smallImages_, headerImages_;
    bool settingsRead_ = false;
    bool setUp_ = false;
    int maskPrivate_ = 0;
    int shownRow_ = -1;
    // The display state kept with the file.
    int category_ = -1;
    int listBy_ = 0;
    int convert_ = rectables::kDefaultCurrencyOfNewTable;
};

}  // namespace orvo::expense
