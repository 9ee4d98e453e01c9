/*
 * Checks exact, case-sensitive matching and that an empty stored text fails. Also checks that an
 * injected failure rejects equal texts while every call is still logged.
 */
#include "platform/suite/pwcheck/pwcheck.h"

#include <gtest/gtest.h>

namespace orvo::pwcheck {
namespace {

TEST(PasswordVerifier, MatchesEqualTextsOnlyAndLogsWithoutTexts) {
    ClearCallLog();
    EXPECT_TRUE(PwdVerify("secret", "secret"));
    EXPECT_FALSE(PwdVerify("secret", "Secret"));
    EXPECT_FALSE(PwdVerify("", ""));
    FailNextCall();
    EXPECT_FALSE(PwdVerify("secret", "secret"));
    EXPECT_EQ(CallLog(), std::vector<std::string>(4, "PwdVerify"));
}

}  // namespace
}  // namespace orvo::pwcheck
