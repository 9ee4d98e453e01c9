// Records, index chains, number bitmaps, chain walks and the name hash of a
// database file (the CDbFile operations declared in db_file.h).
#include <cstring>
#include <string>

#include "postoffice/include/status.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/name_hash.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kChainHead = 4;  // the next link in front of the entries
// Entries per index block; with kChainHead, an index block of entry size e takes 16*e+4 bytes.
constexpr std::uint32_t kEntriesPerBlock = 16;

}  // namespace

// Takes space at the end of data and advances it, so a record never spans two blocks. If the size
// would cross into the next block, the end of data moves to that block's start and the loop tries
// again there. Example: with the end of data at 1000 and size 40, 1040 has remainder 16 < 40, so
// the end of data becomes 1024. The next pass returns 1024 and leaves the end of data at 1064.
std::uint32_t CDbFile::Allocate(std::uint32_t size) {
    // Even sizes only: the engine's validity checks refuse odd positions. A
    // record also never covers a block's check value (bytes 510..511), so
    // 510 bytes is the most one block can take.
    const std::uint32_t s = size >= 512 ? 512 : (size + 1) & ~1u;
    // Sizes of 511 and up become 512 only so that this check refuses them.
    if (s > 510) Fail(kFatalAllocation);
    for (;;) {
        const std::uint32_t e64 = ReadLink(kHdrEndOfData) + s;
        // An end of data at or past 2^31 is refused rather than allowed to wrap.
        if (static_cast<std::int32_t>(e64) < 0) Fail(kFatalAllocation);
        std::uint32_t e = e64;
        const std::uint32_t r = e % 512;
        bool moved = false;
        if (r < s) {
            e -= r;  // would cross a block boundary (or end exactly on one)
            moved = true;
        } else if (r > 510) {
            e += 512 - r;  // would cover the block's check value
            moved = true;
        }
        // Reached when the end of data would land on 512; the next pass allocates from
        // kFirstRecordBlockOffset.
        if (e == 512) e = kFirstRecordBlockOffset;  // block 1 is the key block
        WriteLink(kHdrEndOfData, e);
        // A moved end of data returns nothing yet; the next pass allocates from the new block
        // start.
        if (!moved) return e - s;
    }
}

std::uint32_t CDbFile::AllocRecord(std::uint32_t link, std::uint32_t size) {
    const std::uint32_t address = Allocate(size);
    // Zeroes the size, rounded up to even, in the block GetBlockForWrite returns, so a new record
    // starts clean; size 0 writes nothing. A non-zero link gets the new address stored in it.
    if (size) std::memset(GetBlockForWrite(address), 0, (size + 1) & ~1u);
    if (link) WriteLink(link, address);
    return address;
}

// The text goes to a fresh allocation that nothing links to; only the returned address reaches it.
std::uint32_t CDbFile::StoreText(std::uint32_t length, const void* text) {
    const std::uint32_t address = Allocate(length);
    WriteBytes(address, text, length);
    return address;
}

// Walks a one-level index chain to entry n (1-based); missing blocks are
// allocated when `create`, else the walk gives 0.
std::uint32_t CDbFile::WalkIndex(std::uint32_t root, std::uint32_t entrySize, std::int32_t n, bool create,
                                 bool onward) {
    // Entry n lies in block ceil(n/16) of the chain. Example: n=20 with entry size 4 walks two
    // blocks, and the entry is at block+4+3*4.
    if (n < 1) Fail(kFatalIndexPosition);
    const std::uint32_t blocks = (static_cast<std::uint32_t>(n) + kEntriesPerBlock - 1) / kEntriesPerBlock;
    std::uint32_t link = root, block = 0, k = 0;
    // A creating walk never uses the cursor and never sets it.
    onward = onward && !create;
    const bool inUpdate = InUpdate();
    // Resumes from the cursor only outside an update, when the cursor is for the same root and
    // covers no more blocks than this walk needs, so forward lookups skip blocks already walked.
    if (onward && !inUpdate && numberCursor_.root == root && numberCursor_.blocks != 0 &&
        numberCursor_.blocks <= blocks) {
        k = numberCursor_.blocks;
        link = block = numberCursor_.block;
    }
    const std::uint32_t limit = WalkLimit();
    for (; k < blocks; ++k) {
        block = ReadLink(link);
        if (block == 0) {
            if (!create) return 0;
            block = AllocRecord(link, kEntriesPerBlock * entrySize + kChainHead);
        } else if (k > limit) {
            Fail(kGeneral);  // more existing blocks than the data holds: a cycle
        }
        link = block;
    }
    // Inside an update the walk went from the root; where it ended serves
    // the lookups after the update's end (see updateCursor_).
    if (onward) (inUpdate ? updateCursor_ : numberCursor_) = IndexCursor{root, blocks, block};
    return block + kChainHead + entrySize * ((static_cast<std::uint32_t>(n) - 1) % kEntriesPerBlock);
}

std::uint32_t CDbFile::IndexEntry(std::uint32_t root, std::uint32_t entrySize, std::int32_t n) {
    return WalkIndex(root, entrySize, n, true);
}

std::uint32_t CDbFile::FindIndexEntry(std::uint32_t root, std::uint32_t entrySize, std::int32_t n) {
    return WalkIndex(root, entrySize, n, false);
}

// Two levels: each first-level entry of 4 bytes links to a second-level block of 16 entries.
// Example: n=40 gives u=39, first-level entry 3 and position 7 in that block. Missing blocks at
// either level are allocated.
std::uint32_t CDbFile::IndexEntry2(std::uint32_t root, std::uint32_t entrySize, std::int32_t n) {
    if (n < 1) Fail(kFatalIndexPosition);
    const std::uint32_t u = static_cast<std::uint32_t>(n) - 1;
    const std::uint32_t first = IndexEntry(root, 4, static_cast<std::int32_t>(u / kEntriesPerBlock + 1));
    std::uint32_t block = ReadLink(first);
    if (block == 0) block = AllocRecord(first, kEntriesPerBlock * entrySize + kChainHead);
    return block + kChainHead + entrySize * (u % kEntriesPerBlock);
}

// Works like IndexEntry2 but allocates nothing: a missing block at either level gives 0. Only the
// first-level walk may use the cursor.
std::uint32_t CDbFile::FindIndexEntry2(std::uint32_t root, std::uint32_t entrySize, std::int32_t n, bool onward) {
    if (n < 1) Fail(kFatalIndexPosition);
    const std::uint32_t u = static_cast<std::uint32_t>(n) - 1;
    const std::uint32_t first = WalkIndex(root, 4, static_cast<std::int32_t>(u / kEntriesPerBlock + 1), false, onward);
    if (first == 0) return 0;
    const std::uint32_t block = ReadLink(first);
    if (block == 0) return 0;
    return block + kChainHead + entrySize * (u % kEntriesPerBlock);
}

// For n above 2048, when an extension index exists, looks there first. Numbers up to extCount sit
// in groups of 256, each group holding 16 chain links of 16 entries; numbers past extCount form a
// two-level index under the last group. Example: n=3000 with extCount 5000 gives group entry 12,
// the chain link at group+48 and entry 8. If this finds nothing, the two-level index under
// firstRoot is used.
std::uint32_t CDbFile::NumberEntry(std::uint32_t firstRoot, std::uint32_t extCount, std::uint32_t extRoot,
                                   std::int32_t n) {
    if (n < 1) return 0;
    const std::uint32_t un = static_cast<std::uint32_t>(n);
    std::uint32_t result = 0;
    if (un > 2048 && extCount != 0 && extRoot != 0) {
        const std::uint32_t m = un < extCount ? un : extCount;
        const std::uint32_t groupEntry = FindIndexEntry2(extRoot, 4, static_cast<std::int32_t>((m - 1) / 256 + 1));
        const std::uint32_t group = groupEntry ? ReadLink(groupEntry) : 0;
        if (group != 0) {
            if (un > extCount) {
                result = FindIndexEntry2(group, 4, static_cast<std::int32_t>(un - extCount));
            } else {
                const std::uint32_t chainLink = group + 4 + 4 * (((m - 1) % 256) / 16);
                result = FindIndexEntry(chainLink, 4, static_cast<std::int32_t>((m - 1) % 16 + 1));
            }
        }
    }
    if (result == 0) result = FindIndexEntry2(firstRoot, 4, n, true);
    return result;
}

// One bit per number, 32 per word. Example: n=70 gives u=69, word 3, bit 5. Missing blocks are
// allocated even when clearing, and a bit that is already clear leaves its word unwritten.
void CDbFile::ClearNumber(std::uint32_t root, std::int32_t n) {
    if (n < 1) Fail(kFatalIndexPosition);
    const std::uint32_t u = static_cast<std::uint32_t>(n) - 1;
    const std::uint32_t word = IndexEntry2(root, 4, static_cast<std::int32_t>(u / 32 + 1));
    const std::uint32_t v = ReadLink(word);
    const std::uint32_t bit = 1u << (u % 32);
    if (v & bit) WriteLink(word, v & ~bit);
}

std::int32_t CDbFile::TakeLowestFreeNumber(std::uint32_t root) {
    // Sixteen words per second-level block: one lookup per block, then plain
    // steps; full words are skipped without looking at their bits.
    for (std::uint32_t w = 1;; w += kEntriesPerBlock) {
        // Keeps the result 32*(w-1+k)+b+1 within int32.
        if (w > 0x7FFFFFFFu / 32) Fail(kFatalAllocation);
        // Every full word takes 4 bytes of data: more of them means a cycle.
        if (w > WalkLimit()) Fail(kGeneral);
        const std::uint32_t first = IndexEntry2(root, 4, static_cast<std::int32_t>(w));
        for (std::uint32_t k = 0; k < kEntriesPerBlock; ++k) {
            const std::uint32_t at = first + 4 * k;
            const std::uint32_t v = ReadLink(at);
            if (v == 0xFFFFFFFFu) continue;
            // v is not all ones, so the scan meets a clear bit below 32.
            std::uint32_t b = 0;
            while (v & (1u << b)) ++b;
            WriteLink(at, v | (1u << b));
            // Example: w=17, k=2, b=3 gives 32*18+4 = 580.
            return static_cast<std::int32_t>(32 * (w - 1 + k) + b + 1);
        }
    }
}

// Follows `steps` next links from link, appending a zeroed record of `size` wherever a link is 0,
// and returns the address reached.
std::uint32_t CDbFile::WalkChain(std::uint32_t link, std::uint32_t size, std::int32_t steps) {
    if (steps < 1) Fail(kFatalIndexPosition);
    std::uint32_t at = link;
    for (std::int32_t i = 0; i < steps; ++i) {
        std::uint32_t next = ReadLink(at);
        if (next == 0) next = AllocRecord(at, size);
        at = next;
    }
    return at;
}

// Removes record from the chain that starts at link by pointing its predecessor at its successor.
// Returns the predecessor's address, or 0 when record is not in the chain.
std::uint32_t CDbFile::UnlinkRecord(std::uint32_t link, std::uint32_t record) {
    const std::uint32_t limit = WalkLimit();
    std::uint32_t prev = link;
    std::uint32_t at = ReadLink(link);
    for (std::uint32_t steps = 0; at != 0; ++steps) {
        if (steps > limit) Fail(kGeneral);  // a cycle: the chain is damaged
        if (at == record) {
            WriteLink(prev, ReadLink(at));
            return prev;
        }
        prev = at;
        at = ReadLink(at);
    }
    return 0;
}

// ---- the name hash ------------------------------------------------------------------

namespace {

// The bucket of a key in a table of `count` buckets (1-based).
std::int32_t BucketOf(std::uint16_t h, std::uint16_t count) { return static_cast<std::int32_t>(h % count) + 1; }

}  // namespace

// A bucket entry is 8 bytes, with its slot count at +4; slots are 6 bytes, the hash word followed
// by the entry link. A new slot is always appended at count+1. Removal clears slots without
// lowering the count, so FindName must skip cleared ones.
void CDbFile::HashInsert(const std::uint8_t* stored, std::uint32_t length, std::uint32_t entry) {
    std::string key;
    if (!HashKeyOf(stored, length, &key)) Fail(kGeneral);
    const std::uint16_t count = ReadWord(kHdrBucketCount);
    if (count == 0) Fail(kGeneral);
    const std::uint16_t h = NameHash(key);
    // Buckets are numbered from 1: h 1000 with count 7 gives bucket 1000%7+1 = 7.
    const std::uint32_t bucket = IndexEntry2(kHdrBucketIndex, 8, BucketOf(h, count));
    const std::uint32_t slots = ReadLink(bucket + 4) + 1;
    if (slots > 0x7FFFFFFFu) Fail(kGeneral);
    WriteLink(bucket + 4, slots);
    const std::uint32_t slot = IndexEntry2(bucket, 6, static_cast<std::int32_t>(slots));
    WriteWord(slot, h);
    WriteLink(slot + 2, entry);
}

// Clears the first slot in the key's bucket that links to entry. Unlike insertion, a key that
// cannot be made, or a missing table or bucket, just returns.
void CDbFile::HashRemove(const std::uint8_t* stored, std::uint32_t length, std::uint32_t entry) {
    std::string key;
    if (!HashKeyOf(stored, length, &key)) return;
    const std::uint16_t count = ReadWord(kHdrBucketCount);
    if (count == 0) return;
    const std::uint16_t h = NameHash(key);
    const std::uint32_t bucket = FindIndexEntry2(kHdrBucketIndex, 8, BucketOf(h, count));
    if (bucket == 0) return;
    const std::uint32_t limit = WalkLimit();
    for (std::uint32_t n = 1;; ++n) {
        if (n > limit) Fail(kGeneral);
        const std::uint32_t slot = FindIndexEntry2(bucket, 6, static_cast<std::int32_t>(n));
        if (slot == 0) return;
        if (ReadLink(slot + 2) == entry) {
            WriteWord(slot, 0);
            WriteLink(slot + 2, 0);
            return;
        }
    }
}

std::uint32_t CDbFile::FindName(const std::uint8_t* stored, std::uint32_t length) {
    std::string key;
    if (!HashKeyOf(stored, length, &key)) return 0;
    const std::uint16_t count = ReadWord(kHdrBucketCount);
    if (count == 0) return 0;
    const std::uint16_t h = NameHash(key);
    const std::uint32_t bucket = FindIndexEntry2(kHdrBucketIndex, 8, BucketOf(h, count));
    if (bucket == 0) return 0;
    const std::uint32_t limit = WalkLimit();
    std::uint8_t text[kMaxStoredName];
    std::uint32_t slot = 0;
    // Slots of one second-level block are contiguous, so a lookup is needed only at every 16th
    // slot and the others step 6 bytes. Cleared slots (address 0) and slots with a different hash
    // are skipped.
    for (std::uint32_t n = 1;; ++n) {
        if (n > limit) Fail(kGeneral);
        if ((n - 1) % kEntriesPerBlock == 0) {
            slot = FindIndexEntry2(bucket, 6, static_cast<std::int32_t>(n));
            if (slot == 0) return 0;
        } else {
            slot += 6;
        }
        const std::uint32_t address = ReadLink(slot + 2);
        if (address == 0 || ReadWord(slot) != h) continue;
        // The record holds its name length at +4 and a link to the name text at +6; only names of
        // the same length are compared.
        if (ReadWord(address + 4) != length) continue;
        ReadBytes(ReadLink(address + 6), text, length);
        if (CompareNames(reinterpret_cast<const std::uint8_t*>(key.data()), text, length)) return address;
    }
}

// The stored length counts one byte more than strlen, so the comparison also covers the text's
// terminating NUL. Returns 1 on a match, else 0.
int CDbFile::IsPostOfficeName(const char* text) {
    const std::size_t n = text ? std::strlen(text) : 0;
    const std::uint16_t stored = ReadWord(kHdrNameLength);
    if (n + 1 != stored || stored > kMaxStoredName) return 0;
    std::uint8_t name[kMaxStoredName];
    ReadBytes(ReadLink(kHdrNameText), name, stored);
    return CompareNames(reinterpret_cast<const std::uint8_t*>(text), name, stored) ? 1 : 0;
}

// Returns 0 when there is no password record; otherwise ComparePassword decides, given the
// record's bytes and the stored length.
int CDbFile::CheckAdminPassword(const char* candidate) {
    const std::uint32_t record = ReadLink(kHdrPasswordRecord);
    if (record == 0) return 0;
    std::uint8_t stored[kPasswordRecordSize];
    ReadBytes(record, stored, kPasswordRecordSize);
    return ComparePassword(stored, ReadWord(kHdrPasswordLength), candidate);
}

}  // namespace orvo::postoffice
