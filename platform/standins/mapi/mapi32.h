// The stand-in "mapi32.dll": the messaging library's exports over the
// simulated mail system of store.h, built as a shared library of its own
// (one state per process: a host, the plug-ins it loads, tests and tools see
// one call log, one set of faults and one set of counters).
//
// Callers load it by name through the loader ("mapi32.dll") once it is
// installed: Install() puts the file "mapi32.dll" into the desktop suite's
// install folder (the loader then opens the build's library: the copy the
// process holds, else the one on its search path) and writes "MAPIX" = "1"
// under the messaging key of the machine hive. The entry points are those of
// mapi_defs.h; HrQueryAllRows, FreePadrlist and FreeProws are also found by
// their ordinals (75, 139, 140), registered with the loader when the library
// is loaded.
//
// For tests: a call log (one line per export and object method called),
// faults (the n-th use of any call fails with a chosen result), the
// initialisation balance, live buffers and live objects. A missing export
// is made with loader::SetMissingForTesting("mapi32.dll", "#75").
// Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/standins/mapi/mapi_defs.h"

extern "C" {
ORVO_EXPORT orvo::mapi::HRESULT MAPIInitialize(orvo::mapi::LPVOID lpMapiInit);
ORVO_EXPORT void MAPIUninitialize();
ORVO_EXPORT orvo::mapi::HRESULT MAPILogonEx(orvo::mapi::ULONG_PTR ulUIParam, orvo::mapi::LPSTR lpszProfileName,
                                            orvo::mapi::LPSTR lpszPassword, orvo::mapi::ULONG flFlags,
                                            orvo::mapi::LPMAPISESSION* lppSession);
ORVO_EXPORT orvo::mapi::SCODE MAPIAllocateBuffer(orvo::mapi::ULONG cbSize, orvo::mapi::LPVOID* lppBuffer);
ORVO_EXPORT orvo::mapi::SCODE MAPIAllocateMore(orvo::mapi::ULONG cbSize, orvo::mapi::LPVOID lpObject,
                                               orvo::mapi::LPVOID* lppBuffer);
ORVO_EXPORT orvo::mapi::ULONG MAPIFreeBuffer(orvo::mapi::LPVOID lpBuffer);
ORVO_EXPORT orvo::mapi::HRESULT MAPIAdminProfiles(orvo::mapi::ULONG ulFlags, orvo::mapi::LPPROFADMIN* lppProfAdmin);
ORVO_EXPORT orvo::mapi::HRESULT HrQueryAllRows(orvo::mapi::LPMAPITABLE lpTable, orvo::mapi::LPSPropTagArray lpPropTags,
                                               orvo::mapi::LPSRestriction lpRestriction,
                                               orvo::mapi::LPSSortOrderSet lpSortOrderSet, orvo::mapi::LONG crowsMax,
                                               orvo::mapi::LPSRowSet* lppRows);
ORVO_EXPORT void FreeProws(orvo::mapi::LPSRowSet lpRows);
ORVO_EXPORT void FreePadrlist(orvo::mapi::LPADRLIST lpAdrList);
ORVO_EXPORT orvo::mapi::HRESULT LAUNCHWIZARD(orvo::mapi::HWND hParentWnd, orvo::mapi::ULONG ulFlags,
                                             orvo::mapi::LPCSTR* lppszServiceNameToAdd, orvo::mapi::ULONG cbBufferMax,
                                             orvo::mapi::LPSTR lpszNewProfileName);
}

namespace orvo::mapi {

// Installs the library for this data root (see above); false with a
// reason when the file or the registry value cannot be written.
ORVO_EXPORT bool Install(std::string* error);
// Removes the installed file and the "MAPIX" value (the key stays).
ORVO_EXPORT bool Uninstall(std::string* error);

// ---- for tests ------------------------------------------------------------------------
// The n-th use (1 = the next) of `call` from now fails with `hr`; `call` is
// an export's name or "Interface::Method" ("IMAPITable::QueryRows").
ORVO_EXPORT void FailCallForTesting(const std::string& call, int n, HRESULT hr);
ORVO_EXPORT void ClearFaultsForTesting();
// The last lines called (bounded), and clearing them.
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// MAPIInitialize calls not yet balanced by MAPIUninitialize.
ORVO_EXPORT int InitBalanceForTesting();
// Buffers allocated and not freed (chained blocks count with their first).
ORVO_EXPORT long LiveBuffersForTesting();
// The library's objects alive (sessions, stores, folders, tables, ...).
ORVO_EXPORT long LiveObjectsForTesting();
// The flags of the last MAPILogonEx and IMAPIFolder::CopyMessages.
ORVO_EXPORT ULONG LastLogonFlagsForTesting();
ORVO_EXPORT ULONG LastCopyMessagesFlagsForTesting();
// Clears the faults, the call log, the flags and the initialisation balance
// (live objects and buffers are real: they are not reset).
ORVO_EXPORT void ResetForTesting();

}  // namespace orvo::mapi
