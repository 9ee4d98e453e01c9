#include "postoffice/objects/item_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/random/random.h"
#include "platform/base/text/hex.h"
#include "postoffice/include/status.h"
#include "postoffice/objects/message_ref_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/io_report.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/text_helpers.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kMaxStoreOffset = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
// Stems tried for a record whose first spool file names are all taken.
constexpr int kStemTries = 16;

// What a record keeps of its spool files, in its spool slot.
class CSpoolFiles : public CMeObject {
public:
    std::uint32_t stem = 0;
    bool hasStem = false;
    bool madeAny = false;         // the stem is kept once a file was made under it
    std::set<std::int16_t> made;  // the spool numbers whose files the record made
    // The open handle of the spool file a list let go of last, and its number.
    std::unique_ptr<CCryptFile> kept;
    std::int16_t keptSpool = 0;
    void CloseKept() {
        if (kept) (void)kept->Close();  // read and written through it already: nothing is pending
        kept.reset();
        keptSpool = 0;
    }
};

// A stem is the making process's id over a count of its records: a later
// process tells by the stem whether the maker of a spool file is gone.
// Process ids stay below 2^22 on this system.
constexpr unsigned kStemCountBits = 10;
constexpr std::uint32_t kStemCountMask = (1u << kStemCountBits) - 1;

// The next stem of this process. The count starts from the random source
// on first use and again in a forked child; creation is exclusive anyway,
// and a name taken moves on to the next stem.
std::uint32_t NextStem() {
    static std::mutex m;
    static pid_t seededFor = 0;
    static std::uint32_t next = 0;
    std::lock_guard<std::mutex> lock(m);
    const pid_t pid = ::getpid();
    if (pid != seededFor) {
        seededFor = pid;
        next = random::Next32();
    }
    return (static_cast<std::uint32_t>(pid) << kStemCountBits) | (next++ & kStemCountMask);
}

// The maker's process id of a spool file name ("XXXXXXXX.Snn"); 0 for any
// other name.
long SpoolMaker(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot != 8 || name.size() < 12 || name.size() > 15 || (name[9] != 'S' && name[9] != 's')) return 0;
    const std::optional<std::uint64_t> stem = text::ParseHexNumber(std::string_view(name).substr(0, 8));
    if (!stem) return 0;
    for (std::size_t i = 10; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    return static_cast<long>(static_cast<std::uint32_t>(*stem) >> kStemCountBits);
}

CSpoolFiles* SpoolFilesOf(CMessageRecordParser& record) {
    if (auto* s = dynamic_cast<CSpoolFiles*>(record.SpoolSlot())) return s;
    auto made = std::make_unique<CSpoolFiles>();
    CSpoolFiles* s = made.get();
    record.SetSpoolSlot(std::move(made));
    return s;
}

std::string NameFor(CMessageRecordParser& record, std::uint32_t stem, std::int16_t spool) {
    CDiskFile probe(record.Session());
    std::string folder = probe.TempPath();
    if (folder.empty()) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%08X.S%02d", stem, static_cast<int>(spool));
    return folder + name;
}

std::span<std::uint8_t> Entry(std::uint8_t* data) { return {data, kPartEntryDataSize}; }

std::uint32_t EntryOffset(const std::uint8_t* data) {
    return bytes::GetLE32(std::span<const std::uint8_t>(data, kPartEntryDataSize), kPartOffset);
}
std::uint32_t EntrySize(const std::uint8_t* data) {
    return bytes::GetLE32(std::span<const std::uint8_t>(data, kPartEntryDataSize), kPartSize);
}

// Item type, part value, part number and size of one entry into another.
void CopyEntryFields(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to + kPartItemType, from + kPartItemType, 2);
    std::memcpy(to + kPartValue, from + kPartValue, 2 + 2 + 4);
}

}  // namespace

int RemoveSpoolFilesOfEndedProcesses(CSessionLink* session) {
    static pid_t doneIn = 0;
    if (doneIn == ::getpid()) return 0;
    doneIn = ::getpid();
    CDiskFile probe(session);
    const std::string folder = probe.TempPath();
    if (folder.empty()) return 0;
    int removed = 0;
    for (const files::FindData& f : files::FindAll(folder + "*.S*", files::kAttrNormal | files::kAttrArchive)) {
        const long maker = SpoolMaker(f.name);
        if (maker != 0 && maker != ::getpid() && files::ProcessEnded(maker) && files::DeleteFile(folder + f.name))
            ++removed;
    }
    return removed;
}

std::string SpoolFileName(CMessageRecordParser& record, std::int16_t spool) {
    CSpoolFiles* files = SpoolFilesOf(record);
    if (!files->hasStem) {
        files->stem = NextStem();
        files->hasStem = true;
    }
    return NameFor(record, files->stem, spool);
}

// ---- CItemStore -------------------------------------------------------------------

CItemStore::CItemStore(CObjectList* parent) : CItemStore(parent, kSelPartEntry, kKindItemStore) {}

CItemStore::CItemStore(CObjectList* parent, std::uint32_t selector, std::uint32_t kind)
    : CContentList(parent, selector) {
    kind_ = kind;
    if (parent && parent->Kind() == kKindItems && kind == kKindItemStore) itemNumber_ = parent->Current();
    loaded_ = 0;
    Count();
    First();
}

CItemStore::~CItemStore() { DropContent(); }

void CItemStore::DropContent() {
    if (file_ && spool_ && spoolNumber_ != 0 && parser_) {
        CSpoolFiles* files = SpoolFilesOf(*parser_);
        files->CloseKept();
        files->kept = std::move(file_);
        files->keptSpool = spoolNumber_;
    }
    if (file_) (void)file_->Close();
    file_.reset();
    spool_ = checkHead_ = false;
    spoolNumber_ = 0;
    base_ = offset_ = size_ = 0;
    loaded_ = 0;
}

bool CItemStore::InScope(const std::uint8_t* entry) const {
    if (itemNumber_ == 0) return true;
    const auto number = static_cast<std::int16_t>(
        bytes::GetLE16(std::span<const std::uint8_t>(entry, kPartEntryDataSize), kPartItemNumber));
    return number == itemNumber_ - 1;
}

std::uint16_t CItemStore::FindEntry(std::int32_t position, std::int32_t* seen) {
    *seen = 0;
    if (!parser_) return 0;
    std::uint16_t pos = 0;
    const std::int32_t want = std::min(position, kContentPositionLimit);
    while (*seen < kContentPositionLimit) {
        const std::uint16_t at = parser_->ReadField(selector_, &pos);
        if (!at) break;
        // A field of the code that is not 18 bytes long is no entry.
        const std::uint8_t* e = EntryAt(at, EntryCode());
        if (!e || !InScope(e)) continue;
        if (++*seen == want && position == want) return at;
    }
    return 0;
}

std::int32_t CItemStore::Count() {
    std::int32_t seen = 0;
    FindEntry(kContentPositionLimit, &seen);
    chainWord_ = seen;
    return chainWord_;
}

std::uint8_t* CItemStore::CurrentEntry() {
    std::int32_t seen = 0;
    const std::uint16_t at = current_ > 0 ? FindEntry(current_, &seen) : 0;
    return at ? EntryAt(at, EntryCode()) : nullptr;
}

std::uint16_t CItemStore::OpenEntry() {
    std::int32_t seen = 0;
    const std::uint16_t at = current_ > 0 ? FindEntry(current_, &seen) : 0;
    if (!at) {
        if (current_ > seen) chainWord_ = seen;
        return 0;
    }
    if (current_ != loaded_) {
        DropContent();
        OpenContent(EntryAt(at, EntryCode()));
        loaded_ = current_;
    }
    return at;
}

bool CItemStore::OpenStore(CMessageRecordParser* owner, std::uint64_t base) {
    CMessageStoreFile* store = owner ? owner->ContentStore() : nullptr;
    if (!store || base > kMaxStoreOffset) return false;
    // The post office's own store takes the directory's key record and is
    // opened shared for writing (as the session's is); another is only read.
    const bool own = EqualNoCase(NameWithoutDirectory(store->Name()), kMessageStoreName);
    CDbFile* db = session_->DirectoryDatabase();
    const KeyRecord* key = own && db ? &db->FileKeyRecord() : nullptr;
    auto file = std::make_unique<CMessageStoreFile>(session_, store->Name(), key);
    if (!file->Open(own ? kModeReadWrite | kShareDenyNone : kModeRead | kShareDenyNone)) return false;
    file_ = std::move(file);
    base_ = static_cast<std::uint32_t>(base);
    return true;
}

void CItemStore::OpenContent(const std::uint8_t* entry) {
    size_ = EntrySize(entry);
    const std::uint32_t offset = EntryOffset(entry);
    if (offset != 0) {
        // Relative to the record once it is stored, absolute before.
        checkHead_ = OpenStore(parser_, std::uint64_t{offset} + StoredAddress(parser_)) && RecordStored();
        return;
    }
    const auto spool =
        static_cast<std::int16_t>(bytes::GetLE16(std::span<const std::uint8_t>(entry, kPartEntryDataSize), kPartSpool));
    CSpoolFiles* files = SpoolFilesOf(*parser_);
    spool_ = true;
    // Only a file this record made is ever opened.
    if (!files->made.count(spool)) return;
    spoolNumber_ = spool;
    if (files->kept && files->keptSpool == spool) {
        file_ = std::move(files->kept);
        files->keptSpool = 0;
        file_->Seek(0, 0);
        return;
    }
    auto file = std::make_unique<CCryptFile>(session_, SpoolFileName(*parser_, spool).c_str(), nullptr);
    if (file->Open(kModeReadWrite | kShareDenyNone)) file_ = std::move(file);
}

std::uint16_t CItemStore::ReadContent(std::uint16_t length, void* buffer, bool scrambled) {
    if (!OpenEntry() || !file_ || !file_->IsOpen() || offset_ >= size_ || !buffer) return 0;
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, size_ - offset_));
    const std::uint64_t at = std::uint64_t{base_} + offset_;
    if (n == 0 || at > kMaxStoreOffset) return 0;
    const std::uint32_t got = ReadAt(static_cast<std::uint32_t>(at), n, static_cast<std::uint8_t*>(buffer), scrambled);
    // The message may have been freed and its space given away meanwhile.
    if (checkHead_ && !parser_->StillStoredIn(*file_)) return 0;
    offset_ += got;
    return static_cast<std::uint16_t>(got);
}

std::uint16_t CItemStore::ReadAt(std::uint32_t at, std::uint16_t n, std::uint8_t* out, bool scrambled) {
    std::uint16_t got = 0;
    const auto read = [&] {
        file_->Seek(static_cast<std::int32_t>(at), 0);
        got = static_cast<std::uint16_t>(scrambled ? file_->UntransposeBlock(n, out) : file_->Read(n, out));
        return got == n;
    };
    // Another client may hold a block of a stored record locked (its head to
    // rewrite the count, a trailing block to retype a recipient): a read a
    // lock refused is made again after the engine's pause, as often as an
    // update waits. The reader takes no lock itself: the space it reads may
    // be a freed message's that another client is writing a new record into,
    // and a lock there would refuse that client's write.
    if (!read() && checkHead_) {
        for (int tries = 0; tries < kRetryLimit && file_->LastError() == files::kErrorLockViolation; ++tries) {
            WaitPause(kRetryWaitMs);
            if (read()) break;
        }
    }
    return got;
}

std::uint16_t CItemStore::WriteContent(std::uint16_t length, const void* buffer, bool scrambled) {
    const std::uint16_t at = OpenEntry();
    if (!at || !file_ || !file_->IsOpen() || !spool_ || !buffer || length == 0) return 0;
    // Past what a stored message holds, and before the size could wrap.
    if (std::uint64_t{offset_} + length > kMaxPartSize) return 0;
    // Write changes its buffer in place (the file's protection).
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(buffer),
                                    static_cast<const std::uint8_t*>(buffer) + length);
    const std::uint32_t written =
        scrambled ? file_->TransposeBlock(length, bytes.data()) : file_->Write(length, bytes.data());
    if (written == length) {
        offset_ += length;
        if (offset_ > size_) {
            size_ = offset_;
            if (std::uint8_t* e = EntryAt(at, EntryCode())) bytes::PutLE32(Entry(e), kPartSize, size_);
        }
    }
    return static_cast<std::uint16_t>(written);
}

std::int16_t CItemStore::Seek(std::uint32_t offset, int origin) {
    if (!OpenEntry() || !file_ || !file_->IsOpen() || offset >= size_) return -1;
    std::uint64_t result = offset;
    if (origin == 1) result += offset_;
    if (origin == 2) result += size_;
    if (result > size_ || std::uint64_t{base_} + result > kMaxStoreOffset) return -1;
    file_->Seek(static_cast<std::int32_t>(base_ + result), 0);
    offset_ = static_cast<std::uint32_t>(result);
    return 0;
}

int CItemStore::GetByte(std::uint8_t* byte, std::uint16_t* state, std::uint32_t* left, std::uint8_t* block) {
    if (!byte || !state || !left || !block) return 0;
    if (!OpenEntry() || !file_ || !file_->IsOpen() || offset_ >= size_) return 0;
    if (*state >= 512) {
        const std::uint32_t n = std::min<std::uint32_t>({512, *left, size_ - offset_});
        const std::uint64_t at = std::uint64_t{base_} + offset_;
        if (n == 0 || at > kMaxStoreOffset) return 0;
        const std::uint32_t got = ReadAt(static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(n), block, true);
        if (got == 0 || (checkHead_ && !parser_->StillStoredIn(*file_))) return 0;
        // The state always counts up to 512.
        if (got < 512) std::memmove(block + 512 - got, block, got);
        *state = static_cast<std::uint16_t>(512 - got);
        *left -= got;
    }
    *byte = block[*state];
    ++*state;
    ++offset_;
    return 1;
}

std::uint32_t CItemStore::CopyContentTo(CCryptFile* target, bool scrambled) {
    if (!OpenEntry() || !target) return 0;
    // The whole part, whatever was read of it before.
    offset_ = 0;
    std::uint32_t left = size_;
    CTask task(session_->TaskProc(), kTaskCopyContent, this, (left + kCopyPiece - 1) / kCopyPiece);
    // Into the session's own store, parts go through the store's own write.
    const bool plain = !scrambled || (target == session_->MessageStore() && selector_ == kSelPartEntry);
    std::vector<std::uint8_t> piece(kCopyPiece);
    std::uint32_t total = 0;
    while (left > 0) {
        task.Step();
        const auto want = static_cast<std::uint16_t>(std::min(left, kCopyPiece));
        const std::uint16_t got = ReadContent(want, piece.data(), scrambled);
        if (got < want) break;
        const std::uint32_t put = plain ? target->Write(got, piece.data()) : target->TransposeBlock(got, piece.data());
        total += put;
        left -= put;
        if (put < got) break;
    }
    CloseContent();
    task.End();
    return total;
}

std::int16_t CItemStore::CloseContent() {
    // The next OpenEntry opens the content again.
    DropContent();
    return 0;
}

void CItemStore::DeleteSpool(const std::uint8_t* entry) {
    if (EntryOffset(entry) != 0) return;
    const auto spool =
        static_cast<std::int16_t>(bytes::GetLE16(std::span<const std::uint8_t>(entry, kPartEntryDataSize), kPartSpool));
    CSpoolFiles* files = SpoolFilesOf(*parser_);
    if (!files->made.count(spool)) return;
    if (spool_) DropContent();
    if (files->kept && files->keptSpool == spool) {
        // Through the handle the record kept: a delete by name would open
        // the file once more (and this handle, refusing delete sharing,
        // would refuse it).
        (void)files->kept->CloseAndDelete();
        files->kept.reset();
        files->keptSpool = 0;
    } else {
        CDiskFile file(session_, SpoolFileName(*parser_, spool).c_str());
        (void)file.Delete();
    }
    files->made.erase(spool);
}

bool CItemStore::MakeSpool(std::int16_t spool) {
    CSpoolFiles* files = SpoolFilesOf(*parser_);
    for (int tries = 0; tries < kStemTries; ++tries) {
        auto file = std::make_unique<CCryptFile>(session_, SpoolFileName(*parser_, spool).c_str(), nullptr);
        if (file->CreateNew(kShareDenyNone, kSpoolPermissions)) {
            files->made.insert(spool);
            files->madeAny = true;
            file_ = std::move(file);
            spool_ = true;
            spoolNumber_ = spool;
            return true;
        }
        // A name taken before the record made any file: the next stem.
        if (files->madeAny || file->LastError() != files::kErrorFileExists) return false;
        files->stem = NextStem();
    }
    return false;
}

std::int16_t CItemStore::Add(CObjectList* source, std::int32_t value, const CRefString*) {
    if (!parser_ || RecordStored()) return -1;
    auto* from = dynamic_cast<CItemStore*>(source);
    if (source && !from) return -1;
    // The source's entry is copied at once: when both lists view one record,
    // inserting an entry moves the record's bytes.
    std::uint8_t copy[kPartEntryDataSize] = {};
    if (from) {
        const std::uint8_t* src = from->CurrentEntry();
        if (!src) return -1;
        std::memcpy(copy, src, kPartEntryDataSize);
    }
    std::uint16_t at = 0;
    if (!from) {
        // The scoped item's part with that number.
        const std::int32_t n = Count();
        for (std::int32_t p = 1; p <= n && !at; ++p) {
            std::int32_t seen = 0;
            const std::uint16_t f = FindEntry(p, &seen);
            const std::uint8_t* e = f ? EntryAt(f, kFieldPart) : nullptr;
            if (e && static_cast<std::int16_t>(
                         bytes::GetLE16(std::span<const std::uint8_t>(e, kPartEntryDataSize), kPartNumber)) == value) {
                at = f;
                current_ = p;
            }
        }
        if (!at) newEntry_ = true;
    } else {
        at = current_ > 0 ? CurrentField() : 0;
    }
    if (Count() == 0) newEntry_ = true;

    std::int32_t share = value;
    if (newEntry_) {
        const std::uint16_t parts = parser_->PartCount();
        const std::uint32_t where = kRecordHeadSize + kPartEntryStride * parts;
        // Part entries are the first fields: the count must describe them.
        if (parts > 0 && (where > 0xFFFF || !EntryAt(static_cast<std::uint16_t>(where - kPartEntryStride), kFieldPart)))
            return -1;
        if (where > 0xFFFF ||
            !parser_->InsertField(static_cast<std::uint16_t>(where), kSelPartEntry, kPartEntryDataSize))
            return kFull;
        at = static_cast<std::uint16_t>(where);
        parser_->SetPartCount(static_cast<std::uint16_t>(parts + 1));
        const auto spool = static_cast<std::uint16_t>(parser_->SpoolCounter() + 1);
        parser_->SetSpoolCounter(spool);
        const auto entry = Entry(EntryAt(at, kFieldPart));
        bytes::PutLE16(entry, kPartItemNumber, static_cast<std::uint16_t>(itemNumber_ - 1));
        bytes::PutLE16(entry, kPartSpool, spool);
        if (!from) bytes::PutLE16(entry, kPartNumber, static_cast<std::uint16_t>(value));
        ClearCache();
        DropContent();
        current_ = Count();
    } else {
        if (current_ == 0 || !at) return -1;
        bytes::PutLE32(Entry(EntryAt(at, kFieldPart)), kPartSize, 0);
        // A reused part starts a new spool file: its old one goes first.
        DeleteSpool(EntryAt(at, kFieldPart));
        DropContent();
        share = 0;
    }

    // Content outside the post office's store, or in a spool file, is copied.
    bool stored = false;
    if (from) {
        stored = from->parser_ && from->parser_->IsPostOfficeStore() && EntryOffset(copy) != 0;
        if (!stored) share = 0;
    }
    std::int16_t result = 0;
    if (!from || share == 0) {
        const auto spool = static_cast<std::int16_t>(
            bytes::GetLE16(std::span<const std::uint8_t>(EntryAt(at, kFieldPart), kPartEntryDataSize), kPartSpool));
        bytes::PutLE32(Entry(EntryAt(at, kFieldPart)), kPartOffset, 0);
        if (MakeSpool(spool)) {
            loaded_ = current_;
        } else {
            result = 1;
        }
        size_ = 0;
    }
    if (!from || result != 0) return result;

    // Copying the source entry's description, then its bytes or a share.
    CopyEntryFields(EntryAt(at, kFieldPart), copy);
    const std::uint32_t size = EntrySize(copy);
    if (share == 0) {
        const std::uint32_t n = from->CopyContentTo(file_.get(), stored);
        DropContent();
        if (n != size) return -1;
        return 0;
    }
    CMessageRefList* refs = ReferenceListOf(*parser_);
    if (!refs || !from->Message() || refs->Add(from->Message(), 8, nullptr) != 0) return -1;
    const std::uint64_t offset = std::uint64_t{EntryOffset(copy)} + StoredAddress(from->parser_);
    if (offset > kMaxStoreOffset) return -1;
    bytes::PutLE32(Entry(EntryAt(at, kFieldPart)), kPartOffset, static_cast<std::uint32_t>(offset));
    DropContent();
    return 0;
}

std::int16_t CItemStore::Destroy() {
    if (!parser_ || current_ == 0 || RecordStored()) return -1;
    std::int32_t seen = 0;
    const std::uint16_t at = FindEntry(current_, &seen);
    if (!at) return -1;
    if (EntryCode() == kFieldPart) DeleteSpool(EntryAt(at, kFieldPart));
    DropContent();
    if (!parser_->DeleteFieldAt(at)) return -1;
    if (EntryCode() == kFieldPart) {
        const std::uint16_t parts = parser_->PartCount();
        if (parts > 0) parser_->SetPartCount(static_cast<std::uint16_t>(parts - 1));
    }
    ClearCache();
    if (current_ > Count()) current_ = 0;
    return 0;
}

// ---- CEnclosureList --------------------------------------------------------------

CEnclosureList::CEnclosureList(CObjectList* parent) : CItemStore(parent, kSelEnclosure, kKindEnclosures) {
    // The item store's count ran before this list's entries were known.
    Count();
    First();
}

void* CEnclosureList::GetAttribute(std::uint32_t id, void* buffer) {
    if (id != kEnclosureAttrNumber) return CItemStore::GetAttribute(id, buffer);
    const std::uint8_t* e = current_ > 0 ? CurrentEntry() : nullptr;
    if (!e) return nullptr;
    void* out = buffer ? buffer : EngineAlloc(2);
    if (out) std::memcpy(out, e + kPartNumber, 2);
    return out;
}

std::int16_t CEnclosureList::Add(CObjectList* source, std::int32_t, const CRefString*) {
    if (!parser_ || RecordStored()) return -1;
    auto* from = dynamic_cast<CEnclosureList*>(source);
    if (source && !from) return -1;
    CMessageRecordParser* enclosed = parser_->Enclosing();
    std::uint8_t copy[kPartEntryDataSize] = {};
    if (from) {
        const std::uint8_t* src = from->CurrentEntry();
        if (!enclosed || !src) return -1;
        std::memcpy(copy, src, kPartEntryDataSize);
    }
    // Right after the last part or enclosure entry.
    std::uint16_t pos = 0, where = kRecordHeadSize;
    while (parser_->ReadField(kSelPartEntry | kSelEnclosure, &pos)) where = pos;
    if (!parser_->InsertField(where, kSelEnclosure, kPartEntryDataSize)) return -1;
    const auto entry = Entry(EntryAt(where, kFieldEnclosure));
    if (from) {
        CopyEntryFields(entry.data(), copy);
        const std::uint64_t offset = std::uint64_t{EntryOffset(copy)} + StoredAddress(enclosed);
        bytes::PutLE32(entry, kPartOffset, offset > kMaxStoreOffset ? 0 : static_cast<std::uint32_t>(offset));
    }
    ClearCache();
    DropContent();
    current_ = Count();
    return 0;
}

std::int16_t CEnclosureList::Destroy() {
    if (CItemStore::Destroy() != 0) return -1;
    First();
    return 0;
}

CMessageRecordParser* CEnclosureList::EnclosedParser() {
    const std::uint8_t* e = parser_ && current_ > 0 ? CurrentEntry() : nullptr;
    if (!e) return nullptr;
    const std::uint32_t offset = EntryOffset(e);
    CMessageRecordParser* inMemory = parser_->Enclosing();
    if (offset == 0) {
        if (inMemory) inMemory->AddHolder();
        return inMemory;
    }
    const std::uint64_t at = std::uint64_t{offset} + StoredAddress(parser_);
    if (at > kMaxStoreOffset) return nullptr;
    // The enclosed record has no number of its own: -1 keeps it a stored one.
    auto* enclosed = new (std::nothrow) CMessageRecordParser(parser_->Session(), -1, 0);
    if (!enclosed) return nullptr;
    enclosed->SetSource(-1, 0, static_cast<std::int32_t>(at));
    enclosed->SwapStore((inMemory ? inMemory : parser_)->ContentStore());
    if (enclosed->Length() == 0) {
        enclosed->Release();
        return nullptr;
    }
    return enclosed;
}

void CEnclosureList::OpenContent(const std::uint8_t* entry) {
    size_ = EntrySize(entry);
    const std::uint32_t offset = EntryOffset(entry);
    // An enclosure held in memory has no bytes in a file yet.
    if (offset == 0) return;
    CMessageRecordParser* inMemory = parser_->Enclosing();
    checkHead_ =
        OpenStore(inMemory ? inMemory : parser_, std::uint64_t{offset} + StoredAddress(parser_)) && RecordStored();
}

std::uint32_t CEnclosureList::CopyContentTo(CCryptFile* target, bool scrambled) {
    const std::uint16_t at = OpenEntry();
    const std::uint8_t* e = at ? EntryAt(at, kFieldEnclosure) : nullptr;
    if (!e) return 0;
    if (EntryOffset(e) != 0) return CItemStore::CopyContentTo(target, scrambled);
    CMessageRecordParser* enclosed = parser_->Enclosing();
    auto* store = dynamic_cast<CMessageStoreFile*>(target);
    if (!enclosed || !store) return 0;
    const std::uint16_t kind = enclosed->RecordKind();
    // Only damage marks a record enclosed while it is in memory.
    if (kind == kRecordKindEnclosed) session_->RaiseError(kGeneral);
    enclosed->SetRecordKind(kRecordKindEnclosed);
    CMessageStoreFile* was = enclosed->SwapStore(store);
    const bool written = enclosed->WriteFirstPart() == 1 && enclosed->WriteTrailingPart(false) == 0;
    enclosed->SwapStore(was);
    enclosed->SetRecordKind(kind);
    return written ? EntrySize(e) : 0;
}

// ---- enclosing a parent ---------------------------------------------------------

std::int16_t EncloseParent(CObjectList* message, CMessageRecordParser* parent) {
    auto* holder = dynamic_cast<CRecordHolder*>(message);
    CMessageRecordParser* record = holder ? holder->HeldRecord() : nullptr;
    if (!record || !parent || record->Number() != 0 || record->Enclosing()) return -1;
    const std::uint16_t length = parent->Length();
    if (length == 0) return -1;
    if (record->SetEnclosed(parent) == -1) {
        static_cast<void>(record->SetEnclosed(nullptr));
        return -1;
    }
    CEnclosureList list(message);
    if (list.Add(nullptr, 0, nullptr) != 0) {
        static_cast<void>(record->SetEnclosed(nullptr));
        return -1;
    }
    if (std::uint8_t* e = list.CurrentEntry()) bytes::PutLE32(Entry(e), kPartSize, length);
    return 0;
}

}  // namespace orvo::postoffice
