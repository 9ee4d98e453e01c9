/*
 * Measures the free space of the engine's temporary folder, and writes a host's output file
 * through the file layer's replacement, which keeps the target untouched until Commit.
 * CHostOutFile records its first failure in error_ and short_, and every later write is skipped.
 * The destructor of an uncommitted file drops the temporary file and then sets the last error to
 * that first code.
 */
#include "postoffice/objects/host_file.h"

#include "platform/base/text/text.h"
#include "postoffice/storage/disk_file.h"

namespace orvo::postoffice {

std::uint64_t TempFreeSpace(CSessionLink* session, const char* probe) {
    CDiskFile file(session);
    const std::string folder = file.TempPath();
    if (folder.empty()) return 0;
    file.SetName((folder + probe).c_str());
    // An empty name after SetName means the joined path did not fit, so the free space is asked of
    // the folder itself, converted to native form and then UTF-8; failure gives 0.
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
    out_ = files::Replacement::Begin(path_);
    if (!out_) Fail(files::GetLastError());
}

CHostOutFile::~CHostOutFile() {
    if (committed_) return;
    // The temporary file is dropped before the error is set, so the cleanup cannot overwrite the
    // code that is reported.
    out_ = files::Replacement();  // the temporary file goes
    files::SetLastError(error_);
}

void CHostOutFile::Fail(std::uint32_t error) {
    if (!short_) error_ = error;
    short_ = true;
}

bool CHostOutFile::Write(const void* data, std::size_t n) {
    if (!short_ && !files::WriteFully(out_.file(), data, n)) Fail(files::GetLastError());
    return !short_;
}

bool CHostOutFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    if (short_) return false;
    files::File& file = out_.file();
    const std::int64_t end = file.Tell();
    // Only bytes already written can be overwritten: after 100 bytes, WriteAt(96, 4 bytes) is
    // accepted and WriteAt(98, 4 bytes) fails as an invalid parameter. Seeking back to end
    // afterwards makes Write go on appending.
    if (end < 0 || offset + n > static_cast<std::uint64_t>(end)) {
        Fail(files::kErrorInvalidParameter);
    } else if (file.Seek(static_cast<std::int64_t>(offset), files::Origin::Begin) < 0 ||
               !files::WriteFully(file, data, n) || file.Seek(end, files::Origin::Begin) != end) {
        Fail(files::GetLastError());
    }
    return !short_;
}

bool CHostOutFile::Commit() {
    if (short_) return false;
    if (!out_.Commit()) {
        Fail(files::GetLastError());
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace orvo::postoffice
