// The expense conduit's engine: the framework's synchronisation engine in
// the expense flavour (one database, a fixed record buffer of 9000 bytes, no
// file-link marks and no journal) over the record-table library's expense
// tables, with the expense converter, the archive extension ".EXA", the
// record description and the log name of the language module's text 3383.
//
// Same lifetime and threading as CSyncEngine.
#pragma once

#include <cstdint>
#include <string>

#include "conduits/expense/expense_converter.h"
#include "conduits/framework/sync_engine.h"
#include "platform/suite/rectables/expense_table.h"

namespace orvo::conduits::expense {

class CExpenseSyncEngine : public CSyncEngine {
public:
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
};

}  // namespace orvo::conduits::expense
