/*
 * Implements the byte-level CDynArray: count_ used slots of elementSize_ bytes out of capacity_,
 * held in one block from the engine allocator, plus a cursor for walking. Grow is the only path
 * that enlarges storage and raises the count. Append and the sorted insert both call it before Set
 * fills the new slot. Each walk step first calls Resync, which turns a cursor of -1 left by Locate
 * back into an index by searching for key_.
 */
#include "postoffice/storage/dyn_array.h"

#include "postoffice/storage/engine.h"

namespace orvo::postoffice {

// A negative capacity becomes 0 and the element size becomes at least 1. A zero capacity still
// gets a buffer, because EngineAlloc turns 0 bytes into 1. A failed allocation leaves buffer_
// null, and the null-buffer checks make later calls do nothing.
CDynArray::CDynArray(std::int16_t capacity, std::int16_t elementSize)
    : capacity_(capacity < 0 ? 0 : capacity), elementSize_(elementSize < 1 ? 1 : elementSize) {
    buffer_ = static_cast<std::uint8_t*>(
        EngineAlloc(static_cast<std::size_t>(capacity_) * static_cast<std::size_t>(elementSize_)));
}

CDynArray::~CDynArray() { EngineFree(buffer_); }

std::int16_t CDynArray::Find(const void* item) {
    if (!buffer_ || !item) return -1;
    // The scan goes through the virtual Equal, so typed subclasses compare values rather than
    // bytes. With duplicates, the lowest index wins.
    for (std::int16_t i = 0; i < count_; ++i)
        if (Equal(i, item)) return i;
    return -1;
}

void CDynArray::Append(const void* item) {
    // Grow has already raised count_ by one, so the new last index is count_ - 1. On a refused or
    // failed growth nothing is written.
    if (Grow(1, -1)) Set(static_cast<std::int16_t>(count_ - 1), item);
}

void CDynArray::Set(std::int16_t index, const void* item) {
    if (!buffer_ || index < 0 || index >= count_) return;
    std::memcpy(Slot(index), item, static_cast<std::size_t>(elementSize_));
}

int CDynArray::Compare(std::int16_t index, const void* item) {
    // This is raw byte order, not value order: an int16 -1 compares greater than 1 because its
    // bytes are 0xFF. The result is squashed to -1, 0 or 1.
    int c = std::memcmp(Slot(index), item, static_cast<std::size_t>(elementSize_));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CDynArray::Resync() {
    // Only a cursor of -1, as left by Locate, is re-found. An absent key keeps the cursor at -1
    // and the result at 0.
    if (cursor_ == -1) cursor_ = Find(key_);
    return (buffer_ && cursor_ >= 0 && cursor_ < count_) ? 1 : 0;
}

int CDynArray::Grow(std::int16_t n, std::int16_t position) {
    if (!buffer_ || n < 0) return 0;
    int needed = count_ + n;
    if (needed > kMaxElements) return 0;  // refuse rather than wrap the 16-bit count
    if (needed > capacity_) {
        // Growth adds steps of 100 slots beyond what n needs: capacity 100 grown by 1 gives 200,
        // and by 150 gives 100 + 100 * 2 = 300. The cap below still covers needed, since needed
        // was checked against kMaxElements.
        int newCapacity = capacity_ + 100 * (n / 100 + 1);
        if (newCapacity > kMaxElements) newCapacity = kMaxElements;
        std::size_t newBytes = static_cast<std::size_t>(newCapacity) * static_cast<std::size_t>(elementSize_);
        auto* fresh = static_cast<std::uint8_t*>(EngineAlloc(newBytes));
        if (!fresh) {
            // A failed allocation drops the old elements too. The result is an empty array with no
            // buffer, which refuses every later Grow.
            capacity_ = 0;
            count_ = 0;
            EngineFree(buffer_);
            buffer_ = nullptr;
            return 0;
        }
        std::size_t oldBytes = static_cast<std::size_t>(capacity_) * static_cast<std::size_t>(elementSize_);
        std::memcpy(fresh, buffer_, oldBytes < newBytes ? oldBytes : newBytes);
        EngineFree(buffer_);
        buffer_ = fresh;
        capacity_ = static_cast<std::int16_t>(newCapacity);
    }
    // Opens a gap of n slots at position by moving the tail up. Position -1 or count_ appends at
    // the end. The new slots stay uninitialised until the caller Sets them.
    if (position != -1 && position >= 0 && position < count_) {
        std::memmove(Slot(static_cast<std::int16_t>(position + n)), Slot(position),
                     static_cast<std::size_t>(count_ - position) * static_cast<std::size_t>(elementSize_));
    }
    count_ = static_cast<std::int16_t>(needed);
    return 1;
}

void CDynArray::RemoveCurrent() {
    if (!buffer_ || count_ <= 0 || cursor_ < 0 || cursor_ >= count_) return;
    std::memmove(Slot(cursor_), Slot(static_cast<std::int16_t>(cursor_ + 1)),
                 static_cast<std::size_t>(count_ - cursor_ - 1) * static_cast<std::size_t>(elementSize_));
    --count_;
    // The cursor goes back to 0 rather than staying on the following element.
    cursor_ = 0;
}

// First and Last set the cursor themselves, so a cursor that could not be
// re-found (a Locate of an absent value) does not block the array for good.
void* CDynArray::First() {
    Resync();
    if (!buffer_ || count_ == 0) return nullptr;
    cursor_ = 0;
    return Slot(cursor_);
}

void* CDynArray::Last() {
    Resync();
    if (!buffer_ || count_ == 0) return nullptr;
    cursor_ = static_cast<std::int16_t>(count_ - 1);
    return Slot(cursor_);
}

void* CDynArray::Next() {
    // At the last element, Next returns null and leaves the cursor where it is, so a following
    // Prev still steps back from there.
    if (!Resync() || cursor_ + 1 >= count_) return nullptr;
    ++cursor_;
    return Slot(cursor_);
}

void* CDynArray::Prev() {
    if (!Resync() || cursor_ <= 0) return nullptr;
    --cursor_;
    return Slot(cursor_);
}

}  // namespace orvo::postoffice
