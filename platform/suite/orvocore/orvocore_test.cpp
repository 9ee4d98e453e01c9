/*
 * Tests the common services library: money texts by locale with their fallbacks and a one-shot
 * format fault, nested wait cursors and their log lines, and undo of deleted records through a
 * document's undo object.
 */
#include "platform/suite/orvocore/orvocore.h"

#include <gtest/gtest.h>

#include "platform/suite/rectables/expense_table.h"

namespace orvo::orvocore {
namespace {

TEST(OrvoCore, MoneyTextsByLocale) {
    struct Case {
        std::uint32_t lcid;
        const char* symbol;
        const char* amount;
        int digits, flag;
        const char* want;
    } cases[] = {
        {1033, "", "1234.5", -1, 0, "1234.50"},      // flag 0: no grouping
        {1033, "", "1234.5", -1, 1, "1,234.50"},
        {1031, "", "1234.5", -1, 0, "1234,50"},
        {1041, "", "1234.5", -1, 0, "1235"},         // the locale's digits
        {1033, "", "1234.5", 1, 0, "1234.5"},
        {1033, "$", "-3", -1, 0, "$-3.00"},
        {1033, "", "12,50", -1, 0, "12,50"},         // no number: as given
        {4242, "", "12.5", -1, 0, "12.5"},           // unknown locale: as given
    };
    for (const Case& c : cases)
        EXPECT_EQ(csGetLocaleCurrencyFormat(c.lcid, c.symbol, c.amount, c.digits, c.flag), c.want) << c.amount;
    FailNextFormatForTesting();
    // A call of another kind does not use up the pending fault; the next format call gives the
    // empty text, and the one after it is back to normal.
    InitOrvocore5DLL();  // another call first: the fault waits for its own
    EXPECT_EQ(csGetLocaleCurrencyFormat(1033, "", "1", -1, 0), "");
    EXPECT_EQ(csGetLocaleCurrencyFormat(1033, "", "1", -1, 0), "1.00");
}

TEST(OrvoCore, WaitCursorNestsAndLogs) {
    ClearCallLogForTesting();
    {
        CWaitCursor a;
        CWaitCursor b;
        // The depth counts live cursors. Each constructor logs a begin line and each destructor an
        // end line, so leaving the block brings the depth back to 0.
        EXPECT_EQ(WaitCursorDepth(), 2);
    }
    EXPECT_EQ(WaitCursorDepth(), 0);
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"BeginWaitCursor", "BeginWaitCursor", "EndWaitCursor", "EndWaitCursor"}));
}

TEST(OrvoCore, UndoRestoresTheLastDeletedRecordsStatus) {
    rectables::CExpenseTable table;
    rectables::CExpenseRecord a(table), b(table);
    ASSERT_EQ(table.AppendBlankRecord(a), rectables::kOk);
    ASSERT_EQ(table.AppendBlankRecord(b), rectables::kOk);
    a.SetRecordId(10);
    b.SetRecordId(11);
    ASSERT_EQ(a.SetStatus(0), rectables::kOk);
    ASSERT_EQ(b.SetStatus(2), rectables::kOk);

    CComponentDoc doc;
    CUndoDeleteInfo& undo = doc.UndoInfo();
    EXPECT_TRUE(undo.IsEmpty());
    undo.SetCategoryId(3);
    undo.Add(a);
    undo.Add(b);
    ASSERT_EQ(a.SetStatus(4), rectables::kOk);
    ASSERT_EQ(b.SetStatus(4), rectables::kOk);
    rectables::CExpenseRecord into(table);
    // Only the last record added, b, is restored, to the status 2 it had when added; a keeps 4.
    ASSERT_TRUE(undo.RestoreOne(table, into));
    EXPECT_EQ(b.GetStatus(), 2);
    EXPECT_EQ(a.GetStatus(), 4);
    // Restoring a record leaves the category as it was.
    EXPECT_EQ(undo.GetCategoryId(), 3);
    undo.Clear();
    EXPECT_TRUE(undo.IsEmpty());
    // Clear also resets the category to -1.
    EXPECT_EQ(undo.GetCategoryId(), -1);
    // With nothing left to undo, RestoreOne gives false.
    EXPECT_FALSE(undo.RestoreOne(table, into));
    doc.SetArchivePath("C:\\a.EXA");
    EXPECT_EQ(doc.GetArchivePath(), "C:\\a.EXA");
}

}  // namespace
}  // namespace orvo::orvocore
