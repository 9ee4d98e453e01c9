#include "conduits/framework/archive_file.h"

#include <utility>

#include "conduits/framework/sync_codes.h"
#include "conduits/framework/sync_engine.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::conduits {
namespace {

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

int CArchiveFile::Open(int category, std::string path, std::unique_ptr<rectables::CBaseTable> table) {
    category_ = category;
    path_ = std::move(path);
    table_ = std::move(table);
    if (!table_) return kErrLocalTable;
    table_->SetChangeTracking(false);
    const int st = table_->OpenFrom(path_, 0);
    if (st == rectables::kErrNoSuchFile) return 0;
    if (st == 0) return table_->PurgeDeletedRecords();
    path_ = NumberedPath(path_);
    if (path_.empty()) table_.reset();
    return st;
}

std::string CArchiveFile::FailureReason(int status) const {
    return table_ ? SaveFailureReason(*table_, status) : rectables::ErrorText(status);
}

}  // namespace orvo::conduits
