// The desktop suite's common library (stand-in): loading a module's
// language library, whose resources then serve the module's strings and
// dialogs. The library is loaded through the loader (platform/desktop/loader), so
// its table registers itself, keyed by its file.
//
// A shared library (libOrvoCmn): the modules that call it and the host that
// loads them see one call log and one set of injected faults. Interface
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/desktop/loader/loader.h"

namespace orvo::orvocmn {

// Loads the language library `name` (a Windows-1252 text): a bare file name
// is looked up, ignoring case, in the desktop suite's install folder only;
// a name with a folder in that folder. `instance` is the calling module's
// own handle (kNoModule when the loader did not load it); `scratch`, when
// given, receives it. Gives the language library's handle, or `instance`
// when there is no such library or it cannot be loaded, so the result is
// always usable as the module's resource handle.
[[nodiscard]] ORVO_EXPORT loader::Module LoadLanguageModule(const std::string& name, loader::Module instance,
                                                            std::uint32_t* scratch);
// Frees what LoadLanguageModule gave: nothing when that was `instance` (or
// kNoModule).
ORVO_EXPORT void FreeLanguageModule(loader::Module language, loader::Module instance);

// ---- the interface font and the suite's preferences --------------------------
// The face name of the desktop's interface font (ordinal 1000), asked with
// the caller's two string keys (kept for the caller's form): the face the
// canvas draws with (kUiFontFace); "" when the query fails.
inline constexpr const char* kUiFontFace = "DejaVu Sans";
[[nodiscard]] ORVO_EXPORT std::string QueryUiFontFace(int faceKey, int sizeKey);
// An integer preference of the desktop (ordinal 1001): `key` of `section` in
// the desktop profile (OrvoDesktop.ini in the install folder), `def` when it
// is missing, not a number, there is no data root, or the call fails.
[[nodiscard]] ORVO_EXPORT int ReadSuitePreference(const std::string& section, const std::string& key, int def);

// ---- for tests --------------------------------------------------------------
// One line a call: "LoadLanguageModule Mailloc.DLL", then
// "FreeLanguageModule language" (a language library freed) or
// "FreeLanguageModule instance" (nothing to free).
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The next LoadLanguageModule finds no library (gives the instance).
ORVO_EXPORT void FailNextLoadForTesting();
// The next call of any of the library's functions fails: a font query gives
// "", a preference its default. Logged as "QueryUiFontFace 30018 12533",
// "ReadSuitePreference Preferences Private".
ORVO_EXPORT void FailNextCallForTesting();

}  // namespace orvo::orvocmn
