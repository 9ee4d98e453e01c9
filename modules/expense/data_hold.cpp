#include "modules/expense/data_hold.h"

#include <sys/stat.h>

#include "platform/base/clock/clock.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/text/text.h"

namespace orvo::expense {
namespace {

// The lock covers one byte at the start; nothing is ever written.
constexpr std::uint64_t kLockOffset = 0, kLockLength = 1;

// True while `lockPath` names the file `lock` has open: a lock file deleted
// (and perhaps made anew) since it was opened holds nobody.
bool StillNamed(files::File& lock, const std::string& lockPath) {
    const files::FileStamp open = lock.Stamp(), named = files::GetFileStamp(lockPath);
    return open.exists() && named.exists() && open.inode == named.inode && open.dev == named.dev;
}

// The file at the end of `path`'s links and its lock file beside it;
// false with the last error when either cannot be named.
bool PlaceOf(const std::string& path, std::string* file, std::string* lockPath) {
    if (!files::FollowLinks(files::ResolveCase(files::FullPath(path)), file)) return false;
    const std::string folder = text::FolderPart(*file);
    if (!files::DirectoryExists(folder)) {
        files::SetLastError(files::kErrorPathNotFound);
        return false;
    }
    *lockPath = text::JoinPath(folder, "." + text::FileNamePart(*file) + ".hold");
    return true;
}

}  // namespace

std::string DataFileHold::LockPathOf(const std::string& path) {
    std::string file, lockPath;
    return PlaceOf(path, &file, &lockPath) ? lockPath : std::string();
}

bool DataFileHold::Take(const std::string& path, int tries) {
    Release();
    unusableLock_.clear();
    std::string file, lockPath;
    if (!PlaceOf(path, &file, &lockPath)) return false;
    for (int waits = 0, restarts = 0;;) {
        files::File lock = files::File::Open(lockPath, files::kReadWrite, files::kShareAll,
                                             files::Disposition::OpenAlways, files::kAttrHidden);
        if (!lock) {
            const std::uint32_t why = files::GetLastError();
            if (files::Exists(lockPath)) unusableLock_ = lockPath;
            files::SetLastError(why);
            return false;
        }
        // Made now: whoever may write the data file may hold it.
        if (files::GetLastError() != files::kErrorAlreadyExists && files::FileExists(file))
            (void)files::CopyPermissions(lock, file, S_IRUSR | S_IWUSR);
        if (lock.Lock(kLockOffset, kLockLength)) {
            if (StillNamed(lock, lockPath)) {
                lock_ = std::move(lock);
                lockPath_ = lockPath;
                return true;
            }
            // Its holder deleted it as it let go: the name is free. Only a
            // lock file deleted again and again each time keeps this going.
            if (++restarts < tries) continue;
            files::SetLastError(files::kErrorLockViolation);
            return false;
        }
        // Ctrl-C ends the wait: the person gave up on it.
        if (files::GetLastError() != files::kErrorLockViolation || ++waits >= tries || cmdline::Interrupted())
            return false;
        (void)lock.Close();  // a fresh open next time finds a lock file made anew
        clock::Sleep(100);
    }
}

void DataFileHold::Release() {
    if (!lock_) return;
    // Deleted while still locked, so a host that opened it meanwhile finds
    // it gone once it gets the lock; never another holder's file made since.
    if (StillNamed(lock_, lockPath_)) (void)files::DeleteFile(lockPath_);
    (void)lock_.Close();
    lockPath_.clear();
}

}  // namespace orvo::expense
