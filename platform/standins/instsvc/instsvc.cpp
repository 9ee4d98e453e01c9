/*
 * Answers an in-process COM class, registered with the loader under kServerName, whose objects
 * read the desktop suite's install folder and version from the machine hive. CoCreateInstance
 * reaches DllGetClassObject, which hands out a Factory; the factory makes InstallerServices
 * objects. gLive counts live factories and objects, and gServerLocks counts LockServer calls;
 * together they decide DllCanUnloadNow. RegisterSuite writes what CoCreateInstance needs in order
 * to succeed: the placeholder server file, the class keys and the record values. Each logged call
 * can be failed on demand through gCalls for tests.
 */
#include "platform/standins/instsvc/instsvc.h"

#include <atomic>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/pictoreg/pictoreg.h"

// Every program linking the stand-in gets this object file, whose
// registration with the loader must run although nothing names it.
extern "C" {
int orvo_instsvc_anchor = 0;
}

namespace orvo::instsvc {
namespace {

using namespace com;
using registry::Hive;

// Logs each call by name and hands back any fault armed by FailNextCallForTesting.
standin::CallLog<Fault> gCalls;
std::atomic<int> gServerLocks{0};
// Objects of the server alive (the class factory's included).
std::atomic<int> gLive{0};

// Turns a logged Fault::kNone into "no fault", so a caller only has to check for the one fault it
// handles.
std::optional<Fault> Enter(const std::string& line) {
    auto f = gCalls.Enter(line);
    if (f && *f == Fault::kNone) return std::nullopt;
    return f;
}

// Gives a record's text as a new BSTR; the injected failure comes with
// error information, as the suite's object raises it.
HRESULT ReadRecord(const char* call, const char* value, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only kGetter fails a getter; the out pointer stays null, and the error information is set
    // before E_FAIL is returned.
    if (auto f = Enter(call); f && *f == Fault::kGetter) {
        SetError(IInstallerServices::kIid, "InstallerServices", kGetterFailure);
        return E_FAIL;
    }
    // A missing key or value reads as "", as the test that deletes VersionText expects.
    std::string text = registry::GetString(Hive::LocalMachine, pictoreg::kDesktopKey, value).value_or("");
    *out = AllocAnsi(text);
    // A null result from AllocAnsi is reported as out of memory; on success the caller owns the
    // BSTR.
    return *out ? S_OK : E_OUTOFMEMORY;
}

class InstallerServices final
    : public Object<InstallerServices, DispatchByNumber<IInstallerServices>, ISupportErrorInfo> {
public:
    InstallerServices() { ++gLive; }
    ~InstallerServices() override { --gLive; }
    HRESULT GetDesktopLocation(BSTR* location) override {
        return ReadRecord("GetDesktopLocation", pictoreg::kDesktopPathValue, location);
    }
    HRESULT GetDesktopVersion(BSTR* version) override {
        return ReadRecord("GetDesktopVersion", kVersionTextValue, version);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   std::uint32_t*) override {
        // Only the two getters exist, and each must be called as a method or property get with no
        // arguments; for example, dispid 3 is rejected before anything is logged.
        if (id != kDispidDesktopLocation && id != kDispidDesktopVersion) return DISP_E_MEMBERNOTFOUND;
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        BSTR text = nullptr;
        // Dispatch calls go through the interface methods, so they are logged and fault-injected
        // just like direct calls.
        HRESULT hr = id == kDispidDesktopLocation ? GetDesktopLocation(&text) : GetDesktopVersion(&text);
        if (FAILED(hr)) {
            // The test expects the resulting description to be kGetterFailure.
            FillExcepInfo(excep, hr, "InstallerServices", "");
            return DISP_E_EXCEPTION;
        }
        // On success the BSTR's ownership passes into the caller's VARIANT; when no result is
        // asked for, it is freed here.
        if (result) {
            VariantClear(result);
            result->vt = VT_BSTR;
            result->bstrVal = text;
        } else {
            SysFreeString(text);
        }
        return S_OK;
    }
    // Only IInstallerServices reports error information.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IInstallerServices::kIid ? S_OK : S_FALSE; }

protected:
    // IDispatch is reached through the IInstallerServices base, so the dispatch pointer is the
    // dual interface itself; any other iid gets nullptr here.
    void* Extra(REFIID iid) override {
        return iid == IDispatch::kIid ? static_cast<IDispatch*>(static_cast<IInstallerServices*>(this)) : nullptr;
    }
};

class Factory final : public Object<Factory, IClassFactory> {
public:
    Factory() { ++gLive; }
    ~Factory() override { --gLive; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (auto f = Enter("CreateInstance"); f && *f == Fault::kCreate) return E_OUTOFMEMORY;
        // The temporary reference keeps the new object alive across QueryInterface. The Release
        // then leaves the caller's reference alone, or destroys the object if the iid was refused.
        auto* obj = new InstallerServices();
        obj->AddRef();
        HRESULT hr = obj->QueryInterface(iid, out);
        obj->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        // A LockServer(FALSE) undoes one earlier lock; any count above zero blocks unloading.
        gServerLocks += lock ? 1 : -1;
        return S_OK;
    }
};

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_InstallerServices) return CLASS_E_CLASSNOTAVAILABLE;
    // Each request gets a new factory, which counts in gLive while it lives.
    auto* f = new Factory();
    f->AddRef();
    HRESULT hr = f->QueryInterface(iid, out);
    f->Release();
    return hr;
}

HRESULT DllCanUnloadNow() { return gLive == 0 && gServerLocks == 0 ? S_OK : S_FALSE; }

// Runs during static initialisation: it registers both exports by name with the loader, under the
// server's file name.
const bool kRegistered = loader::RegisterStandIn(
    kServerName, {
                     {"DllGetClassObject", 0, reinterpret_cast<loader::Proc>(&DllGetClassObject)},
                     {"DllCanUnloadNow", 0, reinterpret_cast<loader::Proc>(&DllCanUnloadNow)},
                 });

}  // namespace

void RegisterSuite(const std::string& installFolder, const std::string& versionText, bool replace) {
    (void)kRegistered;
    if (!files::DirectoryExists(installFolder) && !files::CreateDirectories(installFolder))
        throw std::runtime_error("cannot create " + installFolder);
    std::string server = text::JoinPath(installFolder, kServerName);
    // An existing server file is left as it is; only a missing one is written as a placeholder.
    if (!files::FileExists(server)) {
        const std::string note = "Placeholder for the installer services of the desktop suite.\r\n";
        if (!files::WriteWholeFile(server, std::vector<std::uint8_t>(note.begin(), note.end())))
            throw std::runtime_error("cannot write " + server + ": " + files::ErrorText(files::GetLastError()));
    }
    ClassRegistration r;
    r.clsid = CLSID_InstallerServices;
    r.progId = kProgId;
    r.typeName = "InstallerServices Class";
    r.serverFile = text::Utf8ToAnsi(server);
    r.threading = "Apartment";
    if (FAILED(RegisterClassKeys(r))) throw std::runtime_error("cannot register the installer services");
    // Unless replace is set, a value already in the record wins. The test shows this: "5.0"
    // survives a later "3.5", then is replaced when replace is true.
    auto set = [&](const char* name, const std::string& value) {
        if (!replace && registry::GetString(Hive::LocalMachine, pictoreg::kDesktopKey, name)) return;
        if (!registry::SetString(Hive::LocalMachine, pictoreg::kDesktopKey, name, value))
            throw std::runtime_error(std::string("cannot record the desktop suite's ") + name);
    };
    set(pictoreg::kDesktopPathValue, text::Utf8ToAnsi(installFolder));
    set(kVersionTextValue, versionText);
}

void SeedDefaults(const std::string& root) {
    (void)root;
    RegisterSuite(root::DesktopFolder(), kDefaultVersionText, false);
}

// The result is dropped: removing a registration that is absent is not an error here.
void UnregisterServer() { (void)UnregisterClassKeys(CLSID_InstallerServices, kProgId); }

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }
void ClearCallLogForTesting() { gCalls.Clear(); }
// skip counts further logged calls before the fault hits.
void FailNextCallForTesting(Fault f, int skip) { gCalls.FailNext(f, skip); }

}  // namespace orvo::instsvc
