// The suite's control and dialog bases: the edit's typing, paste, undo and
// fill; a template control given another class in place; the tabbed sheet
// with its OK, Cancel and hidden Apply.
#include "platform/standins/orvocore/orvo_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"

namespace orvo::orvocore {
namespace {

using mfc::ControlKind;

void PutText(const std::string& t) {
    ASSERT_TRUE(clipboard::OpenClipboard(nullptr));
    ASSERT_TRUE(clipboard::EmptyClipboard());
    clipboard::HGLOBAL b = clipboard::GlobalAlloc(clipboard::GHND, t.size() + 1);
    std::memcpy(clipboard::GlobalLock(b), t.c_str(), t.size() + 1);
    (void)clipboard::GlobalUnlock(b);
    ASSERT_NE(clipboard::SetClipboardData(clipboard::CF_TEXT, b), nullptr);
    ASSERT_TRUE(clipboard::CloseClipboard());
}

mfc::DialogTemplate Template() {
    return {700,
            "Base",
            100,
            60,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, ControlKind::Label, "&Rate:", 2, 2, 20, 8},
             {701, ControlKind::Edit, "", 30, 2, 40, 12},
             {702, ControlKind::ComboBox, "", 30, 20, 40, 40, mfc::CBS_DROPDOWNLIST},
             {mfc::IDOK, ControlKind::Button, "OK", 30, 40, 30, 14}}};
}

TEST(OrvoEdit, TypingBackspaceUndoAndPaste) {
    ui::Application app;
    clipboard::ResetForTesting();
    CBaseDialog dlg("Base", 700, Template());
    COrvoEdit& e = dlg.SubclassDlgItem<COrvoEdit>(701);
    EXPECT_EQ(&dlg.Item<COrvoEdit>(701), &e);
    for (unsigned c : {unsigned{'1'}, unsigned{'2'}, kBackspace, unsigned{'3'}, 7u /* ignored */}) e.OnChar(c, 1, 0);
    EXPECT_EQ(e.text(), "13");
    EXPECT_TRUE(e.CanUndo());
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(e.text(), "1");
    e.OnChar('x', 3, 0);
    EXPECT_EQ(e.text(), "1xxx");
    e.SetSel(1, 3);
    PutText(std::string("ab\0cd", 5));
    e.OnChar(kCtrlV, 1, 0);
    EXPECT_EQ(e.text(), "1abx");
    e.OnChar(kCtrlZ, 1, 0);
    EXPECT_EQ(e.text(), "1xxx");
    e.EmptyUndoBuffer();
    EXPECT_FALSE(e.Undo());
    clipboard::ResetForTesting();
    e.OnPaste();  // nothing on the clipboard
    EXPECT_EQ(e.text(), "1xxx");
}

// A paste into a one-line edit takes the clipboard's text up to its first
// line break (tabs before it stay, as the system's edit keeps them); a
// multi-line edit takes all of it.
TEST(OrvoEdit, AOneLineEditPastesUpToTheFirstLineBreak) {
    ui::Application app;
    clipboard::ResetForTesting();
    struct Case {
        std::string clip, oneLine;
    } const cases[] = {
        {"Corner Diner\r\nBoston\r\n", "Corner Diner"},
        {"Deli\nLyon", "Deli"},
        {"Deli\rLyon", "Deli"},
        {"3/4/2024\tTaxi\t32\r\n3/10/2024\tDeli\t18\r\n", "3/4/2024\tTaxi\t32"},
        {"\r\nafter a break", ""},
        {"no break", "no break"},
    };
    for (const Case& c : cases) {
        for (const bool multiLine : {false, true}) {
            CBaseDialog dlg("Base", 700, Template());
            COrvoEdit& e = dlg.SubclassDlgItem<COrvoEdit>(701, multiLine);
            e.setText("[]");
            e.SetSel(1, 1);
            PutText(c.clip);
            e.OnChar(kCtrlV, 1, 0);
            EXPECT_EQ(e.text(), "[" + (multiLine ? c.clip : c.oneLine) + "]") << c.clip << " multi-line " << multiLine;
        }
    }
    clipboard::ResetForTesting();
}

// Typing and pasting hold the text to MaxLength, or to the edit's own limit
// when that is smaller: a typed character past it beeps, a paste takes what
// fits (over a selection, the selection's room too), a full edit beeps at a
// paste. Text set from code is not cut.
TEST(OrvoEdit, TypingAndPastingHoldTheLimit) {
    ui::Application app;
    ui::ScriptedAnswerer answers;
    clipboard::ResetForTesting();
    CBaseDialog dlg("Base", 700, Template());
    COrvoEdit& e = dlg.SubclassDlgItem<COrvoEdit>(701);
    struct Case {
        int maxLength, limitText, limit;
    } cases[] = {{5, 0, 5}, {0, 4, 4}, {6, 3, 3}, {3, 6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        e.MaxLength = c.maxLength;
        e.SetLimitText(static_cast<unsigned>(c.limitText));
        EXPECT_EQ(e.Limit(), c.limit);
        e.setText("");
        answers.beeps.clear();
        for (char ch : std::string("abcdefgh")) e.OnChar(static_cast<unsigned char>(ch), 1, 0);
        EXPECT_EQ(e.text(), std::string("abcdefgh").substr(0, static_cast<std::size_t>(c.limit)));
        EXPECT_EQ(answers.beeps.size(), static_cast<std::size_t>(8 - c.limit));
        PutText("XYZXYZXYZ");
        e.SetSel(1, 2);
        e.OnPaste();
        EXPECT_EQ(e.text().size(), static_cast<std::size_t>(c.limit));
        EXPECT_EQ(e.text().substr(0, 2), "aX");
        const std::string full = e.text();
        e.SetSel(-1, -1);
        answers.beeps.clear();
        e.OnChar(kCtrlV, 1, 0);
        EXPECT_EQ(e.text(), full);
        EXPECT_EQ(answers.beeps.size(), 1u);
    }
    e.setText("longer than any limit");
    EXPECT_EQ(e.text(), "longer than any limit");
    clipboard::ResetForTesting();
}

// The driver's --fill types over the whole text one character at a time
// and leaves the field; the subclassed control kept its place.
TEST(OrvoEdit, AFillTypesEachCharacterAndLeavesTheField) {
    ui::Application app;
    struct Dlg : CBaseDialog {
        Dlg() : CBaseDialog("Base", 700, Template()) {
            OnCommandNotify(701, EN_KILLFOCUS, [this] { log += "left:" + GetDlgItemText(701) + ";"; });
        }
        std::string log;
    } dlg;
    struct Typed : COrvoEdit {
        using COrvoEdit::COrvoEdit;
        void OnChar(unsigned ch, unsigned repeat, unsigned flags) override {
            seen += static_cast<char>(ch);
            COrvoEdit::OnChar(ch, repeat, flags);
        }
        std::string seen;
    };
    dlg.SetDlgItemText(701, "old");
    Typed& e = dlg.SubclassDlgItem<Typed>(701);
    EXPECT_EQ(e.text(), "old");
    EXPECT_EQ(e.bounds(), (ui::Bounds{30, 2, 40, 12}));
    ASSERT_EQ(dlg.children().size(), 4u);
    EXPECT_EQ(dlg.children()[1], static_cast<ui::Control*>(&e));
    COrvoComboBox& box = dlg.SubclassDlgItem<COrvoComboBox>(702);
    EXPECT_EQ(box.SetDroppedWidth(120), 120);
    EXPECT_EQ(box.GetDroppedWidth(), 120);
    EXPECT_NE(box.dumpState().find("dropwidth=120"), std::string::npos);

    std::ostringstream out, log;
    ui::ActionDriver driver(out, log);
    ASSERT_TRUE(driver.parse({"--fill", "701=12", "--answer", "OK"}));
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK) << log.str();
    EXPECT_EQ(e.seen, "12");
    EXPECT_EQ(e.text(), "12");
    EXPECT_EQ(dlg.log, "left:12;");
}

class ValuePage : public mfc::CPropertyPage {
public:
    ValuePage(std::string& log, bool refuse)
        : CPropertyPage("ValuePage",
                        {710, "Values", 100, 40, "MS Sans Serif", 8, {{711, ControlKind::Edit, "", 2, 2, 40, 12}}}),
          log_(log),
          refuse_(refuse) {}
    void DoDataExchange(mfc::CDataExchange* pDX) override { mfc::DDX_Text(pDX, 711, value); }
    bool OnApply() override {
        log_ += "apply:" + value + ";";
        return !refuse_ || value != "bad";
    }
    void OnReset() override { log_ += "reset;"; }
    std::string value;

private:
    std::string& log_;
    bool refuse_;
};

struct SheetRun {
    std::intptr_t result;
    std::string log;
};
SheetRun RunSheet(mfc::CPropertySheet& sheet, const std::vector<std::string>& answers) {
    std::ostringstream out, log;
    ui::ActionDriver driver(out, log);
    EXPECT_TRUE(driver.parse(answers));
    SheetRun r{sheet.DoModal(), ""};
    r.log = log.str();
    return r;
}

TEST(OrvoPropertySheet, OkAppliesEveryPageCancelResetsAndApplyCanBeHidden) {
    ui::Application app;
    std::string log;
    ValuePage page(log, true);
    COrvoPropertySheet sheet("Preferences");
    sheet.AddPage(&page);
    sheet.ShowApplyButton(false);
    SheetRun r = RunSheet(sheet, {"--fill", "711=bad", "--answer", "OK", "--fill", "711=good", "--answer", "OK"});
    // A refused apply kept the sheet open; the second OK ended it.
    EXPECT_EQ(r.result, mfc::IDOK) << r.log;
    EXPECT_EQ(log, "apply:bad;apply:good;");
    EXPECT_NE(r.log.find("Dialog COrvoPropertySheet \"Preferences\"\n"
                         "  |   Form ValuePage \"Values\"\n"
                         "  |     Edit 711 text=\"\"\n"
                         "  |   Button 1 \"OK\" default\n"
                         "  |   Button 2 \"Cancel\"\n"
                         "  |   Button 57670 \"Help\"\n"
                         "  |   TabControl 12320 tabs=\"Values\"*\n"),
              std::string::npos)
        << r.log;
    log.clear();
    r = RunSheet(sheet, {"--fill", "711=x", "--answer", "Cancel"});
    EXPECT_EQ(r.result, mfc::IDCANCEL) << r.log;
    EXPECT_EQ(log, "reset;");
    // A plain sheet is still a wizard only.
    mfc::CPropertySheet plain("Plain");
    plain.AddPage(&page);
    EXPECT_EQ(RunSheet(plain, {}).result, -1);
}

}  // namespace
}  // namespace orvo::orvocore
