// The transition surface: the last frame of every effect (the picture placed
// unscaled by the centring rule on a cleared surface, against a bitmap built
// here pixel by pixel), the effect limits and names, the execution log and
// the dump.
#include <gtest/gtest.h>

#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/pic_show.h"

namespace orvo::ui {
namespace {

// White W x H with `pic` copied so its pixel (0, 0) lands on (x, y), clipped.
graphics::Bitmap Placed(int w, int h, const graphics::Bitmap& pic, int x, int y) {
    graphics::Bitmap out(w, h);
    for (int py = 0; py < pic.height(); ++py)
        for (int px = 0; px < pic.width(); ++px) {
            const int ox = x + px, oy = y + py;
            if (ox < 0 || oy < 0 || ox >= w || oy >= h) continue;
            for (int c = 0; c < 3; ++c) out.row(oy)[3 * ox + c] = pic.row(py)[3 * px + c];
        }
    return out;
}

TEST(PicShow, EveryEffectEndsOnThePicturePlacedByTheCentringRule) {
    Form f("TForm");
    PicShow s(&f, "Surface");
    s.setBounds(0, 0, 10, 8);
    struct Case {
        int w, h;
        bool center;
        int x, y;  // where the picture's corner lands
    };
    const Case cases[] = {
        {4, 3, true, 3, 2},     {5, 5, true, 2, 1},  {10, 8, true, 0, 0},
        {11, 3, true, 0, 2},  // -1 div 2 is 0: truncated toward zero
        {13, 11, true, -1, -1}, {4, 3, false, 0, 0}, {13, 11, false, 0, 0},
    };
    int effect = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.center ? " centred" : ""));
        const graphics::Bitmap pic =
            graphics::testutil::CameraLike(c.w, c.h, static_cast<std::uint32_t>(c.w * 31 + c.h));
        s.picture.assign(pic);
        s.center = c.center;
        for (int e : {0, 75, 150}) {
            s.setStyle(e);
            s.execute();
            EXPECT_EQ(s.frame(), Placed(10, 8, pic, c.x, c.y));
            ++effect;
        }
    }
    EXPECT_FALSE(s.busy()) << "a threaded transition is done when execute returns";
    // The log keeps what each call was given.
    s.threaded = false;
    s.step = 200;
    s.delay = 0;
    s.setStyle(999);
    s.execute();
    EXPECT_EQ(s.executions().back(), (PicShow::Execution{"", 150, 200, 0, false}));
    EXPECT_EQ(static_cast<int>(s.executions().size()), effect + 1);
    s.setStyle(-4);
    EXPECT_EQ(s.style(), 0);
    EXPECT_EQ(PicShow::effectName(0), "Effect 0");
    EXPECT_EQ(PicShow::effectName(150), "Effect 150");
    EXPECT_EQ(PicShow::effectName(151), "");
}

TEST(PicShow, ALoadThatFailsKeepsThePictureAndTheDumpShowsTheFrameOnShow) {
    orvo::testing::ScratchDir d;
    const graphics::Bitmap pic = graphics::testutil::CameraLike(6, 4, 3);
    orvo::testing::WriteAll(d / "a.bmp", graphics::EncodeBmp(pic));
    orvo::testing::WriteAll(d / "bad.jpg", std::string("not a picture"));
    Form f("TForm");
    f.showForm();
    PicShow s(&f, "Image1");
    s.setBounds(0, 0, 8, 8);
    EXPECT_EQ(DumpText(f), "Form TForm \"\"\n  PicShow Image1 empty\n");
    s.picture.loadFromFile((d / "a.bmp").string());
    EXPECT_THROW(s.picture.loadFromFile((d / "bad.jpg").string()), graphics::PictureError);
    EXPECT_EQ(s.picture.file(), (d / "a.bmp").string());
    EXPECT_EQ(s.picture.bitmap(), pic);
    s.setStyle(7);
    s.execute();
    s.setStyle(8);  // the next effect does not change the frame on show
    EXPECT_EQ(DumpText(f), "Form TForm \"\"\n  PicShow Image1 picture=\"a.bmp\" 6x4 effect=7\n");
    EXPECT_EQ(s.executions().back().file, (d / "a.bmp").string());
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.frame().empty());
    EXPECT_EQ(s.picture.bitmap(), pic) << "clearing the surface keeps its picture";
}

TEST(PicShow, TheLogIsBounded) {
    Form f("TForm");
    PicShow s(&f, "Surface");
    for (std::size_t i = 0; i < PicShow::kLogLimit + 3; ++i) {
        s.setStyle(static_cast<int>(i % 151));
        s.execute();
    }
    EXPECT_EQ(s.executions().size(), PicShow::kLogLimit);
    EXPECT_EQ(s.executions().front().effect, 3);
}

}  // namespace
}  // namespace orvo::ui
