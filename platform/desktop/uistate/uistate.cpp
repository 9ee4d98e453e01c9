/*
 * Keeps the toolkit's process-wide values in one function-local State object behind plain getters
 * and setters, with two-way maps between window pointers and numeric handles, a menu map per
 * handle and a mutex-guarded list of help lines.
 */
#include "platform/desktop/uistate/uistate.h"

#include <map>
#include <mutex>

namespace orvo::uistate {
namespace {

struct State {
    void* app = nullptr;
    void* answerer = nullptr;
    std::string title;
    int nextTimer = 1;
    void* moduleState = nullptr;
    std::map<void*, std::uintptr_t> handles;
    std::map<std::uintptr_t, void*> windows;
    std::map<std::uintptr_t, void*> menus;
    // Handles grow by 4 and are never reused: 0x00010010, 0x00010014, and so on.
    std::uintptr_t nextHandle = 0x00010010;
    std::mutex helpMu;
    std::vector<std::string> help;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

void* CurrentApplication() { return S().app; }
void SetCurrentApplication(void* app) { S().app = app; }
void* InstalledAnswerer() { return S().answerer; }
void SetInstalledAnswerer(void* answerer) { S().answerer = answerer; }
const std::string& ApplicationTitle() { return S().title; }
void SetApplicationTitle(std::string title) { S().title = std::move(title); }
int NextTimerId() { return S().nextTimer++; }
void* CurrentModuleState() { return S().moduleState; }
void SetCurrentModuleState(void* state) { S().moduleState = state; }

std::uintptr_t HandleOfWindow(void* window) {
    if (!window) return 0;
    State& s = S();
    auto it = s.handles.find(window);
    if (it != s.handles.end()) return it->second;
    std::uintptr_t h = s.nextHandle;
    s.nextHandle += 4;
    // Both maps are filled, so lookups work in either direction.
    s.handles.emplace(window, h);
    s.windows.emplace(h, window);
    return h;
}

void* WindowOfHandle(std::uintptr_t handle) {
    auto it = S().windows.find(handle);
    return it == S().windows.end() ? nullptr : it->second;
}

void ForgetWindow(void* window) {
    State& s = S();
    auto it = s.handles.find(window);
    if (it == s.handles.end()) return;
    // The menu goes with the handle; the counter never goes back, so a stale handle finds nothing.
    s.windows.erase(it->second);
    s.menus.erase(it->second);
    s.handles.erase(it);
}

// nullptr always erases; a menu is stored only for a handle that has a window, and an unknown
// handle is ignored.
void SetWindowMenu(std::uintptr_t handle, void* menu) {
    State& s = S();
    if (!menu)
        s.menus.erase(handle);
    else if (s.windows.count(handle))
        s.menus[handle] = menu;
}

void* WindowMenu(std::uintptr_t handle) {
    auto it = S().menus.find(handle);
    return it == S().menus.end() ? nullptr : it->second;
}

void RecordHelp(const std::string& line) {
    std::lock_guard<std::mutex> lock(S().helpMu);
    S().help.push_back(line);
}

std::vector<std::string> HelpRequests() {
    std::lock_guard<std::mutex> lock(S().helpMu);
    // Returns a copy under the lock, so the caller reads it without racing RecordHelp.
    return S().help;
}

void ClearHelpRequests() {
    std::lock_guard<std::mutex> lock(S().helpMu);
    S().help.clear();
}

}  // namespace orvo::uistate
