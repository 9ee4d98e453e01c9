/*
 * Writes the placeholder library file into the folder root::DesktopFolder gives, and leaves a file
 * already there untouched, so running the seed again changes nothing.
 */
#include "platform/standins/vim/seed.h"

#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"

namespace orvo::vim {

void SeedDefaults(const std::string& root) {
    std::string folder;
    try {
        folder = root::DesktopFolder();
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot make the suite's install folder in " + root + ": " + e.what());
    }
    const std::string path = text::JoinPath(folder, kInstalledName);
    // Any file already at the path counts as installed and is kept.
    if (files::FileExists(path)) return;
    if (!files::WriteWholeFile(path,
                               std::string("Placeholder for the VIM library of the post-office mail system.\r\n")))
        throw std::runtime_error("cannot write " + path + ": " + files::ErrorText(files::GetLastError()));
}

}  // namespace orvo::vim
