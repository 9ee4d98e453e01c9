// A whole `zumlink sync` of a handheld database of 20,000 records through
// the probe conduit (type 2: the handheld's database to the desktop file,
// its change flags cleared), run as a person runs it, against the floor of
// reading the handheld's state file and writing as many bytes, measured in
// the same run. The counter "ratio" is sync / floor in elapsed time (target:
// at most 3); "cpu_ratio" the same in processor time (the sync program's
// against this thread's), which a loaded machine's waits do not swell.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/suite/install/install.h"
#include "platform/suite/syncmgr/syncmgr.h"
#include "platform/testing/testing.h"
#include "platform/text/text.h"

namespace {

using namespace orvo;
using Clock = std::chrono::steady_clock;

// The processor time of the child processes waited for so far.
std::int64_t ChildrenCpuNanoseconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto ns = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000000000 + std::int64_t{t.tv_usec} * 1000; };
    return ns(u.ru_utime) + ns(u.ru_stime);
}

syncmgr::Handheld Sample(int records) {
    syncmgr::Handheld h;
    syncmgr::HandheldDatabase db;
    db.name = "AddressDB";
    db.creator = 0x61646472;
    db.type = 0x44415441;
    db.appInfo = std::string(276, '\0');
    for (int i = 0; i < records; ++i) {
        std::string data = "Name " + std::to_string(i) + std::string(1, '\0') + "Street " + std::to_string(i * 7) +
                           std::string(1, '\0') + "555-" + std::to_string(1000 + i % 9000) + std::string(1, '\0');
        db.records.push_back({static_cast<std::uint32_t>(0x1000 + i), static_cast<std::uint8_t>(i % 7 ? 0 : 0x40),
                              static_cast<std::uint8_t>(i % 16), data});
    }
    h.databases.push_back(db);
    return h;
}

void BM_Sync20000(benchmark::State& state) {
    testing::ScopedRoot root;
    install::Ensure();
    syncmgr::ResetForTesting();
    const int records = std::getenv("ORVO_BENCH_SMOKE") ? 200 : 20000;
    if (syncmgr::WriteHandheld(Sample(records)) != syncmgr::kOk) state.SkipWithError("no handheld");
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
        if (!files::ReadWholeFile(file, &bytes) || !files::WriteWholeFile(copy, bytes)) state.SkipWithError("plain I/O");
        floorCpu += testing::ThreadCpuNanoseconds() - c0;
        const auto t1 = Clock::now();
        const std::int64_t k0 = ChildrenCpuNanoseconds();
        if (testing::RunCommand(sync) != 0) state.SkipWithError("the sync failed");
        runCpu += ChildrenCpuNanoseconds() - k0;
        const auto t2 = Clock::now();
        floor += t1 - t0;
        run += t2 - t1;
    }
    state.counters["ratio"] = static_cast<double>(run.count()) / static_cast<double>(std::max<Clock::rep>(floor.count(), 1));
    state.counters["cpu_ratio"] = static_cast<double>(runCpu) / static_cast<double>(std::max<std::int64_t>(floorCpu, 1));
    state.counters["state_bytes"] = static_cast<double>(bytes.size());
    syncmgr::ResetForTesting();
}
BENCHMARK(BM_Sync20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
