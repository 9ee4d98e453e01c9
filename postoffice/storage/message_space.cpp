#include "postoffice/storage/message_space.h"

#include "platform/base/bytes/bytes.h"
#include "platform/base/faults/faults.h"
#include "postoffice/storage/db_file.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kExtentEntrySize = 8;
// Offsets of the extended message-number lookup in the post-office record.
constexpr std::uint32_t kPoMessageExtCount = 28;
constexpr std::uint32_t kPoMessageExtRoot = 32;

faults::StepHook<MessageStep> stepHook;

std::uint32_t RoundUp512(std::uint32_t n) { return (n + 511u) & ~511u; }

bool IsExtentValue(std::uint32_t v) { return static_cast<std::int32_t>(v) >= 0 && v % 512 == 0; }

struct Extent {
    std::uint32_t entry = 0;  // address of its index entry; 0 when the index lacks it
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    bool Sound() const { return entry != 0 && IsExtentValue(size) && IsExtentValue(offset); }
};

Extent ReadExtent(CDbFile& db, std::uint32_t n) {
    Extent e;
    e.entry = db.FindIndexEntry2(kHdrFreeExtentIndex, kExtentEntrySize, static_cast<std::int32_t>(n));
    if (e.entry) {
        e.size = db.ReadLink(e.entry);
        e.offset = db.ReadLink(e.entry + 4);
    }
    return e;
}

// The message-number index entry of a number (0 when the index has none).
std::uint32_t NumberSlot(CDbFile& db, std::int32_t number) {
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    const std::uint32_t extCount = po ? db.ReadLink(po + kPoMessageExtCount) : 0;
    const std::uint32_t extRoot = po ? po + kPoMessageExtRoot : 0;
    return db.NumberEntry(kHdrMessageIndex, extCount, extRoot, number);
}

// True when every extent of the free list is held by the index and sound.
bool FreeListSound(CDbFile& db) {
    const std::uint32_t count = db.ReadLink(kHdrFreeExtentCount);
    for (std::uint32_t n = 1; n <= count; ++n) {
        if (n > db.WalkLimit()) return false;
        if (!ReadExtent(db, n).Sound()) return false;
    }
    return true;
}

// Inside the update: takes `size` bytes from the front of extent n when it
// still holds them. Gives the offset, or -1.
std::int32_t TakeFromExtent(CDbFile& db, std::uint32_t n, std::uint32_t size, int* atEnd) {
    const std::uint32_t count = db.ReadLink(kHdrFreeExtentCount);
    if (n > count) return -1;
    Extent e = ReadExtent(db, n);
    if (!e.Sound() || e.size < size) return -1;
    const std::uint32_t offset = e.offset;
    e.offset += size;
    e.size -= size;
    *atEnd = e.offset >= db.ReadLink(kHdrStoreEnd) ? 1 : 0;
    if (e.size == 0) {
        // The emptied extent makes room for the last one.
        const Extent last = ReadExtent(db, count);
        db.WriteLink(e.entry, last.size);
        db.WriteLink(e.entry + 4, last.offset);
        db.WriteLink(kHdrFreeExtentCount, count - 1);
    } else {
        db.WriteLink(e.entry, e.size);
        db.WriteLink(e.entry + 4, e.offset);
    }
    return static_cast<std::int32_t>(offset);
}

// Inside the update: space at the end of the store, or -1 when the disk
// cannot hold it.
std::int32_t TakeFromEnd(CDbFile& db, std::uint32_t size, int* atEnd) {
    if (db.FreeSpace() < size) return -1;
    const std::uint32_t end = db.ReadLink(kHdrStoreEnd);
    if (end > 0x7FFFFFFFu - size) return -1;
    db.WriteLink(kHdrStoreEnd, end + size);
    *atEnd = 1;
    return static_cast<std::int32_t>(end);
}

// Inside the update: counts, stamp and number of the new message.
void CommitAllocation(CDbFile& db, std::int32_t offset, std::uint32_t size, std::int32_t* number,
                      std::uint32_t* stamp) {
    db.WriteLink(kHdrMessageCount, db.ReadLink(kHdrMessageCount) + 1);
    db.WriteLink(kHdrStoreInUse, db.ReadLink(kHdrStoreInUse) + size);
    *stamp = db.ReadLink(kHdrLastStamp) + 1;
    db.WriteLink(kHdrLastStamp, *stamp);
    *number = db.TakeLowestFreeNumber(kHdrMessageBitmap);
    std::uint32_t slot = NumberSlot(db, *number);
    if (!slot) slot = db.IndexEntry2(kHdrMessageIndex, 4, *number);
    db.WriteLink(slot, static_cast<std::uint32_t>(offset));
}

}  // namespace

void SetMessageStepHookForTesting(std::function<void(MessageStep)> hook) { stepHook.Set(std::move(hook)); }

void RunMessageStepHook(MessageStep step) { stepHook.Reach(step); }

std::int32_t MessageOffset(CDbFile& directory, std::int32_t number) {
    if (number < 1) return -1;
    const std::uint32_t slot = NumberSlot(directory, number);
    if (!slot) return -1;
    return static_cast<std::int32_t>(directory.ReadLink(slot));
}

std::vector<std::pair<std::int32_t, std::int32_t>> MessagesInUse(CDbFile& db) {
    std::vector<std::pair<std::int32_t, std::int32_t>> found;
    // The table's blocks are read once, mostly in file order: several a call.
    const CDbFile::ReadAheadWalk walk(db);
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    const bool extended = po != 0 && db.ReadLink(po + kPoMessageExtCount) != 0;
    // The plain index keeps 16 numbers' offsets side by side in one record
    // (which never crosses a block): read together.
    constexpr std::int32_t kPerRecord = 16;
    std::int32_t group = -1;
    std::uint8_t groupOffsets[4 * kPerRecord] = {};
    bool groupFound = false;
    const std::uint32_t limit = db.WalkLimit();
    for (std::uint32_t w = 1; w <= limit; ++w) {
        const std::uint32_t word = db.FindIndexEntry2(kHdrMessageBitmap, 4, static_cast<std::int32_t>(w));
        if (word == 0) break;
        const std::uint32_t bits = db.ReadLink(word);
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if (!(bits & (1u << bit))) continue;
            const auto number = static_cast<std::int32_t>(32 * (w - 1) + bit + 1);
            std::int32_t offset = -1;
            if (extended && number > 2048) {
                offset = MessageOffset(db, number);
            } else {
                if ((number - 1) / kPerRecord != group) {
                    group = (number - 1) / kPerRecord;
                    const std::uint32_t slot = NumberSlot(db, group * kPerRecord + 1);
                    // A slot a damaged index puts at a block's end is read
                    // number by number, as MessageOffset reads it.
                    groupFound = slot != 0 && slot % 512 + sizeof groupOffsets <= 512;
                    if (groupFound) db.ReadBytes(slot, groupOffsets, sizeof groupOffsets);
                }
                const auto within = 4 * static_cast<std::size_t>((number - 1) % kPerRecord);
                offset = groupFound ? static_cast<std::int32_t>(bytes::GetLE32(groupOffsets, within))
                                    : MessageOffset(db, number);
            }
            if (offset >= 0) found.emplace_back(number, offset);
        }
    }
    return found;
}

std::int32_t AllocMessageSpace(CDbFile& db, std::int32_t* number, std::uint32_t* stamp, int* atEnd, std::uint32_t size,
                               const std::function<void(std::int32_t, std::uint32_t)>& claim) {
    *atEnd = 0;
    if (size == 0 || size > 0x7FFFFE00u) return -1;
    size = RoundUp512(size);
    // The free list is walked without the lock; an extent that fits is read
    // again under it.
    bool damaged = false;
    const std::uint32_t count = db.ReadLink(kHdrFreeExtentCount);
    for (std::uint32_t n = 1; n <= count; ++n) {
        if (n > db.WalkLimit()) {
            damaged = true;  // more extents than the data could hold
            break;
        }
        const Extent e = ReadExtent(db, n);
        if (!e.Sound()) {
            damaged = true;
            break;
        }
        if (e.size < size) continue;
        db.BeginUpdate();
        RunMessageStepHook(MessageStep::AllocationBegun);
        const std::int32_t offset = TakeFromExtent(db, n, size, atEnd);
        if (offset >= 0) {
            CommitAllocation(db, offset, size, number, stamp);
            if (claim) claim(offset, *stamp);
            RunMessageStepHook(MessageStep::AllocationEnding);
            db.EndUpdate();
            return offset;
        }
        db.EndUpdate();
    }
    db.BeginUpdate();
    RunMessageStepHook(MessageStep::AllocationBegun);
    // A damaged list is dropped whole; only what the lock confirms, since a
    // walk without it may see another client's update half way.
    if (damaged && !FreeListSound(db)) {
        db.WriteLink(kHdrFreeExtentCount, 0);
        db.WriteLink(kHdrFreeExtentIndex, 0);
    }
    const std::int32_t offset = TakeFromEnd(db, size, atEnd);
    if (offset < 0) {
        db.EndUpdate();
        return -1;
    }
    CommitAllocation(db, offset, size, number, stamp);
    if (claim) claim(offset, *stamp);
    RunMessageStepHook(MessageStep::AllocationEnding);
    db.EndUpdate();
    return offset;
}

void FreeMessageSpace(CDbFile& db, std::int32_t number, std::uint32_t size) {
    if (!db.InUpdate()) db.BeginUpdate();
    const std::int32_t offset = MessageOffset(db, number);
    if (offset >= 0) {
        size = RoundUp512(size);
        const std::uint32_t count = db.ReadLink(kHdrFreeExtentCount) + 1;
        const std::uint32_t entry =
            db.IndexEntry2(kHdrFreeExtentIndex, kExtentEntrySize, static_cast<std::int32_t>(count));
        db.WriteLink(entry, size);
        db.WriteLink(entry + 4, static_cast<std::uint32_t>(offset));
        db.WriteLink(kHdrFreeExtentCount, count);
        db.WriteLink(kHdrMessageCount, db.ReadLink(kHdrMessageCount) - 1);
        db.WriteLink(kHdrStoreInUse, db.ReadLink(kHdrStoreInUse) - size);
        db.ClearNumber(kHdrMessageBitmap, number);
        db.WriteLink(NumberSlot(db, number), 0xFFFFFFFFu);
    }
    db.EndUpdate();
}

}  // namespace orvo::postoffice
