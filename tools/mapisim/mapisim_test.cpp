// mapisim run as a person runs it (a separate process on the same data
// root); what it made is read back through the library, loaded by name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"

namespace orvo::mapi {
namespace {

// Runs the tool through the shell with standard error merged into out, so error texts can be
// checked. Only the program path is quoted, so callers quote any argument that contains spaces.
int Mapisim(const std::string& args, std::string* out) {
    out->clear();
    return testing::RunCommand(std::string("'") + MAPISIM_PROGRAM + "' " + args + " 2>&1", out);
}

TEST(Mapisim, InstallProfilesDeliverAndList) {
    std::string out;
    ASSERT_EQ(Mapisim("install", &out), 0) << out;
    EXPECT_EQ(out, "mapi32.dll installed\n");
    // Installing records the value "1" under the messaging subsystem key on the local machine.
    EXPECT_EQ(registry::GetString(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue), "1");
    ASSERT_EQ(Mapisim("add-profile Work --default --display 'Work User' --address work@example.org", &out), 0) << out;
    EXPECT_EQ(out, "profile Work (default): Work User <work@example.org>\n");
    ASSERT_EQ(Mapisim("add-profile Home --address home@example.org", &out), 0) << out;
    // Profile names clash regardless of case: "home" is refused because "Home" exists.
    EXPECT_EQ(Mapisim("add-profile home", &out), 1);
    EXPECT_NE(out.find("a profile named home exists"), std::string::npos) << out;

    testing::ScratchDir dir("mapisim");
    testing::WriteAll(dir / "notes.txt", "file content");
    ASSERT_EQ(Mapisim("deliver --profile Home --from 'Ann Smith <ann@example.com>' --subject Hi --body-size 20000 "
                      "--attach '" +
                          (dir / "notes.txt").string() + "'",
                      &out),
              0)
        << out;
    // Messages are numbered from 1 within the profile's store.
    EXPECT_EQ(out, "delivered message 1 to Home\n");
    // The lookup ignores case here as well: "home" finds "Home".
    ASSERT_EQ(Mapisim("list home", &out), 0) << out;
    EXPECT_EQ(out,
              "Home Inbox: 1 message\n"
              "1\tunread\tAnn Smith <ann@example.com>\tHi\n"
              "\tto: Home <home@example.org>\n"
              "\tattachment: notes.txt (12 bytes)\n");
    ASSERT_EQ(Mapisim("list Work --folder 'sent items'", &out), 0) << out;
    EXPECT_EQ(out, "Work Sent Items: 0 messages\n");
    ASSERT_EQ(Mapisim("outgoing", &out), 0) << out;
    EXPECT_EQ(out, "outgoing: 0 messages\n");

    // The message as the library shows it: its body by stream only.
    auto home = store::FindProfile("Home");
    ASSERT_TRUE(home);
    auto inbox = store::ReadFolder(home->store, store::Folder::Inbox);
    ASSERT_EQ(inbox.size(), 1u);
    // The body is exactly the 20000 bytes requested by --body-size.
    EXPECT_EQ(store::Text(inbox[0].second.props, PR_BODY).size(), 20000u);
    // The flags are exactly MSGFLAG_HASATTACH: the message has an attachment and is still unread.
    EXPECT_EQ(store::Number(inbox[0].second.props, PR_MESSAGE_FLAGS), MSGFLAG_HASATTACH);

    // The tool installed the library this program links: one copy.
    loader::Module m = loader::LoadLibrary(kMapiLibrary);
    ASSERT_NE(m, loader::kNoModule);
    // The entry point found by ordinal in the loaded library is the very FreeProws this test
    // links, so only one copy of the library is present.
    EXPECT_EQ(loader::GetProc<LPFREEPROWS>(m, kFreeProwsOrdinal), &FreeProws);
    EXPECT_TRUE(loader::FreeLibrary(m));

    ASSERT_EQ(Mapisim("uninstall", &out), 0) << out;
    EXPECT_FALSE(registry::GetString(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue));
    // After uninstall, loading by name fails and the registry value is gone.
    EXPECT_EQ(loader::LoadLibrary(kMapiLibrary), loader::kNoModule);
}

TEST(Mapisim, BadCommandLinesAndDamagedFiles) {
    std::string out;
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    // Each case gives the arguments, the expected exit code and a text that must appear in the
    // merged output.
    const Case cases[] = {
        {"", 2, "no command"},
        {"frobnicate", 2, "unknown command frobnicate"},
        {"deliver --subject x", 2, "deliver needs --profile"},
        {"deliver --profile Nobody", 1, "no profile named Nobody"},
        {"deliver --profile A --body x --body-size 3", 2, "exclude each other"},
        {"deliver --profile A --body-size 12k", 2, "--body-size takes a byte count"},
        {"deliver --profile A --attach /nonexistent/file", 1, "/nonexistent/file: "},
        {"list A --folder Junk", 2, "no folder Junk"},
        {"add-profile", 2, "add-profile takes one name"},
        {"add-profile B --colour red", 2, "unknown option --colour"},
    };
    // Profile A is made first so that cases naming A get past the profile lookup and reach the
    // later checks.
    ASSERT_EQ(Mapisim("add-profile A", &out), 0) << out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Mapisim(c.args, &out), c.code) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    // This delivery makes inbox/1.msg in store 1, which is damaged at the end of the test.
    ASSERT_EQ(Mapisim("deliver --profile A --subject one", &out), 0) << out;
    // Saves killed in an earlier run left temporary files: the next program
    // to use the mail system removes those whose writer is gone.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    const std::string store = text::JoinPath(store::DataFolder(), "stores", "1");
    // Temporary names carry the writer's pid after ".~": one file in the inbox and one beside the
    // store.
    const std::string killed[] = {text::JoinPath(store, "inbox", ".1.msg.~" + std::to_string(dead) + "-0"),
                                  text::JoinPath(store, ".store.~" + std::to_string(dead) + "-4")};
    for (const std::string& k : killed) ASSERT_TRUE(files::WriteWholeFile(k, std::string("part")));
    // Any run that uses the mail system, here list, removes both files.
    ASSERT_EQ(Mapisim("list A", &out), 0) << out;
    for (const std::string& k : killed) EXPECT_FALSE(files::FileExists(k)) << k;
    std::string file = text::JoinPath(store::DataFolder(), "stores", "1", "inbox", "1.msg");
    // A message file overwritten with junk makes list fail with exit 1 and a line that names the
    // file.
    ASSERT_TRUE(files::WriteWholeFile(file, std::string("garbage")));
    EXPECT_EQ(Mapisim("list A", &out), 1);
    EXPECT_EQ(out, "mapisim: " + file + ": not a message file\n");
}

}  // namespace
}  // namespace orvo::mapi
