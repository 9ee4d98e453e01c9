// The loader's one state per process: the table of loaded modules, the
// registered stand-ins, the call log and the injected faults live in one
// shared library (libOrvoLoader.so), so that a program and the modules it
// loads (which load libraries of their own) share them. Callers use
// loader.h, whose functions forward here and copy the failure code into the
// caller's own last error. Thread-safe.
#pragma once

#include "platform/base/standin/export.h"
#include "platform/desktop/loader/loader.h"

namespace orvo::loader::core {

// The caller names its program folder and the suite's install folder.
[[nodiscard]] ORVO_EXPORT Module LoadLibrary(std::string_view name, const std::string& programFolder,
                                             const std::string& suiteFolder);
ORVO_EXPORT Proc GetProcAddress(Module module, std::string_view name);
ORVO_EXPORT Proc GetProcOrdinal(Module module, std::uint16_t ordinal);
[[nodiscard]] ORVO_EXPORT bool FreeLibrary(Module module);
ORVO_EXPORT bool RegisterStandIn(std::string_view name, std::vector<Export> exports);
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
ORVO_EXPORT void SetMissingForTesting(std::string_view library, std::string_view function);
ORVO_EXPORT void ClearMissingForTesting();
ORVO_EXPORT int LoadCountForTesting(std::string_view name);
ORVO_EXPORT void AddStandInForTesting(std::string_view name, std::string_view file);
ORVO_EXPORT void RegisterModuleResource(std::string_view file, std::string_view kind, const void* data);
ORVO_EXPORT void UnregisterModuleResources(std::string_view file);
ORVO_EXPORT const void* FindModuleResource(Module module, std::string_view kind);
ORVO_EXPORT const void* FindFileResource(std::string_view file, std::string_view kind);
ORVO_EXPORT std::string ModuleFileName(Module module);
ORVO_EXPORT Module ModuleOfFile(std::string_view file);
// Why this thread's last failed LoadLibrary failed.
ORVO_EXPORT std::string LastLoadReason();
// The failure code of this thread's last failed call.
ORVO_EXPORT std::uint32_t LastError();

}  // namespace orvo::loader::core
