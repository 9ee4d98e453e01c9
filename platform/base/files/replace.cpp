// The durable replacement: a temporary file beside the target, flushed,
// renamed over it, and the folder flushed.
#include "platform/base/files/files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/base/files/files_internal.h"
#include "platform/base/text/text.h"

namespace orvo::files {

using namespace internal;

namespace internal {

// The owner and group go first, as giving them clears the set-ID bits; a
// set-ID bit is given back only with the owner or group it belongs to.
void KeepOwnerAndMode(int fd, const struct stat& like) {
    const bool ownerKept = ::fchown(fd, like.st_uid, like.st_gid) == 0;
    const bool groupKept = ownerKept || ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) == 0;
    mode_t mode = like.st_mode & (0777 | S_ISVTX);
    if (ownerKept) mode |= like.st_mode & S_ISUID;
    if (groupKept) mode |= like.st_mode & S_ISGID;
    (void)::fchmod(fd, mode);
}

void KeepExtendedAttributes(const std::string& from, int fd) {
    std::vector<char> names(4096);
    ssize_t n;
    while ((n = ::llistxattr(from.c_str(), names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 2);
    if (n <= 0) return;
    std::vector<char> value(256);
    for (const char* name = names.data(); name < names.data() + n; name += std::strlen(name) + 1) {
        // The layer's own marks are the caller's to give (an open sets them).
        if (std::string_view(name) == kAttributesName) continue;
        ssize_t v;
        while ((v = ::lgetxattr(from.c_str(), name, value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 2);
        if (v >= 0) (void)::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(v), 0);
    }
}

}  // namespace internal

namespace {

// Flushes a descriptor's data to the disk (a folder's with fsync), as the
// Flush fault op counts it.
bool SyncData(int fd, const std::string& path, bool folder = false) {
    if (std::uint32_t e = Tick(fault::Op::Flush, path)) return Fail(e);
    Counted(Call::Flush);
    Note(powercut::Change::Flush, path);
    if ((folder ? SyncFolderToDisk(fd) : SyncToDisk(fd)) != 0 && errno != EINVAL && errno != EROFS)
        return Fail(ErrorFromErrno(errno));
    return true;
}

// Makes a rename in the folder of `path` durable.
bool SyncFolderOf(const std::string& path) {
    const std::string folder = ParentOf(path);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailPath(errno, folder);
    bool ok = SyncData(fd, folder, true);
    ::close(fd);
    return ok;
}

// Flushes a file that was written by name and closed.
bool SyncByName(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return FailPath(errno, path);
    bool synced = SyncData(fd, path);
    ::close(fd);
    return synced;
}

// Takes the liveness lock on a new temporary file (see kWriterAlive)
// through a description of its own (the handle's share locks must go when
// the caller closes file()), kept until the commit or the drop. False
// when the file was swept away (by a writer that judged it dead) or put
// in another's place before it was held.
bool HoldAlive(const File& temp, int* alive) {
    const int fd = ::open(temp.path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat held, made;
    if (fd < 0) return errno != ENOENT;
    if (::fstat(fd, &held) != 0 || ::fstat(temp.fd(), &made) != 0 || held.st_ino != made.st_ino ||
        held.st_dev != made.st_dev) {
        ::close(fd);
        return false;
    }
    // Where the system has no such locks, the process number alone decides.
    if (OfdLock(fd, F_WRLCK, kWriterAlive, 1, false) != 0) {
        ::close(fd);
        return true;
    }
    if (::fstat(fd, &held) == 0 && held.st_nlink == 0) {
        ::close(fd);
        return false;
    }
    *alive = fd;
    return true;
}

void CloseAlive(int* alive) {
    if (*alive >= 0) ::close(*alive);
    *alive = -1;
}

// What an output path is: a file to replace (or make), a stream to write
// as it stands (a pipe, a terminal, /dev/null, /dev/stdout on either),
// or something that is neither (a block device, a socket), refused.
enum class Output { kFile, kStream, kRefused };
Output OutputKind(const std::string& path, LinkRule links) {
    struct stat st;
    const int found = links == LinkRule::kFollowLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (found != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return Output::kFile;
    return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) ? Output::kStream : Output::kRefused;
}

// Makes the temporary file of a fixed name, only ever new: a leftover there
// (a killed writer's, or a link planted by someone else who may write the
// folder) is removed, never opened or followed, and the make tried again.
File MakeNamedTemp(const std::string& path, std::uint32_t attrs) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        File f = File::Open(path, kReadWrite, kShareNone, Disposition::CreateNew, attrs);
        if (f || GetLastError() != kErrorFileExists) return f;
        if (!DeleteFile(path) && !IsNotFound(GetLastError())) return File();
    }
    Fail(kErrorSharingViolation);
    return File();
}

}  // namespace

Replacement::Replacement() = default;

Replacement::~Replacement() {
    if (!live_) return;
    if (stream_) {
        const std::uint32_t kept = tLastError;
        file_ = File();  // what went out cannot be taken back
        tLastError = kept;
        return;
    }
    // Dropped uncommitted: the temporary file goes, and the caller's reason
    // for giving up stays the last error.
    const std::uint32_t kept = tLastError;
    file_ = File();
    ::unlink(temp_.c_str());
    CloseAlive(&alive_);
    tLastError = kept;
}

Replacement::Replacement(Replacement&& o) noexcept
    : file_(std::move(o.file_)),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      live_(std::exchange(o.live_, false)),
      stream_(o.stream_),
      madeNew_(o.madeNew_),
      alive_(std::exchange(o.alive_, -1)) {}

Replacement& Replacement::operator=(Replacement&& o) noexcept {
    if (this != &o) {
        Replacement dropped(std::move(*this));
        file_ = std::move(o.file_);
        target_ = std::move(o.target_);
        temp_ = std::move(o.temp_);
        live_ = std::exchange(o.live_, false);
        stream_ = o.stream_;
        madeNew_ = o.madeNew_;
        alive_ = std::exchange(o.alive_, -1);
    }
    return *this;
}

Replacement Replacement::Begin(const std::string& path, LinkRule links) { return Make(path, links, {}, 0); }

Replacement Replacement::BeginNamed(const std::string& path, const std::string& suffix, LinkRule links) {
    return Make(path, links, suffix, 0);
}

Replacement Replacement::Make(const std::string& path, LinkRule links, const std::string& suffix, std::uint32_t attrs) {
    static std::atomic<unsigned> counter{0};
    Replacement r;
    r.target_ = path;
    switch (OutputKind(path, links)) {
        case Output::kFile: break;
        case Output::kStream:
            r.file_ = File::OpenOutputStream(path);
            if (!r.file_) return Replacement();
            r.stream_ = true;
            r.live_ = true;
            return r;
        case Output::kRefused: Fail(kErrorAccessDenied); return Replacement();
    }
    if (links == LinkRule::kFollowLinks && !FollowLinks(path, &r.target_)) return Replacement();
    struct stat target;
    const bool exists = ::lstat(r.target_.c_str(), &target) == 0;
    const bool replacing = exists && S_ISREG(target.st_mode);
    if ((exists && S_ISDIR(target.st_mode)) || (replacing && ReadOnlyTarget(r.target_, target))) {
        Fail(kErrorAccessDenied);
        return Replacement();
    }
    if (!suffix.empty()) {
        r.temp_ = r.target_ + suffix;
        r.file_ = MakeNamedTemp(r.temp_, attrs);
    } else {
        RemoveDeadWritersTemps(r.target_);
        for (int attempt = 0; attempt < 100 && !r.file_; ++attempt) {
            r.temp_ =
                text::JoinPath(ParentOf(r.target_), "." + NameOf(r.target_) + kTempMark + std::to_string(::getpid()) +
                                                        "-" + std::to_string(counter.fetch_add(1)));
            r.file_ = File::Open(r.temp_, kReadWrite, kShareNone, Disposition::CreateNew, attrs);
            if (r.file_ && !HoldAlive(r.file_, &r.alive_)) {
                r.file_ = File();  // swept away before it was held: made anew
                SetLastError(kErrorFileExists);
            }
            if (!r.file_ && GetLastError() != kErrorFileExists) break;
        }
    }
    if (!r.file_) return Replacement();
    if (replacing) {
        KeepOwnerAndMode(r.file_.fd(), target);
        KeepExtendedAttributes(r.target_, r.file_.fd());
    }
    r.madeNew_ = !exists;
    r.live_ = true;
    return r;
}

bool Replacement::FlushAndClose() {
    if (!live_) return Fail(kErrorInvalidHandle);
    if (stream_) return !file_.valid() || (file_.Flush() && file_.Close());
    if (!file_.valid()) return SyncByName(temp_);
    return file_.Flush() && file_.Close();
}

bool Replacement::Commit(FolderFlush folder) {
    if (!FlushAndClose()) return false;
    if (stream_) {
        live_ = false;
        tLastError = kErrorSuccess;
        return true;
    }
    if (std::uint32_t e = Tick(fault::Op::Rename, target_)) return Fail(e);
    // `target_` ends the chain already: renamed over as it stands.
    if (!GuardedRename(temp_, target_, true)) return false;
    live_ = false;
    CloseAlive(&alive_);
    tLastError = kErrorSuccess;
    if (folder == FolderFlush::kNow) (void)FlushFolder();  // past the point of no return: see above
    return true;
}

bool Replacement::CommitAsNew(const std::string& name) {
    if (stream_) return Fail(kErrorAccessDenied);  // a pipe or a device has no folder to name a file in
    if (!FlushAndClose()) return false;
    const std::string to = text::JoinPath(ParentOf(target_), name);
    if (std::uint32_t e = Tick(fault::Op::Rename, to)) return Fail(e);
    if (!GuardedRename(temp_, to, false)) return false;
    live_ = false;
    CloseAlive(&alive_);
    target_ = to;
    tLastError = kErrorSuccess;
    (void)FlushFolder();
    return true;
}

void Replacement::NewFileLike(const File& source) {
    struct stat st;
    if (!live_ || stream_ || !madeNew_ || !file_.valid() || !source.valid() || ::fstat(source.fd(), &st) != 0) return;
    KeepOwnerAndMode(file_.fd(), st);
    KeepExtendedAttributes(source.path(), file_.fd());
}

bool Replacement::FlushFolder() const { return stream_ || SyncFolderOf(target_); }

bool WriteWholeFile(const std::string& pathIn, std::string_view data, unsigned mode) {
    if (OutputKind(pathIn, LinkRule::kFollowLinks) != Output::kFile) {
        // Written as it stands (or refused) by the replacement.
        Replacement r = Replacement::Make(pathIn, LinkRule::kFollowLinks, {}, 0);
        return r && WriteFully(r.file(), data.data(), data.size()) && r.Commit();
    }
    std::string path;
    if (!FollowLinks(pathIn, &path)) return false;
    struct stat st;
    std::uint32_t keep = kAttrArchive;
    bool made = true;
    if (::lstat(path.c_str(), &st) == 0) {
        keep = StoredBitsPath(path) | kAttrArchive;  // a refused target is refused by the replacement
        made = !S_ISREG(st.st_mode);
    } else if (errno != ENOENT) {
        return FailPath(errno, path);
    }
    // `path` ends the chain already: not followed again.
    Replacement r = Replacement::Make(path, LinkRule::kReplaceLink, {}, keep);
    if (!r) return false;
    // A replaced file has its own bits already.
    return (!made || mode == 0 || SetPermissions(r.file(), mode)) && WriteFully(r.file(), data.data(), data.size()) &&
           r.Commit();
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& data, unsigned mode) {
    return WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode);
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    if (std::uint32_t e = Tick(fault::Op::Rename, to)) return Fail(e);
    std::string target;
    if (!FollowLinks(to, &target)) return false;
    return GuardedRename(from, target, true);
}

}  // namespace orvo::files
