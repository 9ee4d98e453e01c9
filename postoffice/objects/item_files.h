// Item content requests: how a host copies the parts of an item list's
// current item to and from named files, or into memory.
//
// CAttrValueStream is the item part stream: a byte stream over an item
// store of its own (scoped to the list's current item) whose operation
// codes name parts (2 and 8 mean part 0). Every part but -1 is read and
// written scrambled.
//
// CFileItemStream copies one part to or from a host file; its operation
// codes are part kinds (1, 2, -1, 8, 10 the parts, 0x20 and 0x40 the part
// value words of parts 0 and 1). Exporting kind 8 converts a record-
// structured EBCDIC document (a part starting 00 05 E1 03 00) into plain
// text; kind 10 never converts. CBitmapByteStream writes a bitmap item as
// a bitmap picture file (Get 4).
//
// Every export writes the host's file through the durable replacement: a
// failure leaves an existing file as it was and no partial file. Host file
// names are used as given, at most 80 characters (a longer one gives -1
// before anything is written). Statuses: 0, -1 failure or count mismatch,
// -3 not enough free space (checked before anything is written), -16 the
// part is missing, -17 an unknown part.
//
// MeGetAttribute and MeSetAttribute answer the content requests on an item
// list and pass every other id to the object's own attributes. Used by one
// thread at a time, under the engine lock (the exported calls take it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "postoffice/include/status.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/objects/byte_stream.h"

namespace orvo::postoffice {

class CAttrObject;
class CItemStore;
class CObjectList;

// Part kinds of CFileItemStream (besides the part numbers 1, 2 and -1).
enum : std::uint32_t {
    kFileKindConverted = 8,     // part 0, a document converted to text
    kFileKindUnconverted = 10,  // part 0, never converted (export only)
    kFileKindValue0 = 0x20,     // part 0's part value word
    kFileKindValue1 = 0x40,     // part 1's part value word
    kPartCodeNoCopy = 0x10000000,
};

// Requests of MeGetAttribute / MeSetAttribute on an item list.
enum : std::uint32_t {
    kRequestImportRaw = 2,   // Set: a file as part 0, unconverted kind
    kRequestThreePart = 3,   // files of the three-part record
    kRequestFile = 8,        // Get: part 0 to a file; Set: import kind 8
    kRequestMemory = 9,      // memory buffers (file items: kind 8)
    kRequestMemoryRaw = 10,  // memory buffers (file items: kind 10)
    kRequestPcx = 16,        // Set: a PCX file as a picture item
    kRequestSize0 = 0x100,   // part sizes (u32)
    kRequestSize1 = 0x200,
    kRequestSizeMinus1 = 0x400,
};

// Item types of an item list (its attribute kItemAttrType).
enum : std::uint16_t {
    kItemTypeThreePart = 1,
    kItemTypeBitmap = 2,
    kItemTypeFile = 3,
    kItemTypePcx = 4,
};

inline constexpr std::uint32_t kAttrValueStreamKind = 0x200000;
inline constexpr std::uint16_t kBitmapHeaderSize = 182;
inline constexpr std::uint16_t kBitmapPrefixSize = 8;
inline constexpr std::uint8_t kDocumentSignature[5] = {0x00, 0x05, 0xE1, 0x03, 0x00};

// The three-part record a host gives for requests 3, 9 and 10 (three
// addresses, file names or memory buffers, null to skip the part; then part
// 1's value, low byte, and part 0's value): the engine library's public one.
using ThreePartRecord = ::MeThreePartRecord;

// The EBCDIC byte 0x40 + i as the converted text shows it.
extern const std::uint8_t kEbcdicText[192];

// What the document conversion reads and writes.
class CDocumentIo {
public:
    virtual ~CDocumentIo() = default;
    // The next byte of the part: 1, 0 at its end, -1 when the read failed.
    virtual int Next(std::uint8_t* byte) = 0;
    // Writes the bytes out whole: false when it could not.
    virtual bool Write(const std::uint8_t* data, std::size_t n) = 0;
};

// Converts the records that follow the signature (already read) to text,
// through a 512-byte output buffer. 0 at the end record, at the part's
// end and at a record length below 4; -1 when a read or write failed.
std::int16_t ConvertDocument(CDocumentIo& io);

class CAttrValueStream : public CByteStream {
public:
    // Over an item store of its own on `itemList`'s current item.
    explicit CAttrValueStream(CObjectList* itemList);
    ~CAttrValueStream() override;

    std::uint32_t Kind() const override { return kAttrValueStreamKind; }
    // The entry of that part of the current item (2 and 8 mean 0), the
    // store left on it; null when missing.
    std::uint8_t* FindPart(std::int32_t part);
    // The part's content size, 0 when missing.
    std::uint32_t PartSize(std::int32_t part);
    // -16 when the part is missing; else the store is at its offset 0: 0.
    std::int16_t Open(std::uint16_t mode, std::int32_t part) override;
    // The same for the part at the store's position `position`.
    std::int16_t OpenPosition(std::int32_t position);
    // 0 when the content closes and the base Close gives 0, else -1.
    std::int16_t Close(std::int32_t part) override;
    // Makes the part (8: file item part 0; 0 or 2: part 0 of a three-part
    // item, with an empty part 1 first when missing; 1, 3, -1): 0, the
    // store's Add status, -1, or -17 for another part.
    std::int16_t Create(std::int32_t part) override;
    // The count read from / written to the part Open or Create left the
    // store on; a code with bit 28 (other than -1) moves nothing and gives
    // back the length.
    std::int16_t Get(std::uint32_t part, std::uint16_t length, void* target) override;
    std::int16_t Put(std::uint32_t part, std::uint16_t length, const void* source) override;

    CItemStore* Store() const { return store_.get(); }
    CObjectList* ItemList() const { return list_; }

private:
    CObjectList* list_;
    std::unique_ptr<CItemStore> store_;
};

class CFileItemStream : public CByteStream {
public:
    // Over `inner` (not owned).
    explicit CFileItemStream(CAttrValueStream* inner);

    // Exports a part to the file `target` names (kinds 1, 2, -1, 8, 10), or
    // copies a part value word into the 16-bit target (0x20, 0x40).
    std::int16_t Get(std::uint32_t kind, std::uint16_t length, void* target) override;
    // Imports the file `source` names as a part (1, 2, -1, 8; -3 before
    // anything is copied for a file larger than a part holds), or sets a
    // part value word from the 16-bit source (0x20, 0x40; -1 on a stored
    // message, whose parts are only read).
    std::int16_t Put(std::uint32_t kind, std::uint16_t length, const void* source) override;

private:
    std::int16_t Export(std::uint32_t kind, const char* name);
    std::int16_t Import(std::uint32_t kind, const char* name);
    // The document conversion into the named file; *converted false when
    // the part does not start with the signature (nothing written).
    std::int16_t ConvertInto(const char* name, std::uint32_t size, bool* converted);

    CAttrValueStream* stream_;
};

class CBitmapByteStream : public CByteStream {
public:
    explicit CBitmapByteStream(CObjectList* itemList);
    ~CBitmapByteStream() override;

    // 4: the bitmap picture file written to the file `target` names; any
    // other operation -1.
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override;
    std::int16_t Put(std::uint32_t, std::uint16_t, const void*) override { return kGeneral; }

private:
    std::int16_t WriteFile(const char* name);

    CObjectList* list_;
    std::unique_ptr<CItemStore> store_;
};

// Reads the part into `buffer` (which must hold PartSize bytes) in 512-byte
// Gets: 0 when exactly the part's size was read, -16 without the part, -1.
std::int16_t ReadPartToMemory(CObjectList* itemList, std::int32_t part, void* buffer);

// The attribute calls the exports forward to. On an item list, the content
// requests above; otherwise (and for other ids) the object's own
// GetAttribute (0 when it answers, else -40) and SetAttribute.
std::int16_t MeGetAttribute(CAttrObject* object, std::uint32_t id, void* buffer);
std::int16_t MeSetAttribute(CAttrObject* object, std::uint32_t id, const void* buffer);

}  // namespace orvo::postoffice
