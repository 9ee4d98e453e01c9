// The suite's one file layer, with Windows semantics on Linux. Callers
// include this header (and power_cut.h to record for power-cut tests); each
// job of the layer lives in a file of its own beside it:
//  - errors.cpp: the thread's last-error code with a fixed English text per
//    code, and the code for an errno value;
//  - handles.cpp: handles (File) opened with an access mode (read, write)
//    and a share mode (what other handles may do), reading, writing,
//    flushing and stamps; byte-range locks with Windows meaning: a lock
//    belongs to its handle, two handles conflict even inside one process, a
//    second lock of an overlapping range on the same handle fails, unlocking
//    a range that is not locked fails, closing a handle releases its locks;
//    the mandatory-lock emulation; whole-file reads;
//  - share_modes.cpp: the share modes and locks underneath (see below): a
//    conflicting open fails with kErrorSharingViolation between handles of
//    one process and between processes, and so do a delete and a move of a
//    file open without delete sharing;
//  - attributes.cpp: read-only, hidden, system and archive attributes kept
//    in an extended attribute, so they hold for root and survive a restart;
//  - names.cpp: delete, move, copy and rename with Windows rules and error
//    codes, folders (private ones too), links, full paths, free space;
//  - finding.cpp: find-first/next with "*"/"?" patterns (case-insensitive)
//    and attribute masks, and a case-insensitive path lookup;
//  - replace.cpp: the durable replacement, the one way a file is replaced;
//  - dead_writers.cpp: removal of the temporary files of writers that died,
//    found by reading /proc;
//  - lock_files.cpp: whole-file locks on lock files, and StateLock;
//  - permissions.cpp and mount_point.cpp: the permission bits of an open
//    file, and the mount point of a path;
//  - file_system_kind.cpp: the kind of file system an open file lies on (a
//    disk, memory alone, or another), which decides what a handle's reads
//    and flushes reach (File::ServedFromPageCache, File::KeptInMemory);
//  - system_calls.h: counters of what the layer asked of the system, for
//    tests and benchmarks;
//  - fault_injection.h: the fault table for tests;
//  - power_cut.h: power-cut recording for tests.
// (The last two belong to the family of fault hooks that
// platform/base/faults/faults.h describes.)
// files_internal.h holds what these files share among themselves; it is not
// for callers.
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
#include <string_view>
#include <vector>

#include "platform/base/files/fault_injection.h"
#include "platform/base/files/system_calls.h"

namespace orvo::files {

// ---- errors (errors.cpp) --------------------------------------------------------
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
    kErrorFileCorrupt = 1392,          // a stored file read whole but found damaged (no errno has it)
    kErrorCantResolveFilename = 1921,  // a chain of symbolic links that loops or is too long
    kErrorModNotFound = 126,           // the module loader's
    kErrorProcNotFound = 127,
};

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);
// The fixed English system text of a code, as the system's message table
// words it (for example kErrorAccessDenied: "Access is denied."). Unknown
// codes give "Unknown error <n>.".
std::string ErrorText(std::uint32_t code);
// The Windows code for an errno value (ENOENT kErrorFileNotFound, EACCES
// kErrorAccessDenied, EXDEV kErrorNotSameDevice, ENOSPC kErrorDiskFull,
// EEXIST kErrorAlreadyExists, ENOTEMPTY kErrorDirNotEmpty, a lost network
// kErrorDevNotExist, kErrorNetworkBusy or kErrorNetWriteFault, ...).
// Callers that know better refine it (kErrorPathNotFound when a parent
// folder is missing, kErrorFileExists for a file that exists).
std::uint32_t ErrorFromErrno(int err);
// True for the codes of a path where no file is (kErrorFileNotFound,
// kErrorPathNotFound).
bool IsNotFound(std::uint32_t code);

// ---- attributes (attributes.cpp) ------------------------------------------------
enum : std::uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kInvalidAttributes = 0xFFFFFFFF,
};

// Attributes of a file or folder; kInvalidAttributes (and kErrorFileNotFound or
// kErrorPathNotFound) when it does not exist. A file with no stored attribute
// reports kAttrNormal.
std::uint32_t GetAttributes(const std::string& path);
// Sets read-only, hidden, system and archive (kAttrNormal clears them all).
[[nodiscard]] bool SetAttributes(const std::string& path, std::uint32_t attrs);
// True when the file at `path` (through links) may not be written or
// replaced: marked read-only, its owner may not write it (mode 0444), or
// this process may not write it or make a file beside it (the system's
// answer: another user's file, a folder it may not write in). False for a
// missing file and for a folder. What a writer asks at open, to open such a
// file read-only rather than take edits no save could keep.
bool IsReadOnlyFile(const std::string& path);

// ---- handles (handles.cpp; share modes: share_modes.cpp) ------------------------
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
    // says why (kErrorFileNotFound, kErrorPathNotFound, kErrorAccessDenied
    // for a read-only file opened for writing, kErrorSharingViolation,
    // kErrorFileExists, ...).
    // A file its owner may not write (mode 0444) is read-only here too, for
    // root as well.
    // `attrs` are given to a newly created file (archive is always added).
    // CreateAlways/OpenAlways on an existing file succeed with last error
    // kErrorAlreadyExists (kErrorSuccess otherwise); CreateAlways refuses
    // (kErrorAccessDenied) a hidden or system file unless `attrs` carries
    // those marks; TruncateExisting needs write access
    // (kErrorInvalidParameter). A handle opened with no access takes no part
    // in sharing. `newMode`, when not 0, gives a file this open makes
    // exactly these permission bits, whatever the umask: asked for in the
    // open itself, and set again only where the umask or the folder took
    // some away; a new file that cannot be given them is deleted and the
    // open fails (kErrorAccessDenied).
    [[nodiscard]] static File Open(const std::string& path, unsigned access, unsigned share, Disposition disp,
                                   std::uint32_t attrs = 0, unsigned newMode = 0);

    // Gives the handle another access (kRead, kWrite or kReadWrite) in
    // place, as closing it and opening it again with its sharing would, but
    // with no moment in between where the file is not open and nothing of
    // the handle (its locks, its position) lost: a handle of another
    // description whose sharing refuses the new access fails it with
    // kErrorSharingViolation, a file marked read-only (or whose owner may not
    // write it) or one the system lets us open only for reading refuses
    // write access with kErrorAccessDenied;
    // the handle then keeps the access it had. Fault injection counts it
    // as an Open of the file.
    [[nodiscard]] bool ChangeAccess(unsigned access);

    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    const std::string& path() const { return path_; }

    // Reads up to n bytes; `*done` is what was read (0 at end of file).
    [[nodiscard]] bool Read(void* buf, std::size_t n, std::size_t* done);
    // Writes n bytes; `*done` is what was written (less than n only on a
    // failure or an injected short write).
    [[nodiscard]] bool Write(const void* buf, std::size_t n, std::size_t* done);
    // New position, or -1 on failure.
    std::int64_t Seek(std::int64_t offset, Origin origin);
    std::int64_t Tell();
    std::int64_t Size();
    [[nodiscard]] bool SetEndOfFile();  // truncates or extends at the current position
    // Puts what was written through this handle on the disk (fdatasync).
    // Makes no call when nothing was written or resized through it since
    // its last flush, nor where KeptInMemory: nothing would become durable.
    [[nodiscard]] bool Flush();
    // Exclusive lock of a range (any 64-bit range; may lie past the end).
    // kErrorLockViolation when it overlaps a range locked through this or
    // another handle; kErrorAccessDenied on a handle opened with no access.
    // Unlock takes exactly a range locked before through this handle
    // (kErrorNotLocked otherwise).
    [[nodiscard]] bool Lock(std::uint64_t offset, std::uint64_t length);
    [[nodiscard]] bool Unlock(std::uint64_t offset, std::uint64_t length);
    // For a caller whose protocol keeps other handles from locking a range
    // while this handle holds a lock of its own (a writer's lock that every
    // other writer waits for): asks once whether another handle holds a
    // lock over any of the range now. When none does, reads and writes
    // wholly inside it make no probe of the mandatory-lock emulation until
    // this handle's next Lock or Unlock, so a lock taken there meanwhile
    // outside that protocol is not seen. kErrorLockViolation when another
    // handle's lock is there (reads and writes then probe as before),
    // kErrorInvalidParameter on a handle that holds no lock or for an empty
    // range.
    [[nodiscard]] bool ExpectNoOtherLocks(std::uint64_t offset, std::uint64_t length);
    // Modification time as a local date value (days since 1899-12-30).
    double ModifiedDate();
    // Full-resolution identity and change stamp (see FileStamp).
    FileStamp Stamp();
    // The stamp the open found before it changed anything (no system call
    // of its own); empty for an invalid handle.
    FileStamp OpenedStamp() const;
    // True when the file lies on a local disk or memory file system, whose
    // reads are served from the system's page cache that writes fill: bytes
    // read back right after a complete write are the bytes written, so such
    // a read tells nothing the write did not. False on network and
    // user-space file systems, where a read may reach the server, and below
    // a folder named by fault::UncachedReads.
    bool ServedFromPageCache() const;
    // True when the file lies on a file system kept in memory alone (tmpfs,
    // ramfs), and below a folder named by fault::MemoryOnly: there is no
    // disk behind it, so Flush has nothing to make durable there and makes
    // no call (a power cut loses such a file whole either way). Asked of the
    // system on first use, with ServedFromPageCache's question: once per
    // process for a file system on a block device, and by each handle
    // elsewhere (a memory, network or overlay mount's device number goes to
    // the next such mount once it is unmounted).
    bool KeptInMemory() const;
    [[nodiscard]] bool Close();
    // Deletes the file this handle has open by the name it was opened with,
    // under DeleteFile's rules (kErrorAccessDenied when marked read-only,
    // kErrorSharingViolation while another handle without delete sharing
    // has it open; this handle's own sharing does not count), and closes the
    // handle either way: a delete by name would open the file once more to
    // see who shares it. kErrorFileNotFound when the name no longer names
    // this file (moved away or replaced), which then stays.
    [[nodiscard]] bool CloseAndDelete();

    int fd() const { return fd_; }

private:
    friend class Replacement;
    // A pipe or a character device (a terminal, /dev/null) opened for
    // writing as a stream, as it stands: no sharing, no stored attributes.
    // kErrorAccessDenied for anything else.
    static File OpenOutputStream(const std::string& path);

    struct State;
    int fd_ = -1;
    std::string path_;
    std::unique_ptr<State> state_;
};

FileStamp GetFileStamp(const std::string& path);

// Process-wide, off by default. When on, Read and Write through a handle fail
// with kErrorLockViolation if the bytes they touch are locked through another
// handle (of any process), as on a system whose locks are mandatory. A read
// checks the bytes it would actually return (so locks past the end of the file,
// often used as semaphores, do not block reading the data before them); a write
// checks the whole range it writes. Inside a range the handle claimed with
// File::ExpectNoOtherLocks the question is asked once, at the claim.
void SetMandatoryLockEmulation(bool on);
bool MandatoryLockEmulation();

// Process-wide, off by default: when set, flushes to the disk (File::Flush,
// the flushes of a durable replacement) succeed without reaching the disk.
// Only for fuzz targets and benchmarks that flush thousands of times in
// scratch folders no crash needs to find whole, and that say so in their
// name or output; tests and programs never set it. Injected Flush faults
// still fail as before.
void SetFlushesOffForFuzzingAndBenchmarks(bool off);

// ---- whole files (handles.cpp) --------------------------------------------------
// Reads the whole file (share read). False with the last error; IsNotFound
// tells a missing file from one that cannot be read. A file that gives
// fewer bytes than its size at the open fails with kErrorHandleEof.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out);
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string* out);
// Reads exactly n bytes, looping over short reads; meeting the end of the
// file first fails with the last error kErrorHandleEof.
[[nodiscard]] bool ReadFully(File& f, void* buf, std::size_t n);
// Writes exactly n bytes, looping over short writes; a write that moves
// nothing fails with the last error kErrorWriteFault.
[[nodiscard]] bool WriteFully(File& f, const void* buf, std::size_t n);

// ---- permissions (permissions.cpp) ----------------------------------------------
// Sets the permission bits (for example 0660) of the file behind an open
// handle; kErrorInvalidHandle for an invalid handle, else the system's
// refusal.
[[nodiscard]] bool SetPermissions(File& file, unsigned mode);
// Gives the file behind an open handle the permission bits of the file at
// `model` (through links) with `add` set too, and its group where this
// user may give it; kErrorInvalidHandle for an invalid handle,
// kErrorFileNotFound or kErrorPathNotFound when `model` is missing, else the
// system's refusal.
[[nodiscard]] bool CopyPermissions(File& file, const std::string& model, unsigned add = 0);

// ---- durable replacement (replace.cpp) ------------------------------------------
// The one way a file is replaced: a Replacement makes a temporary file in the
// target's folder, the caller writes it through file(), and Commit flushes it
// to the disk (fdatasync), renames it over the target and flushes the folder
// (fsync), so that after a crash the target is either the old file or the
// new one, whole. Until the rename the old file is untouched; a Replacement
// dropped uncommitted deletes its temporary file.
//
// The target is found once, when the replacement begins, and kept: a target
// reached through a symbolic link is the file at the end of the link's chain
// (each relative link read from its own folder), as an editor that saves
// safely treats it. The temporary file is made beside that file and renamed
// over it, the links stay as they are (a link re-pointed meanwhile changes
// nothing of where the commit goes), and that file's mode and
// read-only state decide. A link whose end does not exist makes the file
// there when its folder exists (kErrorPathNotFound otherwise), so the link
// then names it. A chain that loops or passes 40 links is refused with
// kErrorCantResolveFilename before anything is made. A writer that must never
// write through a link it did not make (an archive unpacked into a folder)
// passes LinkRule::kReplaceLink: the temporary file is made beside the name
// and renamed over it, so a link in the file's place is replaced and the file
// it named is kept.
//
// A target that is marked read-only, that its owner may not write (mode
// 0444, as a read-only file on the desktop, for root too) or that this
// process may not write (another user's file: the system's answer, not the
// mode bits) is refused with kErrorAccessDenied before anything is made, and
// so is a folder; Commit refuses it the same way should it become so
// meanwhile. The temporary file of an existing target gets its permission
// bits, and its owner and group where this process may give them (root any;
// another user a group of its own), else those a new file of this process
// gets.
//
// A target that is no regular file is never replaced: a pipe or a
// character device (a terminal, /dev/null, /dev/stdout on a pipe) is opened
// for writing as it stands (a pipe waits for its reader, as a shell's
// redirection does) and file() writes to it; Commit flushes and closes it,
// and a drop closes it (what was written has gone). A block device or a
// socket is refused with kErrorAccessDenied: a disk's bytes are no output
// of a save, and a socket cannot be opened by name.
//
// Begin names the temporary file ".<name>.~<pid>-<n>" (hidden, beside the
// target) and holds a lock on it while it may still commit it; before making
// one it deletes the leftovers of that pattern for the same target that are
// provably dead: no writer holds their lock (a lock crosses hosts where the
// process number does not) and no process of their number runs here (a
// writer killed mid-way).
//
// A Replacement is owned by one thread at a time; move-only, like File.
enum class LinkRule { kFollowLinks, kReplaceLink };
class Replacement {
public:
    Replacement();
    // Deletes the temporary file unless it was committed; the last error is
    // kept as it was.
    ~Replacement();
    Replacement(Replacement&& o) noexcept;
    Replacement& operator=(Replacement&& o) noexcept;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Begins replacing `path`; invalid (with the last error) when the target
    // is refused or no temporary file could be made.
    [[nodiscard]] static Replacement Begin(const std::string& path, LinkRule links = LinkRule::kFollowLinks);
    // As Begin, for a store whose own checker knows its temporary file by
    // name: the temporary file is the target's name with `suffix` added,
    // always made new; whatever was left there before (a file, a link) is
    // removed, never followed, and no other leftovers are looked for.
    [[nodiscard]] static Replacement BeginNamed(const std::string& path, const std::string& suffix,
                                                LinkRule links = LinkRule::kFollowLinks);

    // True from a successful Begin until the commit or the drop.
    bool valid() const { return live_; }
    explicit operator bool() const { return valid(); }
    // The temporary file, open for reading and writing, shared with no
    // other handle.
    File& file() { return file_; }
    // The file the commit replaces: the end of the links, found at Begin.
    const std::string& target() const { return target_; }
    // The temporary file's name, only for a writer that must hand the file
    // by name to code that opens it itself (an engine's own file class, an
    // attachment): it closes file() first, and never renames or deletes the
    // file, which the commit or the drop does.
    const std::string& temporaryPath() const { return temp_; }

    enum class FolderFlush { kNow, kByCaller };
    // Flushes the temporary file (through file(): a flush the caller made
    // already is not made again; when the caller closed file(), by name),
    // closes it, renames it over the target (ReplaceFile's rules and errors)
    // and flushes the folder. The rename is the point of no return: a folder
    // flush that fails after it still gives true (the new file is in place
    // and the caller's next steps rely on it), with that failure's code left
    // as the last error; on success the last error is 0 otherwise. With
    // kByCaller the folder is left for FlushFolder, so that a caller that
    // commits several files into one folder flushes it once.
    [[nodiscard]] bool Commit(FolderFlush folder = FolderFlush::kNow);
    // As Commit, under a name chosen only now, beside the target, where no
    // file may be yet (kErrorAlreadyExists): for a writer that numbers its
    // files once they are whole (the printer's jobs).
    [[nodiscard]] bool CommitAsNew(const std::string& name);
    // Flushes the folder of the target (after Commit with kByCaller).
    [[nodiscard]] bool FlushFolder() const;
    // For a writer whose file is a copy or backup of `source`: when the
    // target is made new (no file was there), it takes the source's
    // permission bits, owner, group and extended attributes, as far as this
    // process may give them, rather than those of a new file, so a copy of
    // a private file stays private. A replaced target keeps its own.
    void NewFileLike(const File& source);

private:
    static Replacement Make(const std::string& path, LinkRule links, const std::string& suffix, std::uint32_t attrs);
    bool FlushAndClose();
    friend bool WriteWholeFile(const std::string&, std::string_view, unsigned);

    File file_;
    std::string target_;
    std::string temp_;
    bool live_ = false;
    bool stream_ = false;   // a pipe or a character device, written as it stands
    bool madeNew_ = false;  // no file was at the target
    int alive_ = -1;        // holds the writer's liveness lock on the temporary file
};

// Puts `data` in the place of `path` through a Replacement (the target's
// stored attributes kept; through a symbolic link, the file at its end).
// Fails with kErrorAccessDenied on a target the Replacement refuses and with
// kErrorSharingViolation while the target is open without delete sharing;
// the old file is then as it was. A replaced file keeps its permission bits,
// owner and group, whatever the caller asks: who may read a file is its
// owner's choice. `mode` gives the bits of a file made new (0: the default
// for new files, 0666 less the umask; 0600 where the file holds private
// data).
[[nodiscard]] bool WriteWholeFile(const std::string& path, std::string_view data, unsigned mode = 0);
[[nodiscard]] bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& data, unsigned mode = 0);
// Atomically puts `from` in place of `to` (which may exist; through a
// symbolic link, of the file at its end, as for the durable replacement);
// same folder or file system only (kErrorNotSameDevice otherwise).
// kErrorAccessDenied when `to` is read-only (marked so, its owner may not
// write it, or this process may not), kErrorSharingViolation while either is
// open without delete sharing, kErrorCantResolveFilename for a chain of links
// that loops.
[[nodiscard]] bool ReplaceFile(const std::string& from, const std::string& to);

// ---- dead writers' temporary files (dead_writers.cpp) ---------------------------
// Deletes the leftovers of that pattern in `folder`, for every target, whose
// writer process no longer exists: what a program calls at its start for the
// folders it writes, so a save killed there leaves nothing for good. Best
// effort; the number deleted.
int RemoveDeadWritersTempsIn(const std::string& folder);
// True when no process of that number runs any more (its leftovers are
// nobody's): none is there, or one that has ended and waits to be collected.
bool ProcessEnded(long pid);

// ---- names and folders (names.cpp; MountPointOf: mount_point.cpp) ---------------
bool Exists(const std::string& path);      // file or folder
bool FileExists(const std::string& path);  // not a folder
bool DirectoryExists(const std::string& path);
// Why a file or folder cannot be made or changed at `path`, in the
// system's own words ("Read-only file system", "Permission denied"), found
// at `path` or the nearest folder above it that exists; empty when nothing
// there refuses a write. For messages after a failure the Windows code
// alone would blur (both are "Access is denied.").
std::string WriteRefusal(const std::string& path);
bool IsRegularFile(const std::string& path);   // following links; no device, pipe or socket
bool IsSymbolicLink(const std::string& path);  // the name itself, whatever it points to
// The name at the end of the chain of symbolic links `path` starts (each
// relative link read from its own folder); `path` itself when it is no
// link. The end may not exist. False with kErrorCantResolveFilename for a
// chain that loops or passes 40 links.
[[nodiscard]] bool FollowLinks(const std::string& path, std::string* end);
// `mode`: the new folder's permission bits (less the umask); with
// CreateDirectories, of the last level (the missing parents get 0777).
// CreateDirectory fails with kErrorAlreadyExists when the folder exists.
[[nodiscard]] bool CreateDirectory(const std::string& path, unsigned mode = 0777);
[[nodiscard]] bool CreateDirectories(const std::string& path, unsigned mode = 0777);
// True for a real folder (not a symbolic link) that belongs to this user.
bool IsOwnFolder(const std::string& path);
// Makes `path` a private folder (mode 0700) or checks that it is one: a folder
// of this user is narrowed to 0700 when wider; refused with kErrorInvalidName
// when it is a symbolic link, kErrorDirectory when it is no folder and
// kErrorAccessDenied when it belongs to another user. Checked through a
// descriptor opened without following links, so the folder cannot be swapped
// between the check and the change.
[[nodiscard]] bool EnsurePrivateFolder(const std::string& path);
// kErrorDirNotEmpty when not empty, kErrorAccessDenied when read-only,
// kErrorDirectory when not a folder.
[[nodiscard]] bool RemoveDirectory(const std::string& path);
// Fails with kErrorAccessDenied on a read-only file and kErrorSharingViolation
// while a handle without delete sharing has it open.
[[nodiscard]] bool DeleteFile(const std::string& path);
// Fails with kErrorAlreadyExists when the target exists and kErrorNotSameDevice
// across file systems (files are not copied across: callers that want that copy
// themselves); moves folders too. Like a delete, moving a file needs every
// handle open on it to share delete access (kErrorSharingViolation otherwise);
// read-only files may be moved.
[[nodiscard]] bool MoveFile(const std::string& from, const std::string& to);
// Copies content, attributes (plus archive) and modification time;
// kErrorFileExists when `failIfExists` and the target exists,
// kErrorAccessDenied when an existing target is hidden or read-only,
// kErrorSharingViolation for a copy onto itself. The copy is made beside
// the target and put in its place whole (a durable replacement): a failed
// copy leaves the old target as it was, or none. A target made new takes
// the source's permission bits, owner, group and extended attributes as far
// as this process may give them; a replaced one keeps its own.
[[nodiscard]] bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// Local modification date value, 0 when missing.
double GetModifiedDate(const std::string& path);
// Size in bytes, -1 when missing.
std::int64_t GetFileSize(const std::string& path);
std::string FullPath(const std::string& path);  // absolute, "." and ".." folded
// The mount point of the file system holding `path` (its "drive root"); ""
// with the last error set when the path cannot be reached.
std::string MountPointOf(const std::string& path);
std::string CurrentDirectory();
[[nodiscard]] bool SetCurrentDirectory(const std::string& path);
// Identity of an existing file (device and inode), to tell two names of one
// file apart from two files.
bool SameFile(const std::string& a, const std::string& b);
// Free and total bytes of the file system holding `path` (what an unprivileged
// user may still use counts as free). An injected full disk reports what is
// left of it as free.
[[nodiscard]] bool GetDiskFreeSpace(const std::string& path, std::uint64_t* freeBytes, std::uint64_t* totalBytes);

// ---- descriptors and state locks (lock_files.cpp) -------------------------------
// A move-only owner of one descriptor (a lock file, a socket, a pipe end),
// closed when the owner goes.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& o) noexcept : fd_(o.release()) {}
    OwnedFd& operator=(OwnedFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens a lock file for whole-file locks (created mode 0600 when missing;
// never through a symbolic link). Invalid with the last error on failure.
[[nodiscard]] OwnedFd OpenLockFile(const std::string& path);
// A whole-file flock on a lock file's descriptor: it holds between threads
// and processes alike (each open description is its own holder) and goes
// with the descriptor. Without `wait`, a lock held elsewhere fails with
// kErrorLockViolation.
[[nodiscard]] bool LockWholeFile(const OwnedFd& fd, bool exclusive, bool wait);

// Holds a shared or exclusive lock on the lock file `lockPath` for the
// object's lifetime (waiting for it). ok() is false when the lock could not
// be taken.
class StateLock {
public:
    StateLock(const std::string& lockPath, bool exclusive);
    bool ok() const { return fd_.valid(); }

private:
    OwnedFd fd_;
};

// ---- finding (finding.cpp) ------------------------------------------------------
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
    // kErrorFileNotFound, kErrorPathNotFound or kErrorNoMoreFiles on none.
    [[nodiscard]] bool First(const std::string& pattern, std::uint32_t mask, FindData* out);
    [[nodiscard]] bool Next(FindData* out);  // false with kErrorNoMoreFiles at the end
private:
    std::vector<FindData> entries_;
    std::size_t pos_ = 0;
};
// Every match at once.
std::vector<FindData> FindAll(const std::string& pattern, std::uint32_t mask);
bool MatchPattern(const std::string& pattern, const std::string& name);  // "*", "?", no case
// Resolves each part of a path case-insensitively against what exists
// (exact matches first; among several case variants the first in byte
// order). The parts after the first one that matches nothing stay as given,
// so a new file's name resolves its folders; the path itself when nothing
// matches.
std::string ResolveCase(const std::string& path);

}  // namespace orvo::files
