// Smapihand's driver against the mapi32 stand-in and its simulated mail
// system: the workers run in the call frame as the exports run them, the
// fixtures go straight into the store, and the library's call log, faults
// and buffer counter show what the driver did.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/framework/mail_msg.h"
#include "mail/smapi/smapi_app.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/install/install.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

namespace ms = orvo::mapi::store;
using namespace orvo::mapi;
// The user id every Logon in these tests uses. It is also the id the settings are saved under in
// LibraryAndSessionStatuses, so that Logon reads them.
constexpr std::uint32_t kMapiUser = userstore::kDefaultUserId;

// A row of a fixture message.
ms::Props Row(const std::string& name, const std::string& address, ULONG type) {
    // Builds one recipient row: display name, address type fixed to SMTP, address, and the
    // recipient type. File adds the row id later.
    ms::Props row;
    ms::SetBytes(row, PR_DISPLAY_NAME, name);
    ms::SetBytes(row, PR_ADDRTYPE, "SMTP");
    ms::SetBytes(row, PR_EMAIL_ADDRESS, address);
    ms::SetNumber(row, PR_RECIPIENT_TYPE, type);
    return row;
}

// Builds an attachment row stored by value with its file name and bytes. File numbers it by
// position.
ms::Props FileRow(const std::string& name, const std::string& data) {
    ms::Props row;
    ms::SetNumber(row, PR_ATTACH_METHOD, ATTACH_BY_VALUE);
    ms::SetBytes(row, PR_ATTACH_LONG_FILENAME, name);
    ms::SetBytes(row, PR_ATTACH_DATA_BIN, data);
    return row;
}

// What one GetAllMsgs call produced. The messages are copies taken before the array was freed.
// handedOut records whether any array came back at all.
struct Received {
    PlugInStatus status = -1;
    std::vector<CMsg> messages;
    bool handedOut = false;
};

class SmapiMapi32 : public ::testing::Test {
protected:
    // Each test starts with the library installed, two profiles, no faults, an empty call log, and
    // a live-buffer count to compare against at the end.
    void SetUp() override {
        (void)install::Ensure();
        std::string error;
        ASSERT_TRUE(mapi::Install(&error)) << error;
        work = ms::AddProfile("Work", true, "Work", "work@example.org");
        home = ms::AddProfile("Home", false, "Home", "home@example.org");
        ClearFaultsForTesting();
        ClearCallLogForTesting();
        // Taken after install and profile setup, so only buffers from the test's own calls that
        // stay unfreed change the count by TearDown.
        buffersBefore = LiveBuffersForTesting();
    }
    void TearDown() override {
        (void)Run([&] { return app.Uninitialize(); });
        loader::ClearMissingForTesting();
        ClearFaultsForTesting();
        // Any difference fails the test. This is how the mid-read failure test checks that its
        // handed-out buffers were all released.
        EXPECT_EQ(buffersBefore, LiveBuffersForTesting()) << "buffers left unfreed";
    }

    template <typename F>
    PlugInStatus Run(F f) {
        // Every driver call goes through Frame, the same way the exports run the workers.
        return app.Frame(f);
    }
    // openStore is passed straight to Logon. LibraryAndSessionStatuses shows that 1 and 0 log
    // different logon flags.
    void Start(std::int32_t openStore = 1) {
        ASSERT_EQ(status::kOk, Run([&] { return app.Initialize(); }));
        ASSERT_EQ(status::kOk, Run([&] { return app.Logon(openStore, kMapiUser); }));
    }

    // A message in Work's Inbox, as a mail program received it.
    ms::MessageKey File(const std::string& subject, const std::string& body, ms::Props sender = {},
                        std::vector<ms::Props> recipients = {}, std::vector<ms::Props> files = {}) {
        ms::Message m;
        ms::SetBytes(m.props, PR_SUBJECT, subject);
        ms::SetBytes(m.props, PR_BODY, body);
        for (const ms::Prop& p : sender) ms::Set(m.props, p);
        for (std::size_t i = 0; i < recipients.size(); ++i) {
            // Row ids and attachment numbers follow position (0, 1, 2…), so callers never set
            // them.
            ms::SetNumber(recipients[i], PR_ROWID, static_cast<std::int64_t>(i));
            m.recipients.push_back(recipients[i]);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            ms::SetNumber(files[i], PR_ATTACH_NUM, static_cast<std::int64_t>(i));
            m.attachments.push_back(files[i]);
        }
        // Every fixture goes to Work's Inbox. The returned key lets a test rewrite the stored
        // message, as the delivery-time setup below does.
        return ms::DeliverTo(work, m);
    }

    Received Receive() {
        Received r;
        MailMsg** array = nullptr;
        std::int32_t count = 0;
        r.status = Run([&] { return app.GetAllMsgs(&array, &count); });
        r.handedOut = array != nullptr;
        // Each MailMsg is copied into a CMsg before FreeMailMsg releases the array it points into.
        for (std::int32_t i = 0; array && i < count; ++i) r.messages.emplace_back(*array[i]);
        if (array) {
            // FreeMailMsg must return 0 for any array handed out, including an empty one.
            EXPECT_EQ(0, FreeMailMsg(array, count));
        }
        return r;
    }
    // Turns a CMsg into the single block the driver's calls take; it is released with std::free
    // when the pointer goes. Flatten must return 0.
    static std::unique_ptr<MailMsg, void (*)(MailMsg*)> Flat(const CMsg& m) {
        MailMsg* block = nullptr;
        EXPECT_EQ(0, m.Flatten(&block));
        return {block, [](MailMsg* b) { std::free(b); }};
    }
    static int Logged(const std::string& what) {
        int n = 0;
        // Counts matching log lines, not matches within a line.
        for (const std::string& line : CallLogForTesting()) n += line.find(what) != std::string::npos;
        return n;
    }
    // Lists only normal files directly in the private temporary folder. Tests expect it to be
    // empty after reads, so attachment files written while reading must be gone.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const files::FindData& f : files::FindAll(root::PrivateTemp() + "/*", files::kAttrNormal))
            names.push_back(f.name);
        return names;
    }

    CSmapiHostApp app;
    ms::Profile work, home;
    long buffersBefore = 0;
};

TEST_F(SmapiMapi32, MessagesAsTheHostSeesThem) {
    testing::ScopedTimeZone zone("Europe/Berlin");
    // Three fixtures: an LF body with one To row; a CR LF body with one attachment; and a named
    // sender with no address plus To, Cc and Bcc rows and a To row that has no name.
    const ms::MessageKey lf = File("lf", "a\nb", {}, {Row("Work", "work@example.org", MAPI_TO)});
    File("crlf", "x\r\ny\nz", {}, {}, {FileRow("notes.txt", std::string(100, 'n'))});
    ms::Props sender;
    ms::SetBytes(sender, PR_SENDER_NAME, "Ann <ann@example.net>");
    ms::SetBytes(sender, PR_SENDER_EMAIL_ADDRESS, "");
    File("named", "hi", sender,
         {Row("Work", "work@example.org", MAPI_TO), Row("Home", "home@example.org", MAPI_CC),
          Row("Bea", "bea@example.net", MAPI_BCC), Row("", "carl@example.net", MAPI_TO)});
    // A delivery time the test knows.
    std::string out;
    ASSERT_EQ(0, testing::RunCommand("date -d '2001-07-04 09:30' +%s", &out));
    const std::int64_t when = std::stoll(out);
    ms::Message m = *ms::ReadMessage(lf);
    // Stores a known local instant as a file time. Both sent and received are then expected to
    // equal it, read back under the Berlin zone set above.
    ms::SetNumber(m.props, PR_MESSAGE_DELIVERY_TIME, ms::FileTimeOf(when));
    ms::WriteMessage(lf, m);

    Start();
    Received r = Receive();
    ASSERT_EQ(status::kOk, r.status);
    // Messages come back in delivery order, so index 0 is "lf", 1 is "crlf" and 2 is "named".
    ASSERT_EQ(3u, r.messages.size());
    const CMsg& a = r.messages[0];
    EXPECT_EQ("lf", a.subject);
    EXPECT_EQ("a\r\nb", a.body);  // LF text stored as CR LF
    // The 3-character "a\nb" becomes "a\r\nb", so size is 4.
    EXPECT_EQ(4u, a.size);
    EXPECT_EQ(when, a.sent);
    EXPECT_EQ(when, a.received);
    EXPECT_EQ("work@example.org (Work)", a.to);
    EXPECT_EQ(msgflags::kFromStore, a.flags & msgflags::kFromStore);
    EXPECT_EQ(0u, a.flags & msgflags::kRead);  // peeked: still unread
    EXPECT_EQ(wordflags::kDetailFull, a.wordFlags & wordflags::kDetailMask);
    EXPECT_EQ(0, a.wordFlags & wordflags::kAttachmentMask);
    ASSERT_FALSE(a.blob2.IsEmpty());
    // blob2 holds the message id with its terminating NUL, so its last byte must be zero.
    EXPECT_EQ('\0', a.blob2.Data()[a.blob2.Length() - 1]);  // the id with its NUL

    EXPECT_EQ("x\r\ny\nz", r.messages[1].body);  // CR LF text only reflowed
    EXPECT_EQ(wordflags::kHasFiles, r.messages[1].wordFlags & wordflags::kAttachmentMask);
    // The attachment sets the has-files bits but leaves the attachments text empty.
    EXPECT_EQ("", r.messages[1].attachments);

    const CMsg& c = r.messages[2];
    EXPECT_EQ("ann@example.net (Ann)", c.from);
    // To rows are joined by a comma with no space. A row without a display name shows the bare
    // address.
    EXPECT_EQ("work@example.org (Work),carl@example.net", c.to);
    EXPECT_EQ("home@example.org (Home)", c.cc);
    EXPECT_EQ("bea@example.net (Bea)", c.bcc);

    // Every read peeked; the attachment's file went with its read.
    EXPECT_EQ(3, Logged("MAPIReadMail"));
    for (const std::string& line : CallLogForTesting())
        if (line.find("MAPIReadMail") != std::string::npos) {
            // Each MAPIReadMail log line must carry the same flag value.
            EXPECT_NE(std::string::npos, line.find("flags=128")) << line;
        }
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(status::kOk, Run([&] { return app.Logoff(); }));
    // Session() is 0 once Logoff succeeds.
    EXPECT_EQ(0u, app.Session());
}

TEST_F(SmapiMapi32, AReadFailureInTheMiddleHandsOutNothing) {
    for (int i = 0; i < 3; ++i) File("m" + std::to_string(i), "body", {}, {}, {FileRow("f.bin", "data")});
    Start();
    // The second MAPIReadMail call fails, after the first has already succeeded and written its
    // attachment file.
    FailCallForTesting("MAPIReadMail", 2, static_cast<HRESULT>(smapi::MAPI_E_FAILURE));
    Received r = Receive();
    EXPECT_EQ(status::kMessageUnreadable, r.status);
    // On failure no array is handed out, not even a partial one.
    EXPECT_FALSE(r.handedOut);
    EXPECT_TRUE(TempFiles().empty());  // the first read's file too
    // The buffer count is checked as every test ends.
}

TEST_F(SmapiMapi32, ReadStatusPeekAndPriority) {
    File("one", "body");
    Start();
    Received r = Receive();
    ASSERT_EQ(1u, r.messages.size());
    auto block = Flat(r.messages[0]);
    // read 0: 1, nothing called, nothing changed.
    ClearCallLogForTesting();
    // Read status 0 returns kNotSupported without any read call, and the next Receive still shows
    // the message unread.
    EXPECT_EQ(status::kNotSupported, Run([&] { return app.SetMsgReadStatus(*block, 0); }));
    EXPECT_EQ(0, Logged("MAPIReadMail"));
    EXPECT_EQ(0u, Receive().messages[0].flags & msgflags::kRead);
    // read 1: an envelope read that marks it.
    EXPECT_EQ(status::kOk, Run([&] { return app.SetMsgReadStatus(*block, 1); }));
    // After read status 1, the same message comes back with kRead set.
    EXPECT_EQ(msgflags::kRead, Receive().messages[0].flags & msgflags::kRead);
    EXPECT_EQ(status::kOk, Run([&] { return app.SetMsgPriority(*block, kPriorityHigh); }));
    // A block that did not come from the store: 3, nothing called.
    CMsg fresh;
    auto none = Flat(fresh);
    ClearCallLogForTesting();
    // A block flattened from a fresh CMsg carries no store id. Both calls fail with
    // kMailSystemFailed, and the call log stays empty.
    EXPECT_EQ(status::kMailSystemFailed, Run([&] { return app.SetMsgReadStatus(*none, 1); }));
    EXPECT_EQ(status::kMailSystemFailed, Run([&] { return app.DeleteMsg(*none); }));
    EXPECT_TRUE(CallLogForTesting().empty());
    // Delete moves it to Deleted Items.
    EXPECT_EQ(status::kOk, Run([&] { return app.DeleteMsg(*block); }));
    // DeleteMsg leaves the Inbox empty and one message in Deleted.
    EXPECT_TRUE(ms::ListMessages(work.store, ms::Folder::Inbox).empty());
    EXPECT_EQ(1u, ms::ListMessages(work.store, ms::Folder::Deleted).size());
}

TEST_F(SmapiMapi32, LibraryAndSessionStatuses) {
    // Logon before Initialize fails with kLogonFailed.
    EXPECT_EQ(status::kLogonFailed, Run([&] { return app.Logon(1, kMapiUser); }));  // before Initialize
    EXPECT_EQ(status::kOk, Run([&] { return app.Initialize(); }));
    EXPECT_EQ(status::kOk, Run([&] { return app.Uninitialize(); }));
    // After Uninitialize, mapi32.dll's load count is back at 0.
    EXPECT_EQ(0, loader::LoadCountForTesting("mapi32.dll"));

    // With one entry point missing, Initialize returns kEntryPointMissing, leaves initialised
    // false and unloads the library. With the whole library missing, it returns kCannotLoadMapi.
    loader::SetMissingForTesting("mapi32.dll", "MAPIResolveName");
    EXPECT_EQ(status::kEntryPointMissing, Run([&] { return app.Initialize(); }));
    EXPECT_FALSE(app.initialised);
    EXPECT_EQ(0, loader::LoadCountForTesting("mapi32.dll"));  // not kept loaded
    loader::ClearMissingForTesting();
    loader::SetMissingForTesting("mapi32.dll");
    EXPECT_EQ(status::kCannotLoadMapi, Run([&] { return app.Initialize(); }));
    loader::ClearMissingForTesting();

    // Logon flags: a forced download with the open-store flag.
    ASSERT_EQ(status::kOk, Run([&] { return app.Initialize(); }));
    ClearCallLogForTesting();
    EXPECT_EQ(status::kOk, Run([&] { return app.Logon(1, kMapiUser); }));
    // The log is cleared only before the first Logon. A count of 1 for each flag text therefore
    // means each Logon logged its own value exactly once.
    EXPECT_EQ(1, Logged("flags=4098"));
    EXPECT_EQ(status::kOk, Run([&] { return app.Logoff(); }));
    EXPECT_EQ(status::kOk, Run([&] { return app.Logon(0, kMapiUser); }));
    EXPECT_EQ(1, Logged("flags=2"));
    EXPECT_EQ(status::kOk, Run([&] { return app.Logoff(); }));
    // Logging off twice: the session is gone.
    EXPECT_EQ(status::kCannotCreate, Run([&] { return app.Logoff(); }));
    // An account no profile has.
    CSmapiSettings s;
    // Saves, for kMapiUser, a mail system and an account that neither profile has, so the next
    // Logon reads them and fails.
    s.SetMailSystem("Netscape Communicator");
    s.SetUserAccount("Nobody");
    (void)s.Save(kMapiUser);
    EXPECT_EQ(status::kLogonFailed, Run([&] { return app.Logon(1, kMapiUser); }));
}

TEST_F(SmapiMapi32, AttachmentsAMailProgramKeepsSurviveTheRead) {
    const std::string kept = root::Sub("kept") + "/plan.txt";
    testing::WriteAll(kept, "plan");
    ms::Props byReference;
    // This row points at a file outside the temporary folder. After the read, that file must still
    // exist, while the copy written for the by-value row must be gone.
    ms::SetNumber(byReference, PR_ATTACH_METHOD, 2);  // by reference
    ms::SetBytes(byReference, PR_ATTACH_LONG_FILENAME, "plan.txt");
    ms::SetBytes(byReference, PROP_TAG(PT_STRING8, 0x3708), kept);
    File("kept", "body", {}, {}, {byReference, FileRow("copy.txt", "copy")});
    Start();
    Received r = Receive();
    ASSERT_EQ(status::kOk, r.status);
    EXPECT_EQ(wordflags::kHasFiles, r.messages[0].wordFlags & wordflags::kAttachmentMask);
    EXPECT_TRUE(files::FileExists(kept));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SmapiMapi32, SendResolvesWhatItCanAndQueuesInternetAddresses) {
    Start();
    CMsg out;
    out.subject = "Plans";
    out.body = "See you.";
    // The To text mixes a profile name and an address no profile has, separated by a comma. The Cc
    // uses an "SMTP:" prefix.
    out.to = "Home, x@other.net";
    out.cc = "SMTP:work@example.org";
    out.wordFlags |= wordflags::kReadReceipt;
    auto block = Flat(out);
    EXPECT_EQ(status::kOk, Run([&] { return app.SendMsg(*block); }));
    // Home got it; the unknown Internet address went out under its name.
    const auto inbox = ms::ReadFolder(home.store, ms::Folder::Inbox);
    ASSERT_EQ(1u, inbox.size());
    EXPECT_EQ("Plans", ms::Text(inbox[0].second.props, PR_SUBJECT));
    const auto outgoing = ms::Outgoing();
    ASSERT_EQ(1u, outgoing.size());
    bool named = false;
    for (const ms::Props& row : outgoing[0].second.recipients)
        named |= ms::Text(row, PR_EMAIL_ADDRESS) == "x@other.net";
    EXPECT_TRUE(named);
    // The sent copy lands in Work's Sent folder, and a single MAPISendMail call carries every
    // recipient.
    EXPECT_EQ(1u, ms::ListMessages(work.store, ms::Folder::Sent).size());
    EXPECT_EQ(1, Logged("MAPISendMail"));

    // A name nobody has is refused: 212.
    CMsg bad;
    bad.subject = "Lost";
    bad.to = "nobody";
    auto badBlock = Flat(bad);
    // A bare name that matches no profile fails the whole send with kMessageNotFound.
    EXPECT_EQ(status::kMessageNotFound, Run([&] { return app.SendMsg(*badBlock); }));
}

TEST_F(SmapiMapi32, ResolveNeverWritesPastTheDescriptorsAndSetMsgSavesANewMessage) {
    Start();
    // Two entries into room for one: the second is left alone.
    smapi::MapiRecipDesc one[1] = {};
    std::size_t next = 0;
    // There is room for one descriptor and two names separated by ';'. next stops at 1, and only
    // the first name, resolved to "Home", is written.
    EXPECT_EQ(status::kOk, Run([&] { return app.ResolveRecipients(one, &next, 1, "home; work", smapi::MAPI_TO); }));
    EXPECT_EQ(1u, next);
    EXPECT_STREQ("Home", one[0].lpszName);
    // Frees the resolved descriptor's buffers with the same count, before TearDown checks the
    // buffer count.
    CSmapiHostApp::FreeRecipients(one, 1);

    CMsg draft;
    draft.subject = "Draft";
    draft.body = "Later.";
    draft.from = "work@example.org";
    draft.to = "home@example.org";
    auto block = Flat(draft);
    const std::size_t before = ms::ListMessages(work.store, ms::Folder::Inbox).size();
    // SetMsg stores the draft as a new message in Work's Inbox. The count taken before makes the
    // check independent of earlier contents.
    EXPECT_EQ(status::kOk, Run([&] { return app.SetMsg(*block); }));
    const auto inbox = ms::ReadFolder(work.store, ms::Folder::Inbox);
    ASSERT_EQ(before + 1, inbox.size());
    EXPECT_EQ("Draft", ms::Text(inbox.back().second.props, PR_SUBJECT));
}

}  // namespace
}  // namespace orvo::mail
