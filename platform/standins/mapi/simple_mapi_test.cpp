// The simple messaging calls as a mail plug-in calls them, over the
// simulated mail system: sessions by profile, the Inbox walked by id, reads
// (peek, envelope only, attachment files), saving, sending, deleting and
// resolving names. Every test ends with no unfreed buffer.
#include "platform/standins/mapi/simple_mapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"

namespace orvo::smapi {
namespace {

namespace ms = orvo::mapi::store;

// Exercises the simple messaging entry points end to end over the simulated store. Before each
// test, the SimpleMapi fixture clears injected faults and adds two profiles, Work (which the tests
// treat as the default) and Home, plus two address-book contacts. After each test it logs off any
// open session and requires that no allocated buffer is still live. Logon stores its handle in
// session, which Ids and TearDown then use. Deliver puts a message into Work's Inbox, optionally
// dated and with one file, and Ids walks the Inbox with MAPIFindNext from an empty seed.
class SimpleMapi : public ::testing::Test {
protected:
    void SetUp() override {
        // Faults injected by an earlier test would otherwise fail this test's calls.
        orvo::mapi::ClearFaultsForTesting();
        work = ms::AddProfile("Work", true, "Work", "work@example.org");
        home = ms::AddProfile("Home", false, "Home", "home@example.org");
        ms::AddContact("Bea One", "SMTP", "bea1@example.net");
        ms::AddContact("Bea Two", "SMTP", "bea2@example.net");
    }
    void TearDown() override {
        // A session the test left open is logged off here, and it must still be valid for that to
        // succeed.
        if (session) {
            EXPECT_EQ(SUCCESS_SUCCESS, MAPILogoff(session, 0, 0, 0));
        }
        // Every buffer handed out during the test, by reads, resolves and the like, must have gone
        // back through MAPIFreeBuffer by now.
        EXPECT_EQ(0, orvo::mapi::LiveBuffersForTesting());
    }
    // An empty profile name logs on to the default profile. The name is copied into a string
    // because MAPILogon takes a non-const char pointer.
    void Logon(const char* profile = "") {
        std::string name = profile;
        ASSERT_EQ(SUCCESS_SUCCESS, MAPILogon(0, name.data(), nullptr, MAPI_NEW_SESSION, 0, &session));
    }
    // Writes the message straight into Work's Inbox through the store, with no session involved.
    ms::MessageKey Deliver(const std::string& subject, std::int64_t when = 0, bool withFile = false) {
        ms::Message m;
        ms::SetBytes(m.props, orvo::mapi::PR_SUBJECT, subject);
        ms::SetBytes(m.props, orvo::mapi::PR_BODY, "body of " + subject);
        ms::SetBytes(m.props, orvo::mapi::PR_SENDER_NAME, "Ann");
        ms::SetBytes(m.props, orvo::mapi::PR_SENDER_EMAIL_ADDRESS, "ann@example.net");
        // The file name contains a slash, so the read test can check that the extracted file still
        // lands directly inside the private temporary folder.
        if (withFile) {
            ms::Props row;
            ms::SetNumber(row, orvo::mapi::PR_ATTACH_NUM, 0);
            ms::SetNumber(row, orvo::mapi::PR_ATTACH_METHOD, orvo::mapi::ATTACH_BY_VALUE);
            ms::SetBytes(row, orvo::mapi::PR_ATTACH_LONG_FILENAME, "a/b.txt");
            ms::SetBytes(row, orvo::mapi::PR_ATTACH_DATA_BIN, "file bytes");
            m.attachments.push_back(row);
        }
        const ms::MessageKey k = ms::DeliverTo(work, m);
        // A nonzero time replaces the delivery time on the stored copy after delivery; zero leaves
        // the message as DeliverTo stored it.
        if (when) {
            ms::Message stored = *ms::ReadMessage(k);
            ms::SetNumber(stored.props, orvo::mapi::PR_MESSAGE_DELIVERY_TIME, ms::FileTimeOf(when));
            ms::WriteMessage(k, stored);
        }
        return k;
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        // The empty seed starts at the first Inbox message. Each id found becomes the next seed,
        // and the walk stops at the first result other than success, such as no more messages.
        char seed[kMessageIdSize] = {}, id[kMessageIdSize] = {};
        while (MAPIFindNext(session, 0, nullptr, seed, MAPI_LONG_MSGID, 0, id) == SUCCESS_SUCCESS) {
            ids.push_back(id);
            std::strcpy(seed, id);
        }
        return ids;
    }

    ms::Profile work, home;
    LHANDLE session = 0;
};

// An unknown profile fails and leaves the handle at zero, while profile names match whatever their
// case. A handle already logged off is invalid on the second logoff. A message delivered to Work
// and seen through an empty-name logon shows that the default is Work.
TEST_F(SimpleMapi, LogonTakesTheDefaultProfileForAnEmptyName) {
    LHANDLE s = 0;
    std::string unknown = "Nobody";
    EXPECT_EQ(MAPI_E_LOGON_FAILURE, MAPILogon(0, unknown.data(), nullptr, MAPI_NEW_SESSION, 0, &s));
    EXPECT_EQ(0u, s);
    std::string homeName = "home";  // any case
    ASSERT_EQ(SUCCESS_SUCCESS, MAPILogon(0, homeName.data(), nullptr, MAPI_NEW_SESSION, 0, &s));
    EXPECT_NE(0u, s);
    EXPECT_EQ(SUCCESS_SUCCESS, MAPILogoff(s, 0, 0, 0));
    EXPECT_EQ(MAPI_E_INVALID_SESSION, MAPILogoff(s, 0, 0, 0));
    Logon();  // Work
    Deliver("for work");
    EXPECT_EQ(1u, Ids().size());
}

TEST_F(SimpleMapi, FindNextWalksTheInboxInOrder) {
    Logon();
    char id[kMessageIdSize] = {};
    std::string empty;
    // An empty Inbox reports no messages, even from the empty seed.
    EXPECT_EQ(MAPI_E_NO_MESSAGES, MAPIFindNext(session, 0, nullptr, empty.data(), MAPI_LONG_MSGID, 0, id));
    for (const char* s : {"one", "two", "three"}) Deliver(s);
    const std::vector<std::string> ids = Ids();
    ASSERT_EQ(3u, ids.size());
    std::vector<std::string> subjects;
    for (const std::string& i : ids) {
        lpMapiMessage m = nullptr;
        std::string copy = i;
        // Peeking keeps all three messages unread for the unread-only walk further down, and
        // asking for the envelope only leaves the body text null.
        ASSERT_EQ(SUCCESS_SUCCESS, MAPIReadMail(session, 0, copy.data(), MAPI_PEEK | MAPI_ENVELOPE_ONLY, 0, &m));
        subjects.push_back(m->lpszSubject);
        EXPECT_EQ(nullptr, m->lpszNoteText);  // envelope only
        MAPIFreeBuffer(m);
    }
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), subjects);
    // Hex text that is not a message entry of this store is rejected, rather than being treated as
    // the end of the walk.
    std::string bogus = "00FF";
    EXPECT_EQ(MAPI_E_INVALID_MESSAGE, MAPIFindNext(session, 0, nullptr, bogus.data(), MAPI_LONG_MSGID, 0, id));
    // Unread only: a message read is passed over.
    std::string first = ids[0];
    lpMapiMessage m = nullptr;
    // Flags 0 make this a plain read, which marks the first message read, so an unread-only search
    // from the start lands on the second message.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPIReadMail(session, 0, first.data(), 0, 0, &m));
    MAPIFreeBuffer(m);
    EXPECT_EQ(SUCCESS_SUCCESS,
              MAPIFindNext(session, 0, nullptr, empty.data(), MAPI_UNREAD_ONLY | MAPI_LONG_MSGID, 0, id));
    EXPECT_EQ(ids[1], id);
}

TEST_F(SimpleMapi, ReadGivesDatesFilesAndMarksReadUnlessPeeking) {
    // The received date comes out in local time, so the zone is pinned and the epoch seconds are
    // computed by date in that same zone. 09:30:45 local then shows as 2001/07/04 09:30, with the
    // seconds dropped.
    orvo::testing::ScopedTimeZone zone("Europe/Berlin");
    std::string out;
    ASSERT_EQ(0, orvo::testing::RunCommand("date -d '2001-07-04 09:30:45' +%s", &out));
    Deliver("dated", std::stoll(out), true);
    Logon();
    std::string id = Ids().at(0);
    lpMapiMessage m = nullptr;
    ASSERT_EQ(SUCCESS_SUCCESS, MAPIReadMail(session, 0, id.data(), MAPI_PEEK, 0, &m));
    EXPECT_STREQ("2001/07/04 09:30", m->lpszDateReceived);
    // MAPI_PEEK leaves the unread flag as it was.
    EXPECT_EQ(MAPI_UNREAD, m->flFlags & MAPI_UNREAD);
    EXPECT_STREQ("Ann", m->lpOriginator->lpszName);
    EXPECT_STREQ("ann@example.net", m->lpOriginator->lpszAddress);
    ASSERT_EQ(1u, m->nFileCount);
    EXPECT_STREQ("a/b.txt", m->lpFiles[0].lpszFileName);
    // The attachment is written out as a file, and the test deletes that file itself.
    const std::string path = m->lpFiles[0].lpszPathName;
    std::string data;
    ASSERT_TRUE(files::ReadWholeFile(path, &data));
    EXPECT_EQ("file bytes", data);
    // The path must be the private temporary folder, a slash, then one name with no further slash,
    // even though the attachment was named a/b.txt.
    EXPECT_EQ(0u, path.find(orvo::root::PrivateTemp() + "/"));  // one name inside the folder
    EXPECT_EQ(std::string::npos, path.find('/', orvo::root::PrivateTemp().size() + 1));
    EXPECT_TRUE(files::DeleteFile(path));
    MAPIFreeBuffer(m);
    // Peeked: still unread. A plain read marks it.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPIReadMail(session, 0, id.data(), MAPI_SUPPRESS_ATTACH, 0, &m));
    EXPECT_EQ(MAPI_UNREAD, m->flFlags & MAPI_UNREAD);  // as it was before this read
    EXPECT_EQ(0u, m->nFileCount);
    MAPIFreeBuffer(m);
    // This third read sees the mark left by the previous one.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPIReadMail(session, 0, id.data(), MAPI_ENVELOPE_ONLY, 0, &m));
    EXPECT_EQ(0u, m->flFlags & MAPI_UNREAD);
    MAPIFreeBuffer(m);
}

TEST_F(SimpleMapi, SaveSendDeleteAndResolve) {
    Logon();
    // Save with an empty id: a new Inbox message, its id written back.
    MapiMessage draft{};
    std::string subject = "Draft", body = "Later.";
    draft.lpszSubject = subject.data();
    draft.lpszNoteText = body.data();
    char id[kMessageIdSize] = {};
    // An empty id buffer asks for a new message, and the new id is written back into the same
    // buffer.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPISaveMail(session, 0, &draft, 0, 0, id));
    EXPECT_EQ((std::vector<std::string>{id}), Ids());
    // Deleting moves the message to Deleted Items, so it leaves the Inbox walk but still exists.
    // Its id no longer names an Inbox message, so a second delete is refused.
    EXPECT_EQ(SUCCESS_SUCCESS, MAPIDeleteMail(session, 0, id, 0, 0));
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(1u, ms::ListMessages(work.store, ms::Folder::Deleted).size());
    EXPECT_EQ(MAPI_E_INVALID_MESSAGE, MAPIDeleteMail(session, 0, id, 0, 0));

    // Resolve: one match, ambiguous, unknown.
    lpMapiRecipDesc r = nullptr;
    std::string homeName = "HOME", bea = "bea one", beas = "Bea", nobody = "nobody";
    // Names resolve without regard to case. A profile's own identity comes back with an
    // SMTP-prefixed address and a nonempty entry id.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPIResolveName(session, 0, homeName.data(), 0, 0, &r));
    EXPECT_STREQ("Home", r->lpszName);
    EXPECT_STREQ("SMTP:home@example.org", r->lpszAddress);
    EXPECT_LT(0u, r->ulEIDSize);
    MAPIFreeBuffer(r);
    ASSERT_EQ(SUCCESS_SUCCESS, MAPIResolveName(session, 0, bea.data(), 0, 0, &r));
    MAPIFreeBuffer(r);
    ms::AddContact("Bea", "SMTP", "bea3@example.net");
    ms::AddContact("Bea", "SMTP", "bea4@example.net");
    // Matching is on the whole name, so Bea One and Bea Two never match "Bea", but the two
    // contacts added just above both do.
    EXPECT_EQ(MAPI_E_AMBIGUOUS_RECIPIENT, MAPIResolveName(session, 0, beas.data(), 0, 0, &r));
    EXPECT_EQ(MAPI_E_UNKNOWN_RECIPIENT, MAPIResolveName(session, 0, nobody.data(), 0, 0, &r));
    // A failed resolve leaves the output pointer null, so there is nothing to free.
    EXPECT_EQ(nullptr, r);

    // Send: a resolved name, an Internet address no profile owns (queued),
    // a copy in Sent Items; unknown names are refused.
    MapiRecipDesc to[2] = {};
    std::string homeAddress = "SMTP:home@example.org", outside = "x@other.net";
    to[0].ulRecipClass = MAPI_TO;
    to[0].lpszAddress = homeAddress.data();
    to[1].ulRecipClass = MAPI_CC;
    to[1].lpszName = outside.data();
    MapiMessage mail{};
    std::string plans = "Plans";
    mail.lpszSubject = plans.data();
    mail.nRecipCount = 2;
    mail.lpRecips = to;
    // to[0] is an address owned by Home and reaches Home's Inbox. to[1] gives an Internet address
    // in its name field, owned by no profile, so it is queued as outgoing. The sender keeps a copy
    // in Work's Sent Items.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPISendMail(session, 0, &mail, 0, 0));
    EXPECT_EQ(1u, ms::ListMessages(home.store, ms::Folder::Inbox).size());
    EXPECT_EQ(1u, ms::Outgoing().size());
    EXPECT_EQ(1u, ms::ListMessages(work.store, ms::Folder::Sent).size());
    to[1].lpszName = nobody.data();
    // One recipient that does not resolve refuses the whole send, the good recipient included, as
    // the unchanged Inbox count below shows.
    EXPECT_EQ(MAPI_E_UNKNOWN_RECIPIENT, MAPISendMail(session, 0, &mail, 0, 0));
    to[1].lpszName = beas.data();
    EXPECT_EQ(MAPI_E_AMBIGUOUS_RECIPIENT, MAPISendMail(session, 0, &mail, 0, 0));
    EXPECT_EQ(1u, ms::ListMessages(home.store, ms::Folder::Inbox).size());  // nothing sent by those
}

TEST_F(SimpleMapi, FaultsAndBadSessions) {
    Logon();
    Deliver("one");
    char id[kMessageIdSize] = {};
    std::string empty;
    // The injected failure hits only one MAPIFindNext call, as the retry that follows shows.
    orvo::mapi::FailCallForTesting("MAPIFindNext", 1, MAPI_E_NETWORK_FAILURE);
    EXPECT_EQ(MAPI_E_NETWORK_FAILURE, MAPIFindNext(session, 0, nullptr, empty.data(), MAPI_LONG_MSGID, 0, id));
    EXPECT_EQ(SUCCESS_SUCCESS, MAPIFindNext(session, 0, nullptr, empty.data(), MAPI_LONG_MSGID, 0, id));
    lpMapiMessage m = nullptr;
    // A handle that names no open session is refused, with the output pointer left null.
    EXPECT_EQ(MAPI_E_INVALID_SESSION, MAPIReadMail(session + 1, 0, id, 0, 0, &m));
    EXPECT_EQ(nullptr, m);
    bool logged = false;
    // The refused read must still appear in the call log as a line beginning with its name.
    for (const std::string& line : orvo::mapi::CallLogForTesting()) logged |= line.find("MAPIReadMail") == 0;
    EXPECT_TRUE(logged);
}

// Session 0 and the compose window, as a program's mail component calls them.
TEST_F(SimpleMapi, ComposeWindowSendsWhatItHoldsOnSessionZero) {
    testing::ScratchDir dir;
    testing::WriteAll(dir / "a.jpg", std::string("AAAA"));
    testing::WriteAll(dir / "b.jpg", std::string("BBBBBB"));
    std::string pa = (dir / "a.jpg").string(), pb = (dir / "b.jpg").string(), subject = "My Photos";
    MapiFileDesc files[2] = {};
    files[0].lpszPathName = pa.data();
    files[0].nPosition = ~0u;
    files[1].lpszPathName = pb.data();
    files[1].nPosition = ~0u;
    MapiMessage mail{};
    mail.lpszSubject = subject.data();
    mail.nFileCount = 2;
    mail.lpFiles = files;

    // Session 0 with MAPI_DIALOG shows a compose window filled from the message: its caption, the
    // subject, an empty To line, then the attachment names taken from the file paths. The first
    // scripted answer fills in To and Cc and presses Ok; the second cancels the next window.
    ui::ScriptedAnswerer answers;
    std::vector<std::string> shown;
    answers.modalAnswers.push_back([&](ui::Form& f) {
        shown = {f.caption, static_cast<ui::Edit*>(f.findComponent("Subject"))->text(),
                 static_cast<ui::Edit*>(f.findComponent("To"))->text()};
        for (const std::string& n : static_cast<ui::ListBox*>(f.findComponent("Attachments"))->items)
            shown.push_back(n);
        // The To text mixes spaces, a semicolon and a comma as separators; the message reaching
        // Home's Inbox shows that the Home address was picked out of it.
        static_cast<ui::Edit*>(f.findComponent("To"))->setText(" home@example.org ;, x@other.net");
        static_cast<ui::Edit*>(f.findComponent("Cc"))->setText("Bea One");
        return ui::Result::Ok;
    });
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    // Session 0 logs on to the default profile for this one call.
    ASSERT_EQ(SUCCESS_SUCCESS, MAPISendMail(0, 0, &mail, MAPI_DIALOG | MAPI_LOGON_UI, 0));
    EXPECT_EQ(shown, (std::vector<std::string>{"New Message", "My Photos", "", "a.jpg", "b.jpg"}));
    // Sent from the default profile (Work), to both lines' recipients.
    const auto sent = ms::ReadFolder(work.store, ms::Folder::Sent);
    ASSERT_EQ(1u, sent.size());
    const ms::Message& m = sent[0].second;
    EXPECT_EQ(ms::Text(m.props, orvo::mapi::PR_SUBJECT), "My Photos");
    ASSERT_EQ(2u, m.attachments.size());
    // Attachment data is read from the given paths, kept in the order the files were listed.
    EXPECT_EQ(ms::Text(m.attachments[1], orvo::mapi::PR_ATTACH_DATA_BIN), "BBBBBB");
    EXPECT_EQ(1u, ms::ListMessages(home.store, ms::Folder::Inbox).size());

    // Cancel: nothing sent.
    EXPECT_EQ(MAPI_USER_ABORT, MAPISendMail(0, 0, &mail, MAPI_DIALOG, 0));
    EXPECT_EQ(1u, ms::ListMessages(work.store, ms::Folder::Sent).size());
    // Each of the two calls showed exactly one modal window.
    EXPECT_EQ(2u, answers.modalDialogs.size());
}

// With both profiles deleted there is no default profile, so a send on session 0 fails at logon.
TEST_F(SimpleMapi, SessionZeroWithoutADefaultProfileCannotLogOn) {
    MapiRecipDesc to{};
    std::string address = "x@other.net";
    to.ulRecipClass = MAPI_TO;
    to.lpszName = address.data();
    MapiMessage mail{};
    mail.nRecipCount = 1;
    mail.lpRecips = &to;
    ms::DeleteProfile("Work");
    ms::DeleteProfile("Home");
    EXPECT_EQ(MAPI_E_LOGON_FAILURE, MAPISendMail(0, 0, &mail, 0, 0));
}

}  // namespace
}  // namespace orvo::smapi
