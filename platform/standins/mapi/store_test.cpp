// The simulated mail system's files: every byte survives, damaged files are
// refused with their name and reason, numbers are never reused, and
// delivery marks what the recipient sees.
#include "platform/standins/mapi/store.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::mapi::store {
namespace {

// The message holds every byte value 0 to 255 in a binary property, a subject with a space, a
// percent sign, a tab and a byte above 0x7F, an empty body, a file time, a negative number and a
// flag. Formatting the parsed copy must give the same text as formatting the original, and each
// value must read back as set.
TEST(MapiStore, MessagesKeepEveryByteOfEveryKeptType) {
    Message m;
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    SetBytes(m.props, PR_ATTACH_DATA_BIN, all);
    SetBytes(m.props, PR_SUBJECT, "a b%c\t\xE9");
    SetBytes(m.props, PR_BODY, "");
    SetNumber(m.props, PR_MESSAGE_DELIVERY_TIME, FileTimeOf(1700000000));
    SetNumber(m.props, PR_IMPORTANCE, -5);
    SetNumber(m.props, PR_MESSAGE_TO_ME, 1);
    // Rows are built as {tag, number, bytes}. Each row carries the PR_ROWID or PR_ATTACH_NUM that
    // Message expects of its recipient and attachment rows.
    m.recipients.push_back({{PR_ROWID, 0, {}}, {PR_EMAIL_ADDRESS, 0, "x@y"}});
    m.attachments.push_back({{PR_ATTACH_NUM, 0, {}}, {PR_ATTACH_LONG_FILENAME, 0, "f.txt"}});
    Message back = ParseMessage(FormatMessage(m), "m");
    EXPECT_EQ(FormatMessage(back), FormatMessage(m));
    EXPECT_EQ(Text(back.props, PR_ATTACH_DATA_BIN), all);
    EXPECT_EQ(Text(back.props, PR_SUBJECT), "a b%c\t\xE9");
    EXPECT_TRUE(Find(back.props, PR_BODY));
    EXPECT_EQ(UnixTimeOf(Number(back.props, PR_MESSAGE_DELIVERY_TIME)), 1700000000);
    EXPECT_EQ(Number(back.props, PR_IMPORTANCE), -5);
    ASSERT_EQ(back.recipients.size(), 1u);
    EXPECT_EQ(Text(back.recipients[0], PR_EMAIL_ADDRESS), "x@y");
    EXPECT_EQ(Text(back.attachments[0], PR_ATTACH_LONG_FILENAME), "f.txt");
}

// Files written before the state files' escape left '=', '[', ']' and '"'
// bare and escaped bytes 0x80-0xFF: they read as before, and are written
// back in the state files' escape.
TEST(MapiStore, MessagesInTheEarlierEscapeReadAsBefore) {
    // In the older escape, '=', '[', ']' and '"' stand bare and 0xE9 is written as %E9. The body
    // line's lone '%' reads as a present, empty text.
    Message m = ParseMessage("ORVO-MAPI-MESSAGE 1\nP 0037001E a=b[c]\"d\"%E9%25%20x\nP 1000001E %\n", "m");
    EXPECT_EQ(Text(m.props, PR_SUBJECT), "a=b[c]\"d\"\xE9% x");
    ASSERT_TRUE(Find(m.props, PR_BODY));
    EXPECT_EQ(Text(m.props, PR_BODY), "");
    std::string again = FormatMessage(m);
    // Written back, the four marks come out as %3D, %5B, %5D and %22, 0xE9 as a raw byte, and '%'
    // and the space stay escaped. A second format-parse cycle must not change that text.
    EXPECT_NE(again.find("P 0037001E a%3Db%5Bc%5D%22d%22\xE9%25%20x\n"), std::string::npos) << again;
    EXPECT_EQ(FormatMessage(ParseMessage(again, "m")), again);
}

TEST(MapiStore, DamagedMessagesAreRefusedWithTheReason) {
    struct Case {
        std::string data, reason;
    };
    const Case cases[] = {
        {"", "not a message file"},
        {"ORVO-MAPI-MESSAGE 2\n", "not a message file"},
        {"ORVO-MAPI-MESSAGE 1\nP 0037001E\n", "line 2: not a value"},
        {"ORVO-MAPI-MESSAGE 1\nP 37001E x\n", "line 2: bad property tag"},
        {"ORVO-MAPI-MESSAGE 1\nP 0037001G x\n", "line 2: bad property tag"},
        {"ORVO-MAPI-MESSAGE 1\nP 00370005 1\n", "line 2: property type not kept"},
        {"ORVO-MAPI-MESSAGE 1\nP 0037001E %ZZ\n", "line 2: bad escape"},
        {"ORVO-MAPI-MESSAGE 1\nP 0037001E a%00b\n", "line 2: text holds a NUL"},
        {"ORVO-MAPI-MESSAGE 1\nP 00170003 12x\n", "line 2: bad number"},
        {"ORVO-MAPI-MESSAGE 1\nP 00170003 99999999999999999999\n", "line 2: bad number"},
        {"ORVO-MAPI-MESSAGE 1\nP 00170003 1\nP 00170003 2\n", "line 3: property given twice"},
        {"ORVO-MAPI-MESSAGE 1\nX\n", "line 2: not a value"},
    };
    // SCOPED_TRACE labels a failure with its input. Every case must throw Damaged naming the file
    // exactly as it was passed in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        try {
            ParseMessage(c.data, "inbox/1.msg");
            ADD_FAILURE() << "accepted";
        } catch (const Damaged& d) {
            EXPECT_EQ(d.file(), "inbox/1.msg");
            EXPECT_EQ(d.reason(), c.reason);
        }
    }
}

// The Store, Folder, Message and Contact identifiers must come back byte for byte. After that, a
// one-off keeps its address, while ParseEntry refuses bytes cut one short, a changed provider
// byte, a null pointer of size zero and a message placed in Top.
TEST(MapiStore, EntryIdentifiersRoundTripAndRefuseForeignOrShortBytes) {
    for (const Entry& e : {Entry{EntryKind::Store, 3}, Entry{EntryKind::Folder, 3, Folder::Sent},
                           Entry{EntryKind::Message, 3, Folder::Inbox, 77}, Entry{EntryKind::Contact, 65536}}) {
        std::string b = EntryBytes(e);
        auto back = ParseEntry(b.data(), b.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(EntryBytes(*back), b);
    }
    Entry oneOff{EntryKind::OneOff};
    oneOff.name = "N";
    oneOff.type = "SMTP";
    oneOff.address = "n@x";
    std::string b = EntryBytes(oneOff);
    EXPECT_EQ(ParseEntry(b.data(), b.size())->address, "n@x");
    std::string msg = MessageEntry({1, Folder::Inbox, 2});
    EXPECT_FALSE(ParseEntry(msg.data(), msg.size() - 1));
    // Index 5 lies inside the 16-byte provider identifier, which follows the four flag bytes.
    msg[5] ^= 1;  // another provider's
    EXPECT_FALSE(ParseEntry(msg.data(), msg.size()));
    EXPECT_FALSE(ParseEntry(nullptr, 0));
    std::string badFolder = MessageEntry({1, Folder::Top, 2});
    EXPECT_FALSE(ParseEntry(badFolder.data(), badFolder.size()));
}

TEST(MapiStore, ProfilesStoresAndNumbersThatAreNeverReused) {
    // The first profile becomes the default even though makeDefault is false, and its empty
    // display falls back to the profile name "A".
    Profile a = AddProfile("A", false, "", "a@x");
    EXPECT_TRUE(a.isDefault);  // the first one
    EXPECT_EQ(a.display, "A");
    Profile b = AddProfile("B", true, "Bee", "b@x");
    EXPECT_FALSE(FindProfile("a")->isDefault);
    EXPECT_EQ(DefaultProfile()->name, "B");
    // Profile names compare ignoring case, so "b" collides with "B".
    EXPECT_THROW(AddProfile("b", false, "", ""), std::invalid_argument);
    EXPECT_THROW(AddProfile("", false, "", ""), std::invalid_argument);

    Message m;
    std::uint32_t first = CreateMessage(a.store, Folder::Inbox, m);
    DeleteMessage({a.store, Folder::Inbox, first});
    // The store's next-number counter never falls back to a deleted number, so the second message
    // gets a larger one.
    std::uint32_t second = CreateMessage(a.store, Folder::Inbox, m);
    EXPECT_GT(second, first);
    MessageKey moved = MoveMessage({a.store, Folder::Inbox, second}, Folder::Deleted);
    EXPECT_EQ(ListMessages(a.store, Folder::Deleted), std::vector<std::uint32_t>{second});
    EXPECT_TRUE(ListMessages(a.store, Folder::Inbox).empty());
    // Moving keeps the number but leaves the Inbox slot empty, and WriteMessage only replaces an
    // existing message.
    EXPECT_THROW(WriteMessage({a.store, Folder::Inbox, second}, m), NotFound);

    // A deleted profile's store number is not handed out again.
    DeleteProfile("A");
    // Store numbers are not handed out again after a profile is deleted.
    Profile c = AddProfile("C", false, "", "c@x");
    EXPECT_NE(c.store, a.store);
    // Deleting profile A took its store with it, so the message moved into A's Deleted folder is
    // gone.
    EXPECT_FALSE(ReadMessage(moved));
    // Only B's and C's identities remain, in profile order, with B's display "Bee" first.
    auto book = AddressBook();
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].display, "Bee");
    // The first contact that is not a profile's identity gets kFirstOtherContact, which keeps it
    // apart from identities numbered by store.
    Contact other = AddContact("Other", "SMTP", "o@x");
    EXPECT_EQ(other.number, kFirstOtherContact);
    EXPECT_EQ(FindContact(other.number)->address, "o@x");
}

TEST(MapiStore, ADamagedProfileListIsNeverOverwritten) {
    AddProfile("A", false, "", "a@x");
    std::string file = text::JoinPath(DataFolder(), "profiles");
    // The second line of this text fails to parse ("bad field"). AddProfile must refuse it with
    // Damaged naming the full path and must leave the file exactly as written.
    ASSERT_TRUE(files::WriteWholeFile(file, std::string("ORVO-MAPI-PROFILES 1\nprofile A 2 1 A a\n")));
    try {
        AddProfile("B", false, "", "");
        ADD_FAILURE() << "accepted";
    } catch (const Damaged& d) {
        EXPECT_EQ(d.file(), file);
        EXPECT_EQ(d.reason(), "line 2: bad field");
    }
    std::string now;
    ASSERT_TRUE(files::ReadWholeFile(file, &now));
    EXPECT_EQ(now, "ORVO-MAPI-PROFILES 1\nprofile A 2 1 A a\n");
}

TEST(MapiStore, SubmitDeliversOncePerProfileHidesBlindCopiesAndQueuesTheRest) {
    Profile a = AddProfile("A", true, "Ay", "a@x");
    Profile b = AddProfile("B", false, "Bee", "b@x");
    Profile c = AddProfile("C", false, "Cee", "c@x");
    Message m;
    SetBytes(m.props, PR_SUBJECT, "s");
    SetBytes(m.props, PR_SENTMAIL_ENTRYID, FolderEntry(a.store, Folder::Sent));
    auto row = [](ULONG type, std::string address) {
        Props r;
        SetNumber(r, PR_RECIPIENT_TYPE, type);
        SetBytes(r, PR_EMAIL_ADDRESS, std::move(address));
        return r;
    };
    // B is named twice, once by an upper-case TO address and once by a CC with an "SMTP:" prefix.
    // C is named by BCC, and z@far belongs to no profile.
    m.recipients = {row(MAPI_TO, "B@X"), row(MAPI_CC, "SMTP:b@x"), row(MAPI_BCC, "c@x"), row(MAPI_TO, "z@far")};
    m.attachments.push_back({{PR_ATTACH_NUM, 0, {}}});
    std::uint32_t n = CreateMessage(a.store, Folder::Outbox, m);
    SubmitResult r = Submit({a.store, Folder::Outbox, n});
    // B and C each get one copy, z@far goes to the queue, and the sender's copy lands in A's Sent
    // folder.
    EXPECT_EQ(r.delivered.size(), 2u);
    EXPECT_TRUE(r.queued);
    ASSERT_TRUE(r.sent);
    EXPECT_EQ(r.sent->folder, Folder::Sent);

    auto bIn = ReadFolder(b.store, Folder::Inbox);
    ASSERT_EQ(bIn.size(), 1u);
    const Message& got = bIn[0].second;
    // Both flags are set because B is named by a TO row and by a CC row. The one attachment row
    // sets MSGFLAG_HASATTACH.
    EXPECT_EQ(Number(got.props, PR_MESSAGE_TO_ME), 1);
    EXPECT_EQ(Number(got.props, PR_MESSAGE_CC_ME), 1);
    EXPECT_EQ(Number(got.props, PR_MESSAGE_FLAGS), MSGFLAG_HASATTACH);
    EXPECT_EQ(got.recipients.size(), 3u);  // the blind copy is not shown to B
    EXPECT_FALSE(Find(got.props, PR_SENTMAIL_ENTRYID));
    auto cIn = ReadFolder(c.store, Folder::Inbox);
    ASSERT_EQ(cIn.size(), 1u);
    // C, the blind-copy recipient, sees all four rows and neither the to-me nor the cc-me flag.
    EXPECT_EQ(cIn[0].second.recipients.size(), 4u);
    EXPECT_EQ(Number(cIn[0].second.props, PR_MESSAGE_TO_ME), 0);
    EXPECT_EQ(Number(cIn[0].second.props, PR_MESSAGE_CC_ME), 0);
    auto q = Outgoing();
    ASSERT_EQ(q.size(), 1u);
    // The queue file gets the first number, and its rows hold only the recipient no profile owns.
    EXPECT_EQ(q[0].first, "1.msg");
    EXPECT_EQ(Text(q[0].second.recipients[0], PR_EMAIL_ADDRESS), "z@far");

    // Without recipients nothing goes; without a sent folder the message goes.
    std::uint32_t empty = CreateMessage(a.store, Folder::Outbox, Message{});
    EXPECT_THROW(Submit({a.store, Folder::Outbox, empty}), std::invalid_argument);
    Message noSent;
    noSent.recipients = {row(MAPI_TO, "b@x")};
    std::uint32_t k = CreateMessage(a.store, Folder::Outbox, noSent);
    // With no PR_SENTMAIL_ENTRYID the sent message is deleted rather than filed, so sent stays
    // empty.
    EXPECT_FALSE(Submit({a.store, Folder::Outbox, k}).sent);
    EXPECT_EQ(ListMessages(a.store, Folder::Outbox), std::vector<std::uint32_t>{empty});
}

}  // namespace
}  // namespace orvo::mapi::store
