// The expense conduit's record converter: handheld expense records to the
// record-table library's expense records and back, the dates between the
// handheld's packed word and the desktop's time value, and the four custom
// currencies the handheld expense application keeps in its application
// information.
//
// Handheld expense record (big-endian):
//   +0  u16  date: bits 9-15 year - 1904, 5-8 month (1-12), 0-4 day;
//            0xFFFF: no date
//   +2  u8   expense type   +3 u8 payment type   +4 u8 currency   +5 u8 0
//   +6       amount, vendor, city, attendees, note: always all five, each
//            zero-terminated (LF line ends; the desktop's are CR LF)
//
// Application information (after the 276-byte category block): +280 four
// custom currencies of 28 bytes: +0 country (16 bytes), +16 symbol (12
// bytes), each zero-terminated.
//
// Between the two date routines a date travels as the desktop's word (bits
// 11-15 day, 7-10 month, 0-6 year - 1904) with the hour and minute apart.
// Dates are local time (TZ); the desktop stores seconds since 1970.
//
// Same ownership and threading as CRecordConverter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "conduits/framework/record_converter.h"

namespace orvo::conduits::expense {

inline constexpr std::size_t kRecordHeaderSize = 6;
inline constexpr std::size_t kTextCount = 5;
// An empty record: the header and five zeros.
inline constexpr std::size_t kEmptyRecordSize = kRecordHeaderSize + kTextCount;
inline constexpr std::uint16_t kNoDate = 0xFFFF;
inline constexpr std::size_t kCurrencyOffset = 280;
inline constexpr std::size_t kCurrencySize = 28;
inline constexpr std::size_t kCountrySize = 16;
inline constexpr std::size_t kSymbolSize = 12;
inline constexpr int kCustomCurrencies = 4;
// The application information written back is at least this long.
inline constexpr std::size_t kAppInfoMinimum = kCurrencyOffset + kCurrencySize * kCustomCurrencies;
// The locale a custom currency from the handheld takes.
inline constexpr std::uint32_t kCustomLocale = 1033;
// The last year a handheld date word holds.
inline constexpr int kLastHandheldYear = 1904 + 127;

// A local time as the desktop's date word; the hour and minute apart.
// Years past kLastHandheldYear give 31 December of that year (the word
// cannot hold them); years before 1904 give 1 January 1904.
std::uint16_t TimeToPackedDate(const std::tm& local, int* hour, int* minute);
// The time of a desktop date word at `hour`:`minute` local time: month
// outside 1-12 is December; a year before 1970 is 1970 (*status 4176, else
// 0); the day is taken as it is (0 or past the month's end roll over);
// daylight saving is the system's. A time before 1970 becomes 0 (4176).
std::uint32_t PackedDateToTime(std::uint16_t word, int hour, int minute, int* status);
// The two word layouts, one into the other.
std::uint16_t HandheldToDesktopWord(std::uint16_t handheld);
std::uint16_t DesktopToHandheldWord(std::uint16_t desktop);

// One custom currency of the handheld's application information.
struct HandheldCurrency {
    std::string country, symbol;
    // The comparison text "country,symbol".
    std::string Text() const { return country + "," + symbol; }
};
// Entry n (0-3) of an application-information block of `size` bytes: an
// entry past the end reads empty; a field without its zero reads as its
// bytes before the last.
HandheldCurrency ReadCustomCurrency(const std::uint8_t* data, std::size_t size, int n);
// Entry n written in full (its 28 bytes zeroed first); the country is cut to
// 15 bytes and the symbol to 11. `data` holds at least kAppInfoMinimum bytes.
void WriteCustomCurrency(std::uint8_t* data, int n, const HandheldCurrency& currency);

class CExpenseConverter : public CRecordConverter {
public:
    // Where a custom currency the desktop overwrote goes: (former handheld
    // "country,symbol", the desktop's).
    using CurrencyLog = std::function<void(const std::string&, const std::string&)>;

    explicit CExpenseConverter(LanguageModule languageModule, CurrencyLog currencyLog = {})
        : CRecordConverter(languageModule), currencyLog_(std::move(currencyLog)) {}

    // The record into the block's data (bufferSize bytes). Texts too long
    // for the buffer are cut from the note backwards (every text stays,
    // empty at worst); the desktop record keeps them whole. 4111 without a
    // buffer of at least an empty record's 11 bytes.
    int ConvertToRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block) override;
    // Reads at most min(recordSize, bufferSize) bytes: texts a record lacks
    // read as empty texts. A deleted record sets its id, category, archive
    // bit, private mark and status only. 0, 4176 for a date moved to 1970,
    // or kErrDamagedRecord (nothing set) for a record that is not deleted
    // and shorter than the 6 bytes before its texts.
    int ConvertFromRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block) override;
    int ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) override;
    int ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) override;
    // Reconciles the four custom currencies of the block (whose buffer holds
    // CSyncEngine::kAppInfoSize bytes, as the engine's does) with those of
    // the expense table `table`; nothing without data or table. Makes the
    // block at least kAppInfoMinimum bytes; the engine writes it back with
    // the categories.
    void SyncAppInfoExtras(syncmgr::AppInfoBlock& block, rectables::CBaseTable* table, std::int32_t syncType,
                           std::int32_t firstSync) override;

private:
    CurrencyLog currencyLog_;
};

}  // namespace orvo::conduits::expense
