#include "postoffice/objects/message_entry.h"

#include "postoffice/objects/directory.h"
#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kIndexEntries = 16;  // entries of one index block
constexpr std::uint32_t kIndexHead = 4;      // its next link

// A record `size` bytes long can be read at `at`: even, inside the data,
// where records are made.
bool EntryFits(CDbFile& db, std::uint32_t at, std::uint32_t size) { return at % 2 == 0 && RecordFits(db, at, size); }

std::int16_t ReadUserFileEntry(CDirectorySession* session, const MessageRef& ref, MessageEntry* entry) {
    CDbFile* db = session->UserDb();
    const auto at = static_cast<std::uint32_t>(ref.message);
    if (!db || ref.message <= 0 || !EntryFits(*db, at, kMessageEntrySize)) return -1;
    const std::uint16_t flags = db->ReadWord(at + kMsgEntryFlags);
    if (flags & kMsgEntryRemoved) return -1;
    entry->number = static_cast<std::int32_t>(db->ReadLink(at + kMsgEntryNumber));
    entry->stamp = db->ReadLink(at + kMsgEntryStamp);
    entry->flags = flags;
    return 0;
}

// The link at `link` leads to an index block of `entrySize` entries inside
// the data: its address, else 0 (missing or damaged alike).
std::uint32_t IndexBlock(CDbFile& db, std::uint32_t link, std::uint32_t entrySize) {
    const std::uint32_t block = db.ReadLink(link);
    return block != 0 && EntryFits(db, block, kIndexHead + kIndexEntries * entrySize) ? block : 0;
}

// Entry `ordinal` of a two-level index rooted at `root`, each block checked
// before it is followed; 0 when a block is missing or lies outside the data.
std::uint32_t SharedIndexEntry(CDbFile& db, std::uint32_t root, std::uint32_t ordinal,
                               std::uint32_t entrySize = kSharedIndexEntrySize) {
    if (ordinal == 0) return 0;
    const std::uint32_t u = ordinal - 1;
    const std::uint32_t linkNumber = u / kIndexEntries;  // 0-based, in the first level
    std::uint32_t block = 0;
    std::uint32_t link = root;
    for (std::uint32_t k = 0; k <= linkNumber / kIndexEntries; ++k) {
        block = IndexBlock(db, link, 4);
        if (block == 0) return 0;
        link = block;
    }
    const std::uint32_t second = IndexBlock(db, block + kIndexHead + 4 * (linkNumber % kIndexEntries), entrySize);
    return second ? second + kIndexHead + entrySize * (u % kIndexEntries) : 0;
}

std::int16_t ReadSharedEntry(CDirectorySession* session, const MessageRef& ref, MessageEntry* entry) {
    CDbFile* db = session->DirectoryDatabase();
    const auto container = static_cast<std::uint32_t>(ref.container);
    if (!db || ref.container <= 0 || !EntryFits(*db, container, kContainerRecordSize)) return -1;
    // Ordinals are never handed out twice, so none lies above the highest.
    const auto highest = static_cast<std::int16_t>(db->ReadWord(container + kContainerHighestOrdinal));
    if (ref.message < 1 || ref.message > highest) return -1;
    const std::uint32_t at =
        SharedIndexEntry(*db, container + kContainerMessageRoot, static_cast<std::uint32_t>(ref.message));
    if (at == 0) return -1;
    entry->number = static_cast<std::int32_t>(db->ReadLink(at));
    entry->stamp = db->ReadLink(at + 4);
    entry->flags = 0;
    return 0;
}

}  // namespace

std::uint32_t SharedIndexSlot(CDbFile& db, std::uint32_t root, std::uint32_t ordinal, std::uint32_t entrySize) {
    return SharedIndexEntry(db, root, ordinal, entrySize);
}

MessageRef RefOfRecord(const CMessageRecord& record) {
    const auto& words = record.ListWords();
    return MessageRef{static_cast<std::int32_t>(words[1]), static_cast<std::int32_t>(words[2]), words[0]};
}

std::int16_t ReadMessageEntry(CDirectorySession* session, const MessageRef& ref, MessageEntry* entry) {
    if (!session || !entry) return -1;
    MessageEntry read;
    std::int16_t status = -1;
    if (ref.kind == kKindMessages)
        status = ReadUserFileEntry(session, ref, &read);
    else if (ref.kind == kKindContainerMessages)
        status = ReadSharedEntry(session, ref, &read);
    // Stamps start at 1: an entry stamped 0 would take any head for its own.
    if (status != 0 || read.number <= 0 || read.stamp == 0) return -1;
    *entry = read;
    return 0;
}

std::int16_t CheckMessageEntry(CDirectorySession* session, const MessageRef& ref) {
    MessageEntry entry;
    if (ReadMessageEntry(session, ref, &entry) != 0) return -1;
    CMessageRecord record(session, entry.number, entry.stamp, -1);
    return record.Seek(-1) != 0 ? 0 : -1;
}

bool SettledForChange(CDirectorySession* session, const MessageEntry& entry) {
    if (!CMessageRecord(session, entry.number, entry.stamp, -1).HeadBeingWritten()) return true;
    (void)ReclaimUnfinishedRecords(session);
    return !CMessageRecord(session, entry.number, entry.stamp, -1).HeadBeingWritten();
}

std::int16_t ChangeMessageUse(CDirectorySession* session, const MessageRef& ref, std::int16_t delta) {
    MessageEntry entry;
    if (ReadMessageEntry(session, ref, &entry) != 0) return -1;
    CMessageRecord record(session, entry.number, entry.stamp, -1);
    // The head is read here and again under the record's lock.
    if (record.Seek(-1) == 0) return -1;
    return record.AdjustRefCount(delta) == 0 ? 0 : -1;
}

}  // namespace orvo::postoffice
