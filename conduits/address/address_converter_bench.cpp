// 20,000 address records through both conversions, against copying their
// handheld bytes in the same run (the floor: what any converter must move).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "conduits/address/address_converter.h"
#include "conduits/framework/round_trip_test_support.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits::address {
namespace {

constexpr int kRecords = 20000;

struct Sample {
    rectables::CAddressTable table;
    std::vector<std::vector<std::uint8_t>> handheld;
    Sample() {
        CAddressConverter c(0);
        std::vector<std::uint8_t> buf(9000);
        for (int i = 0; i < kRecords; ++i) {
            rectables::CAddressRecord r(table);
            (void)table.AppendBlankRecord(r);
            r.SetName("Name" + std::to_string(i));
            r.SetFirst("First");
            r.SetCompany("Company " + std::to_string(i % 50));
            r.SetPhone(1, "555-0100");
            r.SetPhone(2, "555-0199");
            r.SetAddress("1 Main Street");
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

// Each iteration: the floor (every record's bytes copied twice, once for
// each direction), then both conversions of every record; the counter
// "ratio" is conversions / floor.
void BM_ConvertBothWays20000(benchmark::State& state) {
    Sample& s = TheSample();
    CAddressConverter c(0);
    rectables::CAddressTable table;
    rectables::CAddressRecord r(table);
    (void)table.AppendBlankRecord(r);
    std::vector<std::uint8_t> buf(9000);
    testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Floor([&] {
            for (int round = 0; round < 2; ++round)
                for (const auto& h : s.handheld) {
                    std::memcpy(buf.data(), h.data(), h.size());
                    benchmark::DoNotOptimize(buf.data());
                    benchmark::ClobberMemory();
                }
        });
        timer.Work([&] { ConvertEachBothWays(state, c, r, s.handheld, buf); });
    }
    timer.Report(state, "ratio");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ConvertBothWays20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo::conduits::address
