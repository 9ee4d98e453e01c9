/*
 * Reads and writes the content parts of an item list's current item through a buffered stream over
 * a CItemStore. A format picks the stream kind through ItemStreamKind, and each kind supplies
 * FindPart (which part the format keeps its bytes in), OpenPart (open that part for reading, or
 * make it for writing), and Fill and Drain (move bytes between the store and the stream's buffer).
 * CItemStream keeps the buffer state in cursor_, available_, chunk_, fetched_, end_ and failed_.
 * The first fill or drain moves the first chunk and every later one a whole buffer, and Seek keeps
 * to the same block bounds. CItemHandle owns the store and at most one stream, and the Me calls go
 * through a handle that MeItemOpen makes and MeItemClose deletes.
 */
#include "postoffice/objects/item_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "platform/base/bytes/bytes.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/pcx_reader.h"

namespace orvo::postoffice {
namespace {

// The first chunk of a format-24 text stream, used instead of the whole buffer when the buffer is
// larger. Reads, writes and Seek's block bounds all start from it.
constexpr std::uint16_t kFormat24FirstChunk = 256;
// The value written into part 1 when raw formats 1 and 2 make that part.
constexpr std::uint16_t kRawPart1Value = 0x70;
// Written as the palette count at header offset 40, and sizes kPalette at eight bytes an entry.
constexpr std::uint16_t kPaletteEntries = 17;

// The default header's palette, entry by entry (four 16-bit words each).
// clang-format off
constexpr std::uint8_t kPalette[kPaletteEntries * 8] = {
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0x04, 0x00, 0xAA, 0xAA, 0x00, 0x00, 0x00, 0x00,
    0x05, 0x00, 0xAA, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0x06, 0x00, 0xAA, 0xAA, 0x55, 0x55, 0x00, 0x00,
    0x07, 0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x08, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x09, 0x00, 0x55, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0x0A, 0x00, 0x55, 0x55, 0xFF, 0xFF, 0x55, 0x55,
    0x0B, 0x00, 0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0x00, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55,
    0x0D, 0x00, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0xFF, 0x0E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x55,
    0x0F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};
// clang-format on

std::span<std::uint8_t> EntryBytes(std::uint8_t* e) { return {e, kPartEntryDataSize}; }

// The entry's part number, read as a signed word, so a part numbered -1 (raw format -1, bitmap
// format 20) compares as -1.
std::int16_t EntryNumber(const std::uint8_t* e) {
    return static_cast<std::int16_t>(bytes::GetLE16(std::span<const std::uint8_t>(e, kPartEntryDataSize), kPartNumber));
}

// The part a text format keeps its bytes in.
std::optional<std::int16_t> TextPart(std::int32_t format) {
    // Formats 0 and 8 share part 0. A format not listed gives no part, so FindPart fails and
    // OpenPart answers kUnknownPart.
    switch (format) {
        case 0:
        case 8: return 0;
        case 40: return 1;
        case 24: return 2;
        case 72: return 3;
        case 136: return 4;
        case 0x30005: return 5;
        default: return std::nullopt;
    }
}

// Goes to the first of the store's first `limit` parts that `match` takes;
// the position is kept when none does. True when found.
template <typename Match>
bool GoToPart(CItemStore& store, std::int32_t limit, Match match) {
    // The scan positions the store and reads entries through CurrentEntry, which never opens
    // content. A match leaves the store on the matching part; otherwise the old position comes
    // back, or Reset when there was none.
    const std::int32_t was = store.Current();
    // The limit narrows the scan, e.g. 2 makes a bitmap look only at the first two parts and 1
    // only at the first.
    const std::int32_t n = std::min(store.Count(), limit);
    for (std::int32_t p = 1; p <= n; ++p) {
        store.SetPosition(p);
        const std::uint8_t* e = store.CurrentEntry();
        if (e && match(EntryNumber(e))) return true;
    }
    if (was != 0)
        store.SetPosition(was);
    else
        store.Reset();
    return false;
}

}  // namespace

// A format whose high 16 bits lie in the kind range names its kind directly. Otherwise the small
// format codes are mapped, and anything else gives 0, which CItemHandle::Open refuses.
std::uint16_t ItemStreamKind(std::int32_t format) {
    const std::uint32_t high = static_cast<std::uint32_t>(format) >> 16;
    if (high >= kItemKindRaw && high <= kItemKindPcx) return static_cast<std::uint16_t>(high);
    switch (format) {
        case 1:
        case 2:
        case -1: return kItemKindRaw;
        case 4:
        case 20: return kItemKindBitmap;
        case 8:
        case 40:
        case 24:
        case 72:
        case 136: return kItemKindText;
        case 16: return kItemKindPcx;
        default: return 0;
    }
}

bool GoToPartNumbered(CItemStore& store, std::int16_t number) {
    return GoToPart(store, kContentPositionLimit, [number](std::int16_t n) { return n == number; });
}

// Add without a source reuses the part numbered `number` (emptied, with a fresh spool file) or
// makes a new one, and leaves it current. Add's nonzero status is returned as is, and a current
// entry then missing gives kGeneral.
std::int16_t MakeItemPart(CItemStore& store, std::int16_t number, std::uint16_t itemType, std::uint16_t value) {
    const std::int16_t status = store.Add(nullptr, number, nullptr);
    if (status != 0) return status;
    std::uint8_t* e = store.CurrentEntry();
    if (!e) return kGeneral;
    // The item type, number and value are written straight into the 18 entry bytes in
    // little-endian order.
    bytes::PutLE16(EntryBytes(e), kPartItemType, itemType);
    bytes::PutLE16(EntryBytes(e), kPartNumber, static_cast<std::uint16_t>(number));
    bytes::PutLE16(EntryBytes(e), kPartValue, value);
    return 0;
}

// Part 1 is made only when the item lacks it. A failure there returns before part 0 is touched,
// and part 0 is then made or emptied with value 1.
std::int16_t MakePartZeroWithPartOne(CObjectList* list, CItemStore& store, std::uint16_t partOneType,
                                     std::uint16_t partOneValue, std::uint16_t partZeroType) {
    // A store that has made a new part makes every later one new too, so part
    // 1 is made through a store of its own: the item's part 0, when it has
    // one, is then emptied rather than joined by a second.
    if (!GoToPartNumbered(store, 1)) {
        CItemStore partOne(list);
        const std::int16_t status = MakeItemPart(partOne, 1, partOneType, partOneValue);
        if (status != 0) return status;
        (void)partOne.CloseContent();
    }
    return MakeItemPart(store, 0, partZeroType, 1);
}

// Zeroes kDefaultPictureHeaderSize bytes and writes fixed words, then the low bytes of the part's
// number and value at offsets 16 and 17.
void BuildDefaultPictureHeader(std::int16_t partNumber, std::uint16_t partValue, std::uint8_t* out) {
    const std::span<std::uint8_t> h(out, kDefaultPictureHeaderSize);
    std::fill(h.begin(), h.end(), std::uint8_t{0});
    bytes::PutLE16(h, 0, 1);
    bytes::PutLE16(h, 2, 8);
    bytes::PutLE32(h, 4, 190);
    bytes::PutLE16(h, 12, 2);
    bytes::PutLE16(h, 14, 162);
    h[16] = static_cast<std::uint8_t>(partNumber & 0xFF);
    h[17] = static_cast<std::uint8_t>(partValue & 0xFF);
    // Only parts 4, 6, 7, 14, 16 and 18 get the palette, which fills bytes 42 through 177.
    switch (partNumber) {
        case 4:
        case 6:
        case 7:
        case 14:
        case 16:
        case 18:
            bytes::PutLE16(h, 40, kPaletteEntries);
            std::memcpy(out + 42, kPalette, sizeof kPalette);
            break;
        default: break;
    }
}

// ---- CItemStream ------------------------------------------------------------------

CItemStream::CItemStream(CItemStore* store, std::uint16_t bufferSize)
    : store_(store),
      bufferSize_(bufferSize),
      buffer_(bufferSize ? new (std::nothrow) std::uint8_t[bufferSize]() : nullptr) {}

CItemStream::~CItemStream() = default;

// format_ is kept even when the open fails. mode_ is cleared first so that a failed open leaves a
// stream on which Read, Write and Seek do nothing.
std::int16_t CItemStream::Open(std::int32_t format, std::uint16_t mode) {
    format_ = format;
    mode_ = 0;
    if (!buffer_ || !store_) return kGeneral;
    // Modes 0 and 3 (writing unbuffered, reading buffered) are not offered.
    if (mode != kItemModeRead && mode != kItemModeWrite) return kGeneral;
    mode_ = mode;
    // A writer starts with chunk_ bytes of room, and a reader with nothing buffered so that its
    // first Read fills.
    chunk_ = std::min(FirstChunk(), bufferSize_);
    cursor_ = 0;
    available_ = Writing() ? chunk_ : 0;
    end_ = failed_ = false;
    fetched_ = 0;
    const std::int16_t status = OpenPart();
    if (status != 0) mode_ = 0;
    return status;
}

// Copies out of the buffer and refills it when it is empty. A fill shorter than asked sets end_,
// so no further fill is made and Read returns fewer than `length` bytes.
std::uint32_t CItemStream::Read(std::uint32_t length, void* destination) {
    if (!Reading() || !destination) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t copied = 0;
    while (copied < length) {
        const std::uint32_t wanted = length - copied;
        if (available_ == 0) {
            if (end_) break;
            const std::uint16_t asked = chunk_;
            // The min keeps a Fill that reports more than asked within the buffer.
            const std::uint16_t got = std::min(Fill(asked, buffer_.get()), asked);
            // After the first chunk every fill asks for a whole buffer. E.g. with a 1,024-byte
            // buffer, format 24 asks for 256 and then 1,024 each time.
            chunk_ = bufferSize_;
            fetched_ += got;
            cursor_ = 0;
            available_ = got;
            if (got < asked) end_ = true;
            continue;
        }
        const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(available_, wanted));
        std::memcpy(out + copied, buffer_.get() + cursor_, n);
        cursor_ = static_cast<std::uint16_t>(cursor_ + n);
        available_ = static_cast<std::uint16_t>(available_ - n);
        copied += n;
    }
    return copied;
}

// Buffers the bytes and drains each full buffer. The answer is all of `length`, or 0 once a drain
// falls short. failed_ then stays set, so every later Write and Flush fails too.
std::uint32_t CItemStream::Write(std::uint32_t length, const void* source) {
    if (!Writing() || failed_ || !source) return 0;
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::uint32_t taken = 0;
    for (;;) {
        const std::uint32_t left = length - taken;
        // A write of length 0 copies nothing and returns 0 at the next check.
        const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(available_, left));
        std::memcpy(buffer_.get() + cursor_, in + taken, n);
        cursor_ = static_cast<std::uint16_t>(cursor_ + n);
        available_ = static_cast<std::uint16_t>(available_ - n);
        taken += n;
        if (taken == length) return length;
        // The buffer is full: a short drain leaves nothing to report stored.
        if (!DrainFull()) {
            failed_ = true;
            return 0;
        }
    }
}

// Drains exactly the bytes buffered (a full first chunk or a full buffer), after which the room is
// a whole buffer.
bool CItemStream::DrainFull() {
    const std::uint16_t n = cursor_;
    if (Drain(n, buffer_.get()) != n) return false;
    chunk_ = bufferSize_;
    cursor_ = 0;
    available_ = chunk_;
    return true;
}

// An empty buffer makes no Drain call. chunk_ is left as it is, so if nothing was drained yet the
// first chunk keeps its size.
bool CItemStream::DrainPending() {
    const std::uint16_t n = cursor_;
    if (n > 0 && Drain(n, buffer_.get()) != n) return false;
    cursor_ = 0;
    available_ = chunk_;
    return true;
}

std::int16_t CItemStream::Flush() {
    if (!Writing()) return 0;
    if (failed_ || !DrainPending()) {
        failed_ = true;
        return kGeneral;
    }
    return 0;
}

// The content is closed even when the flush failed; the status reports only the flush.
std::int16_t CItemStream::Close() {
    std::int16_t status = 0;
    if (Writing()) status = Flush() == 0 ? 0 : kGeneral;
    if (store_) (void)store_->CloseContent();
    mode_ = 0;
    return status;
}

// The offset of the next byte Read gives: bytes fetched less those still buffered. E.g. fetched
// 1,280 (256 + 1,024) with 100 unread gives 1,180. A writer answers 0.
std::uint32_t CItemStream::Tell() const { return Reading() ? fetched_ - available_ : 0; }

// Only reading streams and origins 0 and 1 are taken, and the target must lie in 0 to 0xFFFFFFFE.
// The block holding the target is fetched again, not kept from earlier reads.
std::int64_t CItemStream::Seek(std::int64_t offset, int origin) {
    if (!Reading()) return -1;
    std::int64_t target = 0;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = std::int64_t{Tell()} + offset;
    else
        return -1;
    if (target < 0 || target >= 0xFFFFFFFF) return -1;
    const auto at = static_cast<std::uint32_t>(target);
    // Blocks lie where reading from the start puts them: the first chunk,
    // then whole buffers, so a scrambled part's pieces stay aligned.
    const std::uint16_t first = std::min(FirstChunk(), bufferSize_);
    std::uint32_t start = 0;
    std::uint16_t asked = first;
    // E.g. first chunk 256 and buffer 1,024, target 2,000: block (2000 - 256) / 1024 = 1, start
    // 1,280, ask 1,024, and the target is 720 bytes into it. A target of 100 lies in the first
    // chunk at start 0.
    if (at >= first) {
        const std::uint32_t block = (at - first) / bufferSize_;
        start = first + block * bufferSize_;
        asked = bufferSize_;
    }
    std::uint16_t got = 0;
    bool positioned = true;
    if (start == 0) {
        // The content is opened afresh at its offset 0.
        (void)store_->CloseContent();
    } else {
        // The store's Seek fails for a start at or beyond the part's size; nothing is then
        // fetched.
        positioned = store_->Seek(start, 0) == 0;
    }
    if (positioned) got = std::min(Fill(asked, buffer_.get()), asked);
    chunk_ = bufferSize_;
    fetched_ = start + got;
    end_ = got < asked;
    const std::uint32_t into = at - start;
    // into equal to got leaves nothing buffered, and a later Read fetches the next block unless
    // end_ is set.
    if (into <= got) {
        cursor_ = static_cast<std::uint16_t>(into);
        available_ = static_cast<std::uint16_t>(got - into);
    } else {
        // Past the part's end: nothing to read, and Tell gives the offset.
        cursor_ = available_ = 0;
        fetched_ = at;
        end_ = true;
    }
    // The target is returned even when it lies past the part's end.
    return target;
}

// Only the value attribute can be set. A format with no part answers 0 and changes nothing, and a
// stored record answers kGeneral.
std::int16_t CItemStream::SetAttribute(std::uint32_t id, const void* buffer) {
    if (id != kItemStreamAttrValue || !buffer) return kGeneral;
    if (!FindPart(format_)) return 0;
    // A stored message's parts are only read.
    if (store_->RecordStored()) return kGeneral;
    std::uint16_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    // FindPart has left the store on the part, so its entry is rewritten without its content being
    // opened.
    if (std::uint8_t* e = PartEntry()) bytes::PutLE16(EntryBytes(e), kPartValue, value);
    return 0;
}

// Value (2 bytes) and size (4 bytes) are copied in the entry's own byte order. With no part the
// answer is 0 and the buffer is left untouched.
std::int16_t CItemStream::GetAttribute(std::uint32_t id, void* buffer) {
    if ((id != kItemStreamAttrValue && id != kItemStreamAttrSize) || !buffer) return kGeneral;
    if (!FindPart(format_)) return 0;
    std::uint8_t* e = PartEntry();
    if (!e) return 0;
    if (id == kItemStreamAttrValue)
        std::memcpy(buffer, e + kPartValue, 2);
    else
        std::memcpy(buffer, e + kPartSize, 4);
    return 0;
}

// The previously opened content is closed before the found part's entry is opened. True when that
// entry has a field.
bool CItemStream::OpenForReading() {
    if (!FindPart(format_)) return false;
    (void)store_->CloseContent();
    return store_->OpenEntry() != 0;
}

std::uint8_t* CItemStream::PartEntry() { return store_->CurrentEntry(); }

// ---- the kinds ------------------------------------------------------------------------

std::uint16_t CRawItemStream::Fill(std::uint16_t length, std::uint8_t* buffer) {
    return store_->ReadContent(length, buffer, scrambled_);
}

std::uint16_t CRawItemStream::Drain(std::uint16_t length, const std::uint8_t* buffer) {
    return store_->WriteContent(length, buffer, scrambled_);
}

// Format 2 keeps its bytes in part 0, the one made together with part 1. Formats 1 and -1 use the
// parts of their own number.
bool CRawItemStream::FindPart(std::int32_t format) {
    const std::int32_t number = format == 2 ? 0 : format;
    return GoToPart(*store_, kContentPositionLimit, [number](std::int16_t n) { return n == number; });
}

std::int16_t CRawItemStream::OpenPart() {
    // Formats 1 and 2 are scrambled and -1 is plain, both when reading and when writing.
    scrambled_ = format_ == 1 || format_ == 2;
    if (Reading()) return OpenForReading() ? 0 : kGeneral;
    switch (format_) {
        case 1: return MakePart(1, kItemKindRaw, kRawPart1Value);
        // Both parts take the raw type, part 1 with kRawPart1Value.
        case 2: return MakePartZeroWithPartOne(parent_, *store_, kItemKindRaw, kRawPart1Value, kItemKindRaw);
        case -1: return MakePart(-1, kItemKindRaw, 0);
        default: return kUnknownPart;
    }
}

// Normally a plain read. When format 20 found no part -1, the one fill gives a made-up header from
// the first part's number and value (0 and 0 when the item has none) and ends the stream. A fill
// shorter than the header gives 0.
std::uint16_t CBitmapItemStream::Fill(std::uint16_t length, std::uint8_t* buffer) {
    if (!headerPending_) return store_->ReadContent(length, buffer, false);
    if (length < kDefaultPictureHeaderSize) return 0;
    std::int16_t number = 0;
    std::uint16_t value = 0;
    if (GoToPart(*store_, 1, [](std::int16_t) { return true; })) {
        const std::uint8_t* e = store_->CurrentEntry();
        number = EntryNumber(e);
        value = bytes::GetLE16(std::span<const std::uint8_t>(e, kPartEntryDataSize), kPartValue);
    }
    BuildDefaultPictureHeader(number, value, buffer);
    end_ = true;
    return kDefaultPictureHeaderSize;
}

// Only the first two parts are looked at: format 20 wants part -1, format 4 the first part not
// numbered -1. Any other format finds nothing.
bool CBitmapItemStream::FindPart(std::int32_t format) {
    if (format == 20) return GoToPart(*store_, 2, [](std::int16_t n) { return n == -1; });
    if (format == 4) return GoToPart(*store_, 2, [](std::int16_t n) { return n != -1; });
    return false;
}

// Bitmaps are only read. A missing part is an error except for format 20, which then serves the
// made-up header.
std::int16_t CBitmapItemStream::OpenPart() {
    headerPending_ = false;
    if (!Reading()) return kGeneral;
    if (OpenForReading()) return 0;
    if (format_ != 20) return kGeneral;
    headerPending_ = true;
    return 0;
}

std::int16_t CBitmapItemStream::GetAttribute(std::uint32_t id, void* buffer) {
    // For format 20 with no part -1, the size reported is the made-up header's, matching what Fill
    // gives.
    if (id == kItemStreamAttrSize && buffer && format_ == 20 && !FindPart(format_)) {
        const std::uint32_t size = kDefaultPictureHeaderSize;
        std::memcpy(buffer, &size, sizeof size);
        return 0;
    }
    return CItemStream::GetAttribute(id, buffer);
}

// Text parts are always read and written scrambled, whatever the format.
std::uint16_t CTextItemStream::Fill(std::uint16_t length, std::uint8_t* buffer) {
    return store_->ReadContent(length, buffer, true);
}

std::uint16_t CTextItemStream::Drain(std::uint16_t length, const std::uint8_t* buffer) {
    return store_->WriteContent(length, buffer, true);
}

bool CTextItemStream::FindPart(std::int32_t format) {
    const std::optional<std::int16_t> part = TextPart(format);
    if (!part) return false;
    return GoToPart(*store_, kContentPositionLimit, [number = *part](std::int16_t n) { return n == number; });
}

std::int16_t CTextItemStream::OpenPart() {
    if (Reading()) return OpenForReading() ? 0 : kGeneral;
    const std::optional<std::int16_t> part = TextPart(format_);
    if (!part) return kUnknownPart;
    // The text part is made with value 3 for format 136 and 0 for the others.
    return MakePart(*part, kItemKindText, format_ == 136 ? 3 : 0);
}

std::uint16_t CTextItemStream::FirstChunk() const { return format_ == 24 ? kFormat24FirstChunk : bufferSize_; }

// A PCX stream always uses kItemPcxBufferSize, whatever size the handle was given.
CPcxItemStream::CPcxItemStream(CItemStore* store, CObjectList* parent)
    : CItemStream(store, kItemPcxBufferSize), parent_(parent) {}

CPcxItemStream::~CPcxItemStream() = default;

// Reads come from the PCX reader and not straight from the store. A zero or negative answer gives
// 0, which ends the stream.
std::uint16_t CPcxItemStream::Fill(std::uint16_t length, std::uint8_t* buffer) {
    if (!reader_) return 0;
    const std::int16_t got = reader_->Get(kStreamRaw, length, buffer);
    return got > 0 ? static_cast<std::uint16_t>(got) : 0;
}

std::uint16_t CPcxItemStream::Drain(std::uint16_t length, const std::uint8_t* buffer) {
    return store_->WriteContent(length, buffer, true);
}

// The store is not moved: the attributes report whichever entry is current.
bool CPcxItemStream::FindPart(std::int32_t) { return store_->CurrentEntry() != nullptr; }

// Reading always answers 0. If the header could not be read, nothing is buffered and the first
// Read fills from the reader.
std::int16_t CPcxItemStream::OpenPart() {
    headerWritten_ = false;
    if (Writing()) {
        // Written again, the item keeps one picture: its part 0 is emptied.
        return MakePart(0, kItemKindPcx, 0);
    }
    reader_ = std::make_unique<CPcxReader>(store_, parent_);
    // The PCX data's header (fitted to its lines) is the first thing read,
    // and counts as fetched.
    if (reader_->Get(kStreamRaw, kPcxHeaderSize, buffer_.get()) == kPcxHeaderSize) {
        available_ = kPcxHeaderSize;
        fetched_ = kPcxHeaderSize;
    }
    return 0;
}

// Writes the first kPcxHeaderSize buffered bytes as a drain of their own, then moves the rest to
// the front. With C bytes buffered, C - kPcxHeaderSize stay and the room becomes chunk_ less
// those.
bool CPcxItemStream::DrainHeader() {
    if (Drain(kPcxHeaderSize, buffer_.get()) != kPcxHeaderSize) return false;
    headerWritten_ = true;
    const std::uint16_t rest = static_cast<std::uint16_t>(cursor_ - kPcxHeaderSize);
    std::memmove(buffer_.get(), buffer_.get() + kPcxHeaderSize, rest);
    cursor_ = rest;
    available_ = static_cast<std::uint16_t>(chunk_ - rest);
    return true;
}

bool CPcxItemStream::DrainFull() {
    // The first full buffer drains only the header. Write's loop then fills the freed room before
    // the next drain.
    if (!headerWritten_) return DrainHeader();
    return CItemStream::DrainFull();
}

std::int16_t CPcxItemStream::Flush() {
    if (!Writing()) return 0;
    // More than a header pending at flush: the header is drained alone first, then the rest. With
    // exactly a header pending, those bytes go out in one drain.
    if (!failed_ && !headerWritten_ && cursor_ > kPcxHeaderSize && !DrainHeader()) failed_ = true;
    return CItemStream::Flush();
}

// ---- CItemHandle ------------------------------------------------------------------

CItemHandle::CItemHandle(CObjectList* itemList, std::uint16_t bufferSize)
    : list_(itemList), store_(std::make_unique<CItemStore>(itemList)), bufferSize_(bufferSize) {
    std::uint16_t type = 0;
    // Without the attribute itemType_ keeps its initial value. Open accepts any kind only for item
    // type -1.
    if (itemList && itemList->GetAttribute(kItemAttrType, &type)) itemType_ = static_cast<std::int16_t>(type);
}

CItemHandle::~CItemHandle() {
    // The stream draws on the store: it goes first.
    stream_.reset();
    store_.reset();
}

// Each Open replaces the handle's stream and builds the new one over the same store.
std::int16_t CItemHandle::Open(std::int32_t format, std::uint16_t mode) {
    const std::uint16_t kind = ItemStreamKind(format);
    if (kind == 0) return kGeneral;
    // A file item is not opened as a picture, and so on.
    if (itemType_ != -1 && itemType_ != static_cast<std::int16_t>(kind)) return kGeneral;
    switch (kind) {
        case kItemKindRaw: stream_ = std::make_unique<CRawItemStream>(store_.get(), bufferSize_, list_); break;
        case kItemKindBitmap: stream_ = std::make_unique<CBitmapItemStream>(store_.get(), bufferSize_); break;
        case kItemKindText: stream_ = std::make_unique<CTextItemStream>(store_.get(), bufferSize_); break;
        default: stream_ = std::make_unique<CPcxItemStream>(store_.get(), list_); break;
    }
    const std::int16_t status = stream_->Open(format, mode);
    // A failed open leaves no stream, so the Me calls on this handle answer 0 or kGeneral.
    if (status != 0) stream_.reset();
    return status;
}

// ---- the item calls -------------------------------------------------------------

CItemHandle* MeItemOpen(CObjectList* list, std::uint32_t format, std::uint16_t mode) {
    // A handle stands on one item of an item list.
    if (!list || list->Kind() != kKindItems || list->Current() == 0) return nullptr;
    // Every handle made here uses kItemBufferSize; only PCX streams use a size of their own.
    auto* handle = new (std::nothrow) CItemHandle(list, kItemBufferSize);
    if (!handle) return nullptr;
    if (handle->Open(static_cast<std::int32_t>(format), mode) != 0) {
        delete handle;
        return nullptr;
    }
    return handle;
}

std::uint32_t MeItemRead(CItemHandle* item, void* buffer, std::uint32_t length) {
    return item && item->Stream() ? item->Stream()->Read(length, buffer) : 0;
}

std::uint32_t MeItemWrite(CItemHandle* item, const void* buffer, std::uint32_t length) {
    return item && item->Stream() ? item->Stream()->Write(length, buffer) : 0;
}

// The offset is widened with its sign. A failed seek (bad origin, negative or too large target,
// writing stream) gives 0xFFFFFFFF.
std::uint32_t MeItemSeek(CItemHandle* item, std::int32_t offset, std::int32_t origin) {
    if (!item || !item->Stream()) return 0;
    const std::int64_t at = item->Stream()->Seek(offset, origin);
    return at < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(at);
}

std::uint32_t MeItemTell(CItemHandle* item) { return item && item->Stream() ? item->Stream()->Tell() : 0; }

std::int16_t MeItemGetAttribute(CItemHandle* item, std::uint32_t id, void* buffer) {
    if (!item || !item->Stream() || !buffer) return kGeneral;
    return item->Stream()->GetAttribute(id, buffer);
}

std::int16_t MeItemSetAttribute(CItemHandle* item, std::uint32_t id, const void* buffer) {
    if (!item || !item->Stream() || !buffer) return kGeneral;
    return item->Stream()->SetAttribute(id, buffer);
}

// The handle is deleted even when the close fails, so the caller must not use it afterwards. The
// status is the flush's.
std::int16_t MeItemClose(CItemHandle* item) {
    if (!item) return kGeneral;
    const std::int16_t status = item->Stream() ? item->Stream()->Close() : 0;
    delete item;
    return status;
}

}  // namespace orvo::postoffice
