/*
 * Maps four folder ids to named folders inside the data root's "home" subfolder, creating them on
 * demand.
 */
#include "platform/shell/shell.h"

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/text/text.h"

namespace orvo::shell {

bool SpecialFolder(int csidl, std::string* path) {
    const char* name = nullptr;
    switch (csidl) {
        case kCsidlDesktop: name = "Desktop"; break;
        case kCsidlPersonal: name = "Documents"; break;
        case kCsidlAppData: name = "AppData"; break;
        case kCsidlMyPictures: name = "Pictures"; break;
        // Any other id fails with the invalid-parameter error and leaves *path unchanged.
        default: files::SetLastError(files::kErrorInvalidParameter); return false;
    }
    try {
        std::string p = text::JoinPath(root::Sub("home"), name);
        if (!files::DirectoryExists(p) && !files::CreateDirectories(p)) return false;
        *path = p;
        return true;
    } catch (const std::exception&) {
        files::SetLastError(files::kErrorPathNotFound);
        return false;
    }
}

}  // namespace orvo::shell
