// The mount point holding a path: what "the root of the drive" a program
// runs from is on this machine.
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::files {

std::string MountPointOf(const std::string& path) {
    std::string p = FullPath(path);
    struct stat st;
    if (p.empty() || ::stat(p.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return {};
    }
    // Walks up while the parent lies on the same file system.
    while (p != "/") {
        std::string parent = text::FolderPart(p);
        if (parent.empty()) parent = "/";
        struct stat up;
        if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        p = parent;
    }
    return p;
}

}  // namespace orvo::files
