// The album's boxes reach the toolkit's answerer: caption, icon, buttons and
// the answer. Every test of this program runs with them installed, as the
// program does.
#include "album/ui/toolkit_boxes.h"

#include <gtest/gtest.h>

#include "album/model/messages.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::album {
namespace {

// Installs the toolkit boxes once before any test in the binary runs, matching the program's
// start-up order.
class ToolkitBoxesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ShowBoxesThroughToolkit(); }
};

// Registering during static initialization hands the environment to gtest, which owns it; the
// pointer is never read.
[[maybe_unused]] ::testing::Environment* const toolkitBoxesEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolkitBoxesEnvironment);

TEST(ToolkitBoxes, CaptionIconButtonsAndAnswerReachTheAnswerer) {
    // Boxes shown while this answerer exists are recorded in answers.boxes and answered from
    // boxAnswers.
    ui::ScriptedAnswerer answers;
    ui::SetApplicationTitle("Vistello");
    // Passes no caption, so the handler substitutes the application title set just above.
    TitledBox("E0004::Access is denied.", BoxIcon::Information);
    ErrorBox("bad");
    WarningBox("careful");
    InfoBox("note");
    // Answers are consumed in order: No for the first question, Yes for the second, leaving the
    // script empty for the third.
    answers.boxAnswers = {ui::Result::No, ui::Result::Yes};
    EXPECT_FALSE(AskYesNo("first?"));
    EXPECT_TRUE(AskYesNo("second?"));
    EXPECT_TRUE(AskYesNo("third?")) << "an empty script answers Yes";
    struct Want {
        const char* text;
        const char* caption;
        ui::Icon icon;
        ui::Buttons buttons;
    } want[] = {{"E0004::Access is denied.", "Vistello", ui::Icon::Information, ui::Buttons::Ok},
                {"bad", "Error", ui::Icon::Error, ui::Buttons::Ok},
                {"careful", "Warning", ui::Icon::Warning, ui::Buttons::Ok},
                {"note", "Information", ui::Icon::Information, ui::Buttons::Ok},
                {"first?", "Confirm", ui::Icon::Confirmation, ui::Buttons::YesNo},
                {"second?", "Confirm", ui::Icon::Confirmation, ui::Buttons::YesNo},
                {"third?", "Confirm", ui::Icon::Confirmation, ui::Buttons::YesNo}};
    // All seven boxes, the four Ok boxes included, must be recorded in the order they were shown.
    ASSERT_EQ(answers.boxes.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(answers.boxes[i].text, want[i].text);
        EXPECT_EQ(answers.boxes[i].caption, want[i].caption) << want[i].text;
        EXPECT_EQ(answers.boxes[i].icon, want[i].icon) << want[i].text;
        EXPECT_EQ(answers.boxes[i].buttons, want[i].buttons) << want[i].text;
    }
}

}  // namespace
}  // namespace orvo::album
