// CPcxReader: reads a picture item for a host. Fax and picture items are
// one-bit PCX pictures; one that arrived by fax may hold Group 3 coded
// lines behind its header (encoding byte 3), and a non-zero reserved byte
// at offset 64 makes every stored line stand for two picture lines. The
// reader hands out the header, the picture line by line, the picture as
// PCX file data in pieces, or writes it to a file; the header it hands out
// is always a plain run-length PCX header.
//
// Stored headers come from other clients, so preparing checks them before
// anything is sized from them: a run-length picture needs 1 to 1,024 bytes
// per line and at least (width + 7) / 8, a Group 3 picture a width of 1 to
// 4,096; both need xmin <= xmax, ymin <= ymax and a height that doubled
// still fits 16 bits. A coded line, doubled, then stays inside the 8,192-
// byte line buffer and a Group 3 line inside the decoder's 512 bytes. No
// more lines are handed out than the header's height, whatever data
// follows them.
//
// Files are written through the file layer's durable replacement: a
// failure leaves an existing file as it was and no partial one. A written
// file's header gives the lines written: coded lines that end before the
// header's height (an end-of-line code, a bad code, the end of the data)
// give a lower picture, and none at all no file. The PCX data handed out
// in pieces is that file: its header, fitted to the lines by a count of
// its own before any piece goes, then the lines; no line, no data. The
// header handed out alone (7) is the stored one made plain. Used by one
// thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "postoffice/include/status.h"
#include "postoffice/objects/byte_stream.h"
#include "postoffice/objects/g3_decoder.h"

namespace orvo::postoffice {

class CObjectList;
class CItemStore;

inline constexpr std::uint16_t kPcxItemType = 4;
inline constexpr std::uint16_t kPcxPiece = 4096;
inline constexpr std::uint16_t kPcxLineBufferSize = 8192;
inline constexpr std::uint16_t kPcxMaxWidth = 1728;
inline constexpr std::uint16_t kPcxMaxBytesPerLine = 1024;

// PCX header fields.
enum : std::uint32_t {
    kPcxManufacturer = 0,
    kPcxVersion = 1,
    kPcxEncoding = 2,
    kPcxBitsPerPixel = 3,
    kPcxXMin = 4,
    kPcxYMin = 6,
    kPcxXMax = 8,
    kPcxYMax = 10,
    kPcxReserved = 64,
    kPcxPlanes = 65,
    kPcxBytesPerLine = 66,
};
inline constexpr std::uint8_t kPcxEncodingRle = 1;
inline constexpr std::uint8_t kPcxEncodingG3 = 3;

// True for the plain one-bit run-length header this engine stores.
bool PcxCheckHeader(const std::uint8_t* header);

// Stores the PCX file `fileName` (the system's 8-bit text) as a new part of
// item type 4 of `parent`'s current item (an item list's), the header then
// the rest in 512-byte pieces, scrambled. 0 when 128 plus the bytes copied
// is the file's size; -1 (the file does not open or read, the part cannot
// be made or written whole), -3 (less free space in the temporary folder
// than the file's size, or a file larger than a part holds: nothing is
// copied), -4 (PcxCheckHeader refuses it). A failure after the
// part was made destroys the part again. `checkHeader` false stores the
// file as a fax gateway does, without the header check.
std::int16_t PcxStoreItem(CObjectList* parent, const char* fileName, bool checkHeader = true);

class CPcxReader : public CByteStream {
public:
    // Over the item `itemList` stands on (the content stream owns its store).
    explicit CPcxReader(CObjectList* itemList);
    // Over a given item store (not owned); `parent` is what Put stores into.
    CPcxReader(CItemStore* store, CObjectList* parent);
    ~CPcxReader() override;

    // 1 a decoded line, 3 write the file the buffer's text names, 7 the
    // header once, 9 PCX data in pieces, 11 the double flag, 12 the stored
    // data (see the class comment and pcx_reader.cpp); any other -1.
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override;
    // 16: PcxStoreItem of the source's file name; any other -1.
    std::int16_t Put(std::uint32_t operation, std::uint16_t length, const void* source) override;

    // The content stream's Seek and Tell.
    std::int16_t Seek(std::uint32_t position) { return content_->Seek(position); }
    std::uint32_t Tell() const { return content_->Tell(); }

private:
    // Reads, checks and adjusts the header and makes the line source, once:
    // 0, or -1 (and every later call -1).
    std::int16_t Prepare();
    // Fills the line buffer with coded lines until it holds more than one
    // piece or the source ends.
    void FillLines();
    // Operation 3 (raw false) or the stored data of operation 12 (raw true).
    std::int16_t WriteFile(const char* name, bool raw);
    // A line source (and decoder) that has read nothing yet.
    void MakeLineSource();
    // The stored lines the data gives (at most the header's height), by a
    // pass of its own before any line is taken; the line source then
    // starts again at the first line.
    std::uint32_t CountStoredLines();
    // The header with the height of `storedLines` stored lines (doubled as
    // the picture is) into `out`; false, nothing written, for none.
    bool FittedHeader(std::uint32_t storedLines, std::uint8_t* out) const;

    std::unique_ptr<CContentByteStream> content_;
    CObjectList* parent_ = nullptr;
    std::unique_ptr<std::uint8_t[]> header_;
    std::uint16_t state_ = 0;
    int prepared_ = 0;  // 0 not yet, 1 done, -1 failed
    bool g3_ = false;
    bool double_ = false;
    bool sourceEnded_ = false;
    bool rawWritten_ = false;
    std::uint16_t bytesPerLine_ = 0;
    std::uint16_t codedWidth_ = 0;  // a Group 3 page's stored width
    // The stored lines the header gives, and those taken from the line
    // source so far: a picture ends at its height whatever data follows.
    std::uint32_t storedHeight_ = 0;
    std::uint32_t linesTaken_ = 0;
    std::unique_ptr<CG3Decoder> decoder_;
    std::unique_ptr<CByteStream> lineSource_;
    std::vector<std::uint8_t> lines_;
    std::uint16_t fill_ = 0;
};

}  // namespace orvo::postoffice
