// Byte streams: how item content and picture data move through the engine.
// Streams stack: each may draw on an inner stream, and the outermost one is
// what a caller talks to. Get and Put carry an operation code that each
// class reads its own way, a 16-bit length and a buffer; the result is a
// count or a status. A one-byte Get that gives 0 marks the end of the
// source. Streams raise no errors: failures are short counts or 0.
//
// CContentByteStream reads an item's stored PCX part, always scrambled as
// the part was written: the 128-byte header as one piece, then 512-byte
// pieces. CMemoryStream run-length codes one picture line from a source of
// raw bytes; CBufferStream copies or decodes one coded line from a source
// of bytes. Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <memory>

#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

class CItemStore;
class CObjectList;

// The family's operation codes.
enum : std::uint32_t {
    kStreamLine = 1,          // one picture line (coded or decoded, by class)
    kStreamRawByte = 2,       // one byte of a decoded page
    kStreamWriteFile = 3,     // the picture written to a file
    kStreamBitmapFile = 4,    // a bitmap item written to a picture file
    kStreamWord = 5,          // one 32-bit word of content
    kStreamByte = 6,          // one byte of content
    kStreamHeader = 7,        // the 128-byte picture header
    kStreamRaw = 9,           // a run of raw content bytes
    kStreamDecodedLine = 10,  // one decoded picture line
    kStreamDoubleFlag = 11,   // the reader's double flag
    kStreamStored = 12,       // the picture written as stored
    kStreamStoreFile = 16,    // Put: a PCX file stored as a new item
};

inline constexpr std::uint16_t kPcxHeaderSize = 128;
inline constexpr std::uint16_t kContentBlockSize = 512;

class CByteStream : public CMeObject {
public:
    // A stream over `inner` (not owned), or over nothing.
    explicit CByteStream(CByteStream* inner = nullptr) : inner_(inner) {}
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    // Forwarded to the inner stream; 0 without one.
    virtual std::int16_t Open(std::uint16_t mode, std::int32_t part);
    virtual std::int16_t Close(std::int32_t part);
    virtual std::int16_t Create(std::int32_t part);
    std::int16_t Release() { return Close(0); }
    // Forwarded; without an inner stream the length is given back.
    virtual std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target);
    virtual std::int16_t Put(std::uint32_t operation, std::uint16_t length, const void* source);

protected:
    CByteStream* inner_ = nullptr;
};

class CContentByteStream : public CByteStream {
public:
    // Over an item store of its own, made on `itemList` (scoped to its
    // current item).
    explicit CContentByteStream(CObjectList* itemList);
    // Over a given item store (not owned).
    explicit CContentByteStream(CItemStore* store);
    ~CContentByteStream() override;

    // 7 (length 128): the header; 5 (length 4) and 6 (length 1): the next
    // word or byte behind the header; 9: raw bytes at the store's offset.
    // Every other request gives 0.
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override;
    std::int16_t Put(std::uint32_t, std::uint16_t, const void*) override { return 0; }
    // Moves to the content offset `position` (128 or more): 0, or -1 when
    // it lies before the data, its block starts at or past the end, or the
    // block does not read whole (nothing is served after that).
    std::int16_t Seek(std::uint32_t position);
    // The content offset of the next byte.
    std::uint32_t Tell() const;
    CItemStore* Store() const { return store_; }

private:
    // Goes to the store's first part and records its size as the total.
    bool OpenFirstPart();
    // The next valid byte behind the header; false at the end.
    bool NextByte(std::uint8_t* byte);

    std::unique_ptr<CItemStore> owned_;
    CItemStore* store_ = nullptr;
    std::uint16_t started_ = 0;
    std::int32_t left_ = 0;     // content after the block buffer
    std::int16_t inBlock_ = 0;  // bytes left in the block buffer
    std::uint16_t read_ = 0;    // read pointer into the block
    std::uint32_t total_ = 0;
    bool sized_ = false;
    std::uint8_t block_[kContentBlockSize] = {};
};

class CMemoryStream : public CByteStream {
public:
    // Codes lines drawn from `source` (not owned) a byte at a time (Get 2).
    explicit CMemoryStream(CByteStream* source) : source_(source) {}
    // 1: codes one line of `length` source bytes into the target (up to
    // 2 x length bytes); the count of code bytes. Else 0.
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override;
    std::int16_t Put(std::uint32_t, std::uint16_t, const void*) override { return 0; }

private:
    CByteStream* source_;
};

class CBufferStream : public CByteStream {
public:
    // Reads code bytes from `source` (not owned) a byte at a time (Get 6).
    explicit CBufferStream(CByteStream* source) : source_(source) {}
    // 1: copies the code of one line of `length` decoded bytes (at most
    // 2 x length bytes; the count copied). 10: decodes one line (the count
    // decoded). A run past the line is cut to it and a zero-length run ends
    // the line short, so neither ever writes past the line. Else 0.
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override;
    std::int16_t Put(std::uint32_t, std::uint16_t, const void*) override { return 0; }

private:
    CByteStream* source_;
};

}  // namespace orvo::postoffice
