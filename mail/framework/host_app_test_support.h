// For tests of the plug-ins' applications: the configuration summary an
// application gives a user, read through its frame.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mail/framework/host_app.h"

namespace orvo::mail {

inline std::string ConfigSummary(CMailHostApp& app, std::uint32_t userId) {
    char buf[1024];
    std::int32_t size = sizeof buf;
    EXPECT_EQ(status::kOk, app.Frame([&] { return app.GetHostConfigInfo(userId, buf, &size); }));
    return buf;
}

}  // namespace orvo::mail
