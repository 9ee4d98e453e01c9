// Recipient lists and addressing on a post office whose directory, lists
// and containers were made through the maintenance: the groups each source
// writes (users, aliases, remote users, foreign addresses, containers,
// private and shared lists), the delivery list they register, duplicates,
// finding and removing, copying recipients of a message from another post
// office, and the message's addressee summary, sender and recipient copies.
#include "postoffice/objects/recipient_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/recipient_test_support.h"

namespace orvo::postoffice {
namespace {

using Strings = std::vector<std::string>;

class RecipientListTest : public testsupport::RecipientTest {
protected:
    // A message of Nora Ives at Westside, written by the test as it would
    // arrive: her sender group routed through Westside and the given
    // addressee fields (code, text, routes...).
    struct Field {
        std::uint8_t code;
        std::string text;
    };
    std::unique_ptr<CMessageList> Foreign(const std::vector<Field>& fields, const char* sender = "Nora Ives",
                                          const char* route = "Westside") {
        auto m = std::make_unique<CMessageList>(sender_.get());
        EXPECT_EQ(m->SetAttribute(kFieldIdSender, sender), 0);
        if (*route) {
            EXPECT_EQ(m->SetAttribute(kFieldIdRoute, route), 0);
        }
        for (const Field& f : fields) EXPECT_EQ(m->HeldRecord()->WriteField(SelectorOfCode(f.code), f.text.c_str()), 1);
        return m;
    }
};

TEST_F(RecipientListTest, UsersAliasesAndRemoteUsersWriteTheirGroups) {
    CMessageList m(sender_.get());
    const Strings senderBefore = SenderGroup(m);
    CRecipientList r(&m, kSelComposingRecipients);
    EXPECT_EQ(r.Current(), 0);
    // A local user: one field, the sender group unchanged.
    ASSERT_EQ(AddUser(r, "Reed, Alma"), 0);
    EXPECT_EQ(Fields(m), (Strings{"3:Alma Reed"}));
    EXPECT_EQ(SenderGroup(m), senderBefore);
    EXPECT_EQ(Attr(r, kRcptAttrFullAddress), "Alma Reed");
    char last[kAttributeBufferSize] = {'x'};
    EXPECT_EQ(r.GetAttribute(kRcptAttrLastRoute, last), nullptr);
    EXPECT_STREQ(last, "");
    EXPECT_EQ(r.GetAttribute(kRcptAttrFullAddress, nullptr), nullptr);
    // Two users at Westside: their routes, and the sender qualified once.
    ASSERT_EQ(AddUser(r, "Ives, Nora", kRcptCc), 0);
    EXPECT_EQ(r.Current(), 2);
    EXPECT_EQ(Attr(r, kRcptAttrFullAddress), "Nora Ives at Westside");
    EXPECT_EQ(Attr(r, kRcptAttrLastRoute), "Westside");
    std::uint32_t kind = 0;
    ASSERT_NE(r.GetAttribute(kContentAttrSelector, &kind), nullptr);
    EXPECT_EQ(kind, kRcptCc);
    ASSERT_EQ(AddUser(r, "Lund, Eva"), 0);
    EXPECT_EQ(SenderGroup(m), (Strings{"Sam Cole", "Eastside"}));
    // Reached through Northside, which is reached through Westside.
    ASSERT_EQ(AddUser(r, "Dunn, Kai", kRcptThird), 0);
    EXPECT_EQ(SenderGroup(m), (Strings{"Sam Cole", "Eastside"}));
    EXPECT_EQ(Attr(r, kRcptAttrFullAddress), "Kai Dunn at Northside");
    EXPECT_EQ(Attr(r, kRcptAttrLastRoute), "Westside");
    EXPECT_EQ(Fields(m), (Strings{"3:Alma Reed", "11:Nora Ives", "15:Westside", "3:Eva Lund", "15:Westside",
                                  "17:Kai Dunn", "15:Northside", "15:Westside"}));
    // Delivery: Alma's user file; the remote ones through Westside's, once.
    EXPECT_EQ(Deliveries(m), (Strings{"0x8 user " + std::to_string(Number("Reed, Alma")) + " uses 1",
                                      "0x8000 user " + std::to_string(Number("Westside")) + " uses 3"}));
    EXPECT_EQ(r.Count(), 4);
}

TEST_F(RecipientListTest, AnAliasWritesItsTargetAndItsOwnName) {
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    ASSERT_EQ(AddUser(r, "Chief"), 0);
    EXPECT_EQ(Fields(m), (Strings{"3:Alma Reed", "20:Chief"}));
    EXPECT_EQ(Attr(r, kRcptAttrFullAddress), "Alma Reed (Chief)");
    EXPECT_EQ(Attr(r, kRcptAttrDirectoryName), "Chief");
    // Alma herself now is an addressee already, as To and as cc.
    EXPECT_EQ(AddUser(r, "Reed, Alma"), kNameTaken);
    EXPECT_EQ(AddUser(r, "Reed, Alma", kRcptCc), kNameTaken);
    EXPECT_EQ(Fields(m), (Strings{"3:Alma Reed", "20:Chief"}));
    EXPECT_EQ(Deliveries(m), (Strings{"0x8 user " + std::to_string(Number("Reed, Alma")) + " uses 1"}));
}

TEST_F(RecipientListTest, DuplicatesAreRefusedAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<std::int16_t(CRecipientList&)> add;
    };
    const std::vector<Case> cases = {
        {"To then cc", [](CRecipientList& r) { return AddUser(r, "Berg, Ivo", kRcptCc); }},
        {"remote twice", [](CRecipientList& r) { return AddUser(r, "Ives, Nora", kRcptThird); }},
        {"container twice", [](CRecipientList& r) { return AddContainer<CContainerList>(r, "Projects"); }},
        {"shared list twice",
         [](CRecipientList& r) { return AddContainer<CSharedListContainerList>(r, "Team", kRcptCc); }},
        {"foreign twice",
         [](CRecipientList& r) {
             auto d = On(r.Session(), "Westside");
             const CRefString text("Ives, Nora");  // first-last form as written
             return r.Add(d.get(), kRcptTo, &text);
         }},
    };
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    ASSERT_EQ(AddUser(r, "Berg, Ivo"), 0);
    ASSERT_EQ(AddUser(r, "Ives, Nora"), 0);
    ASSERT_EQ(AddContainer<CContainerList>(r, "Projects"), 0);
    ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team"), 0);
    EXPECT_EQ(Fields(m), (Strings{"3:Ivo Berg", "3:Nora Ives", "15:Westside", "8:Projects", "10:Team"}));
    const Strings fields = Fields(m, true);
    const Strings deliveries = Deliveries(m);
    for (const Case& c : cases) {
        EXPECT_EQ(c.add(r), kNameTaken) << c.what;
        EXPECT_EQ(Fields(m, true), fields) << c.what;
        EXPECT_EQ(Deliveries(m), deliveries) << c.what;
    }
}

TEST_F(RecipientListTest, ListsExpandToTheirMembers) {
    const std::string alma = std::to_string(Number("Reed, Alma")), ivo = std::to_string(Number("Berg, Ivo")),
                      tom = std::to_string(Number("Marsh, Tom"));
    {
        // Sam's own list: three user fields.
        CMessageList m(sender_.get());
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddContainer<CListContainerList>(r, "Friends", kRcptCc), 0);
        EXPECT_EQ(Fields(m), (Strings{"11:Ivo Berg", "11:Tom Marsh", "11:Alma Reed"}));
        EXPECT_EQ(r.Current(), 1);
        // Again: every member is an addressee already; that is no failure.
        EXPECT_EQ(AddContainer<CListContainerList>(r, "Friends"), 0);
        EXPECT_EQ(r.Count(), 3);
    }
    {
        // The shared list: one field, the members registered without fields.
        CMessageList m(sender_.get());
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddUser(r, "Reed, Alma"), 0);
        ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team"), 0);
        EXPECT_EQ(Fields(m), (Strings{"3:Alma Reed", "10:Team"}));
        EXPECT_EQ(r.Current(), 2);
        EXPECT_EQ(Deliveries(m), (Strings{"0x8 user " + alma + " uses 2", "0x400 user " + ivo + " uses 1",
                                          "0x400 user " + tom + " uses 1"}));
    }
    {
        // Kind 0x20000: the members' fields and no list field.
        CMessageList m(sender_.get());
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team", kRcptThird), 0);
        EXPECT_EQ(Fields(m), (Strings{"17:Ivo Berg", "17:Tom Marsh", "17:Alma Reed"}));
        EXPECT_EQ(Deliveries(m).size(), 3u);
    }
}

TEST_F(RecipientListTest, MembersAndContainersAsSources) {
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    CListContainerList lists(sender_.get());
    lists.SetPosition(lists.FindName(kMatchPosition, "Friends"));
    CMemberList members(&lists);
    ASSERT_NE(members.Current(), 0);
    ASSERT_EQ(r.Add(&members, kRcptTo, nullptr), 0);
    EXPECT_EQ(Fields(m), (Strings{"3:Ivo Berg"}));
    // The next member's entry goes while the list is on it.
    members.Next();
    auto tom = On(admin_.get(), "Marsh, Tom");
    ASSERT_EQ(tom->Destroy(), 0);
    EXPECT_EQ(r.Add(&members, kRcptTo, nullptr), -1);
    EXPECT_EQ(r.Add(nullptr, kRcptTo, nullptr), -1);
    CContainerList noCurrent(sender_.get());
    EXPECT_EQ(r.Add(&noCurrent, kRcptTo, nullptr), -1);
    EXPECT_EQ(Fields(m), (Strings{"3:Ivo Berg"}));
    // A folder, a container and a shared container the message is filed in.
    ASSERT_EQ(AddContainer<CFolderList>(r, "Inbox"), 0);
    ASSERT_EQ(AddContainer<CContainerList>(r, "Projects"), 0);
    EXPECT_EQ(Fields(m), (Strings{"3:Ivo Berg", "8:Inbox", "8:Projects"}));
    EXPECT_EQ(r.Current(), 3);
    // A stored message's list does not show them.
    CRecipientList stored(&m, kSelStoredRecipients);
    EXPECT_EQ(stored.Count(), 1);
}

// A member list takes an addressee as the entry the directory holds under
// its name now: a user, a remote user, an entry that went meanwhile (-1),
// and an entry already there (-37).
TEST_F(RecipientListTest, AMemberListTakesAddresseesByTheirEntryNow) {
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    for (const char* name : {"Reed, Alma", "Ives, Nora", "Marsh, Tom", "Berg, Ivo"}) ASSERT_EQ(AddUser(r, name), 0);
    auto tom = On(admin_.get(), "Marsh, Tom");
    ASSERT_EQ(tom->Destroy(), 0);
    CListContainerList lists(sender_.get());
    ASSERT_EQ(lists.Create("Picnic"), 0);
    CMemberList members(&lists);
    const struct {
        std::int32_t position;
        std::int16_t status;
    } cases[] = {{1, 0}, {2, 0}, {3, -1}, {4, 0}, {1, kNameTaken}};
    for (const auto& c : cases) {
        r.SetPosition(c.position);
        EXPECT_EQ(members.Add(&r, 0, nullptr), c.status) << c.position;
    }
    EXPECT_EQ(members.MemberName(), "Reed, Alma");  // on the member that was there
    std::vector<std::string> names;
    for (std::int32_t at = members.First(); at != 0; at = members.Next()) names.push_back(members.MemberName());
    EXPECT_EQ(names, (Strings{"Berg, Ivo", "Ives, Nora", "Reed, Alma"}));
    // Without a current addressee: -1.
    CMessageList empty(sender_.get());
    CRecipientList none(&empty, kSelComposingRecipients);
    EXPECT_EQ(members.Add(&none, 0, nullptr), -1);
}

TEST_F(RecipientListTest, TextsAndWalksOutOfBounds) {
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    auto westside = On(sender_.get(), "Westside");
    const std::string longText(127, 'x');
    const CRefString tooLong(longText.c_str());
    EXPECT_EQ(r.Add(westside.get(), kRcptTo, &tooLong), kTooLong);
    const CRefString fits(longText.substr(1).c_str());
    EXPECT_EQ(r.Add(westside.get(), kRcptTo, &fits), 0);
    EXPECT_EQ(Fields(m), (Strings{"3:" + longText.substr(1), "15:Westside"}));
    // Match: a 127-byte value answers 0 and leaves the position.
    ASSERT_EQ(AddUser(r, "Reed, Alma"), 0);
    EXPECT_EQ(r.Match(kContentAttrText, longText.c_str(), 0), 0);
    EXPECT_EQ(r.Current(), 2);
    EXPECT_EQ(r.Match(kContentAttrText, "reed ,  ALMA", 0), 2);
    EXPECT_EQ(r.Match(kContentAttrText, "Alma Reed", 0), 2);
    r.First();
    EXPECT_EQ(r.Match(kContentAttrText, "Nobody", 0), 0);
    EXPECT_EQ(r.Current(), 1);
    // A full record: the group is taken back whole.
    CMessageList full(sender_.get());
    CRecipientList f(&full, kSelComposingRecipients);
    const std::string filler(120, 'f');
    while (full.HeldRecord()->Length() + 130u < kRecordLimit)
        ASSERT_EQ(full.HeldRecord()->WriteField(kFieldIdSubject, filler.c_str()), 1);
    // Room for 20 bytes more: Kai Dunn's name fits, his two routes do not.
    const int room = static_cast<int>(kRecordLimit) - 1 - full.HeldRecord()->Length();
    ASSERT_EQ(full.HeldRecord()->WriteField(kSelCode16, std::string(room - 23, 'g').c_str()), 1);
    const Strings before = Fields(full, true);
    EXPECT_EQ(AddUser(f, "Dunn, Kai"), kFull);
    EXPECT_EQ(Fields(full, true), before);
    EXPECT_TRUE(Deliveries(full).empty());
    EXPECT_EQ(AddUser(f, "Reed, Alma"), 0);
}

TEST_F(RecipientListTest, KnownHopIsTheLastEntryNamedAlongTheRoute) {
    CDirectoryList directory(sender_.get());
    struct Case {
        Strings route;
        std::uint32_t index;
        const char* entry;
    };
    const std::vector<Case> cases = {
        {{}, 0, nullptr},
        {{"Eastside"}, 0, nullptr},
        {{"Westside"}, 1, "Westside"},
        {{"Northside", "Westside"}, 2, "Westside"},
        {{"Westside", "Farside", "EASTSIDE"}, 1, "Westside"},
        {{"Farside"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::uint32_t entry = 99;
        EXPECT_EQ(CRecipientList::KnownHop(directory, c.route, "Eastside", &entry), c.index);
        EXPECT_EQ(entry, c.entry ? directory.FindByName(c.entry) : 0u);
    }
}

TEST_F(RecipientListTest, RemovingAGroupLeavesTheOthersAsTheyWere) {
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    ASSERT_EQ(AddUser(r, "Berg, Ivo"), 0);
    ASSERT_EQ(AddUser(r, "Chief"), 0);
    ASSERT_EQ(AddUser(r, "Dunn, Kai"), 0);
    ASSERT_EQ(AddUser(r, "Ives, Nora", kRcptCc), 0);
    ASSERT_EQ(AddContainer<CContainerList>(r, "Projects"), 0);
    ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team", kRcptCc), 0);
    const std::string ivo = std::to_string(Number("Berg, Ivo")), alma = std::to_string(Number("Reed, Alma")),
                      tom = std::to_string(Number("Marsh, Tom")), west = std::to_string(Number("Westside"));
    // Chief registered Alma herself: the list raised her use, and Ivo's.
    EXPECT_EQ(
        Deliveries(m),
        (Strings{"0x8 user " + ivo + " uses 2", "0x8 user " + alma + " uses 2", "0x8000 user " + west + " uses 2",
                 "0x100 user " + std::to_string(Number("Cole, Sam")) + " uses 1", "0x2000 user " + tom + " uses 1"}));
    // The alias group with its directory name; the next groups stay whole.
    ASSERT_EQ(r.Match(kContentAttrText, "Alma Reed", 0), 2);
    ASSERT_EQ(r.Destroy(), 0);
    EXPECT_EQ(r.Current(), 1);
    EXPECT_EQ(Fields(m), (Strings{"3:Ivo Berg", "3:Kai Dunn", "15:Northside", "15:Westside", "11:Nora Ives",
                                  "15:Westside", "8:Projects", "13:Team"}));
    // A remote group: Westside's count goes down by one.
    ASSERT_EQ(r.Match(kContentAttrText, "Kai Dunn", 0), 2);
    ASSERT_EQ(r.Destroy(), 0);
    ASSERT_EQ(r.Match(kContentAttrText, "Projects", 0), 3);
    ASSERT_EQ(r.Destroy(), 0);
    EXPECT_EQ(Deliveries(m), (Strings{"0x8 user " + ivo + " uses 2", "0x8 user " + alma + " uses 1",
                                      "0x8000 user " + west + " uses 1", "0x2000 user " + tom + " uses 1"}));
    // The shared list takes back one use of each member: Ivo, an addressee
    // of his own too, keeps his.
    ASSERT_EQ(r.Match(kContentAttrText, "Team", 0), 3);
    ASSERT_EQ(r.Destroy(), 0);
    EXPECT_EQ(Deliveries(m), (Strings{"0x8 user " + ivo + " uses 1", "0x8000 user " + west + " uses 1"}));
    EXPECT_EQ(Fields(m), (Strings{"3:Ivo Berg", "11:Nora Ives", "15:Westside"}));
    r.First();
    ASSERT_EQ(r.Destroy(), 0);
    ASSERT_EQ(r.Destroy(), 0);
    EXPECT_EQ(r.Count(), 0);
    EXPECT_EQ(r.Current(), 0);
    EXPECT_EQ(r.Destroy(), -1);
    EXPECT_TRUE(Deliveries(m).empty());
}

TEST_F(RecipientListTest, RemovalsThatCannotBeResolvedChangeNothing) {
    CMessageList m(sender_.get());
    CRecipientList r(&m, kSelComposingRecipients);
    ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team"), 0);
    ASSERT_EQ(AddUser(r, "Lund, Eva"), 0);
    // An addressee field nothing registered (written by hand).
    ASSERT_EQ(m.HeldRecord()->WriteField(kRcptTo, "Ray Holt"), 1);
    ASSERT_EQ(m.HeldRecord()->WriteField(kRcptToSecond, "Tom Marsh"), 1);
    const Strings fields = Fields(m, true);
    const Strings deliveries = Deliveries(m);
    for (std::int32_t p : {3, 4}) {
        r.Count();
        r.SetPosition(p);
        EXPECT_EQ(r.Destroy(), -1) << p;
    }
    // The shared list is gone: its field stays, its members stay registered.
    {
        CSharedListContainerList lists(admin_.get());
        lists.SetPosition(lists.FindName(kMatchPosition, "Team"));
        ASSERT_EQ(lists.Destroy(), 0);
    }
    r.First();
    EXPECT_EQ(r.Destroy(), -1);
    EXPECT_EQ(Fields(m, true), fields);
    EXPECT_EQ(Deliveries(m), deliveries);
}

TEST_F(RecipientListTest, CopyingRecipientsOfAMessageFromElsewhere) {
    auto foreign = Foreign({{3, "Sam Cole"},
                            {15, "Eastside"},
                            {11, "Eva Lund"},
                            {15, "Westside"},
                            {3, "Ray Holt"},  // Nora's neighbour at Westside
                            {17, "Kai Dunn"},
                            {15, "Northside"},
                            {15, "Westside"},
                            {3, "Alma Reed"},
                            {15, "Eastside"},
                            {20, "Chief"},
                            {8, "Projects"},
                            {8, "Archive"},
                            {10, "Westside Staff"},
                            {3, "Nobody Here"},
                            {15, "Eastside"}});
    CMessageList reply(sender_.get());
    CRecipientList to(&reply, kSelComposingRecipients);
    CRecipientList sender(foreign.get(), kSelSenderGroup);
    CRecipientList from(foreign.get(), kSelComposingRecipients);
    struct Case {
        const char* text;
        std::int16_t status;
    };
    // The sender replied to: a To routed through her post office.
    ASSERT_EQ(to.Add(&sender, 0, nullptr), 0);
    EXPECT_EQ(Attr(to, kRcptAttrFullAddress), "Nora Ives at Westside");
    const std::vector<Case> cases = {
        {"Eva Lund", 0},       {"Ray Holt", 0},
        {"Kai Dunn", 0},       {"Alma Reed", 0},
        {"Projects", 0},       {"Archive", 0},  // a container Sam does not have: nothing, no failure
        {"Westside Staff", 0}, {"Nobody Here", kNotFound},
    };
    for (const Case& c : cases) {
        ASSERT_NE(from.Match(kContentAttrText, c.text, 0), 0) << c.text;
        EXPECT_EQ(to.Add(&from, 0, nullptr), c.status) << c.text;
    }
    EXPECT_EQ(Fields(reply), (Strings{"3:Nora Ives", "15:Westside", "11:Eva Lund", "15:Westside", "3:Ray Holt",
                                      "15:Westside", "17:Kai Dunn", "15:Northside", "15:Westside", "3:Alma Reed",
                                      "20:Chief", "8:Projects", "3:Westside Staff", "15:Westside"}));
    EXPECT_EQ(SenderGroup(reply), (Strings{"Sam Cole", "Eastside"}));
    // Copied again: the remote ones are addressees already.
    ASSERT_NE(from.Match(kContentAttrText, "Eva Lund", 0), 0);
    EXPECT_EQ(to.Add(&from, 0, nullptr), kNameTaken);
    // Sam himself: a local user of this post office.
    ASSERT_NE(from.Match(kContentAttrText, "Sam Cole", 0), 0);
    EXPECT_EQ(to.Add(&from, 0, nullptr), 0);
    EXPECT_EQ(Attr(to, kRcptAttrFullAddress), "Sam Cole");
}

TEST_F(RecipientListTest, TheMessageSummarisesAndCopiesItsAddressees) {
    CMessageList m(sender_.get());
    EXPECT_EQ(testsupport::RecipientTest::Attr(m, kMsgAttrAddresseeSummary), "");
    {
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddUser(r, "Berg, Ivo", kRcptCc), 0);
        EXPECT_EQ(Attr(m, kMsgAttrAddresseeSummary), "cc: Ivo Berg");
        ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team"), 0);
        EXPECT_EQ(Attr(m, kMsgAttrAddresseeSummary), "To: Team");
        ASSERT_EQ(AddUser(r, "Lund, Eva", kRcptThird), 0);
    }
    // A forward: the recipients copied (second kinds mapped), the sender's
    // group taken over with its routes.
    auto foreign = std::make_unique<CMessageList>(sender_.get());
    ASSERT_EQ(foreign->SetAttribute(kFieldIdSender, "Nora Ives"), 0);
    ASSERT_EQ(foreign->SetAttribute(kFieldIdRoute, "Westside"), 0);
    ASSERT_EQ(foreign->HeldRecord()->WriteField(SelectorOfCode(4), "Tom Marsh"), 1);
    CMessageList copy(sender_.get());
    ASSERT_EQ(copy.Add(foreign.get(), kMsgAddSender, nullptr), 0);
    EXPECT_EQ(SenderGroup(copy), (Strings{"Nora Ives", "Westside"}));
    ASSERT_EQ(copy.Add(&m, kMsgAddRecipients, nullptr), 0);
    ASSERT_EQ(copy.Add(foreign.get(), kMsgAddRecipients, nullptr), 0);
    // The copy comes from Westside now: its local users are routed through
    // this post office, and a recipient without a route is Westside's.
    EXPECT_EQ(Fields(copy), (Strings{"11:Ivo Berg", "15:Eastside", "10:Team", "15:Eastside", "17:Eva Lund",
                                     "15:Westside", "3:Tom Marsh", "15:Westside"}));
    EXPECT_EQ(SenderGroup(copy), (Strings{"Nora Ives", "Westside", "Eastside"}));
}

TEST_F(RecipientListTest, SendingDeliversOnceToEachResolvedUser) {
    CMessageList m(sender_.get());
    {
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddUser(r, "Chief"), 0);
        ASSERT_EQ(AddContainer<CSharedListContainerList>(r, "Team", kRcptCc), 0);
        ASSERT_EQ(AddContainer<CContainerList>(r, "Projects"), 0);
    }
    ASSERT_EQ(m.Send(), 0);
    for (const char* name : {"Alma Reed", "Ivo Berg", "Tom Marsh"}) {
        auto s = Login(name);
        CFolderList folders(s.get());
        CMessageList inbox(&folders);
        EXPECT_EQ(inbox.Count(), 1) << name;
        inbox.First();
        EXPECT_EQ(Attr(inbox, kMsgAttrAddresseeSummary), "To: Alma Reed") << name;
        s->Logout();
    }
    CContainerList containers(sender_.get());
    containers.SetPosition(containers.FindName(kMatchPosition, "Projects"));
    CMessageList projects(&containers);
    EXPECT_EQ(projects.Count(), 1);
    projects.First();
    // Stored: containers are no addressees of the stored message.
    CRecipientList stored(&projects, RecipientSelector(&projects, kOpenRecipients));
    EXPECT_EQ(stored.Selector(), kSelStoredRecipients);
    EXPECT_EQ(stored.Count(), 2);
    EXPECT_EQ(RecipientSelector(&projects, kOpenSender), kSelSenderGroup);
    EXPECT_EQ(RecipientSelector(&containers, kOpenRecipients), 0u);
    EXPECT_EQ(RecipientSelector(&m, kOpenRecipients), kSelComposingRecipients);
}

}  // namespace
}  // namespace orvo::postoffice

namespace orvo::postoffice {
namespace {

// A post office of the service programs, addressed by its own session.
class PostOfficeSessionRecipientTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        Create(0, true);
        Policy(-1);
        creator_.reset();
        session_ = std::make_unique<CPostOfficeSession>(path_, "Tester", 0, 0);
        ASSERT_EQ(session_->Login("Eastside", "secret"), 0);
        CDirectoryList list(session_.get());
        ASSERT_EQ(MeDirCreate(&list, "Reed, Alma", 'L', "", "", "pw"), 0);
        CSharedListContainerList lists(session_.get());
        ASSERT_EQ(lists.Create("Team"), 0);
        CMemberList members(&lists);
        ASSERT_NE(list.Match(kDirAttrName, "Reed, Alma", kMatchExactName), 0);
        ASSERT_EQ(members.Add(&list, 0, nullptr), 0);
    }
    void TearDown() override {
        if (session_) session_->Logout();
        session_.reset();
        PostOfficeTest::TearDown();
    }
    std::unique_ptr<CSession> session_;
};

TEST_F(PostOfficeSessionRecipientTest, AGatewayAddressesThroughItsOwnEntry) {
    using Strings = std::vector<std::string>;
    // Without an entry named like the post office: nothing is written.
    {
        CMessageList m(session_.get());
        CRecipientList r(&m, kSelComposingRecipients);
        CSharedListContainerList lists(session_.get());
        lists.SetPosition(lists.FindName(kMatchPosition, "Team"));
        const Strings before = testsupport::RecipientTest::Fields(m, true);
        EXPECT_EQ(r.Add(&lists, kRcptToList, nullptr), kNotFound);
        EXPECT_EQ(testsupport::RecipientTest::Fields(m, true), before);
    }
    // The gateway of the post office Westside.
    {
        CDirectoryList list(session_.get());
        ASSERT_EQ(MeDirCreate(&list, "Northside", 'P', "", "", ""), 0);
        ASSERT_EQ(MeDirCreate(&list, "Westside", 'P', "", "", ""), 0);
    }
    auto gateway = std::make_unique<CPostOfficeSession>(path_, "Tester", 0, 0);
    ASSERT_EQ(gateway->Login("Westside", "secret"), 0);
    std::int32_t westside = 0, northside = 0;
    {
        CDirectoryList list(gateway.get());
        ASSERT_NE(list.Match(kDirAttrName, "Westside", kMatchExactName), 0);
        (void)list.GetAttribute(kDirAttrNumber, &westside);
        ASSERT_NE(list.Match(kDirAttrName, "Northside", kMatchExactName), 0);
        (void)list.GetAttribute(kDirAttrNumber, &northside);
    }
    {
        // The shared list as a foreign address routed through Westside.
        CMessageList m(gateway.get());
        CRecipientList r(&m, kSelComposingRecipients);
        CSharedListContainerList lists(gateway.get());
        lists.SetPosition(lists.FindName(kMatchPosition, "Team"));
        ASSERT_EQ(r.Add(&lists, kRcptToList, nullptr), 0);
        EXPECT_EQ(testsupport::RecipientTest::Fields(m), (Strings{"3:Team", "15:Westside"}));
        // A local user copied: written directly, routed through Westside.
        CMessageList source(gateway.get());
        ASSERT_EQ(source.HeldRecord()->WriteField(kRcptTo, "Alma Reed"), 1);
        CRecipientList from(&source, kSelComposingRecipients);
        ASSERT_EQ(r.Add(&from, 0, nullptr), 0);
        EXPECT_EQ(testsupport::RecipientTest::Fields(m),
                  (Strings{"3:Team", "15:Westside", "3:Alma Reed", "15:Westside"}));
        EXPECT_EQ(r.Add(&from, 0, nullptr), kNameTaken);
        EXPECT_EQ(testsupport::RecipientTest::Deliveries(m),
                  (Strings{"0x8000 user " + std::to_string(westside) + " uses 2"}));
    }
    {
        // A message whose one addressee is the gateway itself goes to its
        // own user file, whatever post office it was routed through.
        CMessageList m(gateway.get());
        CRecipientList r(&m, kSelComposingRecipients);
        CDirectoryList self(gateway.get());
        ASSERT_NE(self.Match(kDirAttrName, "Northside", kMatchExactName), 0);
        const CRefString text("Westside");
        ASSERT_EQ(r.Add(&self, kRcptTo, &text), 0);
        EXPECT_EQ(testsupport::RecipientTest::Deliveries(m),
                  (Strings{"0x8000 user " + std::to_string(northside) + " uses 1"}));
        EXPECT_EQ(m.Send(), 0);
        EXPECT_EQ(testsupport::RecipientTest::Deliveries(m),
                  (Strings{"0x8000 user " + std::to_string(westside) + " uses 1"}));
    }
    gateway->Logout();
}

}  // namespace
}  // namespace orvo::postoffice
