// Item streams and item handles: how a host reads and writes the bytes of
// one item of a message. The host opens an item handle on an item list
// standing on the item (MeItemOpen), with a format that names both a kind
// of stream and the part of the item that holds the bytes:
//
//   kind 1, raw (three-part items): 1 part 1, 2 part 0 (both scrambled),
//       -1 part -1 (plain)
//   kind 2, bitmap (read only, plain): 4 the part not numbered -1, 20 the
//       part numbered -1, or the default picture header when there is none
//   kind 3, text (file items, scrambled): 8 part 0, 40 part 1, 24 part 2
//       (its first piece 256 bytes), 72 part 3, 136 part 4, 0x30005 part 5
//   kind 4, PCX (pictures): 16, read through the PCX reader, written with
//       the 128-byte header as a piece of its own
//
// A format whose high 16 bits are 1 to 4 names that kind directly; any other
// format is refused. An item whose type (its first part's) differs from the
// kind is refused; an item without parts takes any kind, and the part the
// stream makes fixes its type.
//
// Every stream moves the bytes through one buffer (512 bytes as MeItemOpen
// makes them, 4,096 for pictures), a chunk at a time, so the content file is
// touched once per chunk and scrambled parts keep their 512-byte pieces. A
// stream is opened to read (mode 1) or to write (mode 2, which makes the
// part: a new one, or the item's part of that number emptied) and moves
// bytes only in that direction. A drain that stores fewer bytes than asked
// marks the stream failed: Write gives 0 from then on and Close -1.
//
// Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <memory>

#include "postoffice/include/status.h"
#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

class CItemStore;
class CObjectList;
class CPcxReader;

// Stream kinds.
enum : std::uint16_t {
    kItemKindRaw = 1,
    kItemKindBitmap = 2,
    kItemKindText = 3,
    kItemKindPcx = 4,
};

// Open modes.
enum : std::uint16_t {
    kItemModeRead = 1,   // bit 0: an existing part is read
    kItemModeWrite = 2,  // bit 1: the write buffer, flushed at Close
};

// Attribute ids of an item stream.
enum : std::uint32_t {
    kItemStreamAttrValue = 0x20000014,  // the part value word (16-bit)
    kItemStreamAttrSize = 0x4000001f,   // the part's size (32-bit)
};

inline constexpr std::uint16_t kItemBufferSize = 512;
inline constexpr std::uint16_t kItemPcxBufferSize = 4096;
inline constexpr std::uint16_t kDefaultPictureHeaderSize = 182;

// The stream kind a format names, 0 for none.
std::uint16_t ItemStreamKind(std::int32_t format);

// The default picture header of a bitmap item without a header part, built
// from its first part's part number and part value (0 and 0 for an item
// without parts): 182 bytes into `out`. Part numbers 4, 6, 7, 14, 16 and 18
// carry the 17-colour palette; the others have bytes 40 to 177 zero.
void BuildDefaultPictureHeader(std::int16_t partNumber, std::uint16_t partValue, std::uint8_t* out);

// Goes to the store's first part numbered `number` (among all its parts):
// true when found; the position is kept when there is none.
bool GoToPartNumbered(CItemStore& store, std::int16_t number);
// Makes (or empties) the part numbered `number` of the store's item with
// the item type, part number and part value given, leaving the store on
// it: 0, the store's Add status, or -1 when the entry is not there after.
std::int16_t MakeItemPart(CItemStore& store, std::int16_t number, std::uint16_t itemType, std::uint16_t value);
// Makes (or empties) part 0 (value 1) of the store's item, making an empty
// part 1 first when the item has none: a part 0 always goes with a part 1.
std::int16_t MakePartZeroWithPartOne(CObjectList* list, CItemStore& store, std::uint16_t partOneType,
                                     std::uint16_t partOneValue, std::uint16_t partZeroType);

class CItemStream : public CMeObject {
public:
    // Over `store` (not owned), with a buffer of `bufferSize` bytes.
    CItemStream(CItemStore* store, std::uint16_t bufferSize);
    ~CItemStream() override;
    CItemStream(const CItemStream&) = delete;
    CItemStream& operator=(const CItemStream&) = delete;

    // Up to `length` bytes into `destination`: the count (0 on a stream
    // opened for writing).
    std::uint32_t Read(std::uint32_t length, void* destination);
    // All `length` bytes taken: `length`; 0 when a drain fell short (the
    // stream is failed from then on) and on a stream opened for reading.
    virtual std::uint32_t Write(std::uint32_t length, const void* source);
    // Keeps the format and the mode and opens the kind's part: 0, -1 (no
    // buffer, a mode other than 1 and 2, the part not there to read), -17
    // (a format the kind does not write), or the item store's Add status.
    virtual std::int16_t Open(std::int32_t format, std::uint16_t mode);
    // Drains the pending bytes: 0, or -1 when fewer were stored.
    virtual std::int16_t Flush();
    // On a stream opened for writing: Flush (its -1 returned), then the
    // part's content closed. 0.
    virtual std::int16_t Close();
    // Origin 0 from the part's start, 1 from Tell; the new offset, or -1
    // (another origin, a negative result, a stream not opened for reading).
    // An offset past the part's end leaves nothing to read.
    virtual std::int64_t Seek(std::int64_t offset, int origin);
    // The offset of the next byte to be read: 0 before the first fetch and
    // always on a stream opened for writing.
    std::uint32_t Tell() const;
    // kItemStreamAttrValue sets the part value word (16-bit): 0, also when
    // the format's part is missing; -1 for a stored message's part (only
    // read) and for other ids.
    virtual std::int16_t SetAttribute(std::uint32_t id, const void* buffer);
    // kItemStreamAttrValue: the part value word (16-bit); kItemStreamAttrSize:
    // the part's size (32-bit). 0 (the buffer untouched when the part is
    // missing), or -1 for other ids.
    virtual std::int16_t GetAttribute(std::uint32_t id, void* buffer);

    std::int32_t Format() const { return format_; }
    std::uint16_t Mode() const { return mode_; }
    bool Failed() const { return failed_; }

protected:
    // The next piece of the part into `buffer`: the count.
    virtual std::uint16_t Fill(std::uint16_t length, std::uint8_t* buffer) = 0;
    // Stores `length` bytes of `buffer`: the count stored.
    virtual std::uint16_t Drain(std::uint16_t length, const std::uint8_t* buffer) = 0;
    // Goes to the part entry of the format in the store: true when there is one.
    virtual bool FindPart(std::int32_t format) = 0;
    // The kind's own Open after the base's checks.
    virtual std::int16_t OpenPart() = 0;
    // The size of the first chunk (read or write); the buffer size after it.
    virtual std::uint16_t FirstChunk() const { return bufferSize_; }
    // Drains the full buffer: true when every byte was stored (the buffer is
    // then free again).
    virtual bool DrainFull();
    // Finds the part and goes to its offset 0: true when it is there.
    bool OpenForReading();
    // Makes (or empties) the part numbered `number` with the item type,
    // part number and part value given: 0, or the store's Add status.
    std::int16_t MakePart(std::int16_t number, std::uint16_t itemType, std::uint16_t value) {
        return MakeItemPart(*store_, number, itemType, value);
    }
    // The current part's data bytes (the 18 of its entry), null for none.
    std::uint8_t* PartEntry();
    bool Reading() const { return mode_ == kItemModeRead; }
    bool Writing() const { return mode_ == kItemModeWrite; }
    // Drains (chunk - free) bytes from the buffer's start; false when short.
    bool DrainPending();

    CItemStore* store_;
    std::uint16_t chunk_ = 0;
    std::uint16_t bufferSize_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint16_t cursor_ = 0;     // read or write cursor into the buffer
    std::uint16_t available_ = 0;  // available to read, or free to write
    bool end_ = false;
    std::uint32_t fetched_ = 0;
    std::uint16_t mode_ = 0;
    std::int32_t format_ = 0;
    bool failed_ = false;
};

class CRawItemStream : public CItemStream {
public:
    // `parent` is the item list the store is scoped by.
    CRawItemStream(CItemStore* store, std::uint16_t bufferSize, CObjectList* parent)
        : CItemStream(store, bufferSize), parent_(parent) {}

protected:
    std::uint16_t Fill(std::uint16_t length, std::uint8_t* buffer) override;
    std::uint16_t Drain(std::uint16_t length, const std::uint8_t* buffer) override;
    bool FindPart(std::int32_t format) override;
    std::int16_t OpenPart() override;

private:
    CObjectList* parent_;
    bool scrambled_ = false;
};

class CBitmapItemStream : public CItemStream {
public:
    using CItemStream::CItemStream;
    std::int16_t GetAttribute(std::uint32_t id, void* buffer) override;

protected:
    std::uint16_t Fill(std::uint16_t length, std::uint8_t* buffer) override;
    std::uint16_t Drain(std::uint16_t, const std::uint8_t*) override { return 0; }
    bool FindPart(std::int32_t format) override;
    std::int16_t OpenPart() override;

private:
    bool headerPending_ = false;
};

class CTextItemStream : public CItemStream {
public:
    using CItemStream::CItemStream;

protected:
    std::uint16_t Fill(std::uint16_t length, std::uint8_t* buffer) override;
    std::uint16_t Drain(std::uint16_t length, const std::uint8_t* buffer) override;
    bool FindPart(std::int32_t format) override;
    std::int16_t OpenPart() override;
    std::uint16_t FirstChunk() const override;
};

class CPcxItemStream : public CItemStream {
public:
    // Always with a 4,096-byte buffer; `parent` is the item list.
    CPcxItemStream(CItemStore* store, CObjectList* parent);
    ~CPcxItemStream() override;
    // A picture is read in the reader's pieces: -1.
    std::int64_t Seek(std::int64_t, int) override { return -1; }
    std::int16_t Flush() override;

protected:
    std::uint16_t Fill(std::uint16_t length, std::uint8_t* buffer) override;
    std::uint16_t Drain(std::uint16_t length, const std::uint8_t* buffer) override;
    bool FindPart(std::int32_t format) override;
    std::int16_t OpenPart() override;
    bool DrainFull() override;

private:
    // Stores the 128-byte header as a piece of its own, the rest moved to
    // the buffer's start: false when short.
    bool DrainHeader();

    CObjectList* parent_;
    std::unique_ptr<CPcxReader> reader_;
    bool headerWritten_ = false;
};

class CItemHandle : public CMeObject {
public:
    // Over the item `itemList` stands on; the item type is read now.
    CItemHandle(CObjectList* itemList, std::uint16_t bufferSize);
    ~CItemHandle() override;
    CItemHandle(const CItemHandle&) = delete;
    CItemHandle& operator=(const CItemHandle&) = delete;

    // Makes the stream of the format's kind and opens it: 0, or the failure
    // (-1 also for a format that names no kind, or an item of another type).
    std::int16_t Open(std::int32_t format, std::uint16_t mode);
    CItemStream* Stream() const { return stream_.get(); }
    std::int16_t ItemType() const { return itemType_; }

private:
    CObjectList* list_;
    std::unique_ptr<CItemStore> store_;
    std::unique_ptr<CItemStream> stream_;
    std::uint16_t bufferSize_;
    std::int16_t itemType_ = -1;
};

// The item calls the exports forward to.
// A handle over the item `list` stands on, opened with the format and
// mode; null for a null list or a failed open.
CItemHandle* MeItemOpen(CObjectList* list, std::uint32_t format, std::uint16_t mode);
std::uint32_t MeItemRead(CItemHandle* item, void* buffer, std::uint32_t length);
std::uint32_t MeItemWrite(CItemHandle* item, const void* buffer, std::uint32_t length);
// The new offset, 0xFFFFFFFF on failure, 0 for a null item.
std::uint32_t MeItemSeek(CItemHandle* item, std::int32_t offset, std::int32_t origin);
std::uint32_t MeItemTell(CItemHandle* item);
// -1 for a null item or buffer; else the stream's answer.
std::int16_t MeItemGetAttribute(CItemHandle* item, std::uint32_t id, void* buffer);
std::int16_t MeItemSetAttribute(CItemHandle* item, std::uint32_t id, const void* buffer);
// -1 for a null item; else the stream's Close, and the handle is deleted.
std::int16_t MeItemClose(CItemHandle* item);

}  // namespace orvo::postoffice
