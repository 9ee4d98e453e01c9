// The progress panel: where it lies, how its users are counted, and that
// pending messages run inside the progress call before the bar moves; and
// the run of the resize and rotate dialogs' OK around it.
#include "album/ui/effect_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "album/ui/resize_dialog.h"
#include "album/ui/rotate_dialog.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::album {
namespace {

TEST(ProgressPanel, CentredOnTheFormWithTheBarNearItsBottomEdge) {
    ui::Application app;
    ui::Form form("TFResize");
    form.caption = "Resize";
    form.setBounds(0, 0, 401, 300);
    ui::Panel* panel = ShowProgressPanel(form, 200, 50);
    ASSERT_NE(panel, nullptr);
    panel->caption = "Resampling...";
    EXPECT_EQ(panel->parent(), &form);
    EXPECT_EQ(panel->bounds(), (ui::Bounds{100, 125, 200, 50}));
    ASSERT_NE(ProgressPanelBar(), nullptr);
    EXPECT_EQ(ProgressPanelBar()->bounds(), (ui::Bounds{5, 36, 190, 10}));
    EffectProgress(0, 100, 40);
    EXPECT_EQ(ui::DumpText(form),
              "Form TFResize \"Resize\"\n"
              "  Panel ProgressPanel \"Resampling...\" 200x50\n"
              "    ProgressBar ProgressBar position=40 range=0..100\n");
    HideProgressPanel();
    EXPECT_EQ(ProgressPanel(), nullptr);
    EXPECT_TRUE(form.children().empty());
    EXPECT_EQ(ui::DumpText(form), "Form TFResize \"Resize\"\n");
}

TEST(ProgressPanel, UsersAreCountedAndTheLastOneRemovesIt) {
    ui::Application app;
    ui::Form form("F");
    form.setBounds(0, 0, 300, 200);
    ui::Panel* first = ShowProgressPanel(form, 100, 40);
    EXPECT_EQ(ShowProgressPanel(form, 150, 60), first);
    EXPECT_EQ(ProgressPanelUsers(), 2);
    HideProgressPanel();
    EXPECT_EQ(ProgressPanel(), first);
    HideProgressPanel();
    EXPECT_EQ(ProgressPanel(), nullptr);
    EXPECT_EQ(ProgressPanelUsers(), 0);
    HideProgressPanel();  // one too many does nothing
    EXPECT_EQ(ProgressPanelUsers(), 0);
    EffectProgress(0, 100, 5);  // without a panel only messages run
}

TEST(ProgressPanel, PostedMessageRunsInsideTheProgressCallBeforeTheBarMoves) {
    ui::Application app;
    ui::Form form("F");
    form.setBounds(0, 0, 300, 200);
    ShowProgressPanel(form, 100, 40);
    EffectProgress(0, 100, 10);
    std::vector<int> seen;
    form.messageHandlers[ui::WM_USER + 7] = [&](ui::Message&) { seen.push_back(ProgressPanelBar()->position()); };
    ui::Message m;
    m.msg = ui::WM_USER + 7;
    m.target = &form;
    app.postMessage(m);
    EffectProgress(0, 200, 90);
    EXPECT_EQ(seen, std::vector<int>{10});
    EXPECT_EQ(ProgressPanelBar()->position(), 90);
    EXPECT_EQ(ProgressPanelBar()->max(), 200);
    EXPECT_EQ(app.pendingMessages(), 0u);
    HideProgressPanel();
}

// The two dialogs whose OK runs a long routine behind the panel, ready to
// run on a small picture.
struct EffectDialog {
    const char* caption;
    std::function<std::unique_ptr<ui::Form>()> make;
};

const EffectDialog kDialogs[] = {
    {"Resampling...",
     [] {
         auto f = std::make_unique<TResizeForm>();
         f->create();
         f->SourceBitmap = graphics::testutil::CameraLike(60, 40);
         f->CheckBox1.setChecked(true);
         return std::unique_ptr<ui::Form>(std::move(f));
     }},
    {"Rotating...",
     [] {
         auto f = std::make_unique<TRotCtrlForm>();
         f->create();
         f->SourceBitmap = graphics::testutil::CameraLike(60, 40);
         return std::unique_ptr<ui::Form>(std::move(f));
     }},
};

ui::Button& Ok(ui::Form& f) { return *static_cast<ui::Button*>(f.findComponent("BitBtn1")); }
ui::Button& Cancel(ui::Form& f) { return *static_cast<ui::Button*>(f.findComponent("BitBtn2")); }

// Queues `action` as a message; the routine's progress calls run it.
void Post(ui::Application& app, std::function<void()> action) {
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.action = std::move(action);
    app.postMessage(std::move(m));
}

void ExpectRunOver(ui::Application& app, ui::Form& f) {
    EXPECT_EQ(app.cursor, ui::Cursor::Default);
    EXPECT_EQ(ProgressPanel(), nullptr);
    EXPECT_EQ(ProgressPanelUsers(), 0);
    EXPECT_TRUE(Ok(f).enabled());
    EXPECT_TRUE(Cancel(f).enabled());
}

// While the routine runs: the hourglass, the panel with its caption, and
// both buttons disabled, so an OK click let through by the progress call is
// refused; the dialog then ends with OK.
TEST(EffectRun, ASecondOkDuringTheRunIsRefused) {
    for (const EffectDialog& d : kDialogs) {
        SCOPED_TRACE(d.caption);
        ui::Application app;
        ui::ScriptedAnswerer answers;
        auto f = d.make();
        bool secondOk = true, ran = false;
        Post(app, [&] {
            ran = true;
            ASSERT_NE(ProgressPanel(), nullptr);
            EXPECT_EQ(ProgressPanel()->caption, d.caption);
            EXPECT_EQ(app.cursor, ui::Cursor::HourGlass);
            EXPECT_FALSE(Cancel(*f).enabled());
            secondOk = Ok(*f).click();
        });
        answers.modalAnswers.push_back([&](ui::Form&) {
            Ok(*f).click();
            return ui::Result::None;
        });
        EXPECT_EQ(f->showModal(), ui::Result::Ok);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(secondOk);
        ExpectRunOver(app, *f);
        f->destroy();
    }
}

// A Cancel arriving during the run, as the album's Zumlink notice gives it
// (the Cancel button is disabled, so it sets the result), wins after it.
TEST(EffectRun, ACancelArrivingDuringTheRunWins) {
    for (const EffectDialog& d : kDialogs) {
        SCOPED_TRACE(d.caption);
        ui::Application app;
        ui::ScriptedAnswerer answers;
        auto f = d.make();
        Post(app, [&] {
            if (!Cancel(*f).click()) f->modalResult = ui::Result::Cancel;
        });
        answers.modalAnswers.push_back([&](ui::Form&) {
            Ok(*f).click();
            return ui::Result::None;
        });
        EXPECT_EQ(f->showModal(), ui::Result::Cancel);
        ExpectRunOver(app, *f);
        f->destroy();
    }
}

// An error out of the routine (here from a message its progress call ran)
// passes on; the cursor, the panel and the buttons come back, and the
// dialog does not end with OK.
TEST(EffectRun, ARaisingRoutineRestoresTheCursorPanelAndButtons) {
    struct Raised {};
    for (const EffectDialog& d : kDialogs) {
        SCOPED_TRACE(d.caption);
        ui::Application app;
        ui::ScriptedAnswerer answers;
        auto f = d.make();
        Post(app, [] { throw Raised{}; });
        answers.modalAnswers.push_back([&](ui::Form&) {
            EXPECT_THROW(Ok(*f).click(), Raised);
            EXPECT_EQ(f->modalResult, ui::Result::None);
            ExpectRunOver(app, *f);
            return ui::Result::Cancel;
        });
        EXPECT_EQ(f->showModal(), ui::Result::Cancel);
        f->destroy();
    }
}

}  // namespace
}  // namespace orvo::album
