// Cabinet files (the standard ".cab" format the frame pack ships in).
//
// ExtractAll reads a standard cabinet through libmspack (any compression the
// library knows: none, MSZIP, Quantum, LZX) and writes every file of it into
// one folder. Entry names come from the file, so they are checked before any
// path is made: an absolute name ("\x", "/x", "C:x"), an empty name or
// component, or a ".." component is refused, and the whole extraction stops
// before anything is written. Names may hold subfolders ("a\b.bmp"), which are
// created inside the target folder; a symbolic link met on the way is never
// followed (a link in a subfolder position refuses the entry, a link in the
// file's own place is replaced). Every byte is read and written through the
// file layer; each file is written by its durable replacement (a temporary
// file in its folder, flushed and renamed over the old one when complete).
//
// WriteStored builds a cabinet with one folder of stored (uncompressed) data
// blocks with checksums: the default installation makes its frame pack with
// it, and standard tools (gcab, cabextract) read what it writes.
//
// A process-wide call log and fault injection serve tests. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::cabinet {

enum class Status {
    kOk = 0,
    kCannotOpen,   // the cabinet is missing or unreadable
    kBadCabinet,   // not a cabinet, or damaged
    kUnsafeName,   // an entry name the rules above refuse
    kNoFolder,     // the target folder does not exist
    kWriteFailed,  // a file or subfolder could not be written
    kDataError,    // an entry's data could not be decompressed
    kInjected,     // fault injection
};
const char* StatusText(Status s);

struct ExtractResult {
    Status status = Status::kOk;
    std::string detail;                // the entry or library error behind a failure
    std::vector<std::string> written;  // native paths written, in cabinet order
};

// Extracts every file of `cabinet` (native path) into `folder` (native path,
// must exist).
[[nodiscard]] ExtractResult ExtractAll(const std::string& cabinet, const std::string& folder);

// The names (Windows-1252 texts, as stored, "\" between levels) and sizes of
// the cabinet's files; false with the status when it cannot be read.
struct EntryInfo {
    std::string name;
    std::uint32_t size = 0;
};
[[nodiscard]] Status ListEntries(const std::string& cabinet, std::vector<EntryInfo>& out);

// True when `name` (as stored in a cabinet) is a relative name without
// empty or ".." components.
bool SafeEntryName(const std::string& name);

struct FileToStore {
    std::string name;  // Windows-1252, "\" between levels
    std::vector<std::uint8_t> data;
    // MS-DOS date and time words (default 1980-01-01 00:00).
    std::uint16_t dosDate = 0x21;
    std::uint16_t dosTime = 0;
};
// A complete cabinet holding the files stored without compression. Throws
// std::invalid_argument for more than 65535 files, a name longer than 255
// bytes or a total beyond the format's folder size limit.
std::vector<std::uint8_t> WriteStored(const std::vector<FileToStore>& files);

// ---- for tests ----------------------------------------------------------
// One line per ExtractAll / ListEntries call: "ExtractAll <cabinet file name>".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The next ExtractAll or ListEntries fails with this status, doing nothing.
void FailNextCallForTesting(Status s, int skip = 0);  // the call after `skip` more calls

}  // namespace orvo::cabinet
