// The archive files: before a pass takes archived records off either side,
// the records it collected in the archive table are appended to one file
// per category in the conduit folder, each in the format of a desktop data
// file of the conduit's kind. An archive is only ever appended to: what it
// held stays. What no archive file took is kept on both sides, marked
// archived, for the next run to try again.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conduits/framework/archive_file.h"
#include "conduits/framework/sync_engine.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::conduits {
namespace {

using rectables::CBaseIterator;
using rectables::CBaseRecord;
using rectables::CBaseTable;

constexpr const char* kUnfiledFileName = "Unfiled";
constexpr int kLastCategory = 15;

}  // namespace

// Whether the archive already holds this record (its id, not 0, and its
// fields): a run cut off after its archive step archives it once only.
bool CSyncEngine::ArchiveHolds(CBaseTable& archive, CBaseRecord& record) {
    if (record.GetRecordId() == 0) return false;
    std::unique_ptr<CBaseRecord> held = NewRecordOn(&archive);
    if (!held) return false;
    CBaseIterator it(archive);
    for (int found = it.FindFirst(*held, 0); found == 0; found = it.FindNext(*held, 0))
        if (held->GetRecordId() == record.GetRecordId() && *held == record) return true;
    return false;
}

std::string CSyncEngine::ArchivePathOf(int category) const {
    const rectables::CCategory* c = desktopCategories_ ? desktopCategories_->FindIndex(category) : nullptr;
    const std::string folder(properties_.folder, strnlen(properties_.folder, sizeof properties_.folder));
    return folder + (c ? c->GetFileName() : std::string(kUnfiledFileName)) + archiveExtension_;
}

int CSyncEngine::WriteArchiveFiles() {
    if (!archiveTable_ || archiveTable_->GetRecordCount() <= static_cast<int>(archiveDone_.size())) return 0;
    std::unique_ptr<CBaseRecord> record = NewRecordOn(archiveTable_.get());
    if (!record) return kErrLocalTable;
    // The category goes to 0 in the file: that is no edit of the record.
    archiveTable_->SetChangeTracking(false);
    CBaseIterator it(*archiveTable_);
    if (int st = it.SortByCategory(); st != 0) return st;
    int result = 0;
    CArchiveFile file;
    // The rows appended to the file open: done once it is saved.
    std::vector<std::int64_t> appended;
    auto save = [&] {
        const int st = file.Save();
        if (st != 0) {
            archiveFailure_ = file.FailureReason(st);
            return st;
        }
        archiveDone_.insert(appended.begin(), appended.end());
        appended.clear();
        return 0;
    };
    for (int found = it.FindFirst(*record, 0); found == 0; found = it.FindNext(*record, 0)) {
        if (archiveDone_.count(record->GetPlacementPos()) != 0) continue;
        const int kept = record->GetCategoryId();
        const int category = kept < 0 || kept > kLastCategory ? 0 : kept;
        if (category != file.Category()) {
            if (file.Table()) {
                if (int st = save(); st != 0) return st;
            }
            CBaseTable* made = nullptr;
            std::unique_ptr<CBaseTable> table(CreateTable(made) == 0 ? made : nullptr);
            if (!table) delete made;
            const int st = file.Open(category, ArchivePathOf(category), std::move(table));
            if (st != 0 && result == 0) {
                result = st;
                archiveFailure_ = file.FailureReason(st);
            }
            if (!file.Table()) return result;
        }
        record->SetCategoryId(0);
        if (ArchiveHolds(*file.Table(), *record)) {
            record->SetCategoryId(kept);
            appended.push_back(record->GetPlacementPos());
            continue;
        }
        const int st = CopyRecordToTable(*record, *file.Table());
        record->SetCategoryId(kept);
        if (st != 0) {
            (void)save();  // what was appended stays
            return st;
        }
        appended.push_back(record->GetPlacementPos());
    }
    if (file.Table()) {
        if (int st = save(); st != 0) return st;
    }
    return result;
}

bool CSyncEngine::ArchiveCollected() {
    archiveFailure_.clear();
    const int st = WriteArchiveFiles();
    if (st == 0) return true;
    LogArchiveFailed(archiveFailure_);
    return false;
}

void CSyncEngine::KeepUnarchived(bool onHandheld) {
    if (!archiveTable_ || !localTable_) return;
    std::unique_ptr<CBaseRecord> record = NewRecordOn(archiveTable_.get());
    std::unique_ptr<CBaseRecord> kept = NewRecordOn(localTable_.get());
    if (!record || !kept) return;
    CBaseIterator it(*archiveTable_);
    for (int found = it.FindFirst(*record, 0); found == 0; found = it.FindNext(*record, 0)) {
        if (!archiveDone_.insert(record->GetPlacementPos()).second) continue;
        runHadErrors_ = true;
        if (localTable_->AppendBlankRecord(*kept) != 0 || kept->Assign(*record) != 0) {
            LogCopyToDesktopFailed(*record);
            continue;
        }
        (void)kept->SetStatus(kRecordUnchanged);
        kept->SetArchiveBit(1);
        if (!onHandheld) continue;
        // Under its own id: the purge took it off the handheld, or never
        // found it there.
        const bool add = kept->GetRecordId() == 0;
        const int st = add ? AddRemoteRecord(*kept) : ChangeRemoteRecord(*kept);
        if (st != 0) LogAddRemoteFailed(*kept);
        if (IsCommsError(st)) onHandheld = false;  // nothing more reaches it
    }
}

int CSyncEngine::FixReservedFileName(std::string& name) {
    static const char* const kDeviceNames[] = {"aux",    "con",  "prn",  "lpt1", "lpt2", "lpt3",
                                               "clock$", "com1", "com2", "com3", "com4", "nul"};
    for (const char* device : kDeviceNames) {
        if (text::EqualsNoCase(name, device)) {
            name += "_";
            break;
        }
    }
    return 0;
}

}  // namespace orvo::conduits
