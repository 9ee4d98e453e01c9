// Not for callers: what the parts of the file layer share among themselves.
// Callers include platform/base/files/files.h; only the files of this folder
// include this header. Each item is defined once, in the file its section
// names; the section of each job lists only what another job uses of it.
// Thread safety is as files.h says of the functions these serve.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/files/power_cut.h"

namespace orvo::files::internal {

// ---- the last error (errors.cpp) ----------------------------------------------

extern constinit thread_local std::uint32_t tLastError;

// Sets the last error to `code`; false, for `return Fail(...)`.
bool Fail(std::uint32_t code);
// The code for a failed call on `path`: a missing file is kErrorFileNotFound
// when its folder exists and kErrorPathNotFound when the folder is missing;
// links that loop are kErrorCantResolveFilename.
std::uint32_t PathError(int err, const std::string& path);
bool FailPath(int err, const std::string& path);

// ---- system-call counters (system_calls.cpp) -------------------------------------

enum class Call { Open, Close, Read, Write, Seek, Stat, Lock, LockProbe, Flush, Resize, Attributes, Kinds };

extern std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Call::Kinds)> gCalls;
// Set by the first reading (CountedSystemCalls): until a test or benchmark
// asks, counting is this one relaxed load and no shared write.
extern std::atomic<bool> gCounting;

inline void Counted(Call c) {
    if (gCounting.load(std::memory_order_relaxed))
        gCalls[static_cast<std::size_t>(c)].fetch_add(1, std::memory_order_relaxed);
}

// ---- fault injection (fault_injection.cpp) --------------------------------------

// True while the fault table is armed (see fault_injection.h). Each hook
// below is this one relaxed load while it is not, and goes to the table's
// own (in `armed`, under its lock) while it is.
extern std::atomic<bool> gFaultsArmed;
inline bool FaultsArmed() { return gFaultsArmed.load(std::memory_order_relaxed); }
// True while an injected full disk limits growth (fault::DiskFull).
extern std::atomic<bool> gDiskBudget;

namespace armed {
std::uint32_t Tick(fault::Op op, const std::string& path);
std::uint32_t LockFileFault(const std::string& path);
std::size_t ShortLimit(fault::Op op, std::size_t n);
bool InjectedCrossDevice(const std::string& from, const std::string& to);
bool InjectedUncached(const std::string& path);
bool InjectedMemoryOnly(const std::string& path);
std::int64_t TakeDisk(std::int64_t growth);
std::int64_t InjectedDiskLeft();
}  // namespace armed

// Counts a call of `op` on `path` (empty when the call names none); the
// error to inject for it, 0 when none.
inline std::uint32_t Tick(fault::Op op, const std::string& path = {}) {
    return FaultsArmed() ? armed::Tick(op, path) : 0;
}
// Lock files answer to FailOn rules only: they are opened on every call of
// the stand-ins that keep state, and counting them would move the n-th open
// that tests aim at.
inline std::uint32_t LockFileFault(const std::string& path) { return FaultsArmed() ? armed::LockFileFault(path) : 0; }
inline std::size_t ShortLimit(fault::Op op, std::size_t n) { return FaultsArmed() ? armed::ShortLimit(op, n) : n; }
// True when an injected second file system lies between the two paths.
inline bool InjectedCrossDevice(const std::string& from, const std::string& to) {
    return FaultsArmed() && armed::InjectedCrossDevice(from, to);
}
// True when `path` lies in a folder named by fault::UncachedReads, or by
// fault::MemoryOnly.
inline bool InjectedUncached(const std::string& path) { return FaultsArmed() && armed::InjectedUncached(path); }
inline bool InjectedMemoryOnly(const std::string& path) { return FaultsArmed() && armed::InjectedMemoryOnly(path); }
// Takes what fits of `growth` new bytes from an injected disk budget.
inline std::int64_t TakeDisk(std::int64_t growth) { return FaultsArmed() ? armed::TakeDisk(growth) : growth; }
// What is left of an injected full disk; negative when none is injected.
inline std::int64_t InjectedDiskLeft() { return FaultsArmed() ? armed::InjectedDiskLeft() : -1; }

// ---- the file-system kind (file_system_kind.cpp) ---------------------------------

// What a handle's file system is, for what its reads and flushes reach.
enum class FileSystemKind {
    Other,   // network, user-space, ...: reads may reach past the page cache
    Disk,    // a local disk: reads come from the page cache that writes fill
    Memory,  // kept in memory alone: the page cache is all there is
};

// The kind of the file system holding the open file `fd` (on `device`):
// remembered for a block device, asked of the system (fstatfs) for any other.
FileSystemKind FileSystemOf(int fd, std::uint64_t device);

// ---- power-cut recording (power_cut.cpp) ------------------------------------------

// True while power cuts are recorded (powercut::Record).
extern std::atomic<bool> gRecording;
void NoteRecorded(powercut::Change change, const std::string& path, std::int64_t offset, const void* data,
                  std::size_t n, const std::string& to);
// Keeps a change in the record while recording is on; one relaxed load
// while it is off.
inline void Note(powercut::Change change, const std::string& path, std::int64_t offset = 0, const void* data = nullptr,
                 std::size_t n = 0, const std::string& to = {}) {
    if (gRecording.load(std::memory_order_relaxed)) NoteRecorded(change, path, offset, data, n, to);
}

// ---- paths (names.cpp) --------------------------------------------------------------

std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);
bool IsDir(const std::string& path);
std::string FullPathOf(const std::string& path);
bool Below(const std::string& path, const std::string& folder);
// Renames under the share gate of a regular source file (and of the file it
// replaces, when `replace`): each must be open only by handles that share
// delete access.
bool GuardedRename(const std::string& from, const std::string& to, bool replace);

// ---- attributes (attributes.cpp) ------------------------------------------------------

constexpr std::uint32_t kStoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The stored attribute bits of an open file or a path; 0 when none are stored.
std::uint32_t StoredBitsFd(int fd);
std::uint32_t StoredBitsPath(const std::string& path);
int StoreBitsFd(int fd, std::uint32_t bits);
int StoreBitsPath(const std::string& path, std::uint32_t bits);
// True when the system refuses this process `how` (W_OK, X_OK) on `path`,
// asked with the effective ids (faccessat with AT_EACCESS).
bool SystemRefuses(const std::string& path, int how);
// A regular file that may not be replaced: marked read-only, or one whose
// owner may not write it (mode 0444), as a read-only file is kept on the
// desktop, for root too (File::Open refuses to write such a file alike), or
// one this process may not write (another user's file, a read-only mount).
bool ReadOnlyTarget(const std::string& path, const struct stat& st);
std::uint32_t AttributesOf(const struct stat& st, std::uint32_t bits);
// The extended attribute that keeps the stored bits.
constexpr const char* kAttributesName = "user.orvo.attrib";

// ---- what a file made in another's place keeps (replace.cpp) -------------------------

// Gives `fd` the owner, group and permission bits of `like` (set-group-ID
// and sticky bits included) as far as this process may: root any owner,
// another user only a group of its own; else what a new file of this
// process gets.
void KeepOwnerAndMode(int fd, const struct stat& like);
// Copies the extended attributes of the file at `from` (its POSIX ACL and
// user attributes among them) onto `fd`, as far as the process may set
// them; the layer's stored bits are left to the caller.
void KeepExtendedAttributes(const std::string& from, int fd);

// ---- stamps, dates and flushes (handles.cpp) ----------------------------------------

double DateOf(const struct timespec& ts);
FileStamp StampOf(const struct stat& st);
// fdatasync, unless flushes are off for a fuzzer or benchmark.
int SyncToDisk(int fd);
// fsync of a folder (its entries are its data, and a file system may keep
// them with what fdatasync leaves out), unless flushes are off.
int SyncFolderToDisk(int fd);

// ---- share modes and locks (share_modes.cpp) --------------------------------------------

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
// Held (exclusive) by a writer on its durable replacement's temporary file
// for as long as it may still commit it: a lock a file server passes on,
// so a writer on another host or in another process-number space is seen
// alive where its process number means nothing.
constexpr off_t kWriterAlive = kReserved + 7;

int OfdLock(int fd, short type, off_t start, off_t len, bool wait);
// True when another open file description holds any lock on the range.
bool OthersHold(int fd, off_t start, off_t len);

// Serialises the check-then-take step of share modes: a process-wide mutex
// between threads and an exclusive lock on the gate byte between processes
// (only on descriptors open for writing; a file the system lets us open
// read-only has no such gate).
extern std::mutex gShareMutex;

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
unsigned ShareBytes(unsigned access, unsigned share, off_t accessFrom, off_t refusedFrom);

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

bool ShareConflict(int fd, unsigned access, unsigned share);
void TakeShare(int fd, unsigned access, unsigned share);
// A descriptor of an existing regular file for checking its share state:
// read-write when possible (so the gate can be taken), read-only otherwise.
int OpenForCheck(const std::string& path, bool* writable);
// The part of a caller's lock range that maps onto the file below the
// reserved bytes; ranges wholly above share the last byte before them.
void KernelRange(std::uint64_t offset, std::uint64_t length, off_t* start, off_t* len);

// ---- dead writers' temporary files (dead_writers.cpp) ------------------------------------

// What the durable replacement's temporary files carry between the target's
// name and the writer's process number (".<name>.~<pid>-<n>").
constexpr const char* kTempMark = ".~";

// Deletes the temporary files beside `path` (for its name) whose writers
// died before finishing. Best effort.
void RemoveDeadWritersTemps(const std::string& path);

}  // namespace orvo::files::internal
