// What the exported frame costs a host: a walk over 10,000 directory entries
// (1,000 in smoke runs, ORVO_BENCH_SMOKE) reading every entry's name, once
// through the engine library loaded as a host loads it (MeFirst, then
// MeGetAttribute 0x10000003 and MeNext per entry: the lock, the handle check
// and the narrowing on every call) and once on a CDirectoryList of this
// program's own engine over the same post office, the floor.
//
// Counters: ratio_to_direct (export walk time over direct walk time, lower
// is better) and the rates of both sides.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/api/tessbase_host.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

// Both walks are timed in this thread's CPU time, so the load of other
// programs on the machine does not count.

std::vector<std::uint8_t> EntryName(int i) {
    char b[24];
    std::snprintf(b, sizeof b, "Walker%06d", i);
    return testsupport::StoredName(b, "Given");
}

// The post office, with the administrator logged in twice: on a session of
// this program's engine and on one of the library's.
class WalkedDirectory {
public:
    WalkedDirectory() : dir_("xb") {
        SetPauseHook([](std::uint32_t) {});
        entries_ = std::getenv("ORVO_BENCH_SMOKE") ? 1000 : 10000;
        ok_ = dir_.str().size() < 60 && benchsupport::SeededDirectory(dir_.str(), entries_, &EntryName);
        if (!ok_) return;
        direct_ = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        exported_ = TB(MeOpenSession)(dir_.str().c_str());
        ok_ = direct_->Login("Eastside", "secret") == 0 && exported_ &&
              TB(MeLoginSession)(exported_, "Eastside", "secret") == 0;
    }
    ~WalkedDirectory() {
        if (exported_) TB(MeCloseSession)(exported_);
    }
    bool ok() const { return ok_; }
    int entries() const { return entries_; }
    CSession* direct() { return direct_.get(); }
    MeHandle exported() { return exported_; }

private:
    ::orvo::testing::ScratchDir dir_;
    std::unique_ptr<CSession> direct_;
    MeHandle exported_ = nullptr;
    int entries_ = 0;
    bool ok_ = false;
};

WalkedDirectory& Directory() {
    static WalkedDirectory d;
    return d;
}

void BM_WalkNames(benchmark::State& state) {
    WalkedDirectory& d = Directory();
    if (!d.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    MeHandle exported = TB(MeOpen)(d.exported(), nullptr, 128);
    if (!exported) {
        state.SkipWithError("MeOpen gave no directory list");
        return;
    }
    auto* first = TB(MeFirst);
    auto* next = TB(MeNext);
    auto* get = TB(MeGetAttribute);
    CDirectoryList direct(d.direct());
    ::orvo::testing::RatioTimer timer(::orvo::testing::RatioTimer::Clock::kThreadCpu);
    bool ok = true;
    for (auto _ : state) {
        char name[kTextAttributeSize];
        const int n = timer.Work([&] {
            int walked = 0;
            for (uint32_t at = first(exported); at != 0; at = next(exported)) {
                ok = ok && get(exported, kDirAttrName, name) == 0;
                ++walked;
            }
            benchmark::DoNotOptimize(name);
            return walked;
        });
        const int m = timer.Floor([&] {
            int walked = 0;
            for (std::int32_t at = direct.First(); at != 0; at = direct.Next()) {
                ok = ok && direct.GetAttribute(kDirAttrName, name) == name;
                ++walked;
            }
            benchmark::DoNotOptimize(name);
            return walked;
        });
        ok = ok && n == d.entries() && m == d.entries();
    }
    TB(MeClose)(exported);
    if (!ok) {
        state.SkipWithError("a walk did not read every entry");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["export_walks_per_s"] = n / timer.WorkSeconds();
    state.counters["direct_walks_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_direct");
}

BENCHMARK(BM_WalkNames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
