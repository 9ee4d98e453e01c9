// Read-only, hidden, system and archive attributes, kept in an extended
// attribute of the file itself.
#include "platform/base/files/files.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/files/files_internal.h"

namespace orvo::files {

using namespace internal;

namespace {

// The extended attribute that holds the stored bits of a file.
constexpr const char* kAttrName = kAttributesName;

}  // namespace

namespace internal {

// Any read that does not return exactly one byte (no attribute, no support, a longer value) counts
// as no stored bits. The mask drops any bits outside kStoredBits.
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

// Returns 0 or an errno value. Storing no bits removes the attribute rather than writing a zero
// byte, and an attribute already absent (ENODATA) counts as done.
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
        // A file system without extended attributes (ENOTSUP) has no bits to clear either.
        if (::removexattr(path.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
        return 0;
    }
    unsigned char b = static_cast<unsigned char>(bits);
    return ::setxattr(path.c_str(), kAttrName, &b, 1, 0) == 0 ? 0 : errno;
}

// AT_EACCESS checks with the effective IDs. Only a permission refusal or a read-only file system
// counts, so a missing path gives false.
bool SystemRefuses(const std::string& path, int how) {
    return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM || errno == EROFS);
}

// A regular file is read-only when its owner write bit is clear, its stored read-only bit is set,
// or the system refuses to write it.
bool ReadOnlyTarget(const std::string& path, const struct stat& st) {
    return S_ISREG(st.st_mode) &&
           (!(st.st_mode & S_IWUSR) || (StoredBitsPath(path) & kAttrReadOnly) || SystemRefuses(path, W_OK));
}

// A folder reports the directory bit plus its stored bits. A file without stored bits reports
// kAttrNormal, never 0.
std::uint32_t AttributesOf(const struct stat& st, std::uint32_t bits) {
    if (S_ISDIR(st.st_mode)) return kAttrDirectory | bits;
    return bits ? bits : kAttrNormal;
}

}  // namespace internal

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
    // A nonzero error from the fault table fails this call before the file is touched.
    if (std::uint32_t e = Tick(fault::Op::SetAttributes, path)) return Fail(e);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailPath(errno, path);
    if (int e = StoreBitsPath(path, attrs)) return Fail(ErrorFromErrno(e));
    return true;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st;
    // Folders and missing paths are never read-only files.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (ReadOnlyTarget(path, st)) return true;
    // A save makes its file beside the end of the links and renames it there:
    // the folder must take a new file, and in a folder that keeps its files
    // to their owners (the sticky bit) the rename must be this user's.
    std::string end;
    if (!FollowLinks(path, &end)) return false;
    const std::string folder = ParentOf(end);
    if (SystemRefuses(folder, W_OK | X_OK)) return true;
    struct stat in;
    const uid_t me = ::geteuid();
    // Root passes the sticky check. Otherwise, with the sticky bit set on a folder such as /tmp
    // that belongs to another user, a file that belongs to someone else counts as read-only.
    return me != 0 && ::stat(folder.c_str(), &in) == 0 && (in.st_mode & S_ISVTX) && in.st_uid != me && st.st_uid != me;
}

}  // namespace orvo::files
