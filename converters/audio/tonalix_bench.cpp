// Tonalix converting a 3-minute stereo WAV (44.1 kHz, 16 bits) to its
// handheld database beside the source, run as a person runs it, against
// ffmpeg's IMA ADPCM encoder on the same file in the same run (both whole
// programs, file to file). The counter "ratio_to_ffmpeg" is Tonalix /
// ffmpeg in elapsed time (target: at most 1); "cpu_ratio_to_ffmpeg" the same
// in processor time, which a loaded machine's waits do not swell.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "converters/audio/sound_test_support.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"

namespace {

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
    using orvo::testing::RatioTimer;
    RatioTimer wall, cpu(RatioTimer::Clock::kChildrenCpu);
    // Each program timed both in elapsed time and in its processor time.
    for (auto _ : state) {
        if (wall.Floor([&] { return cpu.Floor([&] { return orvo::testing::RunCommand(ffmpeg); }); }) != 0)
            state.SkipWithError("ffmpeg failed");
        if (wall.Work([&] { return cpu.Work([&] { return orvo::testing::RunCommand(tonalix); }); }) != 0)
            state.SkipWithError("Tonalix failed");
    }
    wall.Report(state, "ratio_to_ffmpeg");
    cpu.Report(state, "cpu_ratio_to_ffmpeg");
    state.counters["seconds_of_sound"] = seconds;
}
BENCHMARK(BM_TonalixAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
