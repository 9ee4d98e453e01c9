// Store space: the message store's bookkeeping, kept in the directory
// database's header and indexes. Message numbers come from the bitmap at
// header offset 34 and lead through the index at 42 to store offsets (-1
// once freed); space is taken from the front of free extents (an index of
// 8-byte entries {u32 size, u32 offset} at 78, counted at 74) or from the
// end of the store (38); 46 counts stored messages, 50 the bytes in use, 66
// the last message stamp given out. Sizes and offsets are multiples of 512.
// Nothing is ever compacted.
//
// Every change runs inside the directory database's update bracket. Used
// under the engine lock, like the database file.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvo::postoffice {

class CDbFile;

// Takes space for a record of `size` bytes (rounded up to a multiple of 512)
// and a new message number and stamp, in one update. *atEnd tells whether the
// space reaches the end of the store. The store offset, or -1 when the
// directory's disk has less free space than the size (nothing changed), or
// for a size of 0. `claim`, when given, runs inside the update once the
// space is taken (with its offset and stamp), before any other client can
// see the number.
[[nodiscard]] std::int32_t AllocMessageSpace(CDbFile& directory, std::int32_t* number, std::uint32_t* stamp, int* atEnd,
                                             std::uint32_t size,
                                             const std::function<void(std::int32_t, std::uint32_t)>& claim = {});
// Gives a message's space (its size rounded up) back as a new free extent
// and its number back to the bitmap. Opens an update when none is open; the
// update is ended either way. A number without a store offset changes
// nothing.
void FreeMessageSpace(CDbFile& directory, std::int32_t number, std::uint32_t size);
// The store offset of a message number; -1 for 0, for a number without an
// index entry and for a freed one.
[[nodiscard]] std::int32_t MessageOffset(CDbFile& directory, std::int32_t number);
// Every number in use that has a store offset, with the offset, in number
// order (as MessageOffset gives them one by one; numbers that share an
// index record are looked up once).
[[nodiscard]] std::vector<std::pair<std::int32_t, std::int32_t>> MessagesInUse(CDbFile& directory);

// Points inside the store's work where a test may stop a client (to kill it
// there). Test-only.
enum class MessageStep {
    AllocationBegun,   // AllocMessageSpace: its update has begun
    AllocationEnding,  // AllocMessageSpace: everything set, EndUpdate next
    RecordLocked,      // AdjustRefCount: the record's lock is held
    CountWritten,      // AdjustRefCount: a count of 0 is on disk, unlocked, space not yet freed
};
void SetMessageStepHookForTesting(std::function<void(MessageStep)> hook);
void RunMessageStepHook(MessageStep step);

}  // namespace orvo::postoffice
