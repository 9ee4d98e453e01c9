// The durable replacement: a temporary file beside the target, flushed,
// renamed over it, and the folder flushed.
#include "platform/base/files/files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files_internal.h"
#include "platform/base/text/text.h"

namespace orvo::files {

using namespace internal;

namespace {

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

bool ReplaceAt(const std::string& from, const std::string& to, LinkRule links) {
    if (std::uint32_t e = Tick(fault::Op::Rename, to)) return Fail(e);
    std::string target = to;
    if (links == LinkRule::kFollowLinks && !FollowLinks(to, &target)) return false;
    return GuardedRename(from, target, true);
}

// The rename and the folder flush of a replacement whose temporary file is
// on the disk already; through a link, the folder of the file at its end.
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

bool CommitReplacement(const std::string& tmp, const std::string& path, LinkRule links) {
    int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return FailPath(errno, tmp);
    bool synced = SyncData(fd, tmp);
    ::close(fd);
    return synced && RenameAndSyncFolder(tmp, path, links);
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

bool ReplaceFile(const std::string& from, const std::string& to) { return ReplaceAt(from, to, LinkRule::kFollowLinks); }

}  // namespace orvo::files
