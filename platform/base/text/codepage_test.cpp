#include "platform/base/text/codepage.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::text {
namespace {

// Our conversion of a file in a Chinese page equals iconv's of the same
// file, read under the name a person would give its encoding.
TEST(CodePage, ChinesePagesAgreeWithIconv) {
    struct Case {
        int cp;
        const char* iconvName;
        const char* utf8;
    };
    const Case cases[] = {
        {936, "GB2312", "如果要安装此程序必须接受此协议！\r\n第二行 ABC 123"},
        {950, "BIG5", "如果要安裝此程序必須接受此協議！\r\n第二行 ABC 123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        std::string bytes = Utf8ToCodePage(c.utf8, c.cp);
        ASSERT_NE(bytes, c.utf8);
        testing::ScratchDir dir("cp");
        testing::WriteAll(dir / "in.txt", bytes);
        std::string iconvOut;
        ASSERT_EQ(testing::RunCommand(std::string("iconv -f ") + c.iconvName + " -t UTF-8 " + (dir / "in.txt").string(),
                                      &iconvOut),
                  0);
        EXPECT_EQ(CodePageToUtf8(bytes, c.cp), iconvOut);
        EXPECT_EQ(iconvOut, c.utf8);
    }
}

TEST(CodePage, BadBytesBecomeReplacementsAndTheRestSurvives) {
    // A lone lead byte at the end, and a byte no page defines.
    EXPECT_EQ(CodePageToUtf8("A\x81", 936), "A\xEF\xBF\xBD");
    EXPECT_EQ(CodePageToUtf8("\xFF"
                             "B",
                             950),
              "\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(Utf8ToCodePage("a\xC3", 936), "a?");
    EXPECT_EQ(Utf8ToCodePage("\xE2\x82\xAC", 1252), "\x80");  // the euro sign
    EXPECT_EQ(Utf8ToCodePage("é", 936), "\xA8\xA6");
    EXPECT_THROW(CodePageToUtf8("x", 437), std::invalid_argument);
}

TEST(CodePage, SystemPageChoosesTheConversion) {
    struct Restore {
        ~Restore() { SetSystemCodePage(1252); }
    } restore;
    EXPECT_EQ(SystemToUtf8("Schlie\xDF"
                           "en"),
              "Schließen");
    SetSystemCodePage(936);
    EXPECT_EQ(SystemToUtf8(Utf8ToSystem("关闭")), "关闭");
    EXPECT_EQ(Utf8ToSystem("关闭"), "\xB9\xD8\xB1\xD5");
}

}  // namespace
}  // namespace orvo::text
