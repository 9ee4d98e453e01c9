#include "postoffice/objects/message_file_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "platform/base/bytes/bytes.h"
#include "postoffice/objects/byte_stream.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/task_progress.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kMessageKinds = 0x2004;
constexpr std::uint32_t kAttrEveryoneRead = kMsgAttrFlags;  // 0x2000000D
constexpr std::uint16_t kPiece = 512;
// A record ends below 2^31: positions and lengths never wrap.
constexpr std::uint64_t kRecordEndLimit = 0x7FFFFFFF;

template <typename T>
void* Answer(void* buffer, T value) {
    void* out = buffer ? buffer : EngineAlloc(std::max<std::size_t>(sizeof value, kAttributeBufferSize));
    if (out) std::memcpy(out, &value, sizeof value);
    return out;
}

// The raw bytes of a stored record, read through a file of its own: the
// post office's store through its crypt layer (so the bytes come out as the
// store's transposed units), a message file as they lie. Get 9 (raw) reads
// the next `length` bytes; a short read gives the count read and keeps the
// file's last error.
class CRecordByteStream : public CByteStream {
public:
    CRecordByteStream(CSessionLink* session, const char* name, const KeyRecord* key, std::int32_t offset)
        : file_(session, name, key) {
        opened_ = file_.Open(kModeRead | kShareDenyNone) && file_.Seek(offset, 0) >= 0;
    }
    ~CRecordByteStream() override {
        if (file_.IsOpen()) (void)file_.Close();
    }
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override {
        if (operation != kStreamRaw || !opened_ || length > kPiece) return 0;
        return static_cast<std::int16_t>(file_.Read(length, target));
    }
    std::int16_t Put(std::uint32_t, std::uint16_t, const void*) override { return 0; }
    std::uint32_t LastError() const { return file_.LastError(); }

private:
    CMessageStoreFile file_;
    bool opened_ = false;
};

// The first piece of a record read for copying starts with a head of the
// length the record had when it was loaded.
bool SameHead(const std::uint8_t* piece, std::uint32_t total) {
    std::uint8_t head[kRecordHeadSize];
    Untranspose(piece, head, kRecordHeadSize);
    return IsValidRecordHead(head, 0) &&
           bytes::GetLE32(std::span<const std::uint8_t>(head, kRecordHeadSize), kHeadTotal) == total;
}

// A Windows error code as a status; a failure that left none is a general one.
std::int16_t ErrorStatus(std::uint32_t error) {
    return error == 0 || error > 0x7FFF ? static_cast<std::int16_t>(-1) : static_cast<std::int16_t>(error);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

CMessageFileList::CMessageFileList(CDirectorySession* session, const char* name) : CMessageList(session), name_(name) {
    kind_ = kKindMessageFile;
    database_ = nullptr;
    // The record object never made spool files of its own.
    keepItems_ = 1;
    file_ = std::make_unique<CMessageStoreFile>(session_, name_.Text(), &plainKey_);
    bool created = false;
    if (!file_->Open(kModeRead | kShareDenyNone)) {
        // Made only when no file of the name exists: a file another client
        // made meanwhile is never truncated.
        CDiskFile maker(session_, name_.Text());
        if (maker.CreateNew(kShareDenyNone, 0660)) {
            (void)maker.Close();
            created = true;
        }
        if (!file_->Open(kModeRead | kShareDenyNone)) {
            status_ = kGeneral;
            return;
        }
    }
    if (record_) record_->SwapStore(file_.get());
    const std::uint32_t size = file_->Size();
    status_ = 0;
    if (size > 0 && (size <= kRecordHeadSize || !RecordReads(1))) {
        // A file made here that another writer is filling is still empty.
        if (!created) {
            status_ = kWrongFormat;
            return;
        }
    } else if (size > 0) {
        (void)Remember(1);
        (void)ExtendPositions();
    }
    (void)First();
}

CMessageFileList::~CMessageFileList() {
    // A content list still holding the record object must not read through
    // the file object that goes now.
    if (record_ && record_->HolderCount() >= 2) record_->SwapStore(nullptr);
    if (file_ && file_->IsOpen()) (void)file_->Close();
}

CMessageFileList* OpenMessageFile(CDirectorySession* session, const char* name) {
    auto* list = new (std::nothrow) CMessageFileList(session, name);
    if (list && list->Status() != 0) {
        delete list;
        return nullptr;
    }
    return list;
}

// ---- records ---------------------------------------------------------------------------

std::uint32_t CMessageFileList::RecordLength(std::int32_t position) { return HeadLength(position, FileSize()); }

std::uint32_t CMessageFileList::HeadLength(std::int32_t position, std::uint64_t size) {
    if (position <= 0 || !file_->IsOpen()) return 0;
    const std::uint64_t offset = static_cast<std::uint32_t>(position) - 1u;
    if (offset + kRecordHeadSize > size) return 0;
    std::uint8_t head[kRecordHeadSize];
    file_->Seek(static_cast<std::int32_t>(offset), 0);
    if (file_->UntransposeBlock(kRecordHeadSize, head) != kRecordHeadSize || !IsValidRecordHead(head, 0)) return 0;
    const std::uint32_t total = bytes::GetLE32(std::span<const std::uint8_t>(head, kRecordHeadSize), kHeadTotal);
    // A record holds more than its head, ends inside the file and below 2^31.
    if (total <= kRecordHeadSize || offset + total > size || offset + total > kRecordEndLimit) return 0;
    return total;
}

bool CMessageFileList::RecordReads(std::uint32_t position, std::uint64_t size, std::uint32_t* total) {
    const std::uint32_t length = HeadLength(static_cast<std::int32_t>(position), size);
    if (total) *total = length;
    if (length == 0) return false;
    CMessageRecordParser probe(session_, static_cast<std::int32_t>(position), 0);
    probe.SwapStore(file_.get());
    probe.SetSource(static_cast<std::int32_t>(position), 0, static_cast<std::int32_t>(position - 1));
    return probe.Length() != 0;
}

bool CMessageFileList::RecordReads(std::uint32_t position) { return RecordReads(position, FileSize(), nullptr); }

std::uint32_t CMessageFileList::After(std::uint32_t position, std::uint32_t size) {
    const std::uint32_t total = HeadLength(static_cast<std::int32_t>(position), size);
    if (total == 0) return 0;
    const std::uint64_t next = std::uint64_t{position} + total;
    return next - 1 < size ? static_cast<std::uint32_t>(next) : 0;
}

std::int16_t CMessageFileList::IndexOf(std::uint32_t position) {
    return positions_.Count() ? positions_.BinarySearch(position, nullptr) : static_cast<std::int16_t>(-1);
}

bool CMessageFileList::Remember(std::uint32_t position) {
    // The array's limit: a longer file lists its first records only.
    if (positions_.Count() >= CDynArray::kMaxElements) return false;
    const std::int16_t before = positions_.Count();
    positions_.Append(position);
    return positions_.Count() > before;
}

std::int32_t CMessageFileList::ExtendPositions() {
    std::int32_t added = 0;
    const std::uint64_t size = FileSize();
    std::uint32_t total = 0;
    // An empty file may have been filled since it was opened.
    if (positions_.Count() == 0) {
        if (size == 0 || !RecordReads(1, size, &total) || !Remember(1)) return 0;
        ++added;
    } else {
        total = HeadLength(static_cast<std::int32_t>(LastKnown()), size);
    }
    // Each step moves forward by a length of more than 32 bytes inside the
    // file, so the walk ends.
    for (std::uint32_t at = LastKnown(); total != 0;) {
        const std::uint64_t next = std::uint64_t{at} + total;
        if (next - 1 >= size || !RecordReads(static_cast<std::uint32_t>(next), size, &total) ||
            !Remember(static_cast<std::uint32_t>(next)))
            break;
        ++added;
        at = static_cast<std::uint32_t>(next);
    }
    return added;
}

std::uint32_t CMessageFileList::TornBytes() {
    const std::uint32_t size = FileSize();
    const std::uint32_t last = LastKnown();
    if (last == 0) return size;
    const std::uint64_t end = std::uint64_t{last} - 1 + RecordLength(static_cast<std::int32_t>(last));
    return end < size ? static_cast<std::uint32_t>(size - end) : 0;
}

bool CMessageFileList::Reopen() { return file_->Open(kModeRead | kShareDenyNone); }

// ---- navigation ------------------------------------------------------------------------

std::int32_t CMessageFileList::FirstEntry() {
    if (FileSize() == 0) return 0;
    current_ = 1;
    return 1;
}

std::int32_t CMessageFileList::StepForward() {
    if (current_ <= 0) return 0;
    return static_cast<std::int32_t>(After(static_cast<std::uint32_t>(current_), FileSize()));
}

std::int32_t CMessageFileList::StepBack() {
    if (current_ <= 0) return 0;
    const auto at = static_cast<std::uint32_t>(current_);
    const std::int16_t index = IndexOf(at);
    if (index > 0) return static_cast<std::int32_t>(*positions_.At(static_cast<std::int16_t>(index - 1)));
    if (index == 0) return 0;
    // A position not among the known ones: walked to from the last known.
    const std::uint32_t size = FileSize();
    std::uint32_t before = LastKnown();
    for (std::uint32_t p = before; p != 0 && p < at; p = After(p, size)) {
        const std::uint32_t next = After(p, size);
        if (next == at) return static_cast<std::int32_t>(p);
        before = p;
    }
    return 0;
}

std::int32_t CMessageFileList::First() {
    if (positions_.Count() == 0) {
        // Another writer may have filled an empty file since.
        if (FileSize() == 0 || !RecordReads(1) || !Remember(1)) return 0;
    }
    current_ = static_cast<std::int32_t>(*positions_.At(0));
    LoadCurrent();
    return current_;
}

std::int32_t CMessageFileList::Next() {
    if (current_ <= 0) return 0;
    const auto at = static_cast<std::uint32_t>(current_);
    const std::int16_t index = IndexOf(at);
    std::uint32_t next = 0;
    if (index >= 0 && index + 1 < positions_.Count()) {
        next = *positions_.At(static_cast<std::int16_t>(index + 1));
    } else {
        // Past the known ones: a record another writer appended.
        next = After(at, FileSize());
        if (next == 0 || !RecordReads(next)) return 0;
        if (index >= 0 && !Remember(next)) return 0;
    }
    current_ = static_cast<std::int32_t>(next);
    LoadCurrent();
    return current_;
}

std::int32_t CMessageFileList::Prev() {
    const std::int32_t before = StepBack();
    if (before == 0) return 0;
    current_ = before;
    LoadCurrent();
    return current_;
}

std::int32_t CMessageFileList::Last() {
    if (positions_.Count() == 0 && First() == 0) return 0;
    (void)ExtendPositions();
    // A record behind the last one that does not read ends the walk there.
    status_ = 0;
    current_ = static_cast<std::int32_t>(LastKnown());
    LoadCurrent();
    return current_;
}

std::int32_t CMessageFileList::Count() {
    if (positions_.Count() > 0) return positions_.Count();
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): a file has no container's count: its records are walked
    return CObjectList::Count();
}

std::int16_t CMessageFileList::Refresh(std::uint16_t) {
    if (positions_.Count() == 0) return 0;
    return ExtendPositions() > 0 ? 1 : 0;
}

std::int32_t CMessageFileList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (id == kAttrPosition && value) {
        std::int32_t position = 0;
        std::memcpy(&position, value, sizeof position);
        if (position == current_) return current_;
        if (position > 0 && IndexOf(static_cast<std::uint32_t>(position)) >= 0) {
            current_ = position;
            LoadCurrent();
            return current_;
        }
    }
    return CMessageList::Match(id, value, flags);
}

void CMessageFileList::LoadCurrent() {
    if (!record_ || current_ <= 0) return;
    if (record_->HolderCount() >= 2) {
        // A content list still views the old message: it keeps that record.
        auto* fresh = new (std::nothrow) CMessageRecordParser(session_, current_, 0);
        if (!fresh) return;
        record_->SwapStore(nullptr);
        record_->Release();
        record_ = fresh;
    }
    // A file object a failed append left closed is opened again first.
    if (!file_->IsOpen()) (void)Reopen();
    record_->SwapStore(file_.get());
    record_->SetSource(current_, 0, current_ - 1);
    record_->SetListWords(kind_, static_cast<std::uint32_t>(current_), 0);
    if (RecordLength(current_) == 0 || record_->Length() == 0) status_ = kBadRecord;
}

MessageEntry CMessageFileList::EntryRef() {
    MessageEntry entry;
    entry.number = -1;
    entry.stamp = 0;
    return entry;
}

// ---- attributes ------------------------------------------------------------------------

void* CMessageFileList::GetAttribute(std::uint32_t id, void* buffer) {
    if (!session_) return nullptr;
    switch (id) {
        case kAttrEveryoneRead: return Answer(buffer, std::uint16_t{1});
        case kMsgFileAttrName: {
            if (!buffer) return nullptr;
            const char* text = name_.Text();
            std::memcpy(buffer, &text, sizeof text);
            return buffer;
        }
        case kMsgAttrStamp: return Answer(buffer, std::uint32_t{0});
        case kMsgAttrNumber: return Answer(buffer, std::uint32_t{0xFFFFFFFF});
        default: return CMessageList::GetAttribute(id, buffer);
    }
}

std::int16_t CMessageFileList::SetAttribute(std::uint32_t id, const void* buffer) {
    // Read marks belong to folder entries: a message file has none.
    if (id == kAttrEveryoneRead || id == kMsgAttrReceiptFlag) return -1;
    return CMessageList::SetAttribute(id, buffer);
}

// ---- appending -------------------------------------------------------------------------

// Statuses: 0; 0 with nothing done for a source that is not a message list;
// -1 no stored record; -2 the positions array is full; -47 the file does not
// end with its last record (nothing written); -3 not enough free space; -13
// the file cannot be opened for writing; a Windows error code when the copy
// breaks off (the file then holds a torn tail that later appends refuse).
std::int16_t CMessageFileList::Add(CObjectList* source, std::int32_t, const CRefString*) {
    if (!source || !(source->Kind() & kMessageKinds)) return 0;
    auto* message = dynamic_cast<CMessageList*>(source);
    if (!message) return 0;
    CMessageRecordParser* record = message->CurrentRecord() ? message->HeldRecord() : nullptr;
    if (!record || record->Number() == 0 || record->Length() == 0 || record->Offset() < 0) return -1;
    if (status_ == kGeneral || status_ == kWrongFormat) return kInconsistent;
    return Append(*record);
}

std::int16_t CMessageFileList::Append(CMessageRecordParser& source) {
    const std::uint32_t total = source.Total();
    const std::int32_t from = source.Offset();
    if (total <= kRecordHeadSize || from < 0 || !source.Store()) return -1;
    if (positions_.Count() >= CDynArray::kMaxElements) return kFull;
    // Where the file must end: behind its last whole record.
    auto expectedEnd = [this]() -> std::uint64_t {
        (void)ExtendPositions();
        const std::uint32_t last = LastKnown();
        return last == 0 ? 0 : std::uint64_t{last} - 1 + RecordLength(static_cast<std::int32_t>(last));
    };
    // A torn tail is named before the space: the file is refused whatever
    // room it has (checked again under the append lock below).
    if (expectedEnd() != file_->FullSize()) return kInconsistent;
    if (file_->FreeSpace() < total) return kNoSpace;

    const std::uint32_t pieces = (total + kPiece - 1) / kPiece;
    CTask task(session_->TaskProc(), kTaskAddMessageFile, this, 2 * pieces);
    // The store through its own crypt layer, another message file as it lies.
    const KeyRecord* key = source.Store()->Creator();
    CDbFile* directory = session_->DirectoryDatabase();
    if (source.IsPostOfficeStore() && directory) key = &directory->FileKeyRecord();
    CRecordByteStream stream(session_, source.Store()->Name(), key, from);

    CDiskFile out(session_, name_.Text());
    if (!out.Open(kModeReadWrite | kShareDenyNone)) return kNotPermitted;
    // Held from the end check to the last piece: two clients appending at
    // once would both write at the old end, and one client's append under
    // way is not the torn tail of a killed one.
    (void)out.Lock(kMessageFileAppendLock, 1);
    const std::uint64_t end = expectedEnd();
    std::int16_t refused = 0;
    if (end != out.Size())
        refused = kInconsistent;
    else if (positions_.Count() >= CDynArray::kMaxElements)
        refused = kFull;
    else if (end + total > kRecordEndLimit)
        refused = kNoSpace;
    if (refused != 0) {
        (void)out.Unlock(kMessageFileAppendLock, 1);
        (void)out.Close();
        return refused;
    }
    (void)file_->Close();
    std::int16_t status = 0;
    out.Seek(static_cast<std::int32_t>(end), 0);
    std::uint8_t piece[kPiece];
    for (std::uint32_t left = total; left > 0;) {
        const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(left, kPiece));
        task.Step();
        if (stream.Get(kStreamRaw, n, piece) != n) {
            status = ErrorStatus(stream.LastError());
            break;
        }
        if (left == total && !SameHead(piece, total)) {
            // The message was freed and its space given away meanwhile.
            status = -1;
            break;
        }
        task.Step();
        if (out.Write(n, piece) != n) {
            status = ErrorStatus(out.LastError());
            break;
        }
        left -= n;
    }
    (void)out.Unlock(kMessageFileAppendLock, 1);
    (void)out.Close();
    if (!Reopen() && status == 0) status = kNotPermitted;
    task.End();
    if (status != 0) return status;
    const auto position = static_cast<std::uint32_t>(end + 1);
    if (!RecordReads(position) || !Remember(position)) return -1;
    current_ = static_cast<std::int32_t>(position);
    LoadCurrent();
    return 0;
}

// ---- copying into a folder -------------------------------------------------------------

std::int16_t CMessageFileList::CopyToContainer(CObjectList* target) {
    auto* to = dynamic_cast<CMessageList*>(target);
    if (!to || to == this || to->Session() != session_ || to->Kind() != kKindMessages || to->Container() == 0)
        return kNoContainer;
    if (!record_ || current_ <= 0 || RecordLength(current_) == 0 || record_->Length() == 0) return kNotReadable;
    // A copy of the reader for this operation only: it reads the contents
    // from a file object of its own and is written into the post office's
    // store.
    auto* copy = new (std::nothrow) CMessageRecordParser(*record_);
    if (!copy) return -1;
    if (copy->Length() <= kRecordHeadSize) {
        copy->Release();
        return kNotReadable;
    }
    // The contents' offsets become offsets in the message file: the copy is
    // a record not stored yet, whose offsets are absolute.
    const auto base = static_cast<std::uint32_t>(current_ - 1);
    std::uint16_t position = 0;
    for (std::uint16_t field; (field = copy->ReadField(kSelStoragePass, &position)) != 0;) {
        std::uint8_t* w = copy->WritableField(field);
        if (!w || w[1] != kPartEntryDataSize) continue;
        const std::span<std::uint8_t> data(w + 2, kPartEntryDataSize);
        const std::uint32_t offset = bytes::GetLE32(data, kPartOffset);
        if (offset != 0) bytes::PutLE32(data, kPartOffset, offset + base);
    }
    CMessageStoreFile* contents = copy->SwapStore(session_->MessageStore());
    copy->SetContentStore(contents);
    copy->SetListWords(kind_, static_cast<std::uint32_t>(current_), 0);
    std::int16_t status = -1;
    CMessageHeader* header = HeaderOf(*copy);
    if (header && header->AddDestination(to->Container(), kDeliverOwnContainer) == 0) {
        CMessageRecordParser* reader = record_;
        record_ = copy;
        StoredMessage stored;
        status = StoreAndDeliver(session_, *copy, this, kind_, logFlag_, &stored);
        record_ = reader;
    }
    copy->SetContentStore(nullptr);
    (void)copy->SwapStore(contents);
    copy->Release();
    if (status == 0) (void)to->Last();
    return status;
}

}  // namespace orvo::postoffice
