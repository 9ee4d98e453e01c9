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
    // *out holds this run's output alone.
    int Run(const std::string& input, const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand("printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " 2>&1", out);
    }
    // The post office's database files and store (the transfer check is
    // written afresh by every open).
    std::map<std::string, std::vector<std::uint8_t>> Files() {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const char* name : {"clandata", "mlandata"}) files[name] = testing::ReadAll(dir_ / name);
        return files;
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

TEST_F(PoctlTest, TheReadmePolicyCommandsSetAndReadBackThePasswordPolicy) {
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside minimum-length=6 failed-login-limit=3", &out), 0)
        << out;
    const std::string values =
        "0x30000001 policy-flag-2 1\n"
        "0x30000002 change-at-next-login 0\n"
        "0x30000004 minimum-length 6\n"
        "0x30000008 lifetime-days 0\n"
        "0x30000010 failed-login-limit 3\n";
    EXPECT_EQ(out.rfind("set minimum-length: status 0 (success)\n"
                        "set failed-login-limit: status 0 (success)\n" +
                            values + "clandata:\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("settings 2\n"), std::string::npos) << out;  // the chain's root and the policy
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;

    // Without settings it only reads; the file stays as it is.
    const auto before = Files();
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside", &out), 0) << out;
    EXPECT_EQ(out.rfind(values + "clandata:\n", 0), 0u) << out;
    EXPECT_EQ(Files(), before);
}

TEST_F(PoctlTest, ARefusedPolicyChangeWritesNothing) {
    std::string out;
    ASSERT_EQ(Run("secret\\n", "create " + dir_.str() + " Eastside", &out), 0) << out;
    const auto before = Files();
    // A negative lifetime would make every password due.
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside lifetime-days=-5 minimum-length=4", &out), 1)
        << out;
    EXPECT_NE(out.find("set lifetime-days: status -1 (general failure)\n0x30000001 policy-flag-2 1\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("set minimum-length"), std::string::npos) << out;  // nothing after a refusal
    EXPECT_NE(out.find("0x30000004 minimum-length 1\n"), std::string::npos) << out;
    EXPECT_EQ(Files(), before);
    // A negative minimum length is ignored (and stores nothing).
    EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside minimum-length=-5", &out), 0) << out;
    EXPECT_EQ(Files(), before);
    // A wrong password changes nothing either.
    EXPECT_EQ(Run("wrong\\n", "policy " + dir_.str() + " Eastside minimum-length=8", &out), 1) << out;
    EXPECT_NE(out.find("login: status -6 (wrong password)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("0x3000"), std::string::npos) << out;
    EXPECT_EQ(Files(), before);

    for (const char* setting : {"max-length=3", "minimum-length=six", "minimum-length=", "minimum-length",
                                       "minimum-length=70000", "=3", "minimum-length=4x"}) {
        EXPECT_EQ(Run("secret\\n", "policy " + dir_.str() + " Eastside lifetime-days=9 " + std::string(setting), &out), 2)
            << setting;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << setting;
        EXPECT_NE(out.find("failed-login-limit;"), std::string::npos) << setting;
    }
    EXPECT_EQ(Files(), before);
}

TEST_F(PoctlTest, AWrongCommandLineShowsTheUsage) {
    std::string out;
    for (const std::string& args : {std::string(), "create " + dir_.str(), "create " + dir_.str() + " E x",
                                    "create " + dir_.str() + " E -1", "login " + dir_.str(), "policy " + dir_.str(),
                                    "remove " + dir_.str()}) {
        EXPECT_EQ(Run("", args, &out), 2) << args;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args;
    }
    EXPECT_TRUE(Folder().empty());
}

}  // namespace
}  // namespace orvo::postoffice
