// The kind of file system an open file lies on, for what its handle's
// reads and flushes reach.
#include <linux/magic.h>
#include <sys/statfs.h>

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

// The kinds of the file systems asked about so far, by device: a device
// keeps its file system while it is mounted, and a program that opens many
// files on one (a post office's user files, one per delivery) asks once.
std::mutex gKindsMutex;
std::vector<std::pair<std::uint64_t, FileSystemKind>> gKinds;

}  // namespace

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

}  // namespace orvo::files::internal
