// The card pane: which fields show for a record, the converted amount, the
// masked card and the attendees and note sections.
#include "modules/expense/expense_card.h"

#include <gtest/gtest.h>

#include "modules/expense/currency.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Rates that read currencies from the fixture's own table, set in SetUp, so conversions use the
// table the records live in.
class CardRates : public ExpenseRates {
public:
    CExpenseTable* table = nullptr;

protected:
    CExpenseTable* CurrencyTable() const override { return table; }
};

// Each test gets a loaded language library, a table with category 2 named "Paris", rates whose
// total currency is 23, and a card inside a form.
class ExpenseCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(language_.loaded());
        // Category 2 is the one Make gives every record, so the header shows "Paris" unless a test
        // changes the id.
        ASSERT_EQ(table_.GetCategoryManager()->Add(2, 130, "Paris", false), rectables::kOk);
        rates_.table = &table_;
        // 23 is the currency of the dollar records below, so their amounts need no conversion.
        rates_.ReadTotalSettings(23);
        form_.create();
        // Fails the whole fixture if the window cannot be made, because every test reads the card.
        ASSERT_TRUE(card_.Create(0x10000000u, {0, 0, 240, 300}, &form_, &rates_, IDC_CARD));
    }
    // Appends a blank record, then sets the date (4 March 2024 in the fixture's UTC zone), type,
    // amount, currency and category 2; vendor, city, attendees and note stay empty unless a test
    // sets them.
    CExpenseRecord Make(int type, const char* amount, int currency) {
        CExpenseRecord r(table_, 1);
        EXPECT_EQ(table_.AppendBlankRecord(r), rectables::kOk);
        r.SetDate(static_cast<std::uint32_t>(clock::FromLocal({2024, 3, 4})));
        r.SetExpenseType(type);
        r.SetAmount(amount);
        r.SetCurrency(currency);
        r.SetCategoryId(2);
        return r;
    }
    // Each field as "label value", with the label already ending in the colon ShowRecord adds, so
    // a whole card can be compared as one list.
    std::vector<std::string> Fields() const {
        std::vector<std::string> out;
        for (const auto& f : card_.Fields()) out.push_back(f.label + " " + f.value);
        return out;
    }

    testing::ScopedTimeZone zone_{"UTC"};
    locale::Scoped locale_{locale::Settings{}};
    testutil::ScopedLanguageLibrary language_;
    ui::Application app_;
    ui::Form form_{"View"};
    CExpenseTable table_;
    CardRates rates_;
    CExpenseCard card_;
};

TEST_F(ExpenseCard, OnlyFieldsWithTextShowAndMileageHasNoPaymentOrCountry) {
    // Type 23 shows as "Taxi"; its empty vendor and city are left out, while payment and country
    // show.
    CExpenseRecord r = Make(23, "32", 23);
    EXPECT_EQ(card_.ShowRecord(&r, &table_, 0, 1, 0), 1);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"Date: 3/4/2024", "Amount: $32.00", "Payment: Unfiled",
                                                  "Country: United States"}));
    EXPECT_EQ(card_.GetHeaderText(), "Paris");
    EXPECT_EQ(card_.TitleLines(), std::vector<std::string>{"Taxi"});
    EXPECT_FALSE(card_.IsPrivate());

    // Type 16 is mileage, so payment and country are dropped even though currency 23 has a
    // country.
    CExpenseRecord m = Make(16, "120", 23);
    // The vendor keeps its tab; only the attendees and note go through RemoveTabs.
    m.SetVendor("Rental\tCo");
    m.SetCity("Lyon");
    // No category has id 9, so the header falls back to "Unfiled".
    m.SetCategoryId(9);
    m.SetAttendees("Ann,\tBob");
    m.SetNote("log\tbook");
    m.SetPrivate(true);
    card_.ShowRecord(&m, &table_, 1, 2, 0);
    EXPECT_EQ(Fields(),
              (std::vector<std::string>{"Date: 3/4/2024", "Amount: 120 mi", "Vendor: Rental\tCo", "City: Lyon"}));
    EXPECT_EQ(card_.GetHeaderText(), "Unfiled");  // no such category
    EXPECT_TRUE(card_.IsPrivate());
    EXPECT_EQ(card_.AttendeesLabel(), "Attendees:");
    EXPECT_EQ(card_.Attendees(), "Ann,Bob\r\n");  // tabs out; the note follows
    EXPECT_EQ(card_.Note(), "logbook");
    EXPECT_EQ(card_.Text(),
              "Unfiled\r\nMileage\r\nDate: 3/4/2024\r\nAmount: 120 mi\r\nVendor: Rental\tCo\r\nCity: Lyon\r\n"
              "Attendees: Ann,Bob\r\nlogbook");
    // With the note cleared, the attendees no longer end in "\r\n".
    m.SetNote("");
    card_.ShowRecord(&m, &table_, 1, 2, 0);
    EXPECT_EQ(card_.Attendees(), "Ann,Bob");

    // A masked private record: the masked card, nothing of the record.
    card_.ShowRecord(&m, &table_, 1, 2, 1);
    EXPECT_TRUE(card_.IsMasked());
    EXPECT_TRUE(card_.Fields().empty());
    EXPECT_EQ(card_.GetHeaderText(), "");
    // None: an empty card.
    card_.ShowRecord(nullptr, &table_, -1, 0, 0);
    EXPECT_FALSE(card_.IsMasked());
    EXPECT_TRUE(card_.Fields().empty());
    EXPECT_EQ(card_.Text(), "");
}

TEST_F(ExpenseCard, ConvertedAmountsShowForOtherCurrenciesOnly) {
    // The total currency is 23; RecomputeRates and ResetRates switch the rates between known and
    // unknown for the checks below.
    rates_.m_showConversion = 1;
    rates_.m_totalCurrency = 23;
    rates_.RecomputeRates();
    CExpenseRecord dollars = Make(23, "32", 23);
    card_.ShowRecord(&dollars, &table_, 0, 1, 0);
    EXPECT_EQ(card_.Fields()[1].value, "$32.00");  // already the total currency
    // Another currency whose rate is not known yet: a converted value of 0.
    rates_.ResetRates();
    // Currency 7 formats with "F" and a decimal comma; with rates reset, its converted value shows
    // as "$0.00".
    CExpenseRecord francs = Make(23, "10", 7);
    card_.ShowRecord(&francs, &table_, 0, 1, 0);
    EXPECT_EQ(card_.Fields()[1].value, "F10,00 ($0.00)");
    // Known: the value in the total currency.
    rates_.RecomputeRates();
    card_.ShowRecord(&francs, &table_, 0, 1, 0);
    const std::string text = card_.Fields()[1].value;
    // Only the prefix is checked, because the converted number depends on the rate.
    EXPECT_EQ(text.rfind("F10,00 ($", 0), 0u) << text;
    EXPECT_NE(text, "F10,00 ($0.00)");
    // Mileage always converts (its distance unit is no currency).
    CExpenseRecord miles = Make(16, "100", 23);
    card_.ShowRecord(&miles, &table_, 0, 1, 0);
    // This passes although the record's currency is 23, because AmountText looks up the distance
    // unit's rate index for mileage.
    EXPECT_EQ(card_.Fields()[1].value.rfind("100 mi ($", 0), 0u) << card_.Fields()[1].value;
    // Conversions off: the amount alone.
    rates_.m_showConversion = 0;
    card_.ShowRecord(&francs, &table_, 0, 1, 0);
    EXPECT_EQ(card_.Fields()[1].value, "F10,00");
}

}  // namespace
}  // namespace orvo::expense
