// Categories of a handheld database: CDbCategory (one named category in one
// of 16 slots), CDbCategoryMgr (the 16 slots, unpacked from and packed into
// the 276-byte NoteCategoryBlock at the start of the application-information
// data), the byte-order helpers and the file-safe form of a category name.
//
// Names are 8-bit texts of the system code page; cutting never splits a
// double-byte character. A manager owns copies of the categories it holds.
// Plain values, not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace orvo::notepad {

constexpr int kCategorySlots = 16;
constexpr std::uint32_t kCategoryBlockSize = 276;
constexpr std::uint32_t kCategoryNameBytes = 16;  // 15 bytes and a zero
constexpr std::uint32_t kCategoryFileNameBytes = 256;
constexpr std::uint32_t kCategoryRenamed = 0x10;  // CDbCategory flag

std::uint32_t SwapBytes32(std::uint32_t value);
std::uint16_t SwapBytes16(std::uint16_t value);

// Copies at most *size - 1 bytes of `name` (never splitting a double-byte
// character) into `buffer`, zero-terminated, with every character that a
// file name cannot hold turned into "_"; *size becomes the length.
[[nodiscard]] std::int32_t MakeFileName(std::string_view name, char* buffer, std::uint32_t* size);

class CDbCategory {
public:
    CDbCategory() = default;
    CDbCategory(const CDbCategory&) = default;
    CDbCategory& operator=(const CDbCategory&) = default;

    virtual ~CDbCategory();
    virtual std::int32_t GetIndex() const { return index_; }
    virtual std::int32_t GetId() const { return id_; }
    virtual const char* GetNamePointer() const { return name_[0] ? name_.data() : nullptr; }
    [[nodiscard]] virtual std::int32_t CopyName(char* buffer, std::uint32_t* size) const;
    [[nodiscard]] virtual std::int32_t CopyFileName(char* buffer, std::uint32_t* size) const;
    virtual std::uint32_t GetFlags() const { return flags_; }
    virtual void SetId(std::int32_t id) { id_ = id; }
    [[nodiscard]] virtual std::int32_t SetName(std::string_view text);  // 4356 when cut
    virtual void SetFileName(std::string_view text);
    virtual void SetFlags(std::uint32_t flags) { flags_ = flags; }
    virtual void SetRenamed(bool on) { flags_ = on ? (flags_ | kCategoryRenamed) : (flags_ & ~kCategoryRenamed); }
    virtual bool IsRenamed() const { return (flags_ & kCategoryRenamed) != 0; }
    virtual void SetIndex(std::int32_t index) { index_ = index; }
    virtual bool Equals(const CDbCategory& other) const;

    std::string_view Name() const;

private:
    std::int32_t index_ = -1;
    std::int32_t id_ = -1;
    std::array<char, kCategoryNameBytes> name_{};
    std::array<char, kCategoryFileNameBytes> fileName_{};
    std::uint32_t flags_ = 0;
};

class CDbCategoryMgr {
public:
    CDbCategoryMgr() = default;
    CDbCategoryMgr(const CDbCategoryMgr&) = delete;
    CDbCategoryMgr& operator=(const CDbCategoryMgr&) = delete;

    virtual ~CDbCategoryMgr();
    [[nodiscard]] virtual std::int32_t Unpack(const std::uint8_t* block, std::uint32_t size);
    [[nodiscard]] virtual std::int32_t Pack(std::uint8_t* block, std::uint32_t* size);
    virtual std::int32_t GetCount() const { return count_; }
    virtual CDbCategory* FindById(std::int32_t id);
    virtual CDbCategory* FindByName(std::string_view text);
    virtual CDbCategory* GetAt(std::int32_t index);
    virtual CDbCategory* First();
    virtual CDbCategory* Next();
    virtual std::int32_t FirstFreeIndex() const;
    virtual void MarkAllRenamed();
    [[nodiscard]] virtual std::int32_t AddAndMarkChanged(const CDbCategory& category);
    [[nodiscard]] virtual std::int32_t ReplaceAt(std::int32_t index, const CDbCategory& category);
    [[nodiscard]] virtual std::int32_t RenameAt(std::int32_t index, std::string_view text);
    [[nodiscard]] virtual std::int32_t RemoveAt(std::int32_t index);
    [[nodiscard]] virtual std::int32_t RemoveById(std::int32_t id);
    [[nodiscard]] virtual std::int32_t RemoveByName(std::string_view text);
    virtual bool IsChanged() const { return changed_; }
    virtual void SetChanged(bool on) { changed_ = on; }
    virtual bool SameAs(const CDbCategoryMgr& other) const;
    virtual void Clear();
    [[nodiscard]] virtual std::int32_t Add(const CDbCategory& category);
    virtual std::int32_t NewId() { return -1; }  // identifiers come from the handheld
    virtual std::uint16_t SwapBytes16(std::uint16_t value) const { return notepad::SwapBytes16(value); }
    [[nodiscard]] virtual std::int32_t MakeFileName(std::string_view name, char* buffer, std::uint32_t* size) const {
        return notepad::MakeFileName(name, buffer, size);
    }

private:
    std::array<std::unique_ptr<CDbCategory>, kCategorySlots> slots_;
    std::int32_t count_ = 0;
    std::int32_t cursor_ = 0;
    bool changed_ = false;
    // Kept from the last Unpack so that a Pack writes them back.
    std::uint16_t renamedMask_ = 0;
    std::uint8_t lastUniqueId_ = 0;
};

}  // namespace orvo::notepad
