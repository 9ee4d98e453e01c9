#include "modules/expense/data_hold.h"

#include <cstdio>
#include <exception>

#include "platform/base/clock/clock.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"

namespace orvo::expense {
namespace {

// FNV-1a: the file name may be longer than a lock file's name may be.
std::uint64_t NameHash(const std::string& name) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The lock file of the file at `path`; empty with the last error when its
// folder is not there or the lock folder cannot be made.
std::string LockPathOf(const std::string& path) {
    const std::string full = files::ResolveCase(files::FullPath(path));
    const files::FileStamp folder = files::GetFileStamp(text::FolderPart(full));
    if (!folder.exists() || !files::DirectoryExists(text::FolderPart(full))) {
        files::SetLastError(files::kErrorPathNotFound);
        return {};
    }
    std::string locks;
    try {
        locks = text::JoinPath(root::PrivateTemp(), "expense-holds");
    } catch (const std::exception&) {
        files::SetLastError(files::kErrorAccessDenied);
        return {};
    }
    if (!files::CreateDirectory(locks, 0700) && files::GetLastError() != files::kErrorAlreadyExists) return {};
    char name[96];
    std::snprintf(name, sizeof name, "%llx-%llx-%016llx.lock", static_cast<unsigned long long>(folder.dev),
                  static_cast<unsigned long long>(folder.inode),
                  static_cast<unsigned long long>(NameHash(text::FileNamePart(full))));
    return text::JoinPath(locks, name);
}

}  // namespace

bool DataFileHold::Take(const std::string& path, int tries) {
    Release();
    const std::string lockPath = LockPathOf(path);
    if (lockPath.empty()) return false;
    files::OwnedFd fd = files::OpenLockFile(lockPath);
    if (!fd) return false;
    for (int i = 0;; ++i) {
        if (files::LockWholeFile(fd, true, false)) break;
        if (files::GetLastError() != files::kErrorLockViolation || i + 1 >= tries) return false;
        clock::Sleep(100);
    }
    lock_ = std::move(fd);
    return true;
}

}  // namespace orvo::expense
