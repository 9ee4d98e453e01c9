#include "mail/smapi/smapi_app.h"

#include <gtest/gtest.h>

#include "platform/root/root.h"
#include "platform/suite/userstore/userstore.h"

namespace orvo::mail {
namespace {

TEST(SmapiHostApp, SummaryNeedsTheMailSystemOnly) {
    (void)root::Ensure();
    CSmapiHostApp app;
    auto summary = [&] {
        char buf[512];
        std::int32_t size = sizeof buf;
        EXPECT_EQ(status::kOk, app.Frame([&] { return app.GetHostConfigInfo(userstore::kDefaultUserId, buf, &size); }));
        return std::string(buf);
    };
    EXPECT_EQ("Not Configured", summary());
    CSmapiSettings s;
    s.SetMailSystem("Mail B");
    app.HoldSettings(userstore::kDefaultUserId, s);
    EXPECT_EQ("Mail System:\tMail B", summary());
}

}  // namespace
}  // namespace orvo::mail
