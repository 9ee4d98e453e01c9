/*
 * Implements the two currency dialogs. At start-up, CConversionRateDlg splits a rate text whose
 * leading "-" marks the direction into a list selection and a bare number, and GetRateText joins
 * them back. OnOK refuses a rate that reads as 0. CTotalCurrencyDlg lists the table's currencies
 * that have a country and follows the chosen one through the list's item data. Its Adjust button
 * walks the rows and asks each rate through ExpenseRates::GetExchangeRate with ask set, so the
 * answers reach the user rate file without changing the view's table.
 */
#include "modules/expense/currency_dialogs.h"

#include "modules/expense/expense_ids.h"
#include "modules/expense/spendix/currency_templates.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/orvocore.h"

namespace orvo::expense {
namespace {

using rectables::CCurInfo;

constexpr int kDirectionListWidth = 120;

CCurInfo InfoOf(const rectables::CExpenseTable* table, int currency) {
    CCurInfo info;
    if (table) (void)table->GetCurrencyInfo(currency, info);
    return info;
}

// `format` with its first two "%s" replaced by `a` and `b` in order (the
// texts are never read as a format themselves).
std::string FormatTwo(const std::string& format, const std::string& a, const std::string& b) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only the first two "%s" are replaced; any later one stays literal. For example, "Rate %s
        // to %s" with "A" and "B" gives "Rate A to B".
        if (used < 2 && format.compare(i, 2, "%s") == 0) {
            out += used++ == 0 ? a : b;
            // This skips the 's' of the "%s" just replaced.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

std::string CurrencyLabel(const CCurInfo& info) {
    // It differs from CurrencyKey by the space before "(", so a label cannot serve as a rate-file
    // key.
    return info.GetSymbolString() + " (" + info.GetCountryString() + ")";
}

// ---- CConversionRateDlg ---------------------------------------------------------------------

CConversionRateDlg::CConversionRateDlg(const rectables::CExpenseTable* table, int first, int second)
    : CBaseDialog("CConversionRateDlg", IDD_CONVERSION_RATE, ConversionRateTemplate()),
      table_(table),
      first_(first),
      second_(second),
      rate_(&SubclassDlgItem<CAmountEdit>(IDC_RATE)),
      direction_(&SubclassDlgItem<orvocore::COrvoComboBox>(IDC_RATE_DIRECTION, true, false)) {
    OnCommandNotify(IDC_RATE_DIRECTION, mfc::CBN_CLOSEUP, [this] { OnDirectionClosed(); });
}

void CConversionRateDlg::DoDataExchange(mfc::CDataExchange* pDX) {
    mfc::DDX_Text(pDX, IDC_RATE_PROMPT, m_prompt);
    mfc::DDX_Text(pDX, IDC_RATE, m_rateText);
    mfc::DDX_Text(pDX, IDC_RATE_SYMBOL, m_symbolLabel);
    if (pDX->m_bSaveAndValidate)
        m_direction = direction_->GetCurSel();
    else
        (void)direction_->SetCurSel(m_direction);
}

bool CConversionRateDlg::OnInitDialog() {
    // MaxLength limits typing only; the offered text still reaches the field whole.
    rate_->MaxLength = 10;
    const CCurInfo a = InfoOf(table_, first_), b = InfoOf(table_, second_);
    firstSymbol_ = a.GetSymbolString();
    secondSymbol_ = b.GetSymbolString();
    m_prompt = FormatTwo(mfc::LoadString(IDS_RATE_PROMPT), CurrencyLabel(a), CurrencyLabel(b));
    (void)direction_->SetDroppedWidth(kDirectionListWidth);
    direction_->ResetContent();
    // Entry 0 shows one unit of the second currency and entry 1 one unit of the first. The symbol
    // label names the other currency, so entry 0 reads "1 second = rate first".
    for (const CCurInfo* c : {&b, &a}) {
        const int at = direction_->AddString(
            orvocore::csGetLocaleCurrencyFormat(orvocore::kLocaleUserDefault, c->GetSymbolString(), "1.00", 0, 1) +
            " (" + c->GetCountryString() + ")");
        (void)direction_->SetItemData(at, at);
    }
    m_direction = 0;
    // A leading "-" is moved into the direction choice. "-2.5" shows 2.5 with entry 1 selected.
    if (!m_rateText.empty() && m_rateText[0] == '-') {
        m_rateText.erase(0, 1);
        m_direction = 1;
    }
    SetSymbolLabel();
    return CBaseDialog::OnInitDialog();
}

void CConversionRateDlg::OnDirectionClosed() {
    // Reading first keeps the rate typed so far while the label changes; writing back shows the
    // new label.
    UpdateData(true);
    SetSymbolLabel();
    UpdateData(false);
}

void CConversionRateDlg::OnOK() {
    if (!UpdateData(true)) return;
    // Read with "." for the user's separator, as the lookup will read it.
    if (ParseRateText(MonetaryToPoint(m_rateText)) == 0.0) {
        (void)mfc::AfxMessageBox(mfc::LoadString(IDS_RATE_NOT_ZERO), mfc::MB_OK | mfc::MB_ICONWARNING);
        rate_->window().setFocus();
        return;
    }
    EndDialog(mfc::IDOK);
}

// ---- CTotalCurrencyDlg ----------------------------------------------------------------------

CTotalCurrencyDlg::CTotalCurrencyDlg(const rectables::CExpenseTable* table, int totalCurrency, int includeAll,
                                     int showConversion, ExpenseRates* rates,
                                     std::vector<rectables::CExpenseRecord> rows, mfc::CWnd* parent)
    : CBaseDialog("CTotalCurrencyDlg", IDD_TOTAL_CURRENCY, TotalCurrencyTemplate(), parent),
      m_totalCurrency(totalCurrency),
      m_includeAll(includeAll),
      m_showConversion(showConversion),
      table_(table),
      rates_(rates),
      rows_(std::move(rows)) {
    (void)SubclassDlgItem<orvocore::COrvoComboBox>(IDC_CURRENCY_LIST, true, true);
    OnCommandNotify(IDC_CURRENCY_LIST, mfc::CBN_SELENDOK, [this] { OnCurrencyChosen(); });
    OnCommandNotify(IDC_ADJUST_RATES, mfc::BN_CLICKED, [this] { OnAdjustRates(); });
}

void CTotalCurrencyDlg::DoDataExchange(mfc::CDataExchange* pDX) {
    // Only the checkbox is exchanged here. The currency comes from the list notification, and
    // m_includeAll passes through unchanged.
    auto& box = Item<mfc::CCheckBox>(IDC_SHOW_CONVERSION);
    if (pDX->m_bSaveAndValidate)
        m_showConversion = box.GetCheck();
    else
        box.SetCheck(m_showConversion);
}

bool CTotalCurrencyDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    FillCurrencies();
    return true;
}

void CTotalCurrencyDlg::FillCurrencies() {
    auto& list = Item<mfc::CComboBox>(IDC_CURRENCY_LIST);
    list.ResetContent();
    // Standard and custom numbers only; the distance unit is never listed.
    const int last = rectables::CExpenseTable::GetStandardCurrencyCount() + 3;
    for (int i = 0; i <= last; ++i) {
        const CCurInfo info = InfoOf(table_, i);
        // Currencies without a country are skipped. If the total currency is skipped or out of
        // range, no item is selected.
        if (info.GetCountryString().empty()) continue;
        const int at = list.AddString(CurrencyLabel(info));
        (void)list.SetItemData(at, i);
        if (i == m_totalCurrency) (void)list.SetCurSel(at);
    }
}

void CTotalCurrencyDlg::OnCurrencyChosen() {
    auto& list = Item<mfc::CComboBox>(IDC_CURRENCY_LIST);
    const std::intptr_t data = list.GetItemData(list.GetCurSel());
    // An item data of -1 keeps the previous total currency.
    if (data != -1) m_totalCurrency = static_cast<int>(data);
}

void CTotalCurrencyDlg::OnAdjustRates() {
    // This is a local scratch table, so m_rates is not changed. Its entries only mark currencies
    // already handled in this walk.
    RateTable cache;
    cache.fill(-1.0);
    const int s = rectables::CExpenseTable::GetStandardCurrencyCount();
    bool other = false;
    for (const rectables::CExpenseRecord& r : rows_) {
        const bool mileage = r.GetExpenseType() == rectables::kMileageType;
        // Non-mileage rows use the raw currency number as index, hence the bounds check against
        // the table's room.
        const int index = mileage ? s + 4 : r.GetCurrency();
        const int currency = mileage ? rectables::kDistanceCurrency : r.GetCurrency();
        // This flag is set for every row, including rows skipped below.
        if (currency != m_totalCurrency) other = true;
        // A currency number outside the table has no rate to ask.
        if (index < 0 || index >= kRateTableRoom || !rates_) continue;
        // A filled entry means the currency was already asked, so each currency is asked at most
        // once.
        if (cache[static_cast<std::size_t>(index)] != -1.0) continue;
        // 0 comes only from a Cancel, which stops the walk. Rows in the total currency get 1.0
        // without a question.
        if (rates_->GetExchangeRate(cache, m_totalCurrency, currency, 1) == 0) break;
    }
    // Mileage rows count as other unless the total currency is the distance unit.
    if (rows_.empty() || !other) (void)mfc::AfxMessageBox(mfc::LoadString(IDS_NO_RATES_TO_ADJUST), mfc::MB_OK);
}

}  // namespace orvo::expense
