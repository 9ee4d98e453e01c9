// A main window started as the program starts it, with scripted answers, for
// the tests of loading and showing albums; albums are written in place of
// the user's "MyPhotos.dat" and read back through the reader written from
// the file layout alone. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "album/model/album_format_reader_test_support.h"
#include "album/model/album_test_support.h"
#include "album/ui/main_frame.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"

namespace orvo::album::fixture {

// A small camera-like JPEG, different for each seed.
inline std::vector<std::uint8_t> TestJpeg(int w, int h, std::uint32_t seed = 1) {
    return graphics::EncodeJpeg(graphics::testutil::CameraLike(w, h, seed, 6));
}

// A GIF made by ImageMagick's convert from these arguments (the test checks
// the tool is there first).
inline std::vector<std::uint8_t> ConvertedGif(const std::string& convertArgs) {
    orvo::testing::ScratchDir d;
    const std::string out = (d / "a.gif").string();
    graphics::testutil::RunTool("convert " + convertArgs + " " + out);
    return orvo::testing::ReadAll(out);
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        frame = app->createForm<TMainConvFrame>(*app);
        frame->showForm();
        ASSERT_EQ(frame->session.store.AlbumPath, frame->session.WorkFolder + "MyPhotos.dat");
        answers.boxes.clear();
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : answers.boxes) out.push_back(b.text);
        return out;
    }
    // Writes the album in place of "MyPhotos.dat" and opens it as after a
    // start (pictures written out again).
    void Open(const std::vector<Record>& records, const std::string& albumName = "MyPhotos") {
        orvo::testing::WriteAll(frame->session.store.AlbumPath, AlbumBytes(albumName, records));
        frame->session.ExtractPictures = true;
        frame->users.LoadAlbumList();
    }
    // The album on show as the independent reader sees it; fails the test
    // when it does not parse.
    albumformat::Album Stored() const {
        albumformat::Album a;
        std::string error;
        EXPECT_TRUE(albumformat::ReadAlbum(orvo::testing::ReadAll(frame->session.store.AlbumPath), &a, &error))
            << error;
        return a;
    }
    std::string Temp(const std::string& name) const {
        return text::JoinPath(frame->session.store.AlbumTempFolder, name);
    }
    std::string Unframed(const std::string& name) const {
        return text::JoinPath(frame->session.store.NoFrameFolder, name);
    }

    ui::ScriptedAnswerer answers;
    std::unique_ptr<ui::Application> app = std::make_unique<ui::Application>();
    TMainConvFrame* frame = nullptr;
};

}  // namespace orvo::album::fixture
