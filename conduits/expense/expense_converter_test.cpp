/*
 * Checks the expense converter under a fixed TZ with daylight saving, taking each record case
 * through ConvertFromRemote and ConvertToRemote with the fixture's helpers and comparing dates,
 * bytes and fields. A Python reader written from the layout decodes 200 random records. The
 * custom-currency cases drive SyncAppInfoExtras over sync types, changes, dirty flags, short
 * blocks and first synchronisation, checking the handheld bytes, the viewer copy, the currency
 * information and the overwrite log.
 */
#include "conduits/expense/expense_converter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "conduits/framework/sync_codes.h"
#include "conduits/framework/sync_engine.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::conduits::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;
using rectables::maxDate;

// A zone with daylight saving (changes on 12 March and 5 November 2023),
// spelt out so that no zone database is needed.
constexpr const char* kZone = "EST5EDT,M3.2.0,M11.1.0";

// TZ for the length of a test.
class ZoneScope {
public:
    // Saves any TZ already set, then sets the zone; tzset makes localtime_r and mktime see it at
    // once.
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores the saved TZ, or removes it when none was set, and calls tzset again so later tests
    // see the restored zone.
    ~ZoneScope() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    // Tells a TZ that was set, even to an empty string, from one not set at all.
    bool had_ = false;
};

// Seconds of a local time from mktime with tm_isdst -1, as PackedDateToTime builds them, so
// expected values share its daylight-saving choice.
std::uint32_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = hour, t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<std::uint32_t>(std::mktime(&t));
}

// Handheld layout: Word(2023, 6, 15) = (119 << 9) | (6 << 5) | 15. Callers pass days and months
// out of range on purpose.
std::uint16_t Word(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1904) << 9) | (month << 5) | day);
}

// Each int is truncated to a byte, so 0xFF and 200 stay as given.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> b) {
    std::vector<std::uint8_t> v;
    for (int x : b) v.push_back(static_cast<std::uint8_t>(x));
    return v;
}

std::string Hex(const std::string& s) { return text::Hex(s); }

class Converter : public ::testing::Test {
protected:
    // Declared first, so the zone is set before the other members are built and restored after
    // they are destroyed.
    ZoneScope zone{kZone};
    CExpenseTable table;
    std::vector<std::pair<std::string, std::string>> overwritten;
    // Each overwrite the converter reports lands in `overwritten` as (handheld, desktop).
    CExpenseConverter converter{0,
                                [this](const std::string& h, const std::string& d) { overwritten.emplace_back(h, d); }};
    // Filled with 0xEE so a byte the converter did not write stands out from one it wrote.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(9000, 0xEE);

    CExpenseRecord NewRecord() {
        CExpenseRecord r(table);
        EXPECT_EQ(table.AppendBlankRecord(r), 0);
        return r;
    }
    // Returns exactly the recordSize bytes written; `out` gets a copy of the block for its
    // attributes and size.
    std::vector<std::uint8_t> ToRemote(CExpenseRecord& r, syncmgr::RemoteRecordBlock* out = nullptr) {
        syncmgr::RemoteRecordBlock b{};
        b.data = buffer.data();
        b.bufferSize = static_cast<std::uint16_t>(buffer.size());
        EXPECT_EQ(converter.ConvertToRemote(r, b), 0);
        if (out) *out = b;
        return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + b.recordSize);
    }
    // Id 0x123456 and category 3 differ from a blank row's, so the checks show whether they were
    // set; buffer and record size are both the vector's length.
    CExpenseRecord FromRemote(std::vector<std::uint8_t> data, int* status, std::uint8_t attributes = 0) {
        CExpenseRecord r = NewRecord();
        syncmgr::RemoteRecordBlock b{};
        b.recordId = 0x123456;
        b.category = 3;
        b.attributes = attributes;
        b.data = data.data();
        b.bufferSize = static_cast<std::uint16_t>(data.size());
        b.recordSize = static_cast<std::uint32_t>(data.size());
        *status = converter.ConvertFromRemote(r, b);
        return r;
    }
    // An 11-byte record: the date word high byte first, expense type 0, payment 1, currency 23, a
    // zero, and five empty texts.
    std::vector<std::uint8_t> Record(std::uint16_t word) {
        return Bytes({word >> 8, word & 0xFF, 0, 1, 23, 0, 0, 0, 0, 0, 0});
    }
};

TEST_F(Converter, DatesBetweenTheWordAndLocalTime) {
    struct Case {
        const char* what;
        std::uint16_t handheld;  // what the handheld holds
        std::uint32_t desktop;   // the time it arrives as
        int status;              // of the way in
        std::uint16_t back;      // what goes back
    };
    // Each case comes in from the handheld and goes back; `back` differs from `handheld` only
    // where the way in moved the date. ~0x01E0 clears the month bits 5-8. Word(1970, 1, 0) is
    // local 31 December 1969, before time 0 in a zone five hours west, so it arrives as 0 with the
    // status, and 0 goes back as 31 December 1969.
    const Case cases[] = {
        {"no date", kNoDate, maxDate, 0, kNoDate},
        {"an ordinary day", Word(2023, 6, 15), LocalTime(2023, 6, 15), 0, Word(2023, 6, 15)},
        {"month 0 is December", static_cast<std::uint16_t>(Word(2023, 1, 9) & ~0x01E0), LocalTime(2023, 12, 9), 0,
         Word(2023, 12, 9)},
        {"month 13 is December", static_cast<std::uint16_t>((Word(2023, 1, 9) & ~0x01E0) | (13 << 5)),
         LocalTime(2023, 12, 9), 0, Word(2023, 12, 9)},
        {"1969 is 1970", Word(1969, 7, 20), LocalTime(1970, 7, 20), kErrDateBefore1970, Word(1970, 7, 20)},
        {"1904 is 1970", Word(1904, 2, 2), LocalTime(1970, 2, 2), kErrDateBefore1970, Word(1970, 2, 2)},
        {"29 February", Word(2024, 2, 29), LocalTime(2024, 2, 29), 0, Word(2024, 2, 29)},
        {"29 February of a common year rolls over", Word(2023, 2, 29), LocalTime(2023, 3, 1), 0, Word(2023, 3, 1)},
        {"the spring change", Word(2023, 3, 12), LocalTime(2023, 3, 12), 0, Word(2023, 3, 12)},
        {"the autumn change", Word(2023, 11, 5), LocalTime(2023, 11, 5), 0, Word(2023, 11, 5)},
        {"the last day the word holds", Word(2031, 12, 31), LocalTime(2031, 12, 31), 0, Word(2031, 12, 31)},
        {"day 0 is the day before the first", Word(2023, 3, 0), LocalTime(2023, 2, 28), 0, Word(2023, 2, 28)},
        {"1970 day 0 lies before 1970", Word(1970, 1, 0), 0, kErrDateBefore1970, Word(1969, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        // Record wraps the case's word in an otherwise empty record.
        CExpenseRecord r = FromRemote(Record(c.handheld), &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(r.GetDate(), c.desktop);
        const std::vector<std::uint8_t> out = ToRemote(r);
        // The first two bytes are the date word, high byte first.
        EXPECT_EQ((out[0] << 8) | out[1], c.back);
    }
}

TEST_F(Converter, DesktopDatesToTheHandheld) {
    struct Case {
        const char* what;
        std::uint32_t desktop;
        std::uint16_t handheld;
    };
    // Any date past 2031 goes out as 31 December 2031, the last the word holds. Time 0 is 19:00 on
    // 31 December 1969 in this zone, and 1969 fits the word.
    const Case cases[] = {
        {"an afternoon", LocalTime(2023, 3, 12, 14, 30), Word(2023, 3, 12)},
        {"late on the day the clocks go back", LocalTime(2023, 11, 5, 23, 59), Word(2023, 11, 5)},
        {"2040 is the last day of 2031", LocalTime(2040, 5, 1), Word(2031, 12, 31)},
        {"2032 as well", LocalTime(2032, 1, 1), Word(2031, 12, 31)},
        {"the first second is local 31 December 1969", 0, Word(1969, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExpenseRecord r = NewRecord();
        r.SetDate(c.desktop);
        const std::vector<std::uint8_t> out = ToRemote(r);
        EXPECT_EQ((out[0] << 8) | out[1], c.handheld);
    }
    // 14:30 comes back at the day's local midnight.
    CExpenseRecord r = NewRecord();
    r.SetDate(LocalTime(2023, 3, 12, 14, 30));
    int status = -1;
    // The way out drops 14:30 and the way in asks for hour 0, minute 0.
    CExpenseRecord back = FromRemote(ToRemote(r), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back.GetDate(), LocalTime(2023, 3, 12));
    // The date routines keep the hour and minute apart.
    const std::time_t when = LocalTime(2023, 3, 12, 14, 30);
    std::tm local{};
    ASSERT_NE(localtime_r(&when, &local), nullptr);
    int hour = 0, minute = 0;
    // TimeToPackedDate returns the desktop layout: day at bit 11, month at bit 7, 2023 - 1904 =
    // 119 in the low bits.
    const std::uint16_t word = TimeToPackedDate(local, &hour, &minute);
    EXPECT_EQ(word, (12 << 11) | (3 << 7) | (2023 - 1904));
    EXPECT_EQ(hour, 14);
    EXPECT_EQ(minute, 30);
    // With the hour and minute passed back in, the exact time returns.
    EXPECT_EQ(PackedDateToTime(word, hour, minute, &status), LocalTime(2023, 3, 12, 14, 30));
    EXPECT_EQ(status, 0);
}

TEST_F(Converter, RecordBytesAndFields) {
    struct Case {
        const char* what;
        std::vector<std::string> desktop;  // amount, vendor, city, attendees, note
        std::vector<std::uint8_t> texts;   // the bytes after the 6-byte head
        std::vector<std::string> back;     // the desktop's texts read back
    };
    // The lone CR in "x\ry" is dropped too, and LF comes back as CR LF, so "x\ry\r\n" returns as
    // "xy\r\n". Bytes 0x80 and 0xE9 pass through unchanged both ways.
    const Case cases[] = {
        {"all empty", {"", "", "", "", ""}, Bytes({0, 0, 0, 0, 0}), {"", "", "", "", ""}},
        {"each text",
         {"310.00", "Skyway", "Oslo", "Ann", "Window"},
         Bytes({'3', '1', '0', '.', '0', '0', 0,   'S', 'k', 'y', 'w', 'a', 'y', 0,   'O',
                's', 'l', 'o', 0,   'A', 'n', 'n', 0,   'W', 'i', 'n', 'd', 'o', 'w', 0}),
         {"310.00", "Skyway", "Oslo", "Ann", "Window"}},
        {"CR dropped, LF becomes CR LF",
         {"", "", "", "a\r\nb", "x\ry\r\n"},
         Bytes({0, 0, 0, 'a', '\n', 'b', 0, 'x', 'y', '\n', 0}),
         {"", "", "", "a\r\nb", "xy\r\n"}},
        {"Windows-1252 bytes kept",
         {"\x80 9", "Caf\xE9", "", "", ""},
         Bytes({0x80, ' ', '9', 0, 'C', 'a', 'f', 0xE9, 0, 0, 0, 0}),
         {"\x80 9", "Caf\xE9", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExpenseRecord r = NewRecord();
        r.SetDate(maxDate);
        r.SetExpenseType(5);
        r.SetPaymentType(7);
        // The viewer currency is the byte at offset 4.
        r.SetViewerCurrency(40);
        r.SetAmount(c.desktop[0]), r.SetVendor(c.desktop[1]), r.SetCity(c.desktop[2]);
        r.SetAttendees(c.desktop[3]), r.SetNote(c.desktop[4]);
        // 0xFF 0xFF is the no-date word from maxDate, then the three type bytes and the zero.
        std::vector<std::uint8_t> want = Bytes({0xFF, 0xFF, 5, 7, 40, 0});
        want.insert(want.end(), c.texts.begin(), c.texts.end());
        const std::vector<std::uint8_t> out = ToRemote(r);
        EXPECT_EQ(out, want);
        int status = -1;
        CExpenseRecord back = FromRemote(out, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(back.GetExpenseType(), 5);
        EXPECT_EQ(back.GetPaymentType(), 7);
        EXPECT_EQ(back.GetViewerCurrency(), 40);
        EXPECT_EQ(back.GetAmount(), c.back[0]);
        EXPECT_EQ(back.GetVendor(), c.back[1]);
        EXPECT_EQ(back.GetCity(), c.back[2]);
        EXPECT_EQ(back.GetAttendees(), c.back[3]);
        EXPECT_EQ(back.GetNote(), c.back[4]);
    }
    // An empty record is 11 bytes.
    CExpenseRecord empty = NewRecord();
    syncmgr::RemoteRecordBlock block{};
    // A blank record has five empty texts: 6 + 5 bytes.
    EXPECT_EQ(ToRemote(empty, &block).size(), kEmptyRecordSize);
    const std::uint32_t size = block.recordSize;  // a copy: the block is packed
    EXPECT_EQ(size, 11u);
}

TEST_F(Converter, OddRecordsFromTheHandheld) {
    int status = -1;
    // Numbers out of range are kept as read.
    CExpenseRecord r = FromRemote(Bytes({0xFF, 0xFF, 200, 99, 250, 0, 'a', 0, 0, 0, 0, 0}), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.GetExpenseType(), 200);
    EXPECT_EQ(r.GetPaymentType(), 99);
    EXPECT_EQ(r.GetCurrency(), 250);
    EXPECT_EQ(ToRemote(r), Bytes({0xFF, 0xFF, 200, 99, 250, 0, 'a', 0, 0, 0, 0, 0}));
    // A record cut short: what is missing reads empty; a text without its
    // zero ends with the record.
    r = FromRemote(Bytes({0xFF, 0xFF, 1, 2, 3, 0, 'a', 'b'}), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.GetAmount(), "ab");
    EXPECT_EQ(r.GetVendor(), "");
    EXPECT_EQ(r.GetNote(), "");
    // Shorter than the six bytes before the texts: damaged, nothing set.
    for (std::size_t size : {0, 1, 5}) {
        r = FromRemote(std::vector<std::uint8_t>(size, 0), &status);
        EXPECT_EQ(status, kErrDamagedRecord) << size;
        // The record id staying the blank row's 0 shows nothing was set.
        EXPECT_EQ(r.GetRecordId(), 0u) << size;
    }
    // A deleted record carries nothing: the fields stay as the blank row has them.
    r = FromRemote(Bytes({0x2E, 0x6F, 1, 2, 3, 0, 'a', 0, 0, 0, 0, 0}), &status, syncmgr::kRecDeleted);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.GetDate(), maxDate);
    EXPECT_EQ(r.GetAmount(), "");
    EXPECT_EQ(r.GetStatus(), kRecordDeleted);
    EXPECT_EQ(r.GetRecordId(), 0x123456u);
    EXPECT_EQ(r.GetCategoryId(), 3);
    // Attributes: dirty gives 2, private and archived are kept.
    r = FromRemote(Record(kNoDate), &status, syncmgr::kRecDirty | syncmgr::kRecPrivate);
    EXPECT_EQ(r.GetStatus(), kRecordModified);
    EXPECT_TRUE(r.IsPrivate());
    syncmgr::RemoteRecordBlock block{};
    (void)ToRemote(r, &block);
    EXPECT_EQ(block.attributes, syncmgr::kRecDirty | syncmgr::kRecPrivate);
}

TEST_F(Converter, TextsTooLongForTheBufferAreCutFromTheNoteBackwards) {
    CExpenseRecord r = NewRecord();
    r.SetAmount("12.50");
    r.SetVendor(std::string(30, 'v'));
    r.SetNote(std::string(100, 'n'));
    // A 60-byte buffer, far short of the 146 bytes the full texts need.
    std::vector<std::uint8_t> small(60, 0xEE);
    syncmgr::RemoteRecordBlock b{};
    b.data = small.data();
    b.bufferSize = 60;
    ASSERT_EQ(converter.ConvertToRemote(r, b), 0);
    const std::uint32_t size = b.recordSize;  // a copy: the block is packed
    // The texts are cut until the record fills the 60 bytes exactly.
    EXPECT_EQ(size, 60u);
    int status = -1;
    CExpenseRecord back = FromRemote(std::vector<std::uint8_t>(small.begin(), small.begin() + 60), &status);
    EXPECT_EQ(back.GetVendor(), std::string(30, 'v'));
    // 14 note bytes: 60 less the header 6, amount and zero 6, vendor and zero 31, and the zeros of
    // city, attendees and note.
    EXPECT_EQ(back.GetNote(), std::string(60 - 6 - 6 - 31 - 1 - 1 - 1, 'n'));
    EXPECT_EQ(r.GetNote(), std::string(100, 'n'));  // the desktop keeps it whole
    // 10 bytes is one short of the 11 an empty record takes.
    b.bufferSize = 10;                              // not even an empty record
    EXPECT_EQ(converter.ConvertToRemote(r, b), kErrConvertToRemote);
}

// The bytes ConvertToRemote writes, read by a reader written from the
// layout alone.
TEST_F(Converter, APythonReaderDecodesWhatTheConverterWrote) {
    // Both files go to a scratch directory for the reader to compare.
    testing::ScratchDir dir;
    std::ofstream records(dir.str() + "/records.txt"), expected(dir.str() + "/expected.txt");
    // A fixed seed gives the same 200 records every run.
    std::mt19937 rng(61);
    for (int i = 0; i < 200; ++i) {
        CExpenseRecord r = NewRecord();
        // About one record in five has no date.
        const bool dated = rng() % 5 != 0;
        if (dated)
            r.SetDate(LocalTime(1970 + static_cast<int>(rng() % 62), 1 + static_cast<int>(rng() % 12),
                                1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24)));
        else
            r.SetDate(maxDate);
        r.SetExpenseType(static_cast<int>(rng() % 28));
        r.SetPaymentType(static_cast<int>(rng() % 8));
        r.SetViewerCurrency(static_cast<int>(rng() % 42));
        std::vector<std::string> texts(5);
        for (std::string& s : texts) {
            const int len = static_cast<int>(rng() % 10);
            for (int k = 0; k < len; ++k) {
                // pick 0 adds CR LF, 1-3 the byte 0xA3, the rest a lowercase letter.
                const unsigned pick = rng() % 40;
                s += pick == 0 ? std::string("\r\n")
                               : std::string(1, static_cast<char>(pick < 4 ? 0xA3 : 'a' + pick % 26));
            }
        }
        r.SetAmount(texts[0]), r.SetVendor(texts[1]), r.SetCity(texts[2]), r.SetAttendees(texts[3]);
        r.SetNote(texts[4]);
        const std::vector<std::uint8_t> out = ToRemote(r);
        // One hex line per record, the bytes exactly as written.
        records << Hex(std::string(out.begin(), out.end())) << "\n";
        if (dated) {
            // The expected date comes from the desktop's own time through localtime_r: the
            // calendar day the handheld word should hold.
            const std::time_t when = r.GetDate();
            std::tm local{};
            ASSERT_NE(localtime_r(&when, &local), nullptr);
            expected << local.tm_year + 1900 << "-" << local.tm_mon + 1 << "-" << local.tm_mday;
        } else {
            expected << "none";
        }
        expected << " " << r.GetExpenseType() << " " << r.GetPaymentType() << " " << r.GetCurrency();
        for (std::string t : texts) {
            // The handheld bytes hold no CR, so the expected text drops them and keeps the LF.
            std::erase(t, '\r');
            // "-" marks an empty text, which hex would leave as nothing.
            expected << " " << (t.empty() ? "-" : Hex(t));
        }
        expected << "\n";
    }
    records.close();
    expected.close();
    // EXPENSE_RECORD_READER is a string literal spliced into the command: the reader script's
    // path.
    const std::string cmd =
        "python3 " EXPENSE_RECORD_READER " check " + dir.str() + "/records.txt " + dir.str() + "/expected.txt";
    // A zero exit status means the reader agreed on every line.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// ---- custom currencies ------------------------------------------------------------------

std::vector<std::uint8_t> AppInfo(std::initializer_list<HandheldCurrency> entries) {
    // A zeroed block of the engine's full size with entries written from 0 upward; entries not
    // listed stay zero.
    std::vector<std::uint8_t> data(CSyncEngine::kAppInfoSize, 0);
    int n = 0;
    for (const HandheldCurrency& c : entries) WriteCustomCurrency(data.data(), n++, c);
    return data;
}

TEST(CustomCurrencyBytes, EntriesReadAndWritten) {
    std::vector<std::uint8_t> data(CSyncEngine::kAppInfoSize, 0);
    // Both fields are too long and are cut to their width less one.
    WriteCustomCurrency(data.data(), 1, {"A country too long by far", "symbol too long"});
    const HandheldCurrency c = ReadCustomCurrency(data.data(), data.size(), 1);
    EXPECT_EQ(c.country, "A country too l");  // 15 bytes and the zero
    EXPECT_EQ(c.symbol, "symbol too ");       // 11 bytes and the zero
    // Byte 15 of entry 1's country is the zero WriteCustomCurrency leaves.
    EXPECT_EQ(data[kCurrencyOffset + kCurrencySize + 15], 0);
    // A field without its zero reads as its bytes before the last.
    std::fill(data.begin() + kCurrencyOffset, data.begin() + kCurrencyOffset + kCurrencySize, 'x');
    EXPECT_EQ(ReadCustomCurrency(data.data(), data.size(), 0).country, std::string(15, 'x'));
    EXPECT_EQ(ReadCustomCurrency(data.data(), data.size(), 0).symbol, std::string(11, 'x'));
    // Past the block's end: empty; half inside: what is inside.
    EXPECT_EQ(ReadCustomCurrency(data.data(), kCurrencyOffset + 3, 0).country, "xxx");
    EXPECT_EQ(ReadCustomCurrency(data.data(), kCurrencyOffset + 3, 0).symbol, "");
    // A block that ends where entry 0 starts, and a null block, both read as empty fields, Text
    // ",".
    EXPECT_EQ(ReadCustomCurrency(data.data(), kCurrencyOffset, 0).Text(), ",");
    EXPECT_EQ(ReadCustomCurrency(nullptr, 0, 0).Text(), ",");
}

TEST_F(Converter, CustomCurrenciesBySyncTypeChangeAndDirtyFlag) {
    // 'H' the handheld's entry ("Narnia", "N$"), 'D' another ("Oz", "OZD");
    // the desktop's currency information starts with locale 1031, and 'h'
    // is the handheld's entry taken with locale 1033.
    struct Case {
        const char* what;
        int syncType, firstSync;
        char viewer, info;  // the desktop before
        bool dirty;
        // The entry after the sync in the handheld block, in the viewer copy and in the currency
        // information, and whether an overwrite was logged.
        char handheldAfter, viewerAfter, infoAfter;
        bool logged;
    };
    // Example: fast, equal, dirty has viewer and handheld both 'H', so the entry is unchanged;
    // being dirty, the handheld takes the desktop's 'D' while the viewer copy stays 'H'.
    const Case cases[] = {
        {"fast, equal, clean: nothing", kSyncFast, 0, 'H', 'H', false, 'H', 'H', 'H', false},
        {"fast, changed, clean: the desktop takes it", kSyncFast, 0, 'D', 'D', false, 'H', 'H', 'h', false},
        {"fast, equal, dirty: the handheld takes the currency", kSyncFast, 0, 'H', 'D', true, 'D', 'H', 'D', false},
        {"fast, changed, dirty: the desktop wins and says so", kSyncFast, 0, 'D', 'D', true, 'D', 'D', 'D', true},
        {"slow, equal, clean: counted changed", kSyncSlow, 0, 'H', 'H', false, 'H', 'H', 'h', false},
        {"slow, equal, dirty: no overwrite reported", kSyncSlow, 0, 'H', 'H', true, 'H', 'H', 'H', false},
        {"slow, changed, dirty", kSyncSlow, 0, 'D', 'D', true, 'D', 'D', 'D', true},
        {"handheld overwrites", kSyncHandheldOverwrites, 0, 'D', 'D', true, 'H', 'H', 'h', false},
        // The rules apply in order: a changed entry the desktop did not
        // touch is taken from the handheld even here.
        {"desktop overwrites, changed, clean", kSyncDesktopOverwrites, 0, 'D', 'D', false, 'H', 'H', 'h', false},
        {"desktop overwrites, changed, dirty", kSyncDesktopOverwrites, 0, 'D', 'D', true, 'D', 'D', 'D', false},
        {"desktop overwrites, equal, clean", kSyncDesktopOverwrites, 0, 'H', 'D', false, 'D', 'H', 'D', false},
        {"first synchronisation 2 makes every entry dirty", kSyncFast, 2, 'D', 'D', false, 'D', 'D', 'D', true},
    };
    const HandheldCurrency h{"Narnia", "N$"}, d{"Oz", "OZD"};
    auto of = [&](char c) { return c == 'D' ? d : h; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExpenseTable t;
        // Only entry 2 is set up; its locale stays 1031 unless the handheld's entry is taken.
        ASSERT_EQ(t.SetCustomCurrency(2, of(c.info).country, of(c.info).symbol, 1031), 0);
        ASSERT_EQ(t.SetViewerCustomCurrency(2, of(c.viewer).country, of(c.viewer).symbol), 0);
        ASSERT_EQ(t.SetCustomDirtyFlag(2, c.dirty ? 1 : 0), 0);
        // The handheld holds 'H' at entry 2; entries 0, 1 and 3 are empty.
        std::vector<std::uint8_t> data = AppInfo({{}, {}, h, {}});
        syncmgr::AppInfoBlock block{};
        block.data = data.data();
        // Exactly 392 bytes, so the block needs no growing.
        block.size = static_cast<std::uint16_t>(kAppInfoMinimum);
        // The log is emptied per case so `logged` reflects only this case.
        overwritten.clear();
        converter.SyncAppInfoExtras(block, &t, c.syncType, c.firstSync);

        EXPECT_EQ(ReadCustomCurrency(data.data(), data.size(), 2).Text(), of(c.handheldAfter).Text());
        HandheldCurrency v;
        ASSERT_EQ(t.GetViewerCustomCurrency(2, v.country, v.symbol), 0);
        EXPECT_EQ(v.Text(), of(c.viewerAfter).Text());
        rectables::CCurInfo info;
        ASSERT_EQ(t.GetCurrencyInfo(CExpenseTable::GetStandardCurrencyCount() + 2, info), 0);
        EXPECT_EQ(info.GetCountryString() + "," + info.GetSymbolString(), of(c.infoAfter).Text());
        // Locale 1033 marks an entry taken from the handheld.
        EXPECT_EQ(info.GetLocale(), c.infoAfter == 'h' ? kCustomLocale : 1031u);
        // Every entry's flag ends cleared, not only entry 2's.
        for (int n = 0; n < kCustomCurrencies; ++n) EXPECT_EQ(t.GetCustomDirtyFlag(n), 0) << n;
        if (c.logged) {
            ASSERT_EQ(overwritten.size(), 1u);
            // The log gets the handheld's former text, then the desktop's.
            EXPECT_EQ(overwritten[0].first, "Narnia,N$");
            EXPECT_EQ(overwritten[0].second, "Oz,OZD");
        } else {
            EXPECT_TRUE(overwritten.empty());
        }
    }
}

TEST_F(Converter, CustomCurrenciesOfAShortBlockAndOfFirstSynchronisation) {
    // A block that ends inside the entries reads empty past its end and is
    // written back whole; what lay past its end in the buffer is cleared.
    CExpenseTable t;
    ASSERT_EQ(t.SetViewerCustomCurrency(3, "Kept", "K"), 0);
    std::vector<std::uint8_t> data = AppInfo({{"Fiji", "FJ$"}, {}, {}, {"Stale", "S"}});
    syncmgr::AppInfoBlock block{};
    block.data = data.data();
    // 308 bytes, ending right after entry 0, so entries 1-3 read empty.
    block.size = static_cast<std::uint16_t>(kCurrencyOffset + kCurrencySize);  // entry 0 only
    converter.SyncAppInfoExtras(block, &t, kSyncFast, 0);
    const std::size_t grown = block.size;  // a copy: the block is packed
    // The block is written back at 392 bytes.
    EXPECT_EQ(grown, kAppInfoMinimum);
    rectables::CCurInfo info;
    ASSERT_EQ(t.GetCurrencyInfo(CExpenseTable::GetStandardCurrencyCount(), info), 0);
    // Entry 0, "Fiji", differs from the viewer copy and is clean, so the desktop takes it.
    EXPECT_EQ(info.GetCountryString() + "," + info.GetSymbolString(), "Fiji,FJ$");
    // Entry 3's "Stale" lay past the block's end; it was cleared by the zeroing, not read.
    EXPECT_EQ(ReadCustomCurrency(data.data(), data.size(), 3).Text(), ",");
    HandheldCurrency v;
    ASSERT_EQ(t.GetViewerCustomCurrency(3, v.country, v.symbol), 0);
    EXPECT_EQ(v.Text(), ",");  // the handheld's empty entry, changed, desktop clean

    // First synchronisation: a handheld entry that is empty empties the
    // viewer's; then, equal and dirty, the handheld takes the desktop's.
    CExpenseTable fresh;
    // Entry 1: viewer copy "Kept", currency information "Real".
    ASSERT_EQ(fresh.SetViewerCustomCurrency(1, "Kept", "K"), 0);
    ASSERT_EQ(fresh.SetCustomCurrency(1, "Real", "R", 1031), 0);
    data = AppInfo({});
    block.data = data.data();
    block.size = static_cast<std::uint16_t>(kAppInfoMinimum);
    // The empty handheld entry empties the viewer copy; then, unchanged and dirty, "Real,R" goes
    // to the handheld with no log entry.
    converter.SyncAppInfoExtras(block, &fresh, kSyncFast, kFirstSyncDesktopNew);
    ASSERT_EQ(fresh.GetViewerCustomCurrency(1, v.country, v.symbol), 0);
    EXPECT_EQ(v.Text(), ",");
    EXPECT_EQ(ReadCustomCurrency(data.data(), data.size(), 1).Text(), "Real,R");
    EXPECT_TRUE(overwritten.empty());

    // Without data or without an expense table nothing happens.
    syncmgr::AppInfoBlock none{};
    // Without data the call returns at once, leaving none.size 0.
    converter.SyncAppInfoExtras(none, &t, kSyncFast, 0);
    // Without an expense table the call returns before it touches the block.
    converter.SyncAppInfoExtras(block, nullptr, kSyncFast, 0);
    const std::uint16_t noneSize = none.size;
    EXPECT_EQ(noneSize, 0);
}

}  // namespace
}  // namespace orvo::conduits::expense
