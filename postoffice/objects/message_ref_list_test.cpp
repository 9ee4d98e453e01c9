// Message reference lists on real stored records: messages stored in the
// post office's "mlandata", entries filed into a user's Inbox (and into a
// post-office-wide container's index) by hand, as delivery will file them;
// the use counts read back from the stored heads.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/message_ref_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using testsupport::MessageSource;

struct Stored {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
};

class MessageRefListTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        Seed("Reed", "Alma");  // the owner
        Seed("Ives", "Nora");
        Policy(-1);
        session_ = NewSession();
        (void)session_->Login("Nora Ives", "");
        ASSERT_EQ(session_->LoginType(), kLoginUser);
        // Messages are written through a handle of the test's own; the
        // session reads them as any other client would.
        writeStore_ = std::make_unique<CMessageStoreFile>(&writer_, File(kMessageStoreName).c_str(),
                                                          &session_->DirectoryDb()->FileKeyRecord());
        ASSERT_TRUE(writeStore_->Open(kModeReadWrite | kShareDenyNone));
        writer_.db = session_->DirectoryDatabase();
        writer_.store = writeStore_.get();
    }
    void TearDown() override {
        if (writeStore_) writeStore_->Close();
        writeStore_.reset();
        session_.reset();
        PostOfficeTest::TearDown();
    }

    // A stored message with a use count of 1.
    Stored StoreMessage() {
        std::unique_ptr<CMessageRecordParser> r(testsupport::BuildRecord(&writer_, {}));
        Stored s;
        s.number = testsupport::StoreRecord(&writer_, *r);
        s.stamp = session_->DirectoryDatabase()->ReadLink(kHdrLastStamp);
        session_->MessageStore()->Flush();
        return s;
    }
    // An entry for the message at the head of the user's Inbox.
    MessageRef FileIntoInbox(const Stored& m, std::uint16_t flags = 0) {
        CDbFile* user = session_->UserDb();
        user->BeginUpdate();
        const std::uint32_t inbox = user->ReadLink(kHdrFirstFolder);
        const std::uint32_t root = inbox + kContainerMessageRoot;
        const std::uint32_t entry = user->AllocRecord(0, kMessageEntrySize);
        const std::uint32_t first = user->ReadLink(root);
        user->WriteLink(entry + kMsgEntryNext, first);
        user->WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(m.number));
        user->WriteWord(entry + kMsgEntryFlags, flags);
        user->WriteLink(entry + kMsgEntryStamp, m.stamp);
        user->WriteLink(entry + kMsgEntryPrev, root);
        if (first) user->WriteLink(first + kMsgEntryPrev, entry);
        user->WriteLink(root, entry);
        user->WriteWord(inbox + kContainerMessageCount,
                        static_cast<std::uint16_t>(user->ReadWord(inbox + kContainerMessageCount) + 1));
        user->EndUpdate();
        return MessageRef{static_cast<std::int32_t>(entry), static_cast<std::int32_t>(inbox), kKindMessages};
    }
    void SetEntryWord(const MessageRef& ref, std::uint32_t field, std::uint16_t v) {
        CDbFile* user = session_->UserDb();
        user->BeginUpdate();
        user->WriteWord(static_cast<std::uint32_t>(ref.message) + field, v);
        user->EndUpdate();
    }
    // A post-office-wide container in the directory database holding the
    // messages at ordinals 1, 2, ... (a number of 0 leaves a gap), and
    // `highest` ordinals handed out.
    std::int32_t SharedContainer(const std::vector<Stored>& messages, std::uint16_t highest) {
        CDbFile* db = session_->DirectoryDatabase();
        constexpr std::uint32_t kSharedRoot = 30;
        db->BeginUpdate();
        const std::uint32_t c = db->AllocRecord(0, 38);
        db->WriteLink(c + 0, db->ReadLink(kSharedRoot));
        db->WriteLink(c + 30, kSharedRoot);
        db->WriteLink(kSharedRoot, c);
        std::uint16_t live = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::uint32_t at =
                db->IndexEntry2(c + kContainerMessageRoot, kSharedIndexEntrySize, static_cast<std::int32_t>(i + 1));
            db->WriteLink(at, static_cast<std::uint32_t>(messages[i].number));
            db->WriteLink(at + 4, messages[i].stamp);
            if (messages[i].number) ++live;
        }
        db->WriteWord(c + kContainerMessageCount, live);
        db->WriteWord(c + kContainerHighestOrdinal, highest);
        db->EndUpdate();
        return static_cast<std::int32_t>(c);
    }
    std::int16_t Uses(const Stored& m) {
        session_->MessageStore()->Flush();
        CMessageRecord r(session_.get(), m.number, m.stamp, -1);
        return r.RefCount();
    }
    std::int16_t AddRef(CMessageRefList& list, const MessageRef& ref) {
        MessageSource source(session_.get());
        source.On(ref);
        return list.Add(&source, 0, nullptr);
    }
    std::vector<std::uint8_t> StoreBytes() { return testing::ReadAll(File(kMessageStoreName)); }
    CheckVerdict Verdict() {
        const auto checks = CheckPostOfficeFolder(path_);
        for (const FileCheck& c : checks)
            if (c.report.verdict != CheckVerdict::Consistent)
                ADD_FAILURE() << c.name << "\n" << FormatCheckReport(c.report);
        return WorstVerdict(checks);
    }

    std::unique_ptr<CSession> session_;
    testsupport::FakeStoreSession writer_;
    std::unique_ptr<CMessageStoreFile> writeStore_;
};

TEST_F(MessageRefListTest, OneMessageAddedTwiceRaisesItsUseOnce) {
    const Stored m = StoreMessage();
    const MessageRef ref = FileIntoInbox(m);
    ASSERT_EQ(Uses(m), 1);
    CMessageRefList list(session_.get());
    EXPECT_EQ(list.Kind(), kKindMessages);
    EXPECT_EQ(AddRef(list, ref), 0);
    EXPECT_EQ(Uses(m), 2);
    EXPECT_EQ(list.CurrentRef(), ref);
    EXPECT_EQ(list.Uses(), 1);
    EXPECT_EQ(AddRef(list, ref), 0);
    EXPECT_EQ(Uses(m), 2);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Uses(), 2);
    std::int32_t value = 0;
    list.GetAttribute(1, &value);
    EXPECT_EQ(value, ref.message);
    EXPECT_EQ(list.Match(kAttrRecord, &ref, 0), ref.message);
    MessageRef other = ref;
    other.container += 2;
    EXPECT_EQ(list.Match(kAttrRecord, &other, 0), 0);
    EXPECT_EQ(list.Current(), 0);

    // One Destroy lowers the use once and takes the node, whatever its count.
    list.First();
    EXPECT_EQ(list.Destroy(), 0);
    EXPECT_EQ(Uses(m), 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Destroy(), -1);
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

TEST_F(MessageRefListTest, ReleasingFourEntriesLowersFourUses) {
    std::vector<Stored> messages;
    std::vector<MessageRef> refs;
    for (int i = 0; i < 4; ++i) {
        messages.push_back(StoreMessage());
        refs.push_back(FileIntoInbox(messages.back()));
    }
    {
        CMessageRefList list(session_.get());
        for (const MessageRef& r : refs) ASSERT_EQ(AddRef(list, r), 0);
        for (const Stored& m : messages) EXPECT_EQ(Uses(m), 2);
        EXPECT_EQ(list.Clear(), 0);
        EXPECT_EQ(list.Count(), 0);
        for (const Stored& m : messages) EXPECT_EQ(Uses(m), 1);
        EXPECT_EQ(AddRef(list, refs[0]), 0);
        EXPECT_EQ(list.Current(), 5);  // Clear kept the keys going
    }
    // Deleting the list released its last entry.
    EXPECT_EQ(Uses(messages[0]), 1);

    // A record owns its list: made on first use, released when it goes.
    auto* record = new CMessageRecord(session_.get(), messages[0].number, messages[0].stamp, -1);
    CMessageRefList* list = ReferenceListOf(*record);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ReferenceListOf(*record), list);
    EXPECT_EQ(record->RefListSlot(), list);
    for (const MessageRef& r : refs) ASSERT_EQ(AddRef(*list, r), 0);
    for (const Stored& m : messages) EXPECT_EQ(Uses(m), 2);
    record->Release();
    for (const Stored& m : messages) EXPECT_EQ(Uses(m), 1);
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

TEST_F(MessageRefListTest, AReferenceThatDoesNotCheckOutChangesNothing) {
    const Stored m = StoreMessage();
    const MessageRef good = FileIntoInbox(m);
    const MessageRef removed = FileIntoInbox(m, kMsgEntryRemoved);
    const MessageRef wrongStamp = FileIntoInbox(Stored{m.number, m.stamp + 1000});
    const MessageRef numberZero = FileIntoInbox(Stored{0, m.stamp});
    const MessageRef stampZero = FileIntoInbox(Stored{m.number, 0});
    const std::uint32_t size = session_->UserDb()->Size();
    struct Case {
        const char* what;
        MessageRef ref;
    };
    const Case cases[] = {
        {"a removed entry", removed},
        {"an entry stamped for another message", wrongStamp},
        {"an entry numbered 0", numberZero},
        {"an entry stamped 0", stampZero},
        {"an odd position", {good.message + 1, good.container, kKindMessages}},
        {"a position outside the file", {static_cast<std::int32_t>(size) + 512, good.container, kKindMessages}},
        {"the key block", {600, good.container, kKindMessages}},
        {"the header", {40, good.container, kKindMessages}},
        {"a negative position", {-good.message, good.container, kKindMessages}},
        {"another kind", {good.message, good.container, kKindContainers}},
        {"kind 8 (a content reference)", {good.message, good.container, 8}},
    };
    const auto before = StoreBytes();
    CMessageRefList list(session_.get());
    for (const Case& c : cases) {
        EXPECT_EQ(AddRef(list, c.ref), -1) << c.what;
        EXPECT_EQ(list.Count(), 0) << c.what;
    }
    // Sources that are no message list on a message.
    testsupport::PositionSource notAMessage(session_.get());
    notAMessage.SetPosition(good.message);
    EXPECT_EQ(list.Add(&notAMessage, 0, nullptr), -1);
    EXPECT_EQ(list.Add(nullptr, good.message, nullptr), -1);
    MessageSource unpositioned(session_.get());
    EXPECT_EQ(list.Add(&unpositioned, 0, nullptr), -1);
    EXPECT_EQ(StoreBytes(), before);
    EXPECT_EQ(Uses(m), 1);

    // A reference whose entry is removed after it was added: its Destroy is
    // refused and the node stays; once the entry is back it goes.
    ASSERT_EQ(AddRef(list, good), 0);
    ASSERT_EQ(Uses(m), 2);
    SetEntryWord(good, kMsgEntryFlags, kMsgEntryRemoved);
    const auto held = StoreBytes();
    EXPECT_EQ(AddRef(list, good), -1);  // held, but the message no longer checks out
    EXPECT_EQ(list.Destroy(), -1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(StoreBytes(), held);
    SetEntryWord(good, kMsgEntryFlags, 0);
    EXPECT_EQ(list.Destroy(), 0);
    EXPECT_EQ(Uses(m), 1);
}

TEST_F(MessageRefListTest, ReleasingGoesOnPastAFailureAndReportsIt) {
    std::vector<Stored> messages;
    std::vector<MessageRef> refs;
    for (int i = 0; i < 3; ++i) {
        messages.push_back(StoreMessage());
        refs.push_back(FileIntoInbox(messages.back()));
    }
    CMessageRefList list(session_.get());
    for (const MessageRef& r : refs) ASSERT_EQ(AddRef(list, r), 0);
    SetEntryWord(refs[1], kMsgEntryFlags, kMsgEntryRemoved);
    EXPECT_EQ(list.Clear(), -1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Uses(messages[0]), 1);
    EXPECT_EQ(Uses(messages[1]), 2);  // its entry went: nothing could be given back
    EXPECT_EQ(Uses(messages[2]), 1);
}

TEST_F(MessageRefListTest, TheLastUseGoneFreesTheStoredMessage) {
    const Stored m = StoreMessage();
    const MessageRef ref = FileIntoInbox(m);
    CMessageRefList list(session_.get());
    ASSERT_EQ(AddRef(list, ref), 0);
    // The entry's own use is given back (as removing the entry would).
    CMessageRecord entryUse(session_.get(), m.number, m.stamp, -1);
    ASSERT_EQ(entryUse.AdjustRefCount(-1), 0);
    EXPECT_EQ(Uses(m), 1);
    EXPECT_EQ(list.Destroy(), 0);  // the last use: the store frees the message
    CMessageRecord gone(session_.get(), m.number, m.stamp, -1);
    EXPECT_EQ(gone.Seek(-1), 0);
    EXPECT_EQ(list.Count(), 0);
    // The entry still names the number: a second release finds no message.
    ASSERT_EQ(AddRef(list, ref), -1);
    // The use was given back without removing the entry: to the checker an
    // entry naming a number no longer in use is damage.
    const auto checks = CheckPostOfficeFolder(path_);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Damaged);
    std::string all;
    for (const FileCheck& c : checks) all += FormatCheckReport(c.report);
    EXPECT_NE(
        all.find("folders \"Inbox\": an entry names message " + std::to_string(m.number) + ", which is not in use"),
        std::string::npos)
        << all;
}

TEST_F(MessageRefListTest, MessagesOfAPostOfficeWideContainerByOrdinal) {
    const Stored a = StoreMessage(), b = StoreMessage();
    const std::int32_t container = SharedContainer({a, Stored{}, b}, 40);
    CMessageRefList list(session_.get());
    const MessageRef first{1, container, kKindContainerMessages};
    const MessageRef third{3, container, kKindContainerMessages};
    EXPECT_EQ(AddRef(list, first), 0);
    EXPECT_EQ(AddRef(list, third), 0);
    EXPECT_EQ(Uses(a), 2);
    EXPECT_EQ(Uses(b), 2);
    // The same entry seen from a user's Inbox is another reference.
    const MessageRef inInbox = FileIntoInbox(a);
    EXPECT_EQ(AddRef(list, inInbox), 0);
    EXPECT_EQ(Uses(a), 3);
    EXPECT_EQ(list.Count(), 3);

    const auto before = StoreBytes();
    const std::int32_t size = static_cast<std::int32_t>(session_->DirectoryDatabase()->Size());
    for (const MessageRef& bad :
         {MessageRef{2, container, kKindContainerMessages},   // a gap
          MessageRef{0, container, kKindContainerMessages},   // no ordinal
          MessageRef{4, container, kKindContainerMessages},   // never filled
          MessageRef{17, container, kKindContainerMessages},  // a block not there
          MessageRef{41, container, kKindContainerMessages},  // above the highest
          MessageRef{1, container + 1, kKindContainerMessages}, MessageRef{1, size + 512, kKindContainerMessages},
          MessageRef{1, 600, kKindContainerMessages}})
        EXPECT_EQ(AddRef(list, bad), -1) << bad.message << " " << bad.container;
    EXPECT_EQ(StoreBytes(), before);
    EXPECT_EQ(list.Clear(), 0);
    EXPECT_EQ(Uses(a), 1);
    EXPECT_EQ(Uses(b), 1);
}

}  // namespace
}  // namespace orvo::postoffice
