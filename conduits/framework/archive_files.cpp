// The archive files: after the record pass, the records collected in the
// archive table are appended to one file per category in the conduit
// folder, each in the format of a desktop data file of the conduit's kind.
// An archive is only ever appended to: what it held stays.
#include <cstring>
#include <memory>
#include <string>
#include <utility>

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

std::string CSyncEngine::ArchivePathOf(int category) const {
    const rectables::CCategory* c = desktopCategories_ ? desktopCategories_->FindIndex(category) : nullptr;
    const std::string folder(properties_.folder, strnlen(properties_.folder, sizeof properties_.folder));
    return folder + (c ? c->GetFileName() : std::string(kUnfiledFileName)) + archiveExtension_;
}

int CSyncEngine::WriteArchiveFiles() {
    if (!archiveTable_ || archiveTable_->GetRecordCount() == 0) return 0;
    std::unique_ptr<CBaseRecord> record = NewRecordOn(archiveTable_.get());
    if (!record) return kErrLocalTable;
    // The category goes to 0 below: that is no edit of the record.
    archiveTable_->SetChangeTracking(false);
    CBaseIterator it(*archiveTable_);
    if (int st = it.SortByCategory(); st != 0) return st;
    int result = 0;
    CArchiveFile file;
    for (int found = it.FindFirst(*record, 0); found == 0; found = it.FindNext(*record, 0)) {
        int category = record->GetCategoryId();
        if (category < 0 || category > kLastCategory) category = 0;
        if (category != file.Category()) {
            if (file.Table()) {
                if (int st = file.Save(); st != 0) return st;
            }
            CBaseTable* made = nullptr;
            std::unique_ptr<CBaseTable> table(CreateTable(made) == 0 ? made : nullptr);
            if (!table) delete made;
            const int st = file.Open(category, ArchivePathOf(category), std::move(table));
            if (st != 0 && result == 0) result = st;
            if (!file.Table()) return result;
        }
        record->SetCategoryId(0);
        if (int st = CopyRecordToTable(*record, *file.Table()); st != 0) {
            (void)file.Save();  // what was appended stays
            return st;
        }
    }
    if (file.Table()) {
        if (int st = file.Save(); st != 0) return st;
    }
    return result;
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
