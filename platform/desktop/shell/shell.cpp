/*
 * Gives four fixed shell folder numbers folders under the data root's "home", creating each folder
 * on demand, and tells the running program's path, name and folder from /proc/self/exe. A mutex
 * guards a folder override used by tests. The drop-handle calls read a file list that DragFinish
 * empties.
 */
#include "platform/desktop/shell/shell.h"

#include <mutex>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"

namespace orvo::shell {

bool SpecialFolder(int csidl, std::string* path) {
    const char* name = nullptr;
    switch (csidl) {
        case kCsidlDesktop: name = "Desktop"; break;
        case kCsidlPersonal: name = "Documents"; break;
        case kCsidlAppData: name = "AppData"; break;
        case kCsidlMyPictures: name = "Pictures"; break;
        // Any other number sets kErrorInvalidParameter and gives false, leaving *path as it was.
        default: files::SetLastError(files::kErrorInvalidParameter); return false;
    }
    // An exception from the path or folder calls is reported as kErrorPathNotFound instead of
    // being passed on.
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

namespace {
std::mutex gMutex;
std::string gProgramFolder;

std::string ExePath() {
    char buf[4096];
    // readlink does not add a terminating NUL, so the string is built from the returned length; a
    // failure gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}
}  // namespace

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The lock covers only the override; ExePath runs outside it, and an empty override means
        // the real folder.
        if (!gProgramFolder.empty()) return gProgramFolder;
    }
    return text::FolderPart(ExePath());
}

std::string ProgramTitle() { return text::BaseNameOf(ExePath()); }

std::string ProgramPath() { return ExePath(); }

void SetProgramFolderForTesting(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gMutex);
    gProgramFolder = folder;
}

unsigned DragQueryFileCount(const DropHandle& drop) {
    return drop.finished ? 0 : static_cast<unsigned>(drop.files.size());
}

bool DragQueryFile(const DropHandle& drop, unsigned index, std::string* path) {
    if (drop.finished || index >= drop.files.size()) return false;
    *path = drop.files[index];
    return true;
}

void DragFinish(DropHandle& drop) {
    // After this call the count is 0 and every DragQueryFile gives false.
    drop.finished = true;
    drop.files.clear();
}

std::vector<std::string> DroppedFiles(const DropHandle& drop) {
    std::vector<std::string> out;
    unsigned n = DragQueryFileCount(drop);
    for (unsigned i = 0; i < n; ++i) {
        std::string p;
        if (DragQueryFile(drop, i, &p)) out.push_back(p);
    }
    return out;
}

}  // namespace orvo::shell
