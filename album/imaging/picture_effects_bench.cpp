// The picture-effect library on a 4000 x 3000 camera-like picture (400 x 300
// in smoke runs, ORVO_BENCH_SMOKE), each routine against a floor measured in
// the same run on the same picture: Pillow's nearest operation, in a child
// process of the system's Debian /usr/bin/python3, timed in turn with ours in
// every iteration (file input excluded; each side makes its output inside
// its timed run). Counters: ms (ours, median of 3), pillow_ms (median of 3),
// ratio.
//
// Floors: ImageFilter.Kernel with the same weights (rows reversed, as Pillow
// applies them bottom-up) for 3 x 3 and 5 x 5 rows, GaussianBlur(3) for
// 7 x 7 rows, Max/Min/MedianFilter(3) for the rank rows; HSV and HSL rows
// convert("HSV"), the same filter (GaussianBlur per band, which Pillow
// refuses on HSV images), convert("RGB"); Spray effect_spread; Sand
// effect_noise plus ImageChops.add; Sinus transform(AFFINE, NEAREST);
// lightness, contrast, RGB and gamma point; the HSL shift the HSV round trip
// with point; both greys convert("L"); half mirror ImageOps.mirror; mosaic
// two NEAREST resizes; the preview one NEAREST resize into the box.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "album/imaging/picture_effects.h"
#include "album/imaging/pillow_floor_test_support.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/ppm.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;
using graphics::Bitmap;

constexpr const char* kPillowScript = R"(from PIL import Image, ImageFilter, ImageOps, ImageChops
im = Image.open(sys.argv[1]).convert("RGB")
im.load()
w, h = im.size
def kernel(n, weights, divisor, bias):
    rows = [weights[i * n:(i + 1) * n] for i in range(n)]
    flat = [v for row in reversed(rows) for v in row]
    return ImageFilter.Kernel((n, n), flat, divisor, bias)
def hsv_filtered(f):
    hsv = im.convert("HSV")
    try:
        out = hsv.filter(f)
    except ValueError:
        out = Image.merge("HSV", [b.filter(f) for b in hsv.split()])
    return out.convert("RGB")
for line in open(sys.argv[2]):
    words = line.split()
    key, n, divisor, bias = words[0], int(words[1]), int(words[2]), int(words[3])
    weights = [int(v) for v in words[4:]]
    f = kernel(n, weights, divisor, bias) if n in (3, 5) else ImageFilter.GaussianBlur(3)
    op("filter/" + key, lambda f=f: im.filter(f))
    op("hsv/" + key, lambda f=f: hsv_filtered(f))
op("max3", lambda: im.filter(ImageFilter.MaxFilter(3)))
op("min3", lambda: im.filter(ImageFilter.MinFilter(3)))
op("median3", lambda: im.filter(ImageFilter.MedianFilter(3)))
op("spread", lambda: im.effect_spread(10))
op("noise", lambda: ImageChops.add(im, Image.effect_noise((w, h), 10).convert("RGB")))
op("affine", lambda: im.transform((w, h), Image.AFFINE, (1, 0, 1, 0, 1, 1), Image.NEAREST))
lut = [min(255, i + 40) for i in range(256)] * 3
op("point", lambda: im.point(lut))
op("hsvpoint", lambda: im.convert("HSV").point(lut).convert("RGB"))
op("grey", lambda: im.convert("L"))
op("mirror", lambda: ImageOps.mirror(im))
op("mosaic", lambda: im.resize((w // 4, h // 4), Image.NEAREST).resize((w, h), Image.NEAREST))
op("preview", lambda: im.resize((100, 75), Image.NEAREST))
)";

struct Fixture {
    bool smoke = std::getenv("ORVO_BENCH_SMOKE") != nullptr;
    int w = smoke ? 400 : 4000, h = smoke ? 300 : 3000;
    Bitmap picture = graphics::testutil::CameraLike(w, h, 5, 24);
    orvo::testing::ScratchDir dir{"effects-bench"};
    album::bench::PillowFloor pillow{
        dir,
        kPillowScript,
        {Written(dir / "camera.ppm", graphics::EncodePpm(picture)), Written(dir / "rows.txt", RowsText())},
        "picture_effects_bench"};

    template <typename Bytes>
    static std::string Written(const std::filesystem::path& path, const Bytes& bytes) {
        orvo::testing::WriteAll(path, bytes);
        return path.string();
    }

    // One line per row the floors filter with: key, side, divisor, bias,
    // the weights of its middle cells row by row.
    static std::string RowsText() {
        std::string text;
        const auto& rows = album::FilterRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const album::FilterRow& row = rows[i];
            if (row.kind != album::kFilterLinear) continue;
            const int r = row.size;
            text += std::to_string(i) + " " + std::to_string(2 * r + 1) + " " + std::to_string(row.divisor) + " " +
                    std::to_string(row.bias);
            for (int a = 3 - r; a <= 3 + r; ++a)
                for (int b = 3 - r; b <= 3 + r; ++b)
                    text += " " + std::to_string(row.kernel[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]);
            text += "\n";
        }
        return text;
    }
};

Fixture& Pictures() {
    static Fixture f;
    return f;
}

// Times `op` on a fresh copy of the picture (the copy is not timed) into an
// empty target that it sizes itself, as Pillow makes its output, and
// reports it against the floor `floorKey`.
void RunAgainst(benchmark::State& state, const std::string& floorKey,
                const std::function<void(Bitmap& src, Bitmap& target)>& op) {
    Fixture& f = Pictures();
    album::bench::ReportAgainst(state, f.pillow, floorKey, [&](testing::RatioTimer& timer) {
        Bitmap src = f.picture, target;
        timer.Work([&] { op(src, target); });
        benchmark::DoNotOptimize(target.pixels().data());
        benchmark::DoNotOptimize(src.pixels().data());
    });
}

const album::FilterRow& Row(std::size_t i) { return album::FilterRows()[i]; }

std::string RankFloor(const album::FilterRow& row) {
    return row.name == "Maximum (Static)" ? "max3" : row.name == "Minimum (Static)" ? "min3" : "median3";
}

void RegisterFilters() {
    const auto& rows = album::FilterRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char index[24];
        std::snprintf(index, sizeof index, "%02zu", i);
        const std::string floor =
            rows[i].kind == album::kFilterRank ? RankFloor(rows[i]) : "filter/" + std::to_string(i);
        benchmark::RegisterBenchmark(("Filter/" + std::string(index) + "/rgb").c_str(),
                                     [i, floor](benchmark::State& s) {
                                         s.SetLabel(Row(i).name);
                                         RunAgainst(s, floor, [i](Bitmap& src, Bitmap& t) {
                                             album::ApplyNamedFilter(src, t, Row(i), Row(i).size,
                                                                     album::ColourSpace::Rgb, true, true, true);
                                         });
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    for (std::size_t i : {9u, 12u, 13u}) {
        for (const auto& spaceAndName :
             {std::pair{album::ColourSpace::Hsv, "hsv"}, std::pair{album::ColourSpace::Hsl, "hsl"}}) {
            // A copy to capture (clang 14 captures no structured binding).
            const album::ColourSpace space = spaceAndName.first;
            const std::string bench = "Filter/" + std::to_string(i) + "/" + spaceAndName.second;
            benchmark::RegisterBenchmark(
                bench.c_str(),
                [i, space](benchmark::State& s) {
                    s.SetLabel(Row(i).name);
                    RunAgainst(s, "hsv/" + std::to_string(i), [i, space](Bitmap& src, Bitmap& t) {
                        album::ApplyNamedFilter(src, t, Row(i), Row(i).size, space, true, true, true);
                    });
                })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
        }
    }
}

struct Routine {
    const char* name;
    const char* floor;
    std::function<void(Bitmap&, Bitmap&)> op;
};

void RegisterRoutines() {
    const Routine routines[] = {
        {"Tone/Lightness", "point", [](Bitmap& s, Bitmap& t) { album::AdjustLightness(s, t, 40); }},
        {"Tone/Contrast", "point", [](Bitmap& s, Bitmap& t) { album::AdjustContrast(s, t, 90); }},
        {"Tone/Rgb", "point", [](Bitmap& s, Bitmap& t) { album::AdjustRgb(s, t, 20, -30, 40); }},
        {"Tone/ColourSpace", "hsvpoint", [](Bitmap& s, Bitmap& t) { album::AdjustColourSpace(s, t, 30, 20, -10); }},
        {"Tone/Gamma", "point", [](Bitmap& s, Bitmap& t) { album::ApplyGamma(s, t, 2.2); }},
        {"Tone/Gray", "grey", [](Bitmap& s, Bitmap& t) { album::GrayscaleBitmap(s, t); }},
        {"Tone/OldLook", "grey", [](Bitmap& s, Bitmap&) { album::GrayscaleBitmap(s, s); }},
        {"Tone/HalfMirror", "mirror", [](Bitmap& s, Bitmap&) { album::HalfMirror(s, s); }},
        {"Tone/Mosaic", "mosaic", [](Bitmap& s, Bitmap& t) { album::MosaicBitmap(s, t, 4, 4); }},
        {"Effect/Spray", "spread", [](Bitmap& s, Bitmap& t) { album::SprayBitmap(s, t, 10); }},
        {"Effect/Sand", "noise", [](Bitmap& s, Bitmap& t) { album::AddNoise(s, t, 20, true); }},
        {"Effect/Sinus", "affine", [](Bitmap& s, Bitmap& t) { album::SinusWarp(s, t, 10, 20, 10, 20, 0, 0, true); }},
        {"Effect/Preview", "preview",
         [](Bitmap& s, Bitmap& t) {
             album::DrawEffectPreview(s, &t, 100, 100, true, graphics::Color{0, 0, 255}, true);
         }},
    };
    for (const Routine& r : routines) {
        benchmark::RegisterBenchmark(r.name, [r](benchmark::State& s) { RunAgainst(s, r.floor, r.op); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
}

const bool kRegistered = [] {
    RegisterFilters();
    RegisterRoutines();
    return true;
}();

}  // namespace
