// The record passes: the two overwrite passes, fast and slow
// synchronisation, and the sending of the desktop's changes to the
// handheld. Every decision about one record is SynchronizeRecord's
// (record_rules.cpp); here records are read, written and walked.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "conduits/framework/sync_engine.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::conduits {
namespace {

using rectables::CBaseIterator;
using rectables::CBaseRecord;
using rectables::CBaseTable;
using rectables::CCategory;

constexpr std::uint8_t kOpenMode = 224;  // read and write, exclusive

syncmgr::RemoteRecordBlock EmptyBlock(std::uint8_t handle) {
    syncmgr::RemoteRecordBlock block;
    std::memset(&block, 0, sizeof block);
    block.handle = handle;
    return block;
}

}  // namespace

// One blank row on the work table, converted anew from each handheld record
// read, and the pass's data buffer.
class CSyncEngine::HandheldReader {
public:
    explicit HandheldReader(CSyncEngine& engine) : e_(engine) {}

    // 4100 without a work table or a row on it, 4106 without a buffer or
    // a converter.
    int Open() {
        e_.reads_.BeginPass();
        if (!e_.workTable_) return kErrRemoteDatabase;
        // The converter writes state and fields in any order: nothing on the
        // work table is to count as a desktop edit.
        e_.workTable_->SetChangeTracking(false);
        record_ = e_.NewRecordOn(e_.workTable_.get());
        if (!record_ || e_.workTable_->AppendBlankRecord(*record_) != 0) return kErrRemoteDatabase;
        buffer_ = e_.NewRecordBuffer();
        if (!buffer_ || !e_.converter_) return kErrNoBuffer;
        return 0;
    }

    // Reads the record at `index`, or the next changed one, and converts it:
    // 0 with *got set when there was one; 0 without when the loop ends (no
    // record left, or a read that failed, which is logged); 4112 when the
    // converter calls its failure fatal. A damaged record is got but
    // Damaged(): the passes leave it out (it is logged once).
    int ReadAt(std::uint16_t index, bool* got) { return Read(&SyncReadRecordAt, index, got); }
    int ReadNextChanged(bool* got) { return Read(&SyncReadNextChanged, 0, got); }

    CBaseRecord& Record() { return *record_; }
    bool Damaged() const { return damaged_; }
    std::uint32_t RecordId() const { return block_.recordId; }
    void ZeroBuffer() { std::memset(buffer_.get(), 0, e_.RecordBufferSize()); }

private:
    int Read(std::int32_t (*call)(syncmgr::RemoteRecordBlock*), std::uint16_t index, bool* got) {
        *got = false;
        block_ = EmptyBlock(e_.dbHandle_);
        block_.index = index;
        block_.bufferSize = e_.RecordBufferSize();
        block_.data = buffer_.get();
        const int st = call(&block_);
        if (st == kManagerNotFound) return 0;
        if (st != 0) {
            e_.LogReadRemoteFailed();
            e_.reads_.Failed(st);
            return 0;
        }
        const int converted = e_.converter_->ConvertFromRemote(*record_, block_);
        damaged_ = converted == kErrDamagedRecord;
        if (damaged_) {
            e_.LeaveOutDamagedRecord(block_);
        } else if (converted != 0 && e_.IsFatalConvertError(converted, *record_) != 0) {
            return kErrConvertFromRemote;
        }
        *got = true;
        return 0;
    }

    CSyncEngine& e_;
    std::unique_ptr<CBaseRecord> record_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    syncmgr::RemoteRecordBlock block_{};
    bool damaged_ = false;
};

// A damaged handheld record is named in the log once a run and counted, so
// that the counts of both sides still agree without it.
void CSyncEngine::LeaveOutDamagedRecord(const syncmgr::RemoteRecordBlock& block) {
    const std::uint32_t id = block.recordId, size = block.recordSize, room = block.bufferSize;  // a packed block
    if (!reads_.LeaveOut(id)) return;
    runHadErrors_ = true;
    LogDamagedRecord(id, static_cast<long>(std::min(size, room)));
}

// ---- records ---------------------------------------------------------------------------

std::unique_ptr<std::uint8_t[]> CSyncEngine::NewRecordBuffer() {
    if (failBuffer_.Take()) return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[RecordBufferSize()]());
}

std::unique_ptr<CBaseRecord> CSyncEngine::NewRecordOn(CBaseTable* table) {
    if (!table) return nullptr;
    CBaseRecord* made = nullptr;
    if (CreateRecord(made, *table, 1) != 0) {
        delete made;
        return nullptr;
    }
    return std::unique_ptr<CBaseRecord>(made);
}

int CSyncEngine::CopyRecordToTable(CBaseRecord& record, CBaseTable& table) {
    std::unique_ptr<CBaseRecord> copy = NewRecordOn(&table);
    if (!copy || table.AppendBlankRecord(*copy) != 0) return kErrCopyToTable;
    if (copy->Assign(record) != 0) {
        // A blank added row would reach the handheld: it goes at the next purge.
        (void)copy->SetStatus(kRecordDeleted);
        return kErrCopyToTable;
    }
    return 0;
}

int CSyncEngine::StoreRecordInTable(CBaseRecord& record, CBaseTable& table) {
    (void)record.SetStatus(kRecordUnchanged);
    record.SetArchiveBit(0);
    if (CopyRecordToTable(record, table) == 0) return 0;
    LogCopyToDesktopFailed(record);
    return kErrCopyToTable;
}

int CSyncEngine::StoreInArchive(CBaseRecord& record) {
    if (!archiveTable_) {
        LogCopyToDesktopFailed(record);
        return kErrCopyToTable;
    }
    return StoreRecordInTable(record, *archiveTable_);
}

void CSyncEngine::NoteFileLink(CBaseRecord& record, int flag) {
    if (HasFileLinks()) (void)MarkSubscriptionRecord(record, flag);
}

bool CSyncEngine::InFileLinkCategory(CBaseRecord& record) {
    const rectables::CCategory* c =
        desktopCategories_ ? desktopCategories_->FindIndex(record.GetCategoryId()) : nullptr;
    return c && feedwire::SubDupSubscCategory(c->GetName().c_str()) != 0;
}

// The record's converted form, written under id 0 (add; the new id is kept
// in the record) or its own.
int CSyncEngine::WriteRemoteRecord(CBaseRecord& record, bool add) {
    std::unique_ptr<std::uint8_t[]> buffer = NewRecordBuffer();
    if (!buffer) return add ? kErrAddBuffer : kErrChangeBuffer;
    syncmgr::RemoteRecordBlock block = EmptyBlock(dbHandle_);
    block.recordId = add ? 0 : record.GetRecordId();
    block.bufferSize = RecordBufferSize();
    block.data = buffer.get();
    if (!converter_ || converter_->ConvertToRemote(record, block) != 0) return kErrConvertToRemote;
    // Ours whatever the converter wrote.
    block.handle = dbHandle_;
    block.recordId = add ? 0 : record.GetRecordId();
    block.bufferSize = RecordBufferSize();
    block.data = buffer.get();
    const int st = SyncWriteRecord(&block);
    if (st == 0 && add) record.SetRecordId(block.recordId);
    return st;
}

int CSyncEngine::AddRemoteRecord(CBaseRecord& record) { return WriteRemoteRecord(record, true); }
int CSyncEngine::ChangeRemoteRecord(CBaseRecord& record) { return WriteRemoteRecord(record, false); }

// Deletes the record's handheld copy, when it has one. Only a communications
// error is a failure (logged); a record the handheld no longer holds is none.
int CSyncEngine::DeleteRemoteRecord(CBaseRecord& record) {
    if (record.GetRecordId() == 0) return 0;
    syncmgr::RemoteRecordBlock block = EmptyBlock(dbHandle_);
    block.recordId = record.GetRecordId();
    const int st = SyncDeleteRecord(&block);
    if (st == 0 || !IsCommsError(st)) return 0;
    LogDeleteRemoteFailed(record);
    return st;
}

int CSyncEngine::PurgeRemoteDeleted() {
    const int st = SyncPurgeDeleted(dbHandle_);
    if (st != 0) LogPurgeRemoteFailed();
    return st;
}

// ---- the overwrite passes ----------------------------------------------------------------

int CSyncEngine::CopyHandheldToDesktop() {
    HandheldReader reader(*this);
    if (int st = reader.Open(); st != 0) return st;
    if (!localTable_) return kErrLocalTable;
    desktopCountKnown_ = true;  // the table becomes what the desktop file will hold
    for (std::uint32_t index = 0; index <= 0xFFFF; ++index) {
        bool got = false;
        if (int st = reader.ReadAt(static_cast<std::uint16_t>(index), &got); st != 0) return st;
        if (!got) break;
        if (reader.Damaged()) continue;
        CBaseRecord& h = reader.Record();
        int st = 0;
        if (h.IsArchived()) {
            st = StoreInArchive(h);
        } else if (!h.IsDeleted()) {
            NoteFileLink(h, 0);
            st = StoreRecordInTable(h, *localTable_);
        }
        if (st != 0) return kErrCopyToTable;
    }
    // Part of the handheld is no copy of it: the desktop file and its
    // backup stay as they were (and after a lost link nothing more is sent).
    if (reads_.AnyFailed()) {
        desktopCountKnown_ = false;
        return reads_.FailureStatus();
    }
    const bool archived = ArchiveCollected();
    (void)PurgeRemoteDeleted();  // only logged
    if (!archived) KeepUnarchived(true);
    return 0;
}

int CSyncEngine::CopyDesktopToHandheld() {
    if (SyncPurgeAll(dbHandle_) != 0) return kErrPurgeRemote;
    if (KeepsChangeJournal()) ChangeJournal().Clear();
    if (!localTable_) return kErrLocalTable;
    std::unique_ptr<CBaseRecord> record = NewRecordOn(localTable_.get());
    if (!record) return kErrLocalTable;
    int st = 0;
    CBaseIterator it(*localTable_);
    for (int found = it.FindFirst(*record, 0); found == 0 && st == 0; found = it.FindNext(*record, 0)) {
        if (record->IsArchived()) {
            (void)StoreInArchive(*record);
            (void)record->SetStatus(kRecordDeleted);
        } else if (!record->IsDeleted()) {
            if (record->GetStatus() != kRecordUnchanged) NoteFileLink(*record, 1);
            (void)record->SetStatus(kRecordUnchanged);
            st = AddRemoteRecord(*record);
            if (st != 0) LogAddRemoteFailed(*record);
        }
        AddJournalEntry(kJournalAdded, record->GetRecordId());
    }
    const bool archived = ArchiveCollected();
    if (st == 0) st = localTable_->PurgeDeletedRecords();
    if (!archived) KeepUnarchived(!IsCommsError(st));
    return st;
}

// ---- fast and slow synchronisation ----------------------------------------------------------

int CSyncEngine::FastSync() {
    HandheldReader reader(*this);
    if (int st = reader.Open(); st != 0) return st;
    if (!localTable_) return kErrLocalTable;
    std::unique_ptr<CBaseRecord> desktop = NewRecordOn(localTable_.get());
    std::unique_ptr<CBaseRecord> backup = NewRecordOn(backupTable_.get());
    for (;;) {
        bool got = false;
        if (int st = reader.ReadNextChanged(&got); st != 0) return st;
        if (!got) break;
        if (!reader.Damaged())
            if (int st = SynchronizeRecord(&reader.Record(), desktop.get(), backup.get()); st != 0) return st;
        reader.ZeroBuffer();
    }
    std::unique_ptr<CBaseRecord> record = NewRecordOn(localTable_.get());
    return record ? SendLocalChanges(*record) : kErrLocalTable;
}

void CSyncEngine::LoadBackupTable() {
    if (!backupTable_) {
        CBaseTable* made = nullptr;
        if (CreateTable(made) != 0 || !made) return;
        backupTable_.reset(made);
    }
    // Missing, unreadable, damaged or of another kind: the table is left
    // empty, and every matched handheld record then counts as changed.
    (void)backupTable_->OpenFrom(BackupPathOf(DesktopPath()), 0);
}

void CSyncEngine::MarkUnchangedAsPending() {
    std::unique_ptr<CBaseRecord> record = NewRecordOn(localTable_.get());
    if (!record) return;
    CBaseIterator it(*localTable_);
    for (int found = it.FindFirst(*record, 0); found == 0; found = it.FindNext(*record, 0))
        if (!record->IsArchived() && record->GetStatus() == kRecordUnchanged) (void)record->SetStatus(kRecordPending);
}

// The desktop copy of a handheld record left out as damaged is met all the
// same: the slow run does not delete it for its absence.
void CSyncEngine::KeepDesktopCopy(std::uint32_t id, CBaseRecord& desktop) {
    if (id != 0 && CBaseIterator(*localTable_).FindByRecordId(id, desktop, 0) == 0 &&
        desktop.GetStatus() == kRecordPending)
        (void)desktop.SetStatus(kRecordUnchanged);
}

// After a failed read the records not met may still be on the handheld:
// they are kept rather than deleted on both sides.
void CSyncEngine::RestorePending() {
    std::unique_ptr<CBaseRecord> record = NewRecordOn(localTable_.get());
    if (!record) return;
    CBaseIterator it(*localTable_);
    for (int found = it.FindFirst(*record, 0); found == 0; found = it.FindNext(*record, 0))
        if (record->GetStatus() == kRecordPending) (void)record->SetStatus(kRecordUnchanged);
}

int CSyncEngine::SlowSync() {
    if (!localTable_) return kErrLocalTable;
    LoadBackupTable();
    MarkUnchangedAsPending();
    HandheldReader reader(*this);
    if (int st = reader.Open(); st != 0) return st;
    std::unique_ptr<CBaseRecord> desktop = NewRecordOn(localTable_.get());
    std::unique_ptr<CBaseRecord> backup = NewRecordOn(backupTable_.get());
    for (std::uint32_t index = 0; index <= 0xFFFF; ++index) {
        bool got = false;
        if (int st = reader.ReadAt(static_cast<std::uint16_t>(index), &got); st != 0) return st;
        if (!got) break;
        if (reader.Damaged()) {
            KeepDesktopCopy(reader.RecordId(), *desktop);
            continue;
        }
        if (int st = SynchronizeRecord(&reader.Record(), desktop.get(), backup.get()); st != 0) return st;
    }
    if (reads_.AnyFailed()) RestorePending();
    std::unique_ptr<CBaseRecord> record = NewRecordOn(localTable_.get());
    return record ? SendLocalChanges(*record) : kErrLocalTable;
}

// ---- the desktop's changes --------------------------------------------------------------

bool CSyncEngine::InFirstGroup(CBaseRecord& record) {
    return record.IsArchived() || record.IsDeleted() || record.GetStatus() == kRecordPending;
}

// The desktop's archived records of the first group go to the archive
// table and become deleted ones: taken off the handheld by the removals.
void CSyncEngine::CollectLocalArchived(CBaseRecord& record) {
    CBaseIterator it(*localTable_);
    for (bool more = it.FindFirst(record, 0) == 0; more && InFirstGroup(record); more = it.FindNext(record, 0) == 0) {
        if (!record.IsArchived()) continue;
        (void)StoreInArchive(record);
        (void)record.SetStatus(kRecordDeleted);
    }
}

// One record of the first group: deleted (archived ones are by now) or
// pending.
int CSyncEngine::RemoveLocalRecord(CBaseRecord& record) {
    int st = 0;
    if (record.IsDeleted()) {
        st = DeleteRemoteRecord(record);
    } else {
        (void)record.SetStatus(kRecordDeleted);
    }
    AddJournalEntry(kJournalRemoved, record.GetRecordId());
    return st;
}

int CSyncEngine::SendAddedRecord(CBaseRecord& record, bool markLinks) {
    const int saved = record.GetStatus();
    (void)record.SetStatus(kRecordUnchanged);
    const int st = AddRemoteRecord(record);
    if (st != 0) {
        (void)record.SetStatus(saved);  // sent again at the next run
        LogAddRemoteFailed(record);
    } else {
        (void)OnRemoteRecordAdded(record, record.GetOffset());
        if (markLinks) NoteFileLink(record, 1);
    }
    AddJournalEntry(kJournalAdded, record.GetRecordId());
    return st;
}

int CSyncEngine::SendModifiedRecord(CBaseRecord& record) {
    const int saved = record.GetStatus();
    (void)record.SetStatus(kRecordUnchanged);
    int st = ChangeRemoteRecord(record);
    if (st != 0) {
        (void)record.SetStatus(saved);
        LogChangeRemoteFailed(record);
        if (IsSaveableError(st)) st = 0;
    } else {
        NoteFileLink(record, 1);
    }
    AddJournalEntry(kJournalModified, record.GetRecordId());
    return st;
}

int CSyncEngine::SendLocalChanges(CBaseRecord& record) {
    if (!localTable_) return kErrLocalTable;
    CBaseIterator it(*localTable_);
    if (localTable_->GetRecordCount() > 0 && it.SortByStatus() != 0) return kErrSortByStatus;
    // Archived, deleted and pending records first: gone from both sides,
    // the archived ones only once their archive files hold them.
    CollectLocalArchived(record);
    const bool archived = ArchiveCollected();
    int st = 0;
    bool more = it.FindFirst(record, 0) == 0;
    for (; more && st == 0; more = it.FindNext(record, 0) == 0) {
        if (!InFirstGroup(record)) break;
        st = RemoveLocalRecord(record);
    }
    // Records not read may be archived ones: they are not purged unread.
    if (st == 0 && !reads_.AnyFailed()) st = PurgeRemoteDeleted();
    // Then added and modified records, and the desktop versions of records
    // changed on both sides, to the handheld.
    bool markLinks = false;
    for (; more && st == 0; more = it.FindNext(record, 0) == 0) {
        const int status = record.GetStatus();
        if (status == kRecordCopyToAdd && BothChangedCopyWaits()) {
            (void)record.SetStatus(kRecordAdded);
            if (InFileLinkCategory(record)) markLinks = true;
            st = SendAddedRecord(record, markLinks);
        } else if (status == kRecordAdded) {
            st = SendAddedRecord(record, markLinks);
        } else if (status == kRecordModified) {
            st = SendModifiedRecord(record);
        } else {
            break;
        }
    }
    (void)PurgeLocalDeleted();
    if (!archived) KeepUnarchived(!IsCommsError(st));
    return st;
}

// ---- what only the handheld holds, before its database is made anew ---------------------

int CSyncEngine::KeepHandheldOnlyRecords(long* records, long* categories) {
    *records = *categories = 0;
    std::string name;
    if (!CurrentDatabaseName(&name)) return 0;  // none named, none deleted
    dbHandle_ = 0;
    const int st = SyncOpenDatabase(name.c_str(), 0, &dbHandle_, kOpenMode);
    if (st == kManagerNotFound) return 0;  // nothing there to keep
    if (st != 0) return st;
    databaseOpen_ = true;
    const int kept = TakeHandheldOnlyRecords(records, categories);
    CloseDatabase();
    return kept;
}

int CSyncEngine::TakeHandheldOnlyRecords(long* records, long* categories) {
    rectables::CBaseTable* made = nullptr;
    if (CreateTable(made) != 0 || !made) return kErrLocalTable;
    localTable_.reset(made);
    desktopCategories_ = localTable_->GetCategoryManager();
    const int opened = localTable_->OpenFrom(DesktopPath(), 0);
    // A desktop file that does not read cannot take anything.
    if (opened != 0 && opened != rectables::kErrNoSuchFile) return kErrLocalTable;
    made = nullptr;
    if (CreateTable(made) != 0 || !made) return kErrRemoteDatabase;
    workTable_.reset(made);
    if (int st = ReadCategoriesFromRemote(); st != 0) return st;

    // Each handheld category's place on the desktop: the desktop category of
    // its name, else a new one (at its own index where that is free), else
    // Unfiled when the desktop has no room.
    std::array<int, rectables::kCategoryCount> place{};
    for (int i = 0; i < rectables::kCategoryCount; ++i) {
        const CCategory* h = handheldCategories_->FindIndex(i);
        if (!h) continue;
        if (const CCategory* d = desktopCategories_->FindName(h->GetName())) {
            place[static_cast<std::size_t>(i)] = d->GetIndex();
            continue;
        }
        CCategory added(desktopCategories_->FindIndex(i) ? rectables::kAnyIndex : i,
                        desktopCategories_->FindId(h->GetId()) ? rectables::kFreshId : h->GetId(), h->GetName(), false);
        if (desktopCategories_->Add(added) == 0) {
            place[static_cast<std::size_t>(i)] = added.GetIndex();
            ++*categories;
        }
    }

    HandheldReader reader(*this);
    if (int st = reader.Open(); st != 0) return st;
    std::unique_ptr<CBaseRecord> desktop = NewRecordOn(localTable_.get());
    if (!desktop) return kErrLocalTable;
    for (std::uint32_t index = 0; index <= 0xFFFF; ++index) {
        bool got = false;
        if (int st = reader.ReadAt(static_cast<std::uint16_t>(index), &got); st != 0) return st;
        if (!got) break;
        if (reader.Damaged()) continue;
        if (int st = TakeHandheldRecord(reader.Record(), place, *desktop, records); st != 0) return st;
    }
    // What was not read would be lost with the database.
    if (reads_.AnyFailed()) return reads_.FailureStatus();
    if (*records == 0 && *categories == 0) return 0;
    return SaveLocalTable(DesktopPath().c_str());
}

// One handheld record: added to the desktop when the desktop lacks it; when
// it changed on the handheld, the desktop takes the change (a desktop copy
// changed too stays beside it). Deleted ones are left; so is a desktop copy
// the user deleted.
int CSyncEngine::TakeHandheldRecord(CBaseRecord& h, const std::array<int, rectables::kCategoryCount>& place,
                                    CBaseRecord& desktop, long* records) {
    if (h.IsDeleted()) return 0;
    const int category = h.GetCategoryId();
    h.SetCategoryId(category >= 0 && category < rectables::kCategoryCount ? place[static_cast<std::size_t>(category)]
                                                                          : 0);
    const bool known =
        h.GetRecordId() != 0 && rectables::CBaseIterator(*localTable_).FindByRecordId(h.GetRecordId(), desktop, 0) == 0;
    if (known && (desktop.IsDeleted() || !h.IsModified() || desktop == h)) return 0;
    if (known && desktop.GetStatus() == kRecordUnchanged) {
        const bool archived = desktop.IsArchived();
        if (desktop.Assign(h) != 0) return kErrCopyToTable;
        (void)desktop.SetStatus(kRecordModified);
        desktop.SetArchiveBit(archived ? 1 : 0);
        ++*records;
        return 0;
    }
    if (known) h.SetRecordId(0);  // both versions stay
    (void)h.SetStatus(kRecordAdded);
    if (CopyRecordToTable(h, *localTable_) != 0) return kErrCopyToTable;
    ++*records;
    return 0;
}

void CSyncEngine::AddStartNote(std::int32_t activity, const std::string& text) {
    startNotes_.push_back({activity, text});
}

}  // namespace orvo::conduits
