/*
 * Checks the plug-in's configuration summary and its error box texts through the framework's
 * public calls. Each test calls install::Ensure first and then builds its own CMapiHostApp. The
 * error box test runs ShowErrorBox inside app.Frame and reads what a ui::ScriptedAnswerer recorded
 * for each box.
 */
#include "mail/mapi/mapi_app.h"

#include <gtest/gtest.h>

#include "mail/framework/host_app_test_support.h"
#include "platform/base/root/root.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

TEST(MapiHostApp, SummaryNeedsTheMailSystemAndTheProfile) {
    (void)install::Ensure();
    CMapiHostApp app;
    // Re-evaluated after each HoldSettings, so each expectation sees the settings held most
    // recently.
    auto summary = [&] { return ConfigSummary(app, userstore::kDefaultUserId); };
    EXPECT_EQ("Not Configured", summary());
    CMapiSettings s;
    s.SetMailSystem("Mail A");
    app.HoldSettings(userstore::kDefaultUserId, s);
    // A mail system without a profile still counts as not configured.
    EXPECT_EQ("Not Configured", summary());
    s.SetProfile("P1");
    app.HoldSettings(userstore::kDefaultUserId, s);
    EXPECT_EQ("Mail System:\t\tMail A\nMAPI Profile:\t\tP1", summary());
}

TEST(MapiHostApp, ErrorBoxTable) {
    (void)install::Ensure();
    CMapiHostApp app;
    const struct {
        PlugInStatus st;
        const char* text;
    } table[] = {
        {3,
         "An error occurred while trying to access the mail server.  Please verify you are connected to your mail "
         "system, then try this operation again."},
        {4, "Mail encountered an error."},
        {5, "There is not enough memory to complete this operation."},
        {100,
         "An error occurred while trying to initialize MAPI.  Please verify that the mail system you chose is "
         "correctly setup and that you can send and receive mail."},
        {200,
         "Mail was unable to logon to the mail application.  Please verify that the mail application is "
         "installed and setup correctly."},
        {204,
         "Mail is unable to load the file MAPI32.dll.  Please verify that your mail application is installed "
         "and setup correctly."},
        {205,
         "You have chosen an e-mail system/package that is not installed on your computer.\nInstall your e-mail "
         "client and then set up Orvo mail."},
        // Any other status: the string of that number.
        {4300, "Not Configured"},
        {211, ""},
    };
    ui::ScriptedAnswerer answers;
    for (const auto& c : table) {
        // ShowErrorBox runs inside Frame, the plug-in's call frame, which returns the lambda's
        // status.
        ASSERT_EQ(status::kOk, app.Frame([&] {
            app.ShowErrorBox(c.st);
            return status::kOk;
        }));
        // Guards back() against an empty list when no box was shown.
        ASSERT_FALSE(answers.boxes.empty());
        // Status 4300 has no entry of its own, so the string numbered 4300 appears. No string is
        // numbered 211, so its text is empty.
        EXPECT_EQ(c.text, answers.boxes.back().text) << c.st;
        EXPECT_EQ("Mail Setup", answers.boxes.back().caption);
        EXPECT_EQ(ui::Icon::Error, answers.boxes.back().icon);
    }
}

}  // namespace
}  // namespace orvo::mail
