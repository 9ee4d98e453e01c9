/*
 * Decodes a note record's raw bytes into its flags, title, local time and sketch, never reading
 * past the record's data. LayoutOf is the shared step: it finds where the title and the sketch
 * head lie and gives only positions that fit inside the data. GetTitle and DecodeNoteRecord read
 * through it. PrepareSketchPicture chains DecodeNoteRecord, then DecodeSketch or a plain copy,
 * then FlipSketchRows into a bottom-up picture that SketchBitmapDescription describes.
 * DecodeNoteDateTime caches its answer in the entry's mutable fields, keyed by the TZ setting.
 */
#include "modules/notepad/note_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "modules/notepad/store_status.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {
namespace {

// Facade status for a failed allocation (the store's own is 4354).
constexpr std::int32_t kFacadeOutOfMemory = 8;

// An empty span for no record or no data, so every reader below sees size 0 and gives its neutral
// answer.
bytes::ConstSpan DataOf(const CDbRecord* record) {
    if (record == nullptr || record->GetData() == nullptr) return {};
    return bytes::ConstSpan(record->GetData(), record->GetDataLength());
}

// A field that does not fit reads as 0 instead of past the end: the flags at offset 28 need at
// least 30 bytes.
std::uint16_t U16At(bytes::ConstSpan data, std::uint32_t offset) {
    return data.size() >= offset + 2 ? bytes::GetBE16(data, offset) : 0;
}

std::uint32_t HeadSize(std::uint16_t flags) {
    return (flags & kNoteExtendedHead) ? kNoteExtendedHeadSize : kNoteHeadSize;
}

// Where the title and sketch lie inside the data.
struct Layout {
    bool hasTitle = false;
    std::uint32_t titleAt = 0, titleLength = 0;
    bool hasSketch = false;
    std::uint32_t sketchAt = 0;
};

// Worked example: flags 0x0003 with title "Hi" puts the zero at 32, so pos becomes 33 and is
// rounded up to a sketch at 34. A record too short for any step gives the empty or partial layout
// reached so far.
Layout LayoutOf(bytes::ConstSpan data) {
    Layout l;
    if (data.size() < kNoteHeadSize) return l;
    const std::uint16_t flags = CNoteEntry::ReadNoteFlags(data);
    std::uint32_t pos = HeadSize(flags);
    // An extended-head flag on a record of 30 to 43 bytes leaves no title and no sketch.
    if (pos > data.size()) return l;
    if (flags & kNoteHasTitle) {
        const auto* begin = data.data() + pos;
        // The search is bounded by the bytes left. When pos equals the size it searches nothing,
        // and the title is empty.
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, data.size() - pos));
        l.hasTitle = true;
        l.titleAt = pos;
        // A title without its zero ends at the record's end: nothing follows it.
        if (zero == nullptr) {
            l.titleLength = static_cast<std::uint32_t>(data.size() - pos);
            return l;
        }
        l.titleLength = static_cast<std::uint32_t>(zero - begin);
        pos += l.titleLength + 1;
    }
    if (flags & kNoteHasSketch) {
        // Rounds an odd position up to the next even offset.
        pos += pos & 1;
        // Tested in this form so that pos + 24 cannot overflow: the full 24-byte sketch head must
        // fit.
        if (data.size() >= kSketchHeadSize && pos <= data.size() - kSketchHeadSize) {
            l.hasSketch = true;
            l.sketchAt = pos;
        }
    }
    return l;
}

}  // namespace

std::uint16_t CNoteEntry::ReadNoteFlags(bytes::ConstSpan data) { return U16At(data, kNoteFlags); }

std::uint16_t CNoteEntry::ReadNoteFlags() const { return ReadNoteFlags(DataOf(record_)); }

std::uint32_t CNoteEntry::GetTitle(char* buffer, std::uint32_t size) const {
    if (buffer == nullptr || size == 0) return 0;
    // Set first, so each early return leaves an empty text.
    buffer[0] = 0;
    const bytes::ConstSpan data = DataOf(record_);
    const Layout l = LayoutOf(data);
    if (!l.hasTitle) return 0;
    // The copy is capped at the list model's 71 bytes even when the buffer is larger. For example,
    // size 10 gives room 9.
    const std::uint32_t room = std::min(size - 1, kTitleBufferSize - 1);
    const std::string title =
        text::CutBytes(std::string_view(reinterpret_cast<const char*>(data.data() + l.titleAt), l.titleLength), room);
    std::memcpy(buffer, title.data(), title.size());
    buffer[title.size()] = 0;
    return static_cast<std::uint32_t>(title.size());
}

std::int64_t CNoteEntry::DecodeNoteDateTime() const {
    if (record_ == nullptr) return 0;
    // An unset TZ and an empty TZ share one cache key.
    const char* tz = std::getenv("TZ");
    const std::string_view zone = tz ? tz : "";
    // Attach clears timeKnown_, so a cached time never outlives its record.
    if (timeKnown_ && zone == timeZone_) return time_;
    const bytes::ConstSpan data = DataOf(record_);
    clock::LocalTime t;
    // The weekday stored at offset 12 is not read.
    t.second = U16At(data, kNoteSecond);
    t.minute = U16At(data, kNoteMinute);
    t.hour = U16At(data, kNoteHour);
    t.day = U16At(data, kNoteDay);
    t.month = U16At(data, kNoteMonth);
    t.year = U16At(data, kNoteYear);
    time_ = clock::FromLocal(t);
    timeZone_ = zone;
    timeKnown_ = true;
    return time_;
}

std::int32_t CNoteEntry::DecodeNoteRecord(std::unique_ptr<NoteSketch>* sketch) const {
    if (sketch == nullptr) return kNullArgument;
    // Cleared first, so a note without a sketch, or a failed copy, leaves it null.
    sketch->reset();
    const bytes::ConstSpan data = DataOf(record_);
    const Layout l = LayoutOf(data);
    if (!l.hasSketch) return kOk;
    const bytes::ConstSpan head = data.subspan(l.sketchAt, kSketchHeadSize);
    // This cannot underflow, because LayoutOf only sets hasSketch when the 24-byte head fits.
    const std::size_t held = data.size() - l.sketchAt - kSketchHeadSize;
    try {
        auto s = std::make_unique<NoteSketch>();
        s->width = bytes::GetBE32(head, 4);
        s->height = bytes::GetBE32(head, 8);
        s->carried = bytes::GetBE32(head, 12);
        s->compressed = bytes::GetBE32(head, 16);
        // Data that runs past the record is cut at its end.
        s->dataLength = static_cast<std::uint32_t>(std::min<std::size_t>(bytes::GetBE32(head, 20), held));
        const auto* from = data.data() + l.sketchAt + kSketchHeadSize;
        s->data.assign(from, from + s->dataLength);
        *sketch = std::move(s);
    } catch (const std::bad_alloc&) {
        return kFacadeOutOfMemory;
    }
    return kOk;
}

// Each pair is a count and a fill byte. A lone trailing byte is ignored, and each run is cut to
// the room left.
std::uint32_t DecodeSketch(std::uint8_t* output, bytes::ConstSpan source) {
    std::uint32_t written = 0;
    for (std::size_t i = 0; i + 1 < source.size() && written < kSketchBytes; i += 2) {
        const std::uint8_t count = source[i];
        if (count == 0) break;
        const std::uint32_t n = std::min<std::uint32_t>(count, kSketchBytes - written);
        std::memset(output + written, source[i + 1], n);
        written += n;
    }
    return written;
}

void FlipSketchRows(std::uint8_t* picture) {
    // Runs 176 swaps; for example, row 0 trades with row 351. Odd heights are not handled because
    // 352 is even.
    for (std::uint32_t r = 0; r < kSketchHeight / 2; ++r)
        std::swap_ranges(picture + r * kSketchRowBytes, picture + (r + 1) * kSketchRowBytes,
                         picture + (kSketchHeight - 1 - r) * kSketchRowBytes);
}

bool PrepareSketchPicture(const CNoteEntry& entry, SketchPicture* picture) {
    std::unique_ptr<NoteSketch> sketch;
    // A sketch that cannot be allocated counts as none.
    if (entry.DecodeNoteRecord(&sketch) != kOk || !sketch) return false;
    try {
        // Zero-filled, so short or missing data leaves the rest of the picture as white, palette
        // entry 0.
        picture->bits.assign(kSketchBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (sketch->compressed != 0) {
        DecodeSketch(picture->bits.data(), sketch->data);
    } else if (!sketch->data.empty()) {
        std::memcpy(picture->bits.data(), sketch->data.data(),
                    std::min<std::size_t>(sketch->data.size(), kSketchBytes));
    }
    // Turns the stored top-down rows into the bottom-up order the bitmap description implies.
    FlipSketchRows(picture->bits.data());
    // The size comes from the sketch head, while the bits stay 160 x 352.
    picture->width = sketch->width;
    picture->height = sketch->height;
    return true;
}

std::array<std::uint8_t, kSketchDescriptionSize> SketchBitmapDescription() {
    std::array<std::uint8_t, kSketchDescriptionSize> d{};
    const bytes::MutSpan s(d);
    // Little-endian header with header size 40. Bytes 16 to 23 and 32 to 39 stay zero.
    bytes::PutLE32(s, 0, 40);
    bytes::PutLE32(s, 4, kSketchWidth);
    bytes::PutLE32(s, 8, kSketchHeight);
    bytes::PutLE16(s, 12, 1);  // planes
    bytes::PutLE16(s, 14, 1);  // bits per pixel
    // compression 0, image size 0
    bytes::PutLE32(s, 24, 75);  // pixels per metre
    bytes::PutLE32(s, 28, 75);
    // colours used and important 0; entry 0 white, entry 1 black (blue, green, red, 0)
    d[40] = d[41] = d[42] = 255;
    return d;
}

}  // namespace orvo::notepad
