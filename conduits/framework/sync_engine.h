// The synchronisation engine of the conduit framework: reconciles one
// handheld database with one desktop data file during a Zumlink run. Each
// conduit derives its own engine (its table and record kinds, its archive
// extension, its log name); the operations without a body here are the
// driver, the record passes, the categories, the archive files and the
// subscriptions, which those parts of the framework supply.
//
// An engine lives for one OpenConduit call on the manager's thread. It owns
// its converter, its four tables, the handheld category manager, the
// application-information buffer and the system-information text buffer;
// the desktop category manager is borrowed from the local table. It copies
// the manager's properties record as a struct at construction and works on
// its copy (it may change its own sync type). Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conduits/framework/record_converter.h"
#include "conduits/framework/sync_codes.h"
#include "platform/suite/rectables/category.h"
#include "platform/suite/rectables/table.h"
#include "platform/suite/syncmgr/syncmgr.h"

namespace orvo::conduits {

class CSyncEngine {
public:
    // Size of the system-information text buffer.
    static constexpr std::uint8_t kSystemTextSize = 255;

    // Keeps the manager value and the language module, copies the
    // properties (zeroes when null), and allocates the system-information
    // text buffer.
    CSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties, LanguageModule languageModule);
    CSyncEngine(const CSyncEngine&) = delete;
    CSyncEngine& operator=(const CSyncEngine&) = delete;

    // Slots in this order.
    [[nodiscard]] virtual int CreateTable(rectables::CBaseTable*& table);
    [[nodiscard]] virtual int CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag);
    virtual void GetArchiveExtension();
    [[nodiscard]] virtual int OpenRemoteDatabase() = 0;
    [[nodiscard]] virtual int OpenLocalTables() = 0;
    [[nodiscard]] virtual int CopyRecordToTable(rectables::CBaseRecord& record, rectables::CBaseTable& table) = 0;
    [[nodiscard]] virtual int AddRemoteRecord(rectables::CBaseRecord& record) = 0;
    [[nodiscard]] virtual int ChangeRemoteRecord(rectables::CBaseRecord& record) = 0;
    [[nodiscard]] virtual int CopyHandheldToDesktop() = 0;
    [[nodiscard]] virtual int CopyDesktopToHandheld() = 0;
    [[nodiscard]] virtual int FastSync() = 0;
    [[nodiscard]] virtual int SlowSync() = 0;
    [[nodiscard]] virtual int SaveLocalTable(const char* path) = 0;
    [[nodiscard]] virtual int PurgeLocalDeleted();
    virtual int GetLocalRecordCount();
    [[nodiscard]] virtual int SendLocalChanges(rectables::CBaseRecord& record) = 0;
    virtual int HasSortWarning();
    [[nodiscard]] virtual int SyncCategories() = 0;
    [[nodiscard]] virtual int MarkAllLocalAsNew() = 0;
    [[nodiscard]] virtual int WriteArchiveFiles() = 0;
    [[nodiscard]] virtual int ProcessSubscriptions() = 0;
    [[nodiscard]] virtual int ImportFirstRecord(std::vector<std::string>& fields);
    [[nodiscard]] virtual int ImportNextRecord(std::vector<std::string>& fields);
    [[nodiscard]] virtual int ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) = 0;
    [[nodiscard]] virtual int CreateCategory(const char* name, rectables::CBaseTable& table) = 0;
    [[nodiscard]] virtual int MarkSubscriptionRecord(rectables::CBaseRecord& record, int flag) = 0;
    [[nodiscard]] virtual int UpdateSubscriptionList(rectables::CCategoryMgr& handheldCategories) = 0;
    [[nodiscard]] virtual int FixReservedFileName(std::string& name) = 0;
    [[nodiscard]] virtual int OpenImportFile(const char* path, const char* fieldOrder);
    virtual void ImportRecords(int category);
    [[nodiscard]] virtual int OnLocalRecordAdded(rectables::CBaseRecord& record, int row);
    [[nodiscard]] virtual int OnLocalRecordChanged(rectables::CBaseRecord& record, int row);
    [[nodiscard]] virtual int OnRemoteRecordAdded(rectables::CBaseRecord& record, int row);
    [[nodiscard]] virtual int Synchronize() = 0;
    [[nodiscard]] virtual int RunTypeFourOrSeven();
    [[nodiscard]] virtual int RunTypeFive();
    [[nodiscard]] virtual int DoNothing() = 0;
    [[nodiscard]] virtual int SynchronizeRecord(rectables::CBaseRecord* handheld, rectables::CBaseRecord* desktop,
                                                rectables::CBaseRecord* backup) = 0;
    virtual void DescribeRecord(rectables::CBaseRecord& record, std::string& text);
    virtual void GetLogName(char* text, int size);
    virtual int IsFatalConvertError(int status, rectables::CBaseRecord& record);
    // Frees the converter, the four tables, the handheld categories, the
    // application-information buffer and the system-information text buffer.
    virtual ~CSyncEngine();

    // What a run reads of the engine.
    const syncmgr::SyncProperties& Properties() const { return properties_; }
    std::int32_t ManagerValue() const { return managerValue_; }
    LanguageModule GetLanguageModule() const { return languageModule_; }

protected:
    std::unique_ptr<CRecordConverter> converter_;
    std::int32_t managerValue_;
    std::unique_ptr<rectables::CBaseTable> localTable_;
    std::unique_ptr<rectables::CBaseTable> archiveTable_;
    std::unique_ptr<rectables::CBaseTable> backupTable_;
    std::unique_ptr<rectables::CBaseTable> workTable_;
    syncmgr::SyncProperties properties_;
    rectables::CCategoryMgr* desktopCategories_ = nullptr;  // the local table's
    std::unique_ptr<rectables::CCategoryMgr> handheldCategories_;
    std::uint8_t dbHandle_ = 0;
    char archiveExtension_[7] = {};
    std::int32_t dbCount_ = 1;
    std::int32_t dbIndex_ = 0;
    syncmgr::AppInfoBlock appInfo_;  // its buffer is the engine's
    LanguageModule languageModule_;
    syncmgr::SystemInfoBlock systemInfo_;  // its text buffer is the engine's
    std::uint16_t recordBudget_ = 0;
    std::int32_t subscriptionMode_ = -1;
};

}  // namespace orvo::conduits
