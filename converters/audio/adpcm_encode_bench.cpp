// Encoding 60 s of 44.1 kHz 16-bit stereo WAV into IMA ADPCM, file to file,
// against a floor measured in the same run on the same file: reading it
// whole through the file layer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "converters/audio/adpcm.h"
#include "converters/audio/test_support.h"
#include "platform/files/files.h"
#include "platform/testing/testing.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_EncodeWav(benchmark::State& state) {
    // The smoke run under ctest takes a second of sound; a real run 60.
    const int seconds = std::getenv("ORVO_BENCH_SMOKE") ? 1 : 60;
    orvo::testing::ScratchDir dir("bench");
    const std::string wav = (dir / "long.wav").string(), adp = (dir / "long.adp").string();
    orvo::testing::WriteAll(wav, orvo::audio::test::MakeToneWav(seconds));
    double read = 0, encode = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<std::uint8_t> whole;
        if (!orvo::files::ReadWholeFile(wav, &whole)) std::abort();
        auto t1 = Clock::now();
        std::string why;
        if (orvo::audio::ConvertWavFileToAdpcm(wav, adp, why) != orvo::audio::WavToAdpcmResult::kOk) std::abort();
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(whole.data());
        read += Seconds(t1 - t0);
        encode += Seconds(t2 - t1);
    }
    state.counters["ratio_to_file_read"] = encode / read;
    state.counters["seconds_of_sound"] = seconds;
}
BENCHMARK(BM_EncodeWav)->Unit(benchmark::kMillisecond);

}  // namespace
