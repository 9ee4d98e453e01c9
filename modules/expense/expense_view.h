// The expense view: the child window of the control that will hold the
// list, the card and the total. So far it owns the currencies' rate table
// and the total settings (ExpenseRates), keeps the display state it stores
// into the table before every save (update hint 101), routes commands to
// its document and shows the total of the records.
//
// The view belongs to the control; the document is not owned. Interface
// thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modules/expense/currency.h"
#include "modules/expense/expense_doc.h"
#include "platform/mfc/module_state.h"
#include "platform/suite/orvoui/component_view.h"
#include "platform/ui/controls.h"

namespace orvo::expense {

class CExpenseView : public mfc::CCmdTarget,
                     public orvoui::COrvoUIComponentView,
                     public CExpenseDocView,
                     public ExpenseRates {
public:
    // A window (style child only, child id 1001, empty rectangle) in
    // `parent`, showing `document`.
    CExpenseView(ui::Control* parent, CExpenseDoc* document);
    ~CExpenseView() override;

    CExpenseDoc* GetDocument() const { return document_; }
    ui::Panel& window() { return panel_; }
    void MoveWindow(int left, int top, int width, int height);
    void ShowWindow(bool show);

    // CExpenseDocView
    void OnUpdate(int hint, void* hintObject) override;
    void ReleaseRows() override;
    void OnInitialUpdate() override;

    // The records shown (rows of the list to come): every record of the
    // table that is not deleted.
    const std::vector<rectables::CExpenseRecord>& Rows() const { return rows_; }

    // Shows a text in a pane of the host's status bar (the control gives
    // the way there).
    std::function<void(long pane, const std::string& text)> setHostStatusText;

protected:
    rectables::CExpenseTable* CurrencyTable() const override;
    void InvalidateTotal() override;
    mfc::CCmdTarget* NextCommandTarget() override { return document_; }

private:
    void LoadRows();

    CExpenseDoc* document_;
    ui::Panel panel_;
    ui::Label total_;
    std::vector<rectables::CExpenseRecord> rows_;
    bool settingsRead_ = false;
    // The display state kept with the file.
    int category_ = -1;
    int listBy_ = 0;
    int convert_ = rectables::kDefaultCurrencyOfNewTable;
};

}  // namespace orvo::expense
