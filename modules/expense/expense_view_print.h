// The expense view's printing: the UI library's print framework with the
// report options in the print dialog, the report's rows (the weekly
// summary's lines or the list's rows) and the items that print them. It
// keeps the print options between printouts (the view stores the report
// currency in the table) and the report being printed. Owned by its view;
// interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/expense/expense_report.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvoui/component_view.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {

class CExpenseView;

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

class ExpensePrinting : public orvoui::COrvoUIComponentView {
public:
    explicit ExpensePrinting(CExpenseView& view) : view_(view) {}

    // Registers Print on the view.
    void RouteCommands(mfc::CCmdTarget& target);
    const ExpensePrintOptions& PrintOptions() const { return printOptions_; }
    ExpensePrintOptions& PrintOptions() { return printOptions_; }
    const ExpenseReport& Report() const { return report_; }
    int FirstDayOfWeek() const { return firstDayOfWeek_; }

    void SetUpPrintDialog(mfc::PrintDlgSettings& dialog) override;
    int PrepareReport(orvoui::CPrintInfo& info) override;
    int IsDetailPass() override { return printOptions_.reportMode == 0 ? 1 : 0; }
    std::unique_ptr<orvoui::COrvoPrintItem> CreatePrintItem(int row) override;
    std::unique_ptr<orvoui::COrvoPrintItem> CreatePageHeader() override;
    void OnPrepareDC(printer::DeviceContext& dc, orvoui::CPrintInfo& info) override;
    void OnBeginPrinting(printer::DeviceContext& dc, orvoui::CPrintInfo& info) override;
    void OnEndPrinting(printer::DeviceContext& dc, orvoui::CPrintInfo& info) override;
    std::string PrintTitle() override;

private:
    void CreateSummaryFonts(printer::DeviceContext& dc);

    CExpenseView& view_;
    ExpensePrintOptions printOptions_;
    // The report being printed.
    ExpenseReport report_;
    printer::Font summaryFonts_[2];
    int firstItemMade_ = 0, firstDayOfWeek_ = 0;
};

}  // namespace orvo::expense
