// The card pane of the expense view: the record of the first selected list
// row as a card of labelled fields (date, amount with its converted value,
// payment, vendor, city, country), its type as the title, its category as
// the header, the private mark, the attendees and the note. Only the
// filling is the expense module's; layout, selection and copying are the
// card base's. The card keeps the view's rates (not owned) for the
// converted value. Interface thread only.
#pragma once

#include "platform/standins/orvoui/card.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class ExpenseRates;

class CExpenseCard : public orvoui::COrvoUICard {
public:
    // Remembers the view's rates, then makes the card's window in
    // `parent`.
    bool Create(unsigned style, const ui::Bounds& bounds, ui::Control* parent, ExpenseRates* rates, int id);
    // Fills the card with `record` (none: an empty card). Row and row count
    // are not used. 1.
    int ShowRecord(const rectables::CExpenseRecord* record, rectables::CExpenseTable* table, int row, int rowCount,
                   int maskPrivate);

private:
    ExpenseRates* rates_ = nullptr;
};

// `text` without its tab characters.
std::string RemoveTabs(const std::string& text);

}  // namespace orvo::expense
