// The expense view's currency commands: the total-currency dialog, the
// rate question of a lookup and the preferences sheet.
#include "modules/expense/currency_dialogs.h"
#include "modules/expense/expense_config_page.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/mfc/module_state.h"

namespace orvo::expense {

void CExpenseView::RouteCurrencyCommands() {
    OnCommand(IDC_TOTAL_BUTTON, [this] { OnTotalCurrency(); });
    OnUpdateCommand(IDC_TOTAL_BUTTON, [](mfc::CCmdUI* ui) { ui->Enable(true); });
}

std::optional<std::string> CExpenseView::AskRate(int first, int second, const std::string& offered) {
    CConversionRateDlg dlg(CurrencyTable(), first, second);
    dlg.SetRateText(offered);
    if (dlg.DoModal() != mfc::IDOK) return std::nullopt;
    return dlg.GetRateText();
}

void CExpenseView::OnTotalCurrency() {
    CTotalCurrencyDlg dlg(CurrencyTable(), m_totalCurrency, m_totalAll, m_showConversion, this, ShownRecords(),
                          nullptr);
    if (dlg.DoModal() == mfc::IDOK) {
        m_totalCurrency = dlg.m_totalCurrency;
        m_totalAll = dlg.m_includeAll;
        m_showConversion = dlg.m_showConversion;
    }
    // Adjust may have changed rates even when the dialog was cancelled.
    RecomputeRates();
    UpdateCardPane(1);
}

void CExpenseView::OnPreferences() {
    if (document_ && document_->RefuseChange()) return;
    orvocore::COrvoPropertySheet sheet(mfc::LoadString(IDS_PREFERENCES));
    sheet.ShowApplyButton(false);
    CExpenseConfigPage page(CurrencyTable());
    sheet.AddPage(&page);
    if (sheet.DoModal() != mfc::IDOK) return;
    lastCurrency_ = -1;
    RecomputeRates();
    UpdateCardPane(1);
    list_.Repaint();
}

}  // namespace orvo::expense
