// Converting the frame databases of a handheld backup (30 of 320 x 240) into
// frame bitmaps, reported as a ratio to copying the same database files
// (read and written whole) in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "album/imaging/handheld_frames.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/kadrlib/kadrlib.h"

namespace {

using namespace orvo;

void BM_ConvertHandheldFramesVsCopy(benchmark::State& state) {
    // Everything lives in a scratch folder. The frame folder is shared by all iterations, so later
    // iterations write to the same target names as the first.
    testing::ScratchDir dir("bench");
    const std::string backup = (dir / "Backup").string(), frames = (dir / "Kadrpack").string(),
                      copies = (dir / "copies").string();
    for (const std::string& f : {backup, frames, copies}) std::filesystem::create_directories(f);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        // Each frame is 320 x 240 with a 16-bit pixel pattern shifted by i * 131, so the 30
        // databases differ from one another.
        kadrlib::FrameImage img{320, 240, {}};
        for (int p = 0; p < 320 * 240; ++p) img.pixels.push_back(static_cast<std::uint16_t>(p * 7 + i * 131));
        names.push_back("Frame" + std::to_string(i) + ".pdb");
        testing::WriteAll(orvo::text::JoinPath(backup, names.back()),
                          kadrlib::EncodeFrameDatabase(img, "Frame" + std::to_string(i), 0));
    }
    int failures = 0;
    testing::RatioTimer timer;
    std::vector<std::uint8_t> data;
    for (auto _ : state) {
        // Copying the same 30 database files is the baseline of the ratio. A failed copy marks the
        // run with an error, but the inner loop carries on with the next file.
        timer.Floor([&] {
            for (const std::string& n : names) {
                if (!files::ReadWholeFile(orvo::text::JoinPath(backup, n), &data) ||
                    !files::WriteWholeFile(orvo::text::JoinPath(copies, n), data))
                    state.SkipWithError("copy failed");
            }
        });
        // Failures are counted across all iterations and checked only after the loop, so one bad
        // conversion in any iteration marks the whole run as failed.
        timer.Work([&] { album::ConvertHandheldFrames(backup, frames, [&](const std::string&) { ++failures; }); });
    }
    if (failures) state.SkipWithError("a conversion failed");
    timer.Report(state, "convert_vs_copy");
}
// Milliseconds suit the scale of the work: each iteration converts 30 frames of full size and
// copies 30 files.
BENCHMARK(BM_ConvertHandheldFramesVsCopy)->Unit(benchmark::kMillisecond);

}  // namespace
