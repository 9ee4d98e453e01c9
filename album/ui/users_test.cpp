#include "album/model/users.h"

#include <gtest/gtest.h>

#include "album/model/passwords.h"
#include "album/model/settings_file.h"
#include "album/ui/main_frame.h"
#include "album/ui/users_test_support.h"
#include "platform/suite/install/install.h"
#include "platform/suite/pwcheck/pwcheck.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/ui/answerer.h"

namespace orvo::album {
namespace {

using users_test::AddUser;
using users_test::Password;

TEST(Users, ListHoldsNamesAndStoredPasswordsInStoreOrder) {
    install::Ensure();
    AddUser("Alice", "secret");
    AddUser("Bob");
    std::vector<std::string> names, passwords;
    ASSERT_TRUE(LoadUserList(&names, &passwords));
    EXPECT_EQ(names, (std::vector<std::string>{"Orvo User", "Alice", "Bob"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"", "secret", ""}));
    EXPECT_FALSE(LoadUserList(&names, nullptr));
    EXPECT_EQ(GetUserDirectoryName("alice"), "Alice");
    EXPECT_EQ(GetUserDirectoryName("nobody"), "");
    userstore::FailNextCallForTesting(userstore::kCannotAccess);
    EXPECT_FALSE(LoadUserList(&names, &passwords)) << "a failing store gives no list";

    // The calls are the count, then per user its entry and its password: the
    // second user's password read fails. The list stops there, but every
    // name keeps a password entry at its index.
    userstore::FailNextCallForTesting(userstore::kCannotAccess, 4);
    ASSERT_TRUE(LoadUserList(&names, &passwords));
    EXPECT_EQ(names, (std::vector<std::string>{"Orvo User", "Alice"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"", ""}));
}

TEST(Users, EmptyStoreAsksForTheFirstUser) {
    install::Ensure();
    ASSERT_EQ(userstore::DeleteUser(1), 0);
    ui::ScriptedAnswerer answers;
    answers.modalAnswers.push_back([](ui::Form& f) {
        auto& form = dynamic_cast<TfCreateNew&>(f);
        EXPECT_EQ(form.caption, "New User");
        form.Edit1.setText("Carol");
        return ui::Result::Ok;
    });
    std::vector<std::string> names, passwords;
    ASSERT_TRUE(LoadUserList(&names, &passwords));
    EXPECT_EQ(names, std::vector<std::string>{"Carol"});
    // A refused name shows the store's text.
    userstore::User carol;
    ASSERT_EQ(userstore::FindUserByName("Carol", carol), 0);
    ASSERT_EQ(userstore::DeleteUser(carol.id), 0);
    answers.modalAnswers.push_back([](ui::Form& f) {
        dynamic_cast<TfCreateNew&>(f).Edit1.setText("   ");
        return ui::Result::Ok;
    });
    EXPECT_FALSE(LoadUserList(&names, &passwords));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "The specified user name is invalid.");
}

TEST(Users, StoreErrorTexts) {
    EXPECT_EQ(UserStoreErrorText(-500), "No users data store was found.");
    EXPECT_EQ(UserStoreErrorText(-523), "The specified user already exists. ");
    EXPECT_EQ(UserStoreErrorText(-521), "A value for the Core\\Path configuration entry does not exist.");
    EXPECT_EQ(UserStoreErrorText(-1), "Unknow Error");
}

TEST(Passwords, CheckFollowsStoredTextFallbackAndLowerCase) {
    install::Ensure();
    AddUser("Alice", "secret");
    AddUser("Marked", std::string(kFallbackMarker, 8));
    struct Case {
        const char* user;
        const char* typed;
        const char* fallback;  // nullptr: none set
        bool ok;
    } cases[] = {
        {"Orvo User", "", nullptr, true}, {"Orvo User", "x", nullptr, false}, {"Alice", "secret", nullptr, true},
        {"Alice", "SeCrEt", nullptr, true}, {"Alice", "", nullptr, false},   {"Alice", "wrong", nullptr, false},
        {"Marked", "open", "open", true},   {"Marked", "open", nullptr, false}, {"Marked", "OPEN", "open", false},
        {"Nobody", "", nullptr, false},
    };
    for (const Case& c : cases) {
        TSettingsFile s(kSettingsKey);
        s.WriteString("FallbackPassword", c.fallback ? c.fallback : "");
        EXPECT_EQ(CheckUserPassword(c.user, c.typed), c.ok) << c.user << " / " << c.typed;
    }
}

TEST(Passwords, AskRepeatsUntilRightOrCancelled) {
    install::Ensure();
    AddUser("Alice", "secret");
    ui::ScriptedAnswerer answers;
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
    ASSERT_EQ(frame->UserList.itemIndex(), 0);
    answers.modalAnswers = {Password(nullptr)};
    ASSERT_TRUE(frame->UserList.select("Alice"));
    EXPECT_EQ(frame->UserList.itemIndex(), 0) << "Cancel puts the combo back";
    EXPECT_EQ(frame->PreviousUserIndex, 0);
    answers.modalAnswers = {Password("secret")};
    ASSERT_TRUE(frame->UserList.select("Alice"));
    EXPECT_EQ(frame->PreviousUserIndex, 1);
    EXPECT_EQ(frame->WorkFolder, userstore::RootFolder() + "/Alice/Album/");
}

}  // namespace
}  // namespace orvo::album
