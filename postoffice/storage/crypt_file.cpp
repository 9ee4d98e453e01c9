/*
 * Adds a crypt layer over the disk file that is keyed by file position: Read removes and Write
 * applies the protection of state_ at the offset Tell reports, so any stretch can be read back in
 * pieces of any size. Open first keys state_ from the creator's record, or leaves it off when
 * there is no creator. It then reads the stamped key block at offset 512 through that state and
 * rekeys state_ with the record found there; SetUpKey writes such a block the same way. Transposed
 * 512-byte pieces, byte-at-a-time transposed streams with their own buffers, and the 64-byte
 * password record all work through Read and Write.
 */
#include "postoffice/storage/crypt_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/random/random.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/ref_string.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {

CCryptFile::CCryptFile(CSessionLink* session, const char* name, const KeyRecord* creator)
    : CDiskFile(session, name), creator_(creator) {
    // Keyed from the creator at once, so State reports the creator's mode even before Open.
    StateFromCreator();
}

CCryptFile::CCryptFile(const CCryptFile& other)
    : CDiskFile(other.Session(), nullptr), state_(other.state_), creator_(other.creator_), fileKey_(other.fileKey_) {
    (void)Rename(other.Name());  // the other file's name fits, as it is that file's
}

// Copies the creator's mode, length and key bytes into state_ without running SetKey; both open
// paths follow it with SetKey when the mode is not none.
void CCryptFile::StateFromCreator() {
    if (!creator_) {
        state_.mode = kCryptNone;
        return;
    }
    // The record lies at the start of the state image: mode, length, key.
    state_.mode = creator_->mode;
    state_.keyLength = creator_->keyLength;
    std::memcpy(state_.gen.data(), creator_->key.data(), kKeyBytes);
}

bool CCryptFile::Open(std::uint32_t mode) {
    if (!OpenWithKeyUnread(mode)) return false;
    // A missing, short or unverified key block leaves the file unprotected instead of failing the
    // open; fileKey_ then stays the cleared record with mode 0.
    if (state_.mode != kCryptNone && !ReadKeyBlock()) state_.mode = kCryptNone;
    // Reading the key block left the file at 1024; the caller gets it back at 0.
    Seek(0, 0);
    return true;
}

bool CCryptFile::OpenWithKeyUnread(std::uint32_t mode) {
    if (!CDiskFile::Open(mode)) return false;
    StateFromCreator();
    // Cleared so FileKeyRecord shows mode 0 until a key block is read or written.
    fileKey_ = KeyRecord{};
    // SetKey on the creator's record gives the state the key block is protected under, the same
    // one SetUpKey uses to write it.
    if (state_.mode != kCryptNone) SetKey(state_, *creator_);
    return true;
}

int CCryptFile::KeyFromStoredBlock(const std::uint8_t* stored) {
    std::uint8_t piece[kBlockSize];
    std::memcpy(piece, stored, kBlockSize);
    if (state_.mode != kCryptNone) {
        // The crypt layer is seeded by file offset, so these bytes are undone as if read at 512,
        // wherever the caller took them from.
        state_.position = kKeyBlockOffset;
        CryptBuffer(piece, kBlockSize, state_, CryptDirection::Reading);
    }
    std::uint8_t block[kBlockSize];
    // The transposition is undone last because SetUpKey transposed the block first and Write then
    // protected it.
    Untranspose(piece, block, kBlockSize);
    return KeyFromBlock(block);
}

std::uint16_t CCryptFile::Read(std::uint16_t count, void* buffer) {
    // The offset must be taken before the read moves the file; it seeds the stream for exactly
    // these bytes.
    state_.position = static_cast<std::uint32_t>(Tell());
    std::uint16_t got = CDiskFile::Read(count, buffer);
    // A short read returns 0 and leaves the buffer as stored, with nothing removed; e.g. asking
    // for 100 bytes with 50 left gives 0.
    if (got != count) return 0;
    if (state_.mode != kCryptNone)
        CryptBuffer(static_cast<std::uint8_t*>(buffer), count, state_, CryptDirection::Reading);
    return count;
}

std::uint16_t CCryptFile::Write(std::uint16_t count, void* buffer) {
    if (state_.mode != kCryptNone) {
        // The buffer is protected in place before the write, so the caller's bytes change even
        // when the write comes up short.
        state_.position = static_cast<std::uint32_t>(Tell());
        CryptBuffer(static_cast<std::uint8_t*>(buffer), count, state_, CryptDirection::Writing);
    }
    return CDiskFile::Write(count, buffer);
}

int CCryptFile::ReadKeyBlock() {
    Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
    std::uint8_t block[kBlockSize];
    // Goes through Read, so the state Open took from the creator removes the crypt layer before
    // the transposition is undone.
    if (UntransposeBlock(kBlockSize, block) != kBlockSize) return 0;
    return KeyFromBlock(block);
}

int CCryptFile::KeyFromBlock(const std::uint8_t* block) {
    // A failed check returns before SetKey, leaving state_ and fileKey_ as they were.
    if (VerifyBlock(block) != kGoodBlock) return 0;
    // Byte 508 places the record. It is at most 255, so the 66-byte record ends by byte 320 and
    // never overlaps byte 508 or the stamp in bytes 510 and 511.
    std::size_t k = block[508];
    KeyRecord record = KeyRecord::Load(std::span<const std::uint8_t>(block + k, kKeyRecordSize));
    // A record whose mode the engine does not know is not a key.
    if (record.mode > kCryptCipher) return 0;
    SetKey(state_, record);
    fileKey_ = record;
    return 1;
}

int CCryptFile::SetUpKey(const KeyRecord& record) {
    std::uint8_t block[kBlockSize];
    // Random fill, so the bytes around the record and the byte 508 that places it differ each
    // time.
    random::Fill(block, sizeof block);
    std::size_t k = block[508];
    record.Store(std::span<std::uint8_t>(block + k, kKeyRecordSize));
    // Stamped after the record is stored so the CRC covers it; the stamp is checked on the plain
    // block once both layers are undone.
    StampBlock(block);
    // The key block is always protected by the state of the creator's record
    // (or the default record), the state that reading it starts from; so a
    // file whose key is made again stays readable.
    CryptState old = state_;
    KeyRecord outer = creator_ ? *creator_ : KeyRecord::Default();
    if (outer.mode == kCryptNone)
        state_.mode = kCryptNone;
    else
        SetKey(state_, outer);
    Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
    // TransposeBlock writes through Write, so the transposed block is protected by the outer state
    // at offset 512 on its way to disk.
    if (TransposeBlock(kBlockSize, block) != kBlockSize) {
        state_ = old;
        return 0;
    }
    // Data written from here on is protected by the new record.
    SetKey(state_, record);
    fileKey_ = record;
    return 1;
}

void CCryptFile::ApplyDefaultKey() {
    KeyRecord record = creator_ ? *creator_ : KeyRecord::Default();
    // A record with mode none leaves state_ untouched.
    if (record.mode == kCryptNone) return;
    SetKey(state_, record);
}

int CCryptFile::RefreshKey() {
    KeyRecord record;
    record.mode = state_.mode;
    record.keyLength = state_.keyLength;
    std::memcpy(record.key.data(), state_.gen.data(), kKeyBytes);
    // The record takes the state's mode, length and generator bytes; only its last byte is
    // replaced by a random one.
    record.key[kKeyBytes - 1] = random::Byte();
    return SetUpKey(record);
}

int CCryptFile::SetPasswordKey(const char* password) {
    KeyRecord record;
    record.mode = kCryptKeystream;
    record.keyLength = static_cast<std::uint8_t>(kKeyBytes);
    // TransformPassword upper-cases its text in place, so it works on a copy; a null password is
    // taken as empty.
    std::string text = password ? password : "";
    TransformPassword(text.data(), record.key.data());
    // As in RefreshKey, the last key byte is random, so the password alone does not fix the whole
    // key.
    record.key[kKeyBytes - 1] = random::Byte();
    return SetUpKey(record);
}

std::uint32_t CCryptFile::TransposeBlock(std::uint32_t count, const std::uint8_t* source, std::uint8_t* work) {
    // With no work buffer and more than one piece, up to eight pieces are transposed into a local
    // buffer and sent in one write. Pieces are cut at the same 512-byte points as below, so the
    // disk bytes are the same either way; e.g. 1300 bytes become pieces of 512, 512 and 276 in one
    // 1300-byte write.
    if (!work && count > kBlockSize) {
        // Up to eight pieces go out in one write.
        std::uint8_t several[8 * kBlockSize];
        std::uint32_t written = 0;
        while (written < count) {
            const std::uint32_t len = std::min<std::uint32_t>(count - written, sizeof several);
            for (std::uint32_t at = 0; at < len; at += kBlockSize)
                Transpose(source + written + at, several + at, std::min<std::uint32_t>(kBlockSize, len - at));
            // Write protects its buffer in place, so it is handed the transposed copy and source
            // stays unchanged.
            const std::uint16_t n = Write(static_cast<std::uint16_t>(len), several);
            written += n;
            if (n != len) break;
        }
        return written;
    }
    std::uint8_t own[kBlockSize];
    if (!work) work = own;
    std::uint32_t written = 0;
    while (written < count) {
        // The last piece may be shorter; Transpose depends on the piece length, so a reader must
        // cut at the same points.
        std::uint32_t len = count - written < kBlockSize ? count - written : static_cast<std::uint32_t>(kBlockSize);
        Transpose(source + written, work, len);
        std::uint16_t n = Write(static_cast<std::uint16_t>(len), work);
        written += n;
        if (n != len) break;
    }
    return written;
}

std::uint32_t CCryptFile::UntransposeBlock(std::uint32_t count, std::uint8_t* buffer) {
    std::uint8_t piece[kBlockSize];
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t len = count - done < kBlockSize ? count - done : static_cast<std::uint32_t>(kBlockSize);
        std::uint16_t n = Read(static_cast<std::uint16_t>(len), piece);
        // A short read is neither untransposed nor counted, since Read gives 0 for it.
        if (n != len) break;
        Untranspose(piece, buffer + done, len);
        done += len;
    }
    return done;
}

int CCryptFile::PutTransposedByte(std::uint8_t b) {
    putBuf_[putFill_++] = b;
    if (putFill_ < kBlockSize) return 1;
    putFill_ = 0;
    // putFill_ is reset first, so a failed write of a full piece returns 0 with that piece
    // dropped.
    return TransposeBlock(kBlockSize, putBuf_.data()) == kBlockSize ? 1 : 0;
}

std::uint32_t CCryptFile::FlushTransposed() {
    std::uint32_t n = putFill_;
    putFill_ = 0;
    // Writes the partial last piece with its own length; e.g. 1500 streamed bytes go out as 512
    // and 512 from PutTransposedByte, then 476 here.
    return n ? TransposeBlock(n, putBuf_.data()) : 0;
}

void CCryptFile::StartTransposedRead(std::uint32_t length) {
    // Call after seeking to the stream's start. The length must be the stream's length, so the
    // pieces read are cut where PutTransposedByte and FlushTransposed cut them.
    getRemaining_ = length;
    getFill_ = getPos_ = 0;
}

int CCryptFile::GetTransposedByte() {
    if (getPos_ == getFill_) {
        if (getRemaining_ == 0) return -1;
        std::uint32_t n = getRemaining_ < kBlockSize ? getRemaining_ : static_cast<std::uint32_t>(kBlockSize);
        getPos_ = getFill_ = 0;
        if (UntransposeBlock(n, getBuf_.data()) != n) {
            // A failed read ends the stream: this and later calls return -1.
            getRemaining_ = 0;
            return -1;
        }
        getFill_ = n;
        getRemaining_ -= n;
    }
    return getBuf_[getPos_++];
}

void CCryptFile::ScramblePassword(std::uint8_t* record) {
    // Only mode 1 scrambles; modes 0 and 2 leave the record as it is.
    if (state_.mode != kCryptKeystream) return;
    // An XOR with a stream from offset 0 is its own inverse, so the same call scrambles and
    // unscrambles.
    XorKeystream(0, state_.gen, record, kPasswordRecordSize);
}

void CCryptFile::PadPassword(std::uint8_t* record) {
    std::size_t end = 0;
    while (end < kPasswordRecordSize && record[end] != 0) {
        record[end] = CharUpper(record[end]);
        ++end;
    }
    // The zero terminator stays and the bytes after it get random filler; e.g. "Open Sesame" keeps
    // byte 11 zero and fills bytes 12 to 63. If there is no zero, or the zero is at byte 63,
    // nothing is filled.
    if (end + 1 < kPasswordRecordSize) random::Fill(record + end + 1, kPasswordRecordSize - end - 1);
    ScramblePassword(record);
    // The verified flag lives outside this object; PasswordVerified reads it.
    SetPasswordVerified(1);
}

int CCryptFile::ComparePassword(const std::uint8_t* stored, std::uint32_t length, const char* candidate) {
    std::uint8_t buf[kPasswordRecordSize] = {};
    // The candidate is cut to 63 bytes and zero-padded, so it matches a padded record up to and
    // including the terminator.
    std::size_t n = candidate ? std::strlen(candidate) : 0;
    if (n > kPasswordRecordSize - 1) n = kPasswordRecordSize - 1;
    for (std::size_t i = 0; i < n; ++i) buf[i] = CharUpper(static_cast<std::uint8_t>(candidate[i]));
    // Scrambled as PadPassword scrambled the stored record, so the two compare byte for byte.
    ScramblePassword(buf);
    // A length from a file header beyond the record cannot match.
    int equal = length <= kPasswordRecordSize && std::memcmp(buf, stored, length) == 0 ? 1 : 0;
    // The flag takes the outcome of every comparison, a failure included.
    SetPasswordVerified(equal);
    return equal;
}

}  // namespace orvo::postoffice
