/*
 * Reads and writes the message store at any byte position on top of the crypt file layer. A read
 * of a protected file is served from the read-ahead window (stored bytes read twice, with 8-byte
 * groups decrypted only as they are asked for) or else through whole-block reads, using a
 * one-block cache for the unaligned ends. Writes gather in a buffer that the flush calls write
 * out. Writes, flushes and reopens drop the cache and the window. ReadStarts scans record heads in
 * batched reads and decrypts only what its filter needs.
 */
#include "postoffice/storage/message_store_file.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "postoffice/storage/engine.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

// How far apart two records may lie for one read to take both (what lies
// between is read through: cheaper than a call of its own), and the most
// one read takes.
constexpr std::uint32_t kStartsGap = 16 * 512;
// 127 blocks (65,024 bytes) keeps a run's size within the 16-bit count that CDiskFile::Read takes.
constexpr std::uint32_t kStartsRun = 127 * 512;

// Whole milliseconds, for example 12 s and 345,678,901 ns give 12,345.
std::int64_t CoarseMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

CMessageStoreFile::CMessageStoreFile(CSessionLink* session, const char* name, const KeyRecord* creator)
    : CCryptFile(session, name, creator) {}

// The window and write buffer come from EngineAlloc, so they go back through EngineFree.
CMessageStoreFile::~CMessageStoreFile() {
    EngineFree(buffer_);
    EngineFree(window_);
}

// The cache and window are dropped first, so nothing read before the reopen can be served after
// it.
bool CMessageStoreFile::Open(std::uint32_t mode) {
    cacheValid_ = false;
    DropWindow();
    DropStreams();
    if (!opened_) {
        if (!CCryptFile::Open(mode)) return false;
        opened_ = true;
        return true;
    }
    // On a later open only the disk handle is cycled; opened_ stays true.
    if (!CDiskFile::Close()) return false;
    return CDiskFile::Open(mode);  // NOLINT(bugprone-parent-virtual-call): the key is kept, not read again
}

int CMessageStoreFile::Close() {
    // Bytes still buffered are never written; they are only counted for DiscardedBytes.
    discarded_ += fill_;
    fill_ = 0;
    EngineFree(buffer_);
    buffer_ = nullptr;
    cacheValid_ = false;
    EngineFree(window_);
    window_ = nullptr;
    DropWindow();
    DropStreams();
    return CCryptFile::Close();
}

void CMessageStoreFile::Flush() {
    cacheValid_ = false;
    DropWindow();
    CCryptFile::Flush();
}

int CMessageStoreFile::ReadKeyBlock() {
    MutableState().mode = kCryptCipher;
    return 1;
}

// The block number is stored even when the read falls short, but cacheValid_ is false then, so
// Read never matches against it.
bool CMessageStoreFile::LoadCache(std::uint32_t block) {
    cacheValid_ = CCryptFile::Read(512, cache_.data()) == 512;
    cacheBlock_ = block;
    return cacheValid_;
}

bool CMessageStoreFile::DropWindowAfterServing() {
    if (!lastFromWindow_) return false;
    lastFromWindow_ = false;
    DropWindow();
    return true;
}

bool CMessageStoreFile::RefillOver(std::uint32_t at, std::uint32_t length) {
    if (!readAhead_ || !lastFromWindow_) return false;
    const std::uint64_t end = std::uint64_t{at} + length;
    // A range the window already covers needs no refill; false also when read-ahead is off or the
    // last read came from the file.
    if (windowLength_ != 0 && at >= windowAt_ && end <= std::uint64_t{windowAt_} + windowLength_) return false;
    // Ends beyond 0x7FFFFFFF could not be reached through the signed 32-bit Seek.
    return end <= 0x7FFFFFFFu && FillWindow(at & ~511u, static_cast<std::uint32_t>(end));
}

bool CMessageStoreFile::FillWindow(std::uint32_t block, std::uint32_t end) {
    // Larger while the reads go on from the window's end, else small again.
    const bool onward = windowLength_ != 0 && block >= windowAt_ && block <= windowAt_ + windowLength_;
    // A read starting inside the window or at its end doubles the size (4,096, 8,192, 16,384,
    // 32,768, then capped); any other start goes back to 4,096.
    windowSize_ = onward ? std::min(windowSize_ * 2, kReadAheadLimit) : kReadAheadFirst;
    DropWindow();
    const std::uint32_t need = end - block;
    // The size is never less than the range asked for: block 4,096 and end 13,000 give need 8,904,
    // rounded up to 9,216 when the current size is smaller.
    const std::uint32_t size = std::max(windowSize_, (need + 511) & ~511u);
    if (size > kReadAheadLimit || block > 0x7FFFFFFFu - size) return false;
    // Made once, at twice the limit: the first half takes the first read and the second half the
    // comparison read.
    if (!window_) window_ = static_cast<std::uint8_t*>(EngineAlloc(2 * kReadAheadLimit));
    if (!window_) return false;
    const bool crypt = State().mode != kCryptNone;
    Seek(static_cast<std::int32_t>(block), 0);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the stored bytes; decrypted when read from the window
    std::uint32_t got = CDiskFile::Read(static_cast<std::uint16_t>(size), window_);
    // Protected blocks are only read whole.
    if (crypt) got &= ~511u;
    // A window that does not reach `end` cannot serve the read that asked for it.
    if (got < need) return false;
    // The second read: what changed between the two, or was locked at
    // either, is not taken.
    Seek(static_cast<std::int32_t>(block), 0);
    std::uint8_t* again = window_ + kReadAheadLimit;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the stored bytes, as above
    if (CDiskFile::Read(static_cast<std::uint16_t>(got), again) != got || std::memcmp(window_, again, got) != 0)
        return false;
    windowAt_ = block;
    windowLength_ = got;
    windowRead_ = CoarseMilliseconds();
    // The new window holds only stored bytes, so no group of it counts as decrypted.
    decrypted_.fill(0);
    return true;
}

PieceKeystream* CMessageStoreFile::KeptStream(std::uint32_t position) {
    if (!streams_) streams_.reset(new (std::nothrow) std::array<PieceKeystream, 4>);
    if (!streams_) return nullptr;
    for (PieceKeystream& k : *streams_)
        if (k.Holds(position, State().gen)) return &k;
    // When no kept stream matches, the four slots are taken in turn (0, 1, 2, 3, 0, ...), and the
    // slot taken is dropped before reuse.
    PieceKeystream& taken = (*streams_)[nextStream_];
    nextStream_ = (nextStream_ + 1) % streams_->size();
    taken.Drop();
    return &taken;
}

void CMessageStoreFile::DropStreams() {
    if (streams_)
        for (PieceKeystream& k : *streams_) k.Drop();
}

bool CMessageStoreFile::FromWindow(std::uint32_t at, std::uint32_t count, std::uint8_t* out) {
    const std::uint64_t end = std::uint64_t{at} + count;
    const bool held = windowLength_ != 0 && at >= windowAt_ && end <= std::uint64_t{windowAt_} + windowLength_ &&
                      CoarseMilliseconds() - windowRead_ < kReadAheadLifetimeMs;
    // A held window must cover the range and be younger than kReadAheadLifetimeMs; otherwise it is
    // refilled from at's block.
    if (!held && (end > 0x7FFFFFFFu || !FillWindow(at & ~511u, static_cast<std::uint32_t>(end)))) return false;
    const std::uint32_t from = at - windowAt_;
    if (State().mode != kCryptNone) {
        // Only the groups that overlap the copied bytes and are still undecrypted are decrypted.
        // For example, from 100 and count 20 lie in block 0, bytes 100 to 119, which are groups 12
        // to 14, so the mask is bits 12 to 14 minus those already in decrypted_[0].
        for (std::uint32_t b = from / 512; b <= (from + count - 1) / 512; ++b) {
            const std::uint32_t first = std::max(from, 512 * b) - 512 * b;
            const std::uint32_t last = std::min(from + count, 512 * (b + 1)) - 1 - 512 * b;
            const std::uint64_t upTo = last / 8 == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last / 8 + 1)) - 1;
            const std::uint64_t wanted = upTo & ~((std::uint64_t{1} << (first / 8)) - 1) & ~decrypted_[b];
            if (wanted == 0) continue;
            DecryptGroups(window_ + 512 * b, wanted, State(), windowAt_ + 512 * b, KeptStream(windowAt_ + 512 * b));
            decrypted_[b] |= wanted;
        }
    }
    std::memcpy(out, window_ + from, count);
    return true;
}

std::uint16_t CMessageStoreFile::Read(std::uint16_t count, void* buffer) {
    if (count == 0) return 0;
    lastFromWindow_ = false;
    if (readAhead_) {
        const std::int32_t from = Tell();
        if (from >= 0 && FromWindow(static_cast<std::uint32_t>(from), count, static_cast<std::uint8_t*>(buffer))) {
            // The window copy does not move the file position, so the position is set past the
            // bytes served.
            Seek(from + count, 0);
            lastFromWindow_ = true;
            return count;
        }
        // FillWindow may have moved the position, so it is put back before the ordinary read.
        if (from >= 0) Seek(from, 0);
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): an unprotected store has nothing to decrypt
    if (State().mode == kCryptNone) return CDiskFile::Read(count, buffer);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int32_t at = Tell();
    if (at < 0) return 0;
    const auto p = static_cast<std::uint32_t>(at);
    const std::uint32_t b = p & ~511u;
    std::uint32_t total = 0;
    // Example: p 1,000 and count 2,000 give block 512. The first 24 bytes come from that block
    // through the cache, 1,536 bytes come from a direct read of 1,024 to 2,559, and the last 440
    // come from loading block 2,560. The position ends at 3,000.
    if (p != b) {
        if (cacheValid_ && cacheBlock_ == b) {
            // A cached block is not read again; the position moves to its end, where a LoadCache
            // would have left it.
            Seek(static_cast<std::int32_t>(b + 512), 0);
        } else {
            Seek(static_cast<std::int32_t>(b), 0);
            if (!LoadCache(b)) return 0;
        }
        total = std::min<std::uint32_t>(count, 512 - (p - b));
        std::memcpy(out, cache_.data() + (p - b), total);
    }
    std::uint32_t left = count - total;
    if (left >= 512) {
        // The whole blocks in the middle are read straight into the caller's buffer, without the
        // cache.
        const std::uint32_t direct = left & ~511u;
        if (CCryptFile::Read(static_cast<std::uint16_t>(direct), out + total) != direct) {
            // On a short read only the head already copied is reported, and the position is left
            // just after it.
            Seek(static_cast<std::int32_t>(p + total), 0);
            return static_cast<std::uint16_t>(total);
        }
        total += direct;
        left -= direct;
        if (left == 0) return static_cast<std::uint16_t>(total);
    }
    if (left > 0) {
        if (!LoadCache(p + total)) {
            Seek(static_cast<std::int32_t>(p + total), 0);
            return static_cast<std::uint16_t>(total);
        }
        std::memcpy(out + total, cache_.data(), left);
        total += left;
    }
    Seek(static_cast<std::int32_t>(p + total), 0);
    return static_cast<std::uint16_t>(total);
}

std::uint16_t CMessageStoreFile::Write(std::uint16_t count, void* buffer) {
    if (!buffer_) {
        buffer_ = static_cast<std::uint8_t*>(EngineAlloc(kStoreWriteBufferSize));
        if (!buffer_) return 0;
        fill_ = 0;
    }
    // A write makes both the cached block and the window stale.
    cacheValid_ = false;
    DropWindow();
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t taken = 0;
    while (taken < count) {
        const std::uint32_t n = std::min<std::uint32_t>(count - taken, kStoreWriteBufferSize - fill_);
        std::memcpy(buffer_ + fill_, in + taken, n);
        fill_ += n;
        if (fill_ == kStoreWriteBufferSize) {
            const std::uint16_t written = WriteBuffered(kStoreWriteBufferSize);
            // The buffer is emptied even when writing it fell short, so the call stops there.
            if (written < kStoreWriteBufferSize)
                return static_cast<std::uint16_t>(std::min<std::uint32_t>(count, taken + written));
        }
        taken += n;
    }
    return count;
}

// Writes the first n bytes of the buffer (the crypt layer changes them in
// place) and empties it.
std::uint16_t CMessageStoreFile::WriteBuffered(std::uint32_t n) {
    const std::uint16_t written = n ? CCryptFile::Write(static_cast<std::uint16_t>(n), buffer_) : 0;
    fill_ = 0;
    return written;
}

std::uint16_t CMessageStoreFile::FlushPadded() {
    if (!buffer_) return 0;
    // For example, fill_ 1,000 is padded with 24 zero bytes to 1,024.
    const std::uint32_t padded = (fill_ + 511) & ~511u;
    std::memset(buffer_ + fill_, 0, padded - fill_);
    return WriteBuffered(padded);
}

std::uint16_t CMessageStoreFile::FlushExact() {
    if (!buffer_) return 0;
    return WriteBuffered(fill_);
}

}  // namespace orvo::postoffice

namespace orvo::postoffice {

void CMessageStoreFile::ReadStarts(const std::vector<std::uint32_t>& offsets, std::uint32_t length, ByteWanted wanted,
                                   const std::function<void(std::size_t, const std::uint8_t*)>& each) {
    // A head longer than 64 bytes has no room in `out`, and a wanted byte must lie within the
    // head.
    if (length == 0 || length > 64 || wanted.at >= length) return;
    // The place of the wanted byte among the stored bytes; its 8-byte group is decrypted alone,
    // first.
    const auto keyAt = static_cast<std::uint32_t>(TransposedIndex(length, wanted.at));
    const std::uint64_t keyGroup = std::uint64_t{1} << (keyAt / 8);
    // One bit for each 8-byte group of the head: length 18 gives 3 groups (0b111), and 64 gives
    // 0xFF.
    const std::uint64_t groups = (std::uint64_t{1} << ((length + 7) / 8)) - 1;
    std::vector<std::uint8_t> run(kStartsRun);
    std::uint8_t out[64];
    for (std::size_t first = 0; first < offsets.size();) {
        // The run: records from `first` on while each lies near the last.
        std::size_t end = first + 1;
        // Offsets 0, 4,096 and 20,480 give a run of the first two, read as 4,608 bytes; the gap to
        // 20,480 is 16,384, above kStartsGap.
        while (end < offsets.size() && offsets[end] - offsets[end - 1] <= kStartsGap &&
               std::uint64_t{offsets[end]} + 512 - offsets[first] <= kStartsRun)
            ++end;
        const std::uint32_t from = offsets[first];
        const std::uint32_t size = offsets[end - 1] + 512 - from;
        std::uint32_t got = 0;
        // An unaligned or overflowing run is not read, so got stays 0 and each of its records
        // falls back to a read of its own.
        if (from % 512 == 0 && from <= 0x7FFFFFFFu - size) {
            Seek(static_cast<std::int32_t>(from), 0);
            // NOLINTNEXTLINE(bugprone-parent-virtual-call): the stored bytes; only the starts are decrypted
            got = CDiskFile::Read(static_cast<std::uint16_t>(size), run.data());
        }
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t at = offsets[i] - from;
            // The record's head must lie wholly within the bytes the run read; otherwise it is
            // read on its own.
            if (got >= at + length && offsets[i] % 512 == 0) {
                // Decrypted where it lies, as a whole block's read would be.
                std::uint8_t* piece = run.data() + at;
                DecryptGroups(piece, keyGroup, State(), offsets[i]);
                if (piece[keyAt] != wanted.value) continue;
                DecryptGroups(piece, groups & ~keyGroup, State(), offsets[i]);
                Untranspose(piece, out, length);
                each(i, out);
                continue;
            }
            // Refused (a writer's lock) or cut short: this record alone.
            Seek(static_cast<std::int32_t>(offsets[i]), 0);
            // A head that reads short is left out, and `each` is not called for it.
            if (UntransposeBlock(length, out) == length && out[wanted.at] == wanted.value) each(i, out);
        }
        first = end;
    }
}

}  // namespace orvo::postoffice
