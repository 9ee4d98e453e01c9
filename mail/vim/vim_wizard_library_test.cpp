// Vimhand's set-up wizard over the VIM library stand-in: the worker's
// defaults, the trial logon's outcomes, and a host that stays logged on
// while the wizard runs.
#include <gtest/gtest.h>

#include <sstream>

#include "mail/vim/vim_wizard.h"
#include "platform/suite/install/install.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/suite/vim/defaults.h"
#include "platform/suite/vim/library.h"
#include "platform/suite/vim/post_office.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"

namespace orvo::mail {
namespace {

// The one user id that every run, Save and Logon in these tests uses, so settings saved for it in
// the last test are the ones the host's logon and the wizard read.
constexpr std::uint32_t kTrialUser = userstore::kDefaultUserId;
// The host name handed to the wizard; the last test stores this same string as the mail system, so
// its stored settings belong to the system being set up.
constexpr const char* kTrialSystem = "Ambrel Tessivo 6.0 or higher";

// What one run left behind: the frame's status, the outcome the wizard writes through its pointer,
// and the driver's log. Both numbers start at -1, so a run that fails before the wizard decides
// anything keeps them there, as the start-failure test checks for outcome.
struct TrialRun {
    PlugInStatus status = -1;
    std::int32_t outcome = -1;
    std::string log;
};

// A new UI application and action driver are built for each run, so no answers or log carry over
// between runs; a parse error only fails an expectation, and the run still goes on.
TrialRun RunWorker(CVimHostApp& app, const std::vector<std::string>& answers, bool chained = false) {
    TrialRun r;
    std::ostringstream out, log;
    ui::Application uiApp;
    ui::ActionDriver driver(out, log);
    EXPECT_TRUE(driver.parse(answers)) << driver.error();
    r.status = app.Frame(
        [&] { return DisplayVimWizard(app, 0, kTrialUser, kTrialSystem, chained, &r.outcome); });
    // Read only after Frame returns, so the log holds every page, box and dialog the run showed.
    r.log = log.str();
    return r;
}

// A plain substring search over the whole log; neither the order nor how often the text appears is
// checked.
bool Logged(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }

class VimWizardLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        // Reset comes before the post office is made, so the start, end and open-handle counts the
        // tests check cover only this test's calls.
        vim::ResetForTesting();
        path_ = text::JoinPath(root::Path(), "Offices", "Main");
        vim::PostOffice po = vim::PostOffice::Create(path_, "Internet");
        po.AddUser("alice", "Alice Able", "secret");
        // These session defaults name the office and alice, and the worker reads them to prefill
        // the user and post-office pages.
        vim::WriteSessionDefaults({path_, "alice"});
    }
    // Resetting again keeps a fault armed by one test, and its counts, out of the next.
    void TearDown() override { vim::ResetForTesting(); }

    // The answers that walk the wizard with the library's defaults and
    // `password`, up to the trial logon.
    std::vector<std::string> UpToTrial(const std::string& password) const {
        // Only the password is typed; name and path stay as the defaults prefilled them. The first
        // Next leaves the user page and the second leaves the post-office page, where the trial
        // logon runs.
        return {"--fill", "2103=" + password, "--answer", "Next >", "--answer", "Next >"};
    }
    std::string path_;
};

TEST_F(VimWizardLibrary, TheDefaultsComeFromTheLibraryAndASuccessfulTrialLeavesItBalanced) {
    CVimHostApp app;
    std::vector<std::string> answers = UpToTrial("secret");
    // Adds the gateway (edit 2104) and the summary page's Finish.
    for (const char* a : {"--fill", "2104=Internet", "--answer", "Next >", "--answer", "Finish"}) answers.push_back(a);
    TrialRun r = RunWorker(app, answers);
    EXPECT_EQ(status::kOk, r.status) << r.log;
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_TRUE(Logged(r.log, "Edit 2102 text=\"alice\"")) << r.log;
    // The post-office edit shows path_ lower-cased, and the held path checked below keeps that
    // same lower-cased form.
    EXPECT_TRUE(Logged(r.log, "Edit 2100 text=\"" + text::Lower(path_) + "\"")) << r.log;
    EXPECT_FALSE(Logged(r.log, "MessageBox")) << r.log;
    // Two starts (the defaults, the trial), each ended; nothing left open;
    // the host's flag untouched.
    EXPECT_EQ(2, vim::StartCount());
    EXPECT_EQ(2, vim::EndCount());
    EXPECT_EQ(0, vim::OpenHandleCount());
    EXPECT_FALSE(app.initialised);
    const auto& held = static_cast<const CVimSettings&>(app.Settings());
    EXPECT_EQ("alice", held.GetUserAccount());
    EXPECT_EQ(text::Lower(path_), held.GetPostOfficePath());
    EXPECT_EQ("Internet", held.GetGateway());
    // The lower-cased path still finds the post office.
    EXPECT_TRUE(vim::PostOffice::Find(held.GetPostOfficePath()).has_value());
}

TEST_F(VimWizardLibrary, TrialLogonFailuresAreToldAndOnlyCancelInTheFailureDialogGoesBack) {
    const std::string userWrong = "\"You did not correctly enter your user name.";
    const std::string passwordWrong = "\"You did not correctly enter your password.";
    struct Case {
        vim::VimStatus fault;     // of ordinal 4
        std::string box;          // what is told
        const char* dialogAnswer;  // dialog 203's button, or nullptr
        const char* nextPage;     // the page the sheet shows next
    } cases[] = {
        {1, "MessageBox \"Mail Setup\" (error): " + userWrong, nullptr, "Form CGatewayPage"},
        {11, "MessageBox \"Mail Setup\" (error): " + passwordWrong, nullptr, "Form CGatewayPage"},
        {22, "Dialog CLogonFailedDlg \"Mail Setup\"", "Save", "Form CGatewayPage"},
        {22, "Dialog CLogonFailedDlg \"Mail Setup\"", "Cancel", "Form CUserPage"},
    };
    for (const Case& c : cases) {
        // Each case starts clean, so the previous case's fault and counts are gone.
        vim::ResetForTesting();
        vim::FailCall(vim::vimord::kOpenSession, 1, c.fault);
        CVimHostApp app;
        std::vector<std::string> answers = UpToTrial("secret");
        answers.push_back("--answer");
        // In the two box cases OK dismisses the box; in the dialog cases the button under test is
        // pressed. The closing Cancel then ends the wizard on whichever page followed, so every
        // case's outcome is cancelled.
        answers.push_back(c.dialogAnswer ? c.dialogAnswer : "OK");
        answers.push_back("--answer");
        answers.push_back("Cancel");
        TrialRun r = RunWorker(app, answers);
        EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
        const auto told = r.log.find(c.box);
        ASSERT_NE(std::string::npos, told) << c.fault << "\n" << r.log;
        // The page shown after the trial (the last one before Cancel).
        const auto next = r.log.find("|   Form ", told);
        ASSERT_NE(std::string::npos, next) << r.log;
        // Skipping the four characters of "|   " starts the compare at "Form"; in the first case
        // it compares the 17 characters of "Form CGatewayPage".
        EXPECT_EQ(0u, r.log.compare(next + 4, std::string(c.nextPage).size(), c.nextPage)) << c.fault << "\n" << r.log;
        // The failed logon ended the trial's own start.
        EXPECT_EQ(vim::StartCount(), vim::EndCount()) << c.fault;
        EXPECT_EQ(0, vim::OpenHandleCount()) << c.fault;
    }
}

TEST_F(VimWizardLibrary, WithoutDefaultsOrAStartTheWorkerGivesThreeWithoutABox) {
    for (std::uint16_t ordinal : {vim::vimord::kInitialize, vim::vimord::kDefaultSessionInfo}) {
        vim::ResetForTesting();
        vim::FailCall(ordinal, 1, 1);
        CVimHostApp app;
        // No answers are queued, because the worker stops before any page opens.
        TrialRun r = RunWorker(app, {});
        EXPECT_EQ(status::kMailSystemFailed, r.status) << ordinal;
        EXPECT_EQ(-1, r.outcome);
        EXPECT_FALSE(Logged(r.log, "MessageBox")) << r.log;
        // The defaults failure also leaves every start ended.
        EXPECT_EQ(vim::StartCount(), vim::EndCount()) << ordinal;
    }
}

TEST_F(VimWizardLibrary, AHostLoggedOnAcrossTheWizardStillReadsItsInbox) {
    // Saved for the trial user, these settings let the host's own Logon below reach alice's post
    // office.
    CVimSettings stored;
    stored.SetMailSystem(kTrialSystem);
    stored.SetUserAccount("alice");
    stored.SetPassword("secret");
    stored.SetPostOfficePath(path_);
    (void)stored.Save(kTrialUser);
    vim::store::Message hello;
    hello.subject = "Hello";
    hello.sender = {"bob", "Bob"};
    // One message filed in alice's inbox gives the final read a known count and subject.
    vim::PostOffice::Find(path_)->File("alice", vim::kInbox, {hello});

    CVimHostApp app;
    ASSERT_EQ(status::kOk, app.Driver().Initialize());
    // The host is logged on before the wizard runs and stays logged on through both trials.
    ASSERT_EQ(status::kOk, app.Driver().Logon(1, kTrialUser));
    // A trial that fails (wrong password) as well as one that succeeds.
    for (const char* password : {"wrong", "secret"}) {
        std::vector<std::string> answers = UpToTrial(password);
        // The failed trial shows a box, which this OK dismisses before the gateway page.
        if (std::string(password) == "wrong") answers.insert(answers.end(), {"--answer", "OK"});  // 4308
        for (const char* a : {"--answer", "Next >", "--answer", "Finish"}) answers.push_back(a);
        TrialRun r = RunWorker(app, answers);
        // A failed trial only tells and goes on, so both runs finish.
        EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
        // After each run the host's driver is still initialised, with a nonzero inbox.
        EXPECT_TRUE(app.Driver().Initialised());
        EXPECT_NE(0u, app.Driver().Inbox());
    }
    MailMsg** messages = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(status::kOk, app.Driver().GetAllMsgs(&messages, &count, true));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("Hello", messages[0]->subject);
    // The array GetAllMsgs filled is handed back with its count.
    EXPECT_EQ(status::kOk, FreeMailMsg(messages, count));
    EXPECT_EQ(status::kOk, app.Driver().Logoff());
    EXPECT_EQ(status::kOk, app.Driver().Uninitialize());
    // After Logoff and Uninitialize, every start, the host's and the trials', is ended and no
    // handle is open.
    EXPECT_EQ(vim::StartCount(), vim::EndCount());
    EXPECT_EQ(0, vim::OpenHandleCount());
}

}  // namespace
}  // namespace orvo::mail
