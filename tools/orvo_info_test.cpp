// orvo-info run as a person runs it, on the test's own data root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/root/root.h"
#include "platform/suite/install/install.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/testing/testing.h"

namespace orvo {
namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

// Feeds `input` to "orvo-info --set-password NAME".
Outcome SetPassword(const std::string& name, const std::string& input) {
    testing::ScratchDir dir("info");
    testing::WriteAll(dir / "in", input);
    Outcome r;
    r.code = testing::RunCommand("'" + std::string(ORVO_INFO_PROGRAM) + "' --set-password '" + name + "' <'" +
                                     (dir / "in").string() + "' 2>'" + (dir / "err").string() + "'",
                                 &r.out);
    auto err = testing::ReadAll(dir / "err");
    r.err.assign(err.begin(), err.end());
    return r;
}

std::string Stored(const std::string& name) {
    userstore::User u;
    EXPECT_EQ(userstore::FindUserByName(name, u), 0);
    std::string pw;
    EXPECT_EQ(userstore::GetPassword(u.id, pw), 0);
    return pw;
}

TEST(OrvoInfo, SetsAndRemovesPasswordsAsTheHandheldKeepsThem) {
    install::Ensure();
    struct Case {
        const char* what;
        std::string input;
        int code;
        std::string stored;  // afterwards
        std::string said;    // on stdout, or the start of stderr
    } cases[] = {
        {"set, kept in lower case", "Open Sesame\n", 0, "open sesame", "Password set for \"Orvo User\".\n"},
        {"a line from a Windows file", "Door\r\n", 0, "door", "Password set for \"Orvo User\".\n"},
        {"the last line without its end", "K\xC3\xA4se", 0, "k\xE4se", "Password set for \"Orvo User\".\n"},
        {"too long", std::string(33, 'a') + "\n", 1, "k\xE4se", "orvo-info: a password holds at most 32"},
        {"not a handheld character", "\xE2\x82\xAC\xE4\xB8\x80\n", 1, "k\xE4se", "orvo-info: the password holds"},
        {"a control character", "a\tb\n", 1, "k\xE4se", "orvo-info: the password holds a control"},
        {"no line at all", "", 1, "k\xE4se", "orvo-info: no password line"},
        {"removed by an empty line", "\n", 0, "", "Password removed for \"Orvo User\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = SetPassword("Orvo User", c.input);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 0) {
            EXPECT_EQ(r.out, c.said);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.substr(0, c.said.size()), c.said);
        }
        EXPECT_EQ(Stored("Orvo User"), c.stored);
        // What was typed is never repeated.
        std::string typed = c.input.substr(0, c.input.find_first_of("\r\n"));
        if (typed.size() > 1) {
            EXPECT_EQ(r.out.find(typed), std::string::npos);
            EXPECT_EQ(r.err.find(typed), std::string::npos);
        }
    }
    struct stat st;
    ASSERT_EQ(::stat((userstore::RootFolder() + "/.store").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the store holds passwords: private to the user";

    Outcome nobody = SetPassword("Nobody", "x\n");
    EXPECT_EQ(nobody.code, 1);
    EXPECT_EQ(nobody.err, "orvo-info: no desktop user \"Nobody\"\n");
}

}  // namespace
}  // namespace orvo
