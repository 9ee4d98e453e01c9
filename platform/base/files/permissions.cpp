#include <sys/stat.h>

#include <cerrno>

#include "platform/base/files/files.h"

namespace orvo::files {

bool SetPermissions(File& file, unsigned mode) {
    if (!file.valid()) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (::fchmod(file.fd(), static_cast<mode_t>(mode & 07777)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

}  // namespace orvo::files
