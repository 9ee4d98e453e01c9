// Kadrix's dialog driven in the process, as a person would through the
// answerer: start and captions in five languages, browsing and naming,
// both conversions with every result the frame library gives, automatic
// installation through the install aide, and what stays behind.
#include "converters/frame/kadrix_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "converters/common/texts.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/install/install.h"
#include "platform/standins/kadrlib/kadrlib.h"
#include "platform/standins/placer/placer.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::converters {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace orvo::mfc;

// Language IDs listed in the order of the text table's language indices: the loop over languages
// opens the dialog with kLangIds[lang] and then expects the box text at index lang. They must keep
// that order and the length kLanguageCount.
constexpr std::uint16_t kLangIds[kLanguageCount] = {0x0409, 0x0407, 0x040C, 0x0410, 0x0C0A};

// Converts a native UTF-8 path to Windows-1252, the form in which the dialog's fields hold and
// show paths.
std::string Ansi(const fs::path& p) { return text::Utf8ToAnsi(p.string()); }

// A w by h frame whose pixels vary from one to the next. The cast wraps each product to 16 bits,
// so for i = 2 the pixel is 81006 - 65536 = 15470.
kadrlib::FrameImage Pattern(int w, int h) {
    kadrlib::FrameImage img{w, h, {}};
    // The pixels are filled in row order, so the vector ends with exactly w * h entries.
    for (int i = 0; i < w * h; ++i) img.pixels.push_back(static_cast<std::uint16_t>(i * 40503u));
    return img;
}

// Writes v as four little-endian bytes from offset o; for example v = 1 gives 01 00 00 00. at()
// throws rather than writing past the end of the buffer.
void PutLe32(Bytes& b, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(o + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Entries of the private temporary folder (where each action makes its own).
std::vector<std::string> TempEntries() {
    // Every action is expected to remove the folder it made here, so an empty list after a run
    // means nothing was left behind.
    std::vector<std::string> names;
    // std::filesystem::directory_iterator throws if the folder cannot be opened, which would fail
    // the calling test outright.
    for (const auto& e : fs::directory_iterator(root::PrivateTemp())) names.push_back(e.path().filename().string());
    return names;
}

std::string QueueFolder() {
    // The EXPECT does not stop the helper; on a failed look-up the result is just "/Install".
    std::string folder;
    EXPECT_EQ(userstore::UserFolder(1, folder), userstore::kOk);
    // The folder the install aide queues user 1's files in. Its copy of a database is read from
    // here.
    return folder + "/Install";
}

// The names the install aide reports as queued for user 1, in the order it lists them.
std::vector<std::string> Queued() {
    std::vector<placer::QueuedFile> q;
    // A negative count is the aide's failure; the EXPECT records it and the list stays empty.
    EXPECT_GE(placer::ListQueue(1, q), 0);
    std::vector<std::string> names;
    for (const auto& f : q) names.push_back(f.name);
    return names;
}

class KadrixDlgTest : public ::testing::Test {
public:
    void SetUp() override {
        // Makes sure the default installation, with its install aide and user, exists before any
        // dialog is made.
        install::Ensure();  // the default installation holds the install aide
        // The call logs are cleared so that CallLogForTesting and the placer log show only this
        // test's calls.
        kadrlib::ClearCallLogForTesting();
        placer::ClearCallLogForTesting();
        // The dialog borrows aide_, so it must be bound before any Open; ASSERT stops the test if
        // binding fails.
        ASSERT_TRUE(aide_.BindPlacerByOrdinal());
    }
    // Ends the dialog while aide_, the answerer and the application it uses still exist.
    void TearDown() override { dlg_.reset(); }

    // The dialog made and started under the user's default language.
    CKadrixDlg& Open(std::uint16_t langId = 0x0409) {
        // The previous dialog goes first, so that only one dialog is live and the old one never
        // runs under the new language settings.
        dlg_.reset();
        locale::Settings s = locale::Get();
        s.defaultLanguage = langId;
        // The old scoped settings are undone before the new ones are applied.
        lang_.reset();
        // The dialog picks its language index once, when it is made, so the default language must
        // be in place before make_unique.
        lang_.emplace(s);
        dlg_ = std::make_unique<CKadrixDlg>(aide_);
        // Create runs OnInitDialog, which fills the captions, bitmaps and user list that the tests
        // read back.
        EXPECT_TRUE(dlg_->Create());
        return *dlg_;
    }
    // A scratch-folder path in the Windows-1252 form that the dialog's fields compare against.
    std::string P(const std::string& name) const { return Ansi(dir_ / name); }
    std::string WriteFrameBitmap(const std::string& name, int w = 80, int h = 60) {
        // The frame library's own encoder gives a valid frame bitmap; the default size is 80 by
        // 60.
        testing::WriteAll(dir_ / name, kadrlib::EncodeFrameBitmap(Pattern(w, h)));
        return P(name);
    }
    std::vector<std::string> Boxes() {
        // Returns the box texts shown since the last call and clears them, so each check sees only
        // the boxes of its own step.
        std::vector<std::string> t = answers_.boxTexts();
        answers_.boxes.clear();
        return t;
    }
    // Sends the button's click notification as the dialog would receive it; ASSERT stops only this
    // helper if the command is not handled.
    void Click(int id) { ASSERT_TRUE(dlg_->SendCommand(id, BN_CLICKED)); }
    // Typing fires the field's change handling, which is why typing a title or a destination has
    // side effects that setting a member would not.
    void Type(int id, const std::string& t) { dlg_->Item<CEdit>(id).typeText(t); }
    std::string Field(int id) const { return dlg_->GetDlgItemText(id); }
    // A check state of 1 is checked.
    bool ThisFileChecked() const { return dlg_->Item<CRadioButton>(IDC_RADIO_THIS_FILE).GetCheck() == 1; }

    ui::Application app_;
    // Stands in for the person: it answers modal dialogs, file dialogs and boxes from queued
    // answers and records what was shown.
    ui::ScriptedAnswerer answers_;
    testing::ScratchDir dir_;
    InstallAide aide_;
    // Optional so that Open can replace the language settings for each new dialog.
    std::optional<locale::Scoped> lang_;
    // Declared last, so it is destroyed before the aide it borrows.
    std::unique_ptr<CKadrixDlg> dlg_;
};

// 0x0807 shares its primary language with 0x0407 and gets the same texts. 0x0816, whose primary
// language is not in kLangIds, falls back to the English texts.
TEST_F(KadrixDlgTest, StartPutsTheCaptionsOfTheLanguageBitmapsAndUsersInPlace) {
    const struct {
        std::uint16_t langId;
        const char* title;
        const char* group;
        const char* thisFile;
        const char* user;
        const char* about;
        const char* okButton;
    } cases[] = {
        {0x0409, "Kadrix", "Frame BMP To PDB", "This File", "User:", "&About Kadrix...", "OK"},
        {0x0807, "Kadrix", "BMP zu PDB", "Diese Datei", "Benutzer",
         "\xFC"
         "ber Kadrix",
         "OK"},
        {0x040C, "Kadrix", "Image BMP vers PDB", "Ce fichier", "Utilisateur", "A propos de Kadrix", "OK"},
        {0x0410, "Kadrix", "Da Frame BMP a PDB", "Questo file", "Utente", "Su Kadrix", "OK"},
        {0x0C0A, "Kadrix", "Cuadro BMP a PDB", "Este Archivo", "Usuario", "Acerca del Kadrix", "Acepto"},
        {0x0816, "Kadrix", "Frame BMP To PDB", "This File", "User:", "&About Kadrix...", "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langId);
        CKadrixDlg& d = Open(c.langId);
        EXPECT_EQ(d.GetWindowText(), c.title);
        EXPECT_EQ(d.GetDlgItemText(IDC_GROUP_BMP_TO_PDB), c.group);
        EXPECT_EQ(d.GetDlgItemText(IDC_RADIO_THIS_FILE), c.thisFile);
        EXPECT_EQ(d.GetDlgItemText(IDC_LABEL_USER), c.user);
        // The template's own texts stay where no row replaces them.
        EXPECT_EQ(d.GetDlgItemText(IDC_BMP_TO_PDB), "Bmp => Pdb");
        // The About entry is the fourth item of the system menu, with the command ID IDM_ABOUTBOX.
        CMenu* sys = d.GetSystemMenu(false);
        ASSERT_EQ(sys->GetMenuItemCount(), 4);
        EXPECT_EQ(sys->GetMenuItemID(3), IDM_ABOUTBOX);
        EXPECT_EQ(sys->menu().items().back()->caption(), c.about);
        // The About box words itself in the same language.
        answers_.modalAnswers.push_back([&](ui::Form& f) {
            auto& about = dynamic_cast<CAboutDlg&>(f);
            EXPECT_EQ(about.GetWindowText(), c.about);
            EXPECT_EQ(about.GetDlgItemText(IDOK), c.okButton);
            // Only the start of the version line is fixed.
            EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_VERSION).substr(0, 7), "Kadrix ");
            EXPECT_NE(about.GetDlgItemText(IDC_ABOUT_NOTICE).find("(C)"), std::string::npos);
            return ui::Result::Ok;
        });
        // The low four bits of a system command ID are ignored, so 0x13 opens the About box just
        // as 0x10 does.
        d.OnSysCommand(IDM_ABOUTBOX + 3, 0);  // 0x10 to 0x1F
        // The answerer records the class of each modal dialog it answered.
        EXPECT_EQ(answers_.modalDialogs.back(), "CAboutDlg");
    }
    CKadrixDlg& d = Open();
    // Each button keeps the bitmap resource from its constant: 129 for the four browse buttons,
    // then 130, 131 and 132.
    const std::pair<int, int> bitmaps[] = {{IDC_BROWSE_BMP, 129},
                                           {IDC_BROWSE_PDB_SAVE, 129},
                                           {IDC_BROWSE_BMP_SAVE, 129},
                                           {IDC_BROWSE_PDB_OPEN, 129},
                                           {IDC_BMP_TO_PDB, 130},
                                           {IDC_PDB_TO_BMP, 131},
                                           {IDC_EXIT, 132}};
    for (const auto& [id, bitmap] : bitmaps) EXPECT_EQ(d.Item<CButton>(id).GetBitmap().id, bitmap) << id;
    EXPECT_EQ(d.GetIcon(true).id, IDR_MAINFRAME);
    EXPECT_EQ(d.OnQueryDragIcon().id, IDR_MAINFRAME);
    // The default installation holds the single user "Orvo User", who is selected at start.
    EXPECT_EQ(d.m_cbUser.items, std::vector<std::string>{"Orvo User"});
    EXPECT_EQ(d.m_cbUser.GetCurSel(), 0);
    // Automatic installation is the mode at start.
    EXPECT_EQ(d.Item<CRadioButton>(IDC_RADIO_AUTO).GetCheck(), 1);
    // Minimised, the icon is drawn in the middle of the client area.
    d.windowState = ui::WindowState::Minimized;
    d.RedrawWindow();
    ASSERT_EQ(d.PaintRecord().size(), 1u);
    EXPECT_EQ(d.PaintRecord()[0].rfind("DrawIcon 128 at ", 0), 0u);
}

TEST_F(KadrixDlgTest, ResultsAreWordedByTheirRows) {
    // Worked rows: 1 gives 242 + 5 = 247, 4 gives 262, -9 gives 242 + 45 = 287, -11 gives 252, and
    // 11, -12, 42 and 0 all fall to 257.
    const std::pair<int, int> rows[] = {{1, 247},   {4, 262},   {10, 292}, {-1, 247},  {-4, 262}, {-9, 287},
                                        {-10, 292}, {-11, 252}, {11, 257}, {-12, 257}, {42, 257}, {0, 257}};
    for (const auto& [result, row] : rows) EXPECT_EQ(KadrixResultRow(result), row) << result;
}

TEST_F(KadrixDlgTest, NamesAreCutAtTheFirstDotOfTheFileName) {
    EXPECT_EQ(CutName("C:\\Pics\\sea.v2.bmp"), "C:\\Pics\\sea");
    // The only dot lies in a folder name, before the last separator, so nothing is cut.
    EXPECT_EQ(CutName("C:\\My.Pics\\sea"), "C:\\My.Pics\\sea");
    EXPECT_EQ(CutName("/home/a.b/sea.v2.bmp"), "/home/a.b/sea");
    EXPECT_EQ(TitleOf("C:\\Pics\\sea.v2.bmp"), "sea");
    // The ":" of a drive counts as a separator for the title.
    EXPECT_EQ(TitleOf("D:sea.bmp"), "sea");
    EXPECT_EQ(TitleOf("/home/a.b/Sea side.bmp"), "Sea side");
    EXPECT_EQ(AppendExtension("C:\\sea", "bmp"), "C:\\sea.bmp");
    EXPECT_EQ(AppendExtension("C:\\sea.", "bmp"), "C:\\sea.bmp");
    EXPECT_TRUE(EndsWithNoCase("C:\\SEA.BMP", "bmp"));
    // A path shorter than three characters never matches.
    EXPECT_FALSE(EndsWithNoCase("mp", "bmp"));
}

TEST_F(KadrixDlgTest, BrowsingKeepsOrCutsTheChosenName) {
    WriteFrameBitmap("sea.bmp");
    // An existing database, found when the chosen "old.x.pdb" is cut to "old" and given back
    // ".pdb".
    testing::WriteAll(dir_ / "old.pdb", std::string("x"));
    struct Case {
        const char* what;
        int button;
        std::string before;               // the field's text before
        // An empty list cancels the file dialog.
        std::vector<std::string> chosen;  // {} cancels
        int field;
        std::string after;
        bool thisFile;
    };
    // Open dialogs cut the chosen name and look for that file with the extension: "sea.v2.bmp"
    // becomes "sea.bmp", and an absent file empties the field. Save dialogs keep a name ending in
    // the extension in any case, cut any other name, and cut the field even when cancelled. A
    // non-empty result chooses "This File".
    const Case cases[] = {
        {"open: a bitmap", IDC_BROWSE_BMP, "", {P("sea.bmp")}, IDC_BMP_SOURCE, P("sea.bmp"), false},
        {"open: a longer name finds the cut one",
         IDC_BROWSE_BMP,
         "",
         {P("sea.v2.bmp")},
         IDC_BMP_SOURCE,
         P("sea.bmp"),
         false},
        {"open: a cut name that is missing empties the field",
         IDC_BROWSE_BMP,
         P("sea.bmp"),
         {P("sky.v2.bmp")},
         IDC_BMP_SOURCE,
         "",
         false},
        {"open: cancelled", IDC_BROWSE_BMP, "C:\\kept.v1", {}, IDC_BMP_SOURCE, "C:\\kept.v1", false},
        {"open: a database", IDC_BROWSE_PDB_OPEN, "", {P("old.x.pdb")}, IDC_PDB_IN, P("old.pdb"), false},
        {"open: a missing database", IDC_BROWSE_PDB_OPEN, "", {P("new.pdb")}, IDC_PDB_IN, "", false},
        {"save: a chosen .pdb stays", IDC_BROWSE_PDB_SAVE, "", {P("out.v2.pdb")}, IDC_PDB_DEST, P("out.v2.pdb"), true},
        {"save: any case", IDC_BROWSE_PDB_SAVE, "", {P("out.v2.PDB")}, IDC_PDB_DEST, P("out.v2.PDB"), true},
        {"save: another extension is cut",
         IDC_BROWSE_PDB_SAVE,
         "",
         {P("out.v2.bin")},
         IDC_PDB_DEST,
         P("out.pdb"),
         true},
        {"save: none gets one", IDC_BROWSE_PDB_SAVE, "", {P("out")}, IDC_PDB_DEST, P("out.pdb"), true},
        {"save: cancelled, the field is cut all the same",
         IDC_BROWSE_PDB_SAVE,
         "C:\\f.v1",
         {},
         IDC_PDB_DEST,
         "C:\\f.pdb",
         true},
        {"save: cancelled on an empty field", IDC_BROWSE_PDB_SAVE, "", {}, IDC_PDB_DEST, "", false},
        {"save bitmap: kept", IDC_BROWSE_BMP_SAVE, "", {P("back.v2.BMP")}, IDC_BMP_OUT, P("back.v2.BMP"), false},
        {"save bitmap: cut", IDC_BROWSE_BMP_SAVE, "", {P("back.v2.jpg")}, IDC_BMP_OUT, P("back.bmp"), false},
        {"save bitmap: cancelled", IDC_BROWSE_BMP_SAVE, "C:\\b", {}, IDC_BMP_OUT, "C:\\b.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        dlg_->SetDlgItemText(c.field, c.before);
        // Setting the destination counts as typing and chooses "This File"; clicking Auto again
        // lets the case see only the browse's own effect.
        if (c.field == IDC_PDB_DEST) dlg_->Item<CRadioButton>(IDC_RADIO_AUTO).click();  // typing chose "This File"
        // One answer is queued per file dialog shown.
        answers_.fileAnswers = {c.chosen};
        Click(c.button);
        EXPECT_EQ(Field(c.field), c.after);
        EXPECT_EQ(ThisFileChecked(), c.thisFile);
        // None of these browses shows a box.
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    // The dialogs' filters: the language's row and the fixed tail; the save
    // dialogs ask before replacing.
    Open(0x0407);
    answers_.fileDialogs.clear();
    // The bitmap dialog is cancelled; the save dialog picks an existing file, and the replace
    // question is answered Yes.
    answers_.fileAnswers = {{}, {P("old.pdb")}};
    answers_.boxAnswers = {ui::Result::Yes};
    Click(IDC_BROWSE_BMP);
    Click(IDC_BROWSE_PDB_SAVE);
    ASSERT_EQ(answers_.fileDialogs.size(), 2u);
    // The filter is the language's row followed by the fixed "|*.bmp" tail.
    EXPECT_EQ(answers_.fileDialogs[0].filter, "BMP Datei(*.bmp)|*.bmp");
    EXPECT_FALSE(answers_.fileDialogs[0].save);
    EXPECT_EQ(answers_.fileDialogs[1].filter, "PDB Datei(*.pdb)|*.pdb");
    EXPECT_TRUE(answers_.fileDialogs[1].save);
    // The replace question is the only box, and it names the file chosen.
    EXPECT_EQ(Boxes(), std::vector<std::string>{P("old.pdb") + " already exists.\r\nDo you want to replace it?"});
    EXPECT_EQ(Field(IDC_PDB_DEST), P("old.pdb"));
}

TEST_F(KadrixDlgTest, TheTitleFollowsTheBitmapAndTypingADestinationChoosesThisFile) {
    Open();
    Type(IDC_BMP_SOURCE, "C:\\Pics\\sea.v2.bmp");
    // The title is the file name cut at its first dot.
    EXPECT_EQ(Field(IDC_TITLE), "sea");
    EXPECT_FALSE(ThisFileChecked());
    // The text is typed but not yet read into m_strPdbIn.
    Type(IDC_PDB_IN, "kept.pdb");  // typed but not yet read back
    Type(IDC_PDB_DEST, "D:\\x");
    // Typing a destination chooses "This File" and sets m_nInstallMode to 1.
    EXPECT_TRUE(ThisFileChecked());
    EXPECT_EQ(dlg_->m_nInstallMode, 1);
    // Reading the fields back for the destination change keeps the text typed into the other
    // fields.
    EXPECT_EQ(Field(IDC_PDB_IN), "kept.pdb");
    // A browse keeps what was typed into the other fields.
    Type(IDC_BMP_OUT, "typed.bmp");
    // Even a cancelled browse keeps what was typed elsewhere.
    answers_.fileAnswers = {{}};
    Click(IDC_BROWSE_PDB_OPEN);
    EXPECT_EQ(Field(IDC_BMP_OUT), "typed.bmp");
    EXPECT_EQ(Field(IDC_PDB_DEST), "D:\\x");
    // Choosing a bitmap sets the title anew.
    WriteFrameBitmap("Harbour.bmp");
    // A title typed by hand is replaced when a bitmap is chosen.
    Type(IDC_TITLE, "Mine");
    answers_.fileAnswers = {{P("Harbour.bmp")}};
    Click(IDC_BROWSE_BMP);
    EXPECT_EQ(Field(IDC_TITLE), "Harbour");
}

// Each case sets the fields, presses a button and reads the one box.
struct Conversion {
    const char* what;
    std::function<void(KadrixDlgTest&)> prepare;
    int button;
    // The box text is expected at this row in the dialog's language.
    int row;  // the base row of the box, 0 for none
};

TEST_F(KadrixDlgTest, EveryResultIsOneBoxInTheDialogsLanguage) {
    namespace fault = files::fault;
    // Types a source bitmap and a destination database.
    auto bitmapTo = [](const char* src, const char* dest) {
        return [=](KadrixDlgTest& t) {
            t.Type(IDC_BMP_SOURCE, t.P(src));
            t.Type(IDC_PDB_DEST, t.P(dest));
        };
    };
    // Types a source database and a destination bitmap.
    auto databaseTo = [](const char* src, const char* dest) {
        return [=](KadrixDlgTest& t) {
            t.Type(IDC_PDB_IN, t.P(src));
            t.Type(IDC_BMP_OUT, t.P(dest));
        };
    };
    // Encodes a valid 80 by 60 bitmap, lets the case change its bytes, and writes the result.
    auto patchedBitmap = [](const char* name, std::function<void(Bytes&)> change) {
        return [=](KadrixDlgTest& t) {
            Bytes b = kadrlib::EncodeFrameBitmap(Pattern(80, 60));
            change(b);
            testing::WriteAll(t.dir_ / name, b);
        };
    };
    // Runs a, then b, so a case can write its file before typing, or inject a fault after typing.
    auto both = [](std::function<void(KadrixDlgTest&)> a, std::function<void(KadrixDlgTest&)> b) {
        return [=](KadrixDlgTest& t) {
            a(t);
            b(t);
        };
    };
    // Encodes a valid frame database titled "Sea", lets the case change its bytes, and writes the
    // result.
    auto database = [](const char* name, std::function<void(Bytes&)> change) {
        return [=](KadrixDlgTest& t) {
            Bytes b = kadrlib::EncodeFrameDatabase(Pattern(80, 60), "Sea", 0);
            change(b);
            testing::WriteAll(t.dir_ / name, b);
        };
    };
    auto nothing = [](Bytes&) {};
    // "gone" has no extension, so ".bmp" is added; the file is absent, and the missing-file row
    // 227 is shown. "gone.bmp" is passed as given, and the library's read failure maps to row 247.
    // The first write is the raw frame file and the second is the database; both failures end at
    // row 252. Only the last case shows no box: with the bitmap field empty, nothing runs.
    const Conversion cases[] = {
        {"a frame bitmap", both(patchedBitmap("a.bmp", nothing), bitmapTo("a.bmp", "a.pdb")), IDC_BMP_TO_PDB, 232},
        {"no bitmap with that name", bitmapTo("gone", "a.pdb"), IDC_BMP_TO_PDB, 227},
        {"a bitmap that cannot be read", bitmapTo("gone.bmp", "a.pdb"), IDC_BMP_TO_PDB, 247},
        {"not a bitmap", both(patchedBitmap("a.bmp", [](Bytes& b) { b[0] = 'X'; }), bitmapTo("a.bmp", "a.pdb")),
         IDC_BMP_TO_PDB, 257},
        {"RLE8", both(patchedBitmap("a.bmp", [](Bytes& b) { PutLe32(b, 30, 1); }), bitmapTo("a.bmp", "a.pdb")),
         IDC_BMP_TO_PDB, 267},
        {"8 bits", both(patchedBitmap("a.bmp", [](Bytes& b) { b[28] = 8; }), bitmapTo("a.bmp", "a.pdb")),
         IDC_BMP_TO_PDB, 262},
        {"640 x 480",
         both(
             [](KadrixDlgTest& t) {
                 testing::WriteAll(t.dir_ / "big.bmp", kadrlib::EncodeFrameBitmap(Pattern(640, 480)));
             },
             bitmapTo("big.bmp", "a.pdb")),
         IDC_BMP_TO_PDB, 272},
        {"100 x 100",
         both(
             [](KadrixDlgTest& t) {
                 testing::WriteAll(t.dir_ / "sq.bmp", kadrlib::EncodeFrameBitmap(Pattern(100, 100)));
             },
             bitmapTo("sq.bmp", "a.pdb")),
         IDC_BMP_TO_PDB, 277},
        {"the raw file cannot be written",
         both(both(patchedBitmap("a.bmp", nothing), bitmapTo("a.bmp", "a.pdb")),
              [](KadrixDlgTest&) { fault::FailNth(fault::Op::Write, 1, 112); }),
         IDC_BMP_TO_PDB, 252},
        {"the database cannot be written",
         both(both(patchedBitmap("a.bmp", nothing), bitmapTo("a.bmp", "a.pdb")),
              [](KadrixDlgTest&) { fault::FailNth(fault::Op::Write, 2, 112); }),
         IDC_BMP_TO_PDB, 252},
        {"a frame database", both(database("f.pdb", nothing), databaseTo("f.pdb", "f.bmp")), IDC_PDB_TO_BMP, 232},
        {"no database with that name", databaseTo("gone", "f.bmp"), IDC_PDB_TO_BMP, 237},
        {"a database that cannot be read", databaseTo("gone.pdb", "f.bmp"), IDC_PDB_TO_BMP, 247},
        {"re-typed", both(database("f.pdb", [](Bytes& b) { b[60] = 'X'; }), databaseTo("f.pdb", "f.bmp")),
         IDC_PDB_TO_BMP, 287},
        {"truncated", both(database("f.pdb", [](Bytes& b) { b.resize(b.size() - 1); }), databaseTo("f.pdb", "f.bmp")),
         IDC_PDB_TO_BMP, 292},
        {"another pixel format",
         both(database("f.pdb", [](Bytes& b) { b[78 + 16 + 9] = 2; }), databaseTo("f.pdb", "f.bmp")), IDC_PDB_TO_BMP,
         262},
        {"a bitmap that cannot be written", both(database("f.pdb", nothing), databaseTo("f.pdb", "no/f.bmp")),
         IDC_PDB_TO_BMP, 252},
        {"a code the library does not give",
         both(database("f.pdb", nothing),
              both(databaseTo("f.pdb", "f.bmp"), [](KadrixDlgTest&) { kadrlib::FailNextCallForTesting(11); })),
         IDC_PDB_TO_BMP, 257},
        {"an empty field", [](KadrixDlgTest& t) { t.Type(IDC_PDB_IN, t.P("f.pdb")); }, IDC_PDB_TO_BMP, 0},
    };
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        for (const Conversion& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in language " + std::to_string(lang));
            // Faults injected by a case are confined to its run.
            fault::Scope faults;
            Open(kLangIds[lang]);
            c.prepare(*this);
            Click(c.button);
            // Faults are reset before the boxes are read, so no injection reaches the next case.
            fault::Reset();
            const std::vector<std::string> boxes = Boxes();
            if (c.row == 0) {
                EXPECT_TRUE(boxes.empty());
                continue;
            }
            ASSERT_EQ(boxes.size(), 1u);
            // The shown text must equal the converter's table entry for the row at this language
            // index.
            EXPECT_EQ(boxes[0], FrameConverterTexts().Get(c.row, lang));
            if (lang == kEnglish && c.row == 262) {
                EXPECT_EQ(boxes[0], "Color Depth Error(Only support 16/24 bpp bitmap file)!");
            }
            if (lang == kSpanish && c.row == 232) {
                EXPECT_EQ(boxes[0], "Conversi\xF3n Exitosa!");
            }
        }
    }
    // Every run, whether it succeeded or failed, removed its private folder.
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

TEST_F(KadrixDlgTest, MessagesHaveTheCaptionMessageAndOneOkButton) {
    Open();
    Type(IDC_BMP_SOURCE, P("gone"));
    Type(IDC_PDB_DEST, P("a.pdb"));
    Click(IDC_BMP_TO_PDB);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    // Every result uses the caption "Message" and a single OK button.
    EXPECT_EQ(answers_.boxes[0].caption, "Message");
    EXPECT_EQ(answers_.boxes[0].buttons, ui::Buttons::Ok);
    // The bitmap field shows the name that was tried.
    EXPECT_EQ(Field(IDC_BMP_SOURCE), P("gone.bmp"));
    // A destination without an extension gets one, and the field shows it.
    WriteFrameBitmap("sea.bmp");
    Type(IDC_BMP_SOURCE, P("sea.bmp"));
    // A trailing "." is completed to "out.pdb" and not to "out..pdb".
    Type(IDC_PDB_DEST, P("out."));
    Click(IDC_BMP_TO_PDB);
    EXPECT_EQ(Field(IDC_PDB_DEST), P("out.pdb"));
    EXPECT_TRUE(fs::exists(dir_ / "out.pdb"));
    // Both fields of "Pdb => Bmp" are completed the same way, with ".pdb" and ".bmp".
    Type(IDC_PDB_IN, P("out"));
    Type(IDC_BMP_OUT, P("back"));
    Click(IDC_PDB_TO_BMP);
    EXPECT_EQ(Field(IDC_PDB_IN), P("out.pdb"));
    EXPECT_EQ(Field(IDC_BMP_OUT), P("back.bmp"));
    EXPECT_TRUE(fs::exists(dir_ / "back.bmp"));
}

TEST_F(KadrixDlgTest, AutomaticModeQueuesACopyOfTheDatabaseAndLeavesNothingBehind) {
    clock::FakeSource clockSource;
    clock::ScopedSource useClock(clockSource);
    // The queued name comes from the bitmap's name cut at its first dot, "Sea", and not from the
    // title.
    const std::string bmp = WriteFrameBitmap("Sea.v2.bmp", 320, 240);
    Open();
    Type(IDC_BMP_SOURCE, bmp);
    // The title holds bytes above 0x7F; they reach the database unchanged.
    Type(IDC_TITLE, "Seaside \xE9t\xE9");
    Click(IDC_BMP_TO_PDB);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Convert successfully!"});
    EXPECT_EQ(Queued(), std::vector<std::string>{"Sea.pdb"});
    // Automatic mode leaves neither its folder nor the database it handed to the aide.
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
    // The raw frame file is never written to the working folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "tmp.rgb"));
    // The queued copy is the database "This File" writes of the same picture.
    Type(IDC_PDB_DEST, P("Sea.pdb"));
    Click(IDC_BMP_TO_PDB);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Convert successfully!"});
    // The queued copy is byte for byte the database that "This File" wrote.
    EXPECT_EQ(testing::ReadAll(QueueFolder() + "/Sea.pdb"), testing::ReadAll(dir_ / "Sea.pdb"));
    const Bytes db = testing::ReadAll(dir_ / "Sea.pdb");
    // The database opens with the 11 title bytes followed by a NUL, which makes 12 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(db.data()), 12), std::string("Seaside \xE9t\xE9", 11) + '\0');
    // Frame library calls: the raw file lies in the action's own folder.
    const std::vector<std::string> calls = kadrlib::CallLogForTesting();
    // Four frame library calls over the two clicks.
    ASSERT_EQ(calls.size(), 4u);
    // The raw file's path lies inside a folder named with the run prefix under the private
    // temporary folder.
    EXPECT_NE(calls[0].find(root::PrivateTemp() + "/kadrix-"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("/tmp.rgb"), std::string::npos) << calls[0];
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

TEST_F(KadrixDlgTest, AutomaticModeDoesNothingForANoneUserAndQueuesNothingAfterAFailure) {
    const std::string bmp = WriteFrameBitmap("sea.bmp");
    // A "None..." entry of the user box: nothing happens at all.
    Open();
    // With a "None..." entry selected, the action stops before any frame library call and shows no
    // box.
    dlg_->m_cbUser.ResetContent();
    dlg_->m_cbUser.AddString("None (no handheld)");
    dlg_->m_cbUser.SetCurSel(0);
    Type(IDC_BMP_SOURCE, bmp);
    kadrlib::ClearCallLogForTesting();
    Click(IDC_BMP_TO_PDB);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(kadrlib::CallLogForTesting(), std::vector<std::string>{});

    struct Case {
        const char* what;
        std::function<void()> inject;
        const char* box;
    };
    // Each failure shows one box, queues nothing and leaves no private folder. The aide's refusal,
    // -3, is worded as "Create file error!".
    const Case cases[] = {
        {"the database is not written", [] { kadrlib::FailNextCallForTesting(kadrlib::kCreateFileError, 1); },
         "Create file error!"},
        {"an odd database result", [] { kadrlib::FailNextCallForTesting(kadrlib::kFileFormatError, 1); },
         "File format error!"},
        // Two directory look-ups go before the queueing.
        {"the install aide refuses", [] { placer::FailNextCallForTesting(-3, 2); }, "Create file error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        Type(IDC_BMP_SOURCE, bmp);
        c.inject();
        Click(IDC_BMP_TO_PDB);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(Queued(), std::vector<std::string>{});
        EXPECT_EQ(TempEntries(), std::vector<std::string>{});
    }
    // The user's "Install" folder is made before the conversion.
    EXPECT_TRUE(fs::is_directory(QueueFolder()));
}

TEST_F(KadrixDlgTest, WithoutAPrivateTemporaryFolderNothingIsConverted) {
    const std::string bmp = WriteFrameBitmap("sea.bmp");
    // The private temporary folder's name is taken by a file.
    testing::ScratchDir tmp("kadrix-tmp");
    // A plain file takes the name the private temporary folder would get under TMPDIR, so the
    // action's folder cannot be made.
    testing::WriteAll(tmp / ("orvo-" + std::to_string(::geteuid())), std::string("x"));
    const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // The changed TMPDIR must be in place before the click, when the action makes its folder.
    ASSERT_EQ(::setenv("TMPDIR", tmp.str().c_str(), 1), 0);
    Open();
    Type(IDC_BMP_SOURCE, bmp);
    Click(IDC_BMP_TO_PDB);
    ::setenv("TMPDIR", oldTmp.c_str(), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Create file error!"});
    // Failing to make the folder ends the action before any frame library call.
    EXPECT_EQ(kadrlib::CallLogForTesting(), std::vector<std::string>{});
    EXPECT_EQ(Queued(), std::vector<std::string>{});
}

TEST_F(KadrixDlgTest, ExitClosesTheDialogAsConfirmed) {
    Open();
    Click(IDC_EXIT);
    // Exit ends the dialog with IDOK, as OK would.
    EXPECT_EQ(dlg_->ModalResultCode(), IDOK);
}

}  // namespace
}  // namespace orvo::converters
