// The window toolkit's process-wide state, kept in one shared library so that
// a program and every module it loads with dlopen see one living
// application, one installed answerer, one application title, one current
// module state, one table of window handles (and their menu bars) and one
// help recorder, as they would see one system library. The toolkit
// (platform/desktop/ui) and the class library facade (platform/desktop/mfc) keep their
// state here; nothing else should.
//
// The values are untyped pointers: each module links its own copy of the
// toolkit's code, and only the toolkit knows the types. Interface thread
// only, except the help recorder, which is thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::uistate {

// The living ui::Application, nullptr when none.
ORVO_EXPORT void* CurrentApplication();
ORVO_EXPORT void SetCurrentApplication(void* app);

// The installed ui::Answerer; nullptr: each toolkit copy's default.
ORVO_EXPORT void* InstalledAnswerer();
ORVO_EXPORT void SetInstalledAnswerer(void* answerer);

ORVO_EXPORT const std::string& ApplicationTitle();
ORVO_EXPORT void SetApplicationTitle(std::string title);

// Numbers timers, one sequence a process.
ORVO_EXPORT int NextTimerId();

// The class-library module state that is current (an mfc::AFX_MODULE_STATE);
// nullptr: the program's own.
ORVO_EXPORT void* CurrentModuleState();
ORVO_EXPORT void SetCurrentModuleState(void* state);

// Window handles: a number for a window object, stable while it lives. 0 is
// no window. Handles start at 0x00010010 and step by 4, as small numbers
// that no pointer could be mistaken for.
ORVO_EXPORT std::uintptr_t HandleOfWindow(void* window);
// The window of a handle; nullptr for 0, a stale or an unknown handle.
ORVO_EXPORT void* WindowOfHandle(std::uintptr_t handle);
// Called when the window goes; its handle is never given again.
ORVO_EXPORT void ForgetWindow(void* window);

// A window's menu bar (an mfc::CMenu), as the system keeps it for the
// window: set by the window's owner (nullptr takes it away), read by any
// module; nullptr for a window without one. Forgotten with the window.
ORVO_EXPORT void SetWindowMenu(std::uintptr_t handle, void* menu);
ORVO_EXPORT void* WindowMenu(std::uintptr_t handle);

// The help system stand-in: every help request is recorded, one line each,
// "<file> command=<n> data=<n> window=<handle>".
ORVO_EXPORT void RecordHelp(const std::string& line);
ORVO_EXPORT std::vector<std::string> HelpRequests();
ORVO_EXPORT void ClearHelpRequests();

}  // namespace orvo::uistate
