// The in-memory operations of the file manager classes: records, categories,
// blocks, iteration. The file operations are in note_db_file.cpp.
#include "modules/notepad/db_file_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "modules/notepad/store_status.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {

using bytes::GetLE32;
using bytes::PutLE16;
using bytes::PutLE32;

// ---- CStoreLogger ------------------------------------------------------------

void CStoreLogger::LogWriteFailure(std::int32_t status) {
    // snprintf cuts the message to 95 bytes plus a zero. The status is printed in hex as unsigned,
    // so a negative code shows in its two's-complement form.
    char line[96];
    std::snprintf(line, sizeof line, "The note database could not be written (error %X).",
                  static_cast<unsigned>(status));
    SyncLogWrite(line, 17);
}

// ---- CGlobalTextBuffer -----------------------------------------------------------

std::int32_t CGlobalTextBuffer::Alloc(std::uint32_t size) {
    // Replaces the contents with at least 256 zero bytes, so a request for 10 still gives 256.
    try {
        data_.assign(std::max<std::uint32_t>(size, 256), 0);
    } catch (const std::bad_alloc&) {
        return kTextAllocFailed;
    }
    return kOk;
}

// Only grows. With 256 bytes held, wanted 300 resizes the buffer to 364.
std::int32_t CGlobalTextBuffer::Grow(std::uint32_t wanted) {
    if (wanted <= data_.size()) return kOk;
    try {
        data_.resize(static_cast<std::size_t>(wanted) + 64, 0);
    } catch (const std::bad_alloc&) {
        return kTextAllocFailed;
    }
    return kOk;
}

std::int32_t CGlobalTextBuffer::Assign(std::string_view text) {
    // One byte beyond the text is needed for the terminator; when it is missing, the buffer grows
    // to the text length plus 256. The buffer is never shrunk, so a shorter text leaves older
    // bytes after its zero.
    if (text.size() + 1 > data_.size()) {
        try {
            data_.resize(text.size() + 256, 0);
        } catch (const std::bad_alloc&) {
            return kTextAllocFailed;
        }
    }
    std::memcpy(data_.data(), text.data(), text.size());
    data_[text.size()] = 0;
    return kOk;
}

// With free set, the storage is released by swapping with an empty vector; otherwise the size
// stays and every byte is zeroed.
void CGlobalTextBuffer::Clear(bool free) {
    if (free)
        std::vector<char>().swap(data_);
    else
        std::fill(data_.begin(), data_.end(), 0);
}

// ---- construction ---------------------------------------------------------------

CDbFileManager::CDbFileManager(CStoreLogger* logger, std::uint32_t options, std::string_view dbName,
                               std::string_view fileName, std::string_view folder, std::int32_t mode)
    : CDbManager(mode, options), logger_(logger), dbName_(text::CutBytes(dbName, kDbNameBytes - 1)) {
    // Without a folder the file name is used as given, even when empty. With a folder, an empty
    // file name falls back to kDefaultNoteFileName before it is joined to the folder.
    path_ = folder.empty()
                ? std::string(fileName)
                : text::JoinSystemPath(folder, fileName.empty() ? std::string_view(kDefaultNoteFileName) : fileName);
}

CDbFileManager::~CDbFileManager() { (void)CloseFile(); }  // nothing to tell a caller that is gone

CNoteDbFileManager::CNoteDbFileManager(CStoreLogger* logger, std::uint32_t options, std::string_view dbName,
                                       std::string_view fileName, std::string_view folder, std::int32_t mode,
                                       bool modeDrivenOpening)
    : CDbFileManager(logger, options, dbName, fileName, folder, mode), modeDriven_(modeDrivenOpening) {}

// Converts a system path to its native form, then from the ANSI code page to UTF-8.
std::string NativeFileName(std::string_view systemPath) { return text::AnsiToUtf8(text::ToNative(systemPath)); }

std::string CDbFileManager::NativePath() const { return NativeFileName(path_); }

// ---- records -----------------------------------------------------------------------

CDbRecord* CDbFileManager::HeldById(std::int32_t id) {
    // A negative slot from IndexOfId, meaning no record has the identifier, maps to null.
    const std::int32_t slot = IndexOfId(id);
    return slot < 0 ? nullptr : At(static_cast<std::uint32_t>(slot));
}

std::int32_t CDbFileManager::Open() { return OpenForTransfer(); }

// The argument is not used.
std::int32_t CDbFileManager::Close(std::int32_t) {
    (void)CloseFile();  // closing has no failure of its own
    return kOk;
}

std::int32_t CDbFileManager::GetRecordCount(std::uint32_t* out) {
    if (out == nullptr) return kNullArgument;
    *out = Count();
    return kOk;
}

// Clears the held record's mark before copying it, so the copy is unmarked as well.
std::int32_t CDbFileManager::FindById(std::int32_t id, CDbRecord* out) {
    CDbRecord* held = HeldById(id);
    if (held == nullptr) return kNoRecord;
    held->SetMarked(false);
    return CopyOut(*held, out);
}

// Out-of-range categories are refused first. Keeping records moves them to category 0 and marks
// them modified; otherwise each record in the category is removed. changed_ is set even when
// nothing matched.
std::int32_t CDbFileManager::RemoveCategory(std::int32_t category, bool keepRecords) {
    if (category < 0 || category >= kCategorySlots) return kCategoryOutOfRange;
    if (keepRecords) return MoveCategory(category, 0);
    // Scans every slot below HighWaterMark, skipping those where At gives null.
    for (std::uint32_t i = 0; i < HighWaterMark(); ++i)
        if (CDbRecord* r = At(i); r && r->GetCategory() == category) RemoveAt(i);
    changed_ = true;
    return kOk;
}

// Moving always marks the moved records modified.
std::int32_t CDbFileManager::MoveCategory(std::int32_t from, std::int32_t to) { return ChangeCategory(from, to, true); }

std::int32_t CDbFileManager::ChangeCategory(std::int32_t from, std::int32_t to, bool markModified) {
    return ChangeCategoryOf(from, to, markModified);
}

// Both categories must be 0 to 15. Every held record in from moves to to, and changed_ is set even
// when none did. When from equals to, matching records are still marked modified.
std::int32_t CDbFileManager::ChangeCategoryOf(std::int32_t from, std::int32_t to, bool markModified) {
    if (from < 0 || from >= kCategorySlots || to < 0 || to >= kCategorySlots) return kCategoryOutOfRange;
    for (std::uint32_t i = 0; i < HighWaterMark(); ++i) {
        CDbRecord* r = At(i);
        if (r == nullptr || r->GetCategory() != from) continue;
        r->SetCategory(to);
        if (markModified) r->SetModified(true);
    }
    changed_ = true;
    return kOk;
}

std::int32_t CDbFileManager::AddRecord(CDbRecord* record) {
    const std::int32_t st = CDbManager::AddRecord(record);
    if (st == kOk) changed_ = true;
    return st;
}

// The held record's index is saved and put back around Assign, so the record keeps its own index.
// A negative or unheld slot gives kRecordNotHeld.
std::int32_t CDbFileManager::UpdateRecordAt(std::int32_t slot, const CDbRecord& record) {
    CDbRecord* held = slot < 0 ? nullptr : At(static_cast<std::uint32_t>(slot));
    if (held == nullptr) return kRecordNotHeld;
    const std::int32_t index = held->GetIndex();
    if (std::int32_t st = held->Assign(record); st != kOk) return st;
    held->SetIndex(index);
    held->ClearAttributesAndMarks();
    changed_ = true;
    return kOk;
}

// An identifier that is not held gives a negative slot and so kRecordNotHeld.
std::int32_t CDbFileManager::UpdateRecord(const CDbRecord& record) {
    return UpdateRecordAt(IndexOfId(record.GetId()), record);
}

std::int32_t CDbFileManager::DeleteRecord(const CDbRecord& record) {
    const std::int32_t slot = IndexOfId(record.GetId());
    if (slot < 0) return kRecordNotHeld;
    RemoveAt(static_cast<std::uint32_t>(slot));
    changed_ = true;
    return kOk;
}

// Returns a copy of the lowest-slot record whose fourth flag bit is set.
std::int32_t CDbFileManager::FindFirstWithFourthBit(CDbRecord* out) {
    for (std::uint32_t i = 0; i < HighWaterMark(); ++i)
        if (CDbRecord* r = At(i); r && r->IsFourthBitSet()) return CopyOut(*r, out);
    return kNoRecord;
}

// Removes records flagged deleted from memory, whereas MarkDeleted only sets the flag. changed_ is
// set even when none were found.
std::int32_t CDbFileManager::PurgeDeleted() {
    for (std::uint32_t i = 0; i < HighWaterMark(); ++i)
        if (CDbRecord* r = At(i); r && r->IsDeleted()) RemoveAt(i);
    changed_ = true;
    return kOk;
}

// Flags both the held record and the caller's copy, so the two agree.
std::int32_t CDbFileManager::MarkDeleted(CDbRecord* record) {
    if (record == nullptr) return kNullArgument;
    CDbRecord* held = HeldById(record->GetId());
    if (held == nullptr) return kRecordNotHeld;
    held->SetDeleted(true);
    record->SetDeleted(true);
    changed_ = true;
    return kOk;
}

// table maps each old category 0 to 15 to a new one and must have 16 entries. An entry of -1
// leaves records where they are, and records with out-of-range categories are skipped. With
// table[2] = 5, records in category 2 move to 5 and are marked modified.
std::int32_t CDbFileManager::ReassignCategories(const std::int32_t* table) {
    if (table == nullptr) return kNullArgument;
    for (std::uint32_t i = 0; i < HighWaterMark(); ++i) {
        CDbRecord* r = At(i);
        if (r == nullptr || r->GetCategory() < 0 || r->GetCategory() >= kCategorySlots) continue;
        const std::int32_t to = table[r->GetCategory()];
        if (to == -1) continue;
        r->SetCategory(to);
        r->SetModified(true);
    }
    changed_ = true;
    return kOk;
}

// ---- load and save by mode ------------------------------------------------------

std::int32_t CDbFileManager::LoadOnce() {
    // loaded_ is set before reading, so a failed read is not tried again on the next call.
    if (loaded_) return kOk;
    loaded_ = true;
    // Modes 0 and 1 need an open file and give kFileMissing without one. Modes 3, 4 and 7 read
    // regardless, 2, 5 and 6 read nothing, and any other mode gives kBadMode.
    switch (Mode()) {
        case 0:
        case 1:
            if (!IsOpen()) return kFileMissing;
            return ReadNoteDatabase();
        case 3:
        case 4:
        case 7: return ReadNoteDatabase();
        case 2:
        case 5:
        case 6: return kOk;
        default: return kBadMode;
    }
}

std::int32_t CDbFileManager::SaveAtClose() {
    // fileExpected_ is cleared in every mode. Modes 0, 1, 2, 3 and 5 write the database and pass a
    // failed status to the logger when there is one; the other modes report kOk without writing.
    fileExpected_ = false;
    switch (Mode()) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5: {
            const std::int32_t st = WriteNoteDatabase();
            if (st != kOk && logger_ != nullptr) logger_->LogWriteFailure(st);
            return st;
        }
        default: return kOk;
    }
}

std::int32_t CDbFileManager::LoadAll() {
    // Does nothing unless option bit 2 is set, and loads categories only after the database load
    // has succeeded.
    if (!(Options() & kOptBit2)) return kOk;
    if (std::int32_t st = LoadOnce(); st != kOk) return st;
    return LoadCategories();
}

std::int32_t CDbFileManager::StoreCategoriesIfChanged() {
    // Packs the table only under option bit 2, and only when a table exists and reports a change.
    if ((Options() & kOptBit2) && UsesCategories() && categories_ && categories_->IsChanged()) return StoreCategories();
    return kOk;
}

// ---- application and sort information ---------------------------------------------

namespace {

// Serves both sort and application information. An empty block gives the caller's none status, and
// a block too short for its head, or whose used length runs past its end, gives the bad status. A
// too-small buffer gets the needed length, capped at 0xFFFF for the 16-bit field.
std::int32_t GetInfo(const std::vector<std::uint8_t>& block, AppInfoRequest* request, std::int32_t none,
                     std::int32_t bad) {
    if (block.empty()) return none;
    if (request == nullptr) return kNullArgument;
    // The sort-information block is carried as read, so its head may not
    // describe it: never read past the block.
    if (block.size() < kAppInfoHeadSize) return bad;
    const bytes::ConstSpan s(block);
    const std::uint32_t used = GetLE32(s, kAiUsed);
    // Subtracting after the size check cannot wrap, and this comparison avoids computing
    // kAppInfoHeadSize + used.
    if (used > block.size() - kAppInfoHeadSize) return bad;
    if (request->bufferSize < used) {
        request->length = static_cast<std::uint16_t>(std::min<std::uint32_t>(used, 0xFFFF));
        return kBufferTooSmall;
    }
    // data is checked only after the size, so a caller with a null buffer still learns the needed
    // length.
    if (request->data == nullptr) return kNullArgument;
    std::memcpy(request->name, block.data() + kAiName, kDbNameBytes);
    // Forces a terminator even when the stored name fills every byte of its field.
    request->name[kDbNameBytes - 1] = 0;
    request->length = static_cast<std::uint16_t>(used);
    request->value = GetLE32(s, kAiValue);
    if (used) std::memcpy(request->data, block.data() + kAppInfoHeadSize, used);
    return kOk;
}

// Builds the new block on the side and swaps it in only when it is complete, so a failed
// allocation leaves the old block. Capacity and used both equal the request's length.
std::int32_t SetInfo(std::vector<std::uint8_t>* block, const AppInfoRequest* request) {
    if (request == nullptr || (request->length > 0 && request->data == nullptr)) return kNullArgument;
    std::vector<std::uint8_t> fresh;
    try {
        fresh.assign(kAppInfoHeadSize + request->length, 0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const bytes::MutSpan s(fresh);
    PutLE32(s, kAiSize, static_cast<std::uint32_t>(fresh.size()));
    PutLE16(s, kAiType, kBlockType);
    PutLE32(s, kAiDataOffset, kAppInfoHeadSize);
    // The name is taken up to its first zero within kDbNameBytes and cut so that the field ends in
    // a zero.
    bytes::PutFixedText(
        s, kAiName, kDbNameBytes,
        text::CutBytes(std::string_view(request->name, ::strnlen(request->name, kDbNameBytes)), kDbNameBytes - 1));
    PutLE32(s, kAiCapacity, request->length);
    PutLE32(s, kAiUsed, request->length);
    PutLE32(s, kAiValue, request->value);
    if (request->length) std::memcpy(fresh.data() + kAppInfoHeadSize, request->data, request->length);
    block->swap(fresh);
    return kOk;
}

}  // namespace

std::int32_t CDbFileManager::GetSortInfo(AppInfoRequest* request) {
    return GetInfo(sortInfo_, request, kNoSortInfo, kBadSortInfo);
}

std::int32_t CDbFileManager::SetSortInfo(const AppInfoRequest* request) {
    const std::int32_t st = SetInfo(&sortInfo_, request);
    if (st == kOk) changed_ = true;
    return st;
}

std::int32_t CDbFileManager::GetAppInfo(AppInfoRequest* request) {
    return GetInfo(appInfo_, request, kNoAppInfo, kBadAppInfo);
}

std::int32_t CDbFileManager::SetAppInfo(const AppInfoRequest* request) {
    const std::int32_t st = SetInfo(&appInfo_, request);
    if (st == kOk) changed_ = true;
    return st;
}

// Counts as having data only when the used bytes go beyond the categories. With categories in use,
// 276 used bytes give 0 and 300 give 1.
std::int32_t CDbFileManager::HasAppData() {
    if (appInfo_.empty()) return 0;
    const std::uint32_t used = GetLE32(appInfo_, kAiUsed);
    return used > 0 && (!UsesCategories() || used > kCategoryBlockSize) ? 1 : 0;
}

// Keeps the block when its capacity already covers wanted. Otherwise it builds a zeroed block of
// head plus wanted bytes. A new block gets the type and database name; an existing one keeps its
// head, plus the category area when categories are used.
std::int32_t CDbFileManager::EnsureAppInfoCapacity(std::uint32_t wanted) {
    if (!appInfo_.empty() && GetLE32(appInfo_, kAiCapacity) >= wanted) return kOk;
    std::vector<std::uint8_t> fresh;
    try {
        fresh.assign(static_cast<std::size_t>(kAppInfoHeadSize) + wanted, 0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const bytes::MutSpan s(fresh);
    if (appInfo_.empty()) {
        PutLE16(s, kAiType, kBlockType);
        bytes::PutFixedText(s, kAiName, kDbNameBytes, dbName_);
    } else {
        const std::size_t keep = UsesCategories() ? kCategoryAppInfoSize : kAppInfoHeadSize;
        // The three-way min keeps the copy inside both blocks.
        std::memcpy(fresh.data(), appInfo_.data(), std::min({keep, appInfo_.size(), fresh.size()}));
    }
    PutLE32(s, kAiSize, static_cast<std::uint32_t>(fresh.size()));
    PutLE32(s, kAiDataOffset, kAppInfoHeadSize);
    PutLE32(s, kAiCapacity, wanted);
    // The used count is read from the copied head, so a new block gives 0, and it is clamped to
    // the new capacity.
    PutLE32(s, kAiUsed, std::min(GetLE32(s, kAiUsed), wanted));
    appInfo_.swap(fresh);
    return kOk;
}

// Application data is placed after the category bytes: with 276 category bytes, 24 bytes of data
// go to head plus 276 and make used 300. Bytes after the data, up to the end of the capacity, are
// zeroed.
std::int32_t CDbFileManager::SetAppData(std::uint32_t length, const void* data) {
    if (data == nullptr && length > 0) return kNullArgument;
    const std::uint32_t cat = CategoryBytes();
    // Written as length > max - cat so that cat + length is never computed here.
    if (length > kMaxRecordData - cat) return kNameTooLong;
    if (std::int32_t st = EnsureAppInfoCapacity(cat + length); st != kOk) return st;
    std::uint8_t* area = appInfo_.data() + kAppInfoHeadSize;
    if (length) std::memcpy(area + cat, data, length);
    std::fill(appInfo_.begin() + kAppInfoHeadSize + cat + length, appInfo_.end(), 0);
    PutLE32(appInfo_, kAiUsed, cat + length);
    changed_ = true;
    return kOk;
}

// Excludes the category bytes; a used count at or below them gives 0.
std::int32_t CDbFileManager::GetAppDataLength() {
    if (appInfo_.empty()) return 0;
    const std::uint32_t used = GetLE32(appInfo_, kAiUsed);
    const std::uint32_t cat = CategoryBytes();
    return used > cat ? static_cast<std::int32_t>(used - cat) : 0;
}

const std::uint8_t* CDbFileManager::GetAppDataPointer() {
    // Null when there is no data beyond the categories.
    if (GetAppDataLength() <= 0) return nullptr;
    return appInfo_.data() + kAppInfoHeadSize + CategoryBytes();
}

// On kBufferTooSmall, *size becomes the needed length. With no data nothing is copied and *size
// becomes 0.
std::int32_t CDbFileManager::CopyAppData(void* buffer, std::uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullArgument;
    const auto len = static_cast<std::uint32_t>(GetAppDataLength());
    if (*size < len) {
        *size = len;
        return kBufferTooSmall;
    }
    if (len) std::memcpy(buffer, GetAppDataPointer(), len);
    *size = len;
    return kOk;
}

// Replaces any existing header with a zeroed one whose size field is set.
std::int32_t CDbFileManager::AllocHeader() {
    try {
        header_.assign(kHeaderSize, 0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    PutLE32(header_, kHdrSize, kHeaderSize);
    return kOk;
}

std::int32_t CDbFileManager::SetDatabaseHeader(std::string_view name, std::uint16_t c, std::uint32_t b, std::uint32_t a,
                                               std::uint16_t attributes, std::uint32_t e, std::uint32_t f,
                                               std::uint32_t d, std::uint32_t g) {
    // The header is allocated on first use, then every field is rewritten and the name is cut to
    // leave a zero. The one-letter parameters reach their fields in a different order than they
    // are passed.
    if (header_.empty())
        if (std::int32_t st = AllocHeader(); st != kOk) return st;
    const bytes::MutSpan s(header_);
    PutLE32(s, kHdrSize, kHeaderSize);
    PutLE16(s, kHdrType, kHeaderType);
    bytes::PutFixedText(s, kHdrName, kDbNameBytes, text::CutBytes(name, kDbNameBytes - 1));
    PutLE32(s, kHdrAttributes, attributes);
    PutLE32(s, kHdrValueA, a);
    PutLE32(s, kHdrValueB, b);
    PutLE16(s, kHdrValueC, c);
    PutLE32(s, kHdrValueD, d);
    PutLE32(s, kHdrValueE, e);
    PutLE32(s, kHdrValueF, f);
    PutLE32(s, kHdrValueG, g);
    changed_ = true;
    return kOk;
}

// ---- categories -----------------------------------------------------------------------

std::int32_t CDbFileManager::LoadCategories() {
    // When categories are not used, categories_ is left as it is. An absent or unused application
    // block drops any previous table and gives kNoCategoryData.
    if (!UsesCategories()) return kOk;
    if (appInfo_.empty() || GetLE32(appInfo_, kAiUsed) == 0) {
        categories_.reset();
        return kNoCategoryData;
    }
    std::unique_ptr<CDbCategoryMgr> mgr;
    try {
        mgr = std::make_unique<CDbCategoryMgr>();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // A block that cannot be unpacked whole leaves what was unpacked.
    (void)mgr->Unpack(appInfo_.data() + kAppInfoHeadSize, GetLE32(appInfo_, kAiUsed));
    // The new table replaces the old one only after it was allocated. With fewer than 276 used
    // bytes, Unpack adds nothing and the table stays empty.
    categories_ = std::move(mgr);
    return kOk;
}

// Grows the application block to hold at least 276 bytes, then packs into its data area with the
// capacity as room. Used is set to 276 only when it was 0, so data stored after the categories
// keeps its length.
std::int32_t CDbFileManager::StoreCategories() {
    if (!UsesCategories() || !categories_ || !categories_->IsChanged()) return kOk;
    if (std::int32_t st = EnsureAppInfoCapacity(kCategoryBlockSize); st != kOk) return st;
    std::uint32_t room = GetLE32(appInfo_, kAiCapacity);
    if (std::int32_t st = categories_->Pack(appInfo_.data() + kAppInfoHeadSize, &room); st != kOk) return st;
    if (GetLE32(appInfo_, kAiUsed) == 0) PutLE32(appInfo_, kAiUsed, kCategoryBlockSize);
    changed_ = true;
    return kOk;
}

// ---- iteration ---------------------------------------------------------------------------

namespace {
// A null record gives kNoRecord and a null destination gives kNullArgument; otherwise the record
// is copied through Assign.
std::int32_t Give(CDbRecord* r, CDbRecord* out) {
    if (r == nullptr) return kNoRecord;
    if (out == nullptr) return kNullArgument;
    return out->Assign(*r);
}
}  // namespace

std::int32_t CDbFileManager::NextHeld(CDbRecord* out) {
    // Each Next variant continues from the shared cursor, applying its predicate through
    // NextWhere.
    return Give(NextWhere([](const CDbRecord&) { return true; }), out);
}

std::int32_t CDbFileManager::NextWithAttributes(CDbRecord* out) {
    return Give(NextWhere([](const CDbRecord& r) { return r.HasAttributes(); }), out);
}

std::int32_t CDbFileManager::NextMarked(CDbRecord* out) {
    return Give(NextWhere([](const CDbRecord& r) { return r.IsMarked(); }), out);
}

std::int32_t CDbFileManager::NextInCategory(CDbRecord* out) {
    // The iteration category is read once and captured by value for the scan.
    const std::int32_t cat = IterationCategory();
    return Give(NextWhere([cat](const CDbRecord& r) { return r.GetCategory() == cat; }), out);
}

std::int32_t CDbFileManager::NextInCategoryWithAttributes(CDbRecord* out) {
    const std::int32_t cat = IterationCategory();
    return Give(NextWhere([cat](const CDbRecord& r) { return r.GetCategory() == cat && r.HasAttributes(); }), out);
}

CDbRecord* CNoteDbFileManager::FirstLiveRecord() {
    // Iteration kind 0 from the first slot.
    SetIterationKind(kIterHeld);
    // With the cursor at 0, the scan starts at the first slot; NextLiveRecord then skips records
    // flagged deleted.
    SetCursor(0);
    return NextLiveRecord();
}

CDbRecord* CNoteDbFileManager::NextLiveRecord() {
    return NextWhere([](const CDbRecord& r) { return !r.IsDeleted(); });
}

// ---- block and record conversion ------------------------------------------------------------

std::int32_t CDbFileManager::AddRecordFromBlock(bytes::ConstSpan block) {
    // In mode 1 every record read from a block is marked. AddRecord sets changed_ on success.
    CDbRecord record;
    if (std::int32_t st = BlockToRecord(block, &record); st != kOk) return st;
    if (Mode() == 1) record.SetMarked(true);
    return AddRecord(&record);
}

// Checks the head before reading it. The data offset must lie between the head size and the block
// end, and the length must fit after it; the check subtracts, so large values cannot wrap. The
// index is then set to -1 and attributes cleared before the flag bits are applied.
std::int32_t CDbFileManager::BlockToRecord(bytes::ConstSpan block, CDbRecord* record) {
    if (record == nullptr) return kNullArgument;
    if (block.size() < kRecordHeadSize) return kBadRecordHeader;
    const std::uint32_t length = GetLE32(block, kRecDataLength);
    const std::uint32_t offset = GetLE32(block, kRecDataOffset);
    if (offset < kRecordHeadSize || offset > block.size() || length > block.size() - offset) return kBadRecordHeader;
    record->SetId(static_cast<std::int32_t>(GetLE32(block, kRecId)));
    record->SetCategory(static_cast<std::int32_t>(GetLE32(block, kRecCategory)));
    if (std::int32_t st = record->SetData(length, block.data() + offset); st != kOk) return st;
    record->SetIndex(-1);
    record->ClearAttributesAndMarks();
    const std::uint16_t flags = bytes::GetLE16(block, kRecFlags);
    if (flags & kFlagModified) record->SetModified(true);
    if (flags & kFlagDeleted) record->SetDeleted(true);
    if (flags & kFlagArchived) record->SetArchived(true);
    if (flags & kFlagFourth) record->SetFourthBit(true);
    // The private flag is stored as 1 or 0 through SetPrivate.
    record->SetPrivate((flags & kFlagPrivate) ? 1 : 0);
    return kOk;
}

// The room is the smaller of the block's own size field and the span size, so kRecSize must be set
// before the call. A size field of 100 with a 200-byte span gives room 100. Data always goes right
// after the head.
std::int32_t CDbFileManager::RecordToBlock(const CDbRecord& record, bytes::MutSpan block, bool omitFlags) {
    if (block.size() < kRecordHeadSize) return kBufferTooSmall;
    const std::uint32_t room =
        std::min<std::uint32_t>(GetLE32(block, kRecSize), static_cast<std::uint32_t>(block.size()));
    const std::uint32_t length = record.GetDataLength();
    if (room < kRecordHeadSize || length > room - kRecordHeadSize) return kBufferTooSmall;
    std::memset(block.data(), 0, kRecordHeadSize);
    if (length) std::memcpy(block.data() + kRecordHeadSize, record.GetData(), length);
    std::uint16_t flags = 0;
    // With omitFlags the flags field is written as zero.
    if (!omitFlags) {
        if (record.IsModified()) flags |= kFlagModified;
        if (record.IsDeleted()) flags |= kFlagDeleted;
        if (record.IsArchived()) flags |= kFlagArchived;
        if (record.IsFourthBitSet()) flags |= kFlagFourth;
        if (record.IsPrivate()) flags |= kFlagPrivate;
    }
    PutLE32(block, kRecSize, room);
    PutLE16(block, kRecFlags, flags);
    PutLE32(block, kRecId, static_cast<std::uint32_t>(record.GetId()));
    PutLE32(block, kRecCategory, static_cast<std::uint32_t>(record.GetCategory()));
    PutLE32(block, kRecDataLength, length);
    PutLE32(block, kRecType, kBlockType);
    PutLE32(block, kRecDataOffset, kRecordHeadSize);
    return kOk;
}

void CDbFileManager::SwapBytes32(std::uint32_t* value) {
    // A null pointer is ignored.
    if (value) *value = notepad::SwapBytes32(*value);
}

void CDbFileManager::SwapBytes16(std::uint16_t* value) {
    if (value) *value = notepad::SwapBytes16(*value);
}

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". Text without any LF is copied as is.
// Reserving twice the size covers text made only of LFs.
std::int32_t CDbFileManager::CopyTextToCrLf(const char* source, std::string* destination, std::uint32_t length) {
    if (destination == nullptr || (source == nullptr && length > 0)) return kNullArgument;
    const std::string_view in(source ? source : "", length);
    destination->clear();
    if (in.find('\n') == std::string_view::npos) {
        destination->assign(in);
        return kOk;
    }
    destination->reserve(in.size() * 2);
    for (char c : in) {
        if (c == '\n') destination->push_back('\r');
        destination->push_back(c);
    }
    return kOk;
}

std::int32_t CDbFileManager::CopyTextFromCrLf(std::string* destination, const char* source, std::uint32_t length) {
    if (destination == nullptr) return kNullArgument;
    destination->clear();
    // Copies up to length bytes or up to the first zero, dropping every CR.
    for (std::uint32_t i = 0; source != nullptr && i < length && source[i] != 0; ++i)
        if (source[i] != '\r') destination->push_back(source[i]);
    // Returns the result's length plus one, so "a\r\nbc" gives "a\nbc" and returns 5.
    return static_cast<std::int32_t>(destination->size()) + 1;
}

}  // namespace orvo::notepad
