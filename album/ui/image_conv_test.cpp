/*
 * Exercises TImageConv in two ways. First, as the hidden fitting engine: LoadAndFitPicture's size
 * table and its failure and no-box cases. Then through the Editor fixture, as the shown dialog,
 * driving its tracks, fields, buttons, mouse and OK the way a person would. A ScriptedAnswerer
 * records every message box and answers each modal dialog, so refusals are checked by their exact
 * texts. Most checks compare the displayed bitmap with the same imaging call applied by hand to
 * the expected base picture.
 */
#include "album/ui/image_conv.h"

#include <gtest/gtest.h>

#include "album/imaging/picture_effects.h"
#include "album/ui/resize_dialog.h"
#include "album/ui/rotate_dialog.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Encodes a synthetic w x h picture as JPEG into the scratch folder and returns the native path
// that ImageFile takes.
std::string WriteJpeg(const ScratchDir& dir, const std::string& name, int w, int h) {
    std::string path = (dir / name).string();
    WriteAll(path, graphics::EncodeJpeg(graphics::testutil::CameraLike(w, h, 3, 4)));
    return path;
}

// Each row gives a source size, then the fitted size expected under setting 0 and under setting 1.
// For example, 1600 x 1200 scales by 0.2 to 320 x 240 and by 0.4 to 640 x 480. 700 x 600 is
// limited by its height: 240 / 600 = 0.4 gives 280 x 240. 318 x 300 already fits both boxes and
// keeps its size. The rows also pin 600 x 620 and 500 x 500 at their own size under setting 1.
TEST(ImageConvForm, LoadAndFitPictureFollowsTheSizeTableForBothSettings) {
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
    // One form serves every row and setting, so each load must fully replace what the previous one
    // left.
    for (const Row& r : rows) {
        std::string name = std::to_string(r.w) + "x" + std::to_string(r.h) + ".jpg";
        form.ImageFile = WriteJpeg(dir, name, r.w, r.h);
        for (int setting : {0, 1}) {
            SCOPED_TRACE(name + " setting " + std::to_string(setting));
            const int W = setting == 0 ? r.w0 : r.w1, H = setting == 0 ? r.h0 : r.h1;
            // Panel 1 is cleared first, so the name check below proves that this call wrote it.
            form.PicStatusBar.panel(1).text.clear();
            ASSERT_TRUE(form.LoadAndFitPicture(setting));
            EXPECT_EQ(form.SourceWidth, r.w);
            EXPECT_EQ(form.SourceHeight, r.h);
            EXPECT_EQ(form.bImage.picture.width(), W);
            EXPECT_EQ(form.bImage.picture.height(), H);
            EXPECT_EQ(form.bImage.width(), W);
            EXPECT_EQ(form.bImage.height(), H);
            EXPECT_EQ(form.bImage.picture.format(), graphics::PixelFormat::Bit24);
            // FittedBitmap must equal the displayed picture, because "Reload Image" goes back to
            // it.
            EXPECT_TRUE(form.FittedBitmap == form.bImage.picture);
            EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : " + name);
        }
    }
}

// 300 x 200 lies inside setting 0's box, so no scaling happens and the picture must match its
// decode pixel for pixel.
TEST(ImageConvForm, PictureInsideTheBoxKeepsItsPixelsWhateverItsKind) {
    ScratchDir dir;
    TImageConv form;
    form.create();
    // A JPEG gives exactly the pixels of its full decode.
    form.ImageFile = WriteJpeg(dir, "small.jpg", 300, 200);
    ASSERT_TRUE(form.LoadAndFitPicture(0));
    EXPECT_TRUE(form.bImage.picture == graphics::DecodeJpeg(testing::ReadAll(form.ImageFile)));
    // A GIF made by the picture tools comes out as a 24-bit bitmap of the same pixels.
    graphics::testutil::RequireTool("convert", "imagemagick");
    // Only four distinct colours, so a GIF's palette holds them exactly and exact equality can be
    // asked of the reload.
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
    // 40 x 30 also lies inside setting 1's box, so the pixels come back unscaled.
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
    // The picture fitted from good.jpg is the state that every failing load below must leave
    // untouched.
    const Bitmap shown = form.bImage.picture;
    const std::string good = form.ImageFile;

    // The start-of-image marker, then no header at all.
    std::vector<std::uint8_t> damaged(200, 0x00);
    damaged[0] = 0xFF;
    damaged[1] = 0xD8;
    damaged[2] = 0xFF;
    WriteAll(dir / "damaged.jpg", damaged);
    // Real JPEG bytes under a .txt name; the case table expects this file to be refused too.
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
        // 320 is good.jpg's fitted width: 640 x 480 under setting 0 becomes 320 x 240.
        EXPECT_EQ(form.bImage.width(), 320);
        EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : good.jpg");
    }
}

TEST(ImageConvForm, SettingWithoutABoxLoadsThePictureUnfittedAndGivesFalse) {
    ScratchDir dir;
    TImageConv form;
    form.create();
    form.ImageFile = WriteJpeg(dir, "good.jpg", 640, 480);
    ASSERT_TRUE(form.LoadAndFitPicture(0));
    const Bitmap fitted = form.FittedBitmap;
    // Neither 2 nor -1 names a box, so the picture is shown at its own 500 x 410 and the call
    // still reports false.
    for (int setting : {2, -1}) {
        SCOPED_TRACE(setting);
        form.ImageFile = WriteJpeg(dir, "other" + std::to_string(setting) + ".jpg", 500, 410);
        EXPECT_FALSE(form.LoadAndFitPicture(setting));
        EXPECT_TRUE(form.bImage.picture == graphics::DecodeJpeg(testing::ReadAll(form.ImageFile)));
        EXPECT_EQ(form.bImage.width(), 500);
        EXPECT_EQ(form.bImage.height(), 410);
        EXPECT_EQ(form.SourceWidth, 500);
        EXPECT_EQ(form.SourceHeight, 410);
        EXPECT_EQ(form.PicStatusBar.panel(1).text, "Picture name : other" + std::to_string(setting) + ".jpg");
        // FittedBitmap keeps the 320 x 240 fit made before the loop.
        EXPECT_TRUE(form.FittedBitmap == fitted) << "nothing was fitted";
    }
}

// ---- the editor's controls ---------------------------------------------------------------

// An editor shown on a 320 x 240 picture "Sea" (the album's other names
// "Sky" and "sun"), with the marks it sets read from its own flags.
class Editor : public ::testing::Test {
protected:
    // Memo1's "Sea" becomes OldName when the form shows, and AlbumNames contains "Sea" itself, so
    // OK's duplicate check must let a picture keep its own name.
    void SetUp() override {
        form.create();
        form.ImageFile = WriteJpeg(dir, "Sea.jpg", 320, 240);
        form.Memo1.setText("Sea");
        form.AlbumNames = {"Sky", "Sea", "sun"};
        form.showForm();
        ASSERT_FALSE(form.bImage.picture.empty());
        // The start picture that every test's expectations are built from.
        original = form.bImage.picture;
    }
    const Bitmap& shown() const { return form.bImage.picture; }
    template <typename Fn>
    Bitmap Of(const Bitmap& source, Fn fn) {
        Bitmap in = source, out;
        fn(in, out);
        return out;
    }

    // Declared before form, so the answerer is alive for the form's whole life and catches every
    // box and dialog it raises.
    ui::ScriptedAnswerer answers;
    ScratchDir dir;
    TImageConv form;
    Bitmap original;
};

TEST_F(Editor, OpensWithTheStartValuesOfItsControls) {
    // The filter list holds 29 rows, and none is selected at the start.
    EXPECT_EQ(form.JvListBox1.items.size(), 29u);
    EXPECT_EQ(form.JvListBox1.itemIndex(), -1);
    EXPECT_EQ(form.PageControl1.activePage(), &form.TabFilter);
    EXPECT_EQ(form.RadioGroup1.itemIndex(), 0);
    EXPECT_FALSE(form.CheckBox4.enabled());
    EXPECT_EQ(form.Edit1.text(), "1");
    EXPECT_EQ(form.GammaTrack.position(), 100);
    EXPECT_TRUE(form.RadioButton4.checked());
    EXPECT_EQ(form.OldName, "Sea");
    EXPECT_EQ(form.Label1.caption, "320x240 pixels :24 bit color");
    EXPECT_TRUE(form.WorkBitmap == original);
    EXPECT_TRUE(form.magnifier.SnapshotBitmap == original);
    EXPECT_TRUE(form.btPhotoFrame.enabled()) << "320 x 240 may take a frame";
    EXPECT_FALSE(form.pictureChanged());
    // Numeric fields change only through their arrows.
    EXPECT_FALSE(form.SpinEdit5.type(3));
    EXPECT_EQ(form.SpinEdit5.value(), 0);
}

// Each row pairs a track with its field, a value to set, and how the displayed picture must look
// when computed from a base.
TEST_F(Editor, EachTrackSetsItsFieldTheFieldAppliesAndAReleaseElsewhereAppliesAgain) {
    struct Row {
        const char* what;
        ui::TrackBar TImageConv::*track;
        ui::SpinEdit TImageConv::*spin;
        int value;
        std::function<Bitmap(const Bitmap&)> expected;
    };
    const Row rows[] = {
        {"red", &TImageConv::RedTrack, &TImageConv::SpinEdit14, 40,
         [](const Bitmap& b) {
             Bitmap in = b, out;
             AdjustRgb(in, out, 40, 0, 0);
             return out;
         }},
        {"blue", &TImageConv::BlueTrack, &TImageConv::SpinEdit16, -30,
         [](const Bitmap& b) {
             Bitmap in = b, out;
             AdjustRgb(in, out, 0, 0, -30);
             return out;
         }},
        {"hue", &TImageConv::ExtTrackBar1, &TImageConv::SpinEdit11, 90,
         [](const Bitmap& b) {
             Bitmap in = b, out;
             AdjustColourSpace(in, out, 90, 0, 0);
             return out;
         }},
        {"lightness", &TImageConv::ExtTrackBar3, &TImageConv::SpinEdit13, 50,
         [](const Bitmap& b) {
             Bitmap in = b, out;
             AdjustColourSpace(in, out, 0, 0, 50);
             return out;
         }},
        {"light", &TImageConv::LightTrack, &TImageConv::SpinEdit1, 60,
         [](const Bitmap& b) {
             Bitmap in = b, c, out;
             AdjustContrast(in, c, 0);
             AdjustLightness(c, out, 60);
             return out;
         }},
        {"contrast", &TImageConv::ContrastTrack, &TImageConv::SpinEdit2, 70,
         [](const Bitmap& b) {
             Bitmap in = b, c, out;
             AdjustContrast(in, c, 70);
             AdjustLightness(c, out, 0);
             return out;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Reload zeroes every field before each row, so one row's value cannot leak into the next.
        form.ReloadClick();
        ui::TrackBar& track = form.*r.track;
        ui::SpinEdit& spin = form.*r.spin;
        // Lightness and contrast take the displayed picture as their base
        // (Reload's zeroed fields have just recomputed it); the others
        // WorkBitmap, the fitted picture.
        const bool stacks = r.track == &TImageConv::LightTrack || r.track == &TImageConv::ContrastTrack;
        const Bitmap base = stacks ? shown() : original;
        ASSERT_TRUE(track.slide(r.value));
        EXPECT_EQ(spin.value(), r.value);
        EXPECT_TRUE(shown() == r.expected(base));
        EXPECT_TRUE(form.pictureChanged());
        // A release at another position computes again from the same base:
        // the display is replaced by the same picture, not stacked.
        form.bImage.picture = Bitmap(2, 2);
        track.onPress(r.value);
        track.onRelease(r.value);
        EXPECT_TRUE(shown() == Bitmap(2, 2)) << "released where it was pressed: nothing";
        track.onPress(0);
        track.onRelease(r.value);
        EXPECT_TRUE(shown() == r.expected(base));
        // The field's arrows apply too, and set the track.
        form.bImage.picture = form.WorkBitmap;
        ASSERT_TRUE(spin.up());
        EXPECT_EQ(track.position(), r.value + 1);
    }
}

TEST_F(Editor, LightAndContrastStackOnTheDisplayedPictureOthersRestartFromWork) {
    // A red shift, then lightness: the lightness takes the shifted picture.
    ASSERT_TRUE(form.SpinEdit14.up());
    const Bitmap shifted = shown();
    ASSERT_TRUE(form.LightTrack.slide(30));
    Bitmap c, lit, in = shifted;
    AdjustContrast(in, c, 0);
    AdjustLightness(c, lit, 30);
    EXPECT_TRUE(shown() == lit);
    // The lightness took the shifted display as its base the first time it moved.
    EXPECT_TRUE(form.BaseCaptured);
    // Moving it again replaces its own result (same base).
    ASSERT_TRUE(form.LightTrack.slide(10));
    in = shifted;
    AdjustContrast(in, c, 0);
    AdjustLightness(c, lit, 10);
    EXPECT_TRUE(shown() == lit);
    // The red field again starts from WorkBitmap, which is now the shifted
    // picture the lightness captured: the red shift applies to it afresh.
    ASSERT_TRUE(form.SpinEdit14.up());
    EXPECT_FALSE(form.BaseCaptured);
    Bitmap again;
    in = shifted;
    // Red is now 2 after a second step, but it applies to the already shifted WorkBitmap, not to
    // the fitted picture: 1 + 2 in effect, with the earlier result replaced.
    AdjustRgb(in, again, 2, 0, 0);
    EXPECT_TRUE(shown() == again);
    // Gamma restarts from WorkBitmap as well.
    ASSERT_TRUE(form.GammaTrack.slide(200));
    // The gamma text is the track position divided by 100: 200 gives "2", and 100 gives "1" in the
    // start-values test.
    EXPECT_EQ(form.Edit1.text(), "2");
    in = shifted;
    ApplyGamma(in, again, 2.0);
    EXPECT_TRUE(shown() == again);
}

// OldLook and btGray differ only in whether GrayscaleBitmap writes in place or into a separate
// bitmap; Mosaic uses 4 x 4 cells.
TEST_F(Editor, OneShotButtonsStayDisabledUntilReload) {
    struct Row {
        ui::Button TImageConv::*button;
        std::function<Bitmap(const Bitmap&)> expected;
    };
    const Row rows[] = {
        {&TImageConv::OldLook,
         [](const Bitmap& b) {
             Bitmap x = b;
             GrayscaleBitmap(x, x);
             return x;
         }},
        {&TImageConv::btGray,
         [](const Bitmap& b) {
             Bitmap x = b, y;
             GrayscaleBitmap(x, y);
             return y;
         }},
        {&TImageConv::btHalfMirror,
         [](const Bitmap& b) {
             Bitmap x = b;
             HalfMirror(x, x);
             return x;
         }},
        {&TImageConv::Mosaic,
         [](const Bitmap& b) {
             Bitmap x = b, y;
             MosaicBitmap(x, y, 4, 4);
             return y;
         }},
    };
    for (const Row& r : rows) {
        ui::Button& b = form.*r.button;
        ASSERT_TRUE(b.click()) << b.name();
        EXPECT_TRUE(shown() == r.expected(original)) << b.name();
        EXPECT_TRUE(form.WorkBitmap == shown());
        EXPECT_FALSE(b.enabled());
        // A disabled button refuses the click, so a one-shot cannot run twice on its own result.
        EXPECT_FALSE(b.click());
        form.ReloadClick();
        EXPECT_TRUE(b.enabled());
        EXPECT_TRUE(shown() == original);
        // Reload also clears the picture-changed mark that the one-shot set.
        EXPECT_FALSE(form.pictureChanged());
    }
}

TEST_F(Editor, EffectFieldsFollowTheChosenEffect) {
    ASSERT_TRUE(form.PageControl1.selectTab("Effect"));
    // With Spray chosen, only Spray's field is enabled; Sand's and the sinus fields are not.
    EXPECT_TRUE(form.SpinEdit3.enabled());
    EXPECT_FALSE(form.SpinEdit4.enabled());
    EXPECT_FALSE(form.SpinEdit5.enabled());
    ASSERT_TRUE(form.RadioButton6.click());
    EXPECT_FALSE(form.RadioButton4.checked()) << "one checked clears its siblings";
    EXPECT_FALSE(form.SpinEdit3.enabled());
    EXPECT_TRUE(form.SpinEdit5.enabled());
    ASSERT_TRUE(form.SpinEdit5.typeText("3") == ui::Drive::Done) << "the arrows step to it";
    Bitmap in = form.WorkBitmap, out;
    // Only VAmp is non-zero; the picture is warped from WorkBitmap, not from the display.
    SinusWarp(in, out, 3, 0, 0, 0, 0, 0, true);
    EXPECT_TRUE(shown() == out);
    EXPECT_TRUE(form.pictureChanged());
    // Choosing Spray sets the sinus fields back to 0, which restarts from WorkBitmap.
    ASSERT_TRUE(form.RadioButton4.click());
    EXPECT_EQ(form.SpinEdit5.value(), 0);
    EXPECT_TRUE(shown() == form.WorkBitmap);
}

TEST_F(Editor, ResizeAndRotateAreRefusedWithAFrame) {
    // The frame path does not need to exist; a non-empty NewFrameFile alone makes both buttons
    // refuse.
    form.NewFrameFile = (dir / "Square.bmp").string();
    for (ui::Button* b : {&form.btChSize, &form.btRotate}) {
        answers.boxes.clear();
        ASSERT_TRUE(b->click());
        EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Can not change the size of Image with frame!"});
        // A refusal shows only the box and opens no dialog.
        EXPECT_TRUE(answers.modalDialogs.empty());
    }
    // Without a frame the dialogs run on the displayed picture and their result is shown.
    form.NewFrameFile.clear();
    // The scripted rotate dialog picks rotation item 1 and confirms it. The result, 240 x 320 from
    // 320 x 240, has its sides swapped.
    answers.modalAnswers.push_back([](ui::Form& f) {
        auto& r = dynamic_cast<TRotCtrlForm&>(f);
        r.ValueGroup.setItemIndex(1);
        r.BitBtn1.click();
        return r.modalResult;
    });
    ASSERT_TRUE(form.btRotate.click());
    EXPECT_EQ(shown().width(), 240);
    EXPECT_EQ(shown().height(), 320);
    // The image control ends 320 x 320 while its picture is 240 x 320.
    EXPECT_EQ(form.bImage.width(), 320);
    EXPECT_EQ(form.bImage.height(), 320);
    EXPECT_EQ(form.Label1.caption, "240x320 pixels :24 bit color");
    EXPECT_TRUE(form.pictureChanged());
}

TEST_F(Editor, ReloadAfterAnHsvFilterEndsInRgbWithTheSelectionCleared) {
    // Choosing HSV renames the third channel box from "Blue" to "Value".
    ASSERT_TRUE(form.RadioGroup1.select("HSV"));
    EXPECT_EQ(form.CheckBox3.caption, "Value");
    ASSERT_TRUE(form.JvListBox1.select("Blur (Blur linear)"));
    const FilterRow* row = FindFilterRow("Blur (Blur linear)");
    ASSERT_NE(row, nullptr);
    Bitmap in = original, hsv, rgb;
    // Selecting a filter applies it at once, here in HSV to all three channels of the fitted
    // picture.
    ApplyNamedFilter(in, hsv, *row, row->size, ColourSpace::Hsv, true, true, true);
    EXPECT_TRUE(shown() == hsv);
    // A gamma change is made so that Reload can be seen to set it back as well.
    ASSERT_TRUE(form.GammaTrack.slide(150));
    form.ReloadClick();
    in = original;
    ApplyNamedFilter(in, rgb, *row, row->size, ColourSpace::Rgb, true, true, true);
    EXPECT_TRUE(shown() == rgb) << "the filter still selected is applied in RGB to the reloaded picture";
    EXPECT_EQ(form.RadioGroup1.itemIndex(), 0);
    EXPECT_EQ(form.CheckBox3.caption, "Blue");
    EXPECT_EQ(form.JvListBox1.itemIndex(), -1);
    EXPECT_EQ(form.Edit1.text(), "1");
    EXPECT_EQ(form.GammaTrack.position(), 100);
    EXPECT_FALSE(form.pictureChanged());
}

TEST_F(Editor, GammaTypedWithEnterMovesTheTrackAndANonNumberChangesNothing) {
    form.Edit1.setText("2.5");
    // Enter parses the field: 2.5 sets GammaValue and puts the track at 250.
    ASSERT_TRUE(form.Edit1.keyDown(ui::VK_RETURN));
    EXPECT_EQ(form.GammaTrack.position(), 250);
    EXPECT_EQ(form.GammaValue, 2.5);
    const Bitmap before = shown();
    form.Edit1.setText("x");
    ASSERT_TRUE(form.Edit1.keyDown(ui::VK_RETURN));
    // A text that is not a number brings up this box and leaves the track, the value and the
    // picture as they were.
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"'x' is not a valid floating point value"});
    EXPECT_EQ(form.GammaTrack.position(), 250);
    EXPECT_TRUE(shown() == before);
}

TEST(GammaCurve, GammaOneIsTheDiagonalAndGammaFiveHugsTheBottom) {
    Bitmap b;
    DrawGammaCurve(b, 1.0);
    // The curve is drawn at 110 x 110, whatever size the bitmap had before.
    ASSERT_EQ(b.width(), 110);
    ASSERT_EQ(b.height(), 110);
    graphics::Canvas c(b);
    // At gamma 1, v equals i, so each point is (i div 2, 109 - i div 2): exactly the anti-diagonal
    // x + y = 109 is black.
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 110; ++x)
            ASSERT_EQ(c.Pixel(x, y), x + y == 109 ? graphics::kBlack : graphics::kWhite) << x << "," << y;

    // Gamma 5: v stays below 2 up to i = 91 (x = 45), so the bottom row is
    // black from 0 to 45; i = 92 gives v = 2 and the curve leaves it.
    DrawGammaCurve(b, 5.0);
    for (int x = 0; x <= 45; ++x) EXPECT_EQ(c.Pixel(x, 109), graphics::kBlack) << x;
    EXPECT_EQ(c.Pixel(46, 109), graphics::kWhite);
    EXPECT_EQ(c.Pixel(46, 108), graphics::kBlack);
    // i = 255 gives v = 255: the curve leaves the top at x = 110 - (v - 109)...
    // every column keeps one connected, rising run of black.
    int lastTop = 109;
    for (int x = 0; x < 110; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < 110; ++y)
            if (c.Pixel(x, y) == graphics::kBlack) {
                if (top < 0) top = y;
                bottom = y;
            }
        // A column with no black means the curve has already run off the top, and every later
        // column is empty as well.
        if (top < 0) break;  // above the image
        EXPECT_LE(top, lastTop) << x;
        EXPECT_LE(bottom, lastTop + 1) << x;
        lastTop = top;
    }
}

TEST_F(Editor, MagnifierAndReadOut) {
    // A red pixel at (10, 20) in the snapshot.
    graphics::Canvas(form.magnifier.SnapshotBitmap).SetPixel(10, 20, graphics::Color{255, 0, 0});
    // The read-out comes from the snapshot, not from the display. Points outside the 320 x 240
    // picture, such as x = 320 or x = -1, give an empty text.
    EXPECT_EQ(form.magnifier.ReadOut(10, 20), "(X,Y)=(10, 20) (R,G,B)=(255,0,0)=clRed");
    EXPECT_EQ(form.magnifier.ReadOut(320, 0), "");
    EXPECT_EQ(form.magnifier.ReadOut(-1, 5), "");
    ASSERT_TRUE(form.bImage.mouseMove(ui::MouseInfo{ui::MouseButton::Left, {}, 10, 20}));
    EXPECT_EQ(form.PicStatusBar.panel(0).text, "(X,Y)=(10, 20) (R,G,B)=(255,0,0)=clRed");
    ASSERT_TRUE(form.bImage.mouseMove(ui::MouseInfo{ui::MouseButton::Left, {}, 400, 20}));
    EXPECT_EQ(form.PicStatusBar.panel(0).text, "");

    // Zoom 50, radius 30: b rounds to 1, the radius becomes 50, the source
    // square is 4 pixels wide and the magnified square 100.
    ASSERT_TRUE(form.SpinEditMagnification.typeText("50") == ui::Drive::Done);
    // The Application instance counts cursor shows. The count is -1 while magnifying, because the
    // cursor is hidden, and it returns to 0 on release.
    ui::Application app;
    ASSERT_TRUE(form.bImage.mouseDown(ui::MouseInfo{ui::MouseButton::Left, {}, 160, 120}));
    EXPECT_TRUE(form.magnifier.Magnifying);
    EXPECT_EQ(app.cursorShowCount(), -1);
    EXPECT_EQ(form.SpinEditMagnifierRadius.value(), 50);
    Bitmap want = original;
    graphics::Canvas w(want);
    w.brushColor = graphics::kBlack;
    w.penColor = graphics::Color{255, 0, 0};
    // The expected picture gets a black-filled, red-edged square 102 pixels wide around the mouse
    // point, drawn before the magnified pixels.
    w.Rectangle({160 - 51, 120 - 51, 160 + 51, 120 + 51});
    // The 100 x 100 magnified square starts at (110, 70). Each of the 4 x 4 source pixels from
    // (158, 118) fills 25 x 25. Rows store blue first, so the colour is built from s[2], s[1],
    // s[0].
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* s = original.row(118 + y / 25) + 3 * (158 + x / 25);
            w.SetPixel(110 + x, 70 + y, graphics::Color{s[2], s[1], s[0]});
        }
    EXPECT_TRUE(shown() == want);
    // Near the edge: the source outside the picture leaves the target alone.
    ASSERT_TRUE(form.bImage.mouseMove(ui::MouseInfo{ui::MouseButton::Left, {}, 0, 0}));
    EXPECT_EQ(shown().width(), 320);
    ASSERT_TRUE(form.bImage.mouseUp(ui::MouseInfo{ui::MouseButton::Left, {}, 0, 0}));
    EXPECT_FALSE(form.magnifier.Magnifying);
    EXPECT_EQ(app.cursorShowCount(), 0);
    // Releasing the button restores the picture that was shown before magnifying.
    EXPECT_TRUE(shown() == original);
}

TEST_F(Editor, OkRefusesBadAndTakenNamesAndKeepsTheDialogOpen) {
    const struct {
        std::string name;
        const char* box;
    } refused[] = {
        {std::string(261, 'a'), "Title can not be null or contains invaild characters !"},
        {"a*b", "Title can not be null or contains invaild characters !"},
        {"..", "Title can not be null or contains invaild characters !"},
        {"", "Title can not be null or contains invaild characters !"},
        {"SKY", "There are a same title in this album !"},
        {"Sun", "There are a same title in this album !"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        answers.boxes.clear();
        form.Memo1.setText(r.name);
        form.modalResult = ui::Result::None;
        ASSERT_TRUE(form.btSave.click());
        EXPECT_EQ(form.modalResult, ui::Result::None);
        EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{r.box});
        // After each refusal the field shows the old name again and the dialog stays open
        // (modalResult stays None).
        EXPECT_EQ(form.Memo1.text(), "Sea");
    }
    // 260 characters is the longest name accepted; the 261-character row above is refused.
    EXPECT_TRUE(TImageConv::IsValidPictureName(std::string(260, 'a')));
    // Its own name in another case, or a new one, is taken.
    for (const char* ok : {"SEA", "Harbour"}) {
        form.Memo1.setText(ok);
        form.modalResult = ui::Result::None;
        ASSERT_TRUE(form.btSave.click());
        EXPECT_EQ(form.modalResult, ui::Result::Ok);
    }
    // Pressing OK with only a name change sets neither change mark.
    EXPECT_FALSE(form.pictureChanged());
    EXPECT_FALSE(form.frameChanged());
    // A selected filter marks the picture changed; a new frame the frame.
    form.JvListBox1.setItemIndex(28);
    // A NewFrameFile different from the empty OldFrameFile makes OK set the frame mark.
    form.NewFrameFile = "x.bmp";
    ASSERT_TRUE(form.btSave.click());
    EXPECT_TRUE(form.pictureChanged());
    EXPECT_TRUE(form.frameChanged());
}

TEST(ImageConvForm, AnInvalidPictureEndsTheDialogWithCancel) {
    ui::ScriptedAnswerer answers;
    ScratchDir dir;
    TImageConv form;
    form.create();
    WriteAll(dir / "bad.jpg", std::string("not a picture"));
    form.ImageFile = (dir / "bad.jpg").string();
    // The modal answer returns whatever result the form already holds, which here is Cancel, set
    // when the picture failed to load.
    answers.modalAnswers.push_back([](ui::Form& f) { return f.modalResult; });
    EXPECT_EQ(form.showModal(), ui::Result::Cancel);
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"It is a invalid image file !"});
}

}  // namespace
}  // namespace orvo::album
