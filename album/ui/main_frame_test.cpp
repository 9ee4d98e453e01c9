#include "album/ui/main_frame.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "album/model/album_file.h"
#include "album/model/file_utils.h"
#include "album/model/settings_file.h"
#include "platform/base/cabinet/cabinet.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using registry::Hive;

// A main window made the way the program makes it, with scripted answers.
class MainWindow : public ::testing::Test {
protected:
    // Each test starts from a prepared install; cases that switch to a fresh root must call
    // install::Ensure again inside it.
    void SetUp() override { install::Ensure(); }

    // Creates the window; ended holds the exit code when start-up ended the
    // program.
    void Create() {
        // When start-up ends the program it throws ProgramEnd, so frame keeps its null value and
        // ended gets the code. Some failures instead return no window without ending the program
        // (see the folder tests); ended stays empty there, which tells the two apart.
        try {
            frame = app->createForm<TMainConvFrame>(*app);
        } catch (const ui::ProgramEnd& e) {
            ended = e.code;
        }
    }
    void CreateAndShow() {
        Create();
        ASSERT_NE(frame, nullptr);
        frame->showForm();
    }
    // Message box texts in the order they were shown, so a test can compare the whole sequence at
    // once.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : answers.boxes) out.push_back(b.text);
        return out;
    }
    std::string Install() const { return install::DesktopFolder(); }
    // The album's temporary root; failing starts must leave it absent, and destroying the window
    // must remove it.
    std::string TempRoot() const { return GetTempFolder() + "/Album"; }
    // Reads a value of the current user's settings key as a string; nullopt means the value is not
    // stored at all.
    std::optional<std::string> Setting(const std::string& name) const {
        return registry::GetString(Hive::CurrentUser, kSettingsKey, name);
    }

    // Declared before app, so it is destroyed after it: boxes shown while the window is torn down
    // at app destruction are still recorded.
    ui::ScriptedAnswerer answers;
    // Resetting this pointer destroys the window and writes its close values, as the destroy test
    // relies on.
    std::unique_ptr<ui::Application> app = std::make_unique<ui::Application>();
    // Owned by app, so it dangles after app.reset(); every loop sets it back to nullptr before the
    // next Create.
    TMainConvFrame* frame = nullptr;
    std::optional<int> ended;
};

// Each fatal start fault must show exactly one error box, end with exit code 1, leave no form
// showing and prepare no temporary root.
TEST_F(MainWindow, EachFatalStartStepEndsWithItsTextAndNoWindow) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> arrange;
        std::string text;
        ui::Icon icon;
    };
    // arrange injects one fault before Create; text is the exact box text, or only its prefix when
    // it ends with a colon.
    std::vector<Case> cases = {
        {"no install folder", [](MainWindow&) { pictoreg::FailNextCallForTesting(pictoreg::Fault::kEmpty); },
         "Get Orvo Desktop Path Error !", ui::Icon::Error},
        {"suite cannot be asked", [](MainWindow&) { pictoreg::FailNextCallForTesting(pictoreg::Fault::kRaise); },
         "Check the Orvo Desktop error,Please reinstall the Orvo Desktop(4.1 or high)!:", ui::Icon::Error},
        {"other version",
         [](MainWindow&) {
             EXPECT_TRUE(
                 registry::SetDword(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue, 2));
         },
         "Do not support the lower version of Orvo Desktop !", ui::Icon::Error},
        {"no frame pack", [](MainWindow&) { fs::remove(install::DesktopFolder() + "/Kadrpack.cab"); },
         "Can not find the file Kadrpack.cab,Please reinstall Pictorin!", ui::Icon::Error},
    };
    // Each case gets its own fresh root and application, so faults, boxes and folders of an
    // earlier case cannot leak into the next.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScopedRoot fresh;
        install::Ensure();
        answers.boxes.clear();
        // The old application is destroyed before the new one is built, so the previous window is
        // gone before the next start.
        app.reset();
        app = std::make_unique<ui::Application>();
        frame = nullptr;
        ended.reset();
        c.arrange(*this);
        Create();
        // Only a ProgramEnd sets ended, so this proves the start ended the program rather than
        // only failing the window.
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(*ended, 1);
        ASSERT_EQ(answers.boxes.size(), 1u);
        // The system-error box adds the system's text after the colon.
        bool systemError = c.text.back() == ':';
        // For a system-error case only the first c.text.size() characters are compared, because
        // the system text after the colon varies.
        EXPECT_EQ(systemError ? answers.boxes[0].text.substr(0, c.text.size()) : answers.boxes[0].text, c.text);
        EXPECT_EQ(answers.boxes[0].icon, c.icon);
        EXPECT_TRUE(app->showingForms().empty());
        EXPECT_FALSE(fs::exists(TempRoot())) << "nothing was prepared";
        // Destroying the application inside the loop lets the window's teardown run while this
        // case's fresh root still exists.
        app.reset();
    }
}

// A plain file sitting where the frame folder belongs makes the folder creation fail; the window
// fails with its box, but the program does not end.
TEST_F(MainWindow, FolderCreationFailureFailsTheWindowWithItsText) {
    // A file where the frame folder belongs.
    testing::WriteAll(Install() + "/Kadrpack", "not a folder");
    Create();
    EXPECT_FALSE(ended.has_value());
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not create CurrKadrpackDir directory !"});
    EXPECT_TRUE(app->showingForms().empty());
}

// The temporary folders are made through the file layer: a failure there
// fails the window with the start's own text.
TEST_F(MainWindow, TemporaryFolderFailuresFailTheWindowWithTheirText) {
    // Both temporary folders are removed first, so start-up has to create them and the injected
    // create fault is reached.
    const std::string privateTemp = root::PrivateTemp();
    const std::string rootTemp = root::RootTemp();
    ASSERT_TRUE(fs::remove(rootTemp));
    ASSERT_TRUE(fs::remove(privateTemp));
    // A fault on either temporary folder gives the same not-found text; a fault on the album
    // folder under the root temp gives the create text with its path.
    const std::pair<std::string, std::string> cases[] = {
        {privateTemp, "Can not find the temporary folder !"},
        {rootTemp, "Can not find the temporary folder !"},
        {rootTemp + "/Album", "Can not create temp directory " + rootTemp + "/Album !"},
    };
    for (const auto& [where, text] : cases) {
        SCOPED_TRACE(text);
        answers.boxes.clear();
        app.reset();
        app = std::make_unique<ui::Application>();
        frame = nullptr;
        {
            // The scope object is bounded by this block, so the injected fault is set only around
            // this one Create.
            files::fault::Scope scope;
            files::fault::FailOn(files::fault::Op::Create, where, files::kErrorAccessDenied);
            Create();
        }
        EXPECT_EQ(frame, nullptr);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{text});
        // The faulted folder must not have been created by some other route.
        EXPECT_FALSE(fs::exists(where));
        app.reset();
    }
}

// Without the conduit module the start only warns and goes on; the second box comes from the user
// change, which then finds no album folder for the creator.
TEST_F(MainWindow, MissingConduitModuleOnlyWarns) {
    fs::remove(Install() + "/BXAlbum.dll");
    ductmgr::ClearCallLogForTesting();
    CreateAndShow();
    // Start goes on; without a registration the user change then finds no
    // album folder for the creator.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Album can not zumlink due to the album conduit not found!",
                                                    "Invalid Creator ID !"}));
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Warning);
    EXPECT_EQ(ductmgr::CmGetConduitCount(), 3);  // the fresh root's own: the note pad's and the two conduits
    EXPECT_TRUE(frame->visible());
    // With no stored user the combo falls back to the default user.
    EXPECT_EQ(frame->userCombo.text(), "Orvo User");
}

// While the manager runs, registering the present module must produce exactly this call sequence
// and no box.
TEST_F(MainWindow, PresentModuleIsRegisteredAroundARunningManager) {
    zlapi::SetManagerRunningForTesting(true);
    ductmgr::ClearCallLogForTesting();
    zlapi::ClearCallLogForTesting();
    Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(answers.boxes.empty());
    // The count comes first, then one creator query per existing conduit (three in the fresh
    // root), then the install and the setter calls for the new creator.
    EXPECT_EQ(ductmgr::CallLogForTesting(),
              (std::vector<std::string>{"CmGetConduitCount", "CmGetConduitCreatorID 0 8", "CmGetConduitCreatorID 1 8",
                                        "CmGetConduitCreatorID 2 8", "CmInstallCreator BXAB 1",
                                        "CmSetCreatorName BXAB BXAlbum.dll", "CmSetCreatorPriority BXAB 1",
                                        "CmSetCreatorDirectory BXAB Album", "CmSetCreatorRemote BXAB MyPhotos",
                                        "CmSetCreatorTitle BXAB Album V1.0", "CmSetCreatorIntegrate BXAB 0"}));
    // The registration is bracketed by two check-and-set status pairs, and the manager still runs
    // afterwards.
    EXPECT_EQ(zlapi::CallLogForTesting(), (std::vector<std::string>{"ZlCheckApiStatus", "ZlSetAppStatus 0 0",
                                                                    "ZlCheckApiStatus", "ZlSetAppStatus 1 0"}));
    EXPECT_TRUE(zlapi::ManagerRunning());
}

// With three more creators installed, the fresh root's three plus these make six conduits, so the
// search queries indices 0 through 5 and finds this one last.
TEST_F(MainWindow, RegisteredConduitIsFoundBehindOthersWithTheLengthReset) {
    ASSERT_EQ(ductmgr::CmInstallCreator("ADDR", 1), 0);
    ASSERT_EQ(ductmgr::CmInstallCreator("EXPN", 1), 0);
    ASSERT_EQ(ductmgr::CmInstallCreator("BXAB", 1), 0);
    ASSERT_EQ(ductmgr::CmSetCreatorDirectory("BXAB", "Album"), 0);
    fs::remove(Install() + "/BXAlbum.dll");
    ductmgr::ClearCallLogForTesting();
    Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(answers.boxes.empty()) << "the conduit was found, so no warning";
    // No install or setter call follows the queries, and every query logs the same second argument
    // 8.
    EXPECT_EQ(ductmgr::CallLogForTesting(),
              (std::vector<std::string>{"CmGetConduitCount", "CmGetConduitCreatorID 0 8", "CmGetConduitCreatorID 1 8",
                                        "CmGetConduitCreatorID 2 8", "CmGetConduitCreatorID 3 8",
                                        "CmGetConduitCreatorID 4 8", "CmGetConduitCreatorID 5 8"}));
}

TEST_F(MainWindow, FirstRunWritesDefaultsInTableOrderAsStrings) {
    Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(
        registry::ValueNames(Hive::CurrentUser, kSettingsKey),
        (std::vector<std::string>{"Author", "CopyRight", "CurrUserName", "Style", "Order", "Repeat", "Delay",
                                  "UseThread", "ShowStep", "ShowDelay", "ShowRecord", "UseSecuity", "SupportGIF"}));
    std::vector<std::pair<std::string, std::string>> expected = {{"Author", "Ilvo Marrent"},
                                                                 {"CurrUserName", ""},
                                                                 {"Style", "0"},
                                                                 {"Order", "0"},
                                                                 {"Repeat", "1"},
                                                                 {"Delay", "8"},
                                                                 {"UseThread", "1"},
                                                                 {"ShowStep", "4"},
                                                                 {"ShowDelay", "10"},
                                                                 {"ShowRecord", "0"},
                                                                 {"UseSecuity", "0"},
                                                                 {"SupportGIF", "1"}};
    // Each value is compared as a stored string, so "1" for UseThread proves the boolean was
    // written as text.
    for (const auto& [name, value] : expected) EXPECT_EQ(Setting(name), value) << name;
    // These two names are never written on a first run; the session still starts with size type 0
    // and security on.
    EXPECT_FALSE(Setting("ImageSizeType").has_value());
    EXPECT_FALSE(Setting("FallbackPassword").has_value());
    EXPECT_EQ(frame->session.ImageSizeType, 0);
    EXPECT_TRUE(frame->session.UseSecurity);
    EXPECT_TRUE(frame->securityItem.checked);
}

// A matching Author makes this a later start: stored values stay, absent ones stay absent, and
// only SupportGIF is forced back to 1.
TEST_F(MainWindow, LaterStartsKeepValuesRewriteSupportGifAndReadWhatIsThere) {
    TSettingsFile s(kSettingsKey);
    s.WriteString("Author", "Ilvo Marrent");
    s.WriteString("SupportGIF", "0");
    s.WriteString("ShowRecord", "2");
    s.WriteString("ImageSizeType", "1");
    s.WriteString("UseSecuity", "0");
    s.WriteString("Delay", "3");
    Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Setting("SupportGIF"), "1");
    EXPECT_TRUE(frame->session.SupportGIF);
    EXPECT_EQ(Setting("Delay"), "3") << "no first-run rewrite";
    EXPECT_FALSE(Setting("Style").has_value());
    // ShowRecord 2 selects the hide-private item and clears the other two.
    EXPECT_EQ(frame->session.ShowRecord, 2);
    EXPECT_EQ(frame->session.ImageSizeType, 1);
    // The stored "0" for UseSecuity does not reach the session, which keeps security on.
    EXPECT_TRUE(frame->session.UseSecurity) << "the stored switch is never read";
    EXPECT_FALSE(frame->showPrivateItem.checked);
    EXPECT_FALSE(frame->markPrivateItem.checked);
    EXPECT_TRUE(frame->hidePrivateItem.checked);

    // Another author text counts as a first run.
    app.reset();
    // Any other Author text is treated as a first run, so the defaults are rewritten: Delay goes
    // back from 3 to 8.
    s.WriteString("Author", "someone");
    app = std::make_unique<ui::Application>();
    Create();
    EXPECT_EQ(Setting("Author"), "Ilvo Marrent");
    EXPECT_EQ(Setting("Delay"), "8");
}

// Destroying the window writes the chosen user, ShowRecord and the security switch, and removes
// the temporary root even when a file is left in it.
TEST_F(MainWindow, DestroyWritesTheCloseValuesAndRemovesTheTempRoot) {
    ASSERT_EQ(userstore::AddUser("Alice"), 0);
    CreateAndShow();
    ASSERT_TRUE(fs::is_directory(TempRoot() + "/OrvoUser"));
    ASSERT_TRUE(frame->userCombo.select("Alice"));
    frame->session.ShowRecord = 1;
    frame->session.UseSecurity = false;
    testing::WriteAll(TempRoot() + "/OrvoUser/left.jpg", "x");
    // This reset destroys the window, which runs the close steps checked below.
    app.reset();
    EXPECT_EQ(Setting("CurrUserName"), "Alice");
    EXPECT_EQ(Setting("ShowRecord"), "1");
    EXPECT_EQ(Setting("UseSecuity"), "0");
    EXPECT_FALSE(fs::exists(TempRoot()));
}

// A temporary root left from an earlier run, with nested folders and a read-only hidden file, is
// emptied and made again.
TEST_F(MainWindow, StaleTempRootIsEmptiedAndMadeAgain) {
    fs::create_directories(TempRoot() + "/Old/Deeper");
    testing::WriteAll(TempRoot() + "/Old/Deeper/a.jpg", "x");
    testing::WriteAll(TempRoot() + "/b.jpg", "y");
    // Read-only and hidden attributes make the removal handle more than plain files.
    EXPECT_TRUE(files::SetAttributes(TempRoot() + "/b.jpg", files::kAttrReadOnly | files::kAttrHidden));
    Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->session.TempRoot, TempRoot());
    ASSERT_TRUE(fs::is_directory(TempRoot()));
    EXPECT_TRUE(fs::is_empty(TempRoot()));
    struct stat st;
    ASSERT_EQ(::stat(TempRoot().c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits; 0700 means owner read, write and search
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A temporary root that is a symbolic link is refused with a box, and neither the link nor the
// file in its target is removed.
TEST_F(MainWindow, TempRootThatIsALinkIsRefusedAndItsTargetKept) {
    testing::ScratchDir elsewhere;
    testing::WriteAll(elsewhere / "precious.txt", "keep");
    fs::create_directories(GetTempFolder());
    fs::create_directory_symlink(elsewhere.path(), TempRoot());
    Create();
    EXPECT_EQ(frame, nullptr);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].text.find("Can not use the temporary folder"), std::string::npos);
    app.reset();
    EXPECT_TRUE(fs::exists(elsewhere / "precious.txt"));
    EXPECT_TRUE(fs::is_symlink(TempRoot()));
}

// A temporary root owned by a different user is refused and left with its contents intact.
TEST_F(MainWindow, TempRootOfAnotherUserIsRefusedAndKept) {
    // Only root can give a folder to another user, so the test skips otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directories(TempRoot());
    testing::WriteAll(TempRoot() + "/theirs.jpg", "keep");
    ASSERT_EQ(::chown(TempRoot().c_str(), 65534, 65534), 0);
    Create();
    EXPECT_EQ(frame, nullptr);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].text.find("Can not use the temporary folder"), std::string::npos);
    app.reset();
    EXPECT_TRUE(fs::exists(TempRoot() + "/theirs.jpg"));
}

// The frame pack is built as a compressed cabinet by an outside command, then extracted over a
// frame folder that already has contents.
TEST_F(MainWindow, FrameFolderIsEmptiedAndRefilledFromTheCabinet) {
    // A frame pack made by an outside tool, compressed.
    testing::ScratchDir src;
    testing::WriteAll(src / "Gold.bmp", testing::PatternBytes(3000, 1));
    testing::WriteAll(src / "Wood.bmp", testing::PatternBytes(5000, 2));
    // A non-zero exit status means the pack could not be built, and the test stops here.
    ASSERT_EQ(
        testing::RunCommand("cd '" + src.str() + "' && gcab -z -c '" + Install() + "/Kadrpack.cab' Gold.bmp Wood.bmp"),
        0);
    // Stale files, including ones in a subfolder, must go, while the first-level subfolder itself
    // stays but is emptied.
    fs::create_directories(Install() + "/Kadrpack/Keep");
    testing::WriteAll(Install() + "/Kadrpack/Stale.bmp", "old");
    testing::WriteAll(Install() + "/Kadrpack/Keep/inner.bmp", "old");
    Create();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->session.store.FrameFolder, Install() + "/Kadrpack");
    EXPECT_FALSE(fs::exists(Install() + "/Kadrpack/Stale.bmp"));
    EXPECT_FALSE(fs::exists(Install() + "/Kadrpack/Keep/inner.bmp"));
    EXPECT_TRUE(fs::is_directory(Install() + "/Kadrpack/Keep")) << "first-level folders are kept, emptied";
    // The extracted bytes must equal the sources, which proves the compressed entries were
    // decoded.
    EXPECT_EQ(testing::ReadAll(Install() + "/Kadrpack/Gold.bmp"), testing::PatternBytes(3000, 1));
    EXPECT_EQ(testing::ReadAll(Install() + "/Kadrpack/Wood.bmp"), testing::PatternBytes(5000, 2));
}

// A pack entry whose name climbs out of the frame folder fails the start with the extract text,
// and nothing is written outside the folder.
TEST_F(MainWindow, FramePackWithANameLeavingTheFolderFailsTheStart) {
    auto cab = cabinet::WriteStored({{"..\\escape.bmp", testing::PatternBytes(10)}});
    testing::WriteAll(Install() + "/Kadrpack.cab", cab);
    Create();
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not extract the file Kadrpack.cab,Please reinstall Pictorin!"});
    EXPECT_FALSE(fs::exists(Install() + "/escape.bmp"));
}

// The menus as the design tables them: caption, shortcut, checked, visible.
struct ItemRow {
    // One expected menu row; separators appear with the caption "-".
    std::string caption;
    std::string shortcut;
    bool checked;
    bool visible;
};

// Reads each item of the menu in order into a row for comparison.
std::vector<ItemRow> Rows(const ui::MenuItem& menu) {
    std::vector<ItemRow> out;
    for (ui::MenuItem* it : menu.items()) out.push_back({it->caption(), it->shortcut.text(), it->checked, it->visible});
    return out;
}

// The size is asserted first so the loop below never indexes past either list; the trace names the
// menu and row of any mismatch.
void ExpectRows(const ui::MenuItem& menu, const std::vector<ItemRow>& expected) {
    auto rows = Rows(menu);
    ASSERT_EQ(rows.size(), expected.size()) << menu.caption();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(menu.caption() + " row " + std::to_string(i));
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].shortcut, expected[i].shortcut);
        EXPECT_EQ(rows[i].checked, expected[i].checked);
        EXPECT_EQ(rows[i].visible, expected[i].visible);
    }
}

// The menu bar, each menu and pop-up, the tool bar and the form's start properties must match the
// designed values, hidden items included.
TEST_F(MainWindow, MenusAndToolBarMatchTheDesign) {
    Create();
    ASSERT_NE(frame, nullptr);
    TMainConvFrame& f = *frame;
    std::vector<std::string> tops;
    for (ui::MenuItem* m : f.mainMenu().items()) tops.push_back(m->caption());
    EXPECT_EQ(tops, (std::vector<std::string>{"&File", "&Edit", "&View", "&Action", "&Setup", "&Zumlink", "&Help"}));
    ExpectRows(f.fileMenu, {{"&Add Picture...", "Ctrl+A", false, true},
                            {"&Delete Picture...", "Del", false, true},
                            {"&Edit Picture...", "Ctrl+E", false, true},
                            {"Export Picture....", "Ctrl+S", false, true},
                            {"-", "", false, true},
                            {"&Print...", "Ctrl+P", false, true},
                            {"P&rinter Setup ...", "", false, true},
                            {"-", "", false, true},
                            {"&Exit", "", false, true}});
    ExpectRows(f.editMenu,
               {{"&Copy", "Ctrl+C", false, true}, {"Cu&t", "Ctrl+X", false, true}, {"&Paste", "Ctrl+V", false, true}});
    ExpectRows(f.viewMenu, {{"Show &List", "", false, true},
                            {"Show &Icon", "", false, true},
                            {"-", "", false, true},
                            {"&Show Private Records", "", true, true},
                            {"&Mark Private Records", "", false, true},
                            {"&Hide Private Records", "", false, true},
                            {"-", "", false, false},
                            {"Show the Other Image Resource", "", true, false}});
    ExpectRows(f.actionMenu, {{"Run Orvo Desktop", "", false, true},
                              {"Register to Orvo Desktop", "", false, true},
                              {"Unregister to Orvo Desktop", "", false, true},
                              {"-", "", false, false},
                              {"Run Album Kadrix", "", false, true}});
    ExpectRows(f.setupMenu, {{"&User...", "Ctrl+U", false, true},
                             {"Secuity Setup(Current User)", "", true, false},
                             {"-", "", false, true},
                             {"Slide Show Options...", "Ctrl+O", false, true}});
    ExpectRows(f.zumlinkMenu, {{"St&art", "", false, true},
                               {"Cl&ose", "", false, true},
                               {"-", "", false, false},
                               {"&Custom...", "", false, false},
                               {"&View log file...", "", false, false},
                               {"-", "", false, false},
                               {"&Setup...", "", false, false}});
    ExpectRows(f.helpMenu, {{"&User Guide", "", false, true}, {"&About", "", false, true}});
    ExpectRows(f.viewPopup, {{"&Icon List", "", false, true}, {"&Detail List", "", true, true}});
    ExpectRows(f.picturePopup, {{"A&dd...", "Ctrl+D", false, true},
                                {"&Remove...", "Del", false, true},
                                {"&Edit...", "Ctrl+E", false, true},
                                {"&Mail to ...", "Ctrl+M", false, true},
                                {"-", "", false, true},
                                {"Select &All", "Ctrl+A", false, true},
                                {"Select &Special...", "Ctrl+S", false, true},
                                {"&Unselect All", "Ctrl+U", false, true},
                                {"&Invert Selection", "Ctrl+I", false, true},
                                {"-", "", false, true},
                                {"&Copy", "", false, true},
                                {"Cu&t", "", false, true},
                                {"&Paste", "", false, true}});

    // Every tool bar child must be a tool button; the assert stops the test on any other control.
    std::vector<std::pair<std::string, ui::ToolButtonStyle>> buttons;
    for (ui::Control* c : f.toolBar.children()) {
        auto* b = dynamic_cast<ui::ToolButton*>(c);
        ASSERT_NE(b, nullptr);
        buttons.push_back({b->caption, b->style});
    }
    using S = ui::ToolButtonStyle;
    EXPECT_EQ(buttons, (std::vector<std::pair<std::string, S>>{{"&New", S::Button},
                                                               {"&Remove", S::Button},
                                                               {"&Edit", S::Button},
                                                               {"&Print", S::Button},
                                                               {"", S::Separator},
                                                               {"&View ", S::DropDown},
                                                               {"&Help", S::Button}}));
    // The View drop-down button opens the view pop-up menu.
    EXPECT_EQ(f.viewButton.dropdownMenu, &f.viewPopup);
    EXPECT_EQ(f.caption, "Vistello(1.0)");
    EXPECT_EQ(f.windowState, ui::WindowState::Maximized);
    EXPECT_EQ(f.position, ui::Position::ScreenCenter);
    EXPECT_FALSE(f.thumbView.visible());
    // Both timers start disabled, with their designed intervals of 2000 and 333.
    EXPECT_FALSE(f.slideShowTimer.enabled());
    EXPECT_EQ(f.slideShowTimer.interval(), 2000u);
    EXPECT_FALSE(f.splashTimer.enabled());
    EXPECT_EQ(f.splashTimer.interval(), 333u);
    EXPECT_EQ(f.albumList.columns.size(), 3u);
    EXPECT_EQ(f.pictureList.columns[3].caption, "Description");
}

// The preview takes half of the column left under the count panel and the tabs, and status panel 0
// stays four wider than the preview through every drag.
TEST_F(MainWindow, SplitterAndPanelArithmeticHolds) {
    CreateAndShow();
    TMainConvFrame& f = *frame;
    int column = f.albumsPanel.height() - f.albumCountPanel.height() - f.albumTabs.height();
    EXPECT_EQ(f.previewPanel.height(), column / 2);
    EXPECT_EQ(f.statusBar.panel(0).width, f.previewPanel.width() + 4);

    int width = f.workPanel.width();
    struct Case {
        int size;
        bool accepted;
    } left[] = {{40, false}, {41, true}, {width - 41, true}, {width - 40, false}, {5, false}, {300, true}};
    for (const Case& c : left) {
        int before = f.albumsPanel.width();
        bool moved = f.sideSplitter.drag(c.size);
        EXPECT_EQ(moved, c.accepted) << c.size;
        EXPECT_EQ(f.albumsPanel.width(), c.accepted ? c.size : before) << c.size;
        EXPECT_EQ(f.statusBar.panel(0).width, f.previewPanel.width() + 4) << c.size;
    }
    // A preview drag must leave at least 20 below it, so sizes 20 through limit-1 are accepted.
    int limit = f.albumsPanel.height() - f.albumCountPanel.height() - f.albumTabs.height() - 20;
    Case preview[] = {{19, false}, {20, true}, {limit - 1, true}, {limit, false}, {100, true}};
    for (const Case& c : preview) {
        int before = f.previewPanel.height();
        EXPECT_EQ(f.previewSplitter.drag(c.size), c.accepted) << c.size;
        EXPECT_EQ(f.previewPanel.height(), c.accepted ? c.size : before) << c.size;
    }
}

TEST_F(MainWindow, CaptionPanelAndItsMenuItemToggleEachOther) {
    CreateAndShow();
    TMainConvFrame& f = *frame;
    EXPECT_TRUE(f.otherImageItem.checked);
    EXPECT_FALSE(f.otherImagePanel.visible());
    // The panel starts hidden while its item is checked; the first click unchecks the item and
    // sets the splitter to Custom, and the second click shows the panel with the splitter at
    // Bottom.
    f.ShowtheOtherImageResorce1Click();
    EXPECT_FALSE(f.otherImageItem.checked);
    EXPECT_FALSE(f.otherImagePanel.visible());
    EXPECT_EQ(f.otherImageSplitter.align(), ui::Align::Custom);
    f.ShowtheOtherImageResorce1Click();
    EXPECT_TRUE(f.otherImagePanel.visible());
    EXPECT_EQ(f.otherImageSplitter.align(), ui::Align::Bottom);
    // Closing the panel's own button unchecks the menu item as well.
    EXPECT_TRUE(f.otherImagePanel.pressClose());
    EXPECT_FALSE(f.otherImageItem.checked);
    EXPECT_FALSE(f.otherImagePanel.visible());
    EXPECT_EQ(f.otherImageSplitter.align(), ui::Align::Custom);
}

// The application hook takes every dropped-files message whatever its target, null included, marks
// it handled and releases the file list.
TEST_F(MainWindow, AppMessageTakesEveryDropAndMarksItHandled) {
    CreateAndShow();
    TMainConvFrame& f = *frame;
    int reachedList = 0;
    f.pictureList.onDropFiles = [&](const std::vector<std::string>&) { ++reachedList; };
    // While a synchronisation runs the dropped-files handler refuses with its
    // own text: each refusal shows the drop reached it.
    zlapi::SetSyncRunningForTesting(true);
    auto refusals = [&] {
        return std::count_if(answers.boxes.begin(), answers.boxes.end(), [](const ui::MessageBoxRequest& b) {
            return b.text == "Can not add pictures to the Album in the Zumlink is running!";
        });
    };
    // Each drop must add exactly one refusal to the count taken before it.
    long before = refusals();
    for (ui::Control* target : std::vector<ui::Control*>{nullptr, &f.pictureList, &f.thumbView, &f.albumList}) {
        ui::Message m;
        m.msg = ui::WM_DROPFILES;
        m.target = target;
        m.files = {"/pics/a.jpg", "/pics/b.gif"};
        bool handled = false;
        f.AppMessage(m, handled);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(m.files.empty()) << "the drop is released";
        EXPECT_EQ(refusals(), ++before) << "the dropped-files handler had the drop";
    }
    zlapi::SetSyncRunningForTesting(false);
    // Through the queue: the hook takes it before the list sees it.
    ui::Message m;
    m.msg = ui::WM_DROPFILES;
    m.target = &f.pictureList;
    m.files = {"/pics/a.jpg"};
    // A drop posted through the queue is taken by the hook, so the list's own handler never runs.
    app->postMessage(m);
    app->processMessages();
    EXPECT_EQ(reachedList, 0);
    // Other messages pass.
    ui::Message other;
    // A message of another kind is left unhandled for normal dispatch.
    other.msg = ui::WM_USER;
    bool handled = false;
    f.AppMessage(other, handled);
    EXPECT_FALSE(handled);
}

// A pending thumbnail refresh runs at the next processed message, even an empty one, and clears
// its flag.
TEST_F(MainWindow, PendingThumbnailRefreshRunsAtTheNextMessage) {
    CreateAndShow();
    TMainConvFrame& f = *frame;
    testing::ScratchDir album;
    testing::WriteAll(album / "b.JPG", "x");
    testing::WriteAll(album / "a.gif", "x");
    testing::WriteAll(album / "hidden.jpg", "x");
    testing::WriteAll(album / "notes.txt", "x");
    // Hidden and read-only attributes keep this picture out of the thumbnails, just as notes.txt
    // is left out for its extension.
    EXPECT_TRUE(files::SetAttributes((album / "hidden.jpg").string(), files::kAttrHidden | files::kAttrReadOnly));
    f.session.store.AlbumTempFolder = album.str();
    f.thumbView.show();
    f.session.ThumbRefreshPending = true;
    app->postMessage(ui::Message{});
    app->processMessages();
    EXPECT_FALSE(f.session.ThumbRefreshPending);
    // Only the two visible picture files are listed, in name order; the first is selected, no
    // picture entry is selected, and the view takes focus.
    EXPECT_EQ(f.thumbView.files(), (std::vector<std::string>{(album / "a.gif").string(), (album / "b.JPG").string()}));
    EXPECT_EQ(f.thumbView.selectedIndex(), 0);
    EXPECT_EQ(f.session.SelectedIndex, -1);
    EXPECT_TRUE(f.thumbView.focused());
}

TEST_F(MainWindow, AlbumListShowsEachAlbumFileOfTheUser) {
    CreateAndShow();
    TMainConvFrame& f = *frame;
    auto write = [&](const std::string& file, const std::string& name, const std::string& kind,
                     const std::string& title) {
        // Each album header starts from the template with fields set on top, and is written as its
        // raw bytes.
        TAlbumHeader h = TAlbumHeader::Template();
        h.SetAlbumName(name);
        h.SetKind(kind);
        h.SetTitle(title);
        testing::WriteAll(f.session.WorkFolder + file, std::vector<std::uint8_t>(h.bytes.begin(), h.bytes.end()));
    };
    write("Journey.dat", "Trip", "albm", "Summer 2004");
    write("Anim.DAT", "Anim", "spls", "");
    write("Bad.dat", "", "albm", "");
    write("Odd.dat", "Odd", "zzzz", "");
    testing::WriteAll(f.session.WorkFolder + "Short.dat", "tiny");
    // A file ending in $ is treated as left over by a rewrite: the list removes it and does not
    // show it.
    testing::WriteAll(f.session.WorkFolder + "MyPhotos.dat$", "left by a rewrite");
    testing::WriteAll(f.session.WorkFolder + "other.txt", "not an album");
    // Earlier boxes are cleared, so only the boxes from this listing are compared.
    answers.boxes.clear();
    f.users.LoadAlbumList();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < f.albumList.count(); ++i) {
        std::vector<std::string> r{f.albumList.item(i)->caption};
        for (const auto& sub : f.albumList.item(i)->subItems) r.push_back(sub);
        rows.push_back(r);
    }
    // The rows come in name order; a spls kind with an empty title shows My Splash, the template
    // album shows No Title, and an unknown kind gets no title column.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Anim.DAT", "Anim", "My Splash"},
                                                           {"Journey.dat", "Trip", "Summer 2004"},
                                                           {"MyPhotos.dat", "MyPhotos", "No Title"},
                                                           {"Odd.dat", "Odd"}}));
    // A header with an empty name gives this box, while the too-short file fails silently.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Bad.dat is a invalid album file !"});
    // The six .dat files counted are Anim, Journey, Bad, Odd, Short and MyPhotos; other.txt does
    // not count.
    EXPECT_EQ(f.albumCountLabel.caption, "There are 6 album(s) in current user")
        << "invalid and unreadable files count";
    EXPECT_FALSE(fs::exists(f.session.WorkFolder + "MyPhotos.dat$"));
    // Each album's temporary folder is named after its file, not its header.
    EXPECT_TRUE(fs::is_directory(TempRoot() + "/OrvoUser/Journey"));
    EXPECT_FALSE(fs::exists(TempRoot() + "/OrvoUser/Trip"));
    EXPECT_TRUE(fs::is_directory(TempRoot() + "/OrvoUser/Anim"));
    // After the listing the first row is selected and opened.
    EXPECT_EQ(f.albumList.selectedIndex(), 0);
    EXPECT_FALSE(f.printItem.enabled) << "the album opened first holds no picture to print";
}

// The stored user name is matched ignoring case; an unknown or missing name selects index 0, the
// default user.
TEST_F(MainWindow, ShowListsUsersAndSelectsTheStoredOneIgnoringCase) {
    ASSERT_EQ(userstore::AddUser("Alice"), 0);
    ASSERT_EQ(userstore::AddUser("bob"), 0);
    struct Case {
        std::optional<std::string> stored;
        int index;
    } cases[] = {{"BOB", 2}, {"alice", 1}, {"zed", 0}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        app.reset();
        app = std::make_unique<ui::Application>();
        frame = nullptr;
        // Writing the matching Author keeps the start from being a first run, which would
        // overwrite CurrUserName with an empty value.
        EXPECT_TRUE(registry::SetString(Hive::CurrentUser, kSettingsKey, "Author", kAuthor));
        if (c.stored)
            EXPECT_TRUE(registry::SetString(Hive::CurrentUser, kSettingsKey, "CurrUserName", *c.stored));
        else
            (void)registry::DeleteValue(Hive::CurrentUser, kSettingsKey, "CurrUserName");  // absent or removed
        CreateAndShow();
        EXPECT_EQ(frame->userCombo.items, (std::vector<std::string>{"Orvo User", "Alice", "bob", "Edit User ..."}));
        EXPECT_EQ(frame->userCombo.itemIndex(), c.index) << c.stored.value_or("(none)");
        EXPECT_EQ(frame->session.PreviousUserIndex, c.index);
        EXPECT_EQ(frame->session.CurrentUserName, frame->userCombo.items[static_cast<std::size_t>(c.index)]);
        // Each user in the store gets a temporary folder, not only the selected user.
        for (const char* dir : {"OrvoUser", "Alice", "bob"})
            EXPECT_TRUE(fs::is_directory(text::JoinPath(TempRoot(), dir)));
        app.reset();
    }
}

// The first user change builds the user's folder layout under the store root and lists the
// template album it creates.
TEST_F(MainWindow, FirstUserChangeMakesTheFoldersAndListsTheTemplateAlbum) {
    CreateAndShow();
    TMainConvFrame& f = *frame;
    std::string user = userstore::RootFolder() + "/OrvoUser";
    EXPECT_EQ(f.session.UserFolder, user);
    EXPECT_EQ(f.session.WorkFolder, user + "/Album/");
    EXPECT_EQ(f.session.BackupFolder, user + "/Album/Backup/");
    EXPECT_EQ(f.session.ReinstallFolder, user + "/Album/Reinstall");
    EXPECT_EQ(f.session.HandheldBackupFolder, user + "/Backup");
    // All three backup and reinstall folders must exist on disk, not only be named in the session.
    for (const std::string& d : {f.session.BackupFolder, f.session.ReinstallFolder, f.session.HandheldBackupFolder})
        EXPECT_TRUE(fs::is_directory(d)) << d;
    EXPECT_TRUE(fs::is_regular_file(user + "/Album/MyPhotos.dat"));
    ASSERT_EQ(f.albumList.count(), 1);
    EXPECT_EQ(f.albumList.item(0)->caption, "MyPhotos.dat");
    EXPECT_EQ(f.albumList.item(0)->subItems, (std::vector<std::string>{"MyPhotos", "No Title"}));
    EXPECT_EQ(f.albumCountLabel.caption, "There are 1 album(s) in current user");
    EXPECT_TRUE(fs::is_directory(TempRoot() + "/OrvoUser/MyPhotos"));
    EXPECT_TRUE(fs::is_directory(TempRoot() + "/OrvoUser/ImageNoFrame"));
    EXPECT_EQ(f.session.PreviousUserIndex, 0);
    // With no picture in the template album yet, paste and the slide show stay disabled.
    EXPECT_FALSE(f.pasteItem.enabled);
    EXPECT_FALSE(f.slideShowItem.enabled);
}

// With the store emptied, the start asks for a first user through the new-user dialog, and
// cancelling it leaves the window hidden.
TEST_F(MainWindow, EmptyUserStoreAsksForAFirstUserAndCancelClosesTheWindow) {
    ASSERT_EQ(userstore::DeleteUser(1), 0);
    // The queued answer returns Cancel for the first modal dialog shown, and modalDialogs records
    // that it was the only one.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    CreateAndShow();
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TfCreateNew"});
    EXPECT_FALSE(frame->visible());
}

}  // namespace
}  // namespace orvo::album
