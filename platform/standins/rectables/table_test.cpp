// Rows, statuses, record handles, iteration and orders, shown on expense
// and address tables.
#include "platform/standins/rectables/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {
namespace {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }

    // Appends a record with the given id, status and archive bit; tracking
    // is off so the fields written afterwards keep the status.
    CExpenseRecord Add(std::uint32_t id, int status = 0, bool archived = false, int category = 0) {
        table.SetChangeTracking(false);
        CExpenseRecord r(table);
        EXPECT_EQ(table.AppendBlankRecord(r), kOk);
        r.SetRecordId(id);
        EXPECT_EQ(r.SetStatus(status), kOk);
        r.SetArchiveBit(archived);
        r.SetCategoryId(category);
        r.SetVendor("v" + std::to_string(id));
        // Tracking is switched on as Add returns, whatever it was before, so a test that wants it
        // off after an Add must turn it off again, as the edit loop below does.
        table.SetChangeTracking(true);
        return r;
    }

    // Record ids in the order FindNext visits with `flag`.
    std::vector<std::uint32_t> Walk(int flag) {
        CExpenseIterator it(table);
        CExpenseRecord r(table);
        std::vector<std::uint32_t> ids;
        // The loop ends at the first status other than kOk, so ids holds exactly the rows reached
        // before that.
        for (int st = it.FindFirst(r, flag); st == kOk; st = it.FindNext(r, flag)) ids.push_back(r.GetRecordId());
        return ids;
    }

    CExpenseTable table;
};

TEST_F(TableTest, StatusOrderPutsArchivedDeletedPendingFirstThenChangedThenUnchanged) {
    Add(1, 0);
    Add(2, 1);
    Add(3, 4);
    Add(4, 2);
    Add(5, 0, true);
    Add(6, 8);
    Add(7, 3);
    Add(8, 0);
    Add(9, 2, true);
    // As traced, ids 3 (status 4), 5 (archived), 6 (status 8) and 9 (archived, status 2) form the
    // first group, so the archive bit outranks a changed status. Ids 2, 4 and 7 (statuses 1, 2, 3)
    // follow, then ids 1 and 8 (status 0).
    ASSERT_EQ(table.SortByStatus(), kOk);
    // Within a group the rows keep the order they were added in.
    EXPECT_EQ(Walk(0), (std::vector<std::uint32_t>{3, 5, 6, 9, 2, 4, 7, 1, 8}));
    // Flag 1 leaves out the deleted row only.
    EXPECT_EQ(Walk(1), (std::vector<std::uint32_t>{5, 6, 9, 2, 4, 7, 1, 8}));
}

TEST_F(TableTest, RecordIdOrderAndFindingByIdIncludeDeletedRows) {
    // Placement positions follow append order: id 30 at 0, 10 at 1, 20 at 2 (status 4), 0 at 3 and
    // the second 10 at 4.
    for (std::uint32_t id : {30u, 10u, 20u, 0u, 10u}) Add(id, id == 20 ? 4 : 0);
    CExpenseIterator it(table);
    ASSERT_EQ(it.SortByRecordId(), kOk);
    EXPECT_EQ(Walk(0), (std::vector<std::uint32_t>{0, 10, 10, 20, 30}));
    CExpenseRecord r(table);
    // Flag 1 still finds the deleted row with id 20, so a lookup by id is not filtered by the
    // deleted status.
    ASSERT_EQ(it.FindByRecordId(20, r, 1), kOk);
    EXPECT_TRUE(r.IsDeleted());
    ASSERT_EQ(it.FindByRecordId(10, r, 1), kOk);
    EXPECT_EQ(r.GetPlacementPos(), 1);  // the first added of the two
    ASSERT_EQ(it.FindNext(r, 0), kOk);  // goes on from the found row
    EXPECT_EQ(r.GetPlacementPos(), 4);
    EXPECT_EQ(it.FindByRecordId(99, r, 1), kNotFound);
    EXPECT_EQ(r.GetPlacementPos(), 4);  // a miss leaves the record as it was
}

TEST_F(TableTest, ChangedRowsAreMovedIntoPlaceAsAFullSortWouldPlaceThem) {
    std::mt19937 rng(7);
    // With 400 ids drawn from 0 to 99, most ids repeat, so the order among equal ids is what the
    // check below tests.
    for (int i = 0; i < 400; ++i) Add(rng() % 100);
    table.SortByRecordId();
    CExpenseIterator it(table);
    for (int round = 0; round < 50; ++round) {
        // Change a few ids, add a row, then sort again.
        CExpenseRecord r(table);
        for (int k = 0; k < 3; ++k) {
            // The table only grows from 400 rows, so an index below 400 never misses here.
            ASSERT_EQ(it.GetAt(r, static_cast<int>(rng() % 400)), kOk);
            r.SetRecordId(rng() % 100);
        }
        Add(rng() % 100);
        table.SortByRecordId();
        std::vector<std::pair<std::uint32_t, std::int64_t>> seen;
        for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0))
            seen.emplace_back(r.GetRecordId(), r.GetPlacementPos());
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(table.GetRecordCount()));
        // The pairs compare by id and then by placement position, so equal ids must stay in append
        // order. The size check above rules out a skipped or repeated row.
        ASSERT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "round " << round;
    }
}

TEST_F(TableTest, AWalkKeepsItsOrderWhileItChangesTheSortKeys) {
    // As the pass that sends desktop changes does: order by status, then
    // walk and clear statuses; rows must neither be skipped nor met twice.
    for (std::uint32_t id = 1; id <= 6; ++id) Add(id, id % 2 == 0 ? 1 : 4);
    table.SortByStatus();
    CExpenseIterator it(table);
    CExpenseRecord r(table);
    std::vector<std::uint32_t> seen;
    for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0)) {
        seen.push_back(r.GetRecordId());
        r.SetStatus(0);
        if (seen.size() == 2) {
            CExpenseRecord added(table);
            ASSERT_EQ(table.AppendBlankRecord(added), kOk);  // goes to the end
        }
    }
    // The walk follows the order fixed by SortByStatus even though each visited row now has status
    // 0. The blank row appended mid-walk is still reached, last, with id 0 because none was set.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 3, 5, 2, 4, 6, 0}));
    // Asked again, the order takes the new statuses into account.
    table.SortByStatus();
    EXPECT_EQ(Walk(0), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 0}));
}

TEST_F(TableTest, CategoryDateAndTypeOrders) {
    struct Row {
        std::uint32_t id;
        int category, type;
        std::uint32_t date;
    };
    const Row rows[] = {{1, 3, 5, 300}, {2, 1, 16, maxDate}, {3, 3, 0, 100}, {4, 0, 200, 200}, {5, 1, 5, 100}};
    for (const Row& row : rows) {
        CExpenseRecord r = Add(row.id, 0, false, row.category);
        r.SetExpenseType(row.type);
        r.SetDate(row.date);
    }
    // Category 0 (row 4) comes first, then category 1 (rows 2 and 5), then category 3 (rows 1 and
    // 3), each pair in append order.
    ASSERT_EQ(table.SortByCategory(), kOk);
    EXPECT_EQ(Walk(0), (std::vector<std::uint32_t>{4, 2, 5, 1, 3}));
    CExpenseIterator it(table);
    // The traced order no longer groups rows by category: row 2 with maxDate, rows 3 and 5 at date
    // 100 (types 0 and 5), row 4 at 200, row 1 at 300.
    ASSERT_EQ(it.SubSortByDate(), kOk);
    // No date first; equal dates by type rank ("Airfare" before "Dinner").
    EXPECT_EQ(Walk(0), (std::vector<std::uint32_t>{2, 3, 5, 4, 1}));
    // Types 0, 5, 5, 16 and 200 give rows 3, 5, 1, 2, 4. Rows 5 and 1 share type 5 and go by dates
    // 100 and 300.
    ASSERT_EQ(it.SubSortByType(), kOk);
    // Type 200 names no type and goes last; equal types by date.
    EXPECT_EQ(Walk(0), (std::vector<std::uint32_t>{3, 5, 1, 2, 4}));
}

TEST_F(TableTest, GetAtAndGetOffsetCountTheRowsFlagOneVisits) {
    // Ids 3 and 6 get status 4, so flag 1 visits ids 1, 2, 4, 5 at indexes 0 to 3.
    for (std::uint32_t id = 1; id <= 6; ++id) Add(id, id % 3 == 0 ? 4 : 0);
    table.SortByRecordId();
    CExpenseIterator it(table);
    CExpenseRecord r(table);
    int index = 0;
    for (int st = it.FindFirst(r, 1); st == kOk; st = it.FindNext(r, 1), ++index) {
        EXPECT_EQ(r.GetOffset(), index);
        CExpenseRecord at(table);
        ASSERT_EQ(it.GetAt(at, index), kOk);
        EXPECT_EQ(at.GetRecordId(), r.GetRecordId());
    }
    EXPECT_EQ(index, 4);
    // Index 4 is one past the four visible rows; it and a negative index both return kNotFound.
    EXPECT_EQ(it.GetAt(r, 4), kNotFound);
    EXPECT_EQ(it.GetAt(r, -1), kNotFound);
    ASSERT_EQ(it.FindByRecordId(3, r, 1), kOk);
    EXPECT_EQ(r.GetOffset(), -1);  // deleted rows have no offset
    r.SetStatus(0);
    // The offset follows the status at once: no longer deleted, id 3 sits between id 2 (offset 1)
    // and id 4.
    EXPECT_EQ(r.GetOffset(), 2);
}

TEST_F(TableTest, APurgeInvalidatesOnlyThePurgedHandles) {
    CExpenseRecord keep = Add(1);
    CExpenseRecord gone = Add(2, 4);
    // Copying gives a second handle to the same row, not a copy of the row, so the purge reaches
    // both handles.
    CExpenseRecord copy = gone;  // a second handle to the same row
    ASSERT_EQ(table.PurgeDeletedRecords(), kOk);
    EXPECT_EQ(table.GetRecordCount(), 1);
    EXPECT_TRUE(keep.IsValid());
    EXPECT_EQ(keep.GetVendor(), "v1");
    // On an invalid handle, getters return defaults (vendor "", id 0, date maxDate) and SetVendor
    // has no effect. SetStatus and Assign report kErrBadRecord instead.
    for (CExpenseRecord* r : {&gone, &copy}) {
        EXPECT_FALSE(r->IsValid());
        EXPECT_EQ(r->GetVendor(), "");
        EXPECT_EQ(r->GetRecordId(), 0u);
        EXPECT_EQ(r->GetDate(), maxDate);
        r->SetVendor("ignored");
        EXPECT_EQ(r->SetStatus(1), kErrBadRecord);
        EXPECT_EQ(r->GetOffset(), -1);
        EXPECT_EQ(keep.Assign(*r), kErrBadRecord);
    }
    // PurgeAllRecords also removes rows that were not deleted, so the handle kept through the
    // first purge goes invalid here.
    ASSERT_EQ(table.PurgeAllRecords(), kOk);
    EXPECT_FALSE(keep.IsValid());
    EXPECT_EQ(table.GetRecordCount(), 0);
}

TEST_F(TableTest, RecordsOutliveTheirTableWithoutDangling) {
    auto t = std::make_unique<CExpenseTable>();
    CExpenseRecord r(*t);
    ASSERT_EQ(t->AppendBlankRecord(r), kOk);
    CExpenseIterator it(*t);
    EXPECT_EQ(r.GetTable(), t.get());
    // Once the table is destroyed, the record reports no table and its reads return defaults.
    t.reset();
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(r.GetTable(), nullptr);
    r.SetAmount("1.00");
    EXPECT_EQ(r.GetAmount(), "");
    EXPECT_EQ(it.FindFirst(r, 0), kErrBadRecord);
    // Sorting through an iterator whose table is gone still returns kOk, while finding a row fails
    // with kErrBadRecord.
    EXPECT_EQ(it.SortByRecordId(), kOk);
}

TEST_F(TableTest, FindNextGoesOnAfterItsRowWasPurged) {
    for (std::uint32_t id = 1; id <= 4; ++id) Add(id);
    CExpenseIterator it(table);
    CExpenseRecord r(table);
    ASSERT_EQ(it.FindFirst(r, 0), kOk);
    ASSERT_EQ(it.FindNext(r, 0), kOk);  // id 2
    // Deleting and purging the row the iterator stands on does not end the walk: FindNext resumes
    // with the row that followed it, id 3.
    r.SetStatus(4);
    table.PurgeDeletedRecords();
    ASSERT_EQ(it.FindNext(r, 0), kOk);
    EXPECT_EQ(r.GetRecordId(), 3u);
}

TEST_F(TableTest, ChangeTrackingMarksUnchangedRowsModifiedOnRealChangesOnly) {
    CExpenseRecord r = Add(1, 0);
    // Writing a value equal to the stored one ("v1" from Add) is no change and leaves status 0.
    r.SetVendor("v1");  // the same value
    EXPECT_EQ(r.GetStatus(), 0);
    r.SetRecordId(5);
    r.SetArchiveBit(1);
    r.SetArchiveBit(0);
    EXPECT_EQ(r.GetStatus(), 0);  // id and archive bit are no data
    r.SetCity("Oslo");
    EXPECT_EQ(r.GetStatus(), 2);

    struct Edit {
        const char* what;
        void (*apply)(CExpenseRecord&);
    };
    const Edit edits[] = {
        {"date", [](CExpenseRecord& x) { x.SetDate(86400); }},
        {"type", [](CExpenseRecord& x) { x.SetExpenseType(3); }},
        {"payment", [](CExpenseRecord& x) { x.SetPaymentType(2); }},
        {"currency", [](CExpenseRecord& x) { x.SetCurrency(5); }},
        {"note", [](CExpenseRecord& x) { x.SetNote("n"); }},
        {"category", [](CExpenseRecord& x) { x.SetCategoryId(4); }},
        {"private", [](CExpenseRecord& x) { x.SetPrivate(true); }},
    };
    // Each field is tried three ways. On an unchanged row the edit sets status 2, on an added row
    // status 1 is kept, and with tracking off status 0 stays.
    for (const Edit& e : edits) {
        CExpenseRecord x = Add(9, 0);
        e.apply(x);
        EXPECT_EQ(x.GetStatus(), 2) << e.what;
        CExpenseRecord added = Add(9, 1);
        e.apply(added);
        EXPECT_EQ(added.GetStatus(), 1) << e.what;
        table.SetChangeTracking(false);
        CExpenseRecord off = Add(9, 0);
        // Add turns tracking back on before it returns, so it is switched off again before the
        // edit.
        table.SetChangeTracking(false);
        e.apply(off);
        EXPECT_EQ(off.GetStatus(), 0) << e.what;
    }
    // A new table starts with tracking on.
    EXPECT_TRUE(CExpenseTable().GetChangeTracking());
}

TEST_F(TableTest, AssignCopiesEverythingAndEqualityComparesContentsOnly) {
    CExpenseRecord a = Add(11, 2, true, 3);
    a.SetAmount("12.50");
    a.SetDate(1000);
    a.SetPrivate(true);
    CExpenseTable other;
    CExpenseRecord b(other);
    ASSERT_EQ(other.AppendBlankRecord(b), kOk);
    EXPECT_FALSE(a == b);
    // Assign copies across tables: id, status, archive bit, category and vendor all arrive on b,
    // whose table is other.
    ASSERT_EQ(b.Assign(a), kOk);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.GetRecordId(), 11u);
    EXPECT_EQ(b.GetStatus(), 2);
    EXPECT_TRUE(b.IsArchived());
    EXPECT_EQ(b.GetCategoryId(), 3);
    EXPECT_EQ(b.GetVendor(), "v11");

    // Status, archive bit and id are not contents.
    b.SetRecordId(12);
    b.SetStatus(0);
    b.SetArchiveBit(0);
    EXPECT_TRUE(a == b);
    other.SetChangeTracking(false);
    // The private flag and the category count as contents, so changing either one breaks equality.
    b.SetPrivate(false);
    EXPECT_FALSE(a == b);
    b.SetPrivate(true);
    b.SetCategoryId(4);
    EXPECT_FALSE(a == b);

    CAddressTable addresses;
    CAddressRecord c(addresses);
    ASSERT_EQ(addresses.AppendBlankRecord(c), kOk);
    // A record of an address table cannot take an expense record's contents or be appended to an
    // expense table; both return kErrBadRecord. It also never compares equal to one.
    EXPECT_EQ(c.Assign(a), kErrBadRecord);
    EXPECT_FALSE(c == a);
    EXPECT_EQ(table.AppendBlankRecord(c), kErrBadRecord);
}

TEST_F(TableTest, StatusesOutsideTheSetAreRefusedAndNamedTestsFollowTheStatus) {
    CExpenseRecord r = Add(1, 0);
    // Only statuses 0, 1, 2, 3, 4 and 8 are accepted. Each refused value returns kErrBadArgument
    // and leaves the status at 0.
    for (int s : {5, 6, 7, 9, -1, 255}) {
        EXPECT_EQ(r.SetStatus(s), kErrBadArgument) << s;
        EXPECT_EQ(r.GetStatus(), 0);
    }
    const struct {
        int status;
        bool added, modified, deleted;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                 {3, false, false, false}, {4, false, false, true}, {8, false, false, false}};
    // Only status 1 reads as added, 2 as modified and 4 as deleted. Statuses 3 and 8 answer false
    // to all three, and the archive bit is tracked apart from the status.
    for (const auto& c : cases) {
        ASSERT_EQ(r.SetStatus(c.status), kOk);
        EXPECT_EQ(r.IsAdded(), c.added) << c.status;
        EXPECT_EQ(r.IsModified(), c.modified) << c.status;
        EXPECT_EQ(r.IsDeleted(), c.deleted) << c.status;
    }
    EXPECT_FALSE(r.IsArchived());
    r.SetArchiveBit(1);
    EXPECT_TRUE(r.IsArchived());
}

TEST_F(TableTest, AppendingAnotherTablesRecordRebindsIt) {
    CExpenseTable other;
    CExpenseRecord r(other);
    ASSERT_EQ(other.AppendBlankRecord(r), kOk);
    // Appending moves the handle to a new row of this table. The row in the first table stays, so
    // both tables count one row.
    ASSERT_EQ(table.AppendBlankRecord(r), kOk);
    EXPECT_EQ(r.GetTable(), &table);
    EXPECT_EQ(other.GetRecordCount(), 1);
    EXPECT_EQ(table.GetRecordCount(), 1);
}

TEST_F(TableTest, InjectedAppendFailureLeavesTheRecordAsItWas) {
    CExpenseRecord r = Add(4);
    // The fault makes only the next append return 8, without touching the handle or adding a row.
    // The append after it succeeds.
    FailNextCallForTesting(FaultOp::AppendBlankRecord, 8);
    EXPECT_EQ(table.AppendBlankRecord(r), 8);
    EXPECT_EQ(r.GetRecordId(), 4u);
    EXPECT_EQ(table.GetRecordCount(), 1);
    EXPECT_EQ(table.AppendBlankRecord(r), kOk);
    // The call log line names the table by its runtime class name.
    EXPECT_EQ(CallLogForTesting().back(), "AppendBlankRecord CExpenseTable");
}

class CSubTable : public CAddressTable {
public:
    // Overriding the runtime class name is enough for the call log to name the subclass, as the
    // test below checks.
    const char* GetRuntimeClassName() const override { return "CSubTable"; }
};

TEST_F(TableTest, SubclassesCarryTheirOwnClassName) {
    CSubTable t;
    EXPECT_STREQ(t.GetRuntimeClassName(), "CSubTable");
    EXPECT_STREQ(CAddressTable().GetRuntimeClassName(), "CAddressTable");
    CAddressRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    EXPECT_EQ(CallLogForTesting().back(), "AppendBlankRecord CSubTable");
}

}  // namespace
}  // namespace orvo::rectables
