// The mail plug-ins' message model and the flat record that crosses the
// plug-in boundary.
//
//  - `CId` owns one binary blob (a message's identifier in its store).
//  - `CMsg` is a message inside a plug-in: three blobs, numbers, two flag
//    words and nine 8-bit texts (Windows-1252 bytes), serialisable in the
//    class library's archive format (class "CMsg", schema 1).
//  - `MailMsg` is the flat block handed to the mail host: a fixed header
//    followed, in the same allocation, by the non-empty blobs (1, 2, 3) and
//    the non-empty texts in field order, each text with its NUL. On this
//    64-bit build the header keeps the field order and integer widths with
//    native pointers; `MailMsgImage` writes the exact 96-byte little-endian
//    header of a 32-bit build, pointers as offsets into the packed block.
//
// Ownership: a block made by `CMsg::Flatten` is one malloc'd allocation freed
// only through `FreeMailMsg` (which also frees the array that holds the
// blocks). Blocks the host passes in stay the host's; the plug-in only reads
// them. Objects are plain values, not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/archive/archive.h"

namespace orvo::mail {

// Statuses of the message-record functions (the plug-ins' status codes).
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusOutOfMemory = 5;
inline constexpr int kStatusNullArgument = 211;

// Word flags (16 bits).
namespace wordflags {
inline constexpr std::uint16_t kAttachmentMask = 0x0030;  // 1 << 4: the message has files
inline constexpr std::uint16_t kHasFiles = 0x0010;
inline constexpr std::uint16_t kDetailMask = 0x00C0;  // 0 headers only, 2 << 6 full
inline constexpr std::uint16_t kDetailFull = 0x0080;
inline constexpr std::uint16_t kRelationMask = 0x0300;  // 0 to, 1 cc, 2 neither (<< 8)
inline constexpr int kRelationShift = 8;
inline constexpr std::uint16_t kPriorityMask = 0x0C00;  // 0 high, 1 normal, 2 low (<< 10)
inline constexpr int kPriorityShift = 10;
inline constexpr std::uint16_t kDeliveryReport = 0x1000;
inline constexpr std::uint16_t kReadReceipt = 0x2000;
inline constexpr std::uint16_t kMarkReadOnStore = 0x8000;
inline constexpr std::uint16_t kDefault = 0x0400;  // normal priority
}  // namespace wordflags

// Flags (32 bits).
namespace msgflags {
inline constexpr std::uint32_t kHasAttachments = 0x00010000;
inline constexpr std::uint32_t kPriorityMask = 0x00600000;  // 0 high, 1 normal, 2 low (<< 21)
inline constexpr int kPriorityShift = 21;
inline constexpr std::uint32_t kRead = 0x02000000;
inline constexpr std::uint32_t kFromStore = 0x80000000;
inline constexpr std::uint32_t kDefault = 0x002A0000;  // bits 17 and 19, normal priority
}  // namespace msgflags

// The flat block's header, native layout.
struct MailMsg {
    std::int32_t version;   // always 1
    std::int32_t reserved;  // 0
    std::uint32_t blob1Length;
    std::uint8_t* blob1;
    std::uint32_t blob2Length;  // store identifier
    std::uint8_t* blob2;
    std::uint32_t blob3Length;
    std::uint8_t* blob3;
    std::int16_t value;
    std::uint16_t valuePad;  // 0
    std::int32_t sent;       // seconds since 1970 made from local date and time
    std::int32_t received;
    std::uint32_t size;
    std::uint32_t spare;
    std::uint16_t wordFlags;
    std::uint16_t wordFlagsPad;  // 0
    std::uint32_t flags;
    char* from;
    char* to;
    char* cc;
    char* bcc;
    char* text5;
    char* text6;
    char* subject;
    char* body;
    char* attachments;
};

// Size of the header in a 32-bit build.
inline constexpr std::size_t kMailMsgHeaderSize = 96;

// The 32-bit image of a block: the 96-byte header (little-endian, pointers as
// offsets from the start of the image, 0 for none) followed by the block's
// non-empty blobs and texts packed as a plug-in packs them. Reads the block
// through its pointers, so it serves host blocks too.
std::vector<std::uint8_t> MailMsgImage(const MailMsg& msg);

class CId : public archive::Serializable {
public:
    static const archive::ClassInfo kClass;

    CId() = default;
    // An empty blob for null data or length 0.
    CId(const void* data, std::uint32_t length);

    // Replaces the bytes with a copy of `data` (which may point into the old
    // bytes); when the copy cannot be allocated the blob is left empty.
    void SetData(const void* data, std::uint32_t length);
    // Null when empty.
    const std::uint8_t* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }
    std::span<const std::uint8_t> View() const { return bytes_; }

    const archive::ClassInfo& Class() const override { return kClass; }
    // Unsigned 32-bit length, then the bytes. A load that ends early or whose
    // length cannot be held leaves the blob empty and throws archive::Error.
    void Serialize(archive::Archive& ar) override;

private:
    std::vector<std::uint8_t> bytes_;
};

class CMsg : public archive::Serializable {
public:
    static const archive::ClassInfo kClass;

    CMsg() = default;
    // Copies a block made by anyone: blobs, numbers, flag words and every
    // text whose pointer is not null. Version and reserved are not checked.
    explicit CMsg(const MailMsg& msg);

    // The flat size in a 32-bit build: 96 + the three blob lengths + for each
    // non-empty text its length + 1.
    std::size_t FlatSize() const;
    // Makes a new block in *target: 211 for a null target (nothing made), 5
    // when the block cannot be allocated (*target null), else 0. The native
    // block is the native header plus the same packed bytes as the 32-bit
    // one (FlatSize() - 96 of them).
    int Flatten(MailMsg** target) const;

    const archive::ClassInfo& Class() const override { return kClass; }
    // Stores the fields in order (texts as archive strings). Loading reads
    // the same sequence into a fresh message and replaces this one only when
    // the whole record was read; object schema 0 reads nothing.
    void Serialize(archive::Archive& ar) override;

    CId blob1;               // carried
    CId blob2;               // the message's identifier in the mail store
    CId blob3;               // carried
    std::int16_t value = 0;  // carried
    std::int32_t sent = 0;
    std::int32_t received = 0;
    std::uint32_t size = 0;
    std::uint32_t spare = 0;  // carried
    std::uint16_t wordFlags = wordflags::kDefault;
    std::uint32_t flags = msgflags::kDefault;
    std::string from;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string text5;  // carried
    std::string text6;  // carried
    std::string subject;
    std::string body;
    std::string attachments;
};

// A new array of `count` block pointers, all null, for `FreeMailMsg` to free
// (never null for count 0). Null when it cannot be allocated.
MailMsg** NewMailMsgArray(int count);

// Frees blocks 0 .. count-1 of the array (null entries skipped), then the
// array: 211 for a null array (nothing freed), else 0. A count of 0 or less
// frees only the array.
int FreeMailMsg(MailMsg** messages, int count);

}  // namespace orvo::mail
