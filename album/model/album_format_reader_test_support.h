// A reader of album files for tests, written from the album file layout
// alone and sharing no code with the program's own album code: what the
// program writes must read back here field for field. It checks every
// fixed value of the layout, and that the file holds exactly the records
// its header counts, nothing cut short and nothing behind them.
// Header-only; pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::albumformat {

struct Header {
    std::string name;     // up to 32 bytes
    std::string creator;  // the four-character code as read forwards ("BXAB")
    std::string kind;     // "albm" or "spls"
    std::uint16_t changedMark = 0;
    std::int32_t modified = 0, created = 0;  // seconds since 1970
    std::int32_t count = 0;
    std::string title;  // up to 256 bytes
};

struct Record {
    std::uint16_t flags = 0;
    std::string name;  // up to 32 bytes
    std::uint8_t type = 0;
    // second, minute, hour, day, month, year, weekday
    std::array<std::uint16_t, 7> date{};
    std::string title;  // up to 96 bytes
    std::string frame;  // up to 32 bytes
    std::uint8_t stampMark = 0;
    std::vector<std::uint8_t> picture;
};

struct Album {
    Header header;
    std::vector<Record> records;
};

namespace detail {

inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// A text field: up to its first zero byte, at most `width` bytes.
inline std::string Text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && b[at + i] != 0; ++i) s.push_back(static_cast<char>(b[at + i]));
    return s;
}
inline std::string Bytes(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}
inline bool AllZero(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (b[at + i] != 0) return false;
    return true;
}

}  // namespace detail

constexpr std::size_t kHeaderBytes = 850;
constexpr std::size_t kRecordHeaderBytes = 228;
constexpr std::size_t kMaxPictureBytes = 65536;

// Reads a whole album file. False with `*error` saying what is wrong.
inline bool ReadAlbum(const std::vector<std::uint8_t>& b, Album* out, std::string* error) {
    using namespace detail;
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    if (b.size() < kHeaderBytes) return fail("shorter than the 850-byte header");
    Header& h = out->header;
    if (Le32(b, 0) != 80 || Le16(b, 4) != 1) return fail("header bytes 0-5 are not 80, 1");
    h.name = Text(b, 6, 32);
    if (h.name.empty()) return fail("empty album name");
    if (Bytes(b, 38, 4) != std::string("\x00\x01\x00\x00", 4)) return fail("header bytes 38-41 differ");
    // Four-character codes stand reversed.
    std::string creator = Bytes(b, 42, 4), kind = Bytes(b, 46, 4);
    h.creator = std::string(creator.rbegin(), creator.rend());
    h.kind = std::string(kind.rbegin(), kind.rend());
    if (h.creator != "BXAB") return fail("creator is not BXAB");
    if (h.kind != "albm" && h.kind != "spls") return fail("kind is neither albm nor spls");
    h.changedMark = Le16(b, 50);
    h.modified = static_cast<std::int32_t>(Le32(b, 52));
    if (Le32(b, 56) != 1) return fail("header bytes 56-59 are not 1");
    h.created = static_cast<std::int32_t>(Le32(b, 60));
    h.count = static_cast<std::int32_t>(Le32(b, 68));
    if (h.count < 0) return fail("negative record count");
    h.title = Text(b, 484, 256);
    if (!AllZero(b, 740, 110)) return fail("header bytes 740-849 are not zero");

    out->records.clear();
    std::size_t at = kHeaderBytes;
    for (std::int32_t i = 0; i < h.count; ++i) {
        std::string where = "record " + std::to_string(i) + ": ";
        if (b.size() - at < kRecordHeaderBytes) return fail(where + "header cut short");
        std::uint32_t length = Le32(b, at);
        if (length < kRecordHeaderBytes || length - kRecordHeaderBytes > kMaxPictureBytes)
            return fail(where + "length out of range");
        if (b.size() - at < length) return fail(where + "picture cut short");
        std::size_t pictureBytes = length - kRecordHeaderBytes;
        if (Le32(b, at + 4) != 4098 || Le32(b, at + 8) != 38) return fail(where + "constants 4098, 38 differ");
        if (Le32(b, at + 34) != 190 + pictureBytes) return fail(where + "block length differs");
        if (Bytes(b, at + 38, 4) != "BXPH") return fail(where + "tag is not BXPH");
        if (Be16(b, at + 42) != 190) return fail(where + "block header size is not 190");
        if (Be16(b, at + 224) != 1) return fail(where + "constant 1 at 224 differs");
        Record r;
        r.flags = Le16(b, at + 24);
        r.name = Text(b, at + 46, 32);
        r.type = b[at + 78];
        if (r.type != 1 && r.type != 3 && r.type != 4) return fail(where + "unknown picture type");
        for (std::size_t k = 0; k < 7; ++k) r.date[k] = Be16(b, at + 80 + 2 * k);
        r.title = Text(b, at + 94, 96);
        r.frame = Text(b, at + 190, 32);
        r.stampMark = b[at + 222];
        r.picture.assign(b.begin() + static_cast<std::ptrdiff_t>(at + kRecordHeaderBytes),
                         b.begin() + static_cast<std::ptrdiff_t>(at + length));
        out->records.push_back(std::move(r));
        at += length;
    }
    if (at != b.size()) return fail("bytes behind the counted records");
    return true;
}

}  // namespace orvo::albumformat
