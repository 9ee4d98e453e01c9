// The synchronisation manager's interface (stand-in): the calls through which
// a conduit reaches the handheld during a Zumlink run, the blocks they pass,
// and the properties record the manager hands to a conduit's OpenConduit.
// The handheld is simulated: one per desktop user, kept as the version line
// "ORVO-HANDHELD 2", a script text (handheld.h) and the script's end line
// in "<root>/handheld/<user folder>/state.txt". A file without its end line
// was cut short and is refused, never read as a smaller handheld (version 1
// files, without the end line, and files written before the version line,
// the script alone, read as before; an empty file is refused).
//
// The library is shared, so the manager program, the conduits it loads and
// the tests see one handheld session, one trace and one set of fault rules.
//
// Session: the handheld takes one connection at a time, as a cradle does.
// The first call that needs the handheld connects (a lock on
// "<folder>/.cradle", held until EndSession or the process ends) and reads
// the state from its file, once: while connected no other process writes
// it. A call that would connect while another process holds the connection
// answers kErrBusy and changes nothing. The state is written back
// (temporary file renamed over the old one, under a lock on
// "<folder>/.lock") whenever a changed database is closed, at
// SyncDetachConduit, and at EndSession. A write-back that fails is answered
// by its call and ends the session's writes: the handheld keeps none of the
// changes that were not written before it, whatever the session does next.
//
// Blocks keep the field order and integer widths of the manager's 32-bit
// records with native pointers; offsets in this build are checked below.
// Every multi-byte number in a block is in host order except where a field
// says otherwise (record and application-information data are the handheld's
// bytes as they are).
//
// Results: 0 success; 16387 no such database or no record left; 16403 and
// 16404 the manager's failures after which a conduit may still save; a
// status with bit 0x2000 a communications error (only ever injected here).
// The stand-in's own errors (below) carry no 0x2000 bit and meet none of
// those. Nothing throws across these calls. Thread-safe (one lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/standins/syncmgr/handheld.h"

namespace orvo::syncmgr {

// ---- blocks ------------------------------------------------------------------------

// Handheld record attribute bits.
inline constexpr std::uint8_t kRecDeleted = 0x80;
inline constexpr std::uint8_t kRecDirty = 0x40;
inline constexpr std::uint8_t kRecBusy = 0x20;
inline constexpr std::uint8_t kRecPrivate = 0x10;
inline constexpr std::uint8_t kRecArchived = 0x08;

#pragma pack(push, 1)

// System information, filled by SyncReadSystemInfo.
// +0 u32 OS version, +4 u32 0, +8 u8 bytes of product text written,
// +9 u8 size of the text buffer, +10 pointer to the text buffer.
struct SystemInfoBlock {
    std::uint32_t osVersion;
    std::uint32_t reserved4;
    std::uint8_t productLength;
    std::uint8_t bufferSize;
    char* productText;
};

// One record. +0 u8 database handle, +1 u32 record id (0 = new on write),
// +5 u16 index, +7 u8 attributes, +8 u16 category (0-15), +10 u32 0,
// +14 u32 record size, +18 u16 size of the data buffer, +20 pointer to the
// data buffer, then u32 0.
struct RemoteRecordBlock {
    std::uint8_t handle;
    std::uint32_t recordId;
    std::uint16_t index;
    std::uint8_t attributes;
    std::uint16_t category;
    std::uint32_t reserved10;
    std::uint32_t recordSize;
    std::uint16_t bufferSize;
    std::uint8_t* data;
    std::uint32_t reserved;
};

// Application information. +0 database name, +32 u16 size (in: room of the
// buffer; out of SyncReadAppInfo: bytes read; SyncWriteAppInfo writes this
// many), +34 u16 0, +36 pointer to the buffer, then u32 0.
struct AppInfoBlock {
    char name[32];
    std::uint16_t size;
    std::uint16_t reserved34;
    std::uint8_t* data;
    std::uint32_t reserved;
};

// Database creation. +0 u8 handle (written back), +1 u32 creator, +5 u32
// flags (database attributes), +9 u8 card, +10 name, +42 u32 type, +46 u16
// version, +48 u32 0.
struct CreateBlock {
    std::uint8_t handle;
    std::uint32_t creator;
    std::uint32_t flags;
    std::uint8_t card;
    char name[32];
    std::uint32_t type;
    std::uint16_t version;
    std::uint32_t reserved;
};

// Search of SyncFindDbByTypeCreator. +0 u8 open mode, +1 u8 128 on the
// first call (restarts the search), 0 after, +2 u32 type, +6 u32 creator;
// 0 matches any.
struct SearchBlock {
    std::uint8_t mode;
    std::uint8_t flag;
    std::uint32_t type;
    std::uint32_t creator;
};

// Database information (114 bytes; callers keep the first 78). +0 u32
// creator, +4 u16 database attributes, +6 u32 type, +10 name, +42 u16
// version, +44 u32 modification number, +48 u32 creation time, +52 u32
// modification time, +56 u32 backup time, +60 u16 index on the handheld,
// +62 u16 record count, +64 u8 card, the rest 0. Times are seconds since
// 1970, UTC.
struct DatabaseInfo {
    std::uint32_t creator;
    std::uint16_t flags;
    std::uint32_t type;
    char name[32];
    std::uint16_t version;
    std::uint32_t modNumber;
    std::uint32_t created;
    std::uint32_t modified;
    std::uint32_t backup;
    std::uint16_t index;
    std::uint16_t recordCount;
    std::uint8_t card;
    std::uint8_t reserved[49];
};

// Call of a handheld application. +0 u32 creator, +4 u32 type, +8 u16
// action, +10 u32 size of the first buffer, +14 pointer to it, then u32
// size and pointer of the second buffer, then 12 bytes 0.
struct CallBlock {
    std::uint32_t creator;
    std::uint32_t type;
    std::uint16_t action;
    std::uint32_t paramSize;
    void* param;
    std::uint32_t resultSize;
    void* result;
    std::uint8_t reserved[12];
};

#pragma pack(pop)

static_assert(sizeof(SystemInfoBlock) == 10 + sizeof(void*));
static_assert(offsetof(RemoteRecordBlock, recordSize) == 14 && offsetof(RemoteRecordBlock, data) == 20);
static_assert(offsetof(AppInfoBlock, data) == 36);
static_assert(sizeof(CreateBlock) == 52);
static_assert(sizeof(SearchBlock) == 10);
static_assert(sizeof(DatabaseInfo) == 114 && offsetof(DatabaseInfo, name) == 10 && offsetof(DatabaseInfo, type) == 6);
static_assert(offsetof(CallBlock, param) == 14);

// The properties record handed to OpenConduit, in the manager's field order
// (offsets of its 32-bit form: 0 type, 4 folder, 260 file, 772 names, 900
// information list, 904 count, 908 creator, 912 card, 914 type, 926
// first-synchronisation value, 1196 further value). Hosts and conduits pass
// and copy it as this struct, never as bytes.
struct SyncProperties {
    std::int32_t syncType;
    char folder[256];    // conduit folder of the user, ending in a separator
    char fileName[256];  // desktop data file name
    char reserved516[256];
    char* databaseNames[32];      // handheld database names by index
    DatabaseInfo** databaseInfo;  // database information by index, or null
    std::int32_t databaseCount;
    std::uint32_t creator;
    std::uint16_t card;
    std::uint32_t databaseType;
    std::uint8_t reserved918[8];
    std::int32_t firstSync;  // first-synchronisation value
    std::uint8_t reserved930[266];
    std::uint32_t further;
};

// A conduit module's OpenConduit export; hosts call it through exactly this
// type. The properties are the manager's own: a conduit may put its own
// database list in them for the run and puts the manager's back before it
// returns.
using OpenConduitFn = std::int32_t (*)(std::int32_t managerValue, SyncProperties* properties);

}  // namespace orvo::syncmgr

// ---- the manager's calls --------------------------------------------------------------
extern "C" {
[[nodiscard]] ORVO_EXPORT std::int32_t SyncReadSystemInfo(orvo::syncmgr::SystemInfoBlock* info);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncAttachConduit(std::uint32_t* handle);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncDetachConduit(std::uint32_t handle);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncOpenDatabase(const char* name, std::int32_t card, std::uint8_t* handle,
                                                        std::uint8_t mode);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncCreateDatabase(orvo::syncmgr::CreateBlock* block);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncCloseDatabase(std::uint8_t handle);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncDeleteDatabase(const char* name, std::int32_t card);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncGetDBRecordCount(std::uint8_t handle, std::uint16_t* count);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncReadRecordAt(orvo::syncmgr::RemoteRecordBlock* record);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncReadNextChanged(orvo::syncmgr::RemoteRecordBlock* record);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncWriteRecord(orvo::syncmgr::RemoteRecordBlock* record);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncDeleteRecord(orvo::syncmgr::RemoteRecordBlock* record);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncPurgeDeleted(std::uint8_t handle);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncPurgeAll(std::uint8_t handle);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncReadAppInfo(std::uint8_t handle, orvo::syncmgr::AppInfoBlock* info);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncWriteAppInfo(std::uint8_t handle, orvo::syncmgr::AppInfoBlock* info);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncChangeCategory(std::uint8_t handle, std::uint8_t from, std::uint8_t to);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncClearSyncFlags(std::uint8_t handle);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncFindDbByTypeCreator(orvo::syncmgr::SearchBlock* search,
                                                               orvo::syncmgr::DatabaseInfo* info);
ORVO_EXPORT std::uint32_t SyncHostToHHDWord(std::uint32_t value);
ORVO_EXPORT std::int32_t SyncYieldCycles(std::uint16_t cycles);
[[nodiscard]] ORVO_EXPORT std::int32_t SyncCallRemoteModule(orvo::syncmgr::CallBlock* params);
}

namespace orvo::syncmgr {

// ---- results -----------------------------------------------------------------------
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kNotFound = 16387;   // no such database, no record left
inline constexpr std::int32_t kSaveable1 = 16403;  // manager failures a conduit may still save after
inline constexpr std::int32_t kSaveable2 = 16404;
inline constexpr std::int32_t kCommsBit = 0x2000;
// Our own codes.
inline constexpr std::int32_t kErrBadHandle = 16673;    // 0, unknown or closed handle
inline constexpr std::int32_t kErrAlreadyOpen = 16674;  // the database is open already
inline constexpr std::int32_t kErrBadArgument = 16675;  // null block, bad name, id, category or size
inline constexpr std::int32_t kErrFull = 16676;         // past the handheld's capacity or 65,535 records
inline constexpr std::int32_t kErrTooSmall = 16677;     // the caller's buffer cannot hold the data
inline constexpr std::int32_t kErrExists = 16678;       // a database of that name exists
inline constexpr std::int32_t kErrState = 16679;        // the handheld's state file cannot be read or written
inline constexpr std::int32_t kErrAttached = 16680;     // attached already
inline constexpr std::int32_t kErrNoUser = 16681;       // no desktop user to attach for
inline constexpr std::int32_t kErrTooManyOpen = 16682;  // every database handle is in use
inline constexpr std::int32_t kErrBusy = 16683;         // another process's run holds the handheld
inline constexpr std::int32_t kErrStateDenied = 16684;  // the state file is read-only (marked so, or mode 0444)

// A short English reason for a status ("" for 0).
ORVO_EXPORT std::string StatusText(std::int32_t status);
// StatusText, then for kErrState why the state file last failed on this
// thread: the file system's reason ("... cannot be read or written: The
// system cannot find the path specified.") or the line of the script that
// does not read.
ORVO_EXPORT std::string FailureText(std::int32_t status);

// ---- the host's side ---------------------------------------------------------------
// The desktop user whose handheld the calls reach: a user folder name of the
// user-data store. Empty (the default): the store's first user. Ends the
// session of another user first.
[[nodiscard]] ORVO_EXPORT std::int32_t SelectUser(const std::string& folder);
// The user folder the calls reach now ("" when the store has no user).
ORVO_EXPORT std::string CurrentUserFolder();
// The native folder of the current user's handheld ("" when none).
ORVO_EXPORT std::string HandheldFolder();
// Connects to the current user's handheld and reads it, as the first call
// of a run that needs it does: 0, kErrBusy while another process's run
// holds it, kErrState or kErrNoUser.
[[nodiscard]] ORVO_EXPORT std::int32_t Connect();
// The current user's handheld as the manager sees it: the session's state
// when one is loaded, else the file (an absent file: a default device with
// no databases). kErrState for a file that does not read.
[[nodiscard]] ORVO_EXPORT std::int32_t ReadHandheld(Handheld* out);
// The information of each of the current user's handheld databases, in the
// handheld's order, as SyncFindDbByTypeCreator gives it (index and record
// count included), read as ReadHandheld reads, without copying a record.
[[nodiscard]] ORVO_EXPORT std::int32_t ReadDatabaseInfo(std::vector<DatabaseInfo>* out);
// Replaces the current user's handheld file; kErrAttached while a conduit
// is attached or a database open, kErrBusy while another process's run
// holds the handheld. The next call reads what was written.
[[nodiscard]] ORVO_EXPORT std::int32_t WriteHandheld(const Handheld& handheld);
// Ends the session: writes back what changed, closes every database, drops
// the attachment and the connection and forgets the loaded state. 0 or
// kErrState.
[[nodiscard]] ORVO_EXPORT std::int32_t EndSession();

// ---- trace and fault rules (hosts print the trace; tests use both) ----------------
// One line per call: "SyncWriteRecord 1 id=0x000000 size=12 = 0",
// "SyncLogWrite 19 \"\" = 0"; an injected status ends in " (injected)", a
// dropped write in " (dropped)".
ORVO_EXPORT std::vector<std::string> Trace();
ORVO_EXPORT void ClearTrace();
// Whether calls go into the trace: they do until a host that never prints
// it turns it off (a run of many records then builds no line a call);
// ResetForTesting turns it on again.
ORVO_EXPORT void KeepTrace(bool keep);

// What a rule's predicate sees of a call.
struct CallInfo {
    std::string op;           // "SyncWriteRecord"
    std::uint8_t handle = 0;  // database handle, when the call has one
    std::uint32_t recordId = 0;
    std::string database;  // name, when the call names or reaches one
};
// Fires on the n-th call of `op` counted from when the rule was added (n >=
// 1, once), or on every call of `op` when n is 0, and only where `when`
// (if set) agrees. A firing rule makes the call do nothing and answer
// `status`; with `drop` set the call answers 0 instead and its write is
// lost (an id 0 record still gets a fresh id back); with `kill` set the
// process ends there with SIGKILL, as a crash would.
struct FaultRule {
    std::string op;
    int nth = 0;
    std::function<bool(const CallInfo&)> when;
    std::int32_t status = 0;
    bool drop = false;
    bool kill = false;
};
ORVO_EXPORT void AddFaultRule(FaultRule rule);
ORVO_EXPORT void ClearFaultRules();
// "SyncWriteRecord#2=0x2001", "SyncOpenDatabase=16404", "SyncWriteRecord=drop",
// "SyncClearSyncFlags#1=kill";
// false with a reason for anything else.
[[nodiscard]] ORVO_EXPORT bool ParseFaultRule(std::string_view text, FaultRule* rule, std::string* error);

// For the other stand-ins of the manager (the log): record a trace line and
// ask the rules about a call. The injected status, if a rule fires (drop
// rules answer 0 with *dropped set).
ORVO_EXPORT bool CheckFault(const CallInfo& call, std::int32_t* status, bool* dropped);
ORVO_EXPORT void AddTraceLine(std::string line);

// SyncYieldCycles calls since the last ResetForTesting.
ORVO_EXPORT int YieldCount();
// Forgets the session without writing it, the trace, the rules, the yield
// count, the search position and the selected user.
ORVO_EXPORT void ResetForTesting();

}  // namespace orvo::syncmgr
