/*
 * Checks FrameClassHeight against a table of sizes, then drives a real picker over a scratch frame
 * folder. The fixture writes frames of two classes, one hidden and read-only frame, a damaged .bmp
 * and a non-bitmap file, and gives the picker a 320 x 240 photo. The tests then follow FormShow's
 * listing and selection, the thumbnail, "Without the frame" and FrameChoice. Message boxes are
 * answered by the scripted answerer, whose recorded texts are checked.
 */
#include "album/ui/frame_combo.h"

#include <gtest/gtest.h>

#include "album/imaging/photo_frames.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::album {
namespace {
namespace frame_picker {

using graphics::Bitmap;

// Each row is width, height and the expected class height; any 320-wide photo gives 240, whatever
// its height.
TEST(FramePicker, SizeClassesFollowThePhotosSize) {
    const struct {
        int w, h, height;
    } rows[] = {{320, 240, 240}, {320, 100, 240}, {160, 200, 200}, {160, 160, 160},
                {160, 120, 160}, {80, 60, 60},    {640, 480, 60},  {0, 0, 60}};
    for (const auto& r : rows) EXPECT_EQ(FrameClassHeight(r.w, r.h), r.height) << r.w << "x" << r.h;
}

// A frame: a coloured border around a black (transparent) inside.
Bitmap Frame(int w, int h) {
    // The inner rectangle runs from 8 to w - 8, leaving an 8-pixel coloured border on every side.
    Bitmap b(w, h);
    graphics::Canvas c(b);
    c.FillRect({0, 0, w, h}, graphics::Color{0, 0, 1});
    c.FillRect({8, 8, w - 8, h - 8}, graphics::kBlack);
    return b;
}

class FramePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = (dir / "Kadrpack").string();
        ASSERT_TRUE(files::CreateDirectories(folder));
        // B.bmp and h.bmp share the photo's exact size; they differ only in attributes.
        Write("B.bmp", Frame(320, 240));
        Write("a.bmp", Frame(300, 240));  // fits the class, not the photo
        Write("c.bmp", Frame(160, 160));  // another class
        Write("h.bmp", Frame(320, 240));
        // Hidden and read-only, yet the listing must still include it.
        ASSERT_TRUE(files::SetAttributes(folder + "/h.bmp", files::kAttrHidden | files::kAttrReadOnly));
        // Matches *.bmp but cannot be read, so it yields exactly one error box.
        orvo::testing::WriteAll(folder + "/bad.bmp", std::string("BM not a bitmap"));
        // Not matched by the *.bmp pattern, so it is never read.
        orvo::testing::WriteAll(folder + "/note.txt", std::string("x"));
        picker.create();
        // A 320-wide photo gives class height 240, which admits a, B and h but not c.
        picker.PhotoBitmap = graphics::testutil::CameraLike(320, 240, 2, 4);
        picker.FrameFolder = folder;
    }
    void Write(const std::string& name, const Bitmap& b) {
        orvo::testing::WriteAll(text::JoinPath(folder, name), graphics::EncodeBmp(b));
    }

    // Declared before the picker, so it is constructed before the picker and destroyed after it.
    ui::ScriptedAnswerer answers;
    orvo::testing::ScratchDir dir;
    std::string folder;
    TFrameCombo picker;
};

TEST_F(FramePickerTest, ListsTheFramesOfTheClassReportsDamagedOnesAndStartsWithoutAFrame) {
    picker.showForm();
    EXPECT_EQ(picker.FrameList.items, (std::vector<std::string>{"a.bmp", "B.bmp", "h.bmp"}))
        << "every attribute, name order ignoring case";
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Read Frame file bad.bmp failed !"});
    EXPECT_TRUE(picker.WithoutFrame);
    EXPECT_FALSE(picker.btDelete.enabled());
    EXPECT_EQ(picker.FrameList.itemIndex(), -1);
    EXPECT_TRUE(picker.Image1.picture == picker.PhotoBitmap);
}

// Index 1 because the sorted list is a.bmp, B.bmp, h.bmp.
TEST_F(FramePickerTest, TheCurrentFrameNamedInAnotherCaseIsSelectedAndShown) {
    picker.CurrentFrame = "/elsewhere/b.BMP";
    picker.showForm();
    EXPECT_EQ(picker.FrameList.itemIndex(), 1);
    EXPECT_FALSE(picker.WithoutFrame);
    EXPECT_TRUE(picker.btDelete.enabled());
    Bitmap frame = Frame(320, 240), combined;
    ASSERT_TRUE(CombineFrameBitmap(&picker.PhotoBitmap, &frame, &combined));
    EXPECT_TRUE(picker.Image1.picture == combined);
    // The thumbnail is drawn into the 100-pixel box.
    EXPECT_EQ(picker.Image2.pictureWidth(), 100);
    EXPECT_EQ(picker.FrameFileName, folder + "/B.bmp");

    // A 300 x 240 frame is listed but does not combine: the picture stays.
    ASSERT_TRUE(picker.FrameList.select(0));
    EXPECT_TRUE(picker.Image1.picture == combined);
    EXPECT_EQ(picker.FrameChoice("", "x"), folder + "/a.bmp");
    EXPECT_EQ(picker.FrameChoice("/old/place/B.bmp", "x"), "/old/place/a.bmp");

    // "Without the frame".
    ASSERT_TRUE(picker.btDelete.click());
    EXPECT_TRUE(picker.WithoutFrame);
    EXPECT_EQ(picker.FrameList.itemIndex(), -1);
    EXPECT_TRUE(picker.Image2.empty());
    EXPECT_TRUE(picker.Image1.picture == picker.PhotoBitmap);
    EXPECT_EQ(picker.FrameChoice("/old/place/B.bmp", "x"), "");
}

// The current frame is missing from the list: nothing is selected, yet "Without the frame" is
// enabled and the current path is kept.
TEST_F(FramePickerTest, ACurrentFrameNotListedKeepsItWhenNothingIsChosen) {
    picker.CurrentFrame = folder + "/Gone.bmp";
    picker.showForm();
    EXPECT_EQ(picker.FrameList.itemIndex(), -1);
    EXPECT_TRUE(picker.btDelete.enabled());
    EXPECT_FALSE(picker.WithoutFrame);
    EXPECT_EQ(picker.FrameChoice(folder + "/Gone.bmp", folder + "/Gone.bmp"), folder + "/Gone.bmp");
}

}  // namespace frame_picker
}  // namespace
}  // namespace orvo::album
