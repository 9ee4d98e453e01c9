// Vimhand end to end with the real programs, as a person runs them: a post
// office made and filled with vimpo, the plug-in set up, sending and
// receiving through mailhost, the post office looked into with vimpo again.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace {

using orvo::testing::RunCommand;

const std::string kVimhand = VIMHAND;

std::string Shell(const std::string& cmd, int* rc) {
    std::string out;
    *rc = RunCommand(cmd + " 2>&1", &out);
    return out;
}
std::string Vimpo(const std::string& args, int* rc) { return Shell(std::string(VIMPO_PROGRAM) + " " + args, rc); }
std::string Mailhost(const std::string& args, int* rc) {
    return Shell(std::string(MAILHOST_PROGRAM) + " " + kVimhand + " " + args, rc);
}

TEST(VimEndToEnd, SetUpSendReceiveAndLookIntoThePostOffice) {
    orvo::testing::ScratchDir dir("vim-e2e");
    const std::string po = (dir / "Tessivo PO").string();
    int rc = -1;
    std::string out = Vimpo("create '" + po + "' --gateway inet --default-user alice", &rc);
    ASSERT_EQ(0, rc) << out;
    for (const char* user : {"alice", "bob", "carl"}) {
        out = Shell(std::string("printf 'pw-") + user + "\\n' | " + VIMPO_PROGRAM + " add-user " + user, &rc);
        ASSERT_EQ(0, rc) << user << "\n" << out;
    }

    // Set up by the wizard, page by page: user and password, the post
    // office (left with a trial logon), the gateway word, the summary.
    out = Mailhost(
        "setup --host 'Ambrel Tessivo 6.0 or higher' --fill 2102=alice --fill 2103=pw-alice "
        "--answer 'Next >' --fill '2100=" +
            po +
            "' --answer 'Next >' --fill 2104=inet --answer 'Next >' "
            "--answer Finish",
        &rc);
    ASSERT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("outcome=1\n")) << out;
    EXPECT_NE(std::string::npos, out.find("User Name:\t\talice\n")) << out;

    out = Mailhost(
        "roundtrip --to 'alice; bob' --cc carl --subject 'Weekly plans' --body 'See you on Monday.' "
        "--priority high",
        &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("\nequal\n")) << out;
    out = Vimpo("list bob", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("Weekly plans")) << out;
    out = Vimpo("list carl", &rc);
    EXPECT_NE(std::string::npos, out.find("Weekly plans")) << out;

    // A message filed with an attachment: received listing "\t" + its name.
    const std::string file = (dir / "budget 2004.xls").string();
    ASSERT_TRUE(orvo::files::WriteWholeFile(file, std::vector<std::uint8_t>{'x', 'l', 's'}));
    out = Vimpo("deliver --to alice --from bob --subject Budget --body 'Attached.' --attach '" + file + "'", &rc);
    ASSERT_EQ(0, rc) << out;
    out = Mailhost("receive", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("subject=Budget\nbody=Attached.\nattachments=\tbudget 2004.xls\n")) << out;
}

}  // namespace
