// A whole `zumlink sync` of a handheld database of 20,000 records through
// the probe conduit (type 2: the handheld's database to the desktop file,
// its change flags cleared), run as a person runs it, against the floor of
// reading the handheld's state file and writing as many bytes, measured in
// the same run. The counter "ratio" is sync / floor in elapsed time (target:
// at most 3); "cpu_ratio" the same in processor time (the sync program's
// against this thread's), which a loaded machine's waits do not swell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/child_cpu.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/syncmgr/bench_sample.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace {

using namespace orvo;
using Clock = std::chrono::steady_clock;

void BM_Sync20000(benchmark::State& state) {
    testing::ScopedRoot root;
    install::Ensure();
    syncmgr::ResetForTesting();
    const int records = std::getenv("ORVO_BENCH_SMOKE") ? 200 : 20000;
    if (syncmgr::WriteHandheld(syncmgr::AddressSample(records)) != syncmgr::kOk) state.SkipWithError("no handheld");
    const std::string file = text::JoinPath(syncmgr::HandheldFolder(), "state.txt");
    testing::ScratchDir scratch("bench");
    const std::string copy = (scratch / "copy.txt").string();
    const std::string sync = std::string("'") + ZUMLINK_PROGRAM + "' sync --module '" + PROBE_MODULE +
                             "' --type 2 --database AddressDB >/dev/null 2>&1";
    Clock::duration run{}, floor{};
    std::int64_t runCpu = 0, floorCpu = 0;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::int64_t c0 = testing::ThreadCpuNanoseconds();
        if (!files::ReadWholeFile(file, &bytes) || !files::WriteWholeFile(copy, bytes))
            state.SkipWithError("plain I/O");
        floorCpu += testing::ThreadCpuNanoseconds() - c0;
        const auto t1 = Clock::now();
        const std::int64_t k0 = orvo::testing::ChildrenCpuNanoseconds();
        if (testing::RunCommand(sync) != 0) state.SkipWithError("the sync failed");
        runCpu += orvo::testing::ChildrenCpuNanoseconds() - k0;
        const auto t2 = Clock::now();
        floor += t1 - t0;
        run += t2 - t1;
    }
    state.counters["ratio"] =
        static_cast<double>(run.count()) / static_cast<double>(std::max<Clock::rep>(floor.count(), 1));
    state.counters["cpu_ratio"] =
        static_cast<double>(runCpu) / static_cast<double>(std::max<std::int64_t>(floorCpu, 1));
    state.counters["state_bytes"] = static_cast<double>(bytes.size());
    syncmgr::ResetForTesting();
}
BENCHMARK(BM_Sync20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
