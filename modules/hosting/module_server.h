// What every extension module's server does the same way: its language
// library loaded as its resource source at start and freed at its end, and
// its four exports, each under the module's own state. A module's source
// uses ORVO_MODULE_SERVER_EXPORTS once, at file scope. Interface thread
// only.
#pragma once

#include <string>

#include "modules/hosting/host_control.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::hosting {

// Loads "<language folder>\<fileName>" through the suite's common library
// and makes it the current state's resource source; without it the module
// keeps its own resources. Gives the library (kNoModule when none).
loader::Module LoadModuleLanguage(const std::string& fileName);
// Frees it and gives the state its own resources back.
void FreeModuleLanguage(loader::Module& language);

}  // namespace orvo::hosting

// The four exports of a module whose type library is `libid`.
#define ORVO_MODULE_SERVER_EXPORTS(libid)                                                                \
    extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllCanUnloadNow() {                                      \
        AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState());                                        \
        return ::orvo::hosting::ServerCanUnloadNow();                                                    \
    }                                                                                                    \
    extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllGetClassObject(::orvo::com::REFCLSID clsid,           \
                                                                  ::orvo::com::REFIID iid, void** out) { \
        AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState());                                        \
        return ::orvo::hosting::ServerGetClassObject(clsid, iid, out);                                   \
    }                                                                                                    \
    extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllRegisterServer() {                                    \
        AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState());                                        \
        return ::orvo::hosting::ServerRegister();                                                        \
    }                                                                                                    \
    extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllUnregisterServer() {                                  \
        AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState());                                        \
        return ::orvo::hosting::ServerUnregister(libid);                                                 \
    }
