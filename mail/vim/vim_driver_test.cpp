// The driver against the VIM library stand-in over a post office in files:
// what it asks the library (the stand-in's call log and counts) and what
// the post office holds afterwards.
#include "mail/vim/vim_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mail/vim/vim_app.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/vim/library.h"
#include "platform/standins/vim/post_office.h"

namespace orvo::mail {
namespace {

// Settings are saved and held under this host user id, and Logon(1, kUser) reads them back; kUser
// + 1 has no settings, which the empty-user test relies on.
constexpr std::uint32_t kUser = userstore::kDefaultUserId;
// Written as the mail system into every settings record Store saves.
constexpr const char* kMailSystem = "Ambrel Tessivo 6.0 or higher";

// Builds an unread message from the "bob" account with a single note item holding body. Tests that
// need recipients, a priority, a date or attachments change the returned value before filing it.
vim::store::Message Note(const std::string& subject, const std::string& body = "") {
    vim::store::Message m;
    m.flags = vim::store::kFlagUnread;
    m.sender = {"Bob Jones", "bob"};
    m.subject = subject;
    m.items.push_back({vim::store::kItemNote, "", body});
    return m;
}

// Keeps the call-log lines for one library ordinal, in logged order. The trailing space in the
// prefix matters: for ordinal 1 the prefix is "1 ", so lines of ordinals 11, 12, 17 or 1003 do not
// match.
std::vector<std::string> LinesOf(int ordinal) {
    std::vector<std::string> out;
    const std::string prefix = std::to_string(ordinal) + " ";
    for (const std::string& l : vim::CallLogForTesting())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// Every test starts from a reset library and sync manager, a post office in a scratch directory
// with three users, and the first user's settings both saved and held. TearDown then checks that
// the library's starts and ends balance and that no handle is left open.
class VimDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        // Clears the library's counts, faults and call log so that TearDown's balance checks cover
        // this test alone.
        vim::ResetForTesting();
        syncmgr::ResetForTesting();
        path_ = (scratch_ / "PostOffice").string();
        // Held in an optional because the post office can only be created once the scratch path is
        // known here.
        po_.emplace(vim::PostOffice::Create(path_, "inet"));
        po_->AddUser("alice", "Alice Smith", "pw-a");
        po_->AddUser("bob", "Bob Jones", "pw-b");
        po_->AddUser("carl", "Carl Berg", "pw-c");
        // FullLogon therefore logs on as "alice" to this post office.
        Store("alice", "pw-a", path_);
    }
    // Statuses are ignored because a test may already have logged off or uninitialised. A second
    // Logoff or Uninitialize must not end the library again, as the logon-failure test checks.
    void TearDown() override {
        (void)Run([&] { return Driver().Logoff(); });
        (void)Run([&] { return Driver().Uninitialize(); });
        // Each start of the library must be matched by exactly one end, whatever path the test
        // took.
        EXPECT_EQ(vim::StartCountForTesting(), vim::EndCountForTesting());
        EXPECT_EQ(0, vim::OpenHandleCountForTesting());
    }

    // The user's stored settings, and the same held in memory (the gateway
    // word comes from there).
    void Store(const std::string& user, const std::string& password, const std::string& office,
               const std::string& gateway = "inet") {
        // Writes one settings record; the logon-failure test calls Store again for each case to
        // change the password or the post office path.
        CVimSettings s;
        s.SetMailSystem(kMailSystem);
        s.SetUserAccount(user);
        s.SetPassword(password);
        s.SetPostOfficePath(office);
        s.SetGateway(gateway);
        // A failing ASSERT here returns only from Store, not from the calling test.
        ASSERT_EQ(1, s.Save(kUser));
        app_.HoldSettings(kUser, s);
    }

    // Every driver call in these tests goes through app_.Frame, so each call runs inside the host
    // frame the yield test counts around.
    template <typename F>
    PlugInStatus Run(F f) {
        return app_.Frame(f);
    }
    CVimDriver& Driver() { return app_.Driver(); }
    // Stops at the first status that is not OK, so Logon is never tried on a driver whose
    // Initialize failed.
    PlugInStatus FullLogon() {
        PlugInStatus st = Run([&] { return Driver().Initialize(); });
        if (st != status::kOk) return st;
        return Run([&] { return Driver().Logon(1, kUser); });
    }
    // GetAllMsgs as CMsg values (the blocks freed again).
    PlugInStatus All(std::vector<CMsg>* out, bool headersOnly) {
        MailMsg** array = nullptr;
        // Only read when the call returned OK; the flattening test checks separately that a failed
        // call leaves count at 0.
        std::int32_t count = -1;
        const PlugInStatus st = Run([&] { return Driver().GetAllMsgs(&array, &count, headersOnly); });
        // Cleared first, so a failed call hands back an empty vector.
        out->clear();
        // The count > 0 test means an OK call with no messages frees nothing.
        if (st == status::kOk && count > 0) {
            // Each block is turned into a CMsg before the whole array goes back through
            // FreeMailMsg.
            for (std::int32_t i = 0; i < count; ++i) out->emplace_back(*array[i]);
            EXPECT_EQ(status::kOk, FreeMailMsg(array, count));
        }
        return st;
    }
    testing::ScratchDir scratch_{"vimdrv"};
    std::string path_;
    std::optional<vim::PostOffice> po_;
    // Declared last, so it is destroyed before po_ and scratch_.
    CVimHostApp app_;
};

// A flattened message that owns its block.
struct OwnedBlock {
    // Flatten returning 0 means the block was made; the test is marked failed otherwise and block
    // stays null.
    explicit OwnedBlock(const CMsg& m) { EXPECT_EQ(0, m.Flatten(&block)); }
    // FreeMailMsg takes an array of blocks, so the single block is wrapped in a one-entry array
    // from NewMailMsgArray, the same form All frees.
    ~OwnedBlock() {
        MailMsg** a = NewMailMsgArray(1);
        a[0] = block;
        (void)FreeMailMsg(a, 1);
    }
    // Copying is deleted so that each block is freed once.
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    MailMsg* block = nullptr;
};

TEST_F(VimDriverTest, TwentyFiveMessagesComeInThreePagesInOrder) {
    std::vector<vim::store::Message> notes;
    // Subjects run from m101 to m125: three digits each, so sorted text order and filing order
    // agree.
    for (int i = 1; i <= 25; ++i) notes.push_back(Note("m" + std::to_string(100 + i)));
    (void)po_->File("alice", vim::kInbox, notes);
    ASSERT_EQ(status::kOk, FullLogon());
    // Cleared after logon, so the log holds only GetAllMsgs's calls.
    vim::ClearCallLogForTesting();
    std::vector<CMsg> got;
    ASSERT_EQ(status::kOk, All(&got, true));
    ASSERT_EQ(25u, got.size());
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ("m" + std::to_string(101 + i), got[i].subject);
        // Eight bytes is the identifier length the change calls accept; the length test below
        // shows 0, 4, 7, 9 and 16 bytes refused.
        EXPECT_EQ(8u, got[i].blob2.Length());
        EXPECT_EQ(msgflags::kFromStore, got[i].flags & msgflags::kFromStore);
        // Note files every message with the unread flag, so the host read bit stays clear.
        EXPECT_EQ(0u, got[i].flags & msgflags::kRead);  // unread
        // A header-only read sets no detail bits, unlike the full read's kDetailFull.
        EXPECT_EQ(0u, got[i].wordFlags & wordflags::kDetailMask);
    }
    // Ordinal 17 is logged once per page fetched.
    const std::vector<std::string> pages = LinesOf(17);
    ASSERT_EQ(3u, pages.size());
    // Each page line must end with status 0, the page's count and its more flag.
    const std::regex outs(".* = 0 count=(\\d+) more=(\\d)$");
    // With pages of ten, 25 messages give 10 + 10 + 5, and only the last page reports no more.
    const char* expected[][2] = {{"10", "1"}, {"10", "1"}, {"5", "0"}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(pages[i], m, outs)) << pages[i];
        EXPECT_EQ(expected[i][0], m[1].str()) << pages[i];
        EXPECT_EQ(expected[i][1], m[2].str()) << pages[i];
    }
    // Headers only: no message was opened.
    EXPECT_EQ(0, vim::CallCountForTesting(vim::vimord::kOpenMessage));
}

TEST_F(VimDriverTest, FullReadsTakeBodyAttachmentsAndRecipients) {
    // The body is just under 8192 bytes, so the whole body comes back in one read followed by an
    // empty read.
    const std::string exact(8191, 'x');
    vim::store::Message m = Note("full", exact);
    m.priority = 2;
    m.recipients = {{vim::store::kClassTo, {"Alice Smith", "alice"}},
                    {vim::store::kClassTo, {"", "carl"}},
                    {vim::store::kClassCc, {"Carl Berg", "carl"}},
                    {vim::store::kClassBcc, {"Bob Jones", "bob"}}};
    // Listed first among the attachments, yet left out of the host's attachment text.
    m.items.push_back({vim::store::kItemAttachment, "RFC822.TXT", "headers"});
    m.items.push_back({vim::store::kItemAttachment, "report.doc", "doc"});
    m.items.push_back({vim::store::kItemAttachment, "plan.xls", "xls"});
    (void)po_->File("alice", vim::kInbox, {m});
    ASSERT_EQ(status::kOk, FullLogon());
    vim::ClearCallLogForTesting();
    std::vector<CMsg> got;
    ASSERT_EQ(status::kOk, All(&got, false));
    ASSERT_EQ(1u, got.size());
    const CMsg& r = got[0];
    EXPECT_EQ(exact, r.body);
    EXPECT_EQ(8191u, r.size);                              // the body's length
    EXPECT_EQ("\treport.doc\n\tplan.xls", r.attachments);  // RFC822.TXT not listed
    EXPECT_EQ("bob (Bob Jones)", r.from);
    // A recipient with no display name shows its address alone, with no parenthesis.
    EXPECT_EQ("alice (Alice Smith)\ncarl", r.to);
    EXPECT_EQ("carl (Carl Berg)", r.cc);
    EXPECT_EQ("bob (Bob Jones)", r.bcc);
    // HostPriority turns this value into host priority 0.
    EXPECT_EQ(0u, (r.flags & msgflags::kPriorityMask) >> msgflags::kPriorityShift);  // VIM 2: high
    EXPECT_EQ(wordflags::kDetailFull, r.wordFlags & wordflags::kDetailMask);
    // The 8191-byte note part: one full read and one more, empty.
    const std::vector<std::string> reads = LinesOf(32);
    // One read returns all 8191 bytes, and a second read returning 0 ends the part.
    ASSERT_EQ(2u, reads.size());
    EXPECT_NE(std::string::npos, reads[0].find("read=8191")) << reads[0];
    EXPECT_NE(std::string::npos, reads[1].find("read=0")) << reads[1];
    // Every message and stream opened was closed.
    EXPECT_EQ(vim::CallCountForTesting(vim::vimord::kOpenMessage),
              vim::CallCountForTesting(vim::vimord::kCloseMessage));
    EXPECT_EQ(vim::CallCountForTesting(vim::vimord::kOpenItem), vim::CallCountForTesting(vim::vimord::kCloseItem));
}

TEST_F(VimDriverTest, DatesAndPrioritiesAsTheSystemReadsThem) {
    // Both the driver's local-time conversion and the `date` command below use this zone, so
    // daylight-saving rules cannot make them differ.
    testing::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        int y, mo, d, h, mi, s;
        std::uint16_t vimPriority;
        const char* asDate;  // as `date -d` reads the clamped value
        std::uint32_t hostPriority;
    };
    const std::vector<Case> cases = {
        {2003, 5, 30, 14, 7, 9, 2, "2003-05-30 14:07:09", 0},
        {1965, 2, 14, 9, 0, 0, 1, "1970-02-14 09:00:00", 1},    // before 1970: the same day in 1970
        {2001, 13, 6, 18, 30, 0, 0, "2001-12-06 18:30:00", 2},  // month 13: December
        {2010, 1, 1, -1, 0, 0, 1, "2010-01-01 00:00:00", 1},    // no time: midnight
    };
    std::vector<vim::store::Message> notes;
    for (const auto& c : cases) {
        vim::store::Message m = Note(c.asDate);
        // Packed as year << 16 | month << 8 | day, the layout DateToTime unpacks; for 2003-05-30
        // that gives 0x07D3051E.
        m.date = static_cast<std::uint32_t>(c.y) << 16 | static_cast<std::uint32_t>(c.mo) << 8 |
                 static_cast<std::uint32_t>(c.d);
        // A negative hour marks the case with no time of day, which the fourth case expects to
        // read as midnight.
        m.time = c.h < 0 ? vim::store::kNoDate : vim::store::TimeWord(c.h, c.mi, c.s);
        m.priority = c.vimPriority;
        notes.push_back(m);
    }
    // Nothing sets a date on this message, and the last check expects its received time to be 0.
    vim::store::Message undated = Note("undated");
    notes.push_back(undated);
    (void)po_->File("alice", vim::kInbox, notes);
    ASSERT_EQ(status::kOk, FullLogon());
    std::vector<CMsg> got;
    ASSERT_EQ(status::kOk, All(&got, true));
    ASSERT_EQ(cases.size() + 1, got.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string out;
        // The expected time is what `date` makes of the clamped text in the same zone, printed as
        // seconds since 1970.
        ASSERT_EQ(0, testing::RunCommand(std::string("TZ=Europe/Berlin date -d '") + cases[i].asDate + "' +%s", &out));
        EXPECT_EQ(std::stoll(out), got[i].received) << cases[i].asDate;
        EXPECT_EQ(cases[i].hostPriority, (got[i].flags & msgflags::kPriorityMask) >> msgflags::kPriorityShift)
            << cases[i].asDate;
    }
    EXPECT_EQ(0, got.back().received);
}

TEST_F(VimDriverTest, SendingSetsRecordsTheWayTheBooksAndTheGatewaySay) {
    // Adds a "Friends" book entry named "Robert" for the "bob" account, so the first To name is
    // found in a book.
    po_->AddEntry("Friends", "Robert", "bob");
    ASSERT_EQ(status::kOk, FullLogon());
    vim::ClearCallLogForTesting();
    CMsg m;
    m.subject = "plans";
    m.body = "see you";
    // One book name and one Internet address in mixed case with an "Smtp:" prefix; the expected
    // record shows the prefix dropped and the address lower-cased.
    m.to = "Robert; Smtp:Ann.Lee@Example.COM";
    m.cc = "carl";
    // No book or account has this name, so it becomes the undeliverable recipient.
    m.bcc = "nobody-here";
    // Host priority 0 is high; the copy filed for "bob" below shows VIM priority 2.
    m.wordFlags =
        static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kPriorityMask) | 0 << wordflags::kPriorityShift);
    m.wordFlags |= wordflags::kReadReceipt;
    OwnedBlock b(m);
    ASSERT_EQ(status::kOk, Run([&] { return Driver().SendMsg(*b.block); }));

    // Ordinal 12 is logged once per recipient, in To, Cc, Bcc order: the book name, the Internet
    // address, "carl", then the unknown name.
    const std::vector<std::string> set = LinesOf(12);
    ASSERT_EQ(4u, set.size());
    // A book hit is an entry (type 26) with the hit's address.
    EXPECT_NE(std::string::npos, set[0].find("type=26")) << set[0];
    EXPECT_NE(std::string::npos, set[0].find("\"bob\"")) << set[0];
    // No book has the Internet address: a typed address (101), lower case,
    // " at " and the held gateway word, the address as its name.
    EXPECT_NE(std::string::npos, set[1].find("type=101")) << set[1];
    EXPECT_NE(std::string::npos, set[1].find("\"ann.lee@example.com\" \"ann.lee@example.com at inet\"")) << set[1];
    // An unknown name is undeliverable (14) and the message still goes.
    EXPECT_NE(std::string::npos, set[3].find(" = 14")) << set[3];

    // Attributes in the sending order: subject, receipt, priority, 81.
    std::vector<std::string> attrs;
    // Only the part before " = " is kept, so the checks match the call's arguments and not its
    // result.
    for (const std::string& l : LinesOf(11)) attrs.push_back(l.substr(0, l.find(" = ")));
    ASSERT_EQ(4u, attrs.size());
    EXPECT_NE(std::string::npos, attrs[0].find(" 91 5")) << attrs[0];
    EXPECT_NE(std::string::npos, attrs[1].find(" 79 2")) << attrs[1];
    EXPECT_NE(std::string::npos, attrs[2].find(" 71 2")) << attrs[2];
    EXPECT_NE(std::string::npos, attrs[3].find(" 81 2")) << attrs[3];

    const std::vector<vim::store::Message> bobs = po_->List("bob", vim::kInbox);
    ASSERT_EQ(1u, bobs.size());
    EXPECT_EQ("plans", bobs[0].subject);
    EXPECT_EQ(2, bobs[0].priority);  // high
    // Each outcome lands in its own place: "bob" and "carl" get inbox copies, the Internet address
    // goes to the gateway queue, and the unknown name goes to the undeliverable list.
    EXPECT_EQ(1u, po_->List("carl", vim::kInbox).size());
    EXPECT_EQ(1u, po_->GatewayQueue().size());
    EXPECT_EQ(1u, po_->Undeliverable().size());
}

TEST_F(VimDriverTest, StoringKeepsTheMessageUnsentInTheInbox) {
    ASSERT_EQ(status::kOk, FullLogon());
    vim::ClearCallLogForTesting();
    CMsg m;
    m.subject = "draft";
    m.to = "bob";
    m.wordFlags =
        static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kPriorityMask) | 2 << wordflags::kPriorityShift);
    m.wordFlags |= wordflags::kReadReceipt;  // never asked for on a store
    OwnedBlock b(m);
    // SetMsg only stores the message; the attribute order checked below differs from SendMsg's,
    // and no receipt attribute (79) is set.
    ASSERT_EQ(status::kOk, Run([&] { return Driver().SetMsg(*b.block); }));
    std::vector<std::string> attrs;
    for (const std::string& l : LinesOf(11)) attrs.push_back(l.substr(0, l.find(" = ")));
    ASSERT_EQ(4u, attrs.size());
    EXPECT_NE(std::string::npos, attrs[0].find(" 91 5")) << attrs[0];
    EXPECT_NE(std::string::npos, attrs[1].find(" 81 2")) << attrs[1];
    EXPECT_NE(std::string::npos, attrs[2].find(" 23 2")) << attrs[2];
    EXPECT_NE(std::string::npos, attrs[3].find(" 71 2")) << attrs[3];
    EXPECT_EQ(0, vim::CallCountForTesting(vim::vimord::kSendMessage));
    const auto inbox = po_->List("alice", vim::kInbox);
    ASSERT_EQ(1u, inbox.size());
    EXPECT_EQ("draft", inbox[0].subject);
    // Host priority 2 becomes VIM 0, the low value.
    EXPECT_EQ(0, inbox[0].priority);  // low
    // Nothing was delivered to the To recipient.
    EXPECT_TRUE(po_->List("bob", vim::kInbox).empty());
}

TEST_F(VimDriverTest, RefusedRecipientGives203AndClosesTheMessage) {
    ASSERT_EQ(status::kOk, FullLogon());
    // The handle count after logon, which each failed send or store below must return to.
    const int open = vim::OpenHandleCountForTesting();
    // Makes the second SetRecipient call fail, so of the three To names only "bob" and "carl" are
    // tried.
    vim::FailCallForTesting(vim::vimord::kSetRecipient, 2, vim::vimstatus::kFailure);
    CMsg m;
    m.subject = "s";
    m.to = "bob; carl; alice";
    OwnedBlock b(m);
    EXPECT_EQ(status::kRecipientFailed, Run([&] { return Driver().SendMsg(*b.block); }));
    EXPECT_EQ(2, vim::CallCountForTesting(vim::vimord::kSetRecipient));  // stopped at the refused one
    EXPECT_EQ(0, vim::CallCountForTesting(vim::vimord::kSendMessage));
    // The handle count is back to its value before the send, so the created message was closed on
    // the failure path.
    EXPECT_EQ(open, vim::OpenHandleCountForTesting());
    EXPECT_TRUE(po_->List("bob", vim::kInbox).empty());

    // Creation failing gives 4; an attribute failing 3; the send failing 4.
    const struct {
        std::uint16_t ordinal;
        bool send;
        PlugInStatus expected;
    } cases[] = {{vim::vimord::kCreateMessage, true, 4},
                 {vim::vimord::kSetAttribute, true, 3},
                 {vim::vimord::kAddItem, false, 3},
                 {vim::vimord::kSendMessage, true, 4},
                 {vim::vimord::kCloseMessage, false, 3}};
    for (const auto& c : cases) {
        // Only the next call of this ordinal fails, so each case tests one failure by itself.
        vim::FailCallForTesting(c.ordinal, 1, vim::vimstatus::kFailure);
        EXPECT_EQ(c.expected, Run([&] { return c.send ? Driver().SendMsg(*b.block) : Driver().SetMsg(*b.block); }))
            << c.ordinal;
        // A close that failed leaves its message open in the library.
        if (c.ordinal != vim::vimord::kCloseMessage) {
            EXPECT_EQ(open, vim::OpenHandleCountForTesting()) << c.ordinal;
        }
    }
}

TEST_F(VimDriverTest, LogonFailuresGiveTheirStatusAndLeaveTheLibraryEnded) {
    struct Case {
        const char* what;
        std::string password, office;
        std::uint16_t faultOrdinal;
        PlugInStatus expected;
    };
    const std::vector<Case> cases = {
        {"wrong password", "nope", path_, 0, status::kPasswordRefused},
        {"no post office", "pw-a", (scratch_ / "elsewhere").string(), 0, status::kPostOfficeNotFound},
        {"lower-cased path", "pw-a", text::Lower(path_), 0, status::kOk},
        {"session info fails", "pw-a", path_, vim::vimord::kSessionInfo, status::kLogonFailed},
        {"inbox fails", "pw-a", path_, vim::vimord::kOpenContainer, status::kLogonFailed},
        {"names fail", "pw-a", path_, vim::vimord::kContainerNames, status::kLogonFailed},
    };
    for (const auto& c : cases) {
        // Rewrites the saved and held settings with this case's password and post office path.
        Store("alice", c.password, c.office);
        // A reset per case keeps the start and end counts at one each below.
        vim::ResetForTesting();
        // The first call of the faulted ordinal returns status 5; cases with ordinal 0 fault
        // nothing.
        if (c.faultOrdinal) vim::FailCallForTesting(c.faultOrdinal, 1, 5);
        ASSERT_EQ(status::kOk, Run([&] { return Driver().Initialize(); })) << c.what;
        EXPECT_EQ(c.expected, Run([&] { return Driver().Logon(1, kUser); })) << c.what;
        if (c.expected == status::kOk) {
            // A good logon opens the inbox and reports exactly one container, "Inbox".
            EXPECT_NE(0u, Driver().Inbox()) << c.what;
            EXPECT_EQ((std::vector<std::string>{"Inbox"}), Driver().ContainerNames()) << c.what;
            EXPECT_EQ(status::kOk, Run([&] { return Driver().Logoff(); }));
            EXPECT_EQ(status::kOk, Run([&] { return Driver().Uninitialize(); }));
        }
        // Balanced either way; a failed logon has ended the library itself.
        EXPECT_FALSE(app_.initialised) << c.what;
        EXPECT_EQ(0u, Driver().Session()) << c.what;
        EXPECT_EQ(0u, Driver().Inbox()) << c.what;
        // Whether the logon succeeded or not, the library was started once and ended once.
        EXPECT_EQ(1, vim::StartCountForTesting()) << c.what;
        EXPECT_EQ(1, vim::EndCountForTesting()) << c.what;
        EXPECT_EQ(0, vim::OpenHandleCountForTesting()) << c.what;
        EXPECT_EQ(status::kOk, Run([&] { return Driver().Uninitialize(); }));
        // An Uninitialize after the library has ended must not end it again.
        EXPECT_EQ(1, vim::EndCountForTesting()) << c.what;  // nothing ended twice
    }
}

TEST_F(VimDriverTest, StartFailuresGive100AndEndWhatStarted) {
    // A failing library Initialize counts as no start, so nothing needs ending.
    vim::FailCallForTesting(vim::vimord::kInitialize, 1, 1);
    EXPECT_EQ(status::kCannotInitialise, Run([&] { return Driver().Initialize(); }));
    EXPECT_EQ(0, vim::StartCountForTesting());
    // This time the start succeeds and the capability query after it fails, so the driver ends the
    // start it made.
    vim::FailCallForTesting(vim::vimord::kQueryCapability, 1, 1);
    EXPECT_EQ(status::kCannotInitialise, Run([&] { return Driver().Initialize(); }));
    EXPECT_EQ(1, vim::StartCountForTesting());
    EXPECT_EQ(1, vim::EndCountForTesting());
    EXPECT_FALSE(app_.initialised);
    // Logon refuses before any start rather than calling into the library.
    EXPECT_EQ(status::kLogonFailed, Run([&] { return Driver().Logon(1, kUser); }));  // not started
    EXPECT_EQ(status::kOk, Run([&] { return Driver().Initialize(); }));
    EXPECT_EQ(status::kOk, Run([&] { return Driver().Initialize(); }));  // started: nothing more
    // Trace: the first attempt never started, the second started and ended, the third started, and
    // the fourth found the library already started, so the total is 2.
    EXPECT_EQ(2, vim::StartCountForTesting());
}

TEST_F(VimDriverTest, EmptyUserNameLogsOnWithoutASession) {
    // A desktop user with no stored settings: an empty user name.
    ASSERT_EQ(status::kOk, Run([&] { return Driver().Initialize(); }));
    // kUser + 1 has no stored settings, so Logon gets an empty user name, returns OK and opens no
    // session.
    ASSERT_EQ(status::kOk, Run([&] { return Driver().Logon(1, kUser + 1); }));
    EXPECT_EQ(0, vim::CallCountForTesting(vim::vimord::kOpenSession));
    EXPECT_EQ(0u, Driver().Session());
    std::vector<CMsg> got;
    // Without a session, reading messages fails with kMailSystemFailed.
    EXPECT_EQ(status::kMailSystemFailed, All(&got, true));
}

TEST_F(VimDriverTest, ChangingInboxMessages) {
    (void)po_->File("alice", vim::kInbox, {Note("one"), Note("two")});
    ASSERT_EQ(status::kOk, FullLogon());
    std::vector<CMsg> got;
    ASSERT_EQ(status::kOk, All(&got, true));
    ASSERT_EQ(2u, got.size());
    // Flattened from a header-only read, these blocks carry the 8-byte identifiers the change
    // calls need.
    OwnedBlock one(got[0]), two(got[1]);

    // Priorities both ways: the host's 0 high, 2 low.
    for (const auto& [host, vimValue] : std::vector<std::pair<int, int>>{{0, 2}, {2, 0}, {1, 1}, {9, 1}}) {
        // A copy: clang 14 cannot capture a structured binding.
        ASSERT_EQ(status::kOk, Run([&, h = host] { return Driver().SetMsgPriority(*one.block, h); })) << host;
        // The list is in filing order, so index 0 is still message "one".
        EXPECT_EQ(vimValue, po_->List("alice", vim::kInbox)[0].priority) << host;
    }
    // Read 0 is not supported and calls nothing, not even a yield.
    vim::ClearCallLogForTesting();
    // Checked below to show that a refused read status returns before the frame's yield.
    const int yields = syncmgr::YieldCount();
    EXPECT_EQ(status::kNotSupported, Run([&] { return Driver().SetMsgReadStatus(*one.block, 0); }));
    EXPECT_TRUE(vim::CallLogForTesting().empty());
    EXPECT_EQ(yields, syncmgr::YieldCount());
    ASSERT_EQ(status::kOk, Run([&] { return Driver().SetMsgReadStatus(*one.block, 1); }));
    // Setting read status 1 clears the unread flag in the stored message.
    EXPECT_EQ(0u, po_->List("alice", vim::kInbox)[0].flags & vim::store::kFlagUnread);

    // DeleteMsg moves to "Trash".
    ASSERT_EQ(status::kOk, Run([&] { return Driver().DeleteMsg(*two.block); }));
    ASSERT_EQ(1u, po_->List("alice", vim::kInbox).size());
    const auto trash = po_->List("alice", "Trash");
    ASSERT_EQ(1u, trash.size());
    EXPECT_EQ("two", trash[0].subject);
    // The last ordinal-1003 call names "Trash" as its target.
    EXPECT_NE(std::string::npos, LinesOf(1003).back().find("\"Trash\"")) << LinesOf(1003).back();
    // Gone from the inbox: a second delete fails.
    EXPECT_EQ(status::kMailSystemFailed, Run([&] { return Driver().DeleteMsg(*two.block); }));
}

TEST_F(VimDriverTest, IdentifierOfAnotherLengthGives3AndCallsNothing) {
    (void)po_->File("alice", vim::kInbox, {Note("one")});
    ASSERT_EQ(status::kOk, FullLogon());
    // Lengths on both sides of 8 and 0; only the length matters, and the bytes are all 1.
    for (std::uint32_t length : {0u, 4u, 7u, 9u, 16u}) {
        CMsg m;
        const std::vector<std::uint8_t> id(length, 1);
        m.blob2.SetData(id.data(), length);
        OwnedBlock b(m);
        vim::ClearCallLogForTesting();
        EXPECT_EQ(status::kMailSystemFailed, Run([&] { return Driver().DeleteMsg(*b.block); })) << length;
        EXPECT_EQ(status::kMailSystemFailed, Run([&] { return Driver().SetMsgReadStatus(*b.block, 1); })) << length;
        EXPECT_EQ(status::kMailSystemFailed, Run([&] { return Driver().SetMsgPriority(*b.block, 0); })) << length;
        // The length is checked before any library call, so all three calls log nothing.
        EXPECT_TRUE(vim::CallLogForTesting().empty()) << length;
    }
}

TEST_F(VimDriverTest, AFailedFlatteningHandsOutNothing) {
    (void)po_->File("alice", vim::kInbox, {Note("one"), Note("two"), Note("three")});
    ASSERT_EQ(status::kOk, FullLogon());
    // Sets a flattening to fail partway through three messages, after some blocks may already
    // exist.
    Driver().FailFlattenForTesting(2);
    MailMsg** array = nullptr;
    std::int32_t count = -1;
    EXPECT_EQ(status::kOutOfMemory, Run([&] { return Driver().GetAllMsgs(&array, &count, false); }));
    // The caller gets no array and a count of 0, not a partly filled array.
    EXPECT_EQ(nullptr, array);  // asan: the blocks made were freed
    EXPECT_EQ(0, count);
    // Turned off again so the driver flattens normally for the rest of the test.
    Driver().FailFlattenForTesting(0);
}

TEST_F(VimDriverTest, YieldsAroundEveryWorkerAndBetweenSteps) {
    po_->AddEntry("Friends", "Robert", "bob");
    (void)po_->File("alice", vim::kInbox, {Note("one", "a"), Note("two", "b"), Note("three", "c")});
    // Each library call with the yields made so far.
    std::vector<std::pair<std::uint16_t, int>> calls;
    // Records each library call's ordinal together with the number of yields made so far.
    Driver().SetCallObserverForTesting([&](std::uint16_t o) { calls.emplace_back(o, syncmgr::YieldCount()); });
    // Checks that a driver call makes exactly one yield before its first library call and exactly
    // one after its last.
    auto worker = [&](const char* what, auto f) {
        calls.clear();
        const int before = syncmgr::YieldCount();
        (void)Run(f);
        ASSERT_FALSE(calls.empty()) << what;
        EXPECT_EQ(before + 1, calls.front().second) << what << ": one yield before the first call";
        EXPECT_EQ(calls.back().second + 1, syncmgr::YieldCount()) << what << ": one yield after the last call";
    };
    worker("Initialize", [&] { return Driver().Initialize(); });
    worker("Logon", [&] { return Driver().Logon(1, kUser); });
    worker("GetAllMsgs", [&] {
        MailMsg** a = nullptr;
        std::int32_t n = 0;
        const PlugInStatus st = Driver().GetAllMsgs(&a, &n, false);
        if (st == status::kOk) (void)FreeMailMsg(a, n);
        return st;
    });
    // Before each message read: the yields seen at each open (25) step up.
    std::vector<int> opens;
    for (const auto& [o, y] : calls)
        if (o == vim::vimord::kOpenMessage) opens.push_back(y);
    // Each of the three messages is opened twice in a full read, once for its body and once for
    // its recipients.
    ASSERT_EQ(6u, opens.size());  // body and recipients of three messages
    // Message two's first open sees more yields than message one's last open, and the same holds
    // between messages two and three.
    EXPECT_LT(opens[1], opens[2]);
    EXPECT_LT(opens[3], opens[4]);

    std::vector<CMsg> got;
    ASSERT_EQ(status::kOk, All(&got, true));
    // Kept for the change calls below; DeleteMsg goes last because it moves this message out of
    // the inbox.
    OwnedBlock first(got[0]);
    CMsg out;
    out.subject = "x";
    // Two recipients, each with its own address-book look-up.
    out.to = "Robert; carl";
    OwnedBlock send(out);
    worker("SendMsg", [&] { return Driver().SendMsg(*send.block); });
    // Before each address-book look-up: the first book listing of each
    // recipient comes after a yield of its own.
    std::vector<int> lookups;
    for (const auto& [o, y] : calls)
        if (o == vim::vimord::kEnumerateBooks) lookups.push_back(y);
    ASSERT_GE(lookups.size(), 2u);
    // A later recipient's first book listing sees more yields than the first recipient's.
    EXPECT_LT(lookups.front(), lookups.back());
    worker("SetMsg", [&] { return Driver().SetMsg(*send.block); });
    worker("SetMsgPriority", [&] { return Driver().SetMsgPriority(*first.block, 0); });
    // After opening the message to change, a yield before the change.
    ASSERT_GE(calls.size(), 2u);
    // The change call opens the message first, and exactly one yield separates that open from the
    // next call.
    EXPECT_EQ(vim::vimord::kOpenMessage, calls[0].first);
    EXPECT_EQ(calls[0].second + 1, calls[1].second);
    worker("SetMsgReadStatus", [&] { return Driver().SetMsgReadStatus(*first.block, 1); });
    worker("DeleteMsg", [&] { return Driver().DeleteMsg(*first.block); });
    worker("Logoff", [&] { return Driver().Logoff(); });
    worker("Uninitialize", [&] { return Driver().Uninitialize(); });
    // Cleared because the observer refers to the local vector calls, which is gone once this test
    // returns while TearDown still calls the driver.
    Driver().SetCallObserverForTesting(nullptr);
}

}  // namespace
}  // namespace orvo::mail
