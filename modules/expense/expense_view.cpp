#include "modules/expense/expense_view.h"

#include "modules/expense/expense_ids.h"

namespace orvo::expense {

CExpenseView::CExpenseView(ui::Control* parent, CExpenseDoc* document)
    : document_(document), panel_(parent, "ExpenseView"), total_(&panel_, "Total") {
    panel_.bevelOuter = ui::BevelKind::None;
    panel_.setBounds(0, 0, 0, 0);
    panel_.setVisible(false);
    if (document_) document_->AddView(this);
}

CExpenseView::~CExpenseView() {
    if (settingsRead_) WriteTotalSettings();
    if (document_) document_->RemoveView(this);
}

void CExpenseView::MoveWindow(int left, int top, int width, int height) {
    panel_.setBounds(left, top, width, height);
    total_.setBounds(0, height > 20 ? height - 20 : 0, width, height > 20 ? 20 : height);
}

void CExpenseView::ShowWindow(bool show) { panel_.setVisible(show); }

rectables::CExpenseTable* CExpenseView::CurrencyTable() const {
    return document_ ? document_->GetTable() : nullptr;
}

void CExpenseView::InvalidateTotal() { total_.caption = m_totalText; }

void CExpenseView::OnUpdate(int hint, void*) {
    rectables::CExpenseTable* table = CurrencyTable();
    if (hint != HINT_STORE_DISPLAY_STATE || !table) return;
    table->SetDefaultCategory(category_);
    table->SetListBy(listBy_);
    table->SetConvert(convert_);
}

void CExpenseView::ReleaseRows() { rows_.clear(); }

void CExpenseView::LoadRows() {
    rows_.clear();
    rectables::CExpenseTable* table = CurrencyTable();
    if (!table) return;
    rectables::CExpenseIterator it(*table);
    rectables::CExpenseRecord r(*table, 1);
    for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) {
        rows_.push_back(r);
        r = rectables::CExpenseRecord(*table, 1);
    }
}

void CExpenseView::OnInitialUpdate() {
    rectables::CExpenseTable* table = CurrencyTable();
    if (!settingsRead_) {
        ReadTotalSettings(table ? table->GetDefaultCurrency() : rectables::kDefaultCurrencyOfNewTable);
        settingsRead_ = true;
    }
    if (table) {
        category_ = table->GetDefaultCategory();
        listBy_ = table->GetListBy();
        convert_ = table->GetConvert();
    }
    LoadRows();
    // Every rate is unknown until the files are read again.
    ResetRates();
    RecomputeRates();
    UpdateTotal(rows_);
}

}  // namespace orvo::expense
