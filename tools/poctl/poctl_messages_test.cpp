// poctl send and poctl messages on a post office the test seeds: a send to
// two users one of whom has no user file (-50, one report line, the other
// served), the Inbox listed, read, copied into a container, shown and
// deleted, with the checker's report consistent after each command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/directory_entry.h"
#include "tools/poctl/poctl_test_support.h"

namespace orvo::postoffice {
namespace {

// Adds one user whose directory entry has no user file; gus_ keeps its seeding data so the error
// log can be checked by its entry number.
class PoctlMessagesTest : public testsupport::PoctlUsersTest {
protected:
    void SeedMore() override { gus_ = Seed("Gray", "Gus", kEntryNoUserFile, 0, false); }
    // Runs poctl messages for one user and checks both the exit status and the consistent verdict
    // the checker prints at the end. It returns the output for further checks.
    std::string Messages(const std::string& user, const std::string& rest, int status) {
        std::string out;
        EXPECT_EQ(Run("messages " + path_ + " '" + user + "' " + rest, &out), status) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        return out;
    }
    testsupport::Seeded gus_;
};

TEST_F(PoctlMessagesTest, SendListReadCopyShowAndDelete) {
    const std::string body = path_ + "/body.txt";
    testing::WriteAll(body, std::string("Figures attached.\n"));
    std::string out;
    // Exit 1, because each of the two sends meets the addressee that has no user file, while the
    // other addressee is still served.
    EXPECT_EQ(Run("send " + path_ +
                      " 'Nora Ives' --to 'Reed, Alma' --to 'Gray, Gus' --subject Figures --priority 1 "
                      "--body " +
                      body + " --times 2",
                  &out),
              1)
        << out;
    EXPECT_NE(out.find("send: status -50 (a user file could not be served; the others were)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" references 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
    // The delivery error log gets one line per send for the user without a file, with the entry
    // number padded to five digits. --times 2 therefore gives exactly two lines.
    std::vector<std::uint8_t> log;
    ASSERT_TRUE(files::ReadWholeFile(File("nfterror.log"), &log));
    const std::string text(log.begin(), log.end());
    char line[80];
    std::snprintf(line, sizeof line, "Delivery ERROR: couldn't open user file %05d\r\n", gus_.number);
    std::size_t lines = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << text;  // one a send

    // The Inbox shows a second entry with its flags, content summary, subject and sender. Both
    // sends arrived unread, and with the messages in a folder the owner totals read 0.
    out = Messages("Alma Reed", "folders Inbox", 0);
    EXPECT_NE(out.find("\n2 "), std::string::npos) << out;
    EXPECT_NE(out.find(" 0x0008 "), std::string::npos) << out;
    EXPECT_NE(out.find("  f  | Figures | Nora Ives\n"), std::string::npos) << out;
    EXPECT_NE(out.find("messages 2 unread 2, owner messages 0 unread 0\n"), std::string::npos) << out;

    // read 1 sets the first message's flag, so the listing printed after the action shows unread
    // falling from 2 to 1.
    out = Messages("Alma Reed", "folders Inbox read 1", 0);
    EXPECT_NE(out.find("read: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("messages 2 unread 1,"), std::string::npos) << out;

    // A container to copy into; unlike the Inbox, its messages show in the owner totals.
    ASSERT_EQ(Run("containers " + path_ + " 'Alma Reed' containers make Keep", &out), 0) << out;
    out = Messages("Alma Reed", "folders Inbox copy 1 containers Keep", 0);
    EXPECT_NE(out.find("copy: status 0 (success)\n"), std::string::npos) << out;
    // After the copy, one stored record is referenced from both Inbox and Keep, so references
    // reads 2. The 18-byte body gives content 18, one item and one part, and the owner totals now
    // count the Keep message.
    out = Messages("Alma Reed", "containers Keep show 1", 0);
    for (const char* want : {"\nreferences 2\n", "\nitems 1\nparts 1\n", "\nsummary   f \n", "\nsubject Figures\n",
                             "\nsender Nora Ives\n", "\ncontent 18\n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_NE(out.find("messages 1 unread 0, owner messages 1 unread 0\n"), std::string::npos) << out;

    // Deleting the only Keep message brings both its counts and the owner totals back to 0.
    out = Messages("Alma Reed", "containers Keep delete 1", 0);
    EXPECT_NE(out.find("delete: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("messages 0 unread 0, owner messages 0 unread 0\n"), std::string::npos) << out;
    // With Keep empty, show cannot reach message 1 and the command exits with 1.
    out = Messages("Alma Reed", "containers Keep show 1", 1);
    EXPECT_NE(out.find("show: no message 1\n"), std::string::npos) << out;
    // This user has no Outbox folder, so the lookup fails before any listing.
    out = Messages("Alma Reed", "folders Outbox", 1);
    EXPECT_NE(out.find("folder Outbox: not found\n"), std::string::npos) << out;
}

// The README's addressing commands on a fresh folder: an alias, a user of
// another post office, a shared list and a refused duplicate, shown line by
// line; nothing is sent while an addition is refused.
TEST_F(PoctlMessagesTest, AddressingAsTheReadmeShowsIt) {
    // Drives the built program through a shell: each call pipes its answers (passwords and
    // directory lines) on standard input, appends --check and merges standard error into the
    // output.
    const std::string dir = path_ + "/fresh";
    const std::string poctl = POCTL_PROGRAM;
    std::string out;
    auto run = [&](const std::string& input, const std::string& args) {
        out.clear();
        return testing::RunCommand("printf '" + input + "' | " + poctl + " " + args + " --check 2>&1", &out);
    };
    ASSERT_EQ(testing::RunCommand("mkdir " + dir, &out), 0);
    ASSERT_EQ(run("secret\\n", "create " + dir + " Eastside"), 0) << out;
    // Each input line is tab-separated. They add local users with passwords, a user without one,
    // an alias, another post office, and a user who lives on that post office.
    ASSERT_EQ(run("secret\\nadd\\tCole, Sam\\tL\\npassword\\tCole, Sam\\tpw\\nadd\\tReed, Alma\\tL\\n"
                  "password\\tReed, Alma\\tpw\\nadd\\tBerg, Ivo\\tL\\nadd\\tChief\\tA\\tReed, Alma\\n"
                  "add\\tWestside\\tP\\nadd\\tIves, Nora\\tR\\tWestside\\n",
                  "dir " + dir + " Eastside"),
              0)
        << out;
    ASSERT_EQ(run("secret\\n", "containers " + dir + " Eastside shared-lists make Team"), 0) << out;
    for (const char* member : {"'Reed, Alma'", "'Berg, Ivo'"})
        ASSERT_EQ(run("secret\\n", "members " + dir + " Eastside shared-lists Team add " + member), 0) << out;
    // The repeated --to is refused, so Address answers false and Send stores nothing, exiting with
    // 1. --show still prints the recipients, the sender and the delivery list.
    EXPECT_EQ(run("pw\\n", "send " + dir +
                               " 'Sam Cole' --to Chief --cc 'Ives, Nora' --shared-list Team --to 'Reed, Alma' --show"),
              1);
    const std::string shown =
        "add --to Chief: status 0 (success)\n"
        "add --cc Ives, Nora: status 0 (success)\n"
        "add --shared-list Team: status 0 (success)\n"
        "add --to Reed, Alma: status -37 (the message has that addressee already)\n"
        "recipient 1 0x8 Alma Reed | Alma Reed (Chief) | \n"
        "recipient 2 0x800 Nora Ives | Nora Ives at Westside | Westside\n"
        "recipient 3 0x400 Team | Team | \n"
        "sender Sam Cole | Eastside\n"
        "delivery 0x8 user 2 uses 2\n"
        "delivery 0x8000 user 5 uses 1\n"
        "delivery 0x400 user 3 uses 1\n"
        "clandata:\n";
    // Only the expected prefix is compared, since the checker's report follows it.
    EXPECT_EQ(out.substr(0, shown.size()), shown) << out;
    EXPECT_EQ(out.find("send:"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;

    // Without the duplicate, the same addressing is sent, exits with 0 and reports the stored
    // message's references.
    EXPECT_EQ(
        run("pw\\n", "send " + dir + " 'Sam Cole' --to Chief --cc 'Ives, Nora' --shared-list Team --subject Hello"), 0)
        << out;
    EXPECT_NE(out.find("send: status 0 (success)\nmessage 1 stamp 1 references 3\n"), std::string::npos) << out;
    // The addressee sees the stored groups: the alias as a directory name, the remote user with a
    // route, and the shared list.
    EXPECT_EQ(run("pw\\n", "messages " + dir + " 'Alma Reed' folders Inbox show 1"), 0) << out;
    EXPECT_NE(out.find("\naddressees To: Alma Reed\ngroup 3 Alma Reed | name Chief\n"
                       "group 11 Nora Ives | route Westside\ngroup 10 Team\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
}

// Each malformed line is a usage error: exit 2, with the usage text printed.
TEST_F(PoctlMessagesTest, WrongCommandLinesShowTheUsage) {
    std::string out;
    for (const std::string& args :
         {"send " + path_, "send " + path_ + " x --times 0", "send " + path_ + " x --priority -1",
          "messages " + path_ + " x lists Inbox", "messages " + path_ + " x folders Inbox read",
          "messages " + path_ + " x folders Inbox copy 1 lists X", "messages " + path_ + " x folders Inbox mark 1",
          "compose " + path_ + " x f --to y", "send " + path_ + " x --foreign Westside",
          "send " + path_ + " x --show 1"}) {
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args << "\n" << out;
    }
}

// poctl draft (into "Drafts", made once, and into a container given), send
// --outbox refused without an Outbox and taken with one, and a receipt
// answering a read; nothing reaches the addressee but the sent message.
TEST_F(PoctlMessagesTest, DraftsTheOutboxAndAReceipt) {
    std::string out;
    // Two drafts without --into both go to Drafts; the first save makes it, and the second reuses
    // it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Run("draft " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject Plans", &out), 0) << out;
        EXPECT_NE(out.find("draft: status 0 (success)\nmessage "), std::string::npos) << out;
    }
    out = Messages("Nora Ives", "containers Drafts", 0);
    EXPECT_NE(out.find("messages 2 unread 0,"), std::string::npos) << out;
    // A container: a folder would stand before the Outbox made below.
    ASSERT_EQ(Run("containers " + path_ + " 'Nora Ives' containers make Keep", &out), 0) << out;
    // --into containers Keep saves the draft there instead of in Drafts.
    ASSERT_EQ(Run("draft " + path_ + " 'Nora Ives' --subject Kept --into containers Keep", &out), 0) << out;
    EXPECT_NE(Messages("Nora Ives", "containers Keep", 0).find("| Kept | Nora Ives\nmessages 1 "), std::string::npos);
    // A missing --into folder refuses with exit 1, and nothing is stored.
    EXPECT_EQ(Run("draft " + path_ + " 'Nora Ives' --subject Lost --into folders Nowhere", &out), 1) << out;
    EXPECT_NE(out.find("folder Nowhere: not found\n"), std::string::npos) << out;

    // Without an Outbox folder, --outbox is refused with the general failure status.
    EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject Later --outbox", &out), 1) << out;
    EXPECT_NE(out.find("outbox: status -1 (general failure)\n"), std::string::npos) << out;
    ASSERT_EQ(Run("containers " + path_ + " 'Nora Ives' folders make Outbox", &out), 0) << out;
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject Later --outbox", &out), 0) << out;
    EXPECT_NE(Messages("Nora Ives", "folders Outbox", 0).find("| Later | Nora Ives\nmessages 1 "), std::string::npos);
    // Drafts and Outbox messages are not delivered, so the addressee's Inbox is still empty.
    out = Messages("Alma Reed", "folders Inbox", 0);
    EXPECT_NE(out.find("messages 0 unread 0,"), std::string::npos) << out;

    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject Lunch --receipt", &out), 0) << out;
    // Reading a message that asked for a receipt puts one unread receipt into the sender's Inbox.
    out = Messages("Alma Reed", "folders Inbox read 1", 0);
    out = Messages("Nora Ives", "folders Inbox", 0);
    EXPECT_NE(out.find("| Receipt of "), std::string::npos) << out;
    EXPECT_NE(out.find(" message | Alma Reed\nmessages 1 unread 1,"), std::string::npos) << out;
    // Read again: nothing more is owed.
    out = Messages("Alma Reed", "folders Inbox read 1", 0);
    EXPECT_NE(Messages("Nora Ives", "folders Inbox", 0).find("messages 1 unread 1,"), std::string::npos);
}

// Draft-specific usage errors: --outbox on a draft, --into on a send, a wrong kind, and too few or
// too many --into words.
TEST_F(PoctlMessagesTest, WrongDraftAndOutboxCommandLinesShowTheUsage) {
    std::string out;
    for (const std::string& args :
         {"draft " + path_, "draft " + path_ + " x --outbox", "send " + path_ + " x --into folders Inbox",
          "draft " + path_ + " x --into lists X", "draft " + path_ + " x --into folders",
          "draft " + path_ + " x --into folders A B"}) {
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
        EXPECT_NE(out.find("usage: poctl"), std::string::npos) << args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::postoffice

// poctl msgfile: an export, a copy back, the listing of a torn tail, a
// refused append behind it and a file that is not a message file.
namespace orvo::postoffice {
namespace {

TEST_F(PoctlMessagesTest, MessageFileExportCopyAndRefusals) {
    std::string out;
    // Two sends give the export two records to append.
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject Figures --times 2", &out), 0) << out;
    const std::string file = path_ + "/export.msg";
    ASSERT_EQ(Run("msgfile " + path_ + " 'Alma Reed' " + file + " append Inbox", &out), 0) << out;
    EXPECT_NE(out.find("append 2: status 0 (success)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" Figures\nrecords 2, torn tail 0 bytes\n"), std::string::npos) << out;
    ASSERT_EQ(Run("containers " + path_ + " 'Alma Reed' folders make Restored", &out), 0) << out;
    ASSERT_EQ(Run("msgfile " + path_ + " 'Alma Reed' " + file + " copy-to Restored", &out), 0) << out;
    EXPECT_NE(out.find("copy 2: status 0 (success)\n"), std::string::npos) << out;
    out = Messages("Alma Reed", "folders Restored", 0);
    EXPECT_NE(out.find("messages 2 unread 0,"), std::string::npos) << out;

    // A torn tail is listed around and refuses appends; nothing changes.
    std::vector<std::uint8_t> bytes = testing::ReadAll(file);
    // Three extra bytes make a torn tail. The next append is refused with exit 1, and the file's
    // bytes stay exactly as they were.
    bytes.insert(bytes.end(), {1, 2, 3});
    testing::WriteAll(file, bytes);
    EXPECT_EQ(Run("msgfile " + path_ + " 'Alma Reed' " + file + " append Inbox", &out), 1) << out;
    EXPECT_NE(out.find("append 1: status -47 (the file does not end with its last whole record)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("records 2, torn tail 3 bytes\n"), std::string::npos) << out;
    EXPECT_EQ(testing::ReadAll(file), bytes);

    // Twenty 'x' bytes are refused as not a message file. An unknown action, remove, is a usage
    // error with exit 2.
    testing::WriteAll(file, std::string(20, 'x'));
    EXPECT_EQ(Run("msgfile " + path_ + " 'Alma Reed' " + file, &out), 1) << out;
    EXPECT_NE(out.find("msgfile " + file + ": status -4 (not a message file)\n"), std::string::npos) << out;
    EXPECT_EQ(Run("msgfile " + path_ + " 'Alma Reed' " + file + " remove Inbox", &out), 2) << out;
}

}  // namespace
}  // namespace orvo::postoffice
