#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

class PoctlTest : public ::testing::Test {
protected:
    void SetUp() override { ORVO_SKIP_IF_TOO_DEEP(dir_); }
    int Run(const std::string& input, const std::string& args, std::string* out) {
        return testing::RunCommand("printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " 2>&1", out);
    }
    std::map<std::string, std::vector<std::uint8_t>> Folder() {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const files::FindData& f : files::FindAll(dir_.str() + "/*", files::kAttrNormal | files::kAttrArchive))
            files[f.name] = testing::ReadAll(dir_ / f.name);
        return files;
    }
    testsupport::ShortDir dir_;
};

TEST_F(PoctlTest, TheReadmeCommandsMakeAPostOfficeAndLogIn) {
    std::string out;
    EXPECT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside 1000", &out), 0) << out;
    EXPECT_NE(out.find("create: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("clandata:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("mlandata:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;

    EXPECT_EQ(Run("secret\\n", "login " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_NE(out.find("login type 3\nuser number 0\npost office Eastside\ncreation date "), std::string::npos) << out;
    EXPECT_NE(out.find("\nlifetime 0\nreclaim due no\nlogin: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    EXPECT_EQ(Run("", "check " + dir_.str(), &out), 0) << out;
}

TEST_F(PoctlTest, RefusalsSayWhyAndChangeNothing) {
    std::string out;
    ASSERT_EQ(Run("secret\\r\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    const auto before = Folder();
    EXPECT_EQ(Run("other\\n", "create " + dir_.str() + " Westside 10", &out), 1) << out;
    EXPECT_NE(out.find("create: status -37 (the name already exists"), std::string::npos) << out;
    EXPECT_EQ(Folder(), before);

    EXPECT_EQ(Run("wrong\\n", "login " + dir_.str() + " Eastside", &out), 1) << out;
    EXPECT_NE(out.find("login: status -6 (wrong password)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("login type"), std::string::npos) << out;
    EXPECT_EQ(out.find("wrong\n"), std::string::npos) << out;
    // The password is the first line only.
    EXPECT_EQ(Run("secret\\nmore\\n", "login " + dir_.str() + " eastside", &out), 0) << out;

    auto raw = testing::ReadAll(dir_ / "clandata");
    raw[1100] ^= 1;
    testing::WriteAll(dir_ / "clandata", raw);
    EXPECT_EQ(Run("", "check " + dir_.str(), &out), 1) << out;
    EXPECT_NE(out.find("verdict: damaged"), std::string::npos) << out;
}

TEST_F(PoctlTest, AWrongCommandLineShowsTheUsage) {
    std::string out;
    for (const std::string& args : {std::string(), "create " + dir_.str(), "create " + dir_.str() + " E x",
                                    "create " + dir_.str() + " E -1", "login " + dir_.str(), "remove " + dir_.str()}) {
        EXPECT_EQ(Run("", args, &out), 2) << args;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args;
    }
    EXPECT_TRUE(Folder().empty());
}

}  // namespace
}  // namespace orvo::postoffice
