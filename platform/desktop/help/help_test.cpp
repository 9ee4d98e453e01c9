/*
 * Checks that each help request shows up the same way in the in-process list and in the log, and
 * how the log looks when read as text. A fixture empties the list around each test and gives a
 * scratch folder for help files. Further cases cover an existing file asked for in upper case,
 * blanks inside a path, a log with foreign content, and a log that does not exist yet.
 */
#include "platform/desktop/help/help.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::help {
namespace {

std::string ReadText(const std::string& p) {
    const std::vector<std::uint8_t> b = testing::ReadAll(p);
    return std::string(b.begin(), b.end());
}

class Help : public ::testing::Test {
protected:
    // The list is process-wide, so it is emptied on both sides to keep tests from seeing each
    // other's requests.
    void SetUp() override { ClearRequestsForTesting(); }
    void TearDown() override { ClearRequestsForTesting(); }
    testing::ScratchDir dir;
};

TEST_F(Help, EachRequestIsOneLineOfTheLogAndOfTheList) {
    const std::string file = (dir / "Guide.hlp").string();
    testing::WriteAll(file, std::string("help"));
    // The upper-case spelling of an existing file must still count as found.
    const std::string upper = text::AnsiToUtf8(text::Upper(text::Utf8ToAnsi(file)));
    EXPECT_TRUE(OpenHelpFile("Viewer", upper));
    EXPECT_TRUE(WinHelp("Editor", file, kHelpContext, 131203));
    // A missing file gives false, and the 77 is dropped because only a context request keeps its
    // number.
    EXPECT_FALSE(WinHelp("Editor", (dir / "none.hlp").string(), kHelpContents, 77));
    const std::vector<Request> want = {
        {"Viewer", upper, "open", 0, false},
        {"Editor", file, "context", 131203, false},
        {"Editor", (dir / "none.hlp").string(), "contents", 0, true},
    };
    EXPECT_EQ(RequestsForTesting(), want);
    std::vector<Request> logged;
    ASSERT_TRUE(ReadRequestLog(&logged));
    EXPECT_EQ(logged, want);
    // The lines as a person reads them.
    std::string text = ReadText(RequestLogPath());
    EXPECT_NE(text.find("Viewer " + upper + " open 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" contents 0 missing\n"), std::string::npos) << text;
}

TEST_F(Help, NamesWithBlanksStayOneFieldAndALogNotOursIsKept) {
    // A blank inside the path must stay within one field of the log line.
    const std::string file = (dir / "my help.hlp").string();
    testing::WriteAll(file, std::string("help"));
    EXPECT_TRUE(OpenHelpFile("Viewer", file));
    std::vector<Request> logged;
    ASSERT_TRUE(ReadRequestLog(&logged));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].file, file);

    // A log with foreign content refuses the append and stays byte for byte.
    testing::WriteAll(RequestLogPath(), std::string("something else\n"));
    EXPECT_FALSE(OpenHelpFile("Viewer", file));
    EXPECT_EQ(ReadText(RequestLogPath()), "something else\n");
    EXPECT_FALSE(ReadRequestLog(&logged));
}

TEST_F(Help, NoLogYetReadsEmpty) {
    // Prefilled contents show that the read clears `out` first.
    std::vector<Request> logged{{"x", "y", "open", 0, false}};
    EXPECT_TRUE(ReadRequestLog(&logged));
    EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace orvo::help
