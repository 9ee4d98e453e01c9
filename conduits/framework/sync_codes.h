// The values a conduit and the synchronisation manager agree on: the
// synchronisation types, the first-synchronisation values, the statuses a
// conduit returns inside a run and from its configuration entry points, and
// the statuses of desktop records as the framework sets and tests them
// through the record-table library. Constants only; thread-safe.
#pragma once

#include <cstdint>

namespace orvo::conduits {

// The synchronisation type, first field of the manager's properties.
enum SyncType : std::int32_t {
    kSyncFast = 0,                // changed records only
    kSyncSlow = 1,                // every handheld record against the desktop file and its backup
    kSyncHandheldOverwrites = 2,  // handheld overwrites desktop
    kSyncDesktopOverwrites = 3,   // desktop overwrites handheld
    kSyncNotHandled4 = 4,         // 4, 5 and 7: -1 without any work
    kSyncNotHandled5 = 5,
    kSyncDoNothing = 6,  // one log line, result 0
    kSyncNotHandled7 = 7,
};

// First-synchronisation values (the properties' `firstSync`).
inline constexpr std::int32_t kFirstSyncCategoriesRenamed = 1;  // handheld categories count as renamed
inline constexpr std::int32_t kFirstSyncDesktopNew = 2;         // desktop file all new, desktop categories win

// Statuses returned inside a run.
inline constexpr std::int32_t kErrRemoteDatabase = 4100;  // handheld database or work table not opened, created or read
inline constexpr std::int32_t kErrLocalTable = 4101;      // desktop data file or table not opened or created
inline constexpr std::int32_t kErrCopyToTable = 4103;     // a record could not be copied into a desktop table
inline constexpr std::int32_t kErrAddBuffer = 4104;       // no memory for the record buffer of an add
inline constexpr std::int32_t kErrChangeBuffer = 4105;    // no memory for the record buffer of a change
inline constexpr std::int32_t kErrNoBuffer = 4106;        // record buffer or text buffer missing
inline constexpr std::int32_t kErrSortByStatus = 4107;    // desktop records could not be sorted by status
inline constexpr std::int32_t kErrHandheldCategories = 4108;  // handheld categories could not be prepared
inline constexpr std::int32_t kErrAppInfoPack = 4109;         // application-information block empty when packing
inline constexpr std::int32_t kErrAppInfoUnpack = 4110;       // application-information block empty when unpacking
inline constexpr std::int32_t kErrConvertToRemote = 4111;    // a desktop record could not be converted for the handheld
inline constexpr std::int32_t kErrConvertFromRemote = 4112;  // a handheld record could not be converted (fatal)
inline constexpr std::int32_t kErrPurgeRemote = 4113;        // the handheld database could not be purged
inline constexpr std::int32_t kErrUnknownSyncType = 4114;
inline constexpr std::int32_t kErrDateBefore1970 = 4176;  // expense date before 1970 (not fatal)
// Our own: a handheld record shorter than its fixed fields. It is left out
// of the run (logged), not fatal.
inline constexpr std::int32_t kErrDamagedRecord = 4177;

// Statuses of the configuration and information entry points.
inline constexpr std::int32_t kErrInfoType = 4208;  // unknown information type
inline constexpr std::int32_t kErrNoOutputBuffer = 4209;
inline constexpr std::int32_t kErrOutputSize = 4211;  // output size not 4
inline constexpr std::int32_t kErrNoRecord = 4212;
inline constexpr std::int32_t kErrInfoRecord = 4213;     // information record not version 1 with second word 80
inline constexpr std::int32_t kErrNameText = 4214;       // name text not found (expense)
inline constexpr std::int32_t kErrNoInfoSize = 4215;     // no size given to GetConduitInfo
inline constexpr std::int32_t kErrNoConfigSize = 4216;   // no size given to CfgConduit
inline constexpr std::int32_t kErrConfigFlag = 4217;     // CfgConduit flag not 0
inline constexpr std::int32_t kErrConfigSize = 4218;     // record size not 352
inline constexpr std::int32_t kErrConfigVersion = 4219;  // record version not 1

// Manager failures after which the desktop file is still saved.
inline constexpr std::int32_t kManagerSaveable1 = 16403;
inline constexpr std::int32_t kManagerSaveable2 = 16404;
// The manager's "no such database, no record left".
inline constexpr std::int32_t kManagerNotFound = 16387;

// Desktop record statuses; the archive bit is kept apart from them.
inline constexpr int kRecordUnchanged = 0;
inline constexpr int kRecordAdded = 1;
inline constexpr int kRecordModified = 2;
inline constexpr int kRecordCopyToAdd = 3;  // second version of a record changed on both sides
inline constexpr int kRecordDeleted = 4;    // removed by the next purge
inline constexpr int kRecordPending = 8;    // not met on the handheld during a slow synchronisation

// A communications error: not -1, bit 0x2000 set; nothing more is sent
// after one.
inline constexpr bool IsCommsError(std::int32_t status) { return status != -1 && (status & 0x2000) != 0; }
// The only manager failures after which the desktop file is still saved.
inline constexpr bool IsSaveableError(std::int32_t status) {
    return status == kManagerSaveable1 || status == kManagerSaveable2;
}

}  // namespace orvo::conduits
