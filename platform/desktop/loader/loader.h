// The module loader: load a library by its Windows name, find a function by
// name or ordinal, free it again. Handles are 32 or more; a failure gives 0
// (or a null function) with the last error of the file layer set to 126
// (library) or 127 (function).
//
// Where a library comes from:
//  - Our own deliverables are shared libraries of the build, opened with
//    dlopen: "Name.dll" (".dll" added when the name has no extension) is the
//    file "Name.so", looked up ignoring case in the program's folder, then in
//    the desktop suite's install folder; a name with a folder is looked up
//    there only.
//  - Outside libraries have stand-ins, listed in the one table of outside
//    library names in loader.cpp. A stand-in is either a module registered
//    by name with its name and ordinal tables (RegisterStandIn, from the
//    stand-in's own code), or a shared library of the build that the table
//    maps the Windows name to (where one state per process is wanted, both a
//    host and the modules it loads must reach the same library): the copy
//    the process holds already, else the file in the program's or the
//    suite's folder, else the library in a folder of the loader's own
//    search path (a stand-in's CMakeLists adds its folder to the loader's
//    ORVO_LOADER_SEARCH_DIRS);
//    such a library gets ordinals by registering its export table with
//    RegisterStandIn when it is loaded. Either
//    counts as installed only while a file of its Windows name lies in the
//    suite's install folder, or in the folder the caller names: the desktop
//    suite's installer put it there, and removing it uninstalls it. System
//    libraries ("oleaut32.dll") are always installed.
//
// Loading a module that is loaded already gives the same handle and counts
// one more use; the module goes when FreeLibrary has balanced every load.
// Names are Windows-1252 texts, compared without regard to case.
// The state is one per process (loader_core.h), shared with every module
// loaded. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::loader {

using Module = std::uintptr_t;
using Proc = void (*)();

inline constexpr Module kNoModule = 0;

[[nodiscard]] Module LoadLibrary(std::string_view name);
// Why this thread's last LoadLibrary that failed did: where the library was
// looked for, or the dynamic loader's own words ("...: invalid ELF header").
std::string LastLoadReason();
// By name; 127 when the module has no such export, 6 for a handle that is
// not a loaded module.
Proc GetProcAddress(Module module, std::string_view name);
// By ordinal (only stand-ins with a registered export table have ordinals).
Proc GetProcOrdinal(Module module, std::uint16_t ordinal);
// False (last error 6) for a handle that is not a loaded module.
[[nodiscard]] bool FreeLibrary(Module module);

// A function of the type the caller knows it has, or nullptr.
template <typename F>
F GetProc(Module module, std::string_view name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}
template <typename F>
F GetProc(Module module, std::uint16_t ordinal) {
    return reinterpret_cast<F>(GetProcOrdinal(module, ordinal));
}

// One export of a registered stand-in; ordinal 0 when it has none.
struct Export {
    const char* name;
    std::uint16_t ordinal;
    Proc proc;
};

// Registers a stand-in under a name of the outside-library table (so a
// typing error cannot make a second, unlisted stand-in). False for a name
// the table does not list, or a registered module's name registered before;
// a library of the build replaces its earlier table (it was loaded again).
bool RegisterStandIn(std::string_view name, std::vector<Export> exports);

// ---- modules' resources ------------------------------------------------------
// A module's resources (string table, dialogs, menus, type library: what its
// resource script would hold) register themselves when the module is loaded,
// keyed by its file (the path it was opened by) and a kind ("strings",
// "typelib", ...); only the code that owns a kind knows its type. A module
// never unloads while registered data is in use: the data lives in the module.
void RegisterModuleResource(std::string_view file, std::string_view kind, const void* data);
// Removed when the module unloads (its data goes with it).
void UnregisterModuleResources(std::string_view file);
const void* FindModuleResource(Module module, std::string_view kind);
const void* FindFileResource(std::string_view file, std::string_view kind);
// The file a loaded module was opened by ("" for a registered stand-in or a
// handle that is not loaded), and the handle of a loaded file (0 if none).
std::string ModuleFileName(Module module);
Module ModuleOfFile(std::string_view file);

// ---- for tests ------------------------------------------------------------------
// One line a call: "LoadLibrary Placer.dll = 1", "LoadLibrary X.dll failed 126",
// "GetProcAddress Placer.dll MrvGetUser", "GetProcAddress Placer.dll #101 failed 127",
// "FreeLibrary Placer.dll" (the module's file name as loaded); the last
// standin::kCallLogLines lines are kept.
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// Makes a library (function empty) or one function of it ("Name" or "#101")
// look missing until ClearMissingForTesting.
void SetMissingForTesting(std::string_view library, std::string_view function = {});
void ClearMissingForTesting();
// How many loads of the module with this file name are not freed yet.
int LoadCountForTesting(std::string_view name);
// Adds an entry to the outside-library table: a registered stand-in when
// `file` is empty, else the build's shared library `file` (searched like a
// deliverable).
void AddStandInForTesting(std::string_view name, std::string_view file = {});

}  // namespace orvo::loader
