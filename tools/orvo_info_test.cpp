// orvo-info run as a person runs it, on the test's own data root.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo {
namespace {

// Holds one run's exit code and its captured standard output and error; the code stays -1 if the
// run never sets it.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Feeds `input` to "orvo-info --set-password NAME".
Outcome SetPassword(const std::string& name, const std::string& input) {
    // Each call gets its own scratch folder, so one case's input and captured error never mix with
    // another's.
    testing::ScratchDir dir("info");
    testing::WriteAll(dir / "in", input);
    Outcome r;
    // Standard input comes from a file and not a terminal, so the program prints no prompt and
    // leaves echo alone; that is why a successful run is expected to leave standard error empty.
    r.code = testing::RunCommand("'" + std::string(ORVO_INFO_PROGRAM) + "' --set-password '" + name + "' <'" +
                                     (dir / "in").string() + "' 2>'" + (dir / "err").string() + "'",
                                 &r.out);
    auto err = testing::ReadAll(dir / "err");
    r.err.assign(err.begin(), err.end());
    return r;
}

// Reads the password back from the user store itself, not through the program, so a case checks
// what was really kept; a failed lookup fails the test but still returns the (empty) text.
std::string Stored(const std::string& name) {
    userstore::User u;
    EXPECT_EQ(userstore::FindUserByName(name, u), 0);
    std::string pw;
    EXPECT_EQ(userstore::GetPassword(u.id, pw), 0);
    return pw;
}

// The cases run in order on one shared store: each refused case expects the value the last
// accepted one left, "k\xE4se", so reordering them changes what must be stored.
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
    // "K\xC3\xA4se" has no line end: getline still extracts the text, so it counts as a line, and
    // the UTF-8 two-byte letter becomes one Windows-1252 byte, lowered with the K.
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
        // One-character inputs are skipped, as a single letter could appear by chance in the
        // program's own messages; "\n" alone leaves nothing typed.
        if (typed.size() > 1) {
            EXPECT_EQ(r.out.find(typed), std::string::npos);
            EXPECT_EQ(r.err.find(typed), std::string::npos);
        }
    }
    // Checked after the cases, when the store has surely been written.
    struct stat st;
    ASSERT_EQ(::stat((userstore::RootFolder() + "/.store").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the store holds passwords: private to the user";

    // An unknown name stops before any input is read, with this exact single line.
    Outcome nobody = SetPassword("Nobody", "x\n");
    EXPECT_EQ(nobody.code, 1);
    EXPECT_EQ(nobody.err, "orvo-info: no desktop user \"Nobody\"\n");

    // A store that cannot be written: the reason and the place, nothing
    // changed.
    const std::string store = userstore::RootFolder() + "/.store";
    // A read-only store makes the save fail; the mode is put back before any check, so the later
    // Stored read still works even if a check fails.
    ASSERT_EQ(::chmod(store.c_str(), 0444), 0);
    Outcome refused = SetPassword("Orvo User", "New\n");
    ASSERT_EQ(::chmod(store.c_str(), 0600), 0);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "orvo-info: cannot store the password: the user-data store in " + userstore::RootFolder() +
                               " cannot be written: Access is denied.; nothing changed\n");
    // Still empty because the last case removed the password and the refused run changed nothing.
    EXPECT_EQ(Stored("Orvo User"), "");
}

// Help goes to standard output with success, whatever else the line holds;
// anything it does not know is named on standard error above the usage,
// with exit code 2, touching nothing.
TEST(OrvoInfo, HelpAndUnknownArguments) {
    struct Case {
        const char* args;
        int code;
        const char* message;  // the first line on standard error; none for help
    } cases[] = {
        {"--help", 0, nullptr},
        {"-h", 0, nullptr},
        {"--help extra", 0, nullptr},
        {"--bogus", 2, "orvo-info: unknown option --bogus"},
        {"--set-password", 2, "orvo-info: --set-password needs a value"},
        {"--set-password a --set-password b", 2, "orvo-info: --set-password is given twice"},
        {"extra", 2, "orvo-info: unexpected word extra"},
    };
    // One folder serves every run; the redirection empties the error file each time.
    testing::ScratchDir dir("info");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        int code = testing::RunCommand(
            "'" + std::string(ORVO_INFO_PROGRAM) + "' " + c.args + " 2>'" + (dir / "err").string() + "'", &out);
        auto errBytes = testing::ReadAll(dir / "err");
        std::string err(errBytes.begin(), errBytes.end());
        EXPECT_EQ(code, c.code);
        if (c.message) {
            // rfind with position 0 only matches at the start, so this checks the message opens
            // standard error, directly above the usage.
            EXPECT_EQ(err.rfind(std::string(c.message) + "\nusage: orvo-info [--set-password NAME]\n", 0), 0u) << err;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out.rfind("usage: orvo-info [--set-password NAME]\n", 0), 0u) << out;
            EXPECT_NE(out.find("Exit status: 0"), std::string::npos) << out;
            EXPECT_EQ(err, "");
        }
    }
    // Help and command-line errors return before install::Ensure runs in main, so nothing here may
    // create the root.
    EXPECT_FALSE(std::filesystem::exists(root::Path())) << "no data root made for a usage";
}

// On a data root that refuses writes the records cannot be read (their
// locks need writing): the real cause is printed, not "(not recorded)".
TEST(OrvoInfo, AnUnwritableRootIsNamedWithTheSystemsReason) {
    // The root is made first, while it is writable, so the registry and user store exist before
    // writes are refused.
    const std::string rootPath = install::Ensure();
    testing::ScratchDir dir("info");
    const std::string cmd =
        "'" + std::string(ORVO_INFO_PROGRAM) + "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    int code = -1;
    std::string reason;
    // The helper reports false when it cannot make the folder unwritable here, and the test is
    // skipped rather than failed.
    if (!testing::RunWithFolderUnwritable(rootPath, cmd, &code, &reason))
        GTEST_SKIP() << "neither a private read-only bind mount nor a non-superuser: no unwritable root to try";
    auto outBytes = testing::ReadAll(dir / "out"), errBytes = testing::ReadAll(dir / "err");
    const std::string out(outBytes.begin(), outBytes.end()), err(errBytes.begin(), errBytes.end());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.find("(not recorded)"), std::string::npos) << out;
    // Matches the "place: reason" text that the program builds for the registry folder under the
    // root.
    EXPECT_NE(out.find("Desktop suite: (cannot be read: " + rootPath + "/registry: " + reason + ")"), std::string::npos)
        << out;
    EXPECT_EQ(err.rfind("orvo-info: ", 0), 0u) << err;
    // The first ": reason\n" must sit at the very end: from there on only ": ", the reason and
    // "\n" remain, so a 21-character reason gives 24.
    EXPECT_EQ(err.size() - err.find(": " + reason + "\n"), reason.size() + 3)
        << "one line ending in the reason: " << err;
}

}  // namespace
}  // namespace orvo
