// Small album files made in memory for tests and benchmarks, and a strict
// parser that checks a file holds exactly the records its header counts.
// Header-only; pure functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "album/model/album_file.h"
#include "platform/base/bytes/bytes.h"

namespace orvo::album::fixture {

// The settings of one test record. Every argument after the name has a default, so a brace list
// can set just the leading fields; the rest become a JPEG type, the new flag, an empty picture and
// titles, and stamp 0.
struct Record {
    Record(std::string n, std::uint8_t t = kTypeJpeg, std::uint16_t f = kFlagNew, std::vector<std::uint8_t> p = {},
           std::string ti = {}, std::string fr = {}, std::uint8_t st = 0)
        : name(std::move(n)),
          type(t),
          flags(f),
          picture(std::move(p)),
          title(std::move(ti)),
          frame(std::move(fr)),
          stamp(st) {}
    std::string name;
    std::uint8_t type = kTypeJpeg;
    std::uint16_t flags = kFlagNew;
    std::vector<std::uint8_t> picture;
    std::string title;
    std::string frame;
    std::uint8_t stamp = 0;
};

// Lays out one record as a file holds it: the header's bytes, then the picture right behind them.
// The result is kRecordHeaderSize plus the picture's length.
inline std::vector<std::uint8_t> RecordBytes(const Record& r) {
    TPictureRecord h = TPictureRecord::New(static_cast<std::uint32_t>(r.picture.size()));
    h.SetFlags(r.flags);
    h.SetName(r.name);
    h.SetType(r.type);
    // A fixed date and time, so two calls with equal Records give equal bytes and tests can
    // compare whole headers.
    TRecordDateTime d;
    d.year = 2004;
    d.month = 3;
    d.day = 7;
    d.hour = 9;
    d.minute = 5;
    d.second = 1;
    d.weekday = 0;
    h.SetDateTime(d);
    h.SetTitle(r.title);
    h.SetFrameName(r.frame);
    h.bytes[TPictureRecord::kStampMarkOffset] = r.stamp;
    h.bytes[12] = 0x5A;  // a reserved byte another writer set: must travel unchanged
    std::vector<std::uint8_t> out(kRecordHeaderSize + r.picture.size());
    std::copy(h.bytes.begin(), h.bytes.end(), out.begin());
    std::copy(r.picture.begin(), r.picture.end(), out.begin() + static_cast<std::ptrdiff_t>(kRecordHeaderSize));
    return out;
}

// The template header with this name and count, then each record in order; the count comes from
// the vector, so it always matches what follows.
inline std::vector<std::uint8_t> AlbumBytes(const std::string& albumName, const std::vector<Record>& records) {
    TAlbumHeader h = TAlbumHeader::Template();
    h.SetAlbumName(albumName);
    h.SetRecordCount(static_cast<std::int32_t>(records.size()));
    std::vector<std::uint8_t> out(h.bytes.begin(), h.bytes.end());
    for (const Record& r : records) {
        auto b = RecordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// One record found by ParseAlbum: where its header starts in the file, the header itself, and a
// copy of its picture bytes.
struct Parsed {
    std::size_t offset = 0;
    TPictureRecord header;
    std::vector<std::uint8_t> picture;
};

// True when the bytes are a header and exactly the records it counts, each
// whole, with nothing behind the last.
inline bool ParseAlbum(const std::vector<std::uint8_t>& file, TAlbumHeader* header, std::vector<Parsed>* records) {
    if (file.size() < kAlbumHeaderSize) return false;
    std::copy(file.begin(), file.begin() + kAlbumHeaderSize, header->bytes.begin());
    records->clear();
    std::size_t pos = kAlbumHeaderSize;
    for (std::int32_t i = 0; i < header->RecordCount(); ++i) {
        // pos never passes file.size(), so this subtraction cannot wrap. Fewer bytes left than a
        // record header means the count promised more records than the file holds.
        if (file.size() - pos < kRecordHeaderSize) return false;
        Parsed p;
        p.offset = pos;
        std::copy(file.begin() + static_cast<std::ptrdiff_t>(pos),
                  file.begin() + static_cast<std::ptrdiff_t>(pos + kRecordHeaderSize), p.header.bytes.begin());
        // The length is judged against the bytes left after this header, so a picture that would
        // run past the end is refused before the copy below reads it.
        if (!p.header.LengthValid(static_cast<std::int64_t>(file.size() - pos - kRecordHeaderSize))) return false;
        const std::size_t start = pos + kRecordHeaderSize;
        p.picture.assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                         file.begin() + static_cast<std::ptrdiff_t>(start + p.header.PictureSize()));
        pos = start + p.header.PictureSize();
        records->push_back(std::move(p));
    }
    // Bytes left over after the last counted record fail the parse. A count of 0 or less skips the
    // loop, so the file must be just the header.
    return pos == file.size();
}

// Offsets where two byte strings differ (a length difference counts from the
// shorter one's end).
inline std::vector<std::size_t> ByteDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> out;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) out.push_back(i);
    // Each offset past the shorter string counts; for a = {1,2,3} and b = {1,9} the result is
    // {1,2}.
    for (std::size_t i = n; i < std::max(a.size(), b.size()); ++i) out.push_back(i);
    return out;
}

}  // namespace orvo::album::fixture
