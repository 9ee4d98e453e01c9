#include "modules/hosting/module_server.h"

#include <cstdio>

#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"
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
    // Without its language library the module keeps its own resources. A
    // library that is there but cannot be loaded (refused, unreadable, no
    // library) is no missing one: its reason is said.
    if (language == instance) {
        const std::string reason = loader::LastLoadReason();
        const std::string native =
            files::ResolveCase(text::ToNative(text::AnsiToUtf8(text::ChangeExtension(path, ".so"))));
        if (files::GetAttributes(native) != files::kInvalidAttributes)
            report::Report(s->appName + ": the language library " + native + " can not be loaded: " + reason);
        return loader::kNoModule;
    }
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
