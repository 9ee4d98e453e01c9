// The system's help viewer (stand-in). Help requests reach it from the class
// library's WinHelp and from the shell when it opens a ".hlp" file; this
// machine shows no help window, so each request becomes one line appended to
// "<data root>/help/requests.log" (a version line first, then per request:
// program, file as asked, command, context and "missing" when the file is
// not there; texts escaped as the state files escape them), replaced under
// the folder's lock through the durable replacement so a crash never leaves
// half a line. The requests of this process are also kept in memory for
// tests.
//
// Built as a shared library: a host and the modules it loads reach one
// viewer, one list. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::help {

// WinHelp commands.
inline constexpr unsigned kHelpContext = 0x0001;
inline constexpr unsigned kHelpQuit = 0x0002;
inline constexpr unsigned kHelpContents = 0x0003;  // also HELP_INDEX
inline constexpr unsigned kHelpHelpOnHelp = 0x0004;
inline constexpr unsigned kHelpKey = 0x0101;
inline constexpr unsigned kHelpFinder = 0x000B;

struct Request {
    std::string program;  // the asking program's title (shell::ProgramTitle)
    std::string file;     // the help file as asked (native path)
    std::string command;  // "open", "context", "contents", "quit", ... or the number
    std::uint64_t context = 0;
    bool missing = false;  // no such file (looked for without regard to case)
    bool operator==(const Request&) const = default;
};

// The class library's WinHelp: `program` asks for `file` with `command` and
// its data (the context number of kHelpContext). True when the viewer took
// the request (the file exists and the request was written down); a missing
// file is noted as "missing" and gives false.
ORVO_EXPORT bool WinHelp(const std::string& program, const std::string& file, unsigned command, std::uint64_t data);
// The shell's "open" of a help file: as WinHelp with the command "open".
ORVO_EXPORT bool OpenHelpFile(const std::string& program, const std::string& file);

// The log's file ("<data root>/help/requests.log") and its lines after the
// version line, as written; false when it cannot be read (none yet: true,
// empty).
ORVO_EXPORT std::string RequestLogPath();
[[nodiscard]] ORVO_EXPORT bool ReadRequestLog(std::vector<Request>* out);

// ---- for tests ----------------------------------------------------------
ORVO_EXPORT std::vector<Request> RequestsForTesting();
ORVO_EXPORT void ClearRequestsForTesting();

}  // namespace orvo::help
