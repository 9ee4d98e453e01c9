// The total over 10,000 records (conversion, rounding, the money text).
// The floor is strtod of the same amounts in the same run; the counter
// "ratio" is the total over the floor, both in the thread's own CPU time.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

#include "modules/expense/currency.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;

class BenchRates : public expense::ExpenseRates {
public:
    rectables::CExpenseTable* table = nullptr;

protected:
    rectables::CExpenseTable* CurrencyTable() const override { return table; }
};

void BM_UpdateTotal10000(benchmark::State& state) {
    testing::ScopedRoot root;
    rectables::CExpenseTable table;
    std::vector<rectables::CExpenseRecord> rows;
    std::vector<std::string> amounts;
    for (int i = 0; i < 10000; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        amounts.push_back(std::to_string(i % 997) + "." + std::to_string(i % 100));
        r.SetAmount(amounts.back());
        r.SetCurrency(i % 42);
        rows.push_back(r);
    }
    BenchRates rates;
    rates.table = &table;
    rates.ReadTotalSettings(23);
    rates.RecomputeRates();
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        timer.Work([&] {
            rates.UpdateTotal(rows);
            benchmark::DoNotOptimize(rates.m_total);
        });
        timer.Floor([&] {
            double sum = 0;
            for (const std::string& a : amounts) sum += std::strtod(a.c_str(), nullptr);
            benchmark::DoNotOptimize(sum);
        });
    }
    timer.Report(state, "ratio");
}
BENCHMARK(BM_UpdateTotal10000);

}  // namespace
