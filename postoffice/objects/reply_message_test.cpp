// Replies: the reply subject as a table, a reply made on a received
// message (its items shared with the answered one, its subject, its
// sender as To), replies to messages from another post office, the extra
// Add modes, and a reply to all that drops only the session's own entry.
#include "postoffice/objects/reply_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "postoffice/objects/compose_test_support.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using Strings = std::vector<std::string>;

TEST(ReplySubjectTest, PrefixesAreCountedAndMadeAgain) {
    struct Case {
        std::string answered, reply;
    };
    const std::string many = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "Re[9999999]: ";
        return s + "x";
    }();
    const std::vector<Case> cases = {
        {"Lunch", "Re: Lunch"},
        {"Re: Lunch", "Re[2]: Lunch"},
        {"Re:Lunch", "Re[2]: Lunch"},
        {"RE: re: Lunch", "Re[3]: Lunch"},
        {"Re[4]: Lunch", "Re[5]: Lunch"},
        {"Re[0]: Lunch", "Re: Re[0]: Lunch"},
        {"Reply", "Re: Reply"},
        // Colons, then blanks, go behind a prefix; counts add up.
        {"Re[4]:: : Lunch", "Re[5]: : Lunch"},
        {"Re: Re[3]: Re: x", "Re[6]: x"},
        // Not a prefix: more than 7 characters, a non-digit, no colon, no ]
        {"Re[12345678]: x", "Re: Re[12345678]: x"},
        {"Re[1234567]: x", "Re[1234568]: x"},
        {"Re[ 4]: x", "Re: Re[ 4]: x"},
        {"Re[]: x", "Re: Re[]: x"},
        {"Re[4] x", "Re: Re[4] x"},
        {"Re[4", "Re: Re[4"},
        {"Re", "Re: Re"},
        {"Re:", "Re[2]: "},
        {"", "Re: "},
        // Cut after 60 characters.
        {std::string(70, 'a'), "Re: " + std::string(56, 'a')},
        {"Re[99]: " + std::string(70, 'b'), "Re[100]: " + std::string(51, 'b')},
        // The count stops growing at 2^31 - 1.
        {many, "Re[2147483647]: x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplySubject(c.answered, "Re", ":"), c.reply) << c.answered;
    // The engine's strings, each used up to 7 characters.
    EXPECT_EQ(ReplySubject("AW- x", "aw", "-"), "aw[2]- x");
    EXPECT_EQ(ReplySubject("x", "Antwort-lang", "::"), "Antwort:: x");
    EXPECT_EQ(ReplySubject("Re x", "Re", ""), "Re Re x");
}

class ReplyMessageTest : public testsupport::RecipientTest {
protected:
    // Sam's message to Alma (cc Ivo) with a subject and one file item;
    // what the store holds.
    StoredMessage SendToAlma(const char* subject, const std::string& body = "the body") {
        CMessageList m(sender_.get());
        if (*subject) {
            EXPECT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
        }
        testsupport::AddFileItem(m, body);
        CRecipientList r(&m, kSelComposingRecipients);
        EXPECT_EQ(AddUser(r, "Reed, Alma"), 0);
        EXPECT_EQ(AddUser(r, "Berg, Ivo", kRcptCc), 0);
        EXPECT_EQ(m.Send(), 0);
        return m.LastStored();
    }
    static bool HasSubject(CMessageList& m) {
        std::uint16_t position = 0;
        return m.HeldRecord()->ReadField(kFieldIdSubject, &position) != 0;
    }
    static std::int16_t StoredCount(CSession& s, const StoredMessage& m) {
        CMessageRecord record(&s, m.number, m.stamp, -1);
        return record.Seek(-1) != 0 ? record.RefCount() : -99;
    }
    // A message of `sender` (routed through `route` unless empty) with these
    // addressee fields (code, text), written as it would arrive.
    std::unique_ptr<CMessageList> Arrived(CSession* s, const std::vector<std::pair<int, std::string>>& fields,
                                          const char* sender = "Nora Ives", const char* route = "Westside") {
        auto m = std::make_unique<CMessageList>(s);
        EXPECT_EQ(m->SetAttribute(kFieldIdSender, sender), 0);
        if (*route) {
            EXPECT_EQ(m->SetAttribute(kFieldIdRoute, route), 0);
        }
        for (const auto& [code, text] : fields)
            EXPECT_EQ(m->HeldRecord()->WriteField(SelectorOfCode(static_cast<std::uint8_t>(code)), text.c_str()), 1);
        return m;
    }
};

TEST_F(ReplyMessageTest, AReplyStartsWithTheItemsTheSubjectAndTheSender) {
    const StoredMessage sent = SendToAlma("Re: Lunch");
    ASSERT_NE(sent.number, 0);
    auto alma = Login("Alma Reed");
    CFolderList folders(alma.get());
    CMessageList inbox(&folders);
    ASSERT_NE(inbox.First(), 0);
    EXPECT_EQ(StoredCount(*alma, sent), 2);  // Alma's inbox and Ivo's
    {
        CReplyMessage reply(&inbox);
        EXPECT_EQ(Attr(reply, kFieldIdSubject), "Re[2]: Lunch");
        EXPECT_EQ(Fields(reply), (Strings{"3:Sam Cole"}));
        EXPECT_EQ(Deliveries(reply), (Strings{"0x8 user " + std::to_string(Number("Cole, Sam")) + " uses 1"}));
        EXPECT_EQ(reply.ParentKind(), kKindMessages);
        // Told the parent's container; a reply itself is in none.
        EXPECT_EQ(RefOfRecord(*reply.HeldRecord()).container, static_cast<std::int32_t>(inbox.Container()));
        EXPECT_EQ(reply.Container(), 0u);
        EXPECT_EQ(reply.HeldRecord()->RecordKind(), kRecordKindMessage);
        std::uint16_t items = 0;
        ASSERT_NE(reply.GetAttribute(kMsgAttrItemCount, &items), nullptr);
        EXPECT_EQ(items, 1);
        // The items are shared: the answered message is used once more.
        EXPECT_EQ(StoredCount(*alma, sent), 3);
        ASSERT_EQ(reply.Send(), 0);
    }
    // Sent and closed: the count is back; the reply reached Sam with the item.
    EXPECT_EQ(StoredCount(*alma, sent), 2);
    {
        CFolderList samFolders(sender_.get());
        CMessageList samInbox(&samFolders);
        ASSERT_NE(samInbox.Last(), 0);
        EXPECT_EQ(Attr(samInbox, kFieldIdSubject), "Re[2]: Lunch");
        CItemStore parts(&samInbox);
        ASSERT_NE(parts.First(), 0);
    }
    // Discarded unsent: the count goes back as well.
    {
        CReplyMessage reply(&inbox);
        EXPECT_EQ(StoredCount(*alma, sent), 3);
    }
    EXPECT_EQ(StoredCount(*alma, sent), 2);
    alma->Logout();
    alma.reset();
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent) << FormatCheckReport(checks.front().report);
}

TEST_F(ReplyMessageTest, WithoutParentOrMessageThereIsNothingToAnswer) {
    CReplyMessage empty(sender_.get());
    EXPECT_FALSE(HasSubject(empty));
    EXPECT_EQ(Fields(empty), Strings{});
    CContainerList containers(sender_.get());
    containers.SetPosition(containers.FindName(kMatchPosition, "Projects"));
    CReplyMessage onContainer(&containers);
    EXPECT_NE(onContainer.Container(), 0u);
    EXPECT_EQ(onContainer.Count(), 0);
    // A message without a subject gives a reply without one.
    auto bare = Arrived(sender_.get(), {}, "Alma Reed", "");
    CReplyMessage reply(bare.get());
    EXPECT_FALSE(HasSubject(reply));
    EXPECT_EQ(Fields(reply), (Strings{"3:Alma Reed"}));
}

TEST_F(ReplyMessageTest, ARemoteSenderIsAnsweredThroughItsPostOffice) {
    struct Case {
        const char* sender;
        const char* route;
        Strings fields;
        std::string delivery;
    };
    const std::vector<Case> cases = {
        {"Nora Ives", "Westside", {"3:Nora Ives", "15:Westside"}, "0x8000 user " + std::to_string(Number("Westside"))},
        {"Kai Dunn",
         "Northside",
         {"3:Kai Dunn", "15:Northside", "15:Westside"},
         "0x8000 user " + std::to_string(Number("Westside"))},
        {"Tom Marsh", "", {"3:Tom Marsh"}, "0x8 user " + std::to_string(Number("Marsh, Tom"))},
    };
    for (const Case& c : cases) {
        auto arrived = Arrived(sender_.get(), {}, c.sender, c.route);
        ASSERT_EQ(arrived->SetAttribute(kFieldIdSubject, "Hello"), 0);
        CReplyMessage reply(arrived.get());
        EXPECT_EQ(Fields(reply), c.fields) << c.sender;
        EXPECT_EQ(Deliveries(reply), (Strings{c.delivery + " uses 1"})) << c.sender;
        EXPECT_EQ(Attr(reply, kFieldIdSubject), "Re: Hello");
    }
}

TEST_F(ReplyMessageTest, TheAddModesOnAMessageSource) {
    auto arrived = Arrived(sender_.get(), {{3, "Alma Reed"}}, "Ivo Berg", "");
    CReplyMessage reply(arrived.get());
    EXPECT_EQ(Fields(reply), (Strings{"3:Ivo Berg"}));
    // The sender again: the recipient list's status.
    EXPECT_EQ(reply.Add(arrived.get(), kReplyAddSender, nullptr), kNameTaken);
    // The subject again: 0 without one, nothing set.
    EXPECT_EQ(reply.Add(arrived.get(), kReplyAddSubject, nullptr), 0);
    EXPECT_FALSE(HasSubject(reply));
    ASSERT_EQ(arrived->SetAttribute(kFieldIdSubject, "Re[7]: Plans"), 0);
    EXPECT_EQ(reply.Add(arrived.get(), kReplyAddSubject, nullptr), 0);
    EXPECT_EQ(Attr(reply, kFieldIdSubject), "Re[8]: Plans");
    // Other modes are the message's: items copied, a source not a message.
    EXPECT_EQ(reply.Add(arrived.get(), kMsgAddItems, nullptr), 0);
    CContainerList containers(sender_.get());
    EXPECT_EQ(reply.Add(&containers, kReplyAddSender, nullptr), 0);
    EXPECT_EQ(Fields(reply), (Strings{"3:Ivo Berg"}));
    // No source: the reply is sent.
    EXPECT_EQ(reply.Add(nullptr, 0, nullptr), 0);
    EXPECT_NE(reply.LastStored().number, 0);
}

TEST_F(ReplyMessageTest, AReplyToAllDropsOnlyTheOwnEntry) {
    const std::vector<std::pair<int, std::string>> addressees = {
        {3, "Alma Reed"}, {4, "Ivo Berg"}, {12, "Tom Marsh"}, {18, "Nora Ives"},
        {15, "Westside"}, {3, "Ray Holt"}, {15, "Westside"},  {3, "Nobody Here"}};
    struct Case {
        const char* who;
        Strings fields;
    };
    const std::vector<Case> cases = {
        // Alma: her own entry goes; second kinds become first kinds; a name
        // nobody has is unresolved and skipped, the walk goes on.
        {"Alma Reed",
         {"3:Sam Cole", "3:Ivo Berg", "11:Tom Marsh", "17:Nora Ives", "15:Westside", "3:Ray Holt", "15:Westside"}},
        // Tom.
        {"Tom Marsh",
         {"3:Sam Cole", "3:Alma Reed", "3:Ivo Berg", "17:Nora Ives", "15:Westside", "3:Ray Holt", "15:Westside"}},
        // The administrator has no entry of its own: nobody is dropped, Ray
        // Holt (whom the directory does not know) included.
        {nullptr,
         {"3:Sam Cole", "3:Alma Reed", "3:Ivo Berg", "11:Tom Marsh", "17:Nora Ives", "15:Westside", "3:Ray Holt",
          "15:Westside"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSession> user;
        CSession* s = admin_.get();
        if (c.who) {
            user = Login(c.who);
            s = user.get();
        }
        {
            auto arrived = Arrived(s, addressees, "Sam Cole", "");
            CReplyMessage reply(arrived.get());
            EXPECT_EQ(reply.Add(arrived.get(), kReplyAddAll, nullptr), 0) << (c.who ? c.who : "admin");
            EXPECT_EQ(Fields(reply), c.fields) << (c.who ? c.who : "admin");
        }
        if (user) user->Logout();
    }
}

}  // namespace
}  // namespace orvo::postoffice
