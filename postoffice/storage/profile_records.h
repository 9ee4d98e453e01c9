// Profile records: the chain of small fixed-size settings records of a
// database file, one per kind, rooted at header offset 70. The root record
// is 64 bytes (the 54 data bytes of kind 0, then its 10-byte head); every
// other record is a 10-byte head (next link, kind, 0, data length) and its
// data. CProfileRecord is the cursor that finds a kind; CProfile is the
// worker behind the whole-record and single-field profile calls of the
// exports; FindSetting, ReadSetting and SettingForWrite serve the engine's own
// reads and the settings list.
//
// Neither object owns a database. Used under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/storage/db_file.h"
#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kProfileRootSize = 64;
inline constexpr std::uint32_t kProfileRootData = 54;
inline constexpr std::uint32_t kProfileHead = 10;

// Data bytes of a record kind (0 for kinds the engine does not know).
std::uint32_t ProfileKindSize(std::uint32_t kind);
// The record kind named by an attribute id's field selector (codes 1 to 26 as
// single bits, 27 and above as 0x08000000 + code); -1 when it names none.
std::int32_t KindOfAttribute(std::uint32_t attributeId);

class CProfileRecord : public CMeObject {
public:
    explicit CProfileRecord(CDbFile* db);
    // 1 found (the record becomes current), 0 not.
    int Locate(std::uint32_t kind);
    // File offset of the current record's data, 0 without a current record.
    std::uint32_t Data() const;
    std::uint32_t DataForWrite();
    std::uint32_t Current() const { return current_; }
    bool IsRoot() const { return isRoot_; }
    // Stored data length of the current record.
    std::uint32_t DataLength();

private:
    std::uint32_t NextOf(std::uint32_t record);
    std::uint32_t KindOf(std::uint32_t record);

    CDbFile* db_;
    std::uint32_t root_ = 0;
    std::uint32_t current_ = 0;
    bool isRoot_ = true;
};

class CProfile : public CMeObject {
public:
    // The directory database and the logged-in user's file (either may be null).
    CProfile(CDbFile* directory, CDbFile* userFile) : directory_(directory), user_(userFile) {}
    // 0, or -1 when the record (or the settings root) is missing. `buffer`
    // takes the kind's data size, or 2 bytes for a single field.
    std::int16_t Get(std::uint32_t id, void* buffer);
    // 0, -1 when the record is missing, -11 for a negative minimum length.
    std::int16_t Set(std::uint32_t id, const void* buffer);

private:
    CDbFile* DbOf(std::uint32_t id) const { return (id & 0x80000000u) ? directory_ : user_; }
    CDbFile* directory_;
    CDbFile* user_;
};

// Data offset of the kind's record (0 when the chain or the kind is missing);
// its record address in *address.
std::uint32_t FindSetting(CDbFile* db, std::uint32_t kind, std::uint32_t* address);
// Copies the first `size` bytes of the record of the id's kind; zeros when
// there is no such record (and past the record's stored length).
void ReadSetting(CDbFile* db, std::uint32_t attributeId, void* buffer, std::uint32_t size);
// Inside an update: the data offset of the kind's record with room for `size`
// bytes, making the root, a new record, or a longer record in the old one's
// place as needed; 0 when the record at `address` does not fit the kind.
std::uint32_t SettingForWrite(CDbFile* db, std::uint32_t kind, std::uint32_t size, std::uint32_t address);

}  // namespace orvo::postoffice
