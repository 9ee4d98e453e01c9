/*
 * Tests expense records and tables: the defaults of a blank record, numbers stored without range
 * checks, the built-in type and payment texts, currency lookup over standard, custom and distance
 * numbers, the defaults of the settings, and how a replaced resource source changes both texts and
 * type ranks. ResetForTesting runs around each test because several tests install a resource
 * source.
 */
#include "platform/standins/rectables/expense_table.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {
namespace {

class ExpenseTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }
};

// The default currency is set before the record is appended, so the blank row picks up 7. The
// viewer currency is the same field, and setting a note makes IsNote true.
TEST_F(ExpenseTableTest, ABlankRecordIsAnAddedOtherExpenseWithoutDateInTheDefaultCurrency) {
    CExpenseTable t;
    t.SetDefaultCurrency(7);
    CExpenseRecord r(t, 1);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    EXPECT_EQ(r.GetStatus(), 1);
    EXPECT_TRUE(r.IsAdded());
    EXPECT_EQ(r.GetExpenseType(), 17);
    EXPECT_EQ(r.GetPaymentType(), 7);
    EXPECT_EQ(r.GetCurrency(), 7);
    EXPECT_EQ(r.GetViewerCurrency(), 7);
    EXPECT_EQ(r.GetDate(), maxDate);
    EXPECT_EQ(r.GetCategoryId(), 0);
    EXPECT_EQ(r.GetRecordId(), 0u);
    EXPECT_FALSE(r.IsPrivate());
    EXPECT_FALSE(r.IsArchived());
    EXPECT_FALSE(r.IsNote());
    EXPECT_EQ(r.GetAmount() + r.GetVendor() + r.GetCity() + r.GetAttendees() + r.GetNote(), "");
    r.SetViewerCurrency(40);
    EXPECT_EQ(r.GetCurrency(), 40);
    r.SetNote("x");
    EXPECT_TRUE(r.IsNote());
}

// Setters store any value; only the text lookups check their range and return an empty text for
// 200 or -3.
TEST_F(ExpenseTableTest, NumbersAreKeptAsSet) {
    CExpenseTable t;
    CExpenseRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    r.SetExpenseType(200);
    r.SetPaymentType(-3);
    r.SetCurrency(254);
    r.SetCategoryId(99);
    EXPECT_EQ(r.GetExpenseType(), 200);
    EXPECT_EQ(r.GetPaymentType(), -3);
    EXPECT_EQ(r.GetCurrency(), 254);
    EXPECT_EQ(r.GetCategoryId(), 99);
    EXPECT_EQ(CExpenseTable::GetExpenseTypeString(200), "");
    EXPECT_EQ(CExpenseTable::GetPaymentTypeString(-3), "");
}

TEST_F(ExpenseTableTest, TypeAndPaymentTexts) {
    EXPECT_EQ(CExpenseTable::GetExpenseTypeCount(), 28);
    EXPECT_EQ(CExpenseTable::GetPaymentTypeCount(), 8);
    const std::map<int, std::string> types = {{0, "Airfare"}, {16, "Mileage"}, {17, "Other"}, {27, "Train"}};
    for (const auto& [n, s] : types) EXPECT_EQ(CExpenseTable::GetExpenseTypeString(n), s);
    const std::map<int, std::string> payments = {{0, "American Express"}, {6, "VISA"}, {7, "Unfiled"}};
    for (const auto& [n, s] : payments) EXPECT_EQ(CExpenseTable::GetPaymentTypeString(n), s);
    EXPECT_EQ(CExpenseTable::GetExpenseTypeString(28), "");
    EXPECT_EQ(CExpenseTable::GetPaymentTypeString(8), "");
}

// Standard numbers 33-36 have empty texts with locale 1033. Custom slot 0, never set, reads empty
// texts with the English locale from ResetSettings. Distance unit 5 gives kErrBadArgument and an
// emptied info.
TEST_F(ExpenseTableTest, ThirtyEightStandardCurrenciesThenFourCustomAndTheDistanceUnit) {
    CExpenseTable t;
    ASSERT_EQ(CExpenseTable::GetStandardCurrencyCount(), 38);
    const struct {
        int n;
        CCurInfo info;
    } cases[] = {
        {0, {"Australia", "$", 3081}},
        {11, {"Ireland", "IR\xA3", 6153}},
        {13, {"Japan", "\xA5", 1041}},
        {22, {"United Kingdom", "\xA3", 2057}},
        {23, {"United States", "$", 1033}},
        {24, {"India", "Rs", 1081}},
        {32, {"Taiwan", "NT$", 1028}},
        {33, {"", "", 1033}},
        {36, {"", "", 1033}},
        {37, {"EU", "\x80", 1033}},
    };
    for (const auto& c : cases) {
        CCurInfo info;
        ASSERT_EQ(t.GetCurrencyInfo(c.n, info), kOk) << c.n;
        EXPECT_EQ(info, c.info) << c.n;
    }
    ASSERT_EQ(t.SetCustomCurrency(2, CCurInfo("Atlantis", "AT", 1033)), kOk);
    CCurInfo custom;
    ASSERT_EQ(t.GetCurrencyInfo(38 + 2, custom), kOk);
    EXPECT_EQ(custom, CCurInfo("Atlantis", "AT", 1033));
    ASSERT_EQ(t.SetCustomCurrency(1, "Mu", "M", 2057), kOk);
    ASSERT_EQ(t.GetCurrencyInfo(38 + 1, custom), kOk);
    EXPECT_EQ(custom, CCurInfo("Mu", "M", 2057));
    ASSERT_EQ(t.GetCurrencyInfo(38, custom), kOk);
    EXPECT_EQ(custom, CCurInfo("", "", 1033));

    CCurInfo unit;
    ASSERT_EQ(t.GetCurrencyInfo(254, unit), kOk);
    EXPECT_EQ(unit.GetCountryString(), "Miles");
    t.SetDistanceUnit(1);
    ASSERT_EQ(t.GetCurrencyInfo(254, unit), kOk);
    EXPECT_EQ(unit.GetSymbolString(), "km");
    t.SetDistanceUnit(5);
    EXPECT_EQ(t.GetCurrencyInfo(254, unit), kErrBadArgument);
    EXPECT_EQ(unit, CCurInfo());

    // Numbers between the ranges, such as 42 and 253, are refused, and an info filled with other
    // values beforehand comes back empty.
    for (int n : {-1, 42, 253, 255, 1000}) {
        CCurInfo none("x", "y", 1);
        EXPECT_EQ(t.GetCurrencyInfo(n, none), kErrBadArgument) << n;
        EXPECT_EQ(none, CCurInfo()) << n;
    }
    EXPECT_EQ(t.SetCustomCurrency(4, CCurInfo()), kErrBadArgument);
    EXPECT_EQ(t.SetCustomCurrency(-1, CCurInfo()), kErrBadArgument);
}

// A new table has default and report currency 23 and default category -1. Dirty flags outside 0-3
// are refused on set and read as 0.
TEST_F(ExpenseTableTest, CustomCurrencySettingsAndViewState) {
    CExpenseTable t;
    EXPECT_EQ(t.GetDefaultCurrency(), 23);
    EXPECT_EQ(t.GetDefaultCategory(), -1);
    EXPECT_EQ(t.GetConvert(), 23);
    ASSERT_EQ(t.SetCustomDirtyFlag(3, 1), kOk);
    EXPECT_EQ(t.GetCustomDirtyFlag(3), 1);
    EXPECT_EQ(t.GetCustomDirtyFlag(0), 0);
    EXPECT_EQ(t.SetCustomDirtyFlag(4, 1), kErrBadArgument);
    EXPECT_EQ(t.GetCustomDirtyFlag(4), 0);
    ASSERT_EQ(t.SetViewerCustomCurrency(1, "Mars", "M"), kOk);
    std::string country = "?", symbol = "?";
    ASSERT_EQ(t.GetViewerCustomCurrency(1, country, symbol), kOk);
    EXPECT_EQ(country + "," + symbol, "Mars,M");
    CCurInfo info;
    ASSERT_EQ(t.GetCurrencyInfo(39, info), kOk);
    EXPECT_EQ(info.GetCountryString(), "");  // the viewer texts are kept apart
    EXPECT_EQ(t.GetViewerCustomCurrency(9, country, symbol), kErrBadArgument);
    EXPECT_EQ(country + symbol, "");
}

TEST_F(ExpenseTableTest, AnotherResourceSourceGivesTheTextsAndTheRanks) {
    // Type 0 renamed so that it sorts last; payment 7 taken from text 501.
    SetResourceSource([](int id, std::string* text) {
        // The source answers three ids and returns false for all others, so built-in texts fill
        // the rest, as type 1 shows.
        if (id == 466)
            *text = "Zeppelin";
        else if (id == 501)
            *text = "Sans";
        else if (id == 418)
            *text = "Australien";
        else
            return false;
        return true;
    });
    EXPECT_EQ(CExpenseTable::GetExpenseTypeString(0), "Zeppelin");
    EXPECT_EQ(CExpenseTable::GetExpenseTypeString(1), "Breakfast");  // not answered: built in
    EXPECT_EQ(CExpenseTable::GetPaymentTypeString(7), "Sans");
    // A table built after the source change takes its texts in the constructor. Type 0 now ranks
    // 27 and type 1 ranks 0, read through the low 16 bits.
    CExpenseTable t;
    EXPECT_EQ(t.m_expenseTypeSortTable[0] & 0xFFFF, 27u);
    EXPECT_EQ(t.m_expenseTypeSortTable[1] & 0xFFFF, 0u);
    CCurInfo info;
    ASSERT_EQ(t.GetCurrencyInfo(0, info), kOk);
    EXPECT_EQ(info.GetCountryString(), "Australien");

    // With the source removed, InitializeStrings on the existing table restores the built-in ranks
    // and currency texts.
    SetResourceSource(nullptr);
    t.InitializeStrings();
    EXPECT_EQ(t.m_expenseTypeSortTable[0] & 0xFFFF, 0u);
    ASSERT_EQ(t.GetCurrencyInfo(0, info), kOk);
    EXPECT_EQ(info.GetCountryString(), "Australia");
}

TEST_F(ExpenseTableTest, NewRanksReorderAnIteratorSortedByType) {
    CExpenseTable t;
    for (int type : {0, 1}) {
        CExpenseRecord r(t);
        ASSERT_EQ(t.AppendBlankRecord(r), kOk);
        r.SetExpenseType(type);
    }
    CExpenseIterator it(t);
    CExpenseRecord r(t);
    it.SubSortByType();
    ASSERT_EQ(it.FindFirst(r, 0), kOk);
    EXPECT_EQ(r.GetExpenseType(), 0);
    SetResourceSource([](int id, std::string* text) {
        if (id != 466) return false;
        *text = "Zeppelin";
        return true;
    });
    t.InitializeStrings();
    // The same iterator is sorted again after the ranks change. Type 0, renamed to sort last, no
    // longer comes first, so type 1 leads.
    it.SubSortByType();
    ASSERT_EQ(it.FindFirst(r, 0), kOk);
    EXPECT_EQ(r.GetExpenseType(), 1);
}

}  // namespace
}  // namespace orvo::rectables
