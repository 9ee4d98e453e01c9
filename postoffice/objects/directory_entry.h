// Directory entries and their names, as the directory database keeps them:
// the 38-byte entry record and its 22-byte address record read field by
// field, the stored name (last part, zero, first part, zero) and its two
// display forms, and FaxAddress, which turns a name as a person types it
// into the first-last form the name hash is keyed by.
//
// Reading goes through the database's block cache; nothing here writes.
// Pure helpers otherwise; used under the engine lock.
#pragma once

#include <cstdint>
#include <string>

#include "postoffice/storage/db_file.h"
#include "postoffice/storage/store_session.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kEntrySize = 38;
inline constexpr std::uint32_t kAddressRecordSize = 22;
// The most characters FaxAddress gives.
inline constexpr std::size_t kMaxFaxAddress = 255;

// Entry record fields (offsets).
enum : std::uint32_t {
    kEntryNext = 0,
    kEntryNameLength = 4,
    kEntryNameText = 6,
    kEntryNumber = 10,
    kEntryLoginDate = 14,
    kEntryLoginTime = 18,
    kEntryCommentsLength = 22,
    kEntryComments = 24,
    kEntryFlags = 28,
    kEntryAddress = 30,
    kEntryPrev = 34,
};

// Address record fields (offsets).
enum : std::uint32_t {
    kAddressTextLength = 0,
    kAddressText = 2,
    kAddressTarget = 6,
    kAddressUpdateMode = 10,
};

// Entry flags (kEntryPostOffice, 0x0002, is in store_session.h).
enum : std::uint16_t {
    kEntryNonLocal = 0x0001,
    kEntryHasAddress = 0x0004,
    kEntryThroughPostOffice = 0x0008,
    kEntryColonAddress = 0x0010,
    kEntryAlias = 0x0040,
    kEntryIsTarget = 0x0080,
    kEntryOwnUpdateMode = 0x0100,
    kEntryDeleted = 0x2000,
    kEntryKeepsUserFile = 0x4000,
    kEntryNoUserFile = 0x8000,
};

struct DirectoryEntry {
    std::uint32_t address = 0;  // where the record lies
    std::uint32_t next = 0;
    std::int16_t nameLength = 0;
    std::uint32_t nameText = 0;
    std::int32_t number = 0;
    std::uint32_t loginDate = 0;  // packed 24-bit values
    std::uint32_t loginTime = 0;
    std::uint16_t commentsLength = 0;
    std::uint32_t comments = 0;
    std::uint16_t flags = 0;
    std::uint32_t addressRecord = 0;
    std::uint32_t prev = 0;
};

struct AddressRecord {
    std::uint16_t textLength = 0;
    std::uint32_t text = 0;
    std::int32_t target = 0;
    std::uint16_t updateMode = 0;
};

DirectoryEntry ReadEntry(CDbFile& db, std::uint32_t entry);
// The entry's address record; all zero when it has none.
AddressRecord ReadAddressRecord(CDbFile& db, std::uint32_t entry);
// The stored name bytes (nameLength of them); empty when the length is not
// that of a directory name (1..127).
std::string ReadStoredName(CDbFile& db, std::uint32_t entry);
// A stored text (comments, an address text) of `length` bytes with its zero
// at `link`, up to its first zero; empty for none (a length or link of 0)
// and for a length over 127, which no stored text has (damage).
std::string ReadStoredText(CDbFile& db, std::uint16_t length, std::uint32_t link);

// Display forms of a stored name: 'Reed, Alma' and 'Alma Reed'; a name
// without a first part is its last part in both.
std::string ListForm(const std::string& stored);
std::string FirstLastForm(const std::string& stored);
// The list form of `length` stored bytes written into `out` (`size` bytes,
// size >= 1), cut to size - 1 characters and zero-terminated; the
// characters written. ListForm without an allocation, for walks.
std::size_t ListFormInto(const std::uint8_t* stored, std::size_t length, char* out, std::size_t size);

// In place: blanks trimmed and squeezed, 'Last, First' becomes 'First Last',
// a "FAX#" part kept at the end as "FAX#..." (see the .cpp); at most 255
// characters.
void FaxAddress(std::string& text);

}  // namespace orvo::postoffice
