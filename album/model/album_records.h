// Reading an album file record by record: the header, then each record's
// header with its length checked against the file before any of it is used,
// then the picture bytes on demand. Every reader and writer of album files
// walks records through RecordIterator, so a damaged length can never make
// anyone read past the end, seek backwards or loop.
//
// A loader maps the stops to its messages: HeaderReadFailed is "Read
// Picture Head failed !", BadLength is "Read Picture %s failed !" with the
// record's name, as a failed ReadPicture is. A renamed or cancelled
// duplicate goes back in place through WriteHeaderInPlace ("E0001:").
//
// The iterator borrows an open file handle owned by the caller; one thread
// at a time, like the handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "album/model/album_file.h"
#include "platform/base/files/files.h"

namespace orvo::album {

// Exact reads and writes (the end of the file first is error 38).
using files::ReadFully;
using files::WriteFully;

// Reads the 850-byte header at offset 0.
bool ReadAlbumHeader(files::File& f, TAlbumHeader& header);
// Writes the header at offset 0.
bool WriteAlbumHeader(files::File& f, const TAlbumHeader& header);

// Where the records an album's header counts end, found by walking them
// all; none when the walk cannot reach the end of the last one (a record
// header or picture cut short, an impossible length, a failed seek or
// read) or the count is negative. Whatever lies behind that offset belongs
// to no record: an append that never finished left it. `readError`, when
// given, gets the system's code of a read or seek that failed (0 when the
// walk stopped at damage): a read that fails says nothing of the album.
std::optional<std::int64_t> EndOfCountedRecords(files::File& album, const TAlbumHeader& header,
                                                std::uint32_t* readError = nullptr);

class RecordIterator {
public:
    enum class Stop {
        None,              // still walking
        End,               // all records of the count were visited
        HeaderReadFailed,  // a record header runs past the end of the file (damage)
        BadLength,         // a record length below 228, above 228 + 65,536 or past the end of the file
        ReadFailed,        // a seek or read the system failed (error() says why): no damage
    };

    // Walks `recordCount` records starting right behind the album header.
    RecordIterator(files::File& album, std::int32_t recordCount);

    // Moves to the next record (skipping whatever is unread of the current
    // one) and reads its header. False at the end or on a failure; stop()
    // tells which.
    bool Next();
    Stop stop() const { return stop_; }
    // The system's code for ReadFailed: a seek that failed, a read that
    // failed or gave fewer bytes than the file's size says are there.
    std::uint32_t error() const { return error_; }

    TPictureRecord& record() { return record_; }
    const TPictureRecord& record() const { return record_; }
    std::int32_t index() const { return index_; }
    std::int64_t offset() const { return offset_; }
    // The offset right behind the last record visited (behind the album
    // header before the first).
    std::int64_t end() const { return next_; }

    // Reads the current record's picture bytes into `buf`, which must hold
    // at least PictureSize() bytes (65,536 always do).
    bool ReadPicture(std::uint8_t* buf, std::size_t capacity);
    // Writes the current record header back in its place; the position is
    // then right behind it.
    bool WriteHeaderInPlace();

private:
    void Failed();  // stops at a seek or read the system failed

    files::File& f_;
    std::int32_t count_;
    std::int32_t index_ = -1;
    std::int64_t offset_ = static_cast<std::int64_t>(kAlbumHeaderSize);
    std::int64_t next_ = static_cast<std::int64_t>(kAlbumHeaderSize);
    std::int64_t size_ = 0;
    Stop stop_ = Stop::None;
    std::uint32_t error_ = 0;
    TPictureRecord record_;
};

}  // namespace orvo::album
