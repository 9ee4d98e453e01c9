// The archive files: after the record pass, the records collected in the
// archive table are appended to one file per category in the conduit
// folder, each in the format of a desktop data file of the conduit's kind.
// An archive is only ever appended to: what it held stays.
#include <cstring>
#include <memory>
#include <string>

#include "conduits/framework/sync_engine.h"
#include "platform/files/files.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/text/text.h"

namespace orvo::conduits {
namespace {

using rectables::CBaseIterator;
using rectables::CBaseRecord;
using rectables::CBaseTable;

constexpr const char* kUnfiledFileName = "Unfiled";
constexpr int kLastCategory = 15;
// Numbers tried for a file beside an archive that cannot be read.
constexpr int kLastNumber = 9999;

std::string NativeOf(const std::string& systemPath) { return text::ToNative(text::AnsiToUtf8(systemPath)); }

// "<name> (n).<ext>" beside `path` with the lowest n from 2 that no file
// has; "" when every number is taken.
std::string NumberedPath(const std::string& path) {
    const std::string ext = text::ExtensionOf(path);
    const std::string stem = path.substr(0, path.size() - ext.size());
    for (int n = 2; n <= kLastNumber; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!files::Exists(NativeOf(candidate))) return candidate;
    }
    return std::string();
}

}  // namespace

// The archive file of one category while its records are appended.
struct CSyncEngine::ArchiveFile {
    int category = -1;
    std::string path;
    std::unique_ptr<CBaseTable> table;
};

std::string CSyncEngine::ArchivePathOf(int category) const {
    const rectables::CCategory* c = desktopCategories_ ? desktopCategories_->FindIndex(category) : nullptr;
    const std::string folder(properties_.folder, strnlen(properties_.folder, sizeof properties_.folder));
    return folder + (c ? c->GetFileName() : std::string(kUnfiledFileName)) + archiveExtension_;
}

// Opens the archive of `category` into a new table: an absent file starts
// empty, an existing one loses its records marked deleted. A file that
// cannot be read is left as it is, and the records go to a new file beside
// it; its status is answered (archiving goes on). A table that cannot be
// made is answered with no table.
int CSyncEngine::OpenArchiveFile(int category, ArchiveFile* file) {
    file->category = category;
    file->path = ArchivePathOf(category);
    CBaseTable* made = nullptr;
    file->table.reset();
    if (CreateTable(made) != 0 || !made) return kErrLocalTable;
    file->table.reset(made);
    file->table->SetChangeTracking(false);
    const int st = file->table->OpenFrom(file->path, 0);
    if (st == rectables::kErrNoSuchFile) return 0;
    if (st == 0) return file->table->PurgeDeletedRecords();
    file->path = NumberedPath(file->path);
    if (file->path.empty()) file->table.reset();
    return st;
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
    ArchiveFile file;
    for (int found = it.FindFirst(*record, 0); found == 0; found = it.FindNext(*record, 0)) {
        int category = record->GetCategoryId();
        if (category < 0 || category > kLastCategory) category = 0;
        if (category != file.category) {
            if (file.table) {
                if (int st = file.table->SaveTo(file.path); st != 0) return st;
            }
            const int st = OpenArchiveFile(category, &file);
            if (st != 0 && result == 0) result = st;
            if (!file.table) return result;
        }
        record->SetCategoryId(0);
        if (int st = CopyRecordToTable(*record, *file.table); st != 0) {
            (void)file.table->SaveTo(file.path);  // what was appended stays
            return st;
        }
    }
    if (file.table) {
        if (int st = file.table->SaveTo(file.path); st != 0) return st;
    }
    return result;
}

int CSyncEngine::FixReservedFileName(std::string& name) {
    static const char* const kDeviceNames[] = {"aux",  "con",  "prn",  "lpt1", "lpt2", "lpt3",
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
