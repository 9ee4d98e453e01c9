// Share modes and byte-range locks as open-file-description locks on the
// file itself: the steps that handles, deletes and renames share.
#include "platform/base/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "platform/base/files/files_internal.h"

namespace orvo::files::internal {

// Share modes are kept as open-file-description locks on bytes at and above kReserved. ShareBytes
// maps access and share flags to a bit set of those bytes. ShareConflict asks OthersHold whether
// another description holds any byte that would clash, and TakeShare read-locks the bytes a handle
// claims. OFD locks belong to the open description, so two handles of one process clash just as
// two processes do. OfdLock retries when a signal interrupts fcntl and returns 0 or the errno.
int OfdLock(int fd, short type, off_t start, off_t len, bool wait) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    int r;
    Counted(Call::Lock);
    do {
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

bool OthersHold(int fd, off_t start, off_t len) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    Counted(Call::LockProbe);
    // A failed query counts as no holder.
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

std::mutex gShareMutex;

// Bit i stands for byte kReserved + i. Read marks accessFrom and write marks accessFrom + 1; each
// share withheld marks one of the three bytes from refusedFrom. No access gives 0, so such a
// handle probes and holds nothing.
unsigned ShareBytes(unsigned access, unsigned share, off_t accessFrom, off_t refusedFrom) {
    unsigned bits = 0;
    if (access == 0) return bits;
    auto mark = [&bits](off_t at) { bits |= 1u << (at - kReserved); };
    if (access & kRead) mark(accessFrom);
    if (access & kWrite) mark(accessFrom + 1);
    if (!(share & kShareRead)) mark(refusedFrom);
    if (!(share & kShareWrite)) mark(refusedFrom + 1);
    if (!(share & kShareDelete)) mark(refusedFrom + 2);
    return bits;
}

// Swapping the two bases checks our access against others' refusals and our refusals against
// others' access; locks held through this same description never count.
bool ShareConflict(int fd, unsigned access, unsigned share) {
    return ForEachRun(ShareBytes(access, share, kDenyRead, kHoldRead),
                      [fd](off_t at, off_t n) { return OthersHold(fd, at, n); });
}

void TakeShare(int fd, unsigned access, unsigned share) {
    ForEachRun(ShareBytes(access, share, kHoldRead, kDenyRead), [fd](off_t at, off_t n) {
        OfdLock(fd, F_RDLCK, at, n, false);
        return false;
    });
}

// Read-write is tried first so the caller learns whether writing is possible; O_NONBLOCK keeps a
// FIFO from stalling the open.
int OpenForCheck(const std::string& path, bool* writable) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    *writable = fd >= 0;
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    return fd;
}

// Clamps a caller's range below kReserved so it never touches share bytes; a range that clamps to
// nothing, such as offset r + 5 giving s = e = r, becomes the single byte r - 1.
void KernelRange(std::uint64_t offset, std::uint64_t length, off_t* start, off_t* len) {
    const std::uint64_t r = static_cast<std::uint64_t>(kReserved);
    std::uint64_t s = std::min(offset, r);
    std::uint64_t e = std::min(offset + length, r);
    if (s == e) {
        s = r - 1;
        e = r;
    }
    *start = static_cast<off_t>(s);
    *len = static_cast<off_t>(e - s);
}

}  // namespace orvo::files::internal
