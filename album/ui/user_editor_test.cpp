/*
 * Tests drive TFUser through ui::ScriptedAnswerer, which supplies each modal form's result and
 * each message box's answer in queue order and records the boxes shown. Every table case starts
 * from a store holding "Orvo User", Alice (with a password), Bob and "..", each with a filled
 * temporary folder. A case presses one command and then compares the boxes, the name forms, the
 * list, the store, the editor's own lists and which folders were emptied. The other tests cover
 * icons and the last-user rule, a link in place of a user folder, the starting selection and what
 * RunUserEditor hands back, and freeing a dialog that throws.
 */
#include "album/ui/user_editor.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "album/model/passwords.h"
#include "album/model/users.h"
#include "album/ui/user_name_dialog.h"
#include "album/ui/users_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

using users_test::Password;

namespace fs = std::filesystem;
using ui::Result;

// Names come in the store's order; a failing ListUsers fails the test but still returns whatever
// was read.
std::vector<std::string> StoreNames() {
    std::vector<userstore::User> users;
    EXPECT_EQ(userstore::ListUsers(users), 0);
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u.name);
    return out;
}

// Every user's temporary folder holds a picture and a subfolder; beside the
// temporary root lies a folder of someone else's.
struct Folders {
    testing::ScratchDir scratch;
    fs::path tempRoot = scratch / "Album";
    // A sibling of the temporary root, which no deletion may ever reach.
    fs::path outside = scratch / "keep";

    Folders() {
        // "User" is the store's folder for the user "..". The "Trip" subfolder checks that
        // emptying reaches nested content too.
        for (const char* dir : {"OrvoUser", "Alice", "Bob", "User"}) {
            fs::create_directories(tempRoot / dir / "Trip");
            testing::WriteAll(tempRoot / dir / "a.jpg", "x");
            testing::WriteAll(tempRoot / dir / "Trip" / "b.jpg", "y");
        }
        fs::create_directories(outside);
        testing::WriteAll(outside / "precious.jpg", "z");
    }
    // A folder that no longer exists counts as emptied, just like one left empty.
    bool Emptied(const char* dir) const { return !fs::exists(tempRoot / dir) || fs::is_empty(tempRoot / dir); }
    // Holds while either file remains, so one check serves both a user folder and the outside
    // folder.
    bool Kept(const fs::path& dir) const { return fs::exists(dir / "a.jpg") || fs::exists(dir / "precious.jpg"); }
};

// A person's answer to the user-name form: records the caption and the
// preset text it showed, then types `name` (nullptr: Cancel).
std::function<Result(ui::Form&)> Name(const char* name, std::vector<std::string>* seen) {
    return [name, seen](ui::Form& f) {
        // The reference cast throws std::bad_cast when the next modal form is not the user-name
        // form, which fails the test.
        auto& form = dynamic_cast<TfCreateNew&>(f);
        // Recorded before typing, e.g. "Rename User|Bob" when renaming Bob.
        seen->push_back(form.caption + "|" + form.Edit1.text());
        if (!name) return Result::Cancel;
        form.Edit1.setText(name);
        return Result::Ok;
    };
}

// Which control each case activates; DoubleClick reaches rename through the list box.
enum class Press { New, Delete, Rename, DoubleClick };

TEST(UserEditor, EachCommandChangesTheStoreAndTheListOrShowsWhyNot) {
    // The list every case starts from: install's user first, then the three added below in order.
    const std::vector<std::string> all = {"Orvo User", "Alice", "Bob", ".."};
    const std::string exists = "The specified user already exists. ";
    const std::string saveFailed = "Saving changes was not successfully completed. ";
    struct Case {
        const char* what;
        int select;  // -1: no entry selected
        Press press;
        std::vector<const char*> names;  // typed into the user-name form, in order (nullptr: Cancel)
        std::vector<Result> boxAnswers;
        std::vector<const char*> passwords;  // typed into the password form
        std::function<void()> fault;         // set just before the press
        std::vector<std::string> boxes;
        std::vector<std::string> list;
        std::vector<std::string> forms;  // "caption|preset" of each user-name form shown
        std::vector<const char*> emptied = {};
    };
    const std::string confirmBob = "Do you confirm to delete current user Bob and all its information?";
    const std::string confirmAlice = "Do you confirm to delete current user Alice and all its information?";
    // Fails the first file rename inside the fault scope with access denied, which the store
    // reports as "Saving changes was not successfully completed.".
    auto failSave = [] { files::fault::FailNth(files::fault::Op::Rename, 1, files::kErrorAccessDenied); };
    // In "delete, password given" the first password is wrong and brings the "Invaild password"
    // box; the second one is accepted.
    std::vector<Case> cases = {
        {"new", 0, Press::New, {"Anna"}, {}, {}, {}, {}, {"Orvo User", "Alice", "Bob", "..", "Anna"}, {"New User|"}},
        {"new, name taken", 0, Press::New, {"alice"}, {}, {}, {}, {exists}, all, {"New User|"}},
        {"new, cancelled", 0, Press::New, {nullptr}, {}, {}, {}, {}, all, {"New User|"}},
        {"new, store fails", 0, Press::New, {"Anna"}, {}, {}, failSave, {saveFailed}, all, {"New User|"}},
        {"delete, nothing selected", -1, Press::Delete, {}, {}, {}, {}, {"Please select a user!"}, all, {}},
        {"delete, answered No", 2, Press::Delete, {}, {Result::No}, {}, {}, {confirmBob}, all, {}},
        {"delete, password cancelled", 1, Press::Delete, {}, {Result::Yes}, {nullptr}, {}, {confirmAlice}, all, {}},
        {"delete, password given",
         1,
         Press::Delete,
         {},
         {Result::Yes},
         {"wrong", "SECRET"},
         {},
         {confirmAlice, "Invaild password,Enter again!"},
         {"Orvo User", "Bob", ".."},
         {},
         {"Alice"}},
        {"delete without a password",
         2,
         Press::Delete,
         {},
         {Result::Yes},
         {},
         {},
         {confirmBob},
         {"Orvo User", "Alice", ".."},
         {},
         {"Bob"}},
        // The user's folder is the store's ("User"), never "<root>/..".
        {"delete a user named ..",
         3,
         Press::Delete,
         {},
         {Result::Yes},
         {},
         {},
         {"Do you confirm to delete current user .. and all its information?"},
         {"Orvo User", "Alice", "Bob"},
         {},
         {"User"}},
        {"delete, store fails", 2, Press::Delete, {}, {Result::Yes}, {}, failSave, {confirmBob, saveFailed}, all, {}},
        {"rename",
         2,
         Press::Rename,
         {"Robert"},
         {},
         {},
         {},
         {},
         {"Orvo User", "Alice", "Robert", ".."},
         {"Rename User|Bob"}},
        {"double-click renames",
         1,
         Press::DoubleClick,
         {"Alicia"},
         {},
         {},
         {},
         {},
         {"Orvo User", "Alicia", "Bob", ".."},
         {"Rename User|Alice"}},
        {"rename, name taken", 2, Press::Rename, {"ALICE"}, {}, {}, {}, {exists}, all, {"Rename User|Bob"}},
        {"rename, nothing selected", -1, Press::Rename, {}, {}, {}, {}, {"Please select a user!"}, all, {}},
        {"rename, user not found",
         2,
         Press::Rename,
         {"Robert"},
         {},
         {},
         [] { userstore::FailNextCallForTesting(userstore::kNoSuchUser); },
         {"The user does not exist in the users data store."},
         all,
         {"Rename User|Bob"}},
        {"rename, store fails", 2, Press::Rename, {"Robert"}, {}, {}, failSave, {saveFailed}, all, {"Rename User|Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the store and the folders, so adding Alice, Bob and ".." succeeds
        // again and no case sees another's changes.
        testing::ScopedRoot fresh;
        install::Ensure();
        std::uint32_t alice = 0;
        ASSERT_EQ(userstore::AddUser("Alice", &alice), 0);
        ASSERT_EQ(userstore::SetPassword(alice, "secret"), 0);
        ASSERT_EQ(userstore::AddUser("Bob"), 0);
        ASSERT_EQ(userstore::AddUser(".."), 0);
        Folders folders;
        ui::ScriptedAnswerer answers;
        std::vector<std::string> forms;
        // Name answers are queued before password answers, matching the order the forms appear; no
        // case needs both kinds.
        for (const char* n : c.names) answers.modalAnswers.push_back(Name(n, &forms));
        for (const char* p : c.passwords) answers.modalAnswers.push_back(Password(p));
        answers.boxAnswers.assign(c.boxAnswers.begin(), c.boxAnswers.end());

        TFUser editor(0, folders.tempRoot.string());
        editor.create();
        // Shown without a modal loop, so the test can set the selection and click directly.
        editor.showForm();
        ASSERT_EQ(editor.ListBox1.items, all);
        editor.ListBox1.setItemIndex(c.select);
        // Opened after the editor has loaded the store, so a fault only hits the command; faults
        // end with each case.
        files::fault::Scope faults;
        if (c.fault) c.fault();
        switch (c.press) {
            case Press::New: EXPECT_TRUE(editor.Button2.click()); break;
            case Press::Delete: EXPECT_TRUE(editor.Button3.click()); break;
            case Press::Rename: EXPECT_TRUE(editor.Button4.click()); break;
            case Press::DoubleClick: EXPECT_TRUE(editor.ListBox1.dblClick()); break;
        }
        EXPECT_EQ(answers.boxTexts(), c.boxes);
        EXPECT_EQ(forms, c.forms);
        // A leftover answer means a form the case expected was never shown.
        EXPECT_TRUE(answers.modalAnswers.empty()) << "every form asked for was shown";
        EXPECT_EQ(editor.ListBox1.items, c.list);
        // The list, the store and the editor's reread lists must agree after success and after
        // refusal alike.
        EXPECT_EQ(StoreNames(), c.list) << "the list shows the store";
        EXPECT_EQ(*editor.UserNames, c.list) << "the editor's own lists were read again";
        EXPECT_EQ(editor.UserPasswords->size(), c.list.size());
        // Each folder must be emptied exactly when the case lists it.
        for (const char* dir : {"OrvoUser", "Alice", "Bob", "User"}) {
            bool wiped = std::find_if(c.emptied.begin(), c.emptied.end(),
                                      [&](const char* d) { return std::string(d) == dir; }) != c.emptied.end();
            EXPECT_EQ(folders.Emptied(dir), wiped) << dir;
        }
        EXPECT_TRUE(folders.Kept(folders.outside));
    }
}

// Uses the store as install leaves it, with "Orvo User" alone. Three boxes follow in order: the
// last-user warning, the select prompt with nothing selected, then the Yes/No confirmation once
// Bob is added.
TEST(UserEditor, MessagesUseTheirIconsAndTheLastUserStays) {
    install::Ensure();
    Folders folders;
    ui::ScriptedAnswerer answers;
    TFUser editor(0, folders.tempRoot.string());
    editor.create();
    editor.showForm();
    ASSERT_EQ(editor.ListBox1.items, std::vector<std::string>{"Orvo User"});
    EXPECT_TRUE(editor.Button3.click());
    editor.ListBox1.setItemIndex(-1);
    EXPECT_TRUE(editor.Button3.click());
    editor.ListBox1.setItemIndex(0);
    ASSERT_EQ(userstore::AddUser("Bob"), 0);
    // Bob goes into the store and the list box by hand, which gives the delete a second entry.
    editor.ListBox1.items.push_back("Bob");
    answers.boxAnswers = {Result::No};
    // Answering No to the confirmation keeps both users in the store.
    EXPECT_TRUE(editor.Button3.click());
    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[0].text, "Can not deleted  the last user!");
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Warning);
    EXPECT_EQ(answers.boxes[1].text, "Please select a user!");
    EXPECT_EQ(answers.boxes[1].icon, ui::Icon::Confirmation);
    EXPECT_EQ(answers.boxes[2].icon, ui::Icon::Warning);
    EXPECT_EQ(answers.boxes[2].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(StoreNames(), (std::vector<std::string>{"Orvo User", "Bob"}));
}

TEST(UserEditor, LinkInPlaceOfTheDeletedUsersFolderIsNotFollowed) {
    install::Ensure();
    ASSERT_EQ(userstore::AddUser("Bob"), 0);
    Folders folders;
    // Bob's folder is replaced by a directory link to the outside folder.
    fs::remove_all(folders.tempRoot / "Bob");
    fs::create_directory_symlink(folders.outside, folders.tempRoot / "Bob");
    ui::ScriptedAnswerer answers;
    answers.boxAnswers = {Result::Yes};
    // Index 1 selects Bob when the dialog shows.
    TFUser editor(1, folders.tempRoot.string());
    editor.create();
    editor.showForm();
    EXPECT_TRUE(editor.Button3.click());
    // The user is gone from the store, while both the link and its target's file survive.
    EXPECT_EQ(StoreNames(), std::vector<std::string>{"Orvo User"});
    EXPECT_TRUE(fs::exists(folders.outside / "precious.jpg"));
    EXPECT_TRUE(fs::is_symlink(folders.tempRoot / "Bob"));
}

TEST(UserEditor, ShowsTheGivenEntryAndHandsBackListAndSelection) {
    install::Ensure();
    ASSERT_EQ(userstore::AddUser("Alice"), 0);
    ASSERT_EQ(userstore::AddUser("Bob"), 0);
    Folders folders;
    ui::ScriptedAnswerer answers;
    struct Case {
        int given;
        int shown;
    } cases[] = {{2, 2}, {0, 0}, {3, 0}, {7, 0}};
    for (const Case& c : cases) {
        int shown = -2;
        // Runs in place of the modal loop, after FormShow has applied the index.
        answers.modalAnswers.push_back([&](ui::Form& f) {
            auto& editor = dynamic_cast<TFUser&>(f);
            EXPECT_EQ(editor.caption, "User");
            shown = editor.ListBox1.itemIndex();
            return Result::Cancel;
        });
        EXPECT_EQ(RunUserEditor(c.given, folders.tempRoot.string()).result, Result::Cancel);
        EXPECT_EQ(shown, c.shown) << c.given;
    }
    // A person adds a user, picks it and presses OK.
    std::vector<std::string> forms;
    // Clicking New inside the editor opens the name form, which takes the next queued answer
    // (Carl).
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& editor = dynamic_cast<TFUser&>(f);
        EXPECT_TRUE(editor.Button2.click());
        EXPECT_TRUE(editor.ListBox1.select("Carl"));
        EXPECT_TRUE(editor.Button1.click());
        // Button1 carries Result::Ok, so clicking it sets the modalResult handed back.
        return editor.modalResult;
    });
    answers.modalAnswers.push_back(Name("Carl", &forms));
    UserEditorChoice choice = RunUserEditor(0, folders.tempRoot.string());
    EXPECT_EQ(choice.result, Result::Ok);
    EXPECT_EQ(choice.names, (std::vector<std::string>{"Orvo User", "Alice", "Bob", "Carl"}));
    // Carl is appended last, at index 3.
    EXPECT_EQ(choice.selected, 3);
    EXPECT_EQ(forms, std::vector<std::string>{"New User|"});
}

TEST(UserEditor, DialogThatRaisesIsFreedAndPassesTheErrorOn) {
    install::Ensure();
    ui::Application app;
    ui::ScriptedAnswerer answers;
    // The editor's modal run throws in place of returning a result.
    answers.modalAnswers.push_back([](ui::Form&) -> Result { throw std::runtime_error("broken"); });
    std::size_t before = app.forms().size();
    // An empty temporary root is never used, because the run ends before any command.
    EXPECT_THROW(RunUserEditor(0, ""), std::runtime_error);
    // No form is left registered or showing, so the editor was freed while the error passed
    // through.
    EXPECT_EQ(app.forms().size(), before);
    EXPECT_TRUE(app.showingForms().empty());
}

}  // namespace
}  // namespace orvo::album
