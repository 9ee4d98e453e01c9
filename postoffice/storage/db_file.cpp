#include "postoffice/storage/db_file.h"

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
        Flush();
        WriteBlock(0, true);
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
    updateState_ = 1;
    if (unread_) ReadKeyAndHeader();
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
    if (ownerId_ == 0 || !ReadsServedFromPageCache()) Flush();
    WriteBlock(0, false);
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
