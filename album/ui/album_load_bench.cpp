// Opening an album of 100 records of 64 KB with every picture written out
// (as after a start), reported as a ratio to writing the same bytes into 100
// files measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "album/model/album_test_support.h"
#include "album/ui/main_frame.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"

namespace {

using namespace orvo;

// A real JPEG padded behind its end to 64 KB: decoders stop at its end, so
// the preview of the first picture stays cheap and every record is full.
std::vector<std::uint8_t> Picture(std::uint32_t seed) {
    std::vector<std::uint8_t> jpeg = graphics::EncodeJpeg(graphics::testutil::CameraLike(320, 240, seed, 4));
    std::vector<std::uint8_t> pad = testing::PatternBytes(album::kMaxPictureBytes - jpeg.size(), seed);
    jpeg.insert(jpeg.end(), pad.begin(), pad.end());
    return jpeg;
}

void WriteFiles(const std::string& folder, const std::vector<std::vector<std::uint8_t>>& pictures) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string path = orvo::text::JoinPath(folder, std::to_string(i) + ".jpg");
        files::File f = files::File::Open(path, files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
        if (!f || !files::WriteFully(f, pictures[i].data(), pictures[i].size()) || !f.Close()) std::abort();
    }
}

void BM_LoadAlbumWithExtractionVsWritingFiles(benchmark::State& state) {
    testing::ScopedRoot root;
    install::Ensure();
    ui::ScriptedAnswerer answers;
    auto app = std::make_unique<ui::Application>();
    album::TMainConvFrame* frame = app->createForm<album::TMainConvFrame>(*app);
    frame->showForm();

    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<album::fixture::Record> records;
    for (std::uint32_t i = 0; i < 100; ++i) {
        pictures.push_back(Picture(i + 1));
        records.emplace_back("p" + std::to_string(i), album::kTypeJpeg, album::kFlagNew, pictures.back());
    }
    testing::WriteAll(frame->session.store.AlbumPath, album::fixture::AlbumBytes("MyPhotos", records));
    testing::ScratchDir floorDir("floor");

    testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Floor([&] { WriteFiles(floorDir.str(), pictures); });
        const bool loaded = timer.Work([&] {
            frame->session.ExtractPictures = true;
            return frame->pictures.LoadAlbum() == 0 && frame->session.store.PictureCount == 100;
        });
        if (!loaded) state.SkipWithError("load failed");
    }
    if (!answers.boxes.empty()) state.SkipWithError(answers.boxes.front().text.c_str());
    timer.Report(state, "load_vs_write");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100 *
                            static_cast<std::int64_t>(album::kMaxPictureBytes));
    app.reset();
}
BENCHMARK(BM_LoadAlbumWithExtractionVsWritingFiles)->Unit(benchmark::kMillisecond);

}  // namespace
