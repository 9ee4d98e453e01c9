#include "postoffice/objects/host_file.h"

#include "platform/base/text/text.h"
#include "postoffice/storage/disk_file.h"

namespace orvo::postoffice {

std::uint64_t TempFreeSpace(CSessionLink* session, const char* probe) {
    CDiskFile file(session);
    const std::string folder = file.TempPath();
    if (folder.empty()) return 0;
    file.SetName((folder + probe).c_str());
    if (file.Name()[0] != '\0') return file.FreeSpace();
    // A folder name too long for the file's name: asked of the file layer.
    std::uint64_t free = 0, total = 0;
    return files::GetDiskFreeSpace(text::AnsiToUtf8(text::ToNative(folder)), &free, &total) ? free : 0;
}

CHostOutFile::CHostOutFile(const char* name) : path_(text::AnsiToUtf8(text::ToNative(name ? name : ""))) {
    if (path_.empty()) {
        Fail(files::kErrorInvalidName);
        return;
    }
    file_ = files::CreateTempBeside(path_, &tmp_);
    if (!file_.valid()) Fail(files::GetLastError());
}

CHostOutFile::~CHostOutFile() {
    if (committed_) return;
    if (file_.valid()) (void)file_.Close();
    if (!tmp_.empty()) (void)files::DeleteFile(tmp_);
    files::SetLastError(error_);
}

void CHostOutFile::Fail(std::uint32_t error) {
    if (!short_) error_ = error;
    short_ = true;
}

bool CHostOutFile::Write(const void* data, std::size_t n) {
    if (!short_ && !files::WriteFully(file_, data, n)) Fail(files::GetLastError());
    return !short_;
}

bool CHostOutFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    if (short_) return false;
    const std::int64_t end = file_.Tell();
    if (end < 0 || offset + n > static_cast<std::uint64_t>(end)) {
        Fail(files::kErrorInvalidParameter);
    } else if (file_.Seek(static_cast<std::int64_t>(offset), files::Origin::Begin) < 0 ||
               !files::WriteFully(file_, data, n) || file_.Seek(end, files::Origin::Begin) != end) {
        Fail(files::GetLastError());
    }
    return !short_;
}

bool CHostOutFile::Commit() {
    if (short_) return false;
    if (!file_.Close() || !files::CommitReplacement(tmp_, path_)) {
        Fail(files::GetLastError());
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace orvo::postoffice
