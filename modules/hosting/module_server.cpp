#include "modules/hosting/module_server.h"

#include <cstdio>

#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::hosting {

loader::Module LoadModuleLanguage(const std::string& fileName) {
    mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
    const std::string folder = orvoui::GetOrvoLangDllDirectory();
    std::string path(folder.size() + fileName.size() + 2, '\0');
    std::snprintf(path.data(), path.size(), "%s\\%s", folder.c_str(), fileName.c_str());
    path.pop_back();  // the terminator snprintf wrote
    std::uint32_t unused = 0;
    const loader::Module instance = loader::ModuleOfFile(s->moduleFile);
    loader::Module language = orvocmn::LoadLanguageModule(path, instance, &unused);
    // Without its language library the module keeps its own resources.
    if (language == instance) return loader::kNoModule;
    s->resourceHandle = language;
    s->resourceFile = loader::ModuleFileName(language);
    return language;
}

void FreeModuleLanguage(loader::Module& language) {
    mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
    orvocmn::FreeLanguageModule(language, loader::ModuleOfFile(s->moduleFile));
    language = loader::kNoModule;
    s->resourceHandle = loader::kNoModule;
    s->resourceFile = s->moduleFile;
}

}  // namespace orvo::hosting
