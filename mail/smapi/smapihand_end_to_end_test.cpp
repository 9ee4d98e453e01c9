// Smapihand end to end, with the programs a person runs: the simulated mail
// system set up by mapisim, the plug-in driven by mailhost.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"

namespace {

using orvo::testing::RunCommand;

// Runs a program through the shell with stderr merged into stdout by "2>&1", so error text lands
// in the output printed on a failed check. The exit code goes to *rc.
std::string RunProgram(const std::string& program, const std::string& args, int* rc) {
    std::string out;
    *rc = RunCommand(program + " " + args + " 2>&1", &out);
    return out;
}

bool Contains(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }

// The steps run in order. mapisim installs the simulated system and two profiles, with Work as the
// default. mailhost's setup, answered Finish, stores Netscape Communicator. A roundtrip sends to
// both addresses. Last, a message with a 10000-byte attachment is delivered to Work and received.
TEST(SmapihandEndToEnd, SetupRoundtripAndAReceivedAttachment) {
    (void)orvo::install::Ensure();
    // mailhost always gets the Smapihand library as its first argument, before the subcommand.
    const std::string mapisim = MAPISIM_PROGRAM, mailhost = std::string(MAILHOST_PROGRAM) + " " + SMAPIHAND;
    int rc = -1;
    std::string out = RunProgram(mapisim, "install", &rc);
    ASSERT_EQ(0, rc) << out;
    out = RunProgram(mapisim, "add-profile Work --default --display Work --address work@example.org", &rc);
    ASSERT_EQ(0, rc) << out;
    out = RunProgram(mapisim, "add-profile Home --display Home --address home@example.org", &rc);
    ASSERT_EQ(0, rc) << out;

    out = RunProgram(mailhost, "setup --host 'Netscape Communicator' --answer Finish", &rc);
    ASSERT_EQ(0, rc) << out;
    // The four lines are matched as one run of text, so their order and their neighbours are
    // checked too.
    EXPECT_TRUE(Contains(out, "outcome=1\nstatus=0\ncommit=1\nMail System:\tNetscape Communicator\n")) << out;

    out = RunProgram(mailhost,
                     "roundtrip --to 'work@example.org, home@example.org' --cc home@example.org --subject Weekly "
                     "--body 'first line\nsecond line'",
                     &rc);
    EXPECT_EQ(0, rc) << out;
    // "equal" must stand as a whole line of the roundtrip's output.
    EXPECT_TRUE(Contains(out, "\nequal\n")) << out;
    out = RunProgram(mapisim, "list Home", &rc);
    EXPECT_EQ(0, rc) << out;
    // Home is both a To and a Cc recipient; its mailbox must list the subject.
    EXPECT_TRUE(Contains(out, "Weekly")) << out;

    const std::string attachment = orvo::root::Sub("e2e") + "/notes.txt";
    orvo::testing::WriteAll(attachment, std::string(10000, 'n'));
    out = RunProgram(mapisim,
                     "deliver --profile Work --from 'Ann <ann@example.net>' --subject Filed --body hello --attach '" +
                         attachment + "'",
                     &rc);
    ASSERT_EQ(0, rc) << out;
    out = RunProgram(mailhost, "receive", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Contains(out, "from=ann@example.net (Ann)\n")) << out;
    // files=1 is searched for only after the Filed message's subject, so a count printed for an
    // earlier message cannot satisfy the check.
    const std::size_t filed = out.find("subject=Filed\n");
    ASSERT_NE(std::string::npos, filed) << out;
    EXPECT_TRUE(Contains(out.substr(filed), "files=1\n")) << out;
    // The read's attachment file went with the read.
    const std::string temp = orvo::root::PrivateTemp();
    // After receive, no file ending in notes.txt may remain in the private temp directory.
    EXPECT_TRUE(orvo::files::FindAll(temp + "/*notes.txt", orvo::files::kAttrNormal).empty());
}

}  // namespace
