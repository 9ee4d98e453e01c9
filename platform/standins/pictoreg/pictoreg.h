// The desktop suite's registration library (stand-in): where the suite is
// installed and which version it is, as the suite's own installer recorded
// them in the machine hive (key kDesktopKey, the text "Path" and the number
// "Version"; platform/standins/install writes both for a new data root).
//
// A program registers its folder with the suite: the text "Path" (the
// folder with its trailing separator, Windows-1252) of the key ProgramKey()
// in the machine hive (the suite's key with the running program's title
// below it), removed again on request.
//
// It also starts and shuts down the suite's main program. Whether that
// program runs is one state file, "<root>/suite/desktop.state", holding the
// version line "ORVO-DESKTOP 1" and the line "running 0" or "running 1"
// (files written before the version line read the same); a new root has
// none, which reads as not running. Every call reads (and a change
// rewrites) it under the lock file of "<root>/suite", so processes that
// start and stop the suite at once lose no change. Other stand-ins that stop or start the suite (a window of the
// suite closed by a message) read and write it through DesktopRunning and
// SetDesktopRunning.
//
// A process-wide call log and fault injection serve tests. Thread-safe.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo::pictoreg {

// Where the desktop suite's installation is recorded in the machine hive.
inline constexpr const char* kDesktopKey = "Software\\Orvo\\Desktop";
inline constexpr const char* kDesktopPathValue = "Path";
inline constexpr const char* kDesktopVersionValue = "Version";
inline constexpr unsigned kDesktopVersion = 1;

// What the library raises when it cannot answer (fault injection, or a
// registry that cannot be read).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The install folder as a wide (UTF-16) text; empty when the suite records
// none (a data root that was never installed, see install::Ensure). Raises
// Error when the registry cannot be read.
std::u16string GetOrvoInstDirectory();
// The recorded version number; 0 when none is recorded. Raises Error when
// the registry cannot be read.
int GetOrvoDesktopVersion();

// Whether the suite's main program runs; false when that cannot be told.
bool IsOrvoDesktoprunning();
// Shuts the suite's main program down.
inline constexpr int kShutDownClosed = 0;
inline constexpr int kShutDownNotRunning = 1;
inline constexpr int kShutDownRefused = 2;  // a window of the suite is busy; it keeps running
// kShutDownClosed, kShutDownNotRunning or kShutDownRefused; -1 when the
// state cannot be read or written.
[[nodiscard]] int ShutDownOrvoDesktop();
// Starts the suite's main program (nothing to do when it runs): 0, or -1
// when the state cannot be read or written.
[[nodiscard]] int StartOrvoDesktop();

// Where the running program's folder is recorded: kDesktopKey, then the
// program's title (shell::ProgramTitle); empty when the title cannot be
// told.
std::string ProgramKey();
inline constexpr const char* kProgramPathValue = "Path";
// `mode` 0 records `folder` (a native path ending in its separator) as the
// running program's folder; 1 removes the record (none there is fine). 0 on
// success, -1 for another mode, an empty folder, a program whose title
// cannot be told, a registry that cannot be written or an injected failure
// (nothing changes then).
int RegisterToOrvoDesktop(const std::string& folder, int mode);

// The running state itself, without a call log line or a fault: for other
// stand-ins and tests. A missing state file reads as false; nullopt when
// the file cannot be read or holds anything else.
std::optional<bool> DesktopRunning();
// False when the state file cannot be written.
[[nodiscard]] bool SetDesktopRunning(bool running);

// UTF-16 <-> UTF-8 for the native side (unpaired surrogates become U+FFFD);
// the same as text::Utf16ToUtf8 and text::Utf8ToUtf16.
std::string WideToUtf8(const std::u16string& s);
std::u16string Utf8ToWide(const std::string& s);

// ---- for tests ----------------------------------------------------------
// One line per call: "GetOrvoInstDirectory", "GetOrvoDesktopVersion",
// "IsOrvoDesktoprunning", "ShutDownOrvoDesktop", "StartOrvoDesktop",
// "RegisterToOrvoDesktop <folder> <mode>".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
enum class Fault {
    kNone,
    kRaise,         // the next call raises Error (the running-state calls fail as with kFail)
    kEmpty,         // the next GetOrvoInstDirectory answers ""
    kWrongVersion,  // the next GetOrvoDesktopVersion answers 0
    kFail,          // the next call fails: "", 0, false or -1; the running state stays
};
void FailNextCallForTesting(Fault f, int skip = 0);  // the call after `skip` more calls
// The next ShutDownOrvoDesktop of a running suite answers `answer` instead
// of closing it: kShutDownRefused as a busy suite does (it keeps running),
// kShutDownNotRunning as one that ended on its own just before (it is then
// stopped).
void AnswerNextShutDownForTesting(int answer);

}  // namespace orvo::pictoreg
