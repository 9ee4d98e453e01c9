// poctl send and poctl messages on a post office the test seeds: a send to
// two users one of whom has no user file (-50, one report line, the other
// served), the Inbox listed, read, copied into a container, shown and
// deleted, with the checker's report consistent after each command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/directory_entry.h"

namespace orvo::postoffice {
namespace {

class PoctlMessagesTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(100);
        alma_ = Seed("Reed", "Alma");
        Seed("Ives", "Nora");
        gus_ = Seed("Gray", "Gus", kEntryNoUserFile, 0, false);
        Policy(-1);
        creator_.reset();
    }
    int Run(const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand("printf '\\n' | " + std::string(POCTL_PROGRAM) + " " + args + " 2>&1", out);
    }
    std::string Messages(const std::string& user, const std::string& rest, int status) {
        std::string out;
        EXPECT_EQ(Run("messages " + path_ + " '" + user + "' " + rest, &out), status) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        return out;
    }
    testsupport::Seeded alma_, gus_;
};

TEST_F(PoctlMessagesTest, SendListReadCopyShowAndDelete) {
    const std::string body = path_ + "/body.txt";
    testing::WriteAll(body, std::string("Figures attached.\n"));
    std::string out;
    EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --to 'Gray, Gus' --subject Figures --priority 1 "
                  "--body " + body + " --times 2",
                  &out),
              1)
        << out;
    EXPECT_NE(out.find("send: status -50 (a user file could not be served; the others were)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" references 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    std::vector<std::uint8_t> log;
    ASSERT_TRUE(files::ReadWholeFile(File("nfterror.log"), &log));
    const std::string text(log.begin(), log.end());
    char line[80];
    std::snprintf(line, sizeof line, "Delivery ERROR: couldn't open user file %05d\r\n", gus_.number);
    std::size_t lines = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << text;  // one a send

    out = Messages("Alma Reed", "folders Inbox", 0);
    EXPECT_NE(out.find("\n2 "), std::string::npos) << out;
    EXPECT_NE(out.find(" 0x0008 "), std::string::npos) << out;
    EXPECT_NE(out.find("  f  | Figures | Nora Ives\n"), std::string::npos) << out;
    EXPECT_NE(out.find("messages 2 unread 2, owner messages 0 unread 0\n"), std::string::npos) << out;

    out = Messages("Alma Reed", "folders Inbox read 1", 0);
    EXPECT_NE(out.find("read: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("messages 2 unread 1,"), std::string::npos) << out;

    ASSERT_EQ(Run("containers " + path_ + " 'Alma Reed' containers make Keep", &out), 0) << out;
    out = Messages("Alma Reed", "folders Inbox copy 1 containers Keep", 0);
    EXPECT_NE(out.find("copy: status 0 (success)\n"), std::string::npos) << out;
    out = Messages("Alma Reed", "containers Keep show 1", 0);
    for (const char* want : {"\nreferences 2\n", "\nitems 1\nparts 1\n", "\nsummary   f \n", "\nsubject Figures\n",
                             "\nsender Nora Ives\n", "\ncontent 18\n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_NE(out.find("messages 1 unread 0, owner messages 1 unread 0\n"), std::string::npos) << out;

    out = Messages("Alma Reed", "containers Keep delete 1", 0);
    EXPECT_NE(out.find("delete: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("messages 0 unread 0, owner messages 0 unread 0\n"), std::string::npos) << out;
    out = Messages("Alma Reed", "containers Keep show 1", 1);
    EXPECT_NE(out.find("show: no message 1\n"), std::string::npos) << out;
    out = Messages("Alma Reed", "folders Outbox", 1);
    EXPECT_NE(out.find("folder Outbox: not found\n"), std::string::npos) << out;
}

TEST_F(PoctlMessagesTest, WrongCommandLinesShowTheUsage) {
    std::string out;
    for (const std::string& args :
         {"send " + path_, "send " + path_ + " x --times 0", "send " + path_ + " x --priority -1",
          "messages " + path_ + " x lists Inbox", "messages " + path_ + " x folders Inbox read",
          "messages " + path_ + " x folders Inbox copy 1 lists X", "messages " + path_ + " x folders Inbox mark 1",
          "compose " + path_ + " x f --to y"}) {
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::postoffice
