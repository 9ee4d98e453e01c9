#include "platform/suite/orvocmn/orvocmn.h"

namespace orvo::orvocmn {

loader::Module LoadLanguageModule(const std::string& path, const std::string&, std::uint32_t* flags) {
    if (flags) *flags = 0;
    if (path.empty()) return loader::kNoModule;
    return loader::LoadLibrary(path);
}

void FreeLanguageModule(loader::Module language, loader::Module) {
    if (language != loader::kNoModule) loader::FreeLibrary(language);
}

}  // namespace orvo::orvocmn
