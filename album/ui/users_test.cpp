/*
 * Runs the user list and the password form in process: the ScriptedAnswerer declared in each test
 * answers modal forms from modalAnswers in order and records each message box, so a test scripts
 * its answers before calling LoadUserList, AskUserPassword or the main frame's user combo.
 */
#include "album/model/users.h"

#include <gtest/gtest.h>

#include "album/ui/main_frame.h"
#include "album/ui/password_dialog.h"
#include "album/ui/user_name_dialog.h"
#include "album/ui/users_test_support.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

using users_test::AddUser;
using users_test::Password;

TEST(Users, EmptyStoreAsksForTheFirstUser) {
    install::Ensure();
    // Deleting the user with id 1 empties the store, so LoadUserList calls AskFirstUserName, whose
    // New User form the answer fills with Carol.
    ASSERT_EQ(userstore::DeleteUser(1), 0);
    ui::ScriptedAnswerer answers;
    answers.modalAnswers.push_back([](ui::Form& f) {
        auto& form = dynamic_cast<TfCreateNew&>(f);
        EXPECT_EQ(form.caption, "New User");
        form.Edit1.setText("Carol");
        return ui::Result::Ok;
    });
    std::vector<std::string> names, passwords;
    ASSERT_TRUE(LoadUserList(&names, &passwords, AskFirstUserName));
    EXPECT_EQ(names, std::vector<std::string>{"Carol"});
    // A refused name shows the store's text.
    userstore::User carol;
    ASSERT_EQ(userstore::FindUserByName("Carol", carol), 0);
    // With the store empty again, a name of blanks is refused by the store, LoadUserList returns
    // false, and the store's text is the one box shown.
    ASSERT_EQ(userstore::DeleteUser(carol.id), 0);
    answers.modalAnswers.push_back([](ui::Form& f) {
        dynamic_cast<TfCreateNew&>(f).Edit1.setText("   ");
        return ui::Result::Ok;
    });
    EXPECT_FALSE(LoadUserList(&names, &passwords, AskFirstUserName));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "The specified user name is invalid.");
}

TEST(Passwords, AskRepeatsUntilRightOrCancelled) {
    install::Ensure();
    AddUser("Alice", "secret");
    ui::ScriptedAnswerer answers;
    // Consumed in order: nope fails and shows the retry box, then Secret matches the stored
    // secret, so case is not compared; nullptr answers Cancel.
    answers.modalAnswers = {Password("nope"), Password("Secret")};
    EXPECT_TRUE(AskUserPassword("Alice"));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Invaild password,Enter again!");
    answers.modalAnswers = {Password(nullptr)};
    EXPECT_FALSE(AskUserPassword("Alice"));
}

TEST(Passwords, RefusedPasswordKeepsTheShownUser) {
    install::Ensure();
    AddUser("Alice", "secret");
    ui::ScriptedAnswerer answers;
    ui::Application app;
    auto* frame = app.createForm<TMainConvFrame>(app);
    ASSERT_NE(frame, nullptr);
    frame->showForm();
    ASSERT_EQ(frame->userCombo.itemIndex(), 0);
    // On Cancel, select still returns true, but the combo goes back to index 0 and
    // PreviousUserIndex stays 0.
    answers.modalAnswers = {Password(nullptr)};
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    EXPECT_EQ(frame->userCombo.itemIndex(), 0) << "Cancel puts the combo back";
    EXPECT_EQ(frame->session.PreviousUserIndex, 0);
    answers.modalAnswers = {Password("secret")};
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    EXPECT_EQ(frame->session.PreviousUserIndex, 1);
    EXPECT_EQ(frame->session.WorkFolder, userstore::RootFolder() + "/Alice/Album/");
}

}  // namespace
}  // namespace orvo::album
