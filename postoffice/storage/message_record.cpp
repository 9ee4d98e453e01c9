#include "postoffice/storage/message_record.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/io_report.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/packed_date.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/store_session.h"
#include "postoffice/storage/text_helpers.h"

namespace orvo::postoffice {

// ---- field selectors ----------------------------------------------------------

std::uint32_t SelectorOfCode(std::uint8_t code) {
    if (code == 0) return 0;
    if (code <= 26) return 1u << code;
    return kExtendedSelector + code;
}

std::uint8_t CodeOfSelector(std::uint32_t selector) {
    if (selector & kExtendedSelector) return static_cast<std::uint8_t>(selector & 0xFFFF);
    for (int bit = 27; bit >= 1; --bit)
        if (selector & (1u << bit)) return static_cast<std::uint8_t>(bit);
    return 0;
}

bool SelectorMatches(std::uint32_t fieldSelector, std::uint32_t wanted) {
    if (wanted == 0) return true;
    const std::uint32_t f = fieldSelector & 0x0FFFFFFF, w = wanted & 0x0FFFFFFF;
    if ((f | w) & kExtendedSelector) return f == w;
    return (f & w) != 0;
}

bool IsValidRecordHead(const std::uint8_t* head, std::uint32_t expectedStamp) {
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    const auto count = static_cast<std::int16_t>(bytes::GetLE16(h, kHeadRefCount));
    const std::uint32_t stamp = bytes::GetLE32(h, kHeadStamp);
    const std::uint16_t kind = bytes::GetLE16(h, kHeadKind);
    const std::uint16_t firstEnd = bytes::GetLE16(h, kHeadFirstPartEnd);
    const std::uint32_t total = bytes::GetLE32(h, kHeadTotal);
    const std::uint32_t trailing = bytes::GetLE32(h, kHeadTrailingOffset);
    if (count <= 0) return false;
    if (expectedStamp != 0 && stamp != expectedStamp) return false;
    if (kind != kRecordKindMessage && kind != kRecordKindEnclosed) return false;
    if (firstEnd < kRecordHeadSize || firstEnd > kRecordLimit) return false;
    return trailing <= total && total - trailing <= kRecordLimit - firstEnd;
}

namespace {
// The content-list fields the head's counts describe.
constexpr std::uint8_t kHeadItemNameCode = 7;
constexpr std::uint8_t kHeadEnclosureCode = 19;
constexpr std::uint8_t kHeadEntryData = 18;
constexpr std::uint32_t kHeadEntryItem = 0, kHeadEntrySize = 10, kHeadEntryOffset = 14;
}  // namespace

bool FirstPartAgreesWithHead(const std::uint8_t* head, const std::uint8_t* fields, std::uint32_t n) {
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    if (h[kHeadDate + 3] != 0 || h[kHeadTime + 3] != 0) return false;
    const std::uint32_t firstEnd = bytes::GetLE16(h, kHeadFirstPartEnd);
    const std::uint32_t trailing = bytes::GetLE32(h, kHeadTrailingOffset);
    const bool message = bytes::GetLE16(h, kHeadKind) == kRecordKindMessage;
    if (message && trailing < firstEnd) return false;
    const std::uint32_t items = bytes::GetLE16(h, kHeadItemCount), parts = bytes::GetLE16(h, kHeadPartCount);
    std::uint32_t partsSeen = 0, namesSeen = 0;
    bool leading = true;
    for (std::uint32_t pos = 0; pos + 2 <= n && pos + 2u + fields[pos + 1] <= n; pos += 2u + fields[pos + 1]) {
        const std::uint8_t code = fields[pos], length = fields[pos + 1];
        if (code == kHeadItemNameCode) ++namesSeen;
        if (code == kFieldPart) {
            // Part entries are the first fields, one after another.
            if (!leading || length != kHeadEntryData) return false;
            ++partsSeen;
        } else {
            leading = false;
        }
        if ((code != kFieldPart && code != kHeadEnclosureCode) || length != kHeadEntryData) continue;
        const std::span<const std::uint8_t> e(fields + pos + 2, kHeadEntryData);
        if (code == kFieldPart) {
            const auto item = static_cast<std::int16_t>(bytes::GetLE16(e, kHeadEntryItem));
            if (item < -1 || item >= static_cast<std::int32_t>(items)) return false;
        }
        const std::uint64_t offset = bytes::GetLE32(e, kHeadEntryOffset), size = bytes::GetLE32(e, kHeadEntrySize);
        if (message && offset != 0 && (offset < firstEnd || offset + size > trailing)) return false;
    }
    return partsSeen == parts && namesSeen == items;
}

// ---- CMessageRecord -------------------------------------------------------------

CMessageRecord::CMessageRecord(CStoreSession* session, std::int32_t number, std::uint32_t stamp, std::int32_t offset)
    : session_(session), store_(session ? session->MessageStore() : nullptr) {
    // Not the virtual SetSource: the parser is not made yet.
    CMessageRecord::SetSource(number, stamp, offset);
}

CMessageRecord::~CMessageRecord() {
    try {
        LeaveMarked();  // a change that ended early: the next store settles it
    } catch (...) {
        // A fatal status while letting go has ended the session already.
    }
    EngineFree(buffer_);
}

void CMessageRecord::SetSource(std::int32_t number, std::uint32_t stamp, std::int32_t offset) {
    number_ = number;
    stamp_ = stamp;
    offset_ = offset;
    headLoaded_ = false;
    if (number == 0) NewHead();
}

void CMessageRecord::NewHead() {
    if (!EnsureBuffer(kRecordHeadSize)) return;
    std::memset(buffer_, 0, kRecordHeadSize);
    PutHeadWord(kHeadFirstPartEnd, kRecordHeadSize);
    PutHeadWord(kHeadKind, kRecordKindMessage);
    PackedDate date;
    date.SetToday();
    date.ToBytes(std::span<std::uint8_t>(buffer_ + kHeadDate, 4));
    PackedTime time;
    time.SetNow();
    time.ToBytes(std::span<std::uint8_t>(buffer_ + kHeadTime, 4));
}

int CMessageRecord::EnsureBuffer(std::uint32_t n) {
    if (n > kRecordLimit) return 0;
    if (buffer_ && bufferSize_ >= n) return 1;
    // The next multiple of 512 above n: a multiple of 512 gains a further 512.
    const std::uint32_t size = (n / 512 + 1) * 512;
    auto* grown = static_cast<std::uint8_t*>(EngineAlloc(size));
    if (!grown) {
        EngineFree(buffer_);
        buffer_ = nullptr;
        bufferSize_ = 0;
        return 0;
    }
    std::memset(grown, 0, size);
    if (buffer_) std::memcpy(grown, buffer_, bufferSize_);
    EngineFree(buffer_);
    buffer_ = grown;
    bufferSize_ = static_cast<std::uint16_t>(size);
    return 1;
}

std::int32_t CMessageRecord::LookUpOffset() {
    if (!IsPostOfficeStore()) return 0;
    CDbFile* db = session_ ? session_->DirectoryDatabase() : nullptr;
    return db ? MessageOffset(*db, number_) : -1;
}

bool CMessageRecord::ReadStoredHead(std::int32_t at, std::uint8_t* head) {
    if (!store_ || !store_->IsOpen() || at < 0) return false;
    store_->Seek(at, 0);
    return store_->UntransposeBlock(kRecordHeadSize, head) == kRecordHeadSize;
}

bool CMessageRecord::ReadAgainUnderLock(std::int32_t at, const std::function<bool()>& read) {
    if (at < 0 || !store_) return false;
    return ReadAgainUnderLock(*store_, static_cast<std::uint32_t>(at), kLockSize, read);
}

bool CMessageRecord::ReadAgainUnderLock(CDiskFile& file, std::uint32_t from, std::uint32_t length,
                                        const std::function<bool()>& read) {
    if (countLocked_ || !IsPostOfficeStore() || !file.IsOpen()) return false;
    // Only a read a lock refused: a read that came back short or different
    // without one may be of a freed message's space, which another client
    // may be writing a new record into, and a lock there would refuse its
    // writes.
    if (file.LastError() != files::kErrorLockViolation) return false;
    // The session's handle follows its read-only rule; a handle of a
    // reader's own was opened for writing and stays so.
    const std::uint16_t* reopen = &file == store_ ? session_->ReadOnlyOutsideUpdates() : nullptr;
    // The store is read in whole blocks: a lock on any part of one refuses
    // the read of all of it.
    const std::uint64_t first = from / kLockSize * kLockSize;
    const auto whole =
        static_cast<std::uint32_t>((std::uint64_t{from} + length + kLockSize - 1) / kLockSize * kLockSize - first);
    const auto at = static_cast<std::uint32_t>(first);
    file.LockForUpdate(at, reopen, whole);
    file.Flush();
    const bool done = read();
    file.UnlockAfterUpdate(at, reopen, whole);
    return done;
}

std::uint16_t CMessageRecord::Seek(std::int32_t offset) {
    if (number_ == 0) return kRecordHeadSize;
    const bool lookedUp = offset_ == -1;
    if (lookedUp) offset_ = LookUpOffset();
    if (offset != -1 && offset == offset_ && headLoaded_) return kRecordHeadSize;
    std::int32_t at = offset == -1 ? offset_ : offset;
    CDbFile* db = session_ ? session_->DirectoryDatabase() : nullptr;
    const bool again = lookedUp && offset == -1 && db && !db->InUpdate() && IsPostOfficeStore();
    if ((at == -1 && !again) || !EnsureBuffer(kRecordHeadSize)) return 0;
    std::uint8_t head[kRecordHeadSize];
    const auto readValid = [&] {
        if (ReadStoredHead(at, head) && IsValidRecordHead(head, stamp_)) return true;
        // A read-ahead window may be older than the entry that named the
        // record: read from the file once more.
        return store_ && store_->DropWindowAfterServing() && ReadStoredHead(at, head) &&
               IsValidRecordHead(head, stamp_);
    };
    bool valid = at != -1 && readValid();
    if (!valid && again) {
        // The number's slot may lie in a block read before another client
        // stored the message: looked up once more from the file.
        db->InvalidateCache();
        at = offset_ = LookUpOffset();
        valid = at != -1 && readValid();
    }
    // The record's parts are read from the window that holds its head.
    if (valid && store_->RefillOver(static_cast<std::uint32_t>(at),
                                    bytes::GetLE32(std::span<const std::uint8_t>(head, kRecordHeadSize), kHeadTotal)))
        valid = readValid();
    if (!valid && at != -1)
        valid = ReadAgainUnderLock(at, [&] { return ReadStoredHead(at, head) && IsValidRecordHead(head, stamp_); });
    if (valid) {
        std::memcpy(buffer_, head, kRecordHeadSize);
        std::memcpy(readHead_, head, kRecordHeadSize);
        offset_ = at;
        headLoaded_ = true;
        return kRecordHeadSize;
    }
    std::memset(buffer_, 0, kRecordHeadSize);
    offset_ = -1;
    headLoaded_ = false;
    return 0;
}

int CMessageRecord::WriteHead(std::int32_t at) {
    if (at < 0) at = offset_;
    if (!buffer_ || !store_ || at < 0) return 0;
    store_->Seek(at, 0);
    return store_->TransposeBlock(kRecordHeadSize, buffer_) == kRecordHeadSize ? 1 : 0;
}

int CMessageRecord::AdjustRefCount(std::int16_t delta) {
    if (!IsPostOfficeStore()) return 1;
    // A new record (a copy keeps its source's offset) has no stored count.
    if (number_ == 0) return 0;
    if (offset_ == -1) offset_ = LookUpOffset();
    if (offset_ == -1) return 0;
    CDbFile* db = session_->DirectoryDatabase();
    const std::uint16_t* reopen = session_->ReadOnlyOutsideUpdates();
    const auto lockAt = static_cast<std::uint32_t>(offset_);
    store_->LockForUpdate(lockAt, reopen);
    countLocked_ = true;
    RunMessageStepHook(MessageStep::RecordLocked);
    // The head is read again inside the lock: another client may have
    // changed the count, or freed the record and given its space away.
    if (Seek(-1) == 0) {
        countLocked_ = false;
        store_->UnlockAfterUpdate(lockAt, reopen);
        return -1;
    }
    const int count = static_cast<std::int16_t>(HeadWord(kHeadRefCount)) + delta;
    if (count >= 0) {
        PutHeadWord(kHeadRefCount, static_cast<std::uint16_t>(count));
        // Exactly the head: padding would zero the fields behind it. The
        // unlock flushes it to the disk first.
        if (WriteHead() != 1 || store_->FlushExact() != kRecordHeadSize) {
            headLoaded_ = false;
            countLocked_ = false;
            store_->UnlockAfterUpdate(lockAt, reopen);
            return -1;
        }
    }
    countLocked_ = false;
    store_->UnlockAfterUpdate(lockAt, reopen);
    if (count == 0) {
        RunMessageStepHook(MessageStep::CountWritten);
        if (db) FreeMessageSpace(*db, number_, HeadLong(kHeadTotal));
    }
    return 0;
}

int CMessageRecord::BeginChange() {
    if (number_ == 0 || !IsPostOfficeStore() || changing_) return -1;
    if (offset_ == -1) offset_ = LookUpOffset();
    if (offset_ == -1) return -1;
    const std::uint16_t* reopen = session_->ReadOnlyOutsideUpdates();
    const auto lockAt = static_cast<std::uint32_t>(offset_);
    store_->LockForUpdate(lockAt, reopen);
    countLocked_ = true;
    // Read again inside the lock, as for any change of the count.
    if (Seek(-1) == 0) {
        countLocked_ = false;
        store_->UnlockAfterUpdate(lockAt, reopen);
        return -1;
    }
    const auto count = static_cast<std::int16_t>(HeadWord(kHeadRefCount));
    PutHeadWord(kHeadRefCount, static_cast<std::uint16_t>(kUnfinishedRefCount));
    if (WriteHead() != 1 || store_->FlushExact() != kRecordHeadSize) {
        PutHeadWord(kHeadRefCount, static_cast<std::uint16_t>(count));
        headLoaded_ = false;
        countLocked_ = false;
        store_->UnlockAfterUpdate(lockAt, reopen);
        return -1;
    }
    // On the disk before any entry changes: a power cut must not keep a
    // new entry and lose the mark that has it counted.
    store_->Flush();
    changing_ = true;
    return count;
}

int CMessageRecord::FinishChange(std::int16_t count) {
    if (!changing_) return -1;
    changing_ = false;
    if (count < 0) count = 0;
    PutHeadWord(kHeadRefCount, static_cast<std::uint16_t>(count));
    const bool written = WriteHead() == 1 && store_->FlushExact() == kRecordHeadSize;
    if (!written) headLoaded_ = false;
    countLocked_ = false;
    store_->UnlockAfterUpdate(static_cast<std::uint32_t>(offset_), session_->ReadOnlyOutsideUpdates());
    if (written && count == 0) {
        RunMessageStepHook(MessageStep::CountWritten);
        if (CDbFile* db = session_->DirectoryDatabase()) FreeMessageSpace(*db, number_, HeadLong(kHeadTotal));
    }
    return written ? 0 : -1;
}

void CMessageRecord::LeaveMarked() {
    if (!changing_) return;
    changing_ = false;
    headLoaded_ = false;
    countLocked_ = false;
    store_->UnlockAfterUpdate(static_cast<std::uint32_t>(offset_), session_->ReadOnlyOutsideUpdates());
}

bool CMessageRecord::HeadBeingWritten() {
    if (number_ == 0 || !IsPostOfficeStore()) return false;
    const std::int32_t at = offset_ != -1 ? offset_ : LookUpOffset();
    std::uint8_t head[kRecordHeadSize];
    if (at < 0) return false;
    if (!ReadStoredHead(at, head)) return store_ && store_->LastError() == files::kErrorLockViolation;
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    return static_cast<std::int16_t>(bytes::GetLE16(h, kHeadRefCount)) == kUnfinishedRefCount &&
           (stamp_ == 0 || bytes::GetLE32(h, kHeadStamp) == stamp_);
}

// ---- unfinished records ------------------------------------------------------------

namespace {

struct Unfinished {
    std::int32_t number;
    std::int32_t offset;
    std::uint32_t stamp;
    std::uint32_t total;
};

// The head at `at` as the store holds it; false when it does not read (a
// writer holding its lock refuses the read).
bool ReadHeadAt(CMessageStoreFile& store, std::int32_t at, std::uint8_t* head) {
    store.Seek(at, 0);
    return store.UntransposeBlock(kRecordHeadSize, head) == kRecordHeadSize;
}

// A head written by a store not yet whole, whose lengths fit the store.
bool IsUnfinishedHead(const std::uint8_t* head, std::int32_t at, std::uint32_t storeEnd, std::uint32_t lastStamp) {
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    const std::uint16_t kind = bytes::GetLE16(h, kHeadKind);
    const std::uint16_t firstEnd = bytes::GetLE16(h, kHeadFirstPartEnd);
    const std::uint32_t total = bytes::GetLE32(h, kHeadTotal);
    const std::uint32_t trailing = bytes::GetLE32(h, kHeadTrailingOffset);
    const std::uint32_t stamp = bytes::GetLE32(h, kHeadStamp);
    if (static_cast<std::int16_t>(bytes::GetLE16(h, kHeadRefCount)) != kUnfinishedRefCount) return false;
    if (kind != kRecordKindMessage && kind != kRecordKindEnclosed) return false;
    if (firstEnd < kRecordHeadSize || firstEnd > kRecordLimit || trailing > total || total < firstEnd) return false;
    if (stamp == 0 || stamp > lastStamp) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(at) + (std::uint64_t{total} + 511) / 512 * 512;
    return end <= storeEnd;
}

// Numbers in use whose head is an unfinished one, read outside any update:
// the heads in the store's order, those close together in one read.
std::vector<Unfinished> FindUnfinished(CDbFile& db, CMessageStoreFile& store) {
    const std::uint32_t storeEnd = db.ReadLink(kHdrStoreEnd);
    const std::uint32_t lastStamp = db.ReadLink(kHdrLastStamp);
    std::vector<std::pair<std::uint32_t, std::int32_t>> records;  // offset, number
    for (const auto& [number, at] : MessagesInUse(db)) records.emplace_back(static_cast<std::uint32_t>(at), number);
    std::sort(records.begin(), records.end());
    std::vector<std::uint32_t> offsets;
    offsets.reserve(records.size());
    for (const auto& [at, number] : records) offsets.push_back(at);
    std::vector<Unfinished> found;
    // Only a head whose count is the unfinished one (its high byte all ones)
    // is decrypted whole.
    static_assert(kUnfinishedRefCount == -1, "the high byte of the unfinished count");
    const CMessageStoreFile::ByteWanted unfinished{kHeadRefCount + 1, 0xFF};
    store.ReadStarts(offsets, kRecordHeadSize, unfinished, [&](std::size_t i, const std::uint8_t* head) {
        const auto at = static_cast<std::int32_t>(offsets[i]);
        if (!IsUnfinishedHead(head, at, storeEnd, lastStamp)) return;
        const std::span<const std::uint8_t> h(head, kRecordHeadSize);
        found.push_back({records[i].second, at, bytes::GetLE32(h, kHeadStamp), bytes::GetLE32(h, kHeadTotal)});
    });
    return found;
}

// True when no writer holds the record's lock: its writer is gone (or
// has just finished, which the head read again under the lock tells).
bool WriterGone(CMessageStoreFile& store, const std::uint16_t* readOnly, const Unfinished& u) {
    const auto at = static_cast<std::uint32_t>(u.offset);
    if (!store.TryLockForUpdate(at, readOnly)) return false;
    store.UnlockAfterUpdate(at, readOnly);
    return true;
}

// Inside an update of the directory, which it ends: settles `u`, whose
// writer is gone, when its head is still the unfinished one. Named by no
// entry, it is marked dead and freed; named by `entries` (its writer died
// after its first filing), the head takes that count: the store finished.
// True when settled.
bool SettleUnfinished(CDbFile& db, CMessageStoreFile& store, const std::uint16_t* readOnly, const Unfinished& u,
                      std::uint32_t entries) {
    if (MessageOffset(db, u.number) != u.offset) {
        db.EndUpdate();
        return false;
    }
    const auto at = static_cast<std::uint32_t>(u.offset);
    if (!store.TryLockForUpdate(at, readOnly)) {  // a writer at work after all
        db.EndUpdate();
        return false;
    }
    std::uint8_t head[kRecordHeadSize];
    bool settled = false, freed = false;
    if (ReadHeadAt(store, u.offset, head) &&
        IsUnfinishedHead(head, u.offset, db.ReadLink(kHdrStoreEnd), db.ReadLink(kHdrLastStamp)) &&
        bytes::GetLE32(std::span<const std::uint8_t>(head, kRecordHeadSize), kHeadStamp) == u.stamp) {
        // Counted, or marked dead before the space goes: an unfinished head
        // never lies in free space, where a writer that takes no lock may be
        // at work.
        const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(entries, 0x7FFF));
        bytes::PutLE16(std::span<std::uint8_t>(head, kRecordHeadSize), kHeadRefCount, count);
        store.Seek(u.offset, 0);
        if (store.TransposeBlock(kRecordHeadSize, head) == kRecordHeadSize && store.FlushExact() == kRecordHeadSize) {
            settled = true;
            if (count == 0) {
                FreeMessageSpace(db, u.number, u.total);
                freed = true;
            }
        }
    }
    store.UnlockAfterUpdate(at, readOnly);
    if (!freed) db.EndUpdate();
    return settled;
}

}  // namespace

std::optional<std::map<std::uint32_t, std::uint32_t>> CStoreSession::CountEntriesNaming(
    const std::map<std::uint32_t, std::uint32_t>& wanted) {
    const CMessageStoreFile* store = MessageStore();
    if (!store) return std::nullopt;
    // The folder the store lies in, as the checker names files.
    return EntriesNaming(text::AnsiToUtf8(text::ToNative(text::FolderPart(store->Name()))), wanted);
}

int ReclaimUnfinishedRecords(CStoreSession* session) {
    CDbFile* db = session ? session->DirectoryDatabase() : nullptr;
    CMessageStoreFile* store = session ? session->MessageStore() : nullptr;
    if (!db || !store || !store->IsOpen()) return 0;
    // Once a process and store: a writer that died is found by the next
    // process that stores, and this one's own stores all end whole.
    static pid_t scannedIn = 0;
    static std::set<std::string> scanned;
    if (scannedIn != ::getpid()) {
        scannedIn = ::getpid();
        scanned.clear();
    }
    if (!scanned.insert(store->Name()).second) return 0;
    const std::uint16_t* readOnly = session->ReadOnlyOutsideUpdates();
    std::vector<Unfinished> gone;
    std::map<std::uint32_t, std::uint32_t> wanted;  // number -> stamp
    for (const Unfinished& u : FindUnfinished(*db, *store)) {
        if (!WriterGone(*store, readOnly, u)) continue;
        gone.push_back(u);
        wanted[static_cast<std::uint32_t>(u.number)] = u.stamp;
    }
    if (gone.empty()) return 0;
    // A writer that died between its first filing and its count left
    // entries naming its record: they are counted, all at one moment, before
    // any record is settled. Files that do not read so (damage, or others
    // holding them too long) leave every record as it is, for a later try.
    const std::optional<std::map<std::uint32_t, std::uint32_t>> named = session->CountEntriesNaming(wanted);
    if (!named) return 0;
    int settled = 0;
    for (const Unfinished& u : gone) {
        const auto it = named->find(static_cast<std::uint32_t>(u.number));
        db->BeginUpdate();
        if (SettleUnfinished(*db, *store, readOnly, u, it == named->end() ? 0 : it->second)) ++settled;
    }
    return settled;
}

bool CMessageRecord::IsPostOfficeStore() const {
    return store_ && EqualNoCase(NameWithoutDirectory(store_->Name()), kMessageStoreName);
}

std::uint16_t CMessageRecord::HeadLength() {
    if (!buffer_ || Seek(offset_) == 0) return 0;
    return HeadWord(kHeadFirstPartEnd);
}

void CMessageRecord::Release() {
    if (--holders_ == 0) delete this;
}

CMessageStoreFile* CMessageRecord::SwapStore(CMessageStoreFile* store) {
    CMessageStoreFile* old = store_;
    store_ = store;
    return old;
}

std::unique_ptr<CMeObject> CMessageRecord::SwapHeader(std::unique_ptr<CMeObject> replacement) {
    std::swap(header_, replacement);
    return replacement;
}

// ---- head fields ----------------------------------------------------------------

bool CMessageRecord::HeadReady() { return Seek(offset_) != 0 && buffer_ != nullptr; }

std::uint32_t CMessageRecord::HeadLong(std::uint32_t at) const {
    return bytes::GetLE32(std::span<const std::uint8_t>(buffer_, kRecordHeadSize), at);
}
std::uint16_t CMessageRecord::HeadWord(std::uint32_t at) const {
    return bytes::GetLE16(std::span<const std::uint8_t>(buffer_, kRecordHeadSize), at);
}
void CMessageRecord::PutHeadLong(std::uint32_t at, std::uint32_t v) {
    bytes::PutLE32(std::span<std::uint8_t>(buffer_, kRecordHeadSize), at, v);
}
void CMessageRecord::PutHeadWord(std::uint32_t at, std::uint16_t v) {
    bytes::PutLE16(std::span<std::uint8_t>(buffer_, kRecordHeadSize), at, v);
}

std::uint32_t CMessageRecord::Total() { return HeadReady() ? HeadLong(kHeadTotal) : 0; }
void CMessageRecord::SetTotal(std::uint32_t v) {
    if (HeadReady()) PutHeadLong(kHeadTotal, v);
}
std::uint32_t CMessageRecord::TrailingOffset() { return HeadReady() ? HeadLong(kHeadTrailingOffset) : 0; }
void CMessageRecord::SetTrailingOffset(std::uint32_t v) {
    if (HeadReady()) PutHeadLong(kHeadTrailingOffset, v);
}
void CMessageRecord::SetHeadLength(std::uint16_t v) {
    if (HeadReady()) PutHeadWord(kHeadFirstPartEnd, v);
}
std::uint16_t CMessageRecord::RecordKind() { return HeadReady() ? HeadWord(kHeadKind) : 0; }
void CMessageRecord::SetRecordKind(std::uint16_t v) {
    if (HeadReady()) PutHeadWord(kHeadKind, v);
}
std::int16_t CMessageRecord::RefCount() {
    return HeadReady() ? static_cast<std::int16_t>(HeadWord(kHeadRefCount)) : std::int16_t{-1};
}
void CMessageRecord::SetRefCount(std::int16_t v) {
    if (HeadReady()) PutHeadWord(kHeadRefCount, static_cast<std::uint16_t>(v));
}
void CMessageRecord::SetStamp(std::uint32_t v) {
    if (HeadReady()) PutHeadLong(kHeadStamp, v);
}
std::uint32_t CMessageRecord::Date() {
    return HeadReady() ? PackedDate::FromBytes(std::span<const std::uint8_t>(buffer_ + kHeadDate, 4)).Value() : 0;
}
void CMessageRecord::SetDate(std::uint32_t v) {
    if (!HeadReady()) return;
    PackedDate d;
    d.Set(v);
    d.ToBytes(std::span<std::uint8_t>(buffer_ + kHeadDate, 4));
}
std::uint32_t CMessageRecord::Time() {
    return HeadReady() ? PackedTime::FromBytes(std::span<const std::uint8_t>(buffer_ + kHeadTime, 4)).Value() : 0;
}
void CMessageRecord::SetTime(std::uint32_t v) {
    if (!HeadReady()) return;
    PackedTime t;
    t.Set(v);
    t.ToBytes(std::span<std::uint8_t>(buffer_ + kHeadTime, 4));
}
std::uint16_t CMessageRecord::ItemCount() { return HeadReady() ? HeadWord(kHeadItemCount) : 0; }
void CMessageRecord::SetItemCount(std::uint16_t v) {
    if (HeadReady()) PutHeadWord(kHeadItemCount, v);
}
std::uint16_t CMessageRecord::PartCount() { return HeadReady() ? HeadWord(kHeadPartCount) : 0; }
void CMessageRecord::SetPartCount(std::uint16_t v) {
    if (HeadReady()) PutHeadWord(kHeadPartCount, v);
}
std::uint16_t CMessageRecord::SpoolCounter() { return HeadReady() ? HeadWord(kHeadSpoolCounter) : 0; }
void CMessageRecord::SetSpoolCounter(std::uint16_t v) {
    if (HeadReady()) PutHeadWord(kHeadSpoolCounter, v);
}

}  // namespace orvo::postoffice
