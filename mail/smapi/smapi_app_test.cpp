/*
 * Checks that Smapihand's summary depends on the mail system alone: "Not Configured" with nothing
 * held, then the mail system's name once settings naming only it are held for the default user.
 */
#include "mail/smapi/smapi_app.h"

#include <gtest/gtest.h>

#include "mail/framework/host_app_test_support.h"
#include "platform/base/root/root.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

TEST(SmapiHostApp, SummaryNeedsTheMailSystemOnly) {
    (void)install::Ensure();
    CSmapiHostApp app;
    auto summary = [&] { return ConfigSummary(app, userstore::kDefaultUserId); };
    EXPECT_EQ("Not Configured", summary());
    CSmapiSettings s;
    s.SetMailSystem("Mail B");
    app.HoldSettings(userstore::kDefaultUserId, s);
    EXPECT_EQ("Mail System:\tMail B", summary());
}

}  // namespace
}  // namespace orvo::mail
