// The records the synchronisation manager and the conduit manager hand to
// a conduit's configuration and information entry points, in their byte
// layouts (all fields 32-bit, no pointers), and what every conduit's entry
// points share: the version and information answers, the action dialog's
// choices and the help file beside the host program. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "platform/desktop/loader/loader.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits {

// Handed to CfgConduit (352 bytes).
struct ConduitConfigRecord {
    std::uint32_t version;  // must be 1
    std::uint32_t reserved4;
    std::uint32_t value8;  // +8, +12, +16: handed on to the information record
    std::uint32_t value12;
    char text[324];
    std::int32_t currentType;
    std::int32_t newType;      // out
    std::int32_t keepDefault;  // out: 1 kept as the default, 2 for the next run only
};
static_assert(sizeof(ConduitConfigRecord) == 352 && offsetof(ConduitConfigRecord, currentType) == 340);

// Handed to ConfigureConduit.
struct SyncPreferenceRecord {
    std::uint8_t reserved[516];
    std::int32_t keepDefault;  // out: set to 0 first, then 1 or 2
    std::int32_t syncType;     // in and out
};
static_assert(offsetof(SyncPreferenceRecord, keepDefault) == 516 && offsetof(SyncPreferenceRecord, syncType) == 520);

// The information record of GetConduitInfo type 0.
struct ConduitInfoRecord {
    std::uint32_t version;  // 1
    std::uint32_t size;     // 80
    std::uint32_t value8;
    std::uint32_t value12;
    char text[324];
};
static_assert(offsetof(ConduitInfoRecord, text) == 16);

// The information, configuration and naming entry points every conduit
// exports, as hosts call them (OpenConduit's type is the manager's,
// syncmgr::OpenConduitFn). A call through any other type is undefined, so
// each module checks its exports against these where it defines them.
using GetConduitNameFn = std::int32_t (*)(char* buffer, std::uint16_t size);
using GetConduitVersionFn = std::uint32_t (*)();
using GetConduitInfoFn = std::int32_t (*)(std::int32_t type, const ConduitInfoRecord* record, void* buffer,
                                          std::uint32_t* size);
using ConfigureConduitFn = std::int32_t (*)(SyncPreferenceRecord* record);
using CfgConduitFn = std::int32_t (*)(std::int32_t flag, ConduitConfigRecord* record, const std::uint32_t* size);
// True when a module's six exports (passed by address) have the host types.
template <auto Name, auto Version, auto Info, auto Open, auto Configure, auto Cfg>
inline constexpr bool kExportsHaveHostTypes =
    (std::is_same_v<decltype(Name), GetConduitNameFn> && std::is_same_v<decltype(Version), GetConduitVersionFn> &&
     std::is_same_v<decltype(Info), GetConduitInfoFn> && std::is_same_v<decltype(Open), syncmgr::OpenConduitFn> &&
     std::is_same_v<decltype(Configure), ConfigureConduitFn> && std::is_same_v<decltype(Cfg), CfgConduitFn>);

// A loaded conduit module's six entry points bound by name through those
// types, as a host binds them; a missing one stays null.
struct ConduitEntryPoints {
    GetConduitNameFn name = nullptr;
    GetConduitVersionFn version = nullptr;
    GetConduitInfoFn info = nullptr;
    syncmgr::OpenConduitFn open = nullptr;
    ConfigureConduitFn configure = nullptr;
    CfgConduitFn cfg = nullptr;
    bool Complete() const { return name && version && info && open && configure && cfg; }
};
ConduitEntryPoints BindConduitEntryPoints(loader::Module module);

inline constexpr std::uint32_t kConfigRecordSize = sizeof(ConduitConfigRecord);
inline constexpr std::uint32_t kInfoRecordSize = 80;

// The conduit version GetConduitVersion gives.
inline constexpr std::uint32_t kConduitVersion = 0x0101;
// Information types of GetConduitInfo.
inline constexpr std::int32_t kInfoName = 0, kInfoManagerVersion = 1, kInfoMfcVersion = 2;
inline constexpr std::uint32_t kManagerVersion = 0x600;

// The action dialog's choice (0-3: synchronise, desktop overwrites
// handheld, handheld overwrites desktop, do nothing) for a sync type, and
// the sync type a choice saves (a slow run shows as synchronise).
int ActionChoiceOfType(std::int32_t type);
std::int32_t SyncTypeOfChoice(int choice);

// The help file of a conduit: the host program's path (CmReadHostPath,
// asked again once with the size it gave when the room was short) up to the
// last "." of its file name, then ".hlp"; "" when the path cannot be read.
std::string HelpFileOfHost();

// The action dialog of a conduit for `current`: false after Cancel (or a
// dialog that could not be shown); on OK the new sync type and whether it
// is kept as the default.
using AskActionFn =
    std::function<bool(const std::string& name, std::int32_t current, std::int32_t* newType, bool* keep)>;

// The bodies of every conduit's CfgConduit and ConfigureConduit, given the
// conduit's own GetConduitInfo (`info`, whose type 0 names the conduit) and
// its action dialog. Anything thrown answers -1.
// CfgConduit: the argument checks in order (4212 no record, 4216 no size,
// 4218 a size other than 352, 4217 a flag other than 0, 4219 a version
// other than 1), the name asked with the information record the
// configuration record gives (its failure answered as it is), the dialog
// on the current type; on OK the new type and the default flag (1 kept, 2
// for the next run) go into the record. 0, or -1 after Cancel.
std::int32_t ConfigureFromConfigRecord(std::int32_t flag, ConduitConfigRecord* record, const std::uint32_t* size,
                                       GetConduitInfoFn info, const AskActionFn& ask);
// ConfigureConduit: 4212 without a record; else the default flag set to 0
// first, the name asked with a plain information record (empty when it
// cannot be had), the dialog on the record's sync type; on OK the new type
// and the default flag (1 or 2). 0, or -1 after Cancel.
std::int32_t ConfigureFromPreference(SyncPreferenceRecord* record, GetConduitInfoFn info, const AskActionFn& ask);

}  // namespace orvo::conduits
