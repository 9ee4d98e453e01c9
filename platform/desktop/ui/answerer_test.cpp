// The scripted answerer: answers from its queues in order, falls back to the
// default answer, and records everything shown.
#include <gtest/gtest.h>

#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/form.h"

namespace orvo::ui {
namespace {

// Two queued answers serve the first two boxes; the six boxes after them get the first button of
// their set, giving 8 recorded boxes.
TEST(ScriptedAnswerer, AnswersInOrderThenTakesTheFirstButtonAndRecordsEveryBox) {
    ScriptedAnswerer answers;
    answers.boxAnswers = {Result::No, Result::Cancel};
    EXPECT_EQ(ShowMessage("Delete?", "Album", Icon::Confirmation, Buttons::YesNo), Result::No);
    EXPECT_EQ(ShowMessage("Retry?", "Album", Icon::Warning, Buttons::RetryCancel), Result::Cancel);
    struct Case {
        Buttons buttons;
        Result first;
    };
    for (const Case& c : {Case{Buttons::Ok, Result::Ok}, Case{Buttons::OkCancel, Result::Ok},
                          Case{Buttons::YesNo, Result::Yes}, Case{Buttons::YesNoCancel, Result::Yes},
                          Case{Buttons::RetryCancel, Result::Retry}, Case{Buttons::AbortRetryIgnore, Result::Abort}}) {
        EXPECT_EQ(ShowMessage("x", "y", Icon::None, c.buttons), c.first);
    }
    // Boxes are recorded in the order shown, with text, caption, icon and buttons kept.
    ASSERT_EQ(answers.boxes.size(), 8u);
    EXPECT_EQ(answers.boxes[0].text, "Delete?");
    EXPECT_EQ(answers.boxes[0].caption, "Album");
    EXPECT_EQ(answers.boxes[0].icon, Icon::Confirmation);
    EXPECT_EQ(answers.boxes[0].buttons, Buttons::YesNo);
    EXPECT_EQ(answers.boxes[1].icon, Icon::Warning);
}

TEST(ScriptedAnswerer, FileAndModalAnswersComeFromTheirQueuesElseCancel) {
    ScriptedAnswerer answers;
    // Only one answer is queued, so the second dialog returns empty (cancelled), yet both requests
    // are recorded.
    answers.fileAnswers = {{"/p/a.jpg", "/p/b.jpg"}};
    FileDialogRequest req;
    req.title = "Add";
    req.multiSelect = true;
    EXPECT_EQ(CurrentAnswerer().openFiles(req), (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}));
    EXPECT_TRUE(CurrentAnswerer().openFiles(req).empty());
    ASSERT_EQ(answers.fileDialogs.size(), 2u);
    EXPECT_TRUE(answers.fileDialogs[0].multiSelect);

    Form dialog("TAlbumEdit");
    answers.modalAnswers.push_back([](Form& f) {
        f.caption = "seen";
        return Result::Ok;
    });
    // showModal goes through the answerer's runModal, so the queued function can set the caption
    // before the result comes back.
    EXPECT_EQ(dialog.showModal(), Result::Ok);
    EXPECT_EQ(dialog.caption, "seen");
    // With the modal queue empty the answer is Cancel, and both runs are still recorded by name.
    EXPECT_EQ(dialog.showModal(), Result::Cancel);
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"TAlbumEdit", "TAlbumEdit"}));
}

TEST(ScriptedAnswerer, LeavingRestoresTheDefaultAnswerer) {
    {
        // The constructor installs the scripted answerer and its destructor installs the default
        // again.
        ScriptedAnswerer answers;
        EXPECT_EQ(&CurrentAnswerer(), &answers);
        MessageBeep(0);
        MessageBeep(0x30);
        EXPECT_EQ(answers.beeps, (std::vector<unsigned>{0, 0x30}));
    }
    // Once the scope has ended, the beep reaches the default answerer, which records nothing.
    MessageBeep(0);  // the default answerer only ignores it
    // The default answers without recording: first button, cancelled dialogs.
    EXPECT_EQ(ShowMessage("q", "c", Icon::None, Buttons::YesNo), Result::Yes);
    EXPECT_TRUE(CurrentAnswerer().openFiles(FileDialogRequest{}).empty());
    Form f("F");
    EXPECT_EQ(f.showModal(), Result::Cancel);
}

}  // namespace
}  // namespace orvo::ui
