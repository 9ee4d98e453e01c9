// The simulated handheld of the synchronisation manager's stand-in: the
// device and its databases, and the script text they are written in (the
// state file, the manager program's "handheld load" input and dump, and a
// probe conduit's desktop file).
//
// Script form, one item a line; blank lines and lines starting with "#" are
// skipped, a CR before the line end is dropped:
//   device os=0x03000000 capacity=1048576 product="Orvo Handheld" remote=0
//   database "AddressDB" creator=addr type=DATA attributes=0 version=0
//       created=0 modified=0 backup=0 modnum=0 seed=0      (one line)
//   appinfo 0011aabb
//   record id=0x000101 category=1 flags=dirty,private data=48656c6c6f
// Numbers are decimal or 0x-hexadecimal. A four-character code is four
// printable bytes or a 0x number. Quoted texts take \" \\ and \xHH escapes;
// other bytes are UTF-8 and must be Windows-1252 characters (the model
// holds Windows-1252 bytes). Flags: deleted, dirty, busy, private,
// archived, or 0x numbers for other bits. Fields left out take the
// defaults below; appinfo and record lines belong to the database line
// before them.
//
// Rules the reader holds: one device line at most, before any database;
// database names 1-31 bytes, unique; record ids non-zero, at most 24 bits,
// unique in their database; categories 0-15; at most 65,535 data bytes a
// record or application information, and 65,535 records a database; the
// data of all databases within the capacity; a deleted record keeps no
// data. Flags are kept as written (a record the handheld's user archived
// reads "archived,dirty", one deleted "deleted,dirty"). The writer gives
// back what the reader takes, with fields at their defaults left out.
//
// Plain values; every function is thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::syncmgr {

inline constexpr std::uint32_t kDefaultOsVersion = 0x03000000;
inline constexpr std::uint32_t kDefaultCapacity = 8u * 1024 * 1024;
inline constexpr const char* kDefaultProduct = "Orvo Handheld";
inline constexpr std::size_t kMaxNameBytes = 31;
inline constexpr std::size_t kMaxDataBytes = 65535;
inline constexpr std::size_t kMaxRecords = 65535;
inline constexpr std::uint32_t kMaxRecordId = 0xFFFFFF;

struct HandheldRecord {
    std::uint32_t id = 0;
    std::uint8_t attributes = 0;
    std::uint8_t category = 0;
    std::string data;
    bool operator==(const HandheldRecord&) const = default;
};

struct HandheldDatabase {
    std::string name;  // Windows-1252
    std::uint32_t creator = 0;
    std::uint32_t type = 0;
    std::uint16_t attributes = 0;
    std::uint16_t version = 0;
    std::uint32_t created = 0;
    std::uint32_t modified = 0;
    std::uint32_t backup = 0;
    std::uint32_t modNumber = 0;
    std::uint32_t idSeed = 0;  // the last id handed out
    std::optional<std::string> appInfo;
    std::vector<HandheldRecord> records;  // in index order
    bool operator==(const HandheldDatabase&) const = default;
};

struct Device {
    std::uint32_t osVersion = kDefaultOsVersion;
    std::uint32_t capacity = kDefaultCapacity;
    std::string product = kDefaultProduct;  // Windows-1252
    std::int32_t remoteStatus = 0;          // what a call of a handheld application answers
    bool operator==(const Device&) const = default;
};

struct Handheld {
    Device device;
    std::vector<HandheldDatabase> databases;
    bool operator==(const Handheld&) const = default;
};

struct ScriptError {
    int line = 0;
    std::string reason;
};

// Reads a script; false with the line and reason of the first fault (and
// `*out` untouched).
[[nodiscard]] ORVO_EXPORT bool ParseScript(std::string_view text, Handheld* out, ScriptError* error);
// ParseScript a piece at a time, for a text read in blocks and never held
// whole: the pieces in order (a line may span pieces), then Finish. Feed is
// false from the first fault on; Finish gives what ParseScript would.
class ORVO_EXPORT ScriptReader {
public:
    ScriptReader();
    ~ScriptReader();
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;
    // The size of the whole text, when known: a database's records then
    // go into one block sized from the bytes left instead of a block that
    // grows (and is copied) again and again. Changes nothing else.
    void ExpectBytes(std::uint64_t total);
    // The records and application information of the database of that
    // name are passed over without being decoded, for a caller about to
    // replace them: their lines must still be record or appinfo lines, and
    // the database comes out with neither.
    void PassOverContentOf(std::string_view database);
    // The text must end with the line kScriptEndMark (a comment to any other
    // reader): one without it was cut short and is refused, as is a line
    // after it.
    void RequireEndMark();
    [[nodiscard]] bool Feed(std::string_view bytes);
    [[nodiscard]] bool Finish(Handheld* out, ScriptError* error);

private:
    struct Lines;
    std::unique_ptr<Lines> lines_;
};
// The last line of a script that must be read whole (the handheld's state
// file): what comes before it is all there is.
inline constexpr std::string_view kScriptEndMark = "# end";
// ParseScript of a file, read in blocks so its text is never held whole.
// With `versionKind` given, a first line "<versionKind> N" is the file's
// version line (N of 1 to `newestVersion`), as root::TakeVersionLine takes
// it, and an empty file is refused (no version writes one). False with line
// 0 in `*error` when the file cannot be read or its version line is not one
// of those. `passOver`: as PassOverContentOf. A file of version
// `markedFrom` or newer (0: none) must end with kScriptEndMark.
[[nodiscard]] ORVO_EXPORT bool ParseScriptFile(const std::string& path, std::string_view versionKind, int newestVersion,
                                               Handheld* out, ScriptError* error, std::string_view passOver = {},
                                               int markedFrom = 0);
// The script of a handheld; without the device line when `withDevice` is
// false (a desktop copy of databases).
ORVO_EXPORT std::string FormatScript(const Handheld& handheld, bool withDevice = true);
// The same script appended to `out`, so a text that goes before it (a
// file's version line) is not copied again.
ORVO_EXPORT void AppendScript(std::string& out, const Handheld& handheld, bool withDevice = true);
ORVO_EXPORT std::string FormatDatabase(const HandheldDatabase& database);

// Bytes the data of a handheld takes against its capacity: every record's
// data and application information.
ORVO_EXPORT std::uint64_t UsedBytes(const Handheld& handheld);
// "addr" for 0x61646472; "0x00000001" when a byte is not printable.
ORVO_EXPORT std::string CodeText(std::uint32_t code);
// The reverse of CodeText; false for anything else.
[[nodiscard]] ORVO_EXPORT bool ParseCode(std::string_view text, std::uint32_t* code);

}  // namespace orvo::syncmgr
