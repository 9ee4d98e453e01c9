// Names and folders: tests of what a name is, links, folders (private
// ones too), delete, move and copy with Windows rules, full paths, dates
// and sizes by name, free space.
#include "platform/base/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files_internal.h"
#include "platform/base/text/text.h"

namespace orvo::files {

using namespace internal;

namespace internal {

// Trailing slashes are dropped first, so "a/b/" gives "a"; a bare name gives ".", and "/x" or "/"
// gives "/".
std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto s = p.rfind('/');
    if (s == std::string::npos) return ".";
    if (s == 0) return "/";
    return p.substr(0, s);
}

// Trailing slashes are dropped before the last component is taken, so "a/b/" gives "b"; a name
// with no slash is returned whole.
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

std::string FullPathOf(const std::string& path) { return FullPath(path); }

// Compares text only, after giving the folder a trailing slash so "/a/bc" is not below "/a/b"; the
// folder counts as below itself, and an empty folder matches nothing.
bool Below(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (path == folder) return true;
    std::string f = folder;
    if (f.back() != '/') f += '/';
    return path.compare(0, f.size(), f) == 0;
}

// Renames with the share rules of an open file: the source and a distinct regular target are
// opened, their gate bytes locked, and the rename refused while another holder denies delete.
// Errors are mapped to the Windows-style codes, and only a completed rename is passed to Note.
bool GuardedRename(const std::string& from, const std::string& to, bool replace) {
    struct stat st;
    // lstat, so a link is renamed itself and not what it points to.
    if (::lstat(from.c_str(), &st) != 0) return FailPath(errno, from);
    if (InjectedCrossDevice(from, to)) return Fail(kErrorNotSameDevice);
    struct stat tst;
    bool targetExists = ::lstat(to.c_str(), &tst) == 0;
    if (targetExists && !replace) {
        // Moving a name onto its own full path without replace succeeds without doing anything.
        if (FullPath(from) == FullPath(to)) return true;
        return Fail(kErrorAlreadyExists);
    }
    if (targetExists && replace) {
        // A folder cannot replace a file or the reverse, and a read-only target is kept.
        if (S_ISDIR(tst.st_mode) != S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
        if (ReadOnlyTarget(to, tst)) return Fail(kErrorAccessDenied);
    }
    int fromFd = -1, toFd = -1;
    bool fromW = false, toW = false;
    if (S_ISREG(st.st_mode)) fromFd = OpenForCheck(from, &fromW);
    // The target is opened only when it is a different regular file; a second hard link to the
    // source's inode is skipped.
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
        // Held from taking the gates until they are released, so the deny-delete check and the
        // rename run with no other holder of this mutex in between.
        std::unique_lock<std::mutex> processWide(gShareMutex);
        // A gate is taken only on a descriptor opened for writing, since a write lock needs one;
        // held records which gates to unlock.
        for (auto& g : gates) g.held = g.writable && OfdLock(g.fd, F_WRLCK, kGate, 1, true) == 0;
        // Either side held by someone else with a deny-delete share refuses the rename as a
        // sharing violation.
        if ((fromFd >= 0 && OthersHold(fromFd, kDenyDelete, 1)) || (toFd >= 0 && OthersHold(toFd, kDenyDelete, 1))) {
            ok = Fail(kErrorSharingViolation);
        } else {
            int r;
            if (replace) {
                r = ::rename(from.c_str(), to.c_str());
            } else {
                // RENAME_NOREPLACE makes the kernel itself refuse an existing target, with no gap
                // between a check and the rename.
                r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
                if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
                    // The file system cannot refuse to replace: check, then rename.
                    r = ::lstat(to.c_str(), &tst) == 0 ? (errno = EEXIST, -1) : ::rename(from.c_str(), to.c_str());
                }
            }
            if (r != 0) {
                int err = errno;
                if (err == EEXIST) {
                    // With replace, EEXIST comes from renaming onto a non-empty folder, so it is
                    // reported as access denied.
                    ok = Fail(replace ? kErrorAccessDenied : kErrorAlreadyExists);
                } else if (err == ENOENT || err == ENOTDIR) {
                    // The source was there: the target's folder is missing.
                    ok = Fail(::lstat(from.c_str(), &st) == 0 ? kErrorPathNotFound : PathError(err, from));
                } else if (err == ENOTEMPTY) {
                    // Linux reports a non-empty target folder as ENOTEMPTY; it is refused as
                    // access denied too.
                    ok = Fail(kErrorAccessDenied);
                } else {
                    ok = Fail(ErrorFromErrno(err));
                }
            }
        }
        // Gates are released in the reverse of the order taken, still under the mutex.
        for (auto it = gates.rbegin(); it != gates.rend(); ++it) {
            if (it->held) OfdLock(it->fd, F_UNLCK, kGate, 1, false);
        }
    }
    if (fromFd >= 0) ::close(fromFd);
    if (toFd >= 0) ::close(toFd);
    if (ok) Note(powercut::Change::Rename, from, 0, nullptr, 0, to);
    return ok;
}

}  // namespace internal

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) { return IsDir(path); }

// Returns the system's message for why path could not be written, or an empty string when nothing
// stops it or no part of the path is found. It walks up from the path to the nearest name that
// exists.
std::string WriteRefusal(const std::string& path) {
    std::string at = path.empty() ? std::string(".") : path;
    struct stat st;
    while (::lstat(at.c_str(), &st) != 0) {
        // ParentOf returns "/" and "." for themselves, so reaching either without finding a name
        // ends the walk instead of looping.
        if (at == "/" || at == ".") return {};
        at = ParentOf(at);
    }
    struct statvfs vfs;
    // A read-only mount refuses writes even where the permission bits allow them, reported with
    // EROFS's text.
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

// Follows symbolic links one at a time and stores in end the first name that is not a link, or
// that lstat cannot reach. Only the last component is resolved at each step.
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
        // After 40 links the next one fails, so a chain that loops ends here.
        if (links == kMaxLinks) return Fail(kErrorCantResolveFilename);
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n < 0) return FailPath(errno, at);
        if (n == 0) return Fail(kErrorFileNotFound);  // no system makes one; nothing to follow
        // A target that fills the whole buffer may have been cut short, so it is refused as too
        // long.
        if (static_cast<std::size_t>(n) == buf.size()) return Fail(kErrorFilenameTooLong);
        const std::string to(buf.data(), static_cast<std::size_t>(n));
        // A relative target resolves against the link's folder: a link "/d/l" to "x" continues at
        // "/d/x".
        at = to[0] == '/' ? to : text::JoinPath(ParentOf(at), to);
    }
    *end = std::move(at);
    return true;
}

bool CreateDirectory(const std::string& path, unsigned mode) {
    // Tick may return an error set for this operation and path; it is reported without touching
    // the disk.
    if (std::uint32_t e = Tick(fault::Op::Create, path)) return Fail(e);
    // Only the permission and special bits reach mkdir, and the process umask still narrows them.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
        if (errno == EEXIST) return Fail(kErrorAlreadyExists);
        return FailPath(errno, path);
    }
    return true;
}

// Missing parents are made first, recursively from the top, with the default mode; only the last
// folder gets mode.
bool CreateDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return Fail(kErrorPathNotFound);
    if (IsDir(path)) return true;
    std::string parent = ParentOf(path);
    if (parent != path && !IsDir(parent) && !CreateDirectories(parent)) return false;
    // If another thread or process makes the folder at the same moment, the call still succeeds
    // once a folder is there.
    if (!CreateDirectory(path, mode)) return GetLastError() == kErrorAlreadyExists && IsDir(path);
    return true;
}

bool IsOwnFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Makes path as a 0700 folder or accepts an existing one. It then checks, through a descriptor
// opened without following links, that the path is a folder owned by this user, and narrows its
// mode to 0700 if it differs.
bool EnsurePrivateFolder(const std::string& path) {
    if (!CreateDirectory(path, 0700) && GetLastError() != kErrorAlreadyExists) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat lst;
        // A link at the path is reported as an invalid name, before any check that reports
        // something in the way as not a folder.
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return Fail(kErrorInvalidName);
        if (err == ENOTDIR || err == ELOOP) return Fail(kErrorDirectory);
        return FailPath(err, path);
    }
    struct stat st;
    std::uint32_t error = kErrorSuccess;
    // The checks and the chmod go through the open descriptor, so they apply to the folder that
    // was opened even if the name changes.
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
    // Cleared because CreateDirectory leaves kErrorAlreadyExists behind when the folder already
    // exists.
    tLastError = kErrorSuccess;
    return true;
}

bool RemoveDirectory(const std::string& path) {
    if (std::uint32_t e = Tick(fault::Op::Delete, path)) return Fail(e);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return FailPath(errno, path);
    if (!S_ISDIR(st.st_mode)) return Fail(kErrorDirectory);
    // A folder whose stored attributes mark it read-only is kept, as on Windows.
    if (StoredBitsPath(path) & kAttrReadOnly) return Fail(kErrorAccessDenied);
    if (::rmdir(path.c_str()) != 0) {
        // POSIX allows either ENOTEMPTY or EEXIST for a folder that is not empty.
        if (errno == ENOTEMPTY || errno == EEXIST) return Fail(kErrorDirNotEmpty);
        return FailPath(errno, path);
    }
    return true;
}

bool DeleteFile(const std::string& path) {
    if (std::uint32_t e = Tick(fault::Op::Delete, path)) return Fail(e);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return FailPath(errno, path);
    // A folder is refused as access denied, not removed.
    if (S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
    // A link or other name that is not a regular file is unlinked with no share check, and a link
    // goes itself, not its target.
    if (!S_ISREG(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return FailPath(errno, path);
        return true;
    }
    if (StoredBitsPath(path) & kAttrReadOnly) return Fail(kErrorAccessDenied);
    bool writable = false;
    // Opened only to check shares; if the open fails, no holder is checked and the name is
    // unlinked directly.
    int fd = OpenForCheck(path, &writable);
    if (fd < 0) {
        if (::unlink(path.c_str()) != 0) return FailPath(errno, path);
        Note(powercut::Change::Delete, path);
        return true;
    }
    bool ok = true;
    {
        Gate gate(fd, writable);
        // A deny-delete share held by another open of the file refuses the delete.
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

bool MoveFile(const std::string& from, const std::string& to) {
    // GuardedRename runs without replace, so an existing target refuses the move.
    if (std::uint32_t e = Tick(fault::Op::Rename, to)) return Fail(e);
    return GuardedRename(from, to, false);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    File src = File::Open(from, kRead, kShareRead, Disposition::OpenExisting);
    if (!src) return false;
    struct stat st;
    if (::fstat(src.fd(), &st) != 0) return Fail(ErrorFromErrno(errno));
    // A copy onto the same file, under any name or through a link, is refused as a sharing
    // violation.
    if (SameFile(from, to)) return Fail(kErrorSharingViolation);
    std::uint32_t srcBits = StoredBitsFd(src.fd());
    // As on Windows, an existing hidden or read-only target is not replaced.
    if (!failIfExists && FileExists(to) && (StoredBitsPath(to) & (kAttrHidden | kAttrReadOnly)))
        return Fail(kErrorAccessDenied);
    // Exists is used, so a folder or any other name at the target also blocks the copy.
    if (failIfExists && Exists(to)) return Fail(kErrorFileExists);
    // Made beside the target and put in its place whole: a copy that fails
    // leaves the old target as it was and no partial one.
    Replacement dst = Replacement::Begin(to);
    if (!dst) return false;
    // The copy runs in 64 KiB blocks until a read returns zero bytes; a short write counts as a
    // write fault.
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
        std::size_t got = 0, put = 0;
        if (!src.Read(buf.data(), buf.size(), &got)) return false;
        if (got == 0) break;
        if (!dst.file().Write(buf.data(), got, &put)) return false;
        if (put != got) return Fail(kErrorWriteFault);
    }
    dst.NewFileLike(src);  // as private as its source
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst.file().fd(), times);
    // The archive bit is always added to the source's stored bits.
    StoreBitsFd(dst.file().fd(), srcBits | kAttrArchive);
    if (failIfExists) {
        if (!dst.CommitAsNew(NameOf(dst.target()))) {
            // A refusal reported as kErrorAlreadyExists becomes kErrorFileExists, the same code
            // the check above gives.
            if (GetLastError() == kErrorAlreadyExists) Fail(kErrorFileExists);
            return false;
        }
    } else if (!dst.Commit()) {
        return false;
    }
    (void)src.Close();  // only read
    // Reset because SameFile fails with a path error when the target does not exist yet.
    tLastError = kErrorSuccess;
    return true;
}

// Returns 0 when stat fails; otherwise DateOf converts the modification time, which the tests show
// follows local time.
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
    // A folder's size is given as 0, and -1 means the stat failed.
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

// The path is worked out from its text alone: links are not resolved and no part need exist. A
// ".." at the root stays at the root, so "/a/../.." gives "/".
std::string FullPath(const std::string& path) {
    std::string p = path;
    if (p.empty() || p[0] != '/') p = text::JoinPath(CurrentDirectory(), p);
    std::vector<std::string> parts;
    std::size_t i = 0;
    // i runs up to the size so that the text after the last slash is taken too; a trailing slash
    // yields an empty part, which is skipped.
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

// getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096; any
// other failure returns ".".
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

// Compares device and inode after following links. A name that cannot be stat'd makes the result
// false and leaves that path's error.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0) return FailPath(errno, a);
    if (::stat(b.c_str(), &sb) != 0) return FailPath(errno, b);
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool GetDiskFreeSpace(const std::string& path, std::uint64_t* freeBytes, std::uint64_t* totalBytes) {
    struct statvfs sv;
    Counted(Call::Stat);
    if (::statvfs(path.c_str(), &sv) != 0) return FailPath(errno, path);
    // f_bavail counts the blocks free to unprivileged users, each f_frsize bytes: 1000 blocks of
    // 4096 give 4096000 bytes.
    std::uint64_t freeB = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
    std::uint64_t total = static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize;
    // A negative value means none is set; otherwise it caps the free figure but not the total.
    if (const std::int64_t left = InjectedDiskLeft(); left >= 0)
        freeB = std::min(freeB, static_cast<std::uint64_t>(left));
    if (freeBytes) *freeBytes = freeB;
    if (totalBytes) *totalBytes = total;
    return true;
}

}  // namespace orvo::files
