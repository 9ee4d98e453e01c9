/*
 * Tests the verifier's match rules case by case, then one injected fault, and checks that the log
 * holds only call names and never the texts.
 */
#include "platform/standins/pwcheck/pwcheck.h"

#include <gtest/gtest.h>

namespace orvo::pwcheck {
namespace {

TEST(PasswordVerifier, MatchesEqualTextsOnlyAndLogsWithoutTexts) {
    // Clearing first keeps calls from earlier tests out of the log compared at the end.
    ClearCallLogForTesting();
    struct Case {
        std::string stored, typed;
        bool match;
    } cases[] = {
        {"secret", "secret", true},
        {"secret", "Secret", false},
        {"secret", "secre", false},
        {"secret", "secrets", false},
        {"", "", false},
        {"", "secret", false},
        // Bytes past a zero still count: the stored text is compared whole.
        {std::string("se\0ret", 6), "se", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PwdVerify(c.stored, c.typed), c.match) << c.stored << " / " << c.typed;
    FailNextCallForTesting();
    EXPECT_FALSE(PwdVerify("secret", "secret"));
    EXPECT_TRUE(PwdVerify("secret", "secret")) << "the fault hit one call only";
    // Each of the seven cases logs one "PwdVerify" line, and so do the two fault-check calls, so
    // the log holds nine lines.
    EXPECT_EQ(CallLogForTesting(), std::vector<std::string>(std::size(cases) + 2, "PwdVerify"));
}

}  // namespace
}  // namespace orvo::pwcheck
