// Directory entries as the tests and benchmarks make them, before the
// directory code exists: 38-byte records chained in name order from header
// offset 10 with back links at offset 34, numbered from the entry bitmap,
// filed in the number index and the name hash, and counted at header offset
// 8. Both run inside an update. No test framework needed, so benchmarks use
// them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "postoffice/storage/db_file.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice::testsupport {

inline std::vector<std::uint8_t> StoredName(const std::string& last, const std::string& first = "") {
    std::vector<std::uint8_t> b(last.begin(), last.end());
    b.push_back(0);
    if (!first.empty()) {
        b.insert(b.end(), first.begin(), first.end());
        b.push_back(0);
    }
    return b;
}

inline bool NameBefore(CDbFile& db, std::uint32_t entry, const std::vector<std::uint8_t>& name) {
    std::uint16_t len = db.ReadWord(entry + 4);
    std::vector<std::uint8_t> other(len);
    db.ReadBytes(db.ReadLink(entry + 6), other.data(), len);
    for (std::size_t i = 0; i < other.size() && i < name.size(); ++i) {
        std::uint8_t a = CharUpper(other[i]), b = CharUpper(name[i]);
        if (a != b) return a < b;
    }
    return other.size() < name.size();
}

inline std::uint32_t AddEntry(CDbFile& db, const std::vector<std::uint8_t>& stored) {
    const auto len = static_cast<std::uint16_t>(stored.size());
    const std::int32_t n = db.TakeLowestFreeNumber(kHdrEntryBitmap);
    const std::uint32_t e = db.AllocRecord(0, 38);
    db.WriteWord(e + 4, len);
    db.WriteLink(e + 6, db.StoreText(len, stored.data()));
    db.WriteLink(e + 10, static_cast<std::uint32_t>(n));
    std::uint32_t prev = kHdrFirstEntry, at = db.ReadLink(kHdrFirstEntry);
    while (at && NameBefore(db, at, stored)) {
        prev = at;
        at = db.ReadLink(at);
    }
    db.WriteLink(e, at);
    db.WriteLink(e + 34, prev);
    if (at) db.WriteLink(at + 34, e);
    db.WriteLink(prev, e);
    db.WriteLink(db.IndexEntry2(kHdrEntryIndex, 4, n), e);
    db.HashInsert(stored.data(), len, e);
    db.WriteWord(kHdrEntryCount, static_cast<std::uint16_t>(db.ReadWord(kHdrEntryCount) + 1));
    return e;
}

inline bool RemoveEntry(CDbFile& db, const std::vector<std::uint8_t>& stored) {
    const auto len = static_cast<std::uint16_t>(stored.size());
    const std::uint32_t e = db.FindName(stored.data(), len);
    if (!e) return false;
    const std::uint32_t next = db.ReadLink(e);
    const std::uint32_t pred = db.UnlinkRecord(kHdrFirstEntry, e);
    if (next) db.WriteLink(next + 34, pred);
    db.HashRemove(stored.data(), len, e);
    const auto n = static_cast<std::int32_t>(db.ReadLink(e + 10));
    db.ClearNumber(kHdrEntryBitmap, n);
    db.WriteLink(db.IndexEntry2(kHdrEntryIndex, 4, n), 0);
    db.WriteWord(e + 28, static_cast<std::uint16_t>(db.ReadWord(e + 28) | 0x2000));
    db.WriteWord(kHdrEntryCount, static_cast<std::uint16_t>(db.ReadWord(kHdrEntryCount) - 1));
    return true;
}

}  // namespace orvo::postoffice::testsupport
