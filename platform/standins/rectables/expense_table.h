// Expense tables: records of dated expenses, the texts of expense types,
// payment types and currencies, custom currencies, the distance unit and the
// expense view's state, all kept in the table's file.
//
// Numbers are kept as set (a type byte of 200 from a handheld stays 200);
// every lookup by number is bounds-checked and gives an empty text or empty
// currency information when out of range.
//
// Currency numbers: 0 to S-1 the standard currencies (S =
// GetStandardCurrencyCount() = 38), S to S+3 the four custom currencies, 254
// the distance unit of mileage records. Texts come from the library's
// resource source (rectables.h): expense types 466-493, payments 494-500 and
// 501 for payment 7, countries 418-441 with symbols 442-465, 504-512 with
// 513-521, and 502/503 for the last standard currency.
//
// Same ownership and threading as table.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/standin/export.h"
#include "platform/standins/rectables/table.h"

namespace orvo::rectables {

// The date of a record without one.
inline constexpr std::uint32_t maxDate = 0xFFFFFFFFu;
inline constexpr int kExpenseTypeCount = 28;
inline constexpr int kPaymentTypeCount = 8;
inline constexpr int kMileageType = 16;
inline constexpr int kNewRecordType = 17;    // "Other"
inline constexpr int kNewRecordPayment = 7;  // "Unfiled"
inline constexpr int kStandardCurrencyCount = 38;
inline constexpr int kCustomCurrencyCount = 4;
inline constexpr int kDistanceCurrency = 254;
inline constexpr int kDefaultCurrencyOfNewTable = 23;  // "United States"
inline constexpr std::uint32_t kEnglishLocale = 1033;

// A currency's description: country text, symbol text and the Windows
// locale identifier that picks its money format.
class ORVO_EXPORT CCurInfo {
public:
    CCurInfo() = default;
    CCurInfo(std::string_view country, std::string_view symbol, std::uint32_t locale)
        : country_(country), symbol_(symbol), locale_(locale) {}
    const std::string& GetCountryString() const { return country_; }
    const std::string& GetSymbolString() const { return symbol_; }
    std::uint32_t GetLocale() const { return locale_; }
    void SetCountryString(std::string_view s) { country_ = s; }
    void SetSymbolString(std::string_view s) { symbol_ = s; }
    void SetLocale(std::uint32_t locale) { locale_ = locale; }
    bool operator==(const CCurInfo&) const = default;

private:
    std::string country_, symbol_;
    std::uint32_t locale_ = 0;
};

class CExpenseTable;

class ORVO_EXPORT CExpenseRecord : public CBaseRecord {
public:
    // A record object of `table`; it reaches a row through a table call. The
    // flag is kept for the callers' form.
    explicit CExpenseRecord(CExpenseTable& table, int flag = 1);

    // Seconds since 1970 (UTC); maxDate when the record has no date.
    std::uint32_t GetDate() const;
    void SetDate(std::uint32_t date);
    int GetExpenseType() const;
    void SetExpenseType(int type);
    int GetPaymentType() const;
    void SetPaymentType(int type);
    int GetCurrency() const;
    void SetCurrency(int currency);
    // The same field as Get/SetCurrency.
    int GetViewerCurrency() const { return GetCurrency(); }
    void SetViewerCurrency(int currency) { SetCurrency(currency); }
    std::string GetAmount() const;
    void SetAmount(std::string_view s);
    std::string GetVendor() const;
    void SetVendor(std::string_view s);
    std::string GetCity() const;
    void SetCity(std::string_view s);
    std::string GetAttendees() const;
    void SetAttendees(std::string_view s);
    std::string GetNote() const;
    void SetNote(std::string_view s);
};

class ORVO_EXPORT CExpenseTable : public CBaseTable {
public:
    CExpenseTable();

    // Takes the type, payment and currency texts (and the type ranks) from
    // the resource source as it is now; a new table does so too.
    void InitializeStrings();

    static int GetExpenseTypeCount() { return kExpenseTypeCount; }
    static std::string GetExpenseTypeString(int type);
    static int GetPaymentTypeCount() { return kPaymentTypeCount; }
    static std::string GetPaymentTypeString(int type);
    static int GetStandardCurrencyCount() { return kStandardCurrencyCount; }

    // kOk, or kErrBadArgument with `info` emptied for a number that names no
    // currency (254 with a distance unit other than 0 or 1 included).
    int GetCurrencyInfo(int currency, CCurInfo& info) const;
    int GetDefaultCurrency() const;
    void SetDefaultCurrency(int currency);
    // Custom currency 0-3 (currency number S + i); kErrBadArgument otherwise.
    int SetCustomCurrency(int i, const CCurInfo& info);
    int SetCustomCurrency(int i, std::string_view country, std::string_view symbol, std::uint32_t locale) {
        return SetCustomCurrency(i, CCurInfo(country, symbol, locale));
    }
    int SetCustomDirtyFlag(int i, int flag);
    int GetCustomDirtyFlag(int i) const;  // 0 for an i outside 0-3
    // The country and symbol texts shown for custom currency i, kept apart
    // from its CCurInfo.
    int GetViewerCustomCurrency(int i, std::string& country, std::string& symbol) const;
    int SetViewerCustomCurrency(int i, std::string_view country, std::string_view symbol);
    // 0 miles, 1 kilometres (kept as set).
    int GetDistanceUnit() const;
    void SetDistanceUnit(int unit);

    // The expense view's state, kept with the file.
    int GetDefaultCategory() const;  // -1 until set
    void SetDefaultCategory(int category);
    void GetDefaultSelection(std::string& selection, std::string& topRow) const;
    void SetDefaultSelection(std::string_view selection, std::string_view topRow);
    int GetShowCurrency() const;
    void SetShowCurrency(int show);
    int GetListBy() const;
    void SetListBy(int listBy);
    int GetConvert() const;  // the report currency
    void SetConvert(int currency);

    // One entry per expense type: the low 16 bits, signed, are the type's
    // rank in the order of its text (lower first).
    std::array<std::uint32_t, kExpenseTypeCount> m_expenseTypeSortTable{};

protected:
    void InitBlankRow(detail::RowData& row) const override;
    void ResetSettings() override;

private:
    std::array<CCurInfo, kStandardCurrencyCount> standard_;
};

class ORVO_EXPORT CExpenseIterator : public CBaseIterator {
public:
    explicit CExpenseIterator(CExpenseTable& table) : CBaseIterator(table) {}
    // By date (no date first), then type rank; kOk.
    int SubSortByDate();
    // By type rank (m_expenseTypeSortTable; unknown types last), then date.
    int SubSortByType();
};

}  // namespace orvo::rectables
