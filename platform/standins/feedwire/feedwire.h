// The desktop suite's file-link library (stand-in): subscriptions that tie
// a desktop address category to an outside file, kept in a list file
// ("Subsc.dat" in the user's conduit folder), and per subscription a log of
// the record ids the user changed in that category. The files' form is in
// subsc_file.h.
//
// The library holds one loaded list and one loaded log per process (the
// calls below work on them), so it is a shared library: a host and the
// conduit it loads see one state, one call log and one set of injected
// faults. Paths and names are system texts (Windows-1252, "\" or "/"
// between folders). Files are read and replaced through the file layer
// under a lock on ".lock" in their folder.
//
// What is never lost: a list or log that does not read is never written
// over (every save answers the failure of its load until a load succeeds);
// a list or log that was not loaded, or not changed since, is not written;
// a log file name taken from the list must be one name part, else the call
// that would reach it is refused.
//
// Statuses: 0 success, the codes below on failure; nothing throws.
// Thread-safe (one lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/standins/feedwire/subsc_file.h"

namespace orvo::feedwire {

inline constexpr int kOk = 0;
// No subscription or log entry matches; the end of an iteration.
inline constexpr int kNotFound = -1;
// Our own codes: none carries the synchronisation manager's communications
// bit (0x2000), none meets a code the conduits give a meaning of their own.
inline constexpr int kErrNoSuchFile = 16801;  // the file is absent (an empty list or log is loaded)
inline constexpr int kErrDamaged = 16802;     // the file does not read as a list or log
inline constexpr int kErrReadFailure = 16803;
inline constexpr int kErrWriteFailure = 16804;
inline constexpr int kErrNotLoaded = 16805;     // no list or log loaded to work on
inline constexpr int kErrBadArgument = 16806;   // null text, index out of range, a log name not one name part
inline constexpr int kErrAccessDenied = 16807;  // a read-only file (marked so, or mode 0444) is not written

// A short English reason for a status ("" for kOk).
ORVO_EXPORT std::string StatusText(int status);
// StatusText, then the file system's reason when the last read or write of
// a list or log failed in it and the text does not say it already ("The
// file cannot be written. The system cannot find the path specified.").
ORVO_EXPORT std::string FailureText(int status);

// The library's start call (counted).
ORVO_EXPORT void InitFLnk5DLL();

// ---- the list ---------------------------------------------------------------------
// Loads the list at `path` in place of the loaded one. An absent file loads
// an empty list and answers kErrNoSuchFile; a damaged one loads nothing and
// answers kErrDamaged (or kErrReadFailure).
[[nodiscard]] ORVO_EXPORT int SubLoadInfo(const char* path);
// Writes the loaded list to `path` when it changed since its load or `path`
// is another file; otherwise writes nothing. Answers the load's failure
// after a failed load, kErrNotLoaded when none happened.
[[nodiscard]] ORVO_EXPORT int SubSaveInfo(const char* path);
// The first / next subscription of the list, from position 0 / from the
// record's index + 1 (the record's index is the cursor). Flag 0 passes
// over subscriptions with a removal request, 1 includes them. kOk, or
// kNotFound after the last.
[[nodiscard]] ORVO_EXPORT int SubGetFirstSubscription(CSubInfo& record, int flag);
[[nodiscard]] ORVO_EXPORT int SubGetNextSubscription(CSubInfo& record, int flag);
// The same over the subscriptions due for import (SubIsPending) that have
// no removal request.
[[nodiscard]] ORVO_EXPORT int SubGetFirstPending(CSubInfo& record);
[[nodiscard]] ORVO_EXPORT int SubGetNextPending(CSubInfo& record);
// Non-zero when the subscription is due: its update mark is set, or its
// linked file was modified after the last update.
ORVO_EXPORT int SubIsPending(const CSubInfo& record);
// Replaces the subscription at `index` with `record` (its index becomes
// `index`).
[[nodiscard]] ORVO_EXPORT int SubUpdateInfo(int index, const CSubInfo& record);
// Removes the subscription at `index` and deletes its log in `folder`.
[[nodiscard]] ORVO_EXPORT int SubDeleteSubsc(int index, const char* folder);
// Adds a subscription at the end of the loaded list; its index comes back
// in the record.
[[nodiscard]] ORVO_EXPORT int SubAddSubscription(CSubInfo& record);
// Non-zero when a subscription uses the category name (exact bytes).
ORVO_EXPORT int SubDupSubscCategory(const char* name);
// The first subscription of a category name / category id: kOk or kNotFound.
[[nodiscard]] ORVO_EXPORT int SubFindInfo(const char* name, CSubInfo& record);
[[nodiscard]] ORVO_EXPORT int SubFindInfoById(int categoryId, CSubInfo& record);

// ---- the log ----------------------------------------------------------------------
// Loads the subscription's log from `folder` in place of the loaded one; an
// absent file loads an empty log (kOk).
[[nodiscard]] ORVO_EXPORT int SubLogLoadRecordList(const CSubInfo& record, const char* folder);
// Writes the loaded log as the subscription's log in `folder`, under the
// same rules as SubSaveInfo.
[[nodiscard]] ORVO_EXPORT int SubLogSaveRecordList(const CSubInfo& record, const char* folder);
// Adds a record id to the loaded log (once).
[[nodiscard]] ORVO_EXPORT int SubLogMarkRecord(std::uint32_t recordId);
// The id's position in the loaded log, or kNotFound.
ORVO_EXPORT int SubFindInLog(std::uint32_t recordId);
ORVO_EXPORT int SubLogGetRecordCount();

// ---- for tests ----------------------------------------------------------------------
// One line a call: "SubLoadInfo C:\\Address\\Subsc.dat", "SubLogMarkRecord 4097".
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The next call of the operation named `op` ("SubSaveInfo") does nothing and
// answers `status`.
ORVO_EXPORT void FailNextCallForTesting(std::string_view op, int status);
// How many InitFLnk5DLL calls were made.
ORVO_EXPORT int InitCountForTesting();
// Forgets the loaded list and log, the call log, the faults and the count.
ORVO_EXPORT void ResetForTesting();

}  // namespace orvo::feedwire
