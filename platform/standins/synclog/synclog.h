// The synchronisation manager's log (stand-in): what conduits tell the user
// about a run. One log per desktop user, "<root>/synclog/<user folder>.log"
// (the user the manager's calls reach, platform/standins/syncmgr): the version
// line "ORVO-SYNCLOG 2", then one line an entry, the activity code, a space
// and the text, its Windows-1252 bytes escaped as every state file escapes
// them (root::EscapeText). Logs written before the version line (version
// 1: the text in double quotes with \" \\ and \xHH escapes) read as they
// did and are written anew in version 2 by the next entry. Appends happen
// under the lock file of "<root>/synclog" and replace the file through a
// temporary file, one replacement a line or, for held lines (HoldLines),
// one for all.
//
// Shared library beside the manager's, so a host and its conduits write one
// log; every call also goes into the manager's trace and obeys its fault
// rules (operation names "SyncLogWrite", "SyncLogQuery"). Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/standin/export.h"

extern "C" {
// Appends (text, activity) to the log; `flags` is 0. Returns 0, or the
// manager's kErrBadArgument (null text), kErrNoUser or kErrState.
ORVO_EXPORT std::int32_t SyncLogWrite(const char* text, std::int32_t activity, std::int32_t flags);
// 0 until a line other than a start line (activity 19) has been written
// since the last start line, then non-zero: non-zero means the heading of
// the run is written already. An empty log answers 0.
ORVO_EXPORT std::uint16_t SyncLogQuery();
}

namespace orvo::synclog {

inline constexpr std::int32_t kActivityStart = 19;
inline constexpr std::int32_t kActivityEndOk = 20;
inline constexpr std::int32_t kActivityEndFailed = 21;

struct LogLine {
    std::int32_t activity = 0;
    std::string text;  // Windows-1252
    bool operator==(const LogLine&) const = default;
};

// The current user's log; false when it cannot be read or a line does not
// parse.
[[nodiscard]] ORVO_EXPORT bool ReadLog(std::vector<LogLine>* out);
// A line as the manager program prints it: activity, space, the text
// quoted in UTF-8 with \" \\ \r \n \t and \xHH for other control bytes.
ORVO_EXPORT std::string PrintableLine(const LogLine& line);

// Holds the lines SyncLogWrite takes from here on in this process, to be
// put into the log by FlushHeldLines with one replacement per user: what
// the manager program does around a conduit's run, so a run that writes
// several lines replaces the log once. While lines are held, SyncLogWrite
// answers kOk for a line it holds (its argument, user and fault checks as
// before), and ReadLog and SyncLogQuery see the held lines after the
// file's. A process killed before the flush leaves the log as it was.
ORVO_EXPORT void HoldLines();
// Appends the held lines to their users' logs (each under the log's lock,
// to the log as it is then) and stops holding. False when a log cannot be
// read or written: that user's lines are dropped and its log is left as it
// was. `written`, when given, receives the lines that went into the current
// user's log (none when its log was left as it was), in their order.
[[nodiscard]] ORVO_EXPORT bool FlushHeldLines(std::vector<LogLine>* written = nullptr);

}  // namespace orvo::synclog
