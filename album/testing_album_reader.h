// A reader of album files for tests, written from the file layout alone: it
// shares no code with the album program (it includes nothing of album/ or
// platform/), so a test that checks what the program wrote does not trust
// the program's own reader, writer or constants. Every album test that reads
// an album the program changed should read it through here.
//
// Layout: an 850-byte header (album name at 6, 32 bytes; creator at 42 and
// kind at 46 as reversed four-character codes; changed mark at 50; modified
// at 52, created at 60, record count at 68, all little-endian; title at 484,
// 256 bytes), then one record per picture: a 228-byte record header
// (little-endian length at 0 = 228 + picture bytes, 4098 at 4, 38 at 8,
// flags at 24, block length at 34 = 190 + picture bytes; from 38 a block of
// big-endian numbers: tag "BXPH", 190, name at 46 (32 bytes), type at 78,
// seven big-endian date words at 80, title at 94 (96 bytes), frame name at
// 190 (32 bytes), time-stamp mark at 222, 1 at 224) and the picture bytes.
// Texts end at their first zero byte or fill their field.
//
// Header-only; pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::testing_album {

struct Record {
    std::size_t offset = 0;            // of the record header in the file
    std::vector<std::uint8_t> header;  // the 228 bytes as stored
    std::uint16_t flags = 0;
    std::string name, title, frame;
    std::uint8_t type = 0;
    std::array<std::uint16_t, 7> date{};  // second, minute, hour, day, month, year, weekday
    std::uint8_t stampMark = 0;
    std::vector<std::uint8_t> picture;
};

struct Album {
    std::vector<std::uint8_t> header;  // the 850 bytes as stored
    std::string name, creator, kind, title;
    std::uint16_t changedMark = 0;
    std::int32_t modified = 0, created = 0, recordCount = 0;
    std::vector<Record> records;
};

namespace detail {

inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
inline std::string Text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && b[at + i] != 0; ++i) s.push_back(static_cast<char>(b[at + i]));
    return s;
}
// A four-character code stored as a little-endian number of its big-endian
// value: its characters stand reversed.
inline std::string ReversedCode(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string{static_cast<char>(b[at + 3]), static_cast<char>(b[at + 2]), static_cast<char>(b[at + 1]),
                       static_cast<char>(b[at])};
}

}  // namespace detail

// Reads a whole album file. False, with `error` saying where and why, unless
// the bytes are a header and exactly the records it counts, each with the
// record constants in place and nothing behind the last one.
inline bool ReadAlbum(const std::vector<std::uint8_t>& file, Album* album, std::string* error) {
    using namespace detail;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    constexpr std::size_t kHeader = 850, kRecordHeader = 228, kMaxPicture = 65536;
    if (file.size() < kHeader) return fail("file shorter than the 850-byte header");
    Album a;
    a.header.assign(file.begin(), file.begin() + kHeader);
    a.name = Text(file, 6, 32);
    a.creator = ReversedCode(file, 42);
    a.kind = ReversedCode(file, 46);
    a.changedMark = Le16(file, 50);
    a.modified = static_cast<std::int32_t>(Le32(file, 52));
    a.created = static_cast<std::int32_t>(Le32(file, 60));
    a.recordCount = static_cast<std::int32_t>(Le32(file, 68));
    a.title = Text(file, 484, 256);
    if (a.recordCount < 0) return fail("negative record count");
    std::size_t pos = kHeader;
    for (std::int32_t i = 0; i < a.recordCount; ++i) {
        const std::string where = "record " + std::to_string(i) + " at " + std::to_string(pos) + ": ";
        if (file.size() - pos < kRecordHeader) return fail(where + "header cut short");
        Record r;
        r.offset = pos;
        r.header.assign(file.begin() + static_cast<std::ptrdiff_t>(pos),
                        file.begin() + static_cast<std::ptrdiff_t>(pos + kRecordHeader));
        const std::vector<std::uint8_t>& h = r.header;
        const std::uint32_t length = Le32(h, 0);
        if (length < kRecordHeader || length - kRecordHeader > kMaxPicture) return fail(where + "bad length");
        const std::size_t bytes = length - kRecordHeader;
        if (file.size() - pos - kRecordHeader < bytes) return fail(where + "picture runs past the end");
        if (Le32(h, 4) != 4098 || Le32(h, 8) != 38) return fail(where + "constants 4098/38 missing");
        if (Le32(h, 34) != bytes + 190) return fail(where + "block length disagrees with the length");
        if (std::string(h.begin() + 38, h.begin() + 42) != "BXPH") return fail(where + "tag is not BXPH");
        if (Be16(h, 42) != 190 || Be16(h, 224) != 1) return fail(where + "block constants 190/1 missing");
        r.flags = Le16(h, 24);
        r.name = Text(h, 46, 32);
        r.type = h[78];
        for (std::size_t k = 0; k < 7; ++k) r.date[k] = Be16(h, 80 + 2 * k);
        r.title = Text(h, 94, 96);
        r.frame = Text(h, 190, 32);
        r.stampMark = h[222];
        const std::size_t start = pos + kRecordHeader;
        r.picture.assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                         file.begin() + static_cast<std::ptrdiff_t>(start + bytes));
        pos = start + bytes;
        a.records.push_back(std::move(r));
    }
    if (pos != file.size()) return fail(std::to_string(file.size() - pos) + " bytes behind the last counted record");
    *album = std::move(a);
    return true;
}

}  // namespace orvo::testing_album
