// A script's loop over an ExpenseItems collection of 10,000 records:
// Item(i) and its Amount for every position. The floor is walking the same
// table with FindNext in the same run; the counter "ratio" is the loop over
// the floor, both in the thread's own CPU time.
#include <benchmark/benchmark.h>

#include <string>

#include "modules/expense/automation.h"
#include "modules/expense/expense_doc.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;
using namespace orvo::com;

// Setup runs once, outside the timed loop, and any failure in it skips the benchmark instead of
// timing partial work. Each iteration then times the automation walk and the FindNext walk back to
// back, so the ratio compares both under the same conditions.
void BM_ItemAmount10000(benchmark::State& state) {
    testing::ScopedRoot root;
    testing::ScratchDir dir("automation-bench");
    expense::CExpenseDoc document;
    if (!document.OpenTable((dir.path() / "Expense.dat").string())) return state.SkipWithError("no table");
    rectables::CExpenseTable& table = *document.GetTable();
    for (int i = 0; i < 10000; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        // The amount text mixes two moduli: for i = 1005 it is "8.5", since 1005 % 997 = 8 and
        // 1005 % 100 = 5. The category alternates between 1 and 2.
        r.SetAmount(std::to_string(i % 997) + "." + std::to_string(i % 100));
        r.SetCategoryId(1 + i % 2);
    }
    // The model is bound to this document before the Pim is made, and it is unbound again before
    // the document leaves scope.
    expense::BindAutomation(&document, nullptr);
    auto pim = ComPtr<expense::IExpensePim>::Adopt(expense::CreateExpensePim());
    ComPtr<expense::IExpenseItems> items;
    Bstr all("All");
    if (!pim || FAILED(pim->get_ExpenseItems(all.get(), items.Out()))) return state.SkipWithError("no items");
    LONG count = 0;
    (void)items->get_Count(&count);
    // Any other count means the collection and the table disagree, and the ratio would compare
    // unequal work.
    if (count != 10000) return state.SkipWithError("not every record");
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        const bool read = timer.Work([&] {
            double sum = 0;
            for (LONG i = 0; i < count; ++i) {
                ComPtr<expense::IExpenseItem> item;
                double amount = 0;
                // A refused item or amount makes the lambda return false, which skips the
                // benchmark just below.
                if (FAILED(items->get_Item(i, item.Out())) || FAILED(item->get_Amount(&amount))) return false;
                sum += amount;
            }
            // DoNotOptimize keeps the sum observable, so the loop cannot be dropped.
            benchmark::DoNotOptimize(sum);
            return true;
        });
        if (!read) return state.SkipWithError("item refused");
        timer.Floor([&] {
            rectables::CExpenseIterator it(table);
            rectables::CExpenseRecord r(table, 1);
            int seen = 0;
            // The floor reuses one record buffer and only counts rows; no amount text is parsed.
            for (int found = it.FindFirst(r, 1); found == rectables::kOk; found = it.FindNext(r, 1)) ++seen;
            benchmark::DoNotOptimize(seen);
        });
    }
    expense::BindAutomation(nullptr, nullptr);
    // The ratio is reported once, after all iterations.
    timer.Report(state, "ratio");
}
BENCHMARK(BM_ItemAmount10000);

}  // namespace
