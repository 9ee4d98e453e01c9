// What the fault hooks cost a file call while nothing is armed: a handle's
// read or write of 64 bytes at the file's start (Seek, then Read or Write,
// through every hook they pass: the fault table, short reads and writes,
// the disk budget, the power-cut record) against the same pread or pwrite
// on the handle's descriptor, timed in turns in the same iterations, in the
// thread's own processor time. The counter "ratio" is the handle's time
// over the system call's: near 1, what lies above it being the handle's
// own bookkeeping (its position, the calls counted), the same with the
// hooks taken out; a lock taken per hook shows as several per cent more.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

constexpr int kCallsPerSpan = 256;
constexpr std::size_t kBytes = 64;

void BM_FileCallNoFaultArmed(benchmark::State& state) {
    const bool write = state.range(0) != 0;
    fault::Reset();  // nothing armed, nothing counted
    testing::ScratchDir dir("faultbench");
    const std::string path = (dir / "calls.dat").string();
    testing::WriteAll(path, std::string(4096, 'x'));
    File f = File::Open(path, kReadWrite, kShareAll, Disposition::OpenExisting);
    if (!f) return state.SkipWithError("no file");
    char buf[kBytes] = {};
    bool ok = true;
    auto handleCall = [&] {
        std::size_t done = 0;
        ok &= f.Seek(0, Origin::Begin) == 0;
        ok &= write ? f.Write(buf, kBytes, &done) : f.Read(buf, kBytes, &done);
        ok &= done == kBytes;
    };
    auto systemCall = [&] {
        const ssize_t done = write ? ::pwrite(f.fd(), buf, kBytes, 0) : ::pread(f.fd(), buf, kBytes, 0);
        ok &= done == static_cast<ssize_t>(kBytes);
    };
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        timer.Work([&] {
            for (int i = 0; i < kCallsPerSpan; ++i) handleCall();
        });
        timer.Floor([&] {
            for (int i = 0; i < kCallsPerSpan; ++i) systemCall();
        });
        benchmark::DoNotOptimize(buf);
    }
    if (!ok) return state.SkipWithError("a call failed");
    timer.Report(state, "ratio");
    state.counters["handle_ns"] = timer.WorkSeconds() * 1e9 / static_cast<double>(state.iterations() * kCallsPerSpan);
    state.counters["system_ns"] = timer.FloorSeconds() * 1e9 / static_cast<double>(state.iterations() * kCallsPerSpan);
}
BENCHMARK(BM_FileCallNoFaultArmed)->ArgName("write")->Arg(0)->Arg(1);

}  // namespace
}  // namespace orvo::files
