// Directory entries as the tests and benchmarks make them, before the
// directory's maintenance exists: 38-byte records chained in stored-name
// order from header offset 10 with back links at offset 34, numbered from the
// entry bitmap, filed in the number index and the name hash, counted at
// header offset 8, and, where the directory has them, kept in the
// post-office record's last-entry link and the name-prefix index the way
// the engine keeps them. Both run inside an update. No test framework
// needed, so benchmarks use them too. Names are added after the last entry
// without a walk when they sort after it, so seeding in name order is fast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "postoffice/storage/db_file.h"
#include "postoffice/storage/directory_format.h"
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

inline std::vector<std::uint8_t> EntryName(CDbFile& db, std::uint32_t entry) {
    std::vector<std::uint8_t> name(db.ReadWord(entry + 4));
    db.ReadBytes(db.ReadLink(entry + 6), name.data(), static_cast<std::uint32_t>(name.size()));
    return name;
}

// The entry's name sorts before `name`.
inline bool NameBefore(CDbFile& db, std::uint32_t entry, const std::vector<std::uint8_t>& name) {
    const std::vector<std::uint8_t> other = EntryName(db, entry);
    return CompareStoredNames(other.data(), static_cast<std::uint32_t>(other.size()), name.data(),
                              static_cast<std::uint32_t>(name.size())) < 0;
}

// The slots along the name's last part, table by table: f(slot's address,
// level). Stops where the engine's prefix walk stops.
template <typename F>
void ForEachPrefixSlot(CDbFile& db, const std::vector<std::uint8_t>& stored, F f) {
    std::uint32_t table = db.ReadLink(kHdrPrefixIndex);
    for (std::size_t i = 0; i < stored.size() && table != 0; ++i) {
        const int slot = PrefixSlotOf(stored[i]);
        if (slot < 0) return;
        const std::uint32_t at = table + 8 * static_cast<std::uint32_t>(slot);
        f(at, i);
        table = db.ReadLink(at);
    }
}

inline std::uint32_t AddEntry(CDbFile& db, const std::vector<std::uint8_t>& stored) {
    const auto len = static_cast<std::uint16_t>(stored.size());
    const std::int32_t n = db.TakeLowestFreeNumber(kHdrEntryBitmap);
    const std::uint32_t e = db.AllocRecord(0, 38);
    db.WriteWord(e + 4, len);
    db.WriteLink(e + 6, db.StoreText(len, stored.data()));
    db.WriteLink(e + 10, static_cast<std::uint32_t>(n));
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    const std::uint32_t tail = po ? db.ReadLink(po + kPoLastEntry) : 0;
    std::uint32_t prev = kHdrFirstEntry, at = db.ReadLink(kHdrFirstEntry);
    if (tail && NameBefore(db, tail, stored)) {
        prev = tail;
        at = 0;
    }
    while (at && NameBefore(db, at, stored)) {
        prev = at;
        at = db.ReadLink(at);
    }
    db.WriteLink(e, at);
    db.WriteLink(e + 34, prev);
    if (at) db.WriteLink(at + 34, e);
    db.WriteLink(prev, e);
    if (!at && po) db.WriteLink(po + kPoLastEntry, e);
    db.WriteLink(db.IndexEntry2(kHdrEntryIndex, 4, n), e);
    db.HashInsert(stored.data(), len, e);
    db.WriteWord(kHdrEntryCount, static_cast<std::uint16_t>(db.ReadWord(kHdrEntryCount) + 1));
    // A slot names the first entry in name order along its prefix.
    ForEachPrefixSlot(db, stored, [&](std::uint32_t slot, std::size_t) {
        const std::uint32_t held = db.ReadLink(slot + 4);
        if (held == 0 || !NameBefore(db, held, stored)) db.WriteLink(slot + 4, e);
    });
    return e;
}

// The first `n` characters of two stored names agree, case aside.
inline bool SamePrefix(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (CharUpper(a[i]) != CharUpper(b[i])) return false;
    return true;
}

inline bool RemoveEntry(CDbFile& db, const std::vector<std::uint8_t>& stored) {
    const auto len = static_cast<std::uint16_t>(stored.size());
    const std::uint32_t e = db.FindName(stored.data(), len);
    if (!e) return false;
    const std::uint32_t next = db.ReadLink(e);
    // The slots that name the entry pass to the next one while it shares
    // their prefix (slot 26 takes it anyway).
    const std::vector<std::uint8_t> own = EntryName(db, e);
    const std::vector<std::uint8_t> following = next ? EntryName(db, next) : std::vector<std::uint8_t>();
    ForEachPrefixSlot(db, own, [&](std::uint32_t slot, std::size_t level) {
        if (db.ReadLink(slot + 4) != e) return;
        const int index = PrefixSlotOf(own[level]);
        const bool keeps =
            next && (index == static_cast<int>(kPrefixOtherSlot) || SamePrefix(own, following, level + 1));
        db.WriteLink(slot + 4, keeps ? next : 0);
    });
    const std::uint32_t pred = db.UnlinkRecord(kHdrFirstEntry, e);
    if (next) db.WriteLink(next + 34, pred);
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    if (!next && po && db.ReadLink(po + kPoLastEntry) == e)
        db.WriteLink(po + kPoLastEntry, pred == kHdrFirstEntry ? 0 : pred);
    db.HashRemove(stored.data(), len, e);
    const auto n = static_cast<std::int32_t>(db.ReadLink(e + 10));
    db.ClearNumber(kHdrEntryBitmap, n);
    db.WriteLink(db.IndexEntry2(kHdrEntryIndex, 4, n), 0);
    db.WriteWord(e + 28, static_cast<std::uint16_t>(db.ReadWord(e + 28) | 0x2000));
    db.WriteWord(kHdrEntryCount, static_cast<std::uint16_t>(db.ReadWord(kHdrEntryCount) - 1));
    return true;
}

}  // namespace orvo::postoffice::testsupport
