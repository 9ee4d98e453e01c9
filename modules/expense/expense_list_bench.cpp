// FillList of 20,000 records (all categories, by date): a record object
// and a row per record. The floor is walking the same table in the same
// order with SubSortByDate and FindNext alone, in the same run; the
// counter "ratio" is FillList's time over the floor's, both in the
// thread's own CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "modules/expense/expense_list.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"

namespace {

using namespace orvo;

void BM_FillList20000(benchmark::State& state) {
    testing::ScopedRoot root;
    ui::Application app;
    ui::Form form("Bench");
    expense::CExpenseListCtrl list(&form, nullptr);
    rectables::CExpenseTable table;
    const int records = std::getenv("ORVO_BENCH_SMOKE") ? 500 : 20000;
    for (int i = 0; i < records; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        r.SetDate(static_cast<std::uint32_t>(1700000000 + (i * 7919 % records) * 86400));
        r.SetExpenseType(i % 28);
        r.SetCategoryId(i % 5);
        r.SetVendor("vendor " + std::to_string(i));
    }
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        timer.Work([&] {
            list.FillList(&table);
            benchmark::DoNotOptimize(list.GetItemCount());
        });
        timer.Floor([&] {
            rectables::CExpenseIterator it(table);
            (void)it.SubSortByDate();
            rectables::CExpenseRecord r(table, 1);
            int n = 0;
            for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) ++n;
            benchmark::DoNotOptimize(n);
        });
    }
    if (list.GetItemCount() != records) state.SkipWithError("rows missing");
    timer.Report(state, "ratio");
}
BENCHMARK(BM_FillList20000)->Unit(benchmark::kMillisecond);

}  // namespace
