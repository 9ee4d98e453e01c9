/*
 * Keeps the current module state and answers questions from it: which module's resources load, how
 * many objects and locks are live, and where help and commands go. The current state is one
 * per-process pointer held by uistate. AfxGetModuleState falls back to this module's static state,
 * and AFX_MAINTAIN_STATE swaps a state in for one scope. Resource tables are registered per module
 * file with the loader. They are looked up in the current state's resourceFile, then its
 * moduleFile. OnCmdMsg walks a chain of command targets until one handles the id.
 */
#include "platform/desktop/mfc/module_state.h"

#include <cstdio>

#include "platform/desktop/com/automation.h"
#include "platform/desktop/help/help.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mfc {

AFX_MODULE_STATE* AfxGetStaticModuleState() {
    // A function-local static made on first call; each module that links this code has its own
    // copy.
    static AFX_MODULE_STATE state;
    return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    auto* current = static_cast<AFX_MODULE_STATE*>(uistate::CurrentModuleState());
    return current ? current : AfxGetStaticModuleState();
}

// The previous pointer is saved even when it is null (nothing switched yet), so the destructor
// restores exactly what the caller had and nested switches unwind in order.
AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state) : previous_(uistate::CurrentModuleState()) {
    uistate::SetCurrentModuleState(state);
}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() { uistate::SetCurrentModuleState(previous_); }

loader::Module AfxGetInstanceHandle() {
    const std::string& own = AfxGetModuleState()->moduleFile;
    // The program itself has an empty moduleFile and so no loader handle.
    return own.empty() ? loader::kNoModule : loader::core::ModuleOfFile(own);
}

loader::Module AfxGetResourceHandle() { return AfxGetModuleState()->resourceHandle; }

void AfxSetResourceHandle(loader::Module handle) {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    const std::string file = handle == loader::kNoModule ? std::string() : loader::core::ModuleFileName(handle);
    // A null handle, one the loader cannot name, or the module's own handle resets resourceHandle
    // to kNoModule and resourceFile to moduleFile. Any other handle, such as a language library,
    // redirects resourceFile to its file.
    if (file.empty() || file == s->moduleFile) {
        s->resourceHandle = loader::kNoModule;
        s->resourceFile = s->moduleFile;
    } else {
        s->resourceHandle = handle;
        s->resourceFile = file;
    }
}

void AfxOleLockApp() { ++AfxGetModuleState()->lockCount; }
void AfxOleUnlockApp() { --AfxGetModuleState()->lockCount; }
// Exit is allowed only at exactly zero, so each Lock needs one matching Unlock.
bool AfxOleCanExitApp() { return AfxGetModuleState()->lockCount == 0; }

void RegisterModuleResourceTable(std::string_view kind, const void* table, const void* inModule) {
    std::string file = com::ModuleFileOfAddress(inModule);
    // An address whose module file cannot be found registers nothing, without error.
    if (!file.empty()) loader::core::RegisterModuleResource(file, kind, table);
}

std::array<const void*, 2> ModuleResourceTables(std::string_view kind) {
    const AFX_MODULE_STATE* s = AfxGetModuleState();
    // With no language library both entries name the same file, so a miss is looked up twice.
    return {loader::core::FindFileResource(s->resourceFile, kind), loader::core::FindFileResource(s->moduleFile, kind)};
}

void RegisterModuleStrings(const StringTable* table, const void* inModule) {
    RegisterModuleResourceTable("strings", table, inModule);
}

std::string LoadStringFrom(const std::string& file, int id) {
    auto* table = static_cast<const StringTable*>(loader::core::FindFileResource(file, "strings"));
    if (!table) return {};
    auto it = table->find(id);
    return it == table->end() ? std::string() : it->second;
}

std::string LoadString(int id) { return LoadStringFrom(AfxGetModuleState()->resourceFile, id); }

bool WinHelp(HWND window, const std::string& file, unsigned command, std::uintptr_t data) {
    char buf[96];
    std::snprintf(buf, sizeof buf, " command=%u data=%lu window=0x%08lX", command, static_cast<unsigned long>(data),
                  static_cast<unsigned long>(window));
    uistate::RecordHelp(file + buf);
    // The system's viewer takes the request (it notes a missing file).
    const std::string& app = AfxGetModuleState()->appName;
    // As the system's call: the request was handed on, whatever the viewer
    // then finds (a missing file is its to say).
    (void)help::WinHelp(app.empty() ? uistate::ApplicationTitle() : app, file, command, data);
    return true;
}

bool CFrameWnd::Attach(HWND window) {
    // A frame that already wraps a window refuses a second one until Detach; a null handle is
    // refused too.
    if (m_hWnd || !window) return false;
    m_hWnd = window;
    return true;
}

HWND CFrameWnd::Detach() {
    HWND w = m_hWnd;
    m_hWnd = 0;
    return w;
}

void CFrameWnd::OnHelp() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    WinHelp(m_hWnd, s->helpFile, HELP_FINDER, 0);
}

bool CCmdTarget::OnCmdMsg(unsigned id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    if (code == CN_UPDATE_COMMAND_UI) {
        auto it = updates_.find(id);
        if (it != updates_.end()) {
            // An id registered with an empty handler still counts as handled and stops the routing
            // here.
            if (it->second) it->second(static_cast<CCmdUI*>(extra));
            return true;
        }
    } else if (code == CN_COMMAND) {
        auto it = commands_.find(id);
        if (it != commands_.end()) {
            // A handler-information query only records this target as the owner; the handler does
            // not run.
            if (info)
                info->target = this;
            else if (it->second)
                it->second();
            return true;
        }
    }
    // Unhandled ids, and codes other than these two, go down the chain; its end answers false.
    CCmdTarget* next = NextCommandTarget();
    return next ? next->OnCmdMsg(id, code, extra, info) : false;
}

}  // namespace orvo::mfc
