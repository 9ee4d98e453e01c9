/*
 * Moves expense records between the handheld's big-endian byte layout and the desktop's expense
 * records, and reconciles the handheld's four custom currencies with the desktop's. A dated record
 * goes out through localtime_r, TimeToPackedDate and DesktopToHandheldWord, and comes in through
 * HandheldToDesktopWord and PackedDateToTime, so the two date routines only ever see the desktop's
 * word layout. SyncAppInfoExtras reads all four handheld entries before it grows the block, then
 * settles each entry by sync type, change and dirty flag.
 */
#include "conduits/expense/expense_converter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "conduits/framework/sync_codes.h"
#include "conduits/framework/sync_engine.h"
#include "platform/base/bytes/bytes.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::conduits::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Year 0 of the handheld's 7-bit year field; with it the field reaches kLastHandheldYear, 2031.
constexpr int kFirstHandheldYear = 1904;
constexpr int kFirstDesktopYear = 1970;

// A zero-terminated field of `width` bytes: its bytes up to the zero, and
// never its last byte (the zero's place, even when damaged).
std::string FieldAt(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t width) {
    // An offset at or past the end reads empty, so an entry beyond a short block gives empty
    // fields.
    if (offset >= size) return {};
    // width - 1 keeps the zero's byte out of the text: a 16-byte country reads at most 15 bytes,
    // and with only 3 bytes left in the block at most 3.
    const std::size_t have = std::min(width - 1, size - offset);
    const char* p = reinterpret_cast<const char*>(data + offset);
    return std::string(p, strnlen(p, have));
}

}  // namespace

// ---- dates ------------------------------------------------------------------------------

std::uint16_t TimeToPackedDate(const std::tm& local, int* hour, int* minute) {
    int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
    // Clamping keeps year - 1904 within 7 bits: a date in 2040 becomes 31 December 2031, one in
    // 1903 becomes 1 January 1904.
    if (year > kLastHandheldYear) {
        year = kLastHandheldYear, month = 12, day = 31;
    } else if (year < kFirstHandheldYear) {
        year = kFirstHandheldYear, month = 1, day = 1;
    }
    if (hour) *hour = local.tm_hour;
    if (minute) *minute = local.tm_min;
    // Desktop layout: 12 March 2023 gives (12 << 11) | (3 << 7) | 119, where 119 = 2023 - 1904.
    return static_cast<std::uint16_t>(((day & 0x1F) << 11) | ((month & 0xF) << 7) |
                                      ((year - kFirstHandheldYear) & 0x7F));
}

std::uint32_t PackedDateToTime(std::uint16_t word, int hour, int minute, int* status) {
    *status = 0;
    // Bits 7-10; the values 0 and 13-15 that four bits allow become December.
    int month = (word >> 7) & 0xF;
    if (month < 1 || month > 12) month = 12;
    // A 7-bit year runs from 1904 to 2031, but desktop seconds start in 1970, so 1904-1969 are
    // moved to 1970.
    int year = kFirstHandheldYear + (word & 0x7F);
    if (year < kFirstDesktopYear) {
        year = kFirstDesktopYear;
        *status = kErrDateBefore1970;
    }
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    // The day goes in as read: mktime turns day 0 into the previous month's last day, and 29
    // February of a common year into 1 March.
    t.tm_mday = word >> 11;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;  // the system decides
    const std::time_t made = std::mktime(&t);
    // Day 0 of January 1970 east of Greenwich lies before the first time.
    if (made < 0) {
        *status = kErrDateBefore1970;
        return 0;
    }
    return static_cast<std::uint32_t>(made);
}

std::uint16_t HandheldToDesktopWord(std::uint16_t h) {
    const unsigned year = h >> 9, month = (h >> 5) & 0xF, day = h & 0x1F;
    // Handheld bits 9-15, 5-8 and 0-4 move to desktop bits 0-6, 7-10 and 11-15; each field keeps
    // its width, so nothing is lost.
    return static_cast<std::uint16_t>((day << 11) | (month << 7) | year);
}

std::uint16_t DesktopToHandheldWord(std::uint16_t d) {
    const unsigned day = d >> 11, month = (d >> 7) & 0xF, year = d & 0x7F;
    return static_cast<std::uint16_t>((year << 9) | (month << 5) | day);
}

// ---- custom currencies ----------------------------------------------------------------------

HandheldCurrency ReadCustomCurrency(const std::uint8_t* data, std::size_t size, int n) {
    // Entry n starts at 280 + 28 * n: entry 3 starts at 364 and ends at 392, kAppInfoMinimum.
    const std::size_t entry = kCurrencyOffset + kCurrencySize * static_cast<std::size_t>(n);
    if (!data) return {};
    return {FieldAt(data, size, entry, kCountrySize), FieldAt(data, size, entry + kCountrySize, kSymbolSize)};
}

void WriteCustomCurrency(std::uint8_t* data, int n, const HandheldCurrency& c) {
    std::uint8_t* entry = data + kCurrencyOffset + kCurrencySize * static_cast<std::size_t>(n);
    // Zeroing all 28 bytes first clears a longer former entry and leaves each field its
    // terminating zero.
    std::memset(entry, 0, kCurrencySize);
    std::memcpy(entry, c.country.data(), std::min(c.country.size(), kCountrySize - 1));
    std::memcpy(entry + kCountrySize, c.symbol.data(), std::min(c.symbol.size(), kSymbolSize - 1));
}

// ---- records -------------------------------------------------------------------------------

int CExpenseConverter::ConvertToRemote(rectables::CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    auto& record = static_cast<CExpenseRecord&>(base);
    block.recordId = record.GetRecordId();
    block.category = static_cast<std::uint16_t>(record.GetCategoryId());
    block.attributes = RemoteAttributesOf(record);
    const std::size_t room = block.bufferSize;
    // 11 bytes is the header plus five zeros; with that much room the cutting below always fits
    // every text, empty at worst.
    if (!block.data || room < kEmptyRecordSize) return kErrConvertToRemote;

    std::uint16_t word = kNoDate;
    if (const std::uint32_t date = record.GetDate(); date != rectables::maxDate) {
        const std::time_t when = static_cast<std::time_t>(date);
        std::tm local{};
        if (!localtime_r(&when, &local)) return kErrConvertToRemote;
        // The calendar date is packed in the desktop layout, then reordered into the handheld's;
        // hour and minute are dropped.
        word = DesktopToHandheldWord(TimeToPackedDate(local, nullptr, nullptr));
    }

    std::array<std::string, kTextCount> texts = {record.GetAmount(), record.GetVendor(), record.GetCity(),
                                                 record.GetAttendees(), record.GetNote()};
    for (std::string& t : texts) t = WithoutCarriageReturns(t);
    // Too long for the buffer: cut from the note backwards.
    std::size_t used = kRecordHeaderSize;
    for (const std::string& t : texts) used += t.size() + 1;
    // Only text bytes are cut, never zeros. Example: room 60, amount 5, vendor 30 and note 100
    // bytes give used = 146; the note loses 86, keeps 14, and the loop stops at 60.
    for (auto it = texts.rbegin(); it != texts.rend() && used > room; ++it) {
        const std::size_t cut = std::min(used - room, it->size());
        it->resize(it->size() - cut);
        used -= cut;
    }

    bytes::MutSpan out(block.data, room);
    bytes::PutBE16(out, 0, word);
    out[2] = static_cast<std::uint8_t>(record.GetExpenseType());
    out[3] = static_cast<std::uint8_t>(record.GetPaymentType());
    out[4] = static_cast<std::uint8_t>(record.GetViewerCurrency());
    out[5] = 0;
    std::size_t at = kRecordHeaderSize;
    for (const std::string& t : texts) {
        // A negative count ends the conversion with an error; otherwise it advances the write
        // position.
        const int n = CopyTextToRemote(t.c_str(), block.data + at, room - at);
        if (n < 0) return kErrConvertToRemote;
        at += static_cast<std::size_t>(n);
    }
    block.recordSize = static_cast<std::uint32_t>(at);
    return 0;
}

int CExpenseConverter::ConvertFromRemote(rectables::CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    auto& record = static_cast<CExpenseRecord&>(base);
    const std::uint8_t* data = block.data;
    // Reads never pass recordSize or the buffer's end; without data the size is 0.
    const std::size_t size = data ? std::min<std::size_t>(block.recordSize, block.bufferSize) : 0;
    const bool deleted = (block.attributes & syncmgr::kRecDeleted) != 0;
    if (!deleted && size < kRecordHeaderSize) return kErrDamagedRecord;
    record.SetRecordId(block.recordId);
    record.SetCategoryId(block.category);
    int dateStatus = 0;
    if (!deleted) {
        std::array<std::uint8_t, kRecordHeaderSize> head{};
        std::memcpy(head.data(), data, head.size());
        const std::uint16_t word = bytes::GetBE16(bytes::ConstSpan(head.data(), head.size()), 0);
        // No date comes in as maxDate; any other word becomes local midnight of its day, with
        // dateStatus set for a year moved to 1970.
        record.SetDate(word == kNoDate ? rectables::maxDate
                                       : PackedDateToTime(HandheldToDesktopWord(word), 0, 0, &dateStatus));
        record.SetExpenseType(head[2]);
        record.SetPaymentType(head[3]);
        record.SetViewerCurrency(head[4]);
        std::size_t at = kRecordHeaderSize;
        // Reads the next zero-terminated text at the current position; with nothing left it passes
        // null and 0, so missing texts read empty.
        auto next = [&] {
            const std::size_t available = at < size ? size - at : 0;
            at += CopyTextFromRemote(available ? data + at : nullptr, available);
            return std::string_view(TextBuffer(), TextLength());
        };
        record.SetAmount(next());
        record.SetVendor(next());
        record.SetCity(next());
        record.SetAttendees(next());
        record.SetNote(next());
    }
    SetStateFromRemote(record, block.attributes);
    return dateStatus;
}

int CExpenseConverter::ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    return CategoriesFromAppInfo(block, categories);
}

int CExpenseConverter::ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    return CategoriesToAppInfo(block, categories);
}

void CExpenseConverter::SyncAppInfoExtras(syncmgr::AppInfoBlock& block, rectables::CBaseTable* table,
                                          std::int32_t syncType, std::int32_t firstSync) {
    std::uint8_t* data = block.data;
    auto* expenses = dynamic_cast<CExpenseTable*>(table);
    if (!data || !expenses) return;
    const std::size_t size = std::min<std::size_t>(block.size, CSyncEngine::kAppInfoSize);
    // Every entry starts dirty here, and an empty handheld entry empties the viewer copy, so the
    // rules below find it unchanged and dirty.
    if (firstSync == kFirstSyncDesktopNew) {
        for (int n = 0; n < kCustomCurrencies; ++n) {
            (void)expenses->SetCustomDirtyFlag(n, 1);
            const HandheldCurrency h = ReadCustomCurrency(data, size, n);
            if (h.country.empty() && h.symbol.empty()) (void)expenses->SetViewerCustomCurrency(n, "", "");
        }
    }
    // Every entry is read before any is written: the block grows below.
    std::array<HandheldCurrency, kCustomCurrencies> handheld;
    for (int n = 0; n < kCustomCurrencies; ++n)
        handheld[static_cast<std::size_t>(n)] = ReadCustomCurrency(data, size, n);
    // Bytes between the old end and 392 are zeroed, so nothing stale in the buffer is sent back as
    // an entry.
    if (size < kAppInfoMinimum) std::memset(data + size, 0, kAppInfoMinimum - size);
    const std::uint16_t had = block.size;  // a copy: the block is packed
    block.size = std::max(had, static_cast<std::uint16_t>(kAppInfoMinimum));

    expenses->InitializeStrings();
    for (int n = 0; n < kCustomCurrencies; ++n) {
        const HandheldCurrency& h = handheld[static_cast<std::size_t>(n)];
        HandheldCurrency viewer;
        (void)expenses->GetViewerCustomCurrency(n, viewer.country, viewer.symbol);
        const bool dirty = expenses->GetCustomDirtyFlag(n) != 0;
        const bool changed = syncType == kSyncSlow || h.Text() != viewer.Text();
        // The desktop's currency as the handheld's fields hold it.
        auto desktop = [&] {
            rectables::CCurInfo info;
            (void)expenses->GetCurrencyInfo(CExpenseTable::GetStandardCurrencyCount() + n, info);
            return HandheldCurrency{info.GetCountryString().substr(0, kCountrySize - 1),
                                    info.GetSymbolString().substr(0, kSymbolSize - 1)};
        };
        // Branches apply in order: handheld overwrites, or changed and clean, takes the handheld
        // entry with locale 1033; desktop overwrites, or unchanged and dirty, writes the
        // desktop's; changed and dirty writes the desktop's and logs; unchanged and clean does
        // nothing. Every entry's dirty flag ends cleared.
        if (syncType == kSyncHandheldOverwrites || (changed && !dirty)) {
            (void)expenses->SetCustomCurrency(n, h.country, h.symbol, kCustomLocale);
            (void)expenses->SetViewerCustomCurrency(n, h.country, h.symbol);
        } else if (syncType == kSyncDesktopOverwrites || (!changed && dirty)) {
            WriteCustomCurrency(data, n, desktop());
        } else if (changed && dirty) {
            const HandheldCurrency d = desktop();
            WriteCustomCurrency(data, n, d);
            (void)expenses->SetViewerCustomCurrency(n, d.country, d.symbol);
            // A slow run counts equal entries as changed: only a real
            // difference is an overwrite.
            if (h.Text() != d.Text() && currencyLog_) currencyLog_(h.Text(), d.Text());
        }
        (void)expenses->SetCustomDirtyFlag(n, 0);
    }
}

}  // namespace orvo::conduits::expense
