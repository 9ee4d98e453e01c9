#include "postoffice/storage/db_file.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

const KeyRecord* DefaultRecord() {
    static const KeyRecord record = KeyRecord::Default();
    return &record;
}

constexpr std::uint32_t kShortReadLimit = 200;
constexpr std::uint32_t kTryLimit = 19;  // a try count above this gives up
constexpr std::uint32_t kFarPastEnd = 8192;

// The redo record: a list of the block numbers (4 bytes each, in whole
// blocks), the blocks as they go on the disk, then its last block: the
// mark, the count of blocks, the record's own offset, the CRC-32 of what
// precedes it and the CRC-32 of those 20 bytes. It lies past the end of
// data, where nothing committed is, and ends the file.
constexpr std::uint8_t kRedoMark[8] = {'R', 'E', 'D', 'O', 'B', 'L', 'K', '1'};
constexpr std::uint32_t kRedoMostBlocks = 1u << 16;
constexpr std::uint32_t kRawChunk = 64 * 512;

std::uint32_t RedoCrc(const std::uint8_t* p, std::size_t n) { return Crc32(p, n, 0xFFFFFFFFu) ^ 0xFFFFFFFFu; }
std::uint32_t ListBlocks(std::uint32_t n) { return (n * 4 + 511) / 512; }

// What the last block of a file of `size` bytes says of a redo record
// ending it: its offset and block count, when it is one.
struct RedoTail {
    std::uint32_t at = 0, count = 0, crc = 0;
};
bool ParseRedoTail(const std::uint8_t* last, std::uint64_t size, RedoTail* out) {
    if (size % 512 != 0 || size < 3 * 512 || size > 0x7FFFFFFFu) return false;
    if (std::memcmp(last, kRedoMark, sizeof kRedoMark) != 0) return false;
    const std::span<const std::uint8_t> tail(last, 512);
    if (bytes::GetLE32(tail, 20) != RedoCrc(last, 20)) return false;
    const std::uint32_t n = bytes::GetLE32(tail, 8), from = bytes::GetLE32(tail, 12);
    if (n < 2 || n > kRedoMostBlocks || from % 512 != 0 || from < kFirstRecordBlockOffset) return false;
    if (std::uint64_t{from} + (std::uint64_t{ListBlocks(n)} + n) * 512 + 512 != size) return false;
    *out = RedoTail{from, n, bytes::GetLE32(tail, 16)};
    return true;
}
// The blocks the record's body (its list and blocks) names, when it is
// whole and names only blocks before it, never the key block.
bool RedoBlocks(const RedoTail& t, const std::uint8_t* body, std::vector<std::int32_t>* blocks) {
    const std::size_t length = (std::size_t{ListBlocks(t.count)} + t.count) * 512;
    if (RedoCrc(body, length) != t.crc) return false;
    blocks->clear();
    for (std::uint32_t i = 0; i < t.count; ++i) {
        const std::uint32_t block = bytes::GetLE32(std::span<const std::uint8_t>(body, length), std::size_t{i} * 4);
        if (block == 1 || std::uint64_t{block} * 512 + 512 > t.at) return false;
        blocks->push_back(static_cast<std::int32_t>(block));
    }
    return true;
}

}  // namespace

CBlockCache::CBlockCache() {
    buffers_ = static_cast<std::uint8_t*>(EngineAlloc(static_cast<std::size_t>(kCacheEntries) * 512));
    if (buffers_) std::memset(buffers_, 0, static_cast<std::size_t>(kCacheEntries) * 512);
}

CBlockCache::~CBlockCache() { EngineFree(buffers_); }

std::size_t CBlockCache::PlaceOf(const CryptState& state, std::int32_t block) {
    static_assert(kKnownPlaces == 128, "7 bits pick a place");
    const std::uint64_t h =
        KeyPlaceHash(state.gen, static_cast<std::uint32_t>(block) ^ (std::uint32_t{state.mode} << 24));
    return static_cast<std::size_t>(h >> 57);
}

CBlockCache::KnownBlock& CBlockCache::KnownPlace(const CryptState& state, std::int32_t block) {
    if (!known_) known_.reset(new std::array<KnownBlock, kKnownPlaces>);
    const std::size_t place = PlaceOf(state, block);
    filled_.set(place);
    return (*known_)[place];
}

CBlockCache::KnownBlock* CBlockCache::Known(const CryptState& state, std::int32_t block) {
    if (!known_) return nullptr;
    const std::size_t place = PlaceOf(state, block);
    if (!filled_.test(place)) return nullptr;
    KnownBlock& k = (*known_)[place];
    return k.block == block && k.mode == state.mode && k.gen == state.gen ? &k : nullptr;
}

CDbFile::CDbFile(CSessionLink* session, CBlockCache* cache, std::int32_t ownerId, const char* name,
                 const KeyRecord* creator)
    : CCryptFile(session, name, creator ? creator : DefaultRecord()), ownerId_(ownerId), cache_(cache) {}

CDbFile::~CDbFile() { EmptySlots(); }

CNamedDbFile::~CNamedDbFile() {
    if (!IsOpen()) return;
    try {
        (void)Close();  // a destructor has no one to give the status to
    } catch (...) {
        // A fatal status raised while closing has already ended the session;
        // nothing more can be done here.
    }
}

void CDbFile::EmptySlots() {
    if (cache_) epoch_ = cache_->NewEpoch();
    for (Slot& s : slots_) {
        if (s.entry >= 0 && cache_) {
            CacheEntry& e = cache_->Entries()[static_cast<std::size_t>(s.entry)];
            if (e.owner == ownerId_ && e.block == s.block) e.inUse = 0;
        }
        s = Slot{};
    }
    numberCursor_ = updateCursor_ = IndexCursor{};
    lastEntry_ = -1;
}

void CDbFile::BindSlot(int slot, std::int32_t block, int entry) {
    CacheEntry& e = cache_->Entries()[static_cast<std::size_t>(entry)];
    e.owner = ownerId_;
    e.block = block;
    e.inUse = 1;
    slots_[static_cast<std::size_t>(slot)] = Slot{block, static_cast<std::int16_t>(entry)};
}

bool CDbFile::Open(std::uint32_t mode) {
    unread_ = false;
    if (!CCryptFile::Open(mode)) return false;
    RememberTime();
    updateState_ = 0;
    checkMode_ = kCheckNone;
    EmptySlots();
    ReadHeader();
    FinishInterruptedUpdateAtOpen();
    return true;
}

bool CDbFile::OpenUnread(std::uint32_t mode) {
    unread_ = false;
    if (!OpenWithKeyUnread(mode)) return false;
    RememberTime();
    updateState_ = 0;
    checkMode_ = kCheckNone;
    EmptySlots();
    unread_ = true;
    return true;
}

void CDbFile::ReadKeyAndHeader() {
    unread_ = false;
    if (State().mode != kCryptNone) {
        // Through the read-ahead inside an update: with the header and the
        // first record blocks.
        std::uint8_t stored[512];
        Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
        if (ReadRawBlock(1, stored) != 512 || !KeyFromStoredBlock(stored)) MutableState().mode = kCryptNone;
    }
    ReadHeader();
}

void CDbFile::ReadHeader() {
    const std::uint8_t* header = GetBlock(0);
    std::uint16_t level = static_cast<std::uint16_t>(header[kHdrFormatLevel] | (header[kHdrFormatLevel + 1] << 8));
    if (level < 3) return;
    checkMode_ = kCheckStamp;
    // Block 0 was read without its check: whatever the password-verified
    // flag says, a header that fails its check value is dropped, so the next
    // access reads it again with checking (retries, report, fatal -1) rather
    // than using a damaged entry count or link silently.
    if (VerifyBlock(header) != kGoodBlock) InvalidateCache();
}

bool CDbFile::Create() { return Create(kShareDenyNone); }

bool CDbFile::Create(std::uint32_t share) {
    unread_ = false;
    if (!CDiskFile::Create(nullptr, share)) return false;
    updateState_ = 0;
    checkMode_ = kCheckStamp;
    EmptySlots();
    ApplyDefaultKey();
    return true;
}

int CDbFile::SetUpKey(const KeyRecord& record) {
    int ok = CCryptFile::SetUpKey(record);
    if (ok && ReadLink(kHdrEndOfData) < kFirstRecordBlockOffset) WriteLink(kHdrEndOfData, kFirstRecordBlockOffset);
    return ok;
}

int CDbFile::Close() {
    unread_ = false;
    if (!IsOpen()) return CCryptFile::Close();
    if (cache_) {
        // Block 0 last, as at the end of an update: the blocks it may point
        // at are on the disk before it is written.
        for (int i = 1; i < kLocalSlots; ++i) WriteBlock(i, true);
        WriteBlock(0, true);
        if (!held_.empty())
            WriteHeldBlocks();
        else
            Flush();
        InvalidateCache();
    }
    if (updateState_ == 1) {
        updateState_ = 0;
        writtenInUpdate_.clear();
        Unlock(0);
    }
    return CCryptFile::Close();
}

// ---- the cache ------------------------------------------------------------------

std::int32_t CDbFile::NextLruStamp() {
    std::int32_t& counter = cache_->Counter();
    if (counter == INT32_MAX) {
        auto& entries = cache_->Entries();
        for (int i = 0; i < kCacheEntries; ++i) entries[static_cast<std::size_t>(i)].stamp = i;
        counter = kCacheEntries;
    } else {
        ++counter;
    }
    return counter;
}

void CDbFile::InvalidateCache() {
    if (cache_) {
        auto& entries = cache_->Entries();
        for (int i = 0; i < kCacheEntries; ++i) {
            CacheEntry& e = entries[static_cast<std::size_t>(i)];
            if (e.owner != ownerId_) continue;
            e = CacheEntry{};
            std::memset(cache_->Buffer(i), 0, 512);
        }
    }
    for (Slot& s : slots_) s = Slot{};
    if (cache_) epoch_ = cache_->NewEpoch();
    DropReadAhead();
    numberCursor_ = updateCursor_ = IndexCursor{};
    lastEntry_ = -1;
    diskEndKnown_ = false;
    Flush();
}

std::uint8_t* CDbFile::GetBlock(std::uint32_t offset) {
    if (!cache_ || !cache_->Ready()) Fail(kFatalNoCacheEntry);
    if (unread_) ReadKeyAndHeader();
    // Block 1 is the key block; no link may lead into it.
    if (offset >= 512 && offset < kFirstRecordBlockOffset) Fail(kGeneral);
    auto& entries = cache_->Entries();
    if (offset != 0 && slots_[0].entry >= 0) {
        int e0 = slots_[0].entry;
        CacheEntry& head = entries[static_cast<std::size_t>(e0)];
        if (head.owner != ownerId_ || head.block != 0) {
            ReadBlock(0, e0);
            BindSlot(0, 0, e0);
            head.stamp = NextLruStamp();
        }
        std::uint32_t eod = bytes::GetLE32(std::span<const std::uint8_t>(cache_->Buffer(e0), 512), kHdrEndOfData);
        // Another client has grown the file: everything cached may be stale.
        // Not inside this file's own update, whose dirty blocks must stay.
        if (eod <= offset && updateState_ != 1) {
            InvalidateCache();
            ReadBlock(0, e0);
            BindSlot(0, 0, e0);
            entries[static_cast<std::size_t>(e0)].stamp = NextLruStamp();
        }
    }
    const std::int32_t block = static_cast<std::int32_t>(offset / 512);
    int slot = -1;
    for (int i = 0; i < kLocalSlots; ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.entry < 0) continue;
        const CacheEntry& e = entries[static_cast<std::size_t>(s.entry)];
        if (e.owner != ownerId_ || e.block != s.block) {
            s = Slot{};
            continue;
        }
        if (s.block == block) {
            slot = i;
            break;
        }
    }
    if (slot < 0) AssignCacheEntry(block, &slot);
    int entry = slots_[static_cast<std::size_t>(slot)].entry;
    entries[static_cast<std::size_t>(entry)].stamp = NextLruStamp();
    lastEntry_ = entry;
    return cache_->Buffer(entry) + offset % 512;
}

std::uint8_t* CDbFile::GetBlockForWrite(std::uint32_t offset) {
    if (updateState_ != 1) Fail(kFatalWriteOutsideUpdate);
    std::uint8_t* p = GetBlock(offset);
    cache_->Entries()[static_cast<std::size_t>(lastEntry_)].dirty = 1;
    return p;
}

void CDbFile::AssignCacheEntry(std::int32_t block, int* slotOut) {
    auto& entries = cache_->Entries();
    int slot = 0;
    if (block != 0) {
        slot = -1;
        for (int i = 1; i < kLocalSlots && slot < 0; ++i)
            if (slots_[static_cast<std::size_t>(i)].entry < 0) slot = i;
        if (slot < 0) {
            bool anyClean = false;
            for (int i = 1; i < kLocalSlots; ++i)
                if (!entries[static_cast<std::size_t>(slots_[static_cast<std::size_t>(i)].entry)].dirty)
                    anyClean = true;
            for (int i = 1; i < kLocalSlots; ++i) {
                const CacheEntry& e = entries[static_cast<std::size_t>(slots_[static_cast<std::size_t>(i)].entry)];
                if (anyClean && e.dirty) continue;
                if (slot < 0 ||
                    e.stamp < entries[static_cast<std::size_t>(slots_[static_cast<std::size_t>(slot)].entry)].stamp)
                    slot = i;
            }
        }
    }
    WriteBlock(slot, true);

    int candidate = -1, holder = -1;
    std::int32_t highest = 0;
    for (int i = 0; i < kCacheEntries; ++i) {
        const CacheEntry& e = entries[static_cast<std::size_t>(i)];
        if (i == 0 || e.stamp > highest) highest = e.stamp;
        if (!e.inUse && (candidate < 0 || e.stamp < entries[static_cast<std::size_t>(candidate)].stamp)) candidate = i;
        if (holder < 0 && e.owner == ownerId_ && e.block == block) holder = i;
    }
    cache_->Counter() = highest;
    if (holder >= 0) {
        BindSlot(slot, block, holder);
    } else {
        if (candidate < 0) Fail(kFatalNoCacheEntry);
        ReadBlock(block, candidate);
        BindSlot(slot, block, candidate);
    }
    *slotOut = slot;
}

void CDbFile::ReadBlock(std::int32_t block, int entry) {
    if (checkMode_ != kCheckStamp && checkMode_ != kCheckNone) Fail(kFatalNotOpened);
    std::uint8_t* buf = cache_->Buffer(entry);
    const std::uint32_t offset = static_cast<std::uint32_t>(block) * 512;
    std::uint16_t t = 0, c = 0;
    std::uint32_t shortReads = 0;
    int lockedReads = 0;
    // Outside an update, a block read or written by this file in this epoch
    // is as current as one still in the cache (see epoch_). Inside one the
    // disk is read as before: through the read-ahead, and a block the update
    // let go of comes back as written, or fails its check as damage.
    const CBlockCache::KnownBlock* known = updateState_ != 1 ? cache_->Known(State(), block) : nullptr;
    const bool current = known && known->good && known->owner == ownerId_ && known->epoch == epoch_;
    if (current) std::memcpy(buf, known->plain.data(), 512);
    // A block this update let go of is kept back until its end: as written.
    if (const auto h = updateState_ == 1 ? held_.find(block) : held_.end(); h != held_.end()) {
        std::memcpy(buf, h->second.plain.data(), 512);
        CacheEntry& e = cache_->Entries()[static_cast<std::size_t>(entry)];
        e.owner = ownerId_;
        e.block = block;
        e.inUse = 1;
        e.dirty = 0;
        return;
    }
    while (!current) {
        if (t > 0 || lockedReads > 0) WaitRetry();
        Seek(static_cast<std::int32_t>(offset), 0);
        bool checked = false;
        std::uint32_t got = ReadPlainBlock(block, buf, &checked);
        if (got == 512) {
            const std::uint16_t before = t;
            if (t > 1 || shortReads == 0) ++t;
            if (checkMode_ == kCheckNone || checked) break;
            if (VerifyBlock(buf) == kGoodBlock) {
                KnownGood(block);
                break;
            }
            c |= kCondCheckFailed;
            DropReadAhead();
            if (t == before) ++t;
            // A block wholly at or past the end-of-data word on the disk
            // holds nothing committed: it is what an update that never
            // finished left behind (or a hole). It reads as zeros instead of
            // ending the session; the warning tells the administrator. A
            // block this update wrote itself holds its own records: that one
            // is retried and, failing, ends the session like any other.
            if (block > 0 && diskEndKnown_ && offset >= diskEnd_ && !WrittenInThisUpdate(block)) {
                std::memset(buf, 0, 512);
                ReportIoError(offset, 2, kReportReading, t, c);
                break;
            }
            if (t > kTryLimit) {
                ReportIoError(offset, kReportSeverityError, kReportReading, t, c);
                Fail(kGeneral);
            }
            continue;
        }
        if (LastError() == files::kErrorLockViolation) {
            // Another client's update holds the bytes; it will let go.
            if (++lockedReads > kLockedReadLimit) {
                ReportIoError(offset, kReportSeverityError, kReportReading, t,
                              static_cast<std::uint16_t>(c | kCondShortRead));
                Fail(kFatalShortReads);
            }
            continue;
        }
        const std::uint32_t size = Size();
        if (size <= offset) {
            if (offset - size > kFarPastEnd) {
                c |= kCondFarPastEnd;
                ++t;
                if (updateState_ == 1) Fail(kFatalPastEnd);
            } else if (!HasSpace()) {
                ++t;
                Fail(kFatalDiskFull);
            }
            c |= kCondZeroFilled;
            std::memset(buf + got, 0, 512 - got);
            break;
        }
        c |= kCondShortRead;
        if (t < 1) t = 1;
        if (size < offset + 512) {
            // A torn last block is damage, not a passing short read.
            ReportIoError(offset, kReportSeverityError, kReportReading, t, c);
            Fail(kFatalShortReads);
        }
        if (++shortReads >= kShortReadLimit) Fail(kFatalShortReads);
    }
    CacheEntry& e = cache_->Entries()[static_cast<std::size_t>(entry)];
    e.owner = ownerId_;
    e.block = block;
    e.inUse = 1;
    e.dirty = 0;
    if (block == 0) {
        diskEnd_ = bytes::GetLE32(std::span<const std::uint8_t>(buf, 512), kHdrEndOfData);
        diskEndKnown_ = true;
    }
    if (t > 1) ReportIoError(offset, 2, kReportReading, t, c);
}

std::uint32_t CDbFile::ReadPlainBlock(std::int32_t block, std::uint8_t* buf, bool* checked) {
    *checked = false;
    const auto at = static_cast<std::uint32_t>(Tell());
    std::uint8_t raw[512];
    if (ReadRawBlock(block, raw) != 512) return 0;
    CryptState& state = MutableState();
    state.position = at;
    CBlockCache::KnownBlock* known = cache_->Known(state, block);
    if (known && std::memcmp(known->raw.data(), raw, 512) == 0) {
        // The same bytes at the same place under the same key: the same
        // plain block, now read by this file in this epoch.
        known->owner = ownerId_;
        known->epoch = epoch_;
        std::memcpy(buf, known->plain.data(), 512);
        *checked = known->good;
        if (state.mode != kCryptNone) state.position += 512;
        return 512;
    }
    std::uint8_t piece[512];
    std::memcpy(piece, raw, 512);
    CryptBuffer(piece, 512, state, CryptDirection::Reading);
    Untranspose(piece, buf, 512);
    RememberBlock(block, raw, buf, false);
    return 512;
}

std::uint32_t CDbFile::ReadRawBlock(std::int32_t block, std::uint8_t* raw) {
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the stored bytes; the caller decrypts them
    if (updateState_ != 1 && !walking_) return CDiskFile::Read(512, raw);
    if (!ahead_) ahead_.reset(new ReadAhead);  // the runs' bytes are filled before count names them
    ReadAhead& ahead = *ahead_;
    const std::int32_t at = Tell();
    ReadAhead::Run* oldest = &ahead.runs[0];
    for (ReadAhead::Run& run : ahead.runs) {
        if (run.count > 0 && at == block * 512 && block >= run.first && block < run.first + run.count) {
            std::memcpy(raw, run.raw.data() + static_cast<std::size_t>(block - run.first) * 512, 512);
            run.used = ++ahead.uses;
            Seek(at + 512, 0);
            return 512;
        }
        // An empty run is taken first, else the one that gave a block longest ago.
        const bool empty = run.count == 0, oldestEmpty = oldest->count == 0;
        if (empty != oldestEmpty ? empty : run.used < oldest->used) oldest = &run;
    }
    ReadAhead::Run& a = *oldest;
    a.count = 0;
    a.used = ++ahead.uses;
    const std::int32_t first = block / kRunBlocks * kRunBlocks;
    Seek(first * 512, 0);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the stored bytes, as above
    const std::uint16_t got = CDiskFile::Read(static_cast<std::uint16_t>(a.raw.size()), a.raw.data());
    const std::int32_t before = block - first;
    if (got < (before + 1) * 512) {
        Seek(at, 0);
        // Another handle's lock over a neighbour (outside the protocol, but
        // possible) must not refuse this block: it is read alone.
        // NOLINTNEXTLINE(bugprone-parent-virtual-call): the stored bytes, as above
        if (LastError() == files::kErrorLockViolation) return CDiskFile::Read(512, raw);
        return 0;  // the file ends before the block's end
    }
    a.first = first;
    a.count = got / 512;
    std::memcpy(raw, a.raw.data() + static_cast<std::size_t>(before) * 512, 512);
    Seek(at + 512, 0);
    return 512;
}

void CDbFile::KnownGood(std::int32_t block) {
    if (CBlockCache::KnownBlock* k = cache_->Known(State(), block)) k->good = true;
}

void CDbFile::RememberBlock(std::int32_t block, const std::uint8_t* raw, const std::uint8_t* plain, bool good) {
    const CryptState& state = State();
    CBlockCache::KnownBlock& k = cache_->KnownPlace(state, block);
    k.block = block;
    k.good = good;
    k.mode = state.mode;
    k.owner = ownerId_;
    k.epoch = epoch_;
    k.gen = state.gen;
    std::memcpy(k.raw.data(), raw, 512);
    std::memcpy(k.plain.data(), plain, 512);
}

int CDbFile::WriteBlock(int slotIndex, bool release) {
    Slot& slot = slots_[static_cast<std::size_t>(slotIndex)];
    if (slot.entry < 0) return 0;
    const int entry = slot.entry;
    const std::int32_t block = slot.block;
    CacheEntry& e = cache_->Entries()[static_cast<std::size_t>(entry)];
    if (e.dirty > 1 || (updateState_ != 0 && updateState_ != 1) || (e.dirty && updateState_ == 0))
        Fail(kFatalDirtyState);
    if (release) {
        e.inUse = 0;
        slot = Slot{};
    }
    if (!e.dirty) return 1;
    e.dirty = 0;
    std::uint8_t* buf = cache_->Buffer(entry);
    if (checkMode_ == kCheckStamp)
        StampBlock(buf);
    else if (checkMode_ != kCheckNone)
        Fail(kFatalNotOpened);
    const std::uint32_t offset = static_cast<std::uint32_t>(block) * 512;
    if (updateState_ == 1 && HoldsCommittedData(block)) {
        // Kept back for the update's end, in the form it goes on the disk.
        HeldBlock& h = held_[block];
        std::memcpy(h.plain.data(), buf, 512);
        Transpose(buf, h.raw.data(), 512);
        if (State().mode != kCryptNone) {
            CryptState state = State();
            state.position = offset;
            CryptBuffer(h.raw.data(), 512, state, CryptDirection::Writing);
        }
        return 1;
    }
    std::uint8_t work[512];
    std::uint8_t back[512];
    // Every block is verified as it is written: read back and compared with
    // the bytes that went out. On a local file system the read would come
    // from the page cache the write has just filled, so the complete write
    // is itself the read-back; elsewhere (a network share) it is read. A
    // flush comes once, not per block: before the header where one is made
    // there (EndUpdate, Close), else at the unlock.
    const bool readBack = !ReadsServedFromPageCache();
    for (std::uint16_t t = 1;; ++t) {
        if (t > 1) WaitRetry();
        Seek(static_cast<std::int32_t>(offset), 0);
        bool whole = TransposeBlock(512, buf, work) == 512;
        if (whole && readBack) {
            Seek(static_cast<std::int32_t>(offset), 0);
            // NOLINTNEXTLINE(bugprone-parent-virtual-call): compared with the stored bytes
            whole = CDiskFile::Read(512, back) == 512;
        }
        if (!whole) {
            if (t > kTryLimit) {
                SetLastErrorWord(5);
                ReportIoError(offset, kReportSeverityError, kReportVerifying, t, 0);
                Fail(kGeneral);
            }
            continue;
        }
        if (!readBack || std::memcmp(back, work, 512) == 0) {
            if (updateState_ == 1 && !WrittenInThisUpdate(block)) writtenInUpdate_.push_back(block);
            RememberBlock(block, work, buf, checkMode_ == kCheckStamp);  // stamped just now
            if (t > 1) {
                SetLastErrorWord(5);
                ReportIoError(offset, 2, kReportWriting, t, 0);
            }
            return 1;
        }
        if (t > kTryLimit) {
            SetLastErrorWord(5);
            ReportIoError(offset, kReportSeverityError, kReportWriting, t, 0);
            Fail(kGeneral);
        }
    }
}

bool CDbFile::WrittenInThisUpdate(std::int32_t block) const {
    for (std::int32_t b : writtenInUpdate_)
        if (b == block) return true;
    return false;
}

// ---- fields -----------------------------------------------------------------------

void CDbFile::CheckField(std::uint32_t offset, std::uint32_t n) {
    if (n > 512 || offset % 512 + n > 512) Fail(kGeneral);
}

std::uint32_t CDbFile::ReadLink(std::uint32_t offset) {
    CheckField(offset, 4);
    return bytes::GetLE32(std::span<const std::uint8_t>(GetBlock(offset), 4), 0);
}

void CDbFile::WriteLink(std::uint32_t offset, std::uint32_t value) {
    CheckField(offset, 4);
    bytes::PutLE32(std::span<std::uint8_t>(GetBlockForWrite(offset), 4), 0, value);
}

std::uint16_t CDbFile::ReadWord(std::uint32_t offset) {
    CheckField(offset, 2);
    return bytes::GetLE16(std::span<const std::uint8_t>(GetBlock(offset), 2), 0);
}

void CDbFile::WriteWord(std::uint32_t offset, std::uint16_t value) {
    CheckField(offset, 2);
    bytes::PutLE16(std::span<std::uint8_t>(GetBlockForWrite(offset), 2), 0, value);
}

void CDbFile::ReadBytes(std::uint32_t offset, void* out, std::uint32_t n) {
    if (n == 0) return;
    CheckField(offset, n);
    std::memcpy(out, GetBlock(offset), n);
}

void CDbFile::WriteBytes(std::uint32_t offset, const void* in, std::uint32_t n) {
    if (n == 0) return;
    CheckField(offset, n);
    std::memcpy(GetBlockForWrite(offset), in, n);
}

// ---- the update bracket ---------------------------------------------------------

std::uint16_t CDbFile::Write(std::uint16_t count, void* buffer) {
    DropReadAhead();
    return CCryptFile::Write(count, buffer);
}

void CDbFile::BeginUpdate() {
    if (updateState_ != 0) Fail(kFatalUpdateOpen);
    InvalidateCache();
    LockForUpdate(0, reopen_);
    // Other clients lock a database file only at its update lock, which is
    // now this handle's: one probe stands for every read and write of the
    // update (a lock found there outside the protocol keeps them probing).
    (void)ExpectNoOtherLocks(0);
    DropReadAhead();
    writtenInUpdate_.clear();
    held_.clear();
    updateState_ = 1;
    if (unread_) ReadKeyAndHeader();
    // A client killed inside its update left it to be finished first.
    if (MayHoldRedo() && FinishInterruptedUpdate()) InvalidateCache();
}

void CDbFile::EndUpdate() {
    if (updateState_ != 1) Fail(kFatalNoUpdate);
    // The header last. In the directory one flush puts every block this
    // update wrote on the disk first (those let go of before the end, the
    // key block and the ones just written; none when the header is all the
    // update changed): a power cut must not leave its header naming store
    // space or numbers whose index and free-extent blocks never arrived, or
    // a later store could be given an earlier message's space. A user
    // file's update (a filing, an unlink) changes records in place in
    // several blocks, which no order of block writes keeps whole at a cut:
    // that flush would only choose which half of the change a cut leaves,
    // so on a local disk it is not made. Where the file layer cannot tell
    // the disk is local (a network share) every flush stays. The unlock's
    // flush puts the header there before another client may take the lock.
    for (int i = 1; i < kLocalSlots; ++i) WriteBlock(i, false);
    WriteBlock(0, false);
    WriteHeldBlocks();
    updateState_ = 0;
    writtenInUpdate_.clear();
    // What the update's walk read is now on the disk and current until the
    // next drop of the cache, as the blocks it read are (see epoch_).
    numberCursor_ = updateCursor_;
    updateCursor_ = IndexCursor{};
    DropReadAhead();
    UnlockAfterUpdate(0, reopen_);
}

void CDbFile::ReportIoError(std::uint32_t offset, std::uint16_t severity, std::uint16_t operation, std::uint16_t tries,
                            std::uint16_t condition) {
    ::orvo::postoffice::ReportIoError(reportLog_, Session(), this, Name(), LastError(), offset, severity, operation,
                                      tries, condition);
}

std::uint32_t CDbFile::WalkLimit() {
    std::uint32_t eod = ReadLink(kHdrEndOfData);
    return eod / 4 + 16;
}

bool CDbFile::HoldsItsData() { return ReadLink(kHdrEndOfData) <= FullSize(); }

bool CDbFile::InWholeBlocks() {
    const std::uint64_t size = FullSize();
    return size >= kFirstRecordBlockOffset && size % 512 == 0;
}

}  // namespace orvo::postoffice

namespace orvo::postoffice {

bool CDbFile::HoldsCommittedData(std::int32_t block) const {
    return block == 0 || !diskEndKnown_ || static_cast<std::uint32_t>(block) * 512 < diskEnd_;
}

void CDbFile::WriteRaw(std::uint32_t offset, const std::uint8_t* raw, std::uint32_t n) {
    DropReadAhead();
    const bool readBack = !ReadsServedFromPageCache();
    std::vector<std::uint8_t> back;
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t len = std::min(n - done, kRawChunk);
        std::uint8_t chunk[kRawChunk];
        for (std::uint16_t t = 1;; ++t) {
            if (t > 1) WaitRetry();
            std::memcpy(chunk, raw + done, len);
            Seek(static_cast<std::int32_t>(offset + done), 0);
            // NOLINTNEXTLINE(bugprone-parent-virtual-call): the bytes as they go on the disk
            bool whole = CDiskFile::Write(static_cast<std::uint16_t>(len), chunk) == len;
            if (whole && readBack) {
                back.resize(len);
                Seek(static_cast<std::int32_t>(offset + done), 0);
                // NOLINTNEXTLINE(bugprone-parent-virtual-call): compared with the stored bytes
                whole = CDiskFile::Read(static_cast<std::uint16_t>(len), back.data()) == len &&
                        std::memcmp(back.data(), raw + done, len) == 0;
            }
            if (whole) break;
            if (t > kTryLimit) {
                SetLastErrorWord(5);
                ReportIoError(offset + done, kReportSeverityError, kReportWriting, t, 0);
                Fail(kGeneral);
            }
        }
        done += len;
    }
}

std::uint32_t CDbFile::WriteRedo() {
    const auto n = static_cast<std::uint32_t>(held_.size());
    const std::uint32_t list = ListBlocks(n);
    std::uint64_t at = (FullSize() + 511) / 512 * 512;
    if (const auto h = held_.find(0); h != held_.end()) {
        const std::uint64_t eod = bytes::GetLE32(std::span<const std::uint8_t>(h->second.plain.data(), 512), 0);
        at = std::max<std::uint64_t>(at, (eod + 511) / 512 * 512);
    }
    std::vector<std::uint8_t> image((std::size_t{list} + n + 1) * 512, 0);
    const std::span<std::uint8_t> all(image);
    std::size_t i = 0;
    for (const auto& [block, h] : held_) {
        bytes::PutLE32(all, i * 4, static_cast<std::uint32_t>(block));
        std::memcpy(image.data() + (list + i) * 512, h.raw.data(), 512);
        ++i;
    }
    const std::size_t last = (std::size_t{list} + n) * 512;
    std::memcpy(image.data() + last, kRedoMark, sizeof kRedoMark);
    bytes::PutLE32(all, last + 8, n);
    bytes::PutLE32(all, last + 12, static_cast<std::uint32_t>(at));
    bytes::PutLE32(all, last + 16, RedoCrc(image.data(), last));
    bytes::PutLE32(all, last + 20, RedoCrc(image.data() + last, 20));
    if (at + image.size() > 0x7FFFFFFFu) Fail(kGeneral);
    WriteRaw(static_cast<std::uint32_t>(at), image.data(), static_cast<std::uint32_t>(image.size()));
    return static_cast<std::uint32_t>(at);
}

void CDbFile::WriteHeldBlocks() {
    // One block alone goes out in one write, which a kill leaves whole or
    // not at all: it needs no record.
    const std::uint32_t redoAt = held_.size() > 1 ? WriteRedo() : 0;
    for (const auto& [block, h] : held_)
        if (block != 0) WriteRaw(static_cast<std::uint32_t>(block) * 512, h.raw.data(), 512);
    // The header last. In the directory one flush puts every block this
    // update wrote on the disk first (those let go of before the end, the
    // key block and the ones just written; none when the header is all the
    // update changed): a power cut must not leave its header naming store
    // space or numbers whose index and free-extent blocks never arrived, or
    // a later store could be given an earlier message's space. A user
    // file's update (a filing, an unlink) changes records in place in
    // several blocks, which no order of block writes keeps whole at a cut:
    // there the redo record is what a cut may find whole, so on a local disk
    // no flush is made. Where the file layer cannot tell the disk is local
    // (a network share) every flush stays. The unlock's flush puts the
    // header there before another client may take the lock.
    if (ownerId_ == 0 || !ReadsServedFromPageCache()) Flush();
    if (const auto h = held_.find(0); h != held_.end()) WriteRaw(0, h->second.raw.data(), 512);
    for (const auto& [block, h] : held_) RememberBlock(block, h.raw.data(), h.plain.data(), checkMode_ == kCheckStamp);
    held_.clear();
    if (redoAt != 0) {
        // Cut away: every block is in its place. A cut refused leaves the
        // record, which writes the same bytes again at the next update.
        Seek(static_cast<std::int32_t>(redoAt), 0);
        (void)EndHere();
    }
}

bool CDbFile::MayHoldRedo() {
    const std::uint64_t eod = ReadLink(kHdrEndOfData);
    return FullSize() > std::max<std::uint64_t>((eod + 511) / 512 * 512, kFirstRecordBlockOffset) + 512;
}

bool CDbFile::ReadRedo(std::uint32_t* at, std::vector<std::int32_t>* blocks, std::vector<std::uint8_t>* image) {
    const std::uint64_t size = FullSize();
    if (size < 3 * 512 || size > 0x7FFFFFFFu) return false;
    std::uint8_t last[512];
    Seek(static_cast<std::int32_t>(size - 512), 0);
    RedoTail t;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the record is stored as it stands
    if (CDiskFile::Read(512, last) != 512 || !ParseRedoTail(last, size, &t)) return false;
    const std::uint64_t length = (std::uint64_t{ListBlocks(t.count)} + t.count) * 512;
    std::vector<std::uint8_t> body(length);
    for (std::uint64_t done = 0; done < length;) {
        const auto len = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, kRawChunk));
        Seek(static_cast<std::int32_t>(t.at + done), 0);
        // NOLINTNEXTLINE(bugprone-parent-virtual-call): as above
        if (CDiskFile::Read(static_cast<std::uint16_t>(len), body.data() + done) != len) return false;
        done += len;
    }
    std::vector<std::int32_t> named;
    if (!RedoBlocks(t, body.data(), &named)) return false;
    if (at) *at = t.at;
    if (blocks) *blocks = std::move(named);
    if (image) {
        body.erase(body.begin(), body.begin() + std::ptrdiff_t{ListBlocks(t.count)} * 512);
        *image = std::move(body);
    }
    return true;
}

bool CDbFile::FinishInterruptedUpdate() {
    std::uint32_t at = 0;
    std::vector<std::int32_t> blocks;
    std::vector<std::uint8_t> image;
    if (!ReadRedo(&at, &blocks, &image)) return false;
    // As the killed client would have: the header last.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] != 0)
            WriteRaw(static_cast<std::uint32_t>(blocks[i]) * 512, image.data() + i * 512, 512);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] == 0) WriteRaw(0, image.data() + i * 512, 512);
    // On the disk before the record goes.
    Flush();
    Seek(static_cast<std::int32_t>(at), 0);
    (void)EndHere();
    return true;
}

std::uint32_t FinishRedoInImage(std::vector<std::uint8_t>* raw) {
    RedoTail t;
    std::vector<std::int32_t> blocks;
    if (raw->size() < 512 || !ParseRedoTail(raw->data() + raw->size() - 512, raw->size(), &t) ||
        !RedoBlocks(t, raw->data() + t.at, &blocks))
        return 0;
    const std::uint8_t* image = raw->data() + t.at + std::size_t{ListBlocks(t.count)} * 512;
    std::vector<std::uint8_t> done(raw->begin(), raw->begin() + t.at);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        std::memcpy(done.data() + static_cast<std::size_t>(blocks[i]) * 512, image + i * 512, 512);
    *raw = std::move(done);
    return t.count;
}

void CDbFile::FinishInterruptedUpdateAtOpen() {
    if (!MayHoldRedo() || !ReadRedo(nullptr, nullptr, nullptr)) return;
    // A handle that may not write leaves it to the next that may.
    const bool writable = (OpenMode() & 3) != kModeRead || (reopen_ && *reopen_ == 1);
    if (!writable) return;
    LockForUpdate(0, reopen_);
    const bool finished = FinishInterruptedUpdate();
    UnlockAfterUpdate(0, reopen_);
    if (finished) {
        InvalidateCache();
        ReadHeader();
    }
}

}  // namespace orvo::postoffice
