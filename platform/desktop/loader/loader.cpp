/*
 * Passes the module loader's public calls to the per-process shared state in the core. Each load
 * gives the core the program folder and the suite's install folder as the places to look. Calls
 * that can fail go through Reported, which copies the core's failure code into the file layer's
 * last error, so callers read it there. Resource calls and test hooks are passed on unchanged.
 */
#include "platform/desktop/loader/loader.h"

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/shell/shell.h"

namespace orvo::loader {
namespace {

// The shared state sets its own failure code; the caller reads its own.
template <typename T>
T Reported(T result) {
    // Only a failing result (a 0 handle, a null function or false) copies the code; on success the
    // caller's last error stays as it was.
    if (!result) files::SetLastError(core::LastError());
    return result;
}

std::string SuiteFolder() {
    try {
        return root::DesktopFolder();
    } catch (const std::exception&) {
        // The core finds nothing in an empty folder, so every lookup in the suite's folder then
        // fails.
        return {};  // no data root: nothing is installed
    }
}

}  // namespace

Module LoadLibrary(std::string_view name) {
    // Both folders are worked out afresh on each load.
    return Reported(core::LoadLibrary(name, shell::ProgramFolder(), SuiteFolder()));
}
std::string LastLoadReason() { return core::LastLoadReason(); }
Proc GetProcAddress(Module module, std::string_view name) { return Reported(core::GetProcAddress(module, name)); }
Proc GetProcOrdinal(Module module, std::uint16_t ordinal) { return Reported(core::GetProcOrdinal(module, ordinal)); }
bool FreeLibrary(Module module) { return Reported(core::FreeLibrary(module)); }
// Not passed through Reported: a refused registration returns false without setting the last
// error.
bool RegisterStandIn(std::string_view name, std::vector<Export> exports) {
    return core::RegisterStandIn(name, std::move(exports));
}
void RegisterModuleResource(std::string_view file, std::string_view kind, const void* data) {
    core::RegisterModuleResource(file, kind, data);
}
void UnregisterModuleResources(std::string_view file) { core::UnregisterModuleResources(file); }
const void* FindModuleResource(Module module, std::string_view kind) { return core::FindModuleResource(module, kind); }
const void* FindFileResource(std::string_view file, std::string_view kind) {
    return core::FindFileResource(file, kind);
}
std::string ModuleFileName(Module module) { return core::ModuleFileName(module); }
Module ModuleOfFile(std::string_view file) { return core::ModuleOfFile(file); }
std::vector<std::string> CallLogForTesting() { return core::CallLogForTesting(); }
void ClearCallLogForTesting() { core::ClearCallLogForTesting(); }
void SetMissingForTesting(std::string_view library, std::string_view function) {
    core::SetMissingForTesting(library, function);
}
void ClearMissingForTesting() { core::ClearMissingForTesting(); }
int LoadCountForTesting(std::string_view name) { return core::LoadCountForTesting(name); }
void AddStandInForTesting(std::string_view name, std::string_view file) { core::AddStandInForTesting(name, file); }

}  // namespace orvo::loader
