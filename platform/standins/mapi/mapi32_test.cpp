// The messaging library as its callers use it: installed, loaded by name,
// its entry points bound by name and ordinal, sessions, stores, folders,
// tables, messages, sending and delivery, the profile wizard, faults and
// the counters. Every test ends with no live object and no unfreed buffer.
#include "platform/standins/mapi/mapi32.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/com.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/mapi/store.h"

namespace orvo::mapi {
namespace {

using com::ComPtr;

// Each test starts with two profiles added to the simulated store and the library initialised
// once. TearDown then checks that everything the test opened, allocated or initialised has been
// released.
class Mapi : public ::testing::Test {
protected:
    // Faults and the call log are cleared before anything runs, so a fault armed in an earlier
    // test cannot fire here and no old log line can satisfy a search. The third argument of
    // AddProfile marks the default profile: the profile table later reports Work with
    // PR_DEFAULT_PROFILE set.
    void SetUp() override {
        ClearFaultsForTesting();
        ClearCallLogForTesting();
        store::AddProfile("Work", true, "Work User", "work@example.org");
        store::AddProfile("Home", false, "Home User", "home@example.org");
        // This is the one initialisation each test owns, balanced by the MAPIUninitialize in
        // TearDown. Tests that initialise again through other paths also uninitialise again
        // themselves.
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    }
    // By the time this runs, the test body's ComPtr locals have gone out of scope. Their objects
    // must therefore already be released for the live-object count to read 0.
    void TearDown() override {
        // Uninitialise runs before the checks so that the initialisation balance can read 0.
        MAPIUninitialize();
        ClearFaultsForTesting();
        // ResetForTesting leaves live objects and buffers alone because they are real counts. Any
        // reference or buffer a test forgets to release shows up here as a failure.
        EXPECT_EQ(LiveObjectsForTesting(), 0);
        EXPECT_EQ(LiveBuffersForTesting(), 0);
        EXPECT_EQ(InitBalanceForTesting(), 0);
    }

    // The profile name is copied into a std::string because MAPILogonEx takes a non-const LPSTR.
    // If logon fails, the returned pointer is empty, which callers check with ASSERT_TRUE.
    ComPtr<IMAPISession> Logon(const char* profile) {
        ComPtr<IMAPISession> s;
        std::string name = profile;
        // These flags are the ones the logon test reads back unchanged through
        // LastLogonFlagsForTesting and finds in the call log.
        EXPECT_EQ(MAPILogonEx(0, name.data(), nullptr, 0x1012, s.Out()), S_OK);
        return s;
    }

    // The default store the way a driver finds it: the stores table with a
    // restriction, then opened for writing.
    ComPtr<IMsgStore> DefaultStore(IMAPISession* s) {
        // HrQueryAllRows below reads every row of this stores table at once, through the given
        // columns and restriction.
        ComPtr<IMAPITable> table;
        EXPECT_EQ(s->GetMsgStoresTable(0, table.Out()), S_OK);
        // PR_ENTRYID is column 0, so lpProps[0] below is the store's entry identifier.
        SizedSPropTagArray<2> cols{2, {PR_ENTRYID, PR_DEFAULT_STORE}};
        SPropValue yes{};
        yes.ulPropTag = PR_DEFAULT_STORE;
        yes.Value.b = 1;
        SRestriction r{};
        r.rt = RES_PROPERTY;
        // The restriction keeps only rows whose PR_DEFAULT_STORE equals true. It points at `yes`,
        // so `yes` must stay alive until HrQueryAllRows returns.
        r.res.resProperty = {RELOP_EQ, PR_DEFAULT_STORE, &yes};
        LPSRowSet rows = nullptr;
        EXPECT_EQ(HrQueryAllRows(table.get(), cols.get(), &r, nullptr, 0, &rows), S_OK);
        ComPtr<IMsgStore> store;
        // A store is opened only when exactly one row matches. With zero or several rows, `store`
        // stays empty and the caller's ASSERT_TRUE fails rather than going on with some other
        // store.
        if (rows && rows->cRows == 1) {
            const SBinary& eid = rows->aRow[0].lpProps[0].Value.bin;
            // eid points into the row set's memory, so the store has to be opened before FreeProws
            // releases that memory.
            EXPECT_EQ(s->OpenMsgStore(0, eid.cb, reinterpret_cast<LPENTRYID>(eid.lpb), nullptr, MDB_WRITE, store.Out()),
                      S_OK);
        }
        // The rows are freed on every path, including the one where no store was opened, so
        // TearDown finds no unfreed buffer.
        FreeProws(rows);
        return store;
    }

    // Reads a folder's entry id property, such as PR_IPM_OUTBOX_ENTRYID, from the store and opens
    // the folder it names.
    ComPtr<IMAPIFolder> OpenFolder(IMsgStore* store, ULONG idTag) {
        SizedSPropTagArray<1> tags{1, {idTag}};
        ULONG n = 0;
        LPSPropValue v = nullptr;
        // n and v are library output. v is the property buffer freed below.
        EXPECT_EQ(store->GetProps(tags.get(), 0, &n, &v), S_OK);
        ULONG type = 0;
        ComPtr<IUnknown> unk;
        // No interface id is passed, so the object comes back as IUnknown. The type check that
        // follows is what makes the later reinterpretation as IMAPIFolder meaningful.
        EXPECT_EQ(store->OpenEntry(v->Value.bin.cb, reinterpret_cast<LPENTRYID>(v->Value.bin.lpb), nullptr,
                                   MAPI_BEST_ACCESS, &type, reinterpret_cast<LPUNKNOWN*>(unk.Out())),
                  S_OK);
        EXPECT_EQ(type, MAPI_FOLDER);
        // The entry id lives inside v, so v is freed only after OpenEntry has used it.
        MAPIFreeBuffer(v);
        // Detach hands over the one reference without an extra AddRef or Release, so the
        // live-object count stays balanced.
        return ComPtr<IMAPIFolder>::Adopt(reinterpret_cast<IMAPIFolder*>(unk.Detach()));
    }

    // The Inbox, found as the receive folder of every class.
    ComPtr<IMAPIFolder> Inbox(IMsgStore* store) {
        ULONG cb = 0, type = 0;
        LPENTRYID id = nullptr;
        // A null message class with flags 0 asks for the default receive folder. Passing nullptr
        // for the class output skips the returned class string.
        EXPECT_EQ(store->GetReceiveFolder(nullptr, 0, &cb, &id, nullptr), S_OK);
        ComPtr<IMAPIFolder> folder;
        EXPECT_EQ(
            store->OpenEntry(cb, id, &IID_IMAPIFolder, MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(folder.Out())),
            S_OK);
        // The entry id from GetReceiveFolder is a library buffer that the caller must free.
        MAPIFreeBuffer(id);
        return folder;
    }

    // Any non-string value, including a PT_ERROR value for a missing column, gives "". Comparisons
    // then fail cleanly instead of reading through a bad pointer.
    static std::string Str(const SPropValue& v) { return PROP_TYPE(v.ulPropTag) == PT_STRING8 ? v.Value.lpszA : ""; }
};

// A one-entry-per-recipient address list, as a caller builds it.
LPADRLIST MakeList(const std::vector<std::pair<std::string, ULONG>>& recipients) {
    // The list is one library buffer. Each entry has its own four-value array, and its text is
    // chained to that array with MAPIAllocateMore. FreePadrlist releases both levels.
    LPVOID p = nullptr;
    // CbNewADRLIST sizes the header plus one ADRENTRY per recipient. For example, two recipients
    // give room for aEntries[0] and aEntries[1].
    EXPECT_EQ(MAPIAllocateBuffer(static_cast<ULONG>(CbNewADRLIST(recipients.size())), &p), S_OK);
    auto* list = static_cast<LPADRLIST>(p);
    list->cEntries = static_cast<ULONG>(recipients.size());
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        LPVOID v = nullptr;
        EXPECT_EQ(MAPIAllocateBuffer(sizeof(SPropValue) * 4, &v), S_OK);
        auto* vals = static_cast<LPSPropValue>(v);
        LPVOID text = nullptr;
        // The text is chained to this entry's value array, not to the list, so it is freed
        // together with those values.
        EXPECT_EQ(MAPIAllocateMore(static_cast<ULONG>(recipients[i].first.size() + 1), v, &text), S_OK);
        std::memcpy(text, recipients[i].first.c_str(), recipients[i].first.size() + 1);
        vals[0].ulPropTag = PR_DISPLAY_NAME;
        vals[0].Value.lpszA = static_cast<char*>(text);
        vals[1].ulPropTag = PR_RECIPIENT_TYPE;
        vals[1].Value.l = static_cast<LONG>(recipients[i].second);
        vals[2].ulPropTag = PR_EMAIL_ADDRESS;
        vals[2].Value.lpszA = static_cast<char*>(text);
        vals[3].ulPropTag = PR_ADDRTYPE;
        // This is a string literal, not a library buffer. Only its pointer is stored in the value.
        vals[3].Value.lpszA = const_cast<char*>("");
        // cValues is 4, matching the four values filled in above. The list then owns vals.
        list->aEntries[i] = ADRENTRY{0, 4, vals};
    }
    return list;
}

// Covers the full cycle: not loadable before Install, loadable by name afterwards, bound by
// ordinal and by name, and not loadable again after Uninstall.
TEST_F(Mapi, InstalledItLoadsByNameAndEveryEntryPointBindsAsTheDriverBindsIt) {
    // Loading fails here because the file is not yet in the install folder.
    EXPECT_EQ(loader::LoadLibrary(kMapiLibrary), loader::kNoModule);  // not installed yet
    std::string error;
    ASSERT_TRUE(Install(&error)) << error;
    EXPECT_EQ(registry::GetString(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue), "1");
    // The upper-case name still loads, so the loader matches the library name regardless of case.
    loader::Module m = loader::LoadLibrary("MAPI32.DLL");
    ASSERT_NE(m, loader::kNoModule);
    // The copy loaded by name is the one this program links: one state.
    EXPECT_EQ(loader::LoadCountForTesting(kMapiLibrary), 1);
    // Each registered ordinal resolves to exactly the function that is also reachable directly, so
    // both paths share the same code.
    EXPECT_EQ(loader::GetProc<LPHRQUERYALLROWS>(m, kHrQueryAllRowsOrdinal), &HrQueryAllRows);
    EXPECT_EQ(loader::GetProc<LPFREEPADRLIST>(m, kFreePadrlistOrdinal), &FreePadrlist);
    EXPECT_EQ(loader::GetProc<LPFREEPROWS>(m, kFreeProwsOrdinal), &FreeProws);
    for (const char* name : {kMAPIInitialize, kMAPIUninitialize, kMAPILogonEx, kMAPIAllocateBuffer, kMAPIAllocateMore,
                             kMAPIFreeBuffer, kMAPIAdminProfiles, LAUNCHWIZARDENTRYNAME})
        EXPECT_NE(loader::GetProcAddress(m, name), nullptr) << name;
    EXPECT_EQ(loader::GetProc<LPMAPILOGONEX>(m, kMAPILogonEx), &MAPILogonEx);
    // Only ordinals 75, 139 and 140 are registered, so the neighbouring ordinal finds nothing.
    EXPECT_EQ(loader::GetProcOrdinal(m, 76), nullptr);
    auto init = loader::GetProc<LPMAPIINITIALIZE>(m, kMAPIInitialize);
    EXPECT_EQ(init(nullptr), S_OK);
    // The balance is 2: SetUp's initialisation plus this one made through the loaded pointer. Both
    // change the same state.
    EXPECT_EQ(InitBalanceForTesting(), 2);
    // This brings the balance back to 1, so TearDown's uninitialise can reach 0.
    loader::GetProc<LPMAPIUNINITIALIZE>(m, kMAPIUninitialize)();

    // A missing export, as a broken installation would have.
    loader::SetMissingForTesting(kMapiLibrary, "#75");
    EXPECT_EQ(loader::GetProcOrdinal(m, kHrQueryAllRowsOrdinal), nullptr);
    // The failed lookup sets the loader's last error, which is read through files::GetLastError.
    EXPECT_EQ(files::GetLastError(), 127u);
    // Cleared before FreeLibrary so that later tests bind ordinal 75 normally.
    loader::ClearMissingForTesting();
    EXPECT_TRUE(loader::FreeLibrary(m));

    ASSERT_TRUE(Uninstall(&error)) << error;
    // GetString returns an empty result once the value is removed, even though the messaging key
    // itself stays.
    EXPECT_FALSE(registry::GetString(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue));
    EXPECT_EQ(loader::LoadLibrary(kMapiLibrary), loader::kNoModule);
    // The file is gone, so this load failure reports a different last error than the missing
    // export above.
    EXPECT_EQ(files::GetLastError(), 126u);
}

TEST_F(Mapi, LogonRecordsItsFlagsAndOpensTheStoreFoldersIdentityAndSpooler) {
    auto s = Logon("work");  // names compare without case
    ASSERT_TRUE(s);
    // The flags are recorded exactly as the caller passed them.
    EXPECT_EQ(LastLogonFlagsForTesting(), 0x1012u);
    auto log = CallLogForTesting();
    // Each log line is the export name, the profile name as passed, and the flags in hex.
    EXPECT_NE(std::find(log.begin(), log.end(), "MAPILogonEx work 0x1012"), log.end());

    auto store = DefaultStore(s.get());
    ASSERT_TRUE(store);
    SizedSPropTagArray<4> ids{
        4, {PR_IPM_OUTBOX_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID, PR_IPM_SENTMAIL_ENTRYID, PR_IPM_SUBTREE_ENTRYID}};
    ULONG n = 0;
    LPSPropValue v = nullptr;
    ASSERT_EQ(store->GetProps(ids.get(), 0, &n, &v), S_OK);
    ASSERT_EQ(n, 4u);
    // Values come back in the order the tags were requested.
    for (ULONG i = 0; i < 4; ++i) EXPECT_EQ(v[i].ulPropTag, ids.aulPropTag[i]);
    MAPIFreeBuffer(v);
    ULONG cb = 0;
    LPENTRYID inbox = nullptr;
    LPSTR cls = nullptr;
    std::string note = "IPM.Note";
    // cls receives the class the folder is registered for. It is another library buffer and is
    // freed below.
    ASSERT_EQ(store->GetReceiveFolder(note.data(), 0, &cb, &inbox, &cls), S_OK);
    ULONG type = 0;
    ComPtr<IUnknown> folder;
    ASSERT_EQ(store->OpenEntry(cb, inbox, &IID_IMAPIFolder, MAPI_MODIFY, &type, folder.Out()), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
    ComPtr<IMAPIFolder> asFolder;
    // The opened folder answers for IMAPIFolder, but a query for IMessage fails with
    // MAPI_E_INTERFACE_NOT_SUPPORTED.
    EXPECT_EQ(com::QueryTo(folder.get(), asFolder), S_OK);
    ComPtr<IMessage> notMessage;
    EXPECT_EQ(com::QueryTo(folder.get(), notMessage), MAPI_E_INTERFACE_NOT_SUPPORTED);
    MAPIFreeBuffer(inbox);
    MAPIFreeBuffer(cls);

    // The identity through the address book.
    ComPtr<IAddrBook> book;
    ASSERT_EQ(s->OpenAddressBook(0, nullptr, 0, book.Out()), S_OK);
    LPENTRYID me = nullptr;
    // QueryIdentity gives the logged-on user's entry id. That id is then opened through the
    // address book as a mail user.
    ASSERT_EQ(s->QueryIdentity(&cb, &me), S_OK);
    ComPtr<IUnknown> user;
    ASSERT_EQ(book->OpenEntry(cb, me, nullptr, 0, &type, user.Out()), S_OK);
    EXPECT_EQ(type, MAPI_MAILUSER);
    MAPIFreeBuffer(me);
    SizedSPropTagArray<5> idTags{5, {PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_SEARCH_KEY}};
    ASSERT_EQ(reinterpret_cast<IMailUser*>(user.get())->GetProps(idTags.get(), 0, &n, &v), S_OK);
    EXPECT_EQ(Str(v[1]), "Work User");
    EXPECT_EQ(Str(v[2]), "SMTP");
    EXPECT_EQ(Str(v[3]), "work@example.org");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v[4].Value.bin.lpb), v[4].Value.bin.cb),
              std::string("SMTP:WORK@EXAMPLE.ORG") + '\0');
    MAPIFreeBuffer(v);

    // The spooler's status row and object.
    ComPtr<IMAPITable> status;
    ASSERT_EQ(s->GetStatusTable(0, status.Out()), S_OK);
    SizedSPropTagArray<2> cols{2, {PR_ENTRYID, PR_RESOURCE_TYPE}};
    SPropValue spooler{};
    spooler.ulPropTag = PR_RESOURCE_TYPE;
    spooler.Value.l = MAPI_SPOOLER;
    SRestriction r{};
    r.rt = RES_PROPERTY;
    r.res.resProperty = {RELOP_EQ, PR_RESOURCE_TYPE, &spooler};
    LPSRowSet rows = nullptr;
    // The restriction keeps the status row whose PR_RESOURCE_TYPE is MAPI_SPOOLER, and exactly one
    // such row exists.
    ASSERT_EQ(HrQueryAllRows(status.get(), cols.get(), &r, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    ComPtr<IUnknown> st;
    const SBinary& eid = rows->aRow[0].lpProps[0].Value.bin;
    // The status object is opened through the session, using the entry id from that row.
    EXPECT_EQ(s->OpenEntry(eid.cb, reinterpret_cast<LPENTRYID>(eid.lpb), &IID_IMAPIStatus, 0, &type, st.Out()), S_OK);
    EXPECT_EQ(type, MAPI_STATUS);
    FreeProws(rows);
    EXPECT_EQ(s->Logoff(0, 0, 0), S_OK);
    // After Logoff, the session object still exists because s holds it, but its calls return
    // MAPI_E_END_OF_SESSION.
    EXPECT_EQ(s->GetStatusTable(0, status.Out()), MAPI_E_END_OF_SESSION);
}

TEST_F(Mapi, LogonFailures) {
    ComPtr<IMAPISession> s;
    std::string nobody = "Nobody", work = "Work";
    // An unknown profile name fails the logon.
    EXPECT_EQ(MAPILogonEx(0, nobody.data(), nullptr, 0x1012, s.Out()), MAPI_E_LOGON_FAILED);
    // A null profile name without MAPI_USE_DEFAULT fails too.
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0x1012, s.Out()), MAPI_E_LOGON_FAILED);
    // With MAPI_USE_DEFAULT, a null name logs on to the default profile.
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT, s.Out()), S_OK);
    // The session is released before the next attempt so it is not leaked when s.Out() is reused.
    s.Reset();
    // Wide-character logon is refused with MAPI_E_BAD_CHARWIDTH.
    EXPECT_EQ(MAPILogonEx(0, work.data(), nullptr, MAPI_UNICODE, s.Out()), MAPI_E_BAD_CHARWIDTH);
    MAPIUninitialize();
    // Once the balance is back to 0, logon is refused as not initialised.
    EXPECT_EQ(MAPILogonEx(0, work.data(), nullptr, 0x1012, s.Out()), MAPI_E_NOT_INITIALIZED);
    // Re-initialising restores the balance of 1 that TearDown's uninitialise expects.
    EXPECT_EQ(MAPIInitialize(nullptr), S_OK);
    MAPIINIT_0 wrong{7, 0};
    // A wrong MAPIINIT_0 version is refused and is not counted. Otherwise TearDown's single
    // uninitialise would leave a balance of 1.
    EXPECT_EQ(MAPIInitialize(&wrong), MAPI_E_VERSION);
}

TEST_F(Mapi, ASentMessageReachesEveryRecipientProfileTheSentFolderAndTheOutgoingQueue) {
    auto s = Logon("Work");
    auto store = DefaultStore(s.get());
    auto outbox = OpenFolder(store.get(), PR_IPM_OUTBOX_ENTRYID);
    ComPtr<IMessage> msg;
    ASSERT_EQ(outbox->CreateMessage(nullptr, 0, msg.Out()), S_OK);

    SizedSPropTagArray<1> sentTag{1, {PR_IPM_SENTMAIL_ENTRYID}};
    ULONG n = 0;
    LPSPropValue sentId = nullptr;
    ASSERT_EQ(store->GetProps(sentTag.get(), 0, &n, &sentId), S_OK);
    // PR_SENTMAIL_ENTRYID tells submission which folder keeps the sent copy. The Sent folder ends
    // up holding one message.
    SPropValue props[5]{};
    props[0].ulPropTag = PR_MESSAGE_FLAGS;
    props[0].Value.l = 13;
    props[1].ulPropTag = PR_SUBJECT;
    props[1].Value.lpszA = const_cast<char*>("Hello");
    props[2].ulPropTag = PR_BODY;
    props[2].Value.lpszA = const_cast<char*>("Body text");
    props[3].ulPropTag = PR_SENTMAIL_ENTRYID;
    // This copies only the pointer into sentId's buffer. SetProps must therefore run before sentId
    // is freed below.
    props[3].Value.bin = sentId->Value.bin;
    props[4].ulPropTag = PR_IMPORTANCE;
    props[4].Value.l = IMPORTANCE_LOW;
    ASSERT_EQ(msg->SetProps(5, props, nullptr), S_OK);
    MAPIFreeBuffer(sentId);

    LPADRLIST to = MakeList({{"home@example.org", MAPI_TO}, {"far@else.org", MAPI_TO}});
    ComPtr<IAddrBook> book;
    ASSERT_EQ(s->OpenAddressBook(0, nullptr, 0, book.Out()), S_OK);
    EXPECT_EQ(book->ResolveName(0, 0, nullptr, to), MAPI_E_NOT_FOUND);  // the far one stays open
    EXPECT_EQ(to->aEntries[0].cValues, 8u);  // resolved: the address book's values and the recipient type
    // With flags 0, ModifyRecipients replaces the message's recipients with the To list.
    ASSERT_EQ(msg->ModifyRecipients(0, to), S_OK);
    // The list is freed before submission, and delivery still reaches its recipients, so the
    // message does not depend on this buffer.
    FreePadrlist(to);
    LPADRLIST cc = MakeList({{"Work User", MAPI_CC}});
    // "Work User" resolves by display name to Work's own address.
    EXPECT_EQ(book->ResolveName(0, 0, nullptr, cc), S_OK);
    // MODRECIP_ADD appends the cc recipient to the recipients already set.
    ASSERT_EQ(msg->ModifyRecipients(MODRECIP_ADD, cc), S_OK);
    FreePadrlist(cc);
    // Submission delivers to Home's Inbox, to Work's Inbox as the cc copy, and to Work's Sent
    // folder. It queues the address with no local profile.
    ASSERT_EQ(msg->SubmitMessage(0), S_OK);
    // The message is released before the store is read directly, so no object is left alive.
    msg.Reset();

    auto home = store::FindProfile("Home");
    auto homeInbox = store::ReadFolder(home->store, store::Folder::Inbox);
    ASSERT_EQ(homeInbox.size(), 1u);
    const store::Message& got = homeInbox[0].second;
    EXPECT_EQ(store::Text(got.props, PR_SUBJECT), "Hello");
    // A delivered message arrives unread.
    EXPECT_EQ(store::Number(got.props, PR_MESSAGE_FLAGS) & MSGFLAG_READ, 0);
    // Home is a To recipient, so the delivered copy is marked to-me and not cc-me.
    EXPECT_EQ(store::Number(got.props, PR_MESSAGE_TO_ME), 1);
    EXPECT_EQ(store::Number(got.props, PR_MESSAGE_CC_ME), 0);
    EXPECT_EQ(store::Number(got.props, PR_IMPORTANCE), IMPORTANCE_LOW);
    EXPECT_EQ(store::Text(got.props, PR_SENDER_EMAIL_ADDRESS), "work@example.org");
    // Delivery stamps a delivery time.
    EXPECT_GT(store::Number(got.props, PR_MESSAGE_DELIVERY_TIME), 0);
    // Work is its own cc recipient: its Inbox has a copy marked cc-me.
    auto work = store::FindProfile("Work");
    auto workInbox = store::ReadFolder(work->store, store::Folder::Inbox);
    ASSERT_EQ(workInbox.size(), 1u);
    EXPECT_EQ(store::Number(workInbox[0].second.props, PR_MESSAGE_CC_ME), 1);
    EXPECT_EQ(store::Number(workInbox[0].second.props, PR_MESSAGE_TO_ME), 0);
    // Submission empties the Outbox.
    EXPECT_EQ(store::ListMessages(work->store, store::Folder::Outbox).size(), 0u);
    auto sent = store::ReadFolder(work->store, store::Folder::Sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(store::Number(sent[0].second.props, PR_MESSAGE_FLAGS) & MSGFLAG_UNSENT, 0);
    auto queued = store::Outgoing();
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_EQ(queued[0].second.recipients.size(), 1u);
    EXPECT_EQ(store::Text(queued[0].second.recipients[0], PR_EMAIL_ADDRESS), "far@else.org");
}

TEST_F(Mapi, ContentsTableInBatchesBodiesByPropertyOrStreamAndMessageCalls) {
    auto home = *store::FindProfile("Home");
    store::Message small, large;
    store::SetBytes(small.props, PR_SUBJECT, "small");
    store::SetBytes(small.props, PR_BODY, "short body");
    store::SetBytes(large.props, PR_SUBJECT, "large");
    store::SetBytes(large.props, PR_BODY, std::string(20000, 'x'));
    store::Props attach;
    store::SetBytes(attach, PR_ATTACH_LONG_FILENAME, "a.txt");
    store::SetBytes(attach, PR_ATTACH_DATA_BIN, "data");
    large.attachments.push_back(attach);
    // Eleven small messages plus one large gives 12 rows. Batches of 10 therefore come back as 10,
    // then 2, then 0.
    for (int i = 0; i < 11; ++i) store::DeliverTo(home, small);
    store::DeliverTo(home, large);

    auto s = Logon("Home");
    auto store = DefaultStore(s.get());
    auto inboxFolder = Inbox(store.get());
    ASSERT_TRUE(inboxFolder);
    IMAPIFolder* inbox = inboxFolder.get();
    ULONG type = 0;
    ComPtr<IMAPITable> table;
    ASSERT_EQ(inbox->GetContentsTable(0, table.Out()), S_OK);
    SizedSPropTagArray<12> cols{
        12,
        {PR_ENTRYID, PR_CLIENT_SUBMIT_TIME, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS, PR_IMPORTANCE,
         PR_SENT_REPRESENTING_ADDRTYPE, PR_SENT_REPRESENTING_EMAIL_ADDRESS, PR_SENT_REPRESENTING_NAME, PR_SUBJECT,
         PR_MESSAGE_SIZE, PR_MESSAGE_TO_ME, PR_MESSAGE_CC_ME}};
    ASSERT_EQ(table->SetColumns(cols.get(), 0), S_OK);
    std::vector<ULONG> batches;
    std::vector<std::string> entry;
    while (true) {
        LPSRowSet rows = nullptr;
        // QueryRows advances the table's cursor. An empty batch marks the end, and it still has to
        // be freed.
        ASSERT_EQ(table->QueryRows(10, 0, &rows), S_OK);
        batches.push_back(rows->cRows);
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SPropValue& e = rows->aRow[i].lpProps[0];
            EXPECT_EQ(e.ulPropTag, PR_ENTRYID);
            // Only the latest row's id is kept. After the loop it belongs to the large message,
            // which was delivered last.
            entry.assign(1, std::string(reinterpret_cast<char*>(e.Value.bin.lpb), e.Value.bin.cb));
            // A column the message lacks comes as an error value.
            EXPECT_EQ(rows->aRow[i].lpProps[5].ulPropTag, CHANGE_PROP_TYPE(PR_SENT_REPRESENTING_ADDRTYPE, PT_ERROR));
        }
        ULONG count = rows->cRows;
        FreeProws(rows);
        // The loop stops only on an empty batch, which is why batches ends in 0.
        if (count == 0) break;
    }
    EXPECT_EQ(batches, (std::vector<ULONG>{10, 2, 0}));

    // The last row is the large message: its body only as a stream.
    ComPtr<IUnknown> m;
    ASSERT_EQ(store->OpenEntry(static_cast<ULONG>(entry[0].size()), reinterpret_cast<LPENTRYID>(entry[0].data()),
                               nullptr, MAPI_BEST_ACCESS, &type, m.Out()),
              S_OK);
    EXPECT_EQ(type, MAPI_MESSAGE);
    auto* msg = reinterpret_cast<IMessage*>(m.get());
    SizedSPropTagArray<1> body{1, {PR_BODY}};
    ULONG n = 0;
    LPSPropValue v = nullptr;
    // The 20000-byte body is too large for GetProps. It comes back as an error value with a
    // warning result, and v must still be freed.
    EXPECT_EQ(msg->GetProps(body.get(), 0, &n, &v), MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(v[0].ulPropTag, CHANGE_PROP_TYPE(PR_BODY, PT_ERROR));
    EXPECT_EQ(v[0].Value.err, MAPI_E_NOT_ENOUGH_MEMORY);
    MAPIFreeBuffer(v);
    ComPtr<IUnknown> stream;
    // The body is read in full through a stream opened for reading.
    ASSERT_EQ(msg->OpenProperty(PR_BODY, &IID_IStream, STGM_READ, 0, stream.Out()), S_OK);
    std::string read(65535, '\0');
    ULONG got = 0;
    EXPECT_EQ(reinterpret_cast<com::IStream*>(stream.get())->Read(read.data(), 65535, &got), S_OK);
    EXPECT_EQ(got, 20000u);
    // The stream is released here so it does not stay alive into TearDown.
    stream.Reset();

    // Attachments and the read flag, kept at once.
    ComPtr<IMAPITable> atts;
    ASSERT_EQ(msg->GetAttachmentTable(0, atts.Out()), S_OK);
    SizedSPropTagArray<2> acols{2, {PR_DISPLAY_NAME, PR_ATTACH_LONG_FILENAME}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(atts.get(), acols.get(), nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    // The attachment has no display name, so that column comes back as an error value.
    EXPECT_EQ(rows->aRow[0].lpProps[0].ulPropTag, CHANGE_PROP_TYPE(PR_DISPLAY_NAME, PT_ERROR));
    EXPECT_EQ(Str(rows->aRow[0].lpProps[1]), "a.txt");
    FreeProws(rows);
    // ParseEntry turns the entry id into its store, folder and number, which lets the test read
    // the message straight from the store.
    auto key = store::ParseEntry(entry[0].data(), entry[0].size());
    ASSERT_TRUE(key);
    store::MessageKey k{key->store, key->folder, key->number};
    // Only HASATTACH is set: listing, opening and reading the body did not mark the message read.
    EXPECT_EQ(store::Number(store::ReadMessage(k)->props, PR_MESSAGE_FLAGS), MSGFLAG_HASATTACH);
    ASSERT_EQ(msg->SetReadFlag(0), S_OK);
    // SetReadFlag writes to the store immediately, without SaveChanges.
    EXPECT_EQ(store::Number(store::ReadMessage(k)->props, PR_MESSAGE_FLAGS), MSGFLAG_HASATTACH | MSGFLAG_READ);
    ASSERT_EQ(msg->SetReadFlag(CLEAR_READ_FLAG), S_OK);
    EXPECT_EQ(store::Number(store::ReadMessage(k)->props, PR_MESSAGE_FLAGS), MSGFLAG_HASATTACH);

    // Importance saved, then the message moved to Deleted Items.
    SPropValue high{};
    high.ulPropTag = PR_IMPORTANCE;
    high.Value.l = IMPORTANCE_HIGH;
    ASSERT_EQ(msg->SetProps(1, &high, nullptr), S_OK);
    // Importance reaches the store only on SaveChanges. KEEP_OPEN_READWRITE keeps msg usable
    // afterwards.
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    EXPECT_EQ(store::Number(store::ReadMessage(k)->props, PR_IMPORTANCE), IMPORTANCE_HIGH);
    // The message is released before it is moved.
    m.Reset();
    auto deleted = OpenFolder(store.get(), PR_IPM_WASTEBASKET_ENTRYID);
    SBinary bin{static_cast<ULONG>(entry[0].size()), reinterpret_cast<LPBYTE>(entry[0].data())};
    ENTRYLIST list{1, &bin};
    // MESSAGE_MOVE removes the message from the Inbox. These flags are recorded and can be read
    // back through LastCopyMessagesFlagsForTesting.
    ASSERT_EQ(inbox->CopyMessages(&list, nullptr, deleted.get(), 0, nullptr, MESSAGE_MOVE | MESSAGE_DIALOG), S_OK);
    EXPECT_FALSE(store::ReadMessage(k));
    // The moved message keeps its number in Deleted Items.
    EXPECT_TRUE(store::ReadMessage({k.store, store::Folder::Deleted, k.number}));
}

TEST_F(Mapi, AnyCallCanFailAtItsNthUse) {
    struct Case {
        const char* call;
        int n;
        HRESULT hr;
    };
    // Each case arms a fault on one step of the chain logon, stores table, all rows, open store,
    // with n = 1 so that step fails the first time it is used.
    const Case cases[] = {
        {"MAPILogonEx", 1, MAPI_E_LOGON_FAILED},         {"IMAPISession::GetMsgStoresTable", 1, MAPI_E_CALL_FAILED},
        {"HrQueryAllRows", 1, MAPI_E_NOT_ENOUGH_MEMORY}, {"IMAPITable::QueryRows", 1, MAPI_E_NETWORK_ERROR},
        {"IMAPITable::Restrict", 1, MAPI_E_TOO_COMPLEX}, {"IMAPISession::OpenMsgStore", 1, MAPI_E_NO_ACCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FailCallForTesting(c.call, c.n, c.hr);
        HRESULT first = S_OK;
        ComPtr<IMAPISession> s;
        std::string work = "Work";
        // The loop stops at the first failure. If the fault never fired, first stays S_OK, the
        // chain runs three times, and the check below fails.
        for (int attempt = 0; attempt < 3 && first == S_OK; ++attempt) {
            first = MAPILogonEx(0, work.data(), nullptr, 0x1012, s.Out());
            // A negative HRESULT means failure. The loop stops before the empty outputs of that
            // call are used.
            if (first < 0) break;
            ComPtr<IMAPITable> t;
            first = s->GetMsgStoresTable(0, t.Out());
            if (first < 0) break;
            LPSRowSet rows = nullptr;
            first = HrQueryAllRows(t.get(), nullptr, nullptr, nullptr, 0, &rows);
            if (first < 0) break;
            ComPtr<IMsgStore> st;
            // Column 0 of the table's own columns is read as the store's entry id.
            const SBinary& eid = rows->aRow[0].lpProps[0].Value.bin;
            first = s->OpenMsgStore(0, eid.cb, reinterpret_cast<LPENTRYID>(eid.lpb), nullptr, MDB_WRITE, st.Out());
            // The rows are freed only after OpenMsgStore has used eid, which points into them.
            FreeProws(rows);
        }
        // The armed result comes back unchanged from the call it targets.
        EXPECT_EQ(first, c.hr);
        // Clearing between cases ensures a fault that did not fire cannot hit a later case.
        ClearFaultsForTesting();
    }
}

// A damaged message is left out of its folder's table and named with its
// reason in the call log; the others are listed and the file stays as it was.
TEST_F(Mapi, ADamagedMessageFileIsLeftOutNamedWithItsReasonAndLeftAsItWas) {
    auto home = *store::FindProfile("Home");
    store::MessageKey k{};
    for (const char* subject : {"first", "broken", "third"}) {
        store::Message m;
        store::SetBytes(m.props, PR_SUBJECT, subject);
        // DeliverTo returns the key of the delivered message, and the "broken" one is kept.
        const auto key = store::DeliverTo(home, m);
        if (std::string(subject) == "broken") k = key;
    }
    // The path is the data folder, the store number, "inbox", then the message number with ".msg".
    // This is the file this test overwrites.
    std::string file = text::JoinPath(store::DataFolder(), "stores", std::to_string(k.store), "inbox",
                                      std::to_string(k.number) + ".msg");
    std::string broken = "ORVO-MAPI-MESSAGE 1\nP 0037001E %4\n";
    ASSERT_TRUE(files::WriteWholeFile(file, broken));

    auto s = Logon("Home");
    auto store = DefaultStore(s.get());
    auto inboxFolder = Inbox(store.get());
    ASSERT_TRUE(inboxFolder);
    IMAPIFolder* inbox = inboxFolder.get();
    // The log is cleared after logon so that only lines from reading the table are searched.
    ClearCallLogForTesting();
    ComPtr<IMAPITable> table;
    ASSERT_EQ(inbox->GetContentsTable(0, table.Out()), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(table->QueryRows(10, 0, &rows), S_OK);
    // The table lists the other two of the three messages.
    EXPECT_EQ(rows->cRows, 2u);
    FreeProws(rows);
    const std::vector<std::string> log = CallLogForTesting();
    EXPECT_NE(
        std::find(log.begin(), log.end(), "IMAPIFolder::GetContentsTable refused " + file + ": line 2: bad escape"),
        log.end());
    std::string now;
    ASSERT_TRUE(files::ReadWholeFile(file, &now));
    // The refused file is read back byte for byte as it was written.
    EXPECT_EQ(now, broken);
}

TEST_F(Mapi, TheProfileWizardMakesAProfileOrReportsTheCancel) {
    ui::ScriptedAnswerer answers;
    // Answers are consumed one per modal dialog, in order. Each of the three LAUNCHWIZARD calls
    // below shows one dialog.
    answers.modalAnswers.push_back([](ui::Form& f) {
        EXPECT_EQ(f.caption, "Profile Wizard");
        static_cast<ui::Edit*>(f.findComponent("ProfileName"))->setText("Travel");
        static_cast<ui::Edit*>(f.findComponent("Address"))->setText("travel@example.org");
        return ui::Result::Ok;
    });
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    answers.modalAnswers.push_back([](ui::Form& f) {
        static_cast<ui::Edit*>(f.findComponent("ProfileName"))->setText("Work");
        return ui::Result::Ok;
    });
    char name[255];
    // The new profile's name is written into name, which is at most cbBufferMax (255) bytes.
    EXPECT_EQ(LAUNCHWIZARD(0, MAPI_PW_LAUNCHED_BY_CONFIG, nullptr, sizeof name, name), S_OK);
    EXPECT_STREQ(name, "Travel");
    auto p = store::FindProfile("Travel");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->address, "travel@example.org");
    // A profile made by the wizard does not become the default.
    EXPECT_FALSE(p->isDefault);
    // The new profile gets an empty store.
    EXPECT_TRUE(store::ReadFolder(p->store, store::Folder::Inbox).empty());
    // The second answer cancels, which is reported as MAPI_E_USER_CANCEL.
    EXPECT_EQ(LAUNCHWIZARD(0, MAPI_PW_LAUNCHED_BY_CONFIG, nullptr, sizeof name, name), MAPI_E_USER_CANCEL);
    // The third answer reuses the existing name "Work", which gives MAPI_E_COLLISION.
    EXPECT_EQ(LAUNCHWIZARD(0, MAPI_PW_LAUNCHED_BY_CONFIG, nullptr, sizeof name, name), MAPI_E_COLLISION);
    EXPECT_EQ(answers.modalDialogs.size(), 3u);

    // The profile list as the administration object shows it.
    ComPtr<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.Out()), S_OK);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(admin->GetProfileTable(0, table.Out()), S_OK);
    SizedSPropTagArray<2> cols{2, {PR_DISPLAY_NAME, PR_DEFAULT_PROFILE}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.get(), cols.get(), nullptr, nullptr, 0, &rows), S_OK);
    // The three profiles are listed in the order they were added: Work, Home, Travel.
    ASSERT_EQ(rows->cRows, 3u);
    EXPECT_EQ(Str(rows->aRow[0].lpProps[0]), "Work");
    EXPECT_EQ(rows->aRow[0].lpProps[1].Value.b, 1);
    EXPECT_EQ(Str(rows->aRow[2].lpProps[0]), "Travel");
    FreeProws(rows);
}

TEST_F(Mapi, MessagesBuiltThroughTheObjectsAndTablesThatSortAndRestrict) {
    auto s = Logon("Work");
    auto store = DefaultStore(s.get());
    auto inboxFolder = Inbox(store.get());
    ASSERT_TRUE(inboxFolder);
    IMAPIFolder* inbox = inboxFolder.get();
    for (const char* subject : {"beta", "Alpha", "gamma"}) {
        ComPtr<IMessage> msg;
        ASSERT_EQ(inbox->CreateMessage(nullptr, 0, msg.Out()), S_OK);
        SPropValue v[2]{};
        v[0].ulPropTag = PR_SUBJECT;
        v[0].Value.lpszA = const_cast<char*>(subject);
        v[1].ulPropTag = PR_MESSAGE_SIZE;  // describes the message: refused
        v[1].Value.l = 5;
        LPSPropProblemArray problems = nullptr;
        ASSERT_EQ(msg->SetProps(2, v, &problems), S_OK);
        // SetProps returns S_OK and still produces a problem array. ulIndex 1 points at the
        // refused PR_MESSAGE_SIZE value, and the array is a buffer the caller frees.
        ASSERT_NE(problems, nullptr);
        ASSERT_EQ(problems->cProblem, 1u);
        EXPECT_EQ(problems->aProblem[0].ulIndex, 1u);
        EXPECT_EQ(problems->aProblem[0].scode, MAPI_E_COMPUTED);
        MAPIFreeBuffer(problems);
        if (std::string(subject) == "gamma") {
            // A body written through a stream, a file attached.
            ComPtr<IUnknown> st;
            ASSERT_EQ(msg->OpenProperty(PR_BODY, &IID_IStream, STGM_WRITE, MAPI_CREATE | MAPI_MODIFY, st.Out()), S_OK);
            auto* stream = reinterpret_cast<com::IStream*>(st.get());
            ULONG written = 0;
            ASSERT_EQ(stream->Write("streamed", 8, &written), S_OK);
            // The stream is committed before the message is saved, and the saved message then
            // reads "streamed".
            ASSERT_EQ(stream->Commit(0), S_OK);
            ULONG num = 99;
            ComPtr<IAttach> att;
            // num starts at 99, so seeing 0 afterwards proves CreateAttach wrote the number of the
            // first attachment.
            ASSERT_EQ(msg->CreateAttach(nullptr, 0, &num, att.Out()), S_OK);
            EXPECT_EQ(num, 0u);
            SPropValue a[2]{};
            a[0].ulPropTag = PR_ATTACH_LONG_FILENAME;
            a[0].Value.lpszA = const_cast<char*>("report.txt");
            a[1].ulPropTag = PR_ATTACH_DATA_BIN;
            a[1].Value.bin = SBinary{3, reinterpret_cast<LPBYTE>(const_cast<char*>("abc"))};
            ASSERT_EQ(att->SetProps(2, a, nullptr), S_OK);
            // The attachment is saved before the message's own SaveChanges.
            ASSERT_EQ(att->SaveChanges(0), S_OK);
        }
        ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    }
    auto work = *store::FindProfile("Work");
    auto saved = store::ReadFolder(work.store, store::Folder::Inbox);
    ASSERT_EQ(saved.size(), 3u);
    // saved[2] is "gamma", the third message created and the only one with a streamed body and an
    // attachment.
    EXPECT_EQ(store::Text(saved[2].second.props, PR_BODY), "streamed");
    ASSERT_EQ(saved[2].second.attachments.size(), 1u);
    EXPECT_EQ(store::Text(saved[2].second.attachments[0], PR_ATTACH_DATA_BIN), "abc");

    ComPtr<IMAPITable> table;
    ASSERT_EQ(inbox->GetContentsTable(0, table.Out()), S_OK);
    SizedSPropTagArray<2> cols{2, {PR_SUBJECT, PR_HASATTACH}};
    struct {
        ULONG cSorts, cCategories, cExpanded;
        SSortOrder aSort[1];
    } order{1, 0, 0, {{PR_SUBJECT, TABLE_SORT_DESCEND}}};
    SPropValue sub{};
    sub.ulPropTag = PR_SUBJECT;
    sub.Value.lpszA = const_cast<char*>("A");
    SRestriction notA[1]{};
    SRestriction inner{};
    inner.rt = RES_CONTENT;
    inner.res.resContent = {FL_SUBSTRING | FL_IGNORECASE, PR_SUBJECT, &sub};
    notA[0].rt = RES_NOT;
    notA[0].res.resNot = {0, &inner};
    SRestriction r{};
    r.rt = RES_AND;
    // This is an AND over a single NOT: keep rows whose subject does not contain "A", ignoring
    // case.
    r.res.resAnd = {1, notA};
    LPSRowSet rows = nullptr;
    // Every subject holds an "a" in some case: none is left.
    ASSERT_EQ(HrQueryAllRows(table.get(), cols.get(), &r, reinterpret_cast<LPSSortOrderSet>(&order), 0, &rows), S_OK);
    // "beta", "Alpha" and "gamma" all contain an a, so the restriction leaves no rows.
    EXPECT_EQ(rows->cRows, 0u);
    FreeProws(rows);
    ASSERT_EQ(HrQueryAllRows(table.get(), cols.get(), nullptr, reinterpret_cast<LPSSortOrderSet>(&order), 0, &rows),
              S_OK);
    ASSERT_EQ(rows->cRows, 3u);
    // Descending by subject gives gamma, beta, Alpha. Only gamma has an attachment.
    EXPECT_EQ(Str(rows->aRow[0].lpProps[0]), "gamma");
    EXPECT_EQ(rows->aRow[0].lpProps[1].Value.b, 1);
    EXPECT_EQ(Str(rows->aRow[1].lpProps[0]), "beta");
    EXPECT_EQ(Str(rows->aRow[2].lpProps[0]), "Alpha");
    FreeProws(rows);
    // A crowsMax of 2 is below the 3 rows, so the call returns MAPI_E_TABLE_TOO_BIG and leaves
    // nothing to free.
    EXPECT_EQ(HrQueryAllRows(table.get(), cols.get(), nullptr, nullptr, 2, &rows), MAPI_E_TABLE_TOO_BIG);
    EXPECT_EQ(rows, nullptr);
    sub.Value.lpszA = const_cast<char*>("beta");
    inner.rt = RES_PROPERTY;
    inner.res.resProperty = {RELOP_EQ, PR_SUBJECT, &sub};
    // The earlier reads moved the cursor, so it is returned to the beginning before searching.
    ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    // inner is reused, now as an equality test on "beta". FindRow moves the cursor to the matching
    // row.
    EXPECT_EQ(table->FindRow(&inner, BOOKMARK_BEGINNING, 0), S_OK);
    ULONG row = 0, num = 0, den = 0;
    ASSERT_EQ(table->QueryPosition(&row, &num, &den), S_OK);
    // Row 1 is beta's place in the descending order gamma, beta, Alpha, not its creation position
    // 0.
    EXPECT_EQ(row, 1u);
}

TEST_F(Mapi, BuffersChainAndFreeTogether) {
    LPVOID first = nullptr, more = nullptr, again = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(16, &first), S_OK);
    ASSERT_EQ(MAPIAllocateMore(32, first, &more), S_OK);
    ASSERT_EQ(MAPIAllocateMore(8, more, &again), S_OK);  // chained to a chained block: the same chain
    // All three chained blocks count as one live buffer.
    EXPECT_EQ(LiveBuffersForTesting(), 1);
    int local = 0;
    // A parent that did not come from the library is refused.
    EXPECT_EQ(MAPIAllocateMore(8, &local, &again), MAPI_E_INVALID_PARAMETER);
    EXPECT_NE(MAPIFreeBuffer(more), 0u);  // not a first block: left alone
    // Freeing the first block frees the whole chain and returns 0.
    EXPECT_EQ(MAPIFreeBuffer(first), 0u);
    // A null pointer is accepted and returns 0.
    EXPECT_EQ(MAPIFreeBuffer(nullptr), 0u);
    // The caller's own allocations fail on request too.
    FailCallForTesting("MAPIAllocateBuffer", 2, MAPI_E_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(MAPIAllocateBuffer(4, &first), S_OK);
    EXPECT_EQ(MAPIAllocateBuffer(4, &more), MAPI_E_NOT_ENOUGH_MEMORY);
    // The failed allocation leaves the output pointer null.
    EXPECT_EQ(more, nullptr);
    // Freeing the allocation that succeeded leaves no live buffer for TearDown.
    EXPECT_EQ(MAPIFreeBuffer(first), 0u);
}

}  // namespace
}  // namespace orvo::mapi
