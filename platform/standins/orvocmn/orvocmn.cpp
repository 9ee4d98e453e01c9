#include "platform/standins/orvocmn/orvocmn.h"

#include <exception>

#include "platform/base/root/root.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::orvocmn {
namespace {

standin::CallLog<bool>& Log() {
    static standin::CallLog<bool> log;
    return log;
}

// The install folder as a Windows-1252 path; empty without a data root.
std::string SuiteFolder() {
    try {
        return text::Utf8ToAnsi(root::DesktopFolder());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

loader::Module LoadLanguageModule(const std::string& name, loader::Module instance, std::uint32_t* scratch) {
    standin::Journal("OrvoCmn", "LoadLanguageModule \"" + name + "\"");
    if (scratch) *scratch = static_cast<std::uint32_t>(instance);
    const bool fail = Log().Enter("LoadLanguageModule " + name).has_value();
    loader::Module language = loader::kNoModule;
    if (!fail && !name.empty()) {
        // A bare name is taken from the suite's install folder only, never
        // from the program's folder or the current one.
        std::string path = name;
        if (text::FolderPart(name).empty()) {
            const std::string folder = SuiteFolder();
            path = folder.empty() ? std::string() : text::JoinSystemPath(folder, name);
        }
        if (!path.empty()) language = loader::LoadLibrary(path);
    }
    return language != loader::kNoModule ? language : instance;
}

void FreeLanguageModule(loader::Module language, loader::Module instance) {
    standin::Journal("OrvoCmn", "FreeLanguageModule");
    const bool own = language == instance || language == loader::kNoModule;
    (void)Log().Enter(own ? "FreeLanguageModule instance" : "FreeLanguageModule language");
    // The suite's call answers nothing: a handle the loader does not know
    // stays as it was, which is all a failed free could mean.
    if (!own) (void)loader::FreeLibrary(language);
}

std::string QueryUiFontFace(int faceKey, int sizeKey) {
    standin::Journal("OrvoCmn", "QueryUiFontFace");
    if (Log().Enter("QueryUiFontFace " + std::to_string(faceKey) + " " + std::to_string(sizeKey))) return {};
    return kUiFontFace;
}

int ReadSuitePreference(const std::string& section, const std::string& key, int def) {
    standin::Journal("OrvoCmn", "ReadSuitePreference");
    if (Log().Enter("ReadSuitePreference " + section + " " + key)) return def;
    std::string folder;
    try {
        folder = root::DesktopFolder();
    } catch (const std::exception&) {
        return def;
    }
    return registry::Profile(text::JoinPath(folder, "OrvoDesktop.ini")).GetInt(section, key, def);
}

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }
void FailNextLoadForTesting() { Log().FailNext(true); }
void FailNextCallForTesting() { Log().FailNext(true); }

}  // namespace orvo::orvocmn
