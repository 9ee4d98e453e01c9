// The texts a conduit writes to the synchronisation log, by number, and how
// they are filled in. Every conduit registers the one English table below as
// its own strings (mfc::RegisterModuleStrings); a language library holds the
// same numbers in the user's language, and the engine reads them from the
// language module it was given.
//
// Texts loaded from a language library are formats written by others, so
// they are filled in by FormatLogText, which knows the few conversions the
// table uses and copies anything else as it stands: no text can make it
// read an argument that is not there or of another kind.
//
// Constants and pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "platform/desktop/mfc/module_state.h"

namespace orvo::conduits {

namespace logtext {
inline constexpr int kCheckConnections = 3311;
inline constexpr int kHandheldMemoryFull = 3312;
inline constexpr int kDiskFull = 3313;
inline constexpr int kDesktopLabel = 3314;
inline constexpr int kHandheldLabel = 3315;
inline constexpr int kCannotCopyToHandheld = 3316;
inline constexpr int kCannotPurgeHandheld = 3317;
inline constexpr int kCannotDeleteOnHandheld = 3318;
inline constexpr int kCannotModifyOnHandheld = 3319;
inline constexpr int kCannotCopyToDesktop = 3320;
inline constexpr int kCannotReadHandheld = 3323;
inline constexpr int kCategoryLimit = 3324;
inline constexpr int kChangedToUnfiled = 3325;
inline constexpr int kSortWarning = 3346;
inline constexpr int kNotArchived = 3347;
inline constexpr int kCannotSave = 3348;
inline constexpr int kFileLinkUpdated = 3361;
inline constexpr int kFileLinkNotUpdated = 3362;
inline constexpr int kWithDataFrom = 3363;
inline constexpr int kFileLinkTerminated = 3364;
inline constexpr int kFileInaccessible = 3368;
inline constexpr int kHandheldMemoryFullMenu = 3369;
inline constexpr int kDoNothing = 3370;
inline constexpr int kCustomLabelOverwritten = 3371;
inline constexpr int kCannotMoveCategory = 3373;
inline constexpr int kCategoryDeleted = 3374;
inline constexpr int kBothModified = 3375;
inline constexpr int kBothModifiedNotArchived = 3376;
inline constexpr int kModifiedAndDeleted = 3377;
inline constexpr int kHandheldRecordsNotCopied = 3379;
inline constexpr int kDesktopRecordsNotCopied = 3380;
inline constexpr int kFileLinkRecordModified = 3382;
inline constexpr int kExpense = 3383;
inline constexpr int kCustomCurrencyOverwritten = 3386;
inline constexpr int kCustomCurrencyLabels = 3387;
inline constexpr int kMovedTo1970 = 3388;
inline constexpr int kRestoreFromHandheld = 3391;
inline constexpr int kRestoreFromDesktop = 3392;
// The conduits' own texts, after the table's.
inline constexpr int kFileLinkNoRecords = 3393;
inline constexpr int kFileLinkTooMany = 3394;
inline constexpr int kFileLinkNotSaved = 3395;
inline constexpr int kDamagedRecord = 3396;
inline constexpr int kDatabasesRecreated = 3397;
inline constexpr int kDatabasesKept = 3398;
inline constexpr int kFileLinkRowsLeftOut = 3399;
inline constexpr int kCannotReadDesktop = 3400;
inline constexpr int kCannotSaveBackup = 3401;
inline constexpr int kCannotWriteHandheld = 3402;
}  // namespace logtext

// The conduits' English table (Windows-1252 bytes).
const mfc::StringTable& SyncLogStrings();

// The count line: desktop label, desktop count, handheld label, handheld count.
inline constexpr const char* kCountLineFormat = "     %1s = %2ld, %3s = %4ld";

// An argument of FormatLogText: a text or a number.
using LogArg = std::variant<std::string, long>;

// Fills in printf conversions "%s", "%d", "%ld" with an optional "-" and a
// width ("%1s", "%4ld"), each taking the next argument, which must be of its
// kind; "%%" is one "%". A conversion without its argument, or anything
// else after a "%", is copied as it stands.
std::string FormatLogText(const std::string& format, std::initializer_list<LogArg> args);

}  // namespace orvo::conduits
