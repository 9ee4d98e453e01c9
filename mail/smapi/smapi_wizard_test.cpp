// Smapihand's wizard run through its worker in the call frame, answered by
// the action driver as mailhost's setup answers it.
#include "mail/smapi/smapi_wizard.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mail/smapi/smapi_app.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

// The userstore's default user names every run. The Back and Finish test saves settings under this
// id before the wizard reads them.
constexpr std::uint32_t kSmapiWizardUser = userstore::kDefaultUserId;

// This is what one wizard run hands back: the plug-in status, the wizard's outcome and the
// driver's dump of the windows and boxes shown. Both numbers start at -1, so a value the run never
// writes shows up in a failing check.
struct SmapiWizardRun {
    PlugInStatus status = -1;
    std::int32_t outcome = -1;
    std::string log;
};

// Runs the page call inside the app's call frame, as the exported DisplayConfigWizardPages does.
// The answers are parsed into the action driver first. The driver writes its dump into log, which
// is read only after Frame returns, while uiApp and driver are still alive.
SmapiWizardRun RunSmapiWizard(CSmapiHostApp& app, const std::string& host, bool chained,
                              const std::vector<std::string>& answers) {
    SmapiWizardRun r;
    std::ostringstream out, log;
    ui::Application uiApp;
    ui::ActionDriver driver(out, log);
    // A bad answer list is reported, but the run still goes ahead, so its log is printed by the
    // checks that follow.
    EXPECT_TRUE(driver.parse(answers)) << driver.error();
    r.status =
        app.Frame([&] { return app.DisplayConfigWizardPages(kSmapiWizardUser, host.c_str(), chained, &r.outcome); });
    r.log = log.str();
    return r;
}

class SmapiWizard : public ::testing::Test {
protected:
    void SetUp() override { (void)install::Ensure(); }
};

// Each case names the host text, the page class the dump must show and the note label the chained
// page keeps. The user-name controls are hidden on every page.
TEST_F(SmapiWizard, ThePageFollowsTheMailSystemName) {
    struct Case {
        const char* host;
        const char* page;
        bool userNameShown;
        const char* note;  // the note's id as the dump shows it
    } cases[] = {
        {"Eudora Pro", "CCongratsEudoraPage", false, "Label 206"},
        {"Outlook Express 5", "CCongratsOutlookExpressPage", false, "Label 207"},
        {"Microsoft Outlook Express", "CCongratsOutlookExpressPage", false, "Label 207"},
        {"Netscape Communicator", "CCongratsPage", false, "Label 207"},
        {"eudora", "CCongratsPage", false, "Label 207"},  // the name test keeps case
    };
    for (const Case& c : cases) {
        CSmapiHostApp app;
        // Chained: the note stays, Finish reads "Next >" and Back shows.
        SmapiWizardRun r = RunSmapiWizard(app, c.host, true, {"--answer", "Next >"});
        EXPECT_EQ(status::kOk, r.status) << c.host;
        EXPECT_EQ(kWizardFinished, r.outcome) << c.host << r.log;
        // The dump writes "Form <class>" for the page and "Label <id> \"text\"" for each static.
        // Label 5100 is kMailSystemText, so the page must show the host name exactly as given.
        EXPECT_NE(std::string::npos, r.log.find("Form " + std::string(c.page))) << c.host << r.log;
        EXPECT_NE(std::string::npos, r.log.find("Label 5100 \"" + std::string(c.host) + "\"")) << c.host << r.log;
        EXPECT_NE(std::string::npos, r.log.find(c.note)) << c.host << r.log;
        EXPECT_NE(std::string::npos, r.log.find("Button 12323 \"< &Back\"")) << c.host << r.log;
        // The user name of the plain page stays hidden.
        EXPECT_EQ(std::string::npos, r.log.find("Label 204")) << c.host << r.log;
        EXPECT_EQ(std::string::npos, r.log.find("Label 5101")) << c.host << r.log;
    }
    // ChooseSmapiPage is also checked directly on names the runs do not cover. "Eudora" found
    // inside a longer name picks the Eudora page. A lower-case "outlook express" does not match
    // and gets the plain page.
    EXPECT_EQ(SmapiPage::Eudora, ChooseSmapiPage("Eudora 3.0.1 or higher"));
    EXPECT_EQ(SmapiPage::Generic, ChooseSmapiPage("outlook express"));
}

// Unchained, the plain page drops its note, label 207 (kNote), and the Finish button is answered
// under its own text.
TEST_F(SmapiWizard, NotChainedTheNoteIsHidden) {
    CSmapiHostApp app;
    SmapiWizardRun r = RunSmapiWizard(app, "Netscape Communicator", false, {"--answer", "Finish"});
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_EQ(std::string::npos, r.log.find("Label 207")) << r.log;
}

// Each bold-title page is built without a wizard, and its title's font is compared with the
// dialog's. Height, charset and face must match, and the weight goes from normal to bold. The
// title control must hold the font object the page owns.
TEST_F(SmapiWizard, TheNamedPagesShowTheirTitleBoldInTheDialogsFont) {
    CCongratsEudoraPage eudora;
    CCongratsOutlookExpressPage express;
    for (CBoldTitlePage* page : std::initializer_list<CBoldTitlePage*>{&eudora, &express}) {
        ASSERT_TRUE(page->Create());
        mfc::LOGFONT dialog, title;
        ASSERT_TRUE(page->GetFont()->GetLogFont(&dialog));
        mfc::CFont* titleFont = page->GetDlgItem(smapiwiz::kTitle)->GetFont();
        ASSERT_EQ(&page->TitleFont(), titleFont);  // the page's own font object
        ASSERT_TRUE(titleFont->GetLogFont(&title));
        EXPECT_EQ(mfc::FW_BOLD, title.lfWeight);
        EXPECT_EQ(mfc::FW_NORMAL, dialog.lfWeight);
        EXPECT_EQ(dialog.lfHeight, title.lfHeight);
        EXPECT_EQ(dialog.lfCharSet, title.lfCharSet);
        EXPECT_STREQ(dialog.lfFaceName, title.lfFaceName);
        EXPECT_TRUE(page->Item<mfc::CStatic>(smapiwiz::kTitle).fontBold);
    }
    // The plain page has no bold title.
    CCongratsPage plain;
    ASSERT_TRUE(plain.Create());
    EXPECT_FALSE(plain.GetDlgItem(smapiwiz::kUserNameLabel)->IsWindowVisible());
    EXPECT_FALSE(plain.GetDlgItem(smapiwiz::kUserNameText)->IsWindowVisible());
}

// Eudora settings with an account and password are stored first. A Back run must leave the app
// holding no settings. A Finish run must hold the stored mail system, account and password
// unchanged.
TEST_F(SmapiWizard, BackGivesTwoAndFinishKeepsTheStoredAccountAndPassword) {
    CSmapiSettings stored;
    stored.SetMailSystem("Eudora Pro");
    stored.SetUserAccount("ann");
    stored.SetPassword("s3cret");
    (void)stored.Save(kSmapiWizardUser);
    {
        CSmapiHostApp app;
        SmapiWizardRun r = RunSmapiWizard(app, "Eudora Pro", false, {"--answer", "< Back"});
        EXPECT_EQ(kWizardBack, r.outcome) << r.log;
        EXPECT_FALSE(app.SettingsUser().has_value());  // nothing held
    }
    // The first app object ended with the braces above, so this run starts from a new app.
    CSmapiHostApp app;
    SmapiWizardRun r = RunSmapiWizard(app, "Eudora Pro", false, {"--answer", "Finish"});
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    const auto& held = static_cast<CSmapiSettings&>(app.Settings());
    EXPECT_EQ("Eudora Pro", held.GetMailSystem());
    EXPECT_EQ("ann", held.GetUserAccount());
    EXPECT_EQ("s3cret", held.GetPassword());
}

// Chained, the first Cancel brings the information box with the cancel question. Answering No
// keeps the wizard open, so the second Cancel asks again and Yes ends it as cancelled. The same
// app object then runs unchained.
TEST_F(SmapiWizard, ChainedCancelAsksFirst) {
    CSmapiHostApp app;
    SmapiWizardRun r =
        RunSmapiWizard(app, "Outlook Express", true,
                       {"--answer", "Cancel", "--answer", "No", "--answer", "Cancel", "--answer", "Yes"});
    EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
    EXPECT_NE(std::string::npos, r.log.find("MessageBox \"Mail Setup\" (information): \"If you cancel now")) << r.log;
    EXPECT_NE(std::string::npos, r.log.find("Are you sure that you want to cancel Mail Setup?\" -> No")) << r.log;
    // Not chained, Cancel asks nothing.
    SmapiWizardRun plain = RunSmapiWizard(app, "Outlook Express", false, {"--answer", "Cancel"});
    EXPECT_EQ(kWizardCancelled, plain.outcome) << plain.log;
    EXPECT_EQ(std::string::npos, plain.log.find("MessageBox")) << plain.log;
}

}  // namespace
}  // namespace orvo::mail
