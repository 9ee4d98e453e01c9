/*
 * Reads and writes the album header at offset 0 and walks records behind it. RecordIterator seeks
 * to next_, reads a record header, checks its length against the bytes left in the file, then
 * moves next_ past the record. ReadPicture and WriteHeaderInPlace seek from offset_ themselves, so
 * other seeks between calls do no harm. EndOfCountedRecords drains an iterator and reports its end
 * only after a complete walk.
 */
#include "album/model/album_records.h"

namespace orvo::album {

bool ReadAlbumHeader(files::File& f, TAlbumHeader& header) {
    if (f.Seek(0, files::Origin::Begin) != 0) return false;
    return ReadFully(f, header.bytes.data(), header.bytes.size());
}

bool WriteAlbumHeader(files::File& f, const TAlbumHeader& header) {
    if (f.Seek(0, files::Origin::Begin) != 0) return false;
    return WriteFully(f, header.bytes.data(), header.bytes.size());
}

RecordIterator::RecordIterator(files::File& album, std::int32_t recordCount)
    : f_(album), count_(recordCount < 0 ? 0 : recordCount) {
    size_ = f_.Size();
    if (size_ < 0) Failed();
}

void RecordIterator::Failed() {
    stop_ = Stop::ReadFailed;
    error_ = files::GetLastError();
}

bool RecordIterator::Next() {
    if (stop_ != Stop::None) return false;
    // index_ starts at -1: with a count of 3, Next succeeds for indices 0, 1 and 2 and the fourth
    // call stops.
    if (index_ + 1 >= count_) {
        stop_ = Stop::End;
        return false;
    }
    // next_ only ever grows: it is the previous record's offset plus a
    // length already checked to be at least 228.
    if (f_.Seek(next_, files::Origin::Begin) != next_) {
        Failed();
        return false;
    }
    offset_ = next_;
    ++index_;
    if (!ReadFully(f_, record_.bytes.data(), record_.bytes.size())) {
        // Only a header the file's size cuts is damage; a read that fails
        // or comes short of the size is the system's failure.
        if (offset_ + static_cast<std::int64_t>(kRecordHeaderSize) > size_)
            stop_ = Stop::HeaderReadFailed;
        else
            Failed();
        return false;
    }
    // The argument is the bytes left behind this record's header, so a picture reaching past the
    // end of the file is BadLength.
    if (!record_.LengthValid(size_ - offset_ - static_cast<std::int64_t>(kRecordHeaderSize))) {
        stop_ = Stop::BadLength;
        return false;
    }
    next_ = offset_ + record_.RecordLength();
    return true;
}

bool RecordIterator::ReadPicture(std::uint8_t* buf, std::size_t capacity) {
    const std::size_t n = record_.PictureSize();
    // A buffer below the picture size fails before any seek, with invalid parameter set as the
    // system error.
    if (n > capacity) {
        files::SetLastError(files::kErrorInvalidParameter);
        return false;
    }
    const std::int64_t at = offset_ + static_cast<std::int64_t>(kRecordHeaderSize);
    if (f_.Seek(at, files::Origin::Begin) != at) return false;
    return ReadFully(f_, buf, n);
}

bool RecordIterator::WriteHeaderInPlace() {
    if (f_.Seek(offset_, files::Origin::Begin) != offset_) return false;
    return WriteFully(f_, record_.bytes.data(), record_.bytes.size());
}

std::optional<std::int64_t> EndOfCountedRecords(files::File& album, const TAlbumHeader& header,
                                                std::uint32_t* readError) {
    if (readError) *readError = 0;
    if (header.RecordCount() < 0) return std::nullopt;
    RecordIterator it(album, header.RecordCount());
    while (it.Next()) {
    }
    // Only a ReadFailed stop passes its system code on; damage leaves readError at 0.
    if (it.stop() == RecordIterator::Stop::ReadFailed && readError) *readError = it.error();
    if (it.stop() != RecordIterator::Stop::End) return std::nullopt;
    return it.end();
}

}  // namespace orvo::album
