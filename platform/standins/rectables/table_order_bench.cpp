// The step of a slow synchronisation, once per handheld record: order the
// desktop table by record id and find the record with the handheld's id.
// 20,000 steps over 20,000 records, against 20,000 lookups in a hash map of
// the same ids in the same run; the counter "ratio" is steps / lookups. The
// second case also adds a record with a new id every `range(0)`-th step, as
// records that reach the desktop from the handheld do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace {

using namespace orvo::rectables;

constexpr int kRecords = 20000;

std::vector<std::uint32_t> Ids() {
    std::vector<std::uint32_t> ids(kRecords);
    for (int i = 0; i < kRecords; ++i) ids[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(1000 + 7 * i);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
    return ids;
}

void Run(benchmark::State& state, int appendEvery) {
    ResetForTesting();
    const auto ids = Ids();
    orvo::testing::RatioTimer timer;
    std::int64_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CExpenseTable t;
        t.SetChangeTracking(false);
        std::unordered_map<std::uint32_t, int> map;
        for (int i = 0; i < kRecords; ++i) {
            CExpenseRecord r(t);
            if (t.AppendBlankRecord(r) != kOk) state.SkipWithError("append failed");
            r.SetRecordId(ids[static_cast<std::size_t>(i)]);
            map.emplace(ids[static_cast<std::size_t>(i)], i);
        }
        ClearCallLogForTesting();
        std::vector<std::uint32_t> wanted = ids;
        std::shuffle(wanted.begin(), wanted.end(), std::mt19937(5));
        state.ResumeTiming();

        timer.Floor([&] {
            for (std::uint32_t id : wanted) {
                auto it = map.find(id);
                found += it != map.end() ? 1 : 0;
                benchmark::DoNotOptimize(it);
            }
        });
        timer.Work([&] {
            CExpenseIterator it(t);
            CExpenseRecord r(t);
            for (int i = 0; i < kRecords; ++i) {
                it.SortByRecordId();
                found += it.FindByRecordId(wanted[static_cast<std::size_t>(i)], r, 1) == kOk ? 1 : 0;
                if (appendEvery > 0 && i % appendEvery == 0) {
                    CExpenseRecord added(t);
                    if (t.AppendBlankRecord(added) != kOk) state.SkipWithError("append failed");
                    added.SetRecordId(static_cast<std::uint32_t>(900000 + i));
                }
            }
        });
        state.PauseTiming();
        ClearCallLogForTesting();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
    timer.Report(state, "ratio");
}

void BM_SortByIdAndFind20000(benchmark::State& state) { Run(state, 0); }
void BM_SortByIdAndFindWithAdds20000(benchmark::State& state) { Run(state, static_cast<int>(state.range(0))); }

BENCHMARK(BM_SortByIdAndFind20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByIdAndFindWithAdds20000)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
