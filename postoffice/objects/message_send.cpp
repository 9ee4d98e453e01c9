#include "postoffice/objects/message_send.h"

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

faults::StepHook<SendStep> stepHook;
void RunSendStep(SendStep step) { stepHook.Reach(step); }

constexpr std::uint32_t kProfileLogKind = 3;
constexpr std::uint32_t kProfileLogByte = 4;
constexpr std::uint8_t kNoLogBit = 0x01;
constexpr std::uint32_t kOwnerTotalsEnd = kOwnerUnreadTotal + 4;
constexpr std::uint32_t kReadMarkSize = 2;

// A part or enclosure entry of the record: where its field lies, its code,
// the store offset it had before the store and its size.
struct ContentEntry {
    std::uint16_t field;
    std::uint8_t code;
    std::uint32_t kept;
    std::uint32_t size;
};

std::span<std::uint8_t> EntryData(CMessageRecordParser& record, std::uint16_t field) {
    std::uint8_t* w = record.WritableField(field);
    return w ? std::span<std::uint8_t>(w + 2, kPartEntryDataSize) : std::span<std::uint8_t>();
}

std::vector<ContentEntry> ContentEntries(CMessageRecordParser& record) {
    std::vector<ContentEntry> entries;
    std::uint16_t position = 0;
    for (std::uint16_t field; (field = record.ReadField(kSelStoragePass, &position)) != 0;) {
        const std::uint8_t* w = record.WritableField(field);
        if (!w || w[1] != kPartEntryDataSize) continue;
        const std::span<const std::uint8_t> data(w + 2, kPartEntryDataSize);
        entries.push_back({field, w[0], bytes::GetLE32(data, kPartOffset), bytes::GetLE32(data, kPartSize)});
    }
    return entries;
}

void PutOffset(CMessageRecordParser& record, const ContentEntry& e, std::uint32_t offset) {
    const std::span<std::uint8_t> data = EntryData(record, e.field);
    if (!data.empty()) bytes::PutLE32(data, kPartOffset, offset);
}

void RestoreOffsets(CMessageRecordParser& record, const std::vector<ContentEntry>& entries) {
    for (const ContentEntry& e : entries) PutOffset(record, e, e.kept);
}

bool HasField(CMessageRecordParser& record, std::uint32_t selector) {
    std::uint16_t position = 0;
    return record.ReadField(selector, &position) != 0;
}

// A 16-bit value of the record (whose answers fill whole attribute buffers).
std::uint16_t RecordWord(CMessageRecordParser& record, std::uint32_t id) {
    std::uint8_t local[kAttributeBufferSize] = {};
    if (!record.GetAttribute(id, local, 0)) return 0;
    return bytes::GetLE16(std::span<const std::uint8_t>(local, 2), 0);
}

std::int16_t Priority(CMessageRecordParser& record) {
    return static_cast<std::int16_t>(RecordWord(record, kFieldIdPriority));
}

std::uint16_t PriorityFlags(std::int16_t priority) {
    if (priority >= 2) return kMsgEntryPriority2;
    return priority == 1 ? kMsgEntryPriority1 : 0;
}

bool ContainerFits(CDbFile& db, std::uint32_t container) {
    return container != 0 && container % 2 == 0 && RecordFits(db, container, kContainerRecordSize);
}

// Inside the update: from `link` (a root link or an entry's next link) to
// the last entry's next link by a walk bounded by the file's size (its end
// of data does not move while the walk reads).
std::uint32_t EndOfChain(CDbFile& db, std::uint32_t link) {
    const std::uint32_t limit = db.WalkLimit();
    const std::uint32_t eod = db.ReadLink(kHdrEndOfData);
    std::uint32_t steps = 0;
    for (std::uint32_t at = db.ReadLink(link); at != 0; at = db.ReadLink(link)) {
        if (at % 2 != 0 || !RecordFits(at, kMessageEntrySize, eod) || ++steps > limit) db.Fail(kGeneral);
        link = at + kMsgEntryNext;
    }
    return link;
}

void RaiseWord(CDbFile& db, std::uint32_t at) {
    const auto v = static_cast<std::int16_t>(db.ReadWord(at));
    if (v < 0x7FFF) db.WriteWord(at, static_cast<std::uint16_t>(v < 0 ? 1 : v + 1));
}

std::uint32_t AppendOwn(CDbFile& db, const Filing& f, std::uint32_t container) {
    const std::uint32_t link =
        f.tails ? f.tails->LastLink(db, container) : EndOfChain(db, container + kContainerMessageRoot);
    const std::uint32_t entry = db.AllocRecord(link, kMessageEntrySize);
    db.WriteLink(entry + kMsgEntryNext, 0);
    db.WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(f.number));
    db.WriteWord(entry + kMsgEntryFlags, f.flags & 0x7FFF);
    db.WriteLink(entry + kMsgEntryStamp, f.stamp);
    db.WriteLink(entry + kMsgEntryPrev, link);
    RaiseWord(db, container + kCtrMessages);
    if (!(f.flags & kMsgEntryRead)) RaiseWord(db, container + kCtrUnread);
    if (f.tails) f.tails->Remember(db, container, entry);
    return entry;
}

std::uint32_t AppendShared(CDbFile& db, const Filing& f, std::int16_t highest) {
    const std::int32_t ordinal = highest + 1;
    const std::uint32_t at = db.IndexEntry2(f.container + kCtrFirstMessage, kSharedIndexEntrySize, ordinal);
    db.WriteLink(at, static_cast<std::uint32_t>(f.number));
    db.WriteLink(at + 4, f.stamp);
    db.WriteWord(f.container + kCtrUnread, static_cast<std::uint16_t>(ordinal));
    RaiseWord(db, f.container + kCtrMessages);
    if (!f.keepReadMark && f.reader >= 1 && f.reader <= 0x7FFFFFFFu) {
        // A poster who had read everything has read the new post too.
        const auto reader = static_cast<std::int32_t>(f.reader);
        const std::uint32_t found = db.FindIndexEntry2(f.container + kCtrReadMarks, kReadMarkSize, reader);
        const std::int16_t mark = found ? static_cast<std::int16_t>(db.ReadWord(found)) : 0;
        if (mark == highest)
            db.WriteWord(db.IndexEntry2(f.container + kCtrReadMarks, kReadMarkSize, reader),
                         static_cast<std::uint16_t>(ordinal));
    }
    return at;
}

void RaiseOwnerTotals(CDbFile& db, const Filing& f) {
    const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
    if (owner == 0 || owner % 2 != 0 || !RecordFits(db, owner, kOwnerTotalsEnd)) return;
    db.WriteLink(owner + kOwnerMessageTotal, db.ReadLink(owner + kOwnerMessageTotal) + 1);
    if (f.mode == FilingMode::Shared || !(f.flags & kMsgEntryRead))
        db.WriteLink(owner + kOwnerUnreadTotal, db.ReadLink(owner + kOwnerUnreadTotal) + 1);
}

// The message log: the user's "Message Log" container becomes a destination
// unless the post office turned logging off. It is never created here.
void AddMessageLog(CDirectorySession* session, CMessageHeader& header) {
    CDbFile* directory = session->DirectoryDatabase();
    std::uint32_t address = 0;
    const std::uint32_t data = directory ? FindSetting(directory, kProfileLogKind, &address) : 0;
    if (data != 0 && (directory->ReadWord(data + kProfileLogByte) & kNoLogBit)) return;
    if (!session->UserDb()) return;
    CContainerList containers(session);
    const std::int32_t log = containers.FindName(kMatchPosition, kMessageLogName);
    if (log > 0 && !header.Find(static_cast<std::uint32_t>(log)))
        (void)header.AddDestination(static_cast<std::uint32_t>(log), kDeliverOwnContainer);
}

void ReportLine(CDirectorySession* session, const char* format, long a, long b) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    if (CReportWriter* writer = session->ReportWriter()) writer->WriteLine(session, line);
}

// Delivery into the addressee's user file: true when filed; false (one
// report line) when the file cannot be opened or belongs to someone else.
bool DeliverToUserFile(CDirectorySession* session, const DeliveryNode& node, const StoredMessage& stored, bool receipt,
                       std::int16_t priority) {
    const auto user = static_cast<std::int32_t>(node.user);
    std::unique_ptr<CNamedDbFile> opened;
    CDbFile* db = session->UserDb();
    // The sender's own file is the session's: one handle per file. Another
    // is read first inside the filing's update, where its key block and
    // header come in one read with the blocks after them.
    if (!db || db->OwnerId() != user || user == 0) {
        opened = CDirectory(session).OpenUserFile(user);
        if (!opened || !opened->OpenUnread(kModeReadWrite | kShareDenyNone)) {
            ReportLine(session, "Delivery ERROR: couldn't open user file %05ld\r\n", user, 0);
            return false;
        }
        db = opened.get();
    }
    std::uint32_t owner = 0;
    Filing f;
    f.number = stored.number;
    f.stamp = stored.stamp;
    f.flags = static_cast<std::uint16_t>((receipt && node.kind == kDeliverTo ? kMsgEntryReceiptAsked : 0) |
                                         PriorityFlags(priority));
    f.tails = session->FilingTails();
    f.intoInbox = true;
    f.addressee = node.user;
    f.ownerFound = &owner;
    const bool filed = FileMessageEntry(*db, f) != 0;
    if (!filed)
        ReportLine(session, "Delivery ERROR: invalid user file encountered %05ld, expecting %05ld\r\n",
                   static_cast<long>(owner), user);
    if (opened) (void)opened->Close();
    return filed;
}

struct Delivered {
    std::int32_t undelivered = 0;
    // The destinations refused before the first one was served; -1 while
    // none was.
    std::int32_t refusedBeforeFirst = -1;
    bool userFileFailed = false;
    bool sharedFull = false;
};

// Files the message into each destination in turn; `firstFiled` runs once,
// right after the first entry is filed, with the refusals before it.
Delivered Deliver(CDirectorySession* session, CMessageHeader& header, const StoredMessage& stored, bool receipt,
                  std::int16_t priority, CTask& task, const std::function<void(std::int32_t)>& firstFiled) {
    Delivered d;
    for (DeliveryNode* node = header.Head(); node; node = static_cast<DeliveryNode*>(node->next)) {
        bool served = false;
        Filing f;
        f.container = static_cast<std::uint32_t>(node->value);
        f.number = stored.number;
        f.stamp = stored.stamp;
        if (node->kind == kDeliverSharedContainer) {
            CDbFile* directory = session->DirectoryDatabase();
            f.mode = FilingMode::Shared;
            f.reader = node->user;
            f.keepReadMark = session->LoginType() == kLoginPostOfficeName;
            served = directory && FileMessageEntry(*directory, f) != 0;
            if (!served) d.sharedFull = true;
        } else if (node->kind == kDeliverOwnContainer) {
            CDbFile* own = session->UserDb();
            f.flags = kMsgEntryRead;
            if (session->IsPostOfficeSession() && f.container != 0 && f.container == session->OutboxFolder())
                f.flags |= PriorityFlags(priority);
            f.tails = session->FilingTails();
            served = own && FileMessageEntry(*own, f) != 0;
        } else if (node->kind & kDeliverToUserFile) {
            served = DeliverToUserFile(session, *node, stored, receipt, priority);
            if (!served) d.userFileFailed = true;
            task.Step();
        }
        if (!served) {
            ++d.undelivered;
        } else if (d.refusedBeforeFirst < 0) {
            d.refusedBeforeFirst = d.undelivered;
            firstFiled(d.undelivered);
        }
        RunSendStep(SendStep::Filed);
    }
    return d;
}

// Writes head, leading fields, contents and trailing fields at `offset`,
// the head still marked unfinished (FinishHead gives it its count): true
// when every byte went out and the store was flushed to the disk. The
// record's lock is held (and the store open for writing) all the while.
bool WriteRecord(CMessageRecordParser& record, CObjectList* message, const std::vector<ContentEntry>& entries,
                 std::int32_t offset, CTask& task) {
    CMessageStoreFile* store = record.Store();
    if (!store) return false;
    bool ok = store->Seek(offset, 0) >= 0 && record.WriteFirstPart() == 1;
    task.Step();
    std::int32_t part = 0, enclosure = 0;
    for (const ContentEntry& e : entries) {
        if (!ok) break;
        // The message being composed keeps its spool files: the copy reads
        // from where the content lies now.
        PutOffset(record, e, e.kept);
        std::uint32_t copied = 0;
        if (e.code == kFieldPart) {
            CItemStore parts(message);
            parts.SetPosition(++part);
            copied = parts.CopyContentTo(store, false);
        } else {
            CEnclosureList enclosures(message);
            enclosures.SetPosition(++enclosure);
            copied = enclosures.CopyContentTo(store, true);
        }
        ok = copied == e.size;
        task.Step();
    }
    ok = ok && record.WriteTrailingPart(true) == 0;
    // The record reaches the disk before any entry refers to it: the user
    // files' flushes put their entries there, and a power cut after one of
    // them must find the message the entry points at.
    if (ok) store->Flush();
    task.Step();
    return ok;
}

// After the last filing: the head takes the count of the entries made and
// the record's lock goes. Until then the head says unfinished and the
// writer holds the lock, so the count and the filings stand or fall as
// one: a writer that dies before the first filing leaves a record nothing
// names, which the next store frees; one that dies after it (or a power
// cut before the count reached the disk) a record the next store finds
// named and finishes with the count of its entries
// (ReclaimUnfinishedRecords). No message is ever counted above or below
// the entries naming it. False when the count did not go out: the head
// stays unfinished and named, settled the same way.
bool FinishHead(CDirectorySession* session, CMessageRecordParser& record, std::int32_t offset, std::int16_t count) {
    CMessageStoreFile* store = record.Store();
    if (!store) return false;
    record.SetRefCount(count);
    const bool written = record.WriteHead(offset) == 1 && store->FlushExact() == kRecordHeadSize;
    store->UnlockAfterUpdate(static_cast<std::uint32_t>(offset), session->ReadOnlyOutsideUpdates());
    return written;
}

// Inside the allocation's update: the record's lock is taken (the store
// opened for writing) and a head marked unfinished is written at once, so
// that the space of a writer that dies from here on is found and given
// back by the next process that stores.
// False when the head did not go out (the lock is held all the same).
bool ClaimSpace(CDirectorySession* session, CMessageRecordParser& record, std::int32_t offset, std::uint32_t stamp) {
    CMessageStoreFile* store = record.Store();
    if (!store) return false;
    store->LockForUpdate(static_cast<std::uint32_t>(offset), session->ReadOnlyOutsideUpdates());
    record.SetStamp(stamp);
    record.SetRefCount(kUnfinishedRefCount);
    return record.WriteHead(offset) == 1 && store->FlushPadded() == 512;
}

// A store that failed before any entry referred to it: its head is marked
// dead and its space given back, then the lock goes. A head that cannot be
// marked keeps its space held (an unfinished head never lies in free space).
void GiveBackSpace(CDirectorySession* session, CDbFile& directory, CMessageRecordParser& record, std::int32_t offset,
                   const StoredMessage& stored, std::uint32_t total) {
    CMessageStoreFile* store = record.Store();
    if (!store) {
        FreeMessageSpace(directory, stored.number, total);
        return;
    }
    (void)store->FlushPadded();
    record.SetRefCount(0);
    if (record.WriteHead(offset) == 1 && store->FlushExact() == kRecordHeadSize)
        FreeMessageSpace(directory, stored.number, total);
    store->UnlockAfterUpdate(static_cast<std::uint32_t>(offset), session->ReadOnlyOutsideUpdates());
}

}  // namespace

void SetSendStepHookForTesting(std::function<void(SendStep)> hook) { stepHook.Set(std::move(hook)); }

namespace {

// How far back over removed entries a remembered tail is followed before
// the chain is walked from its root instead.
constexpr int kTailStepsBack = 16;

bool EntryInData(CDbFile& db, std::uint32_t at, std::uint32_t eod) {
    return at != 0 && at % 2 == 0 && at < eod && RecordFits(db, at, kMessageEntrySize);
}

}  // namespace

std::uint32_t CFilingTails::OnChain(CDbFile& db, std::uint32_t container, const Tail& t) {
    if (!(t.key == db.FileKeyRecord())) return 0;
    const std::uint32_t eod = db.ReadLink(kHdrEndOfData);
    std::uint32_t at = t.entry;
    // The remembered entry itself: where it was, naming what it named.
    if (!EntryInData(db, at, eod) || db.ReadLink(at + kMsgEntryNumber) != t.number ||
        db.ReadLink(at + kMsgEntryStamp) != t.stamp)
        return 0;
    for (int back = 0; back <= kTailStepsBack; ++back) {
        const std::uint32_t link = db.ReadLink(at + kMsgEntryPrev);
        if (link == 0 || link % 2 != 0 || link >= eod) return 0;
        if (!(db.ReadWord(at + kMsgEntryFlags) & kMsgEntryRemoved)) return db.ReadLink(link) == at ? at : 0;
        // Removed since: the link that named it is its neighbour's on the
        // same chain (or the root, and then the chain is walked).
        if (link == container + kContainerMessageRoot) return 0;
        at = link - kMsgEntryNext;
        if (!EntryInData(db, at, eod)) return 0;
    }
    return 0;
}

std::uint32_t CFilingTails::LastLink(CDbFile& db, std::uint32_t container) {
    const files::FileStamp file = db.OpenedStamp();
    const auto it = tails_.find({file.dev, file.inode, container});
    const std::uint32_t at = it == tails_.end() ? 0 : OnChain(db, container, it->second);
    if (at == 0) {
        if (it != tails_.end()) tails_.erase(it);
        ++walks_;
        return EndOfChain(db, container + kContainerMessageRoot);
    }
    // On to the end, past what others appended since.
    ++shortcuts_;
    return EndOfChain(db, at + kMsgEntryNext);
}

std::uint32_t CFilingTails::NearEnd(CDbFile& db, std::uint32_t container) {
    const files::FileStamp file = db.OpenedStamp();
    const auto it = tails_.find({file.dev, file.inode, container});
    return it == tails_.end() ? 0 : OnChain(db, container, it->second);
}

void CFilingTails::Remember(CDbFile& db, std::uint32_t container, std::uint32_t entry) {
    const files::FileStamp file = db.OpenedStamp();
    if (!file.exists()) return;
    tails_[{file.dev, file.inode, container}] =
        Tail{db.FileKeyRecord(), entry, db.ReadLink(entry + kMsgEntryNumber), db.ReadLink(entry + kMsgEntryStamp)};
}

std::uint32_t FileMessageEntry(CDbFile& db, const Filing& f) {
    const bool shared = f.mode == FilingMode::Shared;
    // A full shared container is refused before its update.
    if (shared && ContainerFits(db, f.container) &&
        static_cast<std::int16_t>(db.ReadWord(f.container + kCtrUnread)) >= kSharedOrdinalLimit)
        return 0;
    db.BeginUpdate();
    std::uint32_t container = f.container, owner = f.owner;
    if (!shared && f.intoInbox) {
        const std::uint32_t found = db.ReadLink(kHdrOwner);
        if (f.ownerFound) *f.ownerFound = found;
        container = found == 0 || found == f.addressee ? db.ReadLink(kHdrFirstFolder) : 0;
        owner = found == 0 ? f.addressee : 0;
    }
    if (!ContainerFits(db, container)) {
        db.EndUpdate();
        return 0;
    }
    const auto highest = static_cast<std::int16_t>(db.ReadWord(container + kCtrUnread));
    if ((shared && (highest >= kSharedOrdinalLimit || highest < 0)) || (f.refuse && f.refuse(db))) {
        db.EndUpdate();
        return 0;
    }
    if (owner != 0) db.WriteLink(kHdrOwner, owner);
    const std::uint32_t at = shared ? AppendShared(db, f, highest) : AppendOwn(db, f, container);
    if (db.ReadWord(container + kCtrFlags) & kCtrIsContainer) RaiseOwnerTotals(db, f);
    RunSendStep(SendStep::InsideFiling);
    db.EndUpdate();
    return at;
}

std::int16_t StoreAndDeliver(CDirectorySession* session, CMessageRecordParser& record, CObjectList* message,
                             std::uint32_t kind, std::uint16_t logFlag, StoredMessage* out) {
    if (out) *out = StoredMessage{};
    CMessageHeader* header = HeaderOf(record);
    CDbFile* directory = session ? session->DirectoryDatabase() : nullptr;
    if (!header || !directory || !message || record.Number() != 0 || record.Length() == 0) return kGeneral;
    std::uint16_t position = 0;
    std::uint16_t leading = record.ReadField(SelectorOfCode(kFieldSender), &position);
    if (leading == 0) leading = record.Length();

    const std::uint16_t options = RecordWord(record, kFieldIdSendOptions);
    const std::uint16_t code = (options & 1)              ? kTaskSaveDraft
                               : kind == kKindMessageFile ? kTaskStoreMessageFile
                                                          : kTaskSendMessage;
    std::vector<ContentEntry> entries = ContentEntries(record);
    CTask task(session->TaskProc(), code, message, 0);
    record.SetHeadLength(leading);
    std::uint32_t content = 0;
    for (const ContentEntry& e : entries) {
        PutOffset(record, e, leading + content);
        content += e.size;
        task.Step();
    }
    if (kind != kKindReceipt && kind != kKindMessageFile && logFlag != 0) AddMessageLog(session, *header);
    task.Step();
    const std::int32_t deliveries = header->Count();
    if (deliveries == 0) {
        // Nothing would refer to the record: nothing is stored.
        RestoreOffsets(record, entries);
        return kGeneral;
    }
    record.SetSpoolCounter(record.PartCount());
    record.SetTrailingOffset(leading + content);
    const std::uint32_t total = record.Length() + content;
    record.SetTotal(total);
    const auto count = static_cast<std::int16_t>(std::min<std::int32_t>(deliveries, 0x7FFF));

    // Space writers that died left is given back first.
    (void)ReclaimUnfinishedRecords(session);
    StoredMessage stored;
    int atEnd = 0;
    bool claimed = true;
    const std::int32_t offset = AllocMessageSpace(
        *directory, &stored.number, &stored.stamp, &atEnd, total,
        [&](std::int32_t at, std::uint32_t stamp) { claimed = ClaimSpace(session, record, at, stamp); });
    if (offset < 0) {
        RestoreOffsets(record, entries);
        return kNoSpace;
    }
    if (!claimed) {
        RestoreOffsets(record, entries);
        GiveBackSpace(session, *directory, record, offset, stored, total);
        return kGeneral;
    }
    RunSendStep(SendStep::Allocated);
    bool inMemory = false;
    std::uint16_t firstEnclosure = 0;
    for (const ContentEntry& e : entries) {
        if (e.code == kFieldEnclosure && firstEnclosure == 0) firstEnclosure = e.field;
        if (e.kept == 0) inMemory = true;
    }
    if (firstEnclosure != 0 && inMemory) {
        const std::span<std::uint8_t> data = EntryData(record, firstEnclosure);
        if (!data.empty()) bytes::PutLE16(data, kPartNumber, 1);
    }
    if (!WriteRecord(record, message, entries, offset, task)) {
        RestoreOffsets(record, entries);
        // No entry refers to the record yet: its space goes back at once.
        GiveBackSpace(session, *directory, record, offset, stored, total);
        return kGeneral;
    }
    RunSendStep(SendStep::RecordWritten);
    if (out) *out = stored;
    const bool receipt = HasField(record, kFieldIdReceipt);
    bool counted = true;
    const Delivered d = Deliver(session, *header, stored, receipt, Priority(record), task,
                                [&](std::int32_t) { RunSendStep(SendStep::FirstFiled); });
    if (d.refusedBeforeFirst < 0) {
        // Nothing was filed: nothing refers to the record, which goes back.
        GiveBackSpace(session, *directory, record, offset, stored, total);
    } else {
        // After the last filing: the count of the entries made.
        counted = FinishHead(session, record, offset,
                             static_cast<std::int16_t>(count - std::min<std::int32_t>(d.undelivered, count)));
    }
    task.End();
    // The entries stand and name the message; a count that did not go out
    // is settled from them by the next store (the record stays unfinished
    // or above its entries until then), but the send says it failed.
    if (!counted) return kGeneral;
    if (d.sharedFull) return kFull;
    return d.userFileFailed ? kAddresseeFileFailed : 0;
}

}  // namespace orvo::postoffice
