/*
 * Exercises the album file model byte for byte: headers and picture records are filled through
 * their setters, compared with expected byte tables at fixed offsets, then read back through their
 * getters. The built-in empty-album template is checked against a table typed out here and parsed
 * as an ordinary album. Weekdays, record date texts, date values and file times are checked
 * against a day-by-day calendar walk, the system date command and the locale settings. Stored
 * names are checked as they become file names: separators and controls replaced, dot names
 * refused, type extensions added.
 */
#include "album/model/album_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"

namespace orvo::album {
namespace {

// Spaces are dropped before parsing; a string that fails to parse marks the test failed without
// stopping it.
std::vector<std::uint8_t> Hex(std::string hex) {
    std::erase(hex, ' ');
    std::string bytes;
    EXPECT_TRUE(text::ParseHex(hex, bytes)) << hex;
    return {bytes.begin(), bytes.end()};
}

// No bounds check: off + n must stay within N.
template <std::size_t N>
std::vector<std::uint8_t> Slice(const std::array<std::uint8_t, N>& a, std::size_t off, std::size_t n) {
    return std::vector<std::uint8_t>(a.begin() + off, a.begin() + off + n);
}

std::vector<std::uint8_t> Ascii(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(AlbumHeader, EncodesFieldsAtTheirOffsetsAndReadsThemBack) {
    // Starting from the template means bytes the setters never reach keep template values, which
    // the last two checks rely on.
    TAlbumHeader h = TAlbumHeader::Template();
    h.SetAlbumName("Holiday");
    h.SetKind("spls");
    h.SetChangedMark(1024);
    h.SetModified(0x11223344);
    h.SetCreated(0x55667788);
    h.SetRecordCount(0x0102);
    h.SetTitle("Summer \xE9t\xE9");  // Windows-1252 bytes stay as they are

    // Multi-byte numbers are little-endian: 1024 is 0x0400, stored as 00 04, and 0x11223344 as 44
    // 33 22 11.
    EXPECT_EQ(Slice(h.bytes, 6, 8), Hex("48 6F 6C 69 64 61 79 00"));
    // Creator and kind are four-character codes stored reversed, so "BXAB" and "spls" appear as
    // "BAXB" and "slps".
    EXPECT_EQ(Slice(h.bytes, 42, 8), Ascii("BAXBslps"));
    EXPECT_EQ(Slice(h.bytes, 50, 2), Hex("00 04"));
    EXPECT_EQ(Slice(h.bytes, 52, 4), Hex("44 33 22 11"));
    EXPECT_EQ(Slice(h.bytes, 60, 4), Hex("88 77 66 55"));
    // The record count takes four bytes: 0x0102 is 02 01 00 00.
    EXPECT_EQ(Slice(h.bytes, 68, 4), Hex("02 01 00 00"));
    EXPECT_EQ(Slice(h.bytes, 484, 12), Hex("53 75 6D 6D 65 72 20 E9 74 E9 00 00"));

    EXPECT_EQ(h.AlbumName(), "Holiday");
    EXPECT_EQ(h.Creator(), "BXAB");
    EXPECT_EQ(h.Kind(), "spls");
    EXPECT_EQ(h.ChangedMark(), 1024);
    EXPECT_EQ(h.Modified(), 0x11223344);
    EXPECT_EQ(h.Created(), 0x55667788);
    EXPECT_EQ(h.RecordCount(), 0x0102);
    EXPECT_EQ(h.Title(), "Summer \xE9t\xE9");
    // Template bytes the program never interprets are untouched.
    EXPECT_EQ(Slice(h.bytes, 410, 4), Ascii("albm"));
    EXPECT_EQ(h.bytes[483], 2);
}

TEST(AlbumHeader, FullWidthTextsHaveNoTerminatorAndReadBackWhole) {
    TAlbumHeader h;
    std::string name32(32, 'N');
    std::string title256(256, 'T');
    // The name field spans 32 bytes, 6 through 37: 32 characters fill it with no terminating zero,
    // and "overflow" is cut off rather than spilling into byte 38.
    h.SetAlbumName(name32 + "overflow");
    // The title field runs from 484 through 739, so 256 characters end exactly where the zero tail
    // begins at 740.
    h.SetTitle(title256);
    EXPECT_EQ(h.AlbumName(), name32);
    EXPECT_EQ(h.Title(), title256);
    EXPECT_EQ(h.bytes[38], 0);   // next field untouched
    EXPECT_EQ(h.bytes[740], 0);  // zero tail untouched
}

TEST(AlbumTemplate, EqualsTheTableByteForByte) {
    // The table of the template, written independently of the code's own.
    std::vector<std::uint8_t> expected(850, 0);
    auto put = [&](std::size_t off, const std::vector<std::uint8_t>& v) {
        std::copy(v.begin(), v.end(), expected.begin() + static_cast<std::ptrdiff_t>(off));
    };
    put(0, Hex("50 00 00 00"));
    put(4, Hex("01 00 4D 79 50 68 6F 74 6F 73 00"));
    put(38, Hex("00 01 00 00"));
    put(42, Hex("42 41 58 42"));
    put(46, Hex("6D 62 6C 61"));
    put(52, Hex("32 B4 D6 3E"));
    put(56, Hex("01 00 00 00"));
    put(60, Hex("32 B4 D6 3E"));
    put(72, Hex("02 03"));
    put(80, Hex("02 03 00 00 02 10 36"));
    put(90, Hex("4D 79 50 68 6F 74 6F 73"));
    put(122, Hex("CC 02 00 00 CC 02"));
    put(410, Hex("61 6C 62 6D 00 00 01 B8 44 65 66 61 75 6C 74 54 65 6D 70 6C 61 74 65"));
    put(483, Hex("02"));
    EXPECT_EQ(std::vector<std::uint8_t>(kEmptyAlbumTemplate.begin(), kEmptyAlbumTemplate.end()), expected);
}

TEST(AlbumTemplate, ParsesAsAnEmptyOrdinaryAlbumNamedMyPhotos) {
    TAlbumHeader h = TAlbumHeader::Template();
    EXPECT_EQ(h.AlbumName(), "MyPhotos");
    EXPECT_EQ(h.Creator(), "BXAB");
    EXPECT_EQ(h.Kind(), "albm");
    EXPECT_EQ(h.RecordCount(), 0);
    EXPECT_EQ(h.Title(), "");
    EXPECT_EQ(h.ChangedMark(), 0);
    // Both timestamps hold the same bytes (52 and 60 in the table above) and decode in UTC to the
    // same moment.
    for (std::int32_t t : {h.Modified(), h.Created()}) {
        clock::LocalTime c = clock::ToUtcCalendar(t);
        EXPECT_EQ(std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}),
                  std::vector<int>({2003, 5, 30, 1, 30, 26}));
    }
}

TEST(PictureRecord, EncodesLittleEndianPartAndBigEndianBlock) {
    // New(1000) sizes the record for a 1000-byte picture: record length 228 + 1000 = 1228 and
    // block length 190 + 1000 = 1190, expected at offsets 0 and 34.
    TPictureRecord r = TPictureRecord::New(1000);
    r.SetFlags(kFlagNew | kFlagPrivate);
    r.SetName("Beach");
    r.SetType(kTypeJpeg);
    TRecordDateTime d;
    d.second = 5;
    d.minute = 4;
    d.hour = 13;
    d.day = 7;
    d.month = 3;
    d.year = 2004;
    d.weekday = 0;
    r.SetDateTime(d);
    r.SetTitle("Sea");
    r.SetFrameName("Gold");

    std::vector<std::uint8_t> expected(228, 0);
    auto put = [&](std::size_t off, const std::vector<std::uint8_t>& v) {
        std::copy(v.begin(), v.end(), expected.begin() + static_cast<std::ptrdiff_t>(off));
    };
    put(0, Hex("CC 04 00 00 02 10 00 00 26 00 00 00"));  // 1228, 4098, 38
    put(24, Hex("18 00"));                               // flags 0x18
    put(34, Hex("A6 04 00 00"));                         // 1190
    put(38, Ascii("BXPH"));                              // in reading order
    // The block header size 190 is big-endian, 00 BE, unlike the little-endian lengths before it.
    put(42, Hex("00 BE"));
    put(46, Ascii("Beach"));
    put(78, Hex("03"));
    // Date fields are big-endian 16-bit values in the order second, minute, hour, day, month,
    // year, weekday; 2004 is 0x07D4.
    put(80, Hex("00 05 00 04 00 0D 00 07 00 03 07 D4 00 00"));
    put(94, Ascii("Sea"));
    put(190, Ascii("Gold"));
    // Bytes 224-225 hold a big-endian 1, a fixed value of the layout.
    put(224, Hex("00 01"));
    EXPECT_EQ(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end()), expected);

    // A default record filled with the expected bytes checks the getters against the table, not
    // against state the setters left behind.
    TPictureRecord back;
    std::copy(expected.begin(), expected.end(), back.bytes.begin());
    EXPECT_EQ(back.RecordLength(), 1228u);
    EXPECT_EQ(back.BlockLength(), 1190u);
    EXPECT_EQ(back.PictureSize(), 1000u);
    EXPECT_EQ(back.Flags(), kFlagNew | kFlagPrivate);
    EXPECT_TRUE(back.IsPrivate());
    EXPECT_FALSE(back.IsDeleted());
    EXPECT_EQ(back.Tag(), "BXPH");
    EXPECT_EQ(back.Name(), "Beach");
    EXPECT_EQ(back.Type(), kTypeJpeg);
    EXPECT_EQ(back.DateTime(), d);
    EXPECT_EQ(back.Title(), "Sea");
    EXPECT_EQ(back.FrameName(), "Gold");
    EXPECT_EQ(back.StampMark(), 0);
    EXPECT_EQ(back.FileName(), "Beach.jpg");
}

TEST(PictureRecord, ThirtyTwoCharacterNameHasNoTerminatorAndReadsBackWhole) {
    TPictureRecord r = TPictureRecord::New(0);
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    ASSERT_EQ(name.size(), 32u);
    r.SetName(name);
    r.SetType(kTypeGif);
    EXPECT_EQ(Slice(r.bytes, 46, 32), Ascii(name));
    EXPECT_EQ(r.Name(), name);
    EXPECT_EQ(r.Type(), kTypeGif);  // the byte behind the name is the type
    r.SetName(name + "6789");       // longer names are cut to the field
    EXPECT_EQ(r.Name(), name);
}

TEST(PictureRecord, TitlesAreWrittenCutToSixtyFourBytesButReadToTheFieldWidth) {
    TPictureRecord r = TPictureRecord::New(0);
    // SetTitle writes at most 64 bytes although the title field spans 96, bytes 94 through 189.
    r.SetTitle(std::string(100, 'x'));
    EXPECT_EQ(r.Title(), std::string(64, 'x'));
    // A title that another writer filled to 96 bytes reads back whole.
    std::fill(r.bytes.begin() + 94, r.bytes.begin() + 190, 'y');
    EXPECT_EQ(r.Title(), std::string(96, 'y'));
}

TEST(PictureRecord, LengthCheckAcceptsOnlyLengthsThatFitTheFile) {
    struct Case {
        std::uint32_t length;
        std::int64_t left;
        bool ok;
    } cases[] = {
        {228, 0, true},
        {227, 1000, false},
        {0, 1000, false},
        {228 + 65536, 65536, true},
        {228 + 65537, 70000, false},
        {228 + 100, 99, false},
        {228 + 100, 100, true},
        {0xFFFFFFFFu, 1LL << 40, false},
    };
    // LengthValid gets the bytes left behind the record header; a length passes only when it is at
    // least 228, its picture part is at most 65,536 and fits what is left: 228 + 100 fails with 99
    // left and passes with 100, while 0xFFFFFFFF fails on the cap even with 2^40 bytes left.
    for (const Case& c : cases) {
        TPictureRecord r;
        bytes::PutLE32(r.bytes, 0, c.length);
        EXPECT_EQ(r.LengthValid(c.left), c.ok) << c.length << " " << c.left;
    }
}

TEST(CalcWeekDay, AgreesWithTheCalendarOverTwoCenturies) {
    // 1800-01-01 was a Wednesday; walk forward a day at a time.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Weekdays count from Sunday as 0, so Wednesday is 3; each day walked adds one modulo 7.
    int weekday = 3;
    for (int y = 1800; y <= 2200; ++y) {
        // Gregorian rule: 1900 and 2100 are not leap years, 2000 is, so the walk crosses every
        // case.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        for (int m = 1; m <= 12; ++m) {
            const int n = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
            for (int d = 1; d <= n; ++d) {
                ASSERT_EQ(CalcWeekDay(y, m, d), weekday) << y << "-" << m << "-" << d;
                weekday = (weekday + 1) % 7;
            }
        }
    }
}

TEST(CalcWeekDay, MatchesTheSystemDateTool) {
    struct Case {
        int y, m, d, expected;
    } cases[] = {{2024, 1, 1, 1}, {2000, 2, 29, 2}, {1900, 3, 1, 4}, {2004, 3, 7, 0}, {2038, 1, 19, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(CalcWeekDay(c.y, c.m, c.d), c.expected);
        char cmd[96];
        // %w makes the command print the UTC weekday with Sunday as 0, matching CalcWeekDay; the
        // doubled %% yields a single % after snprintf.
        std::snprintf(cmd, sizeof cmd, "date -u -d %04d-%02d-%02d +%%w", c.y, c.m, c.d);
        std::string out;
        // A date command that is missing or rejects -d stops the test here.
        ASSERT_EQ(testing::RunCommand(cmd, &out), 0) << cmd;
        EXPECT_EQ(std::stoi(out), c.expected) << cmd;
    }
}

TEST(RecordDateTexts, UseTheLocaleSeparatorsWithoutPadding) {
    TRecordDateTime d;
    d.year = 2004;
    d.month = 3;
    d.day = 7;
    d.hour = 9;
    d.minute = 5;
    d.second = 0;
    struct Case {
        char date, time;
        const char* expected;
    } cases[] = {
        {'/', ':', "2004/3/7 9:5:0"},
        {'.', '.', "2004.3.7 9.5.0"},
        {'-', ':', "2004-3-7 9:5:0"},
    };
    for (const Case& c : cases) {
        locale::Settings s;
        s.dateSeparator = c.date;
        s.timeSeparator = c.time;
        locale::Scoped scoped(s);
        // Separators come from the locale and parts are not zero-padded: month 3, minute 5 and
        // second 0 print as 3, 5 and 0.
        EXPECT_EQ(RecordDateTimeText(d), c.expected);
        EXPECT_EQ(RecordStampText(d), "2004-03-07");  // the stamp ignores the locale
    }
    // After the loop, a two-digit month and day show the stamp's fixed yyyy-mm-dd form without
    // extra padding.
    d.month = 12;
    d.day = 31;
    EXPECT_EQ(RecordStampText(d), "2004-12-31");
}

TEST(RecordDateTime, DecodesDateValuesDroppingMilliseconds) {
    struct Case {
        clock::LocalTime t;
        std::vector<int> expected;  // s, m, h, d, mo, y, wd
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0, 0}, {0, 0, 0, 30, 12, 1899, 6}},
        {{2004, 3, 7, 9, 5, 0, 0, 0}, {0, 5, 9, 7, 3, 2004, 0}},
        {{2000, 2, 29, 23, 59, 59, 999, 0}, {59, 59, 23, 29, 2, 2000, 2}},
        {{2024, 1, 1, 12, 0, 1, 400, 0}, {1, 0, 12, 1, 1, 2024, 1}},
    };
    // 1899-12-30 decodes as a Saturday, weekday 6.
    for (const Case& c : cases) {
        // Milliseconds are dropped, not rounded: 23:59:59.999 stays second 59 on day 29, and
        // 12:00:01.400 stays second 1.
        TRecordDateTime d = RecordDateTimeFromValue(clock::DateValue(c.t));
        EXPECT_EQ(std::vector<int>({d.second, d.minute, d.hour, d.day, d.month, d.year, d.weekday}), c.expected)
            << c.t.year << "-" << c.t.month << "-" << c.t.day;
    }
}

TEST(RecordDateTime, FillTakesTheFilesLocalModificationTime) {
    testing::ScratchDir dir;
    const std::string file = (dir / "p.jpg").string();
    testing::WriteAll(file, std::string("x"));
    const std::int64_t utc = 1078650300;  // 2004-03-07 09:05:00 UTC
    struct utimbuf times {
        static_cast<time_t>(utc), static_cast<time_t>(utc)
    };
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    TRecordDateTime d;
    FillRecordDateTime(file, d);
    // Expected fields come from the same instant in local time, so the check holds in any time
    // zone.
    clock::LocalTime local = clock::ToLocal(utc);
    EXPECT_EQ(
        std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.weekday}),
        std::vector<int>({local.year, local.month, local.day, local.hour, local.minute, local.second, local.weekday}));

    // A missing file falls back to 1899-12-30 at midnight, a Saturday; minute and second are not
    // checked.
    FillRecordDateTime((dir / "missing.jpg").string(), d);
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.weekday}), std::vector<int>({1899, 12, 30, 0, 6}));
}

TEST(SafeFileName, ReplacesSeparatorsAndControlsAndRefusesDotNames) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"Beach", "Beach"},
        {"a/b", "a_b"},
        {"..\\..\\etc", ".._.._etc"},
        {"c:x", "c_x"},
        {std::string("a\x01\x1F\x7F"
                     "b"),
         "a___b"},
        {"", "_"},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"...", "..."},
        {"caf\xE9", "caf\xC3\xA9"},  // Windows-1252 becomes UTF-8
    };
    // Slash, backslash, colon and control bytes (0x01, 0x1F, 0x7F) each become "_"; dots stay, so
    // "..." is kept while "." and ".." get no name at all; an empty name becomes "_"; bytes above
    // 0x7F are read as Windows-1252 and come out as UTF-8.
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SafeFileName, RecordFileNamesCarryTheTypeExtension) {
    struct Case {
        std::uint8_t type;
        std::optional<std::string> name;
        std::string stored = "p";
    } cases[] = {{kTypeBmp, "p.bmp"},
                 {kTypeJpeg, "p.jpg"},
                 {kTypeGif, "p.gif"},
                 {2, "p"},
                 {0, "p"},
                 {kTypeJpeg, "_.jpg", ""},
                 {2, "_", ""},
                 {kTypeGif, "a_b.gif", "a/b"},
                 {kTypeJpeg, "..jpg", "."},
                 {2, std::nullopt, ".."}};
    // Only BMP, JPEG and GIF add an extension; types 2 and 0 leave the name bare. Dot names are
    // refused only as a whole result: "." with JPEG gives "..jpg", while ".." with type 2 adds
    // nothing and is refused.
    for (const Case& c : cases) {
        TPictureRecord r = TPictureRecord::New(0);
        r.SetName(c.stored);
        r.SetType(c.type);
        EXPECT_EQ(r.FileName(), c.name) << c.stored << " " << int{c.type};
    }
    // Compares the last part of the path with the name, ignoring case also for accented UTF-8
    // letters; "cafe" and "café" still differ.
    EXPECT_TRUE(SameFileNameNoCase("/tmp/x/CAF\xC3\x89.JPG", "caf\xC3\xA9.jpg"));
    EXPECT_FALSE(SameFileNameNoCase("/tmp/x/cafe.jpg", "caf\xC3\xA9.jpg"));
}

}  // namespace
}  // namespace orvo::album
