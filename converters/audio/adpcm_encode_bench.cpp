// Encoding 60 s of 44.1 kHz 16-bit stereo WAV into IMA ADPCM, file to file,
// against a floor measured in the same run on the same file: reading it
// whole through the file layer.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "converters/audio/adpcm.h"
#include "converters/audio/sound_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

void BM_EncodeWav(benchmark::State& state) {
    // The smoke run under ctest takes a second of sound; a real run 60.
    const int seconds = std::getenv("ORVO_BENCH_SMOKE") ? 1 : 60;
    orvo::testing::ScratchDir dir("bench");
    const std::string wav = (dir / "long.wav").string(), adp = (dir / "long.adp").string();
    orvo::testing::WriteAll(wav, orvo::audio::test::MakeToneWav(seconds));
    orvo::testing::RatioTimer timer;
    for (auto _ : state) {
        std::vector<std::uint8_t> whole;
        timer.Floor([&] {
            if (!orvo::files::ReadWholeFile(wav, &whole)) std::abort();
        });
        std::string why;
        timer.Work([&] {
            if (orvo::audio::ConvertWavFileToAdpcm(wav, adp, why) != orvo::audio::WavToAdpcmResult::kOk) std::abort();
        });
        benchmark::DoNotOptimize(whole.data());
    }
    timer.Report(state, "ratio_to_file_read");
    state.counters["seconds_of_sound"] = seconds;
}
BENCHMARK(BM_EncodeWav)->Unit(benchmark::kMillisecond);

}  // namespace
