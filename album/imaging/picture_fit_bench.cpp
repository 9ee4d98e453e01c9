// Fitting a 4000 x 3000 camera-like JPEG (noise plus gradients, quality 92,
// 4:2:0) into the two boxes, against two floors measured in the same run on
// the same file: the full decode and the library's 1/8-scale decode. The
// ratio counters are what to watch: fit 320 x 240 / eighth-scale decode and
// fit 640 x 480 / full decode.
//
// The same picture saved progressive is fitted against the library's own
// decode of that file at the scale the fit decodes it at (1/8 for 320 x 240,
// 2/8 for 640 x 480): vs_scaled is the ratio to watch there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "album/imaging/picture_fit.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;
constexpr auto kClock = testing::RatioTimer::Clock::kWall;
constexpr auto kMedian = testing::RatioTimer::Summary::kMedian;

struct Fixture {
    testing::ScratchDir dir{"bench"};
    std::string path, progressive;
    Fixture() {
        graphics::JpegEncodeOptions o;
        o.quality = 92;
        const graphics::Bitmap picture = graphics::testutil::CameraLike(4000, 3000, 5, 24);
        path = (dir / "camera.jpg").string();
        testing::WriteAll(path, graphics::EncodeJpeg(picture, o));
        o.progressive = true;
        progressive = (dir / "progressive.jpg").string();
        testing::WriteAll(progressive, graphics::EncodeJpeg(picture, o));
    }
};

Fixture& File() {
    static Fixture f;
    return f;
}

// The library's own reduced decode: rows of n/8 the size, straight into
// blue-green-red.
void ScaledDecode(const std::string& path, int eighths) {
    std::vector<std::uint8_t> data = graphics::ReadPictureFile(path);
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGR;
    c.scale_num = static_cast<unsigned>(eighths);
    c.scale_denom = 8;
    jpeg_start_decompress(&c);
    graphics::Bitmap b(static_cast<int>(c.output_width), static_cast<int>(c.output_height));
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = b.row(static_cast<int>(c.output_scanline));
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(b.pixels().data());
}

void EighthDecode(const std::string& path) { ScaledDecode(path, 1); }

void FullDecode(const std::string& path) {
    graphics::Bitmap b = graphics::LoadPicture(path);
    benchmark::DoNotOptimize(b.pixels().data());
}

// Each iteration times the measured operation and then both floors on the
// same file, so that a change in the machine's load moves all three alike;
// the reported time is the operation's own, the ratios are of medians.
void RunTimed(benchmark::State& state, const std::function<void()>& fn) {
    const std::string& p = File().path;
    // The operation against the full decode; the eighth decode is the
    // second timer's floor.
    testing::RatioTimer full(kClock, kMedian), eighth(kClock, kMedian);
    for (auto _ : state) {
        full.Work(fn);
        state.SetIterationTime(full.LastWork());
        full.Floor([&] { FullDecode(p); });
        eighth.Floor([&] { EighthDecode(p); });
    }
    state.counters["median_ms"] = full.WorkSeconds() * 1000.0;
    state.counters["full_decode_ms"] = full.FloorSeconds() * 1000.0;
    state.counters["eighth_decode_ms"] = eighth.FloorSeconds() * 1000.0;
    full.Report(state, "vs_full");
    state.counters["vs_eighth"] = testing::TimeRatio(full.WorkSeconds(), eighth.FloorSeconds());
}

void BM_FullDecode(benchmark::State& state) {
    RunTimed(state, [] { FullDecode(File().path); });
}
void BM_EighthScaleDecode(benchmark::State& state) {
    RunTimed(state, [] { EighthDecode(File().path); });
}

void BM_Fit(benchmark::State& state) {
    int setting = static_cast<int>(state.range(0));
    RunTimed(state, [setting] {
        auto r = album::FitPicture(File().path, setting);
        if (!r) std::abort();
        benchmark::DoNotOptimize(r->bitmap.pixels().data());
    });
}

// The progressive file: each iteration times the fit, then the library's
// decode of the same file at the scale the fit chose.
void BM_FitProgressive(benchmark::State& state) {
    const int setting = static_cast<int>(state.range(0));
    const std::string& p = File().progressive;
    const album::FitSize size = *album::FittedSize(4000, 3000, setting);
    const int eighths = graphics::JpegScaleFor(4000, 3000, size.width, size.height);
    testing::RatioTimer timer(kClock, kMedian);
    for (auto _ : state) {
        timer.Work([&] {
            auto r = album::FitPicture(p, setting);
            if (!r) std::abort();
            benchmark::DoNotOptimize(r->bitmap.pixels().data());
        });
        state.SetIterationTime(timer.LastWork());
        timer.Floor([&] { ScaledDecode(p, eighths); });
    }
    state.counters["median_ms"] = timer.WorkSeconds() * 1000.0;
    state.counters["scaled_decode_ms"] = timer.FloorSeconds() * 1000.0;
    state.counters["scale_eighths"] = eighths;
    timer.Report(state, "vs_scaled");
}

BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EighthScaleDecode)->Unit(benchmark::kMillisecond)->UseManualTime();
// 0: into 320 x 240 (target vs_eighth <= 1.5); 1: into 640 x 480 (target vs_full <= 0.8).
BENCHMARK(BM_Fit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// 0 and 1 as above, from the progressive file (target vs_scaled <= 1.3).
BENCHMARK(BM_FitProgressive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
