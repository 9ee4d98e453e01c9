// The data of a note record (NoteRecord: date and time, flags, an optional
// title and an optional one-bit sketch), the note entry that reads it
// (CNoteEntry), the sketch with its run-length coding, and the 160 x 352
// picture a sketch decodes to, with the bitmap description that drawing and
// the clipboard share.
//
// A CNoteEntry points to a record the record manager owns (or to none) and
// never outlives the manager's hold of it; every read stays inside the
// record's data, whatever its flags and lengths claim. Plain values, not
// thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/notepad/db_record.h"
#include "platform/base/bytes/bytes.h"

namespace orvo::notepad {

// NoteRecord (big-endian): second, minute, hour, day, month, year and
// weekday as u16 from offset 0; the flags word at 28; the head ends at 30,
// or at 44 with the extended-head flag. The title (zero-terminated) follows
// the head; the sketch follows the title's zero at the next even offset.
enum NoteRecordOffset : std::uint32_t {
    kNoteSecond = 0,
    kNoteMinute = 2,
    kNoteHour = 4,
    kNoteDay = 6,
    kNoteMonth = 8,
    kNoteYear = 10,
    kNoteFlags = 28,
};
constexpr std::uint32_t kNoteHeadSize = 30;
constexpr std::uint32_t kNoteExtendedHeadSize = 44;
enum : std::uint16_t { kNoteHasSketch = 0x0001, kNoteHasTitle = 0x0002, kNoteExtendedHead = 0x0004 };

// NoteSketch head (big-endian u32): 4 width, 8 height, 12 a carried value,
// 16 compressed, 20 data length; the data follows at 24.
constexpr std::uint32_t kSketchHeadSize = 24;
// A decoded sketch: 352 rows of 20 bytes (160 pixels), most significant bit
// leftmost, a set bit black.
constexpr int kSketchWidth = 160;
constexpr int kSketchHeight = 352;
constexpr std::uint32_t kSketchRowBytes = 20;
constexpr std::uint32_t kSketchBytes = kSketchRowBytes * kSketchHeight;  // 7040
// The list model's title buffer: 71 bytes and a zero.
constexpr std::uint32_t kTitleBufferSize = 72;
// Bitmap description: a 40-byte header and two colour entries.
constexpr std::uint32_t kSketchDescriptionSize = 48;
constexpr std::uint32_t kSketchClipboardSize = kSketchDescriptionSize + kSketchBytes;  // 7088

struct NoteSketch {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t carried = 0;
    std::uint32_t compressed = 0;
    std::uint32_t dataLength = 0;  // bytes in `data` (cut to what the record holds)
    std::vector<std::uint8_t> data;
};

class CNoteEntry {
public:
    CNoteEntry() = default;
    explicit CNoteEntry(CDbRecord* record) : record_(record) {}

    void Attach(CDbRecord* record) {
        record_ = record;
        timeKnown_ = false;
    }
    void Detach() { Attach(nullptr); }
    CDbRecord* Record() const { return record_; }

    // The flags word of a record's data (0 when the data is too short).
    static std::uint16_t ReadNoteFlags(bytes::ConstSpan data);
    std::uint16_t ReadNoteFlags() const;
    // The title, zero-terminated, cut to `size` - 1 bytes and at most 71
    // without splitting a double-byte character; an empty text when there is
    // none. Gives the length copied.
    std::uint32_t GetTitle(char* buffer, std::uint32_t size) const;
    // The note's local time as seconds since 1970 (daylight saving by the
    // zone's rules); 0 with no record. Worked out once per zone setting (TZ):
    // the conversion asks the system for the zone's rules every time, and
    // the list asks for a note's time for each text it shows.
    std::int64_t DecodeNoteDateTime() const;
    // 0 and no sketch when the note has none; 0 and a copy; 8 when the copy
    // cannot be allocated.
    std::int32_t DecodeNoteRecord(std::unique_ptr<NoteSketch>* sketch) const;

private:
    CDbRecord* record_ = nullptr;
    mutable bool timeKnown_ = false;
    mutable std::int64_t time_ = 0;
    mutable std::string timeZone_;  // TZ when time_ was worked out
};

// Expands run-length sketch data (count, fill pairs ended by a count of 0)
// into `output` (kSketchBytes bytes); gives the bytes written. Stops when the
// output is full or the source ends.
std::uint32_t DecodeSketch(std::uint8_t* output, bytes::ConstSpan source);

// The note's sketch as a bottom-up picture (kSketchBytes bytes) with the
// width and height its head states; false (nothing prepared) without one.
struct SketchPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bits;
};
bool PrepareSketchPicture(const CNoteEntry& entry, SketchPicture* picture);
// Swaps row r with row 351 - r of a kSketchBytes picture.
void FlipSketchRows(std::uint8_t* picture);
// The bitmap description: always 160 x 352, the picture buffer's real shape.
std::array<std::uint8_t, kSketchDescriptionSize> SketchBitmapDescription();

}  // namespace orvo::notepad
