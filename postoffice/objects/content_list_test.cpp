// Content lists on a real post office: items, parts and their spool files,
// the content operations, enclosures and address runs, on messages being
// composed and on messages the test stores as the storing pass will.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "postoffice/objects/content_test_support.h"
#include "postoffice/storage/child_process_test_support.h"

namespace orvo::postoffice {
namespace {

using testsupport::StoredMessage;
using testsupport::TaskLog;
using ByteVec = std::vector<std::uint8_t>;

class ContentListTest : public testsupport::ContentTest {
protected:
    std::string ItemName(CItemList& items) {
        char buf[kAttributeBufferSize] = {};
        return items.GetAttribute(kContentAttrText, buf) ? buf : "(null)";
    }
    std::int16_t ItemNumberOf(CObjectList& message, std::int32_t part) {
        CItemStore all(&message);
        all.SetPosition(part);
        const std::uint8_t* e = all.CurrentEntry();
        return e ? static_cast<std::int16_t>(bytes::GetLE16(std::span<const std::uint8_t>(e, 18), kPartItemNumber))
                 : std::int16_t{-99};
    }
    // A message with one file item holding `content`, stored and filed into
    // the Inbox (the entry its stored use belongs to).
    StoredMessage StoreInInbox(const ByteVec& content) {
        CComposeRecord m(session_.get());
        AddFileItem(m, "file.bin", content);
        const StoredMessage s = StoreComposed(m);
        FileIntoInbox(s);
        return s;
    }
};

TEST_F(ContentListTest, AnEmptyMessageHasNoItemsAndAnswersNothing) {
    CComposeRecord m(session_.get());
    CItemList items(&m);
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.First(), 0);
    items.SetLastErrorWord(1234);
    for (std::uint32_t id :
         std::initializer_list<std::uint32_t>{kContentAttrText, kContentAttrLength, kContentAttrSelector, kItemAttrType,
                                              kItemAttrSize, kAttrPosition, 0x10000020u}) {
        char buf[kAttributeBufferSize];
        EXPECT_EQ(items.GetAttribute(id, buf), nullptr) << std::hex << id;
    }
    EXPECT_EQ(items.LastErrorWord(), 1234u);
    EXPECT_EQ(items.Capacity(), 20);
}

TEST_F(ContentListTest, ItemsAreNamedCutToSixtyAndStopAtTwenty) {
    CComposeRecord m(session_.get());
    CItemList items(&m);
    const std::string seventy(70, 'n');
    CRefString longName(seventy.c_str());
    ASSERT_EQ(items.Add(nullptr, 0, &longName), 0);
    EXPECT_EQ(ItemName(items), std::string(60, 'n'));
    for (int i = 2; i <= 20; ++i) {
        const std::string n = "item" + std::to_string(i);
        CRefString name(n.c_str());
        ASSERT_EQ(items.Add(nullptr, 0, &name), 0) << i;
        EXPECT_EQ(items.Current(), i);
    }
    CRefString extra("one too many");
    EXPECT_EQ(items.Add(nullptr, 0, &extra), -2);
    EXPECT_EQ(items.Count(), 20);
    EXPECT_EQ(m.HeldRecord()->ItemCount(), 20);
    // Names are kept in order and renamed in place.
    items.SetPosition(7);
    EXPECT_EQ(ItemName(items), "item7");
    EXPECT_EQ(items.SetAttribute(kSelItemName, "renamed"), 0);
    EXPECT_EQ(ItemName(items), "renamed");
    items.SetPosition(8);
    EXPECT_EQ(ItemName(items), "item8");
}

TEST_F(ContentListTest, PartsGetSpoolFilesOfOneStemInOrderWithMode0600) {
    CComposeRecord m(session_.get());
    const ByteVec a = testing::PatternBytes(700, 1), b = testing::PatternBytes(1300, 2);
    AddFileItem(m, "a.txt", a);
    AddFileItem(m, "b.txt", b);
    const std::vector<std::string> files = SpoolFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].substr(0, 8), files[1].substr(0, 8));
    EXPECT_EQ(files[0].substr(8), ".S01");
    EXPECT_EQ(files[1].substr(8), ".S02");
    for (const std::string& f : files) {
        struct stat st {};
        ASSERT_EQ(::stat((SpoolFolder() + f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    // The bytes on disk are the scrambled ones; read back they are the same.
    EXPECT_NE(testing::ReadAll(SpoolFolder() + files[0]), a);
    EXPECT_EQ(ReadPart(m, 1), a);
    EXPECT_EQ(ReadPart(m, 2), b);
    CItemList items(&m);
    items.SetPosition(2);
    std::uint16_t type = 0;
    std::uint32_t size = 0;
    ASSERT_NE(items.GetAttribute(kItemAttrType, &type), nullptr);
    ASSERT_NE(items.GetAttribute(kItemAttrSize, &size), nullptr);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(size, 1300u);
    // A part made after one was destroyed still gets a new number.
    {
        CItemStore all(&m);
        all.SetPosition(1);
        ASSERT_EQ(all.Destroy(), 0);
    }
    AddFileItem(m, "c.txt", a);
    const std::vector<std::string> after = SpoolFiles();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].substr(8), ".S03");
    // Closing lists keeps them; discarding the message deletes them.
    m.DiscardParts();
    EXPECT_TRUE(SpoolFiles().empty());
}

TEST_F(ContentListTest, AddingAPartNumberTheItemHasReusesItOnceThenAlwaysMakesNew) {
    CComposeRecord m(session_.get());
    AddFileItem(m, "a", testing::PatternBytes(100));
    CItemList items(&m);
    CItemStore store(&items);
    ASSERT_EQ(store.Count(), 1);
    // Part number 0 exists: reused with size 0 and a fresh, empty file.
    ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.ContentSize(), 0u);
    EXPECT_EQ(m.HeldRecord()->PartCount(), 1);
    EXPECT_EQ(SpoolFiles().size(), 1u);
    EXPECT_EQ(ReadPart(m, 1), ByteVec());
    // Part number 5 is new; from then on every Add makes a new entry.
    ASSERT_EQ(store.Add(nullptr, 5, nullptr), 0);
    EXPECT_EQ(store.Count(), 2);
    ASSERT_EQ(store.Add(nullptr, 5, nullptr), 0);
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(m.HeldRecord()->PartCount(), 3);
    EXPECT_EQ(m.HeldRecord()->SpoolCounter(), 3);
}

TEST_F(ContentListTest, DestroyingItemTwoOfThreeRenumbersTheLaterParts) {
    CComposeRecord m(session_.get());
    for (const char* n : {"one", "two", "three"}) AddFileItem(m, n, testing::PatternBytes(50));
    ASSERT_EQ(SpoolFiles().size(), 3u);
    CItemList items(&m);
    items.SetPosition(2);
    TaskLog log;
    TaskLog::Current() = &log;
    session_->SetTaskProc(&TaskLog::Proc);
    ASSERT_EQ(items.Destroy(), 0);
    EXPECT_EQ(log.Steps(kTaskRemoveItem), 1);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Current(), 2);
    EXPECT_EQ(ItemName(items), "three");
    EXPECT_EQ(m.HeldRecord()->PartCount(), 2);
    EXPECT_EQ(ItemNumberOf(m, 1), 0);
    EXPECT_EQ(ItemNumberOf(m, 2), 1);
    EXPECT_EQ(SpoolFiles().size(), 2u);
}

TEST_F(ContentListTest, APartOfAStoreOnTheMessageBelongsToNoItem) {
    CComposeRecord m(session_.get());
    CItemStore store(&m);
    ASSERT_EQ(store.Add(nullptr, 3, nullptr), 0);
    EXPECT_EQ(ItemNumberOf(m, 1), -1);
    CItemList items(&m);
    EXPECT_EQ(items.Count(), 0);
}

TEST_F(ContentListTest, ContentEdgeCases) {
    CComposeRecord m(session_.get());
    AddFileItem(m, "empty", {});
    AddFileItem(m, "thousand", testing::PatternBytes(1000));
    CItemStore store(&m);
    store.SetPosition(1);
    std::uint8_t buf[64];
    EXPECT_EQ(store.ReadContent(10, buf, false), 0);
    EXPECT_EQ(store.Seek(0, 0), -1);
    EXPECT_EQ(store.CopyContentTo(writeStore_.get(), false), 0u);
    store.SetPosition(2);
    ASSERT_NE(store.OpenEntry(), 0);
    EXPECT_EQ(store.Seek(0, 2), 0);
    EXPECT_EQ(store.Tell(), 1000u);
    EXPECT_EQ(store.ReadContent(10, buf, false), 0);
    EXPECT_EQ(store.Seek(1000, 0), -1);
    EXPECT_EQ(store.Seek(990, 0), 0);
    EXPECT_EQ(store.Seek(static_cast<std::uint32_t>(-5), 1), -1);
    EXPECT_EQ(store.Tell(), 990u);
    EXPECT_EQ(store.ReadContent(64, buf, false), 10);
}

TEST_F(ContentListTest, CopyingGoesInPiecesOfFourKilobytesWithAStepEach) {
    CComposeRecord m(session_.get());
    const ByteVec content = testing::PatternBytes(5000, 7);
    AddFileItem(m, "five", content);
    CCryptFile target(session_.get(), (tmp_ + "/copy").c_str(), nullptr);
    ASSERT_TRUE(target.Create());
    TaskLog log;
    TaskLog::Current() = &log;
    session_->SetTaskProc(&TaskLog::Proc);
    CItemStore store(&m);
    store.SetPosition(1);
    EXPECT_EQ(store.CopyContentTo(&target, false), 5000u);
    EXPECT_EQ(log.Steps(kTaskCopyContent), 2);
    ASSERT_EQ(log.reports.front().remaining, 2u);
    (void)target.Close();
    // Copied plainly, the scrambled bytes are the spool file's.
    EXPECT_EQ(testing::ReadAll(tmp_ + "/copy"), testing::ReadAll(SpoolFolder() + SpoolFiles()[0]));
}

TEST_F(ContentListTest, GetByteDeliversTheContentThroughAShortLastBlock) {
    CComposeRecord m(session_.get());
    const ByteVec content = testing::PatternBytes(700, 3);
    AddFileItem(m, "bytes", content, 3, {512, 188});
    CItemStore store(&m);
    store.SetPosition(1);
    std::uint8_t block[512];
    std::uint16_t state = 512;
    std::uint32_t left = 700;
    ByteVec out;
    std::uint8_t b = 0;
    while (store.GetByte(&b, &state, &left, block) == 1) out.push_back(b);
    EXPECT_EQ(out, content);
    EXPECT_EQ(left, 0u);
}

TEST_F(ContentListTest, ATakenNameIsNeverOpenedAndMovesTheFirstFileToAnotherStem) {
    CComposeRecord m(session_.get());
    CItemStore store(&m);
    // The name the record would use first is taken by a planted file.
    const std::string planted = SpoolFileName(*m.HeldRecord(), 1);
    testing::WriteAll(planted, std::string("planted"));
    ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
    EXPECT_EQ(testing::ReadAll(planted), ByteVec({'p', 'l', 'a', 'n', 't', 'e', 'd'}));
    const std::string first = SpoolFileName(*m.HeldRecord(), 1);
    EXPECT_NE(first, planted);
    // A later name taken: that Add fails with 1, the planted file untouched,
    // and destroying the part leaves it alone too.
    const std::string next = SpoolFileName(*m.HeldRecord(), 2);
    testing::WriteAll(next, std::string("mine"));
    EXPECT_EQ(store.Add(nullptr, 1, nullptr), 1);
    EXPECT_EQ(store.Destroy(), 0);
    EXPECT_EQ(testing::ReadAll(next), ByteVec({'m', 'i', 'n', 'e'}));
    m.DiscardParts();
    EXPECT_EQ(SpoolFiles().size(), 2u);  // the two planted files
}

TEST_F(ContentListTest, TwoProcessesComposingAtOnceNeverShareAStem) {
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    std::string mine;
    {
        CComposeRecord m(session_.get());
        CItemStore store(&m);
        const bool made = store.Add(nullptr, 0, nullptr) == 0;
        mine = SpoolFileName(*m.HeldRecord(), 1);
        if (child == 0) {
            char buf[128] = {};
            std::snprintf(buf, sizeof buf, "%d %s", made ? 1 : 0, mine.c_str());
            (void)!::write(pipes[1], buf, sizeof buf);
            m.DiscardParts();
            ::_exit(0);
        }
        char buf[128] = {};
        ASSERT_EQ(::read(pipes[0], buf, sizeof buf), static_cast<ssize_t>(sizeof buf));
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(made);
        EXPECT_EQ(buf[0], '1');
        EXPECT_NE(std::string(buf + 2), mine);
    }
    ::close(pipes[0]);
    ::close(pipes[1]);
}

TEST_F(ContentListTest, AddAndDestroyOnAStoredMessageChangeNothing) {
    CComposeRecord m(session_.get());
    AddFileItem(m, "kept", testing::PatternBytes(100));
    const StoredMessage s = StoreComposed(m);
    FileIntoInbox(s);  // the entry its stored use belongs to
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    CItemList items(&stored);
    ASSERT_EQ(items.Count(), 1);
    items.First();
    CItemStore store(&items);
    CEnclosureList enclosures(&stored);
    CRefString name("x");
    EXPECT_EQ(items.Add(nullptr, 0, &name), -1);
    EXPECT_EQ(items.Destroy(), -1);
    EXPECT_EQ(items.SetAttribute(kSelItemName, "x"), -1);
    EXPECT_EQ(store.Add(nullptr, 0, nullptr), -1);
    EXPECT_EQ(store.Destroy(), -1);
    EXPECT_EQ(enclosures.Add(nullptr, 0, nullptr), -1);
    EXPECT_EQ(store.WriteContent(3, "abc", false), 0);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

TEST_F(ContentListTest, AStoredRecordReadsBackByteIdenticalInTheWritersPieces) {
    CComposeRecord m(session_.get());
    const ByteVec file = testing::PatternBytes(9000, 11), text = testing::PatternBytes(1500, 12),
                  pcx = testing::PatternBytes(1100, 13);
    AddFileItem(m, "file.bin", file);
    AddFileItem(m, "note.txt", text, 1, {256, 512, 512, 220});
    AddFileItem(m, "scan.pcx", pcx, 4, {128, 512, 460});
    const StoredMessage s = StoreComposed(m);
    FileIntoInbox(s);  // the entry its stored use belongs to
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    EXPECT_EQ(ReadPart(stored, 1), file);
    EXPECT_EQ(ReadPart(stored, 2, {256}), text);
    EXPECT_EQ(ReadPart(stored, 3, {128}), pcx);
    // Read in other pieces the bytes are not the same: the pieces matter.
    EXPECT_NE(ReadPart(stored, 2), text);
    // The stored contents are the spool files' bytes, and the independent
    // decoder's untransposition of them gives the content.
    const ByteVec raw = ReadPart(stored, 1, {}, false);
    EXPECT_EQ(raw, testing::ReadAll(SpoolFolder() + SpoolFiles()[0]));
    ByteVec plain(raw.size());
    for (std::size_t at = 0; at < raw.size(); at += 512)
        Untranspose(raw.data() + at, plain.data() + at, std::min<std::size_t>(512, raw.size() - at));
    EXPECT_EQ(plain, file);
    CItemList items(&stored);
    items.SetPosition(3);
    char name[kAttributeBufferSize] = {};
    ASSERT_NE(items.GetAttribute(kContentAttrText, name), nullptr);
    EXPECT_STREQ(name, "scan.pcx");
}

TEST_F(ContentListTest, ItemsCopiedFromAStoredMessageAreCopiedOrShared) {
    CComposeRecord m(session_.get());
    const ByteVec content = testing::PatternBytes(6000, 21);
    AddFileItem(m, "report", content);
    const StoredMessage s = StoreComposed(m);
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    const MessageRef ref = FileIntoInbox(s);
    stored.SetRef(ref);
    CItemList from(&stored);
    from.First();
    CComposeRecord copy(session_.get());
    CItemList items(&copy);
    ASSERT_EQ(items.Add(&from, 0, nullptr), 0);
    EXPECT_EQ(ItemName(items), "report");
    ASSERT_EQ(items.Add(&from, 1, nullptr), 0);
    EXPECT_EQ(ReadPart(copy, 1), content);
    EXPECT_EQ(ReadPart(copy, 2), content);
    CItemStore parts(&copy);
    parts.SetPosition(1);
    EXPECT_EQ(bytes::GetLE32(std::span<const std::uint8_t>(parts.CurrentEntry(), 18), kPartOffset), 0u);
    parts.SetPosition(2);
    EXPECT_EQ(bytes::GetLE32(std::span<const std::uint8_t>(parts.CurrentEntry(), 18), kPartOffset),
              static_cast<std::uint32_t>(s.offset) + m.HeldRecord()->Length());
    // The shared one holds a use of the stored message.
    EXPECT_EQ(Uses(s), 2);
}

TEST_F(ContentListTest, AFailedItemAddLeavesTheRecordAsItWas) {
    CComposeRecord m(session_.get());
    AddFileItem(m, "source", testing::PatternBytes(3000));
    CComposeRecord target(session_.get());
    AddFileItem(target, "first", testing::PatternBytes(10));
    CMessageRecordParser* r = target.HeldRecord();
    const ByteVec before(r->Bytes(), r->Bytes() + r->Length());
    const std::size_t files = SpoolFiles().size();
    // The source's spool file shrinks behind its back: the copy falls short.
    std::filesystem::resize_file(SpoolFolder() + SpoolFiles()[0], 100);
    CItemList from(&m);
    from.First();
    CItemList items(&target);
    EXPECT_EQ(items.Add(&from, 0, nullptr), -1);
    EXPECT_EQ(ByteVec(r->Bytes(), r->Bytes() + r->Length()), before);
    EXPECT_EQ(SpoolFiles().size(), files);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Current(), 1);
}

TEST_F(ContentListTest, EnclosuresFollowThePartEntries) {
    CComposeRecord m(session_.get());
    CItemStore store(&m);
    ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
    ASSERT_EQ(store.Add(nullptr, 1, nullptr), 0);
    CEnclosureList enclosures(&m);
    ASSERT_EQ(enclosures.Add(nullptr, 0, nullptr), 0);
    EXPECT_EQ(enclosures.CurrentField(), 72);
    ASSERT_EQ(enclosures.Add(nullptr, 0, nullptr), 0);
    EXPECT_EQ(enclosures.CurrentField(), 92);
    for (int i = 3; i <= 33; ++i) ASSERT_EQ(enclosures.Add(nullptr, 0, nullptr), 0) << i;
    EXPECT_EQ(enclosures.Count(), 33);
    EXPECT_EQ(enclosures.Capacity(), 32);
    // A part made now goes before them.
    ASSERT_EQ(store.Add(nullptr, 2, nullptr), 0);
    EXPECT_EQ(store.CurrentField(), 72);
    enclosures.First();
    EXPECT_EQ(enclosures.CurrentField(), 92);
    // Adding with a source needs a message enclosed in memory.
    CEnclosureList other(&m);
    EXPECT_EQ(enclosures.Add(&other, 0, nullptr), -1);
    EXPECT_EQ(enclosures.Destroy(), 0);
    EXPECT_EQ(enclosures.Count(), 32);
}

TEST_F(ContentListTest, AMessageEnclosingAParentShowsItFirstThenItsEnclosures) {
    // A stored parent with three enclosures of its own (stored records,
    // named by address: not the store's first, at address 0).
    CComposeRecord filler(session_.get());
    StoreComposed(filler);
    CComposeRecord inner(session_.get());
    AddFileItem(inner, "inner", testing::PatternBytes(40));
    const StoredMessage innerStored = StoreComposed(inner);
    CComposeRecord innerHeld(session_.get(), innerStored.number, innerStored.stamp);
    CComposeRecord parent(session_.get());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(EncloseStored(parent, innerStored, innerHeld), 0);
    AddFileItem(parent, "letter", testing::PatternBytes(300, 5));
    {
        CEnclosureList composed(&parent);
        ASSERT_EQ(composed.Count(), 3);
    }
    const StoredMessage p = StoreComposed(parent);
    CComposeRecord parentHeld(session_.get(), p.number, p.stamp);
    const std::int16_t usesBefore = Uses(p);

    {
        CComposeRecord forward(session_.get());
        ASSERT_EQ(EncloseParent(&forward, parentHeld.HeldRecord()), 0);
        EXPECT_EQ(Uses(p), usesBefore + 1);
        CEnclosureList mine(&forward);
        CEnclosureList theirs(&parentHeld);
        for (std::int32_t e = theirs.First(); e != 0; e = theirs.Next()) ASSERT_EQ(mine.Add(&theirs, 0, nullptr), 0);
        EXPECT_EQ(mine.Count(), 4);
        mine.First();
        std::uint8_t* first = mine.CurrentEntry();
        EXPECT_EQ(bytes::GetLE32(std::span<const std::uint8_t>(first, 18), kPartSize),
                  parentHeld.HeldRecord()->Length());
        // The first is the parent in memory; its items show through the list.
        CMessageRecordParser* shown = mine.EnclosedParser();
        EXPECT_EQ(shown, parentHeld.HeldRecord());
        shown->Release();
        {
            CItemList items(&mine);
            ASSERT_EQ(items.Count(), 1);
            EXPECT_EQ(ReadPart(mine, 1), testing::PatternBytes(300, 5));
        }
        // The others are the parent's enclosures, stored: the inner message.
        mine.SetPosition(2);
        CItemList innerItems(&mine);
        ASSERT_EQ(innerItems.Count(), 1);
        innerItems.First();
        EXPECT_EQ(ItemName(innerItems), "inner");
    }
    // The link is given back with the record.
    EXPECT_EQ(Uses(p), usesBefore);
}

TEST_F(ContentListTest, AStoredEnclosureReadsTheSameThroughOpenEntryAndEnclosedParser) {
    {
        CComposeRecord parentNew(session_.get());
        AddFileItem(parentNew, "attached", testing::PatternBytes(200, 9));
        const StoredMessage p = StoreComposed(parentNew);
        CComposeRecord parent(session_.get(), p.number, p.stamp);
        CComposeRecord forward(session_.get());
        ASSERT_EQ(EncloseParent(&forward, parent.HeldRecord()), 0);
        const StoredMessage f = StoreComposed(forward);
        CComposeRecord stored(session_.get(), f.number, f.stamp);
        CEnclosureList enclosures(&stored);
        ASSERT_EQ(enclosures.Count(), 1);
        enclosures.First();
        CMessageRecordParser* enclosed = enclosures.EnclosedParser();
        ASSERT_NE(enclosed, nullptr);
        EXPECT_EQ(enclosed->RecordKind(), kRecordKindEnclosed);
        const std::uint16_t l1 = enclosed->HeadLength();
        ByteVec head(32), first(l1 - 32u);
        ASSERT_EQ(enclosures.ReadContent(32, head.data(), true), 32);
        ASSERT_EQ(enclosures.ReadContent(static_cast<std::uint16_t>(first.size()), first.data(), true), first.size());
        EXPECT_EQ(ByteVec(enclosed->Bytes() + 32, enclosed->Bytes() + l1), first);
        EXPECT_EQ(bytes::GetLE16(head, kHeadKind), kRecordKindEnclosed);
        EXPECT_EQ(ByteVec(head.begin() + 26, head.end()), ByteVec(enclosed->Bytes() + 26, enclosed->Bytes() + 32));
        enclosed->Release();
        // The entries the stored uses belong to.
        FileIntoInbox(p);
        FileIntoInbox(f);
    }
    // The forward's link to its parent (a use of its own) went with it.
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

TEST_F(ContentListTest, AnAddressListShowsTheRunAfterItsParentsField) {
    CComposeRecord m(session_.get());
    CMessageRecordParser* r = m.HeldRecord();
    ASSERT_EQ(r->WriteField(0x10000008, "Bob Stone"), 1);
    ASSERT_EQ(r->WriteField(0x8000, "North"), 1);
    ASSERT_EQ(r->WriteField(0x8000, "Harbour"), 1);
    ASSERT_EQ(r->WriteField(0x10000008, "Ann Lee"), 1);
    ASSERT_EQ(r->WriteField(0x10000020, "subject"), 1);
    CContentList recipients(&m, 0x10000008);
    ASSERT_EQ(recipients.Count(), 2);
    recipients.First();
    CAddressList routes(&recipients);
    EXPECT_EQ(routes.Count(), 2);
    char buf[kAttributeBufferSize] = {};
    routes.SetPosition(2);
    ASSERT_NE(routes.GetAttribute(kContentAttrText, buf), nullptr);
    EXPECT_STREQ(buf, "Harbour");
    EXPECT_EQ(routes.Destroy(), -1);
    EXPECT_EQ(routes.Count(), 2);
    recipients.SetPosition(2);
    CAddressList none(&recipients);
    EXPECT_EQ(none.Count(), 0);
    // Add copies a run's entries as fields of the given id.
    ASSERT_EQ(none.Add(&routes, 0x100000, nullptr), 0);
    CContentList names(&m, 0x100000);
    EXPECT_EQ(names.Count(), 2);
}

TEST_F(ContentListTest, TheSelectorAttributeRewritesTheCodeByte) {
    CComposeRecord m(session_.get());
    ASSERT_EQ(m.HeldRecord()->WriteField(0x10000008, "Bob Stone"), 1);
    CContentList to(&m, 0x8);
    ASSERT_EQ(to.Count(), 1);
    to.First();
    const std::uint32_t cc = 0x10;
    EXPECT_EQ(to.SetAttribute(kContentAttrSelector, &cc), 0);
    EXPECT_EQ(to.Count(), 0);
    CContentList copies(&m, 0x10);
    EXPECT_EQ(copies.Count(), 1);
    EXPECT_EQ(copies.SetAttribute(kContentAttrText, "x"), -1);
}

TEST_F(ContentListTest, DamagedRecordsShowNothingOutsideThem) {
    // Raw stored records: a part count of 200 in 100 bytes; a 17-byte part
    // field; a part whose offset lies past the store. Each head is denied by
    // its fields (its counts, or a content outside the record), so the
    // record is refused whole: no item, no part, no byte read.
    struct Case {
        const char* what;
        std::uint16_t partCount;
        std::uint8_t entryLength;
        std::uint32_t offset;
    } cases[] = {
        {"count 200", 200, 18, 0},
        {"17-byte entry", 1, 17, 0},
        {"offset past the store", 1, 18, 0x10000000},
        {"offset past any store", 1, 18, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVec first;
        first.push_back(kFieldPart);
        first.push_back(c.entryLength);
        ByteVec entry(c.entryLength, 0);
        bytes::PutLE16(entry, 2, 3);
        if (c.entryLength >= 18) {
            bytes::PutLE32(entry, kPartSize, 5000);
            bytes::PutLE32(entry, kPartOffset, c.offset);
        }
        first.insert(first.end(), entry.begin(), entry.end());
        while (first.size() + 32 < 100) testsupport::PutField(first, kFieldItemName, "x");
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        int atEnd = 0;
        const std::uint32_t l1 = static_cast<std::uint32_t>(32 + first.size());
        const std::int32_t at = AllocMessageSpace(*writer_.db, &number, &stamp, &atEnd, l1);
        ByteVec head = testsupport::MakeHead(kRecordKindMessage, 1, stamp, static_cast<std::uint16_t>(l1), l1, l1);
        bytes::PutLE16(head, kHeadItemCount, 1);
        bytes::PutLE16(head, kHeadPartCount, c.partCount);
        testsupport::WriteRawRecord(*writeStore_, at, head, first, {}, {});
        session_->MessageStore()->Flush();
        CComposeRecord stored(session_.get(), number, stamp);
        CItemList items(&stored);
        items.First();
        std::uint32_t size = 0;
        std::uint16_t type = 0;
        EXPECT_EQ(items.GetAttribute(kItemAttrType, &type), nullptr);
        items.GetAttribute(kItemAttrSize, &size);
        CItemStore store(&stored);
        EXPECT_EQ(store.Count(), 0);
        EXPECT_EQ(ReadPart(stored, 1), ByteVec());
        store.SetPosition(1);
        EXPECT_EQ(store.CopyContentTo(writeStore_.get(), false), 0u);
        EXPECT_EQ(writeStore_->Buffered(), 0u);
    }
}

TEST_F(ContentListTest, AStoredPartReadWaitsForAnotherClientsLockOnTheRecord) {
    // Another client's writers lock 512 bytes of a stored record: a count
    // rewrite its head block, a retype of a recipient the block of the
    // trailing part it changes. A reader meeting such a lock, on the bytes it
    // reads or on the head it checks after each read, waits for it and then
    // reads the whole part, through whole reads and byte by byte.
    const ByteVec content = testing::PatternBytes(1500, 41);
    const StoredMessage s = StoreInInbox(content);
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    // Read once without a lock: the record is loaded, and only the part's
    // reads meet the locks below.
    ASSERT_EQ(ReadPart(stored, 1), content);
    const std::uint32_t trailing = stored.HeldRecord()->TrailingOffset();
    // The trailing part starts inside a block of its own that also holds
    // the part's last bytes.
    ASSERT_GE(trailing, 1024u);
    ASSERT_NE(trailing % 512, 0u);
    const auto head = static_cast<std::uint32_t>(s.offset);
    const struct {
        const char* what;
        std::uint32_t block;
    } locks[] = {
        {"a count rewrite's lock on the head", head},
        {"a retype's lock on the trailing part's first block", head + trailing / 512 * 512},
    };
    const struct {
        const char* what;
        std::function<ByteVec()> read;
    } readers[] = {
        {"ReadContent", [&] { return ReadPart(stored, 1); }},
        {"GetByte",
         [&] {
             CItemStore store(&stored);
             store.SetPosition(1);
             if (!store.OpenEntry()) return ByteVec{};
             std::uint8_t block[512];
             std::uint16_t state = 512;
             std::uint32_t left = store.ContentSize();
             ByteVec out;
             for (std::uint8_t b = 0; store.GetByte(&b, &state, &left, block) == 1;) out.push_back(b);
             return out;
         }},
    };
    for (const auto& lock : locks) {
        for (const auto& reader : readers) {
            SCOPED_TRACE(std::string(lock.what) + ", " + reader.what);
            writeStore_->LockForUpdate(lock.block, nullptr);
            int pauses = 0;
            SetPauseHook([&](std::uint32_t) {
                if (pauses++ == 0) writeStore_->UnlockAfterUpdate(lock.block, nullptr);
            });
            EXPECT_EQ(reader.read(), content);
            EXPECT_EQ(pauses, 1);  // one wait, then the lock was free
            if (pauses == 0) writeStore_->UnlockAfterUpdate(lock.block, nullptr);
            SetPauseHook([](std::uint32_t) {});
        }
    }
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

TEST_F(ContentListTest, PartsReadWhileAnotherProcessRewritesTheCount) {
    // A client process raises and lowers the message's count in a loop while
    // this one reads its part again and again: every read gives the whole
    // part.
    const ByteVec content = testing::PatternBytes(1500, 42);
    const StoredMessage s = StoreInInbox(content);
    const std::string started = path_ + "/started", stop = path_ + "/stop";
    testsupport::ChildProcesses children(5);
    const pid_t pid = children.Spawn([&] {
        CSession own(path_, "Writer", 0);
        (void)own.Login("Nora Ives", "");
        if (own.LoginType() != kLoginUser) return 10;
        CMessageRecord record(&own, s.number, s.stamp, -1);
        int status = 0;
        for (int i = 0; status == 0 && !files::Exists(stop); ++i) {
            if (record.AdjustRefCount(1) != 0 || record.AdjustRefCount(-1) != 0) status = 11;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (i == 0 && !files::WriteWholeFile(started, "")) status = 12;
        }
        return status;
    });
    ASSERT_TRUE(children.AwaitWhileRunning(pid, [&] { return files::Exists(started); }));
    // A reader waits for a lock as the engine does, with real pauses.
    SetPauseHook([](std::uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    int whole = 0;
    {
        CComposeRecord stored(session_.get(), s.number, s.stamp);
        for (int i = 0; i < 400; ++i) whole += ReadPart(stored, 1) == content;
    }
    SetPauseHook([](std::uint32_t) {});
    ASSERT_TRUE(files::WriteWholeFile(stop, ""));
    EXPECT_EQ(children.Wait(pid), 0);
    EXPECT_EQ(whole, 400);
    EXPECT_EQ(Uses(s), 1);
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

// Readers in processes of their own read a stored part in 512-byte pieces
// while the message is freed and another one stored into its space: each
// pass gives the part whole, or stops short, and never gives the other
// message's bytes.
TEST_F(ContentListTest, ReadersOfAFreedMessageGetItsBytesOrAShortReadNeverAnothers) {
    const ByteVec a = testing::PatternBytes(20000, 31), b = testing::PatternBytes(20000, 32);
    CComposeRecord first(session_.get());
    AddFileItem(first, "first", a);
    const StoredMessage sa = StoreComposed(first);
    constexpr int kReaders = 2;
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    // Readers die with the test (no reader outlives a failure) and pause
    // for real between retries, as the parent does while they run.
    testsupport::ChildProcesses children(5);
    SetPauseHook([](std::uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    std::vector<pid_t> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(children.Spawn([&] {
            // A reader: its own session on the post office.
            ::close(done[1]);
            int status = 0;
            {
                CSession own(path_, "Reader", 0);
                (void)own.Login("Nora Ives", "");
                CComposeRecord held(&own, sa.number, sa.stamp);
                CItemStore part(&held);
                bool told = false, finished = false;
                for (int pass = 0; pass < 200000 && !finished; ++pass) {
                    // The parent closes its end once the other message is stored.
                    pollfd p{done[0], POLLIN, 0};
                    const bool last = told && ::poll(&p, 1, 0) == 1;
                    part.SetPosition(1);
                    part.Seek(0, 0);
                    std::size_t at = 0;
                    std::uint8_t buf[512];
                    for (std::uint16_t got; (got = part.ReadContent(sizeof buf, buf, true)) != 0; at += got)
                        if (std::memcmp(buf, a.data() + at, got) != 0) status |= 1;  // another message's bytes
                    if (pass == 0 && at != a.size()) status |= 2;
                    if (!told) {
                        (void)!::write(ready[1], "r", 1);
                        told = true;
                    }
                    if (last) {
                        if (at == a.size()) status |= 4;  // a freed message read whole
                        finished = true;
                    }
                }
                if (!finished) status |= 8;
            }
            return status;
        }));
    }
    ::close(done[0]);
    ::close(ready[1]);  // a reader that ends before it is ready ends the wait
    for (int i = 0; i < kReaders; ++i) {
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
    }
    {
        CMessageRecord record(session_.get(), sa.number, sa.stamp, -1);
        ASSERT_EQ(record.AdjustRefCount(-1), 0);
    }
    CComposeRecord second(session_.get());
    AddFileItem(second, "second", b);
    const StoredMessage sb = StoreComposed(second);
    EXPECT_EQ(sb.offset, sa.offset);
    FileIntoInbox(sb);  // the entry its stored use belongs to
    ::close(done[1]);
    for (pid_t pid : readers) EXPECT_EQ(children.Wait(pid), 0) << "reader status bits";
    SetPauseHook([](std::uint32_t) {});
    ::close(ready[0]);
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

}  // namespace
}  // namespace orvo::postoffice
