#include <gtest/gtest.h>

#include "postoffice/api/tessbase_host.h"

namespace {

TEST(TessbaseExportsTest, VersionAnswersWithoutASession) { EXPECT_EQ(TB(MeVersion)(), 198); }

}  // namespace
