// The kind of file system an open file lies on, for what its handle's
// reads and flushes reach.
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/files/files_internal.h"

namespace orvo::files::internal {

namespace {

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

// True when `device` names the same file system for as long as the process
// runs: a block device's number stays with its disk. File systems without a
// device of their own (tmpfs, network and overlay mounts, user-space ones)
// get an anonymous number (major 0) that the system hands to the next such
// mount once they are unmounted, so a long-running program that trusted it
// could skip the flushes of a disk mounted where a memory file system was.
bool KindStaysWithDevice(std::uint64_t device) { return major(static_cast<dev_t>(device)) != 0; }

// The kinds of the block devices' file systems asked about so far: a
// program that opens many files on one (a post office's user files, one per
// delivery) asks once. Other file systems are asked at each handle's first
// question.
std::mutex gKindsMutex;
std::vector<std::pair<std::uint64_t, FileSystemKind>> gKinds;

}  // namespace

FileSystemKind FileSystemOf(int fd, std::uint64_t device) {
    const bool remembered = KindStaysWithDevice(device);
    if (remembered) {
        std::lock_guard<std::mutex> g(gKindsMutex);
        for (const auto& [dev, kind] : gKinds)
            if (dev == device) return kind;
    }
    struct statfs sf;
    Counted(Call::Stat);
    if (::fstatfs(fd, &sf) != 0) return FileSystemKind::Other;
    const FileSystemKind kind = KindOfType(static_cast<unsigned long>(sf.f_type));
    if (remembered) {
        std::lock_guard<std::mutex> g(gKindsMutex);
        gKinds.emplace_back(device, kind);
    }
    return kind;
}

}  // namespace orvo::files::internal
