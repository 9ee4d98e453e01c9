// The shared wizard on a two-page test wizard over the MAPI settings: a
// profile page and a summary page, run through the call frame and answered
// by the action driver as mailhost's setup answers a plug-in's wizard.
#include "mail/framework/wizard.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

// The ids are the test's own string ids and the id of the summary page's note control.
constexpr std::uint32_t kWizardUser = userstore::kDefaultUserId;
constexpr int kCaption = 4405, kQuestion = 4406, kNextText = 4407, kNote = 204;

const mfc::StringTable kWizardStrings = {
    {kCaption, "Test Setup"},
    {kQuestion, "Cancel the test setup?"},
    {kNextText, "&Next >"},
};
// The table is registered during static initialisation, so LoadString can find the texts before
// any test runs.
[[maybe_unused]] const bool kWizardStringsRegistered =
    (mfc::RegisterModuleStrings(&kWizardStrings, &kWizardStrings), true);

class ProfilePage : public CWizardPage {
public:
    ProfilePage()
        : CWizardPage("ProfilePage",
                      {3000, "", 200, 80, "MS Sans Serif", 8, {{3010, mfc::ControlKind::Edit, "", 7, 7, 100, 12}}}) {}
    // UpdateData's direction decides whether DDX_Text fills edit 3010 from profile or profile from
    // the edit.
    void DoDataExchange(mfc::CDataExchange* pDX) override { mfc::DDX_Text(pDX, 3010, profile); }
    void ReadWorkingCopy() override { profile = WorkingCopy<CMapiSettings>().GetProfile(); }
    void WriteWorkingCopy() override { WorkingCopy<CMapiSettings>().SetProfile(profile); }
    std::string profile;
};

class SummaryPage : public CWizardSummaryPage {
public:
    SummaryPage()
        : CWizardSummaryPage("SummaryPage",
                             {3001,
                              "",
                              200,
                              80,
                              "MS Sans Serif",
                              8,
                              {{3012, mfc::ControlKind::Label, "", 7, 7, 100, 8},
                               {kNote, mfc::ControlKind::Label, "You can come back.", 7, 40, 180, 20}}},
                             kNote) {}
    // The summary shows the profile in label 3012, set directly rather than through DDX.
    void ReadWorkingCopy() override { SetDlgItemText(3012, WorkingCopy<CMapiSettings>().GetProfile()); }
};

class TestHostApp : public CMailHostApp {
public:
    // The settings object given here is the one the app holds.
    TestHostApp() : CMailHostApp("Wizardtestloc.DLL", std::make_unique<CMapiSettings>()) {}
    std::unique_ptr<CPluginSettings> NewSettings() const override { return std::make_unique<CMapiSettings>(); }

    // The shared steps of a worker; `box` is the driver's log.
    PlugInStatus Wizard(std::uint32_t userId, const std::string& host, bool chained, std::int32_t* outcome) {
        return Frame([&] {
            CWizard<CMapiSettings> sheet(mfc::LoadString(kCaption), chained, nullptr, {kCaption, kQuestion, kNextText});
            // The working copy is chosen before the pages are added, so the first page's
            // OnSetActive already reads it.
            ChooseWorkingCopy(*this, userId, host, sheet.Working());
            ProfilePage profile;
            SummaryPage summary;
            // The profile page is added first and so gets index 0, which is why Back on it ends
            // the sheet with ID_WIZBACK.
            sheet.AddPage(&profile);
            sheet.AddPage(&summary);
            RunWizard(*this, sheet, userId, outcome);
            return status::kOk;
        });
    }

protected:
    // These hooks return fixed values, and the tests below do not check them.
    int SupportedHostsId() const override { return 0; }
    std::string Summary(const CPluginSettings&) const override { return {}; }
    int NotConfiguredId() const override { return 0; }
    int ErrorCaptionId() const override { return kCaption; }
};

struct WizardRun {
    // -1 lets a run that never set the outcome be told apart from the outcomes 0, 1 and 2.
    std::int32_t outcome = -1;
    std::string log;
};

WizardRun RunTestWizard(TestHostApp& app, const std::vector<std::string>& answers, bool chained,
                        const std::string& host = "Mail A", std::uint32_t user = kWizardUser) {
    WizardRun r;
    std::ostringstream out, log;
    ui::Application uiApp;
    ui::ActionDriver driver(out, log);
    // The answers are parsed before the wizard starts, and the driver then answers the modal sheet
    // and the message boxes in turn.
    EXPECT_TRUE(driver.parse(answers)) << driver.error();
    EXPECT_EQ(status::kOk, app.Wizard(user, host, chained, &r.outcome));
    r.log = log.str();
    return r;
}

CMapiSettings Held(const char* system, const char* profile) {
    CMapiSettings s;
    s.SetMailSystem(system);
    s.SetProfile(profile);
    return s;
}

class SharedWizard : public ::testing::Test {
protected:
    void SetUp() override { (void)install::Ensure(); }
};

TEST_F(SharedWizard, BackOnTheFirstPageGivesTwoAndLeavesTheHeldSettings) {
    TestHostApp app;
    app.HoldSettings(kWizardUser, Held("Mail A", "kept"));
    // Back is pressed on the first page, so Next never ran and the filled text never reached the
    // working copy.
    WizardRun r = RunTestWizard(app, {"--fill", "3010=changed", "--answer", "< Back"}, false);
    EXPECT_EQ(kWizardBack, r.outcome) << r.log;
    // Back does not hold the working copy, so the earlier held profile stays.
    EXPECT_EQ("kept", static_cast<CMapiSettings&>(app.Settings()).GetProfile());
}

TEST_F(SharedWizard, FinishHoldsTheWorkingCopyForTheUser) {
    TestHostApp app;
    // Held settings of this mail system and user prefill the pages.
    app.HoldSettings(kWizardUser, Held("Mail A", "held"));
    WizardRun r = RunTestWizard(app, {"--answer", "Next >", "--answer", "Finish"}, false);
    // The held settings match both the user and "Mail A", so they prefill the edit.
    EXPECT_NE(std::string::npos, r.log.find("Edit 3010 text=\"held\"")) << r.log;
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ("held", static_cast<CMapiSettings&>(app.Settings()).GetProfile());

    // Another mail system: that system's stored settings, or empty fields.
    CMapiSettings stored = Held("Mail B", "stored");
    (void)stored.Save(kWizardUser);
    // "Mail B" does not match the held "Mail A", so the working copy is loaded from the store. The
    // fill and Next then replace the stored profile.
    r = RunTestWizard(app, {"--fill", "3010=edited", "--answer", "Next >", "--answer", "Finish"}, false, "Mail B");
    EXPECT_NE(std::string::npos, r.log.find("Edit 3010 text=\"stored\"")) << r.log;
    EXPECT_EQ(kWizardFinished, r.outcome);
    EXPECT_EQ("Mail B", app.Settings().GetMailSystem());
    EXPECT_EQ("edited", static_cast<CMapiSettings&>(app.Settings()).GetProfile());
    EXPECT_EQ(kWizardUser, app.SettingsUser());
    // Nothing is stored for "Mail C", so the page shows an empty profile.
    r = RunTestWizard(app, {"--answer", "Cancel"}, false, "Mail C");
    EXPECT_NE(std::string::npos, r.log.find("Edit 3010 text=\"\"")) << r.log;
    EXPECT_EQ(kWizardCancelled, r.outcome);

    // Settings held for another user never prefill this user's wizard.
    app.HoldSettings(kWizardUser + 1, Held("Mail B", "other user's"));
    r = RunTestWizard(app, {"--answer", "Cancel"}, false, "Mail B");
    // The held settings belong to another user, so the stored profile is shown instead of "other
    // user's".
    EXPECT_NE(std::string::npos, r.log.find("Edit 3010 text=\"stored\"")) << r.log;
}

TEST_F(SharedWizard, ChainedCancelAsksAndNoKeepsTheWizardOpen) {
    TestHostApp app;
    WizardRun r =
        RunTestWizard(app, {"--answer", "Cancel", "--answer", "No", "--answer", "Cancel", "--answer", "Yes"}, true);
    EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
    const std::string asked = "MessageBox \"Test Setup\" (information): \"Cancel the test setup?\"";
    const auto first = r.log.find(asked + " -> No");
    ASSERT_NE(std::string::npos, first) << r.log;
    // The search for Yes starts at the No's position, so the two questions must appear in that
    // order.
    EXPECT_NE(std::string::npos, r.log.find(asked + " -> Yes", first)) << r.log;
    // Not chained: cancelled at once, nothing asked.
    r = RunTestWizard(app, {"--answer", "Cancel"}, false);
    EXPECT_EQ(kWizardCancelled, r.outcome);
    EXPECT_EQ(std::string::npos, r.log.find("MessageBox")) << r.log;
}

TEST_F(SharedWizard, TheSummaryPageShowsNextAndBackWhenChainedAndHidesItsNoteOtherwise) {
    TestHostApp app;
    // In the chained wizard, the second "Next >" presses the Finish button under its changed
    // label.
    WizardRun r = RunTestWizard(app, {"--fill", "3010=p", "--answer", "Next >", "--answer", "Next >"}, true);
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    // In the chained dump, the note label is present and the Finish button reads "&Next >".
    const std::string chainedSummary =
        "  |   Form SummaryPage \"\"\n"
        "  |     Label 3012 \"p\"\n"
        "  |     Label 204 \"You can come back.\"\n"
        "  |   Button 12323 \"< &Back\"\n"
        "  |   Button 12325 \"&Next >\"\n"
        "  |   Button 2 \"Cancel\"\n";
    EXPECT_NE(std::string::npos, r.log.find(chainedSummary)) << r.log;
    r = RunTestWizard(app, {"--fill", "3010=p", "--answer", "Next >", "--answer", "Finish"}, false);
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    // In the non-chained dump, the note label is missing because it was hidden, and the button
    // reads "Finish".
    const std::string plainSummary =
        "  |   Form SummaryPage \"\"\n"
        "  |     Label 3012 \"p\"\n"
        "  |   Button 12323 \"< &Back\"\n"
        "  |   Button 12325 \"Finish\"\n"
        "  |   Button 2 \"Cancel\"\n";
    EXPECT_NE(std::string::npos, r.log.find(plainSummary)) << r.log;
}

}  // namespace
}  // namespace orvo::mail
