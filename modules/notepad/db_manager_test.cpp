/*
 * Tests the record manager through two subclasses. One is a bare class that fills the pure virtual
 * with a null pointer, so file-bound operations keep the base behaviour; the other is the note
 * file manager built by NoteManager. Add and Ids are helpers that add a record by id, category and
 * attributes, and read back all ids in slot order. The tests cover slot reuse and growth, sorts,
 * Reorder, GetAllIds, GetNth, option bits and filtered iterations. They also cover the note
 * manager's updates, categories, application information, block conversion, line-ending copies and
 * a text buffer.
 */
#include "modules/notepad/db_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"

namespace orvo::notepad {
namespace {

// The bare manager: everything that needs a file is missing.
class BareManager : public CDbManager {
public:
    // Mode 6 and options 3, so UsesCategories starts out true.
    BareManager() : CDbManager(6, 3) {}
    const std::uint8_t* GetAppDataPointer() override { return nullptr; }
};

// Each test gets a fresh manager, so no records or categories carry over between tests.
CNoteDbFileManager NoteManager() { return CNoteDbFileManager(nullptr, 3, "NotePadDB", "", "notes", 6, false); }

// ASSERT_EQ inside a void helper stops only this helper on failure, not the calling test.
void Add(CDbManager& m, std::int32_t id, std::int32_t category = 0, std::uint32_t attrs = 0) {
    CDbRecord r;
    r.SetId(id);
    r.SetCategory(category);
    r.SetAttributes(attrs);
    ASSERT_EQ(m.AddRecord(&r), kOk);
}

// The buffer is sized to Count(), so GetAllIds cannot report kBufferTooSmall; the vector is then
// trimmed to the number written.
std::vector<std::int32_t> Ids(CDbManager& m) {
    std::vector<std::int32_t> ids(m.Count());
    std::uint32_t n = static_cast<std::uint32_t>(ids.size());
    EXPECT_EQ(m.GetAllIds(ids.data(), &n), kOk);
    ids.resize(n);
    return ids;
}

TEST(RecordManager, AddRecordReusesFreedSlotsAndGrowsBy2000) {
    CNoteDbFileManager m = NoteManager();
    EXPECT_EQ(m.Capacity(), 0u);
    // Ids 100 to 2099 fill slots 0 to 1999, exactly one growth step.
    for (int i = 0; i < 2000; ++i) Add(m, 100 + i);
    EXPECT_EQ(m.Capacity(), 2000u);
    CDbRecord gone;
    gone.SetId(105);
    // Id 105 sits in slot 5.
    ASSERT_EQ(m.DeleteRecord(gone), kOk);
    EXPECT_EQ(m.Count(), 1999u);

    CDbRecord r;
    r.SetId(9999);
    ASSERT_EQ(m.AddRecord(&r), kOk);
    EXPECT_EQ(r.GetIndex(), 5) << "the caller's record learns its slot";
    ASSERT_NE(m.At(5), nullptr);
    EXPECT_EQ(m.At(5)->GetId(), 9999);
    EXPECT_EQ(m.At(5)->GetIndex(), 5);
    EXPECT_EQ(m.Capacity(), 2000u);

    // The hint is now at 6 and every slot above it is full, so the array grows by 2000 and the
    // record lands in slot 2000.
    Add(m, 7777);
    EXPECT_EQ(m.Capacity(), 4000u);
    EXPECT_EQ(m.At(2000)->GetId(), 7777);
    EXPECT_EQ(m.Count(), 2001u);
}

TEST(RecordManager, SortByIdentifierRenumbersIndices) {
    BareManager m;
    for (int id : {30, 10, 20, 5}) Add(m, id);
    // Kind 1 is kSortById.
    ASSERT_EQ(m.Sort(1), kOk);
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{5, 10, 20, 30}));
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m.At(i)->GetIndex(), static_cast<std::int32_t>(i));
    // 9 is not a sort kind, so Sort refuses it.
    EXPECT_EQ(m.Sort(9), kNotSupported);
}

TEST(RecordManager, SortsByPropertyKeepOrderOtherwise) {
    BareManager m;
    Add(m, 1, 3);
    Add(m, 2, 1, kAttrModified);
    Add(m, 3, 3, kAttrDeleted);
    Add(m, 4, 0);
    ASSERT_EQ(m.Sort(kSortAttributesFirst), kOk);
    // Ids 2 and 3 carry attributes and keep their order, followed by 1 and 4.
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{2, 3, 1, 4}));
    ASSERT_EQ(m.Sort(kSortByCategory), kOk);
    // Along the order 2, 3, 1, 4 the categories are 1, 3, 3, 0, so a stable category sort gives 4,
    // 2, 3, 1.
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{4, 2, 3, 1}));
}

TEST(RecordManager, ReorderRefusesAndLeavesTheOrder) {
    BareManager m;
    for (int id : {1, 2, 3}) Add(m, id);
    const std::int32_t tooFew[] = {3, 1};
    // Two ids for three held records fail the count check.
    EXPECT_EQ(m.Reorder(tooFew, 2), kReorderCountDiffers);
    const std::int32_t unknown[] = {3, 1, 99};
    // Id 99 is not held, so the whole list is refused before anything moves, as the next check
    // shows.
    EXPECT_EQ(m.Reorder(unknown, 3), kReorderUnknownId);
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{1, 2, 3}));

    const std::int32_t order[] = {3, -1, 1};
    // The -1 entry is skipped, 3 and 1 go first, and 2, which is not named, follows.
    ASSERT_EQ(m.Reorder(order, 3), kOk);
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{3, 1, 2})) << "records not named follow in their order";
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(m.At(i)->GetIndex(), static_cast<std::int32_t>(i));
}

TEST(RecordManager, GetAllIdsWritesTheNeededCountBack) {
    BareManager m;
    for (int id : {7, 8, 9}) Add(m, id);
    std::int32_t ids[2];
    std::uint32_t n = 2;
    // There is room for 2 ids but 3 are held, so n comes back as 3.
    EXPECT_EQ(m.GetAllIds(ids, &n), kBufferTooSmall);
    EXPECT_EQ(n, 3u);
    // A null buffer is refused even though n now fits.
    EXPECT_EQ(m.GetAllIds(nullptr, &n), kNullArgument);
}

TEST(RecordManager, GetNthCountsHeldRecords) {
    CNoteDbFileManager m = NoteManager();
    for (int id : {1, 2, 3}) Add(m, id);
    CDbRecord two;
    two.SetId(2);
    ASSERT_EQ(m.DeleteRecord(two), kOk);
    CDbRecord out;
    // The held records are now 1 and 3, so position 1 is id 3 and position 2 lies past the end.
    ASSERT_EQ(m.GetNth(1, &out), kOk);
    EXPECT_EQ(out.GetId(), 3);
    EXPECT_EQ(m.GetNth(2, &out), kNoRecord);
}

// Every file-bound call on the bare class returns kNotSupported. FirstRecord is included because
// the NextHeld it reaches is unsupported here.
TEST(RecordManager, BareManagerRefusesFileOperations) {
    BareManager m;
    Add(m, 1);
    CDbRecord r;
    r.SetId(1);
    std::uint32_t n = 0;
    AppInfoRequest req;
    // The calls are evaluated in list order into the array, so the index in a failure message
    // identifies the call.
    const std::int32_t results[] = {
        m.OpenFile(0),
        m.Open(),
        m.Close(0),
        m.GetRecordCount(&n),
        m.Reserved8(),
        m.RemoveCategory(1, true),
        m.MoveCategory(1, 2),
        m.ChangeCategory(1, 2, true),
        m.UpdateRecord(r),
        m.DeleteRecord(r),
        m.UpdateRecordAt(0, r),
        m.Reserved27(),
        m.Reserved28(),
        m.FindFirstWithFourthBit(&r),
        m.PurgeDeleted(),
        m.MarkDeleted(&r),
        m.LoadOnce(),
        m.SaveAtClose(),
        m.LoadAll(),
        m.StoreCategoriesIfChanged(),
        m.ReassignCategories(nullptr),
        m.GetSortInfo(&req),
        m.SetSortInfo(&req),
        m.GetAppInfo(&req),
        m.SetAppInfo(&req),
        m.HasAppData(),
        m.SetAppData(0, nullptr),
        m.CopyAppData(nullptr, &n),
        m.GetAppDataLength(),
        m.SetDatabaseHeader("x", 0, 0, 0, 0, 0, 0, 0, 0),
        m.LoadCategories(),
        m.StoreCategories(),
        m.NextHeld(&r),
        m.NextWithAttributes(&r),
        m.NextMarked(&r),
        m.NextInCategory(&r),
        m.NextInCategoryWithAttributes(&r),
        m.FirstRecord(&r),
    };
    for (std::size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], kNotSupported) << "call " << i;
    // The refused DeleteRecord and MarkDeleted calls left the record and its attributes untouched.
    EXPECT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.At(0)->GetAttributes(), 0u);
}

TEST(RecordManager, FilteredIterationsFilterAsNamed) {
    CNoteDbFileManager m = NoteManager();
    Add(m, 1, 2);
    Add(m, 2, 3, kAttrDeleted);
    Add(m, 3, 3);
    Add(m, 4, 3, kAttrModified);
    Add(m, 5, 2, kAttrArchived);
    // Collects ids starting from the First* status, then calls NextRecord until a status other
    // than kOk comes back.
    auto collect = [&](std::int32_t first, CDbRecord& r) {
        std::vector<std::int32_t> ids;
        for (std::int32_t st = first; st == kOk; st = m.NextRecord(&r)) ids.push_back(r.GetId());
        return ids;
    };
    CDbRecord r;
    // A plain pass visits all five records in slot order.
    EXPECT_EQ(collect(m.FirstRecord(&r), r), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    // Category 3 holds ids 2, 3 and 4.
    EXPECT_EQ(collect(m.FirstInCategory(3, &r), r), (std::vector<std::int32_t>{2, 3, 4}));
    // Of those, only 2 (deleted) and 4 (modified) carry attributes.
    EXPECT_EQ(collect(m.FirstInCategoryWithAttributes(3, &r), r), (std::vector<std::int32_t>{2, 4}));
    // Ids 2, 4 and 5 have attributes.
    EXPECT_EQ(collect(m.FirstWithAttributes(&r), r).size(), 3u);
    // Only 2 (deleted) and 5 (archived) share a bit with the mask.
    EXPECT_EQ(collect(m.FirstWithMask(kAttrDeleted | kAttrArchived, &r), r).size(), 2u);
    // The kind stays set after the pass ends.
    EXPECT_EQ(m.IterationKind(), kIterWithMask);

    CDbRecord marked;
    marked.SetId(3);
    ASSERT_EQ(m.FindById(3, &marked), kOk);
    // Earlier sorts moved records between slots, so the slot is found through IndexOfId rather
    // than assumed.
    m.At(static_cast<std::uint32_t>(m.IndexOfId(3)))->SetMarked(true);
    EXPECT_EQ(collect(m.FirstMarked(&r), r), (std::vector<std::int32_t>{3}));
    ASSERT_EQ(m.FindById(3, &marked), kOk);
    EXPECT_FALSE(m.At(static_cast<std::uint32_t>(m.IndexOfId(3)))->IsMarked()) << "FindById clears the marked bit";
    // With no marked record left, the first call already ends the pass.
    EXPECT_EQ(m.FirstMarked(&r), kNoRecord);
}

TEST(RecordManager, OptionSettersClearBits) {
    BareManager m;  // options 3: categories used
    EXPECT_TRUE(m.UsesCategories());
    m.SetUsesCategories(false);
    // Clearing a second time changes nothing; bit 2 remains, so the options read 2.
    m.SetUsesCategories(false);
    EXPECT_FALSE(m.UsesCategories());
    EXPECT_EQ(m.Options(), 2u);
    m.SetUsesCategories(true);
    EXPECT_EQ(m.Options(), 3u);
    // Clearing bit 2 also clears bit 1, so the options go from 3 to 0.
    m.SetOptionBit2(false);
    m.SetOptionBit2(false);
    EXPECT_EQ(m.Options(), 0u);
    m.SetOptionBit4(true);
    EXPECT_TRUE(m.IsOptionBit4Set());
    m.SetOptionBit4(false);
    // Clearing twice leaves the bit cleared.
    m.SetOptionBit4(false);
    EXPECT_FALSE(m.IsOptionBit4Set());
}

TEST(RecordManager, ResetManagerForgetsEverything) {
    CNoteDbFileManager m = NoteManager();
    Add(m, 1);
    // After the reset the array has no slots, so FirstLiveRecord has nothing to return.
    m.ResetManager();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.Capacity(), 0u);
    EXPECT_EQ(m.GetCategoryManager(), nullptr);
    EXPECT_EQ(m.FirstLiveRecord(), nullptr);
}

TEST(NoteFileManager, NextLiveRecordSkipsEmptySlotsAndDeletedRecords) {
    CNoteDbFileManager m = NoteManager();
    for (int id : {1, 2, 3, 4}) Add(m, id);
    CDbRecord r;
    r.SetId(2);
    // Id 2 is removed outright.
    ASSERT_EQ(m.DeleteRecord(r), kOk);
    r.SetId(3);
    // Id 3 stays held but is flagged deleted, and the caller's record shows the flag.
    ASSERT_EQ(m.MarkDeleted(&r), kOk);
    EXPECT_TRUE(r.IsDeleted());
    std::vector<std::int32_t> live;
    // The live pass skips both the removed record and the one flagged deleted.
    for (CDbRecord* p = m.FirstLiveRecord(); p != nullptr; p = m.NextLiveRecord()) live.push_back(p->GetId());
    EXPECT_EQ(live, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(m.NextLiveRecord(), nullptr);
    // It starts a plain iteration, whatever filter ran before.
    CDbRecord first;
    ASSERT_EQ(m.FirstInCategory(0, &first), kOk);
    ASSERT_NE(m.FirstLiveRecord(), nullptr);
    EXPECT_EQ(m.IterationKind(), kIterHeld);
    r.SetId(42);
    // Id 42 was never added, so both calls report kRecordNotHeld.
    EXPECT_EQ(m.MarkDeleted(&r), kRecordNotHeld);
    EXPECT_EQ(m.DeleteRecord(r), kRecordNotHeld);
    // Purging drops the record flagged deleted, leaving records 1 and 4.
    ASSERT_EQ(m.PurgeDeleted(), kOk);
    EXPECT_EQ(m.Count(), 2u);
}

TEST(NoteFileManager, UpdateAndCategoryChanges) {
    CNoteDbFileManager m = NoteManager();
    Add(m, 1, 2, kAttrArchived);
    Add(m, 2, 5);
    CDbRecord u;
    u.SetId(1);
    u.SetCategory(7);
    u.SetAttributes(kAttrDeleted);
    // SetData returns 0 on success here.
    EXPECT_EQ(0, u.SetData(2, "hi"));
    // The changed flag is cleared first, so the check below shows that UpdateRecord set it.
    m.SetChangedMark(false);
    ASSERT_EQ(m.UpdateRecord(u), kOk);
    EXPECT_TRUE(m.IsChanged());
    // Record 1 sits in slot 0 and takes the update's category.
    EXPECT_EQ(m.At(0)->GetCategory(), 7);
    EXPECT_EQ(m.At(0)->GetAttributes(), 0u) << "updates clear attributes";
    EXPECT_EQ(m.At(0)->GetIndex(), 0);
    u.SetId(99);
    EXPECT_EQ(m.UpdateRecord(u), kRecordNotHeld);
    // A negative slot is refused the same way as an unknown id.
    EXPECT_EQ(m.UpdateRecordAt(-1, u), kRecordNotHeld);

    // Every record in category 5, here only id 2, moves to 7 and is marked modified.
    ASSERT_EQ(m.MoveCategory(5, 7), kOk);
    EXPECT_EQ(m.At(1)->GetCategory(), 7);
    EXPECT_TRUE(m.At(1)->IsModified());
    // Both calls refuse category 16 as out of range.
    EXPECT_EQ(m.ChangeCategory(16, 0, false), kCategoryOutOfRange);
    EXPECT_EQ(m.RemoveCategory(16, true), kCategoryOutOfRange);
    // Both records are now in category 7, so removing it without keeping records deletes both and
    // the count drops to 0.
    ASSERT_EQ(m.RemoveCategory(7, false), kOk);
    EXPECT_EQ(m.Count(), 0u);

    Add(m, 3, 4);
    // One entry per category, -1 for the rest; entry 4 maps category 4 to 1.
    std::int32_t table[16];
    std::fill(std::begin(table), std::end(table), -1);
    table[4] = 1;
    ASSERT_EQ(m.ReassignCategories(table), kOk);
    EXPECT_EQ(m.At(0)->GetCategory(), 1);
    EXPECT_EQ(m.ReassignCategories(nullptr), kNullArgument);
}

TEST(NoteFileManager, CategoriesLiveInTheApplicationInformation) {
    CNoteDbFileManager m = NoteManager();
    // Before any application information exists, there is no category block to load and no
    // category manager.
    EXPECT_EQ(m.LoadCategories(), kNoCategoryData);
    EXPECT_EQ(m.GetCategoryManager(), nullptr);
    EXPECT_EQ(m.HasAppData(), 0);

    // App data goes behind the category block.
    ASSERT_EQ(m.SetAppData(3, "abc"), kOk);
    // The application information grows to the fixed head, the category block and the 3 data
    // bytes.
    EXPECT_EQ(m.AppInfo().size(), kAppInfoHeadSize + kCategoryBlockSize + 3);
    EXPECT_EQ(m.GetAppDataLength(), 3);
    EXPECT_EQ(m.HasAppData(), 1);
    char buf[4];
    std::uint32_t size = 2;
    // There is room for 2 of the 3 bytes, so size comes back as 3.
    EXPECT_EQ(m.CopyAppData(buf, &size), kBufferTooSmall);
    EXPECT_EQ(size, 3u);
    size = sizeof buf;
    ASSERT_EQ(m.CopyAppData(buf, &size), kOk);
    EXPECT_EQ(std::string(buf, size), "abc");
    // SetAppData created an empty category block, so loading now succeeds with no categories.
    ASSERT_EQ(m.LoadCategories(), kOk);
    ASSERT_NE(m.GetCategoryManager(), nullptr);
    EXPECT_EQ(m.GetCategoryManager()->GetCount(), 0);

    CDbCategory c;
    c.SetIndex(2);
    c.SetId(12);
    EXPECT_EQ(0, c.SetName("Shop"));
    ASSERT_EQ(m.GetCategoryManager()->AddAndMarkChanged(c), kOk);
    ASSERT_EQ(m.StoreCategoriesIfChanged(), kOk);
    // The stored name is read back as 16 bytes of fixed text at that offset in the block.
    EXPECT_EQ(bytes::GetFixedText(m.AppInfo(), kAppInfoHeadSize + 2 + 32, 16), "Shop");
    EXPECT_EQ(m.GetAppDataLength(), 3) << "the application data stays behind the categories";

    CNoteDbFileManager fresh = NoteManager();
    // A zero length with no data is accepted and leaves only the category block.
    ASSERT_EQ(fresh.SetAppData(0, nullptr), kOk);
    EXPECT_EQ(fresh.GetAppDataLength(), 0) << "only the category block";
    EXPECT_EQ(fresh.GetAppDataPointer(), nullptr);
    // A length of 70000 is refused with kNameTooLong.
    EXPECT_EQ(fresh.SetAppData(70000, buf), kNameTooLong);
}

TEST(NoteFileManager, AppInfoRequestsCopyNameValueAndData) {
    CNoteDbFileManager m = NoteManager();
    AppInfoRequest get;
    // Before SetAppInfo, both reads fail, each with its own status.
    EXPECT_EQ(m.GetAppInfo(&get), kNoAppInfo);
    EXPECT_EQ(m.GetSortInfo(&get), kNoSortInfo);
    std::uint8_t data[5] = {1, 2, 3, 4, 5};
    AppInfoRequest set;
    std::strcpy(set.name, "MemoDB");
    set.length = 5;
    set.data = data;
    set.value = 0x12345678;
    ASSERT_EQ(m.SetAppInfo(&set), kOk);
    // This manager has no category block, so the information is the head plus the 5 data bytes.
    EXPECT_EQ(m.AppInfo().size(), kAppInfoHeadSize + 5);
    std::uint8_t out[5] = {};
    get.bufferSize = 4;
    get.data = out;
    // A bufferSize of 4 for 5 bytes fails, and length reports the 5 bytes needed.
    EXPECT_EQ(m.GetAppInfo(&get), kBufferTooSmall);
    EXPECT_EQ(get.length, 5);
    get.bufferSize = 5;
    ASSERT_EQ(m.GetAppInfo(&get), kOk);
    EXPECT_STREQ(get.name, "MemoDB");
    EXPECT_EQ(get.value, 0x12345678u);
    EXPECT_EQ(std::memcmp(out, data, 5), 0);
}

TEST(NoteFileManager, BlockAndRecordConversionCarryTheFlags) {
    CNoteDbFileManager m = NoteManager();
    struct Case {
        std::uint16_t flags;
        std::uint32_t attributes;
        bool isPrivate;
    };
    // Each of the low four flag bits maps to one attribute, 0x10 maps to the private flag, and
    // 0x1F maps to attribute value 15 plus private.
    const Case cases[] = {{0x01, kAttrModified, false},
                          {0x02, kAttrDeleted, false},
                          {0x04, kAttrArchived, false},
                          {0x08, kAttrFourth, false},
                          {0x10, 0, true},
                          {0x1F, 15, true}};
    for (const Case& c : cases) {
        // The block is a header plus 3 data bytes, with the data offset pointing just past the
        // header.
        std::vector<std::uint8_t> block(kRecordHeadSize + 3, 0);
        bytes::PutLE32(block, kRecSize, static_cast<std::uint32_t>(block.size()));
        bytes::PutLE32(block, kRecDataOffset, kRecordHeadSize);
        bytes::PutLE32(block, kRecId, 55);
        bytes::PutLE16(block, kRecFlags, c.flags);
        bytes::PutLE32(block, kRecCategory, 6);
        bytes::PutLE32(block, kRecDataLength, 3);
        block[40] = 'a';
        CDbRecord r;
        ASSERT_EQ(m.BlockToRecord(block, &r), kOk);
        EXPECT_EQ(r.GetAttributes(), c.attributes);
        EXPECT_EQ(r.IsPrivate(), c.isPrivate);
        // A converted block is not held by the manager, so its index is -1.
        EXPECT_EQ(r.GetIndex(), -1);

        // The buffer is prefilled with 0xFF, so the checks show that RecordToBlock writes every
        // field, reserved ones included.
        std::vector<std::uint8_t> back(100, 0xFF);
        bytes::PutLE32(back, kRecSize, 100);
        ASSERT_EQ(m.RecordToBlock(r, back, false), kOk);
        EXPECT_EQ(bytes::GetLE16(back, kRecFlags), c.flags);
        EXPECT_EQ(bytes::GetLE32(back, kRecId), 55u);
        EXPECT_EQ(bytes::GetLE32(back, kRecCategory), 6u);
        EXPECT_EQ(bytes::GetLE32(back, kRecType), 4098u);
        EXPECT_EQ(bytes::GetLE32(back, kRecDataLength), 3u);
        EXPECT_EQ(bytes::GetLE32(back, 12), 0u) << "reserved fields are zero";
        // With the last argument true, the flags are written as 0.
        ASSERT_EQ(m.RecordToBlock(r, back, true), kOk);
        EXPECT_EQ(bytes::GetLE16(back, kRecFlags), 0);
    }
    // A length that runs past the block is refused.
    std::vector<std::uint8_t> bad(kRecordHeadSize + 2, 0);
    bytes::PutLE32(bad, kRecDataOffset, kRecordHeadSize);
    bytes::PutLE32(bad, kRecDataLength, 3);
    CDbRecord r;
    EXPECT_EQ(m.BlockToRecord(bad, &r), kBadRecordHeader);
    // Data that the block's room cannot hold.
    EXPECT_EQ(0, r.SetData(10, "0123456789"));
    // The block has room for 9 data bytes after the header, one short of the 10 that were set.
    std::vector<std::uint8_t> small(kRecordHeadSize + 9, 0);
    bytes::PutLE32(small, kRecSize, static_cast<std::uint32_t>(small.size()));
    EXPECT_EQ(m.RecordToBlock(r, small, false), kBufferTooSmall);
}

TEST(NoteFileManager, TextLineEndings) {
    CNoteDbFileManager m = NoteManager();
    std::string out;
    // Each \n becomes \r\n; the third argument is the input length.
    ASSERT_EQ(m.CopyTextToCrLf("a\nb\n", &out, 4), kOk);
    EXPECT_EQ(out, "a\r\nb\r\n");
    ASSERT_EQ(m.CopyTextToCrLf("plain", &out, 5), kOk);
    EXPECT_EQ(out, "plain");
    EXPECT_EQ(m.CopyTextToCrLf("x", nullptr, 1), kNullArgument);
    // \r\n is turned back into \n over the first 6 characters only, so the trailing c is left out;
    // the call's result is 5.
    EXPECT_EQ(m.CopyTextFromCrLf(&out, "a\r\nb\r\nc", 6), 5);
    EXPECT_EQ(out, "a\nb\n");
}

TEST(GlobalTextBuffer, GrowsAndClears) {
    CGlobalTextBuffer b;
    // A request for 10 bytes gives a size of 256.
    ASSERT_EQ(b.Alloc(10), kOk);
    EXPECT_EQ(b.Size(), 256u);
    ASSERT_EQ(b.Assign(std::string(300, 'x')), kOk);
    // 300 characters leave a size of 556, which is 256 more than the text.
    EXPECT_EQ(b.Size(), 556u);
    EXPECT_EQ(std::string(b.Text()).size(), 300u);
    ASSERT_EQ(b.Grow(1000), kOk);
    EXPECT_EQ(b.Size(), 1064u);
    // Clear(false) empties the text, and only Clear(true) takes the size to 0.
    b.Clear(false);
    EXPECT_STREQ(b.Text(), "");
    b.Clear(true);
    EXPECT_EQ(b.Size(), 0u);
}

}  // namespace
}  // namespace orvo::notepad
