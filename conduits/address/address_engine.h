// The address conduit's engine: the framework's synchronisation engine in
// the address flavour over address tables (CRolodyneTable), with the
// address converter, the archive extension ".ABA", the record budget of
// 9000 bytes, the database count of the manager's properties, the record
// description and the log name "Rolodyne".
//
// The file-link subscriptions are not offered by this conduit yet
// (SubscriptionSupported answers 0): their operations find nothing to do.
//
// Same lifetime and threading as CSyncEngine.
#pragma once

#include <cstdint>
#include <string>

#include "conduits/address/address_converter.h"
#include "conduits/framework/sync_engine.h"
#include "platform/suite/rectables/address_table.h"

namespace orvo::conduits::address {

inline constexpr const char* kConduitName = "Rolodyne";

// The conduit's own address table: only its run-time class name is its own
// (files it writes are address files as any other).
class CRolodyneTable : public rectables::CAddressTable {
public:
    const char* GetRuntimeClassName() const override { return "CRolodyneTable"; }
};

class CAddressSyncEngine : public CSyncEngine {
public:
    static constexpr std::uint16_t kRecordBudget = 9000;

    CAddressSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties,
                       LanguageModule languageModule);

    // The subscription mode of the run (SubscriptionSupported's answer).
    void SetSubscriptionMode(std::int32_t mode) { subscriptionMode_ = mode; }

    int CreateTable(rectables::CBaseTable*& table) override;
    int CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag) override;
    void GetArchiveExtension() override;
    int ProcessSubscriptions() override;
    int ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) override;
    int CreateCategory(const char* name, rectables::CBaseTable& table) override;
    int MarkSubscriptionRecord(rectables::CBaseRecord& record, int flag) override;
    int UpdateSubscriptionList(rectables::CCategoryMgr& handheldCategories) override;
    // Seven spaces, at most 20 bytes of the last name, ", ", at most 20 of
    // the first name, ", ", at most 30 of the company.
    void DescribeRecord(rectables::CBaseRecord& record, std::string& text) override;
    void GetLogName(char* text, int size) override;
};

// The conduit's name into `buffer` of `size` bytes: zeroed over its size,
// then at most size - 1 bytes of the name; nothing for size 0.
void CopyConduitName(char* buffer, std::size_t size);

}  // namespace orvo::conduits::address
