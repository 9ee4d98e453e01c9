/*
 * Runs one test through start, sync, an ignored shutdown, a real shutdown and an injected failure.
 * It then checks that the call log lists only the Zl calls, in order. The hooks SetSyncRunning and
 * IgnoreShutdowns never appear in the log. The first check expects no state file to say running
 * beforehand.
 */
#include "platform/suite/zlapi/zlapi.h"

#include <gtest/gtest.h>

namespace orvo::zlapi {
namespace {

TEST(Zumlink, StartStopAndSyncStateFollowTheCalls) {
    ClearCallLog();
    EXPECT_EQ(ZlCheckApiStatus(), -1);
    EXPECT_EQ(ZlSetAppStatus(1, 0), 0);
    EXPECT_EQ(ZlCheckApiStatus(), 0);
    SetSyncRunning(true);
    int st = -1;
    EXPECT_EQ(ZlGetSyncStatus(&st), 0);
    EXPECT_EQ(st, 1);
    IgnoreShutdowns(1);
    EXPECT_EQ(ZlSetAppStatus(0, 0), 0);
    EXPECT_TRUE(ManagerRunning());
    EXPECT_EQ(ZlSetAppStatus(0, 0), 0);
    EXPECT_FALSE(ManagerRunning());
    EXPECT_EQ(ZlGetSyncStatus(&st), 0);
    EXPECT_EQ(st, 0);
    // The failed call is still logged, as the last entry shows, and the state stays unchanged.
    FailNextCall(-3);
    EXPECT_EQ(ZlSetAppStatus(1, 0), -3);
    EXPECT_FALSE(ManagerRunning());
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"ZlCheckApiStatus", "ZlSetAppStatus 1 0", "ZlCheckApiStatus",
                                                    "ZlGetSyncStatus", "ZlSetAppStatus 0 0", "ZlSetAppStatus 0 0",
                                                    "ZlGetSyncStatus", "ZlSetAppStatus 1 0"}));
}

}  // namespace
}  // namespace orvo::zlapi
