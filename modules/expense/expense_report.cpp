/*
 * Builds the printed weekly expense summary: each usable record is copied into a scratch table,
 * and when converting, a missing rate is looked up for each currency slot met. The copies are read
 * back in date order, cut into Sunday- or Monday-started weeks, and each week is sorted by
 * currency slot (unconverted only) and type rank. Each run of one type becomes a type line; each
 * currency run of a week ends in a week-totals line, while per-currency totals build up across all
 * weeks and end the report as totals lines. Build always starts from Clear, so lines, rates and
 * totals hold only its own result.
 */
#include "modules/expense/expense_report.h"

#include <algorithm>
#include <climits>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/money.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;
// Seconds per day; the day numbers divide calendar seconds computed in UTC, so every day is
// exactly this long.
constexpr std::int64_t kDay = 86400;

// Local midnight of the calendar day `days` after 1970-01-01.
std::int64_t LocalMidnight(std::int64_t days) {
    // The day is turned into a date through the UTC calendar, where no zone shift applies, and
    // only then read as a local date, so its midnight is local even on a daylight-saving change.
    clock::LocalTime d = clock::ToUtcCalendar(days * kDay);
    clock::LocalTime t;
    t.year = d.year, t.month = d.month, t.day = d.day;
    return clock::FromLocal(t);
}

// The local calendar day of a date, counted from 1970-01-01.
std::int64_t LocalDayNumber(std::int64_t date) {
    // The local date's fields are counted through the UTC calendar, so the division by kDay is
    // exact.
    const clock::LocalTime l = clock::ToLocal(date);
    clock::LocalTime d;
    d.year = l.year, d.month = l.month, d.day = l.day;
    return clock::FromUtcCalendar(d) / kDay;
}

// Position 0 to 6 of the date in its week: with firstDay 0 a Monday (w 2) gives 1; with firstDay 1
// a Monday gives 0 and a Sunday (w 1) gives 6.
int WeekIndex(std::int64_t date, int firstDay) {
    const int w = clock::ToLocal(date).weekday + 1;  // 1 Sunday .. 7 Saturday
    const int f = firstDay == 1 ? 1 : 0;
    return f == 1 && w == 1 ? 6 : w - 1 - f;
}

// The number of decimals of a currency's money format, 0 when its locale has no format; the result
// of GetCurrencyInfo is not checked.
int DigitsOf(const CExpenseTable& table, int currency) {
    rectables::CCurInfo info;
    (void)table.GetCurrencyInfo(currency, info);
    const auto f = locale::MoneyFormatOf(info.GetLocale());
    return f ? f->digits : 0;
}

// What the summary needs of one expense, in the scratch order.
struct Entry {
    std::int64_t date;
    std::int64_t day;  // local day number
    int type, rank, slot;
    double amount;
};

}  // namespace

// For Monday 4 March 2024 with firstDay 0 the index is 1, so the span runs from local midnight of
// 3 March to local midnight of 9 March.
WeekSpan WeekRange(std::int64_t date, int firstDay) {
    const std::int64_t first = LocalDayNumber(date) - WeekIndex(date, firstDay);
    return {LocalMidnight(first), LocalMidnight(first + 6)};
}

int DayInWeek(std::int64_t date, int firstDay) { return WeekIndex(date, firstDay); }

// Types outside the table rank last; the low 16 bits of the sort entry are read as a signed 16-bit
// value, so 0xFFFF ranks as -1.
int TypeRank(const CExpenseTable& table, int type) {
    if (type < 0 || type >= rectables::kExpenseTypeCount) return INT_MAX;
    return static_cast<std::int16_t>(table.m_expenseTypeSortTable[static_cast<std::size_t>(type)] & 0xFFFF);
}

void ExpenseReport::Clear() {
    lines.clear();
    rates.fill(-1.0);
    for (auto& t : totals) t.fill(0.0);
}

int ExpenseReport::Build(const std::vector<const CExpenseRecord*>& rows, const CExpenseTable& table,
                         const ReportOptions& options, const RateLookup& lookup) {
    Clear();
    // Any firstDay other than 1 means weeks start on Sunday.
    const bool convert = options.convert != 0;
    const int firstDay = options.firstDay == 1 ? 1 : 0;

    // The summarised expenses are copied into a scratch table of their own
    // and walked from there in date order (then type rank).
    CExpenseTable scratch;
    scratch.InitializeStrings();
    scratch.SetChangeTracking(false);
    for (const CExpenseRecord* r : rows) {
        if (!r) continue;
        // Zero amounts, records with no slot, a distance slot for anything but mileage, and
        // records on maxDate are left out of the summary.
        const double amount = ParseRateText(r->GetAmount());
        if (amount == 0.0) continue;
        const int type = r->GetExpenseType();
        const int slot = type == rectables::kMileageType ? kDistanceSlot : ExpenseRates::RateIndex(r->GetCurrency());
        // No week or no total slot: the details still print it.
        if (slot < 0 || (slot == kDistanceSlot && type != rectables::kMileageType)) continue;
        if (r->GetDate() == rectables::maxDate) continue;
        CExpenseRecord copy(scratch);
        // If a copy fails, the summary is emptied and 1 is still returned.
        if (scratch.AppendBlankRecord(copy) != rectables::kOk || copy.Assign(*r) != rectables::kOk) {
            // The summary cannot be whole: it has no lines at all.
            Clear();
            return 1;
        }
        // A rate is looked up once per slot, while it is still -1; mileage asks for the distance
        // currency. A lookup returning 0 leaves no lines and returns 0, and with no lookup the
        // rate stays -1.
        if (convert && rates[static_cast<std::size_t>(slot)] == -1.0) {
            const int b = slot == kDistanceSlot ? rectables::kDistanceCurrency : slot;
            if (lookup && lookup(rates, options.reportCurrency, b) == 0) {
                lines.clear();
                return 0;
            }
        }
    }
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(scratch.GetRecordCount()));
    {
        rectables::CExpenseIterator walk(scratch);
        (void)walk.SubSortByDate();
        CExpenseRecord r(scratch);
        for (int at = walk.FindFirst(r, 1); at == rectables::kOk; at = walk.FindNext(r, 1)) {
            const int type = r.GetExpenseType();
            const int slot = type == rectables::kMileageType ? kDistanceSlot : ExpenseRates::RateIndex(r.GetCurrency());
            const std::int64_t date = r.GetDate();
            entries.push_back(
                {date, LocalDayNumber(date), type, TypeRank(scratch, type), slot, ParseRateText(r.GetAmount())});
        }
    }

    const int digits = convert ? DigitsOf(table, options.reportCurrency) : 0;
    const int reportSlot = ExpenseRates::RateIndex(options.reportCurrency);
    std::size_t at = 0;
    while (at < entries.size()) {
        // The week's last day number: the date's day, minus its index, plus 6. Since entries are
        // in date order, [at, end) is exactly one week.
        const std::int64_t lastDay = LocalDayNumber(entries[at].date) - WeekIndex(entries[at].date, firstDay) + 6;
        std::size_t end = at;
        while (end < entries.size() && entries[end].day <= lastDay) ++end;
        // The week's order; equal keys keep the date order.
        std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(at),
                         entries.begin() + static_cast<std::ptrdiff_t>(end), [convert](const Entry& a, const Entry& b) {
                             // Unconverted lines group by currency slot and then by type rank;
                             // converted lines share one currency, so rank alone orders them.
                             if (!convert && a.slot != b.slot) return a.slot < b.slot;
                             return a.rank < b.rank;
                         });
        ReportLine line, week;
        for (std::size_t i = at; i < end; ++i) {
            const Entry& e = entries[i];
            int c = e.slot;
            double a = e.amount;
            if (convert) {
                double rate = rates[static_cast<std::size_t>(e.slot)];
                // An unknown rate (still -1) counts as 0, so that expense adds nothing once
                // converted.
                if (rate < 0) rate = 0.0;
                a = RoundToCurrencyDigits(a * rate, digits);
                // Converted lines carry the report currency's slot, or its plain number when it
                // has no rate index.
                c = reportSlot < 0 ? options.reportCurrency : reportSlot;
            }
            const bool first = i == at;
            const Entry* prev = first ? nullptr : &entries[i - 1];
            const bool currencyChanged = !first && !convert && prev->slot != e.slot;
            // A type change closes the current line; a currency change also closes the week line,
            // so with lunch and taxi in one currency and lunch in another the week prints lunch,
            // taxi, week, lunch, week.
            if (first || prev->type != e.type || currencyChanged) {
                if (!first) lines.push_back(line);
                if (currencyChanged) lines.push_back(week);
                if (first || currencyChanged) week = ReportLine{kWeekTotalsLine, c, e.date, {}};
                line = ReportLine{e.type, c, e.date, {}};
            }
            // Index d is the day's cell and index 7 the row total, on the line, the week line and
            // the running totals.
            const auto d = static_cast<std::size_t>(WeekIndex(e.date, firstDay));
            line.amounts[d] += a, line.amounts[7] += a;
            week.amounts[d] += a, week.amounts[7] += a;
            // Totals are kept only for currency numbers inside the rate table's room.
            if (c >= 0 && c < kRateTableRoom) {
                auto& t = totals[static_cast<std::size_t>(c)];
                t[d] += a, t[7] += a;
            }
        }
        lines.push_back(line);
        lines.push_back(week);
        at = end;
    }
    // One totals line per slot from 0 to kDistanceSlot whose grand total is nonzero, in slot
    // order, with date 0.
    for (int c = 0; c <= kDistanceSlot; ++c) {
        const auto& t = totals[static_cast<std::size_t>(c)];
        if (t[7] != 0.0) lines.push_back(ReportLine{kTotalsLine, c, 0, t});
    }
    return 1;
}

}  // namespace orvo::expense
