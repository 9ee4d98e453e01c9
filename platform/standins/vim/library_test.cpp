// The VIM library as the plug-in calls it: loaded through the loader, bound
// by ordinal, over a post office made in the test's own data root.
#include "platform/standins/vim/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/install/install.h"
#include "platform/standins/vim/defaults.h"
#include "platform/standins/vim/post_office.h"
#include "platform/standins/vim/seed.h"

namespace orvo::vim {
namespace {

namespace fs = std::filesystem;
using namespace vimstatus;

// The zero position that every enumeration here starts from. The library writes the position back
// after each page, and the next call goes on from it.
VimPosition Start() { return VimPosition{}; }

// strnlen stops at `width`, so a field filled to its end without a NUL still gives at most `width`
// characters and the read never runs past the field.
std::string ReadText(const void* p, std::size_t width) {
    const char* c = static_cast<const char*>(p);
    return std::string(c, strnlen(c, width));
}
// The name and address texts of a VimAddress begin kReadTextOffset bytes into their fields, so the
// readable width is the field size less that offset.
std::string ReadName(const VimAddress& a) {
    return ReadText(a.name + kReadTextOffset, sizeof a.name - kReadTextOffset);
}
std::string ReadAddress(const VimAddress& a) {
    return ReadText(a.address + kReadTextOffset, sizeof a.address - kReadTextOffset);
}

// Builds a recipient record as a caller writes it. The record starts zero-filled, so the copied
// texts end in NUL only while they are shorter than their fields. The marker is always set, and
// the typed marker only for a typed address.
VimAddress Written(std::int32_t type, const std::string& name, const std::string& address) {
    VimAddress a{};
    a.type = type;
    if (type == vimval::kAddressTyped) a.typedMarker = vimval::kAddressMarker;
    a.marker = vimval::kAddressMarker;
    std::memcpy(a.name, name.data(), name.size());
    std::memcpy(a.address, address.data(), address.size());
    return a;
}

// A post office with three users and a book, the library bound through the
// loader as the plug-in binds it.
class VimLibrary : public ::testing::Test {
protected:
    // The library's state lives as long as the process, so ResetForTesting clears starts, handles,
    // faults and the log left by an earlier test. The post office is built afresh in the data root
    // before the library is loaded.
    void SetUp() override {
        install::Ensure();
        ResetForTesting();
        poPath_ = text::JoinPath(root::Path(), "Mail", "MainPO");
        po_ = std::make_unique<PostOffice>(PostOffice::Create(poPath_, "SMTP"));
        po_->AddUser("alice", "Alice Adams", "secret");
        po_->AddUser("bob", "Bob Baker", "pw2");
        // carl gets an empty full name; the send test uses him as the blind-copy recipient.
        po_->AddUser("carl", "", "pw3");
        // A personal book beside the post office's own; AddressBooksFindEntriesIgnoringCase
        // expects both to be listed, the post office's first.
        po_->AddEntry("Friends", "Dora", "dora@example.com at SMTP");
        // Loads by the plug-in's library name through the loader. The ASSERT ends SetUp when the
        // load fails, and TearDown then skips FreeLibrary.
        module_ = loader::LoadLibrary(kLibraryName);
        ASSERT_NE(module_, loader::kNoModule);
    }
    // The module is freed only if it was loaded. ClearMissingForTesting undoes the name marked
    // missing in WithoutItsPlaceholderTheLibraryIsNotInstalled, so later tests can load it.
    void TearDown() override {
        if (module_) {
            EXPECT_TRUE(loader::FreeLibrary(module_));
        }
        loader::ClearMissingForTesting();
    }

    template <typename F>
    F Bind(std::uint16_t ordinal) {
        // Looks the entry point up by ordinal, as the plug-in binds it. A null result fails the
        // test, naming the ordinal, but is still returned to the caller.
        auto f = loader::GetProc<F>(module_, ordinal);
        EXPECT_NE(f, nullptr) << ordinal;
        return f;
    }

    // Starts the library and logs `user` on; gives the session.
    VimHandle Logon(const std::string& user = "alice", const std::string& pw = "secret") {
        // Every Logon is a further start through ordinal 1. Starts add up, so a test that logs on
        // twice needs two ends before everything closes.
        EXPECT_EQ(Bind<VimInitializeFn>(vimord::kInitialize)(), kSuccess);
        VimHandle s = 0;
        // The path is handed over in the ANSI form the plug-in passes.
        EXPECT_EQ(Bind<VimOpenSessionFn>(vimord::kOpenSession)(text::Utf8ToAnsi(poPath_).c_str(), user.c_str(),
                                                               pw.c_str(), 100, 16, &s),
                  kSuccess);
        return s;
    }
    // The references of the first page of a container's messages.
    std::vector<VimRef> FirstPage(VimHandle container) {
        // Asks only for the reference attribute, one 8-byte entry per message. A page holds at
        // most 10, so with more messages only the first 10 come back.
        VimRef refs[10];
        const VimAttributeDesc d{vimattr::kMessageRef, 8, refs};
        VimPosition pos = Start();
        std::uint16_t count = 10, more = 0;
        EXPECT_EQ(VimEnumerateMessages(container, &pos, 1, 1, &d, &count, 58, 0, 0, &more), kSuccess);
        // `count` comes back as the number of entries written, so the vector holds just those.
        return {refs, refs + count};
    }
    VimHandle Inbox(VimHandle session) {
        VimHandle c = 0;
        // A null name opens the container these tests treat as the Inbox;
        // MarkReadMoveAndPriorityChangeTheStoredMessage lists it as "Inbox".
        EXPECT_EQ(VimOpenContainer(session, nullptr, &c), kSuccess);
        return c;
    }
    // Files n unread messages from Bob into `user`'s Inbox straight through the store, not through
    // the library. Subjects run "Message 1" to "Message n". Days cycle through 1 to 28 and minutes
    // through 0 to 59, so every date and time stays valid. Each message carries one note with
    // `body`.
    void Deliver(const std::string& user, int n, const std::string& body = "text") {
        std::vector<store::Message> ms;
        for (int i = 0; i < n; ++i) {
            store::Message m;
            m.flags = store::kFlagUnread;
            m.sender = {"Bob Baker", "bob"};
            m.subject = "Message " + std::to_string(i + 1);
            m.date = store::DateWord(2026, 12, 1 + i % 28);
            m.time = store::TimeWord(10, i % 60, 0);
            m.recipients = {{store::kClassTo, {"", user}}};
            m.items = {{store::kItemNote, "", body}};
            ms.push_back(m);
        }
        // One File call for all n messages keeps them in delivery order, which the paging test
        // checks subject by subject.
        po_->File(user, kInbox, ms);
    }

    std::string poPath_;
    std::unique_ptr<PostOffice> po_;
    loader::Module module_ = loader::kNoModule;
};

TEST_F(VimLibrary, EveryOrdinalBindsTheEntryPointOfTheOneInstance) {
    // RTLD_NOLOAD gives a handle only when the library is already mapped. A non-null result shows
    // that the loader's load put libPostlink32.so into this process.
    void* self = ::dlopen("libPostlink32.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    // For each export, three lookups must agree: by ordinal through the loader, by name through
    // dlsym, and by name through the loader.
    for (const VimExport& e : kVimExports) {
        auto byOrdinal = loader::GetProcOrdinal(module_, e.ordinal);
        EXPECT_NE(byOrdinal, nullptr) << e.name;
        EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), ::dlsym(self, e.name)) << e.name;
        EXPECT_EQ(byOrdinal, loader::GetProcAddress(module_, e.name)) << e.name;
    }
    ::dlclose(self);
    // Ordinal 8 binds to nothing, so a gap in the numbering gives no entry point.
    EXPECT_EQ(loader::GetProcOrdinal(module_, 8), nullptr);
    // The tests' calls and the bound ones reach one state.
    EXPECT_EQ(Bind<VimInitializeFn>(vimord::kInitialize), &VimInitialize);
}

TEST_F(VimLibrary, WithoutItsPlaceholderTheLibraryIsNotInstalled) {
    // With the placeholder gone from the desktop folder, a fresh load fails with the
    // module-not-found error.
    ASSERT_TRUE(files::DeleteFile(text::JoinPath(root::DesktopFolder(), kInstalledName)));
    EXPECT_EQ(loader::LoadLibrary(kLibraryName), loader::kNoModule);
    EXPECT_EQ(files::GetLastError(), files::kErrorModNotFound);
    // Marks the bare name as missing in the loader, then loads by the capitalised name with its
    // extension. TearDown clears the mark.
    loader::SetMissingForTesting("Postlink32");
    EXPECT_EQ(loader::LoadLibrary("POSTLINK32.DLL"), loader::kNoModule);
}

TEST_F(VimLibrary, OpenSessionAnswersPerCase) {
    // The start comes first, since every call but ordinal 1 gives 6 before it. The direct calls
    // reach the same state as the bound ones.
    ASSERT_EQ(VimInitialize(), kSuccess);
    // The lower-cased path, paired with an upper-case user name, shows that both are matched in
    // any case.
    const std::string lower = text::Utf8ToAnsi(text::Lower(poPath_));
    struct Case {
        std::string path, user, password;
        VimStatus want;
    } cases[] = {
        {poPath_, "alice", "secret", kSuccess},
        {lower, "ALICE", "secret", kSuccess},  // path and name in any case
        {poPath_, "alice", "Secret", kWrongPassword},
        {poPath_, "nobody", "secret", kWrongPassword},  // the same answer: no name is given away
        {poPath_ + "x", "alice", "secret", kNoPostOffice},
        {root::Path(), "alice", "secret", kNoPostOffice},  // a folder without a directory file
    };
    // Each successful session is closed at once, so no case leaves handles behind for the next.
    for (const Case& c : cases) {
        VimHandle s = 0;
        EXPECT_EQ(VimOpenSession(c.path.c_str(), c.user.c_str(), c.password.c_str(), 100, 16, &s), c.want)
            << c.path << c.user;
        if (c.want == kSuccess) {
            EXPECT_NE(s, 0u);
            EXPECT_EQ(VimCloseSession(s), kSuccess);
        }
    }
    // The password never reaches the call log.
    for (const std::string& line : CallLogForTesting()) EXPECT_EQ(line.find("ecret"), std::string::npos) << line;
}

TEST_F(VimLibrary, TwentyFiveMessagesComeInThreePagesInOrder) {
    // 25 messages at 10 per page should come as pages of 10, 10 and 5, with the more-flag set on
    // the first two only.
    Deliver("alice", 25);
    const VimHandle s = Logon();
    const VimHandle c = Inbox(s);
    // One array of 10 per attribute, since a page holds at most 10 entries. Each descriptor gives
    // the attribute, the width of one entry and the buffer.
    VimRef refs[10];
    std::uint16_t unread[10];
    VimAddress senders[10];
    std::uint16_t priorities[10];
    char subjects[10][256];
    VimDate dates[10];
    std::uint32_t sizes[10];
    // Seven descriptors, so the enumerate calls pass 7 as their count.
    const VimAttributeDesc descs[7] = {
        {vimattr::kMessageRef, sizeof(VimRef), refs},
        {vimattr::kUnread, 2, unread},
        {vimattr::kSender, sizeof(VimAddress), senders},
        {vimattr::kPriority, 2, priorities},
        {vimattr::kSubject, 256, subjects},
        {vimattr::kDate, sizeof(VimDate), dates},
        {vimattr::kSize, 4, sizes},
    };
    // Bound by ordinal, as the plug-in calls it, while the other calls here go direct; both reach
    // one state.
    auto enumerate = Bind<VimEnumerateMessagesFn>(vimord::kEnumerateMessages);
    // pos is carried from page to page, so each call continues after the last message the previous
    // page handed out.
    VimPosition pos = Start();
    std::vector<std::uint16_t> pageSizes, mores;
    std::vector<std::string> seen;
    // Starting with more at 1 runs the loop once; it stops on the first page that clears the flag.
    std::uint16_t more = 1;
    while (more) {
        // count goes in as the number asked for and comes back as the number written.
        std::uint16_t count = 10;
        ASSERT_EQ(enumerate(c, &pos, 1, 7, descs, &count, 58, 0, 0, &more), kSuccess);
        pageSizes.push_back(count);
        mores.push_back(more);
        for (int i = 0; i < count; ++i) {
            // Subjects are NUL-terminated in 256-byte rows, so each row reads as a C string.
            seen.push_back(subjects[i]);
            EXPECT_EQ(unread[i], 1);
            EXPECT_EQ(senders[i].type, vimval::kAddressEntry);
            EXPECT_EQ(ReadName(senders[i]), "Bob Baker");
            EXPECT_EQ(ReadAddress(senders[i]), "bob");
            EXPECT_EQ(priorities[i], 1);
            // A size of 4 matches the four-byte body "text" that Deliver stores.
            EXPECT_EQ(sizes[i], 4u);
            // The date word's upper 16 bits carry the year that Deliver passed to DateWord.
            EXPECT_EQ(dates[i].date >> 16, 2026u);
        }
        // Only on the first page: a reference taken from an enumeration opens its message.
        if (pageSizes.size() == 1) {
            // The first reference opens the first message.
            VimHandle m = 0;
            EXPECT_EQ(VimOpenMessage(c, refs[0], 0, &m), kSuccess);
            EXPECT_EQ(VimCloseMessage(m), kSuccess);
        }
    }
    EXPECT_EQ(pageSizes, (std::vector<std::uint16_t>{10, 10, 5}));
    EXPECT_EQ(mores, (std::vector<std::uint16_t>{1, 1, 0}));
    ASSERT_EQ(seen.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(seen[i], "Message " + std::to_string(i + 1));
    // A page asked for more than ten still gives ten.
    pos = Start();
    // Asking for 50 still gives 10, so the page cap also keeps the writes inside these 10-entry
    // arrays.
    std::uint16_t count = 50;
    ASSERT_EQ(enumerate(c, &pos, 1, 7, descs, &count, 58, 0, 0, &more), kSuccess);
    EXPECT_EQ(count, 10);
}

TEST_F(VimLibrary, NotePartsReadInChunksAndItemsListed) {
    // 8191 bytes fill the read buffer exactly. The first read comes back full, and the end then
    // shows as a second read of 0 bytes.
    const std::string body(8191, 'n');
    Deliver("alice", 1, body);
    // Copies the delivered message, adds two attachments and files the copy as a second message.
    // refs[1] is then the one with three items.
    store::Message att = po_->List("alice", kInbox).front();
    att.items.push_back({store::kItemAttachment, "RFC822.TXT", "raw"});
    att.items.push_back({store::kItemAttachment, "photo.jpg", "jpeg"});
    po_->File("alice", kInbox, {att});
    const VimHandle s = Logon();
    const VimHandle c = Inbox(s);
    const std::vector<VimRef> refs = FirstPage(c);
    ASSERT_EQ(refs.size(), 2u);

    VimHandle m = 0;
    VimPosition pos = Start();
    std::uint16_t count = 10, more = 0;
    ASSERT_EQ(VimOpenMessage(c, refs[1], 0, &m), kSuccess);
    VimItem items[10];
    // Items come as the note part first, then the attachments in the order they were added.
    ASSERT_EQ(VimEnumerateItems(m, &pos, 1, &count, items, 58, 0, &more), kSuccess);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(items[0].type, vimval::kItemNotePart);
    EXPECT_EQ(items[1].type, vimval::kItemAttachment);
    EXPECT_STREQ(items[1].name, "RFC822.TXT");
    EXPECT_STREQ(items[2].name, "photo.jpg");

    VimHandle st = 0;
    // The note part's reference from the item list opens it as a text stream.
    ASSERT_EQ(VimOpenItem(m, items[0].ref, vimval::kTextFormat, 0, &st), kSuccess);
    std::vector<std::uint32_t> reads;
    std::string got;
    char buf[8191];
    // Reads until a block comes back shorter than asked. A full block means more may follow, which
    // is why the loop gives {8191, 0} here and not a single read.
    for (;;) {
        VimReadBlock b{8191, buf, 0};
        ASSERT_EQ(VimReadItem(st, &b), kSuccess);
        reads.push_back(b.size);
        got.append(buf, b.size);
        if (b.size != 8191) break;
    }
    EXPECT_EQ(reads, (std::vector<std::uint32_t>{8191, 0}));
    EXPECT_EQ(got, body);
    EXPECT_EQ(VimCloseItem(st), kSuccess);
    // An item reference of another message names nothing here.
    VimRef other = items[0].ref;
    // Changing one bit of byte 4 gives a reference that matches no item of this message, so
    // opening it gives kBadReference instead of another item.
    other.bytes[4] ^= 1;
    EXPECT_EQ(VimOpenItem(m, other, vimval::kTextFormat, 0, &st), kBadReference);
    EXPECT_EQ(VimCloseMessage(m), kSuccess);
}

TEST_F(VimLibrary, HandlesAreNeverZeroAndCloseWithTheirSession) {
    // Before the start, even a call with a plausible handle answers kNotStarted.
    EXPECT_EQ(VimOpenContainer(1, nullptr, nullptr), kNotStarted);  // before the start
    const VimHandle s = Logon();
    const VimHandle c = Inbox(s);
    VimHandle book = 0, msg = 0;
    ASSERT_EQ(VimOpenBook(s, "post office", &book), kSuccess);
    ASSERT_EQ(VimCreateMessage(s, vimval::kMailMessage, &msg), kSuccess);
    // Four handles of four kinds must be distinct and nonzero.
    std::set<VimHandle> all{s, c, book, msg};
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all.count(0), 0u);
    EXPECT_EQ(OpenHandleCountForTesting(), 4);
    // A handle of another kind is no handle for the call.
    EXPECT_EQ(VimCloseContainer(s), kBadHandle);
    EXPECT_EQ(VimCloseBook(c), kBadHandle);
    // Closing the session also closes its container, book and new message, so the count falls from
    // 4 to 0 and the container handle goes bad.
    EXPECT_EQ(VimCloseSession(s), kSuccess);
    EXPECT_EQ(OpenHandleCountForTesting(), 0);
    EXPECT_EQ(VimCloseContainer(c), kBadHandle);
    // Balanced starts and ends; the last end closes what is left.
    const VimHandle s2 = Logon();
    EXPECT_NE(s2, 0u);
    EXPECT_EQ(VimTerminate(), kSuccess);
    EXPECT_EQ(OpenHandleCountForTesting(), 1);  // one start is still in force
    EXPECT_EQ(VimTerminate(), kSuccess);
    EXPECT_EQ(OpenHandleCountForTesting(), 0);
    EXPECT_EQ(StartCountForTesting(), 2);
    EXPECT_EQ(EndCountForTesting(), 2);
    EXPECT_EQ(VimTerminate(), kNotStarted);
}

TEST_F(VimLibrary, AnyOrdinalsNthCallGivesTheChosenStatus) {
    Deliver("alice", 3);
    const VimHandle s = Logon();
    const VimHandle c = Inbox(s);
    // The second enumeration from now answers 99 and does nothing else. The first close of a
    // container answers kFailure. Other calls of both ordinals run normally.
    FailCallForTesting(vimord::kEnumerateMessages, 2, 99);
    FailCallForTesting(vimord::kCloseContainer, 1, kFailure);
    VimRef refs[10];
    const VimAttributeDesc d{vimattr::kMessageRef, 8, refs};
    std::vector<VimStatus> got;
    for (int i = 0; i < 3; ++i) {
        VimPosition pos = Start();
        std::uint16_t count = 10, more = 0;
        got.push_back(VimEnumerateMessages(c, &pos, 1, 1, &d, &count, 58, 0, 0, &more));
    }
    EXPECT_EQ(got, (std::vector<VimStatus>{kSuccess, 99, kSuccess}));
    // The fault only answered the close, so the session and container stay open (2 handles) and
    // the next close succeeds.
    EXPECT_EQ(VimCloseContainer(c), kFailure);  // answered, not done
    EXPECT_EQ(OpenHandleCountForTesting(), 2);
    EXPECT_EQ(VimCloseContainer(c), kSuccess);
    // The faulted call still counts among the three calls of the ordinal.
    EXPECT_EQ(CallCountForTesting(vimord::kEnumerateMessages), 3);
    const auto log = CallLogForTesting();
    // The faulted line keeps the arguments but shows no handed-out values and ends in " (fault)".
    // The normal line shows count=3 more=0 for the three messages. container=2 because the session
    // took handle 1.
    EXPECT_NE(std::find(log.begin(), log.end(), "17 VimEnumerateMessages container=2 position=0 count=10 = 99 (fault)"),
              log.end());
    EXPECT_NE(
        std::find(log.begin(), log.end(), "17 VimEnumerateMessages container=2 position=0 count=10 = 0 count=3 more=0"),
        log.end());
}

TEST_F(VimLibrary, SendDeliversToUsersGatewayAndUndeliverable) {
    const VimHandle s = Logon();
    VimHandle m = 0;
    ASSERT_EQ(VimCreateMessage(s, vimval::kMailMessage, &m), kSuccess);
    const char subject[] = "Plans";
    // sizeof subject - 1 leaves out the NUL; the length counts text bytes only.
    ASSERT_EQ(VimSetAttribute(m, vimattr::kSubject, sizeof subject - 1, subject), kSuccess);
    const std::uint16_t high = vimval::kPriorityHigh, one = 1;
    ASSERT_EQ(VimSetAttribute(m, vimattr::kPriority, 2, &high), kSuccess);
    ASSERT_EQ(VimSetAttribute(m, vimattr::kNewMark, 2, &one), kSuccess);
    struct R {
        std::int32_t cls, type;
        const char *name, *address;
        VimStatus want;
    } rs[] = {
        {vimval::kClassTo, vimval::kAddressEntry, "", "BOB", kSuccess},
        {vimval::kClassCc, vimval::kAddressTyped, "x@y.com", "x@y.com at smtp", kSuccess},
        {vimval::kClassCc, vimval::kAddressTyped, "who", "who@nowhere", kUndeliverable},
        {vimval::kClassBcc, vimval::kAddressEntry, "", "carl", kSuccess},
    };
    // Each recipient is set by its own call. The undeliverable one is refused at set time with
    // kUndeliverable, and the later ones are still accepted.
    for (const R& r : rs) {
        const VimAddress a = Written(r.type, r.name, r.address);
        EXPECT_EQ(VimSetRecipient(m, r.cls, &a), r.want) << r.address;
    }
    const auto log = CallLogForTesting();
    // The refused recipient is logged with its status and the two texts it was given.
    EXPECT_NE(
        std::find(log.begin(), log.end(), "12 VimSetRecipient message=2 10 type=101 = 14 \"who\" \"who@nowhere\""),
        log.end());
    const std::string body = "See you.";
    // The block's size is the body's byte count, without a NUL.
    const VimWriteBlock block{static_cast<std::uint32_t>(body.size()), body.data(), 0, 0};
    ASSERT_EQ(VimAddItem(m, vimval::kItemNotePart, vimval::kUnwrappedTextFormat, 0, 0, &block), kSuccess);
    // The send gives up the message handle, so closing it afterwards answers kBadHandle.
    ASSERT_EQ(VimSendMessage(m, 0, 0), kSuccess);
    EXPECT_EQ(VimCloseMessage(m), kBadHandle);  // given up by the send

    auto bob = po_->List("bob", kInbox);
    ASSERT_EQ(bob.size(), 1u);
    EXPECT_EQ(bob[0].subject, "Plans");
    // The kPriorityHigh set above is stored as priority 2; the sender is stored as the logged-on
    // user.
    EXPECT_EQ(bob[0].priority, 2);
    EXPECT_EQ(bob[0].sender, (store::Address{"Alice Adams", "alice"}));
    // bob sees the To and both Cc recipients, three in all; carl, the blind copy, sees all four,
    // himself included.
    EXPECT_EQ(bob[0].recipients.size(), 3u);  // carl's blind copy is not shown to bob
    EXPECT_EQ(bob[0].items.at(0).data, body);
    auto carl = po_->List("carl", kInbox);
    ASSERT_EQ(carl.size(), 1u);
    EXPECT_EQ(carl[0].recipients.size(), 4u);
    // The typed smtp address lands in the gateway queue as its only recipient; the unknown address
    // lands among the undeliverable.
    auto gateway = po_->GatewayQueue();
    ASSERT_EQ(gateway.size(), 1u);
    ASSERT_EQ(gateway[0].recipients.size(), 1u);
    EXPECT_EQ(gateway[0].recipients[0].who.address, "x@y.com at smtp");
    auto undeliverable = po_->Undeliverable();
    ASSERT_EQ(undeliverable.size(), 1u);
    EXPECT_EQ(undeliverable[0].recipients.at(0).who.address, "who@nowhere");
    // Sending files no copy in the sender's own Inbox.
    EXPECT_TRUE(po_->List("alice", kInbox).empty());
}

TEST_F(VimLibrary, DraftsClosedUnsentGoToTheInbox) {
    const VimHandle s = Logon();
    // Two new messages are closed without a send: one with draft 0 and one with draft 1.
    for (std::uint16_t draft : {0, 1}) {
        VimHandle m = 0;
        ASSERT_EQ(VimCreateMessage(s, vimval::kMailMessage, &m), kSuccess);
        const std::string subject = "draft " + std::to_string(draft);
        ASSERT_EQ(VimSetAttribute(m, vimattr::kSubject, static_cast<std::uint32_t>(subject.size()), subject.c_str()),
                  kSuccess);
        ASSERT_EQ(VimSetAttribute(m, vimattr::kDraft, 2, &draft), kSuccess);
        ASSERT_EQ(VimCloseMessage(m), kSuccess);
    }
    // Only the message with draft 1 is kept, and closing it stamps a date on it.
    auto inbox = po_->List("alice", kInbox);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].subject, "draft 1");
    EXPECT_NE(inbox[0].date, store::kNoDate);
}

TEST_F(VimLibrary, MarkReadMoveAndPriorityChangeTheStoredMessage) {
    Deliver("alice", 2);
    const VimHandle s = Logon();
    const VimHandle c = Inbox(s);
    const std::vector<VimRef> refs = FirstPage(c);
    ASSERT_EQ(refs.size(), 2u);

    // MarkRead works through the container by reference, without opening the message.
    ASSERT_EQ(VimMarkRead(c, refs[0]), kSuccess);
    VimHandle m = 0;
    ASSERT_EQ(VimOpenMessage(c, refs[0], 0, &m), kSuccess);
    const std::uint16_t low = vimval::kPriorityLow;
    ASSERT_EQ(VimSetAttribute(m, vimattr::kPriority, 2, &low), kSuccess);
    // On an opened stored message a subject change is refused with kBadParameter, while the
    // priority change is accepted and stored when the message is closed.
    EXPECT_EQ(VimSetAttribute(m, vimattr::kSubject, 2, "x"), kBadParameter);
    ASSERT_EQ(VimCloseMessage(m), kSuccess);
    // The store then shows the unread flag cleared, and kPriorityLow stored as priority 0.
    auto first = po_->List("alice", kInbox).at(0);
    EXPECT_EQ(first.flags & store::kFlagUnread, 0u);
    EXPECT_EQ(first.priority, 0);

    // Moving to a new folder name creates it; listing by "trash" finds the moved message.
    ASSERT_EQ(VimMoveMessage(c, refs[1], "Trash"), kSuccess);
    EXPECT_EQ(po_->List("alice", "trash").size(), 1u);
    EXPECT_EQ(po_->List("alice", kInbox).size(), 1u);
    // The moved message is no longer in the Inbox; a stale stamp names nothing.
    EXPECT_EQ(VimMarkRead(c, refs[1]), kBadReference);
    VimRef stale = refs[0];
    // Changing a byte of a still-valid reference makes it name nothing.
    stale.bytes[7] ^= 0x40;
    EXPECT_EQ(VimMarkRead(c, stale), kBadReference);
    // A folder name with a parent-folder step is refused with kBadParameter.
    EXPECT_EQ(VimMoveMessage(c, refs[0], "../x"), kBadParameter);

    // Container names list the new folder, paged.
    char names[10][256];
    VimPosition pos = Start();
    std::uint16_t count = 10, more = 0;
    // Names are written into 256-byte rows of one flat buffer; the Inbox comes before the new
    // Trash.
    ASSERT_EQ(VimContainerNames(c, 256, &pos, 1, 256, &names[0][0], &count, &more), kSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "Inbox");
    EXPECT_STREQ(names[1], "Trash");
    // The Trash opens by any case of its name.
    VimHandle trash = 0;
    // An existing folder opens by any case of its name; an unknown name gives kBadReference.
    EXPECT_EQ(VimOpenContainer(s, "TRASH", &trash), kSuccess);
    EXPECT_EQ(VimOpenContainer(s, "Nothing", &trash), kBadReference);
}

TEST_F(VimLibrary, AddressBooksFindEntriesIgnoringCase) {
    const VimHandle s = Logon();
    char names[10][256];
    const VimAttributeDesc d{vimattr::kName, 256, names};
    VimPosition pos = Start();
    std::uint16_t count = 10, more = 0;
    // The post office's own book comes before the personal one.
    ASSERT_EQ(VimEnumerateBooks(s, &pos, 1, 1, &d, &count, &more), kSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "Post Office");
    EXPECT_STREQ(names[1], "Friends");

    VimHandle book = 0;
    ASSERT_EQ(VimOpenBook(s, "friends", &book), kSuccess);
    VimRef entry{};
    // An unknown name gives kNameNotFound.
    EXPECT_EQ(VimFindEntry(book, 0, 0, 0, vimattr::kName, "nobody", 36, &entry, 0), kNameNotFound);
    // The name search ignores case: "DORA" finds "Dora".
    ASSERT_EQ(VimFindEntry(book, 0, 0, 0, vimattr::kName, "DORA", 36, &entry, 0), kSuccess);
    char name[256], kind[256];
    // The address attribute is a raw block whose text begins kEntryAddressHeader bytes in.
    std::uint8_t address[kEntryAddressSize];
    const VimAttributeDesc ds[3] = {
        {vimattr::kName, 256, name}, {vimattr::kAddress, kEntryAddressSize, address}, {vimattr::kEntryKind, 256, kind}};
    ASSERT_EQ(VimEntryAttributes(book, entry, 0, 3, ds), kSuccess);
    EXPECT_STREQ(name, "Dora");
    EXPECT_STREQ(reinterpret_cast<const char*>(address + kEntryAddressHeader), "dora@example.com at SMTP");
    EXPECT_STREQ(kind, "Address");
    EXPECT_EQ(VimCloseBook(book), kSuccess);

    ASSERT_EQ(VimOpenBook(s, "Post Office", &book), kSuccess);
    // In the post office book, users are found by logon name in any case. Their name and address
    // are both the logon name, and their kind is "User".
    ASSERT_EQ(VimFindEntry(book, 0, 0, 0, vimattr::kName, "Bob", 36, &entry, 0), kSuccess);
    ASSERT_EQ(VimEntryAttributes(book, entry, 0, 3, ds), kSuccess);
    EXPECT_STREQ(name, "bob");
    EXPECT_STREQ(reinterpret_cast<const char*>(address + kEntryAddressHeader), "bob");
    EXPECT_STREQ(kind, "User");
}

TEST_F(VimLibrary, DamagedStoreFilesAreRefusedAndLeftAsTheyAre) {
    Deliver("alice", 3);
    // The store path of the second message in alice's Inbox.
    const std::string victim = po_->MessagePath("alice", kInbox, 2);
    std::string bytes;
    ASSERT_TRUE(files::ReadWholeFile(victim, &bytes));
    // Changing the middle byte makes the file's check value no longer match, as the log line below
    // expects.
    bytes[bytes.size() / 2] ^= 0x5A;
    ASSERT_TRUE(files::WriteWholeFile(victim, bytes));

    const VimHandle s = Logon();
    const VimHandle c = Inbox(s);
    // Clearing the log leaves the enumeration's line as the only one.
    ClearCallLogForTesting();
    EXPECT_EQ(FirstPage(c).size(), 2u);  // the other two still come
    ASSERT_EQ(CallLogForTesting().size(), 1u);
    // That one line names the refused file and the reason.
    EXPECT_NE(CallLogForTesting()[0].find("refused " + victim + ": check value does not match"), std::string::npos)
        << CallLogForTesting()[0];
    // Marking it read is refused and writes nothing.
    const VimRef ref2 = [] {
        VimRef r{};
        r.bytes[0] = 2;
        return r;
    }();
    EXPECT_EQ(VimMarkRead(c, ref2), kStoreDamaged);
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(victim, &after));
    // The refused mark leaves the damaged file byte for byte as it was.
    EXPECT_EQ(after, bytes);

    // A damaged directory: no logon.
    const std::string dir = text::JoinPath(po_->path(), "directory");
    // A four-byte directory file makes logon fail with kStoreDamaged rather than kNoPostOffice.
    ASSERT_TRUE(files::WriteWholeFile(dir, std::string("OVPD")));
    VimHandle s2 = 0;
    EXPECT_EQ(VimOpenSession(poPath_.c_str(), "bob", "pw2", 100, 16, &s2), kStoreDamaged);
}

TEST_F(VimLibrary, DefaultSessionInfoComesFromTheDefaultsFile) {
    ASSERT_EQ(VimInitialize(), kSuccess);
    char path[256], user[256];
    // Before WriteSessionDefaults is called, the path is the post office default and the user is
    // empty.
    ASSERT_EQ(VimDefaultSessionInfo(256, path, 256, user), kSuccess);
    EXPECT_EQ(text::AnsiToUtf8(path), PostOffice::DefaultPath());
    EXPECT_STREQ(user, "");
    // The next query reads the new defaults without a restart.
    WriteSessionDefaults({poPath_, "bob"});
    ASSERT_EQ(VimDefaultSessionInfo(256, path, 256, user), kSuccess);
    EXPECT_EQ(text::AnsiToUtf8(path), poPath_);
    EXPECT_STREQ(user, "bob");
    // A path the buffer cannot hold is refused, not cut.
    EXPECT_EQ(VimDefaultSessionInfo(8, path, 256, user), kBadParameter);
    std::int32_t version = 0;
    // The version capability is written as a 4-byte integer, 100 here.
    EXPECT_EQ(VimQueryCapability(vimval::kCapabilityVersion, 4, &version), kSuccess);
    EXPECT_EQ(version, 100);
}

// A defaults file written before the version line reads as before; the
// next write gives it the version line; a version this reader does not
// know is refused.
TEST_F(VimLibrary, ADefaultsFileWithoutVersionLineReadsAsBefore) {
    // CRLF line ends and no version line; the path and user still read back.
    ASSERT_TRUE(files::WriteWholeFile(SessionDefaultsFile(), "path=" + poPath_ + "\r\nuser=carol\n"));
    SessionDefaults d = ReadSessionDefaults();
    EXPECT_EQ(d.path, poPath_);
    EXPECT_EQ(d.user, "carol");
    // The rewrite adds the version line and ends every line in LF.
    WriteSessionDefaults(d);
    std::string bytes;
    ASSERT_TRUE(files::ReadWholeFile(SessionDefaultsFile(), &bytes));
    EXPECT_EQ(bytes, "ORVO-VIM-DEFAULTS 1\npath=" + poPath_ + "\nuser=carol\n");
    EXPECT_EQ(ReadSessionDefaults().user, "carol");
    // A version-2 header, a version-1 file without a path line, and a headerless file holding only
    // an unknown key must each throw store::Damaged.
    for (std::string damaged : {"ORVO-VIM-DEFAULTS 2\npath=/x\n", "ORVO-VIM-DEFAULTS 1\nuser=carol\n", "other=1\n"}) {
        ASSERT_TRUE(files::WriteWholeFile(SessionDefaultsFile(), damaged));
        EXPECT_THROW(ReadSessionDefaults(), store::Damaged) << damaged;
    }
}

}  // namespace
}  // namespace orvo::vim
