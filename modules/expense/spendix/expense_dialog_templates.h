// The dialog templates of the expense dialog's three pages, which the
// module's own resources and its English language library both hold (the
// language library's is the one shown once it is loaded). Places are in
// pixels, as the toolkit lays templates out.
#pragma once

#include "modules/expense/expense_ids.h"
#include "platform/desktop/mfc/dialog.h"

namespace orvo::expense {

inline mfc::DialogTemplate ExpenseGeneralTemplate() {
    using mfc::ControlKind;
    return {IDD_EXPENSE_GENERAL,
            "General",
            270,
            300,
            "MS Sans Serif",
            8,
            {{IDC_EXPENSE_FRAME, ControlKind::GroupBox, "", 7, 7, 256, 286},
             {IDC_AMOUNT_LABEL, ControlKind::Label, "A&mount:", 20, 46, 60, 16},
             {IDC_DISTANCE_LABEL, ControlKind::Label, "Miles:", 20, 46, 60, 16},
             {IDC_EXPENSE_CURRENCY, ControlKind::ComboBox, "", 85, 43, 50, 100,
              mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT | mfc::WS_VSCROLL},
             {IDC_EXPENSE_AMOUNT, ControlKind::Edit, "", 140, 43, 80, 20},
             {IDC_TYPE_LABEL, ControlKind::Label, "&Type:", 20, 76, 60, 16},
             {IDC_EXPENSE_TYPE, ControlKind::ComboBox, "", 85, 73, 150, 200,
              mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT | mfc::WS_VSCROLL},
             {IDC_PAYMENT_LABEL, ControlKind::Label, "Paym&ent:", 20, 106, 60, 16},
             {IDC_EXPENSE_PAYMENT, ControlKind::ComboBox, "", 85, 103, 150, 150,
              mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT | mfc::WS_VSCROLL},
             {IDC_VENDOR_LABEL, ControlKind::Label, "&Vendor:", 20, 136, 60, 16},
             {IDC_EXPENSE_VENDOR, ControlKind::Edit, "", 85, 133, 150, 20},
             {IDC_CITY_LABEL, ControlKind::Label, "C&ity:", 20, 166, 60, 16},
             {IDC_EXPENSE_CITY, ControlKind::Edit, "", 85, 163, 150, 20},
             {IDC_DATE_LABEL, ControlKind::Label, "D&ate:", 20, 206, 60, 16},
             {IDC_EXPENSE_DATE, ControlKind::Edit, "", 85, 203, 100, 20},
             {IDC_TODAY, ControlKind::Button, "Toda&y", 190, 203, 60, 20},
             {IDC_CALENDAR_PLACE, ControlKind::Label, "", 85, 228, 170, 58}}};
}

// The Attendees and Note pages: a frame and one multi-line edit.
inline mfc::DialogTemplate ExpenseTextTemplate(int templateId, const char* caption, int editId) {
    using mfc::ControlKind;
    return {
        templateId,
        caption,
        270,
        300,
        "MS Sans Serif",
        8,
        {{IDC_EXPENSE_FRAME, ControlKind::GroupBox, "", 7, 7, 256, 286},
         {editId, ControlKind::Edit, "", 20, 43, 230, 236, mfc::ES_MULTILINE | mfc::ES_AUTOVSCROLL | mfc::WS_VSCROLL}}};
}

}  // namespace orvo::expense
