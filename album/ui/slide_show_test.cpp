// The slide show: the options dialog and its settings, starting and the
// refusals, the ticks on program time in both views and every order, private
// pictures, GIFs and damaged pictures, the transition effects and their
// frames, stopping; and the real program end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "album/ui/main_frame_test_support.h"
#include "album/ui/picture_views.h"
#include "album/ui/slide_show.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/random/random.h"
#include "platform/base/text/text.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

using fixture::ConvertedGif;
using fixture::Record;
using fixture::TestJpeg;
using graphics::testutil::RequireTool;
using orvo::testing::ReadAll;
using orvo::testing::WriteAll;

// What a test sets in the dialog before it is answered.
struct Options {
    // The defaults are a basic forward show without repeat and a one-second pause; an empty effect
    // list leaves the dialog's own checks untouched.
    explicit Options(bool t = false, int o = 0, bool r = false, int s = 1, std::vector<int> e = {})
        : transitions(t), order(o), repeat(r), seconds(s), effects(std::move(e)) {}
    bool transitions;
    int order;  // 0 forward, 1 reverse, 2 random
    bool repeat;
    int seconds;
    std::vector<int> effects;  // with transitions: the effects checked (empty: all)
};

enum class View { Detail, Thumbnails };
const char* Name(View v) { return v == View::Detail ? "detail list" : "thumbnails"; }

// Drives the main frame as a user would: it opens an album, chooses a picture, answers the options
// dialog through queued modal answers and advances the application's program time to fire the
// show's timer.
class SlideShow : public fixture::MainFrameTest {
public:
    using fixture::MainFrameTest::answers;
    using fixture::MainFrameTest::frame;
    using fixture::MainFrameTest::Open;

    // An album of pictures p1..pN (distinct JPEGs), opened in the view.
    void OpenPictures(int n, View view, std::vector<Record> extra = {}) {
        std::vector<Record> records;
        // Picture i is (8+i) x (6+i), so p1 is 9x7 and p6 is 14x12; a picture's size therefore
        // tells which one it is.
        for (int i = 1; i <= n; ++i)
            records.emplace_back("p" + std::to_string(i), kTypeJpeg, kFlagNew,
                                 TestJpeg(8 + i, 6 + i, static_cast<std::uint32_t>(i)));
        for (Record& r : extra) records.push_back(std::move(r));
        Open(records);
        if (view == View::Thumbnails)
            frame->views.ImageIconClick();
        else
            frame->views.ImageListClick();
    }
    // Chooses the picture at `position` of the view as a person would.
    void Choose(View view, int position) {
        if (view == View::Detail)
            ASSERT_TRUE(frame->pictureList.select(position));
        else
            ASSERT_TRUE(frame->thumbView.select(position));
    }
    // Opens the options (the menu item, or its handler when `direct`) and
    // answers them with `o` (Start).
    void Start(const Options& o, bool direct = false) {
        // The answer is queued before the dialog opens and runs at showModal. It clicks the style
        // first, so the style handler's checks are in place before the test's own effect list
        // overrides them.
        answers.modalAnswers.push_back([o](ui::Form& form) {
            auto& d = dynamic_cast<TfSlideShow&>(form);
            (o.transitions ? d.FlatRadioButton5 : d.FlatRadioButton4).click();
            ui::RadioButton* order[] = {&d.FlatRadioButton1, &d.FlatRadioButton2, &d.FlatRadioButton3};
            // o.order indexes the three sequence buttons, so it must be 0, 1 or 2.
            order[o.order]->click();
            d.CheckRepeat.setChecked(o.repeat);
            d.ShowPause.setValue(o.seconds);
            if (!o.effects.empty())
                for (int e = 0; e < d.EffectList.count(); ++e)
                    d.EffectList.setChecked(e, std::find(o.effects.begin(), o.effects.end(), e) != o.effects.end());
            // The returned result is whatever bStart left: Ok, or None when bStartClick refused.
            d.bStart.click();
            return d.modalResult;
        });
        // direct bypasses the menu item, which matters where the item is disabled, as it is with a
        // single picture.
        if (direct)
            frame->slideShow.ShowPhotoOptions1Click();
        else
            ASSERT_TRUE(frame->slideShowItem.click());
    }
    // The name of the picture on show: Image2's (basic) or the transition
    // surface's last frame; "" when the surface of the style shows nothing.
    std::string Shown() const {
        const TMainConvFrame& f = *frame;
        // Only a visible transition surface counts. Once a show stops or a GIF hides the surface,
        // the still preview's file is reported instead.
        if (f.session.SlideShowTransitions && f.slideSurface.visible())
            return f.slideSurface.executions().empty() ? ""
                                                       : text::FileNamePart(f.slideSurface.executions().back().file);
        return text::FileNamePart(f.stillPreview.pictureFile());
    }
    // Lets `ticks` intervals of `seconds` pass; the picture shown after each.
    std::vector<std::string> Run(int ticks, int seconds = 1) {
        std::vector<std::string> out;
        // Each advance of seconds * 1000 milliseconds matches a pause of the same length, so each
        // entry of the result is one tick.
        for (int i = 0; i < ticks; ++i) {
            app->advance(static_cast<std::uint64_t>(seconds) * 1000);
            out.push_back(Shown());
        }
        return out;
    }
    int Selected(View view) const {
        return view == View::Detail ? frame->pictureList.selectedIndex() : frame->thumbView.selectedIndex();
    }
};

// ---- the dialog ------------------------------------------------------------------------

TEST_F(SlideShow, DialogTakesTheSettingsAndAStartWritesThemBack) {
    OpenPictures(2, View::Detail);
    TMainConvFrame& f = *frame;
    auto dialogState = [](TfSlideShow& d) {
        // The vector holds transitions, order, repeat, pause, threaded, step and delay, with bools
        // as 0 or 1.
        return std::vector<int>{d.transitions(),         d.order(),       d.CheckRepeat.checked(), d.ShowPause.value(),
                                d.ThreadCheck.checked(), d.sStep.value(), d.sDelay.value()};
    };
    std::vector<int> seen;
    auto look = [&](ui::Form& form) {
        seen = dialogState(dynamic_cast<TfSlideShow&>(form));
        return ui::Result::Cancel;
    };
    // The first run's defaults, then a key without the values.
    answers.modalAnswers.push_back(look);
    ASSERT_TRUE(f.slideShowItem.click());
    // The second read differs only in repeat, which the empty key leaves at its default of 0. The
    // other values are the runner's defaults: 8, thread on, 4 and 10.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 8, 1, 4, 10}));
    // A fresh settings object under another key name holds none of the values, so every read falls
    // back to its default.
    f.session.Settings = std::make_unique<TSettingsFile>("Nuvex-Album-Empty");
    answers.modalAnswers.push_back(look);
    ASSERT_TRUE(f.slideShowItem.click());
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 8, 1, 4, 10}));
    EXPECT_FALSE(f.slideShowTimer.enabled()) << "Cancel starts nothing";
    EXPECT_EQ(answers.modalDialogs.back(), "fSlideShow");

    // Values outside the limits read as the limits; unknown style and order
    // as basic and forward.
    struct Stored {
        const char *style, *order, *delay, *step, *showDelay;
        std::vector<int> dialog;
    };
    // Each row writes strings and gives the dialog expected after loading. "7" and "5" fall to
    // basic and forward. A pause and step of 0 rise to 1, and a delay of -4 rises to 0. 9999, 201
    // and 101 fall to 600, 200 and 100. "x" and "" read as the defaults.
    const Stored stored[] = {
        {"7", "5", "0", "0", "-4", {0, 0, 0, 1, 1, 1, 0}},
        {"1", "2", "9999", "201", "101", {1, 2, 0, 600, 1, 200, 100}},
        {"x", "1", "12", "5", "", {0, 1, 0, 12, 1, 5, 10}},
    };
    for (const Stored& s : stored) {
        f.session.Settings->WriteString("Style", s.style);
        f.session.Settings->WriteString("Order", s.order);
        f.session.Settings->WriteString("Delay", s.delay);
        f.session.Settings->WriteString("ShowStep", s.step);
        f.session.Settings->WriteString("ShowDelay", s.showDelay);
        answers.modalAnswers.push_back(look);
        ASSERT_TRUE(f.slideShowItem.click());
        EXPECT_EQ(seen, s.dialog) << s.style << " " << s.delay;
    }

    // A start writes what the dialog holds, as strings under the key.
    answers.modalAnswers.push_back([](ui::Form& form) {
        auto& d = dynamic_cast<TfSlideShow&>(form);
        d.FlatRadioButton5.click();
        d.FlatRadioButton3.click();
        d.CheckRepeat.setChecked(true);
        d.ShowPause.setValue(600);
        d.ThreadCheck.setChecked(false);
        d.sStep.setValue(200);
        d.sDelay.setValue(0);
        d.bStart.click();
        return d.modalResult;
    });
    ASSERT_TRUE(f.slideShowItem.click());
    EXPECT_TRUE(f.session.SlideShowRunning);
    for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{{"Style", "1"},
                                                                               {"Order", "2"},
                                                                               {"Repeat", "1"},
                                                                               {"Delay", "600"},
                                                                               {"UseThread", "0"},
                                                                               {"ShowStep", "200"},
                                                                               {"ShowDelay", "0"}})
        EXPECT_EQ(f.session.Settings->ReadString(name, "missing"), value) << name;
    // A pause of 600 seconds becomes 600 x 1000 = 600000 milliseconds.
    EXPECT_EQ(f.slideShowTimer.interval(), 600000u);
    answers.modalAnswers.push_back(look);
    ASSERT_TRUE(f.slideShowItem.click());
    // The next opening reads back what the start stored.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 600, 0, 200, 0}));
}

TEST_F(SlideShow, StyleSetsTheEffectListUpAndStartNeedsATransitionEffect) {
    // The dialog is built without the main frame, so its handlers run on their own.
    TfSlideShow d;
    d.create();
    d.showForm();
    ASSERT_EQ(d.EffectList.count(), 151);
    EXPECT_EQ(d.EffectList.entry(0).text, "Effect 0");
    EXPECT_EQ(d.EffectList.entry(150).text, "Effect 150");
    for (int e = 0; e < 151; ++e) ASSERT_TRUE(d.EffectList.checked(e)) << "every effect is chosen at first";
    // Checking a style button fires its click, which the constructor also relies on, so the list
    // is reset without a direct click.
    d.FlatRadioButton4.setChecked(true);
    for (int e = 0; e < 151; ++e) ASSERT_EQ(d.EffectList.checked(e), e == 0) << e;
    for (ui::Control* c : std::initializer_list<ui::Control*>{&d.EffectList, &d.ThreadCheck, &d.sStep, &d.sDelay})
        EXPECT_FALSE(c->enabled()) << c->name();
    d.bStart.click();
    EXPECT_EQ(d.modalResult, ui::Result::Ok) << "a basic show needs no effect";
    // The form is not modal here and keeps its last result, so the result is reset by hand.
    d.modalResult = ui::Result::None;
    d.FlatRadioButton5.setChecked(true);
    for (int e = 0; e < 151; ++e) ASSERT_TRUE(d.EffectList.checked(e));
    EXPECT_TRUE(d.EffectList.enabled());
    EXPECT_TRUE(d.sStep.enabled());
    // Effect 0 alone is no transition.
    for (int e = 1; e < 151; ++e) d.EffectList.setChecked(e, false);
    d.bStart.click();
    EXPECT_EQ(d.modalResult, ui::Result::None) << "the dialog stays open";
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"You should selected effect at least one!"});
    EXPECT_EQ(answers.boxes.back().icon, ui::Icon::Warning);
    // Entry 150, the last one, is enough because the scan runs to the end of the list.
    d.EffectList.setChecked(150, true);
    d.bStart.click();
    EXPECT_EQ(d.modalResult, ui::Result::Ok);

    // A click on an entry previews its effect with the dialog's settings.
    d.ThreadCheck.setChecked(false);
    d.sStep.setValue(17);
    d.sDelay.setValue(3);
    ASSERT_TRUE(d.EffectList.select(42));
    ASSERT_FALSE(d.PicShow1.executions().empty());
    // An Execution holds file, effect, step, delay and threaded. The file is empty because the
    // sample picture is made in memory.
    EXPECT_EQ(d.PicShow1.executions().back(), (ui::PicShow::Execution{"", 42, 17, 3, false}));
    EXPECT_EQ(d.PicShow1.picture.bitmap(), SlideShowSamplePicture());
    ASSERT_TRUE(d.EffectList.clickCheck(7));
    EXPECT_EQ(d.PicShow1.executions().back().effect, 7) << "a click on the check box also previews";
}

// ---- starting ------------------------------------------------------------------------

TEST_F(SlideShow, StartIsRefusedOrDoesNothingWhereThereIsNothingToShow) {
    // Each case sets up one reason and says whether the dialog opens. A running sync or the splash
    // view stops the handler before the dialog. An empty album, or one holding only private
    // pictures, passes the dialog and then starts nothing.
    struct Case {
        const char* what;
        std::function<void(SlideShow&)> setUp;
        bool dialogOpens;
    };
    const Case cases[] = {
        {"Zumlink running", [](SlideShow&) { zlapi::SetSyncRunningForTesting(true); }, false},
        {"splash album", [](SlideShow& t) { t.frame->session.ViewMode = 2; }, false},
        {"empty album", [](SlideShow& t) { t.frame->session.store.PictureCount = 0; }, true},
        {"private pictures only",
         [](SlideShow& t) {
             t.frame->session.ShowRecord = 1;
             t.Open({Record("a", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(8, 8, 1)),
                     Record("b", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(8, 8, 2))});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPictures(2, View::Detail);
        // ShowRecord is reset every round because the private case leaves it at 1.
        frame->session.ShowRecord = 0;
        c.setUp(*this);
        answers.modalDialogs.clear();
        Start(Options());
        // The sync flag is cleared right after the start, so later cases see no sync running.
        zlapi::SetSyncRunningForTesting(false);
        EXPECT_EQ(answers.modalDialogs.size(), c.dialogOpens ? 1u : 0u);
        // If the dialog never opened, its queued answer is still waiting and would answer the next
        // dialog, so it is dropped.
        if (!c.dialogOpens) answers.modalAnswers.clear();
        EXPECT_FALSE(frame->session.SlideShowRunning);
        EXPECT_FALSE(frame->slideShowTimer.enabled());
        // ViewMode goes back to 0 so the splash case does not carry into the next round.
        frame->session.ViewMode = 0;
    }
}

TEST_F(SlideShow, AStartUnchecksTheRowsAndLocksRemovalWhileItRuns) {
    OpenPictures(3, View::Detail);
    TMainConvFrame& f = *frame;
    // Two check marks select rows 0 and 2, which makes SelectedCount 2 and enables the delete
    // item.
    ASSERT_TRUE(f.pictureList.toggleCheck(0));
    ASSERT_TRUE(f.pictureList.toggleCheck(2));
    ASSERT_EQ(f.session.SelectedCount, 2);
    ASSERT_TRUE(f.deletePictureItem.enabled);
    Start(Options());
    ASSERT_TRUE(f.session.SlideShowRunning);
    EXPECT_FALSE(f.pictureList.item(0)->checked());
    EXPECT_FALSE(f.pictureList.item(2)->checked());
    EXPECT_EQ(f.session.SelectedCount, 0) << "the selection the marks made goes with them";
    // The status text is the selection message with both counts set to 0 by WithCount.
    EXPECT_EQ(f.statusBar.panel(1).text, "Total seleted 0 file(s),total size: 0 bytes");
    // Two ticks run first, so the locks are seen to hold while the show moves on.
    Run(2);
    EXPECT_FALSE(f.deletePictureItem.enabled);
    EXPECT_FALSE(f.removeButton.enabled());
    EXPECT_FALSE(f.picturePopup.autoPopup) << "the pop-up does not open by itself during a show";
}

// ---- ticks -------------------------------------------------------------------------------

TEST_F(SlideShow, TicksMoveThroughTheViewInEachOrderAndEndOnTheStart) {
    struct Case {
        View view;
        int order;
        bool repeat;
        int from;
        int ticks;
        std::vector<std::string> shown;
        bool runningAfter;
    };
    // Six pictures, starting at position 3 (p4). Forward goes p5, p6, p1, p2, p3, then back to p4,
    // where the show ends without repeat. The seventh tick finds the timer off, so p4 stays.
    const std::vector<std::string> fwd = {"p5.jpg", "p6.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p4.jpg"};
    // With repeat, the seventh tick goes on to p5.
    const std::vector<std::string> fwdRepeat = {"p5.jpg", "p6.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"};
    // Reverse from position 0 (p1) wraps to the end: s < 1 gives n - 1 = 5, so p6 comes first and
    // p1 closes the round.
    const std::vector<std::string> rev = {"p6.jpg", "p5.jpg", "p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg", "p1.jpg"};
    for (View view : {View::Detail, View::Thumbnails}) {
        const Case cases[] = {
            {view, 0, false, 3, 7, fwd, false},
            {view, 0, true, 3, 7, fwdRepeat, true},
            {view, 1, false, 0, 7, rev, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(view)) + " order " + std::to_string(c.order) + (c.repeat ? " repeat" : ""));
            OpenPictures(6, view);
            Choose(view, c.from);
            Start(Options(false, c.order, c.repeat, 2));
            ASSERT_TRUE(frame->session.SlideShowRunning);
            EXPECT_EQ(frame->session.SlideShowStartIndex, c.from);
            EXPECT_EQ(Run(c.ticks, 2), c.shown);
            EXPECT_EQ(frame->session.SlideShowRunning, c.runningAfter);
            EXPECT_EQ(frame->slideShowTimer.enabled(), c.runningAfter);
            EXPECT_EQ(frame->picturePopup.autoPopup, !c.runningAfter);
            // The second character of "pN.jpg" is the digit N, which holds while N stays below 10.
            const int last = c.shown.back()[1] - '0';  // pN is (8 + N) x (6 + N)
            EXPECT_EQ(frame->statusBar.panel(0).text, SizeText(8 + last, 6 + last)) << "the picture on show";
            // Stopping after each case leaves the timer off, so the next case opens on a quiet
            // frame.
            frame->slideShow.StopSlideShow();
        }
    }
}

TEST_F(SlideShow, RandomNeverShowsOnePictureTwiceInARowAndStaysOnASingleOne) {
    // The thumbnails first: an album's temporary folder keeps the files of
    // an earlier load, which the thumbnail view would list.
    for (View view : {View::Thumbnails, View::Detail}) {
        SCOPED_TRACE(Name(view));
        // One picture (the menu item is off then, the handler is not): the
        // selection stays, and a show without repeat ends at once, as it came
        // back to its start.
        OpenPictures(1, view);
        // With one entry, NextPosition returns the position unchanged, so the same picture stays
        // on show and the selection stays at 0.
        Start(Options(false, 2, true, 1), true);
        EXPECT_EQ(Run(3), std::vector<std::string>(3, "p1.jpg"));
        EXPECT_EQ(Selected(view), 0);
        frame->slideShow.StopSlideShow();
        // Without repeat, the first tick lands on the start position again and ends the show. The
        // thumbnail view checks this at the end of the tick; the detail list checks it in the
        // unchanged-selection branch.
        Start(Options(false, 2, false, 1), true);
        Run(1);
        EXPECT_FALSE(frame->session.SlideShowRunning);

        // A fixed seed makes the sixty random positions the same on every run.
        random::SeedSystem(29);
        OpenPictures(3, view);
        Choose(view, 0);
        Start(Options(false, 2, true, 1));
        std::string previous = "p1.jpg";
        std::set<std::string> seen;
        for (const std::string& s : Run(60)) {
            // NextPosition draws again whenever the draw equals the current position, so two ticks
            // in a row never give the same picture.
            EXPECT_NE(s, previous);
            previous = s;
            seen.insert(s);
        }
        EXPECT_EQ(seen.size(), 3u) << "every picture comes up";
        frame->slideShow.StopSlideShow();
    }
}

TEST_F(SlideShow, AShowStartedWithNothingSelectedStartsOnTheFirstAndEnds) {
    for (View view : {View::Detail, View::Thumbnails}) {
        SCOPED_TRACE(Name(view));
        OpenPictures(3, view);
        if (view == View::Detail) {
            // With no selection, ChooseStartPicture selects the first entry before the start index
            // is recorded.
            frame->pictureList.setSelected(nullptr);
        } else {
            frame->thumbView.setSelectedIndex(-1);
        }
        // Transitions are on, so Shown reads the surface, where the first picture was executed at
        // the start.
        Start(Options(true, 0, false, 1));
        ASSERT_TRUE(frame->session.SlideShowRunning);
        EXPECT_EQ(frame->session.SlideShowStartIndex, 0);
        EXPECT_EQ(Shown(), "p1.jpg");
        // Three ticks go to positions 1 and 2, then back to 0, the start, which ends the show
        // without repeat.
        EXPECT_EQ(Run(3), (std::vector<std::string>{"p2.jpg", "p3.jpg", "p1.jpg"}));
        EXPECT_FALSE(frame->session.SlideShowRunning);
    }
}

TEST_F(SlideShow, APrivatePictureNotShownKeepsThePreviousOne) {
    for (int showRecord : {1, 2}) {
        for (bool transitions : {false, true}) {
            SCOPED_TRACE("ShowRecord " + std::to_string(showRecord) + (transitions ? " transitions" : " basic"));
            // The value under test is set only after opening, so both rounds have the same three
            // rows.
            frame->session.ShowRecord = 1;  // the private row is listed, marked
            OpenPictures(2, View::Detail, {Record("p3", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(20, 20, 3))});
            ASSERT_EQ(frame->pictureList.count(), 3);
            frame->session.ShowRecord = showRecord;
            Choose(View::Detail, 0);
            Start(Options(transitions, 0, false, 1));
            // The private p3 on the third row keeps p2 on show, because a hidden private picture
            // is not loaded while the selection still moves. The next tick wraps to p1, the start,
            // and ends the show.
            EXPECT_EQ(Run(3), (std::vector<std::string>{"p2.jpg", "p2.jpg", "p1.jpg"}));
            EXPECT_FALSE(frame->session.SlideShowRunning);
        }
    }
    // Shown while private pictures show.
    frame->session.ShowRecord = 0;
    OpenPictures(2, View::Detail, {Record("p3", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(20, 20, 3))});
    Choose(View::Detail, 0);
    Start(Options());
    // With ShowRecord 0, the private p3 is shown like any other picture.
    EXPECT_EQ(Run(3), (std::vector<std::string>{"p2.jpg", "p3.jpg", "p1.jpg"}));
}

TEST_F(SlideShow, GifsPlayOrEmptyThePlayerAndDamagedPicturesKeepThePreviousOne) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    // A two-frame, 12x7 GIF is made with the convert tool.
    const auto gif = ConvertedGif("-delay 50 -size 12x7 xc:red xc:blue");
    std::vector<std::uint8_t> damaged = TestJpeg(30, 20, 9);
    // Cutting the JPEG down to its first 40 bytes leaves a file that cannot be decoded.
    damaged.resize(40);
    for (bool transitions : {false, true}) {
        for (bool gifs : {true, false}) {
            SCOPED_TRACE(std::string(transitions ? "transitions" : "basic") + (gifs ? "" : ", GIFs off"));
            // The rows run p1, g, p2, bad, p3, and the show starts on p1, so each tick lands on
            // the next kind of file.
            OpenPictures(
                1, View::Detail,
                {Record("g", kTypeGif, kFlagNew, gif), Record("p2", kTypeJpeg, kFlagNew, TestJpeg(9, 9, 2)),
                 Record("bad", kTypeJpeg, kFlagNew, damaged), Record("p3", kTypeJpeg, kFlagNew, TestJpeg(9, 9, 3))});
            frame->session.SupportGIF = gifs;
            Choose(View::Detail, 0);
            answers.boxes.clear();
            Start(Options(transitions, 0, false, 1));
            TMainConvFrame& f = *frame;
            app->advance(1000);
            EXPECT_TRUE(f.gifPlayer.visible());
            // With GIFs off, the player is shown but emptied, so it neither plays nor holds
            // frames.
            EXPECT_EQ(f.gifPlayer.playing(), gifs);
            EXPECT_EQ(f.gifPlayer.frameCount(), gifs ? 2 : 0);
            // A basic show clears the still preview for the GIF; transitions hide the surface
            // instead.
            EXPECT_FALSE(transitions ? f.slideSurface.visible() : !f.stillPreview.empty())
                << "the still surface makes way";
            if (gifs) {
                EXPECT_EQ(f.statusBar.panel(0).text, SizeText(12, 7));
            }
            app->advance(1000);
            EXPECT_FALSE(f.gifPlayer.visible());
            EXPECT_EQ(Shown(), "p2.jpg");
            // The third tick reaches "bad": LoadSlide catches the read error and leaves the
            // previous picture on show.
            app->advance(1000);
            EXPECT_EQ(Shown(), "p2.jpg") << "a damaged picture keeps the previous one";
            EXPECT_EQ(f.statusBar.panel(0).text, kSizeFailed);
            EXPECT_TRUE(f.session.SlideShowRunning) << "and the show goes on";
            app->advance(1000);
            EXPECT_EQ(Shown(), "p3.jpg");
            EXPECT_TRUE(answers.boxes.empty()) << "no box interrupts a show";
            f.slideShow.StopSlideShow();
        }
    }
}

// ---- transitions ---------------------------------------------------------------------

TEST_F(SlideShow, TransitionsUseTheChosenEffectsInTurnAfterTheFirstPicture) {
    struct Case {
        std::vector<int> chosen;
        std::vector<int> effects;  // of the first picture and the next five
    };
    // The first picture keeps style 0, set just before the start. Each later picture takes
    // NextEffect, the first checked effect after the current one, counting 1..150 round. For
    // {0,1,150} this goes 0, 1, 150, then wraps back to 1; effect 0 never comes back.
    const Case cases[] = {
        {{3, 7}, {0, 3, 7, 3, 7, 3}},
        {{150}, {0, 150, 150, 150, 150, 150}},
        {{0, 1, 150}, {0, 1, 150, 1, 150, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chosen));
        OpenPictures(4, View::Thumbnails);
        Choose(View::Thumbnails, 0);
        // Style 0 and an empty record make the start's execution the first entry seen.
        frame->slideSurface.setStyle(0);
        frame->slideSurface.clearExecutionsForTesting();
        Start(Options(true, 0, true, 1, c.chosen));
        // Five ticks add five executions to the start's one, six effects in all.
        Run(5);
        std::vector<int> effects;
        for (const auto& e : frame->slideSurface.executions()) effects.push_back(e.effect);
        EXPECT_EQ(effects, c.effects);
        frame->slideShow.StopSlideShow();
    }
}

TEST_F(SlideShow, EachFrameIsThePictureCentredOnTheClearedSurfaceWithTheTimerOffMeanwhile) {
    // Pictures smaller and larger than the surface.
    std::vector<std::vector<std::uint8_t>> jpegs = {TestJpeg(30, 20, 1), TestJpeg(400, 300, 2), TestJpeg(31, 21, 3)};
    Open({Record("a", kTypeJpeg, kFlagNew, jpegs[0]), Record("b", kTypeJpeg, kFlagNew, jpegs[1]),
          Record("c", kTypeJpeg, kFlagNew, jpegs[2])});
    TMainConvFrame& f = *frame;
    std::vector<bool> timerDuringExecute;
    // The start's own execution happens before the timer is enabled. Later executions fall inside
    // ShowNextSlide, which turns the timer off first, so all three read false.
    f.slideSurface.onStart = [&] { timerDuringExecute.push_back(f.slideShowTimer.enabled()); };
    answers.modalAnswers.push_back([](ui::Form& form) {
        auto& d = dynamic_cast<TfSlideShow&>(form);
        d.FlatRadioButton5.click();
        d.ThreadCheck.setChecked(false);
        d.sStep.setValue(9);
        d.sDelay.setValue(2);
        d.ShowPause.setValue(1);
        d.bStart.click();
        return d.modalResult;
    });
    ASSERT_TRUE(f.slideShowItem.click());
    const int W = f.slideSurface.width(), H = f.slideSurface.height();
    ASSERT_GT(W, 0);
    ASSERT_GT(H, 0);
    // Tick 0 checks the picture executed at the start; ticks 1 and 2 each advance one one-second
    // pause.
    for (int tick = 0; tick < 3; ++tick) {
        if (tick > 0) app->advance(1000);
        const std::string file = f.slideSurface.executions().back().file;
        const graphics::Bitmap pic = graphics::LoadPicture(file);
        graphics::Bitmap expected(W, H);
        // The expected frame centres the picture. The offsets (W - w)/2 and (H - h)/2 turn
        // negative when the 400x300 picture is larger than the surface, and the bounds check skips
        // pixels off either edge.
        const int x0 = (W - pic.width()) / 2, y0 = (H - pic.height()) / 2;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int px = x - x0, py = y - y0;
                if (px < 0 || py < 0 || px >= pic.width() || py >= pic.height()) continue;
                // Each pixel is three bytes, hence 3 * px and 3 * x in the row copy.
                std::copy_n(pic.row(py) + 3 * px, 3, expected.row(y) + 3 * x);
            }
        EXPECT_EQ(f.slideSurface.frame(), expected) << file;
        EXPECT_EQ(f.statusBar.panel(0).text, SizeText(pic.width(), pic.height()));
        const auto& e = f.slideSurface.executions().back();
        EXPECT_EQ((std::vector<int>{e.step, e.delay, e.threaded}), (std::vector<int>{9, 2, 0}));
    }
    EXPECT_EQ(timerDuringExecute, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(f.slideShowTimer.enabled()) << "on again after each picture";
    EXPECT_TRUE(f.slideSurface.visible());
    EXPECT_FALSE(f.stillPreview.visible());
}

// ---- stopping --------------------------------------------------------------------------

TEST_F(SlideShow, OpeningTheOptionsStopsAShowAndCancelDoesNotRestartIt) {
    OpenPictures(3, View::Detail);
    Start(Options(true, 0, true, 1));
    Run(1);
    const std::string shown = Shown();
    // Cancel is enough: the handler ends the show before the dialog opens, whatever the answer.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    ASSERT_TRUE(frame->slideShowItem.click());
    EXPECT_FALSE(frame->session.SlideShowRunning);
    EXPECT_FALSE(frame->slideShowTimer.enabled());
    EXPECT_TRUE(frame->picturePopup.autoPopup);
    EXPECT_EQ(Shown(), shown) << "the preview is left as it is";
    // Three more seconds pass with the timer off, so the preview does not move.
    Run(3);
    EXPECT_EQ(Shown(), shown);
}

TEST_F(SlideShow, StopPutsTheSelectedPictureBackIntoThePlainPreview) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    OpenPictures(2, View::Detail, {Record("g", kTypeGif, kFlagNew, ConvertedGif("-size 5x4 xc:navy"))});
    TMainConvFrame& f = *frame;
    Start(Options(true, 0, true, 1));
    Run(1);
    // After one tick p2 is selected. Stopping hides the surface and puts p2, which is 10x8 as
    // picture 2, into the plain still preview.
    f.slideShow.StopSlideShow();
    EXPECT_FALSE(f.slideSurface.visible());
    EXPECT_TRUE(f.stillPreview.visible());
    EXPECT_EQ(text::FileNamePart(f.stillPreview.pictureFile()), "p2.jpg");
    EXPECT_EQ(f.statusBar.panel(0).text, SizeText(10, 8));
    EXPECT_FALSE(f.session.SlideShowRunning);
    EXPECT_TRUE(f.picturePopup.autoPopup);
    // On a GIF: the player with its first frame's size; one it cannot read
    // gives the error.
    Start(Options(false, 0, true, 1));
    // One tick from the selected p2 reaches the GIF on the third row.
    Run(1);
    ASSERT_EQ(f.session.store.SelectedFile, Temp("g.gif"));
    f.slideShow.StopSlideShow();
    EXPECT_TRUE(f.gifPlayer.visible());
    EXPECT_FALSE(f.stillPreview.visible());
    EXPECT_EQ(f.statusBar.panel(0).text, SizeText(5, 4));
    Start(Options(false, 0, true, 1));
    // Three ticks from the GIF go round the three rows and back to it.
    Run(3);
    ASSERT_EQ(f.session.store.SelectedFile, Temp("g.gif"));
    // The file is overwritten with a header that cannot be decoded, so the reload on stop fails
    // and shows the box.
    WriteAll(f.session.store.SelectedFile, std::string("GIF89a broken"));
    answers.boxes.clear();
    f.slideShow.StopSlideShow();
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Unsupported Gif format !"});
    EXPECT_TRUE(f.gifPlayer.empty());
    // Nothing runs: nothing changes.
    answers.boxes.clear();
    // A second stop finds no show running and the timer off, so it returns before reloading
    // anything.
    f.slideShow.StopSlideShow();
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(SlideShow, PictureCommandsStopARunningShow) {
    // A scratch folder holds the picture that the "adding" case picks through the queued file
    // answer.
    orvo::testing::ScratchDir d;
    WriteAll(d / "new.jpg", TestJpeg(12, 12, 4));
    struct Case {
        const char* what;
        std::function<void(SlideShow&)> command;
    };
    const Case cases[] = {
        {"the user editor",
         [](SlideShow& t) {
             t.answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
             ASSERT_TRUE(t.frame->userItem.click());
         }},
        {"adding",
         [&d](SlideShow& t) {
             t.answers.fileAnswers.push_back({text::Utf8ToAnsi((d / "new.jpg").string())});
             ASSERT_TRUE(t.frame->addPictureItem.click());
         }},
        {"a click in the detail list", [](SlideShow& t) { ASSERT_TRUE(t.frame->pictureList.select(2)); }},
        {"the editor",
         [](SlideShow& t) {
             t.answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
             ASSERT_TRUE(t.frame->editPictureItem.click());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPictures(3, View::Detail);
        Start(Options(true, 0, true, 1));
        Run(1);
        ASSERT_TRUE(frame->session.SlideShowRunning);
        // Each command must leave the show stopped: flag cleared, timer off and surface hidden.
        c.command(*this);
        EXPECT_FALSE(frame->session.SlideShowRunning);
        EXPECT_FALSE(frame->slideShowTimer.enabled());
        EXPECT_FALSE(frame->slideSurface.visible());
        Run(2);
        EXPECT_FALSE(frame->slideSurface.visible()) << "no tick comes after";
    }
}

// ---- the real program ---------------------------------------------------------------------

// The Image lines of each dump in the program's output.
std::vector<std::string> DumpLines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Each match runs from the prefix to the next newline. When no newline follows, npos makes
    // substr take the rest, and the next find from npos ends the loop.
    while ((at = out.find(prefix, at)) != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST(PictorinProgram, ShowsAnAlbumAsASlideShowOnProgramTime) {
    std::string out;
    // A plain run with --dump alone must exit with 0 before the album is written into the user
    // store folder.
    ASSERT_EQ(orvo::testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out), 0) << out;
    const std::string albumPath = userstore::RootFolder() + "/OrvoUser/Album/Trip.dat";
    WriteAll(albumPath, fixture::AlbumBytes("Trip", {Record("A", kTypeJpeg, kFlagNew, TestJpeg(40, 30, 1)),
                                                     Record("B", kTypeJpeg, kFlagNew, TestJpeg(41, 31, 2)),
                                                     Record("C", kTypeJpeg, kFlagNew, TestJpeg(42, 32, 3))}));
    // The show is started from the real menu with repeat off and a pause of 2 seconds, so each
    // 2000 ms wait steps once.
    const std::string show = std::string("'") + PICTORIN_EXE +
                             "' --select ListView2=Trip.dat --click 'Setup/Slide Show Options...' --fill CheckRepeat=0"
                             " --fill ShowPause=2";
    const std::string dumps =
        " --answer Start --dump --wait 2000 --dump --wait 2000 --dump --wait 2000 --dump"
        " --wait 4000 --dump 2>&1";
    out.clear();
    ASSERT_EQ(orvo::testing::RunCommand(show + dumps, &out), 0) << out;
    // Basic style: A at the start, then B and C, then A again, which ends the show. The last 4000
    // ms wait changes nothing, and no PicShow line appears.
    EXPECT_EQ(DumpLines(out, "Image Image2 "),
              (std::vector<std::string>{"Image Image2 picture=\"A.jpg\" 40x30", "Image Image2 picture=\"B.jpg\" 41x31",
                                        "Image Image2 picture=\"C.jpg\" 42x32", "Image Image2 picture=\"A.jpg\" 40x30",
                                        "Image Image2 picture=\"A.jpg\" 40x30"}))
        << out;
    EXPECT_EQ(DumpLines(out, "PicShow Image1 ").size(), 0u) << out;

    out.clear();
    ASSERT_EQ(orvo::testing::RunCommand(show + " --fill FlatRadioButton5=1" + dumps, &out), 0) << out;
    // With transitions and every entry checked, the start shows effect 0, and each later picture
    // takes the next effect: 1, 2, then 3.
    EXPECT_EQ(DumpLines(out, "PicShow Image1 "),
              (std::vector<std::string>{
                  "PicShow Image1 picture=\"A.jpg\" 40x30 effect=0", "PicShow Image1 picture=\"B.jpg\" 41x31 effect=1",
                  "PicShow Image1 picture=\"C.jpg\" 42x32 effect=2", "PicShow Image1 picture=\"A.jpg\" 40x30 effect=3",
                  "PicShow Image1 picture=\"A.jpg\" 40x30 effect=3"}))
        << out;
    EXPECT_EQ(DumpLines(out, "Image Image2 ").size(), 0u) << out;
}

}  // namespace
}  // namespace orvo::album
