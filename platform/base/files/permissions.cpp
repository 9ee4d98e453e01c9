/*
 * Sets or copies a handle's permission bits through its descriptor; on failure it records the last
 * error and returns false.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/files/files.h"

namespace orvo::files {

bool SetPermissions(File& file, unsigned mode) {
    if (!file.valid()) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // Only the permission, set-ID and sticky bits go to fchmod, e.g. a mode of 0100644 is passed
    // as 0644.
    if (::fchmod(file.fd(), static_cast<mode_t>(mode & 07777)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool CopyPermissions(File& file, const std::string& model, unsigned add) {
    if (!file.valid()) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    struct stat st;
    if (::stat(model.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    // The group only where this user may give it; the bits all the same.
    (void)::fchown(file.fd(), static_cast<uid_t>(-1), st.st_gid);
    // The model's set-ID and sticky bits are dropped before `add` is joined, e.g. a model of 04755
    // with add 020 gives 0775.
    return SetPermissions(file, (st.st_mode & 0777) | add);
}

}  // namespace orvo::files
