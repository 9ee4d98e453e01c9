// poctl remote-copy between two post offices the test seeds: a checked
// copy, the same copy refused as a duplicate, a move, the identity shown by
// messages show on both sides, the checker's report on both folders after
// each, and a wrong command line refused before anything is asked.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/objects/remote_copy_test_support.h"

namespace orvo::postoffice {
namespace {

class PoctlRemoteCopyTest : public testsupport::RemoteCopyTest {
protected:
    // Both passwords are empty: two empty lines.
    int Run(const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand("printf '\\n\\n' | " + std::string(POCTL_PROGRAM) + " " + args + " --check 2>&1",
                                   out);
    }
    std::string Copy(const std::string& options, int status) {
        std::string out;
        EXPECT_EQ(
            Run("remote-copy " + east_ + " 'Alma Reed' folders Inbox 1 " + west_ + " 'Ivo Berg' " + options, &out),
            status)
            << out;
        // The report on each folder, both consistent.
        std::size_t reports = 0, consistent = 0;
        for (std::size_t at = out.find("mlandata:\n"); at != std::string::npos; at = out.find("mlandata:\n", at + 1))
            ++reports;
        for (std::size_t at = out.find("verdict: consistent\n"); at != std::string::npos;
             at = out.find("verdict: consistent\n", at + 1))
            ++consistent;
        EXPECT_EQ(reports, 2u) << out;
        EXPECT_EQ(out.find("verdict: damaged"), std::string::npos) << out;
        EXPECT_GE(consistent, 6u) << out;
        return out;
    }
    std::string Identity(const std::string& folder, const std::string& user) {
        std::string out;
        EXPECT_EQ(Run("messages " + folder + " '" + user + "' folders Inbox show 1", &out), 0) << out;
        const std::size_t at = out.find("\nidentity 0x");
        return at == std::string::npos ? std::string() : out.substr(at + 10, 10);
    }
};

TEST_F(PoctlRemoteCopyTest, CopyRefuseTheDuplicateAndMove) {
    ASSERT_EQ(Send("Lunch", Content(2000, 9)), 0);
    std::string out = Copy("--duplicate-check", 0);
    EXPECT_NE(out.find("remote-copy: status 0 (success)\n"), std::string::npos) << out;
    const std::string identity = Identity(west_, "Ivo Berg");
    EXPECT_EQ(identity.size(), 10u);
    EXPECT_EQ(Identity(east_, "Alma Reed"), identity);

    out = Copy("--duplicate-check", 1);
    EXPECT_NE(out.find("remote-copy: status -54 (the target container holds a message of that identity)\n"),
              std::string::npos)
        << out;
    out = Copy("--move", 0);
    EXPECT_NE(out.find("remote-copy: status 0 (success)\n"), std::string::npos) << out;
    auto alma = Login(east_, "Alma Reed");
    CFolderList folders(alma.get());
    EXPECT_TRUE(Subjects(folders).empty());
    auto ivo = Login(west_, "Ivo Berg");
    CFolderList west(ivo.get());
    EXPECT_EQ(Subjects(west), (std::vector<std::string>{"Lunch", "Lunch"}));
}

TEST_F(PoctlRemoteCopyTest, AWrongCommandLineAsksNothing) {
    std::string out;
    EXPECT_EQ(Run("remote-copy " + east_ + " 'Alma Reed' shared Inbox 1 " + west_ + " 'Ivo Berg'", &out), 2) << out;
    EXPECT_EQ(Run("remote-copy " + east_ + " 'Alma Reed' folders Inbox 0 " + west_ + " 'Ivo Berg'", &out), 2) << out;
    EXPECT_EQ(Run("remote-copy " + east_ + " 'Alma Reed' folders Inbox 1 " + west_ + "/none 'Ivo Berg'", &out), 1)
        << out;
    EXPECT_NE(out.find("the folder does not exist"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::postoffice
