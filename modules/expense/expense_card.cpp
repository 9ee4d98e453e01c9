/*
 * Fills the expense view's card pane from one record. Create stores the rates pointer, then makes
 * the window. ShowRecord always clears the card first, then takes one of three paths: an empty
 * card when there is no record or table, a masked card for a private record when masking is asked,
 * or labelled fields with title, header, private mark, attendees and note, then formatting. A
 * field whose text is empty is skipped, and mileage records get no payment or country. AmountText
 * adds the converted value in the total currency when rates exist, conversions are on and the
 * record's rate index differs from the total currency.
 */
#include "modules/expense/expense_card.h"

#include <cstdio>

#include "modules/expense/currency.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_list.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoshare/orvoshare.h"

namespace orvo::expense {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Copies every character except '\t', so "Ann,\tBob" gives "Ann,Bob"; other whitespace such as
// "\r\n" is kept.
std::string RemoveTabs(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\t') out += c;
    return out;
}

bool CExpenseCard::Create(unsigned style, const ui::Bounds& bounds, ui::Control* parent, ExpenseRates* rates, int id) {
    // May be null; AmountText then shows the amount alone.
    rates_ = rates;
    return COrvoUICard::Create(nullptr, "", style, bounds, parent, id);
}

namespace {

// The amount with its value in the total currency when conversions show
// and the record's currency is another.
std::string AmountText(const CExpenseRecord& record, const CExpenseTable& table, const ExpenseRates* rates) {
    std::string amount;
    FormatExpenseAmount(record, table, amount);
    // An empty amount gets no converted value, so the field stays empty and ShowRecord leaves it
    // out.
    if (!rates || !rates->m_showConversion || amount.empty()) return amount;
    const bool mileage = record.GetExpenseType() == rectables::kMileageType;
    // Mileage uses the distance unit's rate instead of the record's currency, so "100 mi" is
    // converted even when the record's currency is the total currency.
    const int index = ExpenseRates::RateIndex(mileage ? rectables::kDistanceCurrency : record.GetCurrency());
    if (index == rates->m_totalCurrency) return amount;
    char value[64];
    // "%f" gives six decimals (10.5 becomes "10.500000"); the text then goes through the total
    // currency locale's format, with the total currency's symbol in front.
    std::snprintf(value, sizeof value, "%f", rates->ConvertedAmount(record));
    rectables::CCurInfo total;
    (void)table.GetCurrencyInfo(rates->m_totalCurrency, total);
    return amount + " (" + total.GetSymbolString() +
           orvocore::csGetLocaleCurrencyFormat(total.GetLocale(), "", value, -1, 0) + ")";
}

}  // namespace

int CExpenseCard::ShowRecord(const CExpenseRecord* record, CExpenseTable* table, int, int, int maskPrivate) {
    ClearCardData();
    // Cleared above, so nothing of the previous record stays on the empty card.
    if (!record || !table) {
        FormatCard();
        return 1;
    }
    // Returns before any field is set, so nothing of a masked record reaches the card.
    if (record->IsPrivate() && maskPrivate) {
        MaskCard();
        return 1;
    }
    const bool mileage = record->GetExpenseType() == rectables::kMileageType;
    auto field = [&](int label, const std::string& value) {
        if (!value.empty()) SetCardLabeledField(mfc::LoadString(label) + ":", value, 0, 0);
    };
    std::string date;
    FormatExpenseDate(record->GetDate(), date, 1);
    field(IDS_DATE, date);
    field(IDS_AMOUNT, AmountText(*record, *table, rates_));
    if (!mileage) field(IDS_PAYMENT, CExpenseTable::GetPaymentTypeString(record->GetPaymentType()));
    field(IDS_VENDOR, record->GetVendor());
    field(IDS_CITY, record->GetCity());
    if (!mileage) {
        rectables::CCurInfo info;
        (void)table->GetCurrencyInfo(record->GetCurrency(), info);
        field(IDS_COUNTRY, info.GetCountryString());
    }
    TitleLines().push_back(CExpenseTable::GetExpenseTypeString(record->GetExpenseType()));
    // An unknown category id gives the shared "unfiled" string as the header.
    const rectables::CCategory* category = table->GetCategoryManager()->FindIndex(record->GetCategoryId());
    SetHeaderText(category ? category->GetName() : orvoshare::LoadShareString(orvoshare::IDS_UNFILED));
    SetPrivate(record->IsPrivate());
    const std::string attendees = record->GetAttendees(), note = record->GetNote();
    // When there is also a note, the attendees end with "\r\n" so that the note starts on its own
    // line.
    if (!attendees.empty())
        SetAttendees(mfc::LoadString(IDS_ATTENDEES) + ":", RemoveTabs(attendees) + (note.empty() ? "" : "\r\n"));
    if (!note.empty()) SetNote(RemoveTabs(note));
    FormatCard();
    return 1;
}

}  // namespace orvo::expense
