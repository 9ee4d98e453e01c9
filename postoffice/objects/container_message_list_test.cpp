// The messages of a post-office-wide container: the walk by ordinal over
// removed posts and missing index blocks, the read state by the mark
// taken at opening and the ordinals marked through the list, marking read
// (the stored mark only rises), removal by the poster or an administrator
// only, and replies to a post.
#include "postoffice/objects/container_message_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_test_support.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using Strings = std::vector<std::string>;

class ContainerMessageListTest : public testsupport::RecipientTest {
protected:
    void SetUp() override {
        RecipientTest::SetUp();
        CSharedContainerList shared(admin_.get());
        ASSERT_EQ(shared.Create("Notices"), 0);
        board_ = static_cast<std::uint32_t>(shared.FindName(kMatchPosition, "Notices"));
        ASSERT_NE(board_, 0u);
        // Sam logged in before the container was made.
        sender_->DirectoryDatabase()->InvalidateCache();
    }
    // `times` posts of `s` to Notices with that subject (and a sender set
    // first when given, routed through `route` when given).
    void Post(CSession* s, const char* subject, int times = 1, const char* sender = nullptr,
              const char* route = nullptr) {
        CMessageList m(s);
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
        if (sender) {
            ASSERT_EQ(m.SetAttribute(kFieldIdSender, sender), 0);
        }
        if (route) {
            ASSERT_EQ(m.SetAttribute(kFieldIdRoute, route), 0);
        }
        {
            CRecipientList r(&m, kSelComposingRecipients);
            ASSERT_EQ(AddContainer<CSharedContainerList>(r, "Notices"), 0);
        }
        for (int i = 0; i < times; ++i) ASSERT_EQ(m.Send(), 0);
    }
    // The list of `s` on Notices.
    struct Board {
        explicit Board(CSession* s)
            : shared(s), messages((shared.SetPosition(shared.FindName(kMatchPosition, "Notices")), &shared)) {}
        CSharedContainerList shared;
        CContainerMessageList messages;
    };
    static std::vector<std::int32_t> Forward(CContainerMessageList& m) {
        std::vector<std::int32_t> out;
        for (std::int32_t at = m.First(); at != 0; at = m.Next()) out.push_back(at);
        return out;
    }
    static std::vector<std::int32_t> Backward(CContainerMessageList& m) {
        std::vector<std::int32_t> out;
        for (std::int32_t at = m.Last(); at != 0; at = m.Prev()) out.push_back(at);
        return out;
    }
    static std::uint16_t ReadState(CContainerMessageList& m) {
        std::uint16_t v = 0xFFFF;
        return m.GetAttribute(kMsgAttrFlags, &v) ? v : 0xFFFF;
    }
    static std::int16_t MarkRead(CContainerMessageList& m, std::int32_t ordinal, std::uint16_t value = 1) {
        EXPECT_EQ(m.Match(kAttrPosition, &ordinal, kMatchPosition), ordinal);
        return m.SetAttribute(kMsgAttrFlags, &value);
    }
    // The stored mark of the user `name` (0 when none).
    std::int16_t StoredMark(const char* name) {
        CDbFile& db = *admin_->DirectoryDatabase();
        db.InvalidateCache();
        const std::uint32_t at =
            SharedIndexSlot(db, board_ + kCtrReadMarks, static_cast<std::uint32_t>(Number(name)), 2);
        return at ? static_cast<std::int16_t>(db.ReadWord(at)) : 0;
    }
    void SetStoredMark(const char* name, std::int16_t mark) {
        CDbFile& db = *admin_->DirectoryDatabase();
        db.BeginUpdate();
        db.WriteWord(db.IndexEntry2(board_ + kCtrReadMarks, 2, Number(name)), static_cast<std::uint16_t>(mark));
        db.EndUpdate();
    }
    // MayModify of each post in turn, as `who` sees them (null: the
    // administrator under the post office's name).
    std::vector<std::int16_t> MayModifyEach(const char* who) {
        std::unique_ptr<CSession> user;
        CSession* s = admin_.get();
        if (who) {
            user = Login(who);
            s = user.get();
        }
        std::vector<std::int16_t> may;
        {
            Board b(s);
            for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.Next())
                may.push_back(b.messages.MayModify());
        }
        if (user) user->Logout();
        return may;
    }
    void ExpectConsistent() {
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
        for (const FileCheck& c : checks)
            EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
    }

    std::uint32_t board_ = 0;
};

TEST_F(ContainerMessageListTest, TheWalkSkipsRemovedPostsAndKeepsTheHighestOrdinal) {
    Post(sender_.get(), "one", 5);
    Board sam(sender_.get());
    EXPECT_EQ(sam.messages.Kind(), kKindContainerMessages);
    EXPECT_EQ(sam.messages.Database(), sender_->DirectoryDatabase());
    EXPECT_EQ(sam.messages.Current(), 1);  // made on a kind-512 list: on its first post
    EXPECT_EQ(Attr(sam.messages, kFieldIdSubject), "one");
    EXPECT_EQ(Forward(sam.messages), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    for (std::int32_t ordinal : {2, 4, 1}) {
        ASSERT_EQ(sam.messages.Match(kAttrPosition, &ordinal, kMatchPosition), ordinal);
        const MessageEntry entry = sam.messages.EntryRef();
        ASSERT_NE(entry.number, 0);
        ASSERT_EQ(sam.messages.Destroy(), 0) << ordinal;
        // Once more from a stale position: nothing there any more.
        EXPECT_EQ(sam.messages.Match(kAttrPosition, &ordinal, kMatchPosition), 0);
    }
    EXPECT_EQ(Forward(sam.messages), (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(Backward(sam.messages), (std::vector<std::int32_t>{5, 3}));
    EXPECT_EQ(sam.messages.LiveCount(), 2);
    EXPECT_EQ(sam.messages.Count(), 2);
    EXPECT_EQ(sam.messages.Highest(), 5);
    // New posts take new ordinals: the removed ones are never given again.
    Post(sender_.get(), "two");
    EXPECT_EQ(Forward(sam.messages), (std::vector<std::int32_t>{3, 5, 6}));
    // Positions that are no live post.
    for (std::int32_t ordinal : {0, -1, 1, 7, 40000}) EXPECT_EQ(sam.messages.Match(kAttrPosition, &ordinal, 1), 0);
    // Nothing is filed through the list; no receipt flag to write.
    EXPECT_EQ(sam.messages.Add(&sam.messages, 0, nullptr), -1);
    std::uint16_t one = 1;
    EXPECT_EQ(sam.messages.SetAttribute(kMsgAttrReceiptFlag, &one), -1);
    ExpectConsistent();
}

TEST_F(ContainerMessageListTest, MissingIndexBlocksAreSkippedBothWays) {
    Post(sender_.get(), "post", 40);
    {
        // Drop the second block of entries (ordinals 17 to 32).
        CDbFile& db = *admin_->DirectoryDatabase();
        db.BeginUpdate();
        const std::uint32_t first = db.ReadLink(board_ + kCtrFirstMessage);
        db.WriteLink(first + 4 + 4, 0);
        db.EndUpdate();
    }
    Board sam(sender_.get());
    std::vector<std::int32_t> want;
    for (std::int32_t o = 1; o <= 40; ++o)
        if (o < 17 || o > 32) want.push_back(o);
    EXPECT_EQ(Forward(sam.messages), want);
    EXPECT_EQ(Backward(sam.messages), std::vector<std::int32_t>(want.rbegin(), want.rend()));
    // Without the first block the walk starts at 17; back it stops there.
    {
        CDbFile& db = *admin_->DirectoryDatabase();
        db.BeginUpdate();
        db.WriteLink(db.ReadLink(board_ + kCtrFirstMessage) + 4, 0);
        db.EndUpdate();
    }
    Board again(sender_.get());
    EXPECT_EQ(Forward(again.messages), (std::vector<std::int32_t>{33, 34, 35, 36, 37, 38, 39, 40}));
    EXPECT_EQ(Backward(again.messages), (std::vector<std::int32_t>{40, 39, 38, 37, 36, 35, 34, 33}));
    // Nothing found from behind the highest: the position stays there.
    for (std::int32_t o = 33; o <= 40; ++o) {
        ASSERT_EQ(again.messages.Match(kAttrPosition, &o, 1), o);
        ASSERT_EQ(again.messages.Destroy(), 0);
    }
    EXPECT_EQ(again.messages.Last(), 0);
    EXPECT_EQ(again.messages.Current(), 41);
}

TEST_F(ContainerMessageListTest, MarkingReadRaisesTheStoredMarkOnly) {
    Post(sender_.get(), "post", 8);
    struct Case {
        std::int16_t stored;
        std::int32_t marked;
        std::int16_t status;
        std::int16_t after;
    };
    const std::vector<Case> cases = {
        {3, 7, 0, 7},   // above: stored
        {5, 2, -1, 5},  // below: nothing written
        {5, 5, -1, 5},  // equal: nothing written
        {0, 1, 0, 1},   // no mark yet: made
    };
    for (const Case& c : cases) {
        SetStoredMark("Marsh, Tom", c.stored);
        auto tom = Login("Tom Marsh");
        {
            Board b(tom.get());
            EXPECT_EQ(b.messages.OpeningMark(), c.stored);
            EXPECT_EQ(MarkRead(b.messages, c.marked), c.status) << c.stored << " " << c.marked;
            EXPECT_EQ(StoredMark("Marsh, Tom"), c.after);
            // In this list: at or below the opening mark, or marked here.
            std::vector<std::uint16_t> states;
            for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.Next())
                states.push_back(ReadState(b.messages));
            for (std::int32_t o = 1; o <= 8; ++o)
                EXPECT_EQ(states[o - 1], o <= c.stored || o == c.marked ? 1 : 0) << c.stored << " " << o;
        }
        {
            // A later list: everything up to the stored mark.
            Board b(tom.get());
            std::int32_t o = 0;
            for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.Next())
                EXPECT_EQ(ReadState(b.messages), ++o <= c.after ? 1 : 0) << o;
        }
        tom->Logout();
    }
    // Unpositioned counts as read; writing marks read whatever the value.
    auto ivo = Login("Ivo Berg");
    {
        Board b(ivo.get());
        b.messages.Reset();
        EXPECT_EQ(ReadState(b.messages), 1);
        EXPECT_EQ(MarkRead(b.messages, 4, 0), 0);
        EXPECT_EQ(StoredMark("Berg, Ivo"), 4);
    }
    ivo->Logout();
    // The administrator has no entry: its marks live in the list only.
    {
        Board b(admin_.get());
        EXPECT_EQ(ReadState(b.messages), 0);
        EXPECT_EQ(MarkRead(b.messages, 3), -1);
        EXPECT_EQ(ReadState(b.messages), 1);
        std::int32_t two = 2;
        b.messages.Match(kAttrPosition, &two, 1);
        EXPECT_EQ(ReadState(b.messages), 0);
        Board later(admin_.get());
        later.messages.Match(kAttrPosition, &two, 1);
        EXPECT_EQ(ReadState(later.messages), 0);
    }
    ExpectConsistent();
}

TEST_F(ContainerMessageListTest, ADamagedUserNumberKeepsItsMarksInTheListOnly) {
    Post(sender_.get(), "post", 3);
    auto tom = Login("Tom Marsh");
    const std::uint32_t entry = tom->LoginEntry();
    ASSERT_NE(entry, 0u);
    // A number the directory's index does not give back to the entry would
    // place the mark one index block per 256 numbers out: nothing is written.
    for (const std::uint32_t number : {0x7FFFFF00u, static_cast<std::uint32_t>(Number("Berg, Ivo"))}) {
        CDbFile& db = *admin_->DirectoryDatabase();
        db.BeginUpdate();
        db.WriteLink(entry + kEntryNumber, number);
        db.EndUpdate();
        const auto sizeBefore = std::filesystem::file_size(path_ + "/clandata");
        tom->DirectoryDatabase()->InvalidateCache();
        Board b(tom.get());
        EXPECT_EQ(MarkRead(b.messages, 2), -1) << number;
        EXPECT_EQ(ReadState(b.messages), 1);
        EXPECT_EQ(std::filesystem::file_size(path_ + "/clandata"), sizeBefore) << number;
        EXPECT_EQ(StoredMark("Berg, Ivo"), 0);
    }
    tom->Logout();
}

TEST_F(ContainerMessageListTest, OnlyThePosterOrAnAdministratorMayRemoveAPost) {
    auto alma = Login("Alma Reed");
    auto ivo = Login("Berg, Ivo");
    Post(alma.get(), "Alma's");                                       // 1
    Post(ivo.get(), "Ivo's");                                         // 2
    Post(admin_.get(), "from Westside", 1, "Alma Reed", "Westside");  // 3: another post office's Alma
    Post(ivo.get(), "as Tom", 1, "Tom Marsh");                        // 4: a replaced sender
    Post(admin_.get(), "as Alma", 1, "Alma Reed");                    // 5: set by an administrator
    struct Case {
        const char* who;  // null: the administrator under the post office's name
        std::vector<std::int16_t> may;
    };
    // Sam Cole is the post office's owner: an administrator.
    const std::vector<Case> cases = {
        {nullptr, {1, 1, 1, 1, 1}},    {"Sam Cole", {1, 1, 1, 1, 1}},  {"Alma Reed", {1, 0, 0, 0, 1}},
        {"Ivo Berg", {0, 1, 0, 1, 0}}, {"Tom Marsh", {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MayModifyEach(c.who), c.may) << (c.who ? c.who : "admin");
    // Refused: -13 and nothing changes; allowed: removed.
    {
        Board b(alma.get());
        std::int32_t two = 2;
        ASSERT_EQ(b.messages.Match(kAttrPosition, &two, 1), 2);
        EXPECT_EQ(b.messages.Destroy(), kNotPermitted);
        EXPECT_EQ(b.messages.LiveCount(), 5);
        std::int32_t one = 1;
        ASSERT_EQ(b.messages.Match(kAttrPosition, &one, 1), 1);
        EXPECT_EQ(b.messages.Destroy(), 0);
        EXPECT_EQ(b.messages.LiveCount(), 4);
        EXPECT_EQ(b.messages.Highest(), 5);
        EXPECT_EQ(b.messages.Current(), 2);
        b.messages.Reset();
        EXPECT_EQ(b.messages.Destroy(), kUnpositioned);
    }
    ivo->Logout();
    alma->Logout();
    ExpectConsistent();
}

// Copies and moves of posts into the user's own Inbox: a copy raises the
// stored count and leaves the post; a move files it and removes the post,
// which only its poster or an administrator may (-13 with nothing done
// otherwise). The post office checks out after every step, the directory's
// header included.
TEST_F(ContainerMessageListTest, CopiesAndMovesOutOfTheContainerFollowTheRemovalRight) {
    auto alma = Login("Alma Reed");
    Post(alma.get(), "board", 6);
    struct Case {
        const char* who;
        std::int32_t mode;
        std::int16_t status;
        int countChange;  // of the post's stored count
        bool postStays;
    };
    // Sam Cole owns the post office: an administrator.
    const Case cases[] = {
        {"Alma Reed", kMsgAddCopy, 0, 1, true}, {"Alma Reed", kMsgAddMove, 0, 0, false},
        {"Ivo Berg", kMsgAddCopy, 0, 1, true},  {"Ivo Berg", kMsgAddMove, kNotPermitted, 0, true},
        {"Sam Cole", kMsgAddCopy, 0, 1, true},  {"Sam Cole", kMsgAddMove, 0, 0, false},
    };
    std::int32_t ordinal = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + (c.mode == kMsgAddMove ? " moves" : " copies"));
        ++ordinal;
        auto s = Login(c.who);
        Board b(s.get());
        ASSERT_EQ(b.messages.Match(kAttrPosition, &ordinal, kMatchPosition), ordinal);
        const MessageEntry post = b.messages.EntryRef();
        ASSERT_NE(post.number, 0);
        auto count = [&] {
            CMessageRecord r(s.get(), post.number, post.stamp, -1);
            return r.Seek(-1) != 0 ? r.RefCount() : -1;
        };
        const std::int16_t countBefore = count();
        const std::int16_t liveBefore = b.messages.LiveCount();
        CFolderList folders(s.get());
        ASSERT_NE(folders.First(), 0);
        CMessageList inbox(&folders);
        const std::int32_t filedBefore = inbox.Count();
        EXPECT_EQ(inbox.Add(&b.messages, c.mode, nullptr), c.status);
        EXPECT_EQ(count(), countBefore + c.countChange);
        EXPECT_EQ(b.messages.LiveCount(), liveBefore - (c.postStays ? 0 : 1));
        EXPECT_EQ(b.messages.Highest(), 6);
        const bool filed = c.status == 0;
        EXPECT_EQ(inbox.Count(), filedBefore + (filed ? 1 : 0));
        if (filed) {
            EXPECT_EQ(inbox.EntryRef().number, post.number);
            EXPECT_EQ(Attr(inbox, kFieldIdSubject), "board");
        }
        ExpectConsistent();
        s->Logout();
    }
    // Whoever filed a post reads it, and after the poster takes every post
    // down the copies stay whole.
    {
        Board b(alma.get());
        for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.First()) ASSERT_EQ(b.messages.Destroy(), 0);
        EXPECT_EQ(b.messages.LiveCount(), 0);
    }
    for (const char* who : {"Alma Reed", "Ivo Berg", "Sam Cole"}) {
        auto s = Login(who);
        CFolderList folders(s.get());
        ASSERT_NE(folders.First(), 0);
        CMessageList inbox(&folders);
        for (std::int32_t at = inbox.First(); at != 0; at = inbox.Next())
            EXPECT_EQ(Attr(inbox, kFieldIdSubject), "board");
        s->Logout();
    }
    alma->Logout();
    ExpectConsistent();
}

// A user who sets a route before naming another sender still posts as
// the user: the addressee reads the real poster, and the post's removal
// right stays the real poster's (and an administrator's).
TEST_F(ContainerMessageListTest, ARouteSetBeforeTheSenderForgesNoPoster) {
    auto ivo = Login("Ivo Berg");
    {
        CMessageList m(ivo.get());
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, "forged?"), 0);
        ASSERT_EQ(m.SetAttribute(kFieldIdRoute, "Eastside"), 0);
        ASSERT_EQ(m.SetAttribute(kFieldIdSender, "Alma Reed"), 0);
        std::uint16_t at = 0;
        EXPECT_NE(m.HeldRecord()->ReadField(kFieldIdOriginator, &at), 0);
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddContainer<CSharedContainerList>(r, "Notices"), 0);
        ASSERT_EQ(AddUser(r, "Marsh, Tom"), 0);
        ASSERT_EQ(m.Send(), 0);
    }
    auto tom = Login("Tom Marsh");
    {
        CFolderList folders(tom.get());
        ASSERT_NE(folders.First(), 0);
        CMessageList inbox(&folders);
        ASSERT_NE(inbox.Last(), 0);
        EXPECT_EQ(Attr(inbox, kFieldIdSubject), "forged?");
        EXPECT_EQ(Attr(inbox, kFieldIdSender), "Ivo Berg");
        EXPECT_EQ(Attr(inbox, kDirAttrName), "Ivo Berg");
    }
    tom->Logout();
    EXPECT_EQ(MayModifyEach("Alma Reed"), std::vector<std::int16_t>{0});
    EXPECT_EQ(MayModifyEach("Ivo Berg"), std::vector<std::int16_t>{1});
    EXPECT_EQ(MayModifyEach(nullptr), std::vector<std::int16_t>{1});
    {
        auto alma = Login("Alma Reed");
        Board b(alma.get());
        ASSERT_EQ(b.messages.Last(), 1);
        EXPECT_EQ(b.messages.Destroy(), kNotPermitted);
        EXPECT_EQ(b.messages.LiveCount(), 1);
        alma->Logout();
    }
    {
        Board b(ivo.get());
        ASSERT_EQ(b.messages.Last(), 1);
        EXPECT_EQ(b.messages.Destroy(), 0);
        EXPECT_EQ(b.messages.LiveCount(), 0);
    }
    ivo->Logout();
    ExpectConsistent();
}

TEST_F(ContainerMessageListTest, APostIsAnsweredAsAnyMessage) {
    Post(sender_.get(), "Re: Picnic");
    auto alma = Login("Alma Reed");
    {
        Board b(alma.get());
        CReplyMessage reply(&b.messages);
        EXPECT_EQ(Attr(reply, kFieldIdSubject), "Re[2]: Picnic");
        EXPECT_EQ(Fields(reply), (Strings{"3:Sam Cole"}));
        EXPECT_EQ(RefOfRecord(*reply.HeldRecord()).container, static_cast<std::int32_t>(board_));
        ASSERT_EQ(reply.Send(), 0);
    }
    alma->Logout();
    CFolderList folders(sender_.get());
    CMessageList inbox(&folders);
    ASSERT_NE(inbox.Last(), 0);
    EXPECT_EQ(Attr(inbox, kFieldIdSubject), "Re[2]: Picnic");
    ExpectConsistent();
}

TEST_F(ContainerMessageListTest, TheCheckerHoldsLiveCountsOrdinalsAndMarks) {
    Post(sender_.get(), "post", 3);
    CDbFile& db = *admin_->DirectoryDatabase();
    db.InvalidateCache();
    const std::uint32_t slot4 = db.IndexEntry2(board_ + kCtrFirstMessage, 8, 4);
    const std::uint32_t slot1 = SharedIndexSlot(db, board_ + kCtrFirstMessage, 1);
    const std::uint32_t number1 = db.ReadLink(slot1);
    struct Case {
        const char* what;
        std::function<void(CDbFile&)> damage, undo;
        std::string finding;
        CheckVerdict verdict;
    };
    const std::string tom = std::to_string(Number("Marsh, Tom"));
    const std::vector<Case> cases = {
        {"count", [&](CDbFile& d) { d.WriteWord(board_ + kCtrMessages, 5); },
         [&](CDbFile& d) { d.WriteWord(board_ + kCtrMessages, 3); }, "live count 5, entries 3", CheckVerdict::Damaged},
        {"removed without the count", [&](CDbFile& d) { d.WriteLink(slot1, 0); },
         [&](CDbFile& d) { d.WriteLink(slot1, number1); }, "live count 3, entries 2", CheckVerdict::Damaged},
        {"above the highest", [&](CDbFile& d) { d.WriteLink(slot4, number1); },
         [&](CDbFile& d) { d.WriteLink(slot4, 0); }, "ordinal 4 above the highest 3 holds a message",
         CheckVerdict::Damaged},
        {"mark", [&](CDbFile& d) { d.WriteWord(d.IndexEntry2(board_ + kCtrReadMarks, 2, Number("Marsh, Tom")), 9); },
         [&](CDbFile& d) { d.WriteWord(d.IndexEntry2(board_ + kCtrReadMarks, 2, Number("Marsh, Tom")), 0); },
         "user " + tom + " has read up to 9, above the highest ordinal 3", CheckVerdict::Consistent},
    };
    auto change = [&](const std::function<void(CDbFile&)>& f) {
        db.BeginUpdate();
        f(db);
        db.EndUpdate();
    };
    auto findings = [&](CheckVerdict* worst) {
        std::string all;
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
        for (const FileCheck& c : checks) {
            for (const std::string& e : c.report.errors) all += "error: " + e + "\n";
            for (const std::string& n : c.report.notes) all += "note: " + n + "\n";
        }
        *worst = WorstVerdict(checks);
        return all;
    };
    CheckVerdict worst{};
    for (const Case& c : cases) {
        change(c.damage);
        const std::string all = findings(&worst);
        EXPECT_NE(all.find(c.finding), std::string::npos) << c.what << "\n" << all;
        EXPECT_EQ(worst, c.verdict) << c.what << "\n" << all;
        change(c.undo);
        EXPECT_EQ(findings(&worst), "") << c.what;
    }
}

}  // namespace
}  // namespace orvo::postoffice
