// The VIM library "Postlink32" as its callers see it: the entry points with
// their export ordinals, the statuses, the values callers pass, and the
// records that cross the interface. The post-office plug-in binds every
// entry point by ordinal through the loader and carries no VIM code; the
// stand-in library defines them (C linkage) and the declarations below keep
// both sides on one signature.
//
// Values: every call gives a 16-bit status, 0 for success. Handles are
// 32-bit and never 0. References (messages, items, address-book entries) and
// enumeration positions are opaque 8-byte values; a message reference is
// the message's store identifier and travels by value; a position starts at
// 0 and the library moves it on. Texts are 8-bit Windows-1252 bytes.
//
// Records: byte-exact in size and offsets (checked below); where a 32-bit
// layout held a pointer (descriptors, blocks) the field is a native pointer
// and the integers keep their widths. A record read from the library holds
// its texts 8 bytes in from where a written one starts; a reader never reads
// past the field's end, whether or not a NUL comes first.
//
// Ownership: every buffer a call fills belongs to the caller and has the
// size the call names; the library keeps no pointer past the call. A handle
// belongs to its caller until the matching close. Calls come from one thread
// at a time (the host's); the library's own locking is its business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/base/standin/export.h"

namespace orvo::vim {

// The library as the loader names it (".dll" added by the loader).
inline constexpr const char* kLibraryName = "Postlink32";

using VimStatus = std::uint16_t;
using VimHandle = std::uint32_t;

// An opaque 8-byte value: a reference or an enumeration position.
struct VimRef {
    std::uint8_t bytes[8];
};
using VimPosition = VimRef;
static_assert(sizeof(VimRef) == 8 && alignof(VimRef) == 1);

// ---- statuses --------------------------------------------------------------
namespace vimstatus {
inline constexpr VimStatus kSuccess = 0;
inline constexpr VimStatus kFailure = 1;  // any failure without a code of its own
inline constexpr VimStatus kOutOfMemory = 2;
inline constexpr VimStatus kBadParameter = 3;  // null pointer, size too small, unknown value
inline constexpr VimStatus kBadHandle = 4;     // a handle that is not open (or of another kind)
inline constexpr VimStatus kBadReference = 5;  // a reference that names nothing (any longer)
inline constexpr VimStatus kNotStarted = 6;    // a call before ordinal 1 or after ordinal 7
inline constexpr VimStatus kWrongPassword = 11;
inline constexpr VimStatus kUndeliverable = 14;  // set recipient: neither a user nor a gateway address
inline constexpr VimStatus kNameNotFound = 19;   // find entry: not in this address book
inline constexpr VimStatus kNoPostOffice = 22;
inline constexpr VimStatus kStoreDamaged = 30;  // a store file that cannot be read as one
}  // namespace vimstatus

// ---- values callers pass ------------------------------------------------------
namespace vimval {
inline constexpr std::int32_t kVersion = 100;            // ordinal 4; ordinal 2 must give at least this
inline constexpr std::int32_t kCharacterSet = 16;        // ordinal 4
inline constexpr std::int32_t kCapabilityVersion = 106;  // ordinal 2's selector
inline constexpr std::int32_t kPageSize = 10;            // entries per enumeration call
inline constexpr std::int32_t kNameSize = 256;           // one name of ordinals 3, 18, 37, 44
inline constexpr std::int32_t kForward = 1;              // enumeration direction (and skip of 18)
inline constexpr std::int32_t kEnumerateFlags = 58;      // ordinals 17 and 29
inline constexpr std::int32_t kMatchFlags = 36;          // ordinal 43
inline constexpr std::int32_t kTextChunk = 8191;         // ordinal 32's read size
inline constexpr std::size_t kSessionInfoSize = 256;     // ordinal 5 writes at most this many bytes

// Message kinds and item formats.
inline constexpr const char* kMailMessage = "VIM_MAIL";
inline constexpr const char* kTextFormat = "VIM_TEXT";
inline constexpr const char* kUnwrappedTextFormat = "VIM_UNWRAPPED_TEXT";

// Item types.
inline constexpr std::int32_t kItemAttachment = 6;
inline constexpr std::int32_t kItemNotePart = 62;

// Recipient classes.
inline constexpr std::int32_t kClassTo = 97;
inline constexpr std::int32_t kClassCc = 10;
inline constexpr std::int32_t kClassBcc = 9;

// Address record types and the marker words.
inline constexpr std::int32_t kAddressEntry = 26;   // an address-book entry (address at 1292)
inline constexpr std::int32_t kAddressTyped = 101;  // a typed address (name at 264, address at 1292)
inline constexpr std::int32_t kAddressMarker = 55;  // at 1288 always, at 4 for a typed address

// Message priorities (attribute 71).
inline constexpr std::uint16_t kPriorityLow = 0;
inline constexpr std::uint16_t kPriorityNormal = 1;
inline constexpr std::uint16_t kPriorityHigh = 2;
}  // namespace vimval

// Attribute numbers.
namespace vimattr {
inline constexpr std::uint32_t kAddress = 1;      // entry: 1028 bytes, a 4-byte header then the text
inline constexpr std::uint32_t kEntryKind = 14;   // entry: 256 bytes of text
inline constexpr std::uint32_t kDate = 19;        // VimDate
inline constexpr std::uint32_t kDraft = 23;       // 16-bit, 1: keep the message unsent (store)
inline constexpr std::uint32_t kSender = 34;      // VimAddress
inline constexpr std::uint32_t kName = 53;        // 256 bytes of text (books, entries)
inline constexpr std::uint32_t kPriority = 71;    // 16-bit, vimval::kPriority*
inline constexpr std::uint32_t kRecipient = 75;   // VimAddress
inline constexpr std::uint32_t kMessageRef = 76;  // VimRef
inline constexpr std::uint32_t kReceipt = 79;     // 16-bit, 1: receipt requested
inline constexpr std::uint32_t kNewMark = 81;     // 16-bit, written as 1 on every new message
inline constexpr std::uint32_t kSubject = 91;     // up to 256 bytes of text
inline constexpr std::uint32_t kUnread = 103;     // 16-bit, 0 = read
inline constexpr std::uint32_t kSize = 266;       // 32-bit
}  // namespace vimattr

// Sizes of the attribute values above.
inline constexpr std::uint32_t kSubjectSize = 256;
inline constexpr std::uint32_t kEntryAddressSize = 1028;
inline constexpr std::uint32_t kEntryAddressHeader = 4;

// ---- records -------------------------------------------------------------------

// Asks for one attribute: one value of `size` bytes per returned entry goes
// to buffer + i * size (entry i of the page).
struct VimAttributeDesc {
    std::uint32_t attribute;
    std::uint32_t size;
    void* buffer;
};
static_assert(offsetof(VimAttributeDesc, attribute) == 0 && offsetof(VimAttributeDesc, size) == 4);
static_assert(offsetof(VimAttributeDesc, buffer) == 8 && sizeof(VimAttributeDesc) == 8 + sizeof(void*));

// An address (2316 bytes). Written: type, marker(s), the display name from
// 264 and the address from 1292, each up to 1024 bytes with its NUL. Read:
// the display name from 272 and the address from 1300, each to its field's
// end at most.
struct VimAddress {
    std::int32_t type;         // vimval::kAddressEntry or kAddressTyped
    std::int32_t typedMarker;  // kAddressMarker for a typed address
    std::uint8_t reserved[256];
    char name[1024];      // written name; a read one starts at name + kReadTextOffset
    std::int32_t marker;  // kAddressMarker, always
    char address[1024];   // written address; a read one at address + kReadTextOffset
};
inline constexpr std::size_t kReadTextOffset = 8;
static_assert(sizeof(VimAddress) == 2316);
static_assert(offsetof(VimAddress, typedMarker) == 4 && offsetof(VimAddress, name) == 264);
static_assert(offsetof(VimAddress, name) + kReadTextOffset == 272);
static_assert(offsetof(VimAddress, marker) == 1288 && offsetof(VimAddress, address) == 1292);
static_assert(offsetof(VimAddress, address) + kReadTextOffset == 1300);

// An item of a message (592 bytes), as ordinal 29 returns it.
struct VimItem {
    std::int32_t type;  // vimval::kItemAttachment or kItemNotePart
    std::uint8_t reserved[64];
    char name[516];  // item (file) name
    VimRef ref;      // for ordinal 31
};
static_assert(sizeof(VimItem) == 592);
static_assert(offsetof(VimItem, name) == 68 && offsetof(VimItem, ref) == 584);

// A date and time (12 bytes). date: year << 16 | month << 8 | day; time:
// hour << 24 | minute << 16 | second << 8. All ones: no date / midnight.
struct VimDate {
    std::uint32_t reserved;
    std::uint32_t date;
    std::uint32_t time;
};
inline constexpr std::uint32_t kNoDate = 0xFFFFFFFF;
inline constexpr std::uint32_t kMidnight = 0xFFFFFFFF;
static_assert(sizeof(VimDate) == 12 && offsetof(VimDate, date) == 4 && offsetof(VimDate, time) == 8);

// Ordinal 32's block: in, the buffer's size (8191); out, the bytes read (a
// read giving fewer than asked for is the last).
struct VimReadBlock {
    std::uint32_t size;
    void* buffer;
    std::uint32_t reserved;  // 0
};
static_assert(offsetof(VimReadBlock, size) == 0 && offsetof(VimReadBlock, buffer) == 8);
static_assert(offsetof(VimReadBlock, reserved) == 16);

// Ordinal 13's block: the item's bytes.
struct VimWriteBlock {
    std::uint32_t length;
    const void* data;
    std::uint32_t reserved1;  // 0
    std::uint32_t reserved2;  // 0
};
static_assert(offsetof(VimWriteBlock, length) == 0 && offsetof(VimWriteBlock, data) == 8);
static_assert(offsetof(VimWriteBlock, reserved1) == 16 && offsetof(VimWriteBlock, reserved2) == 20);

// ---- ordinals -------------------------------------------------------------------
namespace vimord {
inline constexpr std::uint16_t kInitialize = 1;
inline constexpr std::uint16_t kQueryCapability = 2;
inline constexpr std::uint16_t kDefaultSessionInfo = 3;
inline constexpr std::uint16_t kOpenSession = 4;
inline constexpr std::uint16_t kSessionInfo = 5;
inline constexpr std::uint16_t kCloseSession = 6;
inline constexpr std::uint16_t kTerminate = 7;
inline constexpr std::uint16_t kCreateMessage = 9;
inline constexpr std::uint16_t kSetAttribute = 11;
inline constexpr std::uint16_t kSetRecipient = 12;
inline constexpr std::uint16_t kAddItem = 13;
inline constexpr std::uint16_t kSendMessage = 14;
inline constexpr std::uint16_t kCloseMessage = 15;
inline constexpr std::uint16_t kOpenContainer = 16;
inline constexpr std::uint16_t kEnumerateMessages = 17;
inline constexpr std::uint16_t kContainerNames = 18;
inline constexpr std::uint16_t kCloseContainer = 24;
inline constexpr std::uint16_t kOpenMessage = 25;
inline constexpr std::uint16_t kMarkRead = 26;
inline constexpr std::uint16_t kEnumerateItems = 29;
inline constexpr std::uint16_t kOpenItem = 31;
inline constexpr std::uint16_t kReadItem = 32;
inline constexpr std::uint16_t kCloseItem = 33;
inline constexpr std::uint16_t kEnumerateRecipients = 34;
inline constexpr std::uint16_t kEnumerateBooks = 37;
inline constexpr std::uint16_t kOpenBook = 38;
inline constexpr std::uint16_t kFindEntry = 43;
inline constexpr std::uint16_t kEntryAttributes = 44;
inline constexpr std::uint16_t kCloseBook = 53;
inline constexpr std::uint16_t kMoveMessage = 1003;
}  // namespace vimord

// ---- entry points -----------------------------------------------------------------
// In ordinal order, C linkage (the symbol is the bare name). "count"
// arguments of enumerations are in: the page size (at most 10 entries), out:
// the entries returned; "more" is set non-zero when entries follow the page.
extern "C" {

// 1: starts the library.
ORVO_EXPORT VimStatus VimInitialize();
// 2: one capability value (selector 106: the VIM version, 4 bytes).
ORVO_EXPORT VimStatus VimQueryCapability(std::int32_t selector, std::int32_t size, void* value);
// 3: the default post-office path and user name.
ORVO_EXPORT VimStatus VimDefaultSessionInfo(std::int32_t pathSize, char* path, std::int32_t userSize, char* user);
// 4: logs `user` on to the post office at `postOffice`.
ORVO_EXPORT VimStatus VimOpenSession(const char* postOffice, const char* user, const char* password,
                                     std::int32_t version, std::int32_t characterSet, VimHandle* session);
// 5: fills at most kSessionInfoSize bytes at `info`.
ORVO_EXPORT VimStatus VimSessionInfo(VimHandle session, void* info);
// 6
ORVO_EXPORT VimStatus VimCloseSession(VimHandle session);
// 7: ends the library.
ORVO_EXPORT VimStatus VimTerminate();
// 9: a new message of `kind` ("VIM_MAIL").
ORVO_EXPORT VimStatus VimCreateMessage(VimHandle session, const char* kind, VimHandle* message);
// 11: sets one attribute of a new message (`size` bytes at `value`).
ORVO_EXPORT VimStatus VimSetAttribute(VimHandle message, std::uint32_t attribute, std::uint32_t size,
                                      const void* value);
// 12: adds a recipient of class `recipientClass` (14: undeliverable, kept
// for the undeliverable list at send).
ORVO_EXPORT VimStatus VimSetRecipient(VimHandle message, std::int32_t recipientClass, const VimAddress* address);
// 13: adds an item of `type` in `format` with the block's bytes.
ORVO_EXPORT VimStatus VimAddItem(VimHandle message, std::int32_t type, const char* format, std::int32_t flags,
                                 std::int32_t reserved, const VimWriteBlock* block);
// 14: sends the message; success gives up the handle.
ORVO_EXPORT VimStatus VimSendMessage(VimHandle message, std::int32_t reserved1, std::int32_t reserved2);
// 15: closes a message; a new one with kDraft set goes to the Inbox unsent.
ORVO_EXPORT VimStatus VimCloseMessage(VimHandle message);
// 16: opens a container (null name: the user's Inbox).
ORVO_EXPORT VimStatus VimOpenContainer(VimHandle session, const char* name, VimHandle* container);
// 17: a page of messages from the position; `count` descriptors ask for
// their attributes (one value per message returned).
ORVO_EXPORT VimStatus VimEnumerateMessages(VimHandle container, VimPosition* position, std::int32_t direction,
                                           std::int32_t attributeCount, const VimAttributeDesc* attributes,
                                           std::uint16_t* count, std::int32_t flags, std::int32_t filter1,
                                           std::int32_t filter2, std::uint16_t* more);
// 18: a page of the post office's container names, `nameSize` bytes each.
ORVO_EXPORT VimStatus VimContainerNames(VimHandle container, std::int32_t bufferSize, VimPosition* position,
                                        std::int32_t skip, std::int32_t nameSize, char* names, std::uint16_t* count,
                                        std::uint16_t* more);
// 24
ORVO_EXPORT VimStatus VimCloseContainer(VimHandle container);
// 25
ORVO_EXPORT VimStatus VimOpenMessage(VimHandle container, VimRef message, std::int32_t flags, VimHandle* handle);
// 26
ORVO_EXPORT VimStatus VimMarkRead(VimHandle container, VimRef message);
// 29: a page of a message's items.
ORVO_EXPORT VimStatus VimEnumerateItems(VimHandle message, VimPosition* position, std::int32_t direction,
                                        std::uint16_t* count, VimItem* items, std::int32_t flags, std::int32_t filter,
                                        std::uint16_t* more);
// 31: opens an item's bytes as a stream in `format` ("VIM_TEXT").
ORVO_EXPORT VimStatus VimOpenItem(VimHandle message, VimRef item, const char* format, std::int32_t flags,
                                  VimHandle* stream);
// 32: reads the next bytes of the stream.
ORVO_EXPORT VimStatus VimReadItem(VimHandle stream, VimReadBlock* block);
// 33
ORVO_EXPORT VimStatus VimCloseItem(VimHandle stream);
// 34: a page of the recipients of one class (one descriptor, attribute 75).
ORVO_EXPORT VimStatus VimEnumerateRecipients(VimHandle message, std::int32_t recipientClass, VimPosition* position,
                                             std::int32_t direction, std::int32_t attributeCount,
                                             const VimAttributeDesc* attributes, std::uint16_t* count,
                                             std::uint16_t* more);
// 37: a page of address-book names (one descriptor, attribute 53).
ORVO_EXPORT VimStatus VimEnumerateBooks(VimHandle session, VimPosition* position, std::int32_t direction,
                                        std::int32_t attributeCount, const VimAttributeDesc* attributes,
                                        std::uint16_t* count, std::uint16_t* more);
// 38
ORVO_EXPORT VimStatus VimOpenBook(VimHandle session, const char* name, VimHandle* book);
// 43: finds `name` by `attribute` (53); 19 when the book has no such entry.
ORVO_EXPORT VimStatus VimFindEntry(VimHandle book, std::int32_t reserved1, std::int32_t reserved2,
                                   std::int32_t reserved3, std::uint32_t attribute, const char* name,
                                   std::int32_t flags, VimRef* entry, std::int32_t reserved4);
// 44: an entry's attributes, one value per descriptor.
ORVO_EXPORT VimStatus VimEntryAttributes(VimHandle book, VimRef entry, std::int32_t flags, std::int32_t attributeCount,
                                         const VimAttributeDesc* attributes);
// 53
ORVO_EXPORT VimStatus VimCloseBook(VimHandle book);
// 1003: moves a message to the named folder (made when missing).
ORVO_EXPORT VimStatus VimMoveMessage(VimHandle container, VimRef message, const char* folder);
}  // extern "C"

// The entry points' types, for binding by ordinal.
using VimInitializeFn = decltype(&VimInitialize);
using VimQueryCapabilityFn = decltype(&VimQueryCapability);
using VimDefaultSessionInfoFn = decltype(&VimDefaultSessionInfo);
using VimOpenSessionFn = decltype(&VimOpenSession);
using VimSessionInfoFn = decltype(&VimSessionInfo);
using VimCloseSessionFn = decltype(&VimCloseSession);
using VimTerminateFn = decltype(&VimTerminate);
using VimCreateMessageFn = decltype(&VimCreateMessage);
using VimSetAttributeFn = decltype(&VimSetAttribute);
using VimSetRecipientFn = decltype(&VimSetRecipient);
using VimAddItemFn = decltype(&VimAddItem);
using VimSendMessageFn = decltype(&VimSendMessage);
using VimCloseMessageFn = decltype(&VimCloseMessage);
using VimOpenContainerFn = decltype(&VimOpenContainer);
using VimEnumerateMessagesFn = decltype(&VimEnumerateMessages);
using VimContainerNamesFn = decltype(&VimContainerNames);
using VimCloseContainerFn = decltype(&VimCloseContainer);
using VimOpenMessageFn = decltype(&VimOpenMessage);
using VimMarkReadFn = decltype(&VimMarkRead);
using VimEnumerateItemsFn = decltype(&VimEnumerateItems);
using VimOpenItemFn = decltype(&VimOpenItem);
using VimReadItemFn = decltype(&VimReadItem);
using VimCloseItemFn = decltype(&VimCloseItem);
using VimEnumerateRecipientsFn = decltype(&VimEnumerateRecipients);
using VimEnumerateBooksFn = decltype(&VimEnumerateBooks);
using VimOpenBookFn = decltype(&VimOpenBook);
using VimFindEntryFn = decltype(&VimFindEntry);
using VimEntryAttributesFn = decltype(&VimEntryAttributes);
using VimCloseBookFn = decltype(&VimCloseBook);
using VimMoveMessageFn = decltype(&VimMoveMessage);

// The export table: each entry point's name and ordinal. ELF has no export
// ordinals: the library exports the names, and a binding by ordinal goes
// through this table.
struct VimExport {
    const char* name;
    std::uint16_t ordinal;
};
inline constexpr std::array<VimExport, 30> kVimExports{{
    {"VimInitialize", vimord::kInitialize},
    {"VimQueryCapability", vimord::kQueryCapability},
    {"VimDefaultSessionInfo", vimord::kDefaultSessionInfo},
    {"VimOpenSession", vimord::kOpenSession},
    {"VimSessionInfo", vimord::kSessionInfo},
    {"VimCloseSession", vimord::kCloseSession},
    {"VimTerminate", vimord::kTerminate},
    {"VimCreateMessage", vimord::kCreateMessage},
    {"VimSetAttribute", vimord::kSetAttribute},
    {"VimSetRecipient", vimord::kSetRecipient},
    {"VimAddItem", vimord::kAddItem},
    {"VimSendMessage", vimord::kSendMessage},
    {"VimCloseMessage", vimord::kCloseMessage},
    {"VimOpenContainer", vimord::kOpenContainer},
    {"VimEnumerateMessages", vimord::kEnumerateMessages},
    {"VimContainerNames", vimord::kContainerNames},
    {"VimCloseContainer", vimord::kCloseContainer},
    {"VimOpenMessage", vimord::kOpenMessage},
    {"VimMarkRead", vimord::kMarkRead},
    {"VimEnumerateItems", vimord::kEnumerateItems},
    {"VimOpenItem", vimord::kOpenItem},
    {"VimReadItem", vimord::kReadItem},
    {"VimCloseItem", vimord::kCloseItem},
    {"VimEnumerateRecipients", vimord::kEnumerateRecipients},
    {"VimEnumerateBooks", vimord::kEnumerateBooks},
    {"VimOpenBook", vimord::kOpenBook},
    {"VimFindEntry", vimord::kFindEntry},
    {"VimEntryAttributes", vimord::kEntryAttributes},
    {"VimCloseBook", vimord::kCloseBook},
    {"VimMoveMessage", vimord::kMoveMessage},
}};

// The name of an ordinal; nullptr for one the library does not have.
constexpr const char* VimExportName(std::uint16_t ordinal) {
    for (const VimExport& e : kVimExports)
        if (e.ordinal == ordinal) return e.name;
    return nullptr;
}

}  // namespace orvo::vim
