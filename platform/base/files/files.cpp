#include "platform/base/files/files.h"
#include "platform/base/files/power_cut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <optional>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"

namespace orvo::files {

namespace {

thread_local std::uint32_t tLastError = 0;

bool Fail(std::uint32_t code) {
    tLastError = code;
    return false;
}

// ---- system-call counters ------------------------------------------------------

enum class Call { Open, Close, Read, Write, Seek, Stat, Lock, LockProbe, Flush, Resize, Attributes, Kinds };

std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Call::Kinds)> gCalls{};

void Counted(Call c) { gCalls[static_cast<std::size_t>(c)].fetch_add(1, std::memory_order_relaxed); }

constexpr const char* kAttrName = "user.orvo.attrib";
constexpr std::uint32_t kStoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// ---- fault injection state ---------------------------------------------------

constexpr int kOps = static_cast<int>(fault::Op::SetAttributes) + 1;

struct FaultRule {
    bool active = false;
    bool from = false;  // every call from `at` on, else only the call `at`
    int at = 0;         // absolute call number
    std::uint32_t error = 0;
    bool kill = false;  // the call ends the process instead of failing
};

struct FaultState {
    std::mutex m;
    std::array<int, kOps> count{};
    std::array<FaultRule, kOps> rule{};
    std::array<std::size_t, kOps> shortMax{};  // 0: no limit
    std::int64_t diskLeft = -1;
    std::vector<std::pair<std::string, std::string>> cross;
    std::vector<std::string> uncached;    // full paths of fault::UncachedReads folders
    std::vector<std::string> memoryOnly;  // and of fault::MemoryOnly folders
    struct PathRule {
        fault::Op op;
        std::string where;  // a full path: the path itself and everything below
        std::uint32_t error;
    };
    std::vector<PathRule> onPath;
};

FaultState& Faults() {
    static FaultState s;
    return s;
}

bool Below(const std::string& path, const std::string& folder);
std::string FullPathOf(const std::string& path);

// The error a FailOn rule sets for `op` on `path`, 0 when none. The caller
// holds the faults' mutex.
std::uint32_t PathRuleError(const FaultState& f, fault::Op op, const std::string& path) {
    if (path.empty() || f.onPath.empty()) return 0;
    std::string full = FullPathOf(path);
    for (const auto& rule : f.onPath)
        if (rule.op == op && Below(full, rule.where)) return rule.error;
    return 0;
}

// Counts a call of `op` on `path` (empty when the call names none); the
// error to inject for it, 0 when none.
std::uint32_t Tick(fault::Op op, const std::string& path = {}) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    int n = ++f.count[i];
    const FaultRule& r = f.rule[i];
    if (r.active && r.kill && n == r.at) std::raise(SIGKILL);  // as a crash would, before the call acts
    if (r.active && (r.from ? n >= r.at : n == r.at)) return r.error;
    return PathRuleError(f, op, path);
}

// Lock files answer to FailOn rules only: they are opened on every call of
// the stand-ins that keep state, and counting them would move the n-th open
// that tests aim at.
std::uint32_t LockFileFault(const std::string& path) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    return PathRuleError(f, fault::Op::Open, path);
}

std::size_t ShortLimit(fault::Op op, std::size_t n) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    std::size_t m = f.shortMax[static_cast<int>(op)];
    return m && n > m ? m : n;
}

// ---- power-cut recording -------------------------------------------------------

std::atomic<bool> gRecording{false};
std::mutex gRecordMutex;
std::vector<powercut::Event> gRecord;

void Note(powercut::Change change, const std::string& path, std::int64_t offset = 0, const void* data = nullptr,
          std::size_t n = 0, const std::string& to = {}) {
    if (!gRecording.load(std::memory_order_relaxed)) return;
    powercut::Event e;
    e.change = change;
    e.path = FullPathOf(path);
    if (!to.empty()) e.to = FullPathOf(to);
    e.offset = offset;
    if (data) e.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    std::lock_guard<std::mutex> g(gRecordMutex);
    if (gRecording.load()) gRecord.push_back(std::move(e));
}

// ---- paths ---------------------------------------------------------------------

std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto s = p.rfind('/');
    if (s == std::string::npos) return ".";
    if (s == 0) return "/";
    return p.substr(0, s);
}

std::string NameOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool IsDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The code for a failed call on `path`: a missing file is 2 when its folder
// exists and 3 when the folder is missing; links that loop are 1921, as for
// FollowLinks, never a name of the wrong form.
std::uint32_t PathError(int err, const std::string& path) {
    if (err == ENOTDIR) return kErrorPathNotFound;
    if (err == ENOENT) return IsDir(ParentOf(path)) ? kErrorFileNotFound : kErrorPathNotFound;
    if (err == ELOOP) return kErrorCantResolveFilename;
    return ErrorFromErrno(err);
}

bool FailPath(int err, const std::string& path) { return Fail(PathError(err, path)); }

std::string FullPathOf(const std::string& path) { return FullPath(path); }

bool Below(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (path == folder) return true;
    std::string f = folder;
    if (f.back() != '/') f += '/';
    return path.compare(0, f.size(), f) == 0;
}

// True when an injected second file system lies between the two paths.
bool InjectedCrossDevice(const std::string& from, const std::string& to) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    if (f.cross.empty()) return false;
    std::string a = FullPath(from), b = FullPath(to);
    for (const auto& [x, y] : f.cross) {
        if ((Below(a, x) && Below(b, y)) || (Below(a, y) && Below(b, x))) return true;
    }
    return false;
}

// True when `path` lies in one of `folders` (full paths), which `any` says
// are there at all.
bool InjectedBelow(const std::atomic<bool>& any, const std::vector<std::string> FaultState::*folders,
                   const std::string& path) {
    if (!any.load()) return false;
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    const std::string full = FullPath(path);
    for (const auto& folder : f.*folders)
        if (Below(full, folder)) return true;
    return false;
}

// Folders named by fault::UncachedReads and fault::MemoryOnly.
std::atomic<bool> gAnyUncached{false};
std::atomic<bool> gAnyMemoryOnly{false};
bool InjectedUncached(const std::string& path) { return InjectedBelow(gAnyUncached, &FaultState::uncached, path); }
bool InjectedMemoryOnly(const std::string& path) {
    return InjectedBelow(gAnyMemoryOnly, &FaultState::memoryOnly, path);
}

// What a handle's file system is, for what its reads and flushes reach.
enum class FileSystemKind {
    Other,   // network, user-space, ...: reads may reach past the page cache
    Disk,    // a local disk: reads come from the page cache that writes fill
    Memory,  // kept in memory alone: the page cache is all there is
};

FileSystemKind KindOfType(unsigned long type) {
    switch (type) {
        case TMPFS_MAGIC:
        case RAMFS_MAGIC: return FileSystemKind::Memory;
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC: return FileSystemKind::Disk;
        default: return FileSystemKind::Other;
    }
}

// The kinds of the file systems asked about so far, by device: a device
// keeps its file system while it is mounted, and a program that opens many
// files on one (a post office's user files, one per delivery) asks once.
std::mutex gKindsMutex;
std::vector<std::pair<std::uint64_t, FileSystemKind>> gKinds;

FileSystemKind FileSystemOf(int fd, std::uint64_t device) {
    {
        std::lock_guard<std::mutex> g(gKindsMutex);
        for (const auto& [dev, kind] : gKinds)
            if (dev == device) return kind;
    }
    struct statfs sf;
    Counted(Call::Stat);
    if (::fstatfs(fd, &sf) != 0) return FileSystemKind::Other;
    const FileSystemKind kind = KindOfType(static_cast<unsigned long>(sf.f_type));
    std::lock_guard<std::mutex> g(gKindsMutex);
    gKinds.emplace_back(device, kind);
    return kind;
}

// ---- attributes -------------------------------------------------------------------

// The stored attribute bits of an open file or a path; 0 when none are stored.
std::uint32_t StoredBitsFd(int fd) {
    unsigned char b = 0;
    Counted(Call::Attributes);
    ssize_t r = ::fgetxattr(fd, kAttrName, &b, 1);
    return r == 1 ? (b & kStoredBits) : 0;
}

std::uint32_t StoredBitsPath(const std::string& path) {
    unsigned char b = 0;
    Counted(Call::Attributes);
    ssize_t r = ::getxattr(path.c_str(), kAttrName, &b, 1);
    return r == 1 ? (b & kStoredBits) : 0;
}

int StoreBitsFd(int fd, std::uint32_t bits) {
    bits &= kStoredBits;
    Counted(Call::Attributes);
    if (bits == 0) {
        if (::fremovexattr(fd, kAttrName) != 0 && errno != ENODATA) return errno;
        return 0;
    }
    unsigned char b = static_cast<unsigned char>(bits);
    return ::fsetxattr(fd, kAttrName, &b, 1, 0) == 0 ? 0 : errno;
}

int StoreBitsPath(const std::string& path, std::uint32_t bits) {
    bits &= kStoredBits;
    if (bits == 0) {
        if (::removexattr(path.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
        return 0;
    }
    unsigned char b = static_cast<unsigned char>(bits);
    return ::setxattr(path.c_str(), kAttrName, &b, 1, 0) == 0 ? 0 : errno;
}

// A regular file that may not be replaced: marked read-only, or one whose
// owner may not write it (mode 0444), as a read-only file is kept on the
// desktop, for root too (File::Open refuses to write such a file alike).
bool ReadOnlyTarget(const std::string& path, const struct stat& st) {
    return S_ISREG(st.st_mode) && (!(st.st_mode & S_IWUSR) || (StoredBitsPath(path) & kAttrReadOnly));
}

std::uint32_t AttributesOf(const struct stat& st, std::uint32_t bits) {
    if (S_ISDIR(st.st_mode)) return kAttrDirectory | bits;
    return bits ? bits : kAttrNormal;
}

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

// ---- share modes and locks ------------------------------------------------------------

// Reserved bytes just below the largest offset. Each handle holds shared
// locks on the bytes that describe it; a new handle conflicts when another
// description holds a byte that its access or missing sharing rules out.
constexpr off_t kReserved = 0x7FFF'FFFF'FFFF'FF00;
constexpr off_t kGate = kReserved;
constexpr off_t kHoldRead = kReserved + 1;
constexpr off_t kHoldWrite = kReserved + 2;
constexpr off_t kHoldDelete = kReserved + 3;
constexpr off_t kDenyRead = kReserved + 4;
constexpr off_t kDenyWrite = kReserved + 5;
constexpr off_t kDenyDelete = kReserved + 6;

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

// True when another open file description holds any lock on the range.
bool OthersHold(int fd, off_t start, off_t len) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    Counted(Call::LockProbe);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Serialises the check-then-take step of share modes: a process-wide mutex
// between threads and an exclusive lock on the gate byte between processes
// (only on descriptors open for writing; a file the system lets us open
// read-only has no such gate).
std::mutex gShareMutex;

class Gate {
public:
    explicit Gate(int fd, bool writable) : lock_(gShareMutex), fd_(fd) {
        held_ = writable && OfdLock(fd_, F_WRLCK, kGate, 1, true) == 0;
    }
    ~Gate() {
        if (held_) OfdLock(fd_, F_UNLCK, kGate, 1, false);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    int fd_;
    bool held_ = false;
};

// The share bytes of a handle of `access` and `share`, as bits by offset
// past kReserved: its access marked from `accessFrom` on (read, write), the
// sharing it refuses from `refusedFrom` on (read, write, delete). A handle
// must find the Deny bytes of its access and the Hold bytes of what it
// refuses free of others' locks, and takes the opposite ones itself. A
// handle without read or write access (attributes only) takes no part in
// sharing, as on Windows.
static_assert(kHoldWrite == kHoldRead + 1 && kHoldDelete == kHoldRead + 2 && kDenyWrite == kDenyRead + 1 &&
                  kDenyDelete == kDenyRead + 2,
              "each side's share bytes lie in the order read, write, delete");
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

// Calls `each(start, length)` once per run of adjacent share bytes in
// `bits`, stopping at the first true answer: a probe or a lock over a run
// means the same to every other handle as one per byte, for one call.
template <class Each>
bool ForEachRun(unsigned bits, Each each) {
    for (off_t b = 0; b < 8;) {
        if (!(bits & (1u << b))) {
            ++b;
            continue;
        }
        off_t end = b;
        while (end < 8 && (bits & (1u << end))) ++end;
        if (each(kReserved + b, end - b)) return true;
        b = end;
    }
    return false;
}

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

// A descriptor of an existing regular file for checking its share state:
// read-write when possible (so the gate can be taken), read-only otherwise.
int OpenForCheck(const std::string& path, bool* writable) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    *writable = fd >= 0;
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    return fd;
}

// The part of a caller's lock range that maps onto the file below the
// reserved bytes; ranges wholly above share the last byte before them.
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

std::atomic<bool> gMandatory{false};
std::atomic<bool> gFlushesOff{false};

// fdatasync, unless flushes are off for a fuzzer or benchmark.
int SyncToDisk(int fd) { return gFlushesOff.load(std::memory_order_relaxed) ? 0 : ::fdatasync(fd); }
// True while an injected full disk limits growth (fault::DiskFull).
std::atomic<bool> gDiskBudget{false};

// Takes what fits of `growth` new bytes from an injected disk budget.
std::int64_t TakeDisk(std::int64_t growth) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    if (f.diskLeft < 0 || growth <= 0) return growth;
    std::int64_t take = std::min(growth, f.diskLeft);
    f.diskLeft -= take;
    return take;
}

// ---- names ---------------------------------------------------------------------------

// Case folding of one character by the system code page's rules; characters
// the code page cannot hold (and bytes that are no character, which the
// decoder gives as lone surrogates) compare exactly.
char32_t Fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    int a = text::CodePointToAnsi(c);
    if (a < 0) return c;
    return text::AnsiToCodePoint(static_cast<std::uint8_t>(text::LowerChar(static_cast<char>(a))));
}

std::u32string Folded(const std::string& s) {
    std::u32string d = text::DecodeUtf8(s);
    for (auto& c : d) c = Fold(c);
    return d;
}

bool Glob(const std::u32string& p, const std::u32string& n) {
    std::size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

}  // namespace

// ---- errors ----------------------------------------------------------------------------

std::uint32_t GetLastError() { return tLastError; }
void SetLastError(std::uint32_t code) { tLastError = code; }

std::string ErrorText(std::uint32_t code) {
    switch (code) {
        case kErrorSuccess: return "The operation completed successfully.";
        case kErrorFileNotFound: return "The system cannot find the file specified.";
        case kErrorPathNotFound: return "The system cannot find the path specified.";
        case kErrorTooManyOpenFiles: return "The system cannot open the file.";
        case kErrorAccessDenied: return "Access is denied.";
        case kErrorInvalidHandle: return "The handle is invalid.";
        case kErrorNotEnoughMemory: return "Not enough memory resources are available to process this command.";
        case kErrorNotSameDevice: return "The system cannot move the file to a different disk drive.";
        case kErrorNoMoreFiles: return "There are no more files.";
        case kErrorWriteFault: return "The system cannot write to the specified device.";
        case kErrorReadFault: return "The system cannot read from the specified device.";
        case kErrorGenFailure: return "A device attached to the system is not functioning.";
        case kErrorSharingViolation:
            return "The process cannot access the file because it is being used by another process.";
        case kErrorLockViolation:
            return "The process cannot access the file because another process has locked a portion of the file.";
        case kErrorHandleEof: return "Reached the end of the file.";
        case kErrorNotSupported: return "The request is not supported.";
        case kErrorBadNetPath: return "The network path was not found.";
        case kErrorNetworkBusy: return "The network is busy.";
        case kErrorDevNotExist: return "The specified network resource or device is no longer available.";
        case kErrorFileExists: return "The file exists.";
        case kErrorInvalidParameter: return "The parameter is incorrect.";
        case kErrorNetWriteFault: return "A write fault occurred on the network.";
        case kErrorDiskFull: return "There is not enough space on the disk.";
        case kErrorInvalidName: return "The filename, directory name, or volume label syntax is incorrect.";
        case kErrorNegativeSeek:
            return "An attempt was made to move the file pointer before the beginning of the file.";
        case kErrorDirNotEmpty: return "The directory is not empty.";
        case kErrorNotLocked: return "The segment is already unlocked.";
        case kErrorAlreadyExists: return "Cannot create a file when that file already exists.";
        case kErrorFilenameTooLong: return "The filename or extension is too long.";
        case kErrorDirectory: return "The directory name is invalid.";
        case kErrorIoDevice: return "The request could not be performed because of an I/O device error.";
        case kErrorCantResolveFilename: return "The name of the file cannot be resolved by the system.";
        case kErrorModNotFound: return "The specified module could not be found.";
        case kErrorProcNotFound: return "The specified procedure could not be found.";
        default: return "Unknown error " + std::to_string(code) + ".";
    }
}

std::uint32_t ErrorFromErrno(int err) {
    switch (err) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kErrorAccessDenied;
        case EBADF: return kErrorInvalidHandle;
        case ENOMEM: return kErrorNotEnoughMemory;
        case EXDEV: return kErrorNotSameDevice;
        case ETXTBSY:
        case EBUSY: return kErrorSharingViolation;
        case EAGAIN: return kErrorLockViolation;
        case EEXIST: return kErrorAlreadyExists;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case EINVAL: return kErrorInvalidParameter;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case ENOTSUP: return kErrorNotSupported;
        case EIO: return kErrorIoDevice;
        case ELOOP: return kErrorInvalidName;
        case ESTALE:
        case ENOLINK:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EHOSTDOWN: return kErrorDevNotExist;
        case ETIMEDOUT:
        case ECOMM: return kErrorNetworkBusy;
        case ECONNRESET:
        case EREMOTEIO: return kErrorNetWriteFault;
        default: return kErrorGenFailure;
    }
}

// ---- attributes --------------------------------------------------------------------------

std::uint32_t GetAttributes(const std::string& path) {
    struct stat st;
    Counted(Call::Stat);
    if (::stat(path.c_str(), &st) != 0) {
        FailPath(errno, path);
        return kInvalidAttributes;
    }
    return AttributesOf(st, StoredBitsPath(path));
}

bool SetAttributes(const std::string& path, std::uint32_t attrs) {
    if (std::uint32_t e = Tick(fault::Op::SetAttributes, path)) return Fail(e);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailPath(errno, path);
    if (int e = StoreBitsPath(path, attrs)) return Fail(ErrorFromErrno(e));
    return true;
}

// ---- handles -----------------------------------------------------------------------------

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

File File::Open(const std::string& path, unsigned access, unsigned share, Disposition disp, std::uint32_t attrs) {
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
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | base, 0666);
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
    const bool truncate = !created && (disp == Disposition::CreateAlways || disp == Disposition::TruncateExisting);
    std::uint32_t bits = created ? 0 : StoredBitsFd(fd);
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
    if (gMandatory.load() && n > 0 && pos < kReserved) {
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
        ssize_t r = ::pwrite(fd_, p + put, n - put, static_cast<off_t>(pos + static_cast<std::int64_t>(put)));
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

bool GetDiskFreeSpace(const std::string& path, std::uint64_t* freeBytes, std::uint64_t* totalBytes) {
    struct statvfs sv;
    Counted(Call::Stat);
    if (::statvfs(path.c_str(), &sv) != 0) return FailPath(errno, path);
    std::uint64_t freeB = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
    std::uint64_t total = static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize;
    {
        auto& f = Faults();
        std::lock_guard<std::mutex> g(f.m);
        if (f.diskLeft >= 0) freeB = std::min(freeB, static_cast<std::uint64_t>(f.diskLeft));
    }
    if (freeBytes) *freeBytes = freeB;
    if (totalBytes) *totalBytes = total;
    return true;
}

std::uint64_t SystemCalls::Total() const {
    return open + close + read + write + seek + stat + lock + lockProbe + flush + resize + attributes;
}

SystemCalls SystemCalls::operator-(const SystemCalls& e) const {
    SystemCalls d;
    d.open = open - e.open;
    d.close = close - e.close;
    d.read = read - e.read;
    d.write = write - e.write;
    d.seek = seek - e.seek;
    d.stat = stat - e.stat;
    d.lock = lock - e.lock;
    d.lockProbe = lockProbe - e.lockProbe;
    d.flush = flush - e.flush;
    d.resize = resize - e.resize;
    d.attributes = attributes - e.attributes;
    return d;
}

SystemCalls& SystemCalls::operator+=(const SystemCalls& m) {
    open += m.open;
    close += m.close;
    read += m.read;
    write += m.write;
    seek += m.seek;
    stat += m.stat;
    lock += m.lock;
    lockProbe += m.lockProbe;
    flush += m.flush;
    resize += m.resize;
    attributes += m.attributes;
    return *this;
}

SystemCalls CountedSystemCalls() {
    auto n = [](Call c) { return gCalls[static_cast<std::size_t>(c)].load(std::memory_order_relaxed); };
    SystemCalls s;
    s.open = n(Call::Open);
    s.close = n(Call::Close);
    s.read = n(Call::Read);
    s.write = n(Call::Write);
    s.seek = n(Call::Seek);
    s.stat = n(Call::Stat);
    s.lock = n(Call::Lock);
    s.lockProbe = n(Call::LockProbe);
    s.flush = n(Call::Flush);
    s.resize = n(Call::Resize);
    s.attributes = n(Call::Attributes);
    return s;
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

namespace {

constexpr const char* kTempMark = ".~";

bool AllDigits(std::string_view s) {
    return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process number of a temporary file of ours made for `name`
// (".<name>.~<pid>-<n>"), or for any name when `name` is null; 0 when
// `entry` is no such file.
pid_t TempWriter(const std::string& entry, const std::string* name) {
    std::size_t skip = 0;
    if (name) {
        const std::string prefix = "." + *name + kTempMark;
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
        skip = prefix.size();
    } else {
        const std::size_t mark = entry.rfind(kTempMark);
        if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark < 2) return 0;
        skip = mark + std::strlen(kTempMark);
    }
    std::string_view rest(entry);
    rest.remove_prefix(skip);
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)))
        return 0;
    long long pid = std::stoll(std::string(rest.substr(0, dash)));
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// A process that has ended but that its parent has not collected yet (a
// zombie, as a killed child whose starter has not waited) runs nothing any
// more: what it left is nobody's as much as a vanished process's.
bool IsZombie(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const char* end = std::strrchr(buf, ')');
    return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

bool ProcessGone(pid_t pid) { return (::kill(pid, 0) != 0 && errno == ESRCH) || IsZombie(pid); }

// Deletes the temporary files in `folder` that writers (of `name`, or of
// any file when null) left when they died before finishing. Best effort:
// what cannot be listed or deleted stays. The number deleted.
int RemoveDeadTemps(const std::string& folder, const std::string* name) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> dead;
    while (struct dirent* e = ::readdir(d)) {
        pid_t pid = TempWriter(e->d_name, name);
        if (pid > 0 && pid != ::getpid() && ProcessGone(pid)) dead.emplace_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const auto& n : dead) removed += ::unlink(text::JoinPath(folder, n).c_str()) == 0;
    return removed;
}

void RemoveDeadWritersTemps(const std::string& path) {
    const std::string name = NameOf(path);
    (void)RemoveDeadTemps(ParentOf(path), &name);
}

// Gives a replacement the permission bits of the file it replaces, and its
// group where this user may set it (else the group a new file gets).
void KeepModeAndGroup(int fd, const struct stat& target) {
    (void)::fchown(fd, static_cast<uid_t>(-1), target.st_gid);
    (void)::fchmod(fd, target.st_mode & 0777);
}

// Flushes a descriptor's data to the disk, as the Flush fault op counts it.
bool SyncData(int fd, const std::string& path) {
    if (std::uint32_t e = Tick(fault::Op::Flush, path)) return Fail(e);
    Counted(Call::Flush);
    Note(powercut::Change::Flush, path);
    if (SyncToDisk(fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(ErrorFromErrno(errno));
    return true;
}

// Makes a rename in the folder of `path` durable.
bool SyncFolderOf(const std::string& path) {
    const std::string folder = ParentOf(path);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailPath(errno, folder);
    bool ok = SyncData(fd, folder);
    ::close(fd);
    return ok;
}

// The rename and the folder flush of a replacement whose temporary file is
// on the disk already; through a link, the folder of the file at its end.
bool ReplaceAt(const std::string& from, const std::string& to, LinkRule links);

bool RenameAndSyncFolder(const std::string& tmp, const std::string& path, LinkRule links = LinkRule::kFollowLinks) {
    std::string target = path;
    if (links == LinkRule::kFollowLinks && !FollowLinks(path, &target)) return false;
    // `target` ends the chain: renamed over as it stands, not followed again.
    if (!ReplaceAt(tmp, target, LinkRule::kReplaceLink)) return false;
    tLastError = kErrorSuccess;
    SyncFolderOf(target);  // past the point of no return: see CommitReplacement
    return true;
}

}  // namespace

File CreateTempBeside(const std::string& pathIn, std::string* tmpPath, unsigned access, std::uint32_t attrs,
                      LinkRule links) {
    static std::atomic<unsigned> counter{0};
    std::string path = pathIn;
    if (links == LinkRule::kFollowLinks && !FollowLinks(pathIn, &path)) return File();
    struct stat target;
    const bool replacing = ::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    if (replacing && ReadOnlyTarget(path, target)) {
        Fail(kErrorAccessDenied);
        return File();
    }
    RemoveDeadWritersTemps(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = text::JoinPath(ParentOf(path), "." + NameOf(path) + kTempMark + std::to_string(::getpid()) +
                                                             "-" + std::to_string(counter.fetch_add(1)));
        File f = File::Open(tmp, access, kShareNone, Disposition::CreateNew, attrs);
        if (f) {
            if (replacing) KeepModeAndGroup(f.fd(), target);
            *tmpPath = std::move(tmp);
            return f;
        }
        if (GetLastError() != kErrorFileExists) return File();
    }
    return File();
}

int RemoveDeadWritersTempsIn(const std::string& folder) { return RemoveDeadTemps(folder, nullptr); }

bool ProcessEnded(long pid) { return pid > 0 && pid <= INT32_MAX && ProcessGone(static_cast<pid_t>(pid)); }

bool CommitReplacement(const std::string& tmp, const std::string& path, LinkRule links) {
    int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return FailPath(errno, tmp);
    bool synced = SyncData(fd, tmp);
    ::close(fd);
    return synced && RenameAndSyncFolder(tmp, path, links);
}

bool IsNotFound(std::uint32_t code) { return code == kErrorFileNotFound || code == kErrorPathNotFound; }

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::string data;
    if (!ReadWholeInto(path, data)) return false;
    if (out) *out = std::move(data);
    return true;
}

bool WriteWholeFile(const std::string& pathIn, std::string_view data, unsigned mode) {
    std::string path;
    if (!FollowLinks(pathIn, &path)) return false;
    struct stat st;
    std::uint32_t keep = kAttrArchive;
    bool made = true;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
        keep = StoredBitsPath(path) | kAttrArchive;  // a read-only target is refused beside
        made = !S_ISREG(st.st_mode);
    } else if (errno != ENOENT) {
        return FailPath(errno, path);
    }
    std::string tmp;
    // `path` ends the chain already: neither call follows it again.
    File f = CreateTempBeside(path, &tmp, kWrite, keep, LinkRule::kReplaceLink);
    if (!f) return false;
    // A replaced file has its own bits already (CreateTempBeside).
    bool ok = (!made || mode == 0 || SetPermissions(f, mode)) && WriteFully(f, data.data(), data.size()) &&
              SyncData(f.fd(), tmp) && f.Close() && RenameAndSyncFolder(tmp, path, LinkRule::kReplaceLink);
    if (!ok) {
        std::uint32_t e = GetLastError();
        if (f) (void)f.Close();  // the temporary file goes: its close changes nothing
        ::unlink(tmp.c_str());
        return Fail(e);
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& data, unsigned mode) {
    return WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode);
}

// ---- names and folders --------------------------------------------------------------------

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) { return IsDir(path); }

std::string WriteRefusal(const std::string& path) {
    std::string at = path.empty() ? std::string(".") : path;
    struct stat st;
    while (::lstat(at.c_str(), &st) != 0) {
        if (at == "/" || at == ".") return {};
        at = ParentOf(at);
    }
    struct statvfs vfs;
    if (::statvfs(at.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return std::strerror(EROFS);
    // What exists is written itself: the file, or the folder a missing name
    // would be made in.
    if (::access(at.c_str(), W_OK) != 0) return std::strerror(errno);
    return {};
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FollowLinks(const std::string& path, std::string* end) {
    // As many as the system itself follows in one path.
    constexpr int kMaxLinks = 40;
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            // A folder on the way that loops; any other failure is a name
            // whose own calls will say why.
            if (errno == ELOOP) return Fail(kErrorCantResolveFilename);
            break;
        }
        if (!S_ISLNK(st.st_mode)) break;
        if (links == kMaxLinks) return Fail(kErrorCantResolveFilename);
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n < 0) return FailPath(errno, at);
        if (n == 0) return Fail(kErrorFileNotFound);  // no system makes one; nothing to follow
        if (static_cast<std::size_t>(n) == buf.size()) return Fail(kErrorFilenameTooLong);
        const std::string to(buf.data(), static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : text::JoinPath(ParentOf(at), to);
    }
    *end = std::move(at);
    return true;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && ReadOnlyTarget(path, st);
}

bool CreateDirectory(const std::string& path, unsigned mode) {
    if (std::uint32_t e = Tick(fault::Op::Create, path)) return Fail(e);
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
        if (errno == EEXIST) return Fail(kErrorAlreadyExists);
        return FailPath(errno, path);
    }
    return true;
}

bool CreateDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return Fail(kErrorPathNotFound);
    if (IsDir(path)) return true;
    std::string parent = ParentOf(path);
    if (parent != path && !IsDir(parent) && !CreateDirectories(parent)) return false;
    if (!CreateDirectory(path, mode)) return GetLastError() == kErrorAlreadyExists && IsDir(path);
    return true;
}

bool IsOwnFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool EnsurePrivateFolder(const std::string& path) {
    if (!CreateDirectory(path, 0700) && GetLastError() != kErrorAlreadyExists) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat lst;
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return Fail(kErrorInvalidName);
        if (err == ENOTDIR || err == ELOOP) return Fail(kErrorDirectory);
        return FailPath(err, path);
    }
    struct stat st;
    std::uint32_t error = kErrorSuccess;
    if (::fstat(fd, &st) != 0)
        error = ErrorFromErrno(errno);
    else if (!S_ISDIR(st.st_mode))
        error = kErrorDirectory;
    else if (st.st_uid != ::geteuid())
        error = kErrorAccessDenied;
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        error = ErrorFromErrno(errno);
    ::close(fd);
    if (error) return Fail(error);
    tLastError = kErrorSuccess;
    return true;
}

// ---- descriptors and state locks ----------------------------------------------------------

void OwnedFd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

OwnedFd OpenLockFile(const std::string& path) {
    if (std::uint32_t e = LockFileFault(path)) {
        Fail(e);
        return OwnedFd();
    }
    OwnedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) FailPath(errno, path);
    return fd;
}

bool LockWholeFile(const OwnedFd& fd, bool exclusive, bool wait) {
    if (!fd) return Fail(kErrorInvalidHandle);
    int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    int r;
    do {
        r = ::flock(fd.get(), op);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return true;
    return Fail(errno == EWOULDBLOCK ? kErrorLockViolation : ErrorFromErrno(errno));
}

StateLock::StateLock(const std::string& lockPath, bool exclusive) {
    OwnedFd fd = OpenLockFile(lockPath);
    if (fd && LockWholeFile(fd, exclusive, true)) fd_ = std::move(fd);
}

bool RemoveDirectory(const std::string& path) {
    if (std::uint32_t e = Tick(fault::Op::Delete, path)) return Fail(e);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return FailPath(errno, path);
    if (!S_ISDIR(st.st_mode)) return Fail(kErrorDirectory);
    if (StoredBitsPath(path) & kAttrReadOnly) return Fail(kErrorAccessDenied);
    if (::rmdir(path.c_str()) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST) return Fail(kErrorDirNotEmpty);
        return FailPath(errno, path);
    }
    return true;
}

bool DeleteFile(const std::string& path) {
    if (std::uint32_t e = Tick(fault::Op::Delete, path)) return Fail(e);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return FailPath(errno, path);
    if (S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
    if (!S_ISREG(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return FailPath(errno, path);
        return true;
    }
    if (StoredBitsPath(path) & kAttrReadOnly) return Fail(kErrorAccessDenied);
    bool writable = false;
    int fd = OpenForCheck(path, &writable);
    if (fd < 0) {
        if (::unlink(path.c_str()) != 0) return FailPath(errno, path);
        Note(powercut::Change::Delete, path);
        return true;
    }
    bool ok = true;
    {
        Gate gate(fd, writable);
        if (OthersHold(fd, kDenyDelete, 1)) {
            ok = Fail(kErrorSharingViolation);
        } else if (::unlink(path.c_str()) != 0) {
            ok = FailPath(errno, path);
        }
    }
    ::close(fd);
    if (ok) Note(powercut::Change::Delete, path);
    return ok;
}

namespace {

// Renames under the share gate of a regular source file (and of the file it
// replaces, when `replace`): each must be open only by handles that share
// delete access.
bool GuardedRename(const std::string& from, const std::string& to, bool replace) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return FailPath(errno, from);
    if (InjectedCrossDevice(from, to)) return Fail(kErrorNotSameDevice);
    struct stat tst;
    bool targetExists = ::lstat(to.c_str(), &tst) == 0;
    if (targetExists && !replace) {
        if (FullPath(from) == FullPath(to)) return true;
        return Fail(kErrorAlreadyExists);
    }
    if (targetExists && replace) {
        if (S_ISDIR(tst.st_mode) != S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
        if (ReadOnlyTarget(to, tst)) return Fail(kErrorAccessDenied);
    }
    int fromFd = -1, toFd = -1;
    bool fromW = false, toW = false;
    if (S_ISREG(st.st_mode)) fromFd = OpenForCheck(from, &fromW);
    if (targetExists && S_ISREG(tst.st_mode) && !(tst.st_ino == st.st_ino && tst.st_dev == st.st_dev))
        toFd = OpenForCheck(to, &toW);
    // Gates are taken in inode order so that two processes renaming the same
    // pair of files in opposite directions cannot wait on each other.
    struct GateFd {
        int fd;
        bool writable;
        ino_t ino;
        bool held;
    };
    std::vector<GateFd> gates;
    if (fromFd >= 0) gates.push_back({fromFd, fromW, st.st_ino, false});
    if (toFd >= 0) gates.push_back({toFd, toW, tst.st_ino, false});
    std::sort(gates.begin(), gates.end(), [](const GateFd& a, const GateFd& b) { return a.ino < b.ino; });
    bool ok = true;
    {
        std::unique_lock<std::mutex> processWide(gShareMutex);
        for (auto& g : gates) g.held = g.writable && OfdLock(g.fd, F_WRLCK, kGate, 1, true) == 0;
        if ((fromFd >= 0 && OthersHold(fromFd, kDenyDelete, 1)) || (toFd >= 0 && OthersHold(toFd, kDenyDelete, 1))) {
            ok = Fail(kErrorSharingViolation);
        } else {
            int r;
            if (replace) {
                r = ::rename(from.c_str(), to.c_str());
            } else {
                r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
                if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
                    // The file system cannot refuse to replace: check, then rename.
                    r = ::lstat(to.c_str(), &tst) == 0 ? (errno = EEXIST, -1) : ::rename(from.c_str(), to.c_str());
                }
            }
            if (r != 0) {
                int err = errno;
                if (err == EEXIST) {
                    ok = Fail(replace ? kErrorAccessDenied : kErrorAlreadyExists);
                } else if (err == ENOENT || err == ENOTDIR) {
                    // The source was there: the target's folder is missing.
                    ok = Fail(::lstat(from.c_str(), &st) == 0 ? kErrorPathNotFound : PathError(err, from));
                } else if (err == ENOTEMPTY) {
                    ok = Fail(kErrorAccessDenied);
                } else {
                    ok = Fail(ErrorFromErrno(err));
                }
            }
        }
        for (auto it = gates.rbegin(); it != gates.rend(); ++it) {
            if (it->held) OfdLock(it->fd, F_UNLCK, kGate, 1, false);
        }
    }
    if (fromFd >= 0) ::close(fromFd);
    if (toFd >= 0) ::close(toFd);
    if (ok) Note(powercut::Change::Rename, from, 0, nullptr, 0, to);
    return ok;
}

}  // namespace

bool MoveFile(const std::string& from, const std::string& to) {
    if (std::uint32_t e = Tick(fault::Op::Rename, to)) return Fail(e);
    return GuardedRename(from, to, false);
}

namespace {

bool ReplaceAt(const std::string& from, const std::string& to, LinkRule links) {
    if (std::uint32_t e = Tick(fault::Op::Rename, to)) return Fail(e);
    std::string target = to;
    if (links == LinkRule::kFollowLinks && !FollowLinks(to, &target)) return false;
    return GuardedRename(from, target, true);
}

}  // namespace

bool ReplaceFile(const std::string& from, const std::string& to) { return ReplaceAt(from, to, LinkRule::kFollowLinks); }

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    File src = File::Open(from, kRead, kShareRead, Disposition::OpenExisting);
    if (!src) return false;
    struct stat st;
    if (::fstat(src.fd(), &st) != 0) return Fail(ErrorFromErrno(errno));
    if (SameFile(from, to)) return Fail(kErrorSharingViolation);
    std::uint32_t srcBits = StoredBitsFd(src.fd());
    // As on Windows, an existing hidden or read-only target is not replaced.
    if (!failIfExists && FileExists(to) && (StoredBitsPath(to) & (kAttrHidden | kAttrReadOnly)))
        return Fail(kErrorAccessDenied);
    File dst =
        File::Open(to, kWrite, kShareNone, failIfExists ? Disposition::CreateNew : Disposition::CreateAlways, srcBits);
    if (!dst) return false;
    auto failCopy = [&]() {
        std::uint32_t e = GetLastError();
        (void)dst.Close();  // the partial copy goes
        ::unlink(to.c_str());
        return Fail(e);
    };
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
        std::size_t got = 0, put = 0;
        if (!src.Read(buf.data(), buf.size(), &got)) return failCopy();
        if (got == 0) break;
        if (!dst.Write(buf.data(), got, &put)) return failCopy();
        if (put != got) {
            Fail(kErrorWriteFault);
            return failCopy();
        }
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst.fd(), times);
    StoreBitsFd(dst.fd(), srcBits | kAttrArchive);
    if (!dst.Close()) {
        std::uint32_t e = GetLastError();
        ::unlink(to.c_str());
        return Fail(e);
    }
    (void)src.Close();  // only read
    tLastError = kErrorSuccess;
    return true;
}

double GetModifiedDate(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        FailPath(errno, path);
        return 0;
    }
    return DateOf(st.st_mtim);
}

std::int64_t GetFileSize(const std::string& path) {
    struct stat st;
    Counted(Call::Stat);
    if (::stat(path.c_str(), &st) != 0) {
        FailPath(errno, path);
        return -1;
    }
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

std::string ResolveCase(const std::string& path) {
    if (path.empty()) return path;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    const bool absolute = path[0] == '/';
    std::string out = absolute ? "/" : "";
    bool resolving = true;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        if (part.empty()) continue;
        std::string chosen = part;
        std::string folder = out.empty() ? "." : out;
        std::string candidate = text::JoinPath(out, part);
        struct stat st;
        if (resolving && part != "." && part != ".." && ::lstat(candidate.c_str(), &st) != 0) {
            resolving = false;
            if (DIR* d = ::opendir(folder.c_str())) {
                std::vector<std::string> matches;
                while (struct dirent* e = ::readdir(d)) {
                    std::string name = e->d_name;
                    if (name != "." && name != ".." && EqualNoCase(name, part)) matches.push_back(name);
                }
                ::closedir(d);
                if (!matches.empty()) {
                    std::sort(matches.begin(), matches.end());
                    chosen = matches.front();
                    resolving = true;
                }
            }
        }
        out = text::JoinPath(out, chosen);
    }
    if (!path.empty() && path.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    return out.empty() ? path : out;
}

std::string FullPath(const std::string& path) {
    std::string p = path;
    if (p.empty() || p[0] != '/') p = text::JoinPath(CurrentDirectory(), p);
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE) {
            Fail(ErrorFromErrno(errno));
            return ".";
        }
        buf.resize(buf.size() * 2);
    }
}

bool SetCurrentDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) return FailPath(errno, path);
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0) return FailPath(errno, a);
    if (::stat(b.c_str(), &sb) != 0) return FailPath(errno, b);
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- finding ----------------------------------------------------------------------------------

bool MatchPattern(const std::string& pattern, const std::string& name) {
    std::u32string p = Folded(pattern), n = Folded(name);
    if (Glob(p, n)) return true;
    const bool nameHasDot = n.find(U'.') != std::u32string::npos;
    // "x.*" also takes names without an extension, "x." only those.
    if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*' && !nameHasDot)
        return Glob(p.substr(0, p.size() - 2), n);
    if (!p.empty() && p.back() == U'.' && !nameHasDot) return Glob(p.substr(0, p.size() - 1), n);
    return false;
}

bool Finder::First(const std::string& pattern, std::uint32_t mask, FindData* out) {
    entries_.clear();
    pos_ = 0;
    auto slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        int err = errno;
        return Fail(err == ENOENT || err == ENOTDIR ? kErrorPathNotFound : ErrorFromErrno(err));
    }
    const std::uint32_t excluded = ~mask & (kAttrHidden | kAttrSystem | kAttrDirectory);
    auto consider = [&](const std::string& name, const std::string& full) {
        if (namePattern.empty() || !MatchPattern(namePattern, name)) return;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) return;
        FindData fd;
        fd.name = name;
        fd.attributes = AttributesOf(st, StoredBitsPath(full));
        if (fd.attributes & excluded) return;
        fd.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        fd.modified = DateOf(st.st_mtim);
        entries_.push_back(std::move(fd));
    };
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int c = text::CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    if (FullPath(folder) != "/") {
        consider(".", folder);
        consider("..", text::JoinPath(folder, ".."));
    }
    for (const auto& name : names) consider(name, text::JoinPath(folder, name));
    if (entries_.empty()) return Fail(kErrorFileNotFound);
    return Next(out);
}

bool Finder::Next(FindData* out) {
    if (pos_ >= entries_.size()) return Fail(kErrorNoMoreFiles);
    if (out) *out = entries_[pos_];
    ++pos_;
    return true;
}

std::vector<FindData> FindAll(const std::string& pattern, std::uint32_t mask) {
    std::vector<FindData> all;
    Finder f;
    FindData d;
    for (bool ok = f.First(pattern, mask, &d); ok; ok = f.Next(&d)) all.push_back(d);
    return all;
}

// ---- fault injection --------------------------------------------------------------------------

namespace fault {

void FailNth(Op op, int n, std::uint32_t error) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    f.rule[i] = FaultRule{true, false, f.count[i] + n, error};
}

void KillNth(Op op, int n) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    f.rule[i] = FaultRule{true, false, f.count[i] + n, 0, true};
}

void FailFrom(Op op, int n, std::uint32_t error) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    f.rule[i] = FaultRule{true, true, f.count[i] + n, error};
}

void ShortIo(Op op, std::size_t maxBytes) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.shortMax[static_cast<int>(op)] = maxBytes;
}

void DiskFull(std::int64_t bytesLeft) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.diskLeft = bytesLeft < 0 ? -1 : bytesLeft;
    gDiskBudget.store(f.diskLeft >= 0);
}

void CrossDevice(const std::string& folderA, const std::string& folderB) {
    std::string a = FullPath(folderA), b = FullPath(folderB);
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.cross.emplace_back(a, b);
}

namespace {
void AddFolder(std::vector<std::string> FaultState::*folders, std::atomic<bool>& any, const std::string& folder) {
    std::string full = FullPath(folder);
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    (f.*folders).push_back(full);
    any.store(true);
}
}  // namespace

void UncachedReads(const std::string& folder) { AddFolder(&FaultState::uncached, gAnyUncached, folder); }

void MemoryOnly(const std::string& folder) { AddFolder(&FaultState::memoryOnly, gAnyMemoryOnly, folder); }

void FailOn(Op op, const std::string& path, std::uint32_t error) {
    std::string full = FullPath(path);
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.onPath.push_back({op, full, error});
}

int Count(Op op) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    return f.count[static_cast<int>(op)];
}

void Reset() {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.count.fill(0);
    f.rule.fill(FaultRule{});
    f.shortMax.fill(0);
    f.diskLeft = -1;
    gDiskBudget.store(false);
    f.cross.clear();
    f.uncached.clear();
    gAnyUncached.store(false);
    f.memoryOnly.clear();
    gAnyMemoryOnly.store(false);
    f.onPath.clear();
}

}  // namespace fault

namespace powercut {

void Record(bool on) {
    std::lock_guard<std::mutex> g(gRecordMutex);
    if (on) gRecord.clear();
    gRecording.store(on);
}

std::vector<Event> Recorded() {
    std::lock_guard<std::mutex> g(gRecordMutex);
    return gRecord;
}

}  // namespace powercut

}  // namespace orvo::files
