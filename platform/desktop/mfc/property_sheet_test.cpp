// The wizard-mode sheet walked as a person walks it: through the action
// driver's answers (fill the current page, press buttons by caption, answer
// the boxes a page shows), and from code with posted presses.
#include "platform/desktop/mfc/property_sheet.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::mfc {
namespace {

// The id is the one a page's OnWizardNext or OnWizardBack can return to jump to it (303 goes to
// Last). The empty caption is why the dump shows each page as Form X "".
DialogTemplate SheetPageTemplate(int id, std::vector<ControlTemplate> controls) {
    return {id, "", 200, 80, "MS Sans Serif", 8, std::move(controls)};
}

// A page that records what the sheet asks of it.
class SheetLogPage : public CPropertyPage {
public:
    // log_ is a reference, so the string must outlive the page; SheetWizard declares log before
    // its pages for this reason.
    SheetLogPage(const char* name, int id, std::string& log, std::vector<ControlTemplate> controls = {})
        : CPropertyPage(name, SheetPageTemplate(id, std::move(controls))), log_(log) {}
    // Runs only when the page is first made, so "X.init" appears once per run even if the page is
    // shown again.
    bool OnInitDialog() override {
        log_ += name() + ".init;";
        return CPropertyPage::OnInitDialog();
    }
    bool OnSetActive() override {
        log_ += name() + ".active;";
        // Calls the base first so later activations still refill the fields from the members.
        CPropertyPage::OnSetActive();
        // The buttons belong to the sheet and are shared by all pages, so each page sets its own
        // on every activation.
        GetParentSheet()->SetWizardButtons(buttons);
        // The page logs ".active" even when it refuses, which is why Skipped.active shows up in
        // the expected logs although the sheet passes over it.
        return takeActivation;
    }
    LRESULT OnWizardNext() override {
        log_ += name() + ".next;";
        return next;
    }
    LRESULT OnWizardBack() override {
        log_ += name() + ".back;";
        return back;
    }
    bool OnQueryCancel() override {
        log_ += name() + ".query;";
        // The driver answers this box; only Yes lets the cancel go through.
        return ShowMessageBox("Really?", "Sheet", MB_YESNO) == IDYES;
    }
    void OnReset() override { log_ += name() + ".reset;"; }

    unsigned buttons = PSWIZB_BACK | PSWIZB_NEXT;
    bool takeActivation = true;
    LRESULT next = 0, back = 0;

private:
    std::string& log_;
};

// A page with an edit bound to `text`; Next keeps the page while it is empty.
class SheetNamePage : public SheetLogPage {
public:
    SheetNamePage(std::string& log)
        : SheetLogPage("NamePage", 300, log,
                       {{IDC_STATIC, ControlKind::Label, "&Name:", 7, 7, 40, 8},
                        {100, ControlKind::Edit, "", 50, 7, 100, 12},
                        {101, ControlKind::Edit, "", 50, 27, 100, 12, ES_PASSWORD}}) {}
    // UpdateData(true) copies edits 100 and 101 into text and secret; UpdateData(false) copies
    // them back into the edits.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 100, text);
        DDX_Text(pDX, 101, secret);
    }
    LRESULT OnWizardNext() override {
        SheetLogPage::OnWizardNext();
        // Reads the controls first, since text only holds what was typed after this call.
        UpdateData(true);
        if (text.empty()) {
            ShowMessageBox("A name, please.", "Sheet", MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(100)->window().setFocus();
            // -1 keeps the sheet on this page; focus has already gone back to the empty edit.
            return -1;
        }
        return 0;
    }
    std::string text, secret;
};

struct SheetRun {
    std::intptr_t result = 0;
    std::string log;  // the driver's
    // Stays false when the driver rejects the answers; DoModal then never runs and result stays 0.
    bool parsed = false;
};

// Runs the sheet modally with the driver answering from `answers`.
SheetRun RunSheetAnswered(CPropertySheet& sheet, const std::vector<std::string>& answers) {
    SheetRun r;
    std::ostringstream out, log;
    // A fresh Application for each run keeps one run's windows and cursor from reaching the next.
    ui::Application app;
    ui::ActionDriver driver(out, log);
    r.parsed = driver.parse(answers);
    // DoModal returns only when the sheet ends, after the driver has used its answers.
    if (r.parsed) r.result = sheet.DoModal();
    r.log = log.str();
    return r;
}

// Members are destroyed in reverse order, so the pages go before the sheet and the log, which they
// refer to, goes last.
struct SheetWizard {
    std::string log;
    CPropertySheet sheet{"Test Setup"};
    SheetNamePage name{log};
    SheetLogPage skipped{"Skipped", 301, log};
    SheetLogPage middle{"Middle", 302, log};
    SheetLogPage last{"Last", 303, log};
    SheetWizard() {
        // Skipped refuses every activation, so the walk passes over it toward Middle going forward
        // and toward NamePage going back.
        skipped.takeActivation = false;
        // On Last, Finish takes the place of Next.
        last.buttons = PSWIZB_BACK | PSWIZB_FINISH;
        for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&name, &skipped, &middle, &last})
            sheet.AddPage(p);
        // Without this call the sheet is not a wizard and DoModal gives -1.
        sheet.SetWizardMode();
    }
};

TEST(PropertySheet, WalksForwardAndBackPassingPagesThatRefuseAndFinishes) {
    SheetWizard w;
    // Answers are used in order: the first Next hits the empty name, and "OK" answers the box it
    // shows, before the fills and the rest of the walk.
    SheetRun r = RunSheetAnswered(
        w.sheet, {"--answer", "Next >", "--answer", "OK", "--fill", "100=ann", "--fill", "101=pw", "--answer", "Next >",
                  "--answer", "< Back", "--answer", "Next >", "--answer", "Next >", "--answer", "Finish"});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(ID_WIZFINISH, r.result) << r.log;
    // The empty name kept the first page (its box answered by the next
    // answer); Back from Middle passed Skipped again toward NamePage.
    EXPECT_EQ(
        "NamePage.init;NamePage.active;NamePage.next;NamePage.next;Skipped.init;Skipped.active;Middle.init;"
        "Middle.active;Middle.back;Skipped.active;NamePage.active;NamePage.next;Skipped.active;Middle.active;"
        "Middle.next;Last.init;Last.active;",
        w.log);
    EXPECT_EQ("ann", w.name.text);
    EXPECT_EQ("pw", w.name.secret);
    // Matches the driver's record of the box: the title, the icon shown as "warning", the text and
    // the answer given.
    EXPECT_NE(std::string::npos, r.log.find("MessageBox \"Sheet\" (warning): \"A name, please.\" -> OK")) << r.log;
    // The pages' windows are gone after the run; the sheet can run again.
    EXPECT_EQ(-1, w.sheet.GetActiveIndex());
    EXPECT_TRUE(w.name.IsWindowDestroyed());
}

TEST(PropertySheet, TheDumpShowsTheCurrentPageAndTheButtonsItAskedFor) {
    SheetWizard w;
    SheetRun r = RunSheetAnswered(
        w.sheet, {"--answer", "Next >", "--fill", "100=ann", "--fill", "101=pw", "--answer", "Next >", "--answer",
                  "Next >", "--answer", "Cancel", "--answer", "No", "--answer", "Cancel", "--answer", "Yes"});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(IDCANCEL, r.result) << r.log;
    // First sight of the sheet: the name page above the buttons, Finish hidden.
    EXPECT_NE(std::string::npos, r.log.find("Dialog CPropertySheet \"Test Setup\"\n"
                                            "  |   Form NamePage \"\"\n"
                                            "  |     Label -1 \"&Name:\"\n"
                                            "  |     Edit 100 text=\"\"\n"
                                            "  |     Edit 101 text=\"\"\n"
                                            "  |   Button 12323 \"< &Back\"\n"
                                            "  |   Button 12324 \"&Next >\" default\n"
                                            "  |   Button 2 \"Cancel\"\n"))
        << r.log;
    // On the last page Finish replaced Next; the password shows as stars.
    EXPECT_NE(std::string::npos, r.log.find("  |   Form Last \"\"\n"
                                            "  |   Button 12323 \"< &Back\"\n"
                                            "  |   Button 12325 \"Finish\"\n"
                                            "  |   Button 2 \"Cancel\"\n"))
        << r.log;
    // Cancel asked the current page; No kept the sheet, Yes reset every
    // page that was made.
    EXPECT_NE(std::string::npos,
              w.log.find("Last.query;Last.query;NamePage.reset;Skipped.reset;Middle.reset;Last.reset;"))
        << w.log;
}

TEST(PropertySheet, NextAndBackGoWhereThePageSaysOrStay) {
    SheetWizard w;
    w.name.text = "ann";
    w.middle.next = 303;  // straight to Last by its template id
    w.last.back = -1;     // Back stays
    // Set before the run, so the sheet starts on Middle and never makes NamePage or Skipped.
    w.sheet.SetActivePage(2);
    SheetRun r = RunSheetAnswered(w.sheet, {"--answer", "Next >", "--answer", "< Back", "--answer", "Finish"});
    EXPECT_EQ(ID_WIZFINISH, r.result) << r.log;
    // Back from Last returned -1, so Last stayed current and the last answer, Finish, ended the
    // sheet.
    EXPECT_EQ("Middle.init;Middle.active;Middle.next;Last.init;Last.active;Last.back;", w.log);
}

TEST(PropertySheet, APageEndsTheSheetWithBackAndPostedPressesRunAfterTheHandler) {
    // The first page's Back ends the sheet with ID_WIZBACK.
    {
        SheetWizard w;
        struct : SheetLogPage {
            using SheetLogPage::SheetLogPage;
            LRESULT OnWizardBack() override {
                // Ends the sheet from inside the handler; returning -1 keeps the sheet from moving
                // away from the first page.
                GetParentSheet()->EndDialog(ID_WIZBACK);
                return -1;
            }
        } first{"First", 310, w.log};
        CPropertySheet sheet("Back");
        sheet.AddPage(&first);
        sheet.SetWizardMode();
        SheetRun r = RunSheetAnswered(sheet, {"--answer", "< Back"});
        EXPECT_EQ(ID_WIZBACK, r.result) << r.log;
    }
    // A Next handler that posts a message to the first page, presses Back
    // and stays: both run in order after the handler returned.
    {
        SheetWizard w;
        // A name is preset, so the first Next passes without the box.
        w.name.text = "ann";
        struct Pressing : SheetLogPage {
            using SheetLogPage::SheetLogPage;
            LRESULT OnWizardNext() override {
                SheetLogPage::OnWizardNext();
                // True because the page belongs to a running sheet.
                EXPECT_TRUE(GetParentSheet()->GetPage(0)->PostMessage(0x0400 + 7, 5, 0));
                GetParentSheet()->PressButton(PSBTN_BACK);
                return -1;
            }
        } pressing{"Pressing", 311, w.log};
        CPropertySheet sheet("Press");
        sheet.AddPage(&w.name);
        sheet.AddPage(&pressing);
        sheet.SetWizardMode();
        w.name.OnMessage(0x0400 + 7, [&](WPARAM wp, LPARAM) -> LRESULT {
            // Records the current page when the message runs: 1 shows that it ran before the
            // posted Back, in the order it was posted.
            w.log += "message " + std::to_string(wp) + " on page " + std::to_string(sheet.GetActiveIndex()) + ";";
            return 0;
        });
        SheetRun r = RunSheetAnswered(sheet, {"--answer", "Next >", "--answer", "Next >", "--answer", "Cancel"});
        EXPECT_EQ(IDCANCEL, r.result) << r.log;
        EXPECT_EQ(
            "NamePage.init;NamePage.active;NamePage.next;Pressing.init;Pressing.active;Pressing.next;"
            "message 5 on page 1;Pressing.back;NamePage.active;NamePage.query;NamePage.reset;Pressing.reset;",
            w.log);
        // Outside a sheet a page has no queue.
        CPropertyPage loose("Loose", SheetPageTemplate(312, {}));
        // This page was never added to a sheet, so it has no queue to post to.
        EXPECT_FALSE(loose.PostMessage(0x0400 + 7, 5, 0));
    }
}

TEST(PropertySheet, FinishTextHidesNextAndBackUntilThePageShowsBackAgain) {
    std::string log;
    struct Summary : SheetLogPage {
        using SheetLogPage::SheetLogPage;
        bool OnSetActive() override {
            SheetLogPage::OnSetActive();
            if (chained) {
                const std::string text = "&Next >";
                // The text is a local that lives only until OnSetActive returns; SendMessage
                // handles the message within this call.
                GetParentSheet()->SendMessage(PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>(&text));
                // PSM_SETFINISHTEXT has just hidden Back, so it comes back only when the page
                // shows it again.
                if (showBack) GetParentSheet()->GetDlgItem(ID_WIZBACK)->ShowWindow(SW_SHOW);
            }
            return true;
        }
        bool chained = true, showBack = true;
    };
    for (bool showBack : {true, false}) {
        Summary summary{"Summary", 320, log};
        summary.buttons = PSWIZB_BACK | PSWIZB_FINISH;
        summary.showBack = showBack;
        CPropertySheet sheet("Sum");
        sheet.AddPage(&summary);
        sheet.SetWizardMode();
        // The driver presses the Finish button by its new caption, "&Next >", and Summary's
        // default OnWizardFinish ends the sheet.
        SheetRun r = RunSheetAnswered(sheet, {"--answer", "Next >"});
        EXPECT_EQ(ID_WIZFINISH, r.result) << r.log;
        EXPECT_NE(std::string::npos, r.log.find("Button 12325 \"&Next >\"")) << r.log;
        EXPECT_EQ(showBack, r.log.find("Button 12323") != std::string::npos) << r.log;
        // No button 12324 anywhere in the log: Next stays hidden once the finish text is set.
        EXPECT_EQ(std::string::npos, r.log.find("Button 12324")) << r.log;
    }
}

TEST(PropertySheet, RefusesToRunWithoutPagesWizardModeOrAPageThatTakesTheActivation) {
    std::string log;
    CPropertySheet empty("Empty");
    empty.SetWizardMode();
    // No pages: the run ends at once with -1.
    EXPECT_EQ(-1, RunSheetAnswered(empty, {}).result);
    SheetLogPage page{"Page", 330, log};
    CPropertySheet notWizard("Tabs");
    notWizard.AddPage(&page);
    // Never put in wizard mode: -1.
    EXPECT_EQ(-1, RunSheetAnswered(notWizard, {}).result);
    page.takeActivation = false;
    CPropertySheet refused("Refused");
    refused.AddPage(&page);
    refused.SetWizardMode();
    // The only page refuses the first activation, so no page can be shown: -1.
    EXPECT_EQ(-1, RunSheetAnswered(refused, {}).result);
    // A page removed (or destroyed) leaves the sheet.
    refused.RemovePage(&page);
    EXPECT_EQ(0, refused.GetPageCount());
    {
        SheetLogPage gone{"Gone", 331, log};
        // gone is destroyed at the end of this block, and its destruction takes it out of the
        // sheet, so the count is back to 0.
        refused.AddPage(&gone);
    }
    EXPECT_EQ(0, refused.GetPageCount());
}

}  // namespace
}  // namespace orvo::mfc

namespace orvo::mfc {
namespace {

TEST(WaitCursor, ShowsTheHourGlassWhileItLivesAndGivesTheCursorBack) {
    ui::Application app;
    app.cursor = ui::Cursor::Cross;
    {
        CWaitCursor wait;
        EXPECT_EQ(ui::Cursor::HourGlass, app.cursor);
        {
            CWaitCursor inner;
            // The inner wait cursor nests inside the outer one: its end below leaves the
            // hourglass, and only the outer one's end gives Cross back.
            EXPECT_EQ(ui::Cursor::HourGlass, app.cursor);
        }
        EXPECT_EQ(ui::Cursor::HourGlass, app.cursor);
    }
    EXPECT_EQ(ui::Cursor::Cross, app.cursor);
}

}  // namespace
}  // namespace orvo::mfc
