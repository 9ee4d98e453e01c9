// The container lists and member lists on seeded post offices, through real
// sessions: name order and the refusals of creating and renaming, removal
// with the release of stored messages, hidden shared containers, the new
// count of shared containers, the totals, the folders made with the user
// file, and members filed from directory entries.
#include "postoffice/objects/container_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

// The number and stamp that together pick out one stored message record; a default-constructed
// value (0, 0) stands for a removed slot in a shared container's index.
struct Filed {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
};

// Every progress report handed to the session's task callback, copied in arrival order so a test
// can check the sequence of states after Destroy or Remove; SetUp empties it.
std::vector<CTaskProgress> g_containerProgress;
// Records the report and returns 0 each time.
std::int16_t NoteContainerProgress(CTaskProgress* p) {
    g_containerProgress.push_back(*p);
    return 0;
}

class ContainerListTest : public testsupport::PostOfficeTest {
protected:
    // Builds one post office per test: two seeded entries, then a user session for Nora and an
    // administrator session logged in by the post office's name, so each test has both sides of
    // the shared chains.
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        alma_ = Seed("Reed", "Alma");
        nora_ = Seed("Ives", "Nora");
        Policy(-1);
        user_ = Login("Nora Ives");
        ASSERT_EQ(user_->LoginType(), kLoginUser);
        admin_ = NewSession();
        ASSERT_EQ(admin_->Login("Eastside", "secret"), 0);
        ASSERT_EQ(admin_->LoginType(), kLoginPostOfficeName);
        g_containerProgress.clear();
    }
    // The test's own store handle is closed and released before the sessions and the base
    // teardown; after a skipped SetUp every pointer is still null and each step does nothing.
    void TearDown() override {
        if (writeStore_) (void)writeStore_->Close();
        writeStore_.reset();
        user_.reset();
        admin_.reset();
        PostOfficeTest::TearDown();
    }
    // Only EXPECTs the status, so a failed login still returns the session and the test goes on.
    std::unique_ptr<CSession> Login(const char* name) {
        auto s = NewSession();
        // A first password is due (-8); the login holds all the same.
        const std::int16_t status = s->Login(name, "");
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    // Walks First then Next until either returns 0, so hidden records that the list skips never
    // appear in the result.
    static std::vector<std::string> Names(CObjectList& list) {
        std::vector<std::string> names;
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) names.push_back(Text(list, kCtrAttrName));
        return names;
    }
    // A refused attribute comes back as the text "(null)", so a comparison shows it instead of
    // reading an unset buffer.
    static std::string Text(CObjectList& list, std::uint32_t id) {
        char buffer[kDirectoryTextBufferSize] = {};
        return list.GetAttribute(id, buffer) ? buffer : "(null)";
    }
    // Starts at 0xFFFF so a word the list never wrote stands out in a failed comparison.
    static std::uint16_t Word(CObjectList& list, std::uint32_t id) {
        std::uint16_t v = 0xFFFF;
        EXPECT_TRUE(list.GetAttribute(id, &v)) << std::hex << id;
        return v;
    }
    // Returns Create's status unchanged: 0 on success, otherwise the refusal code.
    static std::int16_t Make(CContainerList& list, const char* name) { return list.Create(name); }
    static std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

    // Messages are stored through a handle of the test's own.
    Filed StoreMessage(CSession& s) {
        // Opened once per test, read-write with no sharing denied, on the same key record as the
        // session's directory database; the fake writer session is then pointed at that database
        // and this handle.
        if (!writeStore_) {
            writeStore_ = std::make_unique<CMessageStoreFile>(&writer_, File(kMessageStoreName).c_str(),
                                                              &s.DirectoryDb()->FileKeyRecord());
            EXPECT_TRUE(writeStore_->Open(kModeReadWrite | kShareDenyNone));
            writer_.db = s.DirectoryDatabase();
            writer_.store = writeStore_.get();
        }
        // A record built from an empty field list is enough; its number comes from StoreRecord and
        // its stamp from the header's last-stamp link read just after.
        std::unique_ptr<CMessageRecordParser> r(testsupport::BuildRecord(&writer_, {}));
        Filed m;
        m.number = testsupport::StoreRecord(&writer_, *r);
        m.stamp = s.DirectoryDatabase()->ReadLink(kHdrLastStamp);
        // The session's own store handle is flushed before the message is read back through it.
        s.MessageStore()->Flush();
        return m;
    }
    // Flushes first, then opens the record through the session; a message the store has freed
    // answers -1.
    std::int16_t Uses(CSession& s, const Filed& m) {
        s.MessageStore()->Flush();
        CMessageRecord r(&s, m.number, m.stamp, -1);
        return r.RefCount();
    }
    // Files an entry for the message at the head of a user-file container,
    // raising its counts and the owner's totals as filing does.
    void FileInto(CDbFile& db, std::uint32_t container, const Filed& m, bool unread) {
        db.BeginUpdate();
        // The container's first-message link acts as the chain's root: the new entry goes at the
        // head and its previous link names the root itself.
        const std::uint32_t root = container + kCtrFirstMessage;
        const std::uint32_t entry = db.AllocRecord(0, kMessageEntrySize);
        const std::uint32_t first = db.ReadLink(root);
        db.WriteLink(entry + kMsgEntryNext, first);
        db.WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(m.number));
        db.WriteLink(entry + kMsgEntryStamp, m.stamp);
        db.WriteLink(entry + kMsgEntryPrev, root);
        // An empty chain has 0 at the root, so a back link is written only when an old first entry
        // exists.
        if (first) db.WriteLink(first + kMsgEntryPrev, entry);
        db.WriteLink(root, entry);
        // The container's counts are 16-bit words and the owner's totals 32-bit links, each raised
        // by one per filing.
        db.WriteWord(container + kCtrMessages, static_cast<std::uint16_t>(db.ReadWord(container + kCtrMessages) + 1));
        const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
        db.WriteLink(owner + kOwnerMessageTotal, db.ReadLink(owner + kOwnerMessageTotal) + 1);
        if (unread) {
            db.WriteWord(container + kCtrUnread, static_cast<std::uint16_t>(db.ReadWord(container + kCtrUnread) + 1));
            db.WriteLink(owner + kOwnerUnreadTotal, db.ReadLink(owner + kOwnerUnreadTotal) + 1);
        }
        db.EndUpdate();
    }
    // A shared container's index: ordinals 1.. with these message numbers
    // (0: removed), its message count the live ones, `highest` handed out.
    void FillIndex(CDbFile& db, std::uint32_t c, const std::vector<Filed>& messages, std::uint16_t highest) {
        // Ordinal i+1 holds messages[i], number at the entry and stamp four bytes on; for example
        // {m, gone, gone, m, m} with highest 5 leaves a message count of 3, and 5 is stored in the
        // unread word.
        db.BeginUpdate();
        std::uint16_t live = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::uint32_t at =
                db.IndexEntry2(c + kCtrFirstMessage, kSharedIndexEntrySize, static_cast<std::int32_t>(i + 1));
            db.WriteLink(at, static_cast<std::uint32_t>(messages[i].number));
            db.WriteLink(at + 4, messages[i].stamp);
            if (messages[i].number) ++live;
        }
        db.WriteWord(c + kCtrMessages, live);
        db.WriteWord(c + kCtrUnread, highest);
        db.EndUpdate();
    }
    // Read marks sit in a second index under the container, keyed by user entry number, two bytes
    // each.
    void SetMark(CDbFile& db, std::uint32_t c, std::int32_t user, std::uint16_t mark) {
        db.BeginUpdate();
        db.WriteWord(db.IndexEntry2(c + kCtrReadMarks, 2, user), mark);
        db.EndUpdate();
    }
    // The cache is dropped first so writes made through the session are seen; -1 means the user
    // has no mark entry.
    std::int32_t Mark(CDbFile& db, std::uint32_t c, std::int32_t user) {
        db.InvalidateCache();
        const std::uint32_t at = db.FindIndexEntry2(c + kCtrReadMarks, 2, user);
        return at ? db.ReadWord(at) : -1;
    }
    // Overwrites the whole flag word, so callers pass the kind bit along with any extra flag.
    void SetFlags(CDbFile& db, std::uint32_t record, std::uint16_t flags) {
        db.BeginUpdate();
        db.WriteWord(record + kCtrFlags, flags);
        db.EndUpdate();
    }
    // Every file the checker reports on must come back consistent.
    void ExpectConsistent() {
        for (const FileCheck& c : CheckPostOfficeFolder(path_))
            EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
    }

    testsupport::Seeded alma_, nora_;
    std::unique_ptr<CSession> user_, admin_;
    testsupport::FakeStoreSession writer_;
    std::unique_ptr<CMessageStoreFile> writeStore_;
};

// Every chain a user reaches through the five lists.
TEST_F(ContainerListTest, NameOrderRefusalsAndCountsInEveryChain) {
    // One list class per kind of chain, with the header word that counts that chain and the flag
    // its new records carry.
    struct Kind {
        const char* what;
        std::function<std::unique_ptr<CContainerList>(CSession*)> make;
        std::uint32_t count;  // header count kept (0: none)
        std::uint16_t flag;
    };
    const Kind kinds[] = {
        {"containers", [](CSession* s) { return std::make_unique<CContainerList>(s); }, kHdrContainerCount,
         kCtrIsContainer},
        {"lists", [](CSession* s) { return std::make_unique<CListContainerList>(s); }, kHdrListCount, kCtrIsList},
        {"shared", [](CSession* s) { return std::make_unique<CSharedContainerList>(s); }, kHdrContainerCount,
         kCtrIsContainer},
        {"shared lists", [](CSession* s) { return std::make_unique<CSharedListContainerList>(s); }, kHdrListCount,
         kCtrIsList},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        // The shared kinds are built on the administrator session, since user sessions may not
        // change them.
        const bool shared = std::string(k.what).rfind("shared", 0) == 0;
        CSession* session = shared ? admin_.get() : user_.get();
        auto list = k.make(session);
        // Made out of order; the listing is sorted without regard to case.
        for (const char* name : {"Zeta", "alpha", "Beta"}) ASSERT_EQ(Make(*list, name), 0) << name;
        EXPECT_EQ(Names(*list), (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
        // Names collide without regard to case.
        EXPECT_EQ(Make(*list, "ZETA"), kNameTaken);
        EXPECT_EQ(Make(*list, "Alph"), 0);  // a prefix is another name
        // A 30-character name fits and 31 does not; the stored length word of 31 for 30 characters
        // counts the final zero.
        EXPECT_EQ(Make(*list, Repeat('x', 31).c_str()), kTooLong);
        EXPECT_EQ(Make(*list, Repeat('y', 30).c_str()), 0);
        EXPECT_EQ(Text(*list, kCtrAttrName), Repeat('y', 30));  // the new record is current
        EXPECT_EQ(Word(*list, kCtrAttrNameLength), 31);
        EXPECT_EQ(Word(*list, kCtrAttrFlags), k.flag);
        // Five records now: Zeta, alpha, Beta, Alph and the 30-character name.
        EXPECT_EQ(list->Database()->ReadWord(k.count), 5);
        EXPECT_EQ(list->Count(), 5);
        EXPECT_EQ(Text(*list, kCtrAttrName), Repeat('y', 30));  // Count returns where it was
        // In sorted order Alph, alpha, Beta, the y name, Zeta, so stepping back from the last
        // record lands on the y name.
        list->Last();
        EXPECT_EQ(Text(*list, kCtrAttrName), "Zeta");
        EXPECT_EQ(list->Prev(), list->FindName(1, "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"));
        // Finding: whole names with flags 1, prefixes otherwise, from the
        // current record with flag bit 4.
        EXPECT_NE(list->FindName(1, "beta"), 0);
        // With flags 1 only a whole name matches; with 2 a prefix is enough.
        EXPECT_EQ(list->FindName(1, "bet"), 0);
        EXPECT_EQ(list->FindName(2, "bet"), list->FindName(1, "beta"));
        // The list is left on Zeta, the last record; flag 4 starts the prefix search there, so
        // "alp", which sorts earlier, is not found.
        list->Match(kCtrAttrName, "Zeta", 1);
        EXPECT_EQ(list->FindName(4 | 2, "alp"), 0);
        if (shared) {
            // Users see the post office's chains but change none of them.
            auto asUser = k.make(user_.get());
            asUser->Refresh(1);  // another client's changes
            EXPECT_EQ(asUser->Count(), 5);
            // Creating, destroying and renaming are all refused with the same code.
            EXPECT_EQ(asUser->Create("Other"), kNotPermitted);
            asUser->First();
            EXPECT_EQ(asUser->Destroy(), kNotPermitted);
            EXPECT_EQ(asUser->SetAttribute(kCtrAttrName, "Other"), kNotPermitted);
        }
    }
    // After every kind has been filled, the whole folder must still check consistent.
    ExpectConsistent();
}

TEST_F(ContainerListTest, TheTwoHundredAndFirstIsRefused) {
    CContainerList list(user_.get());
    char name[16];
    // Names c000 upward fill the container chain exactly to its capacity.
    for (int i = 0; i < kContainerCapacity; ++i) {
        std::snprintf(name, sizeof name, "c%03d", i);
        ASSERT_EQ(list.Create(name), 0) << i;
    }
    EXPECT_EQ(list.Create("extra"), kFull);
    EXPECT_EQ(list.Count(), kContainerCapacity);
    // Folders are limited by the container count.
    CFolderList folders(user_.get());
    // The container chain is full, so a new folder is refused with the same code.
    EXPECT_EQ(folders.Create("Archive"), kFull);
    ExpectConsistent();
}

TEST_F(ContainerListTest, RenameRefilesAndRenamingToItselfWritesNothing) {
    CContainerList list(user_.get());
    for (const char* name : {"Beta", "Delta", "Gamma"}) ASSERT_EQ(list.Create(name), 0);
    // The user file is named from the post office folder and Nora's entry number.
    const std::string file = CDirectory::UserFileName(path_, nora_.number);
    ASSERT_NE(list.Match(kCtrAttrName, "delta", 1), 0);
    std::vector<std::uint8_t> before, after;
    ASSERT_TRUE(files::ReadWholeFile(file, &before));
    // Setting the current name again succeeds, and the user file stays byte for byte the same.
    EXPECT_EQ(list.SetAttribute(kCtrAttrName, "Delta"), 0);
    ASSERT_TRUE(files::ReadWholeFile(file, &after));
    EXPECT_EQ(after, before);  // byte-identical
    // Renaming is refused on a case-insensitive clash or a name over 30 characters.
    EXPECT_EQ(list.SetAttribute(kCtrAttrName, "GAMMA"), kNameTaken);
    EXPECT_EQ(list.SetAttribute(kCtrAttrName, Repeat('z', 31).c_str()), kTooLong);
    // The renamed record is moved to its sorted place ahead of Beta and stays current.
    EXPECT_EQ(list.SetAttribute(kCtrAttrName, "Alpha"), 0);
    EXPECT_EQ(Text(list, kCtrAttrName), "Alpha");  // still current
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    list.Match(kCtrAttrName, "Beta", 1);
    // Beta becomes Zulu and moves from the middle to the end of the chain.
    EXPECT_EQ(list.SetAttribute(kCtrAttrName, "Zulu"), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Gamma", "Zulu"}));
    list.Last();
    EXPECT_EQ(Text(list, kCtrAttrName), "Zulu");  // the owner's last link follows
    // Renames leave the count unchanged.
    EXPECT_EQ(list.Database()->ReadWord(kHdrContainerCount), 3);
    // A position that names no record is refused before anything is written.
    const std::int32_t bogus = 3;
    // The position attribute is set to 3, which names no record.
    list.SetAttribute(kAttrPosition, &bogus);
    EXPECT_EQ(list.SetAttribute(kCtrAttrName, "Omega"), -1);
    ExpectConsistent();
}

TEST_F(ContainerListTest, DestroyMovesToTheNeighbour) {
    CContainerList list(user_.get());
    for (const char* name : {"A", "B", "C"}) ASSERT_EQ(list.Create(name), 0);
    struct Case {
        const char* destroy;
        const char* then;  // the current record's name afterwards ("" none)
    };
    // Destroying moves to the next record, to the previous one when the last is destroyed, and to
    // none when the chain empties.
    const Case cases[] = {{"B", "C"}, {"C", "A"}, {"A", ""}};
    for (const Case& c : cases) {
        ASSERT_NE(list.Match(kCtrAttrName, c.destroy, 1), 0) << c.destroy;
        EXPECT_EQ(list.Destroy(), 0);
        EXPECT_EQ(list.Current() ? Text(list, kCtrAttrName) : "", c.then) << c.destroy;
    }
    // With no current record Destroy answers -1.
    EXPECT_EQ(list.Destroy(), -1);
    EXPECT_EQ(list.Database()->ReadWord(kHdrContainerCount), 0);
    EXPECT_EQ(list.Last(), 0);
    ExpectConsistent();
}

TEST_F(ContainerListTest, HiddenSharedContainersAndAHiddenLast) {
    CSharedContainerList admin(admin_.get());
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) ASSERT_EQ(admin.Create(name), 0);
    CDbFile& db = *admin.Database();
    // The hidden bit is written straight into three of the four records.
    SetFlags(db, admin.FindName(1, "Alpha"), kCtrIsContainer | kCtrHidden);
    SetFlags(db, admin.FindName(1, "Charlie"), kCtrIsContainer | kCtrHidden);
    SetFlags(db, admin.FindName(1, "Delta"), kCtrIsContainer | kCtrHidden);
    CSharedContainerList user(user_.get());
    // Refresh(1) makes the user's list read the administrator's changes.
    user.Refresh(1);
    // The user session skips hidden records; the administrator sees all four.
    EXPECT_EQ(Names(user), (std::vector<std::string>{"Bravo"}));
    EXPECT_EQ(Names(admin), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    // Found by name all the same.
    EXPECT_NE(user.Match(kCtrAttrName, "charlie", 1), 0);
    EXPECT_EQ(Text(user, kCtrAttrName), "Charlie");
    // The last visible one.
    EXPECT_EQ(user.Last(), admin.FindName(1, "Bravo"));
    EXPECT_EQ(admin.Last(), admin.FindName(1, "Delta"));
    EXPECT_EQ(user.Prev(), 0);
    // The user's own containers hide theirs from FirstEntry as well.
    CContainerList own(user_.get());
    for (const char* name : {"One", "Two"}) ASSERT_EQ(own.Create(name), 0);
    // Hiding applies to the user's own chain too, not only to shared ones.
    SetFlags(*own.Database(), own.FindName(1, "One"), kCtrIsContainer | kCtrHidden);
    EXPECT_EQ(Names(own), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(own.FindName(1, "One"), 0);  // the search starts at the first visible record
}

TEST_F(ContainerListTest, NewCountOfASharedContainer) {
    CSharedContainerList admin(admin_.get());
    ASSERT_EQ(admin.Create("News"), 0);
    // The new record's offset, used to write its index and marks directly.
    const auto c = static_cast<std::uint32_t>(admin.Current());
    CDbFile& db = *admin_->DirectoryDatabase();
    const Filed m{7, 1};
    const Filed gone{0, 0};
    struct Case {
        const char* what;
        std::vector<Filed> index;
        std::uint16_t highest;
        int mark;  // -1: none
        std::uint16_t answer;
        int markAfter;
    };
    // The answer counts live ordinals after the mark. No mark: all 3 live. Mark 5 at highest 5:
    // none. Mark 1 over {m,m,m,m}: ordinals 2 to 4, so 3. Mark 1 over {m,gone,gone,m,m}: 4 and 5,
    // so 2, and the mark moves to 3 past the removed 2 and 3. Mark 9 over highest 3: both live
    // ones, 2, and the mark becomes 0. Mark 1 over {m,m,gone,m}: 2 and 4, so 2; ordinal 2 is live,
    // so the mark stays 1.
    const Case cases[] = {
        {"no mark", {m, gone, gone, m, m}, 5, -1, 3, -1},
        {"mark at the highest", {m, gone, gone, m, m}, 5, 5, 0, 5},
        {"nothing ever removed", {m, m, m, m}, 4, 1, 3, 1},
        {"removed ones after the mark", {m, gone, gone, m, m}, 5, 1, 2, 3},
        {"a mark past the highest", {m, m, gone}, 3, 9, 2, 0},
        {"a removed one later on", {m, m, gone, m}, 4, 1, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case rewrites the same container's index and counts before the user reads it.
        FillIndex(db, c, k.index, k.highest);
        db.BeginUpdate();
        db.WriteLink(c + kCtrReadMarks, 0);  // a fresh mark index for each case
        db.EndUpdate();
        // The mark is keyed by Nora's entry number, the user session's login.
        if (k.mark >= 0) SetMark(db, c, nora_.number, static_cast<std::uint16_t>(k.mark));
        // A fresh list each case, refreshed, so no count from an earlier case is reused.
        CSharedContainerList user(user_.get());
        user.Refresh(1);
        ASSERT_EQ(user.Match(kCtrAttrName, "News", 1), static_cast<std::int32_t>(c));
        EXPECT_EQ(Word(user, kCtrAttrUnread), k.answer);
        // The mark is read back through the directory database to see what reading the count
        // wrote.
        EXPECT_EQ(Mark(db, c, nora_.number), k.markAfter);
    }
    // A login without an entry answers the count and writes no mark.
    CSharedContainerList byName(admin_.get());
    byName.Match(kCtrAttrName, "News", 1);
    FillIndex(db, c, {m, gone, m}, 3);
    db.BeginUpdate();
    db.WriteLink(c + kCtrReadMarks, 0);
    db.EndUpdate();
    // Ordinals 1 and 3 are live, so the count is 2 and the mark link stays 0.
    EXPECT_EQ(Word(byName, kCtrAttrUnread), 2);
    EXPECT_EQ(db.ReadLink(c + kCtrReadMarks), 0u);
}

TEST_F(ContainerListTest, TotalsOfSharedContainers) {
    CSharedContainerList admin(admin_.get());
    // A container named "##Directory Updates" alongside an ordinary one.
    ASSERT_EQ(admin.Create("##Directory Updates"), 0);
    const auto updates = static_cast<std::uint32_t>(admin.Current());
    ASSERT_EQ(admin.Create("News"), 0);
    const auto news = static_cast<std::uint32_t>(admin.Current());
    CDbFile& db = *admin_->DirectoryDatabase();
    const Filed m{7, 1};
    // Two messages in the updates container, three in News; the owner's total is written as 5
    // directly.
    FillIndex(db, updates, {m, m}, 2);
    FillIndex(db, news, {m, m, m}, 3);
    db.BeginUpdate();
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    db.WriteLink(po + kOwnerMessageTotal, 5);
    db.EndUpdate();
    CSharedContainerList user(user_.get());
    user.Refresh(1);
    // 16 bits, the directory updates left out for users.
    std::uint32_t total = 0xAAAAAAAA;
    ASSERT_TRUE(user.GetAttribute(kCtrAttrMessageTotal, &total));
    // The upper half keeps its 0xAAAA fill, showing only 16 bits were written; the user's 3 is
    // News alone.
    EXPECT_EQ(total, 0xAAAA0003u);
    total = 0xAAAAAAAA;
    ASSERT_TRUE(admin.GetAttribute(kCtrAttrMessageTotal, &total));
    // The administrator's answer includes the directory updates: 5.
    EXPECT_EQ(total, 0xAAAA0005u);
    const std::int32_t on = user.Current();
    total = 0xAAAAAAAA;
    ASSERT_TRUE(user.GetAttribute(kCtrAttrUnreadTotal, &total));
    // The unread total is 5 for the user, updates included, while the message total above was 3.
    EXPECT_EQ(total, 0xAAAA0005u);  // no marks: every message is new
    // Reading the totals leaves the list on the record it was on.
    EXPECT_EQ(user.Current(), on);
    // The user's own containers answer the user record's totals, 32-bit.
    CContainerList own(user_.get());
    ASSERT_EQ(own.Create("Mine"), 0);
    // One unread filing raises the user record's unread total from 0 to 1.
    FileInto(*own.Database(), static_cast<std::uint32_t>(own.Current()), m, true);
    total = 0xAAAAAAAA;
    ASSERT_TRUE(own.GetAttribute(kCtrAttrUnreadTotal, &total));
    // All 32 bits are written, so none of the fill is left.
    EXPECT_EQ(total, 1u);
    // Without a current record nothing is answered.
    CContainerList none(user_.get());
    // After Reset there is no current record: the totals and the member count answer null.
    none.Reset();
    EXPECT_EQ(none.GetAttribute(kCtrAttrMessageTotal, &total), nullptr);
    EXPECT_EQ(none.GetAttribute(kCtrAttrMemberCount, nullptr), nullptr);
}

TEST_F(ContainerListTest, UnreadAdjustmentNeverGoesBelowZero) {
    CContainerList list(user_.get());
    ASSERT_EQ(list.Create("Box"), 0);
    // 3 then -2 gives 1; -5 would go below zero and is refused, leaving 1; -1 then reaches 0.
    const std::int16_t deltas[] = {3, -2, -5, -1};
    const std::uint16_t after[] = {3, 1, 1, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        // Each adjustment returns 0 even when it is refused.
        EXPECT_EQ(list.SetAttribute(kCtrAttrUnread, &deltas[i]), 0);
        EXPECT_EQ(Word(list, kCtrAttrUnread), after[i]) << i;
    }
    const std::uint32_t owner = list.Database()->ReadLink(kHdrPostOfficeRecord);
    // Adjusting a container's unread word does not touch the owner's unread total.
    EXPECT_EQ(list.Database()->ReadLink(owner + kOwnerUnreadTotal), 0u);  // totals untouched
    // A shared container keeps its highest ordinal in that word: refused.
    CSharedContainerList shared(admin_.get());
    ASSERT_EQ(shared.Create("News"), 0);
    EXPECT_EQ(shared.SetAttribute(kCtrAttrUnread, &deltas[0]), -1);
}

TEST_F(ContainerListTest, TheInboxStaysFirst) {
    CFolderList folders(user_.get());
    // A fresh user file already has exactly one folder, the Inbox.
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"Inbox"}));
    for (const char* name : {"Zoo", "Archive", "Mail"}) ASSERT_EQ(folders.Create(name), 0);
    // New folders sort among themselves but always after the Inbox.
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"Inbox", "Archive", "Mail", "Zoo"}));
    EXPECT_EQ(folders.Create("inbox"), kNameTaken);
    folders.First();
    // The Inbox is first and may be neither renamed nor destroyed.
    EXPECT_EQ(folders.SetAttribute(kCtrAttrName, "Box"), kNotPermitted);
    EXPECT_EQ(folders.Destroy(), kNotPermitted);
    // Folders carry a flag word of 0, unlike the kind bits of containers and lists.
    EXPECT_EQ(Word(folders, kCtrAttrFlags), 0);  // folders get no flag
    folders.Match(kCtrAttrName, "Mail", 1);
    // Aardvark sorts ahead of Archive but still after the Inbox.
    EXPECT_EQ(folders.SetAttribute(kCtrAttrName, "Aardvark"), 0);
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"Inbox", "Aardvark", "Archive", "Zoo"}));
    folders.Match(kCtrAttrName, "Zoo", 1);
    // Zoo was last, so Archive, the one before it, becomes current and is now the last.
    EXPECT_EQ(folders.Destroy(), 0);
    EXPECT_EQ(Text(folders, kCtrAttrName), "Archive");
    EXPECT_EQ(folders.Last(), folders.Current());
    ExpectConsistent();
}

// No seeds or logins: the test builds its own post office.
class ServiceFolderTest : public testsupport::PostOfficeTest {};

TEST_F(ServiceFolderTest, TheOutboxOfAPostOfficeSessionsOwnerStaysSecond) {
    // A post office made by a post-office session: the owner's file has an
    // Outbox after the Inbox.
    Create(0, true);
    Seed("Reed", "Alma");
    Policy(-1);
    // Alma logs in through a post-office session, the kind that made this post office.
    auto s = NewSession(true);
    const std::int16_t status = s->Login("Alma Reed", "");
    ASSERT_TRUE(status == 0 || status == -8) << status;
    CFolderList folders(s.get());
    // A local reader, since this fixture has no Names helper; a refused name shows as "?".
    auto Names = [](CFolderList& list) {
        std::vector<std::string> names;
        char name[64];
        for (std::int32_t at = list.First(); at != 0; at = list.Next())
            names.push_back(list.GetAttribute(kCtrAttrName, name) ? name : "?");
        return names;
    };
    ASSERT_EQ(Names(folders), (std::vector<std::string>{"Inbox", "Outbox"}));
    // Both service folders count as made folders.
    EXPECT_EQ(folders.MadeFolders(), 2u);
    ASSERT_EQ(folders.Create("Archive"), 0);
    ASSERT_EQ(folders.Create("Zip"), 0);
    // New folders sort after the Outbox.
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"Inbox", "Outbox", "Archive", "Zip"}));
    folders.Match(kCtrAttrName, "Outbox", 1);
    // The Outbox cannot be destroyed, like the Inbox.
    EXPECT_EQ(folders.Destroy(), kNotPermitted);
}

TEST_F(ContainerListTest, RemoveReleasesEveryFiledMessage) {
    CContainerList list(user_.get());
    ASSERT_EQ(list.Create("Keep"), 0);
    ASSERT_EQ(list.Create("Box"), 0);
    // Box was created last, so it is current.
    const auto box = static_cast<std::uint32_t>(list.Current());
    CDbFile& db = *list.Database();
    std::vector<Filed> messages;
    // Three messages, each with one use once filed.
    for (int i = 0; i < 3; ++i) messages.push_back(StoreMessage(*user_));
    // One message is filed twice (two uses); one is gone from the store
    // before the removal: its release fails and stops nothing.
    const Filed twice = StoreMessage(*user_);
    for (const Filed& m : messages) FileInto(db, box, m, true);
    for (const Filed& m : messages) ASSERT_EQ(Uses(*user_, m), 1);
    // Filed twice, read, and its use count raised by one to 2 to match.
    FileInto(db, box, twice, false);
    FileInto(db, box, twice, false);
    {
        CMessageRecord r(user_.get(), twice.number, twice.stamp, -1);
        ASSERT_EQ(r.AdjustRefCount(1), 0);
    }
    const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
    // 3 single filings plus 2 of the shared message.
    ASSERT_EQ(db.ReadLink(owner + kOwnerMessageTotal), 5u);
    // From here on the user session's task reports go to the collector.
    user_->SetTaskProc(&NoteContainerProgress);
    list.Match(kCtrAttrName, "Box", 1);
    EXPECT_EQ(list.Destroy(), 0);
    // Released to 0: the store freed them.
    for (const Filed& m : messages) EXPECT_EQ(Uses(*user_, m), -1);
    EXPECT_EQ(Uses(*user_, twice), -1);
    db.InvalidateCache();
    // The cache is dropped before reading totals that Destroy wrote.
    EXPECT_EQ(db.ReadLink(owner + kOwnerMessageTotal), 0u);
    EXPECT_EQ(db.ReadLink(owner + kOwnerUnreadTotal), 0u);
    // Only Keep is left.
    EXPECT_EQ(db.ReadWord(kHdrContainerCount), 1);
    // The task: code 7, started, one step for the bracket and one per
    // message, ended.
    ASSERT_EQ(g_containerProgress.size(), 8u);
    EXPECT_EQ(g_containerProgress.front().taskCode, kTaskRemoveContainer);
    EXPECT_EQ(g_containerProgress.front().state, kTaskStarted);
    EXPECT_EQ(g_containerProgress.front().remaining, 6u);
    for (std::size_t i = 1; i + 1 < g_containerProgress.size(); ++i)
        EXPECT_EQ(g_containerProgress[i].state, kTaskStepped);
    EXPECT_EQ(g_containerProgress.back().state, kTaskEnded);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Keep"}));
    ExpectConsistent();
    // Without a current record the task still ends.
    g_containerProgress.clear();
    list.Reset();
    // Remove with no current record answers -1 and still sends exactly 2 reports, the last of them
    // the end.
    EXPECT_EQ(list.Remove(), -1);
    ASSERT_EQ(g_containerProgress.size(), 2u);
    EXPECT_EQ(g_containerProgress.back().state, kTaskEnded);
}

TEST_F(ContainerListTest, RemovingASharedContainerReleasesItsIndexedMessages) {
    CSharedContainerList admin(admin_.get());
    ASSERT_EQ(admin.Create("News"), 0);
    const auto c = static_cast<std::uint32_t>(admin.Current());
    const Filed a = StoreMessage(*admin_), b = StoreMessage(*admin_);
    // Ordinal 2 is removed; a and b sit at ordinals 1 and 3.
    FillIndex(*admin.Database(), c, {a, {}, b}, 3);
    EXPECT_EQ(Uses(*admin_, a), 1);
    admin_->SetTaskProc(&NoteContainerProgress);
    // Destroy releases both indexed messages and skips the removed slot.
    EXPECT_EQ(admin.Destroy(), 0);
    EXPECT_EQ(Uses(*admin_, a), -1);
    EXPECT_EQ(Uses(*admin_, b), -1);
    // Two messages plus start, bracket and end make 5 reports.
    EXPECT_EQ(g_containerProgress.size(), 5u);  // start, the bracket, two messages, end
    EXPECT_EQ(admin.Count(), 0);
}

TEST_F(ContainerListTest, ALoginWithoutAUserFileHasNoUserChains) {
    CSession* po = admin_.get();
    // The administrator session has no user file, so every user chain is empty.
    CContainerList containers(po);
    CFolderList folders(po);
    CListContainerList lists(po);
    for (CContainerList* list : std::initializer_list<CContainerList*>{&containers, &folders, &lists}) {
        EXPECT_EQ(list->First(), 0);
        EXPECT_EQ(list->Last(), 0);
        EXPECT_EQ(list->FindName(1, "Inbox"), 0);
        // Create and Destroy both answer -1 on these lists.
        EXPECT_EQ(list->Create("Box"), -1);
        EXPECT_EQ(list->Destroy(), -1);
    }
    CSharedContainerList shared(po);
    // The same session may still create shared containers.
    EXPECT_EQ(shared.Create("News"), 0);  // an administrator all the same
}

// ---- members --------------------------------------------------------------------

class MemberListTest : public ContainerListTest {
protected:
    // A directory list on the entry of that name.
    std::unique_ptr<CDirectoryList> On(CSession& s, const char* name) {
        // Refreshed, then an exact name match; the returned list is positioned on that entry.
        auto list = std::make_unique<CDirectoryList>(&s);
        list->Refresh(1);
        EXPECT_NE(list->Match(kDirAttrName, name, kMatchExactName), 0) << name;
        return list;
    }
    static std::vector<std::string> Members(CMemberList& m) {
        std::vector<std::string> names;
        // Names come from MemberName on each record in chain order.
        for (std::int32_t at = m.First(); at != 0; at = m.Next()) names.push_back(m.MemberName());
        return names;
    }
};

TEST_F(MemberListTest, MembersAreFiledInNameOrderOnce) {
    Seed("abel", "Ida");
    Seed("Marsh");
    // A non-local post-office entry with no user file, to be refused as a member.
    Seed("Eastwing", "", kEntryNonLocal | kEntryPostOffice | kEntryNoUserFile, 0, false);
    CListContainerList lists(user_.get());
    ASSERT_EQ(lists.Create("Friends"), 0);
    CMemberList members(&lists);
    for (const char* name : {"Reed, Alma", "abel, Ida", "Marsh"})
        EXPECT_EQ(members.Add(On(*user_, name).get(), 0, nullptr), 0);
    // Members sort without regard to case.
    EXPECT_EQ(Members(members), (std::vector<std::string>{"abel, Ida", "Marsh", "Reed, Alma"}));
    // A second add: -37, the list on the existing member.
    EXPECT_EQ(members.Add(On(*user_, "Marsh").get(), 0, nullptr), kNameTaken);
    EXPECT_EQ(members.MemberName(), "Marsh");
    EXPECT_EQ(members.Add(On(*user_, "Eastwing").get(), 0, nullptr), kMemberIsPostOffice);
    EXPECT_EQ(members.Add(nullptr, 0, nullptr), -1);
    // A container list is not a source of entries and is refused with -1.
    EXPECT_EQ(members.Add(&lists, 0, nullptr), -1);  // not an entry source
    lists.Match(kCtrAttrName, "Friends", 1);
    std::uint16_t count = 0;
    ASSERT_TRUE(lists.GetAttribute(kCtrAttrMemberCount, &count));
    EXPECT_EQ(count, 3);
    // A null out pointer answers null for the member count.
    EXPECT_EQ(lists.GetAttribute(kCtrAttrMemberCount, nullptr), nullptr);
    // From another member list.
    ASSERT_EQ(lists.Create("Others"), 0);
    CMemberList others(&lists);
    members.First();
    // Another member list is a valid source; its current member, abel, is added.
    EXPECT_EQ(others.Add(&members, 0, nullptr), 0);
    EXPECT_EQ(Members(others), (std::vector<std::string>{"abel, Ida"}));
    // Attributes: the member's own and the directory's.
    members.Match(kDirAttrName, "Reed, Alma", kMatchExactName);
    std::uint32_t number = 0;
    ASSERT_TRUE(members.GetAttribute(kDirAttrNumber, &number));
    EXPECT_EQ(number, static_cast<std::uint32_t>(alma_.number));
    EXPECT_EQ(Text(members, kDirAttrFirstLastName), "Alma Reed");
    std::uint16_t length = 0;
    ASSERT_TRUE(members.GetAttribute(kDirAttrNameLength, &length));
    // 10 characters plus the final zero.
    EXPECT_EQ(length, 11);
    // Destroying: to the first member; the count follows.
    EXPECT_EQ(members.Destroy(), 0);
    EXPECT_EQ(members.MemberName(), "abel, Ida");
    EXPECT_EQ(Members(members), (std::vector<std::string>{"abel, Ida", "Marsh"}));
    members.Last();
    // From Marsh, one step back is the first member; a second step finds nothing.
    const std::int32_t before = members.Prev();
    EXPECT_EQ(before, members.FirstEntry());
    EXPECT_EQ(members.Prev(), 0);
    ExpectConsistent();
    // Destroying the list removes its members first.
    lists.Match(kCtrAttrName, "Friends", 1);
    // Destroying the list removes its members first; only Others is left.
    EXPECT_EQ(lists.Destroy(), 0);
    EXPECT_EQ(Names(lists), (std::vector<std::string>{"Others"}));
    ExpectConsistent();
}

TEST_F(MemberListTest, SharedListsNeedAnAdministrator) {
    CSharedListContainerList admin(admin_.get());
    ASSERT_EQ(admin.Create("Everyone"), 0);
    CMemberList byAdmin(&admin);
    // The administrator adds a member to the shared list.
    EXPECT_EQ(byAdmin.Add(On(*admin_, "Ives, Nora").get(), 0, nullptr), 0);
    CSharedListContainerList user(user_.get());
    user.Refresh(1);
    ASSERT_NE(user.Match(kCtrAttrName, "Everyone", 1), 0);
    CMemberList byUser(&user);
    EXPECT_EQ(Members(byUser), (std::vector<std::string>{"Ives, Nora"}));
    // The user sees the members, but adding and destroying are refused.
    EXPECT_EQ(byUser.Add(On(*user_, "Reed, Alma").get(), 0, nullptr), kNotPermitted);
    byUser.First();
    EXPECT_EQ(byUser.Destroy(), kNotPermitted);
    // The user's own list takes the same entry.
    CListContainerList own(user_.get());
    ASSERT_EQ(own.Create("Mine"), 0);
    CMemberList mine(&own);
    // The user's own list accepts the same entry.
    EXPECT_EQ(mine.Add(On(*user_, "Reed, Alma").get(), 0, nullptr), 0);
}

TEST_F(MemberListTest, TheTwoHundredAndFirstMemberAndAMemberWhoseEntryIsGone) {
    CNamedDbFile& db = Db();
    db.BeginUpdate();
    // Enough entries with no user file to fill a list, written straight into the directory.
    for (int i = 0; i < kMemberCapacity; ++i) {
        char last[16];
        std::snprintf(last, sizeof last, "M%03d", i);
        const std::uint32_t e = testsupport::AddEntry(db, testsupport::StoredName(last, ""));
        db.WriteWord(e + kEntryFlags, kEntryNoUserFile);
    }
    db.EndUpdate();
    CListContainerList lists(user_.get());
    ASSERT_EQ(lists.Create("Big"), 0);
    CMemberList members(&lists);
    CDirectoryList directory(user_.get());
    directory.Refresh(1);
    int added = 0;
    // The directory also holds the seeded entries, so it has more than a list can take; adds past
    // capacity answer kFull.
    for (std::int32_t at = directory.First(); at != 0; at = directory.Next()) {
        const std::int16_t status = members.Add(&directory, 0, nullptr);
        if (added < kMemberCapacity) {
            ASSERT_EQ(status, 0) << added;
            ++added;
        } else {
            EXPECT_EQ(status, kFull);
        }
    }
    EXPECT_EQ(added, kMemberCapacity);
    EXPECT_EQ(members.Count(), kMemberCapacity);
    // The count word in the list's container record matches too.
    EXPECT_EQ(lists.Database()->ReadWord(static_cast<std::uint32_t>(lists.Current()) + kCtrMemberCount),
              kMemberCapacity);
    // A member whose entry number names no entry: its own ids answer, the
    // directory's do not.
    CDbFile& user = *lists.Database();
    members.First();
    user.BeginUpdate();
    // The first member's entry number is overwritten with one that names no entry.
    user.WriteLink(static_cast<std::uint32_t>(members.Current()) + kMemberNumber, 999999);
    user.EndUpdate();
    std::uint32_t number = 0;
    ASSERT_TRUE(members.GetAttribute(kDirAttrNumber, &number));
    EXPECT_EQ(number, 999999u);
    // The member's own number and filed name still answer; the first-last name and flags come from
    // the directory and answer null.
    EXPECT_FALSE(Text(members, kDirAttrName).empty());
    char buffer[kDirectoryTextBufferSize];
    EXPECT_EQ(members.GetAttribute(kDirAttrFirstLastName, buffer), nullptr);
    std::uint16_t flags = 0;
    EXPECT_EQ(members.GetAttribute(kDirAttrFlags, &flags), nullptr);
}

TEST_F(MemberListTest, ATwoPartFiledNameReadsJoined) {
    CListContainerList lists(user_.get());
    ASSERT_EQ(lists.Create("L"), 0);
    CMemberList members(&lists);
    ASSERT_EQ(members.Add(On(*user_, "Reed, Alma").get(), 0, nullptr), 0);
    CDbFile& db = *lists.Database();
    db.BeginUpdate();
    // The filed text holds both parts with a zero between them.
    const char twoPart[] = "Reed\0Alma";  // with the final zero: 10 bytes
    const auto at = static_cast<std::uint32_t>(members.Current());
    db.WriteWord(at + kMemberNameLength, sizeof twoPart);
    db.WriteLink(at + kMemberNameText, db.StoreText(sizeof twoPart, twoPart));
    db.EndUpdate();
    // The two parts read back joined by a comma and a space, 10 characters, 11 with the zero.
    EXPECT_EQ(Text(members, kDirAttrName), "Reed, Alma");
    std::uint16_t length = 0;
    ASSERT_TRUE(members.GetAttribute(kDirAttrNameLength, &length));
    EXPECT_EQ(length, 11);
    // With a null buffer the list hands back its own copy of the text, which the caller frees with
    // EngineFree.
    void* allocated = members.GetAttribute(kDirAttrName, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(static_cast<char*>(allocated), "Reed, Alma");
    EngineFree(allocated);
}

}  // namespace
}  // namespace orvo::postoffice
