/*
 * Tests each public piece of the library against the platform's test doubles. It covers money
 * texts per locale, years read from typed dates, wait-cursor nesting, the plain-typeface walk,
 * undo by row, local dates, both dialogs through a scripted answerer, and Send To targets read
 * from the profile. The call log, the locale settings and the profile are process-wide. Tests that
 * depend on them clear the log, restore or scope the settings, or write the profile value
 * themselves.
 */
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvocore/date_text.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/com/automation.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/standins/orvoui/listview.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::orvocore {
namespace {

// Each row traces one rule. Flag 1 groups by threes. Locale 1031 uses a decimal comma. With digits
// -1, locale 1041 uses its own count of decimals, none, so 1234.5 rounds to 1235. "12,50" is not
// "-", digits, "." and digits, so it comes back as given.
TEST(OrvoCore, MoneyTextsByLocale) {
    struct Case {
        std::uint32_t lcid;
        const char* symbol;
        const char* amount;
        int digits, flag;
        const char* want;
    } cases[] = {
        {1033, "", "1234.5", -1, 0, "1234.50"},  // flag 0: no grouping
        {1033, "", "1234.5", -1, 1, "1,234.50"}, {1031, "", "1234.5", -1, 0, "1234,50"},
        {1041, "", "1234.5", -1, 0, "1235"},  // the locale's digits
        {1033, "", "1234.5", 1, 0, "1234.5"},    {1033, "$", "-3", -1, 0, "$-3.00"},
        {1033, "", "12,50", -1, 0, "12,50"},  // no number: as given
        {4242, "", "12.5", -1, 0, "12.5"},    // unknown locale: as given
    };
    // The amount is streamed into the failure message so that a failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(csGetLocaleCurrencyFormat(c.lcid, c.symbol, c.amount, c.digits, c.flag), c.want) << c.amount;
    // The user's default locale is the user's language's (as the library
    // reads it from the environment), not an unknown one.
    EXPECT_EQ(csGetLocaleCurrencyFormat(kLocaleUserDefault, "F", "1.5", -1, 0),
              csGetLocaleCurrencyFormat(locale::LanguageIdFromEnvironment(), "F", "1.5", -1, 0));
    // An unknown locale would return "1.5" unchanged with no symbol. A different result proves the
    // default locale was actually formatted.
    EXPECT_NE(csGetLocaleCurrencyFormat(kLocaleUserDefault, "F", "1.5", -1, 0), "1.5");
    // The switch is armed before the start is called. The first format after it is empty, and the
    // next one is normal again.
    FailNextFormatForTesting();
    InitOrvocore5DLL();  // another call first: the fault waits for its own
    EXPECT_EQ(csGetLocaleCurrencyFormat(1033, "", "1", -1, 0), "");
    EXPECT_EQ(csGetLocaleCurrencyFormat(1033, "", "1", -1, 0), "1.00");
    // The user's default locale is known (unknown ones come back as given).
    EXPECT_EQ(csGetLocaleCurrencyFormat(0x400, "DM", "1234.5", 3, 1), "DM1,234.500");
}

// Each row gives a short-date picture, a typed text, and the expected success flag and year. Years
// 1970-2031 are accepted. Outside that range, or for a day that does not exist, the call fails but
// still reports the year. Text with no readable year reports 0.
TEST(OrvoCore, YearOfATypedDateFollowsTheShortDatePicture) {
    struct Case {
        const char* picture;
        const char* text;
        int good, year;
    } cases[] = {
        {"M/d/yyyy", "3/14/2005", 1, 2005},
        {"M/d/yyyy", "12/31/2031", 1, 2031},
        {"M/d/yyyy", "1/1/1970", 1, 1970},
        {"M/d/yyyy", "1/1/1969", 0, 1969},  // a year outside the range is still reported
        {"M/d/yyyy", "6/2/2032", 0, 2032},
        {"M/d/yyyy", "2/29/2004", 1, 2004},  // a leap day
        {"M/d/yyyy", "2/29/2005", 0, 2005},  // no such day: refused, the year kept
        {"M/d/yyyy", "13/1/2005", 0, 2005},
        {"M/d/yyyy", "3/14/05", 1, 2005},  // two digits: 00-69 are 20xx
        {"M/d/yyyy", "3/14/99", 1, 1999},  // and 70-99 19xx
        {"dd.MM.yyyy", "14.03.2005", 1, 2005},
        {"dd.MM.yyyy", "31.04.2005", 0, 2005},
        {"yyyy-MM-dd", "2005-03-14", 1, 2005},
        {"M/d/yyyy", "3/14", 0, 0},  // no year field
        {"M/d/yyyy", "", 0, 0},
        {"M/d/yyyy", "abc", 0, 0},
        {"M/d/yyyy", "3/14/2005/7", 0, 0},  // a fourth field
        {"M/d/yyyy", "3/14/200512", 0, 0},  // a field longer than a year
    };
    // The settings are shared with later tests, so they are saved here and set back after the
    // loop.
    const locale::Settings saved = locale::Get();
    for (const Case& c : cases) {
        locale::Settings s = saved;
        s.shortDateFormat = c.picture;
        locale::Set(s);
        // Starts at -7, a value no row expects, so each check proves the call wrote the year.
        int year = -7;
        EXPECT_EQ(GetYearFromDateString(c.text, year) != 0, c.good != 0) << c.picture << " " << c.text;
        EXPECT_EQ(year, c.year) << c.picture << " " << c.text;
    }
    locale::Set(saved);
}

// The log is cleared first so that only the cursors' lines are compared. Both destructors log the
// same text, so their order cannot show in the log.
TEST(OrvoCore, WaitCursorNestsAndLogs) {
    ClearCallLogForTesting();
    {
        CWaitCursor a;
        CWaitCursor b;
        EXPECT_EQ(WaitCursorDepth(), 2);
    }
    EXPECT_EQ(WaitCursorDepth(), 0);
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"BeginWaitCursor", "BeginWaitCursor", "EndWaitCursor", "EndWaitCursor"}));
}

// Builds view with inner, title and unstyled below it, and deep and styled below inner. Outside
// has no parent, so the walk must not reach it.
TEST(OrvoCore, PlainTypefaceReachesEveryLabelAndListBelowTheView) {
    ui::Panel view(nullptr, "view");
    ui::Panel inner(&view, "inner");
    ui::Label title(&view, "title"), deep(&inner, "deep");
    orvoui::COrvoUIListViewCtrl styled(&inner, 7), unstyled(&view, 8);
    orvoui::COrvoUIListViewCtrl outside(nullptr, 9);
    title.fontBold = deep.fontBold = true;
    deep.fontSize = 12;
    styled.SetFont({10, true});
    outside.SetFont({10, true});
    ClearCallLogForTesting();
    UsePlainTypeface(view);
    EXPECT_EQ(CallLogForTesting(), std::vector<std::string>{"UsePlainTypeface view"});
    // A label with neither bold nor a size of its own dumps as "" (empty quotes), so both labels
    // were stripped, including deep, two levels down.
    EXPECT_EQ(title.dumpState() + "|" + deep.dumpState(), "\"\"|\"\"");
    ASSERT_TRUE(styled.GetFont());
    // The list keeps its 10 points and loses only bold.
    EXPECT_EQ(styled.GetFont()->points, 10);
    EXPECT_FALSE(styled.GetFont()->bold);
    // A list in the system's font keeps it; a window elsewhere is untouched.
    EXPECT_FALSE(unstyled.GetFont());
    EXPECT_TRUE(outside.GetFont()->bold);
}

// Deleted records are kept by row: two records with the same id (0, as
// the desktop makes them) stay apart and come back each to its own state.
TEST(OrvoCore, UndoKeepsDeletedRowsApartAndRestoresTheirState) {
    // Each record is bound to a new row by the append. c is never changed before its status is
    // checked, so it still holds the status a new row gets, 1.
    rectables::CExpenseTable table;
    rectables::CExpenseRecord a(table), b(table), c(table);
    for (rectables::CExpenseRecord* r : {&a, &b, &c}) ASSERT_EQ(table.AppendBlankRecord(*r), rectables::kOk);
    a.SetVendor("a"), b.SetVendor("b"), c.SetVendor("c");
    ASSERT_EQ(a.SetStatus(0), rectables::kOk);
    ASSERT_EQ(b.SetStatus(2), rectables::kOk);
    // Equal ids mean the undo list can tell a and b apart only by their rows.
    ASSERT_EQ(a.GetRecordId(), b.GetRecordId());

    CComponentDoc doc;
    CUndoDeleteInfo& undo = doc.UndoInfo();
    EXPECT_TRUE(undo.IsEmpty());
    undo.SetCategoryID(3);
    undo.Add(a, false);  // deleted
    undo.Add(b, true);   // archived
    // Plain deletion sets status 4 and leaves the archive bit alone. Archiving leaves b's status 2
    // alone and sets only its bit.
    EXPECT_EQ(a.GetStatus(), 4);
    EXPECT_FALSE(a.IsArchived());
    EXPECT_EQ(b.GetStatus(), 2);
    EXPECT_TRUE(b.IsArchived());
    ASSERT_EQ(undo.GetCount(), 2);
    // The entries are kept as base records: read them through an expense
    // record assigned from each, as RestoreOne fills its target.
    for (auto [at, vendor] : {std::pair{0, "a"}, std::pair{1, "b"}}) {
        rectables::CExpenseRecord kept(table);
        // Assigning through the base part rebinds kept to the saved row, which lets the expense
        // fields be read.
        static_cast<rectables::CBaseRecord&>(kept) = *undo.GetAt(at);
        EXPECT_EQ(kept.GetVendor(), vendor) << at;
    }
    // Index 2 equals the count, so it gets null.
    EXPECT_EQ(undo.GetAt(2), nullptr);

    rectables::CExpenseRecord into(table);
    // b, added last, comes back first. Its bit is cleared again and its status stays 2, while a is
    // still deleted until its own restore.
    ASSERT_TRUE(undo.RestoreOne(into));
    EXPECT_EQ(into.GetVendor(), "b");
    EXPECT_EQ(b.GetStatus(), 2);
    EXPECT_FALSE(b.IsArchived());
    EXPECT_EQ(a.GetStatus(), 4);
    ASSERT_TRUE(undo.RestoreOne(into));
    EXPECT_EQ(into.GetVendor(), "a");
    EXPECT_EQ(a.GetStatus(), 0);
    EXPECT_EQ(c.GetStatus(), 1);
    EXPECT_EQ(undo.GetCategoryID(), 3);
    // Both entries have been taken, so the list is empty.
    EXPECT_FALSE(undo.RestoreOne(into));

    // A row gone since (purged) cannot come back.
    undo.Add(c, false);
    // Purging removes c's deleted row, so the saved entry no longer finds a valid row and the
    // restore fails.
    ASSERT_EQ(table.PurgeDeletedRecords(), rectables::kOk);
    EXPECT_FALSE(undo.RestoreOne(into));
    undo.Clear();
    EXPECT_TRUE(undo.IsEmpty());
    // Clear also resets the category to -1.
    EXPECT_EQ(undo.GetCategoryID(), -1);
    doc.SetArchivePath("C:\\a.EXA");
    EXPECT_EQ(doc.GetArchivePath(), "C:\\a.EXA");
}

// The time zone and the locale settings are pinned for this test only. Default Settings carry the
// picture "M/d/yyyy", as GetDateFormatA confirms.
TEST(OrvoCore, IntlTimeGivesTheShortDateOfTheLocalDay) {
    testing::ScopedTimeZone zone("America/New_York");
    locale::Settings s;
    locale::Scoped pinned(s);
    // 2024-03-04 02:00 UTC is still March 3rd in New York.
    const std::int64_t t = 1709517600;
    EXPECT_EQ(CIntlTime(t).FormatDate(2), "3/3/2024");
    // Only type 2 is known, so type 1 gives "", as type 3 does for the picture.
    EXPECT_EQ(CIntlTime(t).FormatDate(1), "");
    EXPECT_EQ(CIntlTime::GetDateFormatA(2, 1), "M/d/yyyy");
    EXPECT_EQ(CIntlTime::GetDateFormatA(3, 1), "");
    s.shortDateFormat = "dd.MM.yyyy";
    s.dateSeparator = '.';
    // Pins settings with a German-style picture over the first ones, for the rest of the test.
    locale::Scoped german(s);
    EXPECT_EQ(CIntlTime(t).FormatDate(2), "03.03.2024");
    EXPECT_EQ(CIntlTime::GetDateSeperator(), '.');
    // The "/" in a picture is written as the locale's separator, here ".".
    EXPECT_EQ(CIntlTime(t).FormatDate("MM/dd"), "03.03");
    // The local day, March 3rd 2024, is a Sunday, and three days later is a Wednesday.
    EXPECT_EQ(CIntlTime(t).FormatDate("dddd"), "Sunday");  // the local day's name
    EXPECT_EQ(CIntlTime(t + 3 * 86400).FormatDate("dddd"), "Wednesday");
}

TEST(OrvoCore, PurgeDialogAsksAndGivesTheArchiveChoice) {
    // The answerer answers each modal form with the next function in modalAnswers and records the
    // dialog's name in modalDialogs.
    ui::Application app;
    ui::ScriptedAnswerer answers;
    struct Case {
        bool archive, enabled;
        std::function<ui::Result(ui::Form&)> answer;
        int result;
        bool archiveAfter;
    } cases[] = {
        {false, true, [](ui::Form&) { return ui::Result::Ok; }, 1, false},
        {false, true,
         [](ui::Form& f) {
             dynamic_cast<ui::CheckBox*>(f.findComponent("Archive"))->click();
             return ui::Result::Ok;
         },
         1, true},
        {true, true, [](ui::Form&) { return ui::Result::Cancel; }, 2, true},
        // A disabled box cannot be clicked: the value stays.
        {false, false,
         [](ui::Form& f) {
             EXPECT_FALSE(dynamic_cast<ui::CheckBox*>(f.findComponent("Archive"))->click());
             return ui::Result::Ok;
         },
         1, false},
    };
    for (const Case& c : cases) {
        CPurgeDlg dlg("Delete", "Delete them?", "Archive them");
        dlg.m_archive = c.archive;
        dlg.m_archiveEnabled = c.enabled;
        std::string caption, text;
        // Captures caption, text and c by reference. This is sound because the answer runs inside
        // DoModal, while they are all alive.
        answers.modalAnswers.push_back([&](ui::Form& f) {
            caption = f.caption;
            text = dynamic_cast<ui::Label*>(f.findComponent("Text"))->caption;
            return c.answer(f);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_archive, c.archiveAfter);
        EXPECT_EQ(caption, "Delete");
        EXPECT_EQ(text, "Delete them?");
    }
    // Every run, whether it ended in OK or Cancel, was shown as "PurgeDialog".
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>(4, "PurgeDialog"));
}

// A calling module's own layout of the action dialog: template 133 of its
// resources.
const int kAnchor = 0;
// Template 133 as a caller lays it out: a label, radio buttons 404-407 starting a group, box 411
// starting the next group, and OK and Cancel, with no Help button.
const mfc::DialogTable kCallerDialogs = {{CZumlinkActionDlg::kTemplateId,
                                          {CZumlinkActionDlg::kTemplateId,
                                           "Caller's action",
                                           200,
                                           100,
                                           "MS Sans Serif",
                                           8,
                                           {{CZumlinkActionDlg::kNameText, mfc::ControlKind::Label, "", 0, 0, 10, 10},
                                            {404, mfc::ControlKind::RadioButton, "a", 0, 0, 10, 10, mfc::WS_GROUP},
                                            {405, mfc::ControlKind::RadioButton, "b", 0, 0, 10, 10},
                                            {406, mfc::ControlKind::RadioButton, "c", 0, 0, 10, 10},
                                            {407, mfc::ControlKind::RadioButton, "d", 0, 0, 10, 10},
                                            {411, mfc::ControlKind::CheckBox, "keep", 0, 0, 10, 10, mfc::WS_GROUP},
                                            {mfc::IDOK, mfc::ControlKind::Button, "OK", 0, 0, 10, 10},
                                            {mfc::IDCANCEL, mfc::ControlKind::Button, "Cancel", 0, 0, 10, 10}}}}};

// With no module state set, the library's own template is shown, captioned "Change Zumlink
// Action".
TEST(OrvoCore, ActionDialogGivesTheChoiceAndTheDefaultBoxAndTakesTheCallersLayout) {
    ui::ScriptedAnswerer answers;
    std::string caption, name;
    int shown = -1;
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        caption = d.caption;
        name = d.GetDlgItemText(CZumlinkActionDlg::kNameText);
        // Index 1 shows as button 405, the first choice plus one. Clicking 407 then reads back as
        // index 3.
        shown = d.GetCheckedRadioButton(404, 407);
        EXPECT_TRUE(d.Item<mfc::CRadioButton>(407).click());
        EXPECT_TRUE(d.Item<mfc::CCheckBox>(411).click());
        return ui::Result::Ok;
    });
    ClearCallLogForTesting();
    CZumlinkActionDlg own;
    own.m_csConduitName = "Conduit";
    own.m_nActionIndex = 1;
    ASSERT_EQ(own.DoModal(), mfc::IDOK);
    EXPECT_EQ(caption, "Change Zumlink Action");
    EXPECT_EQ(name, "Conduit");
    EXPECT_EQ(shown, 405);
    EXPECT_EQ(own.m_nActionIndex, 3);
    EXPECT_TRUE(own.m_bMakeDefault);
    // One line before the run gives the choice passed in, and one after gives the result.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"CZumlinkActionDlg Conduit choice=1", "= 1"}));

    // Cancel keeps what was given; a failure asked for shows nothing.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    CZumlinkActionDlg cancelled;
    cancelled.m_nActionIndex = 2;
    EXPECT_EQ(cancelled.DoModal(), mfc::IDCANCEL);
    EXPECT_EQ(cancelled.m_nActionIndex, 2);
    FailNextActionDialogForTesting();
    // The failure is returned before any form is made, so the answerer has still seen only two.
    EXPECT_EQ(cancelled.DoModal(), -1);
    EXPECT_EQ(answers.modalDialogs.size(), 2u);

    // A module whose resources hold template 133 shows its own layout.
    mfc::RegisterModuleDialogs(&kCallerDialogs, &kAnchor);
    mfc::AFX_MODULE_STATE caller;
    caller.moduleFile = com::ModuleFileOfAddress(&kAnchor);
    caller.resourceFile = caller.moduleFile;
    AFX_MANAGE_STATE(&caller);
    answers.modalAnswers.push_back([&](ui::Form& f) {
        caption = f.caption;
        return ui::Result::Ok;
    });
    CZumlinkActionDlg theirs;
    ASSERT_EQ(theirs.DoModal(), mfc::IDOK);
    EXPECT_EQ(caption, "Caller's action");
    // Nothing is clicked, so OK reads back index 0 and an unchecked box.
    EXPECT_EQ(theirs.m_nActionIndex, 0);
    EXPECT_FALSE(theirs.m_bMakeDefault);
}

TEST(OrvoCore, DragManagerReadsItsTargetsFromTheProfile) {
    CDragManager drag;
    // Nothing has been written under this key yet, so there are no targets.
    EXPECT_EQ(drag.LoadAllReceptacles("Expense", "Drag"), 0);
    // Blanks around names are dropped and the empty names between ";;" and at the end are skipped,
    // which leaves two targets.
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Drag", " Word ;;Excel;  "));
    EXPECT_EQ(drag.LoadAllReceptacles("Expense", "Drag"), 2);
    EXPECT_EQ(drag.GetReceptacleName(0), "Word");
    EXPECT_EQ(drag.GetReceptacleName(1), "Excel");
    EXPECT_EQ(drag.GetReceptacleName(2), "");
    EXPECT_EQ(drag.GetReceptacleName(-1), "");
    // What a target is, after its name; a kind without its ProgID, or one
    // nobody knows, is no known kind.
    ASSERT_TRUE(orvoui::OUIWriteProfileString(
        "Expense", "Drag", "Words = word : W.B ;Sheet=sheet:S.A;Clip=clipboard;Bad=word;Odd=pigeon:X;Plain"));
    ASSERT_EQ(drag.LoadAllReceptacles("Expense", "Drag"), 6);
    struct Case {
        const char* name;
        ReceptacleKind kind;
        const char* progId;
    } cases[] = {{"Words", ReceptacleKind::WordProcessor, "W.B"}, {"Sheet", ReceptacleKind::Spreadsheet, "S.A"},
                 {"Clip", ReceptacleKind::Clipboard, ""},         {"Bad", ReceptacleKind::Unknown, ""},
                 {"Odd", ReceptacleKind::Unknown, "X"},           {"Plain", ReceptacleKind::Unknown, ""}};
    for (int i = 0; i < 6; ++i) {
        const CDragReceptacle* r = drag.GetReceptacle(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, cases[i].name);
        EXPECT_EQ(r->kind, cases[i].kind) << i;
        EXPECT_EQ(r->progId, cases[i].progId);
    }
    EXPECT_EQ(drag.GetReceptacle(6), nullptr);
    // The seed keeps targets a profile names, and fills an empty one.
    SeedDefaults("");
    EXPECT_EQ(drag.LoadAllReceptacles("Expense", "Drag"), 6);
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Drag", ""));
    SeedDefaults("");
    ASSERT_EQ(drag.LoadAllReceptacles("Expense", "Drag"), 3);
    EXPECT_EQ(drag.GetReceptacleName(0), "Word Processor");
    EXPECT_EQ(drag.GetReceptacle(1)->kind, ReceptacleKind::Spreadsheet);
    EXPECT_EQ(drag.GetReceptacle(2)->kind, ReceptacleKind::Clipboard);
}

}  // namespace
}  // namespace orvo::orvocore
