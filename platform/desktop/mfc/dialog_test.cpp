// The dialog facade on a small test dialog: notifications, data exchange,
// combo and list behaviour, the system menu, file dialogs, and a whole run
// under the action driver with a nested dialog answered through it.
#include "platform/desktop/mfc/dialog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/app.h"
#include "platform/desktop/mfc/file_dialog.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::mfc {
namespace {

// The About box: an IDC_STATIC icon line with icon 128, a label, and an OK button that is the
// default and starts a group.
const DialogTemplate kAboutTemplate = {
    100,
    "About Test",
    235,
    55,
    "MS Sans Serif",
    8,
    {
        {IDC_STATIC, ControlKind::Icon, "", 11, 17, 20, 20, 0, 128},
        {1020, ControlKind::Label, "Test Version 1.0", 40, 10, 119, 8},
        {IDOK, ControlKind::Button, "OK", 178, 7, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP},
    }};

// Line order matters to the tests. Radio buttons 1011 (WS_GROUP) and 1012 have a static label
// between them, and the WS_GROUP combo 1009 ends their group. The combo is a sorted drop-down
// list, 1006 dumps as a read-only Memo, and 1014 is a bitmap button.
const DialogTemplate kTestTemplate = {
    102,
    "Test",
    320,
    200,
    "Times New Roman",
    9,
    {
        {1000, ControlKind::ListView, "", 9, 8, 228, 104, LVS_REPORT | LVS_SHOWSELALWAYS},
        {1017, ControlKind::GroupBox, "Action", 244, 4, 65, 193},
        {1001, ControlKind::Button, "Add...", 250, 17, 48, 12},
        {1014, ControlKind::Button, "", 185, 15, 16, 14, BS_BITMAP},
        {1011, ControlKind::RadioButton, "Automatic Installation", 17, 127, 84, 11, WS_GROUP},
        {IDC_STATIC, ControlKind::Label, "User:", 113, 128, 38, 8},
        {1012, ControlKind::RadioButton, "Same folder", 17, 139, 217, 11},
        {1009, ControlKind::ComboBox, "", 153, 125, 80, 139, CBS_DROPDOWNLIST | CBS_SORT | WS_GROUP},
        {1013, ControlKind::Edit, "", 60, 84, 122, 12},
        {1006, ControlKind::Edit, "", 11, 162, 226, 34, ES_MULTILINE | ES_READONLY | WS_VSCROLL},
        {1007, ControlKind::Button, "E&xit", 250, 180, 48, 12},
    }};

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog("CAboutDlg", kAboutTemplate) {}
};

class CTestDlg : public CDialog {
public:
    // Handlers are registered in the constructor, before Create or DoModal runs OnInitDialog, so
    // every notification is appended to log.
    CTestDlg() : CDialog("CTestDlg", kTestTemplate) {
        // Both edits log EN_UPDATE and EN_CHANGE separately, so the tests see the order the two
        // arrive in.
        for (int id : {1013, 1006}) {
            OnCommandNotify(id, EN_UPDATE, [this, id] { log += "EN_UPDATE " + std::to_string(id) + ";"; });
            OnCommandNotify(id, EN_CHANGE, [this, id] { log += "EN_CHANGE " + std::to_string(id) + ";"; });
        }
        OnCommandNotify(1001, BN_CLICKED, [this] { log += "Add;"; });
        OnCommandNotify(1011, BN_CLICKED, [this] { log += "Auto;"; });
        OnCommandNotify(1012, BN_CLICKED, [this] { log += "Same;"; });
        OnCommandNotify(1009, CBN_SELCHANGE, [this] { log += "User " + m_users.text() + ";"; });
        // Exit ends the dialog with IDOK without OnOK, so no data goes back into the members; the
        // driver test expects "result 1".
        OnCommandNotify(1007, BN_CLICKED, [this] { EndDialog(IDOK); });
    }
    bool OnInitDialog() override {
        // The base loads members first, while the combo is still empty, so loading m_strUser has
        // nothing to select.
        CDialog::OnInitDialog();
        CMenu* sys = GetSystemMenu(false);
        sys->AppendMenu(MF_SEPARATOR);
        // 0x10 is the command OnSysCommand below checks for; the driver reaches it as
        // "SystemMenu/About Test".
        sys->AppendMenu(MF_STRING, 0x10, "About Test");
        SetIcon(LoadIcon(128), true);
        SetIcon(LoadIcon(128), false);
        Item<CButton>(1014).SetBitmap(LoadBitmap(129));
        m_list.InsertColumn(0, "File Name", LVCFMT_LEFT, 320);
        m_list.InsertColumn(1, "File Size", LVCFMT_RIGHT, 75);
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        // The combo sorts, so index 0 after these calls is "Ann", as the dump shows.
        for (const char* u : {"Orvo User", "Ann"}) m_users.AddString(u);
        m_users.SetCurSel(0);
        return true;
    }
    void OnSysCommand(unsigned id, std::intptr_t l) override {
        log += "sys " + std::to_string(id) + ";";
        if (id == 0x10) {
            CAboutDlg about;
            // Runs while this dialog holds the main loop, so it goes through showModal and the
            // answerer.
            about.DoModal();
        } else {
            // The base turns SC_CLOSE into close and therefore IDCANCEL.
            CDialog::OnSysCommand(id, l);
        }
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1013, m_strPath);
        DDX_Radio(pDX, 1011, m_nMode);
        DDX_CBString(pDX, 1009, m_strUser);
    }

    std::string m_strPath;
    int m_nMode = 0;
    std::string m_strUser;
    std::string log;
    // Member initialisers run after the CDialog base built the controls, so Item finds them; a
    // wrong class would throw here.
    CListCtrl& m_list = Item<CListCtrl>(1000);
    CComboBox& m_users = Item<CComboBox>(1009);
    CEdit& m_status = Item<CEdit>(1006);
    CEdit& m_path = Item<CEdit>(1013);
};

TEST(Dialog, TemplateStylesDisableControlsAndPictureButtons) {
    struct Case {
        ControlTemplate t;
        bool enabled, isDefault;
        // The bitmap number expected from GetBitmap; checked only for controls that are buttons.
        int bitmap;
    } cases[] = {
        {{1, ControlKind::Button, "OK", 0, 0, 50, 14, BS_DEFPUSHBUTTON}, true, true, 0},
        {{389, ControlKind::Button, "", 0, 0, 20, 20, BS_OWNERDRAW, 129}, true, false, 129},
        {{408, ControlKind::Button, "", 0, 0, 20, 20, BS_OWNERDRAW | WS_DISABLED, 130}, false, false, 130},
        {{405, ControlKind::RadioButton, "Two", 0, 0, 50, 10, WS_DISABLED}, false, false, 0},
        {{411, ControlKind::CheckBox, "Keep", 0, 0, 50, 10}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.id);
        CWnd* wnd = nullptr;
        // A null parent is enough to make the control alone, without a dialog.
        std::unique_ptr<ui::Control> control = MakeTemplateControl(nullptr, c.t, &wnd);
        ASSERT_TRUE(control && wnd);
        EXPECT_EQ(control->enabled(), c.enabled);
        if (auto* b = dynamic_cast<CButton*>(wnd)) {
            EXPECT_EQ(b->isDefault, c.isDefault);
            EXPECT_EQ(b->GetBitmap().id, c.bitmap);
        }
    }
}

TEST(Dialog, EditsNotifyUpdateThenChangeOnlyWhenTheTextChanges) {
    struct Case {
        const char* what;
        std::function<void(CTestDlg&)> act;
        const char* log;
    };
    const Case cases[] = {
        {"the same text from code", [](CTestDlg& d) { d.m_path.SetWindowText("a"); }, ""},
        {"another text from code", [](CTestDlg& d) { d.SetDlgItemText(1013, "b"); }, "EN_UPDATE 1013;EN_CHANGE 1013;"},
        {"a person typing", [](CTestDlg& d) { d.m_path.typeText("typed"); }, "EN_UPDATE 1013;EN_CHANGE 1013;"},
        {"a person typing what is there", [](CTestDlg& d) { d.m_path.typeText("a"); }, ""},
        {"exchange of an equal member",
         [](CTestDlg& d) {
             d.m_strPath = "a";
             d.UpdateData(false);
         },
         ""},
        {"exchange of another member",
         [](CTestDlg& d) {
             d.m_strPath = "c";
             d.UpdateData(false);
         },
         "EN_UPDATE 1013;EN_CHANGE 1013;"},
        {"text put in place of the selection", [](CTestDlg& d) { d.m_status.ReplaceSel("x"); },
         "EN_UPDATE 1006;EN_CHANGE 1006;"},
        {"an empty replacement", [](CTestDlg& d) { d.m_status.ReplaceSel(""); }, ""},
    };
    // Each case starts with a fresh application and dialog showing "a" and an empty log, so it
    // checks only its own action.
    for (const Case& c : cases) {
        ui::Application app;
        CTestDlg d;
        ASSERT_TRUE(d.Create());
        d.m_strPath = "a";
        d.UpdateData(false);
        d.log.clear();
        c.act(d);
        EXPECT_EQ(d.log, c.log) << c.what;
    }
}

TEST(Dialog, DataExchangeGoesBothWays) {
    ui::Application app;
    CTestDlg d;
    ASSERT_TRUE(d.Create());
    // Members to controls: radio checked without a click, combo by prefix.
    d.m_strPath = "C:\\a.bmp";
    // Index 1 in the group starting at 1011 is 1012.
    d.m_nMode = 1;
    // Loading a drop-down list matches a prefix and ignores case, so "orvo" selects "Orvo User".
    d.m_strUser = "orvo";
    d.log.clear();
    d.UpdateData(false);
    EXPECT_EQ(d.GetDlgItemText(1013), "C:\\a.bmp");
    EXPECT_EQ(d.Item<CRadioButton>(1011).GetCheck(), 0);
    EXPECT_EQ(d.Item<CRadioButton>(1012).GetCheck(), 1);
    EXPECT_EQ(d.GetCheckedRadioButton(1011, 1012), 1012);
    EXPECT_EQ(d.m_users.GetCurSel(), 1);  // "Orvo User" sorted after "Ann"
    // Only the edit notifies: checking radio buttons and selecting in the combo from code send
    // nothing.
    EXPECT_EQ(d.log, "EN_UPDATE 1013;EN_CHANGE 1013;");
    // A person's changes back into the members.
    d.log.clear();
    // A click and a selection made as a person makes them do notify, giving "Auto;" and "User
    // Ann;".
    EXPECT_TRUE(d.Item<CRadioButton>(1011).click());
    EXPECT_TRUE(d.m_users.select("Ann"));
    d.m_path.typeText("D:\\b.bmp");
    d.UpdateData(true);
    EXPECT_EQ(d.m_nMode, 0);
    EXPECT_EQ(d.m_strUser, "Ann");
    EXPECT_EQ(d.m_strPath, "D:\\b.bmp");
    EXPECT_EQ(d.log, "Auto;User Ann;EN_UPDATE 1013;EN_CHANGE 1013;");
    // The radio group ends at the next control that starts a group.
    std::vector<CRadioButton*> group = d.RadioGroupOf(1012);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0]->GetDlgCtrlID(), 1011);
    // checkId 0 unchecks both buttons, so the exchange saves -1.
    d.CheckRadioButton(1011, 1012, 0);
    d.UpdateData(true);
    EXPECT_EQ(d.m_nMode, -1);
}

TEST(Dialog, ComboBoxesInsertSortedAndListsSelectSeveralRows) {
    ui::Application app;
    CTestDlg d;
    ASSERT_TRUE(d.Create());
    CComboBox& cb = d.m_users;
    cb.ResetContent();
    // Sorting ignores case and keeps entries that compare equal in the order they were added.
    for (const char* s : {"bob", "Ann", "carl", "Bob", "\xC4rger"}) cb.AddString(s);
    EXPECT_EQ(cb.items, (std::vector<std::string>{"Ann", "bob", "Bob", "carl", "\xC4rger"}));
    EXPECT_EQ(cb.SetCurSel(1), 1);
    // InsertString bypasses the sort. The selected "bob" moves from index 1 to 2, and the
    // selection moves with it.
    EXPECT_EQ(cb.InsertString(0, "Zed"), 0);  // InsertString keeps its place, the selection follows its entry
    EXPECT_EQ(cb.GetCurSel(), 2);
    // Deleting the selected entry returns the remaining count and clears the selection.
    EXPECT_EQ(cb.DeleteString(2), 5);
    EXPECT_EQ(cb.GetCurSel(), -1);
    EXPECT_EQ(cb.SetCurSel(9), CB_ERR);
    std::string t = "kept";
    // A bad index returns CB_ERR and leaves the output string as it was.
    EXPECT_EQ(cb.GetLBText(9, t), CB_ERR);
    EXPECT_EQ(t, "kept");
    // The exact match ignores case; after "bob" was deleted, "Bob" is at index 2.
    EXPECT_EQ(cb.FindStringExact(-1, "BOB"), 2);
    EXPECT_EQ(cb.SelectString(-1, "ca"), 3);
    EXPECT_EQ(d.log, "");  // nothing from code

    CListCtrl& list = d.m_list;
    // The columns and the full-row style come from OnInitDialog.
    EXPECT_EQ(list.columns[1].align, ui::ColumnAlign::Right);
    EXPECT_TRUE(list.rowSelect);
    for (int i = 0; i < 4; ++i) {
        int at = list.InsertItem(list.GetItemCount(), "f" + std::to_string(i));
        list.SetItemText(at, 1, std::to_string(i + 1) + "K");
    }
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // selectAlso adds row 3 to the selection and moves the focus there.
    EXPECT_TRUE(list.selectAlso(3));
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    std::vector<int> rows;
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) rows.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(rows, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
    // Row 2 keeps its selection but lost the focus to row 3.
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
    // Removing the selected rows from the highest down leaves the others.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) list.DeleteItem(*it);
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "f1");
    EXPECT_EQ(list.GetItemText(0, 1), "2K");
    EXPECT_EQ(list.GetSelectedCount(), 0u);
}

TEST(Dialog, StatusLinesGoAfterTheCaretAndScrollIntoView) {
    ui::Application app;
    CTestDlg d;
    ASSERT_TRUE(d.Create());
    CEdit& s = d.m_status;
    s.SetWindowText("Be ready\r\n");
    // Each line is appended by putting the caret at the end and replacing the empty selection,
    // then scrolled into view.
    for (const char* line : {"Convert a ...\r\n", "Done!\r\n"}) {
        int len = s.GetWindowTextLength();
        s.SetSel(len, len);
        s.ReplaceSel(line);
        s.LineScroll(s.GetLineCount());
    }
    EXPECT_EQ(s.GetWindowText(), "Be ready\r\nConvert a ...\r\nDone!\r\n");
    // Three lines ending in CRLF leave an empty fourth line, so the last visible line starts at
    // index 3.
    EXPECT_EQ(s.GetLineCount(), 4);
    EXPECT_EQ(s.GetFirstVisibleLine(), 3);
    s.SetSel(0, 2);
    // "Be" at 0 to 2 becomes "Now", and the caret lands after the inserted text at 3.
    s.ReplaceSel("Now");
    EXPECT_EQ(s.GetWindowText().substr(0, 10), "Now ready\r");
    int a, b;
    s.GetSel(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    // An end of -1 extends the selection to the end of the text.
    s.SetSel(5, -1);
    s.GetSel(a, b);
    EXPECT_EQ(b, s.GetWindowTextLength());
    // A start of -1 removes the selection, leaving start and end equal.
    s.SetSel(-1, 0);
    s.GetSel(a, b);
    EXPECT_EQ(a, b);
}

// The program's run under the action driver: the dialog is the main form.
struct ProgramRun {
    // -1 and -2 mark values the run never set.
    int code = -1;
    std::string out, log, dialogLog;
    int mode = -2;
};

ProgramRun RunTestProgram(const std::vector<std::string>& args) {
    std::ostringstream out, log;
    ProgramRun r;
    r.code = ui::RunProgram([&] {
        ui::ActionDriver driver(out, log);
        // 99 marks arguments the driver could not parse.
        if (!driver.parse(args)) return 99;
        ui::Application app;
        // With the loop set and no main dialog running, CTestDlg's DoModal takes the main-loop
        // path.
        SetMainLoop([&](ui::Application& a) { return driver.run(a); });
        CTestDlg d;
        std::intptr_t result = d.DoModal();
        // Clearing the loop keeps its result, which becomes the program's exit code below.
        SetMainLoop(nullptr);
        r.dialogLog = d.log + "result " + std::to_string(result);
        r.mode = d.m_nMode;
        return LastMainLoopResult();
    });
    r.out = out.str();
    r.log = log.str();
    return r;
}

TEST(Dialog, TheMainDialogRunsUnderTheActionDriverByIdsAndCaptions) {
    ProgramRun r = RunTestProgram({"--set", "1013=C:\\pics\\sea.bmp", "--click", "Same folder", "--click", "1011",
                                   "--select", "1009=Orvo User", "--click", "Add...", "--click", "E&xit"});
    EXPECT_EQ(r.code, 0) << r.log;
    // Each action's notification is logged in the order given, and Exit ends with IDOK, that is 1.
    EXPECT_EQ(r.dialogLog, "EN_UPDATE 1013;EN_CHANGE 1013;Same;Auto;User Orvo User;Add;result 1") << r.log;
    r = RunTestProgram({"--select", "1000=#0", "--click", "E&xit"});
    // The list has no rows, so selecting row 0 fails the run; the run's end then cancels the
    // dialog, giving "result 2".
    EXPECT_EQ(r.code, ui::ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: \"1000\" has no row \"#0\""), std::string::npos) << r.log;
    EXPECT_EQ(r.dialogLog, "result 2");
    r = RunTestProgram({"--set", "1013=C:\\pics\\sea.bmp", "--click", "Same folder", "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    // The dump lists controls in template order, shows IDC_STATIC as -1, and lists the combo's
    // entries sorted.
    EXPECT_EQ(r.out,
              "Form CTestDlg \"Test\" icon=128\n"
              "  ListView 1000 columns=\"File Name\",\"File Size\" count=0\n"
              "  GroupBox 1017 \"Action\"\n"
              "  Button 1001 \"Add...\"\n"
              "  Button 1014 \"\" bitmap=129\n"
              "  RadioButton 1011 \"Automatic Installation\"\n"
              "  Label -1 \"User:\"\n"
              "  RadioButton 1012 \"Same folder\" checked\n"
              "  ComboBox 1009 text=\"Ann\" index=0\n"
              "    \"Ann\" selected\n"
              "    \"Orvo User\"\n"
              "  Edit 1013 text=\"C:\\\\pics\\\\sea.bmp\"\n"
              "  Memo 1006 text=\"\" readOnly\n"
              "  Button 1007 \"E&xit\"\n");
    // The run's end closes the dialog as its close box would: IDCANCEL.
    EXPECT_NE(r.dialogLog.find("result 2"), std::string::npos) << r.dialogLog;
    // The click on "Same folder" never reaches m_nMode, because cancelling runs no save exchange.
    EXPECT_EQ(r.mode, 0);  // closing exchanges nothing back
}

TEST(Dialog, TheSystemMenuReachesOnSysCommandAndOpensANestedDialog) {
    ProgramRun r =
        RunTestProgram({"--click", "SystemMenu/About Test", "--answer", "OK", "--click", "SystemMenu/Close"});
    EXPECT_EQ(r.code, 0) << r.log;
    // 16 is the appended 0x10 command, and 61536 is SC_CLOSE (0xF060), which cancels.
    EXPECT_EQ(r.dialogLog, "sys 16;sys 61536;result 2");
    EXPECT_NE(r.log.find("Dialog CAboutDlg \"About Test\"\n"
                         "  |   Icon -1 icon=128\n"
                         "  |   Label 1020 \"Test Version 1.0\"\n"
                         "  |   Button 1 \"OK\" default\n"
                         "  -> presses 1 \"OK\"\n"),
              std::string::npos)
        << r.log;
    // Unanswered, the nested dialog is cancelled; the program goes on.
    r = RunTestProgram({"--click", "SystemMenu/About Test", "--click", "E&xit"});
    EXPECT_EQ(r.code, 0) << r.log;
    // With no answer, the nested About box is cancelled and only its command is logged; Exit then
    // ends with IDOK.
    EXPECT_EQ(r.dialogLog, "sys 16;result 1");
}

TEST(Dialog, ANestedDialogTakesTheAnswerersResultAsAPressOfThatButton) {
    ui::Application app;
    ui::ScriptedAnswerer answers;
    // With no main loop set, DoModal runs through showModal, so the scripted answerer decides.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    CAboutDlg about;
    // The answer Ok is taken as a press of OK, so OnOK ends the dialog with IDOK.
    EXPECT_EQ(about.DoModal(), IDOK);
    // With no answers left the toolkit gives None, which becomes IDCANCEL.
    EXPECT_EQ(about.DoModal(), IDCANCEL);  // no more answers
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"CAboutDlg", "CAboutDlg"}));
    // A dialog whose start destroys it never shows.
    struct Failing : CDialog {
        Failing() : CDialog("Failing", kAboutTemplate) {}
        bool OnInitDialog() override {
            AfxMessageBox("cannot start", MB_ICONERROR);
            DestroyWindow();
            return true;
        }
    } failing;
    EXPECT_EQ(failing.DoModal(), -1);
    // The failing dialog never reached the answerer; only its message box was recorded.
    EXPECT_EQ(answers.modalDialogs.size(), 2u);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Error);
}

TEST(FileDialog, MultipleNamesFillTheBufferOrEndWithBufferTooSmall) {
    testing::ScratchDir dir;
    std::vector<std::string> picked;
    for (const char* n : {"a.mid", "b.imy", "c.adp"}) {
        testing::WriteAll(dir / n, std::string("x"));
        picked.push_back(text::Utf8ToAnsi((dir / n).string()));
    }
    const char* filter = "Audio files(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|";
    ui::ScriptedAnswerer answers;
    char buf[2048];
    answers.fileAnswers = {picked, picked, {picked[0]}};
    struct Case {
        unsigned size;
        std::intptr_t result;
        unsigned error;
        std::vector<std::string> names;
    };
    const std::string folder = text::Utf8ToAnsi(dir.str());
    // The folder and its NUL, then three names of five characters each followed by a NUL, then the
    // closing NUL.
    const std::size_t need = folder.size() + 1 + 6 + 6 + 6 + 1;
    const Case cases[] = {
        {2048, IDOK, 0, picked},
        {static_cast<unsigned>(need - 1), IDCANCEL, FNERR_BUFFERTOOSMALL, {}},
        {2048, IDOK, 0, {picked[0]}},
    };
    for (const Case& c : cases) {
        CFileDialog dlg(true, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, filter);
        dlg.m_ofn.lpstrFile = buf;
        dlg.m_ofn.nMaxFile = c.size;
        // The buffer is cleared before each case, so no names are left over from the previous one.
        std::fill(std::begin(buf), std::end(buf), '\0');
        // A buffer one byte too small gives IDCANCEL and FNERR_BUFFERTOOSMALL instead of a cut
        // list.
        EXPECT_EQ(dlg.DoModal(), c.result) << c.size;
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        std::vector<std::string> got;
        if (c.result == IDOK)
            for (POSITION pos = dlg.GetStartPosition(); pos;) got.push_back(dlg.GetNextPathName(pos));
        EXPECT_EQ(got, c.names) << c.size;
    }
    // The filter's trailing bar is dropped from what the answerer sees, and an open dialog is
    // titled "Open".
    EXPECT_EQ(answers.fileDialogs[0].filter, "Audio files(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp");
    EXPECT_TRUE(answers.fileDialogs[0].multiSelect);
    EXPECT_EQ(answers.fileDialogs[0].title, "Open");
}

TEST(FileDialog, SavingAsksBeforeReplacingOnlyAFileThatExists) {
    testing::ScratchDir dir;
    testing::WriteAll(dir / "old.pdb", std::string("x"));
    const std::string existing = text::Utf8ToAnsi((dir / "old.pdb").string());
    const std::string fresh = text::Utf8ToAnsi((dir / "new").string());
    ui::ScriptedAnswerer answers;
    // No to replacing, then a new name (the default extension is added).
    answers.fileAnswers = {{existing}, {fresh}};
    answers.boxAnswers = {ui::Result::No};
    CFileDialog save(false, "pdb", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "PDB File(*.pdb)|*.pdb|");
    EXPECT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), fresh + ".pdb");
    EXPECT_EQ(save.GetFileExt(), "pdb");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, existing + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(answers.boxes[0].caption, "Save As");
    // Yes takes the existing file; a plain cancel is no error.
    answers.fileAnswers = {{existing}, {}};
    answers.boxAnswers = {ui::Result::Yes};
    CFileDialog again(false, "pdb", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "PDB File(*.pdb)|*.pdb|");
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.GetFileName(), "old.pdb");
    // An empty file answer cancels with extended error 0.
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Only the existing file asked about replacing; the fresh name asked nothing.
    EXPECT_EQ(answers.boxes.size(), 2u);
}

TEST(WinApp, ExitCodesComeFromThePostedQuitOrTheDriversFailure) {
    struct App : CWinApp {
        App() : CWinApp("Tester") {}
        bool quit = false;
        bool InitInstance() override {
            Enable3dControls();
            CTestDlg d;
            m_pMainWnd = &d;
            // A quit posted before the dialog runs makes the program's exit code 1.
            if (quit) AfxPostQuitMessage(1);
            d.DoModal();
            return false;
        }
    };
    auto run = [](bool quit, std::vector<const char*> args) {
        App app;
        app.quit = quit;
        args.insert(args.begin(), "tester");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int code = AfxWinMain(app, static_cast<int>(args.size()), const_cast<char**>(args.data()));
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        return std::make_tuple(code, out, err);
    };
    auto [code, out, err] = run(false, {"--click", "Add...", "--dump"});
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out.rfind("Form CTestDlg \"Test\"", 0), 0u) << out;
    // Clicking a control that does not exist fails the run with the driver's failure code.
    std::tie(code, out, err) = run(false, {"--click", "Nothing"});
    EXPECT_EQ(code, ui::ActionDriver::kActionFailed);
    std::tie(code, out, err) = run(true, {"--dump"});
    EXPECT_EQ(code, 1);
    // An unknown option fails the run, and stderr names the application.
    std::tie(code, out, err) = run(false, {"--frobnicate"});
    EXPECT_EQ(code, ui::ActionDriver::kActionFailed);
    EXPECT_NE(err.find("Tester: unknown action"), std::string::npos) << err;
}

}  // namespace
}  // namespace orvo::mfc
