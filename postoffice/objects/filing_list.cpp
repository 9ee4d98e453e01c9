/*
 * CFilingList moves one stored message's bytes between a caller and the message store, through a
 * store handle of its own. For reading, Begin checks the record head and places the handle at the
 * contents, ReadContent hands them out, ReadStoredFields rebuilds the head and fields, and End
 * checks that the head is still the same. For writing, Begin takes space and a number and writes
 * the first part, WriteContent adds the contents, and End writes the trailing part, flushes and
 * files an entry in a folder or container. While pending_ is set the space is not yet filed, and
 * every failure, Abandon or the destructor hands it to GiveBack.
 */
#include "postoffice/objects/filing_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "platform/base/bytes/bytes.h"
#include "platform/base/faults/faults.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"

namespace orvo::postoffice {
namespace {

// Offsets go to Seek as signed 32-bit values, so BeginReader rejects a record whose offset plus
// trailing offset would pass this.
constexpr std::uint32_t kMaxStoreOffset = 0x7FFFFFFF;

faults::StepHook<FilingStep> stepHook;
// Reports each named writing step to whatever hook SetFilingStepHookForTesting set.
void RunFilingStep(FilingStep step) { stepHook.Reach(step); }

// Little-endian reads at a byte offset in a head buffer; the span bounds each read to
// kRecordHeadSize bytes.
std::uint32_t HeadLong(const std::uint8_t* head, std::uint32_t at) {
    return bytes::GetLE32(std::span<const std::uint8_t>(head, kRecordHeadSize), at);
}
std::uint16_t HeadWord(const std::uint8_t* head, std::uint32_t at) {
    return bytes::GetLE16(std::span<const std::uint8_t>(head, kRecordHeadSize), at);
}

// The destination lists by kind; null for another kind.
std::unique_ptr<CContainerList> DestinationList(CDirectorySession* session, std::uint32_t kind) {
    // Allocation is nothrow, so running out of memory also gives null, which File reports as
    // kNoList.
    switch (kind) {
        case kKindContainers: return std::unique_ptr<CContainerList>(new (std::nothrow) CContainerList(session));
        case kKindFolders: return std::unique_ptr<CContainerList>(new (std::nothrow) CFolderList(session));
        case kKindSharedContainers:
            return std::unique_ptr<CContainerList>(new (std::nothrow) CSharedContainerList(session));
        default: return nullptr;
    }
}

}  // namespace

void SetFilingStepHookForTesting(std::function<void(FilingStep)> hook) { stepHook.Set(std::move(hook)); }

// The record's total, number and stamp are cached here; Begin reads them again for each mode.
CFilingList::CFilingList(CObjectList* message) : CItemStore(message, kSelPartEntry, kKindItemStore) {
    // The content list holds the record (one holder reference) already.
    record_ = parser_;
    if (record_) {
        total_ = record_->Total();
        number_ = record_->Number();
        stamp_ = record_->ExpectedStamp();
    }
    if (message) {
        std::uint8_t word[kAttributeBufferSize] = {};
        // Only two bytes of each attribute are copied, in host order, and only when the attribute
        // is present. The buffer is cleared again so priority never sees receipt's bytes.
        if (message->GetAttribute(kFieldIdReceipt, word)) std::memcpy(&receiptRequest_, word, 2);
        std::memset(word, 0, sizeof word);
        if (message->GetAttribute(kFieldIdPriority, word)) std::memcpy(&priority_, word, 2);
    }
}

CFilingList::~CFilingList() {
    // An unfinished write gives its space back; no more than the head written means the stored
    // count is not lowered.
    if (pending_) GiveBack(done_ <= kRecordHeadSize);
    CloseStoreFile();
}

std::uint16_t CFilingList::CurrentField() {
    if (!record_) return 0;
    std::uint16_t position = 0;
    // Reads field 0 afresh on each call; position is only scratch.
    return record_->ReadField(0, &position);
}

// A second handle on the session store's file, opened by name with the directory's key record,
// keeps this list's seek position apart from the session's. It fails without a session store or
// directory, and the new handle starts at start_.
bool CFilingList::OpenStoreFile(std::uint32_t mode) {
    CMessageStoreFile* own = session_ ? session_->MessageStore() : nullptr;
    CDbFile* directory = session_ ? session_->DirectoryDatabase() : nullptr;
    if (!own || !directory) return false;
    auto file = std::unique_ptr<CMessageStoreFile>(
        new (std::nothrow) CMessageStoreFile(session_, own->Name(), &directory->FileKeyRecord()));
    if (!file || !file->Open(mode)) return false;
    file->Seek(static_cast<std::int32_t>(start_), 0);
    store_ = std::move(file);
    return true;
}

void CFilingList::CloseStoreFile() {
    if (store_) (void)store_->Close();
    store_.reset();
}

// ---- Begin -------------------------------------------------------------------------

std::int16_t CFilingList::Begin(std::uint16_t mode, std::uint32_t container, std::uint32_t kind,
                                std::uint16_t entryFlags) {
    // A second Begin fails until End or Abandon has run, since the store would still be open or
    // the write pending.
    if (!record_ || store_ || pending_) return -1;
    mode_ = mode;
    done_ = 0;
    if (!IsWriter()) return BeginReader();
    entryFlags_ = entryFlags;
    // A zero container keeps the earlier one; if none was ever set, File uses the first folder.
    if (container != 0) {
        container_ = container;
        containerKind_ = kind;
    }
    return BeginWriter();
}

std::int16_t CFilingList::BeginReader() {
    // The record's head is read afresh and checked (count, stamp, lengths).
    if (number_ == 0 || record_->Seek(-1) == 0 || record_->Offset() < 0) return -1;
    const std::int32_t offset = record_->Offset();
    const std::uint32_t firstEnd = record_->HeadLength();
    const std::uint32_t trailing = record_->TrailingOffset();
    if (trailing < firstEnd || std::uint64_t{static_cast<std::uint32_t>(offset)} + trailing > kMaxStoreOffset)
        return -1;
    // Example: offset 1000, first end 64, trailing 200 give start_ 1064 and span_ 136, so only the
    // contents between the two parts are read.
    start_ = static_cast<std::uint32_t>(offset) + firstEnd;
    span_ = trailing - firstEnd;
    if (!OpenStoreFile(kModeRead | kShareDenyNone)) return -1;
    // What Begin found, for ReadStoredFields and End's check.
    store_->Seek(offset, 0);
    // The stored head must match what the parser reported; on any mismatch the handle is closed
    // before -1 is returned.
    if (store_->UntransposeBlock(kRecordHeadSize, head_) != kRecordHeadSize || !IsValidRecordHead(head_, stamp_) ||
        HeadWord(head_, kHeadFirstPartEnd) != firstEnd || HeadLong(head_, kHeadTrailingOffset) != trailing) {
        CloseStoreFile();
        return -1;
    }
    store_->Seek(static_cast<std::int32_t>(start_), 0);
    return 0;
}

std::int16_t CFilingList::BeginWriter() {
    CDbFile* directory = session_ ? session_->DirectoryDatabase() : nullptr;
    total_ = record_->Total();
    const std::uint32_t firstEnd = record_->HeadLength();
    const std::uint32_t length = record_->Length();
    const std::uint32_t trailing = record_->TrailingOffset();
    // The head's lengths must agree with the fields held: the trailing part
    // goes at head word 4 and ends at the total, inside the space taken.
    if (!directory || record_->Number() != 0 || record_->RecordKind() != kRecordKindMessage ||
        firstEnd < kRecordHeadSize || firstEnd > length || trailing < firstEnd || trailing > total_ ||
        total_ - trailing != length - firstEnd)
        return -1;
    // Example: total 300, length 120, first end 64, trailing 244 pass, since 300-244 = 56 =
    // 120-64.
    span_ = total_;
    int atEnd = 0;
    const std::int32_t at = AllocMessageSpace(*directory, &number_, &stamp_, &atEnd, total_);
    if (at < 0) return -1;
    start_ = static_cast<std::uint32_t>(at);
    // Set right after the space is taken, so every later failure, the destructor included, gives
    // it back.
    pending_ = true;
    record_->SetStamp(stamp_);
    // This count of 1 stands for the entry File adds; GiveBack lowers it to free a written record.
    record_->SetRefCount(1);
    if (!OpenStoreFile(kModeReadWrite | kShareDenyNone)) {
        GiveBack(true);
        return -1;
    }
    // The record writes through this store's buffer, then goes back to its own.
    CMessageStoreFile* own = record_->SwapStore(store_.get());
    const bool written = record_->WriteFirstPart() == 1;
    (void)record_->SwapStore(own);
    if (!written) {
        // Nothing reached the file: the buffer goes with the store object.
        CloseStoreFile();
        GiveBack(true);
        return -1;
    }
    // For a writer done_ counts from the record's start, so the contents follow the first part
    // directly.
    done_ = firstEnd;
    RunFilingStep(FilingStep::WriterBegun);
    return 0;
}

// ---- contents ------------------------------------------------------------------------

std::uint16_t CFilingList::ReadContent(std::uint16_t length, void* buffer) {
    if (!store_ || IsWriter() || !buffer || done_ >= span_) return 0;
    // For a reader done_ counts from start_ and is capped at span_; each read seeks first, so
    // ReadStoredFields may move the handle in between.
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, span_ - done_));
    store_->Seek(static_cast<std::int32_t>(start_ + done_), 0);
    const std::uint16_t got = store_->Read(n, buffer);
    done_ += got;
    return got;
}

std::uint16_t CFilingList::WriteContent(std::uint16_t length, const void* buffer) {
    if (!store_ || !IsWriter() || !pending_ || !buffer || length == 0) return 0;
    // Never past the contents' end (the trailing part's place).
    const std::uint32_t contentEnd = record_->TrailingOffset();
    // Contents stop at the trailing offset; a longer buffer is cut, and fewer bytes than asked are
    // returned.
    if (done_ >= contentEnd) return 0;
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, contentEnd - done_));
    // Write changes its buffer in place (the file's protection).
    std::vector<std::uint8_t> piece(static_cast<const std::uint8_t*>(buffer),
                                    static_cast<const std::uint8_t*>(buffer) + n);
    const std::uint16_t put = store_->Write(n, piece.data());
    done_ += put;
    RunFilingStep(FilingStep::ContentsWritten);
    return put;
}

bool CFilingList::ReadStoredFields(std::vector<std::uint8_t>* out) {
    if (!store_ || IsWriter() || !out) return false;
    const std::uint32_t firstEnd = HeadWord(head_, kHeadFirstPartEnd);
    const std::uint32_t total = HeadLong(head_, kHeadTotal);
    const std::uint32_t trailing = HeadLong(head_, kHeadTrailingOffset);
    // Begin checked: 32 <= first end <= trailing <= total, the trailing part
    // fits behind the first below 4096.
    const std::uint32_t length = firstEnd + (total - trailing);
    const auto offset = static_cast<std::uint32_t>(record_->Offset());
    out->assign(length, 0);
    std::memcpy(out->data(), head_, kRecordHeadSize);
    store_->Seek(static_cast<std::int32_t>(offset + kRecordHeadSize), 0);
    const std::uint32_t rest = firstEnd - kRecordHeadSize;
    bool whole = rest == 0 || store_->UntransposeBlock(rest, out->data() + kRecordHeadSize) == rest;
    const std::uint32_t tail = total - trailing;
    if (whole && tail > 0) {
        store_->Seek(static_cast<std::int32_t>(offset + trailing), 0);
        whole = store_->UntransposeBlock(tail, out->data() + firstEnd) == tail;
    }
    // The handle goes back to where ReadContent left off.
    store_->Seek(static_cast<std::int32_t>(start_ + done_), 0);
    return whole;
}

// ---- End -------------------------------------------------------------------------------

std::int16_t CFilingList::End() {
    if (!IsWriter()) {
        if (!store_) return -1;
        // The message may have been freed and its space taken meanwhile.
        std::uint8_t head[kRecordHeadSize];
        // Bytes from kHeadRefCount up to kHeadStamp are left out of the comparison, so a count
        // that other entries changed does not fail the check.
        store_->Seek(record_->Offset(), 0);
        const bool same = store_->UntransposeBlock(kRecordHeadSize, head) == kRecordHeadSize &&
                          IsValidRecordHead(head, stamp_) && std::memcmp(head, head_, kHeadRefCount) == 0 &&
                          std::memcmp(head + kHeadStamp, head_ + kHeadStamp, kRecordHeadSize - kHeadStamp) == 0;
        CloseStoreFile();
        return same ? 0 : -1;
    }
    if (!pending_) return -1;
    return EndWriter();
}

void CFilingList::Abandon() {
    // Only a pending write has anything to give back.
    if (!IsWriter() || !pending_) return;
    GiveBack(done_ <= kRecordHeadSize);
}

std::int16_t CFilingList::EndWriter() {
    // The contents must fill exactly up to the trailing offset; a short write is given back.
    if (done_ != record_->TrailingOffset()) {
        GiveBack(done_ <= kRecordHeadSize);
        return -1;
    }
    CMessageStoreFile* own = record_->SwapStore(store_.get());
    const bool written = record_->WriteTrailingPart(true) == 0;
    (void)record_->SwapStore(own);
    // The record is on the disk before an entry can refer to it.
    if (written) store_->Flush();
    CloseStoreFile();
    if (!written) {
        GiveBack(false);
        return -1;
    }
    RunFilingStep(FilingStep::BeforeFiling);
    // File's own failure is given back here; pending_ is cleared either way, so the destructor
    // does nothing more.
    const std::int16_t status = File();
    if (status != 0) GiveBack(false);
    pending_ = false;
    return status;
}

std::int16_t CFilingList::File() {
    // A zero container means the user's first folder.
    const std::uint32_t kind = container_ == 0 ? kKindFolders : containerKind_;
    if (kind != kKindContainers && kind != kKindFolders && kind != kKindSharedContainers) return -1;
    const bool shared = kind == kKindSharedContainers;
    // Shared containers live in the directory database, own containers and folders in the user
    // file.
    CDbFile* db = shared ? session_->DirectoryDatabase() : session_->UserDb();
    std::unique_ptr<CContainerList> list = DestinationList(session_, kind);
    if (!list || !db) return kNoList;
    // Without a container the folder list stands on the first folder.
    const std::uint32_t container =
        container_ != 0 ? container_ : static_cast<std::uint32_t>(std::max<std::int32_t>(list->Current(), 0));
    // A zero from SetPosition means the container is not in the list.
    if (container == 0 || list->SetPosition(static_cast<std::int32_t>(container)) == 0) return -1;
    std::unique_ptr<CMessageHeader> header(new (std::nothrow) CMessageHeader(session_));
    if (!header) return kNoList;
    const std::int16_t added =
        header->AddDestination(container, shared ? kDeliverSharedContainer : kDeliverOwnContainer);
    if (added != 0 || !header->Head()) return added != 0 ? added : -1;
    Filing f;
    f.mode = shared ? FilingMode::Shared : FilingMode::Own;
    f.container = container;
    f.number = number_;
    f.stamp = stamp_;
    f.flags = entryFlags_;
    f.reader = header->Head()->user;
    // A post-office-name login keeps the read mark.
    f.keepReadMark = session_->LoginType() == kLoginPostOfficeName;
    f.tails = session_->FilingTails();
    bool refused = false;
    // The wrapper records whether the caller's check refused the file, so a refusal returns -54
    // rather than -1.
    if (refuse_)
        f.refuse = [&](CDbFile& file) {
            refused = refuse_(file);
            return refused;
        };
    // A nonzero result from FileMessageEntry means the entry was filed.
    if (FileMessageEntry(*db, f) != 0) return 0;
    return refused ? static_cast<std::int16_t>(-54) : static_cast<std::int16_t>(-1);
}

void CFilingList::GiveBack(bool headOnly) {
    pending_ = false;
    // What was written goes out first: the count is lowered in the stored head.
    if (store_ && !headOnly) (void)store_->FlushPadded();
    CloseStoreFile();
    CDbFile* directory = session_ ? session_->DirectoryDatabase() : nullptr;
    if (!directory || number_ == 0) return;
    bool freed = false;
    if (!headOnly) {
        // The head is on the disk: its count of 1 goes to 0, which frees it.
        CMessageRecord written(session_, number_, stamp_, static_cast<std::int32_t>(start_));
        // Lowering the count from 1 to 0 frees the record; if the head cannot be read or lowered,
        // the space is freed directly below.
        freed = written.Seek(-1) != 0 && written.AdjustRefCount(-1) == 0;
    }
    // No entry ever referred to the record: its space goes back directly.
    if (!freed) FreeMessageSpace(*directory, number_, total_);
    // With number_ zero, a later GiveBack returns before freeing anything.
    number_ = 0;
    start_ = 0;
}

}  // namespace orvo::postoffice
