// Message entries: how a container reaches a stored message. A message of
// a user's container or folder is an 18-byte entry record in the user file
// (kind 4); a message of a post-office-wide container is an 8-byte entry of
// the container's index by ordinal in the directory database (kind 8192).
// Either entry gives the message's number in the store and the stamp its
// stored head must carry.
//
// MessageRef is the triple the lists name a message by; ReadMessageEntry is
// the one reader of both entry kinds, and ChangeMessageUse the one way to
// raise or lower a stored message's use count through an entry. Both check
// every position against the file before reading it, so a stale or damaged
// position gives -1 and never reaches the fatal path: an entry outside its
// file, removed, numbered 0 or naming a message whose stored head lacks its
// stamp is refused and nothing changes (a stale position would otherwise
// lower another message's count).
//
// Nothing here is kept between calls; everything reads through the
// session's files. Used under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/objects/directory_session.h"
#include "postoffice/objects/object_list.h"

namespace orvo::postoffice {

class CMessageRecord;

// A message as a list names it.
struct MessageRef {
    std::int32_t message = 0;            // the entry's address (kind 4) or ordinal (kind 8192)
    std::int32_t container = 0;          // the container or folder record's address
    std::uint32_t kind = kKindMessages;  // kKindMessages or kKindContainerMessages
    bool operator==(const MessageRef&) const = default;
};

// The triple a message list gave its record object (its list words: kind,
// current position, container).
MessageRef RefOfRecord(const CMessageRecord& record);

// The message entry record of a user file.
inline constexpr std::uint32_t kMessageEntrySize = 18;
enum : std::uint32_t {
    kMsgEntryNext = 0,
    kMsgEntryNumber = 4,
    kMsgEntryFlags = 8,
    kMsgEntryStamp = 10,
    kMsgEntryPrev = 14,  // the first entry's holds the container's root link (container + 18)
};
enum : std::uint16_t {
    kMsgEntryRead = 0x0001,
    kMsgEntryReceiptAsked = 0x0002,
    kMsgEntryPriority1 = 0x0008,
    kMsgEntryPriority2 = 0x0010,
    kMsgEntryRemoved = 0x8000,  // unlinked; the record itself stays
};

// Container record fields the message entries hang from (the record is 34
// bytes; folders, containers and shared containers share it).
inline constexpr std::uint32_t kContainerRecordSize = 34;
enum : std::uint32_t {
    kContainerMessageCount = 16,
    kContainerMessageRoot = 18,     // first entry, or the root of a shared container's index
    kContainerHighestOrdinal = 22,  // shared containers: the highest ordinal handed out (16-bit)
};
// A shared container's index: 8-byte entries (message number, stamp) by
// ordinal, in a two-level index of 16-entry blocks.
inline constexpr std::uint32_t kSharedIndexEntrySize = 8;

// Entry `ordinal` (from 1) of a shared container's index rooted at the link
// `root`: its address, each index block checked before it is followed; 0
// when a block is missing or lies outside the data.
// `entrySize` bytes an entry (the read marks' index: 2).
std::uint32_t SharedIndexSlot(CDbFile& db, std::uint32_t root, std::uint32_t ordinal, std::uint32_t entrySize = 8);
// The ordinals one index block holds.
inline constexpr std::uint32_t kSharedIndexBlockEntries = 16;

struct MessageEntry {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    std::uint16_t flags = 0;  // 0 for a shared container's entry
};

// Reads the entry `ref` names: kind 4 from the session's user file, kind
// 8192 from the directory database. 0 with *entry filled; -1 for another
// kind, a file the session does not have, an entry or index block that does
// not lie inside its file, a removed entry, an ordinal outside 1..the
// highest, a message number of 0 or below or a stamp of 0 (stamps start at
// 1, and 0 would take any stored head for its message's).
[[nodiscard]] std::int16_t ReadMessageEntry(CDirectorySession* session, const MessageRef& ref, MessageEntry* entry);

// 0 when the entry reads and the store holds its message: a stored head,
// alive, carrying the entry's stamp. -1 otherwise.
[[nodiscard]] std::int16_t CheckMessageEntry(CDirectorySession* session, const MessageRef& ref);

// Changes the stored message's use count by `delta` under the record's lock
// (at 0 the store frees the message). 0; -1 with nothing changed when the
// entry or its message does not check out (see CheckMessageEntry) or the
// head cannot be read again or written.
// True when the entry's message may be changed now: its head is not one a
// store left unfinished, or it was and the scan for writers that died
// settled it. False: a writer is at work on it.
[[nodiscard]] bool SettledForChange(CDirectorySession* session, const MessageEntry& entry);
[[nodiscard]] std::int16_t ChangeMessageUse(CDirectorySession* session, const MessageRef& ref, std::int16_t delta);

}  // namespace orvo::postoffice
