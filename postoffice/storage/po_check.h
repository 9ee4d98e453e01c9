// The post-office checker behind tools/pocheck: reads a database file
// without taking part in its updates (share everything, no lock, nothing
// written) and verifies what the engine keeps in it so far: every block's
// check value, the directory chain's forward and back links, the entry count
// against the chain, the name hash finding every chained name (and no slot
// pointing elsewhere), the entry-number bitmap against the number index, and
// the settings chain.
//
// The whole file is decoded into memory first (key block, crypt layer,
// transposition), and every link is checked against the image before it is
// followed, so damage of any kind gives findings, never a crash, a hang or
// the engine's fatal path. Pure function of the file; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "postoffice/storage/crypt.h"

namespace orvo::postoffice {

enum class CheckVerdict {
    Consistent,   // nothing found
    Leftovers,    // consistent; blocks past the end of data that an interrupted update left behind
    Damaged,      // committed data is wrong
    Unreadable,   // the file could not be read at all
};

struct CheckReport {
    CheckVerdict verdict = CheckVerdict::Consistent;
    std::vector<std::string> errors;  // damage
    std::vector<std::string> notes;   // harmless findings
    std::uint32_t fileSize = 0;
    std::uint32_t endOfData = 0;
    std::uint16_t formatLevel = 0;
    std::uint32_t blocks = 0;          // blocks whose check value was verified
    std::uint32_t leftoverBlocks = 0;  // whole blocks past the end of data
    std::uint32_t entries = 0;         // entries in the directory chain
    std::uint32_t headerCount = 0;     // the entry count the header gives
    std::uint32_t hashedNames = 0;     // used hash slots
    std::uint32_t numbersInUse = 0;    // bits set in the entry-number bitmap
    std::uint32_t settings = 0;        // records in the settings chain
};

// creator: the key record the file was created with (null: the built-in
// default record).
CheckReport CheckDatabaseFile(const std::string& path, const KeyRecord* creator = nullptr);
// The report as text, one finding per line, ending with the verdict line.
std::string FormatCheckReport(const CheckReport& report);
const char* VerdictName(CheckVerdict v);

}  // namespace orvo::postoffice
