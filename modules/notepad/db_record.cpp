/*
 * Implements CDbRecord's out-of-line operations: reset, compare, data ownership and copy-out,
 * whole-record copies, and conversion to and from the packed transfer block. Every data change
 * goes through FreeData first, so a failed allocation leaves the record with no data rather than
 * stale bytes. The conversion maps the block's attribute byte to the record's attribute word plus
 * a separate private flag, and back.
 */
#include "modules/notepad/db_record.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "modules/notepad/store_status.h"

namespace orvo::notepad {

CDbRecord::~CDbRecord() = default;

// Brings every field back to its member-initializer value, so a reset record matches a
// default-constructed one: no data, and identifier, index and transfer index all -1.
std::int32_t CDbRecord::Reset() {
    FreeData();
    id_ = -1;
    index_ = -1;
    category_ = 0;
    attributes_ = 0;
    transferHandle_ = 0;
    marks_ = 0;
    private_ = 0;
    transferIndex_ = -1;
    return kOk;
}

// Checks run in a fixed order and report only the first difference. Identifier, index, attributes
// and marks are never compared.
std::int32_t CDbRecord::Compare(const CDbRecord& other) const {
    if (data_.size() != other.data_.size()) return 1;
    if (data_ != other.data_) return 2;
    if (category_ != other.category_) return 3;
    if (private_ != other.private_) return 4;
    return 0;
}

// Frees before allocating, so a failed allocation leaves no data instead of the old bytes.
std::int32_t CDbRecord::AllocData(std::uint32_t size) {
    FreeData();
    try {
        data_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        FreeData();
        return kOutOfMemory;
    }
    return kOk;
}

std::int32_t CDbRecord::SetData(std::uint32_t size, const void* source) {
    FreeData();
    // A size of zero clears the data and succeeds without looking at source, even when source is
    // null.
    if (size == 0) return kOk;
    if (source == nullptr) return kNullArgument;
    if (std::int32_t st = AllocData(size); st != kOk) return st;
    std::memcpy(data_.data(), source, size);
    return kOk;
}

std::int32_t CDbRecord::CopyDataOut(void* buffer, std::uint32_t* size) const {
    if (buffer == nullptr || size == nullptr) return kNullBuffer;
    // With no data, a zero byte goes into the buffer if *size allows at least one byte, and *size
    // becomes 0.
    if (data_.empty()) {
        if (*size > 0) static_cast<char*>(buffer)[0] = 0;
        *size = 0;
        return kOk;
    }
    // The buffer is left untouched and *size reports the length needed, so the caller can retry.
    // For example, 5-byte data with *size 4 sets *size to 5.
    if (*size < data_.size()) {
        *size = static_cast<std::uint32_t>(data_.size());
        return kBufferTooSmall;
    }
    std::memcpy(buffer, data_.data(), data_.size());
    *size = static_cast<std::uint32_t>(data_.size());
    return kOk;
}

CDbRecord& CDbRecord::CopyFrom(const CDbRecord& other) {
    if (this == &other) return *this;
    id_ = other.id_;
    index_ = other.index_;
    category_ = other.category_;
    attributes_ = other.attributes_;
    data_ = other.data_;
    transferHandle_ = other.transferHandle_;
    marks_ = other.marks_;
    private_ = other.private_;
    transferIndex_ = other.transferIndex_;
    return *this;
}

std::int32_t CDbRecord::Assign(const CDbRecord& other) {
    try {
        CopyFrom(other);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

std::int32_t CDbRecord::FromTransferBlock(const RemoteRecordBlock& block) {
    // The record size comes from the other side; it must lie inside the
    // buffer the block describes.
    if (block.recordSize > block.bufferSize) return kBufferTooSmall;
    // Both checks run before FreeData, so a refused block leaves the record exactly as it was.
    if (block.recordSize > 0 && block.data == nullptr) return kNullArgument;
    FreeData();
    id_ = static_cast<std::int32_t>(block.recordId);
    index_ = block.index;
    category_ = block.category;
    if (std::int32_t st = SetData(block.recordSize, block.data); st != kOk) return st;
    marks_ = 0;
    transferHandle_ = block.handle;
    // An attribute byte below 16 carries none of the deleted, modified or private bits, so the
    // word starts at kAttrNone (32). For example, 0x08 gives 32 + 2 = 34, while 0x10 gives 0 with
    // the private flag set.
    std::uint32_t attrs = block.attributes < 16 ? std::uint32_t{kAttrNone} : 0u;
    if (block.attributes & kXferDeleted) attrs += kAttrDeleted;
    if (block.attributes & kXferModified) attrs += kAttrModified;
    if (block.attributes & kXferArchived) attrs += kAttrArchived;
    attributes_ = attrs;
    private_ = (block.attributes & kXferPrivate) ? 1 : 0;
    return kOk;
}

std::int32_t CDbRecord::ToTransferBlock(RemoteRecordBlock* block) const {
    if (block == nullptr) return kNullArgument;
    block->recordId = static_cast<std::uint32_t>(id_);
    // A transfer index other than -1 overrides the record's own index; either value is truncated
    // to 16 bits.
    block->index = static_cast<std::uint16_t>(transferIndex_ == -1 ? index_ : transferIndex_);
    block->category = static_cast<std::uint16_t>(category_);
    // Identifier, index and category have already been written into the block when this size check
    // fails.
    if (block->bufferSize < data_.size()) return kBufferTooSmall;
    if (!data_.empty()) {
        if (block->data == nullptr) return kNullArgument;
        std::memcpy(block->data, data_.data(), data_.size());
    }
    block->recordSize = static_cast<std::uint32_t>(data_.size());
    block->handle = static_cast<std::uint8_t>(transferHandle_);
    std::uint8_t a = 0;
    if (IsDeleted()) a |= kXferDeleted;
    if (IsArchived()) a |= kXferArchived;
    if (IsModified()) a |= kXferModified;
    if (IsPrivate()) a |= kXferPrivate;
    block->attributes = a;
    return kOk;
}

namespace {
// The record's log lines; the note store never asks for them.
constexpr const char* kDescribeById = "Record ID %d";
constexpr const char* kDescribeByIndex = "Record at index %d";
}  // namespace

std::int32_t CDbRecord::Describe(char* text, std::uint32_t* size) const {
    if (text == nullptr || size == nullptr) return kNullBuffer;
    // The index form is chosen only when the record has no identifier but does have an index.
    const bool byIndex = id_ == -1 && index_ != -1;
    const char* message = byIndex ? kDescribeByIndex : kDescribeById;
    // Ten bytes beyond the format's length leave room for the number and the terminator. For
    // example, "Record at index %d" is 18 characters, so 28 bytes are needed. On success *size is
    // left unchanged.
    const std::uint32_t needed = static_cast<std::uint32_t>(std::strlen(message)) + 10;
    if (*size < needed) {
        *size = needed;
        return kBufferTooSmall;
    }
    std::snprintf(text, *size, message, byIndex ? index_ : id_);
    return kOk;
}

}  // namespace orvo::notepad
