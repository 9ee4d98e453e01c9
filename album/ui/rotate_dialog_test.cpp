// The rotate dialog: the preview box turned about its scaled centre, the
// change handlers tied at activation and untied at close, the colour
// dialog behind the disabled colour button, and what OK and Cancel leave.
#include "album/ui/rotate_dialog.h"

#include <gtest/gtest.h>

#include "album/imaging/effects_test_support.h"
#include "album/imaging/rotate.h"
#include "album/ui/effect_panel.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/desktop/ui/application.h"

namespace orvo::album {
namespace {

using effects_test::PixelAt;
using effects_test::Rgb;
using graphics::Bitmap;

const Rgb kWhite{255, 255, 255};

class RotateDialog : public ::testing::Test {
protected:
    RotateDialog() {
        dlg.create();
        dlg.SourceBitmap = graphics::testutil::CameraLike(320, 240, 7, 10);
    }
    ~RotateDialog() override { dlg.destroy(); }

    // Runs the dialog with `act` as the person's part.
    ui::Result Run(const std::function<void()>& act) {
        answers.modalAnswers.push_back([&](ui::Form&) {
            act();
            return ui::Result::None;
        });
        return dlg.showModal();
    }

    ui::Application app;
    ui::ScriptedAnswerer answers;
    TRotCtrlForm dlg;
};

// 320 x 240 reduces to 100 x 75 at the top of the white 100 x 100 box; the
// centre (160, 120) scales to (50, 50), so at 90 degrees target (i, j)
// shows box pixel (j, 99 - i): the white band becomes the left 25 columns.
TEST_F(RotateDialog, ThePreviewTurnsTheWhiteBoxAboutItsScaledCentre) {
    Run([&] {
        EXPECT_EQ(dlg.RotXEdit.text(), "160");
        EXPECT_EQ(dlg.RotYEdit.text(), "120");
        const Bitmap& box = dlg.PreviewBitmap;
        ASSERT_EQ(box.width(), 100);
        ASSERT_EQ(box.height(), 100);
        Bitmap reduced(100, 75);
        graphics::Canvas(reduced).StretchDraw({0, 0, 100, 75}, dlg.SourceBitmap);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(PixelAt(box, x, y), y < 75 ? PixelAt(reduced, x, y) : kWhite) << x << "," << y;
        EXPECT_EQ(dlg.PreviewImage.picture, box);  // shown unturned at activation

        EXPECT_TRUE(dlg.ValueGroup.select("90 "));
        EXPECT_EQ(dlg.DegreeEdit.text(), "90");
        const Bitmap& shown = dlg.PreviewImage.picture;
        ASSERT_EQ(shown.width(), 100);
        ASSERT_EQ(shown.height(), 100);
        for (int j = 0; j < 100; ++j)
            for (int i = 0; i < 100; ++i) ASSERT_EQ(PixelAt(shown, i, j), PixelAt(box, j, 99 - i)) << i << "," << j;
        EXPECT_EQ(PixelAt(shown, 24, 0), kWhite);
        EXPECT_NE(PixelAt(shown, 25, 0), kWhite);
        dlg.BitBtn2.click();
    });
}

TEST_F(RotateDialog, ChangeHandlersAreTiedAtActivationAndUntiedAtClose) {
    EXPECT_FALSE(dlg.DegreeEdit.onChange);
    Run([&] {
        EXPECT_TRUE(dlg.DegreeEdit.onChange && dlg.RotXEdit.onChange && dlg.RotYEdit.onChange);
        // A half turn about (50, 50) puts the white bottom row on top; about
        // (0, 0), where the centre fields move it, every source pixel falls
        // outside and the box is all background.
        dlg.DegreeEdit.setText("180");
        EXPECT_EQ(PixelAt(dlg.PreviewImage.picture, 0, 0), kWhite);
        dlg.RotXEdit.setText("0");
        dlg.RotYEdit.setText("0");
        EXPECT_EQ(dlg.PreviewImage.picture.width(), 100);
        EXPECT_EQ(PixelAt(dlg.PreviewImage.picture, 0, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(PixelAt(dlg.PreviewImage.picture, 99, 0), (Rgb{0, 0, 0}));
        dlg.BitBtn2.click();
    });
    EXPECT_FALSE(dlg.DegreeEdit.onChange);
    EXPECT_FALSE(dlg.RotXEdit.onChange);
    EXPECT_FALSE(dlg.RotYEdit.onChange);
    const Bitmap before = dlg.PreviewImage.picture;
    dlg.DegreeEdit.setText("90");
    EXPECT_EQ(dlg.PreviewImage.picture, before);
    // The next activation resets the centre to the middle and ties again.
    Run([&] {
        EXPECT_EQ(dlg.RotXEdit.text(), "160");
        EXPECT_TRUE(dlg.DegreeEdit.onChange);
        dlg.BitBtn2.click();
    });
}

// The colour button is disabled, so its handler is run directly: the colour
// dialog answers through the answerer, and the preview takes the colour.
TEST_F(RotateDialog, TheColourDialogGivesTheBackground) {
    EXPECT_EQ(dlg.ColorDialog1.color, graphics::kBlack);
    EXPECT_FALSE(dlg.ColorButton.click());
    Run([&] {
        dlg.DegreeEdit.setText("45");
        answers.modalAnswers.push_back([](ui::Form& d) {
            static_cast<ui::SpinEdit*>(d.findComponent("Green"))->type(200);
            return ui::Result::Ok;
        });
        dlg.ColorButtonClick();
        EXPECT_EQ(dlg.ColorDialog1.color, (graphics::Color{0, 200, 0}));
        EXPECT_EQ(PixelAt(dlg.PreviewImage.picture, 0, 0), (Rgb{0, 200, 0}));
        dlg.BitBtn1.click();
    });
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"TRotCtrlForm", "ColorDialog"}));
    EXPECT_EQ(PixelAt(dlg.ResultBitmap, 0, 0), (Rgb{0, 200, 0}));
}

TEST_F(RotateDialog, OkTurnsThePictureAndCancelLeavesTheResult) {
    EXPECT_EQ(Run([&] { dlg.BitBtn2.click(); }), ui::Result::Cancel);
    EXPECT_TRUE(dlg.ResultBitmap.empty());
    EXPECT_EQ(Run([&] {
                  dlg.ValueGroup.select("270 ");
                  dlg.BitBtn1.click();
              }),
              ui::Result::Ok);
    Bitmap src = dlg.SourceBitmap, want;
    RotateBitmap(src, want, 270, {}, graphics::kBlack, true, 120, 160);
    EXPECT_EQ(dlg.ResultBitmap, want);
    EXPECT_EQ(app.cursor, ui::Cursor::Default);
    EXPECT_EQ(ProgressPanel(), nullptr);
    // An empty picture leaves the result as it was.
    dlg.SourceBitmap = Bitmap();
    EXPECT_EQ(Run([&] { dlg.BitBtn1.click(); }), ui::Result::Ok);
    EXPECT_EQ(dlg.ResultBitmap, want);
}

// Emptying the angle field runs the preview, which cannot read it; OK
// raises the same, leaves the dialog open and gives its buttons back.
TEST_F(RotateDialog, AFieldWithoutAWholeNumberRaisesTheConversionError) {
    Run([&] {
        try {
            dlg.DegreeEdit.setText("");
            ADD_FAILURE() << "no conversion error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "'' is not a valid integer value");
        }
        EXPECT_THROW(dlg.BitBtn1.click(), std::runtime_error);
        EXPECT_EQ(dlg.modalResult, ui::Result::None);
        EXPECT_TRUE(dlg.BitBtn1.enabled());
        EXPECT_EQ(app.cursor, ui::Cursor::Default);
        dlg.BitBtn2.click();
    });
}

}  // namespace
}  // namespace orvo::album
