// Tonalix converting a 3-minute stereo WAV (44.1 kHz, 16 bits) to its
// handheld database beside the source, run as a person runs it, against
// ffmpeg's IMA ADPCM encoder on the same file in the same run (both whole
// programs, file to file). The counter "ratio_to_ffmpeg" is Tonalix /
// ffmpeg (target: at most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/bytes/bytes.h"
#include "platform/suite/install/install.h"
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

void BM_TonalixAgainstFfmpeg(benchmark::State& state) {
    // The smoke run under ctest takes a second of sound; a real run three minutes.
    const int seconds = std::getenv("ORVO_BENCH_SMOKE") ? 1 : 180;
    orvo::testing::ScopedRoot root;
    orvo::install::Ensure();
    orvo::testing::ScratchDir dir("bench");
    orvo::testing::WriteAll(dir / "song.wav", MakeWav(seconds));
    const std::string tonalix = "cd '" + dir.str() + "' && '" + TONALIX_EXE +
                                "' --click Add --pick song.wav --click 1012 --click Convert >/dev/null 2>&1";
    const std::string ffmpeg = "ffmpeg -y -v error -i '" + (dir / "song.wav").string() + "' -c:a adpcm_ima_wav '" +
                               (dir / "peer.wav").string() + "' >/dev/null 2>&1";
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (orvo::testing::RunCommand(ffmpeg) != 0) state.SkipWithError("ffmpeg failed");
        auto t1 = Clock::now();
        if (orvo::testing::RunCommand(tonalix) != 0) state.SkipWithError("Tonalix failed");
        auto t2 = Clock::now();
        peer += t1 - t0;
        ours += t2 - t1;
    }
    state.counters["ratio_to_ffmpeg"] =
        static_cast<double>(ours.count()) / static_cast<double>(std::max<Clock::rep>(peer.count(), 1));
    state.counters["seconds_of_sound"] = seconds;
}
BENCHMARK(BM_TonalixAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
