/*
 * Stores one-bit picture files as item content and reads them back out. PcxStoreItem copies a host
 * file, optionally header-checked, into a new item part and destroys the part if the copy comes up
 * short. CPcxReader wraps an item's content in a byte stream. Prepare reads and normalizes the
 * header once: G3-coded data is presented as RLE with a rounded-up width, and a nonzero reserved
 * byte becomes doubled lines. It then builds the line source that Get's operations draw on:
 * header, decoded lines, raw pieces through a line buffer, and writing to a host file.
 */
#include "postoffice/objects/pcx_reader.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/directory_session.h"
#include "postoffice/objects/host_file.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/storage/disk_file.h"

namespace orvo::postoffice {
namespace {

// Fixed-size views so the byte helpers can index the header by field offset; the pointer must
// cover kPcxHeaderSize bytes.
std::span<std::uint8_t> Header(std::uint8_t* h) { return {h, kPcxHeaderSize}; }
std::span<const std::uint8_t> Header(const std::uint8_t* h) { return {h, kPcxHeaderSize}; }

}  // namespace

// Accepts only a one-plane, one-bit, RLE-coded header with a version above 1, a zero reserved byte
// and the expected manufacturer byte; a null header is refused.
bool PcxCheckHeader(const std::uint8_t* header) {
    if (!header) return false;
    const auto h = Header(header);
    if (h[kPcxManufacturer] != 10 || h[kPcxVersion] <= 1 || h[kPcxEncoding] != kPcxEncodingRle ||
        h[kPcxBitsPerPixel] != 1 || h[kPcxReserved] != 0 || h[kPcxPlanes] != 1)
        return false;
    const int xmin = bytes::GetLE16(h, kPcxXMin), xmax = bytes::GetLE16(h, kPcxXMax);
    const int ymin = bytes::GetLE16(h, kPcxYMin), ymax = bytes::GetLE16(h, kPcxYMax);
    if (xmin > xmax || ymin > ymax) return false;
    const int width = xmax - xmin + 1;
    const int perLine = bytes::GetLE16(h, kPcxBytesPerLine);
    // The line byte count must be the packed width or one padding byte more: width 100 needs
    // (100+7)/8 = 13, so 13 or 14 pass.
    return width <= kPcxMaxWidth && (perLine == (width + 7) / 8 || perLine == (width + 7) / 8 + 1);
}

// Returns 0 when stored, kWrongFormat for a refused header, kNoSpace for a file too large or too
// little temporary space, and kGeneral for every other failure.
std::int16_t PcxStoreItem(CObjectList* parent, const char* fileName, bool checkHeader) {
    if (!parent || !fileName) return kGeneral;
    CSessionLink* session = parent->Session();
    CDiskFile file(session, fileName);
    if (file.Name()[0] == '\0' || !file.Open(kModeRead | kShareDenyNone)) return kGeneral;
    // Every return after the open goes through done, so the file is closed on each path.
    const auto done = [&file](std::int16_t status) {
        (void)file.Close();
        return status;
    };
    std::uint8_t header[kPcxHeaderSize];
    // The header is read before any size check so a refused format never touches the item store.
    if (file.Read(kPcxHeaderSize, header) != kPcxHeaderSize) return done(kGeneral);
    if (checkHeader && !PcxCheckHeader(header)) return done(kWrongFormat);
    // A file no part can hold is refused before anything is copied.
    const std::uint64_t fullSize = file.FullSize();
    if (fullSize > kMaxPartSize) return done(kNoSpace);
    const auto size = static_cast<std::uint32_t>(fullSize);
    if (TempFreeSpace(session) < size) return done(kNoSpace);
    CItemStore store(parent);
    if (store.Add(nullptr, 0, nullptr) != 0 || !store.CurrentEntry()) return done(kGeneral);
    bytes::PutLE16(std::span<std::uint8_t>(store.CurrentEntry(), kPartEntryDataSize), kPartItemType, kPcxItemType);
    // copied counts the bytes after the header; the final check needs header plus copied to equal
    // the size measured before copying, so a file whose length changed meanwhile is destroyed, not
    // kept.
    std::uint32_t copied = 0;
    // whole turns false on the first short write, which ends the loop.
    bool whole = store.WriteScrambled(kPcxHeaderSize, header) == kPcxHeaderSize;
    while (whole) {
        std::uint8_t piece[kContentBlockSize];
        const std::uint16_t got = file.Read(kContentBlockSize, piece);
        if (got == 0) break;
        if (store.WriteScrambled(got, piece) != got) whole = false;
        copied += got;
    }
    (void)store.CloseContent();
    // A part that does not hold the whole file is not kept.
    if (!whole || kPcxHeaderSize + copied != size) {
        (void)store.Destroy();
        return done(kGeneral);
    }
    return done(0);
}

// The reader owns the content stream; inner_ is pointed at the same stream.
CPcxReader::CPcxReader(CObjectList* itemList)
    : content_(std::make_unique<CContentByteStream>(itemList)), parent_(itemList), lines_(kPcxLineBufferSize) {
    inner_ = content_.get();
}

// Over an item store being written; parent is kept for Put.
CPcxReader::CPcxReader(CItemStore* store, CObjectList* parent)
    : content_(std::make_unique<CContentByteStream>(store)), parent_(parent), lines_(kPcxLineBufferSize) {
    inner_ = content_.get();
}

CPcxReader::~CPcxReader() {
    // The line source draws on the decoder: it goes first.
    lineSource_.reset();
    decoder_.reset();
}

// prepared_ is 0 before the first call, 1 after success and -1 after failure, so the header is
// read once and a failure is remembered without a retry.
std::int16_t CPcxReader::Prepare() {
    if (prepared_ != 0) return prepared_ > 0 ? 0 : kGeneral;
    prepared_ = -1;
    header_ = std::make_unique<std::uint8_t[]>(kPcxHeaderSize);
    if (content_->Get(kStreamHeader, kPcxHeaderSize, header_.get()) != kPcxHeaderSize) return kGeneral;
    const auto h = Header(header_.get());
    const std::uint32_t xmin = bytes::GetLE16(h, kPcxXMin), xmax = bytes::GetLE16(h, kPcxXMax);
    const std::uint32_t ymin = bytes::GetLE16(h, kPcxYMin), ymax = bytes::GetLE16(h, kPcxYMax);
    if (xmin > xmax || ymin > ymax) return kGeneral;
    const std::uint32_t width = xmax - xmin + 1;
    // G3 content is described as the RLE lines the decoder yields: bytes per line become the
    // packed width and xmax moves to the last byte's edge, e.g. xmin 0 and width 100 give 13 bytes
    // and xmax 103.
    if (h[kPcxEncoding] == kPcxEncodingG3) {
        if (width > kG3MaxWidth) return kGeneral;
        const std::uint32_t perLine = (width + 7) / 8;
        const std::uint32_t right = xmin + 8 * perLine - 1;
        // xmax is a 16-bit field, so a rounded edge past 0xFFFF is refused.
        if (right > 0xFFFF) return kGeneral;
        g3_ = true;
        h[kPcxEncoding] = kPcxEncodingRle;
        bytes::PutLE16(h, kPcxBytesPerLine, static_cast<std::uint16_t>(perLine));
        bytes::PutLE16(h, kPcxXMax, static_cast<std::uint16_t>(right));
    } else {
        const std::uint32_t perLine = bytes::GetLE16(h, kPcxBytesPerLine);
        // RLE data keeps its own line length, which must cover the packed width and fit the line
        // buffer limit.
        if (perLine < 1 || perLine > kPcxMaxBytesPerLine || perLine < (width + 7) / 8) return kGeneral;
    }
    // The count of coded lines, taken before doubling changes ymax.
    storedHeight_ = ymax - ymin + 1;
    // A nonzero reserved byte means every line is shown twice: ymin 0, ymax 99 becomes ymax 199,
    // and the byte is cleared in the presented header.
    if (h[kPcxReserved] != 0) {
        const std::uint32_t bottom = ymin + 2 * (ymax - ymin + 1) - 1;
        if (bottom > 0xFFFF) return kGeneral;
        double_ = true;
        bytes::PutLE16(h, kPcxYMax, static_cast<std::uint16_t>(bottom));
        h[kPcxReserved] = 0;
    }
    // Read after the G3 branch, so it reflects the rewritten value.
    bytesPerLine_ = bytes::GetLE16(h, kPcxBytesPerLine);
    // The original width, which the G3 decoder must use rather than the widened header's.
    codedWidth_ = static_cast<std::uint16_t>(width);
    MakeLineSource();
    prepared_ = 1;
    return 0;
}

// Rebuilds the line source from wherever content_ now stands: G3 content through a decoder into a
// memory stream, RLE content through a buffer stream.
void CPcxReader::MakeLineSource() {
    // The line source draws on the decoder: it goes first.
    lineSource_.reset();
    decoder_.reset();
    if (g3_) {
        // The coded lines keep the stored width; the header is widened.
        decoder_ = std::make_unique<CG3Decoder>(content_.get(), header_.get(), static_cast<int>(codedWidth_));
        lineSource_ = std::make_unique<CMemoryStream>(decoder_.get());
    } else {
        lineSource_ = std::make_unique<CBufferStream>(content_.get());
    }
}

// Reads up to storedHeight_ lines to count them, then seeks back past the header and rebuilds the
// line source so reading restarts at the first line; a failed seek reports 0.
std::uint32_t CPcxReader::CountStoredLines() {
    std::vector<std::uint8_t> line(2u * bytesPerLine_);
    std::uint32_t n = 0;
    while (n < storedHeight_ && lineSource_->Get(kStreamLine, bytesPerLine_, line.data()) > 0) ++n;
    // Back to the first line, with a line source that has read nothing.
    if (n > 0 && content_->Seek(kPcxHeaderSize) != 0) n = 0;
    MakeLineSource();
    return n;
}

// Copies the presented header into out with ymax covering storedLines, doubled if lines are
// doubled: ymin 10 with 50 doubled lines gives ymax 109. Zero lines return false and leave out
// untouched.
bool CPcxReader::FittedHeader(std::uint32_t storedLines, std::uint8_t* out) const {
    if (storedLines == 0) return false;
    std::memcpy(out, header_.get(), kPcxHeaderSize);
    const auto h = Header(out);
    const std::uint32_t ymin = bytes::GetLE16(h, kPcxYMin);
    bytes::PutLE16(h, kPcxYMax, static_cast<std::uint16_t>(ymin + storedLines * (double_ ? 2 : 1) - 1));
    return true;
}

// Tops up lines_ until it holds more than one piece, the source ends or storedHeight_ lines are
// taken; in doubled mode each line is copied again right after itself.
void CPcxReader::FillLines() {
    while (fill_ <= kPcxPiece && !sourceEnded_ && lineSource_) {
        const std::int16_t n = linesTaken_ < storedHeight_
                                   ? lineSource_->Get(kStreamLine, bytesPerLine_, lines_.data() + fill_)
                                   : std::int16_t{0};
        // Nothing here clears sourceEnded_, so once the source ends no further line is read.
        if (n <= 0) {
            sourceEnded_ = true;
            break;
        }
        ++linesTaken_;
        const auto count = static_cast<std::uint16_t>(n);
        if (double_) std::memcpy(lines_.data() + fill_ + count, lines_.data() + fill_, count);
        fill_ = static_cast<std::uint16_t>(fill_ + (double_ ? 2 * count : count));
    }
}

// Raw mode copies the stored coded data after the header unchanged and drops the decoder;
// otherwise the presented header is written, then buffered line pieces, then the header's height
// is patched. A failed commit gives kNoSpace.
std::int16_t CPcxReader::WriteFile(const char* name, bool raw) {
    CHostOutFile out(name);
    if (!out.Made()) return kGeneral;
    if (raw) {
        // The stored coded data, without its header; no line is decoded
        // after this.
        lineSource_.reset();
        decoder_.reset();
        rawWritten_ = true;
        std::uint8_t piece[kContentBlockSize];
        for (std::int16_t got; (got = content_->Get(kStreamRaw, kContentBlockSize, piece)) > 0;)
            if (!out.Write(piece, static_cast<std::size_t>(got))) break;
        return out.Commit() ? 0 : kNoSpace;
    }
    if (!out.Write(header_.get(), kPcxHeaderSize)) return kGeneral;
    // Only lines taken during this call count toward the fitted height, not lines already handed
    // out through Get.
    const std::uint32_t takenBefore = linesTaken_;
    for (;;) {
        FillLines();
        // Full pieces are written while more than one is buffered; once the source ends, the
        // remainder goes out in the single write below.
        if (sourceEnded_ || fill_ <= kPcxPiece) break;
        if (!out.Write(lines_.data(), kPcxPiece)) break;
        fill_ = static_cast<std::uint16_t>(fill_ - kPcxPiece);
        std::memmove(lines_.data(), lines_.data() + kPcxPiece, fill_);
    }
    if (fill_ > 0) (void)out.Write(lines_.data(), fill_);
    fill_ = 0;
    // Written in one pass: the header is fitted to the lines once they are
    // known, and a picture with none is no picture to write.
    std::uint8_t fitted[kPcxHeaderSize];
    if (!FittedHeader(linesTaken_ - takenBefore, fitted)) return kGeneral;
    // The header is rewritten at offset 0 only when the fitted height differs, e.g. when the data
    // held fewer lines than the stored height promised.
    if (std::memcmp(fitted, header_.get(), kPcxHeaderSize) != 0) (void)out.WriteAt(0, fitted, kPcxHeaderSize);
    return out.Commit() ? 0 : kNoSpace;
}

std::int16_t CPcxReader::Get(std::uint32_t operation, std::uint16_t length, void* target) {
    switch (operation) {
        case kStreamLine: {
            // Lines come only after the header was taken (state_ nonzero), while no raw write has
            // dropped the decoder and below storedHeight_; target must hold a whole line.
            if (state_ == 0 || rawWritten_ || !target || length < bytesPerLine_ || linesTaken_ >= storedHeight_)
                return 0;
            std::int16_t n = 0;
            if (g3_)
                n = decoder_ ? decoder_->Get(kStreamLine, length, target) : 0;
            else
                n = lineSource_ ? lineSource_->Get(kStreamDecodedLine, bytesPerLine_, target) : 0;
            if (n > 0) ++linesTaken_;
            return n;
        }
        case kStreamWriteFile:
            // Writes the decoded RLE picture to the host file that target names.
            if (rawWritten_ || Prepare() != 0) return kGeneral;
            return WriteFile(static_cast<const char*>(target), false);
        case kStreamHeader:
            // The header can be taken only as the first operation; it moves state_ to 1.
            if (state_ != 0 || !target || length < kPcxHeaderSize || Prepare() != 0) return 0;
            std::memcpy(target, header_.get(), kPcxHeaderSize);
            state_ = 1;
            return kPcxHeaderSize;
        case kStreamRaw: {
            if (!target || rawWritten_) return 0;
            if (state_ == 0) {
                if (length < kPcxHeaderSize || Prepare() != 0) return 0;
                state_ = 1;
                // The data starts as a written file does, with the header
                // fitted to the lines that follow; none, and nothing comes.
                if (!FittedHeader(CountStoredLines(), static_cast<std::uint8_t*>(target))) {
                    sourceEnded_ = true;
                    return 0;
                }
                return kPcxHeaderSize;
            }
            FillLines();
            // Once the source has ended and at most one piece remains, the rest goes out in one
            // call if target is long enough; later calls get 0.
            if (sourceEnded_ && fill_ <= kPcxPiece) {
                if (fill_ == 0 || length < fill_) return 0;
                const std::uint16_t n = fill_;
                std::memcpy(target, lines_.data(), n);
                fill_ = 0;
                return static_cast<std::int16_t>(n);
            }
            // Otherwise exactly one piece per call; a shorter target gets nothing and the buffer
            // is kept.
            if (length < kPcxPiece) return 0;
            std::memcpy(target, lines_.data(), kPcxPiece);
            fill_ = static_cast<std::uint16_t>(fill_ - kPcxPiece);
            std::memmove(lines_.data(), lines_.data() + kPcxPiece, fill_);
            return static_cast<std::int16_t>(kPcxPiece);
        }
        // Writes 1 or 0 into target for doubled lines; the return is always -1, and Prepare's
        // result is not checked.
        case kStreamDoubleFlag: {
            (void)Prepare();
            const std::uint16_t flag = double_ ? 1 : 0;
            if (target) std::memcpy(target, &flag, sizeof flag);
            return -1;
        }
        case kStreamStored:
            if (rawWritten_ || Prepare() != 0) return kGeneral;
            // The stored form: G3 content copied raw as coded, RLE content through the line path.
            return WriteFile(static_cast<const char*>(target), g3_);
        default: return -1;
    }
}

std::int16_t CPcxReader::Put(std::uint32_t operation, std::uint16_t, const void* source) {
    // Only store-file is accepted, adding the host file named by source as a new picture item
    // under parent_.
    if (operation != kStreamStoreFile) return -1;
    return PcxStoreItem(parent_, static_cast<const char*>(source));
}

}  // namespace orvo::postoffice
