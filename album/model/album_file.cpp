/*
 * Gives typed access to the album file's raw bytes. A constant header template is assembled from a
 * table of byte runs, and the 14-byte date block is encoded and decoded and can be built from a
 * floating day value. Header and record getters and setters work on fixed-offset arrays through
 * the bytes helpers; numbers are little-endian, except the date block and two constants in a new
 * record, which are big-endian. Text setters cut their text with CutBytes before writing, and
 * FileName joins a record's name to SafeFileName and TypeExtension.
 */
#include "album/model/album_file.h"

#include <cmath>
#include <cstdio>

#include "album/model/file_utils.h"
#include "platform/base/clock/locale.h"
#include "platform/base/text/text.h"

namespace orvo::album {

namespace b = orvo::bytes;

namespace {

// The template as a table of (offset, bytes); everything else is zero.
struct Piece {
    std::size_t offset;
    std::string_view data;
};

// Pieces containing NUL bytes give their length explicitly, because a string_view made from a bare
// literal stops at the first NUL. The split literals keep a hex escape from swallowing the letters
// that follow: "\xB8" would otherwise take the "D" of "DefaultTemplate".
constexpr Piece kTemplatePieces[] = {
    {0, std::string_view("\x50\x00\x00\x00", 4)},
    {4, std::string_view("\x01\x00"
                         "MyPhotos\x00",
                         11)},
    {38, std::string_view("\x00\x01\x00\x00", 4)},
    {42, "BAXB"},
    {46, "mbla"},
    {52, std::string_view("\x32\xB4\xD6\x3E", 4)},
    {56, std::string_view("\x01\x00\x00\x00", 4)},
    {60, std::string_view("\x32\xB4\xD6\x3E", 4)},
    {72, std::string_view("\x02\x03", 2)},
    {80, std::string_view("\x02\x03\x00\x00\x02\x10\x36", 7)},
    {90, "MyPhotos"},
    {122, std::string_view("\xCC\x02\x00\x00\xCC\x02", 6)},
    {410, std::string_view("albm\x00\x00\x01\xB8"
                           "DefaultTemplate",
                           23)},
    {483, std::string_view("\x02", 1)},
};

constexpr std::array<std::uint8_t, kAlbumHeaderSize> BuildTemplate() {
    std::array<std::uint8_t, kAlbumHeaderSize> t{};
    // Where pieces overlap, later ones overwrite earlier ones. Every byte no piece covers stays
    // zero from the value-initialised array.
    for (const Piece& p : kTemplatePieces)
        for (std::size_t i = 0; i < p.data.size(); ++i) t[p.offset + i] = static_cast<std::uint8_t>(p.data[i]);
    return t;
}

// Calendar date of a day number counted from 1970-01-01 (H. Hinnant's
// civil-from-days).
void CivilFromDays(std::int64_t z, int* y, int* m, int* d) {
    // The day count is shifted so that years run from March and eras of 146097 days can be divided
    // out; the negative branch makes the division round down for days before the epoch. Traced for
    // z = 0: z becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, giving d = 1, m = 1
    // and y = 369 + 1600 + 1.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0) to February (11), which puts any leap day at the end of the
    // year. Months 10 and 11 belong to the next calendar year, hence the +1 on y for January and
    // February.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0));
}

bool IsControl(std::uint8_t c) {
    // C0 controls, DEL, and the five unassigned Windows-1252 bytes that map
    // to C1 controls.
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

}  // namespace

// Built once from the piece table when the program initialises; Template() hands out copies of it.
const std::array<std::uint8_t, kAlbumHeaderSize> kEmptyAlbumTemplate = BuildTemplate();

// Only the three supported types have an extension, so IsSupportedType and a non-empty
// TypeExtension always agree.
std::string TypeExtension(std::uint8_t type) {
    switch (type) {
        case kTypeBmp: return ".bmp";
        case kTypeJpeg: return ".jpg";
        case kTypeGif: return ".gif";
        default: return "";
    }
}

bool IsSupportedType(std::uint8_t type) { return type == kTypeBmp || type == kTypeJpeg || type == kTypeGif; }

// ---- date block ------------------------------------------------------------

TRecordDateTime TRecordDateTime::Decode(b::ConstSpan s, std::size_t off) {
    // The range check runs before any read, so a span too short for all 14 bytes is never partly
    // decoded.
    b::CheckRange(s.size(), off, kSize);
    TRecordDateTime t;
    t.second = b::GetBE16(s, off);
    t.minute = b::GetBE16(s, off + 2);
    t.hour = b::GetBE16(s, off + 4);
    t.day = b::GetBE16(s, off + 6);
    t.month = b::GetBE16(s, off + 8);
    t.year = b::GetBE16(s, off + 10);
    t.weekday = b::GetBE16(s, off + 12);
    return t;
}

void TRecordDateTime::Encode(b::MutSpan s, std::size_t off) const {
    b::CheckRange(s.size(), off, kSize);
    // Encode mirrors Decode word for word, so a block written and read back compares equal.
    b::PutBE16(s, off, second);
    b::PutBE16(s, off + 2, minute);
    b::PutBE16(s, off + 4, hour);
    b::PutBE16(s, off + 6, day);
    b::PutBE16(s, off + 8, month);
    b::PutBE16(s, off + 10, year);
    b::PutBE16(s, off + 12, weekday);
}

int CalcWeekDay(int year, int month, int day) {
    // January and February count as months 13 and 14 of the year before. For example,
    // CalcWeekDay(1, 1, 1) uses y = 0 and m = 13, so w = (0 + 35 + 1) % 7 = 1, a Monday.
    int y = year, m = month;
    if (m == 1 || m == 2) {
        y -= 1;
        m += 12;
    }
    // C++ division truncates toward zero, as the rule asks.
    int w = (y + y / 4 - y / 100 + y / 400 + (13 * m + 8) / 5 + day) % 7;
    // A negative year can make the remainder negative; adding 7 brings it back into 0..6.
    return w < 0 ? w + 7 : w;
}

TRecordDateTime RecordDateTimeFromValue(double v) {
    // Values that are not finite, or that lie more than three million days from the base, are
    // treated as 0.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6) v = 0;  // far outside any file time
    // Whole days toward zero, the time from the fraction rounded to the
    // millisecond, as the class library decodes a date value.
    auto days = static_cast<std::int64_t>(std::trunc(v));
    // The time uses the absolute fraction. For v = -1.25, days is -1 and ms is 21600000, a time of
    // 06:00:00; v = 1.5 gives day 1 at 12:00:00.
    auto ms = static_cast<std::int64_t>(std::nearbyint(std::fabs(v - static_cast<double>(days)) * 86400000.0));
    // Rounding can reach a full day: v = 0.9999999999 gives 86400000 ms. The time then becomes 0
    // and the day moves one step away from zero.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += v < 0 ? -1 : 1;
    }
    int y, m, d;
    // 25569 moves the day count from the date value's base to the base CivilFromDays counts from.
    CivilFromDays(days - 25569, &y, &m, &d);
    TRecordDateTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint16_t>(m);
    t.day = static_cast<std::uint16_t>(d);
    std::int64_t secs = ms / 1000;  // milliseconds dropped
    // After the carry above, secs stays below 86400, so hour is at most 23.
    t.hour = static_cast<std::uint16_t>(secs / 3600);
    t.minute = static_cast<std::uint16_t>(secs / 60 % 60);
    t.second = static_cast<std::uint16_t>(secs % 60);
    // The weekday is recomputed from the calendar date; the value itself carries none.
    t.weekday = static_cast<std::uint16_t>(CalcWeekDay(y, m, d));
    return t;
}

void FillRecordDateTime(const std::string& file, TRecordDateTime& block) {
    block = RecordDateTimeFromValue(GetFileDateTime(file));
}

std::string RecordDateTimeText(const TRecordDateTime& t) {
    const auto& loc = locale::Get();
    char buf[96];
    // Six numbers of at most five digits and five separators fit well within 96 bytes; the weekday
    // is not printed.
    std::snprintf(buf, sizeof buf, "%u%c%u%c%u %u%c%u%c%u", unsigned{t.year}, loc.dateSeparator, unsigned{t.month},
                  loc.dateSeparator, unsigned{t.day}, unsigned{t.hour}, loc.timeSeparator, unsigned{t.minute},
                  loc.timeSeparator, unsigned{t.second});
    return buf;
}

std::string RecordStampText(const TRecordDateTime& t) {
    char buf[32];
    // Only month and day are padded to two digits; the year prints as stored.
    std::snprintf(buf, sizeof buf, "%u-%02u-%02u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day});
    return buf;
}

// ---- album header ----------------------------------------------------------

TAlbumHeader TAlbumHeader::Template() {
    TAlbumHeader h;
    // The array is copied, so later changes to the header leave the shared template untouched.
    h.bytes = kEmptyAlbumTemplate;
    return h;
}

std::string TAlbumHeader::AlbumName() const { return b::GetFixedText(bytes, kNameOffset, kNameWidth); }
void TAlbumHeader::SetAlbumName(std::string_view s) {
    // The text is cut to the 32-byte field width before it is written.
    b::PutFixedText(bytes, kNameOffset, kNameWidth, text::CutBytes(s, kNameWidth));
}
// Four-character codes are stored reversed: the template's "BAXB" at offset 42 reads as "BXAB",
// and "mbla" at 46 reads as "albm".
std::string TAlbumHeader::Creator() const { return b::GetFourCCReversed(bytes, kCreatorOffset); }
std::string TAlbumHeader::Kind() const { return b::GetFourCCReversed(bytes, kKindOffset); }
void TAlbumHeader::SetKind(std::string_view four) { b::PutFourCCReversed(bytes, kKindOffset, four); }
// Header numbers are little-endian, unlike the big-endian date block.
std::uint16_t TAlbumHeader::ChangedMark() const { return b::GetLE16(bytes, kChangedMarkOffset); }
void TAlbumHeader::SetChangedMark(std::uint16_t v) { b::PutLE16(bytes, kChangedMarkOffset, v); }
// Timestamps and counts are stored as unsigned 32-bit words and cast to signed when read and
// written.
std::int32_t TAlbumHeader::Modified() const { return static_cast<std::int32_t>(b::GetLE32(bytes, kModifiedOffset)); }
void TAlbumHeader::SetModified(std::int32_t v) { b::PutLE32(bytes, kModifiedOffset, static_cast<std::uint32_t>(v)); }
std::int32_t TAlbumHeader::Created() const { return static_cast<std::int32_t>(b::GetLE32(bytes, kCreatedOffset)); }
void TAlbumHeader::SetCreated(std::int32_t v) { b::PutLE32(bytes, kCreatedOffset, static_cast<std::uint32_t>(v)); }
std::int32_t TAlbumHeader::RecordCount() const {
    return static_cast<std::int32_t>(b::GetLE32(bytes, kRecordCountOffset));
}
void TAlbumHeader::SetRecordCount(std::int32_t n) {
    b::PutLE32(bytes, kRecordCountOffset, static_cast<std::uint32_t>(n));
}
std::string TAlbumHeader::Title() const { return b::GetFixedText(bytes, kTitleOffset, kTitleWidth); }
void TAlbumHeader::SetTitle(std::string_view s) {
    b::PutFixedText(bytes, kTitleOffset, kTitleWidth, text::CutBytes(s, kTitleWidth));
}

// ---- picture record header ---------------------------------------------------

TPictureRecord TPictureRecord::New(std::uint32_t pictureBytes) {
    TPictureRecord r;
    r.SetPictureSize(pictureBytes);
    // The words at offsets 4 and 8 are fixed values every new record carries. The block header
    // size and the trailer are written big-endian, while the lengths are little-endian.
    b::PutLE32(r.bytes, 4, 4098);
    b::PutLE32(r.bytes, 8, 38);
    // "BXPH" exactly fills the four-byte width; Tag() reads it back raw.
    b::PutFixedText(r.bytes, kTagOffset, 4, "BXPH");
    b::PutBE16(r.bytes, kBlockHeaderSizeOffset, static_cast<std::uint16_t>(kBlockHeaderSize));
    b::PutBE16(r.bytes, kTrailerOffset, 1);
    return r;
}

std::uint32_t TPictureRecord::RecordLength() const { return b::GetLE32(bytes, kLengthOffset); }
std::uint32_t TPictureRecord::BlockLength() const { return b::GetLE32(bytes, kBlockLengthOffset); }
void TPictureRecord::SetPictureSize(std::uint32_t n) {
    // Both lengths include their own header: a 1000-byte picture gives a record length of 1228 and
    // a block length of 1190.
    b::PutLE32(bytes, kLengthOffset, n + static_cast<std::uint32_t>(kRecordHeaderSize));
    b::PutLE32(bytes, kBlockLengthOffset, n + static_cast<std::uint32_t>(kBlockHeaderSize));
}
std::uint16_t TPictureRecord::Flags() const { return b::GetLE16(bytes, kFlagsOffset); }
void TPictureRecord::SetFlags(std::uint16_t f) { b::PutLE16(bytes, kFlagsOffset, f); }
std::string TPictureRecord::Tag() const {
    // The four bytes are returned as they are, NULs included, unlike the fixed-text getters.
    return std::string(reinterpret_cast<const char*>(bytes.data() + kTagOffset), 4);
}
std::string TPictureRecord::Name() const { return b::GetFixedText(bytes, kNameOffset, kNameWidth); }
void TPictureRecord::SetName(std::string_view s) {
    b::PutFixedText(bytes, kNameOffset, kNameWidth, text::CutBytes(s, kNameWidth));
}
std::uint8_t TPictureRecord::Type() const { return b::Get8(bytes, kTypeOffset); }
void TPictureRecord::SetType(std::uint8_t t) { b::Put8(bytes, kTypeOffset, t); }
TRecordDateTime TPictureRecord::DateTime() const { return TRecordDateTime::Decode(bytes, kDateOffset); }
void TPictureRecord::SetDateTime(const TRecordDateTime& d) { d.Encode(bytes, kDateOffset); }
std::string TPictureRecord::Title() const { return b::GetFixedText(bytes, kTitleOffset, kTitleWidth); }
void TPictureRecord::SetTitle(std::string_view s) {
    // Title() reads the whole 96-byte field, but written titles are cut to 64 bytes.
    b::PutFixedText(bytes, kTitleOffset, kTitleWidth, text::CutBytes(s, kWrittenTitleMax));
}
std::string TPictureRecord::FrameName() const { return b::GetFixedText(bytes, kFrameOffset, kFrameWidth); }
void TPictureRecord::SetFrameName(std::string_view s) {
    b::PutFixedText(bytes, kFrameOffset, kFrameWidth, text::CutBytes(s, kFrameWidth));
}
std::uint8_t TPictureRecord::StampMark() const { return b::Get8(bytes, kStampMarkOffset); }

bool TPictureRecord::LengthValid(std::int64_t bytesLeft) const {
    const std::uint32_t len = RecordLength();
    // Checking the lower bound first keeps len - 228 from wrapping. For len = 1228 the picture
    // needs 1000 bytes, so bytesLeft 999 fails and 1000 passes; a negative bytesLeft fails for
    // every length.
    if (len < kRecordHeaderSize || len > kMaxRecordLength) return false;
    return static_cast<std::int64_t>(len - kRecordHeaderSize) <= bytesLeft;
}

std::optional<std::string> TPictureRecord::FileName() const {
    // An empty name becomes "_" before the extension, as any empty name does.
    const std::string name = Name();
    // An empty name of type 3 becomes "_.jpg". An unknown type adds no extension, so the name
    // alone goes through SafeFileName.
    return SafeFileName((name.empty() ? std::string("_") : name) + TypeExtension(Type()));
}

// ---- names as file names -----------------------------------------------------

std::optional<std::string> SafeFileNameAnsi(std::string_view ansi) {
    // The empty case returns "_" before any other check.
    if (ansi.empty()) return std::string("_");
    if (ansi == "." || ansi == "..") return std::nullopt;
    std::string out(ansi);
    for (char& c : out) {
        auto u = static_cast<std::uint8_t>(c);
        // Each byte is checked on its own, which fits single-byte Windows-1252 text: "a/b:c"
        // becomes "a_b_c".
        if (c == '\\' || c == '/' || c == ':' || IsControl(u)) c = '_';
    }
    return out;
}

std::optional<std::string> SafeFileName(std::string_view ansi) {
    // Sanitising works on the stored bytes; only the result is converted to UTF-8.
    auto a = SafeFileNameAnsi(ansi);
    if (!a) return std::nullopt;
    return text::AnsiToUtf8(*a);
}

bool SameFileNameNoCase(std::string_view nativePath, std::string_view nativeName) {
    // Both sides are converted back to Windows-1252 before the case-insensitive comparison, so the
    // two names are compared in the stored encoding.
    return text::EqualsNoCase(text::Utf8ToAnsi(text::FileNamePart(nativePath)), text::Utf8ToAnsi(nativeName));
}

}  // namespace orvo::album
