// poctl's container and member commands end to end on a seeded post office:
// a user makes a folder and still finds the Inbox first; the administrator
// makes shared containers and a shared list, renames and removes, and files
// members from seeded entries; refusals say why.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/message_entry.h"

namespace orvo::postoffice {
namespace {

// Each call runs the built poctl binary through a shell. The input is piped in as the password
// line, so "\\n" gives an empty line and "secret\\n" a password. --check adds the verdict line,
// and 2>&1 brings error output into `out` as well.
class PoctlContainersTest : public testsupport::PostOfficeTest {
protected:
    int Run(const std::string& input, const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand(
            "printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " --check 2>&1", out);
    }
    // The text may appear anywhere in the output.
    static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
};

// A user's folder, the administrator's shared list, members and shared containers, each change
// checked through the listing it prints.
TEST_F(PoctlContainersTest, ASeededUserAndTheAdministratorWorkThroughPoctl) {
    Create(100, false, "Homeside");
    Seed("Reed", "Alma");
    const testsupport::Seeded marsh = Seed("Marsh");
    // Eastside is seeded as a post office entry so that adding it as a member later meets status
    // -42.
    Seed("Eastside", "", kEntryNonLocal | kEntryPostOffice | kEntryNoUserFile, 0, false);
    Policy(-1);
    creator_.reset();
    const std::string po = path_ + " ";
    std::string out;

    // The user's own folders: Archive follows the Inbox.
    EXPECT_EQ(Run("\\n", "containers " + po + "'Alma Reed' folders make Archive", &out), 0) << out;
    EXPECT_TRUE(Has(out, "make: status 0 (success)\n")) << out;
    // Both lines must appear, and Archive must come after the Inbox: making a folder leaves the
    // Inbox first in the chain.
    const std::size_t inbox = out.find(" Inbox flags 0 messages 0 unread 0 members 0\n");
    const std::size_t archive = out.find(" Archive flags 0 messages 0 unread 0 members 0\n");
    ASSERT_NE(inbox, std::string::npos) << out;
    ASSERT_NE(archive, std::string::npos) << out;
    EXPECT_LT(inbox, archive) << out;
    EXPECT_TRUE(Has(out, "total messages 0, unread 0\n")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
    // The Inbox cannot be removed; the refusal gives exit 1 and status -13.
    EXPECT_EQ(Run("\\n", "containers " + po + "'Alma Reed' folders remove Inbox", &out), 1) << out;
    EXPECT_TRUE(Has(out, "remove: status -13 (not permitted)\n")) << out;

    // The administrator's shared list and its members.
    EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared-lists make Everyone", &out), 0) << out;
    EXPECT_TRUE(Has(out, " Everyone flags 2 messages 0 unread 0 members 0\n")) << out;
    // The second add names the entry in lower case. The listing printed after it shows both
    // members and a count of 2.
    for (const char* name : {"'Reed, Alma'", "marsh"})
        EXPECT_EQ(Run("secret\\n", "members " + po + "Homeside shared-lists Everyone add " + name, &out), 0) << out;
    EXPECT_TRUE(Has(out, std::to_string(marsh.number) + " Marsh\n")) << out;
    EXPECT_TRUE(Has(out, " Reed, Alma\nmembers 2\n")) << out;
    // Filing a member a second time is refused with -37, the status Print explains as taken or
    // already a member.
    EXPECT_EQ(Run("secret\\n", "members " + po + "Homeside shared-lists Everyone add Marsh", &out), 1) << out;
    EXPECT_TRUE(Has(out, "add: status -37")) << out;
    EXPECT_EQ(Run("secret\\n", "members " + po + "Homeside shared-lists Everyone add Eastside", &out), 1) << out;
    EXPECT_TRUE(Has(out, "add: status -42 (a post office cannot be a member)\n")) << out;
    // A user reads the shared list but changes nothing.
    EXPECT_EQ(Run("\\n", "members " + po + "'Alma Reed' shared-lists Everyone remove Marsh", &out), 1) << out;
    EXPECT_TRUE(Has(out, "remove: status -13 (not permitted)\n")) << out;
    EXPECT_TRUE(Has(out, "members 2\n")) << out;
    EXPECT_EQ(Run("secret\\n", "members " + po + "Homeside shared-lists Everyone remove Marsh", &out), 0) << out;
    EXPECT_TRUE(Has(out, "remove: status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "members 1\n")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;

    // Shared containers: made, renamed, refused, removed.
    for (const char* name : {"News", "Notices"})
        EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared make " + name, &out), 0) << out;
    EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared rename Notices Bulletins", &out), 0) << out;
    // After the rename, Bulletins is listed ahead of News, and shared containers show flags 4
    // where the shared list showed 2.
    const std::size_t bulletins = out.find(" Bulletins flags 4 messages 0 new 0 members 0\n");
    const std::size_t news = out.find(" News flags 4 messages 0 new 0 members 0\n");
    ASSERT_NE(bulletins, std::string::npos) << out;
    EXPECT_LT(bulletins, news) << out;
    // NEWS differs from News only in case and is refused as taken (-37).
    EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared make NEWS", &out), 1) << out;
    EXPECT_TRUE(Has(out, "make: status -37")) << out;
    // 31 characters is one past the 30 the message for -41 names.
    EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared make " + std::string(31, 'x'), &out), 1) << out;
    EXPECT_TRUE(Has(out, "make: status -41")) << out;
    EXPECT_EQ(Run("\\n", "containers " + po + "'Alma Reed' shared make Mine", &out), 1) << out;
    EXPECT_TRUE(Has(out, "make: status -13 (not permitted)\n")) << out;
    EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared remove News", &out), 0) << out;
    EXPECT_FALSE(Has(out, " News flags")) << out;
    // The second remove finds no container of that name, so it is refused by Match with no engine
    // status.
    EXPECT_EQ(Run("secret\\n", "containers " + po + "Homeside shared remove News", &out), 1) << out;
    EXPECT_TRUE(Has(out, "remove: no shared named News\n")) << out;
    EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
    // A wrong command line.
    EXPECT_EQ(Run("", "containers " + po + "Homeside boxes", &out), 2) << out;
    EXPECT_EQ(Run("", "containers " + po + "Homeside shared make", &out), 2) << out;
}

// A chain whose last link leads back to its first record: every walk of it
// ends, the listing where it comes round, a change and a count where the
// engine's bound from the file's size stops them, each named as damage.
TEST_F(PoctlContainersTest, EveryWalkOfALoopingChainEndsAsDamage) {
    // Two shared containers and two Inbox messages are made through poctl, then the files are
    // edited so that both chains loop.
    Create(100, false, "Homeside");
    const testsupport::Seeded alma = Seed("Reed", "Alma");
    Policy(-1);
    const std::string po = path_ + " ";
    std::string out;
    for (const char* name : {"News", "Notices"})
        ASSERT_EQ(Run("secret\\n", "containers " + po + "Homeside shared make " + name, &out), 0) << out;
    for (const char* subject : {"One", "Two"})
        ASSERT_EQ(Run("\\n", "send " + po + "'Alma Reed' --to 'Reed, Alma' --subject " + subject, &out), 0) << out;
    CNamedDbFile& db = Db();
    db.BeginUpdate();
    // Notices, the second container, gets its next link set back to News, the first, so the shared
    // chain is a two-record loop.
    const std::uint32_t news = db.ReadLink(kHdrContainers), notices = db.ReadLink(news + kCtrNext);
    db.WriteLink(notices + kCtrNext, news);
    db.EndUpdate();
    // In Alma's user file, the Inbox's second message is linked back to its first one.
    WithUserFile(alma.number, [](CDbFile& f) {
        const std::uint32_t inbox = f.ReadLink(kHdrFirstFolder);
        const std::uint32_t first = f.ReadLink(inbox + kContainerMessageRoot),
                            second = f.ReadLink(first + kMsgEntryNext);
        f.WriteLink(second + kMsgEntryNext, first);
    });
    creator_.reset();
    struct Walk {
        std::string input, args, says;
    };
    // Each walk must exit 2 and report damage. Listings stop where a record comes round again,
    // while a make and "show 32000" end as fatal errors.
    const Walk walks[] = {
        {"secret\\n", "containers " + po + "Homeside shared", "the chain comes round to 0x"},
        {"\\n", "containers " + po + "'Alma Reed' shared", "the chain comes round to 0x"},
        {"secret\\n", "containers " + po + "Homeside shared make Other", "fatal error -1 (a damaged file"},
        {"\\n", "messages " + po + "'Alma Reed' folders Inbox", "the chain comes round to entry 0x"},
        {"\\n", "messages " + po + "'Alma Reed' folders Inbox show 32000", "fatal error -1 (a damaged file"},
        {"\\n", "send " + po + "'Alma Reed' --to 'Reed, Alma' --subject Three", "verdict: damaged"},
    };
    for (const Walk& w : walks) {
        // The arguments are printed with a failure, so the walk that did not end as damage can be
        // told apart.
        EXPECT_EQ(Run(w.input, w.args, &out), 2) << w.args << "\n" << out;
        EXPECT_TRUE(Has(out, w.says)) << w.args << "\n" << out;
        EXPECT_TRUE(Has(out, "verdict: damaged\n")) << w.args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::postoffice
