// The thread's last error, the fixed English text of each code, and the
// code for an errno value.
#include "platform/base/files/files.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/base/files/files_internal.h"

namespace orvo::files {

namespace internal {

// Each thread starts at 0, and constinit makes the value fixed at compile time, with no dynamic
// initialisation.
constinit thread_local std::uint32_t tLastError = 0;

// Returning false lets a bool function record its error and fail in one statement: return
// Fail(code).
bool Fail(std::uint32_t code) {
    tLastError = code;
    return false;
}

// This refines errno for a call on a path. ELOOP gives kErrorCantResolveFilename here but
// kErrorInvalidName from ErrorFromErrno. ENOENT is split by a look at the parent folder: for
// "dir/missing" with dir present the result is file-not-found, and for "dir/missing/x" it is
// path-not-found.
std::uint32_t PathError(int err, const std::string& path) {
    if (err == ENOTDIR) return kErrorPathNotFound;
    if (err == ELOOP) return kErrorCantResolveFilename;  // as the replace names a chain of links that loops
    // IsDir costs one more file-system query, made only on ENOENT.
    if (err == ENOENT) return IsDir(ParentOf(path)) ? kErrorFileNotFound : kErrorPathNotFound;
    return ErrorFromErrno(err);
}

// This always returns false, like Fail, after storing the refined code.
bool FailPath(int err, const std::string& path) { return Fail(PathError(err, path)); }

}  // namespace internal

using namespace internal;

// The getter and the setter touch only the calling thread's value.
std::uint32_t GetLastError() { return tLastError; }
void SetLastError(std::uint32_t code) { tLastError = code; }

// Every code has fixed English text. An unknown code falls to the default, so 424242 reads
// "Unknown error 424242.".
std::string ErrorText(std::uint32_t code) {
    switch (code) {
        case kErrorSuccess: return "The operation completed successfully.";
        case kErrorFileNotFound: return "The system cannot find the file specified.";
        case kErrorPathNotFound: return "The system cannot find the path specified.";
        case kErrorTooManyOpenFiles: return "The system cannot open the file.";
        case kErrorAccessDenied: return "Access is denied.";
        case kErrorInvalidHandle: return "The handle is invalid.";
        case kErrorNotEnoughMemory: return "Not enough memory resources are available to process this command.";
        case kErrorNotSameDevice: return "The system cannot move the file to a different disk drive.";
        case kErrorNoMoreFiles: return "There are no more files.";
        case kErrorWriteFault: return "The system cannot write to the specified device.";
        case kErrorReadFault: return "The system cannot read from the specified device.";
        case kErrorGenFailure: return "A device attached to the system is not functioning.";
        case kErrorSharingViolation:
            return "The process cannot access the file because it is being used by another process.";
        case kErrorLockViolation:
            return "The process cannot access the file because another process has locked a portion of the file.";
        case kErrorHandleEof: return "Reached the end of the file.";
        case kErrorNotSupported: return "The request is not supported.";
        case kErrorBadNetPath: return "The network path was not found.";
        case kErrorNetworkBusy: return "The network is busy.";
        case kErrorDevNotExist: return "The specified network resource or device is no longer available.";
        case kErrorFileExists: return "The file exists.";
        case kErrorInvalidParameter: return "The parameter is incorrect.";
        case kErrorNetWriteFault: return "A write fault occurred on the network.";
        case kErrorDiskFull: return "There is not enough space on the disk.";
        case kErrorInvalidName: return "The filename, directory name, or volume label syntax is incorrect.";
        case kErrorNegativeSeek:
            return "An attempt was made to move the file pointer before the beginning of the file.";
        case kErrorDirNotEmpty: return "The directory is not empty.";
        case kErrorNotLocked: return "The segment is already unlocked.";
        case kErrorAlreadyExists: return "Cannot create a file when that file already exists.";
        case kErrorFilenameTooLong: return "The filename or extension is too long.";
        case kErrorDirectory: return "The directory name is invalid.";
        case kErrorIoDevice: return "The request could not be performed because of an I/O device error.";
        case kErrorFileCorrupt: return "The file or directory is corrupted and unreadable.";
        case kErrorCantResolveFilename: return "The name of the file cannot be resolved by the system.";
        case kErrorModNotFound: return "The specified module could not be found.";
        case kErrorProcNotFound: return "The specified procedure could not be found.";
        default: return "Unknown error " + std::to_string(code) + ".";
    }
}

// Several errno values collapse onto one code: permission, read-only file system and EISDIR all
// become access denied. Network failures fall into three groups, and any errno not listed becomes
// kErrorGenFailure.
std::uint32_t ErrorFromErrno(int err) {
    switch (err) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kErrorAccessDenied;
        case EBADF: return kErrorInvalidHandle;
        case ENOMEM: return kErrorNotEnoughMemory;
        case EXDEV: return kErrorNotSameDevice;
        case ETXTBSY:
        case EBUSY: return kErrorSharingViolation;
        // EAGAIN is the error a non-blocking fcntl lock attempt returns when another process holds
        // the range, hence lock violation.
        case EAGAIN: return kErrorLockViolation;
        case EEXIST: return kErrorAlreadyExists;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case EINVAL: return kErrorInvalidParameter;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case ENOTSUP: return kErrorNotSupported;
        case EIO: return kErrorIoDevice;
        case ELOOP: return kErrorInvalidName;
        case ESTALE:
        case ENOLINK:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EHOSTDOWN: return kErrorDevNotExist;
        case ETIMEDOUT:
        case ECOMM: return kErrorNetworkBusy;
        case ECONNRESET:
        case EREMOTEIO: return kErrorNetWriteFault;
        default: return kErrorGenFailure;
    }
}

// Callers that only need to know something is absent can treat a missing file and a missing folder
// alike.
bool IsNotFound(std::uint32_t code) { return code == kErrorFileNotFound || code == kErrorPathNotFound; }

}  // namespace orvo::files
