// 20,000 expense records through both conversions, against what their dates
// alone cost the C library in the same run (localtime_r and mktime of the
// same dates: the floor every conversion of a dated record pays).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "conduits/expense/expense_converter.h"
#include "conduits/framework/round_trip_test_support.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::conduits::expense {
namespace {

constexpr int kRecords = 20000;

struct Sample {
    rectables::CExpenseTable table;
    std::vector<std::vector<std::uint8_t>> handheld;
    std::vector<std::uint32_t> dates;
    Sample() {
        CExpenseConverter c(0);
        std::vector<std::uint8_t> buf(9000);
        for (int i = 0; i < kRecords; ++i) {
            rectables::CExpenseRecord r(table);
            (void)table.AppendBlankRecord(r);
            const std::uint32_t date = 946684800u + static_cast<std::uint32_t>(i % 9000) * 86400u;  // from 2000
            dates.push_back(date);
            r.SetDate(date);
            r.SetExpenseType(i % 28);
            r.SetPaymentType(i % 8);
            r.SetCurrency(i % 42);
            r.SetAmount(std::to_string(i % 1000) + ".50");
            r.SetVendor("Vendor " + std::to_string(i % 50));
            r.SetCity("Springfield");
            r.SetNote("A note\r\nof two lines");
            syncmgr::RemoteRecordBlock b{};
            b.data = buf.data();
            b.bufferSize = static_cast<std::uint16_t>(buf.size());
            (void)c.ConvertToRemote(r, b);
            handheld.emplace_back(buf.begin(), buf.begin() + b.recordSize);
        }
    }
};

Sample& TheSample() {
    static Sample s;
    return s;
}

// Each iteration: the floor (localtime_r, then mktime of each date), then
// both conversions of every record; the counter "ratio" is conversions /
// floor.
void BM_ConvertBothWays20000(benchmark::State& state) {
    Sample& s = TheSample();
    CExpenseConverter c(0);
    rectables::CExpenseTable table;
    rectables::CExpenseRecord r(table);
    (void)table.AppendBlankRecord(r);
    std::vector<std::uint8_t> buf(9000);
    testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Floor([&] {
            for (std::uint32_t d : s.dates) {
                const std::time_t when = d;
                std::tm local{};
                (void)localtime_r(&when, &local);
                local.tm_hour = local.tm_min = local.tm_sec = 0;
                local.tm_isdst = -1;
                benchmark::DoNotOptimize(std::mktime(&local));
            }
        });
        timer.Work([&] { ConvertEachBothWays(state, c, r, s.handheld, buf); });
    }
    timer.Report(state, "ratio");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ConvertBothWays20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo::conduits::expense
