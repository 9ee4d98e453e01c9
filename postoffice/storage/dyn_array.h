// CDynArray: the engine's growable array of fixed-size elements with a
// built-in cursor that can be re-found from a key, and its typed wrappers
// CTypedArray<T> (a default element returned when a walk or an index finds
// nothing) and CSortedArray<T> (ascending, no duplicates).
//
// Indices and counts are signed 16-bit; an array never grows past 32,767
// elements (Grow refuses instead of wrapping). Storage comes from the engine
// allocator; a failed growth drops the buffer and the array reports itself
// invalid, walks then give the default element. Nothing throws.
//
// An array is used by one thread at a time (the engine lock).
#pragma once

#include <cstdint>
#include <cstring>

namespace orvo::postoffice {

class CDynArray {
public:
    static constexpr std::int16_t kMaxElements = 32767;

    CDynArray(std::int16_t capacity, std::int16_t elementSize);
    virtual ~CDynArray();
    CDynArray(const CDynArray&) = delete;
    CDynArray& operator=(const CDynArray&) = delete;

    // Operations in table order.
    virtual std::int16_t Find(const void* item);
    virtual void Append(const void* item);
    virtual void Set(std::int16_t index, const void* item);
    virtual int Compare(std::int16_t index, const void* item);
    virtual bool Greater(std::int16_t index, const void* item) { return Compare(index, item) == 1; }
    virtual bool Less(std::int16_t index, const void* item) { return Compare(index, item) == -1; }
    virtual bool Equal(std::int16_t index, const void* item) { return Compare(index, item) == 0; }
    virtual int Resync();
    virtual int Grow(std::int16_t n, std::int16_t position);
    virtual void RemoveCurrent();

    // The walk; each step re-finds the cursor from the key first.
    void* First();
    void* Next();
    void* Prev();
    void* Last();

    std::int16_t count() const { return count_; }
    std::int16_t capacity() const { return capacity_; }
    std::int16_t cursor() const { return cursor_; }
    bool hasBuffer() const { return buffer_ != nullptr; }

protected:
    std::uint8_t* Slot(std::int16_t index) const {
        return buffer_ + static_cast<std::size_t>(index) * static_cast<std::size_t>(elementSize_);
    }

    std::uint8_t* buffer_ = nullptr;
    const void* key_ = nullptr;
    std::int16_t count_ = 0;
    std::int16_t capacity_ = 0;
    std::int16_t elementSize_ = 0;
    std::int16_t cursor_ = 0;
};

// The typed Append and Find hide the byte-level ones on purpose (bringing
// those in would make Append(0) ambiguous); clang warns of the hiding.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <typename T>
class CTypedArray : public CDynArray {
public:
    CTypedArray(std::int16_t capacity, T defaultValue)
        : CDynArray(capacity, static_cast<std::int16_t>(sizeof(T))), default_(defaultValue), keySlot_(defaultValue) {}

    T* First() { return Or(CDynArray::First()); }
    T* Next() { return Or(CDynArray::Next()); }
    T* Prev() { return Or(CDynArray::Prev()); }
    T* Last() { return Or(CDynArray::Last()); }
    std::int16_t Count() const { return count_; }
    int IsValid() const { return count_ != 0 && buffer_ != nullptr; }
    void Locate(const T& value) {
        keySlot_ = value;
        key_ = &keySlot_;
        cursor_ = -1;
    }
    T* At(std::int16_t index) {
        if (!buffer_ || index < 0 || index >= count_) return &default_;
        return reinterpret_cast<T*>(Slot(index));
    }
    // Typed Append and Find hide the byte-level ones of the base.
    void Append(const T& value) { CDynArray::Append(&value); }
    void Add(const T& value) { Append(value); }
    std::int16_t Find(const T& value) { return CDynArray::Find(&value); }

    void Set(std::int16_t index, const void* item) override {
        if (!buffer_ || index < 0 || index >= count_) return;
        std::memcpy(Slot(index), item, sizeof(T));
    }
    bool Greater(std::int16_t index, const void* item) override { return Value(index) > Item(item); }
    bool Less(std::int16_t index, const void* item) override { return Value(index) < Item(item); }
    bool Equal(std::int16_t index, const void* item) override { return Value(index) == Item(item); }

protected:
    T Value(std::int16_t index) const {
        T v;
        std::memcpy(&v, Slot(index), sizeof(T));
        return v;
    }
    static T Item(const void* item) {
        T v;
        std::memcpy(&v, item, sizeof(T));
        return v;
    }
    T* Or(void* p) { return p ? static_cast<T*>(p) : &default_; }

    T default_;
    T keySlot_;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

template <typename T>
class CSortedArray : public CTypedArray<T> {
public:
    using CTypedArray<T>::CTypedArray;

    // Index of value, or -1 with *position the index that keeps the order.
    std::int16_t BinarySearch(const T& value, std::int16_t* position) {
        std::int16_t dummy = 0;
        if (!position) position = &dummy;
        if (this->count_ == 0 || !this->buffer_) {
            *position = 0;
            return -1;
        }
        int low = 0, high = this->count_ - 1;
        while (low <= high) {
            int mid = (low + high) / 2;
            T v = this->Value(static_cast<std::int16_t>(mid));
            if (v == value) {
                *position = static_cast<std::int16_t>(mid);
                return static_cast<std::int16_t>(mid);
            }
            if (v < value)
                low = mid + 1;
            else
                high = mid - 1;
        }
        *position = static_cast<std::int16_t>(low);
        return -1;
    }

    void InsertSorted(const T& value) {
        std::int16_t pos = 0;
        if (BinarySearch(value, &pos) != -1) return;
        if (this->Grow(1, pos)) this->Set(pos, &value);
    }
};

}  // namespace orvo::postoffice
