#include "mail/mapi/mapi_app.h"

#include <gtest/gtest.h>

#include "mail/framework/host_app_test_util.h"
#include "platform/root/root.h"
#include "platform/suite/install/install.h"
#include "platform/suite/userstore/userstore.h"

namespace orvo::mail {
namespace {

TEST(MapiHostApp, SummaryNeedsTheMailSystemAndTheProfile) {
    (void)install::Ensure();
    CMapiHostApp app;
    auto summary = [&] { return ConfigSummary(app, userstore::kDefaultUserId); };
    EXPECT_EQ("Not Configured", summary());
    CMapiSettings s;
    s.SetMailSystem("Mail A");
    app.HoldSettings(userstore::kDefaultUserId, s);
    EXPECT_EQ("Not Configured", summary());
    s.SetProfile("P1");
    app.HoldSettings(userstore::kDefaultUserId, s);
    EXPECT_EQ("Mail System:\t\tMail A\nMAPI Profile:\t\tP1", summary());
}

}  // namespace
}  // namespace orvo::mail
