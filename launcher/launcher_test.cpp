/*
 * Drives the launcher against a scratch folder that plays the disc. The Launcher fixture points
 * the shell's program folder at that folder, so every path the launcher resolves on the disc lands
 * there, and it clears the call logs of the shell, link, conduit and instance layers. Each test
 * arranges registry values, conduits, users and disc files, builds the window and dialogs through
 * ui::Application, clicks buttons, and then compares those logs, the setups log and the boxes and
 * dialogs the scripted answerer recorded. Modal dialogs never block: answers_ gives each modal
 * result in queue order. The plain tests cover language choice, the version rules and the
 * background picture's decode.
 */
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/codepage.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/dump.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"
#include "platform/standins/instsvc/instsvc.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::launcher {
namespace {

namespace fs = std::filesystem;

// Keeps the bytes unconverted, so a log compares byte for byte with the expected text.
std::string ReadText(const fs::path& p) {
    auto bytes = testing::ReadAll(p);
    return std::string(bytes.begin(), bytes.end());
}

// A window on a disc the test lays out itself: the stand-in setup program
// only where a test wants one (a whole disc is large in this build).
class Launcher : public ::testing::Test {
protected:
    // The folder set here is the one the launcher resolves disc paths against, so Disc() builds
    // the same paths it looks up; clearing the logs means each test sees only its own calls.
    void SetUp() override {
        install::Ensure();
        shell::SetProgramFolderForTesting(disc_.str());
        shell::ClearCallLogForTesting();
        zlapi::ClearCallLogForTesting();
        ductmgr::ClearCallLogForTesting();
        instance::ClearCallLogForTesting();
    }
    // Undoes what tests change program-wide, including LanguageIndex, which is one value for the
    // whole program, so the next test starts from English and code page 1252.
    void TearDown() override {
        shell::SetProgramFolderForTesting("");
        text::SetSystemCodePage(1252);
        locale::Reset();
        LanguageIndex = 0;
        instance::ShowInstallerWindowForTesting(0);
    }
    // Changes only the user's default language; ChooseLanguage reads it when the window is
    // created, so it must come before createForm.
    static void SetLanguage(std::uint16_t id) {
        locale::Settings s = locale::Get();
        s.defaultLanguage = id;
        locale::Set(s);
    }
    // Parent folders are created first so nested disc paths work.
    void Put(const std::string& relative, const std::string& data) {
        fs::path p = disc_.path() / relative;
        fs::create_directories(p.parent_path());
        testing::WriteAll(p, data);
    }
    // The stand-in setup program under this name of the disc.
    void PutProgram(const std::string& relative) {
        fs::path p = disc_.path() / relative;
        fs::create_directories(p.parent_path());
        fs::copy_file(DISC_SETUP_EXE, p, fs::copy_options::overwrite_existing);
        fs::permissions(p, fs::perms::owner_all);
        if (!fs::exists(disc_.path() / "autorun.inf")) Put("autorun.inf", "[autorun]\r\nopen=install\r\n");
    }
    // The same full path the shell log records, so expected log lines can be built from it.
    std::string Disc(const std::string& relative) const { return (disc_.path() / relative).string(); }
    // The starts the disc's stand-in setups logged.
    static std::string SetupLog() {
        // The disc's setups append one line per start to this file; a missing file reads as "",
        // which means nothing ran.
        fs::path log = fs::path(root::Path()) / "disc" / "setups.log";
        return fs::exists(log) ? ReadText(log) : "";
    }
    // The window with its two dialogs, as the program makes them, shown.
    TFInstall& Launch() {
        // The program's order: the window first, then the two dialogs it uses, then the show.
        // Showing runs FormShow, which shows the notes dialog when the suite is ready.
        app_ = std::make_unique<ui::Application>();
        window_ = app_->createForm<TFInstall>(*app_);
        window_->Form1 = app_->createForm<TForm1>();
        window_->Form2 = app_->createForm<TForm2>();
        window_->showForm();
        return *window_;
    }
    // Sets the version text the installer-services object reports, which VersionReady and
    // IsVersion41 then judge.
    static void SetVersion(const std::string& v) {
        ASSERT_TRUE(
            registry::SetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey, instsvc::kVersionTextValue, v));
    }
    // Both the server and the desktop path value go, so the window finds no suite and only the
    // suite's button stays enabled.
    static void RemoveSuite() {
        instsvc::UnregisterServer();
        ASSERT_TRUE(
            registry::DeleteValue(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue));
    }
    // One character per button, in order; for example "011" means the suite's setup is off and the
    // album and sync buttons are on.
    static std::string States(const TFInstall& w) {
        std::string s;
        for (const ui::Button* b : {&w.sButton1, &w.sButton2, &w.sButton3}) s += b->enabled() ? '1' : '0';
        return s;
    }

    // The fake clock counts sleeps without waiting. scopedClock_ is declared after clock_, so it
    // is destroyed first and never points at a dead source.
    testing::ScratchDir disc_{"disc"};
    clock::FakeSource clock_;
    clock::ScopedSource scopedClock_{clock_};
    ui::ScriptedAnswerer answers_;
    // The one application of Launch() (tests that make their own use none).
    std::unique_ptr<ui::Application> app_;
    TFInstall* window_ = nullptr;
};

// Identifiers use the low ten bits for the language and the high six for the sub-language, so
// 0x0C04 is Chinese sub-language 3 (Traditional) and 0x1004 is sub-language 4 (Simplified).
TEST(LauncherLanguage, IdentifiersChooseTheIndexAndItsCodePage) {
    struct Case {
        std::uint16_t id;
        int index;
        int codePage;
    };
    // 0x1404 is Chinese sub-language 5, outside 1 to 4, so it falls to English; 0x0411 is a
    // language with no table and also gives English.
    const Case cases[] = {
        {0x0404, kTraditionalChinese, 950},
        {0x0C04, kTraditionalChinese, 950},
        {0x0804, kSimplifiedChinese, 936},
        {0x1004, kSimplifiedChinese, 936},
        {0x1404, kEnglish, 1252},
        {0x0407, kGerman, 1252},
        {0x0807, kGerman, 1252},
        {0x0C0A, kSpanish, 1252},
        {0x040C, kFrench, 1252},
        {0x0410, kItalian, 1252},
        {0x0409, kEnglish, 1252},
        {0x0411, kEnglish, 1252},
    };
    // Both functions are checked per case; SCOPED_TRACE prints the identifier on a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LanguageIndexOf(c.id), c.index);
        EXPECT_EQ(CodePageOf(c.index), c.codePage);
    }
    // Macau's locale name reaches the English texts too.
    EXPECT_EQ(LanguageIndexOf(locale::LanguageIdFromLocaleName("zh_MO.UTF-8")), kEnglish);
}

// Each case traces the character rule: "10.0" starts with '1', below '4', so it is not ready; "4."
// has no third character, so it is not ready; "5" needs only one character and is ready.
TEST(LauncherVersion, TheCharacterRuleNeverReadsPastTheText) {
    struct Case {
        const char* version;
        bool ready;
        bool is41;
    };
    // "4.10" has '1' as its third character, so it counts as exactly 4.1; "4.2" is ready but not
    // 4.1, which is what blocks the Chinese package.
    const Case cases[] = {
        {"4.1", true, true},    {"5.0", true, false}, {"4.0", false, false}, {"3.5", false, false},
        {"10.0", false, false}, {"", false, false},   {"4", false, false},   {"5", true, false},
        {"4.2", true, false},   {"4.", false, false}, {"4.10", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(VersionReady(c.version), c.ready);
        EXPECT_EQ(IsVersion41(c.version), c.is41);
    }
}

// Every caption of the language tables shows in the window, its dialogs
// and the dump, in the language's own code page; the four European setters
// leave the fourth step and the Chinese package's button as designed.
TEST_F(Launcher, EveryLanguageShowsItsTextsInTheDump) {
    // The agreement file must exist, or sButton3 shows a box instead of the dialog whose dump is
    // checked.
    Put("License.txt", "agreement");
    // The identifiers are listed in index order, so choosing ids[lang] must give LanguageIndex ==
    // lang.
    const std::uint16_t ids[kLanguageCount] = {0x0409, 0x0804, 0x0404, 0x040C, 0x0407, 0x0C0A, 0x0410};
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        SCOPED_TRACE(lang);
        SetLanguage(ids[lang]);
        // Each language gets a new application, because the language and code page are chosen when
        // the window is created.
        auto app = std::make_unique<ui::Application>();
        TFInstall* w = app->createForm<TFInstall>(*app);
        w->Form1 = app->createForm<TForm1>();
        w->Form2 = app->createForm<TForm2>();
        ASSERT_EQ(LanguageIndex, lang);
        // The captions are stored in the system code page, so finding them in the dump depends on
        // this code page.
        ASSERT_EQ(text::SystemCodePage(), CodePageOf(lang));
        w->showForm();  // the suite is ready: the notes dialog shows
        // The window's dump and the notes dialog's dump are searched together.
        std::string dump = ui::DumpText(*w) + ui::DumpText(*w->Form2);
        // A null table entry means the language keeps the design text, so it is skipped; the rest
        // are converted to the system code page and looked for in their quoted form.
        auto shows = [&](const char* utf8) {
            if (utf8) {
                EXPECT_NE(dump.find(ui::Quote(text::Utf8ToSystem(utf8))), std::string::npos) << utf8;
            }
        };
        const MainTexts& t = MainTextsOf(lang);
        shows(t.window);
        shows(t.title);
        for (int i = 0; i < 6; ++i) shows(t.button[i]);
        // sButton7 is hidden: not in the dump.
        EXPECT_EQ(w->sButton7.caption, text::Utf8ToSystem(t.button[6] ? t.button[6] : DesignTexts().button[6]));
        // Every label of the language's table must appear.
        for (const char* l : t.label) shows(l);
        // A language with no fifth button text keeps the design button and the fourth design
        // label, and both must then show.
        if (!t.button[4]) {
            shows(DesignTexts().button[4]);
            shows(DesignTexts().label[3]);
        }
        const NotesTexts& n = NotesTextsOf(lang);
        shows(n.title);
        shows(n.notice);
        shows(n.ok);
        shows(n.later);
        // The notes dialog uses its first label's text as its title.
        EXPECT_EQ(w->Form2->caption, w->Form2->Label1.caption);
        // The agreement dialog, as sButton3 sets it.
        answers_.modalAnswers.push_back([&](ui::Form& f) {
            dump = ui::DumpText(f);
            return ui::Result::Cancel;
        });
        // The captured dump replaces the window's; Cancel keeps the sync setup from starting.
        ASSERT_TRUE(w->sButton3.click());
        const AgreementTexts& a = AgreementTextsOf(lang);
        // A language with no agreement caption shows the English one.
        shows(a.caption ? a.caption : "END-USER LICENSE AGREEMENT");
        shows(a.prompt);
        shows(a.agree);
        shows(a.disagree);
        app.reset();
        // Restores the default code page so the next language starts from the same state as the
        // first.
        text::SetSystemCodePage(1252);
    }
}

TEST_F(Launcher, TheAgreementFontFollowsTheSystemLanguage) {
    struct Case {
        std::uint16_t system;
        const char* font;
    };
    // 1028 and 3076 are 0x0404 and 0x0C04, the Traditional sub-languages; 2052 and 4100 are the
    // Simplified ones.
    const Case cases[] = {{1028, "新細明體"}, {3076, "新細明體"}, {2052, "宋体"}, {4100, "宋体"}, {1033, "Arial"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        locale::Settings s = locale::Get();
        s.defaultLanguage = c.system;  // the system's own language is the user's unless set
        s.systemLanguage = 0;
        locale::Set(s);
        // The code page matches the language, so the font name read back in the system code page
        // converts to the expected UTF-8.
        text::SetSystemCodePage(c.system == 1028 || c.system == 3076 ? 950 : c.system == 1033 ? 1252 : 936);
        // A bare dialog: create() runs FormCreate, which picks the font.
        TForm1 f;
        f.create();
        EXPECT_EQ(text::SystemToUtf8(f.RichEdit1.fontName), c.font);
    }
}

// What the window makes of the installed suite: its version, a failing or
// missing installer-services object, and the synchronisation application's
// address conduit.
TEST_F(Launcher, TheSuiteCheckSetsTheButtons) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* states;  // sButton1, 2, 3 enabled
        bool ready;
    };
    // A ready suite disables its own setup button; a third-party address conduit also disables the
    // sync setup ("010").
    const Case cases[] = {
        {"4.1", [] { SetVersion("4.1"); }, "011", true},
        {"5.0", [] { SetVersion("5.0"); }, "011", true},
        {"4.0", [] { SetVersion("4.0"); }, "100", false},
        {"3.5", [] { SetVersion("3.5"); }, "100", false},
        {"10.0", [] { SetVersion("10.0"); }, "100", false},
        {"empty version", [] { SetVersion(""); }, "100", false},
        {"not registered", [] { instsvc::UnregisterServer(); }, "100", false},
        {"creation fails", [] { instsvc::FailNextCallForTesting(instsvc::Fault::kCreate); }, "100", false},
        // Each read creates the object first.
        {"location getter fails", [] { instsvc::FailNextCallForTesting(instsvc::Fault::kGetter, 1); }, "100", false},
        {"version getter fails", [] { instsvc::FailNextCallForTesting(instsvc::Fault::kGetter, 3); }, "100", false},
        {"no location",
         [] {
             // An empty location makes the suite count as not ready even with a good version.
             ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey,
                                             pictoreg::kDesktopPathValue, ""));
         },
         "100", false},
        {"third-party address conduit",
         [] {
             // Only the file name is compared, case-insensitively, so an upper-case path under
             // another folder still matches.
             ASSERT_EQ(ductmgr::CmInstallCreator("addr", 0), 0);
             ASSERT_EQ(ductmgr::CmSetCreatorName("addr", "C:\\Program Files\\ISLite\\ILADDR.DLL"), 0);
         },
         "010", true},
        {"another address conduit",
         [] {
             // The match is looked for only under creator "addr", so the same file under "memo"
             // does not count.
             ASSERT_EQ(ductmgr::CmInstallCreator("addr", 0), 0);
             ASSERT_EQ(ductmgr::CmSetCreatorName("addr", "Rolodyne.dll"), 0);
             ASSERT_EQ(ductmgr::CmInstallCreator("memo", 0), 0);
             ASSERT_EQ(ductmgr::CmSetCreatorName("memo", "iladdr.dll"), 0);
         },
         "011", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a registered 4.1 suite and no addr or memo conduits, so one case's
        // arrangement cannot reach the next.
        instsvc::RegisterSuite(root::DesktopFolder(), "4.1", true);
        (void)ductmgr::CmRemoveConduitByCreatorID("addr");
        (void)ductmgr::CmRemoveConduitByCreatorID("memo");
        c.arrange();
        // Creation alone runs the check; the window is not shown, so no notes dialog appears.
        ui::Application app;
        TFInstall* w = app.createForm<TFInstall>(app);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(States(*w), c.states);
        EXPECT_EQ(w->DesktopReady, c.ready);
        if (c.ready) {
            // The window keeps the location in the ANSI code page.
            EXPECT_EQ(w->DesktopLocation, text::Utf8ToAnsi(root::DesktopFolder()));
        }
        // Clears a fault the case did not use up, so it cannot fire in the next case.
        instsvc::FailNextCallForTesting(instsvc::Fault::kNone);
    }
}

TEST_F(Launcher, ConduitBuffersAreSizedBeforeEveryCall) {
    // The fresh root's addr conduit is removed so the one made below is the only addr.
    ASSERT_EQ(ductmgr::CmRemoveConduitByCreatorID("addr"), 0);  // the fresh root's own, made anew below
    ASSERT_EQ(ductmgr::CmRemoveConduitByCreatorID("xpns"), 0);  // the expense conduit's: not walked past
    ASSERT_EQ(ductmgr::CmInstallCreator("date", 0), 0);
    ASSERT_EQ(ductmgr::CmInstallCreator("addr", 0), 0);
    ASSERT_EQ(ductmgr::CmSetCreatorName("addr", "sub/IlAddr.Dll"), 0);
    ductmgr::ClearCallLogForTesting();
    EXPECT_TRUE(IsThirdPartyAddressConduit());
    // Each creator ID read passes the buffer size 8, so the buffer is sized again before every
    // call; the walk ends at the first addr, whose name is then read once.
    EXPECT_EQ(ductmgr::CallLogForTesting(),
              (std::vector<std::string>{"CmGetConduitCount", "CmGetConduitCreatorID 0 8", "CmGetConduitCreatorID 1 8",
                                        "CmGetConduitCreatorID 2 8", "CmGetCreatorName addr"}));
}

TEST_F(Launcher, RunAndWaitGivesTheExitCodeOrMinusOne) {
    PutProgram("OrvoDesktop/setup.exe");
    // The program started here exits with the code written beside it.
    Put("OrvoDesktop/exitcode", "7");
    EXPECT_EQ(RunAndWait(Disc("OrvoDesktop/setup.exe"), 1), 7);
    // A file that is not a program cannot be started, so -1 comes back, as it does for a missing
    // file.
    Put("broken.exe", "not a program");
    EXPECT_EQ(RunAndWait(Disc("broken.exe"), 1), -1);
    EXPECT_EQ(RunAndWait(Disc("missing.exe"), 1), -1);
    auto log = shell::CallLogForTesting();
    ASSERT_FALSE(log.empty());
    // 0x80 is the high-priority class; the start folder is left empty.
    EXPECT_EQ(log[0], "CreateProcess \"" + Disc("OrvoDesktop/setup.exe") + "\" folder=\"\" priority=0x80 show=1");
    // Waiting for input idle comes before waiting for the end.
    EXPECT_EQ(log[1], "WaitForInputIdle \"" + Disc("OrvoDesktop/setup.exe") + "\"");
}

// The suite's setup on a machine without the suite: the setup runs, the
// system installer's window is waited out, the album's button comes on, and
// the notes show only when the store has users.
TEST_F(Launcher, TheSuitesSetupInstallsItAndShowsTheNotesOnlyWithUsers) {
    PutProgram("OrvoDesktop/setup.exe");
    PutProgram("Datalift.exe");
    // One pass keeps the users and one deletes them all; the notes dialog must appear only in the
    // first.
    for (bool withUsers : {true, false}) {
        SCOPED_TRACE(withUsers);
        // With the suite removed each pass, only the suite's setup button is enabled ("100").
        RemoveSuite();
        if (!withUsers) {
            std::vector<userstore::User> users;
            ASSERT_EQ(userstore::ListUsers(users), 0);
            for (const auto& u : users) ASSERT_EQ(userstore::DeleteUser(u.id), 0);
        }
        auto app = std::make_unique<ui::Application>();
        TFInstall* w = app->createForm<TFInstall>(*app);
        w->Form2 = app->createForm<TForm2>();
        w->showForm();
        EXPECT_EQ(States(*w), "100");
        answers_.modalDialogs.clear();
        // The system installer's window is reported as present for three looks.
        instance::ShowInstallerWindowForTesting(3);
        int sleepsBefore = clock_.sleeps();
        int minimised = 0, restored = 0;
        app->onMinimize = [&] { ++minimised; };
        app->onRestore = [&] { ++restored; };
        ASSERT_TRUE(w->sButton1.click());
        // Worked count: three looks that find the window, plus one pause, make 4 sleeps.
        EXPECT_EQ(clock_.sleeps() - sleepsBefore, 4);  // three looks that found it, then the pause
        // After the setup the suite is checked again and is now ready.
        EXPECT_EQ(States(*w), "011");
        EXPECT_TRUE(w->DesktopReady);
        // The window minimises once while the setup runs and is restored once afterwards.
        EXPECT_EQ(minimised, 1);
        EXPECT_EQ(restored, 1);
        EXPECT_EQ(answers_.modalDialogs, withUsers ? std::vector<std::string>{"TForm2"} : std::vector<std::string>{});
    }
    // Each pass ran the suite's setup once.
    EXPECT_EQ(SetupLog(), "OrvoDesktop/setup.exe suite=0 manager=0\nOrvoDesktop/setup.exe suite=0 manager=0\n");
    // A disc without the setup says so and still checks the suite again.
    RemoveSuite();
    ASSERT_TRUE(files::DeleteFile(Disc("OrvoDesktop/setup.exe")));
    TFInstall& w = Launch();
    ASSERT_TRUE(w.sButton1.click());
    EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{"Orvo Desktop 4.1 Install file not found !"});
    // Even with no setup on the disc, the button states come from a new check.
    EXPECT_EQ(States(w), "111");
}

// The notes' OK starts the data extraction tool from the disc.
TEST_F(Launcher, TheNotesOkStartsTheDataExtraction) {
    // Launch's show finds the suite ready, so the notes dialog appears; answering OK starts the
    // data extraction tool.
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    Launch();
    // The only shell call is the tool's open with the normal show command.
    EXPECT_EQ(shell::CallLogForTesting(),
              (std::vector<std::string>{"ShellExecute open \"" + Disc("Datalift.exe") + "\" \"\" \"\" 1"}));
}

// The album's setup closes the suite and the manager, runs, and the manager
// starts again; its shortcuts key opens the language's document.
TEST_F(Launcher, TheAlbumSetupRunsBetweenTheSuiteAndTheManager) {
    PutProgram("Pictorin/setup.exe");
    Put("Information_ENG.doc", "doc");
    Put("Information_GER.doc", "Dokument");
    struct Case {
        const char* what;
        std::uint16_t language;
        std::vector<std::string> remove;
        std::string opened;  // "" none
        std::vector<std::string> boxes;
    };
    // The cases build on one another, since deleted files are not put back: the German document
    // goes first, then the English one, then the setup.
    const std::vector<Case> cases = {
        {"German", 0x0407, {}, "Information_GER.doc", {}},
        {"English for a missing German document", 0x0407, {"Information_GER.doc"}, "Information_ENG.doc", {}},
        {"no document", 0x0409, {"Information_ENG.doc"}, "Information_ENG.doc", {"Open help file failed !"}},
        {"no setup",
         0x0409,
         {"Pictorin/setup.exe"},
         "Information_ENG.doc",
         {"Album Install file not found !", "Open help file failed !"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deletion failures are ignored because a file may already be gone.
        for (const auto& r : c.remove) (void)files::DeleteFile(Disc(r));
        SetLanguage(c.language);
        // Both the suite and the manager are running, so the setup must close them around it.
        ASSERT_TRUE(pictoreg::SetDesktopRunning(true));
        zlapi::SetManagerRunningForTesting(true);
        zlapi::ClearCallLogForTesting();
        shell::ClearCallLogForTesting();
        answers_.boxes.clear();
        std::string before = SetupLog();
        auto app = std::make_unique<ui::Application>();
        TFInstall* w = app->createForm<TFInstall>(*app);
        w->showForm();
        ASSERT_TRUE(w->sButton2.click());
        // Only the last case has no setup to run.
        bool ran = c.what != std::string("no setup");
        EXPECT_EQ(SetupLog(), before + (ran ? "Pictorin/setup.exe suite=0 manager=0\n" : ""));
        // The suite is closed only when the setup actually runs.
        EXPECT_EQ(pictoreg::DesktopRunning(), std::optional<bool>(!ran));
        EXPECT_TRUE(zlapi::ManagerRunning());
        // The manager is left running afterwards, and the link layer logs one status call in every
        // case.
        EXPECT_EQ(zlapi::CallLogForTesting(), std::vector<std::string>{"ZlSetAppStatus 1 0"});
        auto log = shell::CallLogForTesting();
        ASSERT_FALSE(log.empty());
        // The last shell call opens the language's document, falling back to English when the
        // German one is gone.
        EXPECT_EQ(log.back(), "ShellExecute open \"" + Disc(c.opened) + "\" \"\" \"\" 1");
        EXPECT_EQ(answers_.boxTexts(), c.boxes);
    }
    // Without the shortcuts key (the album's setup makes it) nothing
    // opens, and a manager that did not run is not started.
    ASSERT_TRUE(registry::DeleteKey(registry::Hive::CurrentUser, kAlbumShortCutsKey));
    zlapi::SetManagerRunningForTesting(false);
    zlapi::ClearCallLogForTesting();
    answers_.boxes.clear();
    TFInstall& w = Launch();
    shell::ClearCallLogForTesting();
    ASSERT_TRUE(w.sButton2.click());
    // A manager that was not running is neither stopped nor started: no link call is made.
    EXPECT_TRUE(zlapi::CallLogForTesting().empty());
    EXPECT_TRUE(shell::CallLogForTesting().empty());
    // The setup is still gone from the last case, so its box shows.
    EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{"Album Install file not found !"});
}

TEST_F(Launcher, TheAgreementDecidesWhetherTheSyncSetupStarts) {
    PutProgram("ISLite/ENG/Disk1/setup.exe");
    Put("License.txt", "English agreement\r\n");
    SetLanguage(0x040C);  // French: no French agreement on this disc
    TFInstall& w = Launch();
    std::string shown;
    // The captured text is what the agreement dialog holds when it opens.
    answers_.modalAnswers.push_back([&](ui::Form& f) {
        shown = static_cast<TForm1&>(f).RichEdit1.text();
        return ui::Result::Cancel;  // "Je n'accepte pas"
    });
    ASSERT_TRUE(w.sButton3.click());
    // With no French agreement, the English License.txt is shown.
    EXPECT_EQ(shown, "English agreement\r\n");
    EXPECT_EQ(w.Form1->caption, "LICENCE D'UTILISATION FINALE");
    // Disagreeing starts nothing.
    EXPECT_TRUE(shell::CallLogForTesting().empty());

    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    ASSERT_TRUE(w.sButton3.click());
    // Agreeing opens the sync setup through the shell.
    EXPECT_EQ(
        shell::CallLogForTesting(),
        (std::vector<std::string>{"ShellExecute open \"" + Disc("ISLite/ENG/Disk1/setup.exe") + "\" \"\" \"\" 1"}));
    // The shell start does not wait, so the test waits for the setup's own log line.
    EXPECT_EQ(testing::WaitForLine(fs::path(root::Path()) / "disc" / "setups.log"),
              "ISLite/ENG/Disk1/setup.exe suite=0 manager=0\n");
    // The window minimises after starting the setup.
    EXPECT_TRUE(app_->minimized());

    // Neither text, and no setup at all.
    ASSERT_TRUE(files::DeleteFile(Disc("License.txt")));
    // Without License.txt no dialog opens, so no modal answer is queued; only the warning box
    // appears.
    ASSERT_TRUE(w.sButton3.click());
    Put("License.txt", "x");
    ASSERT_TRUE(files::DeleteFile(Disc("ISLite/ENG/Disk1/setup.exe")));
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    ASSERT_TRUE(w.sButton3.click());
    // The missing agreement gives a warning and the missing setup gives an error.
    EXPECT_EQ(answers_.boxTexts(), (std::vector<std::string>{"The License file not found !",
                                                             "Can not find the Inteillisync install file !"}));
    EXPECT_EQ(answers_.boxes[0].icon, ui::Icon::Warning);
    EXPECT_EQ(answers_.boxes[1].icon, ui::Icon::Error);
}

// The Chinese agreements show what iconv reads from the GB2312 and Big5
// files.
TEST_F(Launcher, ChineseAgreementsShowAsIconvReadsThem) {
    struct Case {
        std::uint16_t language;
        const char* file;
        int codePage;
        const char* iconvName;
        const char* utf8;
    };
    const Case cases[] = {
        {0x0804, "LicenseGB.txt", 936, "GB2312", "最终用户许可协议\r\n本程序不附带任何担保。\r\n"},
        {0x0404, "LicenseBIG5.txt", 950, "BIG5", "最終用戶許可協議\r\n本程式不附帶任何擔保。\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The file is written in the language's own code page, as the disc holds it.
        Put(c.file, text::Utf8ToCodePage(c.utf8, c.codePage));
        SetLanguage(c.language);
        auto app = std::make_unique<ui::Application>();
        TFInstall* w = app->createForm<TFInstall>(*app);
        w->Form1 = app->createForm<TForm1>();
        w->showForm();
        std::string shown;
        answers_.modalAnswers.push_back([&](ui::Form& f) {
            shown = text::SystemToUtf8(static_cast<TForm1&>(f).RichEdit1.text());
            return ui::Result::Cancel;
        });
        ASSERT_TRUE(w->sButton3.click());
        std::string iconv;
        // iconv's reading of the same file is the reference the dialog's text must match.
        ASSERT_EQ(
            testing::RunCommand(std::string("iconv -f ") + c.iconvName + " -t UTF-8 '" + Disc(c.file) + "'", &iconv),
            0);
        EXPECT_EQ(shown, iconv);
        EXPECT_EQ(shown, c.utf8);
        app.reset();
        text::SetSystemCodePage(1252);
    }
}

TEST_F(Launcher, TheChinesePackageNeedsExactlyVersion41) {
    PutProgram("ZavevevOR41/setup.exe");
    TFInstall& w = Launch();
    // The default registered version is 4.1, so the package's setup runs.
    ASSERT_TRUE(w.sButton5.click());
    EXPECT_EQ(SetupLog(), "ZavevevOR41/setup.exe suite=0 manager=0\n");
    // Every other version, including the ready "5.0" and "4.2", gets the box instead.
    for (const char* v : {"5.0", "4.2", "4", ""}) {
        SCOPED_TRACE(v);
        SetVersion(v);
        answers_.boxes.clear();
        ASSERT_TRUE(w.sButton5.click());
        EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{"Only Orvo Desktop 4.1 support!"});
    }
    // The object failing does nothing.
    answers_.boxes.clear();
    // A failing object, whether at creation or at the first getter, gives neither a box nor a
    // start.
    instsvc::FailNextCallForTesting(instsvc::Fault::kCreate);
    ASSERT_TRUE(w.sButton5.click());
    instsvc::FailNextCallForTesting(instsvc::Fault::kGetter, 1);
    ASSERT_TRUE(w.sButton5.click());
    EXPECT_TRUE(answers_.boxes.empty());
    EXPECT_EQ(SetupLog(), "ZavevevOR41/setup.exe suite=0 manager=0\n");
}

TEST_F(Launcher, BrowseReaderAndPatchOpenWhatTheDiscHolds) {
    // The reader's download page comes from install.ini beside the launcher.
    Put("install.ini", "[Reader]\r\nDownloadPage=https://reader.example.org/get\r\n");
    TFInstall& w = Launch();
    // Drops the calls Launch made, so only this test's opens are compared.
    shell::ClearCallLogForTesting();
    // The drive's root: the mount point holding the launcher's folder.
    ASSERT_TRUE(w.sButton6.click());
    // The mount point of the scratch folder is the drive root sButton6 must open.
    std::string mount;
    ASSERT_EQ(testing::RunCommand("stat -c %m '" + disc_.str() + "'", &mount), 0);
    while (!mount.empty() && mount.back() == '\n') mount.pop_back();
    ASSERT_TRUE(w.Image2.dblClick());  // no reader installer: the download page
    // Once the reader installer is on the disc, it is opened instead of the page.
    PutProgram("AcrobatReader/AdbeRdr60_enu.exe");
    ASSERT_TRUE(w.Image2.dblClick());
    // The installer is started by the shell, so the test waits for its line.
    EXPECT_EQ(testing::WaitForLine(fs::path(root::Path()) / "disc" / "setups.log"),
              "AcrobatReader/AdbeRdr60_enu.exe suite=0 manager=0\n");
    ASSERT_TRUE(files::DeleteFile(Disc("install.ini")));
    ASSERT_TRUE(files::DeleteFile(Disc("AcrobatReader/AdbeRdr60_enu.exe")));
    ASSERT_TRUE(w.Image2.dblClick());  // neither: nothing opens
    Put("install.ini", "[Reader]\r\nDownloadPage=/bin/true\r\n");
    ASSERT_TRUE(w.Image2.dblClick());  // not a web address: nothing opens
    EXPECT_FALSE(w.sButton7.click());  // hidden
    // Calling the handler directly gets past the hidden button and opens the patch.
    w.sButton7Click();
    // The four opens in order: the drive root, the download page, the reader installer, the patch.
    EXPECT_EQ(shell::CallLogForTesting(),
              (std::vector<std::string>{
                  "ShellExecute open \"" + mount + "\" \"\" \"\" 1",
                  "ShellExecute open \"https://reader.example.org/get\" \"\" \"\" 1",
                  "ShellExecute open \"" + Disc("AcrobatReader/AdbeRdr60_enu.exe") + "\" \"\" \"\" 1",
                  "ShellExecute open \"" + Disc("ISLite/Patch(EC)/ISLite_outlook2003.exe") + "\" \"\" \"\" 1",
              }));
}

// A second start finds the first window by its class, restores it and
// brings it forward, and ends.
TEST_F(Launcher, ASecondStartBringsTheFirstForward) {
    // Holding the mutex first makes RunInstall see a running instance.
    instance::MutexHandle first = instance::CreateMutex(kInstanceMutex);
    ASSERT_EQ(first.lastError(), 0u);
    std::atomic<bool> minimised{true};
    // Answers like the first window: it reports itself minimised until a restore request arrives.
    instance::WindowServer server{kWindowClass, [&](instance::Request r, long arg) -> long {
                                      if (r == instance::Request::IsIconic) return minimised ? 1 : 0;
                                      if (r == instance::Request::ShowWindow && arg == instance::SW_RESTORE)
                                          minimised = false;
                                      return 1;
                                  }};
    ASSERT_TRUE(server.ok());
    instance::ClearCallLogForTesting();
    bool looped = false;
    // A later start ends with 0 and never runs the loop.
    EXPECT_EQ(RunInstall([&](ui::Application&) {
                  looped = true;
                  return 5;
              }),
              0);
    EXPECT_FALSE(looped);
    EXPECT_FALSE(minimised);
    auto log = instance::CallLogForTesting();
    ASSERT_GE(log.size(), 4u);
    // The mutex is checked, then the window is found by its class and, being minimised, restored
    // (ShowWindow 9 is the restore command).
    EXPECT_EQ(log[0], "CreateMutex afjaieojfdkjefj32iorjdfja");
    EXPECT_EQ(log[1], "FindWindow TFInstall");
    EXPECT_EQ(log[2], "IsIconic");
    EXPECT_EQ(log[3], "ShowWindow 9");
    EXPECT_NE(std::find(log.begin(), log.end(), "SetForegroundWindow"), log.end());
}

// Our decode of the launcher's background equals djpeg's, pixel for pixel,
// and the program carries the picture byte for byte.
TEST(LauncherPictures, BackgroundDecodesAsDjpegDoes) {
    auto file = testing::ReadAll(BACKGROUND_JPEG);
    // The embedded picture must equal the file byte for byte.
    ASSERT_EQ(std::string(file.begin(), file.end()), BackgroundJpeg());
    testing::ScratchDir dir("bg");
    std::string bmp = (dir / "bg.bmp").string();
    // djpeg's BMP output is the reference decode.
    ASSERT_EQ(testing::RunCommand(std::string("djpeg -bmp -outfile '") + bmp + "' '" + BACKGROUND_JPEG + "'"), 0);
    graphics::Bitmap theirs = graphics::LoadPicture(bmp);
    graphics::Bitmap ours = graphics::DecodeJpeg(file);
    ASSERT_EQ(ours.width(), 622);
    ASSERT_EQ(ours.height(), 398);
    ASSERT_EQ(theirs.width(), ours.width());
    ASSERT_EQ(theirs.height(), ours.height());
    // Rows compare at three bytes per pixel; the failing row's index is printed.
    for (int y = 0; y < ours.height(); ++y)
        ASSERT_EQ(0, std::memcmp(ours.row(y), theirs.row(y), static_cast<std::size_t>(ours.width()) * 3)) << y;
}

}  // namespace
}  // namespace orvo::launcher
