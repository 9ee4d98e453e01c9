// The desktop suite's registration library (stand-in): where the suite is
// installed and which version it is, as the suite's own installer recorded
// them in the machine hive (key kDesktopKey, the text "Path" and the number
// "Version"; platform/suite/install writes both for a new data root).
//
// Only the calls the album program's start needs are here. A process-wide
// call log and fault injection serve tests. Thread-safe.
#pragma once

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
// The recorded version number; 0 when none is recorded.
int GetOrvoDesktopVersion();

// UTF-16 <-> UTF-8 for the native side (unpaired surrogates become U+FFFD);
// the same as text::Utf16ToUtf8 and text::Utf8ToUtf16.
std::string WideToUtf8(const std::u16string& s);
std::u16string Utf8ToWide(const std::string& s);

// ---- for tests ----------------------------------------------------------
// One line per call: "GetOrvoInstDirectory", "GetOrvoDesktopVersion".
std::vector<std::string> CallLog();
void ClearCallLog();
enum class Fault {
    kNone,
    kRaise,         // the next call raises Error
    kEmpty,         // the next GetOrvoInstDirectory answers ""
    kWrongVersion,  // the next GetOrvoDesktopVersion answers 0
};
void FailNextCall(Fault f, int skip = 0);  // the call after `skip` more calls

}  // namespace orvo::pictoreg
