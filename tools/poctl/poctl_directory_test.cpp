// The directory commands as a person runs them: the README's maintenance,
// a post-office session in deferred mode, refused lines, and the container
// commands on entries the dir command made.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

// Each test runs the real poctl binary in its own short directory and inspects only that run's
// combined output and exit status.
class PoctlDirTest : public ::testing::Test {
protected:
    void SetUp() override { ORVO_SKIP_IF_TOO_DEEP(dir_); }
    // *out holds this run's output alone.
    int Run(const std::string& input, const std::string& args, std::string* out) {
        out->clear();
        // --check is added to every run, so outputs that change the directory also carry the
        // checker's verdict line. Input goes through printf, so each "\\n" in the C++ strings
        // becomes a newline, and the first line is the password.
        return testing::RunCommand(
            "printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " --check 2>&1", out);
    }
    static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
    testsupport::ShortDir dir_;
};

TEST_F(PoctlDirTest, TheReadmeMaintenanceAddsLogsInAndRenamesWithTheUpdateText) {
    std::string out;
    const std::string d = dir_.str();
    ASSERT_EQ(Run("secret\\n", "create " + d + " Westside", &out), 0) << out;
    ASSERT_EQ(Run("secret\\n", "options " + d + " Westside auto-update=on reporting=on", &out), 0) << out;
    // The options are printed as read back after they are set, which confirms both switches took
    // effect.
    EXPECT_TRUE(Has(out, "options: status 0 (success)\nauto-update on\nreporting on\n")) << out;
    ASSERT_EQ(Run("secret\\nadd\\tBoss\\tL\\nadd\\tReed, Alma\\tL\\npassword\\tReed, Alma\\tpurple7\\n",
                  "dir " + d + " Westside", &out),
              0)
        << out;
    EXPECT_TRUE(Has(out,
                    "add Boss: status 0 (success)\nadd Reed, Alma: status 0 (success)\n"
                    "password Reed, Alma: status 0 (success)\n"))
        << out;
    // The listing appears in the same run's output, and the password given to the entry is never
    // echoed.
    EXPECT_TRUE(Has(out, "2 L 0x0000 Reed, Alma |  | Reed, Alma | last login never\n")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
    EXPECT_FALSE(Has(out, "purple7")) << out;

    EXPECT_EQ(Run("purple7\\n", "login " + d + " \"Alma Reed\"", &out), 0) << out;
    // The password set through dir lets the user log in, as user number 2.
    EXPECT_TRUE(Has(out, "login type 1\nuser number 2\n")) << out;

    ASSERT_EQ(Run("secret\\nrename\\tReed, Alma\\tReid, Alma\\nupdate-text\\n", "dir " + d + " Westside", &out), 0)
        << out;
    // The update text uses CRLF line ends and pairs the old name (Name) with the new one (Chng).
    EXPECT_TRUE(Has(out,
                    "rename Reed, Alma: status 0 (success)\n"
                    "Name: Reed, Alma\r\nChng: Reid, Alma\r\nLocn: L\r\nAddr: Westside\r\nCmts: \r\n"
                    "update-text: status 0 (success)\n"))
        << out;
    EXPECT_TRUE(Has(out, "2 L 0x0000 Reid, Alma |")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
}

TEST_F(PoctlDirTest, ADeferredPostOfficeSessionReleasesNumbersAtItsLogout) {
    std::string out;
    const std::string d = dir_.str();
    ASSERT_EQ(Run("secret\\n", "create " + d + " Westside --service", &out), 0) << out;
    // An ordinary session cannot open it.
    EXPECT_EQ(Run("secret\\nadd\\tX\\tL\\n", "dir " + d + " Westside", &out), 1) << out;
    EXPECT_TRUE(Has(out, "login: status -53")) << out;
    ASSERT_EQ(Run("secret\\nadd\\tOwner\\tL\\nadd\\tEastside\\tP\\nadd\\tFar\\tR\\tEastside far\\n"
                  "add\\tGone\\tL\\ndelete\\tGone\\nadd\\tLater\\tL\\n",
                  "dir " + d + " Westside --service --deferred", &out),
              0)
        << out;
    EXPECT_TRUE(Has(out, "delete Gone: status 0 (success)\n")) << out;
    // Gone was number 4. In deferred mode its number stays taken until the logout, so Later gets
    // 5.
    EXPECT_TRUE(Has(out, "5 L 0x0000 Later |")) << out;  // 4 stayed taken
    EXPECT_TRUE(Has(out, "3 r 0x800D Far | Eastside | Far at Eastside |")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
    ASSERT_EQ(Run("secret\\nadd\\tYoung\\tL\\n", "dir " + d + " Westside --service", &out), 0) << out;
    // After that logout, the next session reuses the freed number 4.
    EXPECT_TRUE(Has(out, "4 L 0x0000 Young |")) << out;  // released at the logout
    // Deleting the post office gives Far its plain address back.
    ASSERT_EQ(Run("secret\\ndelete\\tEastside\\n", "dir " + d + " Westside --service", &out), 0) << out;
    // Once the post office entry is deleted, Far's type letter, flags and shown address change to
    // their plain form.
    EXPECT_TRUE(Has(out, "3 R 0x0005 Far | Eastside far | Far |")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
}

TEST_F(PoctlDirTest, RefusedActionsAndWrongLinesAreToldAndTheRestRuns) {
    std::string out;
    const std::string d = dir_.str();
    ASSERT_EQ(Run("secret\\n", "create " + d + " Westside", &out), 0) << out;
    // Several lines fail, so the exit status is 1, yet the lines after the failures still run.
    EXPECT_EQ(
        Run("secret\\nadd\\tBoss\\tL\\nadd\\tboss\\tR\\nfly\\tBoss\\nrename\\tNobody\\tX\\n"
            "password\\tBoss\\t\\ntype\\tBoss\\tR\\nupdate-text\\nadd\\tAfter\\tL\\npassword\\tAfter\\tletmein\\n",
            "dir " + d + " Westside", &out),
        1)
        << out;
    EXPECT_TRUE(Has(out, "add boss: status -37 (the name already exists)\n")) << out;
    EXPECT_TRUE(Has(out, "line 4: not an action: fly")) << out;
    EXPECT_TRUE(Has(out, "rename Nobody: status -14 (name not found in the directory)\n")) << out;
    EXPECT_TRUE(Has(out, "password Boss: status -1 (general failure)\n")) << out;
    EXPECT_TRUE(Has(out, "type Boss: status -1 (general failure)\n")) << out;    // the owner keeps its kind
    EXPECT_TRUE(Has(out, "update-text: status -1 (general failure)\n")) << out;  // nothing logged
    EXPECT_TRUE(Has(out, "add After: status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
    // A user may not maintain the directory.
    EXPECT_EQ(Run("letmein\\nadd\\tX\\tL\\n", "dir " + d + " After", &out), 1) << out;
    EXPECT_TRUE(Has(out, "add X: status -13 (not permitted)\n")) << out;
    EXPECT_EQ(Run("letmein\\n", "options " + d + " After reporting=on", &out), 1) << out;
    EXPECT_TRUE(Has(out, "options: status -13 (not permitted)\n")) << out;
    // An option value other than on or off gives exit status 2 rather than an engine status.
    EXPECT_EQ(Run("secret\\n", "options " + d + " Westside reporting=maybe", &out), 2) << out;
    // --deferred without --service is also refused with exit status 2.
    EXPECT_EQ(Run("secret\\n", "dir " + d + " Westside --deferred", &out), 2) << out;
}

// Container membership follows changes that dir makes to the same entries.
TEST_F(PoctlDirTest, ContainerCommandsWorkOnEntriesTheDirCommandMade) {
    std::string out;
    const std::string d = dir_.str();
    ASSERT_EQ(Run("secret\\n", "create " + d + " Westside", &out), 0) << out;
    ASSERT_EQ(
        Run("secret\\nadd\\tBoss\\tL\\nadd\\tReed, Alma\\tL\\nadd\\tIves, Nora\\tL\\n", "dir " + d + " Westside", &out),
        0)
        << out;
    ASSERT_EQ(Run("secret\\n", "containers " + d + " Westside shared-lists make Team", &out), 0) << out;
    ASSERT_EQ(Run("secret\\n", "members " + d + " Westside shared-lists Team add \"Reed, Alma\"", &out), 0) << out;
    ASSERT_EQ(Run("secret\\n", "members " + d + " Westside shared-lists Team add \"Ives, Nora\"", &out), 0) << out;
    // A rename re-files the member; a deletion removes it.
    ASSERT_EQ(
        Run("secret\\nrename\\tReed, Alma\\tZeller, Alma\\ndelete\\tIves, Nora\\n", "dir " + d + " Westside", &out), 0)
        << out;
    ASSERT_EQ(Run("secret\\n", "members " + d + " Westside shared-lists Team", &out), 0) << out;
    // The renamed member is listed under its new name with its number unchanged, and the deleted
    // member is gone.
    EXPECT_TRUE(Has(out, "2 Zeller, Alma\n")) << out;
    EXPECT_FALSE(Has(out, "Ives, Nora")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
}

}  // namespace
}  // namespace orvo::postoffice
