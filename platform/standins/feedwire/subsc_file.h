// The files of the file-link library (stand-in): the subscription list
// ("Subsc.dat" in a user's conduit folder) and a subscription's log of the
// record ids the user changed in the linked category. Both are line-based
// state files of our own:
//
//   ORVO-FILELINKS 1
//   S =<category name> <category id> <last update> =<file> =<log file>
//     =<field order> <update mark> <removal request> <renamed> =<former name>
//                                                      (one line a subscription)
//
//   ORVO-FILELINK-LOG 1
//   <record id>                                        (one line a record id)
//
// Texts are escaped byte by byte (root::EscapeText) behind "="; numbers are
// decimal (the last update in seconds since 1970, UTC; record ids unsigned
// 32-bit). A list's position is its index: it is not stored. Blank lines
// are skipped; anything else that does not read makes the whole file
// damaged. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::feedwire {

// A subscription: a desktop address category linked to an outside file.
struct CSubInfo {
    std::int32_t index = -1;  // position in the list
    std::string categoryName;
    std::int32_t categoryId = 0;
    std::int64_t lastUpdate = 0;  // last successful import, seconds since 1970 (UTC)
    std::string file;             // the linked file (a system path)
    std::string logFile;          // the log's name in the conduit folder
    std::string fieldOrder;
    std::int32_t updateMark = 0;       // non-zero: import at the next run
    std::int32_t removalRequest = -1;  // -1 none; 1 unchanged records go; 2 all records go
    std::int32_t renamed = 0;          // non-zero: the category is to take categoryName
    std::string formerName;
    bool operator==(const CSubInfo&) const = default;
};

inline constexpr std::string_view kListMagic = "ORVO-FILELINKS 1";
inline constexpr std::string_view kLogMagic = "ORVO-FILELINK-LOG 1";
// Larger files are refused as damaged (a list holds at most a few dozen
// lines, a log one line per record of a category).
inline constexpr std::size_t kMaxListBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxLogBytes = std::size_t{16} << 20;

// Reads a list; false (and `out` empty) when it is damaged. The indexes of
// the records read are their positions.
[[nodiscard]] ORVO_EXPORT bool ParseSubscriptionList(std::string_view data, std::vector<CSubInfo>* out);
ORVO_EXPORT std::string FormatSubscriptionList(const std::vector<CSubInfo>& list);
// Reads a log; false (and `out` empty) when it is damaged. An id listed
// twice is kept once.
[[nodiscard]] ORVO_EXPORT bool ParseSubscriptionLog(std::string_view data, std::vector<std::uint32_t>* out);
ORVO_EXPORT std::string FormatSubscriptionLog(const std::vector<std::uint32_t>& ids);

// True for a name that stays in the folder it is joined to: not empty, no
// "\" or "/", not "." or "..", no control byte.
ORVO_EXPORT bool IsOneNamePart(std::string_view name);

}  // namespace orvo::feedwire
