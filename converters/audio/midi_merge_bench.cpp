// Merging a format-1 file of 16 tracks of 20,000 events into one track,
// against two floors measured in the same run on the same bytes: reading
// the file from disk, and reading the same events from a one-track file. The same events in
// 256 shorter tracks show that the cost does not grow with the track count.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "converters/audio/midi.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using orvo::bytes::Bytes;

Bytes MakeFile(int tracks, int events) {
    Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0x01, 0xE0};
    orvo::bytes::PutBE16(f, 10, static_cast<std::uint16_t>(tracks));
    std::uint32_t r = 12345;
    for (int t = 0; t < tracks; ++t) {
        const std::size_t start = f.size();
        for (char c : std::string_view("MTrk\0\0\0\0", 8)) f.push_back(static_cast<std::uint8_t>(c));
        for (int i = 0; i < events; ++i) {
            r = r * 1103515245u + 12345u;
            f.push_back(static_cast<std::uint8_t>((r >> 16) % 24));  // delta
            f.push_back(static_cast<std::uint8_t>(0x90 | (t & 15)));
            f.push_back(static_cast<std::uint8_t>(40 + (r >> 8) % 40));
            f.push_back(static_cast<std::uint8_t>(i & 1 ? 0 : 100));
        }
        orvo::bytes::PutBE32(f, start + 4, static_cast<std::uint32_t>(f.size() - start - 8));
    }
    return f;
}

void BM_MergeTracks(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const int events = static_cast<int>(state.range(1));
    const Bytes file = MakeFile(tracks, events);
    orvo::testing::ScratchDir dir("bench");
    const auto path = dir / "big.mid";
    orvo::testing::WriteAll(path, file);
    // The merged file: the same events in one track, so reading it costs no merging.
    Bytes single;
    if (orvo::audio::ConvertMidiToFormat0(file, single) != 0) std::abort();
    // The merge against the file read; the one-track read is the second
    // timer's floor.
    orvo::testing::RatioTimer fileRead, trackRead;
    for (auto _ : state) {
        Bytes disk = fileRead.Floor([&] { return orvo::testing::ReadAll(path); });
        trackRead.Floor([&] {
            orvo::audio::MidiEventList list;
            orvo::audio::MidiHeader h;
            if (orvo::audio::MidiReadFile(single, list, h) != 0) std::abort();
        });
        Bytes out;
        fileRead.Work([&] {
            if (orvo::audio::ConvertMidiToFormat0(disk, out) != 0) std::abort();
        });
        benchmark::DoNotOptimize(out.data());
    }
    fileRead.Report(state, "ratio_to_file_read");
    state.counters["ratio_to_one_track_read"] =
        orvo::testing::TimeRatio(fileRead.WorkSeconds(), trackRead.FloorSeconds());
    state.counters["events"] = tracks * events;
}
BENCHMARK(BM_MergeTracks)->Args({16, 20000})->Args({256, 1250})->Unit(benchmark::kMillisecond);

}  // namespace
