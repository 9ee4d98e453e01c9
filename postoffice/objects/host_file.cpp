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
    if (!path_.empty()) file_ = files::CreateTempBeside(path_, &tmp_);
}

CHostOutFile::~CHostOutFile() {
    if (file_.valid()) (void)file_.Close();
    if (!committed_ && !tmp_.empty()) (void)files::DeleteFile(tmp_);
}

bool CHostOutFile::Write(const void* data, std::size_t n) {
    if (!short_ && (!file_.valid() || !files::WriteFully(file_, data, n))) short_ = true;
    return !short_;
}

bool CHostOutFile::Commit() {
    if (short_ || !file_.valid() || !file_.Close() || !files::CommitReplacement(tmp_, path_)) return false;
    committed_ = true;
    return true;
}

}  // namespace orvo::postoffice
