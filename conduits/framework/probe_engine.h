// A conduit engine for tests and the engine probe module: the framework's
// synchronisation engine over an address table, following either conduit's
// rules (its flavour, chosen at construction: the rules' answers of the
// address conduit or those of the expense engine).
//
// Handheld records are the address fields in their order (name, first
// name, company, phones 1-5, address, city, state, zip code, country,
// title, custom fields 1-4, note), each a zero-terminated text; missing
// texts at the end are empty. The application information starts with the
// category block.
//
// The record passes and archives are the framework's own; the
// subscriptions answer 0 (no file links). The log name is "Engine probe", a
// record's description seven spaces and its name.
//
// Same lifetime and threading as CSyncEngine.
#pragma once

#include <cstdint>
#include <string>

#include "conduits/framework/sync_engine.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {

// Which conduit's rules a probe engine follows.
enum class EngineFlavour { Address, Expense };

class CProbeConverter : public CRecordConverter {
public:
    using CRecordConverter::CRecordConverter;
    int ConvertToRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block) override;
    int ConvertFromRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block) override;
    int ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) override;
    int ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) override;
};

class CProbeEngine : public CSyncEngine {
public:
    static constexpr const char* kLogName = "Engine probe";
    static constexpr std::uint16_t kRecordBudget = 9000;

    // The address flavour takes its database count from the properties.
    CProbeEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties, LanguageModule languageModule,
                 EngineFlavour flavour);

    int CreateTable(rectables::CBaseTable*& table) override;
    int CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag) override;
    void GetArchiveExtension() override;
    int ProcessSubscriptions() override;
    int ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) override;
    int CreateCategory(const char* name, rectables::CBaseTable& table) override;
    int MarkSubscriptionRecord(rectables::CBaseRecord& record, int flag) override;
    int UpdateSubscriptionList(rectables::CCategoryMgr& handheldCategories) override;
    void DescribeRecord(rectables::CBaseRecord& record, std::string& text) override;
    void GetLogName(char* text, int size) override;
    std::string HandheldLabel() const override;

protected:
    bool IsMainDatabaseName(const std::string& name) const override;
    bool AbsentDatabaseHoldsNothing() const override { return Expense(); }
    bool KeepsChangeJournal() const override { return !Expense(); }
    bool HasFileLinks() const override { return !Expense(); }
    bool LogsRestoreAttempts() const override { return Expense(); }
    bool RenamedCategoriesNeedSlowSync() const override { return Expense(); }
    bool BothChangedCopyWaits() const override { return !Expense(); }
    // The record budget is the expense engine's fixed buffer size already.

private:
    bool Expense() const { return flavour_ == EngineFlavour::Expense; }

    EngineFlavour flavour_;
};

}  // namespace orvo::conduits
