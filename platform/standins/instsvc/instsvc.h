// The desktop suite's installer-services object (stand-in): an in-process
// server "InstSvc.dll" of the suite for one class, whose dual interface
// IInstallerServices tells where the suite is installed and which version it
// is, from the suite's record in the machine hive (the key
// "Software\Orvo\Desktop": the text "Path", and the text "VersionText" such
// as "4.1").
//
// The suite's installation registers it (RegisterSuite): the server's
// placeholder file in the install folder, the class's keys with that file as
// its in-process server, and the suite's record. A new data root gets it
// through SeedDefaults, with the version "4.1". Programs reach the object
// only through CoCreateInstance, which loads the server through the loader
// (it counts as installed while its file lies in the install folder).
//
// Failures a caller meets: a class that is not registered
// (REGDB_E_CLASSNOTREG from CoCreateInstance), a creation that fails, and a
// getter that fails (E_FAIL with error information). A call log and fault
// injection serve tests. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/com/automation.h"
#include "platform/desktop/com/com.h"

namespace orvo::instsvc {

using com::BSTR;
using com::HRESULT;

class IInstallerServices : public com::IDispatch {
public:
    static constexpr com::GUID kIid = com::Guid("{7686FC58-EA6F-11D5-823E-00C04FA03755}");
    // The install folder as the record holds it ("" when none).
    virtual HRESULT GetDesktopLocation(BSTR* location) = 0;
    // The version text ("" when none).
    virtual HRESULT GetDesktopVersion(BSTR* version) = 0;

protected:
    ~IInstallerServices() = default;
};

inline constexpr com::GUID CLSID_InstallerServices = com::Guid("{7686FC59-EA6F-11D5-823E-00C04FA03755}");
inline constexpr const char* kServerName = "InstSvc.dll";
inline constexpr const char* kProgId = "OrvoDesktop.InstallerServices";
inline constexpr const char* kVersionTextValue = "VersionText";
// The version a new data root records.
inline constexpr const char* kDefaultVersionText = "4.1";
// Dispatch numbers of the two getters (a method or a property get, no
// arguments, a text result).
inline constexpr com::DISPID kDispidDesktopLocation = 1;
inline constexpr com::DISPID kDispidDesktopVersion = 2;

// What the suite's installer leaves: the server file in `installFolder` (a
// native path), the class registered with it, and the record (the folder as
// a Windows-1252 text, and `versionText`). Values there already are kept
// unless `replace`. Throws std::runtime_error when it cannot.
void RegisterSuite(const std::string& installFolder, const std::string& versionText, bool replace);
// First-run defaults of the data root `root`: the suite's install folder
// (root::DesktopFolder) registered with version "4.1"; what is there stays.
// Listed in the install seed list (platform/standins/install).
void SeedDefaults(const std::string& root);
// Removes the class's registration (the suite's record stays).
void UnregisterServer();

// ---- for tests ----------------------------------------------------------
// One line per call: "CreateInstance", "GetDesktopLocation",
// "GetDesktopVersion".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
enum class Fault {
    kNone,
    kCreate,  // the next creation fails (E_OUTOFMEMORY from the factory)
    kGetter,  // the next getter fails with E_FAIL and error information
};
void FailNextCallForTesting(Fault f, int skip = 0);  // the call after `skip` more calls
// The error information's description of an injected getter failure.
inline constexpr const char* kGetterFailure = "The desktop suite's record cannot be read.";

}  // namespace orvo::instsvc
