// vimpo run as a person runs it, on the test's own data root.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/system_call_fault.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/vim/post_office.h"

namespace orvo::vim {
namespace {

// The command runs through a shell with the input piped in by printf, so a "\\n" in the source
// becomes a newline for printf. Standard error is merged into *out. The arguments are pasted in as
// they are, so callers quote them themselves.
int Vimpo(const std::string& input, const std::string& args, std::string* out) {
    out->clear();
    return testing::RunCommand("printf '" + input + "' | '" + std::string(VIMPO_PROGRAM) + "' " + args + " 2>&1", out);
}

// This walks through a whole set-up. User names clash regardless of case, so "Bob" fails against
// "bob", while a delivery to "BOB" reaches bob.
TEST(Vimpo, TheReadmeCommandsSetUpAndShowAPostOffice) {
    std::string out;
    ASSERT_EQ(Vimpo("", "create --gateway SMTP --default-user alice", &out), 0) << out;
    EXPECT_NE(out.find("Created the post office " + PostOffice::DefaultPath() + "\n"), std::string::npos) << out;
    for (const char* u : {"alice --display 'Alice Adams'", "bob", "carl"})
        ASSERT_EQ(Vimpo("pw-123\\n", std::string("add-user ") + u, &out), 0) << out;
    EXPECT_EQ(Vimpo("pw\\n", "add-user Bob", &out), 1) << out;  // taken, in any case
    EXPECT_NE(out.find("vimpo: the user Bob exists"), std::string::npos) << out;
    ASSERT_EQ(Vimpo("", "add-entry Friends Dora 'dora@example.com at SMTP'", &out), 0) << out;

    // The attachment is exactly 12 bytes, and the body "Hi Bob" is 6, which the list output below
    // shows.
    const std::string attachment = root::Path() + "/notes.txt";
    ASSERT_TRUE(files::WriteWholeFile(attachment, std::string("twelve bytes")));
    ASSERT_EQ(
        Vimpo("",
              "deliver --to BOB --from 'x@y.com' --subject 'Hello there' --body 'Hi Bob' --attach '" + attachment + "'",
              &out),
        0)
        << out;
    EXPECT_EQ(out, "Delivered message #1 to the Inbox of bob\n");
    ASSERT_EQ(Vimpo("", "list bob", &out), 0) << out;
    EXPECT_NE(out.find("Inbox of bob: 1 message\n#1 unread "), std::string::npos) << out;
    EXPECT_NE(out.find("  From: x@y.com\n  Subject: Hello there\n  To: bob\n  Priority: normal\n"
                       "  Note: 6 bytes\n  Attachment: notes.txt (12 bytes)\n"),
              std::string::npos)
        << out;
    // "inbox" finds the stored "Inbox" folder, whereas Trash was never made, so listing it fails
    // with status 1.
    ASSERT_EQ(Vimpo("", "list alice --folder inbox", &out), 0) << out;
    EXPECT_EQ(out, "Inbox of alice: 0 messages\n");
    EXPECT_EQ(Vimpo("", "list alice --folder Trash", &out), 1) << out;
    ASSERT_EQ(Vimpo("", "gateway", &out), 0) << out;
    EXPECT_EQ(out, "Gateway queue (gateway word \"SMTP\"): 0 messages\nUndeliverable: 0 messages\n");

    // Nothing of a password is ever printed or stored in the clear.
    std::string dir;
    // The raw directory file is searched for the password text to show that it is not stored as
    // given.
    ASSERT_TRUE(files::ReadWholeFile(PostOffice::DefaultPath() + "/directory", &dir));
    EXPECT_EQ(dir.find("pw-123"), std::string::npos);
}

// Cutting 3 bytes off message 1 breaks its check value. Listing still shows message 2 and exits 1,
// and the cut file stays byte for byte as it was. The same holds for a directory file overwritten
// with "garbage".
TEST(Vimpo, DamagedFilesAreNamedWithTheReasonAndNotRewritten) {
    std::string out;
    const std::string po = root::Path() + "/Other PO";
    ASSERT_EQ(Vimpo("", "create '" + po + "'", &out), 0) << out;
    ASSERT_EQ(Vimpo("pw\\n", "add-user bob --po '" + po + "'", &out), 0) << out;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Vimpo("", "deliver --to bob --subject s --po '" + po + "'", &out), 0) << out;
    const std::string victim = PostOffice::Find(po)->MessagePath("bob", "Inbox", 1);
    std::string bytes;
    ASSERT_TRUE(files::ReadWholeFile(victim, &bytes));
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(files::WriteWholeFile(victim, bytes));

    // The lower-cased path finds the same post office.
    EXPECT_EQ(Vimpo("", "list bob --po '" + text::Lower(po) + "'", &out), 1) << out;
    EXPECT_NE(out.find("vimpo: refused " + victim + ": check value does not match\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Inbox of bob: 1 message\n#2 unread"), std::string::npos) << out;
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(victim, &after));
    EXPECT_EQ(after, bytes);

    const std::string dir = PostOffice::Find(po)->path() + "/directory";
    ASSERT_TRUE(files::WriteWholeFile(dir, std::string("garbage")));
    EXPECT_EQ(Vimpo("pw\\n", "add-user carl --po '" + po + "'", &out), 1) << out;
    EXPECT_NE(out.find("vimpo: refused " + dir + ": "), std::string::npos) << out;
    ASSERT_TRUE(files::ReadWholeFile(dir, &after));
    EXPECT_EQ(after, "garbage");
}

// Eight deliveries run as separate processes at the same time. All eight must arrive, numbered 1
// to 8.
TEST(Vimpo, ProcessesDeliveringAtOnceLoseNothing) {
    std::string out;
    ASSERT_EQ(Vimpo("", "create", &out), 0) << out;
    ASSERT_EQ(Vimpo("pw\\n", "add-user bob", &out), 0) << out;
    // Eight deliveries started together, each in a process of its own.
    std::string script;
    for (int i = 0; i < 8; ++i)
        script += "'" + std::string(VIMPO_PROGRAM) + "' deliver --to bob --subject m" + std::to_string(i) + " & ";
    ASSERT_EQ(testing::RunCommand(script + "wait", &out), 0) << out;
    const auto inbox = PostOffice::Find(PostOffice::DefaultPath())->List("bob", kInbox);
    ASSERT_EQ(inbox.size(), 8u);
    for (std::size_t i = 0; i < inbox.size(); ++i) EXPECT_EQ(inbox[i].number, i + 1);
}

// A delivery whose look into the user's folders fails, or misses a message
// that is there, fails with the reason and leaves every message as it was;
// the next delivery numbers past them.
TEST(Vimpo, ADeliveryNeverTakesTheNumberOfAMessageItCannotSee) {
    // WithCallAnswered makes one system call on one path return the given error or value. In the
    // third case getdents64 returns 0, so the Inbox looks empty, and the delivery must fail rather
    // than take number 1 and write over the message that is there.
    ASSERT_NO_FATAL_FAILURE(testing::RequireStrace());
    std::string out;
    ASSERT_EQ(Vimpo("", "create", &out), 0) << out;
    ASSERT_EQ(Vimpo("pw\\n", "add-user bob", &out), 0) << out;
    ASSERT_EQ(Vimpo("", "deliver --to bob --subject first", &out), 0) << out;
    const PostOffice po = *PostOffice::Find(PostOffice::DefaultPath());
    const std::string userFolder = po.path() + "/mail/bob", first = po.MessagePath("bob", kInbox, 1);
    std::string old;
    ASSERT_TRUE(files::ReadWholeFile(first, &old));
    const struct {
        const char* what;
        std::string path, call, answer, reason;
    } cases[] = {
        {"the user's folder cannot be opened", userFolder, "openat", "error=EACCES",
         "cannot list the folder " + userFolder + ": Access is denied."},
        {"the Inbox cannot be opened", userFolder + "/Inbox", "openat", "error=EIO",
         "cannot list the folder " + userFolder + "/Inbox: "},
        {"the Inbox is listed as empty", userFolder + "/Inbox", "getdents64", "retval=0",
         "cannot write " + first + ": "},
    };
    // For each fault the delivery must exit 1 with the reason and print no "Delivered" line.
    // Message 1 must be unchanged, and the Inbox must hold only its file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = testing::WithCallAnswered(
            c.path, c.call, c.answer, "'" + std::string(VIMPO_PROGRAM) + "' deliver --to bob --subject second 2>&1");
        out.clear();
        EXPECT_EQ(testing::RunCommand(line, &out), 1) << out;
        EXPECT_NE(out.find("vimpo: " + c.reason), std::string::npos) << out;
        EXPECT_EQ(out.find("Delivered"), std::string::npos) << out;
        std::string now;
        ASSERT_TRUE(files::ReadWholeFile(first, &now));
        EXPECT_EQ(now, old);
        EXPECT_EQ(po.List("bob", kInbox).size(), 1u);
        // Nothing half-made is left beside the messages.
        out.clear();
        EXPECT_EQ(testing::RunCommand("ls -A '" + userFolder + "/Inbox'", &out), 0);
        EXPECT_EQ(out, "00000001.msg\n");
    }
    // Once the faults are gone, the next delivery takes number 2, past the message that the failed
    // attempts could not see.
    ASSERT_EQ(Vimpo("", "deliver --to bob --subject second", &out), 0) << out;
    EXPECT_EQ(out, "Delivered message #2 to the Inbox of bob\n");
    EXPECT_EQ(po.List("bob", kInbox).size(), 2u);
}

// Each of these lines must exit 2 and print the usage: no command, an unknown command, too many or
// too few words, a missing --to, an unknown option, and a one-value option given twice.
TEST(Vimpo, WrongCommandLinesShowTheUsage) {
    std::string out;
    for (const char* args : {"", "frobnicate", "create a b", "add-user", "deliver --subject x", "list",
                             "list bob --bogus x", "add-entry Book Name", "deliver --to bob --to fred"}) {
        EXPECT_EQ(Vimpo("", args, &out), 2) << args;
        EXPECT_NE(out.find("usage: vimpo create"), std::string::npos) << args;
    }
    // A one-value option given twice is refused, not silently the last.
    EXPECT_EQ(Vimpo("", "deliver --to bob --to fred", &out), 2);
    EXPECT_NE(out.find("vimpo: --to is given twice\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::vim
