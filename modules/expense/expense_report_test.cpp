// The weekly summary: grouping by week, type and currency, converting into
// the report currency, the weeks' first days and the totals.
#include "modules/expense/expense_report.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/base/clock/clock.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {
namespace report_test {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Currency numbers (kUS, kFrance) and expense types used by the cases. kUS is also the report
// currency that Build below always asks for. kTaxi and kUS share 23 without clashing, because a
// line keeps its type in kind and its currency in currency.
constexpr int kUS = 23, kFrance = 7, kLunch = 15, kTaxi = 23, kMileage = 16, kDinner = 5;

// Defaults to noon, so an expense lies well inside its day. The week bounds expected from
// WeekRange are built with hour 0.
std::int64_t Local(int year, int month, int day, int hour = 12) {
    clock::LocalTime t;
    t.year = year, t.month = month, t.day = day, t.hour = hour;
    return clock::FromLocal(t);
}

ReportLine Line(int kind, int currency, std::int64_t date, std::array<double, 8> amounts) {
    return ReportLine{kind, currency, date, amounts};
}

// Records sit in a deque because rows_ keeps pointers to them, and emplace_back at a deque's end
// leaves references to earlier elements valid.
class Report : public ::testing::Test {
protected:
    // Appends a blank record to table_, fills it in, and adds it to rows_, so rows_ keeps the
    // order of the Add calls as the print order.
    const CExpenseRecord* Add(std::int64_t date, int type, int currency, const char* amount) {
        records_.emplace_back(table_, 1);
        CExpenseRecord& r = records_.back();
        EXPECT_EQ(table_.AppendBlankRecord(r), rectables::kOk);
        r.SetDate(static_cast<std::uint32_t>(date));
        r.SetExpenseType(type);
        r.SetCurrency(currency);
        r.SetAmount(amount);
        rows_.push_back(&r);
        return &r;
    }
    // The lookup notes each currency it is asked for, checks that the target is always kUS, and
    // writes 0.155 for francs, 1.0 for dollars and 0.5 for anything else (the distance unit among
    // them). It then answers 0 when cancel_ is set.
    int Build(int convert, int firstDay = 0) {
        ReportOptions o;
        o.convert = convert;
        o.reportCurrency = kUS;
        o.firstDay = firstDay;
        return report_.Build(rows_, table_, o, [this](RateTable& rates, int a, int b) {
            lookups_.push_back(b);
            EXPECT_EQ(a, kUS);
            rates[static_cast<std::size_t>(ExpenseRates::RateIndex(b))] = b == kFrance ? 0.155 : b == kUS ? 1.0 : 0.5;
            return cancel_ ? 0 : 1;
        });
    }
    // Two lunches and a taxi in dollars and a lunch in francs, in the week
    // of Sunday 3 March 2024.
    void Trip() {
        // Added out of date order (the 5th before the 4th), so the line dates and the lookup order
        // below show that the summary walks by date, not by rows_.
        Add(Local(2024, 3, 5), kTaxi, kUS, "20");
        Add(Local(2024, 3, 4), kLunch, kUS, "12.50");
        Add(Local(2024, 3, 6), kLunch, kFrance, "30");
        Add(Local(2024, 3, 4, 13), kLunch, kUS, "7.5");
    }
    CExpenseTable table_;
    std::deque<CExpenseRecord> records_;
    std::vector<const CExpenseRecord*> rows_;
    ExpenseReport report_;
    // The source currency b of each lookup, in call order.
    std::vector<int> lookups_;
    bool cancel_ = false;
};

TEST_F(Report, WeeksStartOnSundayOrMonday) {
    struct Case {
        std::int64_t date;
        int firstDay;
        std::int64_t first, last;
        int day;
    } cases[] = {
        {Local(2024, 3, 6), 0, Local(2024, 3, 3, 0), Local(2024, 3, 9, 0), 3},
        {Local(2024, 3, 9, 23), 0, Local(2024, 3, 3, 0), Local(2024, 3, 9, 0), 6},  // the last day
        {Local(2024, 3, 3, 0), 0, Local(2024, 3, 3, 0), Local(2024, 3, 9, 0), 0},
        {Local(2024, 3, 10), 1, Local(2024, 3, 4, 0), Local(2024, 3, 10, 0), 6},  // Sunday, Monday first
        {Local(2024, 3, 4), 1, Local(2024, 3, 4, 0), Local(2024, 3, 10, 0), 0},
        {Local(2024, 3, 10), 5, Local(2024, 3, 10, 0), Local(2024, 3, 16, 0), 0},  // counts as Sunday
        {Local(2024, 1, 2), 0, Local(2023, 12, 31, 0), Local(2024, 1, 6, 0), 2},   // across the year
    };
    // Each case checks both bounds at 00:00 and the day index. For example, Wednesday 6 March with
    // Sunday first is day 3. firstDay 5 counts as Sunday, so Sunday 10 March opens its own week.
    for (const Case& c : cases) {
        EXPECT_EQ(WeekRange(c.date, c.firstDay), (WeekSpan{c.first, c.last})) << c.date << " " << c.firstDay;
        EXPECT_EQ(DayInWeek(c.date, c.firstDay), c.day) << c.date;
    }
}

TEST_F(Report, WithoutConvertingEachCurrencyHasItsLinesAndTotals) {
    Trip();
    ASSERT_EQ(Build(0), 1);
    EXPECT_TRUE(lookups_.empty());
    // A line is dated by its earliest expense. The dollar lunches (12.50 at noon and 7.5 at 13:00
    // on Monday the 4th) add to 20 in day slot 1 under the noon date.
    const std::int64_t lunchF = Local(2024, 3, 6), lunchUS = Local(2024, 3, 4), taxi = Local(2024, 3, 5);
    // Francs (7) before dollars (23); in a currency the types by rank.
    const std::vector<ReportLine> want = {
        Line(kLunch, kFrance, lunchF, {0, 0, 0, 30, 0, 0, 0, 30}),
        Line(kWeekTotalsLine, kFrance, lunchF, {0, 0, 0, 30, 0, 0, 0, 30}),
        Line(kLunch, kUS, lunchUS, {0, 20, 0, 0, 0, 0, 0, 20}),
        Line(kTaxi, kUS, taxi, {0, 0, 20, 0, 0, 0, 0, 20}),
        Line(kWeekTotalsLine, kUS, lunchUS, {0, 20, 20, 0, 0, 0, 0, 40}),
        Line(kTotalsLine, kFrance, 0, {0, 0, 0, 30, 0, 0, 0, 30}),
        Line(kTotalsLine, kUS, 0, {0, 20, 20, 0, 0, 0, 0, 40}),
    };
    EXPECT_EQ(report_.lines, want);
}

TEST_F(Report, ConvertingGivesOneCurrencyRoundedToItsDigits) {
    Trip();
    ASSERT_EQ(Build(1), 1);
    // Lookups follow the date order of first use: dollars on the 4th, then francs on the 6th. A
    // currency already looked up is not asked again.
    EXPECT_EQ(lookups_, (std::vector<int>{kUS, kFrance}));  // each once
    EXPECT_DOUBLE_EQ(report_.rates[kFrance], 0.155);
    const std::int64_t lunchUS = Local(2024, 3, 4), taxi = Local(2024, 3, 5);
    // 30 F x 0.155 = 4.65; all lunches on one line.
    const std::vector<ReportLine> want = {
        Line(kLunch, kUS, lunchUS, {0, 20, 0, 4.65, 0, 0, 0, 24.65}),
        Line(kTaxi, kUS, taxi, {0, 0, 20, 0, 0, 0, 0, 20}),
        Line(kWeekTotalsLine, kUS, lunchUS, {0, 20, 20, 4.65, 0, 0, 0, 44.65}),
        Line(kTotalsLine, kUS, 0, {0, 20, 20, 4.65, 0, 0, 0, 44.65}),
    };
    // Converted sums are doubles, so the amounts are compared within 1e-9 rather than exactly.
    ASSERT_EQ(report_.lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(report_.lines[i].kind, want[i].kind) << i;
        EXPECT_EQ(report_.lines[i].currency, want[i].currency) << i;
        EXPECT_EQ(report_.lines[i].date, want[i].date) << i;
        for (std::size_t d = 0; d < 8; ++d) EXPECT_NEAR(report_.lines[i].amounts[d], want[i].amounts[d], 1e-9) << i;
    }
}

TEST_F(Report, ConvertedAmountsRoundAndNegativeRatesCountZero) {
    Add(Local(2024, 3, 4), kLunch, kFrance, "1.03");
    ASSERT_EQ(Build(1), 1);
    // 1.03 × 0.155 = 0.15965 is kept as 0.16.
    EXPECT_DOUBLE_EQ(report_.lines[0].amounts[7], 0.16);  // 0.15965
    // Cleared before a second build that uses a lookup writing -2.0 at b itself.
    report_.Clear();
    ASSERT_EQ(report_.Build(rows_, table_, ReportOptions{1, kUS, 0},
                            [](RateTable& r, int, int b) {
                                r[static_cast<std::size_t>(b)] = -2.0;
                                return 1;
                            }),
              1);
    // A zero total line is still there for the week; no totals line.
    ASSERT_EQ(report_.lines.size(), 2u);
    // With the rate counted as zero, the lunch line and its week total both read 0, and no totals
    // line follows.
    EXPECT_EQ(report_.lines[0].amounts[7], 0.0);
}

TEST_F(Report, CancelledLookupCancelsTheReport) {
    Trip();
    cancel_ = true;
    EXPECT_EQ(Build(1), 0);
    EXPECT_TRUE(report_.lines.empty());
}

TEST_F(Report, ACopyTheScratchTableRefusesLeavesTheSummaryWithoutLines) {
    Trip();
    ASSERT_EQ(Build(1), 1);
    ASSERT_FALSE(report_.lines.empty());
    // The first copy is refused: the other three copy, yet nothing of the
    // summary is kept (no lines, no totals, no rates) and printing goes on.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrBadRecord);
    lookups_.clear();
    EXPECT_EQ(Build(1), 1);
    EXPECT_TRUE(report_.lines.empty());
    EXPECT_TRUE(lookups_.empty()) << "building stopped at the refused copy";
    EXPECT_EQ(report_.totals[kUS][7], 0.0);
    // Rates are back to -1.0 (none looked up), because building stopped before any lookup.
    EXPECT_EQ(report_.rates[kUS], -1.0);
    // The next summary is whole again; the source table is untouched.
    EXPECT_EQ(table_.GetRecordCount(), 4);
    ASSERT_EQ(Build(0), 1);
    EXPECT_EQ(report_.lines.size(), 7u);  // as in the test of the trip without converting
}

TEST_F(Report, WeeksSplitAfterTheirLastDayAndMondayWeeksTakeSunday) {
    Add(Local(2024, 3, 10), kLunch, kUS, "5");     // Sunday
    Add(Local(2024, 3, 9, 23), kLunch, kUS, "3");  // Saturday
    // Sunday-first weeks split Saturday the 9th (slot 6 of 3–9 March) from Sunday the 10th (slot 0
    // of the next week). That gives a lunch line and a week total per week, plus one totals line:
    // 5 lines.
    ASSERT_EQ(Build(0, 0), 1);
    ASSERT_EQ(report_.lines.size(), 5u);
    EXPECT_EQ(report_.lines[0].amounts, (std::array<double, 8>{0, 0, 0, 0, 0, 0, 3, 3}));
    EXPECT_EQ(report_.lines[2].amounts, (std::array<double, 8>{5, 0, 0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(report_.lines[4].amounts, (std::array<double, 8>{5, 0, 0, 0, 0, 0, 3, 8}));
    // Monday-first: both days fall in 4–10 March, Saturday in slot 5 and Sunday in slot 6, giving
    // 3 + 5 = 8.
    ASSERT_EQ(Build(0, 1), 1);  // one week from Monday 4 March
    ASSERT_EQ(report_.lines.size(), 3u);
    EXPECT_EQ(report_.lines[0].amounts, (std::array<double, 8>{0, 0, 0, 0, 0, 3, 5, 8}));
}

TEST_F(Report, MileageHasItsOwnGroupAfterTheMoney) {
    // A mileage record given currency 0 still lands in kDistanceSlot.
    Add(Local(2024, 3, 4), kMileage, 0, "42");
    Add(Local(2024, 3, 5), kDinner, kUS, "30");
    ASSERT_EQ(Build(0), 1);
    std::vector<std::pair<int, int>> kinds;
    for (const ReportLine& l : report_.lines) kinds.emplace_back(l.kind, l.currency);
    EXPECT_EQ(kinds, (std::vector<std::pair<int, int>>{{kDinner, kUS},
                                                       {kWeekTotalsLine, kUS},
                                                       {kMileage, kDistanceSlot},
                                                       {kWeekTotalsLine, kDistanceSlot},
                                                       {kTotalsLine, kUS},
                                                       {kTotalsLine, kDistanceSlot}}));
    EXPECT_EQ(report_.lines.back().amounts[7], 42);
    // Converting looks the distance up as 254.
    ASSERT_EQ(Build(1), 1);
    // The distance unit is looked up first (the 4th), then dollars (the 5th). The fixture's 0.5
    // turns 42 into 21, which joins the 30 dinner in one dollar totals line: 51.
    EXPECT_EQ(lookups_, (std::vector<int>{rectables::kDistanceCurrency, kUS}));
    EXPECT_EQ(report_.lines.back().amounts[7], 30 + 21);
}

TEST_F(Report, ZeroUndatedAndUnknownCurrenciesAreLeftOut) {
    // "0", "" and "abc" all read as 0. maxDate stands for no date. 200 is outside the model. The
    // distance currency on a lunch is not mileage.
    Add(Local(2024, 3, 4), kLunch, kUS, "0");
    Add(Local(2024, 3, 4), kLunch, kUS, "");
    Add(Local(2024, 3, 4), kLunch, kUS, "abc");
    Add(static_cast<std::int64_t>(rectables::maxDate), kLunch, kUS, "4");
    Add(Local(2024, 3, 4), kLunch, 200, "4");
    Add(Local(2024, 3, 4), kLunch, rectables::kDistanceCurrency, "4");  // not mileage
    ASSERT_EQ(Build(0), 1);
    EXPECT_TRUE(report_.lines.empty());
    Add(Local(2024, 3, 4), kLunch, kUS, "-2");  // a refund is summed
    ASSERT_EQ(Build(0), 1);
    // One lunch line, its week total and the totals line; the totals line holds -2.
    ASSERT_EQ(report_.lines.size(), 3u);
    EXPECT_EQ(report_.lines[2].amounts[7], -2);
}

}  // namespace report_test
}  // namespace orvo::expense
