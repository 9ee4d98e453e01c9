/*
 * Runs LoadAndFitPicture on pictures written to scratch folders. The tests check the fitted sizes
 * for settings 0 and 1 over a table of source sizes, and that a picture already inside the box
 * keeps its pixels, both as a JPEG and as a GIF made by an external tool. They also check that
 * failures return false with the shown picture and name unchanged, and that settings without a box
 * load the picture unfitted. Each test calls create() on the form before loading.
 */
#include "album/image_conv.h"

#include <gtest/gtest.h>

#include "platform/graphics/jpeg.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/picture_test_util.h"
#include "platform/graphics/test_picture.h"
#include "platform/testing/testing.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Returns the path so that a test can put it into ImageFile; the seed is fixed, so the same size
// always gives the same picture.
std::string WriteJpeg(const ScratchDir& dir, const std::string& name, int w, int h) {
    std::string path = (dir / name).string();
    WriteAll(path, graphics::EncodeJpeg(graphics::testutil::CameraLike(w, h, 3, 4)));
    return path;
}

TEST(ImageConvForm, LoadAndFitPictureFollowsTheSizeTableForBothSettings) {
    // The source size, then the expected fitted size for setting 0 and for setting 1. For example,
    // 700 x 600 is bound by its height in both: 600 to 240 is a factor of 0.4, giving 280 wide,
    // and 600 to 480 is 0.8, giving 560.
    struct Row {
        int w, h, w0, h0, w1, h1;
    } rows[] = {
        {1600, 1200, 320, 240, 640, 480}, {2000, 1000, 320, 160, 640, 320}, {700, 600, 280, 240, 560, 480},
        {318, 300, 318, 300, 318, 300},   {1200, 1600, 300, 400, 480, 640}, {1000, 1100, 320, 352, 480, 528},
        {600, 620, 320, 331, 600, 620},   {500, 500, 320, 320, 500, 500},
    };
    ScratchDir dir;
    TImageConv form;
    form.create();
    for (const Row& r : rows) {
        std::string name = std::to_string(r.w) + "x" + std::to_string(r.h) + ".jpg";
        form.ImageFile = WriteJpeg(dir, name, r.w, r.h);
        for (int setting : {0, 1}) {
            SCOPED_TRACE(name + " setting " + std::to_string(setting));
            const int W = setting == 0 ? r.w0 : r.w1, H = setting == 0 ? r.h0 : r.h1;
            // Cleared so that the check on the name proves this load wrote it.
            form.PicStatusBar.panel(1).text.clear();
            ASSERT_TRUE(form.LoadAndFitPicture(setting));
            EXPECT_EQ(form.SourceWidth, r.w);
            EXPECT_EQ(form.SourceHeight, r.h);
            EXPECT_EQ(form.bImage.picture.width(), W);
            EXPECT_EQ(form.bImage.picture.height(), H);
            EXPECT_EQ(form.bImage.width(), W);
            EXPECT_EQ(form.bImage.height(), H);
            EXPECT_EQ(form.bImage.picture.format(), graphics::PixelFormat::Bit24);
            // The shown picture and the kept one must be equal bitmaps after every successful fit.
            EXPECT_TRUE(form.FittedBitmap == form.bImage.picture);
            EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : " + name);
        }
    }
}

TEST(ImageConvForm, PictureInsideTheBoxKeepsItsPixelsWhateverItsKind) {
    ScratchDir dir;
    TImageConv form;
    form.create();
    // A JPEG gives exactly the pixels of its full decode.
    form.ImageFile = WriteJpeg(dir, "small.jpg", 300, 200);
    ASSERT_TRUE(form.LoadAndFitPicture(0));
    // 300 x 200 already lies inside the 320 x 240 box, so no resampling is expected.
    EXPECT_TRUE(form.bImage.picture == graphics::DecodeJpeg(testing::ReadAll(form.ImageFile)));
    // A GIF made by the picture tools comes out as a 24-bit bitmap of the same pixels.
    graphics::testutil::RequireTool("convert", "imagemagick");
    // Four flat quadrants in only four colours, so the GIF palette can hold them exactly and a
    // pixel-for-pixel comparison is possible.
    Bitmap flat(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = flat.row(y) + 3 * x;
            p[0] = x < 20 ? 255 : 0;
            p[1] = y < 15 ? 200 : 0;
            p[2] = 10;
        }
    WriteAll(dir / "flat.ppm", graphics::testutil::ToPpm(flat));
    graphics::testutil::RunTool("convert '" + (dir / "flat.ppm").string() + "' '" + (dir / "flat.gif").string() + "'");
    form.ImageFile = (dir / "flat.gif").string();
    // 40 x 30 lies inside the setting-1 box as well.
    ASSERT_TRUE(form.LoadAndFitPicture(1));
    EXPECT_EQ(form.bImage.picture.format(), graphics::PixelFormat::Bit24);
    EXPECT_TRUE(form.bImage.picture == flat);
    EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : flat.gif");
}

TEST(ImageConvForm, FailuresGiveFalseAndKeepThePictureShown) {
    ScratchDir dir;
    TImageConv form;
    form.create();
    form.ImageFile = WriteJpeg(dir, "good.jpg", 640, 480);
    ASSERT_TRUE(form.LoadAndFitPicture(0));
    // 640 x 480 at setting 0 becomes 320 x 240, which is where the expected width of 320 below
    // comes from.
    const Bitmap shown = form.bImage.picture;
    const std::string good = form.ImageFile;

    // The start-of-image marker, then no header at all.
    std::vector<std::uint8_t> damaged(200, 0x00);
    damaged[0] = 0xFF;
    damaged[1] = 0xD8;
    damaged[2] = 0xFF;
    WriteAll(dir / "damaged.jpg", damaged);
    // A real JPEG's bytes under a .txt name, which is also expected to fail.
    WriteAll(dir / "picture.txt", testing::ReadAll(good));
    struct Case {
        std::string file;
        int setting;
    } cases[] = {
        {(dir / "missing.jpg").string(), 0}, {(dir / "missing.jpg").string(), 2}, {(dir / "picture.txt").string(), 0},
        {(dir / "picture.txt").string(), 2}, {(dir / "damaged.jpg").string(), 0}, {(dir / "damaged.jpg").string(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " setting " + std::to_string(c.setting));
        form.ImageFile = c.file;
        EXPECT_FALSE(form.LoadAndFitPicture(c.setting));
        EXPECT_TRUE(form.bImage.picture == shown);
        EXPECT_EQ(form.bImage.width(), 320);
        // The name still reads good.jpg because every failure comes before the name is written.
        EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : good.jpg");
    }
}

TEST(ImageConvForm, SettingWithoutABoxLoadsThePictureUnfittedAndGivesFalse) {
    ScratchDir dir;
    TImageConv form;
    form.create();
    form.ImageFile = WriteJpeg(dir, "good.jpg", 640, 480);
    ASSERT_TRUE(form.LoadAndFitPicture(0));
    // Kept so that the check below can show that the unfitted loads never touch FittedBitmap.
    const Bitmap fitted = form.FittedBitmap;
    // Neither 2 nor -1 has a box.
    for (int setting : {2, -1}) {
        SCOPED_TRACE(setting);
        form.ImageFile = WriteJpeg(dir, "other" + std::to_string(setting) + ".jpg", 500, 410);
        EXPECT_FALSE(form.LoadAndFitPicture(setting));
        // The control shows the full decode at 500 x 410, although the call returned false.
        EXPECT_TRUE(form.bImage.picture == graphics::DecodeJpeg(testing::ReadAll(form.ImageFile)));
        EXPECT_EQ(form.bImage.width(), 500);
        EXPECT_EQ(form.bImage.height(), 410);
        EXPECT_EQ(form.SourceWidth, 500);
        EXPECT_EQ(form.SourceHeight, 410);
        EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : other" + std::to_string(setting) + ".jpg");
        EXPECT_TRUE(form.FittedBitmap == fitted) << "nothing was fitted";
    }
}

}  // namespace
}  // namespace orvo::album
