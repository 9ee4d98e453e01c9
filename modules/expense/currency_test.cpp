// Currencies and rates: keys, the two rate files and their fallbacks, the
// factors, conversion, rounding and the total, and the amount texts.
#include "modules/expense/currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/base/clock/locale.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Currency numbers in the expense table. kMiles is the distance unit, which has its own rate
// entry.
constexpr int kUS = 23, kGermany = 8, kFrance = 7, kJapan = 13, kMiles = rectables::kDistanceCurrency;
constexpr int S = rectables::kStandardCurrencyCount;

// Counts calls to InvalidateTotal, so a test can check that each total update asks for one redraw.
class Rates : public ExpenseRates {
public:
    explicit Rates(CExpenseTable* t) : table(t) {}
    CExpenseTable* table;
    int invalidated = 0;

protected:
    CExpenseTable* CurrencyTable() const override { return table; }
    void InvalidateTotal() override { ++invalidated; }
};

class Currency : public ::testing::Test {
protected:
    std::string Folder() const { return root::DesktopFolder(); }
    // Replaces the default rate file with a section header and the given lines. WriteUser does the
    // same for the user file.
    void WriteDefaults(const std::string& lines) {
        testing::WriteAll(text::JoinPath(Folder(), "Currency.ini"), "[Exchange Rates]\n" + lines);
    }
    void WriteUser(const std::string& lines) {
        testing::WriteAll(text::JoinPath(Folder(), "Currency_User.ini"), "[Exchange Rates]\n" + lines);
    }
    // Appends a blank record and sets currency, amount text and expense type.
    CExpenseRecord Record(int currency, const char* amount, int type = 0) {
        CExpenseRecord r(table_, 1);
        EXPECT_EQ(table_.AppendBlankRecord(r), rectables::kOk);
        r.SetCurrency(currency);
        r.SetAmount(amount);
        r.SetExpenseType(type);
        return r;
    }
    CExpenseTable table_;
    Rates rates_{&table_};
};

TEST_F(Currency, KeysJoinSymbolAndCountry) {
    rectables::CCurInfo info;
    ASSERT_EQ(table_.GetCurrencyInfo(kGermany, info), rectables::kOk);
    // A key is the currency's symbol followed by its country in parentheses. The distance unit is
    // keyed the same way.
    EXPECT_EQ(CurrencyKey(info), "DM(Germany)");
    ASSERT_EQ(table_.GetCurrencyInfo(kMiles, info), rectables::kOk);
    EXPECT_EQ(CurrencyKey(info), "mi(Miles)");
}

TEST_F(Currency, SameCurrencyIsOneWithoutLookingAnythingUp) {
    WriteUser("$(United States)_$(United States)=5\n");
    RateTable t;
    t.fill(-1.0);
    // A pair of equal currencies gives 1 without a lookup, even though the user file holds 5 for
    // that pair.
    EXPECT_EQ(rates_.GetExchangeRate(t, kUS, kUS, 0), 1);
    EXPECT_EQ(t[kUS], 1.0);
    EXPECT_EQ(rates_.m_rateLookupCount, 0);
}

TEST_F(Currency, UserFileKeyOrderAndDirection) {
    // "$(United States)" sorts before "DM(Germany)".
    struct Case {
        const char* stored;
        double dmIntoDollars, dollarsIntoDm;
    } cases[] = {{"2", 2.0, 0.5}, {"-2", 0.5, 2.0}, {"0", 0.0, 0.0}, {"1,5", 1.5, 1 / 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteUser(std::string("$(United States)_DM(Germany)=") + c.stored + "\n");
        RateTable t;
        t.fill(-1.0);
        rates_.GetExchangeRate(t, kUS, kGermany, 0);
        EXPECT_DOUBLE_EQ(t[kGermany], c.dmIntoDollars);
        rates_.GetExchangeRate(t, kGermany, kUS, 0);
        EXPECT_DOUBLE_EQ(t[kUS], c.dollarsIntoDm);
        // The "0" case must give +0.0 in the reversed direction, not -0.0.
        EXPECT_FALSE(std::signbit(t[kUS]));
    }
    // Four cases with two lookups each make eight counted lookups.
    EXPECT_EQ(rates_.m_rateLookupCount, 8);
}

TEST_F(Currency, DefaultFileThenOne) {
    WriteDefaults("United States=1.0\nGermany=0.5\nFrance=0\n");
    RateTable t;
    t.fill(-1.0);
    // Without a user entry, the factor is the ratio of the two default-file worths: Germany 0.5
    // over United States 1.0 gives 0.5, and the other way 2.0.
    rates_.GetExchangeRate(t, kUS, kGermany, 0);
    EXPECT_DOUBLE_EQ(t[kGermany], 0.5);
    rates_.GetExchangeRate(t, kGermany, kUS, 0);
    EXPECT_DOUBLE_EQ(t[kUS], 2.0);
    // Japan has no value: factor 1, as the distance unit has.
    rates_.GetExchangeRate(t, kUS, kJapan, 0);
    EXPECT_EQ(t[kJapan], 1.0);
    rates_.GetExchangeRate(t, kUS, kMiles, 0);
    // The distance unit's entry sits at S + 4, not at its currency number.
    EXPECT_EQ(t[S + 4], 1.0);
    // A worth of 0 gives factor 0 either way, never a division by zero.
    rates_.GetExchangeRate(t, kFrance, kUS, 0);
    EXPECT_EQ(t[kUS], 0.0);
    rates_.GetExchangeRate(t, kUS, kFrance, 0);
    EXPECT_EQ(t[kFrance], 0.0);
    // The user file wins over the default file.
    WriteUser("$(United States)_DM(Germany)=3\n");
    rates_.GetExchangeRate(t, kUS, kGermany, 0);
    EXPECT_DOUBLE_EQ(t[kGermany], 3.0);
}

TEST_F(Currency, NumbersOutsideTheModelHaveFactorZero) {
    RateTable t;
    t.fill(-1.0);
    // Looking up from a number that is no currency still writes the entry, with 0.0.
    rates_.GetExchangeRate(t, 99, kGermany, 0);  // a total currency that names nothing
    EXPECT_EQ(t[kGermany], 0.0);
    RateTable before = t;
    // A target with no entry in the table, such as 200 or -1, leaves the whole table unchanged.
    rates_.GetExchangeRate(t, kUS, 200, 0);  // no entry to fill
    rates_.GetExchangeRate(t, kUS, -1, 0);
    EXPECT_EQ(t, before);
    EXPECT_EQ(rates_.GetConversionRate(200, kUS), 0.0);
    EXPECT_EQ(rates_.GetConversionRate(kUS, kUS), 1.0);
    // The custom slots S to S + 3 map to themselves. S + 4 is no currency number and gives -1.
    // kMiles maps to S + 4, making S + 5 entries.
    EXPECT_EQ(ExpenseRates::RateIndex(S + 3), S + 3);
    EXPECT_EQ(ExpenseRates::RateIndex(S + 4), -1);
    EXPECT_EQ(ExpenseRates::RateIndex(kMiles), S + 4);
    rates_.ResetRates();
    rates_.m_rates[kUS] = 1.0;
    // A record whose currency has no entry converts to 0 instead of reading outside the table.
    EXPECT_EQ(rates_.ConvertedAmount(Record(200, "10")), 0.0);
    EXPECT_EQ(rates_.ConvertedAmount(Record(-5, "10")), 0.0);
}

TEST_F(Currency, ParseRateTextTable) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {{"1.5", 1.5},  {"1,5", 1.5},     {"-2", -2},
                 {"+3", 3},     {"  4.25", 4.25}, {"1e3", 1},
                 {"inf", 0},    {"nan", 0},       {"", 0},
                 {"abc", 0},    {"1.2.3", 1.2},   {"1,2.3", 1.2},
                 {".5", 0.5},   {"7.", 7},        {"-", 0},
                 {"12abc", 12}, {"0x10", 0},      {"123456789012345678901234567890", 1.2345678901234568e29}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseRateText(c.text), c.want) << c.text;
    locale::Settings s;
    s.decimalSeparator = ",";
    // With "," as the locale's decimal mark, "." is still accepted.
    locale::Scoped comma(s);
    EXPECT_DOUBLE_EQ(ParseRateText("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseRateText("1,5"), 1.5);
}

TEST_F(Currency, RoundingWorksIn64Bits) {
    struct Case {
        double value;
        int digits;
        double want;
    } cases[] = {{1.005, 2, 1.0}, {2.675, 2, 2.68},  {1.235, 2, 1.24},      {12.5, 0, 13}, {-1.5, 0, -1},
                 {3e9, 2, 3e9},   {1e300, 2, 1e300}, {123.456, 3, 123.456}, {0.1, -1, 0},  {5.55, 1, 5.6}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundToCurrencyDigits(c.value, c.digits), c.want) << c.value;
}

TEST_F(Currency, ConvertedAmountsAndTheTotal) {
    WriteDefaults("United States=1\nGermany=0.5\n");
    rates_.ReadTotalSettings(kUS);
    rates_.ResetRates();
    // Every entry but the total's own is looked up once: S + 5 entries minus one is S + 4.
    rates_.RecomputeRates();
    EXPECT_EQ(rates_.m_rateLookupCount, S + 4);  // every number but the total's own
    std::vector<CExpenseRecord> rows = {Record(kUS, "10.00"), Record(kGermany, "5,50"),
                                        Record(kUS, "20", rectables::kMileageType)};
    // Mileage: 20 miles at one dollar a mile (no entry anywhere).
    EXPECT_DOUBLE_EQ(rates_.ConvertedAmount(rows[1]), 2.75);
    EXPECT_DOUBLE_EQ(rates_.ConvertedAmount(rows[2]), 20.0);
    rates_.UpdateTotal(rows);
    // 10 + 2.75 + 20 = 32.75. The text puts the symbol and a space before two digits, and the
    // update invalidates once.
    EXPECT_DOUBLE_EQ(rates_.m_total, 32.75);
    EXPECT_EQ(rates_.m_totalText, "$ 32.75");
    EXPECT_EQ(rates_.invalidated, 1);
    // Only records in the total currency: the mileage record counts by the
    // currency stored with it.
    rates_.m_totalAll = 0;
    rates_.UpdateTotal(rows);
    EXPECT_DOUBLE_EQ(rates_.m_total, 30.0);
    rows[2].SetCurrency(kGermany);
    rates_.UpdateTotal(rows);
    EXPECT_DOUBLE_EQ(rates_.m_total, 10.0);
    // An entry still unknown counts as 0.
    rates_.m_totalAll = 1;
    rates_.m_rates[kGermany] = -1.0;
    // With the mark entry back at -1.0, the mark row adds 0, while the mileage row still adds 20:
    // 10 + 0 + 20 = 30.
    rates_.UpdateTotal(rows);
    EXPECT_DOUBLE_EQ(rates_.m_total, 30.0);
}

TEST_F(Currency, TotalSettingsInTheProfile) {
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Expense", "TotalCurrencyAll", 0));
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Expense", "ShowConversion", 1));
    rates_.ReadTotalSettings(kGermany);
    EXPECT_EQ(rates_.m_totalCurrency, kGermany);
    EXPECT_EQ(rates_.m_totalAll, 1);  // whatever the profile holds
    EXPECT_EQ(rates_.m_showConversion, 1);
    rates_.m_totalCurrency = kFrance;
    rates_.m_totalAll = 0;
    rates_.WriteTotalSettings();
    // The total currency is stored under TotalCurrencyType, and m_totalAll under TotalCurrencyAll.
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "TotalCurrencyType", -1), kFrance);
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "TotalCurrencyAll", -1), 0);
}

TEST_F(Currency, AmountTexts) {
    struct Case {
        int currency;
        const char* amount;
        int type;
        const char* want;
    } cases[] = {
        {kUS, "", 0, ""},
        {kUS, "12.5", 0, "$12.50"},
        {kUS, "1234.5", 0, "$1234.50"},
        {kGermany, "12.5", 0, "DM12,50"},
        {kJapan, "12.5", 0,
         "\xA5"
         "13"},
        {kUS, "12.5", rectables::kMileageType, "12.5 mi"},
        {kUS, "12,5", 0, "$12,5"},  // no number: as typed
        {200, "12.5", 0, "12.5"},   // no such currency: no symbol, as typed
    };
    for (const Case& c : cases) {
        std::string text = "old";
        FormatExpenseAmount(Record(c.currency, c.amount, c.type), table_, text);
        EXPECT_EQ(text, c.want) << c.amount;
    }
}

// What Python's configparser reads from the two files gives the factors the
// module uses.
TEST_F(Currency, ConfigparserReadsTheRateFilesToTheValuesUsed) {
    ASSERT_TRUE(orvoui::SeedCurrencyFile(Folder()));
    CurrencyRateFile files = CurrencyRateFile::FromProfile();
    ASSERT_TRUE(files.WriteUserRate("$(United States)_DM(Germany)", "-1.8"));
    ASSERT_TRUE(files.WriteUserRate("$(United States)_\xA5(Japan)", "0,0083"));
    // Keys go under the same "$(United States)_..." order the lookup uses. A signed value reverses
    // the plain meaning, so "-1.8" gives 1/1.8 for marks in a dollar total.
    ASSERT_TRUE(files.WriteUserRate("$(United States)_mi(Miles)", "-0.5"));
    rates_.ReadTotalSettings(kUS);
    rates_.RecomputeRates();
    std::ostringstream used;
    for (int i = 0; i < S + 5; ++i) used << i << " " << rates_.m_rates[static_cast<std::size_t>(i)] << "\n";

    testing::WriteAll(text::JoinPath(Folder(), "check.py"), R"(import configparser, sys
folder = sys.argv[1]
def read(name):
    p = configparser.ConfigParser(interpolation=None)
    p.optionxform = str
    p.read(folder + '/' + name, encoding='cp1252')
    return p['Exchange Rates'] if p.has_section('Exchange Rates') else {}
user, default = read('Currency_User.ini'), read('Currency.ini')
total = ('$', 'United States')
def factor(cur):
    if cur == total: return 1.0
    ka, kb = '%s(%s)' % total, '%s(%s)' % cur
    a_first = not (kb.encode('cp1252') < ka.encode('cp1252'))
    key = ka + '_' + kb if a_first else kb + '_' + ka
    if key in user:
        v = user[key]
        neg = v.startswith('-')
        r = float(v.lstrip('-').replace(',', '.'))
        # plain R under P_Q: 1 Q = R P
        if a_first: return 1 / r if neg else r
        return r if neg else 1 / r
    if cur[1] in default and total[1] in default:
        return float(default[cur[1]]) / float(default[total[1]])
    return 1.0
for line in sys.stdin:
    i, sym, country = line.rstrip('\n').split('|')
    print(i, '%.12g' % factor((sym, country)))
)");
    std::string input;
    int lookups = 0;
    // Entry S + 4 is read as kMiles because that is the distance unit's slot. Every entry with a
    // country goes to the script as index, symbol and country.
    for (int i = 0; i <= S + 4; ++i) {
        rectables::CCurInfo info;
        (void)table_.GetCurrencyInfo(i == S + 4 ? kMiles : i, info);
        if (info.GetCountryString().empty()) continue;  // no key to look up
        input += std::to_string(i) + "|" + text::AnsiToUtf8(info.GetSymbolString()) + "|" +
                 text::AnsiToUtf8(info.GetCountryString()) + "\n";
        ++lookups;
    }
    testing::WriteAll(text::JoinPath(Folder(), "in.txt"), input);
    std::string out;
    ASSERT_EQ(testing::RunCommand("PYTHONIOENCODING=utf-8 python3 '" + text::JoinPath(Folder(), "check.py") + "' '" +
                                      Folder() + "' < '" + text::JoinPath(Folder(), "in.txt") + "'",
                                  &out),
              0);
    std::istringstream lines(out);
    int i = 0, checked = 0;
    double want = 0;
    while (lines >> i >> want) {
        // The tolerance is relative for factors above 1 and absolute below it.
        EXPECT_NEAR(rates_.m_rates[static_cast<std::size_t>(i)], want, 1e-9 * std::max(1.0, want)) << i;
        ++checked;
    }
    // Each entry sent to the script must have come back and matched, so a missing output line
    // fails here.
    EXPECT_EQ(checked, lookups);
    EXPECT_GE(lookups, 35);
    EXPECT_DOUBLE_EQ(rates_.m_rates[kGermany], 1 / 1.8);
    EXPECT_DOUBLE_EQ(rates_.m_rates[kJapan], 0.0083);
    // "-0.5" under the dollars-first key reverses to 1 / 0.5 = 2 dollars a mile.
    EXPECT_DOUBLE_EQ(rates_.m_rates[S + 4], 2.0);
}

}  // namespace
}  // namespace orvo::expense
