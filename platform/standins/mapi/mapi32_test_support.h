// The messaging library's test side under short names, for the tests of the
// plug-ins that drive it: reset, install, faults, the call log, counters,
// the profile wizard's controls and where a folder's files lie. Tests link
// the library (orvo_mapi), so the copy the plug-in loads by name is theirs.
// Interface thread; see mapi32.h.
#pragma once

#include <string>
#include <vector>

#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"

namespace orvo::mapi::testing {

inline void Reset() { ResetForTesting(); }
// What `mapisim install` does; throws when it cannot.
inline void Install() {
    std::string error;
    if (!mapi::Install(&error)) throw std::runtime_error(error);
}
inline void Uninstall() {
    std::string error;
    if (!mapi::Uninstall(&error)) throw std::runtime_error(error);
}
// The name the loader counts the library's loads under.
inline std::string LibraryFile() { return kMapiLibrary; }
// Calls are export names ("MAPILogonEx") or "Interface::Method"
// ("IMsgStore::GetReceiveFolder", "IMAPITable::QueryRows").
inline void FailCall(const std::string& call, int nth, HRESULT hr) { FailCallForTesting(call, nth, hr); }
inline void ClearFaults() { ClearFaultsForTesting(); }
inline long LiveObjects() { return LiveObjectsForTesting(); }
inline long UnfreedBuffers() { return LiveBuffersForTesting(); }
inline int InitializeBalance() { return InitBalanceForTesting(); }
inline ULONG LastLogonFlags() { return LastLogonFlagsForTesting(); }
inline ULONG LastCopyMessagesFlags() { return LastCopyMessagesFlagsForTesting(); }
// One line a call: the call's name, then its details ("MAPILogonEx Work 0x1012").
inline std::vector<std::string> CallLog() { return CallLogForTesting(); }
inline void ClearCallLog() { ClearCallLogForTesting(); }
inline std::string FolderPath(std::uint32_t store, store::Folder f) { return store::FolderPath(store, f); }

// The profile wizard's dialog (LAUNCHWIZARD): its name, caption, edits and
// buttons, for an answerer or the action driver.
inline constexpr const char* kWizardDialog = "TProfileWizard";
inline constexpr const char* kWizardCaption = "Profile Wizard";
inline constexpr const char* kWizardProfileName = "ProfileName";
inline constexpr const char* kWizardDisplayName = "DisplayName";
inline constexpr const char* kWizardAddress = "Address";
inline constexpr const char* kWizardOk = "OK";
inline constexpr const char* kWizardCancel = "Cancel";

}  // namespace orvo::mapi::testing
