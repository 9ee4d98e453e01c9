// Encoding 60 s of 44.1 kHz 16-bit stereo WAV into IMA ADPCM, file to file,
// against a floor measured in the same run on the same file: reading it
// whole through the file layer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "converters/audio/adpcm.h"
#include "platform/files/files.h"
#include "platform/testing/testing.h"

namespace {

using Clock = std::chrono::steady_clock;

orvo::bytes::Bytes MakeWav(int seconds) {
    constexpr std::uint32_t kRate = 44100;
    const std::uint32_t frames = kRate * static_cast<std::uint32_t>(seconds);
    orvo::bytes::Writer w(44 + std::size_t{frames} * 4);
    w.Raw(std::string_view("RIFF"));
    w.LE32(36 + frames * 4);
    w.Raw(std::string_view("WAVEfmt "));
    w.LE32(16);
    w.LE16(1);
    w.LE16(2);
    w.LE32(kRate);
    w.LE32(kRate * 4);
    w.LE16(4);
    w.LE16(16);
    w.Raw(std::string_view("data"));
    w.LE32(frames * 4);
    // Two tones and a little noise, so every step size is used.
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        r = r * 1103515245u + 12345u;
        const int noise = static_cast<int>((r >> 16) & 1023) - 512;
        w.LE16(static_cast<std::uint16_t>(static_cast<int>((i * 440u % kRate) * 20000u / kRate) - 10000 + noise));
        w.LE16(static_cast<std::uint16_t>(static_cast<int>((i * 660u % kRate) * 16000u / kRate) - 8000 - noise));
    }
    return w.take();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_EncodeWav(benchmark::State& state) {
    // The smoke run under ctest takes a second of sound; a real run 60.
    const int seconds = std::getenv("ORVO_BENCH_SMOKE") ? 1 : 60;
    orvo::testing::ScratchDir dir("bench");
    const std::string wav = (dir / "long.wav").string(), adp = (dir / "long.adp").string();
    orvo::testing::WriteAll(wav, MakeWav(seconds));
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
