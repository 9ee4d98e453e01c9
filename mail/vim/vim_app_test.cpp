/*
 * Tests Vimhand's application object. The summary goes from "Not Configured" to the four formatted
 * lines once a mail system and user name are held, and back again when the user name is emptied.
 * Each listed error status shows its own text in an error box captioned "Mail Setup", while
 * unlisted statuses get the general text and kOk shows no box. InitInstance sets the help file
 * that the Help command then opens.
 */
#include "mail/vim/vim_app.h"

#include <gtest/gtest.h>

#include "mail/framework/host_app_test_support.h"
#include "platform/base/root/root.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

constexpr std::uint32_t kUser = userstore::kDefaultUserId;

std::string Summary(CVimHostApp& app) { return ConfigSummary(app, kUser); }

TEST(VimHostApp, SummaryNeedsTheMailSystemAndTheUserName) {
    (void)install::Ensure();
    CVimHostApp app;
    EXPECT_EQ("Not Configured", Summary(app));
    CVimSettings s;
    s.SetMailSystem("Ambrel Tessivo 6.0 or higher");
    s.SetUserAccount("jo");
    // The gateway is left unset, so the expected text ends at the tab after "Internet Gateway:".
    s.SetPostOfficePath("P:\\po");
    app.HoldSettings(kUser, s);
    EXPECT_EQ(
        "Mail System:\t\tAmbrel Tessivo 6.0 or higher\nUser Name:\t\tjo\nPost Office Path:\tP:\\po\n"
        "Internet Gateway:\t",
        Summary(app));
    s.SetUserAccount("");
    app.HoldSettings(kUser, s);
    EXPECT_EQ("Not Configured", Summary(app));
}

TEST(VimHostApp, ErrorBoxTableAndHelp) {
    (void)install::Ensure();
    CVimHostApp app;
    const struct {
        PlugInStatus st;
        const char* text;
    } table[] = {
        {3,
         "An error occurred while trying to access the mail server.  Please verify you are connected to your mail "
         "system, then try this operation again."},
        {5, "There is not enough memory to complete this operation."},
        {100,
         "An error occurred while trying to initialize the Tessivo libraries.  Please verify that Tessivo is "
         "correctly setup and that you can send and receive mail."},
        {200,
         "Mail was unable to logon to the mail application.  Please verify that the mail application is "
         "installed and setup correctly."},
        {4, "Mail encountered an error."},
        {211, "Mail encountered an error."},
    };
    // The scripted answerer records every box shown while it lives; the loop checks only the
    // newest.
    ui::ScriptedAnswerer answers;
    for (const auto& c : table) {
        // ShowErrorBox is called inside Frame here, as a worker would call it.
        ASSERT_EQ(status::kOk, app.Frame([&] {
            app.ShowErrorBox(c.st);
            return status::kOk;
        }));
        ASSERT_FALSE(answers.boxes.empty());
        EXPECT_EQ(c.text, answers.boxes.back().text) << c.st;
        EXPECT_EQ("Mail Setup", answers.boxes.back().caption);
        EXPECT_EQ(ui::Icon::Error, answers.boxes.back().icon);
    }
    const std::size_t shown = answers.boxes.size();
    // Called with kOk, it must add no box.
    app.ShowErrorBox(status::kOk);
    EXPECT_EQ(shown, answers.boxes.size());

    uistate::ClearHelpRequests();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ("Postar20.hlp", app.state()->helpFile);
    EXPECT_TRUE(app.OnCmdMsg(mfc::ID_HELP, mfc::CN_COMMAND, nullptr, nullptr));
    ASSERT_EQ(1u, uistate::HelpRequests().size());
    // rfind(..., 0) == 0 checks that the request starts with the help file and command 3; the rest
    // of the request text is not checked.
    EXPECT_EQ(0u, uistate::HelpRequests()[0].rfind("Postar20.hlp command=3 ", 0)) << uistate::HelpRequests()[0];
}

}  // namespace
}  // namespace orvo::mail
