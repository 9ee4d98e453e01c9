// Lock files: whole-file locks between threads and processes, and the
// StateLock that stand-ins hold around every read-change-write.
#include "platform/base/files/files.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "platform/base/files/files_internal.h"

namespace orvo::files {

using namespace internal;

// Reset to the same descriptor keeps it open; only a different, valid old descriptor is closed.
void OwnedFd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

OwnedFd OpenLockFile(const std::string& path) {
    if (std::uint32_t e = LockFileFault(path)) {
        Fail(e);
        return OwnedFd();
    }
    // O_NOFOLLOW makes a link at the path fail the open instead of locking its target, and mode
    // 0600 applies only when the file is created.
    OwnedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) FailPath(errno, path);
    return fd;
}

bool LockWholeFile(const OwnedFd& fd, bool exclusive, bool wait) {
    if (!fd) return Fail(kErrorInvalidHandle);
    int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    int r;
    // The call is retried while a signal interrupts it, so a waiting lock is not lost to EINTR.
    do {
        r = ::flock(fd.get(), op);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return true;
    return Fail(errno == EWOULDBLOCK ? kErrorLockViolation : ErrorFromErrno(errno));
}

StateLock::StateLock(const std::string& lockPath, bool exclusive) {
    OwnedFd fd = OpenLockFile(lockPath);
    // fd_ is taken only once the lock is held; on failure the local descriptor closes and the
    // StateLock stays empty.
    if (fd && LockWholeFile(fd, exclusive, true)) fd_ = std::move(fd);
}

}  // namespace orvo::files
