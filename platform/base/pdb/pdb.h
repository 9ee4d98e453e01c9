// Handheld database files, the desktop form of one database of the handheld:
//
//   offset  width  field
//   0       32     database name, zero-padded (byte 31 is always 0)
//   32      u16    attributes          34  u16  version
//   36      u32    creation time       40  u32  modification time
//   44      u32    last backup time    48  u32  modification number
//   52      u32    application-info offset (0: none)
//   56      u32    sort-info offset (0: none)
//   60      4      type (four characters)
//   64      4      creator (four characters)
//   68      u32    unique-identifier seed
//   72      u32    next record list (0)
//   76      u16    record count n
//   78      8 * n  record entries: u32 offset of the record's bytes from the
//                  start of the file, u8 attributes, 3 bytes unique id
//                  (high byte first)
//   then the application-info block (when there is one) and the records'
//   bytes, with no gap between any of them.
// Every number is big-endian. A record runs from its offset to the next
// record's offset; the last one to the end of the file.
//
// `PdbBuilder` assembles such a file in memory and `ParsePdb` reads one back
// with every offset checked. Users: the sound converter's writer
// (converters/common) and the frame library (platform/standins/kadrlib).
// Plain functions and values; thread-safe as values are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"

namespace orvo::pdb {

constexpr std::size_t kPdbHeaderSize = 78;
constexpr std::size_t kPdbEntrySize = 8;
constexpr std::size_t kPdbNameSize = 32;
constexpr std::size_t kPdbTypeOffset = 60;
constexpr std::size_t kPdbCreatorOffset = 64;
constexpr std::uint32_t kPdbMaxRecords = 65535;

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
// The header of the first 78 bytes (std::out_of_range when fewer).
PdbHeader DecodePdbHeader(bytes::ConstSpan file);
// One record entry: data offset, attributes, 24-bit unique identifier
// (its three bytes high first).
void AppendPdbEntry(bytes::Bytes& out, std::uint32_t offset, std::uint8_t attributes, std::uint32_t uniqueId);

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

// One record of a parsed file: its entry and its bytes (a view into the
// file, valid while the file's bytes live).
struct PdbRecord {
    std::uint32_t offset = 0;
    std::uint8_t attributes = 0;
    std::uint32_t uniqueId = 0;
    bytes::ConstSpan data;
};

enum class PdbParse {
    kOk,
    kShortHeader,   // fewer than 78 bytes
    kShortEntries,  // the entries run past the end of the file
    kBadOffset,     // a record before the end of the entries, past the file, or before the previous one
};

// Reads the header and every record of a whole file. Nothing is read
// outside `file`; on failure `records` is empty.
PdbParse ParsePdb(bytes::ConstSpan file, PdbHeader* header, std::vector<PdbRecord>* records);

}  // namespace orvo::pdb
