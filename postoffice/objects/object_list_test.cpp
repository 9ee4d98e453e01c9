// The list base with its defaults, driven through a small family over a
// directory chain the test builds (the storage tests' AddEntry) on a post
// office made by a real session, and the criteria objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/cmdline/exit_codes.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/child_process_test_support.h"

namespace orvo::postoffice {
namespace {

using testsupport::ChainList;
using testsupport::kChainFlags;
using testsupport::kChainName;
using testsupport::kChainNumber;
using testsupport::kChainUnterminated;

class ObjectListTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        // In name order: Adams, Ives, Report, Stone.
        adams_ = Seed("Adams", "", 0x0100, 0, false).entry;
        report_ = Seed("Report", "", 0x0200, 0, false).entry;
        stone_ = Seed("Stone", "", 0x0300, 0, false).entry;
        ives_ = Seed("Ives", "Nora", 0x0400, 0, false).entry;
        session_ = NewSession();
        ASSERT_EQ(session_->Login("Eastside", "secret"), 0);
    }
    void TearDown() override {
        session_.reset();
        PostOfficeTest::TearDown();
    }
    ChainList List() { return ChainList(session_.get(), session_->DirectoryDatabase()); }
    std::int32_t At(std::uint32_t entry) { return static_cast<std::int32_t>(entry); }

    std::unique_ptr<CSession> session_;
    std::uint32_t adams_ = 0, ives_ = 0, report_ = 0, stone_ = 0;
};

// A fresh list shows the base defaults: directory kind, nothing current, no criteria, zero family
// words, Reserved 0, Capacity 0 and Destroy -1. It then walks the chain both ways, checking that
// Prev and Next answer 0 at either end without moving.
TEST_F(ObjectListTest, AFreshListHasTheBaseFieldsAndItsFamilysWalk) {
    ChainList list = List();
    EXPECT_EQ(list.Kind(), kKindDirectory);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(list.Criteria(), nullptr);
    EXPECT_EQ(list.ChainWord(), 0);
    EXPECT_EQ(list.LoadedPosition(), 0);
    EXPECT_EQ(list.CachedFileSize(), 0);
    EXPECT_EQ(list.Database(), session_->DirectoryDatabase());
    EXPECT_EQ(list.Session(), session_.get());
    EXPECT_EQ(list.Reserved(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Destroy(), -1);

    // With nothing current there is no entry before the current one, so Prev answers 0 and the
    // list stays without a current entry.
    EXPECT_EQ(list.Prev(), 0);  // nothing current: nothing before it
    EXPECT_EQ(list.First(), At(adams_));
    EXPECT_EQ(list.Prev(), 0);  // on the first entry: stays
    EXPECT_EQ(list.Current(), At(adams_));
    EXPECT_EQ(list.Next(), At(ives_));
    EXPECT_EQ(list.Next(), At(report_));
    EXPECT_EQ(list.Next(), At(stone_));
    // Next on the last entry answers 0; the following Current shows that the list still stands on
    // Stone.
    EXPECT_EQ(list.Next(), 0);  // on the last entry: stays
    EXPECT_EQ(list.Current(), At(stone_));
    EXPECT_EQ(list.Prev(), At(report_));
    // Last walks from wherever the list stands to the end of the chain. Here it starts from Report
    // and lands on Stone.
    EXPECT_EQ(list.Last(), At(stone_));
    EXPECT_EQ(list.Current(), At(stone_));
    list.Reset();
    EXPECT_EQ(list.Current(), 0);
}

// GetAttribute and SetAttribute with id 1 read and write the current position. SetPosition refuses
// only 0 and all ones; every other value is taken without a check.
TEST_F(ObjectListTest, PositionsAreSetAndReadWithoutChecks) {
    ChainList list = List();
    // No current entry: no answer, last error 11.
    std::int32_t buffer = 7;
    EXPECT_EQ(list.GetAttribute(kAttrPosition, &buffer), nullptr);
    EXPECT_EQ(list.LastErrorWord(), 11u);
    // On the no-entry path the caller's buffer is left as it was, so the 7 written before the call
    // survives.
    EXPECT_EQ(buffer, 7);

    list.First();
    EXPECT_EQ(list.GetAttribute(kAttrPosition, &buffer), &buffer);
    EXPECT_EQ(buffer, At(adams_));
    EXPECT_EQ(list.GetAttribute(0x40000055, &buffer), nullptr);  // an id the base does not answer
    // With a null buffer the answer is 4 bytes taken from the engine allocator. The caller owns
    // them and frees them with EngineFree below.
    void* made = list.GetAttribute(kAttrPosition, nullptr);
    ASSERT_NE(made, nullptr);
    std::int32_t inMade = 0;
    std::memcpy(&inMade, made, 4);
    EXPECT_EQ(inMade, At(adams_));
    EngineFree(made);

    const struct {
        std::int32_t position;
        std::int32_t after;  // SetPosition's answer
    } positions[] = {{0, At(adams_)}, {-1, At(adams_)}, {12345, 12345}, {At(stone_), At(stone_)}};
    for (const auto& p : positions) EXPECT_EQ(list.SetPosition(p.position), p.after) << p.position;

    const std::int32_t any = 4242;
    EXPECT_EQ(list.SetAttribute(kAttrPosition, nullptr), -1);
    // 0x40000001 has type 4 (32-bit) in its top four bits but is not id 1, so the base refuses it
    // like any other id.
    EXPECT_EQ(list.SetAttribute(0x40000001, &any), -1);
    // The value 4242 names no record, yet it becomes the current position; Current below answers
    // it.
    EXPECT_EQ(list.SetAttribute(kAttrPosition, &any), 0);  // unchecked
    EXPECT_EQ(list.Current(), 4242);
}

// Each case fixes the starting entry and checks both Match's answer and where the list stands
// afterwards.
TEST_F(ObjectListTest, MatchFindsByTypeAndLeavesTheListAloneOnAMiss) {
    ChainList list = List();
    const std::uint16_t stoneFlags = 0x0300, flagsOfNone = 0x7777;
    // Stone's 32-bit number is read straight from its record at kEntryNumber, so the 32-bit cases
    // compare against what the file actually holds.
    const std::uint32_t stoneNumber = session_->DirectoryDatabase()->ReadLink(stone_ + kEntryNumber);
    const std::int32_t unchecked = 888, allOnes = -1;
    struct Case {
        const char* what;
        std::uint32_t id;
        const void* value;
        std::uint32_t flags;
        std::uint32_t start;  // the entry current before the call (0: none)
        std::uint32_t found;
    };
    // Text matching ignores case. A whole-text match needs every character unless kMatchPrefix is
    // set, and a prefix longer than the stored text finds nothing. Numbers with the prefix flag
    // are not searched. kMatchFromCurrent finds nothing that lies before the current entry.
    const Case cases[] = {
        {"whole text, without case", kChainName, "REPORT", 0, ives_, report_},
        {"whole text wants every character", kChainName, "Rep", 0, ives_, 0},
        {"prefix", kChainName, "Rep", kMatchPrefix, ives_, report_},
        {"prefix longer than the text", kChainName, "Reports", kMatchPrefix, ives_, 0},
        {"a two-part name in its list form", kChainName, "ives, NORA", 0, stone_, ives_},
        {"a text without its zero is damage", kChainUnterminated,
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAAAAAAAAAAAAAAA",
         0, ives_, 0},
        {"16-bit", kChainFlags, &stoneFlags, 0, adams_, stone_},
        {"16-bit absent", kChainFlags, &flagsOfNone, 0, adams_, 0},
        {"16-bit with the prefix flag: no search", kChainFlags, &stoneFlags, kMatchPrefix, adams_, 0},
        {"32-bit", kChainNumber, &stoneNumber, 0, 0, stone_},
        {"32-bit with the prefix flag: no search", kChainNumber, &stoneNumber, kMatchPrefix, adams_, 0},
        {"from the current entry, found there", kChainName, "stone", kMatchFromCurrent, stone_, stone_},
        {"from the current entry, not before it", kChainName, "Adams", kMatchFromCurrent, report_, 0},
        {"another type", 0x30000003, "Adams", 0, ives_, 0},
        {"a position-typed id starts where it is", 0x40000001, &stoneNumber, 0, report_, 0},
        {"null value", kChainName, nullptr, 0, ives_, 0},
        {"id 1 all ones", kAttrPosition, &allOnes, kMatchPosition, ives_, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset first, so a case whose start is 0 really begins with no current entry rather than
        // the previous case's result.
        list.Reset();
        if (c.start) list.SetPosition(At(c.start));
        EXPECT_EQ(list.Match(c.id, c.value, c.flags), At(c.found));
        // On a miss the list must stay where it was: the start entry, or no entry when the start
        // is 0.
        EXPECT_EQ(list.Current(), At(c.found ? c.found : c.start));
    }
    // Id 1 takes any other value as the position, unchecked.
    list.SetPosition(At(ives_));
    // With id 1 and flags 1 no search is made: 888 is taken as the position unchecked. The
    // all-ones case above shows that -1 alone is refused.
    EXPECT_EQ(list.Match(kAttrPosition, &unchecked, kMatchPosition), unchecked);
    EXPECT_EQ(list.Current(), unchecked);
}

// Count walks with First and Next, then returns through Match on id 1. A list with no current
// entry therefore ends on Stone, while a list that stood on Ives returns to Ives.
TEST_F(ObjectListTest, CountAndLocateReturnAsTheyPromise) {
    ChainList list = List();
    // Without a current entry the count ends on the last entry.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Current(), At(stone_));
    list.SetPosition(At(ives_));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Current(), At(ives_));

    EXPECT_EQ(list.Locate(At(report_)), At(report_));
    EXPECT_EQ(list.Current(), At(report_));
    // Report plus 2 lies inside a record and is never reached. Locate answers 0 and leaves the
    // list on the last entry, Stone.
    EXPECT_EQ(list.Locate(At(report_) + 2), 0);
    EXPECT_EQ(list.Current(), At(stone_));

    // An empty chain.
    ChainList empty(session_.get(), session_->DirectoryDatabase(), {kKindDirectory, kHdrSettingsRoot, kEntryPrev});
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Last(), 0);
    EXPECT_EQ(empty.Locate(At(adams_)), 0);
    EXPECT_EQ(empty.First(), 0);
}

// Pointing Stone's next link at Adams makes the chain loop. Each walk must end by raising damage
// through the walk bound instead of circling forever.
TEST_F(ObjectListTest, ACycleOfDamagedLinksEndsAWalkAsDamage) {
    CNamedDbFile& db = Db();
    db.BeginUpdate();
    db.WriteLink(stone_ + kEntryNext, adams_);
    db.EndUpdate();
    const std::function<void(ChainList&)> walks[] = {
        [](ChainList& l) { l.Last(); },
        [](ChainList& l) { l.Count(); },
        [](ChainList& l) { l.Locate(1); },
        [](ChainList& l) { l.Match(kChainName, "Nobody", 0); },
    };
    for (const auto& walk : walks) {
        // The raise leaves its session invalid (Valid 0 below), so each walk needs its own freshly
        // logged-in session.
        auto s = NewSession();  // a raise ends its session
        ASSERT_EQ(s->Login("Eastside", "secret"), 0);
        ChainList list(s.get(), s->DirectoryDatabase());
        // RaisedBy gives back the status the walk raised; -1 is the damage status.
        EXPECT_EQ(RaisedBy([&] { walk(list); }), -1);
        EXPECT_EQ(s->Valid(), 0);
    }
}

// Criteria objects are stored and handed back by SetCriteria but change nothing a list answers.
// The lists never delete them, so the test does.
TEST_F(ObjectListTest, CriteriaAreKeptAndConsultedByNothing) {
    CCriteria* a = CreateCriteria(17);
    CCriteria* b = CreateCriteria(-3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Value(), 17);
    EXPECT_EQ(a->Kind(), kKindDefault);

    ChainList plain = List(), with = List();
    EXPECT_EQ(with.SetCriteria(a), nullptr);
    EXPECT_EQ(with.SetCriteria(b), a);
    EXPECT_EQ(with.Criteria(), b);
    // Walks both lists side by side. Every position must agree, and the loop stops as soon as
    // either list runs out.
    for (std::int32_t p = plain.First(), q = with.First(); p || q; p = plain.Next(), q = with.Next()) {
        EXPECT_EQ(p, q);
        if (!p || !q) break;
    }
    EXPECT_EQ(plain.Count(), with.Count());
    EXPECT_EQ(plain.Last(), with.Last());
    EXPECT_EQ(plain.Match(kChainName, "report", 0), with.Match(kChainName, "report", 0));
    // Clearing answers the last object stored. Both objects are still alive and are destroyed by
    // the test.
    EXPECT_EQ(with.SetCriteria(nullptr), b);
    DestroyCriteria(a);
    DestroyCriteria(b);
    DestroyCriteria(nullptr);

    // An allocation that fails gives no object.
    alloc_fault::FailNth(1);
    EXPECT_EQ(CreateCriteria(5), nullptr);
    alloc_fault::Reset();
    alloc_fault::FailNth(1);
    ChainList list = List();
    list.First();
    // The failure is expected to land in the 4-byte allocation for the null buffer, so the answer
    // is null rather than a pointer.
    EXPECT_EQ(list.GetAttribute(kAttrPosition, nullptr), nullptr);
    alloc_fault::Reset();
}

// Refresh(0) drops the cache only when the file has changed; Refresh(1) always drops it.
TEST_F(ObjectListTest, RefreshDropsCachedBlocksOnlyWhenAsked) {
    ChainList list = List();
    list.First();
    // The answer is ignored. This call only brings the list's view of the file up to date, so that
    // the Refresh(0) that follows finds no change.
    list.Refresh(1);  // whatever the file's stamp said before
    EXPECT_EQ(list.Refresh(0), 0);
    EXPECT_EQ(list.Refresh(1), 1);
    // Dropping the cached blocks leaves current_ untouched.
    EXPECT_EQ(list.Current(), At(adams_));  // the position stays
}

// ---- IsValidEntry -----------------------------------------------------------------

TEST_F(ObjectListTest, ValidEntriesAreLinkedBothWaysInsideTheFile) {
    ChainList list = List();
    CDbFile* db = session_->DirectoryDatabase();
    const std::int32_t size = static_cast<std::int32_t>(db->Size());
    struct Case {
        const char* what;
        std::int32_t position;
        std::int16_t valid;
    };
    // A 38-byte directory record at size minus 38 ends exactly at the file size. It is refused
    // because a record must end below the size.
    const Case cases[] = {
        {"first entry (its back link is the root)", At(adams_), 1},
        {"middle entry", At(report_), 1},
        {"last entry", At(stone_), 1},
        {"none", 0, 0},
        {"all ones", -1, 0},
        {"negative", -40, 0},
        {"odd", At(report_) + 1, 0},
        {"inside a record", At(report_) + 2, 0},
        {"the root link itself", static_cast<std::int32_t>(kHdrFirstEntry), 0},
        {"the key block", 600, 0},
        {"reaching the end of the file", size - 38, 0},
        {"past the end", size + 512, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(list.IsValidEntry(c.position), c.valid) << c.what;
    // After these checks the list holds the file size it read, which equals the size the test read
    // at the start.
    EXPECT_EQ(list.CachedFileSize(), size);

    // A broken back link, and a record whose predecessor does not link to it.
    CNamedDbFile& writer = Db();
    writer.BeginUpdate();
    // Report's back link now names Adams instead of Ives, and Stone's names a point inside Report.
    // Both fail the both-ways link test.
    writer.WriteLink(report_ + kEntryPrev, adams_);
    writer.WriteLink(stone_ + kEntryPrev, report_ + 2);
    writer.EndUpdate();
    // Refresh(1) drops the cached blocks so that the writes made through the other file object are
    // read.
    list.Refresh(1);
    EXPECT_EQ(list.IsValidEntry(At(report_)), 0);
    EXPECT_EQ(list.IsValidEntry(At(stone_)), 0);
    // Ives is untouched: Adams still links to it and its back link still names Adams.
    EXPECT_EQ(list.IsValidEntry(At(ives_)), 1);
    // The families' check before writing at the current position.
    list.SetPosition(At(stone_));
    EXPECT_FALSE(list.PositionIsValid());
    list.SetPosition(At(ives_));
    EXPECT_TRUE(list.PositionIsValid());
}

TEST_F(ObjectListTest, TheFileSizeIsReadAgainOnlyForARecordBeyondIt) {
    ChainList list = List();
    for (std::uint32_t e : {adams_, ives_, report_, stone_}) ASSERT_EQ(list.IsValidEntry(At(e)), 1);
    const std::int32_t seen = list.CachedFileSize();
    // Within the size seen, with the records' blocks cached, the file is not
    // touched at all.
    const int seeks = files::fault::Count(files::fault::Op::Seek);
    EXPECT_EQ(list.IsValidEntry(At(ives_)), 1);
    EXPECT_EQ(list.IsValidEntry(At(report_) + 1), 0);
    EXPECT_EQ(files::fault::Count(files::fault::Op::Seek), seeks);
    // Another client grows the directory: an entry past the size seen is
    // found valid once the size is read again.
    std::vector<std::uint32_t> added;
    CNamedDbFile& writer = Db();
    writer.BeginUpdate();
    // Forty new entries grow the file past the size the list saw. The assert makes sure the last
    // one really lies beyond that size.
    for (int i = 0; i < 40; ++i)
        added.push_back(testsupport::AddEntry(writer, testsupport::StoredName("Zed" + std::to_string(100 + i))));
    writer.EndUpdate();
    ASSERT_GE(static_cast<std::int32_t>(added.back()), seen);
    // RecordInFile reads the size once more before refusing, so the new entry is accepted and the
    // cached size grows.
    EXPECT_EQ(list.IsValidEntry(static_cast<std::int32_t>(added.back())), 1);
    EXPECT_GT(list.CachedFileSize(), seen);
}

TEST_F(ObjectListTest, AnEntryAnotherProcessUnlinkedIsInvalidAfterRefresh) {
    ChainList list = List();
    ASSERT_EQ(list.IsValidEntry(At(report_)), 1);
    testsupport::ChildProcesses children(1);
    const std::string path = File("clandata");
    const KeyRecord creator = KeyRecord::Default();
    // The child opens the same directory file with its own cache and a fake session, and removes
    // Report inside an update. It exits 0 on success, 10 if the open fails and 11 if nothing was
    // removed.
    const pid_t child = children.Spawn([&] {
        testsupport::FakeSession session;
        CBlockCache cache;
        CNamedDbFile db(&session, &cache, 0, path.c_str(), &creator);
        if (!db.Open(kModeReadWrite | kShareDenyNone)) return 10;
        db.BeginUpdate();
        const bool removed = testsupport::RemoveEntry(db, testsupport::StoredName("Report"));
        db.EndUpdate();
        return removed ? 0 : 11;
    });
    ASSERT_EQ(children.Wait(child), 0);
    // Refresh(0) answers 1 because the child changed the file, and the stale blocks are dropped.
    EXPECT_EQ(list.Refresh(0), 1);  // the file has changed
    EXPECT_EQ(list.IsValidEntry(At(report_)), 0);
    // After the removal Stone's back link names Ives, so Stone still passes the link test.
    EXPECT_EQ(list.IsValidEntry(At(stone_)), 1);  // its successor now links back past it
}

TEST_F(ObjectListTest, EachKindIsCheckedByItsOwnLayout) {
    // A user's file: the Inbox is the first record of the folder chain.
    const testsupport::Seeded nora = Seed("Ives", "Nora2");
    auto user = NewSession();
    (void)user->Login("Nora2 Ives", "x");
    ASSERT_EQ(user->LoginType(), kLoginUser);
    CDbFile* file = user->UserDb();
    ASSERT_NE(file, nullptr);
    // The root link at kHdrFirstFolder gives the first folder record, the Inbox.
    const auto inbox = static_cast<std::int32_t>(file->ReadLink(kHdrFirstFolder));
    ChainList folders(user.get(), file, {kKindFolders, kHdrFirstFolder, kFolderPrev});
    EXPECT_EQ(folders.IsValidEntry(inbox), 1);
    EXPECT_EQ(folders.IsValidEntry(inbox + 2), 0);
    EXPECT_EQ(folders.Count(), 1);

    // The same directory entries under other kinds: other record sizes and
    // back links, or no record test at all.
    struct Case {
        std::uint32_t kind;
        std::int16_t valid;
    };
    // Only the directory kind applies the directory record test to Report's position. Every other
    // kind here, including the unknown 0x200000, answers 0 for the same position.
    const Case cases[] = {{kKindDirectory, 1},   {kKindMemList, 0},  {kKindItemStore, 0}, {kKindAddress, 0},
                          {kKindMessageFile, 0}, {kKindSettings, 0}, {0x200000, 0}};
    for (const Case& c : cases) {
        ChainList list(session_.get(), session_->DirectoryDatabase(), {c.kind, kHdrFirstEntry, kEntryPrev});
        EXPECT_EQ(list.IsValidEntry(At(report_)), c.valid) << c.kind;
    }
    // Ordinal kinds: 1 .. Count.
    for (std::uint32_t kind : {kKindRecipients, kKindItems, kKindContainerMessages, kKindEnclosures}) {
        ChainList list(session_.get(), session_->DirectoryDatabase(), {kind, kHdrFirstEntry, kEntryPrev});
        const std::int32_t n = list.Count();
        // There are 5 entries: the four seeded in SetUp plus Nora2 Ives seeded above. Valid
        // ordinals are therefore 1 to 5, and a record offset is not one.
        ASSERT_EQ(n, 5);
        EXPECT_EQ(list.IsValidEntry(0), 0) << kind;
        EXPECT_EQ(list.IsValidEntry(1), 1) << kind;
        EXPECT_EQ(list.IsValidEntry(n), 1) << kind;
        EXPECT_EQ(list.IsValidEntry(n + 1), 0) << kind;
        EXPECT_EQ(list.IsValidEntry(At(report_)), 0) << kind;
    }
    // Without a database nothing is valid.
    ChainList none(session_.get(), nullptr);
    EXPECT_EQ(none.IsValidEntry(At(report_)), 0);
    EXPECT_EQ(none.Refresh(1), 0);
    (void)nora;
}

// ---- construction -----------------------------------------------------------------

void SessionProc(std::int32_t status, std::int32_t, std::int32_t) { std::fprintf(stderr, "session %d\n", status); }
void FatalProc(std::int32_t status, std::int32_t, std::int32_t) { std::fprintf(stderr, "fatal %d\n", status); }
::testing::Matcher<const std::string&> OnlyTheFatalProcedure() {
    // Matches output that contains the fatal procedure's -22 line and nothing from the session's
    // procedure.
    return ::testing::AllOf(::testing::HasSubstr("fatal -22\n"), ::testing::Not(::testing::HasSubstr("session")));
}

// The default rule wants a user or an administrator, while AnyLogin also admits a guest. A refused
// construction raises -22 and invalidates that session.
TEST_F(ObjectListTest, ListsNeedALoginTheirFamilyAccepts) {
    // Who may make which list: users and administrators always, guests only
    // where the family says so.
    auto guest = NewSession();
    ASSERT_EQ(guest->LoginGuest(), 0);
    EXPECT_NO_THROW(ChainList(guest.get(), guest->DirectoryDatabase(), {}, CObjectList::LoginRule::AnyLogin));
    EXPECT_EQ(RaisedBy([&] { ChainList(guest.get(), guest->DirectoryDatabase()); }), -22);
    EXPECT_EQ(guest->Valid(), 0);

    const testsupport::Seeded nora = Seed("Ives", "Nora2");
    auto user = NewSession();
    (void)user->Login("Nora2 Ives", "x");
    ASSERT_EQ(user->LoginType(), kLoginUser);
    ChainList parent(user.get(), user->DirectoryDatabase());
    // A list made from a parent list takes the parent's session and starts with kind 1.
    testsupport::PositionSource child(&parent);
    EXPECT_EQ(child.Session(), user.get());
    EXPECT_EQ(child.Kind(), kKindMemList);
    // A list made from a guest's list takes the guest's session, which is
    // not enough for it.
    auto guest2 = NewSession();
    ASSERT_EQ(guest2->LoginGuest(), 0);
    ChainList guestParent(guest2.get(), guest2->DirectoryDatabase(), {}, CObjectList::LoginRule::AnyLogin);
    // The guest parent passes on its guest session, which the child list's user-or-administrator
    // rule refuses.
    EXPECT_EQ(RaisedBy([&] { testsupport::PositionSource orphan(&guestParent); }), -22);
    EXPECT_EQ(guest2->Valid(), 0);
    (void)nora;
}

// Each death-test child clears the process-end hook. The refused construction must then run the
// session's error procedure before the fatal one, and exit with the engine's fatal code.
TEST_F(ObjectListTest, AListWithoutTheLoginEndsTheProcessThroughTheSessionsErrorPath) {
    auto loggedOut = NewSession();
    loggedOut->SetSessionErrorProc(&SessionProc);
    SetFatalErrorProc(&FatalProc);
    EXPECT_EXIT(
        {
            SetProcessEndHook(nullptr);
            ChainList list(loggedOut.get(), nullptr);
        },
        ::testing::ExitedWithCode(cmdline::kExitEngineFatal), ::testing::HasSubstr("session -22\nfatal -22\n"));
    // A guest where the family wants a user.
    auto guest = NewSession();
    ASSERT_EQ(guest->LoginGuest(), 0);
    guest->SetSessionErrorProc(&SessionProc);
    EXPECT_EXIT(
        {
            SetProcessEndHook(nullptr);
            ChainList list(guest.get(), guest->DirectoryDatabase());
        },
        ::testing::ExitedWithCode(cmdline::kExitEngineFatal), ::testing::HasSubstr("session -22\nfatal -22\n"));
    // No session: only the process's fatal procedure.
    EXPECT_EXIT(
        {
            SetProcessEndHook(nullptr);
            ChainList list(static_cast<CDirectorySession*>(nullptr), nullptr);
        },
        ::testing::ExitedWithCode(cmdline::kExitEngineFatal), OnlyTheFatalProcedure());
    EXPECT_EXIT(
        {
            SetProcessEndHook(nullptr);
            testsupport::PositionSource orphan(static_cast<CDirectorySession*>(nullptr));
        },
        ::testing::ExitedWithCode(cmdline::kExitEngineFatal), OnlyTheFatalProcedure());
}

}  // namespace
}  // namespace orvo::postoffice
