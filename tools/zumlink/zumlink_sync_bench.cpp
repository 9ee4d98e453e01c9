// A whole `zumlink sync` of a handheld database of 20,000 records through
// the probe conduit (type 2: the handheld's database to the desktop file,
// its change flags cleared), run as a person runs it, against the floor of
// reading the handheld's state file and writing as many bytes, measured in
// the same run. The counter "ratio" is sync / floor (target: at most 3).
#include <benchmark/benchmark.h>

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
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!files::ReadWholeFile(file, &bytes) || !files::WriteWholeFile(copy, bytes)) state.SkipWithError("plain I/O");
        auto t1 = Clock::now();
        if (testing::RunCommand(sync) != 0) state.SkipWithError("the sync failed");
        auto t2 = Clock::now();
        floor += t1 - t0;
        run += t2 - t1;
    }
    state.counters["ratio"] = static_cast<double>(run.count()) / static_cast<double>(std::max<Clock::rep>(floor.count(), 1));
    state.counters["state_bytes"] = static_cast<double>(bytes.size());
    syncmgr::ResetForTesting();
}
BENCHMARK(BM_Sync20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
