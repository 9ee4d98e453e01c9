// CDbRecord: one generic record of a handheld database as the desktop holds
// it (identifier, position, category, attribute bits, private flag, marks,
// data), and RemoteRecordBlock, the synchronisation manager's 28-byte record
// transfer block that a record converts to and from.
//
// A record always owns its data (a private copy). Records are plain values
// owned by whoever made them; the record manager owns the ones it holds and
// hands out pointers or copies. Not thread-safe, like any other value.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo::notepad {

// Record attribute bits (the `attributes` word).
enum : std::uint32_t {
    kAttrDeleted = 1,
    kAttrArchived = 2,
    kAttrModified = 4,
    kAttrFourth = 8,
    kAttrNone = 32,  // what GetAttributesOrNone gives for a record without bits
};
// Bit of the `marks` word.
enum : std::uint32_t { kMarkMarked = 1 };

// The synchronisation manager's packed transfer block. On a 32-bit build it
// is 28 bytes: 0 handle byte, 1 u32 record identifier, 5 u16 index,
// 7 attribute byte, 8 u16 category, 10 u32 conduit value, 14 u32 record
// size, 18 u16 buffer size, 20 data pointer, 24 reserved u32. Here it lives
// only in memory, so the data pointer is a native pointer.
struct RemoteRecordBlock {
    std::uint8_t handle = 0;
    std::uint32_t recordId = 0;
    std::uint16_t index = 0;
    std::uint8_t attributes = 0;
    std::uint16_t category = 0;
    std::uint32_t conduitValue = 0;
    std::uint32_t recordSize = 0;
    std::uint16_t bufferSize = 0;
    std::uint8_t* data = nullptr;
    std::uint32_t reserved = 0;
};

// Attribute byte of a transfer block.
enum : std::uint8_t {
    kXferDeleted = 0x80,
    kXferModified = 0x40,
    kXferPrivate = 0x10,
    kXferArchived = 0x08,
};

class CDbRecord {
public:
    CDbRecord() = default;
    CDbRecord(const CDbRecord& other) { CopyFrom(other); }
    CDbRecord& operator=(const CDbRecord& other) { return CopyFrom(other); }

    // Operations in the order of the class's operation table.
    virtual ~CDbRecord();
    [[nodiscard]] virtual std::int32_t Reset();
    // 1 data lengths differ, 2 data bytes differ, 3 categories differ,
    // 4 private flags differ, 0 equal.
    virtual std::int32_t Compare(const CDbRecord& other) const;
    [[nodiscard]] virtual std::int32_t SetData(std::uint32_t size, const void* source);
    [[nodiscard]] virtual std::int32_t CopyDataOut(void* buffer, std::uint32_t* size) const;
    virtual std::uint32_t GetDataLength() const { return static_cast<std::uint32_t>(data_.size()); }
    virtual std::uint32_t GetAttributes() const { return attributes_; }
    virtual void SetAttributes(std::uint32_t word) { attributes_ = word; }
    virtual std::int32_t GetId() const { return id_; }
    virtual std::int32_t GetIndex() const { return index_; }
    virtual std::int32_t GetCategory() const { return category_; }
    virtual void SetId(std::int32_t value) { id_ = value; }
    virtual void SetIndex(std::int32_t value) { index_ = value; }
    virtual void SetCategory(std::int32_t value) { category_ = value; }
    virtual bool IsDeleted() const { return (attributes_ & kAttrDeleted) != 0; }
    virtual bool IsArchived() const { return (attributes_ & kAttrArchived) != 0; }
    virtual bool IsModified() const { return (attributes_ & kAttrModified) != 0; }
    virtual bool HasNoAttributes() const { return attributes_ == 0; }
    virtual bool IsFourthBitSet() const { return (attributes_ & kAttrFourth) != 0; }
    virtual bool IsPrivate() const { return private_ != 0; }
    virtual bool HasAttributes() const { return attributes_ != 0; }
    virtual bool IsMarked() const { return (marks_ & kMarkMarked) != 0; }
    virtual void SetPrivate(std::int32_t value) { private_ = value; }
    virtual void SetFourthBit(bool on) { SetBit(kAttrFourth, on); }
    virtual void SetDeleted(bool on) { SetBit(kAttrDeleted, on); }
    virtual void SetArchived(bool on) { SetBit(kAttrArchived, on); }
    virtual void SetModified(bool on) { SetBit(kAttrModified, on); }
    virtual void SetMarked(bool on) { marks_ = on ? (marks_ | kMarkMarked) : (marks_ & ~kMarkMarked); }
    virtual void ClearAttributes() { attributes_ = 0; }
    virtual void ClearAttributesAndMarks() {
        attributes_ = 0;
        ClearMarks();
    }
    virtual std::uint32_t GetAttributesOrNone() const { return attributes_ ? attributes_ : kAttrNone; }
    [[nodiscard]] virtual std::int32_t Assign(const CDbRecord& other);
    virtual std::uint32_t TestMarks(std::uint32_t mask) const { return marks_ & mask; }
    virtual void AddMarks(std::uint32_t mask) { marks_ |= mask; }
    virtual void ClearMarks() { marks_ = 0; }
    [[nodiscard]] virtual std::int32_t FromTransferBlock(const RemoteRecordBlock& block);
    [[nodiscard]] virtual std::int32_t ToTransferBlock(RemoteRecordBlock* block) const;
    // One log line naming the record; `size` is the room of `text` in bytes.
    virtual std::int32_t Describe(char* text, std::uint32_t* size) const;
    virtual void SetTransferIndex(std::int32_t value) { transferIndex_ = value; }
    virtual std::int32_t GetTransferIndex() const { return transferIndex_; }

    // Non-table operations.
    [[nodiscard]] std::int32_t AllocData(std::uint32_t size);  // zeroed; 4354 leaves no data
    void FreeData() { std::vector<std::uint8_t>().swap(data_); }
    std::uint8_t* GetData() { return data_.empty() ? nullptr : data_.data(); }
    const std::uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }
    CDbRecord& CopyFrom(const CDbRecord& other);

    std::uint8_t GetTransferHandle() const { return static_cast<std::uint8_t>(transferHandle_); }
    void SetTransferHandle(std::uint8_t value) { transferHandle_ = value; }
    std::uint32_t GetMarks() const { return marks_; }

private:
    void SetBit(std::uint32_t bit, bool on) { attributes_ = on ? (attributes_ | bit) : (attributes_ & ~bit); }

    std::int32_t id_ = -1;
    std::int32_t index_ = -1;
    std::int32_t category_ = 0;
    std::uint32_t attributes_ = 0;
    std::vector<std::uint8_t> data_;
    std::uint32_t transferHandle_ = 0;
    std::int32_t private_ = 0;
    std::uint32_t marks_ = 0;
    std::int32_t transferIndex_ = -1;
};

}  // namespace orvo::notepad
