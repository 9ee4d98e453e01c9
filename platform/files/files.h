// The suite's one file layer, with Windows semantics on Linux:
//  - handles opened with an access mode (read, write) and a share mode (what
//    other handles may do); a conflicting open fails with error 32 between
//    handles of one process and between processes;
//  - read-only, hidden, system and archive attributes kept in an extended
//    attribute, so they hold for root and survive a restart;
//  - delete, move and rename with Windows rules and error codes;
//  - find-first/next with "*"/"?" patterns (case-insensitive) and attribute
//    masks, and a case-insensitive path lookup;
//  - byte-range locks with Windows meaning: a lock belongs to its handle,
//    two handles conflict even inside one process, a second lock of an
//    overlapping range on the same handle fails, unlocking a range that is
//    not locked fails, closing a handle releases its locks;
//  - the thread's last-error code with a fixed English text per code;
//  - fault injection for tests.
//
// How it is kept: share modes and byte-range locks are open-file-description
// locks (F_OFD_SETLK) on the file itself, so the kernel drops them when the
// last descriptor of a handle goes (also when a process dies). Share state
// sits on a few reserved bytes just below the largest file offset; byte-range
// locks of callers use the offsets below those (a range reaching into them is
// cut short there). Handles are opened read-write underneath whenever the
// system allows, so that exclusive locks work on handles opened for reading;
// the requested access is enforced here. Descriptors are close-on-exec; a
// child made by fork without exec shares its parent's handles and so their
// share modes and locks until it closes them or exits. On a file the system
// lets us open only for reading (another user's file, a read-only mount),
// byte-range locks are shared locks underneath: they still stop writers and
// other handles' exclusive locks, but not each other, and opens of such a
// file are not serialised between processes.
//
// Paths are native (UTF-8) paths; callers holding "\" texts convert them with
// orvo::text::ToNative first. Every function sets the last error on failure
// and returns false / an invalid handle; none throws for a file-system
// failure. A File is owned by one thread at a time; the free functions are
// thread-safe; fault injection is process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvo::files {

// ---- errors ----------------------------------------------------------------
enum : std::uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorNotSameDevice = 17,
    kErrorNoMoreFiles = 18,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorHandleEof = 38,
    kErrorBadNetPath = 53,
    kErrorNetworkBusy = 54,
    kErrorDevNotExist = 55,
    kErrorNetWriteFault = 88,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInvalidName = 123,
    kErrorDirNotEmpty = 145,
    kErrorNotLocked = 158,
    kErrorAlreadyExists = 183,
    kErrorTooManyOpenFiles = 4,
    kErrorGenFailure = 31,
    kErrorNotSupported = 50,
    kErrorNegativeSeek = 131,
    kErrorFilenameTooLong = 206,
    kErrorDirectory = 267,
    kErrorIoDevice = 1117,
    kErrorModNotFound = 126,   // the module loader's
    kErrorProcNotFound = 127,
};

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);
// The fixed English system text of a code, as the system's message table
// words it (for example 5: "Access is denied."). Unknown codes give
// "Unknown error <n>.".
std::string ErrorText(std::uint32_t code);
// The Windows code for an errno value (ENOENT 2, EACCES 5, EXDEV 17, ENOSPC
// 112, EEXIST 183, ENOTEMPTY 145, lost network 55/54/88, ...). Callers that
// know better refine it (3 when a parent folder is missing, 80 for a file
// that exists).
std::uint32_t ErrorFromErrno(int err);

// ---- attributes -----------------------------------------------------------
enum : std::uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kInvalidAttributes = 0xFFFFFFFF,
};

// Attributes of a file or folder; kInvalidAttributes (and error 2 or 3) when
// it does not exist. A file with no stored attribute reports kAttrNormal.
std::uint32_t GetAttributes(const std::string& path);
// Sets read-only, hidden, system and archive (kAttrNormal clears them all).
bool SetAttributes(const std::string& path, std::uint32_t attrs);

// ---- handles ----------------------------------------------------------------
// Change detection at full resolution: two stamps of one path differ when
// the file was replaced, resized or written (as far as the file system's
// time stamps tell). A missing file has size -1 and zeros elsewhere.
struct FileStamp {
    std::int64_t mtimeNs = 0;  // nanoseconds since 1970 (UTC)
    std::int64_t size = -1;
    std::uint64_t inode = 0;
    std::uint64_t dev = 0;
    bool exists() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

enum Access : unsigned { kRead = 1, kWrite = 2, kReadWrite = 3 };
enum Share : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4, kShareAll = 7 };
enum class Disposition { CreateNew, CreateAlways, OpenExisting, OpenAlways, TruncateExisting };
enum class Origin { Begin, Current, End };

class File {
public:
    File();
    ~File();
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens or creates; on failure the result is invalid and the last error
    // says why (2, 3, 5 for a read-only file opened for writing, 32, 80, ...).
    // `attrs` are given to a newly created file (archive is always added).
    // CreateAlways/OpenAlways on an existing file succeed with last error
    // 183 (0 otherwise); CreateAlways refuses (5) a hidden or system file
    // unless `attrs` carries those marks; TruncateExisting needs write access
    // (87). A handle opened with no access takes no part in sharing.
    static File Open(const std::string& path, unsigned access, unsigned share, Disposition disp,
                     std::uint32_t attrs = 0);

    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    const std::string& path() const { return path_; }

    // Reads up to n bytes; `*done` is what was read (0 at end of file).
    bool Read(void* buf, std::size_t n, std::size_t* done);
    // Writes n bytes; `*done` is what was written (less than n only on a
    // failure or an injected short write).
    bool Write(const void* buf, std::size_t n, std::size_t* done);
    // New position, or -1 on failure.
    std::int64_t Seek(std::int64_t offset, Origin origin);
    std::int64_t Tell();
    std::int64_t Size();
    bool SetEndOfFile();  // truncates or extends at the current position
    bool Flush();
    // Exclusive lock of a range (any 64-bit range; may lie past the end).
    // 33 when it overlaps a range locked through this or another handle;
    // 5 on a handle opened with no access. Unlock takes exactly a range
    // locked before through this handle (158 otherwise).
    bool Lock(std::uint64_t offset, std::uint64_t length);
    bool Unlock(std::uint64_t offset, std::uint64_t length);
    // Modification time as a local date value (days since 1899-12-30).
    double ModifiedDate();
    // Full-resolution identity and change stamp (see FileStamp).
    FileStamp Stamp();
    bool Close();

    int fd() const { return fd_; }

private:
    struct State;
    int fd_ = -1;
    std::string path_;
    std::unique_ptr<State> state_;
};

FileStamp GetFileStamp(const std::string& path);

// Sets the permission bits (for example 0660) of the file behind an open
// handle; 6 for an invalid handle, else the system's refusal.
bool SetPermissions(File& file, unsigned mode);

// Free and total bytes of the file system holding `path` (what an unprivileged
// user may still use counts as free). An injected full disk reports what is
// left of it as free.
bool GetDiskFreeSpace(const std::string& path, std::uint64_t* freeBytes, std::uint64_t* totalBytes);

// Process-wide, off by default. When on, Read and Write through a handle fail
// with 33 if the bytes they touch are locked through another handle (of any
// process), as on a system whose locks are mandatory. A read checks the bytes
// it would actually return (so locks past the end of the file, often used as
// semaphores, do not block reading the data before them); a write checks the
// whole range it writes.
void SetMandatoryLockEmulation(bool on);
bool MandatoryLockEmulation();

// Whole-file helpers (share read, fail when missing). Data in, data out.
// WriteWholeFile writes a temporary file in the same folder and renames it
// over the target (keeping its attributes); it fails with 5 on a read-only
// target and with 32 while the target is open without delete sharing.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out);
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& data);

// Reads exactly n bytes, looping over short reads; meeting the end of the
// file first fails with the last error 38.
bool ReadFully(File& f, void* buf, std::size_t n);
// Writes exactly n bytes, looping over short writes; a write that moves
// nothing fails with the last error 29.
bool WriteFully(File& f, const void* buf, std::size_t n);

// Creates a new, uniquely named file in the folder of `path` (a hidden
// ".<name>.~<pid>-<n>" beside it), for a write that is renamed over `path`
// when complete. The created file's name goes to `*tmpPath`; the handle is
// invalid (with the last error) when no file could be made.
File CreateTempBeside(const std::string& path, std::string* tmpPath, unsigned access = kReadWrite,
                      std::uint32_t attrs = 0);

// ---- names and folders ----------------------------------------------------
bool Exists(const std::string& path);      // file or folder
bool FileExists(const std::string& path);  // not a folder
bool DirectoryExists(const std::string& path);
// Why a file or folder cannot be made or changed at `path`, in the
// system's own words ("Read-only file system", "Permission denied"), found
// at `path` or the nearest folder above it that exists; empty when nothing
// there refuses a write. For messages after a failure the Windows code
// alone would blur (both are "Access is denied.").
std::string WriteRefusal(const std::string& path);
// `mode`: the new folder's permission bits (less the umask).
bool CreateDirectory(const std::string& path, unsigned mode = 0777);  // 183 when it exists
bool CreateDirectories(const std::string& path);    // all missing parents
// 145 when not empty, 5 when read-only, 267 when not a folder.
bool RemoveDirectory(const std::string& path);
// Fails with 5 on a read-only file and 32 while a handle without delete
// sharing has it open.
bool DeleteFile(const std::string& path);
// Fails with 183 when the target exists and 17 across file systems (files
// are not copied across: callers that want that copy themselves); moves
// folders too. Like a delete, moving a file needs every handle open on it
// to share delete access (32 otherwise); read-only files may be moved.
bool MoveFile(const std::string& from, const std::string& to);
// Atomically puts `from` in place of `to` (which may exist); same folder or
// file system only (17 otherwise). 5 when `to` is read-only, 32 while either
// is open without delete sharing.
bool ReplaceFile(const std::string& from, const std::string& to);
// Copies content, attributes (plus archive) and modification time; 80 when
// `failIfExists` and the target exists, 5 when an existing target is hidden
// or read-only, 32 for a copy onto itself. A failed copy leaves no target.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// Local modification date value, 0 when missing.
double GetModifiedDate(const std::string& path);
// Size in bytes, -1 when missing.
std::int64_t GetFileSize(const std::string& path);
// Resolves each part of a path case-insensitively against what exists
// (exact matches first; among several case variants the first in byte
// order). The parts after the first one that matches nothing stay as given,
// so a new file's name resolves its folders; the path itself when nothing
// matches.
std::string ResolveCase(const std::string& path);
std::string FullPath(const std::string& path);  // absolute, "." and ".." folded
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);
// Identity of an existing file (device and inode), to tell two names of one
// file apart from two files.
bool SameFile(const std::string& a, const std::string& b);

// ---- finding ------------------------------------------------------------------
struct FindData {
    std::string name;  // name only
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    double modified = 0;
};

// find-first/next: `pattern` is a folder and a name pattern ("dir/*.jpg");
// "." and ".." are listed first, as Windows does. Entries with hidden,
// system or directory attributes are listed only when `mask` includes them
// (kAttrNormal-only files always are); 0xFF lists everything.
class Finder {
public:
    Finder() = default;
    bool First(const std::string& pattern, std::uint32_t mask, FindData* out);  // 2/3/18 on none
    bool Next(FindData* out);  // false with 18 at the end
private:
    std::vector<FindData> entries_;
    std::size_t pos_ = 0;
};
// Every match at once.
std::vector<FindData> FindAll(const std::string& pattern, std::uint32_t mask);
bool MatchPattern(const std::string& pattern, const std::string& name);  // "*", "?", no case

// ---- fault injection (tests) -------------------------------------------------
namespace fault {
// Open: File::Open; Create: a folder created, or a file created by Open
// (counted besides Open); Rename: MoveFile/ReplaceFile; Delete: DeleteFile
// and RemoveDirectory; SetAttributes: the free function of that name; the
// others are the File methods of the same name (Write also counts
// SetEndOfFile). A failing Close still releases the handle.
enum class Op { Open, Read, Write, Seek, Rename, Lock, Unlock, Delete, Flush, Close, Create, SetAttributes };
// The n-th call (1 = the next one) of `op` from now fails with `error`.
void FailNth(Op op, int n, std::uint32_t error);
// The n-th call of `op` from now ends the process with SIGKILL before it
// acts, as a crash there would (for tests run in a child process).
void KillNth(Op op, int n);
// Every call of `op` from the n-th on fails with `error` until Reset.
void FailFrom(Op op, int n, std::uint32_t error);
// Reads or writes move at most `maxBytes` per call.
void ShortIo(Op op, std::size_t maxBytes);
// Files may grow by `bytesLeft` more bytes in total (over every handle);
// a write that would grow past that writes what fits and fails with 112.
// A negative value lifts the limit.
void DiskFull(std::int64_t bytesLeft);
// Moves and replaces between these two folders (or anything below them)
// act as if they were on two file systems (error 17).
void CrossDevice(const std::string& folderA, const std::string& folderB);
// Calls of `op` so far (counted also when no fault is set).
int Count(Op op);
void Reset();

class Scope {  // resets on entry and exit
public:
    Scope() { Reset(); }
    ~Scope() { Reset(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
}  // namespace fault

}  // namespace orvo::files
