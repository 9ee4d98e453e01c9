// Vimhand's set-up wizard walked page by page through the action driver, as
// mailhost's setup walks it: the pages with the library's defaults given,
// then the worker, the trial logon's outcomes and a host that stays logged
// on, over the VIM library stand-in.
#include "mail/vim/vim_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/vim/defaults.h"
#include "platform/standins/vim/library.h"
#include "platform/standins/vim/post_office.h"

namespace orvo::mail {
namespace {

// The user id that every run, HoldSettings, Save and Load in these tests pass, so what one step
// stores for it, the next reads back.
constexpr std::uint32_t kVimUser = userstore::kDefaultUserId;
// The host the wizard runs for unless a test names another; settings held or stored under this
// mail system are the ones its pages prefill from.
constexpr const char* kTessivo = "Ambrel Tessivo 6.0 or higher";

// One run's results: the frame's status, the outcome the wizard writes through its pointer, and
// the action driver's log. Both numbers start at -1, so a run that fails before the wizard decides
// keeps outcome at -1, as the failure tests check.
struct VimWizardRun {
    PlugInStatus status = -1;
    std::int32_t outcome = -1;
    std::string log;
};

// Runs the pages (the defaults given) or, with `worker`, the whole worker,
// answered by `answers`.
VimWizardRun RunVimWizard(CVimHostApp& app, const std::vector<std::string>& answers, bool chained,
                          const std::string& host = kTessivo, bool worker = false,
                          const VimDefaults& defaults = {"C:\\PostOffice", "defuser"}) {
    VimWizardRun r;
    std::ostringstream out, log;
    ui::Application uiApp;
    // The driver lives only for this run, so answers and log never carry over between runs.
    ui::ActionDriver driver(out, log);
    // A parse error only fails an expectation; the run still goes on.
    EXPECT_TRUE(driver.parse(answers)) << driver.error();
    // The worker reads its own defaults from the library. The pages take `defaults`, which when
    // left out prefill the name "defuser" and the path "C:\PostOffice", as the empty-name test
    // checks.
    r.status = app.Frame([&] {
        return worker ? DisplayVimWizard(app, 0, kVimUser, host, chained, &r.outcome)
                      : RunVimWizardPages(app, 0, kVimUser, host, chained, defaults, &r.outcome);
    });
    // Read after Frame returns, so it holds every page, box and dialog of the run.
    r.log = log.str();
    return r;
}

// The settings the app holds for the user; the tests compare them before any commit to see what
// Finish, Back or Cancel left.
const CVimSettings& Held(CVimHostApp& app) { return static_cast<const CVimSettings&>(app.Settings()); }

// A full settings value for HoldSettings or Save; some tests pass an empty password.
CVimSettings VimSettingsOf(const char* system, const char* user, const char* password, const char* path,
                           const char* gateway) {
    CVimSettings s;
    s.SetMailSystem(system);
    s.SetUserAccount(user);
    s.SetPassword(password);
    s.SetPostOfficePath(path);
    s.SetGateway(gateway);
    return s;
}

// A plain substring search; order and repeats are not checked.
bool Has(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }

// The box line the driver logs.
std::string BoxLine(const std::string& caption, const char* icon, const std::string& text) {
    // Mirrors the driver's line: BoxLine("Mail Setup", "error", "X") gives MessageBox "Mail Setup"
    // (error): "X", and tests append " -> OK" or another button to match the answer the box got.
    return "MessageBox \"" + caption + "\" (" + icon + "): \"" + text + "\"";
}

// The box a failed trial logon shows when the library is missing; the empty-name test expects it
// after the post-office page.
const std::string kNoTrialLibrary = BoxLine(
    "Mail Setup", "error",
    "You did not correctly enter your user name.  Without the correct user name, Mail will be unable to log onto your "
    "e-mail application to synchronize your e-mail.  Contact your system administrator if you do not know your user "
    "name or need further assistance.");

// The pages alone: the library looks missing, so a trial logon fails (200).
class VimWizard : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        // With the library marked missing, every trial logon fails and the whole worker stops, so
        // no test in this fixture opens a session.
        loader::SetMissingForTesting(vim::kLibraryName);
    }
    // Clearing the mark lets the library fixture below find the library again.
    void TearDown() override { loader::ClearMissingForTesting(); }
};

TEST_F(VimWizard, BackOnTheFirstPageGivesTwoAndLeavesTheHeldSettings) {
    CVimHostApp app;
    // Name and path differ from every default, so a change to either would show.
    const CVimSettings kept = VimSettingsOf(kTessivo, "jo", "pw", "\\\\srv\\po", "Internet");
    app.HoldSettings(kVimUser, kept);
    // The name is changed before Back, and the checks below show Back writes neither it nor any
    // other field into the held settings.
    VimWizardRun r = RunVimWizard(app, {"--fill", "2102=someone else", "--answer", "< Back"}, false);
    EXPECT_EQ(status::kOk, r.status);
    EXPECT_EQ(kWizardBack, r.outcome) << r.log;
    EXPECT_EQ("jo", Held(app).GetUserAccount());
    EXPECT_EQ("\\\\srv\\po", Held(app).GetPostOfficePath());
    // The held settings prefilled the first page.
    EXPECT_TRUE(Has(r.log, "Edit 2102 text=\"jo\"")) << r.log;
}

TEST_F(VimWizard, EmptyNameAndPathAreRefusedThenAnEmptyGatewayFinishesAndCommits) {
    CVimHostApp app;
    // Each refusal is taken in turn: Next with an empty name draws a warning answered OK, then
    // name and password are filled; an empty path draws a second warning; "/srv/PO" passes but the
    // trial fails and its box is dismissed; the gateway page is passed empty and Finish ends.
    VimWizardRun r =
        RunVimWizard(app, {"--fill",   "2102=",        "--answer", "Next >",      "--answer", "OK",  // no name
                           "--fill",   "2102=alice",   "--fill",   "2103=secret", "--answer", "Next >",
                           "--fill",   "2100=",        "--answer", "Next >",      "--answer", "OK",  // no path
                           "--fill",   "2100=/srv/PO", "--answer", "Next >",      "--answer", "OK",  // trial: 200
                           "--answer", "Next >",       "--answer", "Finish"},
                     false);
    EXPECT_EQ(status::kOk, r.status);
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    // The library's defaults filled the pages; the path as the library
    // gave it (a file system that keeps case knows no other name).
    EXPECT_TRUE(Has(r.log, "Edit 2102 text=\"defuser\"")) << r.log;
    EXPECT_TRUE(Has(r.log, "Edit 2100 text=\"C:\\\\PostOffice\"")) << r.log;
    EXPECT_TRUE(
        Has(r.log, BoxLine("User identity", "warning", "You must enter a user name before continuing.") + " -> OK"))
        << r.log;
    // After the warning the empty name edit has focus, so the next fill lands in it.
    EXPECT_TRUE(Has(r.log, "Edit 2102 text=\"\" focused")) << r.log;
    EXPECT_TRUE(Has(r.log, BoxLine("Tessivo Post Office", "warning",
                                   "You did not correctly enter your Post Office.  Without the correct Post Office, "
                                   "Mail will be unable to log onto your e-mail application.  Contact your system "
                                   "administrator if you do not know your Post Office or need further assistance.") +
                               " -> OK"))
        << r.log;
    // The post-office edit likewise has focus after its own warning.
    EXPECT_TRUE(Has(r.log, "Edit 2100 text=\"\" focused")) << r.log;
    // Without a library the trial logon fails (200): told, and the wizard
    // goes on.
    EXPECT_TRUE(Has(r.log, kNoTrialLibrary)) << r.log;
    // The summary shows what was typed, not the defaults.
    EXPECT_TRUE(Has(r.log, "Label 2108 \"alice\"")) << r.log;
    EXPECT_TRUE(Has(r.log, "Label 2106 \"/srv/PO\"")) << r.log;
    EXPECT_EQ("alice", Held(app).GetUserAccount());
    EXPECT_EQ("secret", Held(app).GetPassword());
    // The gateway page was passed with no text, and the empty gateway is kept rather than refused.
    EXPECT_EQ("", Held(app).GetGateway());

    // Committing runs in a frame like an export; called with 1 here it returns kCommitted, and the
    // store then holds every field Finish left.
    EXPECT_EQ(status::kCommitted, app.Frame([&] { return app.SetHostConfigInfo(kVimUser, 1); }));
    CVimSettings stored;
    // Loading back shows that each field, the empty gateway included, reached the store unchanged.
    ASSERT_TRUE(stored.Load(kVimUser, ""));
    EXPECT_EQ(kTessivo, stored.GetMailSystem());
    EXPECT_EQ("alice", stored.GetUserAccount());
    EXPECT_EQ("secret", stored.GetPassword());
    EXPECT_EQ("/srv/PO", stored.GetPostOfficePath());
    EXPECT_EQ("", stored.GetGateway());
}

TEST_F(VimWizard, AnotherMailSystemPrefillsFromItsStoredSettingsOrTheDefaults) {
    CVimHostApp app;
    // The held settings name Tessivo, but the run below is for "Other Mail".
    app.HoldSettings(kVimUser, VimSettingsOf(kTessivo, "held", "", "p:\\held", "Held"));
    CVimSettings other = VimSettingsOf("Other Mail", "stored", "pw", "q:\\stored", "Gate");
    (void)other.Save(kVimUser);
    // Next past the user page; Next runs the trial, whose failure box gets OK; Next past the
    // gateway; then Cancel on the summary.
    VimWizardRun r = RunVimWizard(
        app, {"--answer", "Next >", "--answer", "Next >", "--answer", "OK", "--answer", "Next >", "--answer", "Cancel"},
        false, "Other Mail");
    EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
    EXPECT_TRUE(Has(r.log, "Edit 2102 text=\"stored\"")) << r.log;
    // The two-character stored password shows as two asterisks.
    EXPECT_TRUE(Has(r.log, "Edit 2103 text=\"**\"")) << r.log;
    EXPECT_TRUE(Has(r.log, "Edit 2100 text=\"q:\\\\stored\"")) << r.log;
    EXPECT_TRUE(Has(r.log, "Edit 2104 text=\"Gate\"")) << r.log;
    // Cancelled: the held settings stay.
    EXPECT_EQ("held", Held(app).GetUserAccount());

    // No settings are held or stored for "Third Mail", so its pages fall back to the defaults
    // RunVimWizard passes.
    r = RunVimWizard(app, {"--answer", "Next >", "--answer", "Cancel"}, false, "Third Mail");
    EXPECT_TRUE(Has(r.log, "Edit 2102 text=\"defuser\"")) << r.log;
    EXPECT_TRUE(Has(r.log, "Edit 2100 text=\"C:\\\\PostOffice\"")) << r.log;
}

TEST_F(VimWizard, ChainedCancelAsksAndTheSummaryReadsNextWithBack) {
    CVimHostApp app;
    app.HoldSettings(kVimUser, VimSettingsOf(kTessivo, "jo", "", "p:\\po", "Internet"));
    const std::string question = BoxLine(
        "Mail Setup", "information",
        "If you cancel now, you can return to Mail Setup at any time by choosing the Mail Setup icon in the Orvo "
        "Desktop program group.  Click Start on your Windows desktop, choose Programs, Orvo Desktop program group, and "
        "Mail Setup.\\n\\n  Are you sure that you want to cancel Mail Setup?");
    // The first Cancel is refused with No and the walk goes on: the user page, the post-office
    // page whose trial box gets OK, the gateway page, then Cancel on the summary, confirmed with
    // Yes.
    VimWizardRun r = RunVimWizard(app,
                                  {"--answer", "Cancel", "--answer", "No", "--answer", "Next >", "--answer", "Next >",
                                   "--answer", "OK", "--answer", "Next >", "--answer", "Cancel", "--answer", "Yes"},
                                  true);
    EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
    EXPECT_TRUE(Has(r.log, question + " -> No")) << r.log;
    EXPECT_TRUE(Has(r.log, question + " -> Yes")) << r.log;
    // A chained run's summary offers Next rather than Finish, still offers Cancel, and shows label
    // 204's note on how to return.
    const std::string chainedSummary =
        "  |   Form CCongratsPage \"\"\n"
        "  |     Label -1 \"Congratulations!  Your Mail is now set up and ready for use with the following "
        "configuration:\"\n"
        "  |     Label -1 \"Mail System:\"\n"
        "  |     Label 2105 \"Ambrel Tessivo 6.0 or higher\"\n"
        "  |     Label -1 \"User Name:\"\n"
        "  |     Label 2108 \"jo\"\n"
        "  |     Label -1 \"Post Office:\"\n"
        "  |     Label 2106 \"p:\\\\po\"\n"
        "  |     Label -1 \"Internet Gateway:\"\n"
        "  |     Label 2107 \"Internet\"\n"
        "  |     Label 204 \"You can return to Mail Setup at any time by choosing the Mail Setup Icon in the Orvo "
        "Desktop program group.  Click Start on your Windows desktop, choose Programs, Orvo Desktop Program Group, "
        "and Mail Setup.\"\n"
        "  |   Button 12323 \"< &Back\"\n"
        "  |   Button 12325 \"&Next >\"\n"
        "  |   Button 2 \"Cancel\"\n";
    EXPECT_TRUE(Has(r.log, chainedSummary)) << r.log;

    // Not chained: Finish, and the note is hidden.
    r = RunVimWizard(
        app, {"--answer", "Next >", "--answer", "Next >", "--answer", "OK", "--answer", "Next >", "--answer", "Cancel"},
        false);
    // The gateway label is followed straight by the buttons, so no note label sits between them,
    // and the second button reads Finish.
    EXPECT_TRUE(Has(r.log,
                    "  |     Label 2107 \"Internet\"\n"
                    "  |   Button 12323 \"< &Back\"\n"
                    "  |   Button 12325 \"Finish\"\n"))
        << r.log;
    // An unchained Cancel ends the run at once without asking.
    EXPECT_FALSE(Has(r.log, "MessageBox \"Mail Setup\" (information)")) << r.log;
}

TEST_F(VimWizard, BrowsePutsTheChosenFolderWithItsCaseAndLeavesTheCurrentFolder) {
    CVimHostApp app;
    // Kept to check that the folder dialog leaves the process's working directory as it found it.
    const std::filesystem::path before = std::filesystem::current_path();
    // A name of capitals of its own: the scratch folder's random name may
    // hold none.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "Shared" / "PostOffice";
    // Created so the folder exists on disk before it is picked.
    std::filesystem::create_directories(folder);
    // With no capitals in the path, the case check below would pass even if case were lost.
    ASSERT_NE(text::Lower(folder.string()), folder.string());
    // Next reaches the post-office page. The typed text is replaced by the folder picked in the
    // first Browse; the second Browse has no folder queued, and the log shows it cancelled. Cancel
    // ends the run.
    VimWizardRun r = RunVimWizard(app,
                                  {"--answer", "Next >", "--fill", "2100=/Some/Where", "--answer", "Browse...",
                                   "--pick-folder", folder.string(), "--answer", "Browse...", "--answer", "Cancel"},
                                  false);
    EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
    EXPECT_TRUE(Has(r.log, "FolderDialog \"\" -> \"" + folder.string() + "\"")) << r.log;
    // The edit holds the picked path exactly, capitals kept.
    EXPECT_TRUE(Has(r.log, "Edit 2100 text=\"" + folder.string() + "\"")) << r.log;
    // The second Browse was cancelled: the text stays.
    EXPECT_TRUE(Has(r.log, "FolderDialog \"\" -> cancelled")) << r.log;
    EXPECT_EQ(before, std::filesystem::current_path());
}

TEST_F(VimWizard, WithoutTheLibraryTheWorkerGivesThreeWithoutABox) {
    CVimHostApp app;
    // The whole worker runs with the library marked missing.
    VimWizardRun r = RunVimWizard(app, {}, false, kTessivo, true);
    EXPECT_EQ(status::kMailSystemFailed, r.status);
    EXPECT_EQ(-1, r.outcome);
    EXPECT_FALSE(Has(r.log, "MessageBox")) << r.log;
    // The failed start leaves the app's initialised flag false.
    EXPECT_FALSE(app.initialised);
}

class VimWizardLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        // Reset comes before the office is made, so the start, end and handle counts cover only
        // this test's calls.
        vim::ResetForTesting();
        path_ = text::JoinPath(root::Path(), "Offices", "Main");
        vim::PostOffice po = vim::PostOffice::Create(path_, "Internet");
        po.AddUser("alice", "Alice Able", "secret");
        // The worker reads these defaults to prefill the user and post-office pages.
        vim::WriteSessionDefaults({path_, "alice"});
    }
    // Resetting again keeps one test's armed fault and counts out of the next.
    void TearDown() override { vim::ResetForTesting(); }

    // The answers that walk the wizard with the library's defaults and
    // `password`, up to the trial logon.
    std::vector<std::string> UpToTrial(const std::string& password) const {
        // Only the password is typed. The first Next leaves the user page; the second leaves the
        // post-office page, where the trial logon runs.
        return {"--fill", "2103=" + password, "--answer", "Next >", "--answer", "Next >"};
    }
    std::string path_;
};

TEST_F(VimWizardLibrary, TheDefaultsComeFromTheLibraryAndASuccessfulTrialLeavesItBalanced) {
    CVimHostApp app;
    std::vector<std::string> answers = UpToTrial("secret");
    // Adds the gateway (edit 2104) and the summary's Finish.
    for (const char* a : {"--fill", "2104=Internet", "--answer", "Next >", "--answer", "Finish"}) answers.push_back(a);
    VimWizardRun r = RunVimWizard(app, answers, false, kTessivo, true);
    EXPECT_EQ(status::kOk, r.status) << r.log;
    EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
    EXPECT_TRUE(Has(r.log, "Edit 2102 text=\"alice\"")) << r.log;
    // The post-office edit shows path_ exactly as the defaults gave it.
    EXPECT_TRUE(Has(r.log, "Edit 2100 text=\"" + path_ + "\"")) << r.log;
    EXPECT_FALSE(Has(r.log, "MessageBox")) << r.log;
    // Two starts (the defaults, the trial), each ended; nothing left open;
    // the host's flag untouched.
    EXPECT_EQ(2, vim::StartCountForTesting());
    EXPECT_EQ(2, vim::EndCountForTesting());
    EXPECT_EQ(0, vim::OpenHandleCountForTesting());
    EXPECT_FALSE(app.initialised);
    const auto& held = static_cast<const CVimSettings&>(app.Settings());
    EXPECT_EQ("alice", held.GetUserAccount());
    // The path with its case: the folder a person or another program finds.
    EXPECT_EQ(path_, held.GetPostOfficePath());
    EXPECT_EQ("Internet", held.GetGateway());
    EXPECT_TRUE(vim::PostOffice::Find(held.GetPostOfficePath()).has_value());
}

TEST_F(VimWizardLibrary, TrialLogonFailuresAreToldAndOnlyCancelInTheFailureDialogGoesBack) {
    const std::string userWrong = "\"You did not correctly enter your user name.";
    const std::string passwordWrong = "\"You did not correctly enter your password.";
    struct Case {
        vim::VimStatus fault;      // of ordinal 4
        std::string box;           // what is told
        const char* dialogAnswer;  // dialog 203's button, or nullptr
        const char* nextPage;      // the page the sheet shows next
    } cases[] = {
        {1, "MessageBox \"Mail Setup\" (error): " + userWrong, nullptr, "Form CGatewayPage"},
        {11, "MessageBox \"Mail Setup\" (error): " + passwordWrong, nullptr, "Form CGatewayPage"},
        {22, "Dialog CLogonFailedDlg \"Mail Setup\"", "Save", "Form CGatewayPage"},
        {22, "Dialog CLogonFailedDlg \"Mail Setup\"", "Cancel", "Form CUserPage"},
    };
    for (const Case& c : cases) {
        vim::ResetForTesting();
        // Arms the case's fault status on the open-session call.
        vim::FailCallForTesting(vim::vimord::kOpenSession, 1, c.fault);
        CVimHostApp app;
        std::vector<std::string> answers = UpToTrial("secret");
        answers.push_back("--answer");
        // In the box cases OK dismisses the box; in the dialog cases the button under test is
        // pressed. The closing Cancel ends on whichever page followed, so every outcome is
        // cancelled.
        answers.push_back(c.dialogAnswer ? c.dialogAnswer : "OK");
        answers.push_back("--answer");
        answers.push_back("Cancel");
        VimWizardRun r = RunVimWizard(app, answers, false, kTessivo, true);
        EXPECT_EQ(kWizardCancelled, r.outcome) << r.log;
        const auto told = r.log.find(c.box);
        ASSERT_NE(std::string::npos, told) << c.fault << "\n" << r.log;
        // The page shown after the trial (the last one before Cancel).
        const auto next = r.log.find("|   Form ", told);
        ASSERT_NE(std::string::npos, next) << r.log;
        // Skipping "|   " starts the compare at "Form"; in the first case it compares the 17
        // characters of "Form CGatewayPage".
        EXPECT_EQ(0u, r.log.compare(next + 4, std::string(c.nextPage).size(), c.nextPage)) << c.fault << "\n" << r.log;
        // The failed logon ended the trial's own start.
        EXPECT_EQ(vim::StartCountForTesting(), vim::EndCountForTesting()) << c.fault;
        EXPECT_EQ(0, vim::OpenHandleCountForTesting()) << c.fault;
    }
}

TEST_F(VimWizardLibrary, WithoutDefaultsOrAStartTheWorkerGivesThreeWithoutABox) {
    for (std::uint16_t ordinal : {vim::vimord::kInitialize, vim::vimord::kDefaultSessionInfo}) {
        vim::ResetForTesting();
        vim::FailCallForTesting(ordinal, 1, 1);
        CVimHostApp app;
        // No answers are queued, because the worker stops before any page opens.
        VimWizardRun r = RunVimWizard(app, {}, false, kTessivo, true);
        EXPECT_EQ(status::kMailSystemFailed, r.status) << ordinal;
        EXPECT_EQ(-1, r.outcome);
        EXPECT_FALSE(Has(r.log, "MessageBox")) << r.log;
        // The defaults failure also leaves every start ended.
        EXPECT_EQ(vim::StartCountForTesting(), vim::EndCountForTesting()) << ordinal;
    }
}

TEST_F(VimWizardLibrary, AHostLoggedOnAcrossTheWizardStillReadsItsInbox) {
    // Saved for the user so the host's Logon below reaches alice's post office.
    CVimSettings stored;
    stored.SetMailSystem(kTessivo);
    stored.SetUserAccount("alice");
    stored.SetPassword("secret");
    stored.SetPostOfficePath(path_);
    (void)stored.Save(kVimUser);
    vim::store::Message hello;
    hello.subject = "Hello";
    hello.sender = {"bob", "Bob"};
    // One filed message gives the final read a known count and subject.
    vim::PostOffice::Find(path_)->File("alice", vim::kInbox, {hello});

    CVimHostApp app;
    ASSERT_EQ(status::kOk, app.Driver().Initialize());
    // The host logs on before the wizard and stays logged on through both trials.
    ASSERT_EQ(status::kOk, app.Driver().Logon(1, kVimUser));
    // A trial that fails (wrong password) as well as one that succeeds.
    for (const char* password : {"wrong", "secret"}) {
        std::vector<std::string> answers = UpToTrial(password);
        // The failed trial's box is dismissed before the gateway page.
        if (std::string(password) == "wrong") answers.insert(answers.end(), {"--answer", "OK"});  // 4308
        for (const char* a : {"--answer", "Next >", "--answer", "Finish"}) answers.push_back(a);
        VimWizardRun r = RunVimWizard(app, answers, false, kTessivo, true);
        // A failed trial only tells and goes on, so both runs finish.
        EXPECT_EQ(kWizardFinished, r.outcome) << r.log;
        // After each run the host's driver is still initialised, with a nonzero inbox.
        EXPECT_TRUE(app.Driver().Initialised());
        EXPECT_NE(0u, app.Driver().Inbox());
    }
    // The defaults came through the host's started library; only the two
    // trials started it again, each ending its own start.
    EXPECT_EQ(3, vim::StartCountForTesting());
    EXPECT_EQ(2, vim::EndCountForTesting());
    MailMsg** messages = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(status::kOk, app.Driver().GetAllMsgs(&messages, &count, true));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("Hello", messages[0]->subject);
    // The array GetAllMsgs filled is handed back with its count.
    EXPECT_EQ(status::kOk, FreeMailMsg(messages, count));
    EXPECT_EQ(status::kOk, app.Driver().Logoff());
    EXPECT_EQ(status::kOk, app.Driver().Uninitialize());
    // Once the host logs off and uninitialises, its own start is ended too and no handle is open.
    EXPECT_EQ(vim::StartCountForTesting(), vim::EndCountForTesting());
    EXPECT_EQ(0, vim::OpenHandleCountForTesting());
}

}  // namespace
}  // namespace orvo::mail
