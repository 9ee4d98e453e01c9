// The address conduit's engine: the framework's synchronisation engine in
// the address flavour over address tables (CRolodyneTable), with the
// address converter, the archive extension ".ABA", the record budget of
// 9000 bytes, the database count of the manager's properties, the record
// description and the log name "Rolodyne".
//
// File links (address_links.cpp): a desktop category tied to a
// comma-separated file or an address archive, re-imported at each run when
// it is due (address_import.cpp), with the records the user changed in the
// category kept and noted in the link's log. The subscription steps run when
// the subscription mode is 0; the list follows the handheld's categories
// whenever it is not -1. The import state (an open text import or archive
// table) is the engine's from OpenImportFile to the end of ImportRecords.
// A due link's file is read before anything of its category is removed; a
// file that does not read, holds no record or would not fit the handheld
// leaves its category as it is. A link counts as imported (no longer due)
// only once the desktop file holding its rows is saved.
//
// Same lifetime and threading as CSyncEngine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conduits/address/address_converter.h"
#include "conduits/framework/sync_engine.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/transito/transito.h"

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
    ~CAddressSyncEngine() override;

    // The subscription mode of the run (SubscriptionSupported's answer).
    void SetSubscriptionMode(std::int32_t mode) { subscriptionMode_ = mode; }
    // The run after its databases were made anew, `records` and
    // `categories` that only the handheld held having been put into the
    // desktop file first: the desktop file overwrites the new, empty
    // databases (a two-way or handheld-overwrites run would take their
    // emptiness for the handheld's word), and the log says what was done.
    void AfterDatabasesMadeAnew(long records, long categories);
    // The databases were to be made anew but were kept: what only the
    // handheld holds could not be put into the desktop file first. The run
    // goes on over them and ends with errors.
    void AfterDatabasesKept();

    int CreateTable(rectables::CBaseTable*& table) override;
    int CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag) override;
    void GetArchiveExtension() override;
    int ProcessSubscriptions() override;
    int ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) override;
    int CreateCategory(const char* name, rectables::CBaseTable& table) override;
    int MarkSubscriptionRecord(rectables::CBaseRecord& record, int flag) override;
    int UpdateSubscriptionList(rectables::CCategoryMgr& handheldCategories) override;
    void FinishSubscriptionImports(bool saved) override;
    int OpenImportFile(const char* path, const char* fieldOrder) override;
    int ImportFirstRecord(std::vector<std::string>& fields) override;
    int ImportNextRecord(std::vector<std::string>& fields) override;
    void ImportRecords(int category) override;
    // Seven spaces, at most 20 bytes of the last name, ", ", at most 20 of
    // the first name, ", ", at most 30 of the company.
    void DescribeRecord(rectables::CBaseRecord& record, std::string& text) override;
    void GetLogName(char* text, int size) override;

    // The outside caller's operations on the desktop file of the engine's
    // properties (folder + file name):
    // UpdateTables applies the removal requests and renames of the link
    // list to the file and makes the categories new links name, then saves
    // the list and the file; the save's status, or kErrLocalTable (4101)
    // when the path is empty or the file does not open (nothing written).
    int UpdateTables();
    // The category names of the file in index order; 4101 when it does not
    // open.
    int ReadCategoryNames(std::vector<std::string>* names);

    // The longest linked file imported.
    static constexpr std::int64_t kMaxImportBytes = std::int64_t{16} << 20;

private:
    // What is being imported: the text file's rows with the next one's
    // place, or the open archive.
    struct ImportState {
        std::unique_ptr<transito::CGetImportFields> text;
        std::size_t nextRow = 0;
        std::unique_ptr<CRolodyneTable> archive;
    };

    // A due link's file, read before its category is touched: the import
    // ready to run into the category of `category`, or nothing with the
    // reason (a log line; empty when the file did not open or read as its
    // kind).
    struct PreparedLink {
        std::unique_ptr<ImportState> import;
        int category = -1;
        std::string failure;
        std::int64_t readAt = 0;
        std::string leftOut;  // the log line on rows the import left out ("" for none)
    };
    // A link whose rows this run imported: what finds it in the list again
    // once the desktop file is saved, when its file was read, and what the
    // log says of rows left out.
    struct ImportedLink {
        std::string category;
        std::int32_t categoryId = 0;
        std::string file;
        std::int64_t readAt = 0;
        std::string leftOut;
    };

    std::string ConduitFolder() const;
    void ScanRecord(rectables::CAddressRecord& record, int mode);
    void MarkInLoadedLog(rectables::CBaseRecord& record);
    PreparedLink PrepareLink(const feedwire::CSubInfo& link, long* recordsAfter);
    void ImportLink(feedwire::CSubInfo& link);
    bool MarkLinksImported(const std::vector<ImportedLink>& imported);
    // Records an import adds (rows that give a field, or archive records).
    static long ImportSize(const ImportState& state);
    // The log line on the rows of the text file that were left out; "" when none were.
    std::string RowsLeftOut(const ImportState& state) const;
    struct LocalCount {
        long all = 0, inCategory = 0, kept = 0;
    };
    LocalCount CountLocal(int category);
    // Whether the linked file opens for reading; when not, `reason` says why
    // (the file system's reason, or that it is a folder), or is "" for the
    // plain "inaccessible or invalid" line (an extension the import does not
    // know, a file simply not there).
    bool LinkFileReadable(const std::string& file, std::string* reason) const;
    // The link list did not read (other than being absent): the run says
    // so with the reason and ends with errors; nothing is imported or ended.
    void LogLinkListUnreadable(const std::string& list);
    void RenameLogFile(feedwire::CSubInfo& link);
    std::string LogFileNameOf(const std::string& category);
    void TerminateLink(feedwire::CSubInfo& link);
    void ApplyRemovalRequest(feedwire::CSubInfo& link);
    void PlaceLinkCategory(feedwire::CSubInfo& link);
    void ReleaseImport();

    std::unique_ptr<ImportState> import_;
    // This run's due links by their place in the list, and the imports
    // waiting for the desktop file's save.
    std::map<std::int32_t, PreparedLink> prepared_;
    std::vector<ImportedLink> imported_;
    bool listFailureLogged_ = false;  // the run says once that the list did not read
};

// The conduit's name into `buffer` of `size` bytes: zeroed over its size,
// then at most size - 1 bytes of the name; nothing for size 0.
void CopyConduitName(char* buffer, std::size_t size);

}  // namespace orvo::conduits::address
