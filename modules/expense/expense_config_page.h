// The expense preferences page: the table's default currency, its four
// custom currencies (symbol and country; locale 1033) and the unit of
// mileage expenses. A custom currency with a country can be chosen as the
// default as soon as its field is left. Nothing reaches the table before
// OK, and OK touches only the custom currencies that changed (marking
// them changed for the next synchronisation). The table is not owned.
// Interface thread only.
#pragma once

#include <array>
#include <string>

#include "platform/desktop/mfc/property_sheet.h"
#include "platform/standins/orvocore/orvo_controls.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class CExpenseConfigPage : public mfc::CPropertyPage {
public:
    explicit CExpenseConfigPage(rectables::CExpenseTable* table = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void OnOK() override;

    void SetCustomFields(int i, const std::string& country, const std::string& symbol);
    // The standard currencies and the custom ones with a country, as
    // "symbol (country)", the default selected.
    void FillDefaultList();
    // A field left: a changed text is kept and the default list refilled.
    void OnCustomFieldLeft(int id);
    void OnDefaultChosen();

    int m_defaultCurrency = 0;
    std::array<std::string, 4> m_country, m_symbol;

private:
    rectables::CExpenseTable* table_;
};

}  // namespace orvo::expense
