// CCryptFile: a CDiskFile with the per-file crypt layer of the block
// protection. Reads remove and writes apply the protection of the file's
// crypt state (mode 0 none, 1 keystream, 2 keystream and FEAL-8) at the
// file offset being read or written; the state is keyed from the key block
// (block 1 of the file), which is itself read and written through the crypt
// state that the creator's key record gives. Also the transposed block
// writing and reading, byte-at-a-time transposed streams, and the stored
// password record (pad, scramble, compare).
//
// Write changes the caller's buffer in place (the protection is applied to
// it). The creator's key record is not owned and must outlive the file. Used
// by one thread at a time (the engine lock).
#pragma once

#include <array>
#include <cstdint>

#include "postoffice/storage/crypt.h"
#include "postoffice/storage/disk_file.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kKeyBlockOffset = 512;
inline constexpr std::size_t kPasswordRecordSize = 64;

class CCryptFile : public CDiskFile {
public:
    CCryptFile(CSessionLink* session, const char* name, const KeyRecord* creator);
    // Same session, crypt state and creator; takes the other file's name.
    CCryptFile(const CCryptFile& other);

    [[nodiscard]] bool Open(std::uint32_t mode) override;
    // Opens as Open does but leaves the key block unread: the state is the
    // creator's until KeyFromStoredBlock is given the key block's bytes.
    [[nodiscard]] bool OpenWithKeyUnread(std::uint32_t mode);
    // Keys the state from the key block's bytes as the file stores them
    // (read by the caller with other blocks); 1, or 0 (the state as it
    // was) when they hold no key.
    [[nodiscard]] int KeyFromStoredBlock(const std::uint8_t* stored);
    [[nodiscard]] std::uint16_t Read(std::uint16_t count, void* buffer) override;
    [[nodiscard]] std::uint16_t Write(std::uint16_t count, void* buffer) override;
    [[nodiscard]] virtual int ReadKeyBlock();
    [[nodiscard]] virtual int SetUpKey(const KeyRecord& record);

    void ApplyDefaultKey();
    [[nodiscard]] int RefreshKey();
    [[nodiscard]] int SetPasswordKey(const char* password);

    // Writes count bytes in transposed pieces of at most 512 (through a private
    // work buffer when none is given, up to eight pieces in one write); the
    // bytes written, stopping at the first short write. The source is not
    // changed.
    std::uint32_t TransposeBlock(std::uint32_t count, const std::uint8_t* source, std::uint8_t* work = nullptr);
    // Reads count bytes and undoes the transposition piece by piece; the
    // bytes read.
    std::uint32_t UntransposeBlock(std::uint32_t count, std::uint8_t* buffer);

    // Byte-at-a-time transposed writing (flushed per full 512-byte piece and
    // by FlushTransposed) and reading of a stream of known length.
    int PutTransposedByte(std::uint8_t b);
    std::uint32_t FlushTransposed();
    void StartTransposedRead(std::uint32_t length);
    int GetTransposedByte();  // -1 at the end or on a failed read

    // The 64-byte stored password record.
    void PadPassword(std::uint8_t* record);
    void ScramblePassword(std::uint8_t* record);
    int ComparePassword(const std::uint8_t* stored, std::uint32_t length, const char* candidate);

    const CryptState& State() const { return state_; }
    CryptState& MutableState() { return state_; }
    const KeyRecord* Creator() const { return creator_; }
    // The 66-byte record of the file's own key block: the one the last Open
    // read, or the one the last SetUpKey wrote; mode 0 while the file has
    // none. The directory database hands it to the user files and the message
    // store as their creator record, so it lives as long as this object.
    const KeyRecord& FileKeyRecord() const { return fileKey_; }

private:
    void StateFromCreator();
    // The key block's plain bytes: keys the state as ReadKeyBlock does.
    int KeyFromBlock(const std::uint8_t* block);

    CryptState state_;
    const KeyRecord* creator_ = nullptr;
    KeyRecord fileKey_;
    std::array<std::uint8_t, 512> putBuf_{};
    std::uint32_t putFill_ = 0;
    std::array<std::uint8_t, 512> getBuf_{};
    std::uint32_t getFill_ = 0, getPos_ = 0, getRemaining_ = 0;
};

}  // namespace orvo::postoffice
