/*
 * Runs the pohost and poctl programs through a shell against one post office in a fresh short
 * folder, and checks their exit statuses, their printed traces and the files they write. Run
 * builds each command line as one shell string: it changes into the folder, pipes the given text
 * through printf as standard input so passwords are typed as lines, and merges standard error into
 * the captured output. Create must come before SeedUsers or any step that logs in. The tests then
 * compare what pohost prints or writes with what poctl says of the same post office.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

// pohost and poctl run as a person runs them, on one post office in a short
// folder; host files are named relative to it.
class PohostTest : public ::testing::Test {
protected:
    void SetUp() override { ORVO_SKIP_IF_TOO_DEEP(dir_); }
    // PROGRAM ARGS in the folder with INPUT (printf text) on standard input;
    // its exit status, both streams in *out.
    int Run(const std::string& program, const std::string& input, const std::string& args, std::string* out) {
        // Cleared first so the find() checks only ever see this run's output.
        out->clear();
        // The input sits inside a single-quoted printf format, so the \\n and \\t written in the
        // C++ literals reach printf as escapes and become newlines and tabs; 2>&1 puts error texts
        // into out, where the tests search for them.
        return testing::RunCommand(
            "cd " + dir_.str() + " && printf '" + input + "' | " + program + " " + args + " 2>&1", out);
    }
    int Pohost(const std::string& input, const std::string& args, std::string* out) {
        // pohost takes the library path and the post office folder ahead of the test's own words,
        // e.g. "LIB DIR Eastside info".
        return Run(POHOST_PROGRAM, input, std::string(TESSBASE_PATH) + " " + dir_.str() + " " + args, out);
    }
    int Poctl(const std::string& input, const std::string& command, const std::string& args, std::string* out) {
        // poctl takes its command word first and the folder second, e.g. "dir DIR Eastside".
        return Run(POCTL_PROGRAM, input, command + " " + dir_.str() + " " + args, out);
    }
    void Create() {
        std::string out;
        // The administrator password typed here, "secret", is the one later steps give when they
        // log in as Eastside.
        ASSERT_EQ(Pohost("secret\\n", "Eastside create", &out), 0) << out;
    }
    // Alma and Nora as local users with passwords.
    void SeedUsers() {
        std::string out;
        // After the administrator's password, each line is tab-separated: an add with a "Last,
        // First" name and L, then a password for that same name.
        ASSERT_EQ(Poctl("secret\\nadd\\tReed, Alma\\tL\\npassword\\tReed, Alma\\tpurple7\\n"
                        "add\\tIves, Nora\\tL\\npassword\\tIves, Nora\\tgreen5\\n",
                        "dir", "Eastside", &out),
                  0)
            << out;
    }
    // Raw bytes, so that written files can be compared byte for byte with their sources.
    std::vector<std::uint8_t> Bytes(const std::string& name) { return testing::ReadAll(dir_ / name); }

    testsupport::ShortDir dir_;
};

// The names of the lines of `out` that match `line` (group 1).
std::vector<std::string> Names(const std::string& out, const std::regex& line) {
    std::vector<std::string> names;
    std::istringstream in(out);
    std::smatch m;
    // regex_match must match the whole line, not just part of it; the first group of each matching
    // line is kept in output order.
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, m, line)) names.push_back(m[1]);
    return names;
}

TEST_F(PohostTest, TheReadmeCommandsMakeAPostOfficeAndReadIt) {
    std::string out;
    ASSERT_EQ(Pohost("secret\\n", "Eastside create", &out), 0) << out;
    // The task procedure sees the creation start, step and end.
    EXPECT_NE(out.find("task 0 state 1 remaining 4\ntask 0 state 2 remaining 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("task 0 state 3 remaining 0\nMeCreatePO: status 0\nMeCloseSession: status 0\n"),
              std::string::npos)
        << out;

    ASSERT_EQ(Pohost("secret\\n", "Eastside info", &out), 0) << out;
    // The path printed must be the test's own folder, which shows the post office was made where
    // pohost was pointed.
    EXPECT_NE(out.find("MeLoginSession: status 0\nversion 198\nlogin type 3\nadministrator yes\n"
                       "administrator name (none)\npost office Eastside\nMePostOfficePath: status 0\npath " +
                       dir_.str()),
              std::string::npos)
        << out;
    // The creation date depends on the day the test runs, so it is matched by pattern; the final $
    // requires MeCloseSession to be the last line printed.
    EXPECT_TRUE(std::regex_search(out, std::regex("MePostOfficeCreateDate: status 0\ncreation date 2[0-9]{3}-[01][0-9]-"
                                                  "[0-3][0-9]\nMePostOfficeLifetime: status 0\nlifetime 0\n"
                                                  "reclaim due no\nMeUserID: status 0\nuser id 0 Eastside\n"
                                                  "MeLogoutSession: status 0\nMeCloseSession: status 0\n$")))
        << out;

    ASSERT_EQ(Pohost("secret\\n", "Eastside walk 128", &out), 0) << out;
    EXPECT_NE(out.find("MeLoginSession: status 0\ncount 0\ntype 128\nMeClose: status 0\n"), std::string::npos) << out;
    // The password comes in on standard input and must never be echoed back.
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;

    ASSERT_EQ(Poctl("", "check", "", &out), 0) << out;
    EXPECT_NE(out.find("verdict: consistent"), std::string::npos) << out;
}

TEST_F(PohostTest, TheDirectoryWalkGivesTheNamesPoctlGives) {
    Create();
    SeedUsers();
    std::string out;
    ASSERT_EQ(Poctl("secret\\nadd\\tBoss\\tL\\nadd\\tzeta\\tL\\nadd\\tReeder\\tL\\nadd\\tReed\\tL\\n", "dir",
                    "Eastside", &out),
              0)
        << out;
    ASSERT_EQ(Poctl("secret\\n", "users", "Eastside", &out), 0) << out;
    // The group takes the name column of each poctl users line: a number, one letter, a four-digit
    // hex value, then the name up to " | ", ending on a character that is neither a space nor a
    // bar.
    const std::vector<std::string> expected =
        Names(out, std::regex("[0-9]+ [A-Za-z] 0x[0-9A-F]{4} ([^|]*[^| ]) \\| .*"));
    // Six is the two users from SeedUsers plus the four added just above.
    ASSERT_EQ(expected.size(), 6u) << out;

    // The administrator and a local user both walk the list; the first letter picks the password,
    // "secret" for Eastside and "purple7" for Alma.
    for (const char* login : {"Eastside", "'Alma Reed'"}) {
        SCOPED_TRACE(login);
        ASSERT_EQ(Pohost(login[0] == 'E' ? "secret\\n" : "purple7\\n", std::string(login) + " walk 128", &out), 0)
            << out;
        EXPECT_NE(out.find("count 6\ntype 128\n"), std::string::npos) << out;
        // Each walk line is a hex value and then a name, and the names must match poctl's list in
        // both content and order.
        EXPECT_EQ(Names(out, std::regex("0x[0-9A-F]+ (.*)")), expected) << out;
    }
}

TEST_F(PohostTest, AnItemIsWrittenAsPoctlReadsAndExportsIt) {
    Create();
    SeedUsers();
    // A text and 70,000 bytes of every value: many reads, and more than
    // one file write could take.
    testing::WriteAll(dir_ / "hours.txt", std::string("Opening hours: 9 to 5, Saturdays 10 to 1.\n"));
    // The blob is 70,000 bytes, which the item line below must report as read and written whole.
    std::vector<std::uint8_t> blob(70000);
    std::uint32_t x = 12345;
    // Each byte is the top 8 bits of a linear congruential state that starts at 12345, so the
    // contents are fixed from run to run.
    for (std::uint8_t& b : blob) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    testing::WriteAll(dir_ / "blob.bin", blob);
    std::string out;
    // The two attachments become items 1 and 2 of message 1 in Alma's Inbox, in the order they are
    // given.
    ASSERT_EQ(Poctl("green5\\n", "send", "'Nora Ives' --to 'Reed, Alma' --attach hours.txt --attach blob.bin", &out), 0)
        << out;

    const struct {
        const char* item;
        const char* file;
        const char* line;
    } cases[] = {
        {"1", "hours.txt", "item 1 type 3 format 8 size 42 read 42 written 42\n"},
        {"2", "blob.bin", "item 2 type 3 format 8 size 70000 read 70000 written 70000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string where = std::string("'Alma Reed' folders Inbox 1 ") + c.item;
        ASSERT_EQ(Pohost("purple7\\n", "'Alma Reed' item folders Inbox 1 " + std::string(c.item) + " host.out", &out),
                  0)
            << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // The item is read whole and closed before the file is made.
        EXPECT_NE(out.find("MeItemGetAttribute: status 0\nMeItemClose: status 0\nMeFileClose: status 0\n"),
                  std::string::npos)
            << out;
        ASSERT_EQ(Poctl("purple7\\n", "item", where + " poctl.out", &out), 0) << out;
        ASSERT_EQ(Poctl("purple7\\n", "export", where + " export.out", &out), 0) << out;
        // The file pohost writes, poctl's item output and poctl's export must each equal the
        // attachment that was sent.
        EXPECT_EQ(Bytes("host.out"), Bytes(c.file));
        EXPECT_EQ(Bytes("host.out"), Bytes("poctl.out"));
        EXPECT_EQ(Bytes("host.out"), Bytes("export.out"));
    }
}

TEST_F(PohostTest, RefusalsAreNamedAndMakeNothing) {
    Create();
    SeedUsers();
    std::string out;
    // This message has no attachment, so message 1 of the Inbox exists but has no item 1, which
    // the "no item 1" case below relies on.
    ASSERT_EQ(Poctl("green5\\n", "send", "'Nora Ives' --to 'Reed, Alma'", &out), 0) << out;
    const struct {
        const char* input;
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        // The engine's refusals: exit 1, the status printed, no host file.
        {"wrong7\\n", "Eastside info", 1, "MeLoginSession: status -6\nMeCloseSession: status 0\n"},
        {"purple7\\n", "'Alma Reed' item folders Nowhere 1 1 out.bin", 1, "folder Nowhere: not found\n"},
        {"purple7\\n", "'Alma Reed' item folders Inbox 2 1 out.bin", 1, "no message 2\n"},
        {"purple7\\n", "'Alma Reed' item folders Inbox 1 1 out.bin", 1, "no item 1\n"},
        {"purple7\\n", "'Alma Reed' walk 127", 1, "MeOpen: no list of type 127\n"},
        {"\\n", "Westside create", 1, "pohost: an empty password is refused; nothing made\n"},
        // Wrong command lines: exit 2 with the usage, nothing asked.
        {"purple7\\n", "'Alma Reed' walk", 2, "pohost: walk needs TYPE\nusage: pohost"},
        {"purple7\\n", "'Alma Reed' walk 0x80", 2, "pohost: TYPE is an open type number, not 0x80\n"},
        {"purple7\\n", "'Alma Reed' item shared Inbox 1 1 out.bin", 2, "KIND is folders or containers, not shared"},
        {"purple7\\n", "'Alma Reed' item folders Inbox 1 21 out.bin", 2, "ITEM is an item's place from 1 to 20"},
        {"purple7\\n", "'Alma Reed' info extra", 2, "pohost: unexpected word extra\n"},
        {"purple7\\n", "'Alma Reed' list", 2, "pohost: unknown command list\n"},
        {"purple7\\n", "'Alma Reed' info --all=1", 2, "pohost: unknown option --all\n"},
        {"purple7\\n", "'Alma Reed' item folders Inbox 1 1 Zo\xC3\xAB.bin", 2, "outside ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Pohost(c.input, c.args, &out), c.status) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // In every case, neither the right nor the wrong password may appear in the output, and
        // out.bin must not have been created.
        EXPECT_EQ(out.find("purple7"), std::string::npos) << out;
        EXPECT_EQ(out.find("wrong7"), std::string::npos) << out;
        EXPECT_FALSE(files::FileExists(dir_ / "out.bin"));
    }

    // A library that cannot be loaded, and one that lacks the exports: each
    // missing name is printed.
    EXPECT_EQ(Run(POHOST_PROGRAM, "secret\\n", "/no/such.so " + dir_.str() + " Eastside info", &out), 2) << out;
    // rfind with position 0 tests that the output starts with this text.
    EXPECT_EQ(out.rfind("pohost: /no/such.so: cannot open shared object file", 0), 0u) << out;
    // libc.so.6 does load but lacks the needed names, so each missing name gets its own line.
    EXPECT_EQ(Run(POHOST_PROGRAM, "secret\\n", "libc.so.6 " + dir_.str() + " Eastside info", &out), 2) << out;
    for (const char* name : {"MeOpenSession", "CreateCriteria", "MeTerminate"})
        EXPECT_NE(out.find("pohost: libc.so.6: the library does not export " + std::string(name) + "\n"),
                  std::string::npos)
            << out;
}

}  // namespace
}  // namespace orvo::postoffice
