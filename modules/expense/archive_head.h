// The head of an expense archive file: a 32-bit value 0x45580100
// (little-endian) and two texts in the class library's archive string
// format, read to tell an archive from any other file before the record
// tables open it. Only the value is tested; the texts must lie within the
// file (a head whose texts run past the end is a bad head). No state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/bytes/bytes.h"

namespace orvo::expense {

inline constexpr std::uint32_t kExpenseArchiveMagic = 0x45580100u;

enum class HeadParse { Good, Bad, Short };

// The head at the start of `data`: Short when `data` ends inside it (more
// of the file may tell), Bad when the value is not the archive's.
HeadParse ParseExpenseArchiveHead(bytes::ConstSpan data);

// Opens `path` (a Windows-1252 system path) for reading and writing with
// writing denied to others and reads the head through 4096-byte pieces.
// False for a bad head, a file that cannot be opened so (missing,
// read-only, held by another program) or one that cannot be read.
bool ReadExpenseArchiveHead(const std::string& path);

}  // namespace orvo::expense
