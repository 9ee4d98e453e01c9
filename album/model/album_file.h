// The album file: an 850-byte album header, then one record per picture ever
// put into the album (a 228-byte record header and the picture's bytes). The
// handheld's album conduit reads and writes the same files, so every byte
// keeps its place; the header and record types below hold the raw bytes and
// give typed access to the fields the desktop program uses, so unknown bytes
// and flag bits travel unchanged.
//
// Also here: the built-in empty-album template, the record date block and its
// texts, and the one mapping from a stored name to a file name. Texts are
// Windows-1252 bytes as stored; file names are native (UTF-8) paths.
//
// Everything here is a pure value or a pure function, except
// FillRecordDateTime (reads a file's time) and the date texts (read the
// process-wide locale settings).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/bytes/bytes.h"

namespace orvo::album {

inline constexpr std::size_t kAlbumHeaderSize = 850;
inline constexpr std::size_t kRecordHeaderSize = 228;
inline constexpr std::size_t kBlockHeaderSize = 190;
inline constexpr std::size_t kMaxPictureBytes = 65536;
inline constexpr std::size_t kMaxRecordLength = kRecordHeaderSize + kMaxPictureBytes;

// Record flag bits.
enum : std::uint16_t {
    kFlagChanged = 0x0001,
    kFlagDeleted = 0x0002,
    kFlagNew = 0x0008,
    kFlagPrivate = 0x0010,
};

// Picture types of a record.
enum : std::uint8_t {
    kTypeBmp = 1,
    kTypeJpeg = 3,
    kTypeGif = 4,
};

// The extension a picture's temporary file gets for its type (".bmp",
// ".jpg", ".gif"); empty for any other type.
std::string TypeExtension(std::uint8_t type);
bool IsSupportedType(std::uint8_t type);

// ---- date block ------------------------------------------------------------

// Seven big-endian 16-bit words: second, minute, hour, day, month, year,
// weekday (0 Sunday).
struct TRecordDateTime {
    static constexpr std::size_t kSize = 14;
    std::uint16_t second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0, weekday = 0;

    static TRecordDateTime Decode(bytes::ConstSpan s, std::size_t off);
    void Encode(bytes::MutSpan s, std::size_t off) const;
    bool operator==(const TRecordDateTime&) const = default;
};

// Weekday of a calendar date, 0 Sunday.
int CalcWeekDay(int year, int month, int day);
// The block for a local date value (days since 1899-12-30, time as fraction);
// milliseconds are dropped.
TRecordDateTime RecordDateTimeFromValue(double dateValue);
// The block of a file's last modification, in local time; 1899-12-30 00:00
// when the file does not exist.
void FillRecordDateTime(const std::string& file, TRecordDateTime& block);
// "2004/3/7 9:5:0" with the locale's date and time separators, no padding.
std::string RecordDateTimeText(const TRecordDateTime& block);
// "2004-03-07": the time stamp drawn on a picture.
std::string RecordStampText(const TRecordDateTime& block);

// ---- album header ----------------------------------------------------------

struct TAlbumHeader {
    static constexpr std::size_t kNameOffset = 6, kNameWidth = 32;
    static constexpr std::size_t kCreatorOffset = 42;
    static constexpr std::size_t kKindOffset = 46;
    static constexpr std::size_t kChangedMarkOffset = 50;
    static constexpr std::size_t kModifiedOffset = 52;
    static constexpr std::size_t kCreatedOffset = 60;
    static constexpr std::size_t kRecordCountOffset = 68;
    static constexpr std::size_t kTitleOffset = 484, kTitleWidth = 256;

    std::array<std::uint8_t, kAlbumHeaderSize> bytes{};

    // A header holding the built-in empty-album template.
    static TAlbumHeader Template();

    std::string AlbumName() const;  // empty makes the file invalid
    void SetAlbumName(std::string_view ansi);
    std::string Creator() const;  // "BXAB"
    std::string Kind() const;     // "albm" ordinary, "spls" splash
    void SetKind(std::string_view four);
    std::uint16_t ChangedMark() const;
    void SetChangedMark(std::uint16_t v);
    // Seconds since 1970-01-01 00:00 UTC.
    std::int32_t Modified() const;
    void SetModified(std::int32_t utcSeconds);
    std::int32_t Created() const;
    void SetCreated(std::int32_t utcSeconds);
    // Records in the file, deleted ones included.
    std::int32_t RecordCount() const;
    void SetRecordCount(std::int32_t n);
    std::string Title() const;
    void SetTitle(std::string_view ansi);
};

// The empty-album template "MyPhotos", byte for byte.
extern const std::array<std::uint8_t, kAlbumHeaderSize> kEmptyAlbumTemplate;

// ---- picture record header ---------------------------------------------------

struct TPictureRecord {
    static constexpr std::size_t kLengthOffset = 0;
    static constexpr std::size_t kFlagsOffset = 24;
    static constexpr std::size_t kBlockLengthOffset = 34;
    static constexpr std::size_t kTagOffset = 38;
    static constexpr std::size_t kBlockHeaderSizeOffset = 42;
    static constexpr std::size_t kNameOffset = 46, kNameWidth = 32;
    static constexpr std::size_t kTypeOffset = 78;
    static constexpr std::size_t kDateOffset = 80;
    static constexpr std::size_t kTitleOffset = 94, kTitleWidth = 96;
    static constexpr std::size_t kFrameOffset = 190, kFrameWidth = 32;
    static constexpr std::size_t kStampMarkOffset = 222;
    static constexpr std::size_t kTrailerOffset = 224;
    // Titles the desktop program writes are cut to this many bytes.
    static constexpr std::size_t kWrittenTitleMax = 64;

    std::array<std::uint8_t, kRecordHeaderSize> bytes{};

    // A new record header for a picture of `pictureBytes` bytes: every field
    // zero except the lengths and the constants (4098, 38, "BXPH", 190, 1).
    static TPictureRecord New(std::uint32_t pictureBytes);

    std::uint32_t RecordLength() const;
    std::uint32_t BlockLength() const;
    // Sets the record and block lengths for `pictureBytes` picture bytes.
    void SetPictureSize(std::uint32_t pictureBytes);
    std::uint16_t Flags() const;
    void SetFlags(std::uint16_t f);
    bool IsDeleted() const { return (Flags() & kFlagDeleted) != 0; }
    bool IsPrivate() const { return (Flags() & kFlagPrivate) != 0; }
    std::string Tag() const;
    std::string Name() const;
    void SetName(std::string_view ansi);
    std::uint8_t Type() const;
    void SetType(std::uint8_t t);
    TRecordDateTime DateTime() const;
    void SetDateTime(const TRecordDateTime& d);
    std::string Title() const;
    void SetTitle(std::string_view ansi);
    std::string FrameName() const;
    void SetFrameName(std::string_view ansi);
    std::uint8_t StampMark() const;

    // Whether the record length is one a reader accepts: 228 to 228 + 65,536,
    // and the picture bytes lie within `bytesLeft` (what the file holds
    // behind the record header).
    bool LengthValid(std::int64_t bytesLeft) const;
    // Picture bytes behind the header (only meaningful when LengthValid).
    std::uint32_t PictureSize() const { return RecordLength() - static_cast<std::uint32_t>(kRecordHeaderSize); }

    // The name of the record's temporary file: the picture name and the
    // extension of its type, as a native file name (see SafeFileName).
    std::optional<std::string> FileName() const;
};

// ---- names as file names -----------------------------------------------------

// The one mapping from a stored (Windows-1252) name to a file name: "\", "/",
// ":" and control characters become "_", an empty name becomes "_", and "."
// and ".." are refused (no value). The result stays Windows-1252.
std::optional<std::string> SafeFileNameAnsi(std::string_view ansi);
// The same, as a native (UTF-8) file name.
std::optional<std::string> SafeFileName(std::string_view ansi);
// Whether a native file's name part equals a stored-name file name, ignoring
// case the way the system does.
bool SameFileNameNoCase(std::string_view nativePath, std::string_view nativeName);

}  // namespace orvo::album
