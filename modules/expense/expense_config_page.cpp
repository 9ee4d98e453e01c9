/*
 * Shows the table's four custom currencies in edits, the standard and custom currencies in a
 * default-currency list, and the mileage unit in a second list. The custom texts live in m_country
 * and m_symbol: leaving an edit copies a changed text there and rebuilds the default list from
 * them, and each list item's data carries its currency's index so the choice survives the rebuild.
 * OnOK writes the chosen default, the changed custom slots with their dirty flag and the unit to
 * the table. Without a table the page shows blank custom slots and OK writes nothing.
 */
#include "modules/expense/expense_config_page.h"

#include "modules/expense/currency_dialogs.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/spendix/currency_templates.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::expense {
namespace {

constexpr int kCountryLength = 15, kSymbolLength = 3;
constexpr std::uint32_t kCustomLocale = 1033;

}  // namespace

// Each of the eight custom edits gets a kill-focus handler bound to its own id.
CExpenseConfigPage::CExpenseConfigPage(rectables::CExpenseTable* table)
    : CPropertyPage("CExpenseConfigPage",
                    orvocore::LoadDialogTemplate(IDD_EXPENSE_PREFERENCES, ExpensePreferencesTemplate())),
      table_(table) {
    for (int i = 0; i < 4; ++i)
        for (int id : {IDC_CUSTOM_COUNTRY_FIRST + i, IDC_CUSTOM_SYMBOL_FIRST + i}) {
            (void)SubclassDlgItem<orvocore::COrvoEdit>(id);
            OnCommandNotify(id, orvocore::EN_KILLFOCUS, [this, id] { OnCustomFieldLeft(id); });
        }
    (void)SubclassDlgItem<orvocore::COrvoComboBox>(IDC_DEFAULT_CURRENCY, true, true);
    (void)SubclassDlgItem<orvocore::COrvoComboBox>(IDC_MILEAGE_UNIT, true, false);
    OnCommandNotify(IDC_DEFAULT_CURRENCY, mfc::CBN_SELENDOK, [this] { OnDefaultChosen(); });
}

void CExpenseConfigPage::DoDataExchange(mfc::CDataExchange* pDX) {
    for (int i = 0; i < 4; ++i) {
        mfc::DDX_Text(pDX, IDC_CUSTOM_COUNTRY_FIRST + i, m_country[static_cast<std::size_t>(i)]);
        mfc::DDX_Text(pDX, IDC_CUSTOM_SYMBOL_FIRST + i, m_symbol[static_cast<std::size_t>(i)]);
    }
}

void CExpenseConfigPage::SetCustomFields(int i, const std::string& country, const std::string& symbol) {
    if (i < 0 || i > 3) return;
    m_country[static_cast<std::size_t>(i)] = country;
    m_symbol[static_cast<std::size_t>(i)] = symbol;
    SetDlgItemText(IDC_CUSTOM_COUNTRY_FIRST + i, country);
    SetDlgItemText(IDC_CUSTOM_SYMBOL_FIRST + i, symbol);
}

bool CExpenseConfigPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Custom slot i is currency s + i, after the s standard ones.
    const int s = rectables::CExpenseTable::GetStandardCurrencyCount();
    for (int i = 0; i < 4; ++i) {
        auto& country = Item<orvocore::COrvoEdit>(IDC_CUSTOM_COUNTRY_FIRST + i);
        auto& symbol = Item<orvocore::COrvoEdit>(IDC_CUSTOM_SYMBOL_FIRST + i);
        country.MaxLength = kCountryLength;
        symbol.MaxLength = kSymbolLength;
        // The handheld keeps no more: the edits hold no more either.
        country.SetLimitText(kCountryLength);
        symbol.SetLimitText(kSymbolLength);
        rectables::CCurInfo info;
        // Without a table the slot shows the empty texts of a default CCurInfo.
        if (table_) (void)table_->GetCurrencyInfo(s + i, info);
        SetCustomFields(i, info.GetCountryString(), info.GetSymbolString());
    }
    // The unit value is taken as the list index (index 0 without a table), and OnOK stores the
    // selected index back as the unit.
    auto& units = Item<mfc::CComboBox>(IDC_MILEAGE_UNIT);
    units.ResetContent();
    (void)units.AddString(mfc::LoadString(IDS_MILES));
    (void)units.AddString(mfc::LoadString(IDS_KILOMETERS));
    (void)units.SetCurSel(table_ ? table_->GetDistanceUnit() : 0);
    m_defaultCurrency = table_ ? table_->GetDefaultCurrency() : 0;
    FillDefaultList();
    return true;
}

void CExpenseConfigPage::FillDefaultList() {
    auto& list = Item<mfc::CComboBox>(IDC_DEFAULT_CURRENCY);
    list.ResetContent();
    const int s = rectables::CExpenseTable::GetStandardCurrencyCount();
    for (int i = 0; i < s + 4; ++i) {
        rectables::CCurInfo info;
        if (i < s) {
            if (table_) (void)table_->GetCurrencyInfo(i, info);
        } else {
            info = rectables::CCurInfo(m_country[static_cast<std::size_t>(i - s)],
                                       m_symbol[static_cast<std::size_t>(i - s)], kCustomLocale);
        }
        // An entry without a country is skipped, so a custom slot whose country is blank cannot be
        // chosen, and a default that points at it leaves nothing selected.
        if (info.GetCountryString().empty()) continue;
        const int at = list.AddString(CurrencyLabel(info));
        (void)list.SetItemData(at, i);
        if (i == m_defaultCurrency) (void)list.SetCurSel(at);
    }
}

void CExpenseConfigPage::OnCustomFieldLeft(int id) {
    const bool country = id >= IDC_CUSTOM_COUNTRY_FIRST && id < IDC_CUSTOM_COUNTRY_FIRST + 4;
    const int i = id - (country ? IDC_CUSTOM_COUNTRY_FIRST : IDC_CUSTOM_SYMBOL_FIRST);
    // An id in neither range gives a slot outside 0 to 3 and is ignored.
    if (i < 0 || i > 3) return;
    std::string& stored = (country ? m_country : m_symbol)[static_cast<std::size_t>(i)];
    const std::string now = GetDlgItemText(id);
    // An unchanged text leaves the list and its selection as they are.
    if (now == stored) return;
    stored = now;
    FillDefaultList();
}

void CExpenseConfigPage::OnDefaultChosen() {
    auto& list = Item<mfc::CComboBox>(IDC_DEFAULT_CURRENCY);
    const std::intptr_t data = list.GetItemData(list.GetCurSel());
    // An item data of -1 (no selection) keeps the previous default.
    if (data != -1) m_defaultCurrency = static_cast<int>(data);
}

void CExpenseConfigPage::OnOK() {
    if (!table_) return;
    auto& list = Item<mfc::CComboBox>(IDC_DEFAULT_CURRENCY);
    // With nothing selected, the table's default is left as it was.
    if (const int sel = list.GetCurSel(); sel >= 0) table_->SetDefaultCurrency(static_cast<int>(list.GetItemData(sel)));
    const int s = rectables::CExpenseTable::GetStandardCurrencyCount();
    for (int i = 0; i < 4; ++i) {
        const rectables::CCurInfo now(m_country[static_cast<std::size_t>(i)], m_symbol[static_cast<std::size_t>(i)],
                                      kCustomLocale);
        rectables::CCurInfo before;
        (void)table_->GetCurrencyInfo(s + i, before);
        // Unchanged slots are skipped, so only the edited ones get the dirty flag.
        if (now == before) continue;
        (void)table_->SetCustomCurrency(i, now);
        (void)table_->SetCustomDirtyFlag(i, 1);
    }
    if (const int unit = Item<mfc::CComboBox>(IDC_MILEAGE_UNIT).GetCurSel(); unit >= 0) table_->SetDistanceUnit(unit);
    CPropertyPage::OnOK();
}

}  // namespace orvo::expense
