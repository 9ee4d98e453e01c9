// A whole `zumlink sync` of a handheld database of 20,000 records through
// the probe conduit (type 2: the handheld's database to the desktop file,
// its change flags cleared), run as a person runs it, against the floor of
// reading the handheld's state file and writing as many bytes, measured in
// the same run. The counter "ratio" is sync / floor in elapsed time (target:
// at most 3); "cpu_ratio" the same in processor time (the sync program's
// against this thread's), which a loaded machine's waits do not swell.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/syncmgr/bench_sample.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace {

using namespace orvo;
using testing::RatioTimer;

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
    // Elapsed time for both, and each side's own processor time: this
    // thread's for the floor, the sync program's for the work.
    RatioTimer wall, floorCpu(RatioTimer::Clock::kThreadCpu), syncCpu(RatioTimer::Clock::kChildrenCpu);
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        const bool copied = wall.Floor([&] {
            return floorCpu.Floor(
                [&] { return files::ReadWholeFile(file, &bytes) && files::WriteWholeFile(copy, bytes); });
        });
        if (!copied) state.SkipWithError("plain I/O");
        if (wall.Work([&] { return syncCpu.Work([&] { return testing::RunCommand(sync); }); }) != 0)
            state.SkipWithError("the sync failed");
    }
    wall.Report(state, "ratio");
    state.counters["cpu_ratio"] = testing::TimeRatio(syncCpu.WorkSeconds(), floorCpu.FloorSeconds());
    state.counters["state_bytes"] = static_cast<double>(bytes.size());
    syncmgr::ResetForTesting();
}
BENCHMARK(BM_Sync20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
