// The driver of a run: dispatch on the sync type, attach, the databases of
// the run (open both sides, categories, the mode's pass, count restore,
// save and backup), the end line and the detach.
#include <algorithm>
#include <cstring>

#include "conduits/framework/sync_engine.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/synclog/synclog.h"

namespace orvo::conduits {
namespace {

constexpr std::uint8_t kOpenMode = 224;  // read and write, exclusive
constexpr std::size_t kNameField = 32;
constexpr std::int32_t kNamePointers = 32;
// The journal yields to the manager after every this many records.
constexpr int kJournalYieldEvery = 101;
constexpr std::uint32_t kOsVersionKeepsIds = 0x02000000;

std::string FieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

std::string NativeOf(const std::string& systemPath) { return text::ToNative(text::AnsiToUtf8(systemPath)); }

bool IsTwoWay(std::int32_t type) { return type == kSyncFast || type == kSyncSlow; }

}  // namespace

std::string BackupPathOf(const std::string& desktopPath) { return text::ChangeExtension(desktopPath, ".bak"); }

int CSyncEngine::Engage() {
    if (int st = SyncReadSystemInfo(&systemInfo_); st != 0) return st;
    switch (properties_.syncType) {
        case kSyncFast:
        case kSyncSlow:
        case kSyncHandheldOverwrites:
        case kSyncDesktopOverwrites: return Synchronize();
        case kSyncNotHandled4:
        case kSyncNotHandled7: return RunTypeFourOrSeven();
        case kSyncNotHandled5: return RunTypeFive();
        case kSyncDoNothing: return DoNothing();
        default: return kErrUnknownSyncType;
    }
}

int CSyncEngine::DoNothing() {
    LogDoNothing();
    return 0;
}

int CSyncEngine::Synchronize() {
    int st = SyncAttachConduit(&conduitHandle_);
    if (st != 0) return st;
    WriteLine("", synclog::kActivityStart);
    for (const auto& [activity, text] : startNotes_) WriteEvent(activity, text);
    std::int32_t endActivity = synclog::kActivityEndOk;
    delete[] appInfo_.data;
    std::memset(&appInfo_, 0, sizeof appInfo_);
    for (; dbIndex_ < dbCount_; ++dbIndex_) {
        if (st != 0) break;
        st = RunDatabase(&endActivity);
        if (!mainDatabase_) break;  // a secondary database ends the run
    }
    // A handheld without the expense database has nothing to give the desktop.
    if (AbsentDatabaseHoldsNothing() && st == kManagerNotFound && properties_.syncType == kSyncHandheldOverwrites)
        st = 0;
    if (st != 0 || runHadErrors_) endActivity = synclog::kActivityEndFailed;
    WriteLine(LogName(), endActivity);
    if (IsCommsError(st)) return st;
    (void)SyncDetachConduit(conduitHandle_);
    return st;
}

// One database of the run: the open, and for the main database both sides'
// work up to the close. The status of the database.
int CSyncEngine::RunDatabase(std::int32_t* endActivity) {
    std::string name;
    mainDatabase_ = false;
    if (!CurrentDatabaseName(&name)) return kErrRemoteDatabase;
    mainDatabase_ = IsMainDatabaseName(name);
    int st = OpenRemoteDatabase();
    if (!mainDatabase_) return st;
    if (st == 0) st = PrepareBothSides();
    if (st == 0) {
        st = RunModePass();
        if (st == 0 && IsTwoWay(properties_.syncType)) st = RestoreCounts();
    }
    linkLogs_.Save();  // the marks reach the links' logs before the records they keep are saved
    if (!IsCommsError(st)) st = RecountBothSides(st, endActivity);
    if (!IsCommsError(st) && HasSortWarning() != 0) LogSortWarning();
    bool saved = false;
    if (st == 0 || IsSaveableError(st)) saved = SaveDesktopFile(&st, endActivity);
    FinishSubscriptionImports(saved);
    if (!IsCommsError(st)) CloseDatabase();
    return st;
}

// The desktop tables, the subscriptions, the first-synchronisation marks,
// the handheld categories and application information, and the categories
// of both sides; the first failure skips the rest.
int CSyncEngine::PrepareBothSides() {
    int st = OpenLocalTables();
    if (st == 0 && HasFileLinks() && properties_.syncType != kSyncHandheldOverwrites) st = ProcessSubscriptions();
    if (st == 0) st = MarkAllLocalAsNew();
    if (st == 0) st = ReadCategoriesFromRemote();
    if (st == 0 && converter_)
        converter_->SyncAppInfoExtras(appInfo_, localTable_.get(), properties_.syncType, properties_.firstSync);
    if (st == 0) st = SyncCategories();
    return st;
}

// The pass of the sync type, with the subscription list of the file links
// loaded around it.
int CSyncEngine::RunModePass() {
    const bool links = HasFileLinks();
    const std::string list = SubscriptionListPath();
    if (links) (void)feedwire::SubLoadInfo(list.c_str());  // a list that does not load is never written
    int st = kErrUnknownSyncType;
    switch (properties_.syncType) {
        case kSyncHandheldOverwrites: st = CopyHandheldToDesktop(); break;
        case kSyncDesktopOverwrites: st = CopyDesktopToHandheld(); break;
        case kSyncFast: st = FastSync(); break;
        case kSyncSlow: st = SlowSync(); break;
        default: break;
    }
    if (links) (void)feedwire::SubSaveInfo(list.c_str());
    return st;
}

// After a two-way pass both sides must hold as many records: the side with
// more overwrites the other.
int CSyncEngine::RestoreCounts() {
    const long desktop = GetLocalRecordCount();
    std::uint16_t count = 0;
    if (int st = SyncGetDBRecordCount(dbHandle_, &count); st != 0) return st;
    const long handheld = reads_.CountWithoutDamaged(count);
    if (desktop == handheld) return 0;
    if (LogsRestoreAttempts()) LogRestoreAttempt(desktop, count);
    if (desktop > handheld) return CopyDesktopToHandheld();
    if (localTable_) (void)localTable_->PurgeAllRecords();
    return CopyHandheldToDesktop();
}

int CSyncEngine::HandheldCount(std::uint16_t* count) {
    *count = 0;
    if (AbsentDatabaseHoldsNothing() && dbHandle_ == 0) return 0;
    return SyncGetDBRecordCount(dbHandle_, count);
}

// Counts both sides again; a difference is logged and ends the run with
// errors. The count query's status becomes the run's only when that was 0.
// Nothing is counted when the local table is not the desktop file's.
int CSyncEngine::RecountBothSides(int status, std::int32_t* endActivity) {
    if (!desktopCountKnown_) return status;
    const long desktop = GetLocalRecordCount();
    std::uint16_t count = 0;
    const int query = HandheldCount(&count);
    if (status == 0) status = query;
    if (query != 0) return status;  // no count to compare
    const long handheld = reads_.CountWithoutDamaged(count);
    if (desktop < handheld) {
        LogHandheldRecordsNotCopied(desktop, count);
        *endActivity = synclog::kActivityEndFailed;
    } else if (desktop > handheld) {
        LogDesktopRecordsNotCopied(desktop, count);
        *endActivity = synclog::kActivityEndFailed;
    }
    return status;
}

// Archives, the handheld's changes, the desktop file, the handheld's change
// flags and the backup; true when the desktop file was saved.
//
// The order makes a run that is cut off anywhere restartable: the archives
// take a record once, so they go first; the desktop file's change marks
// move forward only once the handheld holds the run's changes (closing the
// database writes them), and the handheld's change flags only once the
// desktop file holds them, so the next run finds on one side or the other
// every change still to be made. The backup follows the flags; one that
// cannot be replaced is taken away rather than left stale.
bool CSyncEngine::SaveDesktopFile(int* status, std::int32_t* endActivity) {
    if (!localTable_) return false;  // nothing was read, so nothing to save
    // What a pass that stopped early collected: the handheld still holds it.
    if (!ArchiveCollected()) KeepUnarchived(false);
    const bool reopen = databaseOpen_;
    if (!CloseDatabase()) {
        *endActivity = synclog::kActivityEndFailed;
        return false;
    }
    const std::string path = DesktopPath();
    if (SaveLocalTable(path.c_str()) != 0) {
        *endActivity = synclog::kActivityEndFailed;
        return false;
    }
    const int cleared = reopen ? ClearHandheldFlags() : 0;
    if (cleared != 0) {
        *endActivity = synclog::kActivityEndFailed;
        if (IsCommsError(cleared)) *status = cleared;  // nothing more may be sent
    }
    if (!SaveBackup(path)) *endActivity = synclog::kActivityEndFailed;
    return true;
}

// The database again, its change flags cleared and the handheld written.
int CSyncEngine::ClearHandheldFlags() {
    std::string name;
    if (!CurrentDatabaseName(&name)) return kErrRemoteDatabase;
    int st = SyncOpenDatabase(name.c_str(), 0, &dbHandle_, kOpenMode);
    if (st != 0) return st;
    databaseOpen_ = true;
    st = SyncClearSyncFlags(dbHandle_);
    if (IsCommsError(st)) {
        databaseOpen_ = false;  // nothing more reaches the handheld
        return st;
    }
    if (!CloseDatabase() && st == 0) st = kErrRemoteDatabase;
    return st;
}

// The backup becomes a copy of the desktop file just saved, through the
// file layer's replace. A copy that fails must not leave the old backup to
// pass for current (a slow run would take records that differ from it as
// changed on the handheld, and old ones as unchanged): it is deleted, or
// moved aside to "<backup>.old" when it cannot be, and a slow run without
// one compares every record in full. False (logged with the reason) then.
bool CSyncEngine::SaveBackup(const std::string& path) {
    const std::string backup = NativeOf(BackupPathOf(path));
    // Through the file layer's replace: a copy that fails leaves the old
    // backup, and a backup made new is as private as the table it copies.
    // The reason is taken before the handles close, which may set another.
    std::string reason;
    {
        std::vector<std::uint8_t> saved;
        files::File table =
            files::File::Open(NativeOf(path), files::kRead, files::kShareRead, files::Disposition::OpenExisting);
        if (table && files::ReadWholeFile(NativeOf(path), &saved)) {
            files::Replacement copy = files::Replacement::Begin(backup);
            if (copy) {
                copy.NewFileLike(table);
                if (files::WriteFully(copy.file(), saved.data(), saved.size()) && copy.Commit()) return true;
            }
        }
        reason = files::ErrorText(files::GetLastError());
    }
    if (!files::DeleteFile(backup) && !files::IsNotFound(files::GetLastError()) &&
        (files::DeleteFile(backup + ".old") || files::IsNotFound(files::GetLastError())))
        (void)files::MoveFile(backup, backup + ".old");
    LogBackupFailed(reason);
    return false;
}

// Closing writes the handheld's changes back; a failure is logged with the
// manager's reason and ends the run with errors (false).
bool CSyncEngine::CloseDatabase() {
    if (!databaseOpen_) return true;
    databaseOpen_ = false;
    const int st = SyncCloseDatabase(dbHandle_);
    if (st == 0) return true;
    if (!handheldNotWritten_) LogHandheldNotWritten(syncmgr::FailureText(st));
    handheldNotWritten_ = true;
    runHadErrors_ = true;
    return false;
}

bool CSyncEngine::CurrentDatabaseName(std::string* name) const {
    if (dbIndex_ < 0 || dbIndex_ >= kNamePointers) return false;
    syncmgr::DatabaseInfo** list = properties_.databaseInfo;
    if (list && list[dbIndex_]) *name = FieldText(list[dbIndex_]->name, kNameField);
    if ((!list || !list[dbIndex_]) && properties_.databaseNames[dbIndex_])
        *name = FieldText(properties_.databaseNames[dbIndex_], kNameField);
    return !name->empty();
}

std::string CSyncEngine::DesktopPath() const {
    return FieldText(properties_.folder, sizeof properties_.folder) +
           FieldText(properties_.fileName, sizeof properties_.fileName);
}

std::string CSyncEngine::SubscriptionListPath() const {
    return FieldText(properties_.folder, sizeof properties_.folder) + kSubscriptionFile;
}

void CSyncEngine::AddJournalEntry(std::uint32_t code, std::uint32_t recordId) {
    if (KeepsChangeJournal() && mainDatabase_) ChangeJournal().Add(code, recordId);
}

int CSyncEngine::OpenRemoteDatabase() {
    std::string name;
    if (!CurrentDatabaseName(&name)) return kErrRemoteDatabase;
    const bool main = IsMainDatabaseName(name);
    mainDatabase_ = main;
    dbHandle_ = 0;
    int st = SyncOpenDatabase(name.c_str(), 0, &dbHandle_, kOpenMode);
    if (st == kManagerNotFound && properties_.syncType != kSyncHandheldOverwrites) {
        syncmgr::CreateBlock create;
        std::memset(&create, 0, sizeof create);
        create.creator = properties_.creator;
        create.card = static_cast<std::uint8_t>(properties_.card & 0xFF);
        std::memcpy(create.name, name.data(), std::min(name.size(), sizeof create.name - 1));
        create.type = properties_.databaseType;
        st = SyncCreateDatabase(&create);
        if (st == 0) dbHandle_ = create.handle;
    }
    databaseOpen_ = st == 0;
    if (main) {
        if (st != 0) return st;
        rectables::CBaseTable* work = nullptr;
        if (CreateTable(work) != 0 || !work) {
            CloseDatabase();
            return kErrRemoteDatabase;
        }
        workTable_.reset(work);
        return 0;
    }
    // A secondary database receives the journal and is closed again.
    if (st == 0) st = WriteJournal();
    if (IsCommsError(st)) return st;
    CloseDatabase();
    return 0;
}

// Each journal entry as a new record: the record id, then the change code,
// both big-endian. Stops at the first failure.
int CSyncEngine::WriteJournal() {
    std::uint8_t data[8];
    int written = 0;
    for (const JournalEntry& e : ChangeJournal().Entries()) {
        syncmgr::RemoteRecordBlock block;
        std::memset(&block, 0, sizeof block);
        block.handle = dbHandle_;
        block.recordSize = sizeof data;
        block.bufferSize = sizeof data;
        block.data = data;
        bytes::PutBE32(data, 0, e.recordId);
        bytes::PutBE32(data, 4, e.code);
        if (int st = SyncWriteRecord(&block); st != 0) return st;
        if (++written % kJournalYieldEvery == 0) (void)SyncYieldCycles(100);
    }
    return 0;
}

int CSyncEngine::OpenLocalTables() {
    rectables::CBaseTable* table = nullptr;
    if (CreateTable(table) != 0 || !table) return kErrLocalTable;
    localTable_.reset(table);
    desktopCategories_ = localTable_->GetCategoryManager();
    if (properties_.syncType == kSyncHandheldOverwrites) {
        // The desktop file is not read: until the pass fills the table,
        // nothing counts the desktop's records.
        desktopCountKnown_ = false;
    } else {
        const int st = localTable_->OpenFrom(DesktopPath(), 0);
        if (st == rectables::kErrNoSuchFile) {
            if (IsTwoWay(properties_.syncType)) properties_.syncType = kSyncHandheldOverwrites;
        } else if (st != 0) {
            desktopCountKnown_ = false;
            LogReadDesktopFailed(localTable_->FailureText(st));
            return kErrLocalTable;
        }
    }
    table = nullptr;
    if (CreateTable(table) != 0 || !table) return kErrLocalTable;
    archiveTable_.reset(table);
    GetArchiveExtension();
    if (IsTwoWay(properties_.syncType)) {
        table = nullptr;
        if (CreateTable(table) != 0 || !table) return kErrLocalTable;
        backupTable_.reset(table);
    }
    return 0;
}

int CSyncEngine::SaveLocalTable(const char* path) {
    if (!localTable_ || !path) return kErrLocalTable;
    const int st = localTable_->SaveTo(path);
    if (st != 0) LogSaveFailed(SaveFailureReason(*localTable_, st));
    return st;
}

int CSyncEngine::MarkAllLocalAsNew() {
    if (RenamedCategoriesNeedSlowSync() && properties_.firstSync == kFirstSyncCategoriesRenamed &&
        properties_.syncType == kSyncFast)
        properties_.syncType = kSyncSlow;
    if (properties_.firstSync != kFirstSyncDesktopNew || !localTable_) return 0;
    rectables::CBaseRecord* made = nullptr;
    if (CreateRecord(made, *localTable_, 1) != 0 || !made) return kErrLocalTable;
    std::unique_ptr<rectables::CBaseRecord> record(made);
    const bool oldHandheld = systemInfo_.osVersion < kOsVersionKeepsIds;
    rectables::CBaseIterator it(*localTable_);
    for (int st = it.FindFirst(*record, 0); st == 0; st = it.FindNext(*record, 0)) {
        if (record->IsDeleted()) continue;
        (void)record->SetStatus(kRecordAdded);
        if (oldHandheld) record->SetRecordId(0);
    }
    return 0;
}

}  // namespace orvo::conduits
