// What the directory database ("clandata") keeps beyond the block layer's
// header: the counts, the name-prefix index, the reference chain and the
// post-office record's directory fields; and the orders the directory keeps:
// the character rule of every name comparison, the stored-name order of the
// entry chain and the order of the reference chain. The directory code, the
// test support that seeds entries and the checker all read and compare
// through these, so the three agree. Pure functions, thread-safe.
//
// A stored name is the last part and a zero byte, then, when there is a
// first part, that part and a zero byte (name_hash.h); its stored length
// counts every byte.
#pragma once

#include <cstdint>

namespace orvo::postoffice {

// Added to a user file's name while the file is built beside its place
// ("usr00042.new"); what remains of a creation that did not finish.
inline constexpr const char* kUserFileBuildingMark = ".new";
// Added to a user file's name when its deletion sets it aside
// ("usr00042.del"); what remains of a deletion that did not finish.
inline constexpr const char* kUserFileDeletingMark = ".del";

// Directory header fields (the header itself is db_file.h's).
enum : std::uint32_t {
    kHdrNonLocalCount = 82,    // u16, low part
    kHdrPostOfficeCount = 88,  // u16
    kHdrReferenceCount = 90,   // u16
    kHdrFirstReference = 92,   // u32
};

// Post-office record (header offset 124) fields of the directory.
enum : std::uint32_t {
    kPoLastEntry = 0,           // u32, the last entry in name order (0 = unknown)
    kPoEntryCountRest = 78,     // u32, the entry count beyond the header's low part
    kPoNonLocalCountRest = 82,  // u32, the non-local count beyond the low part
};

// The entry count and the non-local count: the 16-bit low part in the
// header holds the total up to 65535 and 0xFFFF from there on; the
// post-office record holds the rest, total - 65535 (0 below 65536). Totals
// stay within 0 .. kEntryCountLimit.
inline constexpr std::uint32_t kEntryCountLimit = 493214;
inline constexpr std::uint32_t kCountLowFull = 0xFFFF;
inline std::uint16_t CountLowPart(std::uint32_t total) {
    return static_cast<std::uint16_t>(total < kCountLowFull ? total : kCountLowFull);
}
inline std::uint32_t CountRest(std::uint32_t total) { return total < kCountLowFull ? 0 : total - kCountLowFull; }

// The name-prefix index (header offset 108): tables of 27 slots of 8 bytes,
// a u32 link to the next-level table and a u32 entry; slot k (0..25) is the
// letter 'A' + k, slot 26 every character above 'Z' up to 0x7F.
inline constexpr std::uint32_t kPrefixTableSlots = 27;
inline constexpr std::uint32_t kPrefixTableBytes = kPrefixTableSlots * 8;
inline constexpr std::uint32_t kPrefixOtherSlot = 26;
// The slot of an (upper-cased) character; -1 for one that ends a prefix
// walk (below 'A' or above 0x7F).
inline int PrefixSlotOf(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
    if (c < 'A' || c > 0x7F) return -1;
    return c > 'Z' ? static_cast<int>(kPrefixOtherSlot) : c - 'A';
}

// The character rule: bytes 0x00..0x7F compare after upper-casing ASCII
// letters; bytes 0x80..0xFF keep their value as signed 8-bit numbers, so
// they sort before every ASCII byte (the zero byte included).
inline int NameOrderValue(std::uint8_t c) {
    if (c >= 0x80) return static_cast<int>(c) - 256;
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// The first `n` bytes of a and b under the character rule: negative when a
// sorts first, 0 when equal, positive when b sorts first.
int CompareNameBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n);

// Stored-name order over the whole stored lengths (the zero after the last
// part takes part): at the first difference the smaller byte sorts first;
// when one name runs out first it sorts first. So 'Reed' < 'Reed, Alma' <
// 'Reeder'.
int CompareStoredNames(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b, std::uint32_t bLength);

// A record of the directory's reference chain (header offset 92, count at
// offset 90): records made by other programs of the mail system that each
// refer to a non-local entry. The engine never makes them; it keeps them in
// this order when an entry is renamed.
inline constexpr std::uint32_t kReferenceRecordSize = 30;
enum : std::uint32_t {
    kReferenceNext = 0,
    kReferenceKey32 = 4,
    kReferenceEntryNumber = 8,
    kReferenceKind = 19,
    kReferenceKey16 = 20,
    kReferencePrev = 26,  // 0 for the first record
};

struct ReferenceKeys {
    std::uint32_t key32 = 0;
    std::uint16_t key16 = 0;
    std::uint8_t kind = 0;
};

// Reference-chain order: ascending 32-bit key, then ascending 16-bit key,
// then the kind byte (0 before 1, both before 2 and above, which are alike),
// then the referred entries' stored names in stored-name order. Negative,
// 0 or positive as above.
int CompareReferences(const ReferenceKeys& a, const std::uint8_t* aName, std::uint32_t aLength, const ReferenceKeys& b,
                      const std::uint8_t* bName, std::uint32_t bLength);

}  // namespace orvo::postoffice
