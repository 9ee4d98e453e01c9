#include "platform/suite/orvocmn/orvocmn.h"

namespace orvo::orvocmn {

loader::Module LoadLanguageModule(const std::string& path, const std::string&, std::uint32_t* flags) {
    if (flags) *flags = 0;
    if (path.empty()) return loader::kNoModule;
    return loader::LoadLibrary(path);
}

void FreeLanguageModule(loader::Module language, loader::Module) {
    // The suite's call answers nothing: a handle the loader does not know
    // stays as it was, which is all a failed free could mean.
    if (language != loader::kNoModule) (void)loader::FreeLibrary(language);
}

}  // namespace orvo::orvocmn
