// Mapihand's set-up wizard run through the call frame and answered by the
// action driver as mailhost's setup answers it, over the messaging
// library's stand-in.
#include <gtest/gtest.h>

#include <sstream>

#include "mail/mapi/mapi_app.h"
#include "mail/mapi/mapi_test_support.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"

namespace orvo::mail {
namespace {

namespace st = mapi::store;
using mapitest::kMailSystem;
using mapitest::kUser;

// Fixture that runs the messaging plug-in's wizard worker inside the application's call frame,
// with an action driver answering each box, dialog and page in the order of the given answers;
// `app` lives as long as the test, so held settings carry from one run to the next.
class MapiWizard : public mapitest::MapiFixture {
protected:
    // Result of one wizard run; `outcome` starts at 7 so a test can tell that the worker never
    // wrote it.
    struct Run {
        PlugInStatus st = -1;
        std::int32_t outcome = 7;
        std::string log;  // the driver's: boxes and dialogs shown, answers given
    };
    // Each run makes a fresh ui::Application and driver, so no answers are left over from an
    // earlier run. The driver must accept the list before the frame starts, and the worker gets
    // parent 0, the fixture's user and mail system, and `chained`. The log is read only after the
    // frame returns.
    Run Wizard(const std::vector<std::string>& answers, bool chained = false) {
        Run r;
        std::ostringstream out, log;
        ui::Application uiApp;
        ui::ActionDriver driver(out, log);
        EXPECT_TRUE(driver.parse(answers));
        r.st = app.Frame([&] { return app.DoDisplayConfigWizardPages(0, kUser, kMailSystem, chained, &r.outcome); });
        r.log = log.str();
        return r;
    }
    // The profile comes from the settings the application object holds, viewed as the messaging
    // plug-in's own settings type.
    std::string HeldProfile() { return static_cast<CMapiSettings&>(app.Settings()).GetProfile(); }
    static bool Has(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }
    CMapiHostApp app;
};

// With the MAPIX value deleted, the mail system counts as not installed: the one OK answers the
// box, the status says so, the outcome keeps its 7 and no wizard page ever appears in the log.
TEST_F(MapiWizard, NotInstalledShowsTheBoxAndLeavesTheOutcome) {
    ASSERT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows Messaging Subsystem",
                                      "MAPIX"));
    const Run r = Wizard({"--answer", "OK"});
    EXPECT_EQ(status::kMapiNotInstalled, r.st);
    EXPECT_EQ(7, r.outcome);
    EXPECT_TRUE(Has(r.log, "You have chosen an e-mail system/package that is not installed on your computer."))
        << r.log;
    EXPECT_FALSE(Has(r.log, "CWizard")) << r.log;
}

TEST_F(MapiWizard, PreselectsTheStoredProfileElseTheDefault) {
    // Home becomes the default profile; the first run has nothing stored, so the wizard must
    // preselect the default.
    st::SetDefaultProfile("Home");
    Run r = Wizard({"--answer", "Next >", "--answer", "Finish"});
    EXPECT_EQ(status::kOk, r.st) << r.log;
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ("Home", HeldProfile());
    EXPECT_EQ(kMailSystem, app.Settings().GetMailSystem());
    // The summary shows what was chosen.
    EXPECT_TRUE(Has(r.log, "Label 3012 \"Home\"")) << r.log;
    // Commits the held settings for kUser, which the second run must not override with the
    // default.
    ASSERT_EQ(status::kCommitted, app.SetHostConfigInfo(kUser, 1));
    // Stored: the stored profile comes first although Home is the default.
    MapiFixture::Configure("Work");
    // Only Next and Finish are answered, so the held profile is whatever the page preselected.
    r = Wizard({"--answer", "Next >", "--answer", "Finish"});
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ("Work", HeldProfile());
}

// Settings held for another user id must not prefill kUser's wizard; the same settings held under
// kUser must.
TEST_F(MapiWizard, HeldSettingsPrefillOnlyForTheirUser) {
    CMapiSettings held;
    held.SetMailSystem(kMailSystem);
    held.SetProfile("Home");
    std::uint32_t other = 0;
    // A second user is added to the user store only to get an id that differs from kUser.
    ASSERT_EQ(userstore::kOk, userstore::AddUser("Other", &other));
    app.HoldSettings(other, held);
    Run r = Wizard({"--answer", "Next >", "--answer", "Finish"});
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ("Work", HeldProfile());  // the default, not the other user's Home
    app.HoldSettings(kUser, held);
    r = Wizard({"--answer", "Next >", "--answer", "Finish"});
    EXPECT_EQ("Home", HeldProfile());
}

// Back on the first page returns an ok status with kWizardBack, and the held settings keep an
// empty mail system.
TEST_F(MapiWizard, BackOnTheProfilePageGoesBackToTheHost) {
    const Run r = Wizard({"--answer", "< Back"});
    EXPECT_EQ(status::kOk, r.st);
    EXPECT_EQ(kWizardBack, r.outcome);
    EXPECT_EQ("", app.Settings().GetMailSystem());
}

TEST_F(MapiWizard, AFailingTrialLogonShowsTheLogonDialog) {
    // Cancel keeps the page; Next again logs on and moves on.
    mapitest::FailCall("MAPILogonEx", 1, mapi::MAPI_E_LOGON_FAILED);
    // MAPILogonEx is made to fail once, so the first Next opens the logon-failed dialog; Cancel
    // closes it on the same page, and the second Next logs on and reaches the summary.
    Run r = Wizard({"--answer", "Next >", "--answer", "Cancel", "--answer", "Next >", "--answer", "Finish"});
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ(1, mapitest::CountIn(r.log, "Dialog CLogonFailedDlg")) << r.log;
    // Save moves on although the logon failed.
    mapitest::FailCall("MAPILogonEx", 1, mapi::MAPI_E_LOGON_FAILED);
    // The same single failure again, answered with Save: the wizard moves on with no second dialog
    // and keeps Work.
    r = Wizard({"--answer", "Next >", "--answer", "Save", "--answer", "Finish"});
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ(1, mapitest::CountIn(r.log, "Dialog CLogonFailedDlg")) << r.log;
    EXPECT_EQ("Work", HeldProfile());
}

// Deletes both profiles after the base set-up, so the wizard finds none and asks whether to make
// one.
class MapiWizardNoProfile : public MapiWizard {
protected:
    void SetUp() override {
        MapiWizard::SetUp();
        st::DeleteProfile("Work");
        st::DeleteProfile("Home");
    }
};

// Yes starts the profile wizard, whose answers from ProfileWizardAnswers make Travel; the run must
// then reach the summary, hold Travel and leave it in the profile store.
TEST_F(MapiWizardNoProfile, YesMakesAProfileAndGoesOnToTheSummary) {
    const std::vector<std::string> profileWizard = mapitest::ProfileWizardAnswers("Travel");
    std::vector<std::string> answers = {"--answer", "Yes"};
    answers.insert(answers.end(), profileWizard.begin(), profileWizard.end());
    answers.insert(answers.end(), {"--answer", "Finish"});
    const Run r = Wizard(answers);
    EXPECT_EQ(status::kOk, r.st) << r.log;
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ("Travel", HeldProfile());
    ASSERT_TRUE(st::FindProfile("Travel"));
    EXPECT_TRUE(Has(r.log, "Label 3012 \"Travel\"")) << r.log;
}

TEST_F(MapiWizardNoProfile, WithoutTheProfileWizardTheBoxThenBack) {
    // LAUNCHWIZARD is marked missing in mapi32.dll, so Yes cannot start the profile wizard; the
    // mark is cleared at once so later tests still find it.
    loader::SetMissingForTesting("mapi32.dll", "LAUNCHWIZARD");
    const Run r = Wizard({"--answer", "Yes", "--answer", "OK"});
    loader::ClearMissingForTesting();
    EXPECT_EQ(status::kOk, r.st) << r.log;
    EXPECT_EQ(kWizardBack, r.outcome) << r.log;
    EXPECT_TRUE(Has(r.log, "An error occurred while trying to access the mail server.")) << r.log;
}

// A failing LAUNCHWIZARD call is handled like a cancel: the question about going on without a
// profile is asked, and No goes back.
TEST_F(MapiWizardNoProfile, AFailingProfileWizardIsAskedAboutAsACancel) {
    mapitest::FailCall("LAUNCHWIZARD", 1, mapi::MAPI_E_CALL_FAILED);
    const Run r = Wizard({"--answer", "Yes", "--answer", "No"});
    EXPECT_EQ(kWizardBack, r.outcome) << r.log;
    EXPECT_TRUE(Has(r.log, "Mail cannot be set up with " + std::string(kMailSystem) + " until a profile exists"))
        << r.log;
}

// Three runs over the no-profile path: Cancel then No goes back and makes no profile, a plain No
// at the first question goes back, and Cancel then Yes asks again and makes Again.
TEST_F(MapiWizardNoProfile, CancelledProfileWizardAndNoGoBack) {
    // Cancel in the profile wizard, then No: back to the host.
    Run r = Wizard({"--answer", "Yes", "--answer", "Cancel", "--answer", "No"});
    EXPECT_EQ(kWizardBack, r.outcome) << r.log;
    EXPECT_TRUE(st::Profiles().empty());
    // No at the first question: back as well.
    r = Wizard({"--answer", "No"});
    EXPECT_EQ(kWizardBack, r.outcome) << r.log;
    // Cancel, Yes (try again), then a profile.
    std::vector<std::string> answers = {"--answer", "Yes", "--answer", "Cancel", "--answer", "Yes"};
    // After Cancel, the second Yes runs the profile wizard again; its answers follow, then Finish
    // on the summary.
    const std::vector<std::string> profileWizard = mapitest::ProfileWizardAnswers("Again");
    answers.insert(answers.end(), profileWizard.begin(), profileWizard.end());
    answers.insert(answers.end(), {"--answer", "Finish"});
    r = Wizard(answers);
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ("Again", HeldProfile());
}

}  // namespace
}  // namespace orvo::mail
