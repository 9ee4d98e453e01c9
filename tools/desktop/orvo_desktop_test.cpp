/*
 * Runs the desktop program at ORVO_DESKTOP_PROGRAM as a child process and checks its exit status
 * and combined output. The cases are a full install, create, command and dump; refusals of files
 * that are not loadable modules; a failure forced at one creation step, plus bad event arguments;
 * and the order in which options run. Each test builds a command line, runs it through Desktop and
 * looks for expected lines with Has. Where order matters, the test compares find offsets instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"

namespace {

using orvo::testing::RunCommand;

// Appends 2>&1 so the shell merges stderr into the captured text. When given, status receives
// RunCommand's return value, which the tests compare with 0, 1 or 2.
std::string Desktop(const std::string& args, int* status = nullptr) {
    std::string out;
    int rc = RunCommand(std::string(ORVO_DESKTOP_PROGRAM) + " " + args + " 2>&1", &out);
    if (status) *status = rc;
    return out;
}

// A substring match: an expected line passes if it occurs anywhere in the output, even inside a
// longer line.
bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

TEST(OrvoDesktop, InstallCreateCommandAndDump) {
    int rc = -1;
    // HOST_PROBE is joined to the neighbouring string literals at compile time, so the whole
    // command line is one literal.
    std::string out = Desktop("--install " HOST_PROBE
                              " --module OrvoProbe.ProbeCtrl.1 --user \"Orvo User\" --command 40001 "
                              "--event GetCommandPrompt 40001 --trace --dump",
                              &rc);
    EXPECT_EQ(rc, 0) << out;
    // A missing line is reported together with the whole output, so one failure shows everything
    // the program printed.
    for (const char* line : {"register=0x00000000", "create=0x00000000", "enabled=1", "handled=1",
                             "text=Runs the probe's command", "call=IDesktopHost::SetComponentReady(1)",
                             "Form MerviDesktop \"Mervi Desktop\"", "Command 40001 [module]", "Probe ran"})
        EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
}

TEST(OrvoDesktop, InstallRefusesWhatIsNoModule) {
    orvo::testing::ScratchDir dir("nm");
    // A file with a library's name but plain text as its content, so the install must refuse it as
    // not loadable.
    orvo::testing::WriteAll(dir / "plain.so", std::string("not a library"));
    int rc = 0;
    std::string out = Desktop("--install " + (dir / "plain.so").string(), &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(Has(out, "plain.so: not a module that can be loaded; nothing registered")) << out;
    // A library that lacks the exports (the loader's own).
    out = Desktop("--install " HOST_PROBE_LANG, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(Has(out, "lacks DllCanUnloadNow); nothing registered")) << out;
    // After both refused installs, creating the control by name must fail and end the run with 1.
    out = Desktop("--module OrvoProbe.ProbeCtrl.1", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(Has(out, "create=0x800401F3")) << out;
}

TEST(OrvoDesktop, FailAtACreationStepAndEvents) {
    int rc = 0;
    std::string out =
        Desktop("--install " HOST_PROBE " --fail IsActiveComponent=80004005 --module OrvoProbe.ProbeCtrl.1", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(Has(out, "create=0x80004005")) << out;
    // One run with several faulty steps: QueryProceed given U, a command, and Activate given nope.
    // Each step's answer still appears, and the exit status is 1.
    out = Desktop("--install " HOST_PROBE
                  " --module OrvoProbe.ProbeCtrl.1 --event QueryProceed U --command 40002 "
                  "--event Activate nope",
                  &rc);
    EXPECT_EQ(rc, 1);
    for (const char* line : {"allow=1", "reason=Junk message", "checked=1", "handled=0", "result=0x80020005"})
        EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
}

}  // namespace

namespace {

// Options and house actions run in the order written: a dump before the
// module shows no control, one after shows it; settings are named.
TEST(OrvoDesktop, OptionsRunInOrderWithTheHouseActions) {
    int rc = -1;
    std::string out = Desktop("--install " HOST_PROBE
                              " --dump --module OrvoProbe.ProbeCtrl.1 --setting confirm=0 --dump "
                              "--clipboard",
                              &rc);
    EXPECT_EQ(rc, 0) << out;
    // first is the earliest dump, create the creation line. A dump before create shows that the
    // first --dump ran before --module; a dump found after create comes from the later --dump.
    const auto first = out.find("Form MerviDesktop"), create = out.find("create=0x00000000");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(create, std::string::npos) << out;
    EXPECT_LT(first, create);
    EXPECT_NE(out.find("Form MerviDesktop", create), std::string::npos) << out;
    EXPECT_EQ(out.find("clipboard."), std::string::npos) << out;  // nothing on the clipboard

    out = Desktop("--install " HOST_PROBE " --module OrvoProbe.ProbeCtrl.1 --setting nothing=1 --dump", &rc);
    // An unknown setting name ends the run with 1 at that option, so the --dump after it never
    // prints.
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(Has(out, "no setting nothing")) << out;
    EXPECT_FALSE(Has(out, "Form MerviDesktop")) << out;  // the run stopped there
    // Exit status 2 and the missing dump together show that the whole command line is checked
    // before any option runs, including the --dump placed ahead of the bad option.
    for (const char* bad : {"--command x", "--setting confirm", "--setting confirm=yes", "--active 2", "--module"}) {
        out = Desktop(std::string("--dump ") + bad, &rc);
        EXPECT_EQ(rc, 2) << bad;
        EXPECT_FALSE(Has(out, "Form MerviDesktop")) << bad << "\n" << out;  // refused before anything ran
    }
}

}  // namespace
