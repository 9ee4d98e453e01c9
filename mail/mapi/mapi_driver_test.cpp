// Mapihand's driver against the messaging library's stand-in: the library
// loaded through the loader as the plug-in loads it, the simulated mail
// system set up through the stand-in's store, faults injected through its
// rules. After every test no object of the library is alive and no buffer
// of its allocator is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mail/mapi/mapi_app.h"
#include "mail/mapi/mapi_session.h"
#include "mail/mapi/mapi_test_support.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::mail {
namespace {

namespace st = mapi::store;
using mapitest::kUser;

// Each helper runs one driver entry point inside app.Frame and returns its status. TearDown undoes
// whatever a test left open before the base fixture's checks run.
class MapiDriver : public mapitest::MapiFixture {
protected:
    PlugInStatus Initialize() {
        return app.Frame([&] { return app.DoInitialize(); });
    }
    PlugInStatus Uninitialize() {
        return app.Frame([&] { return app.DoUninitialize(); });
    }
    PlugInStatus Logon() {
        return app.Frame([&] { return app.DoLogon(1, kUser, nullptr); });
    }
    // Initialize and Logon with the stored profile `profile`.
    void Open(const std::string& profile = "Work") {
        Configure(profile);
        ASSERT_EQ(status::kOk, Initialize());
        ASSERT_EQ(status::kOk, Logon());
    }
    // Every message of the inbox, handed back again at once.
    struct Listing {
        // Stays -1 until DoGetAllMsgs returns a status.
        PlugInStatus st = -1;
        std::vector<CMsg> messages;
        bool arrayGiven = false;
    };
    // Copies each returned MailMsg into a CMsg, then frees the array and expects FreeMailMsg to
    // return 0. When no array comes back, count is ignored and nothing is freed.
    Listing All(bool headersOnly = false) {
        Listing l;
        MailMsg** array = nullptr;
        std::int32_t count = -1;
        l.st = app.Frame([&] { return app.DoGetAllMsgs(&array, &count, headersOnly); });
        // Lets failure cases check that no array, not even a partial one, was handed out.
        l.arrayGiven = array != nullptr;
        // The copies must be taken before FreeMailMsg releases the array they come from.
        for (std::int32_t i = 0; array && i < count; ++i) l.messages.emplace_back(*array[i]);
        if (array) {
            EXPECT_EQ(0, FreeMailMsg(array, count));
        }
        return l;
    }
    CMapiHostApp app;
    // The results are ignored because a test may leave the driver in any state, including never
    // initialized or already logged off.
    void TearDown() override {
        (void)app.Frame([&] { return app.DoLogoff(); });
        (void)Uninitialize();
        // Runs last, after logoff and Uninitialize have released the library.
        MapiFixture::TearDown();
    }
};

// ---- the library ---------------------------------------------------------------------------------

TEST_F(MapiDriver, InstallationTestLoadingAndBinding) {
    // The MAPIX value under this key decides whether the library counts as installed.
    const std::string key = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        PlugInStatus expected;
    };
    // Only the default string "1" passes. The string "0", a DWORD, a ten-byte value and a missing
    // key all give kMapiNotInstalled. A missing library gives kCannotLoadMapi, and a missing entry
    // point or a failing MAPIInitialize gives kCannotInitialise.
    const std::vector<Case> cases = {
        {"text 1", [] {}, status::kOk},
        {"text 0", [&] { ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, key, "MAPIX", "0")); },
         status::kMapiNotInstalled},
        {"a number", [&] { ASSERT_TRUE(registry::SetDword(registry::Hive::LocalMachine, key, "MAPIX", 1)); },
         status::kMapiNotInstalled},
        {"too long for ten bytes",
         [&] {
             // The length argument keeps the embedded NUL, so the value is ten bytes even though
             // it starts with "1".
             ASSERT_TRUE(
                 registry::SetString(registry::Hive::LocalMachine, key, "MAPIX", std::string("1\0abcdefgh", 10)));
         },
         status::kMapiNotInstalled},
        {"no key", [&] { ASSERT_TRUE(registry::DeleteKey(registry::Hive::LocalMachine, key)); },
         status::kMapiNotInstalled},
        {"no library", [] { loader::SetMissingForTesting("mapi32.dll"); }, status::kCannotLoadMapi},
        {"no ordinal 75", [] { loader::SetMissingForTesting("mapi32.dll", "#75"); }, status::kCannotInitialise},
        {"no MAPIAllocateMore", [] { loader::SetMissingForTesting("mapi32.dll", "MAPIAllocateMore"); },
         status::kCannotInitialise},
        {"MAPIInitialize fails", [] { mapitest::FailCall("MAPIInitialize", 1, mapi::MAPI_E_CALL_FAILED); },
         status::kCannotInitialise},
    };
    // Each case installs afresh and arranges a single fault, and the fault is cleared at the end
    // of the case so it cannot leak into the next one.
    for (const Case& c : cases) {
        mapitest::InstallMapi();
        c.arrange();
        EXPECT_EQ(c.expected, Initialize()) << c.what;
        // initialised is true only when Initialize returned kOk.
        EXPECT_EQ(c.expected == status::kOk, app.initialised) << c.what;
        // A missing entry point leaves the library loaded until Uninitialize.
        if (c.expected == status::kCannotInitialise) {
            EXPECT_EQ(1, loader::LoadCountForTesting(mapitest::LibraryFile())) << c.what;
        }
        // Uninitialize returns kOk even after a failed Initialize, and it must leave the library
        // unloaded and the initialize balance at zero.
        EXPECT_EQ(status::kOk, Uninitialize()) << c.what;
        EXPECT_EQ(0, loader::LoadCountForTesting(mapitest::LibraryFile())) << c.what;
        EXPECT_EQ(0, mapitest::InitializeBalance()) << c.what;
        loader::ClearMissingForTesting();
        mapitest::ClearFaults();
    }
}

TEST_F(MapiDriver, LogonFillsTheSessionInOrder) {
    // Logon fails with kLogonFailed both before Initialize and, after it, while no profile is
    // stored.
    EXPECT_EQ(status::kLogonFailed, Logon());  // before Initialize
    ASSERT_EQ(status::kOk, Initialize());
    EXPECT_EQ(status::kLogonFailed, Logon());  // no stored profile
    Configure("Work");
    ASSERT_EQ(status::kOk, Logon());
    EXPECT_EQ(0x1012u, mapitest::LastLogonFlags());
    const CMapiSession* s = app.SessionForTesting();
    ASSERT_NE(nullptr, s);
    const std::uint32_t store = st::FindProfile("Work")->store;
    // The folders in FolderId index order, from the inbox at index 0 to the top folder last. Each
    // entry id that the session holds must match the store's entry for that folder byte for byte.
    const st::Folder order[] = {st::Folder::Inbox, st::Folder::Outbox, st::Folder::Deleted, st::Folder::Sent,
                                st::Folder::Top};
    for (int i = 0; i < CMapiSession::kFolderIds; ++i) {
        const SBinary& id = s->FolderEntryId(static_cast<CMapiSession::FolderId>(i));
        EXPECT_EQ(st::FolderEntry(store, order[i]), std::string(reinterpret_cast<const char*>(id.lpb), id.cb)) << i;
    }
    EXPECT_NE(nullptr, s->Inbox());
    EXPECT_NE(nullptr, s->Outbox());
    EXPECT_NE(nullptr, s->DeletedItems());
    EXPECT_NE(nullptr, s->AddressBook());
    EXPECT_NE(nullptr, s->SpoolerStatus());
    // After logoff, every library object and buffer the session held has been released.
    EXPECT_EQ(status::kOk, app.Frame([&] { return app.DoLogoff(); }));
    EXPECT_EQ(0, mapitest::LiveObjects());
    EXPECT_EQ(0, mapitest::UnfreedBuffers());
}

TEST_F(MapiDriver, LogonFailuresReleaseTheSession) {
    Configure("Work");
    ASSERT_EQ(status::kOk, Initialize());
    // Without the spooler's status the logon still works.
    mapitest::FailCall("IMAPISession::GetStatusTable", 1, mapi::MAPI_E_NO_SUPPORT);
    ASSERT_EQ(status::kOk, Logon());
    EXPECT_EQ(nullptr, app.SessionForTesting()->SpoolerStatus());
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoLogoff(); }));
    // Each step of the logon fails in turn. Each must give kLogonFailed, leave no session, and
    // release whatever the earlier steps obtained.
    for (const char* call : {"MAPILogonEx", "IMAPISession::GetMsgStoresTable", "IMAPISession::OpenMsgStore",
                             "IMAPISession::OpenAddressBook", "IMsgStore::GetReceiveFolder", "IMsgStore::GetProps",
                             "IMsgStore::OpenEntry"}) {
        mapitest::FailCall(call, 1, mapi::MAPI_E_CALL_FAILED);
        EXPECT_EQ(status::kLogonFailed, Logon()) << call;
        EXPECT_FALSE(app.LoggedOn()) << call;
        EXPECT_EQ(0, mapitest::LiveObjects()) << call;
        EXPECT_EQ(0, mapitest::UnfreedBuffers()) << call;
        mapitest::ClearFaults();
    }
    // The session object cannot be made: the library is ended as well.
    app.FailNextSessionForTesting();
    EXPECT_EQ(status::kLogonFailed, Logon());
    // Because the library was ended, initialised is false, yet Uninitialize still returns kOk and
    // unloads it.
    EXPECT_FALSE(app.initialised);
    EXPECT_EQ(0, mapitest::InitializeBalance());
    EXPECT_EQ(0, mapitest::LiveObjects());
    EXPECT_EQ(status::kOk, Uninitialize());
    EXPECT_EQ(0, loader::LoadCountForTesting(mapitest::LibraryFile()));
}

// ---- reading ----------------------------------------------------------------------------------

TEST_F(MapiDriver, SendersRecipientsAndAttachments) {
    Open();
    // Each row holds the sender's type, address and name and the expected From text. SMTP of
    // either case gives "address (name)", or the address alone when the name is empty. EX gives
    // the name alone, other types add a "TYPE:" prefix, and a name with a comma wraps the whole
    // text in braces.
    const struct {
        const char *type, *address, *name, *from;
    } senders[] = {
        {"EX", "/o=Org/cn=ann", "Ann Example", "Ann Example"},
        {"SMTP", "ann@example.org", "Ann", "ann@example.org (Ann)"},
        {"smtp", "ann@example.org", "", "ann@example.org"},
        {"X400", "c=us;a=x;s=ann", "Ann", "X400:c=us;a=x;s=ann (Ann)"},
        {"SMTP", "smith@example.org", "Smith, Ann", "{smith@example.org (Smith, Ann)}"},
    };
    int n = 0;
    for (const auto& s : senders) {
        st::Message m = mapitest::Mail("sender " + std::to_string(++n), "body");
        st::SetBytes(m.props, PR_SENT_REPRESENTING_ADDRTYPE, s.type);
        st::SetBytes(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS, s.address);
        st::SetBytes(m.props, PR_SENT_REPRESENTING_NAME, s.name);
        mapitest::Deliver("Work", m);
    }
    st::Message r = mapitest::Mail("recipients", "body");
    // Types 1, 2 and 3 land in to, cc and bcc. A recipient with no address shows its name alone,
    // and type 7 joins the to list. Entries are joined by commas with no spaces.
    r.recipients = {mapitest::Recipient(1, "SMTP", "a@example.org", "A"),
                    mapitest::Recipient(2, "SMTP", "c@example.org", "C"),
                    mapitest::Recipient(3, "SMTP", "b@example.org", ""), mapitest::Recipient(1, "", "", "Name Only"),
                    mapitest::Recipient(7, "EX", "/o=x", "Ex Name")};
    // The first name is shown when present, and the second name when the first is empty. With both
    // names empty the entry reads "Unknown Attachment", and each entry is tab-prefixed and
    // newline-separated.
    r.attachments = {mapitest::Attachment("shown.txt", "long-name.txt"), mapitest::Attachment("", "long-name.txt"),
                     mapitest::Attachment("", "")};
    mapitest::Deliver("Work", r);

    const Listing l = All();
    ASSERT_EQ(status::kOk, l.st);
    // Messages come back in delivery order: the five senders first, then the recipients message at
    // index 5.
    ASSERT_EQ(6u, l.messages.size());
    for (std::size_t i = 0; i < std::size(senders); ++i) EXPECT_EQ(senders[i].from, l.messages[i].from) << i;
    const CMsg& m = l.messages[5];
    EXPECT_EQ("a@example.org (A),Name Only,Ex Name", m.to);
    EXPECT_EQ("c@example.org (C)", m.cc);
    EXPECT_EQ("b@example.org", m.bcc);
    EXPECT_EQ("\tshown.txt\n\tlong-name.txt\n\tUnknown Attachment", m.attachments);
    EXPECT_EQ(msgflags::kHasAttachments, m.flags & msgflags::kHasAttachments);
    EXPECT_EQ(wordflags::kDetailFull, m.wordFlags & wordflags::kDetailMask);
    EXPECT_EQ(msgflags::kFromStore, m.flags & msgflags::kFromStore);
    // blob2 carries the message's identifier, which later calls on the message depend on.
    EXPECT_FALSE(m.blob2.IsEmpty());
}

TEST_F(MapiDriver, HeadersFlagsTimesAndPaging) {
    Open();
    // 23 messages come in three batches of up to ten, in order.
    for (int i = 0; i < 23; ++i) {
        st::Message m = mapitest::Mail("m" + std::to_string(i), "b");
        st::SetNumber(m.props, PR_IMPORTANCE, i % 3);
        mapitest::Deliver("Work", m);
    }
    // Clearing the log makes the QueryRows count below cover only this listing.
    mapitest::ClearCallLog();
    const int yields = syncmgr::YieldCount();
    const Listing l = All(true);
    ASSERT_EQ(status::kOk, l.st);
    ASSERT_EQ(23u, l.messages.size());
    EXPECT_EQ(4, mapitest::CallCount("IMAPITable::QueryRows"));  // 10, 10, 3, none
    // At least one yield per message plus two more.
    EXPECT_GE(syncmgr::YieldCount() - yields, 2 + 23);
    for (int i = 0; i < 23; ++i) {
        const CMsg& m = l.messages[static_cast<std::size_t>(i)];
        EXPECT_EQ("m" + std::to_string(i), m.subject);
        // Importance is inverted into the priority bits: i = 0 (importance 0) gives priority 2,
        // and i = 2 (importance 2) gives priority 0.
        EXPECT_EQ(static_cast<std::uint32_t>(2 - i % 3) << msgflags::kPriorityShift, m.flags & msgflags::kPriorityMask);
        EXPECT_EQ("", m.body);  // headers only
        EXPECT_EQ(0, m.wordFlags & wordflags::kDetailMask);
        // Freshly delivered messages are unread and carry a received time.
        EXPECT_EQ(0u, m.flags & msgflags::kRead);
        EXPECT_GT(m.received, 0);
    }
}

TEST_F(MapiDriver, RelationOfTheUser) {
    Open();
    const struct {
        // Relation sits in wordFlags from bit 8 upward. To-me set gives 0, cc-me alone gives 1,
        // both clear gives 2, and a missing property gives 0.
        int toMe, ccMe;  // -1 absent
        int relation;
    } cases[] = {{1, -1, 0}, {1, 1, 0}, {0, 1, 1}, {0, 0, 2}, {-1, 1, 0}, {0, -1, 0}};
    int n = 0;
    for (const auto& c : cases) {
        st::Message m = mapitest::Mail("r" + std::to_string(n++), "b");
        // Create and Change are used instead of Deliver so that the to-me and cc-me properties end
        // up exactly as listed.
        const std::uint32_t number = mapitest::Create("Work", st::Folder::Inbox, m);
        // Set as stored, after delivery would have set them.
        mapitest::Change("Work", number, [&](st::Message& s) {
            st::Remove(s.props, PR_MESSAGE_TO_ME);
            st::Remove(s.props, PR_MESSAGE_CC_ME);
            if (c.toMe >= 0) st::SetNumber(s.props, PR_MESSAGE_TO_ME, c.toMe);
            if (c.ccMe >= 0) st::SetNumber(s.props, PR_MESSAGE_CC_ME, c.ccMe);
        });
    }
    const Listing l = All(true);
    ASSERT_EQ(std::size(cases), l.messages.size());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].relation, (l.messages[i].wordFlags & wordflags::kRelationMask) >> 8) << i;
}

TEST_F(MapiDriver, BodiesByPropertyAndByStream) {
    Open();
    // Fifty x's, then CRLF, then Hello: the line break comes back as one space, and size equals
    // the body's length.
    const std::string line(50, 'x');
    mapitest::Deliver("Work", mapitest::Mail("short", line + "\r\nHello"));
    // The 70000-byte body exceeds the property limit, so it is read from a stream. "start" at
    // offset 0 shows that the cut keeps the beginning.
    std::string big(70000, 'b');
    big.replace(0, 5, "start");
    mapitest::Deliver("Work", mapitest::Mail("big", big));
    const Listing l = All();
    ASSERT_EQ(status::kOk, l.st);
    ASSERT_EQ(2u, l.messages.size());
    EXPECT_EQ(line + " Hello", l.messages[0].body);
    EXPECT_EQ(l.messages[0].body.size(), l.messages[0].size);
    // Over the property limit: from the stream, cut to 65535 bytes.
    EXPECT_EQ(65535u, l.messages[1].body.size());
    EXPECT_EQ(0u, l.messages[1].body.find("start"));
    EXPECT_EQ(65535u, l.messages[1].size);
    EXPECT_LE(1, mapitest::CallCount("IMessage::OpenProperty"));
}

TEST_F(MapiDriver, FailingReadsOfOneMessage) {
    Open();
    st::Message m = mapitest::Mail("with files", "b");
    m.attachments = {mapitest::Attachment("a.txt", "")};
    mapitest::Deliver("Work", m);
    // A failed body read is not kept; a failed recipient or attachment
    // table voids the listing.
    mapitest::FailCall("IMessage::GetProps", 1, mapi::MAPI_E_CALL_FAILED);
    Listing l = All();
    EXPECT_EQ(status::kOk, l.st);
    // The message is still listed, only without its body.
    ASSERT_EQ(1u, l.messages.size());
    EXPECT_EQ("", l.messages[0].body);
    mapitest::ClearFaults();
    for (const char* call : {"IMessage::GetRecipientTable", "IMessage::GetAttachmentTable"}) {
        mapitest::FailCall(call, 1, mapi::MAPI_E_CALL_FAILED);
        l = All();
        EXPECT_EQ(status::kMailSystemFailed, l.st) << call;
        // No array at all, so a partial listing is never handed out.
        EXPECT_FALSE(l.arrayGiven) << call;
        mapitest::ClearFaults();
    }
    // The list cannot be opened: nothing, and no failure.
    mapitest::FailCall("IMAPIFolder::GetContentsTable", 1, mapi::MAPI_E_CALL_FAILED);
    l = All();
    EXPECT_EQ(status::kOk, l.st);
    // The empty listing comes back with kOk.
    EXPECT_TRUE(l.messages.empty());
}

// ---- writing ------------------------------------------------------------------------------

TEST_F(MapiDriver, SendSetsNinePropertiesAndSubmits) {
    // Two comma-separated addresses are given in to, one of them in the "Name <address>" form, and
    // cc repeats the home address.
    Open();
    CMsg m;
    m.to = "home@example.org, Someone <someone@elsewhere.example>";
    m.cc = "Home <home@example.org>";
    m.subject = "Weekly";
    m.body = "first\r\nsecond";
    // Priority 2 inverts to importance 0, and the read-receipt bit sets only the read-receipt
    // request, not the delivery report.
    m.wordFlags = static_cast<std::uint16_t>((2 << wordflags::kPriorityShift) | wordflags::kReadReceipt);
    const mapitest::Block block(m);
    // Cleared so that exactly one SubmitMessage is counted for this send.
    mapitest::ClearCallLog();
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoSendMsg(*block); }));
    EXPECT_EQ(1, mapitest::CallCount("IMessage::SubmitMessage"));
    const std::uint32_t work = st::FindProfile("Work")->store;
    const auto sent = st::ReadFolder(work, st::Folder::Sent);
    ASSERT_EQ(1u, sent.size());
    const st::Props& p = sent[0].second.props;
    EXPECT_EQ("Weekly", st::Text(p, PR_SUBJECT));
    EXPECT_EQ("first\r\nsecond", st::Text(p, PR_BODY));
    EXPECT_EQ(0, st::Number(p, PR_IMPORTANCE, -1));  // low
    EXPECT_EQ(1, st::Number(p, PR_READ_RECEIPT_REQUESTED, -1));
    EXPECT_EQ(0, st::Number(p, PR_ORIGINATOR_DELIVERY_REPORT_REQUESTED, -1));
    EXPECT_EQ("IPM.Note", st::Text(p, PR_MESSAGE_CLASS));
    // The sent-mail entry names the Sent folder, which is where the sent copy is found.
    EXPECT_EQ(st::FolderEntry(work, st::Folder::Sent), st::Text(p, PR_SENTMAIL_ENTRYID));
    EXPECT_FALSE(st::Text(p, PR_SENDER_ENTRYID).empty());
    // Home got one copy, to and cc; the other address is queued.
    const auto home = st::ReadFolder(st::FindProfile("Home")->store, st::Folder::Inbox);
    ASSERT_EQ(1u, home.size());
    EXPECT_EQ("Weekly", st::Text(home[0].second.props, PR_SUBJECT));
    EXPECT_EQ(1u, st::Outgoing().size());
    // Failures: no message, no values, no recipients, no submit.
    const struct {
        const char* call;
        PlugInStatus st;
    } failures[] = {{"IMAPIFolder::CreateMessage", status::kOutOfMemory},
                    {"MAPIAllocateBuffer", status::kOutOfMemory},
                    {"IMessage::SetProps", status::kMailSystemFailed},
                    {"IMessage::ModifyRecipients", status::kMailSystemFailed},
                    {"IMessage::SubmitMessage", status::kCannotCreate}};
    for (const auto& f : failures) {
        mapitest::FailCall(f.call, 1, mapi::MAPI_E_CALL_FAILED);
        EXPECT_EQ(f.st, app.Frame([&] { return app.DoSendMsg(*block); })) << f.call;
        mapitest::ClearFaults();
    }
}

TEST_F(MapiDriver, UnresolvedAddressesGoOutAsInternetMail) {
    Open();
    CMsg m;
    m.to = "Far Away <far@elsewhere.example>";
    m.subject = "out";
    const mapitest::Block block(m);
    // An ambiguous resolve makes the recipient fall back to an internet address.
    mapitest::FailCall("IAddrBook::ResolveName", 1, mapi::MAPI_E_AMBIGUOUS_RECIP);
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoSendMsg(*block); }));
    const auto queued = st::Outgoing();
    ASSERT_EQ(1u, queued.size());
    ASSERT_EQ(1u, queued[0].second.recipients.size());
    const st::Props& r = queued[0].second.recipients[0];
    // The type is lowercase smtp, the address comes from inside the angle brackets, the display
    // name is the text before them, and the type is 1 (to).
    EXPECT_EQ("smtp", st::Text(r, PR_ADDRTYPE));
    EXPECT_EQ("far@elsewhere.example", st::Text(r, PR_EMAIL_ADDRESS));
    EXPECT_EQ("Far Away", st::Text(r, PR_DISPLAY_NAME));
    EXPECT_EQ(1, st::Number(r, PR_RECIPIENT_TYPE));
}

TEST_F(MapiDriver, SetMsgStoresNewMessagesOnly) {
    Open();
    CMsg m;
    m.subject = "kept";
    m.body = "text";
    m.to = "home@example.org";
    // Priority 0 with the read bit set: stored as importance 2 and marked read, and the missing
    // sender gets the placeholder name and address.
    m.flags = (msgflags::kDefault & ~msgflags::kPriorityMask) | (0u << msgflags::kPriorityShift) | msgflags::kRead;
    const mapitest::Block block(m);
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoSetMsg(*block); }));
    const std::uint32_t work = st::FindProfile("Work")->store;
    auto inbox = st::ReadFolder(work, st::Folder::Inbox);
    ASSERT_EQ(1u, inbox.size());
    const st::Props& p = inbox[0].second.props;
    EXPECT_EQ(MSGFLAG_READ, static_cast<ULONG>(st::Number(p, PR_MESSAGE_FLAGS)) & MSGFLAG_READ);
    EXPECT_EQ(2, st::Number(p, PR_IMPORTANCE, -1));  // high
    EXPECT_EQ(1, st::Number(p, 0x0035000B, -1));     // incomplete: not read in full
    EXPECT_EQ("Unknown Sender", st::Text(p, PR_SENT_REPRESENTING_NAME));
    EXPECT_EQ("unknown.sender@unknown.invalid", st::Text(p, PR_SENT_REPRESENTING_EMAIL_ADDRESS));
    EXPECT_EQ(1u, inbox[0].second.recipients.size());
    // A message read in full with a sender: complete, unread, its sender.
    CMsg full = m;
    full.flags = msgflags::kDefault;
    full.wordFlags = static_cast<std::uint16_t>(full.wordFlags | wordflags::kDetailFull);
    full.from = "Ann <ann@example.org>";
    const mapitest::Block fullBlock(full);
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoSetMsg(*fullBlock); }));
    inbox = st::ReadFolder(work, st::Folder::Inbox);
    ASSERT_EQ(2u, inbox.size());
    const st::Props& q = inbox[1].second.props;
    EXPECT_EQ(0, st::Number(q, 0x0035000B, -1));
    EXPECT_EQ(0u, static_cast<ULONG>(st::Number(q, PR_MESSAGE_FLAGS)) & MSGFLAG_READ);
    EXPECT_EQ("Ann", st::Text(q, PR_SENT_REPRESENTING_NAME));
    EXPECT_EQ("ann@example.org", st::Text(q, PR_SENT_REPRESENTING_EMAIL_ADDRESS));
    // A message of the store is not stored again.
    const Listing l = All(true);
    ASSERT_EQ(2u, l.messages.size());
    // A listed message carries the from-store bit, so DoSetMsg refuses it and the inbox stays at
    // two.
    const mapitest::Block stored(l.messages[0]);
    EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoSetMsg(*stored); }));
    EXPECT_EQ(2u, st::ReadFolder(work, st::Folder::Inbox).size());
}

TEST_F(MapiDriver, DeleteReadFlagAndPriority) {
    Open();
    mapitest::Deliver("Work", mapitest::Mail("one", "b"));
    mapitest::Deliver("Work", mapitest::Mail("two", "b"));
    Listing l = All(true);
    ASSERT_EQ(2u, l.messages.size());
    const mapitest::Block one(l.messages[0]);
    // Read, unread, priorities (outside 0-2: normal).
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoSetMsgReadStatus(*one, 1); }));
    EXPECT_NE(0u, All(true).messages[0].flags & msgflags::kRead);
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoSetMsgReadStatus(*one, 0); }));
    EXPECT_EQ(0u, All(true).messages[0].flags & msgflags::kRead);
    // Each priority is read back through a new listing, so it passes the mapping both ways: 0 and
    // 2 stay, and 7 becomes 1 like the plain 1.
    for (const auto& [priority, stored] : {std::pair{0, 0u}, {2, 2u}, {7, 1u}, {1, 1u}}) {
        // A copy: clang 14 cannot capture a structured binding.
        ASSERT_EQ(status::kOk, app.Frame([&, p = priority] { return app.DoSetMsgPriority(*one, p); }));
        EXPECT_EQ(stored, (All(true).messages[0].flags & msgflags::kPriorityMask) >> msgflags::kPriorityShift)
            << priority;
    }
    // Without the from-store bit or an identifier: 3, and nothing called.
    CMsg loose = l.messages[1];
    loose.flags &= ~msgflags::kFromStore;
    const mapitest::Block looseBlock(loose);
    CMsg noId;
    noId.flags |= msgflags::kFromStore;
    const mapitest::Block noIdBlock(noId);
    mapitest::ClearCallLog();
    for (const MailMsg* b : {looseBlock.get(), noIdBlock.get()}) {
        EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoDeleteMsg(*b); }));
        EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoSetMsgReadStatus(*b, 1); }));
        EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoSetMsgPriority(*b, 1); }));
    }
    // An empty log shows that each call is refused before any library call is made.
    EXPECT_EQ(0u, mapitest::CallLog().size());
    // Delete moves to Deleted Items.
    const mapitest::Block two(l.messages[1]);
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.DoDeleteMsg(*two); }));
    const std::uint32_t work = st::FindProfile("Work")->store;
    // Delete moves the message, so each folder now holds one.
    EXPECT_EQ(1u, st::ListMessages(work, st::Folder::Inbox).size());
    EXPECT_EQ(1u, st::ListMessages(work, st::Folder::Deleted).size());
    // A failing move gives 3.
    mapitest::FailCall("IMAPIFolder::CopyMessages", 1, mapi::MAPI_E_NOT_FOUND);
    // "one" is still in the inbox, and the failing CopyMessages makes its delete report
    // kMailSystemFailed.
    EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoDeleteMsg(*one); }));
}

TEST_F(MapiDriver, MessageCallsWithoutALogon) {
    // Initialized but never logged on, so every message call below fails with kMailSystemFailed.
    ASSERT_EQ(status::kOk, Initialize());
    CMsg m;
    m.flags |= msgflags::kFromStore;
    // Bit and identifier are set so that the checks the previous test trips are passed, and the
    // failure left is the missing logon.
    m.blob2.SetData("x", 1);
    const mapitest::Block b(m);
    EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoSendMsg(*b); }));
    EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoSetMsg(*b); }));
    EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.DoDeleteMsg(*b); }));
    EXPECT_EQ(status::kMailSystemFailed, All().st);
}

TEST_F(MapiDriver, ProfileList) {
    std::vector<std::string> names;
    // Starts at 7 so the test can see it overwritten with the default's index.
    int def = 7;
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.ReadProfileList(names, def); }));
    EXPECT_EQ((std::vector<std::string>{"Work", "Home"}), names);
    // Profiles come in store order, and the default Work is at index 0.
    EXPECT_EQ(0, def);
    st::SetDefaultProfile("Home");
    ASSERT_EQ(status::kOk, app.Frame([&] { return app.ReadProfileList(names, def); }));
    EXPECT_EQ(1, def);
    // The list is read without leaving the library initialised or loaded.
    EXPECT_FALSE(app.initialised);
    EXPECT_EQ(0, loader::LoadCountForTesting(mapitest::LibraryFile()));
    mapitest::FailCall("MAPIAdminProfiles", 1, mapi::MAPI_E_CALL_FAILED);
    EXPECT_EQ(status::kMailSystemFailed, app.Frame([&] { return app.ReadProfileList(names, def); }));
    // names was filled before, so an empty list shows it is cleared on failure.
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(0, mapitest::InitializeBalance());
}

}  // namespace
}  // namespace orvo::mail
