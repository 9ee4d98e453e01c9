// Resampling, the plain stretch and rotation on a 4000 x 3000 camera-like
// picture (400 x 300 in smoke runs, ORVO_BENCH_SMOKE), each against a floor
// measured in the same run on the same picture: Pillow, in a child process
// of the system's Debian /usr/bin/python3, timed in turn with ours in every
// iteration (file input excluded; each side makes its output inside its
// timed run). Each row first runs both sides once untimed, so that the
// page faults of a process's heap growing for the first time do not fall
// on whichever row comes first. Counters: ms (ours, median of 3),
// pillow_ms (median of 3), ratio.
//
// Floors: resize with BICUBIC for Spline, Bell, Hermite and Mitchell,
// BILINEAR for Triangle, BOX for Box, LANCZOS for Lanczos3 (a reduction to a
// quarter each way, and an enlargement of 320 x 240 to 640 x 480); NEAREST
// for the stretch; transpose for the quarter turns (Pillow turns
// counter-clockwise: our 90 is its ROTATE_270); rotate(-45, expand=True,
// resample=NEAREST) for 45 degrees.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "album/imaging/pillow_floor_test_support.h"
#include "album/imaging/resample.h"
#include "album/imaging/rotate.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/ppm.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;
using graphics::Bitmap;

constexpr const char* kPillowScript = R"(from PIL import Image
big = Image.open(sys.argv[1]).convert("RGB")
big.load()
small = Image.open(sys.argv[2]).convert("RGB")
small.load()
w, h = big.size
for name in ("BICUBIC", "BILINEAR", "BOX", "LANCZOS"):
    f = getattr(Image, name)
    op("reduce/" + name, lambda f=f: big.resize((w // 4, h // 4), f))
    op("enlarge/" + name, lambda f=f: small.resize((640, 480), f))
op("nearest", lambda: big.resize((w // 4, h // 4), Image.NEAREST))
op("rotate/90", lambda: big.transpose(Image.Transpose.ROTATE_270))
op("rotate/180", lambda: big.transpose(Image.Transpose.ROTATE_180))
op("rotate/270", lambda: big.transpose(Image.Transpose.ROTATE_90))
op("rotate/45", lambda: big.rotate(-45, expand=True, resample=Image.NEAREST))
)";

const char* PillowFilter(const std::string& kernel) {
    if (kernel == "TriangleFilter") return "BILINEAR";
    if (kernel == "BoxFilter") return "BOX";
    if (kernel == "Lanczos3Filter") return "LANCZOS";
    return "BICUBIC";
}

struct Fixture {
    bool smoke = std::getenv("ORVO_BENCH_SMOKE") != nullptr;
    int w = smoke ? 400 : 4000, h = smoke ? 300 : 3000;
    Bitmap picture = graphics::testutil::CameraLike(w, h, 5, 24);
    Bitmap small = graphics::testutil::CameraLike(320, 240, 6, 24);
    orvo::testing::ScratchDir dir{"resample-bench"};
    album::bench::PillowFloor pillow{dir,
                                     kPillowScript,
                                     {Written(dir / "camera.ppm", picture), Written(dir / "small.ppm", small)},
                                     "resample_rotate_bench"};

    static std::string Written(const std::filesystem::path& path, const Bitmap& b) {
        orvo::testing::WriteAll(path, graphics::EncodePpm(b));
        return path.string();
    }
};

Fixture& Pictures() {
    static Fixture f;
    return f;
}

// Times `op` on a fresh copy of `source` (the copy is not timed) into an
// empty target that it sizes itself, as Pillow makes its output, and
// reports it against the floor `floorKey`.
void RunAgainst(benchmark::State& state, const Bitmap& source, const std::string& floorKey,
                const std::function<void(Bitmap& src, Bitmap& target)>& op) {
    const auto once = [&](testing::RatioTimer& timer) {
        Bitmap src = source, target;
        timer.Work([&] { op(src, target); });
        benchmark::DoNotOptimize(target.pixels().data());
    };
    testing::RatioTimer warmUp;
    once(warmUp);
    Pictures().pillow.TimeMs(floorKey);
    album::bench::ReportAgainst(state, Pictures().pillow, floorKey, once);
}

void Register(const std::string& name, std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
}

const bool kRegistered = [] {
    for (const album::NamedKernel& k : album::ResampleKernels()) {
        const std::string name = k.name;
        const std::string floor = PillowFilter(name);
        const album::ResampleKernel kernel = k.kernel;
        Register("Resample/" + name + "/reduce", [floor, kernel](benchmark::State& s) {
            const Fixture& f = Pictures();
            RunAgainst(s, f.picture, "reduce/" + floor, [&f, kernel](Bitmap& src, Bitmap& t) {
                album::ResampleBitmap(src, t, f.w / 4, f.h / 4, kernel, 3.0f);
            });
        });
        Register("Resample/" + name + "/enlarge", [floor, kernel](benchmark::State& s) {
            RunAgainst(s, Pictures().small, "enlarge/" + floor,
                       [kernel](Bitmap& src, Bitmap& t) { album::ResampleBitmap(src, t, 640, 480, kernel, 3.0f); });
        });
    }
    Register("Stretch", [](benchmark::State& s) {
        const Fixture& f = Pictures();
        RunAgainst(s, f.picture, "nearest", [&f](Bitmap& src, Bitmap& t) {
            t.reset(f.w / 4, f.h / 4);
            graphics::Canvas(t).StretchDraw({0, 0, f.w / 4, f.h / 4}, src);
        });
    });
    for (int angle : {90, 180, 270, 45}) {
        Register("Rotate/" + std::to_string(angle), [angle](benchmark::State& s) {
            RunAgainst(s, Pictures().picture, "rotate/" + std::to_string(angle), [angle](Bitmap& src, Bitmap& t) {
                album::RotateBitmap(src, t, angle, {}, graphics::kBlack, true, src.height() / 2, src.width() / 2);
            });
        });
    }
    return true;
}();

}  // namespace
