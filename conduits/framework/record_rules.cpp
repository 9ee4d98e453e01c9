// The rules that decide one record: a converted handheld record against the
// desktop record and the backup record with its id. Every outcome is a
// change of desktop records and their statuses; the handheld learns of it
// when SendLocalChanges sends the desktop's changes.
#include "conduits/framework/sync_engine.h"

namespace orvo::conduits {
namespace {

using rectables::CBaseIterator;
using rectables::CBaseRecord;
using rectables::CBaseTable;

// Orders a table that holds records by record id; the sort's status.
int OrderById(CBaseTable* table) {
    if (!table || table->GetRecordCount() == 0) return 0;
    return CBaseIterator(*table).SortByRecordId();
}

// `record` bound to the row of `table` with `id`, or null. Id 0 is never a
// handheld record's, so a desktop record with id 0 is never paired.
CBaseRecord* Pair(CBaseTable* table, std::uint32_t id, CBaseRecord* record) {
    if (!table || !record || id == 0) return nullptr;
    return CBaseIterator(*table).FindByRecordId(id, *record, 0) == 0 ? record : nullptr;
}

}  // namespace

int CSyncEngine::SynchronizeRecord(CBaseRecord* handheld, CBaseRecord* desktop, CBaseRecord* backup) {
    if (!handheld || !localTable_) return kErrLocalTable;
    if (int st = OrderById(localTable_.get()); st != 0) return st;
    if (int st = OrderById(backupTable_.get()); st != 0) return st;
    CBaseRecord& h = *handheld;
    const std::uint32_t id = h.GetRecordId();
    CBaseRecord* d = Pair(localTable_.get(), id, desktop);
    CBaseRecord* b = Pair(backupTable_.get(), id, backup);
    if (h.IsArchived()) return HandheldArchived(h, d, b);
    if (h.IsDeleted()) return HandheldDeleted(h, d);
    return HandheldKept(h, d, b);
}

// An unchanged handheld record counts as modified when the backup has no
// copy of it or a different one.
void CSyncEngine::SlowCheck(CBaseRecord& handheld, CBaseRecord* backup) {
    if (handheld.GetStatus() != kRecordUnchanged) return;
    if (backup && *backup == handheld) return;
    (void)handheld.SetStatus(kRecordModified);
    NoteFileLink(handheld, 0);
}

// The desktop version of a record changed on both sides becomes a record of
// its own, to be added to the handheld.
void CSyncEngine::SplitChangedOnBothSides(CBaseRecord& desktop) {
    desktop.SetRecordId(0);
    (void)desktop.SetStatus(BothChangedCopyWaits() ? kRecordCopyToAdd : kRecordAdded);
    desktop.SetArchiveBit(0);
}

int CSyncEngine::AddHandheldToLocal(CBaseRecord& handheld) {
    const int st = StoreRecordInTable(handheld, *localTable_);
    NoteFileLink(handheld, 0);
    if (st == 0) (void)OnLocalRecordAdded(handheld, localTable_->GetRecordCount() - 1);
    return st;
}

int CSyncEngine::HandheldArchived(CBaseRecord& h, CBaseRecord* d, CBaseRecord* b) {
    if (!d) return StoreInArchive(h);
    if (!d->IsModified()) {
        if (int st = StoreInArchive(h); st != 0) return st;
        (void)d->SetStatus(kRecordPending);
        d->SetArchiveBit(0);
        return 0;
    }
    if (properties_.syncType == kSyncSlow) SlowCheck(h, b);
    if (!h.IsModified()) {
        // Archived on the handheld, changed on the desktop: the change wins.
        LogModifiedAndDeleted(*d);
        NoteFileLink(*d, 1);
        return 0;
    }
    if (*d == h) {
        if (int st = StoreInArchive(h); st != 0) return st;
        (void)d->SetStatus(kRecordPending);
        d->SetArchiveBit(0);
        return 0;
    }
    // Changed on both sides: both versions stay, neither is archived.
    SplitChangedOnBothSides(*d);
    (void)h.SetStatus(kRecordModified);
    h.SetArchiveBit(0);
    const int st = CopyRecordToTable(h, *localTable_);
    if (st != 0) LogCopyToDesktopFailed(h);
    LogBothModifiedNotArchived(h);
    NoteFileLink(h, 0);
    return st;
}

int CSyncEngine::HandheldDeleted(CBaseRecord&, CBaseRecord* d) {
    if (!d) return 0;
    if (d->IsArchived()) {
        if (int st = StoreInArchive(*d); st != 0) return st;
        (void)d->SetStatus(kRecordPending);
        return 0;
    }
    if (d->IsModified()) {
        // Deleted on the handheld, changed on the desktop: the change wins.
        LogModifiedAndDeleted(*d);
        NoteFileLink(*d, 1);
        return 0;
    }
    (void)d->SetStatus(kRecordPending);
    return 0;
}

int CSyncEngine::HandheldKept(CBaseRecord& h, CBaseRecord* d, CBaseRecord* b) {
    if (!d) return AddHandheldToLocal(h);
    SlowCheck(h, b);
    if (h.IsModified()) {
        NoteFileLink(h, 0);
        if (!d->IsModified()) {
            if (d->IsDeleted() || d->IsArchived()) {
                // Changed on the handheld, deleted or archived on the desktop:
                // the change wins.
                LogModifiedAndDeleted(h);
                NoteFileLink(h, 0);
            }
            (void)h.SetStatus(kRecordUnchanged);
            if (d->Assign(h) != 0) return kErrCopyToTable;
            (void)OnLocalRecordChanged(*d, d->GetOffset());
            return 0;
        }
        if (*d == h) {
            if (d->IsArchived()) {
                if (int st = StoreInArchive(*d); st != 0) return st;
                (void)d->SetStatus(kRecordDeleted);
            } else if (!d->IsDeleted()) {
                (void)d->SetStatus(kRecordUnchanged);
                NoteFileLink(*d, 1);
            }
            return 0;
        }
        // Changed on both sides with different contents: both versions stay.
        SplitChangedOnBothSides(*d);
        const int st = AddHandheldToLocal(h);
        LogBothModified(h);
        return st;
    }
    if (h.GetStatus() != kRecordUnchanged) return 0;
    if (d->IsArchived()) {
        if (int st = StoreInArchive(*d); st != 0) return st;
        (void)d->SetStatus(kRecordDeleted);
    } else if (d->GetStatus() == kRecordPending) {
        (void)d->SetStatus(kRecordUnchanged);
    }
    return 0;
}

}  // namespace orvo::conduits
