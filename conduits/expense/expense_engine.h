// The expense conduit's engine: the framework's synchronisation engine with
// the expense conduit's rules (one database, a fixed record buffer of 9000
// bytes, no file-link marks and no journal) over the record-table library's expense
// tables, with the expense converter, the archive extension ".EXA", the
// record description and the log name of the language module's text 3383.
//
// Same lifetime and threading as CSyncEngine.
#pragma once

#include <cstdint>
#include <string>

#include "conduits/expense/expense_converter.h"
#include "conduits/framework/sync_engine.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::conduits::expense {

class CExpenseSyncEngine : public CSyncEngine {
public:
    // The record buffer's size, whatever the record budget.
    static constexpr std::uint16_t kRecordBuffer = 9000;

    CExpenseSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties,
                       LanguageModule languageModule);

    int CreateTable(rectables::CBaseTable*& table) override;
    int CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag) override;
    void GetArchiveExtension() override;
    int HasSortWarning() override;
    // No subscriptions: nothing to do, and no category made (-1).
    int ProcessSubscriptions() override;
    int ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) override;
    int CreateCategory(const char* name, rectables::CBaseTable& table) override;
    int MarkSubscriptionRecord(rectables::CBaseRecord& record, int flag) override;
    int UpdateSubscriptionList(rectables::CCategoryMgr& handheldCategories) override;
    // Seven spaces, at most 20 bytes of the expense type's text, ", ", at
    // most 20 of the vendor, ", ", at most 30 of the amount.
    void DescribeRecord(rectables::CBaseRecord& record, std::string& text) override;
    // Text 3383 of the language module.
    void GetLogName(char* text, int size) override;
    // A date moved to 1970 (4176) is logged and not fatal; any other
    // non-zero status is.
    int IsFatalConvertError(int status, rectables::CBaseRecord& record) override;
    // Text 3315 of the language module.
    std::string HandheldLabel() const override;

protected:
    // Every database of a run is its main one, and one that is absent holds
    // nothing; no journal, no file links; a count restore is announced;
    // renamed categories make a fast run slow; the desktop version of a
    // record changed on both sides is added at once.
    bool IsMainDatabaseName(const std::string&) const override { return true; }
    bool AbsentDatabaseHoldsNothing() const override { return true; }
    bool KeepsChangeJournal() const override { return false; }
    bool HasFileLinks() const override { return false; }
    bool LogsRestoreAttempts() const override { return true; }
    bool RenamedCategoriesNeedSlowSync() const override { return true; }
    bool BothChangedCopyWaits() const override { return false; }
    std::uint16_t RecordBufferSize() const override { return kRecordBuffer; }
};

}  // namespace orvo::conduits::expense
