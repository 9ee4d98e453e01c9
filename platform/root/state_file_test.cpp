/*
 * Checks that EscapeText and UnescapeText round-trip all 256 byte values and that UnescapeText
 * refuses malformed input.
 */
#include "platform/root/state_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/testing/testing.h"

namespace orvo::root {
namespace {
namespace fs = std::filesystem;

TEST(StateFile, EscapeKeepsEveryByteAndLeavesNoSpaceOrLineBreak) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string escaped = EscapeText(all);
    EXPECT_EQ(escaped.find_first_of(" \r\n="), std::string::npos);
    std::string back;
    ASSERT_TRUE(UnescapeText(escaped, back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(EscapeText("caf\xE9 100%"), "caf\xE9%20100%25");

    // The inputs fail in different ways: a cut-off escape, a non-hex digit, or a raw space or '='.
    for (const char* bad : {"%", "%4", "%G0", "a b", "a=b", "x%2"}) EXPECT_FALSE(UnescapeText(bad, back)) << bad;
}

}  // namespace
}  // namespace orvo::root
