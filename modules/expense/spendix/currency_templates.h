// The dialog templates of the currency dialogs and the preferences page,
// which the module's own resources and its English language library both
// hold (the language library's is the one shown once it is loaded).
#pragma once

#include "modules/expense/expense_ids.h"
#include "platform/desktop/mfc/dialog.h"

namespace orvo::expense {

inline mfc::DialogTemplate ConversionRateTemplate() {
    using mfc::ControlKind;
    // OK, Cancel and Help stand in one column at x 179, 17 apart (7, 24, 41); the "=" label fills
    // the gap between the direction combo, which ends at 87, and the rate edit at 101.
    return {IDD_CONVERSION_RATE,
            "Conversion Rate",
            236,
            82,
            "MS Sans Serif",
            8,
            {{IDC_RATE_PROMPT, ControlKind::Label, "", 7, 7, 160, 24},
             {IDC_RATE_DIRECTION, ControlKind::ComboBox, "", 7, 36, 80, 60, mfc::CBS_DROPDOWNLIST | mfc::WS_GROUP},
             {IDC_RATE_EQUALS, ControlKind::Label, "=", 91, 38, 8, 8},
             {IDC_RATE, ControlKind::Edit, "", 101, 36, 45, 12},
             {IDC_RATE_SYMBOL, ControlKind::Label, "", 150, 38, 20, 8},
             {mfc::IDOK, ControlKind::Button, "OK", 179, 7, 50, 14, mfc::BS_DEFPUSHBUTTON},
             {mfc::IDCANCEL, ControlKind::Button, "Cancel", 179, 24, 50, 14},
             {mfc::ID_HELP, ControlKind::Button, "&Help", 179, 41, 50, 14}}};
}

inline mfc::DialogTemplate TotalCurrencyTemplate() {
    using mfc::ControlKind;
    // Same button column as the conversion rate dialog; the sorted drop-down list keeps the
    // currencies in alphabetical order whatever order they are added in.
    return {IDD_TOTAL_CURRENCY,
            "Currency",
            236,
            84,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, ControlKind::Label, "&Select the currency for the expense total:", 7, 7, 160, 8},
             {IDC_CURRENCY_LIST, ControlKind::ComboBox, "", 7, 18, 160, 80, mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT},
             {IDC_SHOW_CONVERSION, ControlKind::CheckBox, "&Display the currency conversion in the details", 7, 38, 165,
              10},
             {IDC_ADJUST_RATES, ControlKind::Button, "Adjust &Currency Rates...", 7, 58, 100, 14},
             {mfc::IDOK, ControlKind::Button, "OK", 179, 7, 50, 14, mfc::BS_DEFPUSHBUTTON},
             {mfc::IDCANCEL, ControlKind::Button, "Cancel", 179, 24, 50, 14},
             {mfc::ID_HELP, ControlKind::Button, "&Help", 179, 41, 50, 14}}};
}

inline mfc::DialogTemplate ExpensePreferencesTemplate() {
    using mfc::ControlKind;
    // The fixed part ends with the Symbol and Country column headings; the four custom rows under
    // them are added in code.
    mfc::DialogTemplate t{
        IDD_EXPENSE_PREFERENCES,
        "Expense",
        220,
        150,
        "MS Sans Serif",
        8,
        {{mfc::IDC_STATIC, ControlKind::GroupBox, "Currency Options", 7, 7, 206, 112},
         {mfc::IDC_STATIC, ControlKind::Label, "&Default:", 14, 21, 40, 8},
         {IDC_DEFAULT_CURRENCY, ControlKind::ComboBox, "", 60, 19, 141, 80, mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT},
         {mfc::IDC_STATIC, ControlKind::Label, "Symbol", 60, 38, 50, 8},
         {mfc::IDC_STATIC, ControlKind::Label, "Country", 114, 38, 91, 8}}};
    for (int i = 0; i < 4; ++i) {
        // Rows step 16 down from 50, giving 50, 66, 82 and 98; the last row's edits end at 110,
        // inside the group box, which ends at 119.
        const int y = 50 + 16 * i;
        // The label sits 2 below its row to line its text up with the 12-high edits; "&" before
        // the digit gives each row its own mnemonic, Custom &1 to Custom &4.
        t.controls.push_back(
            {mfc::IDC_STATIC, ControlKind::Label, "Custom &" + std::to_string(i + 1) + ":", 14, y + 2, 44, 8});
        // Row i's edits take ids IDC_CUSTOM_SYMBOL_FIRST + i and IDC_CUSTOM_COUNTRY_FIRST + i, so
        // code that reaches a row adds its index to these.
        t.controls.push_back({IDC_CUSTOM_SYMBOL_FIRST + i, ControlKind::Edit, "", 60, y, 50, 12});
        t.controls.push_back({IDC_CUSTOM_COUNTRY_FIRST + i, ControlKind::Edit, "", 114, y, 91, 12});
    }
    // The mileage row sits below the group box (y 126, past its end at 119) and inside the
    // dialog's height of 150.
    t.controls.push_back({mfc::IDC_STATIC, ControlKind::Label, "&Mileage Units:", 14, 128, 60, 8});
    t.controls.push_back({IDC_MILEAGE_UNIT, ControlKind::ComboBox, "", 80, 126, 80, 40, mfc::CBS_DROPDOWNLIST});
    return t;
}

}  // namespace orvo::expense
