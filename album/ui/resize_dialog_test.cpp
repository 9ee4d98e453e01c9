// The resize dialog as a person types into it: one table of typing steps
// and the sizes, percentages and field texts they leave; then what OK does
// with and without "Use Sample", the kernel combo, and the dialog answered
// through the action driver's --fill.
#include "album/ui/resize_dialog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;

// One typing action; Type applies the steps of a case in order.
struct Step {
    const char* field;  // a control name; "Ratio lock off" and "Synchron off" click the boxes
    const char* typed;
};

// A starting picture of w x h, the steps, and the sizes, percentages and ratio-field text they
// must leave.
struct Case {
    const char* what;
    int w, h;
    std::vector<Step> steps;
    int newW, newH, widthPercent, heightPercent;
    const char* ratioText;
};

// Types as a person would, so numbersOnly, maxLength and the key-up handlers all take part; an
// ASSERT inside this void helper ends only the helper, not the test.
void Type(TResizeForm& f, const Step& s) {
    const std::string field = s.field;
    if (field == "Ratio lock off") {
        f.RatioCheckBox.click();
        return;
    }
    if (field == "Synchron off") {
        f.SynchronCheck.click();
        return;
    }
    // The control is looked up by name, and a name that is not an edit fails the assertion.
    auto* edit = dynamic_cast<ui::Edit*>(f.findComponent(field));
    ASSERT_NE(edit, nullptr) << field;
    // type reports false when the edit refuses the text, which no step here should cause.
    EXPECT_TRUE(edit->type(s.typed)) << field << " " << s.typed;
}

// Each case gets a fresh form so no state carries between rows: in "new ratio, then width", ratio
// 2 makes 640 x 320, then width 300 gives 300 / 2 = 150 high, which is 47 % and 31 % of 640 x 480.
TEST(TResizeForm, TypingSetsSizesPercentagesAndRatio) {
    const Case cases[] = {
        {"width 320, ratio locked", 640, 480, {{"ActWidEdit", "320"}}, 320, 240, 50, 50, "1.33333333333333"},
        // 427 would pass 240 while the height is 320: 240 x round(240 / 1.333).
        {"height 320, ratio locked", 640, 480, {{"ActHeiEdit", "320"}}, 240, 180, 38, 38, "1.33333333333333"},
        {"400 typed becomes 320", 640, 480, {{"ActWidEdit", "400"}}, 320, 240, 50, 50, "1.33333333333333"},
        {"portrait width 320", 480, 640, {{"ActWidEdit", "320"}}, 180, 240, 38, 38, "0.75"},
        {"width unlocked",
         640,
         480,
         {{"Ratio lock off", ""}, {"ActWidEdit", "100"}},
         100,
         480,
         16,
         100,
         "1.33333333333333"},
        {"width 0 is 1", 640, 480, {{"ActWidEdit", "0"}}, 1, 1, 1, 1, "1.33333333333333"},
        {"synchron 50 % across", 300, 200, {{"ActHPercEdit", "50"}}, 150, 100, 50, 50, "1.5"},
        {"synchron 50 % down", 300, 200, {{"ActVPercEdit", "50"}}, 150, 100, 50, 50, "1.5"},
        {"height percent alone", 300, 200, {{"Synchron off", ""}, {"ActVPercEdit", "25"}}, 300, 50, 100, 25, "1.5"},
        {"1 % of 40 is 1", 40, 30, {{"ActHPercEdit", "1"}}, 1, 1, 1, 1, "1.33333333333333"},
        {"percent 0 comes up to 1", 300, 200, {{"ActHPercEdit", "0"}}, 3, 2, 1, 1, "1.5"},
        {"percent 999 comes down to 200", 640, 480, {{"ActHPercEdit", "999"}}, 999, 960, 200, 200, "1.33333333333333"},
        {"ratio 2", 640, 480, {{"RatioEdit", "2"}}, 640, 320, 100, 67, "2"},
        // The ratio keeps the height it gives within the fields' 1..320:
        // for a width of 640, ratios 2 to 640.
        {"tiny ratio is held to 2", 640, 480, {{"RatioEdit", "0.0001"}}, 640, 320, 100, 67, "2"},
        {"huge ratio is held to the width", 640, 480, {{"RatioEdit", "1e9"}}, 640, 1, 100, 1, "640"},
        {"ratio 0.5 at width 320", 320, 240, {{"RatioEdit", "0.5"}}, 320, 320, 100, 133, "1"},
        {"ratio abc changes nothing", 640, 480, {{"RatioEdit", "abc"}}, 640, 480, 100, 100, "1.33333333333333"},
        {"ratio 0 changes nothing", 640, 480, {{"RatioEdit", "0"}}, 640, 480, 100, 100, "1.33333333333333"},
        {"ratio -2 changes nothing", 640, 480, {{"RatioEdit", "-2"}}, 640, 480, 100, 100, "1.33333333333333"},
        {"ratio inf changes nothing", 640, 480, {{"RatioEdit", "inf"}}, 640, 480, 100, 100, "1.33333333333333"},
        // With the ratio locked, the side a size field computes stays within
        // 320 too, the typed side following the ratio.
        {"tall picture, width 200", 100, 300, {{"ActWidEdit", "200"}}, 107, 320, 107, 107, "0.333333333333333"},
        {"wide picture, height 200", 300, 100, {{"ActHeiEdit", "200"}}, 320, 107, 107, 107, "3"},
        {"empty field changes nothing", 640, 480, {{"ActWidEdit", ""}}, 640, 480, 100, 100, "1.33333333333333"},
        {"new ratio, then width", 640, 480, {{"RatioEdit", "2"}, {"ActWidEdit", "300"}}, 300, 150, 47, 31, "2"},
    };
    // One answerer for the whole loop; each case queues one answer, which its showModal consumes
    // while the dialog is open.
    ui::ScriptedAnswerer answers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TResizeForm f;
        // create comes before SourceBitmap is filled, so FormShow, not FormCreate, is what reads
        // the picture's size.
        f.create();
        f.SourceBitmap = Bitmap(c.w, c.h);
        // The answer captures c and f by reference and runs inside showModal while both are alive;
        // returning Cancel closes the dialog, and the members are read afterwards.
        answers.modalAnswers.push_back([&](ui::Form&) {
            for (const Step& s : c.steps) Type(f, s);
            return ui::Result::Cancel;
        });
        // showModal runs FormShow first, so the steps start from the picture's own size, 100 % and
        // its ratio.
        f.showModal();
        EXPECT_EQ(f.NewWidth, c.newW);
        EXPECT_EQ(f.NewHeight, c.newH);
        EXPECT_EQ(f.WidthPercent, c.widthPercent);
        EXPECT_EQ(f.HeightPercent, c.heightPercent);
        // An empty width field returns before RefreshFields and stays empty, so the field texts
        // are checked only when the first step is not that; only the first step is looked at.
        if (std::string(c.steps[0].field) != "ActWidEdit" || c.steps[0].typed[0] != '\0') {
            EXPECT_EQ(f.ActWidEdit.text(), std::to_string(c.newW));
            EXPECT_EQ(f.ActHeiEdit.text(), std::to_string(c.newH));
            EXPECT_EQ(f.ActHPercEdit.text(), std::to_string(c.widthPercent));
            EXPECT_EQ(f.ActVPercEdit.text(), std::to_string(c.heightPercent));
        }
        // The ratio field is checked in every case, including refused texts, which RefreshFields
        // writes back.
        EXPECT_EQ(f.RatioEdit.text(), c.ratioText);
        f.destroy();
    }
}

// Shown without being modal, so FormShow sets 640 x 480 and the handlers run on typing.
TEST(TResizeForm, SizeFieldsTakeThreeDigitsOnly) {
    TResizeForm f;
    f.create();
    f.SourceBitmap = Bitmap(640, 480);
    f.showForm();
    // A letter or a percent sign is refused outright, and the width field keeps 640.
    EXPECT_FALSE(f.ActWidEdit.type("3a"));
    EXPECT_FALSE(f.ActHPercEdit.type("5%"));
    EXPECT_EQ(f.ActWidEdit.text(), "640");
    // Five digits are accepted but cut to three; with the ratio locked, height 123 gives width 123
    // x 4 / 3 = 164.
    EXPECT_TRUE(f.ActHeiEdit.type("12345"));
    EXPECT_EQ(f.ActHeiEdit.text(), "123");
    EXPECT_EQ(f.NewWidth, 164);
    f.destroy();
}

// Runs the dialog on `src` with `act` as the person's part; gives the result.
ui::Result RunDialog(TResizeForm& f, const Bitmap& src, const std::function<void(TResizeForm&)>& act) {
    // A local answerer; its queued answer is used by the showModal below while this frame is still
    // alive.
    ui::ScriptedAnswerer answers;
    f.SourceBitmap = src;
    answers.modalAnswers.push_back([&](ui::Form&) {
        act(f);
        // Returning None leaves the dialog's result to whatever the act's button clicks set.
        return ui::Result::None;
    });
    return f.showModal();
}

TEST(TResizeForm, OkStretchesResamplesOrCancels) {
    ui::Application app;
    const Bitmap src = graphics::testutil::CameraLike(64, 48, 3, 40);
    {  // No change without "Use Sample": Cancel, so the editor marks nothing.
        TResizeForm f;
        f.create();
        // Nothing typed and no "Use Sample": the size is unchanged, so OK answers Cancel.
        EXPECT_EQ(RunDialog(f, src, [](TResizeForm& d) { d.BitBtn1.click(); }), ui::Result::Cancel);
        f.destroy();
    }
    {  // A change without "Use Sample": the plain stretch.
        TResizeForm f;
        f.create();
        EXPECT_EQ(RunDialog(f, src,
                            [](TResizeForm& d) {
                                // Width 40 on 64 x 48 with the ratio locked gives height 40 / (64
                                // / 48) = 30, the size the expected stretch is built at.
                                d.ActWidEdit.type("40");
                                d.BitBtn1.click();
                            }),
                  ui::Result::Ok);
        Bitmap want(40, 30);
        graphics::Canvas(want).StretchDraw({0, 0, 40, 30}, src);
        EXPECT_EQ(f.ResultBitmap, want);
        f.destroy();
    }
    {  // "Use Sample" at the same size still resamples, with Mitchell.
        TResizeForm f;
        f.create();
        EXPECT_EQ(RunDialog(f, src,
                            [](TResizeForm& d) {
                                // Ticking "Use Sample" enables the combo, left on its starting
                                // kernel.
                                d.CheckBox1.click();
                                d.BitBtn1.click();
                            }),
                  ui::Result::Ok);
        Bitmap in = src, want;
        // The expected picture comes from the same resampler with the same fixed arguments, so
        // equality shows which path ran, and the inequality below shows that a resampling at equal
        // size still changes pixels.
        ResampleBitmap(in, want, 64, 48, MitchellFilter, 3.0f);
        EXPECT_EQ(f.ResultBitmap, want);
        EXPECT_NE(f.ResultBitmap, src);
        // The effect run is over by the time the dialog returns, so the cursor is back to default.
        EXPECT_EQ(app.cursor, ui::Cursor::Default);
        f.destroy();
    }
    {  // The kernel picked in the combo, at a new size.
        TResizeForm f;
        f.create();
        EXPECT_EQ(RunDialog(f, src,
                            [](TResizeForm& d) {
                                d.CheckBox1.click();
                                // select works only because the click above enabled the combo.
                                d.TypeCombo.select("Lanczos3Filter");
                                // 150 % with "Synchron" ticked makes both sides 150 %: 96 x 72.
                                d.ActHPercEdit.type("150");
                                d.BitBtn1.click();
                            }),
                  ui::Result::Ok);
        Bitmap in = src, want;
        ResampleBitmap(in, want, 96, 72, Lanczos3Filter, 3.0f);
        EXPECT_EQ(f.ResultBitmap, want);
        f.destroy();
    }
}

TEST(TResizeForm, TheComboFollowsUseSampleAndFallsBackToMitchell) {
    TResizeForm f;
    f.create();
    f.showForm();
    // Seven kernel names; the combo starts on MitchellFilter and stays disabled until "Use Sample"
    // is ticked.
    ASSERT_EQ(f.TypeCombo.items.size(), 7u);
    EXPECT_EQ(f.TypeCombo.text(), "MitchellFilter");
    EXPECT_FALSE(f.TypeCombo.enabled());
    EXPECT_TRUE(f.CheckBox1.click());
    EXPECT_TRUE(f.TypeCombo.enabled());
    EXPECT_TRUE(f.TypeCombo.select("BoxFilter"));
    EXPECT_EQ(f.SelectedKernel(), BoxFilter);
    // Text naming no kernel makes SelectedKernel fall back to Mitchell.
    f.TypeCombo.setText("Nonsense");
    EXPECT_EQ(f.SelectedKernel(), MitchellFilter);
    EXPECT_TRUE(f.CheckBox1.click());
    EXPECT_FALSE(f.TypeCombo.enabled());
    f.destroy();
}

// The driver's --fill types as a person does, so the key-up handlers run.
TEST(TResizeForm, FilledThroughTheActionDriver) {
    ui::Application app;
    std::ostringstream out, log;
    ui::ActionDriver driver(out, log);
    // Fills height 120, ticks "Use Sample", picks BoxFilter and answers OK; with the ratio locked,
    // 120 on 320 x 240 gives width 160.
    ASSERT_TRUE(driver.parse(
        {"--fill", "ActHeiEdit=120", "--fill", "CheckBox1=1", "--fill", "TypeCombo=BoxFilter", "--answer", "OK"}))
        << driver.error();
    TResizeForm f;
    f.create();
    // Filled after create, so FormShow sees 320 x 240.
    f.SourceBitmap = graphics::testutil::CameraLike(320, 240, 5, 20);
    EXPECT_EQ(f.showModal(), ui::Result::Ok) << log.str();
    EXPECT_EQ(f.ResultBitmap.width(), 160);
    EXPECT_EQ(f.ResultBitmap.height(), 120);
    Bitmap in = f.SourceBitmap, want;
    ResampleBitmap(in, want, 160, 120, BoxFilter, 3.0f);
    EXPECT_EQ(f.ResultBitmap, want);
    // The log shows ActWidEdit before the fill, still 320, with its three-digit limit and
    // numbers-only flag.
    EXPECT_NE(log.str().find("Edit ActWidEdit text=\"320\" maxLength=3 numbersOnly"), std::string::npos) << log.str();
    f.destroy();
}

}  // namespace
}  // namespace orvo::album
