// The sound converter's handheld database files: the name rule, the time
// stamp and the types of its databases, and `WritePdbFile`, which packs a
// sound file of any size into one, streaming it through a small buffer. The
// file layout itself and the in-memory builder are the platform's
// (platform/base/pdb), shared with the frame library.
//
// Plain functions and values; no shared state apart from the clock and the
// file layer they use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/pdb/pdb.h"

namespace orvo::converters {

using pdb::AppendPdbEntry;
using pdb::EncodePdbHeader;
using pdb::kPdbEntrySize;
using pdb::kPdbHeaderSize;
using pdb::kPdbMaxRecords;
using pdb::kPdbNameSize;
using pdb::PdbBuilder;
using pdb::PdbHeader;

// Source bytes a record of the sound converter carries (0xF000).
constexpr std::uint32_t PdbRecordSize = 61440;

// The kind of source the sound converter packs.
enum class PackageKind : int {
    MidiFormat0 = 0,   // "smf0"
    AdpcmFromWav = 1,  // "adpm"
    Adpcm = 2,         // "adpm"
    IMelody = 4,       // "imly"
};

// Type code of a package kind; 0 for a kind without one.
std::uint32_t PdbTypeOf(PackageKind kind);
// The database name of a destination path: the part after the last "\" or
// "/", cut at its first ".", in the system code page, at most 31 bytes.
std::string PdbNameFromPath(std::string_view path);
// Seconds since local midnight now (the sound converter's time stamp).
std::uint32_t PdbTimeOfDay();
// The unique identifier of record i of a sound database: bytes i mod 256, 0, 0.
constexpr std::uint32_t SoundRecordUniqueId(std::uint32_t i) { return (i & 0xFF) << 16; }

// Where the sound converter's status lines go, and which file each failure
// was about and why (the person reads those on the error output).
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void AppendStatus(std::string_view line) = 0;
    // `file` (a native path) could not be read or written, or was refused:
    // `why` in the system's words or says what is wrong with it.
    virtual void FileFailed(const std::string& file, const std::string& why) = 0;
};

// Packs the source file into a database file at `destination` (replacing
// it only once complete). On failure nothing is left at the destination
// that was not there before, the status line of row 317 (reading) or 312
// (creating or writing) in `language` goes to `status` with the file and
// the reason, and the result is false. A source of more than 65535
// records, or a destination that is the source itself, is refused before
// anything is created (row 312).
[[nodiscard]] bool WritePdbFile(const std::string& source, const std::string& destination, PackageKind kind,
                                int language, StatusSink& status);

}  // namespace orvo::converters
