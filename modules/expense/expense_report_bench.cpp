// The weekly summary of 10,000 expenses in one week (all types, three
// currencies and mileage, converting off, so the week sorts by currency and
// type). The floor is a stable sort of the same records by date, in the
// same run; the counter "ratio" is the summary's time over the floor's,
// both in the thread's own CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "modules/expense/expense_report.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;

void BM_ReportOneWeek10000(benchmark::State& state) {
    rectables::CExpenseTable table;
    std::deque<rectables::CExpenseRecord> records;
    std::vector<const rectables::CExpenseRecord*> rows;
    const int count = std::getenv("ORVO_BENCH_SMOKE") ? 500 : 10000;
    const std::uint32_t sunday = 1709467200;  // 3 March 2024, noon UTC
    for (int i = 0; i < count; ++i) {
        records.emplace_back(table, 1);
        rectables::CExpenseRecord& r = records.back();
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        r.SetDate(sunday + static_cast<std::uint32_t>((i * 7919 % count) * 50));
        r.SetExpenseType(i % 28);
        r.SetCurrency(i % 3 == 0 ? 7 : i % 3 == 1 ? 23 : 8);
        r.SetAmount(std::to_string(1 + i % 97) + ".25");
        rows.push_back(&r);
    }
    expense::ExpenseReport report;
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        timer.Work([&] {
            (void)report.Build(rows, table, expense::ReportOptions{}, {});
            benchmark::DoNotOptimize(report.lines.data());
        });
        timer.Floor([&] {
            std::vector<std::pair<std::uint32_t, const rectables::CExpenseRecord*>> byDate;
            byDate.reserve(rows.size());
            for (const auto* r : rows) byDate.emplace_back(r->GetDate(), r);
            std::stable_sort(byDate.begin(), byDate.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            benchmark::DoNotOptimize(byDate.data());
        });
    }
    if (report.lines.empty()) state.SkipWithError("no lines");
    timer.Report(state, "ratio");
}
BENCHMARK(BM_ReportOneWeek10000)->Unit(benchmark::kMillisecond);

}  // namespace
