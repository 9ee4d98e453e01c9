// Printing an album of 60 camera-like 320 x 240 pictures as a grid of six
// columns to a PDF job, reported as a ratio to decoding the same 60 JPEG
// files measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "album/model/album_test_support.h"
#include "album/ui/main_frame.h"
#include "album/ui/print_dialog.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/printer.h"
#include "platform/standins/install/install.h"

namespace {

using namespace orvo;

// Opens a 60-picture album in a shown main window. Each iteration then times decoding the
// extracted picture files as the floor and one scripted album print as the work, and the two are
// reported as a ratio.
void BM_PrintAlbumVsDecodingItsPictures(benchmark::State& state) {
    testing::ScopedRoot root;
    install::Ensure();
    ui::ScriptedAnswerer answers;
    auto app = std::make_unique<ui::Application>();
    album::TMainConvFrame* frame = app->createForm<album::TMainConvFrame>(*app);
    frame->showForm();

    std::vector<album::fixture::Record> records;
    for (std::uint32_t i = 0; i < 60; ++i)
        records.emplace_back("p" + std::to_string(i), album::kTypeJpeg, album::kFlagNew,
                             graphics::EncodeJpeg(graphics::testutil::CameraLike(320, 240, i + 1, 4)));
    // The album bytes go straight into the session's album file before the list loads. Extraction
    // is on so the pictures become files whose paths the floor decodes.
    testing::WriteAll(frame->session.store.AlbumPath, album::fixture::AlbumBytes("MyPhotos", records));
    frame->session.ExtractPictures = true;
    frame->users.LoadAlbumList();
    // Stops with an error rather than timing an album that did not load all 60 pictures or has no
    // selection, since printing is refused without a selected picture.
    if (frame->session.store.PictureCount != 60 || !frame->pictureList.select("p0")) {
        state.SkipWithError("album not opened");
        return;
    }
    std::vector<std::string> files;
    for (int i = 0; i < 60; ++i) files.push_back(frame->session.store.PictureTable[static_cast<std::size_t>(i)].file);

    testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Floor([&] {
            for (const std::string& f : files) benchmark::DoNotOptimize(graphics::LoadPicture(f));
        });
        const std::string before = timer.Work([&] {
            // The answer is queued inside the timed work, so each iteration's print finds exactly
            // one answer; it switches the dialog to the album and accepts.
            answers.modalAnswers.push_back([](ui::Form& f) {
                static_cast<album::TFormPrint&>(f).RadioGroup1.setItemIndex(album::TFormPrint::kAlbum);
                return ui::Result::Ok;
            });
            // Returning the last job file from before the print lets the check after the timer
            // tell whether this iteration produced a new job.
            std::string last = ui::Printer().lastJobFile();
            frame->printing.PrintImageClick();
            return last;
        });
        if (ui::Printer().lastJobFile() == before) state.SkipWithError("nothing printed");
    }
    // A message box shown during any iteration fails the run with the first box's text.
    if (!answers.boxes.empty()) state.SkipWithError(answers.boxes.front().text.c_str());
    timer.Report(state, "print_vs_decode");
    app.reset();
}
BENCHMARK(BM_PrintAlbumVsDecodingItsPictures)->Unit(benchmark::kMillisecond);

}  // namespace
