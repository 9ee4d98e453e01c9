// The weekly summary of the printed expense report: the printed expenses
// grouped week by week (the week's first day is Sunday or Monday), one line
// per expense type (and, unless amounts are converted into the report
// currency, per currency) with the seven day amounts and their total, a
// week-totals line per currency (one per week when converting) and at the
// end one totals line per currency.
//
// Expenses with an amount reading 0, without a date, or with a currency
// number outside the model that is not the distance unit are left out.
// Plain values; interface thread (the rate lookup reads the view's files).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "modules/expense/currency.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

inline constexpr int kWeekTotalsLine = 100, kTotalsLine = 101;
// The currency slot of distances (mileage): S + 4.
inline constexpr int kDistanceSlot = rectables::kStandardCurrencyCount + 4;

struct ReportLine {
    int kind = 0;                     // the expense type, kWeekTotalsLine or kTotalsLine
    int currency = 0;                 // currency number, kDistanceSlot for distances
    std::int64_t date = 0;            // a date of the line's week; 0 for totals lines
    std::array<double, 8> amounts{};  // the days in week order, then the total
    bool operator==(const ReportLine&) const = default;
};

// The week a date lies in, both days at 00:00:00 local time. `firstDay` 1
// starts weeks on Monday; any other value on Sunday.
struct WeekSpan {
    std::int64_t first = 0, last = 0;
    bool operator==(const WeekSpan&) const = default;
};
WeekSpan WeekRange(std::int64_t date, int firstDay);
// The date's day in its week (0-6) counted from `firstDay`.
int DayInWeek(std::int64_t date, int firstDay);

struct ReportOptions {
    int convert = 0;
    int reportCurrency = rectables::kDefaultCurrencyOfNewTable;
    int firstDay = 0;
};

// Looks up the factor from currency b into currency a into `rates` (at b's
// slot); 0 cancels the report.
using RateLookup = std::function<int(RateTable& rates, int a, int b)>;

class ExpenseReport {
public:
    // Builds the summary of `rows` (in print order) of `table`, copying the
    // summarised ones into a scratch table that is walked in date order.
    // Gives 1, or 0 when a rate lookup was cancelled (then no line is kept);
    // when the scratch table refuses a copy the summary has no lines (1).
    int Build(const std::vector<const rectables::CExpenseRecord*>& rows, const rectables::CExpenseTable& table,
              const ReportOptions& options, const RateLookup& lookup);
    void Clear();

    std::vector<ReportLine> lines;
    // The factors used when converting (-1.0: none looked up).
    RateTable rates{};
    // Per currency slot 0..S+4: the day sums and the total.
    std::array<std::array<double, 8>, kRateTableRoom> totals{};
};

// The low 16 bits, signed, of the type's entry in the table's rank table;
// types outside it rank last.
int TypeRank(const rectables::CExpenseTable& table, int type);

}  // namespace orvo::expense
