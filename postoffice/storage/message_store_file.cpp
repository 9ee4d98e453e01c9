#include "postoffice/storage/message_store_file.h"

#include <algorithm>
#include <cstring>

#include "postoffice/storage/engine.h"

namespace orvo::postoffice {

CMessageStoreFile::CMessageStoreFile(CSessionLink* session, const char* name, const KeyRecord* creator)
    : CCryptFile(session, name, creator) {}

CMessageStoreFile::~CMessageStoreFile() { EngineFree(buffer_); }

bool CMessageStoreFile::Open(std::uint32_t mode) {
    cacheValid_ = false;
    if (!opened_) {
        if (!CCryptFile::Open(mode)) return false;
        opened_ = true;
        return true;
    }
    if (!CDiskFile::Close()) return false;
    return CDiskFile::Open(mode);
}

int CMessageStoreFile::Close() {
    discarded_ += fill_;
    fill_ = 0;
    EngineFree(buffer_);
    buffer_ = nullptr;
    cacheValid_ = false;
    return CCryptFile::Close();
}

void CMessageStoreFile::Flush() {
    cacheValid_ = false;
    CCryptFile::Flush();
}

int CMessageStoreFile::ReadKeyBlock() {
    MutableState().mode = kCryptCipher;
    return 1;
}

bool CMessageStoreFile::LoadCache(std::uint32_t block) {
    cacheValid_ = CCryptFile::Read(512, cache_.data()) == 512;
    cacheBlock_ = block;
    return cacheValid_;
}

std::uint16_t CMessageStoreFile::Read(std::uint16_t count, void* buffer) {
    if (count == 0) return 0;
    if (State().mode == kCryptNone) return CDiskFile::Read(count, buffer);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int32_t at = Tell();
    if (at < 0) return 0;
    const auto p = static_cast<std::uint32_t>(at);
    const std::uint32_t b = p & ~511u;
    std::uint32_t total = 0;
    if (p != b) {
        if (cacheValid_ && cacheBlock_ == b) {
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
        const std::uint32_t direct = left & ~511u;
        if (CCryptFile::Read(static_cast<std::uint16_t>(direct), out + total) != direct) {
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
    cacheValid_ = false;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t taken = 0;
    while (taken < count) {
        const std::uint32_t n = std::min<std::uint32_t>(count - taken, kStoreWriteBufferSize - fill_);
        std::memcpy(buffer_ + fill_, in + taken, n);
        fill_ += n;
        if (fill_ == kStoreWriteBufferSize) {
            const std::uint16_t written = WriteBuffered(kStoreWriteBufferSize);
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
    const std::uint32_t padded = (fill_ + 511) & ~511u;
    std::memset(buffer_ + fill_, 0, padded - fill_);
    return WriteBuffered(padded);
}

std::uint16_t CMessageStoreFile::FlushExact() {
    if (!buffer_) return 0;
    return WriteBuffered(fill_);
}

}  // namespace orvo::postoffice
