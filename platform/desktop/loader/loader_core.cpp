#include "platform/desktop/loader/loader_core.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"

namespace orvo::loader::core {
namespace {

thread_local std::uint32_t t_error = 0;
thread_local std::string t_loadReason;

// Whether an address lies in the program itself (not in a shared library).
bool InMainProgram(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info)) return false;
    void* self = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (!self) return false;
    link_map* map = nullptr;
    bool found = ::dlinfo(self, RTLD_DI_LINKMAP, &map) == 0 && map;
    ::dlclose(self);
    // The program's map comes first; a position-independent program's base
    // is its load bias.
    return found && reinterpret_cast<std::uintptr_t>(info.dli_fbase) == map->l_addr;
}
void SetError(std::uint32_t e) { t_error = e; }

// The outside libraries the suite's programs and modules load, and what
// stands in for each: a module its stand-in registers (no file), or the
// build's shared library of that file name.
struct OutsideLibrary {
    std::string name;
    std::string buildFile;  // empty: a registered stand-in
    bool system = false;    // lies in the system folder: always installed
};
std::vector<OutsideLibrary> OutsideLibraries() {
    return {
        {"Placer.dll", ""},                      // the install aide (platform/standins/placer)
        {"InstSvc.dll", ""},                     // the suite's installer services (platform/standins/instsvc)
        {"HostApps.dll", ""},                    // the word processor and spreadsheet (platform/standins/hostapps)
        {"oleaut32.dll", "", true},              // automation services (platform/desktop/com)
        {"Postlink32.dll", "libPostlink32.so"},  // the VIM library (platform/standins/vim)
        {"mapi32.dll", "libOrvoMapi.so"},        // the messaging library (platform/standins/mapi)
    };
}

constexpr Module kFirstHandle = 0x10000000;
constexpr Module kHandleStep = 0x10000;

struct StandIn {
    std::string name;
    std::vector<Export> exports;
};

struct Loaded {
    std::string key;   // what makes two loads the same module
    std::string name;  // file name as found, for the log
    const StandIn* standIn = nullptr;
    void* dl = nullptr;
    int count = 0;
};

struct State {
    std::recursive_mutex mu;  // a module loading may load others from its initialisers
    std::vector<OutsideLibrary> table = OutsideLibraries();
    std::map<std::string, std::unique_ptr<StandIn>> standIns;  // by lower-case name
    std::map<Module, Loaded> loaded;
    Module next = kFirstHandle;
    standin::CallLines log;         // the last lines only: a long run must not grow it
    std::set<std::string> missing;  // "lib" or "lib!function", lower case
    std::map<std::pair<std::string, std::string>, const void*> resources;  // (file, kind)
    bool closing = false;                                                  // a library is being closed
    std::vector<void*> pendingClose;                                       // freed meanwhile, closed after it
};

State& TheState() {
    static State s;
    return s;
}

std::string Key(std::string_view s) { return text::Lower(s); }

// The Windows name with ".dll" added when its name part has no extension.
std::string WithExtension(std::string_view name) {
    std::string n(name);
    if (text::ExtensionOf(n).empty()) n += ".dll";
    return n;
}

// An existing file of this name (any case) in `folder` (native); "" none.
std::string FindIn(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return {};
    std::string path = files::ResolveCase(text::JoinPath(folder, fileName));
    return files::FileExists(path) ? path : std::string();
}

// Where the caller looks: its program folder and the suite's install folder
// (each caller works them out: tests point either elsewhere).
struct Folders {
    std::string program, suite;
};

std::string Find(const std::string& callerFolder, const std::string& fileName, const Folders& where,
                 bool programFolderFirst) {
    if (!callerFolder.empty()) return FindIn(callerFolder, fileName);
    if (programFolderFirst)
        if (std::string p = FindIn(where.program, fileName); !p.empty()) return p;
    return FindIn(where.suite, fileName);
}

// The deliverable's file: "Name.dll" is built as "Name.so".
std::string BuildFileOf(const std::string& windowsFile) {
    std::string ext = text::ExtensionOf(windowsFile);
    if (text::EqualsNoCase(ext, ".dll")) return text::ChangeExtension(windowsFile, ".so");
    return windowsFile;
}

// A shared library of the build standing in for an outside library, the
// way the system finds one: the copy the process holds already (a program
// or a module linked it), else the file in the program's or the suite's
// folder, else the library on the loader's own search path.
void* OpenBuildLibrary(const std::string& file, const Folders& where) {
    if (void* dl = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) return dl;
    std::string path = Find({}, file, where, true);
    const std::string_view search = ORVO_LOADER_SEARCH_DIRS;
    for (std::size_t at = 0; path.empty() && at < search.size();) {
        std::size_t end = search.find(':', at);
        if (end == std::string_view::npos) end = search.size();
        path = FindIn(std::string(search.substr(at, end - at)), file);
        at = end + 1;
    }
    return path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string PathOf(void* dl) {
    link_map* map = nullptr;
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    return map->l_name;
}

Module Fail(State& s, const std::string& line, std::uint32_t error) {
    s.log.Add(line + " failed " + std::to_string(error));
    SetError(error);
    return kNoModule;
}

// A load that failed, with its reason for LastLoadReason.
Module FailLoad(State& s, const std::string& line, const std::string& reason) {
    t_loadReason = reason;
    return Fail(s, line, files::kErrorModNotFound);
}

// The dynamic loader's own words for the last dlopen that failed.
std::string DlReason(const std::string& fallback) {
    const char* why = ::dlerror();
    return why && *why ? why : fallback;
}

std::string WhereLooked(const std::string& callerFolder) {
    return callerFolder.empty() ? "not found in the program's folder or the suite's install folder"
                                : "not found in " + callerFolder;
}

Module Adopt(State& s, Loaded l) {
    for (auto& [h, m] : s.loaded) {
        if (m.key == l.key) {
            ++m.count;
            if (l.dl) ::dlclose(l.dl);  // dlopen counted it too
            return h;
        }
    }
    Module h = s.next;
    s.next += kHandleStep;
    l.count = 1;
    s.loaded.emplace(h, std::move(l));
    return h;
}

Proc Lookup(State& s, Module module, const std::string& what, const std::function<Proc(const Loaded&)>& find) {
    auto it = s.loaded.find(module);
    if (it == s.loaded.end()) {
        s.log.Add("GetProcAddress " + what + " failed 6");
        SetError(files::kErrorInvalidHandle);
        return nullptr;
    }
    const Loaded& l = it->second;
    std::string line = "GetProcAddress " + l.name + " " + what;
    Proc p = s.missing.count(Key(l.name) + "!" + Key(what)) ? nullptr : find(l);
    if (!p) {
        Fail(s, line, files::kErrorProcNotFound);
        return nullptr;
    }
    s.log.Add(line);
    return p;
}

}  // namespace

Module LoadLibrary(std::string_view nameIn, const std::string& programFolder, const std::string& suiteFolder) {
    const Folders where{programFolder, suiteFolder};
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    const std::string windowsName = WithExtension(nameIn);
    const std::string fileName = text::FileNamePart(windowsName);
    const std::string callerFolder = text::ToNative(text::AnsiToUtf8(text::FolderPart(windowsName)));
    const std::string line = "LoadLibrary " + fileName;
    if (fileName.empty()) return FailLoad(s, line, "no file name");
    if (s.missing.count(Key(fileName))) return FailLoad(s, line, "missing (as a test asked)");

    auto entry = std::find_if(s.table.begin(), s.table.end(),
                              [&](const OutsideLibrary& o) { return text::EqualsNoCase(o.name, fileName); });
    Loaded l;
    l.name = entry != s.table.end() ? entry->name : fileName;
    if (entry != s.table.end()) {
        // A stand-in counts only while the installation holds its file.
        if (!entry->system && Find(callerFolder, text::ToNative(text::AnsiToUtf8(fileName)), where, false).empty())
            return FailLoad(s, line, "not installed (" + WhereLooked(callerFolder) + ")");
        if (entry->buildFile.empty()) {
            auto si = s.standIns.find(Key(entry->name));
            if (si == s.standIns.end()) return FailLoad(s, line, "its stand-in is not in this program");
            l.key = "standin:" + Key(entry->name);
            l.standIn = si->second.get();
        } else {
            // dlopen is the loader's own primitive (no file is read or
            // written here): the file layer has nothing to offer for it.
            l.dl = OpenBuildLibrary(entry->buildFile, where);
            if (!l.dl) return FailLoad(s, line, DlReason(entry->buildFile + " not found"));
            l.key = "file:" + PathOf(l.dl);
            // A library with ordinals registered its export table when it
            // was loaded.
            auto si = s.standIns.find(Key(entry->name));
            if (si != s.standIns.end()) l.standIn = si->second.get();
        }
    } else {
        std::string path = Find(callerFolder, BuildFileOf(text::ToNative(text::AnsiToUtf8(fileName))), where, true);
        if (path.empty()) return FailLoad(s, line, WhereLooked(callerFolder));
        l.dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.dl) return FailLoad(s, line, DlReason("not a library this program can load"));
        l.key = "file:" + path;
    }
    Module h = Adopt(s, std::move(l));
    s.log.Add(line + " = " + std::to_string(s.loaded.at(h).count));
    return h;
}

Proc GetProcAddress(Module module, std::string_view name) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    const std::string n(name);
    return Lookup(s, module, n, [&](const Loaded& l) -> Proc {
        if (l.standIn) {
            for (const Export& e : l.standIn->exports)
                if (n == e.name) return e.proc;
            // A library of the build registers the exports with ordinals;
            // the rest it exports by name only.
            if (!l.dl) return nullptr;
        }
        // A data symbol is no function: the exports we look up are functions.
        return reinterpret_cast<Proc>(::dlsym(l.dl, n.c_str()));
    });
}

Proc GetProcOrdinal(Module module, std::uint16_t ordinal) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return Lookup(s, module, "#" + std::to_string(ordinal), [&](const Loaded& l) -> Proc {
        if (!l.standIn || ordinal == 0) return nullptr;
        for (const Export& e : l.standIn->exports)
            if (e.ordinal == ordinal) return e.proc;
        return nullptr;
    });
}

bool FreeLibrary(Module module) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    auto it = s.loaded.find(module);
    if (it == s.loaded.end()) {
        s.log.Add("FreeLibrary failed 6");
        SetError(files::kErrorInvalidHandle);
        return false;
    }
    s.log.Add("FreeLibrary " + it->second.name);
    if (--it->second.count == 0) {
        std::string key = it->second.key;
        void* dl = it->second.dl;
        s.loaded.erase(it);
        // Its resources go with it.
        if (key.rfind("file:", 0) == 0)
            std::erase_if(s.resources, [&](const auto& r) { return r.first.first == key.substr(5); });
        // A module's end may free the libraries it loaded (its language
        // library): the system cannot close one library from inside the
        // closing of another, so those wait until the outer close is done.
        if (dl) s.pendingClose.push_back(dl);
        if (!s.closing) {
            s.closing = true;
            while (!s.pendingClose.empty()) {
                void* next = s.pendingClose.front();
                s.pendingClose.erase(s.pendingClose.begin());
                ::dlclose(next);
            }
            s.closing = false;
        }
    }
    return true;
}

bool RegisterStandIn(std::string_view name, std::vector<Export> exports) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    auto entry = std::find_if(s.table.begin(), s.table.end(),
                              [&](const OutsideLibrary& o) { return text::EqualsNoCase(o.name, name); });
    if (entry == s.table.end()) return false;
    auto known = s.standIns.find(Key(name));
    if (known != s.standIns.end() && !entry->buildFile.empty()) {
        // A library of the build registers its table each time it is
        // loaded: the newest load's is the one in the process.
        known->second->exports = std::move(exports);
        return true;
    }
    if (known != s.standIns.end()) {
        // A stand-in's code is linked into every shared library that pulls
        // it in, and those start before the program: the program's own copy
        // (whose state the program and its tests read) takes the place of
        // one a library registered first. Any other second one is refused.
        bool mine = !exports.empty() && InMainProgram(reinterpret_cast<const void*>(exports.front().proc));
        bool theirs = !known->second->exports.empty() &&
                      InMainProgram(reinterpret_cast<const void*>(known->second->exports.front().proc));
        if (!mine || theirs) return false;
        known->second->exports = std::move(exports);  // loaded handles keep pointing at it
        return true;
    }
    s.standIns.emplace(Key(name), std::make_unique<StandIn>(StandIn{std::string(name), std::move(exports)}));
    return true;
}

std::vector<std::string> CallLogForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.log.Lines();
}

void ClearCallLogForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    s.log.Clear();
}

void SetMissingForTesting(std::string_view library, std::string_view function) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    std::string lib = Key(WithExtension(library));
    s.missing.insert(function.empty() ? lib : lib + "!" + Key(function));
}

void ClearMissingForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    s.missing.clear();
}

int LoadCountForTesting(std::string_view name) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    for (const auto& [h, l] : s.loaded)
        if (text::EqualsNoCase(l.name, name)) return l.count;
    return 0;
}

void AddStandInForTesting(std::string_view name, std::string_view file) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    s.table.push_back({std::string(name), std::string(file)});
}

void RegisterModuleResource(std::string_view file, std::string_view kind, const void* data) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    s.resources[{std::string(file), std::string(kind)}] = data;
}

void UnregisterModuleResources(std::string_view file) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    std::erase_if(s.resources, [&](const auto& r) { return r.first.first == file; });
}

const void* FindFileResource(std::string_view file, std::string_view kind) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    auto it = s.resources.find({std::string(file), std::string(kind)});
    return it == s.resources.end() ? nullptr : it->second;
}

std::string ModuleFileName(Module module) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    auto it = s.loaded.find(module);
    if (it == s.loaded.end() || it->second.key.rfind("file:", 0) != 0) return {};
    return it->second.key.substr(5);
}

const void* FindModuleResource(Module module, std::string_view kind) {
    std::string file = ModuleFileName(module);
    return file.empty() ? nullptr : FindFileResource(file, kind);
}

Module ModuleOfFile(std::string_view file) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    for (const auto& [h, l] : s.loaded)
        if (l.key == "file:" + std::string(file)) return h;
    return kNoModule;
}

std::string LastLoadReason() { return t_loadReason; }

std::uint32_t LastError() { return t_error; }

}  // namespace orvo::loader::core
