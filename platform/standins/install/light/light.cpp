#include "platform/standins/install/light/light.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"

namespace orvo::install {

LanguageCopy CopyLanguageLibrary(const std::string& modulePath, const std::string& folder, std::string* copiedTo) {
    const std::string lang = files::ResolveCase(text::ChangeExtension(modulePath, "") + "lang.so");
    if (!files::FileExists(lang)) return LanguageCopy::kNone;
    const std::string to = text::JoinPath(folder, text::FileNamePart(lang));
    std::vector<std::uint8_t> bytes, there;
    if (!files::CreateDirectories(folder) || !files::ReadWholeFile(lang, &bytes)) return LanguageCopy::kFailed;
    // A module installed again finds its library there already: a read
    // instead of a replacement and its two flushes.
    const bool same = files::ReadWholeFile(to, &there) && there == bytes;
    if (!same && !files::WriteWholeFile(to, bytes, 0755)) return LanguageCopy::kFailed;
    if (copiedTo) *copiedTo = to;
    return LanguageCopy::kCopied;
}

namespace first_run {

std::string Ensure() {
    std::string root = root::Path();
    if (root.empty()) throw std::runtime_error("no data root: set ORVO_ROOT, XDG_DATA_HOME or HOME");
    if (files::Exists(text::JoinPath(root, kMarkName))) return root;
    // Never freed: the stand-ins in it registered themselves with the
    // loader, which keeps their functions.
    const loader::Module module = loader::LoadLibrary(ORVO_INSTALL_MODULE);
    using EnsureFunction = int (*)(char*, std::size_t);
    const auto ensure = module ? loader::GetProc<EnsureFunction>(module, "OrvoInstallEnsure") : nullptr;
    if (!ensure) throw std::runtime_error(std::string("cannot load the installation ") + ORVO_INSTALL_MODULE);
    char reason[512] = "";
    if (ensure(reason, sizeof reason) != 0) throw std::runtime_error(reason);
    return root;
}

std::string DesktopFolder() {
    Ensure();
    return root::DesktopFolder();
}

}  // namespace first_run
}  // namespace orvo::install
