// The expense view's rate table: the document's table as the one whose
// currencies are described, the rate question of a lookup, and the
// currency commands (the total-currency dialog, the preferences sheet).
#include "modules/expense/expense_view_rates.h"

#include "modules/expense/currency_dialogs.h"
#include "modules/expense/expense_config_page.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::expense {

void ExpenseViewRates::RouteCommands(mfc::CCmdTarget& target) {
    target.OnCommand(IDC_TOTAL_BUTTON, [this] { OnTotalCurrency(); });
    target.OnUpdateCommand(IDC_TOTAL_BUTTON, [](mfc::CCmdUI* ui) { ui->Enable(true); });
}

rectables::CExpenseTable* ExpenseViewRates::CurrencyTable() const { return view_.Table(); }

void ExpenseViewRates::InvalidateTotal() { view_.window().realign(); }

std::optional<std::string> ExpenseViewRates::AskRate(int first, int second, const std::string& offered) {
    CConversionRateDlg dlg(CurrencyTable(), first, second);
    dlg.SetRateText(offered);
    if (dlg.DoModal() != mfc::IDOK) return std::nullopt;
    return dlg.GetRateText();
}

void ExpenseViewRates::OnTotalCurrency() {
    CTotalCurrencyDlg dlg(CurrencyTable(), m_totalCurrency, m_totalAll, m_showConversion, this, view_.ShownRecords(),
                          nullptr);
    if (dlg.DoModal() == mfc::IDOK) {
        m_totalCurrency = dlg.m_totalCurrency;
        m_totalAll = dlg.m_includeAll;
        m_showConversion = dlg.m_showConversion;
    }
    // Adjust may have changed rates even when the dialog was cancelled.
    RecomputeRates();
    view_.UpdateCardPane(1);
}

void ExpenseViewRates::OnPreferences() {
    CExpenseDoc* document = view_.GetDocument();
    if (document && document->RefuseChange()) return;
    orvocore::COrvoPropertySheet sheet(mfc::LoadString(IDS_PREFERENCES));
    sheet.ShowApplyButton(false);
    CExpenseConfigPage page(CurrencyTable());
    sheet.AddPage(&page);
    if (sheet.DoModal() != mfc::IDOK) return;
    view_.Editing().ForgetLastCurrency();
    RecomputeRates();
    view_.UpdateCardPane(1);
    view_.List().Repaint();
}

}  // namespace orvo::expense
