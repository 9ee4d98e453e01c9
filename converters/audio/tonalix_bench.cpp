// Tonalix converting a 3-minute stereo WAV (44.1 kHz, 16 bits) to its
// handheld database beside the source, run as a person runs it, against
// ffmpeg's IMA ADPCM encoder on the same file in the same run (both whole
// programs, file to file). The counter "ratio_to_ffmpeg" is Tonalix /
// ffmpeg in elapsed time (target: at most 1); "cpu_ratio_to_ffmpeg" the same
// in processor time, which a loaded machine's waits do not swell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "converters/audio/test_support.h"
#include "platform/suite/install/install.h"
#include "platform/testing/child_cpu.h"
#include "platform/testing/testing.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_TonalixAgainstFfmpeg(benchmark::State& state) {
    // The smoke run under ctest takes a second of sound; a real run three minutes.
    const int seconds = std::getenv("ORVO_BENCH_SMOKE") ? 1 : 180;
    orvo::testing::ScopedRoot root;
    orvo::install::Ensure();
    orvo::testing::ScratchDir dir("bench");
    orvo::testing::WriteAll(dir / "song.wav", orvo::audio::test::MakeToneWav(seconds));
    const std::string tonalix = "cd '" + dir.str() + "' && '" + TONALIX_EXE +
                                "' --click Add --pick song.wav --click 1012 --click Convert >/dev/null 2>&1";
    const std::string ffmpeg = "ffmpeg -y -v error -i '" + (dir / "song.wav").string() + "' -c:a adpcm_ima_wav '" +
                               (dir / "peer.wav").string() + "' >/dev/null 2>&1";
    Clock::duration ours{}, peer{};
    std::int64_t oursCpu = 0, peerCpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::int64_t c0 = orvo::testing::ChildrenCpuNanoseconds();
        if (orvo::testing::RunCommand(ffmpeg) != 0) state.SkipWithError("ffmpeg failed");
        const std::int64_t c1 = orvo::testing::ChildrenCpuNanoseconds();
        const auto t1 = Clock::now();
        if (orvo::testing::RunCommand(tonalix) != 0) state.SkipWithError("Tonalix failed");
        const std::int64_t c2 = orvo::testing::ChildrenCpuNanoseconds();
        const auto t2 = Clock::now();
        peer += t1 - t0;
        ours += t2 - t1;
        peerCpu += c1 - c0;
        oursCpu += c2 - c1;
    }
    state.counters["ratio_to_ffmpeg"] =
        static_cast<double>(ours.count()) / static_cast<double>(std::max<Clock::rep>(peer.count(), 1));
    state.counters["cpu_ratio_to_ffmpeg"] =
        static_cast<double>(oursCpu) / static_cast<double>(std::max<std::int64_t>(peerCpu, 1));
    state.counters["seconds_of_sound"] = seconds;
}
BENCHMARK(BM_TonalixAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
