// Handheld database files: a 78-byte big-endian header, one 8-byte entry a
// record, an optional application-info block and the records' bytes, with no
// gap between them. `PdbBuilder` assembles such a file in memory (frame
// databases and test fixtures); `WritePdbFile` packs a sound file of any size
// into one, streaming it through a small buffer.
//
// Plain functions and values; no shared state apart from the clock and the
// file layer they use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/bytes.h"

namespace orvo::converters {

constexpr std::size_t kPdbHeaderSize = 78;
constexpr std::size_t kPdbEntrySize = 8;
constexpr std::size_t kPdbNameSize = 32;
constexpr std::uint32_t kPdbMaxRecords = 65535;
// Source bytes a record of the sound converter carries (0xF000).
constexpr std::uint32_t PdbRecordSize = 61440;

// The kind of source the sound converter packs.
enum class PackageKind : int {
    MidiFormat0 = 0,   // "smf0"
    AdpcmFromWav = 1,  // "adpm"
    Adpcm = 2,         // "adpm"
    IMelody = 4,       // "imly"
};

struct PdbHeader {
    std::string name;  // at most 31 bytes are stored; byte 31 is always 0
    std::uint16_t attributes = 0;
    std::uint16_t version = 0;
    std::uint32_t created = 0;
    std::uint32_t modified = 0;
    std::uint32_t backedUp = 0;
    std::uint32_t modificationNumber = 0;
    std::uint32_t appInfoOffset = 0;
    std::uint32_t sortInfoOffset = 0;
    std::uint32_t type = 0;     // four-character code
    std::uint32_t creator = 0;  // four-character code
    std::uint32_t uniqueIdSeed = 0;
    std::uint32_t nextRecordList = 0;
    std::uint16_t recordCount = 0;
};

// The 78 header bytes.
bytes::Bytes EncodePdbHeader(const PdbHeader& h);
// One record entry: data offset, attributes, 24-bit unique identifier
// (its three bytes high first).
void AppendPdbEntry(bytes::Bytes& out, std::uint32_t offset, std::uint8_t attributes, std::uint32_t uniqueId);

// Type code of a package kind; 0 for a kind without one.
std::uint32_t PdbTypeOf(PackageKind kind);
// The database name of a destination path: the part after the last "\" or
// "/", cut at its first ".", in the system code page, at most 31 bytes.
std::string PdbNameFromPath(std::string_view path);
// Seconds since local midnight now (the sound converter's time stamp).
std::uint32_t PdbTimeOfDay();
// The unique identifier of record i of a sound database: bytes i mod 256, 0, 0.
constexpr std::uint32_t SoundRecordUniqueId(std::uint32_t i) { return (i & 0xFF) << 16; }

// Builds a whole database file in memory. Record offsets, the record count
// and the application-info offset are filled in by Build.
class PdbBuilder {
public:
    PdbHeader& header() { return header_; }
    void SetAppInfo(bytes::Bytes block) { appInfo_ = std::move(block); }
    void AddRecord(bytes::Bytes data, std::uint8_t attributes, std::uint32_t uniqueId);
    // Throws std::length_error for more than 65535 records or a file beyond
    // 32-bit offsets.
    bytes::Bytes Build() const;

private:
    struct Record {
        bytes::Bytes data;
        std::uint8_t attributes;
        std::uint32_t uniqueId;
    };
    PdbHeader header_;
    bytes::Bytes appInfo_;
    std::vector<Record> records_;
};

// Where the sound converter's status lines go.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void AppendStatus(std::string_view line) = 0;
};

// Packs the source file into a database file at `destination` (replacing
// it only once complete). On failure nothing is left at the destination
// that was not there before, the status line of row 317 (reading) or 312
// (creating or writing) in `language` goes to `status`, and the result is
// false. A source of more than 65535 records, or a destination that is the
// source itself, is refused before anything is created (row 312).
bool WritePdbFile(const std::string& source, const std::string& destination, PackageKind kind, int language,
                  StatusSink& status);

}  // namespace orvo::converters
