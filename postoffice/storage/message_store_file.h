// CMessageStoreFile: the message store "mlandata" (and the store files of
// message-file lists) as a crypt file read and written at arbitrary byte
// positions. A protected file can only be decrypted and encrypted in whole
// 512-byte pieces at their own offsets, so reads go through a one-block cache
// and writes through an 8,192-byte buffer that is written when full or
// flushed.
//
// The file has no key block: when its creator's key record (the directory
// database's) asks for protection at all, it uses the keystream with the
// block cipher (mode 2), keyed from that record. The creator's record is not
// owned and must outlive the file.
//
// A writer flushes (FlushPadded or FlushExact) before it reads back, seeks or
// closes: Close drops buffered bytes, counting them. Used by one thread at a
// time (the engine lock).
//
// Read-ahead, for a walk through records that lie one after another (a
// listing): while it is on, a read is served from a window of the blocks
// from its own on, read in one call and read once more at once; the two
// must agree, so the window holds the bytes as they stood at one moment
// between the two reads (a block another client wrote or held locked
// meanwhile makes the window fail, and the read goes to the file as
// always). The window grows while the reads move on through it (from 4 KB
// to 32 KB) and only the bytes read from it are decrypted. It serves reads
// for kReadAheadLifetimeMs after it was read, so what it shows is never much
// older than a read of the file would be; within that time a caller that
// finds a record's head not as expected (the window may be older than the
// entry that named the record) drops it (DropWindowAfterServing) and reads
// again. Writes, flushes (every lock change flushes) and reopens drop it.
// The keystreams of the last few blocks decrypted from windows are kept (a
// stream follows from the key and the block's place alone, never from what
// the block holds), so a record's head, parts and re-read head make each
// block's stream once; an open or close drops them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "postoffice/storage/crypt_file.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kStoreWriteBufferSize = 8192;
inline constexpr std::uint32_t kReadAheadFirst = 4096;
inline constexpr std::uint32_t kReadAheadLimit = 32768;
inline constexpr int kReadAheadLifetimeMs = 50;
// The message store's file name in the post-office folder.
inline constexpr const char* kMessageStoreName = "mlandata";

class CMessageStoreFile : public CCryptFile {
public:
    CMessageStoreFile(CSessionLink* session, const char* name, const KeyRecord* creator);
    ~CMessageStoreFile() override;

    // The first open sets up the protection (mode 2, see above); a later
    // one closes and opens the handle again, keeping it.
    bool Open(std::uint32_t mode) override;
    // Drops the write buffer unwritten, invalidates the read cache, closes.
    int Close() override;
    // Invalidates the read cache and flushes the file; buffered bytes stay.
    void Flush() override;
    // The bytes read; through whole blocks when the file is protected.
    std::uint16_t Read(std::uint16_t count, void* buffer) override;
    // The bytes taken into the write buffer (fewer only when writing a full
    // buffer fell short).
    std::uint16_t Write(std::uint16_t count, void* buffer) override;
    // Reads nothing: switches to mode 2.
    int ReadKeyBlock() override;

    // Writes the buffered bytes padded with zeros to a multiple of 512 /
    // exactly; the bytes written (0 without a buffer). The buffer is empty
    // afterwards either way.
    [[nodiscard]] std::uint16_t FlushPadded();
    [[nodiscard]] std::uint16_t FlushExact();

    std::uint32_t Buffered() const { return fill_; }
    // See the header comment; off by default.
    void SetReadAhead(bool on) { readAhead_ = on; }
    bool ReadAhead() const { return readAhead_; }
    // True (and the window dropped) when the last read came from the
    // window: the caller may read the same bytes again from the file.
    bool DropWindowAfterServing();
    // When the last read came from the window and [at, at + length) is not
    // all in it: fills the window from at's block over that range (to read
    // a record's parts as they stood with its head). True when filled anew.
    bool RefillOver(std::uint32_t at, std::uint32_t length);
    // Bytes that Close dropped from the write buffer since the file was made.
    std::uint32_t DiscardedBytes() const { return discarded_; }

    // The first `length` bytes (at most 64, each record's head) of the
    // records at `offsets` (multiples of 512, ascending), as a read there
    // unscrambled (UntransposeBlock) would give them, for those whose byte
    // at `wanted.at` (below `length`) is `wanted.value`: `each(i, bytes)`
    // for the i-th offset. Records that lie close together are read in one
    // call (up to 64 KB, what lies between them read through); of each
    // start the wanted byte is decrypted first, alone, and the rest only
    // when it is the one wanted. A run another client's lock refuses is
    // read record by record; a start that cannot be read is left out. For
    // a scan of the whole store.
    struct ByteWanted {
        std::uint32_t at = 0;
        std::uint8_t value = 0;
    };
    void ReadStarts(const std::vector<std::uint32_t>& offsets, std::uint32_t length, ByteWanted wanted,
                    const std::function<void(std::size_t, const std::uint8_t*)>& each);

private:
    // Reads the block at the current position (a multiple of 512) into the
    // cache; false unless all 512 bytes came.
    bool LoadCache(std::uint32_t block);
    std::uint16_t WriteBuffered(std::uint32_t n);
    // Copies [at, at + count) from the window, filled from at's block when
    // it does not hold them; false (nothing copied, the position kept) when
    // the window cannot be had.
    bool FromWindow(std::uint32_t at, std::uint32_t count, std::uint8_t* out);
    bool FillWindow(std::uint32_t block, std::uint32_t end);
    void DropWindow() { windowLength_ = 0; }
    // The kept stream of the block at `position`, made room for when absent.
    PieceKeystream* KeptStream(std::uint32_t position);
    void DropStreams();

    std::array<std::uint8_t, 512> cache_{};
    std::uint32_t cacheBlock_ = 0;
    bool cacheValid_ = false;
    std::uint8_t* buffer_ = nullptr;  // kStoreWriteBufferSize bytes, made on the first write
    std::uint32_t fill_ = 0;
    std::uint32_t discarded_ = 0;
    bool opened_ = false;
    // The read-ahead window: kReadAheadLimit bytes as read, and as many for
    // the second read.
    std::uint8_t* window_ = nullptr;
    std::uint32_t windowAt_ = 0, windowLength_ = 0, windowSize_ = kReadAheadFirst;
    // When the window was read: milliseconds of a coarse monotonic clock
    // (a read asks for the time, and the precise clock costs more than the
    // rest of a read from the window; its tick of a few milliseconds is
    // small beside the lifetime).
    std::int64_t windowRead_ = 0;
    // Per block, its 8-byte groups decrypted so far (see DecryptGroups).
    std::array<std::uint64_t, kReadAheadLimit / 512> decrypted_{};
    // Kept keystreams (see the header comment), the next one to reuse.
    std::unique_ptr<std::array<PieceKeystream, 4>> streams_;
    std::size_t nextStream_ = 0;
    bool readAhead_ = false;
    bool lastFromWindow_ = false;
};

}  // namespace orvo::postoffice
