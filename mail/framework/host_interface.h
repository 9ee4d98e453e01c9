// The message-host interface: the fifteen functions a mail plug-in exports
// and the mail host calls, one header for both sides. Every argument is a
// 32-bit integer or a native pointer; every result is a PlugInStatus.
//
// A plug-in defines the functions it exports (C linkage, marked exported);
// a host never links them but binds them at run time through the export
// table below. The table keeps the interface's ordinals (1 to 15, in the
// alphabetical order of the names); ELF has no export ordinals, so a host
// that binds by ordinal looks the name up in the table and the plug-in
// exports the names only.
//
// Ownership: texts and blocks the host passes stay the host's; an array
// that GetAllMsgs makes goes back through the same plug-in's FreeMailMsg.
// Calls run on the host's thread; the plug-ins take no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "mail/framework/mail_msg.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/loader/loader.h"

namespace orvo::mail {

using PlugInStatus = std::int32_t;
// A window handle of the toolkit (0 none).
using HostWindow = std::uintptr_t;

// PlugInStatus values.
namespace status {
inline constexpr PlugInStatus kOk = 0;
inline constexpr PlugInStatus kNotSupported = 1;  // also SetHostConfigInfo after a commit
inline constexpr PlugInStatus kCommitted = 1;
inline constexpr PlugInStatus kMailSystemFailed = 3;
inline constexpr PlugInStatus kCannotCreate = 4;
inline constexpr PlugInStatus kOutOfMemory = 5;
inline constexpr PlugInStatus kCannotInitialise = 100;
inline constexpr PlugInStatus kLogonFailed = 200;
inline constexpr PlugInStatus kPasswordRefused = 201;
inline constexpr PlugInStatus kPostOfficeNotFound = 202;
inline constexpr PlugInStatus kRecipientFailed = 203;
inline constexpr PlugInStatus kCannotLoadMapi = 204;
inline constexpr PlugInStatus kMapiNotInstalled = 205;
inline constexpr PlugInStatus kEntryPointMissing = 209;
inline constexpr PlugInStatus kBufferTooSmall = 210;
inline constexpr PlugInStatus kNullArgument = 211;
inline constexpr PlugInStatus kMessageNotFound = 212;
inline constexpr PlugInStatus kMessageUnreadable = 213;
}  // namespace status

// What DisplayConfigWizardPages writes through its last argument.
enum WizardOutcome : std::int32_t { kWizardCancelled = 0, kWizardFinished = 1, kWizardBack = 2 };

// Priorities of SetMsgPriority.
inline constexpr std::int32_t kPriorityHigh = 0, kPriorityNormal = 1, kPriorityLow = 2;

}  // namespace orvo::mail

extern "C" {
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus DeleteMsg(const orvo::mail::MailMsg* message);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus DisplayConfigWizardPages(orvo::mail::HostWindow parent,
                                                                            std::int32_t userId, const char* hostName,
                                                                            std::int32_t unused1, std::int32_t unused2,
                                                                            std::int32_t chained,
                                                                            std::int32_t* outcome);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus FreeMailMsg(orvo::mail::MailMsg** messages, std::int32_t count);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus GetAllMsgs(orvo::mail::MailMsg*** messages, std::int32_t* count,
                                                              std::int32_t headersOnly);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus GetHostConfigInfo(std::int32_t userId, char* buffer,
                                                                     std::int32_t* size);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus GetSupportedHosts(char* buffer, std::int32_t* size);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus Initialize();
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus Logoff();
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus Logon(std::int32_t openStore, std::int32_t userId);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus SendMsg(const orvo::mail::MailMsg* message);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus SetHostConfigInfo(std::int32_t userId, std::int32_t commit);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus SetMsg(const orvo::mail::MailMsg* message);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus SetMsgPriority(const orvo::mail::MailMsg* message,
                                                                  std::int32_t priority);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus SetMsgReadStatus(const orvo::mail::MailMsg* message,
                                                                    std::int32_t read);
[[nodiscard]] ORVO_EXPORT orvo::mail::PlugInStatus Uninitialize();
}

namespace orvo::mail {

// The export table: name and ordinal of each function.
struct HostExport {
    const char* name;
    std::uint16_t ordinal;
};
inline constexpr std::array<HostExport, 15> kHostExports{{
    {"DeleteMsg", 1},
    {"DisplayConfigWizardPages", 2},
    {"FreeMailMsg", 3},
    {"GetAllMsgs", 4},
    {"GetHostConfigInfo", 5},
    {"GetSupportedHosts", 6},
    {"Initialize", 7},
    {"Logoff", 8},
    {"Logon", 9},
    {"SendMsg", 10},
    {"SetHostConfigInfo", 11},
    {"SetMsg", 12},
    {"SetMsgPriority", 13},
    {"SetMsgReadStatus", 14},
    {"Uninitialize", 15},
}};

// The name of an ordinal; nullptr for one the interface does not have.
constexpr const char* HostExportName(std::uint16_t ordinal) {
    for (const HostExport& e : kHostExports)
        if (e.ordinal == ordinal) return e.name;
    return nullptr;
}

// The host's view of a loaded plug-in: one pointer per export, null for
// those the plug-in does not export.
struct HostInterface {
    decltype(&::DeleteMsg) deleteMsg = nullptr;
    decltype(&::DisplayConfigWizardPages) displayConfigWizardPages = nullptr;
    decltype(&::FreeMailMsg) freeMailMsg = nullptr;
    decltype(&::GetAllMsgs) getAllMsgs = nullptr;
    decltype(&::GetHostConfigInfo) getHostConfigInfo = nullptr;
    decltype(&::GetSupportedHosts) getSupportedHosts = nullptr;
    decltype(&::Initialize) initialize = nullptr;
    decltype(&::Logoff) logoff = nullptr;
    decltype(&::Logon) logon = nullptr;
    decltype(&::SendMsg) sendMsg = nullptr;
    decltype(&::SetHostConfigInfo) setHostConfigInfo = nullptr;
    decltype(&::SetMsg) setMsg = nullptr;
    decltype(&::SetMsgPriority) setMsgPriority = nullptr;
    decltype(&::SetMsgReadStatus) setMsgReadStatus = nullptr;
    decltype(&::Uninitialize) uninitialize = nullptr;

    // How many of the fifteen are bound.
    int Count() const;
};

// Binds every export the module has, each by its ordinal through the
// table. Thread-safe as the loader is.
HostInterface BindHostInterface(loader::Module module);

}  // namespace orvo::mail
