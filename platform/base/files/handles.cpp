// Handles: opening with access and share modes, reading, writing,
// flushing, byte-range locks and the mandatory-lock emulation, stamps.
#include "platform/base/files/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/files/files_internal.h"

namespace orvo::files {

using namespace internal;

namespace {

std::atomic<bool> gMandatory{false};
std::atomic<bool> gFlushesOff{false};

}  // namespace

namespace internal {

double DateOf(const struct timespec& ts) {
    clock::LocalTime t = clock::ToLocal(static_cast<std::int64_t>(ts.tv_sec));
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return clock::DateValue(t);
}

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = static_cast<std::int64_t>(st.st_size);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.dev = static_cast<std::uint64_t>(st.st_dev);
    return s;
}

int SyncToDisk(int fd) { return gFlushesOff.load(std::memory_order_relaxed) ? 0 : ::fdatasync(fd); }

int SyncFolderToDisk(int fd) { return gFlushesOff.load(std::memory_order_relaxed) ? 0 : ::fsync(fd); }

}  // namespace internal

struct File::State {
    unsigned access = 0;
    unsigned share = 0;
    bool writable = false;                                       // the descriptor is open for writing underneath
    bool regular = false;                                        // a regular file (not a device or a pipe)
    FileStamp opened;                                            // as the open found the file
    std::vector<std::pair<std::uint64_t, std::uint64_t>> locks;  // offset, length
    // The handle's own file pointer: reads and writes go to it with
    // pread/pwrite, so positioning costs no system call and the
    // descriptor's offset (shared with a forked child) is never used.
    std::int64_t position = 0;
    // Written to (or resized) since the last flush: a flush without either
    // has nothing of this handle's to make durable and is not made.
    bool unflushed = false;
    // See File::ServedFromPageCache and KeptInMemory: asked of the system
    // on first use, as many handles never need it.
    mutable std::optional<FileSystemKind> fileSystem;
    // The kernel bytes this handle's exclusive locks cover, as merged
    // ranges (none while the locks are shared): nobody else can hold a lock
    // there, so the mandatory-lock emulation needs no probe for them. Worked
    // out at each lock change.
    std::vector<std::pair<off_t, off_t>> held;  // start, end
    // The kernel bytes the caller's protocol keeps free of other handles'
    // locks until this handle's next lock change (File::ExpectNoOtherLocks);
    // found free once, when claimed. Empty when start == end.
    off_t quietFrom = 0, quietTo = 0;

    // True when another handle holds a lock over part of the range; the
    // part this handle's own locks cover at its start is not asked about,
    // nor a range wholly inside the quiet one.
    bool OthersHoldPart(int fd, off_t start, off_t len) const {
        if (start >= quietFrom && start + len <= quietTo) return false;
        for (const auto& [from, to] : held) {
            if (start < from || start >= to) continue;
            const off_t end = std::min(to, start + len);
            len -= end - start;
            start = end;
        }
        return len > 0 && OthersHold(fd, start, len);
    }
    void KeepHeld() {
        held.clear();
        quietFrom = quietTo = 0;
        if (!writable) return;
        for (const auto& [o, l] : locks) {
            if (l == 0) continue;
            off_t k, n;
            KernelRange(o, l, &k, &n);
            held.emplace_back(k, k + n);
        }
        std::sort(held.begin(), held.end());
        std::size_t out = 0;
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (out > 0 && held[i].first <= held[out - 1].second)
                held[out - 1].second = std::max(held[out - 1].second, held[i].second);
            else
                held[out++] = held[i];
        }
        held.resize(out);
    }
};

File::File() = default;

File::~File() {
    if (fd_ >= 0) {
        Counted(Call::Close);
        ::close(fd_);
    }
}

File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), state_(std::move(o.state_)) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) {
            Counted(Call::Close);
            ::close(fd_);
        }
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        state_ = std::move(o.state_);
        o.fd_ = -1;
    }
    return *this;
}

File File::Open(const std::string& path, unsigned access, unsigned share, Disposition disp, std::uint32_t attrs,
                unsigned newMode) {
    File f;
    if (std::uint32_t e = Tick(fault::Op::Open, path)) {
        Fail(e);
        return f;
    }
    if (access > kReadWrite || share > kShareAll || path.empty()) {
        Fail(path.empty() ? kErrorPathNotFound : kErrorInvalidParameter);
        return f;
    }
    if (disp == Disposition::TruncateExisting && !(access & kWrite)) {
        Fail(kErrorInvalidParameter);
        return f;
    }
    const int base = O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    bool created = false;
    bool writable = true;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        if (disp != Disposition::CreateNew) {
            Counted(Call::Open);
            fd = ::open(path.c_str(), O_RDWR | base);
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) &&
                !(access & kWrite)) {
                writable = false;
                Counted(Call::Open);
                fd = ::open(path.c_str(), O_RDONLY | base);
            }
            if (fd >= 0) break;
            if (errno != ENOENT || disp == Disposition::OpenExisting || disp == Disposition::TruncateExisting) {
                FailPath(errno, path);
                return f;
            }
        }
        if (std::uint32_t e = Tick(fault::Op::Create, path)) {
            Fail(e);
            return f;
        }
        writable = true;
        Counted(Call::Open);
        // Made new or not at all: a link in the name's place is never followed.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | base, newMode ? (newMode & 07777) : 0666);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno == EEXIST) {
            if (disp == Disposition::CreateNew) {
                Fail(kErrorFileExists);
                return f;
            }
            continue;  // appeared meanwhile: open it
        }
        FailPath(errno, path);
        return f;
    }
    if (fd < 0) {
        Fail(kErrorSharingViolation);
        return f;
    }
    struct stat st;
    Counted(Call::Stat);
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        Fail(kErrorAccessDenied);
        return f;
    }
    // The mode the open asked for, less the umask: set again only where
    // that took some bits away. Asked before the file is shared or noted,
    // so one that cannot be given its mode leaves nothing behind.
    if (created && newMode && (st.st_mode & 07777) != (newMode & 07777) &&
        ::fchmod(fd, static_cast<mode_t>(newMode & 07777)) != 0) {
        ::close(fd);
        (void)::unlink(path.c_str());
        Fail(kErrorAccessDenied);
        return f;
    }
    const bool truncate = !created && (disp == Disposition::CreateAlways || disp == Disposition::TruncateExisting);
    // Only a handle that may change the file needs its stored attributes
    // (a read-only mark refuses it; a replacement keeps them): one opened
    // for reading leaves them unread, and ChangeAccess reads them should
    // it add write access.
    std::uint32_t bits = !created && ((access & kWrite) || truncate) ? StoredBitsFd(fd) : 0;
    if (!created) {
        if (((bits & kAttrReadOnly) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) &&
            ((access & kWrite) || truncate)) {
            ::close(fd);
            Fail(kErrorAccessDenied);
            return f;
        }
        // Replacing a hidden or system file must say so, or it is refused.
        if (disp == Disposition::CreateAlways && (bits & (kAttrHidden | kAttrSystem)) & ~attrs) {
            ::close(fd);
            Fail(kErrorAccessDenied);
            return f;
        }
    }
    {
        Gate gate(fd, writable);
        if (ShareConflict(fd, access, share)) {
            ::close(fd);
            Fail(kErrorSharingViolation);
            return f;
        }
        TakeShare(fd, access, share);
    }
    if (truncate) Counted(Call::Resize);
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        Fail(ErrorFromErrno(err));
        return f;
    }
    if (created) Note(powercut::Change::Create, path);
    if (truncate) Note(powercut::Change::Resize, path, 0);
    if (created) {
        StoreBitsFd(fd, (attrs & kStoredBits) | kAttrArchive);
    } else if (disp == Disposition::CreateAlways) {
        StoreBitsFd(fd, bits | (attrs & kStoredBits) | kAttrArchive);
    }
    f.fd_ = fd;
    f.path_ = path;
    f.state_ = std::make_unique<State>();
    f.state_->access = access;
    f.state_->share = share;
    f.state_->writable = writable;
    f.state_->regular = S_ISREG(st.st_mode);
    f.state_->opened = StampOf(st);
    const bool existedForCreate = !created && (disp == Disposition::CreateAlways || disp == Disposition::OpenAlways);
    tLastError = existedForCreate ? kErrorAlreadyExists : kErrorSuccess;
    return f;
}

File File::OpenOutputStream(const std::string& path) {
    File f;
    if (std::uint32_t e = Tick(fault::Op::Open, path)) {
        Fail(e);
        return f;
    }
    Counted(Call::Open);
    // As a shell's redirection opens it: a pipe waits here for its reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        FailPath(errno, path);
        return f;
    }
    struct stat st;
    Counted(Call::Stat);
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        Fail(kErrorAccessDenied);
        return f;
    }
    f.fd_ = fd;
    f.path_ = path;
    f.state_ = std::make_unique<State>();
    f.state_->access = kWrite;
    f.state_->share = kShareAll;
    f.state_->writable = true;
    f.state_->opened = StampOf(st);
    tLastError = kErrorSuccess;
    return f;
}

bool File::ChangeAccess(unsigned access) {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Open, path_)) return Fail(e);
    if (access == 0 || access > kReadWrite) return Fail(kErrorInvalidParameter);
    const unsigned added = access & ~state_->access;
    if (added & kWrite) {
        if (!state_->writable) return Fail(kErrorAccessDenied);
        struct stat st;
        Counted(Call::Stat);
        if (::fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
        if ((StoredBitsFd(fd_) & kAttrReadOnly) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)))
            return Fail(kErrorAccessDenied);
    }
    // Only the access bytes change: the sharing the handle refuses stays
    // held throughout.
    if (added) {
        Gate gate(fd_, state_->writable);
        if (ShareConflict(fd_, added, kShareAll)) return Fail(kErrorSharingViolation);
        TakeShare(fd_, added, kShareAll);
    }
    if (const unsigned dropped = state_->access & ~access)
        ForEachRun(ShareBytes(dropped, kShareAll, kHoldRead, kDenyRead), [this](off_t at, off_t n) {
            OfdLock(fd_, F_UNLCK, at, n, false);
            return false;
        });
    state_->access = access;
    tLastError = kErrorSuccess;
    return true;
}

bool File::Read(void* buf, std::size_t n, std::size_t* done) {
    if (done) *done = 0;
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Read, path_)) return Fail(e);
    if (!(state_->access & kRead)) return Fail(kErrorAccessDenied);
    n = ShortLimit(fault::Op::Read, n);
    const std::int64_t pos = state_->position;
    auto* p = static_cast<unsigned char*>(buf);
    std::size_t got = 0;
    while (got < n) {
        Counted(Call::Read);
        ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(pos + static_cast<std::int64_t>(got)));
        if (r < 0) {
            if (errno == EINTR) continue;
            if (done) *done = got;
            state_->position = pos + static_cast<std::int64_t>(got);
            return Fail(ErrorFromErrno(errno));
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
        // A regular file gives fewer bytes than asked only at its end: no
        // second call to hear that again.
        if (state_->regular && got < n) break;
    }
    // The bytes actually read (not those asked for past the end: locks there
    // often serve as semaphores) must not lie under another handle's lock.
    // Asked after reading, so the file's size needs no call of its own; a
    // refused read moves nothing.
    if (gMandatory.load() && got > 0 && pos < kReserved) {
        const off_t len = static_cast<off_t>(std::min<std::uint64_t>(got, static_cast<std::uint64_t>(kReserved - pos)));
        if (state_->OthersHoldPart(fd_, static_cast<off_t>(pos), len)) return Fail(kErrorLockViolation);
    }
    state_->position = pos + static_cast<std::int64_t>(got);
    if (done) *done = got;
    return true;
}

bool File::Write(const void* buf, std::size_t n, std::size_t* done) {
    if (done) *done = 0;
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Write, path_)) return Fail(e);
    if (!(state_->access & kWrite)) return Fail(kErrorAccessDenied);
    n = ShortLimit(fault::Op::Write, n);
    const std::int64_t pos = state_->position;
    if (gMandatory.load() && state_->regular && n > 0 && pos < kReserved) {
        off_t len = static_cast<off_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(kReserved - pos)));
        if (state_->OthersHoldPart(fd_, static_cast<off_t>(pos), len)) return Fail(kErrorLockViolation);
    }
    bool full = false;
    if (gDiskBudget.load()) {
        // Only an injected full disk needs the size: how much this write grows the file.
        struct stat st;
        Counted(Call::Stat);
        if (::fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
        std::int64_t growth = pos + static_cast<std::int64_t>(n) - st.st_size;
        if (growth > 0) {
            std::int64_t got = TakeDisk(growth);
            if (got < growth) {
                full = true;
                n -= static_cast<std::size_t>(growth - got);
            }
        }
    }
    const auto* p = static_cast<const unsigned char*>(buf);
    std::size_t put = 0;
    while (put < n) {
        Counted(Call::Write);
        // A pipe or a terminal has no offsets: written as a stream.
        ssize_t r = state_->regular
                        ? ::pwrite(fd_, p + put, n - put, static_cast<off_t>(pos + static_cast<std::int64_t>(put)))
                        : ::write(fd_, p + put, n - put);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (put > 0) state_->unflushed = true;
            if (put > 0) Note(powercut::Change::Write, path_, pos, p, put);
            state_->position = pos + static_cast<std::int64_t>(put);
            if (done) *done = put;
            return Fail(ErrorFromErrno(errno));
        }
        put += static_cast<std::size_t>(r);
    }
    if (put > 0) state_->unflushed = true;
    if (put > 0) Note(powercut::Change::Write, path_, pos, p, put);
    state_->position = pos + static_cast<std::int64_t>(put);
    if (done) *done = put;
    if (full) return Fail(kErrorDiskFull);
    return true;
}

std::int64_t File::Seek(std::int64_t offset, Origin origin) {
    if (fd_ < 0) {
        Fail(kErrorInvalidHandle);
        return -1;
    }
    if (std::uint32_t e = Tick(fault::Op::Seek)) {
        Fail(e);
        return -1;
    }
    std::int64_t base = 0;
    if (origin == Origin::Current) {
        base = state_->position;
    } else if (origin == Origin::End) {
        struct stat st;
        Counted(Call::Stat);
        if (::fstat(fd_, &st) != 0) {
            Fail(ErrorFromErrno(errno));
            return -1;
        }
        base = st.st_size;
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        Fail(offset < 0 ? kErrorNegativeSeek : kErrorInvalidParameter);
        return -1;
    }
    state_->position = base + offset;
    return state_->position;
}

std::int64_t File::Tell() {
    if (fd_ < 0) {
        Fail(kErrorInvalidHandle);
        return -1;
    }
    return state_->position;
}

std::int64_t File::Size() {
    if (fd_ < 0) {
        Fail(kErrorInvalidHandle);
        return -1;
    }
    struct stat st;
    Counted(Call::Stat);
    if (::fstat(fd_, &st) != 0) {
        Fail(ErrorFromErrno(errno));
        return -1;
    }
    return st.st_size;
}

bool File::SetEndOfFile() {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Write, path_)) return Fail(e);
    if (!(state_->access & kWrite)) return Fail(kErrorAccessDenied);
    const off_t pos = static_cast<off_t>(state_->position);
    struct stat st;
    Counted(Call::Stat);
    if (::fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
    if (pos > st.st_size) {
        std::int64_t growth = pos - st.st_size;
        if (TakeDisk(growth) < growth) return Fail(kErrorDiskFull);
    }
    Counted(Call::Resize);
    if (::ftruncate(fd_, pos) != 0) return Fail(ErrorFromErrno(errno));
    if (pos != st.st_size) {
        state_->unflushed = true;
        Note(powercut::Change::Resize, path_, pos);
    }
    return true;
}

bool File::Flush() {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Flush, path_)) return Fail(e);
    if (!state_->unflushed) return true;  // nothing written through this handle since its last flush
    // Recorded as a flush of a disk even where none lies behind the file,
    // so a simulated power cut judges the same calls everywhere.
    Note(powercut::Change::Flush, path_);
    if (KeptInMemory()) {
        // No disk behind the file: the call would make nothing more durable.
        state_->unflushed = false;
        return true;
    }
    Counted(Call::Flush);
    if (SyncToDisk(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail(ErrorFromErrno(errno));
    state_->unflushed = false;
    return true;
}

bool File::Lock(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Lock)) return Fail(e);
    if (state_->access == 0) return Fail(kErrorAccessDenied);
    if (length > UINT64_MAX - offset) return Fail(kErrorInvalidParameter);
    const std::uint64_t end = offset + length;
    if (length > 0) {
        for (const auto& [o, l] : state_->locks) {
            if (l > 0 && offset < o + l && o < end) return Fail(kErrorLockViolation);
        }
        off_t s, len;
        KernelRange(offset, length, &s, &len);
        int err = OfdLock(fd_, state_->writable ? F_WRLCK : F_RDLCK, s, len, false);
        if (err == EAGAIN || err == EACCES) return Fail(kErrorLockViolation);
        if (err) return Fail(ErrorFromErrno(err));
    }
    state_->locks.emplace_back(offset, length);
    state_->KeepHeld();
    return true;
}

bool File::Unlock(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    if (std::uint32_t e = Tick(fault::Op::Unlock)) return Fail(e);
    auto& locks = state_->locks;
    auto it = std::find(locks.begin(), locks.end(), std::make_pair(offset, length));
    if (it == locks.end()) return Fail(kErrorNotLocked);
    locks.erase(it);
    state_->KeepHeld();
    if (length == 0) return true;
    off_t s, len;
    KernelRange(offset, length, &s, &len);
    OfdLock(fd_, F_UNLCK, s, len, false);
    // Ranges past the reserved bytes share one kernel byte: keep it for the
    // ones still held.
    for (const auto& [o, l] : locks) {
        if (l == 0) continue;
        off_t s2, len2;
        KernelRange(o, l, &s2, &len2);
        if (s2 < s + len && s < s2 + len2) OfdLock(fd_, state_->writable ? F_WRLCK : F_RDLCK, s2, len2, false);
    }
    return true;
}

bool File::ExpectNoOtherLocks(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    // Only a handle holding a lock has a next lock change to end the claim.
    if (state_->locks.empty() || length == 0 || length > UINT64_MAX - offset) return Fail(kErrorInvalidParameter);
    off_t s, len;
    KernelRange(offset, length, &s, &len);
    if (!gMandatory.load()) return true;  // nothing is probed anyway
    if (state_->OthersHoldPart(fd_, s, len)) return Fail(kErrorLockViolation);
    state_->quietFrom = s;
    state_->quietTo = s + len;
    return true;
}

double File::ModifiedDate() {
    if (fd_ < 0) {
        Fail(kErrorInvalidHandle);
        return 0;
    }
    struct stat st;
    Counted(Call::Stat);
    if (::fstat(fd_, &st) != 0) {
        Fail(ErrorFromErrno(errno));
        return 0;
    }
    return DateOf(st.st_mtim);
}

FileStamp File::Stamp() {
    if (fd_ < 0) {
        Fail(kErrorInvalidHandle);
        return {};
    }
    struct stat st;
    Counted(Call::Stat);
    if (::fstat(fd_, &st) != 0) {
        Fail(ErrorFromErrno(errno));
        return {};
    }
    return StampOf(st);
}

FileStamp File::OpenedStamp() const { return fd_ >= 0 ? state_->opened : FileStamp{}; }

bool File::Close() {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    std::uint32_t e = Tick(fault::Op::Close, path_);
    Counted(Call::Close);
    int r = ::close(fd_);
    int err = errno;
    fd_ = -1;
    state_.reset();
    if (e) return Fail(e);
    if (r != 0 && err != EINTR) return Fail(ErrorFromErrno(err));
    return true;
}

bool File::CloseAndDelete() {
    if (fd_ < 0) return Fail(kErrorInvalidHandle);
    bool deleted = true;
    struct stat st;
    if (std::uint32_t e = Tick(fault::Op::Delete, path_)) {
        deleted = Fail(e);
    } else if (::lstat(path_.c_str(), &st) != 0) {
        deleted = FailPath(errno, path_);
    } else if (static_cast<std::uint64_t>(st.st_ino) != state_->opened.inode ||
               static_cast<std::uint64_t>(st.st_dev) != state_->opened.dev) {
        deleted = Fail(kErrorFileNotFound);
    } else if (StoredBitsFd(fd_) & kAttrReadOnly) {
        deleted = Fail(kErrorAccessDenied);
    } else {
        Gate gate(fd_, state_->writable);
        if (OthersHold(fd_, kDenyDelete, 1))
            deleted = Fail(kErrorSharingViolation);
        else if (::unlink(path_.c_str()) != 0)
            deleted = FailPath(errno, path_);
    }
    if (deleted) Note(powercut::Change::Delete, path_);
    const std::uint32_t why = tLastError;
    const bool closed = Close();
    if (!deleted) return Fail(why);
    return closed;
}

bool File::ServedFromPageCache() const {
    if (fd_ < 0) return false;
    if (!state_->fileSystem) state_->fileSystem = FileSystemOf(fd_, state_->opened.dev);
    return *state_->fileSystem != FileSystemKind::Other && !InjectedUncached(path_);
}

bool File::KeptInMemory() const {
    if (fd_ < 0) return false;
    if (InjectedMemoryOnly(path_)) return true;
    if (!state_->fileSystem) state_->fileSystem = FileSystemOf(fd_, state_->opened.dev);
    return *state_->fileSystem == FileSystemKind::Memory && !InjectedUncached(path_);
}

FileStamp GetFileStamp(const std::string& path) {
    struct stat st;
    Counted(Call::Stat);
    if (::stat(path.c_str(), &st) != 0) {
        FailPath(errno, path);
        return {};
    }
    return StampOf(st);
}

void SetMandatoryLockEmulation(bool on) { gMandatory.store(on); }
bool MandatoryLockEmulation() { return gMandatory.load(); }
void SetFlushesOffForFuzzingAndBenchmarks(bool off) { gFlushesOff.store(off); }

namespace {

// Reads a whole file into `data` (a byte vector or a string): straight into
// its memory at the size the file has, then whatever it grew by since. One
// byte of room past the size lets the end be seen without moving the whole
// text to a larger buffer.
template <typename Buffer>
bool ReadWholeInto(const std::string& path, Buffer& data) {
    File f = File::Open(path, kRead, kShareRead, Disposition::OpenExisting);
    if (!f) return false;
    const std::int64_t size = f.Size();
    std::size_t have = 0;
    data.resize(size > 0 ? static_cast<std::size_t>(size) + 1 : 0);
    for (;;) {
        if (have == data.size()) data.resize(have + 65536);
        std::size_t got = 0;
        if (!f.Read(reinterpret_cast<std::uint8_t*>(data.data()) + have, data.size() - have, &got)) return false;
        if (got == 0) break;
        have += got;
    }
    data.resize(have);
    // Fewer bytes than the file held when it was opened is a read that
    // failed, never the whole file: a caller would take the cut bytes as
    // the file (damaged, or short of what it holds).
    if (size > 0 && have < static_cast<std::size_t>(size)) return Fail(kErrorHandleEof);
    return f.Close();
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> data;
    if (!ReadWholeInto(path, data)) return false;
    if (out) *out = std::move(data);
    return true;
}

bool ReadFully(File& f, void* buf, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        std::size_t done = 0;
        if (!f.Read(p, n, &done)) return false;
        if (done == 0) return Fail(kErrorHandleEof);
        p += done;
        n -= done;
    }
    return true;
}

bool WriteFully(File& f, const void* buf, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    while (n > 0) {
        std::size_t done = 0;
        if (!f.Write(p, n, &done)) return false;
        if (done == 0) return Fail(kErrorWriteFault);
        p += done;
        n -= done;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::string data;
    if (!ReadWholeInto(path, data)) return false;
    if (out) *out = std::move(data);
    return true;
}

}  // namespace orvo::files
