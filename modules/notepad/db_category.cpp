/*
 * Keeps a database's category table in memory and converts it to and from a 276-byte block. The
 * block holds a big-endian 16-bit renamed mask at offset 0, sixteen 16-byte names from offset 2,
 * sixteen one-byte identifiers from offset 258 and one byte at offset 274. CDbCategoryMgr owns
 * heap copies of CDbCategory in sixteen slots, each placed by the category's own index. Unpack
 * fills the slots through Add, and Pack writes them back over a zeroed block, reusing the mask and
 * byte kept from Unpack. The First/Next cursor also sets where FirstFreeIndex starts, so iterating
 * changes which slot Add picks.
 */
#include "modules/notepad/db_category.h"

#include <cstring>
#include <new>
#include <string>

#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {

// Reverses all four bytes, so 0x11223344 becomes 0x44332211: the plain shifts swap the outer bytes
// and the masked shifts swap the middle two.
std::uint32_t SwapBytes32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
// Swaps the two bytes, so 0xA1B2 gives 0xB2A1; the cast drops the bits that the left shift pushes
// above 16 after integer promotion.
std::uint16_t SwapBytes16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

// Returns kEmptyName before it checks the pointers, so an empty name is reported even with a null
// buffer.
std::int32_t MakeFileName(std::string_view name, char* buffer, std::uint32_t* size) {
    if (name.empty()) return kEmptyName;
    if (buffer == nullptr || size == nullptr || *size == 0) return kNullArgument;
    // *size is known to be nonzero here, so *size - 1 cannot wrap. With *size 8, at most 7 bytes
    // are kept, and CutBytes does not end inside a double-byte character.
    const std::string cut = text::CutBytes(name, *size - 1);
    static constexpr std::string_view kUnsafe = "\"*+,./:;<=>?[\\]^|";
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(cut[i]);
        // A lead byte is copied together with its trail byte only when both lie inside the cut
        // string. A lead byte that is the last byte falls through and is handled as a single byte.
        if (text::IsLeadByte(c) && i + 1 < cut.size()) {
            // A double-byte character: its trail byte may look like "\" but
            // is not one.
            buffer[i] = cut[i];
            buffer[i + 1] = cut[i + 1];
            ++i;
            continue;
        }
        // Any byte in the unsafe set, such as '.', '/' or '\', becomes '_'. Every other byte,
        // including spaces, '-' and parentheses, is copied unchanged.
        buffer[i] = kUnsafe.find(cut[i]) != std::string_view::npos ? '_' : cut[i];
    }
    // cut.size() is at most *size - 1, so the terminator stays inside the buffer. *size then
    // reports the length without the terminator.
    buffer[cut.size()] = 0;
    *size = static_cast<std::uint32_t>(cut.size());
    return kOk;
}

// ---- CDbCategory ------------------------------------------------------------

CDbCategory::~CDbCategory() = default;

// strnlen bounds the scan to the 16-byte array, so a name with no zero inside the array still
// gives a length of at most 16.
std::string_view CDbCategory::Name() const {
    return std::string_view(name_.data(), ::strnlen(name_.data(), name_.size()));
}

// Zeroes the first *size bytes of the caller's buffer before anything else, so the name comes out
// terminated only when *size exceeds its length. On kBufferTooSmall it reports the bare length,
// with no room for a terminator: 6 for "Travel". An empty name leaves *size unchanged.
std::int32_t CDbCategory::CopyName(char* buffer, std::uint32_t* size) const {
    if (buffer == nullptr || size == nullptr) return kNullBuffer;
    std::memset(buffer, 0, *size);
    const std::string_view name = Name();
    if (name.empty()) return kOk;
    if (*size < name.size()) {
        *size = static_cast<std::uint32_t>(name.size());
        return kBufferTooSmall;
    }
    std::memcpy(buffer, name.data(), name.size());
    *size = static_cast<std::uint32_t>(name.size());
    return kOk;
}

// A terminator is always written, so the size asked for on kBufferTooSmall is the length plus one
// (7 for "Travel"). On success *size becomes the length without it (6). An empty file name writes
// a single zero when there is room and sets *size to 0.
std::int32_t CDbCategory::CopyFileName(char* buffer, std::uint32_t* size) const {
    if (buffer == nullptr || size == nullptr) return kNullBuffer;
    const std::size_t len = ::strnlen(fileName_.data(), fileName_.size());
    if (len == 0) {
        if (*size > 0) buffer[0] = 0;
        *size = 0;
        return kOk;
    }
    if (*size < len + 1) {
        *size = static_cast<std::uint32_t>(len + 1);
        return kBufferTooSmall;
    }
    std::memcpy(buffer, fileName_.data(), len);
    buffer[len] = 0;
    *size = static_cast<std::uint32_t>(len);
    return kOk;
}

// Wipes the old name first, so no tail of a longer previous name survives. It then stops at the
// first zero in the text and keeps at most 15 bytes, without splitting a double-byte character.
// The cut name is stored even when kNameTooLong is returned.
std::int32_t CDbCategory::SetName(std::string_view text) {
    name_.fill(0);
    const std::size_t len = ::strnlen(text.data(), text.size());
    text = text.substr(0, len);
    const std::string cut = text::CutBytes(text, kCategoryNameBytes - 1);
    std::memcpy(name_.data(), cut.data(), cut.size());
    // The length is taken after the zero-cut but before CutBytes. A 15-byte name therefore gives
    // kOk, and "1234567890123456" gives kNameTooLong while storing "123456789012345".
    return text.size() >= kCategoryNameBytes ? kNameTooLong : kOk;
}

// Uses the same zero-cut and whole-character cutting as SetName, but keeps up to 255 bytes and
// reports nothing when it cuts.
void CDbCategory::SetFileName(std::string_view text) {
    fileName_.fill(0);
    const std::string cut =
        text::CutBytes(text.substr(0, ::strnlen(text.data(), text.size())), kCategoryFileNameBytes - 1);
    std::memcpy(fileName_.data(), cut.data(), cut.size());
}

// Compares the whole 16-byte name arrays, which SetName keeps zero past the name. Flags and the
// file name take no part in the comparison.
bool CDbCategory::Equals(const CDbCategory& other) const {
    return index_ == other.index_ && id_ == other.id_ && name_ == other.name_;
}

// ---- CDbCategoryMgr ---------------------------------------------------------

CDbCategoryMgr::~CDbCategoryMgr() = default;

// Reads only the first 276 bytes, even when size is larger. Slots already held are not cleared
// first, and Add refuses a held slot, so unpacking onto one stops with Add's status.
std::int32_t CDbCategoryMgr::Unpack(const std::uint8_t* block, std::uint32_t size) {
    if (block == nullptr) return kNullArgument;
    if (size < kCategoryBlockSize) return kCategoryBlockShort;
    const bytes::ConstSpan s(block, kCategoryBlockSize);
    // The mask is kept whole, including bits of empty slots, so that Pack can write those bits
    // back unchanged.
    renamedMask_ = bytes::GetBE16(s, 0);
    lastUniqueId_ = bytes::Get8(s, 274);
    // changed_ becomes true only when a slot that has a name also has its renamed bit set. A bit
    // on an empty slot leaves it false.
    changed_ = false;
    for (int i = 0; i < kCategorySlots; ++i) {
        // Slot i's name lies at 2 + 16*i: slot 3 is read from bytes 50 to 65 and its identifier
        // from byte 261. An empty name skips the slot even when it has an identifier.
        const std::string name = bytes::GetFixedText(s, 2 + 16 * i, kCategoryNameBytes);
        if (name.empty()) continue;
        CDbCategory c;
        c.SetIndex(i);
        (void)c.SetName(name);  // a name that fills all 16 bytes is kept cut
        // The identifier byte is unsigned, so identifiers read here range from 0 to 255 and are
        // never -1. Add therefore never calls NewId for them.
        c.SetId(bytes::Get8(s, 258 + i));
        if (renamedMask_ & (1u << i)) {
            c.SetRenamed(true);
            changed_ = true;
        }
        // Add rejects an identifier that is already held, so a repeated identifier byte stops the
        // unpack with kCategoryIdUsed. The slots added before it stay. Add also derives each
        // category's file name.
        if (std::int32_t st = Add(c); st != kOk) return st;
    }
    return kOk;
}

// On too small a buffer, *size is set to 276 and nothing is written. In a larger buffer, bytes
// past 276 are left untouched.
std::int32_t CDbCategoryMgr::Pack(std::uint8_t* block, std::uint32_t* size) {
    if (block == nullptr || size == nullptr) return kNullArgument;
    if (*size < kCategoryBlockSize) {
        *size = kCategoryBlockSize;
        return kBufferTooSmall;
    }
    const bytes::MutSpan s(block, kCategoryBlockSize);
    // Clearing first leaves empty slots with zero names and identifiers, and zeroes every byte the
    // loop does not write.
    std::memset(block, 0, kCategoryBlockSize);
    // Starts from the mask kept by Unpack, so bits of empty slots come back unchanged; the bit of
    // each held slot is then set from its category.
    std::uint16_t mask = renamedMask_;
    std::int32_t status = kOk;
    for (int i = 0; i < kCategorySlots; ++i) {
        const CDbCategory* c = slots_[i].get();
        if (c == nullptr) continue;
        char name[kCategoryNameBytes];
        std::uint32_t room = sizeof name;
        // The room is 16, and a stored name is at most 15 bytes, so this fails only if the name is
        // longer than that. On failure the loop stops, the mask and byte 274 are still written,
        // and *size becomes 276.
        if (std::int32_t st = c->CopyName(name, &room); st != kOk) {
            status = st;
            break;
        }
        // room is the name's length. The cut to 15 keeps the last byte of each 16-byte field zero.
        bytes::PutFixedText(s, 2 + 16 * i, kCategoryNameBytes, text::CutBytes(std::string_view(name, room), 15));
        // Only the low byte of the identifier is stored.
        bytes::Put8(s, 258 + i, static_cast<std::uint8_t>(c->GetId()));
        // A held category's renamed bit follows the category.
        mask = c->IsRenamed() ? (mask | (1u << i)) : (mask & ~(1u << i));
    }
    // With the mask at offset 0 and the kept byte at 274, packing right after an unpack gives back
    // the same 276 bytes.
    bytes::PutBE16(s, 0, mask);
    bytes::Put8(s, 274, lastUniqueId_);
    *size = kCategoryBlockSize;
    return status;
}

// A linear scan in slot order; the lowest slot holding the identifier wins.
CDbCategory* CDbCategoryMgr::FindById(std::int32_t id) {
    for (auto& c : slots_)
        if (c && c->GetId() == id) return c.get();
    return nullptr;
}

// Empty text finds nothing. Matching ignores case, so "BUSINESS" finds "Business", while
// RemoveByName compares exactly.
CDbCategory* CDbCategoryMgr::FindByName(std::string_view text) {
    if (text.empty()) return nullptr;
    for (auto& c : slots_)
        if (c && text::EqualsNoCase(c->Name(), text)) return c.get();
    return nullptr;
}

// An index outside 0 to 15 gives null, as does an empty slot.
CDbCategory* CDbCategoryMgr::GetAt(std::int32_t index) {
    if (index < 0 || index >= kCategorySlots) return nullptr;
    return slots_[index].get();
}

// Resets the cursor that Next and FirstFreeIndex both use.
CDbCategory* CDbCategoryMgr::First() {
    cursor_ = 0;
    return Next();
}

// Moves the cursor past each slot it looks at, held or empty. After the last held slot, the cursor
// stays at 16 until First resets it.
CDbCategory* CDbCategoryMgr::Next() {
    while (cursor_ < kCategorySlots) {
        CDbCategory* c = slots_[cursor_++].get();
        if (c) return c;
    }
    return nullptr;
}

// Starts at the iteration cursor, not at slot 0. After a full First/Next pass the cursor is 16, so
// -1 comes back even when slots are free.
std::int32_t CDbCategoryMgr::FirstFreeIndex() const {
    for (std::int32_t i = cursor_ < 0 ? 0 : cursor_; i < kCategorySlots; ++i)
        if (!slots_[i]) return i;
    return -1;
}

// Sets only the flag on each held category, and Pack then sets the matching mask bit. changed_ is
// not touched.
void CDbCategoryMgr::MarkAllRenamed() {
    for (auto& c : slots_)
        if (c) c->SetRenamed(true);
}

// A plain Add leaves changed_ alone; this one sets it on success, so StoreCategories will pack the
// table.
std::int32_t CDbCategoryMgr::AddAndMarkChanged(const CDbCategory& category) {
    const std::int32_t st = Add(category);
    if (st == kOk) changed_ = true;
    return st;
}

// Unlike Add, this overwrites a held slot and checks neither the identifier nor the category's own
// index field. It also makes no file name. The count grows only when the slot was empty.
std::int32_t CDbCategoryMgr::ReplaceAt(std::int32_t index, const CDbCategory& category) {
    if (index < 0 || index >= kCategorySlots) return kBadCategoryIndex;
    std::unique_ptr<CDbCategory> copy;
    try {
        copy = std::make_unique<CDbCategory>(category);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // The copy is made before the slot is touched, so a failed allocation leaves the slot and the
    // count as they were.
    if (!slots_[index]) ++count_;
    slots_[index] = std::move(copy);
    return kOk;
}

// Sets neither changed_ nor the renamed flag, and leaves the file name that Add made.
std::int32_t CDbCategoryMgr::RenameAt(std::int32_t index, std::string_view text) {
    if (index < 0 || index >= kCategorySlots) return kBadCategoryIndex;
    if (!slots_[index]) return kCategorySlotEmpty;
    (void)slots_[index]->SetName(text);  // a name cut to fit is still the new name
    return kOk;
}

// An index out of range and an empty slot both give kBadCategoryIndex. The count is lowered only
// after the slot is known to be held.
std::int32_t CDbCategoryMgr::RemoveAt(std::int32_t index) {
    if (index < 0 || index >= kCategorySlots || !slots_[index]) return kBadCategoryIndex;
    slots_[index].reset();
    --count_;
    changed_ = true;
    return kOk;
}

// Finds the category by identifier, then removes it through RemoveAt at the category's own stored
// index.
std::int32_t CDbCategoryMgr::RemoveById(std::int32_t id) {
    const CDbCategory* c = FindById(id);
    return c ? RemoveAt(c->GetIndex()) : kNoSuchCategory;
}

// The comparison is exact and case-sensitive, unlike FindByName; the lowest matching slot is
// removed.
std::int32_t CDbCategoryMgr::RemoveByName(std::string_view text) {
    if (text.empty()) return kEmptyName;
    for (int i = 0; i < kCategorySlots; ++i)
        if (slots_[i] && slots_[i]->Name() == text) return RemoveAt(i);
    return kNoSuchCategory;
}

// Compares slot pointers, not contents. Each manager owns its own copies, so a manager equals
// itself, two empty managers are equal, and two distinct managers holding categories are not.
bool CDbCategoryMgr::SameAs(const CDbCategoryMgr& other) const {
    for (int i = 0; i < kCategorySlots; ++i)
        if (slots_[i].get() != other.slots_[i].get()) return false;
    return true;
}

// changed_, the cursor and the mask and byte kept from Unpack are left as they were.
void CDbCategoryMgr::Clear() {
    for (auto& c : slots_) c.reset();
    count_ = 0;
}

// Works on a local copy, so the caller's category is never changed. The stored copy gets the
// index, identifier and file name chosen here.
std::int32_t CDbCategoryMgr::Add(const CDbCategory& category) {
    if (count_ >= kCategorySlots) return kCategoryTableFull;
    CDbCategory c(category);
    // Index -1 asks FirstFreeIndex for a free slot, and a category placed this way is flagged
    // renamed so that the next Pack sets its bit.
    if (c.GetIndex() == -1) {
        const std::int32_t free = FirstFreeIndex();
        if (free == -1) return kCategoryTableFull;
        c.SetIndex(free);
        c.SetRenamed(true);
    }
    // Rejects explicit indices outside 0 to 15.
    if (c.GetIndex() < 0 || c.GetIndex() >= kCategorySlots) return kBadCategoryIndex;
    // A slot holds one category; overwriting would lose the one held.
    if (slots_[c.GetIndex()]) return kCategoryTableFull;
    // Identifier -1 asks NewId for one. The NewId shown always returns -1, so with it this path
    // gives kCategoryTableFull.
    if (c.GetId() == -1) {
        const std::int32_t id = NewId();
        if (id == -1) return kCategoryTableFull;
        c.SetId(id);
    } else if (FindById(c.GetId()) != nullptr) {
        return kCategoryIdUsed;
    }
    // A name that MakeFileName refuses, such as an empty one, leaves the file name empty. A name
    // like "a/b" is stored as "a_b".
    char fileName[kCategoryFileNameBytes];
    std::uint32_t room = sizeof fileName;
    if (MakeFileName(c.Name(), fileName, &room) == kOk) c.SetFileName(std::string_view(fileName, room));
    try {
        slots_[c.GetIndex()] = std::make_unique<CDbCategory>(c);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    ++count_;
    return kOk;
}

}  // namespace orvo::notepad
