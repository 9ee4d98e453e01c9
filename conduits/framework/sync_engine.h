// The synchronisation engine of the conduit framework: reconciles one
// handheld database with one desktop data file during a Zumlink run. Each
// conduit derives its own engine (its table and record kinds, its archive
// extension, its log name); the operations without a body here are the
// subscriptions, which the address conduit supplies. Here: the driver of a
// run (Engage), the category reconciliation, the record passes and the rules
// that decide which side of a record wins, the archive files and the
// synchronisation log's routines.
//
// Where the two conduits' runs differ, the engine asks its own virtual
// rules (see "the conduit's rules" below): the answers here are the address
// conduit's (several handheld databases, a change journal written to the
// secondary one, file-link subscriptions); the expense engine overrides them
// (one database; an absent one on a handheld-overwrites-desktop run is no
// failure; a notice before each count restore; first-synchronisation value
// 1 turns a fast run into a slow one; the desktop version of a record
// changed on both sides is added at once; a record buffer of its own fixed
// size; no file-link marks).
//
// An engine lives for one OpenConduit call on the manager's thread. It owns
// its converter, its four tables, the handheld category manager, the
// application-information buffer and the system-information text buffer;
// the desktop category manager is borrowed from the local table. It copies
// the manager's properties record as a struct at construction and works on
// its copy (it may change its own sync type). Not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conduits/framework/change_journal.h"
#include "conduits/framework/handheld_reads.h"
#include "conduits/framework/link_log_marks.h"
#include "conduits/framework/record_converter.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/faults/faults.h"
#include "platform/standins/feedwire/subsc_file.h"
#include "platform/standins/rectables/category.h"
#include "platform/standins/rectables/table.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits {

// The category moves of one reconciliation: pairs (old desktop index, new
// index), at most one per desktop category; the first pair of an old index
// counts, and a new index of -1 leaves the records where they are.
struct CategoryRemap {
    int count = 0;
    std::array<std::pair<int, int>, rectables::kCategoryCount> pairs{};
    void Add(int from, int to) {
        if (count < rectables::kCategoryCount) pairs[static_cast<std::size_t>(count++)] = {from, to};
    }
};

class CSyncEngine {
public:
    // Size of the system-information text buffer.
    static constexpr std::uint8_t kSystemTextSize = 255;
    // Room of the application-information buffer.
    static constexpr std::uint16_t kAppInfoSize = 800;
    // Longest log name written, in bytes.
    static constexpr int kLogNameMax = 39;
    // The handheld database whose run keeps the journal, and the file of
    // file-link subscriptions in the conduit folder.
    static constexpr const char* kMainDatabase = "AddressDB";
    static constexpr const char* kSubscriptionFile = "Subsc.dat";
    // The most records a handheld database holds (its count is 16 bits).
    static constexpr long kMaxHandheldRecords = 65535;
    // The handheld's label in the address conduit's messages.
    static constexpr const char* kOrganizerLabel = "Orvo organizer";

    // Keeps the manager value and the language module, copies the
    // properties (zeroes when null), and allocates the system-information
    // text buffer.
    CSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties, LanguageModule languageModule);
    CSyncEngine(const CSyncEngine&) = delete;
    CSyncEngine& operator=(const CSyncEngine&) = delete;

    // Slots in this order. The driver's operations:
    //  - OpenRemoteDatabase opens (or, absent and not overwritten from the
    //    handheld, creates) the database of the current index; for the main
    //    database it makes the work table, for a secondary one it writes the
    //    journal into it and closes it again.
    //  - OpenLocalTables makes the local table from the desktop file (not
    //    read on a handheld-overwrites-desktop run; an absent file turns a
    //    fast or slow run into one), the archive table and, for fast and slow
    //    runs, the backup table.
    //  - SaveLocalTable saves the local table, logging a failure.
    //  - MarkAllLocalAsNew, with first-synchronisation value 2, marks every
    //    desktop record not deleted as added.
    //  - SyncCategories reconciles the two category lists.
    //  - Synchronize is the run of sync types 0-3; DoNothing type 6's one line.
    // The record passes (record_passes.cpp):
    //  - CopyRecordToTable appends a copy of a record (status, archive bit
    //    and id included) to a table; 4103 when it cannot.
    //  - AddRemoteRecord writes a desktop record to the handheld as a new
    //    one and keeps the id the handheld gave it; ChangeRemoteRecord writes
    //    it under its own id. 4104 / 4105 without a record buffer, 4111 when
    //    the converter refuses it, else the manager's status.
    //  - CopyHandheldToDesktop (handheld overwrites desktop, and the count
    //    restore towards the desktop) appends every handheld record: archived
    //    ones to the archive table, deleted ones skipped; then writes the
    //    archive files and purges the handheld's deleted records. A read
    //    that fails half-way gives 4100, so the desktop file (and its
    //    backup) is not replaced by a part.
    //  - CopyDesktopToHandheld (desktop overwrites handheld, and the restore
    //    towards the handheld) empties the handheld's database and adds every
    //    desktop record not deleted; archived ones go to the archive table,
    //    whose files are written before the desktop table drops them.
    //  - FastSync reconciles the handheld's changed records, SlowSync every
    //    handheld record against the desktop file and its backup; both end
    //    with SendLocalChanges, which writes the archive files, then sends
    //    the desktop's changes.
    //  Whatever the archive files could not take is kept (KeepUnarchived).
    //  - SynchronizeRecord (record_rules.cpp) decides one record: the
    //    converted handheld record against the desktop and backup records
    //    with its id (the two record objects are bound by the lookup).
    //  - WriteArchiveFiles (archive_files.cpp) appends the archive table's
    //    records not written yet to one archive file per category; a file
    //    that cannot be saved ends it, its records and the rest left
    //    unwritten (the failure's reason in archiveFailure_).
    //    FixReservedFileName appends "_" to a file name that is a device
    //    name.
    [[nodiscard]] virtual int CreateTable(rectables::CBaseTable*& table);
    [[nodiscard]] virtual int CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag);
    virtual void GetArchiveExtension();
    [[nodiscard]] virtual int OpenRemoteDatabase();
    [[nodiscard]] virtual int OpenLocalTables();
    [[nodiscard]] virtual int CopyRecordToTable(rectables::CBaseRecord& record, rectables::CBaseTable& table);
    [[nodiscard]] virtual int AddRemoteRecord(rectables::CBaseRecord& record);
    [[nodiscard]] virtual int ChangeRemoteRecord(rectables::CBaseRecord& record);
    [[nodiscard]] virtual int CopyHandheldToDesktop();
    [[nodiscard]] virtual int CopyDesktopToHandheld();
    [[nodiscard]] virtual int FastSync();
    [[nodiscard]] virtual int SlowSync();
    [[nodiscard]] virtual int SaveLocalTable(const char* path);
    [[nodiscard]] virtual int PurgeLocalDeleted();
    virtual int GetLocalRecordCount();
    [[nodiscard]] virtual int SendLocalChanges(rectables::CBaseRecord& record);
    virtual int HasSortWarning();
    [[nodiscard]] virtual int SyncCategories();
    [[nodiscard]] virtual int MarkAllLocalAsNew();
    [[nodiscard]] virtual int WriteArchiveFiles();
    [[nodiscard]] virtual int ProcessSubscriptions() = 0;
    [[nodiscard]] virtual int ImportFirstRecord(std::vector<std::string>& fields);
    [[nodiscard]] virtual int ImportNextRecord(std::vector<std::string>& fields);
    [[nodiscard]] virtual int ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) = 0;
    [[nodiscard]] virtual int CreateCategory(const char* name, rectables::CBaseTable& table) = 0;
    [[nodiscard]] virtual int MarkSubscriptionRecord(rectables::CBaseRecord& record, int flag) = 0;
    [[nodiscard]] virtual int UpdateSubscriptionList(rectables::CCategoryMgr& handheldCategories) = 0;
    [[nodiscard]] virtual int FixReservedFileName(std::string& name);
    [[nodiscard]] virtual int OpenImportFile(const char* path, const char* fieldOrder);
    virtual void ImportRecords(int category);
    [[nodiscard]] virtual int OnLocalRecordAdded(rectables::CBaseRecord& record, int row);
    [[nodiscard]] virtual int OnLocalRecordChanged(rectables::CBaseRecord& record, int row);
    [[nodiscard]] virtual int OnRemoteRecordAdded(rectables::CBaseRecord& record, int row);
    [[nodiscard]] virtual int Synchronize();
    [[nodiscard]] virtual int RunTypeFourOrSeven();
    [[nodiscard]] virtual int RunTypeFive();
    [[nodiscard]] virtual int DoNothing();
    [[nodiscard]] virtual int SynchronizeRecord(rectables::CBaseRecord* handheld, rectables::CBaseRecord* desktop,
                                                rectables::CBaseRecord* backup);
    virtual void DescribeRecord(rectables::CBaseRecord& record, std::string& text);
    virtual void GetLogName(char* text, int size);
    virtual int IsFatalConvertError(int status, rectables::CBaseRecord& record);
    // Called once the desktop file of the run was saved (`saved`) or not:
    // what the run imported into file-link categories is logged, and the
    // links are marked imported only when their rows were saved. Nothing in
    // the base.
    virtual void FinishSubscriptionImports(bool saved);
    // Writes a link log still held, then frees the converter,
    // the four tables, the handheld categories, the application-information
    // buffer and the system-information text buffer.
    virtual ~CSyncEngine();

    // The engine's one entry: reads the system information, then runs by
    // the sync type (0-3 Synchronize, 4 and 7 RunTypeFourOrSeven, 5
    // RunTypeFive, 6 DoNothing); 4114 for any other type.
    int Engage();

    // Before the handheld database of the run is deleted and made anew:
    // every handheld record the desktop file lacks or that changed on the
    // handheld, and every handheld category the file lacks, goes into the
    // desktop file, which is saved. 0 when that is done (or the database is
    // absent), with the counts of records and categories taken; otherwise
    // the failure, and nothing may be deleted. The engine is spent after it.
    int KeepHandheldOnlyRecords(long* records, long* categories);
    // A log event to write right after the run's start line.
    void AddStartNote(std::int32_t activity, const std::string& text);

    // The n-th record buffer a pass asks for from now (1 = the next) cannot
    // be had, as when memory runs out; 0 lifts it.
    void FailRecordBufferForTesting(int nth) {
        if (nth > 0) {
            failBuffer_.FailNext(true, nth - 1);
        } else {
            failBuffer_.Clear();
        }
    }

    // ---- the synchronisation log ------------------------------------------------
    // Each writes its event's first line with its activity and continuation
    // lines with -1, after the "-- " heading (LogConduitHeader) unless the
    // manager's log says it is written; LogDoNothing and the two overwrite
    // routines write no heading.
    void LogConduitHeader();
    void LogDoNothing();
    void LogBothModified(rectables::CBaseRecord& record);
    void LogBothModifiedNotArchived(rectables::CBaseRecord& record);
    void LogModifiedAndDeleted(rectables::CBaseRecord& record);
    void LogCategoryLimit(const std::string& name);
    void LogCategoryDeleted(const std::string& sideLabel, const std::string& name);
    void LogMovedTo1970(rectables::CBaseRecord& record);
    void LogCustomCurrencyOverwritten(const std::string& handheldCurrency, const std::string& desktopCurrency);
    void LogCategoryMoveFailed(const std::string& name);
    void LogReadRemoteFailed();
    void LogAddRemoteFailed(rectables::CBaseRecord& record);
    void LogPurgeRemoteFailed();
    void LogChangeRemoteFailed(rectables::CBaseRecord& record);
    void LogDeleteRemoteFailed(rectables::CBaseRecord& record);
    void LogCopyToDesktopFailed(rectables::CBaseRecord& record);
    void LogHandheldRecordsNotCopied(long desktopCount, long handheldCount);
    void LogDesktopRecordsNotCopied(long desktopCount, long handheldCount);
    void LogRestoreAttempt(long desktopCount, long handheldCount);
    void LogSortWarning();
    // After the two lines, `reason` when there is one.
    void LogArchiveFailed(const std::string& reason = "");
    // After the two lines, `reason` when there is one (SaveFailureReason).
    void LogSaveFailed(const std::string& reason = "");
    // Activity 17 again: the backup the slow run compares against could not
    // be written (and why); the stale one is gone.
    void LogBackupFailed(const std::string& reason);
    // Activity 8: the handheld could not take the run's changes (closing
    // its database failed), and why; the desktop file is left as it is.
    void LogHandheldNotWritten(const std::string& reason);
    // Activity 17 again: the desktop file did not read, and why.
    void LogReadDesktopFailed(const std::string& reason);
    void LogFileLinkRecordModified(rectables::CBaseRecord& record);
    // A failure's last line is `reason`, or the file's being inaccessible
    // or invalid (3368) when it is empty; a success's is `reason` when
    // there is one (what the import left out).
    void LogFileLinkUpdated(const std::string& category, const std::string& file, bool success,
                            const std::string& reason = "");
    void LogFileLinkTerminated(const std::string& category, const std::string& file);
    void LogCustomLabelOverwritten(const std::string& handheldLabel, const std::string& desktopLabel);
    // Activity 13: a handheld record left out as damaged, by its id and size.
    void LogDamagedRecord(std::uint32_t recordId, long size);

    // A text of the log table from the language module (its whole text),
    // the English table's when the module has none of that number.
    std::string LoadLogText(int id) const;
    // The conduit's log name, at most kLogNameMax bytes.
    std::string LogName();
    // The label of the handheld side: "Orvo organizer" here.
    virtual std::string HandheldLabel() const;

    // What a run reads of the engine.
    const syncmgr::SyncProperties& Properties() const { return properties_; }
    std::int32_t ManagerValue() const { return managerValue_; }
    LanguageModule GetLanguageModule() const { return languageModule_; }

protected:
    // ---- the driver's steps ---------------------------------------------------------
    // The database of the current index as the properties give it: the
    // information entry's name (at +10, at most 32 bytes) or, without a list
    // or entry, the name pointer; false when neither is there.
    bool CurrentDatabaseName(std::string* name) const;
    // Folder + desktop file name, and its backup (BackupPathOf).
    std::string DesktopPath() const;
    // True while the run is on the database that keeps the journal.
    bool IsMainDatabase() const { return mainDatabase_; }
    // Adds a journal entry when the run is on the main database of a
    // conduit that keeps the journal (the record passes call it).
    void AddJournalEntry(std::uint32_t code, std::uint32_t recordId);

    // ---- the conduit's rules -------------------------------------------------------------
    // The questions on which the two conduits' runs differ; the answers here
    // are the address conduit's.
    // Whether a handheld database of this name is the run's main one (a
    // secondary one only receives the journal): the name kMainDatabase.
    virtual bool IsMainDatabaseName(const std::string& name) const { return name == kMainDatabase; }
    // Whether a handheld without the database simply holds nothing: a
    // handheld-overwrites-desktop run then succeeds, and its count is 0.
    virtual bool AbsentDatabaseHoldsNothing() const { return false; }
    // Whether the main database's changes are kept in the change journal.
    virtual bool KeepsChangeJournal() const { return true; }
    // Whether file-link subscriptions take part in the run (processed,
    // their list loaded around the pass, their records marked).
    virtual bool HasFileLinks() const { return true; }
    // Whether a count restore is announced in the log first.
    virtual bool LogsRestoreAttempts() const { return false; }
    // Whether first-synchronisation value 1 turns a fast run into a slow one.
    virtual bool RenamedCategoriesNeedSlowSync() const { return false; }
    // Whether the desktop version of a record changed on both sides waits,
    // marked copy-to-add, for the send pass (else it is added at once).
    virtual bool BothChangedCopyWaits() const { return true; }
    // Bytes of a record block's data buffer: the record budget.
    virtual std::uint16_t RecordBufferSize() const { return recordBudget_; }

    // ---- records ---------------------------------------------------------------------
    // Clears the record's status and archive bit, then CopyRecordToTable; a
    // failure is logged (LogCopyToDesktopFailed). 0 or 4103.
    int StoreRecordInTable(rectables::CBaseRecord& record, rectables::CBaseTable& table);
    // Where the archive of a category index goes: conduit folder + the
    // desktop category's file-name text ("Unfiled" for an index the desktop
    // list lacks) + the archive extension.
    std::string ArchivePathOf(int category) const;
    // Before archived records leave either side: writes the archive table's
    // records to their files; false (logged with the reason) when some could
    // not be written.
    bool ArchiveCollected();
    // After a failed ArchiveCollected and once the pass removed what it
    // removes: each record no archive file took goes back into the desktop
    // table and, with `onHandheld`, to the handheld under its id, marked
    // archived and unchanged, so that the next run archives it; the run
    // ends with errors.
    void KeepUnarchived(bool onHandheld);

    // ---- categories -------------------------------------------------------------------
    // Makes a new handheld manager and application-information buffer,
    // reads the block and unpacks it (ConvertAppInfoFromRemote). A database
    // without application information reads as a zeroed block. 4108 when
    // the buffer or manager cannot be had.
    int ReadCategoriesFromRemote();
    // Packs `categories` into the block (ConvertAppInfoToRemote) and writes
    // it to the handheld: at least the whole category block, and never less
    // than was read.
    int WriteCategoriesToRemote(rectables::CCategoryMgr& categories);
    // Replaces the desktop list with copies of `categories`, name-dirty clear.
    int CopyCategoriesToLocal(rectables::CCategoryMgr& categories);
    static void MarkAllCategoriesDirty(rectables::CCategoryMgr& categories);
    // Moves every local record whose category is an old index of the table.
    int RemapRecordCategories(const CategoryRemap& remap);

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
    // Something the run was to do failed and is logged, though the run went
    // on: its end line says it ended with errors.
    bool runHadErrors_ = false;
    // The marks in the file links' logs, in the conduit folder.
    CLinkLogMarks linkLogs_;
    // The archive table's rows (by placement) written to their files or
    // kept back: never written twice.
    std::set<std::int64_t> archiveDone_;
    // Why the last WriteArchiveFiles failed, as SaveFailureReason says it.
    std::string archiveFailure_;

private:
    // Reads handheld records into one row of the work table (record_passes.cpp).
    class HandheldReader;

    // ---- the record passes' steps -------------------------------------------------
    std::unique_ptr<std::uint8_t[]> NewRecordBuffer();
    std::unique_ptr<rectables::CBaseRecord> NewRecordOn(rectables::CBaseTable* table);
    bool ArchiveHolds(rectables::CBaseTable& archive, rectables::CBaseRecord& record);
    int WriteRemoteRecord(rectables::CBaseRecord& record, bool add);
    int DeleteRemoteRecord(rectables::CBaseRecord& record);
    int StoreInArchive(rectables::CBaseRecord& record);
    static bool InFirstGroup(rectables::CBaseRecord& record);
    void CollectLocalArchived(rectables::CBaseRecord& record);
    void NoteFileLink(rectables::CBaseRecord& record, int flag);
    bool InFileLinkCategory(rectables::CBaseRecord& record);
    int RemoveLocalRecord(rectables::CBaseRecord& record);
    int SendAddedRecord(rectables::CBaseRecord& record, bool markLinks);
    int SendModifiedRecord(rectables::CBaseRecord& record);
    int PurgeRemoteDeleted();
    void MarkUnchangedAsPending();
    void RestorePending();
    void LoadBackupTable();
    void LeaveOutDamagedRecord(const syncmgr::RemoteRecordBlock& block);
    void KeepDesktopCopy(std::uint32_t id, rectables::CBaseRecord& desktop);
    int TakeHandheldOnlyRecords(long* records, long* categories);
    int TakeHandheldRecord(rectables::CBaseRecord& h, const std::array<int, rectables::kCategoryCount>& place,
                           rectables::CBaseRecord& desktop, long* records);
    // ---- the rules of one record (record_rules.cpp) ---------------------------------
    void SlowCheck(rectables::CBaseRecord& handheld, rectables::CBaseRecord* backup);
    void SplitChangedOnBothSides(rectables::CBaseRecord& desktop);
    int AddHandheldToLocal(rectables::CBaseRecord& handheld);
    int HandheldArchived(rectables::CBaseRecord& h, rectables::CBaseRecord* d, rectables::CBaseRecord* b);
    int HandheldDeleted(rectables::CBaseRecord& h, rectables::CBaseRecord* d);
    int HandheldKept(rectables::CBaseRecord& h, rectables::CBaseRecord* d, rectables::CBaseRecord* b);
    int RunDatabase(std::int32_t* endActivity);
    int PrepareBothSides();
    int RunModePass();
    int RestoreCounts();
    int RecountBothSides(int status, std::int32_t* endActivity);
    bool SaveDesktopFile(int* status, std::int32_t* endActivity);
    bool SaveBackup(const std::string& path);
    bool CloseDatabase();
    int ClearHandheldFlags();
    int WriteJournal();
    int HandheldCount(std::uint16_t* count);
    int DeleteCategoriesOnDesktop(std::int32_t firstSync);
    int ReconcileDesktopCategories(CategoryRemap* remap);
    void MarkMovedRecordInFileLinks(rectables::CBaseRecord& record, int newIndex);
    void WriteLine(const std::string& text, std::int32_t activity);
    void WriteEvent(std::int32_t activity, const std::string& first);
    std::string CountLine(long desktopCount, long handheldCount) const;
    std::string Describe(rectables::CBaseRecord& record);
    std::string SubscriptionListPath() const;

    std::uint32_t conduitHandle_ = 0;
    bool databaseOpen_ = false;
    bool handheldNotWritten_ = false;  // said once a run
    bool mainDatabase_ = false;
    CHandheldReads reads_;
    // False once the local table no longer stands for the desktop file and
    // will not be saved (the file did not read, or a copy from the handheld
    // stopped half-way): its count is then nobody's.
    bool desktopCountKnown_ = true;
    faults::FailSwitch<> failBuffer_;
    // Log events (activity, text) written right after the run's start line.
    std::vector<std::pair<std::int32_t, std::string>> startNotes_;
};

// What a log line names beyond the disk when `table` failed to save with
// `status`: the table library's text and the file system's reason (a
// read-only file: "Access is denied."); "" for a plain write failure with
// no reason known.
std::string SaveFailureReason(const rectables::CBaseTable& table, int status);

// The backup beside a desktop file: the path cut before the last "." of its
// file-name part (nothing cut without one), followed by ".bak".
std::string BackupPathOf(const std::string& desktopPath);

}  // namespace orvo::conduits
