// The file operations of the file manager classes: opening, reading the
// whole note database, writing it through a temporary file, the backup copy,
// and the small tagged readers and writers.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/store_status.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {

using bytes::GetLE32;
using bytes::PutLE32;

namespace {

// Another program holds the note file only while it reads or saves it; an
// open for reading that meets it waits for it a little, so that a save
// racing ours is seen as a change of the file rather than as a file in use
// (and ours is copied to the backup once the other has let it go).
constexpr std::uint32_t kWaitForOthersMs = 2000;
constexpr std::uint32_t kWaitStepMs = 10;

files::File OpenWaitingForOthers(const std::string& native, unsigned share) {
    for (std::uint32_t waited = 0;; waited += kWaitStepMs) {
        files::File f = files::File::Open(native, files::kRead, share, files::Disposition::OpenExisting);
        if (f.valid() || files::GetLastError() != files::kErrorSharingViolation || waited >= kWaitForOthersMs) return f;
        clock::Sleep(kWaitStepMs);
    }
}

// Copies the rest of `from` into `to`; false on any failure.
bool CopyContents(files::File& from, files::File& to) {
    std::vector<std::uint8_t> buf(64 * 1024);
    for (;;) {
        std::size_t got = 0;
        if (!from.Read(buf.data(), buf.size(), &got)) return false;
        if (got == 0) return true;
        if (!files::WriteFully(to, buf.data(), got)) return false;
    }
}

}  // namespace

std::string BackupPathOf(std::string_view path) {
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (text::IsSeparator(path[i])) nameStart = i + 1;
    const std::size_t dot = path.rfind('.');
    std::string out(path.substr(0, dot != std::string_view::npos && dot >= nameStart ? dot : path.size()));
    return out + kBackupExtension;
}

// ---- opening and closing ---------------------------------------------------------

std::int32_t CDbFileManager::OpenFile(std::int32_t kind) {
    (void)CloseFile();  // closing has no failure of its own (see CloseFile)
    if (path_.empty()) return kOpenFailed;
    const std::string native = NativePath();
    using files::Disposition;
    if (saveTo_ != nullptr) {
        // A save writes the replacement's own handle; one opened only for
        // reading could write nothing.
        if (kind < 1 || kind > 3) {
            files::SetLastError(files::kErrorAccessDenied);
            return kOpenFailed;
        }
        file_ = std::move(saveTo_->file());
        return file_.valid() ? kOk : kOpenFailed;
    }
    switch (kind) {
        case 0: file_ = OpenWaitingForOthers(native, files::kShareNone); break;
        case 1: file_ = files::File::Open(native, files::kWrite, files::kShareNone, Disposition::OpenExisting); break;
        case 2:
            file_ = files::File::Open(native, files::kReadWrite, files::kShareNone, Disposition::OpenExisting);
            if (file_.valid()) break;
            [[fallthrough]];
        case 3:
            file_ = files::File::Open(native, files::kReadWrite, files::kShareNone, Disposition::CreateAlways);
            break;
        default: return kOpenFailed;
    }
    return file_.valid() ? kOk : kOpenFailed;
}

std::int32_t CDbFileManager::CloseFile() {
    // Closing has no failure of its own here: a save flushes and checks its
    // data before it closes, and commits through the durable replacement.
    if (file_.valid()) (void)file_.Close();
    file_ = files::File();
    return kOk;
}

std::int32_t CDbFileManager::OpenForTransfer() {
    const int m = Mode();
    if (m < 0 || m > 7) return kBadMode;
    switch (m) {
        case 0:
        case 1:
            if (fileExpected_) {
                const std::int32_t st = OpenFile(0);
                return st == kOpenFailed ? kFileMissing : st;
            }
            return OpenFile(3);
        case 2:
        case 5: return OpenFile(3);
        case 3: return OpenFile(fileExpected_ ? 0 : 3);
        case 4:
        case 7: return OpenFile(0);
        default: return kOk;  // mode 6: the caller opens nothing
    }
}

std::int32_t CNoteDbFileManager::OpenForTransfer() {
    if (modeDriven_) return CDbFileManager::OpenForTransfer();
    return OpenFile(saving_ ? 3 : 0);
}

void CDbFileManager::TakeFileAsFound() { asRead_ = files::GetFileStamp(NativePath()); }

std::string CDbFileManager::SaveFailure() const {
    if (changedSinceRead_) return "Another program changed the note file since it was read.";
    return saveError_ != 0 ? files::ErrorText(saveError_) : std::string();
}

std::int32_t CDbFileManager::OpenDatabase() {
    std::int32_t st = OpenForTransfer();
    if (st == kOk) st = ReadNoteDatabase();
    (void)CloseFile();
    return st;
}

// ---- raw reads and writes ------------------------------------------------------------

std::int32_t CDbFileManager::ReadUpTo(void* buffer, std::uint32_t* count) {
    if (count == nullptr || (buffer == nullptr && *count > 0)) return kNullArgument;
    if (!file_.valid()) return kNoOpenFile;
    const std::uint32_t want = *count;
    std::uint32_t total = 0;
    while (total < want) {
        std::size_t got = 0;
        if (!file_.Read(static_cast<std::uint8_t*>(buffer) + total, want - total, &got)) return kReadFailed;
        if (got == 0) break;
        total += static_cast<std::uint32_t>(got);
    }
    if (want > 0 && total == 0) return kReadNoBytes;
    if (total < want) return kReadShort;
    *count = total;
    return kOk;
}

std::int32_t CDbFileManager::ReadExact(void* buffer, std::uint32_t count) {
    std::uint32_t n = count;
    return ReadUpTo(buffer, &n);
}

std::int32_t CDbFileManager::WriteExact(const void* buffer, std::uint32_t count) {
    if (!file_.valid() || (buffer == nullptr && count > 0)) return kWriteFailed;
    std::uint32_t total = 0;
    while (total < count) {
        std::size_t put = 0;
        if (!file_.Write(static_cast<const std::uint8_t*>(buffer) + total, count - total, &put) || put == 0)
            return kWriteFailed;
        total += static_cast<std::uint32_t>(put);
    }
    return kOk;
}

// ---- reading the database ----------------------------------------------------------------

// Makes `count` more bytes of the file available in the read-ahead buffer
// and points `*at` at them; the `keepBehind` bytes before them (the head of
// the block being read) stay in front of them. Statuses as ReadUpTo gives
// them.
std::int32_t CDbFileManager::Take(ReadAhead& a, std::uint32_t count, std::uint32_t keepBehind,
                                  const std::uint8_t** at) {
    if (a.end - a.pos < count) {
        const std::size_t keepFrom = a.pos - std::min<std::size_t>(keepBehind, a.pos);
        std::memmove(a.buf.data(), a.buf.data() + keepFrom, a.end - keepFrom);
        a.end -= keepFrom;
        a.pos -= keepFrom;
        while (a.end - a.pos < count) {
            std::size_t got = 0;
            if (!file_.Read(a.buf.data() + a.end, a.buf.size() - a.end, &got)) return kReadFailed;
            if (got == 0) break;
            a.end += got;
        }
        if (a.end - a.pos < count) {
            const bool none = a.end == a.pos;
            a.pos = a.end;
            return none ? kReadNoBytes : kReadShort;
        }
    }
    *at = a.buf.data() + a.pos;
    a.pos += count;
    return kOk;
}

std::int32_t CDbFileManager::ReadBlock(std::uint32_t size, std::vector<std::uint8_t>* block, std::int32_t failure) {
    // Never allocate more than the file can still hold.
    const std::int64_t left = file_.Size() - file_.Tell();
    if (left < 0 || size > static_cast<std::uint64_t>(left)) return failure;
    std::vector<std::uint8_t> fresh;
    try {
        fresh.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return failure;
    }
    if (ReadExact(fresh.data(), size) != kOk) return failure;
    block->swap(fresh);
    return kOk;
}

std::int32_t CDbFileManager::ReadNoteDatabase() {
    changed_ = false;
    if (path_.empty()) return kEmptyFileName;
    if (!file_.valid()) return kNoOpenFile;
    asRead_ = file_.OpenedStamp();  // held without sharing while read: what is read is this
    if (std::int32_t st = AllocHeader(); st != kOk) return st;

    std::uint32_t got = kHeaderSize;
    std::int32_t st = ReadUpTo(header_.data(), &got);
    if (st == kReadNoBytes) {
        // A file of zero bytes is an empty database.
        (void)CloseFile();
        return kOk;
    }
    // The header is written back by its own size and type fields, so they
    // must say 84 and 1: a save must never write a form the file may not have.
    if (st != kOk || GetLE32(header_, kHdrSize) != kHeaderSize || bytes::GetLE16(header_, kHdrType) != kHeaderType) {
        (void)CloseFile();
        return kBadHeader;
    }

    const std::uint32_t appSize = GetLE32(header_, kHdrAppInfoSize);
    if (appSize > 0) {
        std::vector<std::uint8_t> block;
        bool ok = appSize >= kAppInfoHeadSize && ReadBlock(appSize, &block, kBadAppInfo) == kOk;
        if (ok) {
            // The head must describe the block it heads; data is later
            // addressed through these fields.
            const std::uint32_t capacity = GetLE32(block, kAiCapacity);
            ok = GetLE32(block, kAiSize) == appSize && GetLE32(block, kAiDataOffset) == kAppInfoHeadSize &&
                 capacity == appSize - kAppInfoHeadSize && GetLE32(block, kAiUsed) <= capacity;
        }
        if (!ok) {
            (void)CloseFile();
            return kBadAppInfo;
        }
        appInfo_.swap(block);
    }

    const std::uint32_t sortSize = GetLE32(header_, kHdrSortInfoSize);
    if (sortSize > 0) {
        std::vector<std::uint8_t> block;
        // Kept opaque, but it is written back by its own size field.
        if (sortSize < 4 || ReadBlock(sortSize, &block, kBadSortInfo) != kOk || GetLE32(block, kAiSize) != sortSize) {
            (void)CloseFile();
            return kBadSortInfo;
        }
        sortInfo_.swap(block);
    }

    // Records are read through a read-ahead buffer that always holds at
    // least one whole transfer block, so a file of many small records costs
    // few system calls.
    ReadAhead ahead;
    try {
        ahead.buf.assign(kReadAheadSize, 0);
    } catch (const std::bad_alloc&) {
        (void)CloseFile();
        return kOutOfMemory;
    }
    const std::uint32_t wanted = GetLE32(header_, kHdrRecordCount);
    st = kOk;
    while (Count() < wanted) {
        const std::uint8_t* head = nullptr;
        if (Take(ahead, kRecordHeadSize, 0, &head) != kOk) {
            st = kBadRecordHeader;
            break;
        }
        const bytes::ConstSpan h(head, kRecordHeadSize);
        const std::uint32_t size = GetLE32(h, kRecSize);
        // The category is written back as it was read: one outside the 16
        // slots is damage, not a note to keep.
        if (size < kRecordHeadSize || size > kTransferBufferSize || GetLE32(h, kRecDataOffset) != kRecordHeadSize ||
            GetLE32(h, kRecCategory) >= static_cast<std::uint32_t>(kCategorySlots)) {
            st = kBadRecordHeader;
            break;
        }
        const std::uint32_t length = size - kRecordHeadSize;
        if (length > 0) {
            const std::uint8_t* ignored = nullptr;
            st = Take(ahead, length, kRecordHeadSize, &ignored);
            if (st != kOk) break;
        }
        // The header and its data lie together in the buffer; the data
        // length is the one actually read.
        std::uint8_t* block = ahead.buf.data() + ahead.pos - size;
        PutLE32(bytes::MutSpan(block, kRecordHeadSize), kRecDataLength, length);
        // A record that cannot be held (out of memory) is skipped.
        (void)AddRecordFromBlock(bytes::ConstSpan(block, size));
    }
    // Bytes after the records the header counts are records it does not
    // account for: a save would drop them without a word, so the file is
    // damaged (as one whose count runs past its records).
    if (st == kOk && (ahead.pos < ahead.end || file_.Tell() < file_.Size())) st = kBadRecordHeader;
    (void)CloseFile();
    changed_ = false;
    return st;
}

// ---- writing the database -------------------------------------------------------------------

std::int32_t CDbFileManager::WriteBlocksAndRecords() {
    if (header_.empty())
        if (AllocHeader() != kOk) return kOutOfMemory;
    const bytes::MutSpan h(header_);
    PutLE32(h, kHdrSize, kHeaderSize);
    PutLE32(h, kHdrRecordCount, Count());
    PutLE32(h, kHdrAppInfoSize, static_cast<std::uint32_t>(appInfo_.size()));
    PutLE32(h, kHdrSortInfoSize, static_cast<std::uint32_t>(sortInfo_.size()));
    if (WriteExact(header_.data(), kHeaderSize) != kOk) return kWriteFailed;
    if (!appInfo_.empty() && WriteExact(appInfo_.data(), static_cast<std::uint32_t>(appInfo_.size())) != kOk)
        return kWriteFailed;
    if (!sortInfo_.empty() && WriteExact(sortInfo_.data(), static_cast<std::uint32_t>(sortInfo_.size())) != kOk)
        return kWriteFailed;

    // Record blocks are gathered in one buffer that always has room for a
    // whole transfer block and written out when it fills.
    std::vector<std::uint8_t> out;
    try {
        out.assign(kReadAheadSize, 0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    std::size_t used = 0;
    for (std::uint32_t slot = 0; slot < HighWaterMark(); ++slot) {
        const CDbRecord* r = At(slot);
        if (r == nullptr) continue;
        if (out.size() - used < kTransferBufferSize) {
            if (WriteExact(out.data(), static_cast<std::uint32_t>(used)) != kOk) return kWriteFailed;
            used = 0;
        }
        const bytes::MutSpan block(out.data() + used, kTransferBufferSize);
        PutLE32(block, kRecSize, kTransferBufferSize);
        if (RecordToBlock(*r, block, false) != kOk) return kWriteFailed;
        const std::uint32_t size = r->GetDataLength() + kRecordHeadSize;
        PutLE32(block, kRecSize, size);
        used += size;
    }
    if (used > 0 && WriteExact(out.data(), static_cast<std::uint32_t>(used)) != kOk) return kWriteFailed;
    return kOk;
}

std::int32_t CDbFileManager::WriteThroughTemporary(bool transferOpen) {
    saveError_ = 0;
    changedSinceRead_ = false;
    if (path_.empty()) return kWriteFailed;
    const std::string original = path_;
    // Hold the note file itself, sharing nothing but delete access, until
    // the finished copy is in its place: nobody else can read or change it
    // meanwhile, another save of it waits and then finds it changed, and a
    // file in use elsewhere fails the save before anything is written. A
    // program that replaces it all the same (delete access is shared, so
    // that our own rename may) is seen before ours goes over it.
    const std::string native = NativeFileName(original);
    files::File guard;
    if (files::FileExists(native)) {
        guard = OpenWaitingForOthers(native, files::kShareDelete);
        if (!guard.valid()) return SaveFailed();
    }
    // A file saved by another program since ours was read keeps its
    // changes: writing ours over it would lose them.
    if (asRead_ && (guard.valid() ? guard.OpenedStamp() : files::FileStamp{}) != *asRead_) {
        changedSinceRead_ = true;
        return kWriteFailed;
    }
    // Dropped uncommitted, `out` takes its temporary file with it: the note
    // file is not touched.
    files::Replacement out = files::Replacement::Begin(native);
    if (!out) return SaveFailed();
    saveTo_ = &out;
    std::int32_t st = transferOpen ? OpenForTransfer() : OpenFile(3);
    saveTo_ = nullptr;
    if (st != kOk) st = kWriteFailed;
    if (st == kOk) st = WriteBlocksAndRecords();
    if (st == kOk && !file_.Flush()) st = kWriteFailed;
    if (st != kOk) (void)SaveFailed();
    const files::FileStamp written = st == kOk ? file_.Stamp() : files::FileStamp{};
    if (!out.file().valid()) out.file() = std::move(file_);  // back for the commit, which closes it
    (void)CloseFile();
    if (st == kOk && files::GetFileStamp(native) != (guard.valid() ? guard.Stamp() : files::FileStamp{})) {
        changedSinceRead_ = true;
        st = kWriteFailed;
    }
    // A save with its backup flushes their folder once, after both.
    using Flush = files::Replacement::FolderFlush;
    if (st == kOk && !out.Commit(saving_ ? Flush::kByCaller : Flush::kNow)) st = SaveFailed();
    if (guard.valid()) (void)guard.Close();  // held only to keep others out
    if (st != kOk) return st;
    if (saving_) committedUnflushed_.push_back(std::move(out));
    if (asRead_) asRead_ = written;  // the rename keeps the file's identity and time
    changed_ = false;
    return kOk;
}

std::int32_t CDbFileManager::SaveFailed() {
    if (saveError_ == 0) saveError_ = files::GetLastError();
    return kWriteFailed;
}

std::int32_t CDbFileManager::WriteNoteDatabase() { return WriteThroughTemporary(false); }

std::int32_t CNoteDbFileManager::WriteNoteDatabase() {
    if (!IsChanged() && (!categories_ || !categories_->IsChanged())) return kOk;
    return WriteThroughTemporary(true);
}

std::int32_t CNoteDbFileManager::SaveNoteDatabase() {
    saving_ = true;
    std::int32_t st = WriteNoteDatabase();
    if (st == kOk && !CopyFileReplacing(Path(), BackupPathOf(NoteFileAtEndOfLinks()), false)) st = kBackupFailed;
    saving_ = false;
    FlushFoldersOfSave();
    return st;
}

std::string CNoteDbFileManager::NoteFileAtEndOfLinks() const {
    // The backup lies beside the note file itself, not beside a link to it.
    std::string end;
    if (!committedUnflushed_.empty())
        end = committedUnflushed_.front().target();
    else if (!files::FollowLinks(NativePath(), &end))
        return Path();  // the copy's own open reports the loop
    return text::Utf8ToAnsi(end);
}

void CDbFileManager::FlushFoldersOfSave() {
    // Past the point of no return: a failed folder flush changes no result.
    std::vector<std::string> flushed;
    for (const files::Replacement& r : committedUnflushed_) {
        const std::string folder = text::FolderPart(r.target());
        if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) continue;
        (void)r.FlushFolder();
        flushed.push_back(folder);
    }
    committedUnflushed_.clear();
}

std::int32_t CDbFileManager::CopyFileReplacing(const std::string& source, const std::string& target,
                                               bool failIfExists) {
    if (failIfExists && files::FileExists(NativeFileName(target))) return 0;
    files::File in = OpenWaitingForOthers(NativeFileName(source), files::kShareRead);
    if (!in.valid()) return 0;
    // Dropped uncommitted, `out` takes its temporary file with it.
    files::Replacement out = files::Replacement::Begin(NativeFileName(target));
    if (!out) return 0;
    out.NewFileLike(in);  // a backup of private notes stays private
    bool ok = CopyContents(in, out.file());
    (void)in.Close();  // only read
    using Flush = files::Replacement::FolderFlush;
    ok = ok && out.Commit(saving_ ? Flush::kByCaller : Flush::kNow);
    if (ok && saving_) committedUnflushed_.push_back(std::move(out));
    return ok ? 1 : 0;
}

// ---- tagged writers and text readers ---------------------------------------------------------

std::int32_t CDbFileManager::WriteU32(std::uint32_t value) {
    std::uint8_t b[4];
    PutLE32(b, 0, value);
    return WriteExact(b, 4);
}

std::int32_t CDbFileManager::WriteU16(std::uint32_t value) {
    std::uint8_t b[2];
    bytes::PutLE16(b, 0, static_cast<std::uint16_t>(value));
    return WriteExact(b, 2);
}

std::int32_t CDbFileManager::WriteU8(std::uint32_t value) {
    const auto b = static_cast<std::uint8_t>(value);
    return WriteExact(&b, 1);
}

std::int32_t CDbFileManager::WriteText(std::string_view text) {
    if (text.size() > 0xFFFF) return kNameTooLong;  // the length field holds 16 bits
    if (text.size() >= 255) {
        if (std::int32_t st = WriteU8(255); st != kOk) return st;
        if (std::int32_t st = WriteU16(static_cast<std::uint32_t>(text.size())); st != kOk) return st;
    } else if (std::int32_t st = WriteU8(static_cast<std::uint32_t>(text.size())); st != kOk) {
        return st;
    }
    return WriteExact(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::int32_t CDbFileManager::WriteTagged6(std::uint32_t value) {
    std::int32_t st = WriteU32(6);
    return st != kOk ? st : WriteU32(value);
}

std::int32_t CDbFileManager::WriteTagged1(std::uint32_t value) {
    std::int32_t st = WriteU32(1);
    return st != kOk ? st : WriteU32(value);
}

std::int32_t CDbFileManager::WriteTagged5(std::uint32_t value, std::string_view text) {
    std::int32_t st = WriteU32(5);
    if (st == kOk) st = WriteU32(value);
    return st != kOk ? st : WriteText(text);
}

std::int32_t CDbFileManager::WriteTagged3(std::uint32_t value) {
    std::int32_t st = WriteU32(3);
    return st != kOk ? st : WriteU32(value);
}

std::int32_t CDbFileManager::ReadU8(std::uint8_t* value) {
    if (value == nullptr) return kNullArgument;
    return ReadExact(value, 1);
}

std::int32_t CDbFileManager::ReadU16(std::uint16_t* value) {
    if (value == nullptr) return kNullArgument;
    std::uint8_t b[2];
    const std::int32_t st = ReadExact(b, 2);
    if (st == kOk) *value = bytes::GetLE16(b, 0);
    return st;
}

std::int32_t CDbFileManager::ReadU32(std::uint32_t* value) {
    if (value == nullptr) return kNullArgument;
    std::uint8_t b[4];
    const std::int32_t st = ReadExact(b, 4);
    if (st == kOk) *value = GetLE32(b, 0);
    return st;
}

namespace {
// Reads a length written by WriteText.
std::int32_t ReadTextLength(CDbFileManager& m, std::uint32_t* length, std::uint32_t* consumed) {
    std::uint8_t b = 0;
    if (std::int32_t st = m.ReadU8(&b); st != kOk) return st;
    *consumed = 1;
    if (b != 255) {
        *length = b;
        return kOk;
    }
    std::uint16_t w = 0;
    if (std::int32_t st = m.ReadU16(&w); st != kOk) return st;
    *consumed = 3;
    *length = w;
    return kOk;
}
}  // namespace

std::int32_t CDbFileManager::ReadTextToBuffer(CGlobalTextBuffer* buffer) {
    if (buffer == nullptr) return kNullArgument;
    std::uint32_t length = 0, consumed = 0;
    if (std::int32_t st = ReadTextLength(*this, &length, &consumed); st != kOk) return st;
    if (std::int32_t st = buffer->Grow(length + 1); st != kOk) return st;
    if (length > 0)
        if (std::int32_t st = ReadExact(buffer->Data(), length); st != kOk) return st;
    buffer->Data()[length] = 0;
    return kOk;
}

std::int32_t CDbFileManager::ReadText(char* text, std::uint32_t* size) {
    if (text == nullptr || size == nullptr) return kNullArgument;
    std::uint32_t length = 0, consumed = 0;
    if (std::int32_t st = ReadTextLength(*this, &length, &consumed); st != kOk) return st;
    if (*size < length + 1) {
        // Leave the text to be read again with a larger buffer.
        file_.Seek(-static_cast<std::int64_t>(consumed), files::Origin::Current);
        *size = length + 1;
        return kBufferTooSmall;
    }
    if (length > 0)
        if (std::int32_t st = ReadExact(text, length); st != kOk) return st;
    text[length] = 0;
    *size = length;
    return kOk;
}

void CDbFileManager::FreeBlocks() {
    (void)Close(kOk);  // closing has no failure of its own
    FreeRecords();
    header_.clear();
    appInfo_.clear();
    sortInfo_.clear();
}

}  // namespace orvo::notepad
