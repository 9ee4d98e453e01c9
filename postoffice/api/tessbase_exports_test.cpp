/*
 * Drives the engine only through its loaded exports: the version answers with no session open, and
 * a post office created through a service session accepts a login on a plain session.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/api/tessbase_host.h"

namespace {

TEST(TessbaseExportsTest, VersionAnswersWithoutASession) { EXPECT_EQ(TB(MeVersion)(), 198); }

TEST(TessbaseExportsTest, APostOfficeMadeThroughTheExportsTakesALogin) {
    orvo::testing::ScratchDir dir("po");
    const std::string folder = dir.str();
    MeHandle creator = TB(MeOpenServiceSession)(folder.c_str(), "test", 1, 0);
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(TB(MeCreatePO)(creator, "Eastside", "secret", 0), 0);
    EXPECT_EQ(TB(MeCloseSession)(creator), 0);

    MeHandle session = TB(MeOpenSession)(folder.c_str());
    ASSERT_NE(session, nullptr);
    // A wrong password is refused with -6 before the right one logs in.
    EXPECT_EQ(TB(MeLoginSession)(session, "Eastside", "wrong"), -6);
    EXPECT_EQ(TB(MeLoginSession)(session, "Eastside", "secret"), 0);
    EXPECT_EQ(TB(MeLogoutSession)(session), 0);
    EXPECT_EQ(TB(MeCloseSession)(session), 0);
    // Closed: the handle is refused, not used.
    EXPECT_EQ(TB(MeLoginSession)(session, "Eastside", "secret"), -1);
}

}  // namespace
