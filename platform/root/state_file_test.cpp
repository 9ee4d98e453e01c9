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

    for (const char* bad : {"%", "%4", "%G0", "a b", "a=b", "x%2"}) EXPECT_FALSE(UnescapeText(bad, back)) << bad;
}

TEST(StateFile, ReplaceWritesWholeFilesAndReadTellsMissingFromFailed) {
    testing::ScratchDir dir("state");
    std::string file = (dir / "hive").string();
    std::string data;
    EXPECT_EQ(ReadWholeFile(file, data), ReadResult::Missing);
    std::string big(200000, 'x');
    big[123] = '\0';
    ASSERT_TRUE(ReplaceWholeFile(file, big));
    ASSERT_EQ(ReadWholeFile(file, data), ReadResult::Ok);
    EXPECT_EQ(data, big);
    ASSERT_TRUE(ReplaceWholeFile(file, ""));
    ASSERT_EQ(ReadWholeFile(file, data), ReadResult::Ok);
    EXPECT_EQ(data, "");
    EXPECT_EQ(ReadWholeFile(dir.str(), data), ReadResult::Failed);
    EXPECT_FALSE(ReplaceWholeFile((dir / "no" / "file").string(), "x"));

    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"hive"});
}

}  // namespace
}  // namespace orvo::root
