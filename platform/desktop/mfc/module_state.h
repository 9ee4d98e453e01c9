// The class library's module state and command routing, for modules that a
// host loads (extension controls) and the host itself.
//
// Each module that links this library has its own static module state
// (AfxGetStaticModuleState: the code is linked into every module, so every
// module has its own copy of that object); which one is current is one
// value per process in the window toolkit's shared state. Every entry from
// outside switches to its module's state (AFX_MANAGE_STATE) and the switch
// restores the caller's on every way out. Strings load from the current
// state's resource file (the language library when one is loaded, else the
// module's own table, registered on load by RegisterModuleStrings).
//
// Commands: a CCmdTarget maps command ids to handlers and to command-state
// handlers; OnCmdMsg asks the target, then the next one in its routing (a
// view's document). A handler-information query only asks whether a
// handler exists. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/com/ole.h"
#include "platform/desktop/loader/loader.h"

namespace orvo::mfc {

class COleObjectFactory;
class CFrameWnd;
class COleControlModule;

struct AFX_MODULE_STATE {
    std::string moduleFile;                             // the module's own file ("" for the program)
    std::string resourceFile;                           // whose resources LoadString reads
    loader::Module resourceHandle = loader::kNoModule;  // a language library, none: own
    COleControlModule* app = nullptr;
    std::string appName;
    std::string helpFile;
    CFrameWnd* mainWnd = nullptr;
    std::vector<COleObjectFactory*> factories;
    long lockCount = 0;  // live class-library objects and locks
};

// This module's own state (one per linked copy of this library).
AFX_MODULE_STATE* AfxGetStaticModuleState();
// The current state: the one switched to, else this module's own.
AFX_MODULE_STATE* AfxGetModuleState();

// Switches to `state` for the lifetime of the object.
class AFX_MAINTAIN_STATE {
public:
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE();
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

private:
    void* previous_;
};
#define AFX_MANAGE_STATE(state) ::orvo::mfc::AFX_MAINTAIN_STATE afxManageState_(state)

// The current module's own handle: its file as the loader loaded it
// (kNoModule when the loader did not load it).
loader::Module AfxGetInstanceHandle();
// The current state's resource handle; kNoModule stands for its own.
loader::Module AfxGetResourceHandle();
// Makes `handle` the current state's resource handle: strings then load
// from that module's file; the module's own handle or kNoModule gives the
// module's own table back.
void AfxSetResourceHandle(loader::Module handle);

// Counts live objects and server locks of the current module.
void AfxOleLockApp();
void AfxOleUnlockApp();
bool AfxOleCanExitApp();

// A module's resource table of one kind ("strings", "dialogs", "menus",
// "bitmaps": a map from number to resource), registered as a resource of
// the module holding `inModule` (call from a static initialiser of that
// module).
void RegisterModuleResourceTable(std::string_view kind, const void* table, const void* inModule);
// The tables of `kind` a number is looked up in, in order: the current
// state's resource file's (its language library once loaded), then the
// module's own; null for a file without one.
std::array<const void*, 2> ModuleResourceTables(std::string_view kind);
// Resource `id` of a table type as the class library loads one by number;
// null when neither table has it.
template <typename Table>
const typename Table::mapped_type* FindModuleResource(std::string_view kind, int id) {
    for (const void* t : ModuleResourceTables(kind)) {
        const auto* table = static_cast<const Table*>(t);
        if (!table) continue;
        if (auto it = table->find(id); it != table->end()) return &it->second;
    }
    return nullptr;
}

// A module's string table, registered as a resource of the module holding
// `inModule` (call from a static initialiser of that module).
using StringTable = std::map<int, std::string>;
void RegisterModuleStrings(const StringTable* table, const void* inModule);
// The string from the current state's resource file; "" when it has none.
std::string LoadString(int id);
// From a module file's own table.
std::string LoadStringFrom(const std::string& file, int id);

// ---- window handles and help --------------------------------------------------------

using HWND = com::HWND;
inline constexpr unsigned HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_CONTENTS = 0x0003, HELP_FINDER = 0x000B;
// The help system: records "<file> command=<n> data=<n> window=<handle>"
// and hands the request to the system's viewer (platform/desktop/help) in the
// module's application name; true, as the system answers a request it
// handed on (the viewer notes a missing file).
bool WinHelp(HWND window, const std::string& file, unsigned command, std::uintptr_t data);

// A frame object wrapping a window made elsewhere (no subclassing).
class CFrameWnd {
public:
    virtual ~CFrameWnd() = default;
    bool Attach(HWND window);
    HWND Detach();
    HWND m_hWnd = 0;
    // The frame's help command (the module's ID_HELP).
    virtual void OnHelp();
};

// ---- command routing ----------------------------------------------------------------

inline constexpr int CN_COMMAND = 0, CN_UPDATE_COMMAND_UI = -1;
inline constexpr int ID_HELP = 57670;

class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    unsigned m_nID = 0;
    bool m_bEnableChanged = false;
    virtual void Enable(bool on = true) { (void)on, m_bEnableChanged = true; }
    virtual void SetCheck(int check = 1) { (void)check; }
    virtual void SetRadio(bool on = true) { (void)on; }
    virtual void SetText(const std::string& text) { (void)text; }
};

class CCmdTarget;
struct AFX_CMDHANDLERINFO {
    CCmdTarget* target = nullptr;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    void OnCommand(unsigned id, std::function<void()> handler) { commands_[id] = std::move(handler); }
    void OnUpdateCommand(unsigned id, std::function<void(CCmdUI*)> handler) { updates_[id] = std::move(handler); }
    // CN_COMMAND: with `info`, only whether a handler exists (and which
    // target has it); without, runs it. CN_UPDATE_COMMAND_UI: `extra` is the
    // CCmdUI; runs the command-state handler. True when one was found.
    virtual bool OnCmdMsg(unsigned id, int code, void* extra, AFX_CMDHANDLERINFO* info);

protected:
    // The next target of the routing (a view's document); nullptr none.
    virtual CCmdTarget* NextCommandTarget() { return nullptr; }

private:
    std::map<unsigned, std::function<void()>> commands_;
    std::map<unsigned, std::function<void(CCmdUI*)>> updates_;
};

}  // namespace orvo::mfc
