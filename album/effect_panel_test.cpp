// The progress panel: where it lies, how its users are counted, and that
// pending messages run inside the progress call before the bar moves.
#include "album/effect_panel.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/dump.h"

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
    EXPECT_EQ(ui::DumpText(form), "Form TFResize \"Resize\"\n"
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

}  // namespace
}  // namespace orvo::album
