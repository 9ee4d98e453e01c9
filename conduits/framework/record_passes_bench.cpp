// The record passes over 20,000 records, in process: a fast synchronisation
// with 1,000 records changed on each side, and a slow synchronisation with
// a backup equal to the desktop file. The floor, measured in the same run,
// is the manager alone reading the 20,000 handheld records by index and
// writing each back. The counter "ratio" is pass / floor; the handheld and
// desktop are set up again outside the timing before each pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conduits/framework/probe_engine.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace {

using namespace orvo;
using namespace orvo::conduits;

constexpr int kRecords = 20000;

std::string Name(int i) { return "Name " + std::to_string(i); }

// The handheld: every record, every twentieth (1,000) changed.
syncmgr::Handheld Sample(bool changes) {
    syncmgr::Handheld h;
    syncmgr::HandheldDatabase db;
    db.name = "AddressDB";
    db.creator = 0x61646472;
    db.type = 0x44415441;
    db.appInfo = std::string(276, '\0');
    for (int i = 0; i < kRecords; ++i) {
        const bool changed = changes && i % 20 == 0;
        std::string data = (changed ? "Hand " + std::to_string(i) : Name(i)) + std::string(1, '\0') + "Street " +
                           std::to_string(i) + std::string(1, '\0');
        db.records.push_back(
            {static_cast<std::uint32_t>(0x1000 + i), static_cast<std::uint8_t>(changed ? 0x40 : 0), 0, data});
    }
    h.databases.push_back(db);
    return h;
}

// The desktop file (and its backup): the same records, the 1,000 records
// with i % 20 == 10 modified on the desktop.
void WriteDesktop(const std::string& folder, bool changes) {
    rectables::CAddressTable t;
    for (int i = 0; i < kRecords; ++i) {
        rectables::CAddressRecord r(t);
        (void)t.AppendBlankRecord(r);
        const bool changed = changes && i % 20 == 10;
        r.SetName(changed ? "Desk " + std::to_string(i) : Name(i));
        r.SetAddress("Street " + std::to_string(i));
        r.SetRecordId(static_cast<std::uint32_t>(0x1000 + i));
        (void)r.SetStatus(changed ? 2 : 0);
    }
    (void)t.SaveTo(folder + "Addresses.dat");
    (void)t.SaveTo(folder + "Addresses.bak");
}

void Floor(benchmark::State& state) {
    std::vector<std::uint8_t> buf(1024);
    std::uint8_t h = 0;
    if (SyncOpenDatabase("AddressDB", 0, &h, 224) != 0) state.SkipWithError("open failed");
    for (std::uint16_t i = 0; i < kRecords; ++i) {
        syncmgr::RemoteRecordBlock r{};
        r.handle = h;
        r.index = i;
        r.bufferSize = static_cast<std::uint16_t>(buf.size());
        r.data = buf.data();
        if (SyncReadRecordAt(&r) != 0 || SyncWriteRecord(&r) != 0) {
            state.SkipWithError("record failed");
            break;
        }
    }
    (void)SyncCloseDatabase(h);
}

void RunPass(benchmark::State& state, std::int32_t type) {
    testing::ScopedRoot root;
    install::Ensure();
    testing::ScratchDir dir("passbench");
    const std::string folder = dir.str() + "/";
    testing::RatioTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        syncmgr::ResetForTesting();
        if (syncmgr::WriteHandheld(Sample(type == kSyncFast)) != 0) state.SkipWithError("no handheld");
        WriteDesktop(folder, type == kSyncFast);
        timer.Floor([&] { Floor(state); });
        (void)syncmgr::EndSession();
        syncmgr::ResetForTesting();
        if (syncmgr::WriteHandheld(Sample(type == kSyncFast)) != 0) state.SkipWithError("no handheld");
        syncmgr::SyncProperties p;
        std::memset(&p, 0, sizeof p);
        p.syncType = type;
        std::strncpy(p.folder, folder.c_str(), sizeof p.folder - 1);
        std::strncpy(p.fileName, "Addresses.dat", sizeof p.fileName - 1);
        char name[] = "AddressDB";
        p.databaseNames[0] = name;
        p.databaseCount = 1;
        CProbeEngine e(1, &p, 0, EngineFlavour::Address);
        if (e.OpenRemoteDatabase() != 0 || e.OpenLocalTables() != 0) state.SkipWithError("tables");
        state.ResumeTiming();
        const int st = timer.Work([&] { return type == kSyncFast ? e.FastSync() : e.SlowSync(); });
        if (st != 0) state.SkipWithError("pass failed");
        state.PauseTiming();
        (void)syncmgr::EndSession();
        syncmgr::ClearTrace();
        state.ResumeTiming();
    }
    timer.Report(state, "ratio");
    syncmgr::ResetForTesting();
}

void BM_FastSync20000With1000ChangedOnEachSide(benchmark::State& state) { RunPass(state, kSyncFast); }
void BM_SlowSync20000(benchmark::State& state) { RunPass(state, kSyncSlow); }
// One pass per run in the smoke test, three otherwise.
const int kIterations = std::getenv("ORVO_BENCH_SMOKE") ? 1 : 3;
BENCHMARK(BM_FastSync20000With1000ChangedOnEachSide)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_SlowSync20000)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace
