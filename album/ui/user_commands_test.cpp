// The main window's user commands: the user editor command, the security
// switch, and the password question of a user change (at start too).
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "album/model/passwords.h"
#include "album/model/users.h"
#include "album/ui/main_frame.h"
#include "album/ui/password_dialog.h"
#include "album/ui/user_editor.h"
#include "album/ui/user_name_dialog.h"
#include "album/ui/users_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/dump.h"
#include "platform/standins/install/install.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/pwcheck/pwcheck.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

using users_test::AddUser;
using users_test::Password;

namespace fs = std::filesystem;
using ui::Result;

// Fails the test at once when the store has no user of that name or refuses the deletion; the
// deletion goes by the id the lookup returned.
void DeleteUser(const std::string& name) {
    userstore::User u;
    ASSERT_EQ(userstore::FindUserByName(name, u), 0) << name;
    ASSERT_EQ(userstore::DeleteUser(u.id), 0);
}

// Gives the user a folder name the program must refuse, as a damaged store
// would hold it.
void BreakFolderOf(const std::string& name) {
    // Rewrites the store's own file in place, so the next lookup of that user reads the folder
    // field set below.
    std::string file = userstore::RootFolder() + "/.store";
    auto bytes = testing::ReadAll(file);
    std::string data(bytes.begin(), bytes.end()), out;
    std::size_t pos = 0;
    // Walks the file one newline-ended line at a time and copies every line to `out`, changed or
    // not.
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        std::string line = data.substr(pos, nl - pos);
        pos = nl + 1;
        auto f = root::SplitFields(line);
        // A user line has four fields with the escaped user name last; its first, second and
        // fourth fields are kept and ".." goes in the third, the folder, which NativeName then
        // turns into an empty name.
        if (f.size() == 4 && f[0] == "U" && f[3] == root::EscapeText(name)) line = "U " + f[1] + " .. " + f[3];
        out += line + "\n";
    }
    testing::WriteAll(file, out);
}

// A person in the user editor: `act` works the dialog, then OK (true) or
// Cancel.
std::function<Result(ui::Form&)> Editor(std::function<void(TFUser&)> act, bool ok) {
    // Used as a queued modal answer; the dynamic_cast makes the test fail loudly if the next modal
    // form is not the user editor.
    return [act, ok](ui::Form& f) {
        auto& editor = dynamic_cast<TFUser&>(f);
        if (act) act(editor);
        // Cancel is returned without clicking anything, so the editor's own OK path never runs.
        if (!ok) return Result::Cancel;
        // The answer is whatever modalResult the click left, so an editor that refuses to close
        // shows up here.
        EXPECT_TRUE(editor.Button1.click());
        return editor.modalResult;
    };
}

// Answers the new-user dialog that the editor opens from its add button, typing `name` and closing
// with OK.
std::function<Result(ui::Form&)> NewUserName(const char* name) {
    return [name](ui::Form& f) {
        dynamic_cast<TfCreateNew&>(f).Edit1.setText(name);
        return Result::Ok;
    };
}

class UserCommands : public ::testing::Test {
protected:
    // Each test starts from an installed store, which provides the default first user "Orvo User".
    void SetUp() override { install::Ensure(); }

    // Showing the frame runs the start-up user change, so password dialogs queued before this call
    // are answered during it.
    void CreateAndShow() {
        frame = app->createForm<TMainConvFrame>(*app);
        ASSERT_NE(frame, nullptr);
        frame->showForm();
    }
    std::vector<std::string> BoxTexts() const { return answers.boxTexts(); }
    std::string UserFolderOf(const std::string& folder) const {
        return text::JoinPath(userstore::RootFolder(), folder);
    }
    // The user whose albums are listed, by the folder the list was read from.
    std::string ListedWorkFolder() const { return frame->session.WorkFolder; }

    ui::ScriptedAnswerer answers;
    std::unique_ptr<ui::Application> app = std::make_unique<ui::Application>();
    TMainConvFrame* frame = nullptr;
};

TEST_F(UserCommands, EditorIsRefusedWhileSynchronisingAndStopsTheSlideShow) {
    CreateAndShow();
    zlapi::SetSyncRunningForTesting(true);
    frame->users.User1Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not execute this action for the Zumlink is running!"});
    EXPECT_TRUE(answers.modalDialogs.empty());

    zlapi::SetSyncRunningForTesting(false);
    frame->slideShowTimer.setEnabled(true);
    frame->session.SlideShowRunning = true;
    frame->session.SlideShowRepeat = true;
    frame->picturePopup.autoPopup = false;
    bool stoppedFirst = false;
    // This answer runs while the editor is open, so it checks that the slide show was already
    // stopped before RunUserEditor was called.
    answers.modalAnswers.push_back([&](ui::Form&) {
        stoppedFirst = !frame->slideShowTimer.enabled() && !frame->session.SlideShowRunning;
        return Result::Cancel;
    });
    frame->users.User1Click();
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TFUser"});
    EXPECT_TRUE(stoppedFirst) << "the show stops before the editor opens";
    EXPECT_FALSE(frame->session.SlideShowRepeat);
    EXPECT_TRUE(frame->picturePopup.autoPopup);
}

// Picking the combo's last entry puts the combo back on the user on show before the editor opens,
// so the editor starts on Alice at index 1.
TEST_F(UserCommands, EditUserEntryOpensTheEditorOnTheShownUserThenTheListChanges) {
    AddUser("Alice");
    CreateAndShow();
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    const std::string aliceTemp = frame->session.TempRoot + "/Alice";
    testing::WriteAll(aliceTemp + "/left.jpg", "x");
    int shownInEditor = -1;
    // Inside the editor: add a user (answered by NewUserName), select the second entry, which is
    // Alice, and delete her.
    answers.modalAnswers.push_back(Editor(
        [&](TFUser& e) {
            shownInEditor = e.ListBox1.itemIndex();
            EXPECT_TRUE(e.Button2.click());
            e.ListBox1.setItemIndex(1);
            EXPECT_TRUE(e.Button3.click());
        },
        true));
    answers.modalAnswers.push_back(NewUserName("Anna"));
    // Yes answers the delete question and Ok the list-change notice, in the order the boxes appear
    // below.
    answers.boxAnswers = {Result::Yes, Result::Ok};
    answers.boxes.clear();
    ASSERT_TRUE(frame->userCombo.select("Edit User ..."));
    EXPECT_EQ(shownInEditor, 1) << "the editor opens on the user on show";
    // Deleting Alice also removes her folder below TempRoot, which is the folder the editor is
    // given.
    EXPECT_FALSE(fs::exists(aliceTemp + "/left.jpg")) << "the editor works below the program's temporary root";
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Do you confirm to delete current user Alice and all its information?",
                                        "The User List has been changed!,Please reselect!"}));
    // The store changed under the combo, so RebuiltChangedUserList refills it and restarts the
    // change on entry 0; "Orvo User" is shown because it was already on show.
    EXPECT_EQ(frame->userCombo.items, (std::vector<std::string>{"Orvo User", "Anna", "Edit User ..."}));
    EXPECT_EQ(frame->userCombo.itemIndex(), 0);
    EXPECT_EQ(frame->session.PreviousUserIndex, 0);
    EXPECT_EQ(ListedWorkFolder(), UserFolderOf("OrvoUser") + "/Album/");
    EXPECT_EQ(*frame->session.UserNames, (std::vector<std::string>{"Orvo User", "Anna"}));
    // MakeUserTempFolders makes a temporary folder for each user of the rebuilt list, the new one
    // included.
    EXPECT_TRUE(fs::is_directory(frame->session.TempRoot + "/Anna"));
}

TEST_F(UserCommands, RunningDesktopSuiteIsRestartedAfterTheEditor) {
    const std::string info =
        "Please shut down the Orvo Desktop\r\nDO NOT OPEN USER EDIT IN ORVO DESKTOP\r\nUNTIL YOU RESTART ORVO DESKTOP!";
    struct Case {
        const char* what;
        bool running;
        int answer;  // the shut-down's forced answer, -100: none
        std::vector<std::string> calls;
        std::vector<std::string> boxes;
        bool runningAfter;
    } cases[] = {
        {"not running", false, -100, {"IsOrvoDesktoprunning"}, {}, false},
        {"closed and started again",
         true,
         -100,
         {"IsOrvoDesktoprunning", "ShutDownOrvoDesktop", "StartOrvoDesktop"},
         {},
         true},
        {"ended on its own",
         true,
         pictoreg::kShutDownNotRunning,
         {"IsOrvoDesktoprunning", "ShutDownOrvoDesktop"},
         {},
         false},
        {"busy", true, pictoreg::kShutDownRefused, {"IsOrvoDesktoprunning", "ShutDownOrvoDesktop"}, {info}, true},
    };
    // One frame serves every case; each case sets the suite state and clears the call log first,
    // so only that case's calls are compared.
    CreateAndShow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pictoreg::SetDesktopRunning(c.running));
        if (c.answer != -100) pictoreg::AnswerNextShutDownForTesting(c.answer);
        pictoreg::ClearCallLogForTesting();
        answers.boxes.clear();
        answers.modalAnswers.push_back(Editor(nullptr, true));
        frame->users.User1Click();
        EXPECT_EQ(pictoreg::CallLogForTesting(), c.calls);
        EXPECT_EQ(BoxTexts(), c.boxes);
        // Only the "busy" case shows a box: its shut-down answer lies above kShutDownNotRunning
        // and is not kShutDownClosed, so the suite is neither restarted nor stopped.
        if (!c.boxes.empty()) {
            EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Information);
        }
        EXPECT_EQ(pictoreg::DesktopRunning(), c.runningAfter);
    }
}

// User1Click stores the editor's exception, runs the user change and the suite restart, and only
// then rethrows it.
TEST_F(UserCommands, UserChangeAndRestartAlsoRunWhenTheEditorRaises) {
    CreateAndShow();
    ASSERT_TRUE(pictoreg::SetDesktopRunning(true));
    pictoreg::ClearCallLogForTesting();
    // Adding a user before throwing makes the list-change rebuild visible even though the editor
    // never returned.
    answers.modalAnswers.push_back([](ui::Form&) -> Result {
        AddUser("Zed");
        throw std::runtime_error("the editor broke");
    });
    EXPECT_THROW(frame->users.User1Click(), std::runtime_error);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The User List has been changed!,Please reselect!"});
    EXPECT_EQ(frame->userCombo.items, (std::vector<std::string>{"Orvo User", "Zed", "Edit User ..."}));
    EXPECT_EQ(pictoreg::CallLogForTesting(),
              (std::vector<std::string>{"IsOrvoDesktoprunning", "ShutDownOrvoDesktop", "StartOrvoDesktop"}));
}

TEST_F(UserCommands, SecuritySwitchAsksWhenCheckedAndIsWrittenAtClose) {
    const std::string question =
        "If a password has been entered on your handheld,you will be\r\nrequired to enter it in order to view your "
        "picture in the album";
    CreateAndShow();
    // Each click toggles the switch; only turning it on asks the question, and No undoes the
    // toggle.
    struct Step {
        std::vector<Result> answers;
        bool checked;
        std::size_t questions;  // asked so far
    } steps[] = {
        {{}, false, 0}, {{Result::No}, false, 1}, {{Result::Yes}, true, 2}, {{}, false, 2}, {{Result::Yes}, true, 3}};
    // The first step turns the switch off without a question, so it starts checked, and a question
    // is counted only on steps that turn it on.
    for (const Step& s : steps) {
        answers.boxAnswers.assign(s.answers.begin(), s.answers.end());
        frame->users.SecuitySetup1Click();
        EXPECT_EQ(frame->securityItem.checked, s.checked);
        EXPECT_EQ(frame->session.UseSecurity, s.checked);
        ASSERT_EQ(answers.boxes.size(), s.questions);
    }
    for (const auto& b : answers.boxes) {
        EXPECT_EQ(b.text, question);
        EXPECT_EQ(b.icon, ui::Icon::Warning);
        EXPECT_EQ(b.buttons, ui::Buttons::YesNo);
    }
    // Closing the application writes the switch, left checked by the last step, to the settings.
    app.reset();
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kSettingsKey, "UseSecuity"), "1");
}

TEST_F(UserCommands, SwitchAsksAnotherUsersPasswordUntilRightOrCancelled) {
    AddUser("Alice", "secret");
    CreateAndShow();
    userstore::ClearCallLogForTesting();
    pwcheck::ClearCallLogForTesting();
    std::string dumped;
    // The first answer is wrong and is followed by the retry box; the second, typed in other
    // letter case than the stored "secret", is accepted.
    answers.modalAnswers = {Password("nope"), [&](ui::Form& f) {
                                dynamic_cast<TfPwform&>(f).Edit1.setText("SeCrEt");
                                dumped = ui::DumpText(f);
                                return Result::Ok;
                            }};
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invaild password,Enter again!"});
    // Alice is entry 1 of the combo, after "Orvo User".
    EXPECT_EQ(frame->session.PreviousUserIndex, 1);
    EXPECT_EQ(frame->session.ShownUserName, "Alice");
    EXPECT_EQ(ListedWorkFolder(), UserFolderOf("Alice") + "/Album/");
    // Neither the typed nor the stored text shows anywhere.
    std::string traces = dumped;
    for (const auto& l : userstore::CallLogForTesting()) traces += l + "\n";
    for (const auto& l : pwcheck::CallLogForTesting()) traces += l + "\n";
    for (const char* secret : {"nope", "SeCrEt", "secret"}) EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
    // The dump shows the password field masked as six asterisks, the length of the typed text.
    EXPECT_NE(dumped.find("\"******\""), std::string::npos) << dumped;

    // Back to a user without a password, then Alice again: asked again;
    // Cancel keeps the first user's albums and name.
    ASSERT_TRUE(frame->userCombo.select("Orvo User"));
    // Choosing "Orvo User", who has no password, opens no dialog.
    EXPECT_EQ(answers.modalDialogs.size(), 2u);
    // Alice is no longer the user on show, so she is asked again; a null password answer cancels.
    answers.modalAnswers = {Password(nullptr)};
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    EXPECT_EQ(answers.modalDialogs.size(), 3u);
    // Cancel puts the combo back on PreviousUserIndex and CurrentUserName back on ShownUserName;
    // the album list is not reloaded.
    EXPECT_EQ(frame->userCombo.itemIndex(), 0);
    EXPECT_EQ(frame->session.CurrentUserName, "Orvo User");
    EXPECT_EQ(ListedWorkFolder(), UserFolderOf("OrvoUser") + "/Album/");
    EXPECT_EQ(frame->albumList.count(), 1);

    // With the switch off nobody is asked.
    frame->session.UseSecurity = false;
    // With UseSecurity false PasswordGatePasses returns before looking up any password.
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    EXPECT_EQ(answers.modalDialogs.size(), 3u);
    EXPECT_EQ(frame->session.ShownUserName, "Alice");
}

TEST_F(UserCommands, MarkedPasswordOpensWithTheFallbackSettingOnly) {
    // The stored password is eight copies of kFallbackMarker; such a user opens only with the
    // fallback text from the settings.
    AddUser("Marked", std::string(kFallbackMarker, 8));
    CreateAndShow();
    // An empty fallback never opens, and the fallback comparison goes by letter case, unlike the
    // stored password of the test above.
    struct Case {
        const char* fallback;
        const char* typed;
        bool opens;
    } cases[] = {{"", "", false}, {"Open", "open", false}, {"Open", "Open", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(registry::SetString(registry::Hive::CurrentUser, kSettingsKey, "FallbackPassword", c.fallback));
        // A refused password asks again, so the second answer cancels; when the first one opens,
        // the second stays unused and is replaced by the next case.
        answers.modalAnswers = {Password(c.typed), Password(nullptr)};
        ASSERT_TRUE(frame->userCombo.select("Marked"));
        EXPECT_EQ(frame->session.ShownUserName, c.opens ? "Marked" : "Orvo User");
        // Going back to "Orvo User" each time makes Marked a user other than the one on show, so
        // the next case is asked again.
        ASSERT_TRUE(frame->userCombo.select("Orvo User"));
    }
}

// With a password on the first user, start-up asks for it; the cancelled dialog takes ChangeUser
// to StartupUserRefused, which opens the editor.
TEST_F(UserCommands, RefusedPasswordAtStartOpensTheEditor) {
    struct Case {
        const char* what;
        std::vector<std::function<Result(ui::Form&)>> modals;
        std::vector<std::string> dialogs;
        std::vector<std::string> combo;  // empty: the window closed
        std::string shown;
        std::string workFolder;
    };
    const std::vector<std::string> start = {"Orvo User", "Bob", "Edit User ..."};
    std::vector<Case> cases = {
        {"editor cancelled", {Password(nullptr), Editor(nullptr, false)}, {"TfPwform", "TFUser"}, {}, "", ""},
        {"another user chosen",
         {Password(nullptr), Editor([](TFUser& e) { e.ListBox1.select("Bob"); }, true)},
         {"TfPwform", "TFUser"},
         start,
         "Bob",
         "Bob"},
        {"same user chosen, then the right password",
         {Password(nullptr), Editor(nullptr, true), Password("secret")},
         {"TfPwform", "TFUser", "TfPwform"},
         start,
         "Orvo User",
         "OrvoUser"},
        {"a new user added and chosen",
         {Password(nullptr),
          Editor(
              [](TFUser& e) {
                  EXPECT_TRUE(e.Button2.click());
                  e.ListBox1.select("Carl");
              },
              true),
          NewUserName("Carl")},
         {"TfPwform", "TFUser", "TfCreateNew"},
         {"Orvo User", "Bob", "Carl", "Edit User ..."},
         "Carl",
         "Carl"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh store root and a fresh application, so the start-up change runs
        // from nothing on show.
        testing::ScopedRoot fresh;
        install::Ensure();
        ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
        AddUser("Bob");
        app.reset();
        app = std::make_unique<ui::Application>();
        answers.boxes.clear();
        answers.modalDialogs.clear();
        answers.modalAnswers.assign(c.modals.begin(), c.modals.end());
        CreateAndShow();
        EXPECT_EQ(answers.modalDialogs, c.dialogs);
        // The streamed text is only evaluated when the check fails, that is when at least one box
        // exists, so index 0 is valid there.
        EXPECT_TRUE(answers.boxes.empty()) << BoxTexts()[0];
        if (c.combo.empty()) {
            // Cancelling the editor sets PreviousUserIndex to -2 and the frame ends up closed with
            // nothing listed.
            EXPECT_EQ(frame->session.PreviousUserIndex, -2);
            EXPECT_FALSE(frame->visible());
            EXPECT_EQ(frame->albumList.count(), 0) << "no album was listed";
        } else {
            EXPECT_TRUE(frame->visible());
            EXPECT_EQ(frame->userCombo.items, c.combo);
            EXPECT_EQ(frame->userCombo.text(), c.shown);
            EXPECT_EQ(frame->session.ShownUserName, c.shown);
            EXPECT_EQ(ListedWorkFolder(), UserFolderOf(c.workFolder) + "/Album/");
            // UserNames holds the combo's entries without the trailing "Edit User ..." entry.
            std::vector<std::string> users(c.combo.begin(), c.combo.end() - 1);
            EXPECT_EQ(*frame->session.UserNames, users);
        }
        app.reset();
    }
}

// Adding Dora after start makes the store's list differ from the combo's at the next change.
TEST_F(UserCommands, UserListChangedBehindTheBackAsksTheFirstUserUnlessOnShow) {
    // The first user, with a password, is on show: the rebuilt combo's
    // first entry is that user, so nobody is asked again.
    ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
    AddUser("Bob");
    answers.modalAnswers = {Password("secret")};
    CreateAndShow();
    AddUser("Dora");
    answers.boxes.clear();
    // Bob has no password and passes; the rebuild then restarts the change on entry 0, "Orvo
    // User", who is on show, so no second password dialog.
    ASSERT_TRUE(frame->userCombo.select("Bob"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The User List has been changed!,Please reselect!"});
    EXPECT_EQ(frame->userCombo.items, (std::vector<std::string>{"Orvo User", "Bob", "Dora", "Edit User ..."}));
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TfPwform"}) << "asked at start only";
    EXPECT_EQ(frame->session.ShownUserName, "Orvo User");
    EXPECT_EQ(frame->session.PreviousUserIndex, 0);
    app.reset();

    // Bob is on show: the first user is asked for; Cancel keeps Bob, found
    // again by name in the rebuilt combo.
    ASSERT_TRUE(registry::SetString(registry::Hive::CurrentUser, kSettingsKey, "CurrUserName", "Bob"));
    app = std::make_unique<ui::Application>();
    answers.modalDialogs.clear();
    CreateAndShow();
    ASSERT_EQ(frame->session.ShownUserName, "Bob");
    ASSERT_TRUE(answers.modalDialogs.empty());
    DeleteUser("Dora");
    AddUser("Eve");
    answers.boxes.clear();
    answers.modalAnswers = {Password(nullptr)};
    // Dora has left the store, so choosing her passes the gate; after the rebuild entry 0 is not
    // on show and its password is asked for.
    ASSERT_TRUE(frame->userCombo.select("Dora"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The User List has been changed!,Please reselect!"});
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TfPwform"});
    EXPECT_EQ(frame->userCombo.items, (std::vector<std::string>{"Orvo User", "Bob", "Eve", "Edit User ..."}));
    EXPECT_EQ(frame->userCombo.text(), "Bob");
    // PreviousUserIndex was found again by name in the rebuilt list, so Cancel puts the combo back
    // on Bob at index 1.
    EXPECT_EQ(frame->session.PreviousUserIndex, 1);
    EXPECT_EQ(frame->session.CurrentUserName, "Bob");
    EXPECT_EQ(ListedWorkFolder(), UserFolderOf("Bob") + "/Album/");
}

// Position 0 belonged to the user on show; after the deletions it holds Alice, and only the name
// check of PasswordGatePasses keeps her albums behind her password.
TEST_F(UserCommands, ShiftedPositionsNeverShowAnotherUsersAlbumsUnasked) {
    AddUser("Zed");
    AddUser("Alice", "secret");
    CreateAndShow();
    ASSERT_EQ(frame->session.ShownUserName, "Orvo User");
    // Elsewhere the first two users go: Alice takes position 0, the
    // position of the user on show.
    DeleteUser("Orvo User");
    DeleteUser("Zed");
    answers.modalAnswers = {Password(nullptr)};
    ASSERT_TRUE(frame->userCombo.select("Zed"));
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TfPwform"}) << "Alice's password is asked for";
    // IndexOfUser finds no "Orvo User" in the rebuilt list, so PreviousUserIndex becomes -1 and
    // Cancel leaves the combo without a selection.
    EXPECT_EQ(frame->userCombo.items, (std::vector<std::string>{"Alice", "Edit User ..."}));
    EXPECT_EQ(ListedWorkFolder(), UserFolderOf("OrvoUser") + "/Album/") << "Alice's albums stay hidden";
    EXPECT_EQ(frame->session.ShownUserName, "Orvo User");
}

// FindUserFolders returns to the user on show once with goingBack set, and a second unnameable
// folder ends the change without another attempt.
TEST_F(UserCommands, UserFolderThatCannotBeNamedGoesBackOnce) {
    AddUser("Bob");
    CreateAndShow();
    struct Case {
        const char* what;
        std::vector<std::string> broken;
        std::size_t errors;
    } cases[] = {{"only the chosen user's", {"Bob"}, 1}, {"both users'", {"Bob", "Orvo User"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case breaks Bob again and also the first user, whose folder the return
        // attempt then cannot name.
        for (const auto& name : c.broken) BreakFolderOf(name);
        answers.boxes.clear();
        // Emptying the list first shows whether the return attempt listed the first user's albums
        // again.
        frame->albumList.clear();
        ASSERT_TRUE(frame->userCombo.select("Bob"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>(c.errors, "Get the User Path Error!"));
        EXPECT_EQ(frame->userCombo.itemIndex(), 0);
        EXPECT_EQ(frame->session.PreviousUserIndex, 0);
        // One error means the return attempt reached LoadAlbumList and listed the single album;
        // two mean it stopped in FindUserFolders.
        EXPECT_EQ(frame->albumList.count(), c.errors == 1 ? 1 : 0) << "the first user's albums listed again, or left";
    }
}

}  // namespace
}  // namespace orvo::album
