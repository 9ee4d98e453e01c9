/*
 * Checks the state-file helpers through their results alone: both unescapes round-trip every byte
 * value, versioned files are read with and without a version line, and a folder gets one lock file
 * name.
 */
#include "platform/base/root/state_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"

namespace orvo::root {
namespace {
namespace fs = std::filesystem;

TEST(StateFile, EscapeKeepsEveryByteAndLeavesNoSpaceOrLineBreak) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string escaped = EscapeText(all);
    // Escaped text must hold no space, line break or '=', the bytes that split lines and fields.
    EXPECT_EQ(escaped.find_first_of(" \r\n="), std::string::npos);
    std::string back;
    ASSERT_TRUE(UnescapeText(escaped, back));
    EXPECT_EQ(back, all);
    // Space becomes %20 and '%' becomes %25, while byte 0xE9, at or above 0x80, stays as it is.
    EXPECT_EQ(EscapeText("caf\xE9 100%"), "caf\xE9%20100%25");

    // These fail on a cut or non-hex escape, a bare space, or a bare '=' that EscapeText would
    // have escaped.
    for (const char* bad : {"%", "%4", "%G0", "a b", "a=b", "x%2"}) EXPECT_FALSE(UnescapeText(bad, back)) << bad;
}

// Files whose writers left the format's delimiters bare still read; blanks,
// control bytes and broken escapes do not.
TEST(StateFile, LooseUnescapeTakesBareDelimitersOnly) {
    std::string back;
    // Bare '=', brackets and quotes are taken as they stand, %25 and %E9 still decode, and a bare
    // 0xE9 passes untouched.
    ASSERT_TRUE(UnescapeLooseText("a=b[c]\"d\"%25%E9\xE9", back));
    EXPECT_EQ(back, "a=b[c]\"d\"%\xE9\xE9");
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    ASSERT_TRUE(UnescapeLooseText(EscapeText(all), back));
    EXPECT_EQ(back, all);
    // Tab and DEL are control bytes, so the loose form refuses them too.
    for (const char* bad : {"%", "%4", "%G0", "a b", "a\tb", "a\x7F", "x%2"})
        EXPECT_FALSE(UnescapeLooseText(bad, back)) << bad;
}

TEST(StateFile, VersionLinesAndFilesWrittenBeforeThem) {
    EXPECT_EQ(VersionLine("ORVO-THING", 2), "ORVO-THING 2\n");
    struct Case {
        const char* data;
        bool ok;
        int version;
        std::vector<std::string> lines;
    };
    // With newest 2, version 3 fails; "ORVO-THINGS 1" lacks the "ORVO-THING " prefix and so is a
    // body line, and a trailing space spoils a version line.
    const Case cases[] = {
        {"", true, 1, {}},
        {"ORVO-THING 1\n", true, 1, {}},
        {"ORVO-THING 2\nrunning 1\n", true, 2, {"running 1"}},
        {"running 1\nsync 0\n", true, 1, {"running 1", "sync 0"}},  // before the version line
        {"ORVO-THINGS 1\n", true, 1, {"ORVO-THINGS 1"}},            // another kind's line is a body line
        {"ORVO-THING 3\n", false, 0, {}},                           // newer than this reader
        {"ORVO-THING 0\n", false, 0, {}},
        {"ORVO-THING x\n", false, 0, {}},
        {"ORVO-THING 1 \n", false, 0, {}},
        {"ORVO-THING 1", false, 0, {}},  // cut short
        {"ORVO-THING 1\nrunning", false, 0, {}},
        {"running 1", false, 0, {}},
    };
    for (const Case& c : cases) {
        int version = 0;
        std::vector<std::string> lines;
        ASSERT_EQ(SplitVersionedLines(c.data, "ORVO-THING", 2, &version, &lines), c.ok) << c.data;
        if (!c.ok) continue;
        EXPECT_EQ(version, c.version) << c.data;
        EXPECT_EQ(lines, c.lines) << c.data;
    }
    std::vector<std::string> lines;
    // The empty middle line is kept, and the first line must equal the magic exactly.
    EXPECT_TRUE(SplitStateLines("ORVO-THING 1\na\n\nb\n", "ORVO-THING 1", &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
    for (const char* bad : {"ORVO-THING 2\n", "a\n", "ORVO-THING 1", "ORVO-THING 1\na"})
        EXPECT_FALSE(SplitStateLines(bad, "ORVO-THING 1", &lines)) << bad;
}

TEST(StateFile, OneLockFileNameForEveryStateFolder) {
    EXPECT_EQ(StateLockFile("/data/orvo/zumlink"), "/data/orvo/zumlink/.lock");
    // A trailing slash on the folder does not double the separator.
    EXPECT_EQ(StateLockFile("/data/orvo/zumlink/"), "/data/orvo/zumlink/.lock");
}

}  // namespace
}  // namespace orvo::root
