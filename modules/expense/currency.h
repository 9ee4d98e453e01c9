// Currencies and exchange rates of the expense view: the currency numbers
// (0..S-1 the record tables' standard currencies, S..S+3 the four custom
// ones, 254 the distance unit of mileage records), the rate files, the rate
// table with one factor per currency number that turns an amount into the
// total currency, the total over the rows shown, and the display text of
// an amount.
//
// The rate files lie in the desktop suite's folder (profile "Core",
// "DesktopPath"): "Currency_User.ini" holds one value per pair of
// currencies, "Currency.ini" (only read) one value per country; both in
// section "Exchange Rates". A lookup falls back from the user file to the
// default file to "1". A currency number outside 0..S+3 that is not the
// distance unit has factor 0; every index is checked.
//
// ExpenseRates owns the rates and the total; what derives from it gives it
// its table (the expense view's is ExpenseViewRates). Interface thread
// only.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {

// The view's room for factors: S + 5 entries must fit, so S is at most 38.
inline constexpr int kRateTableRoom = 43;
using RateTable = std::array<double, kRateTableRoom>;

// symbol + "(" + country + ")".
std::string CurrencyKey(const rectables::CCurInfo& info);

// A rate or amount text: "." and "," both stand for the user's decimal
// separator; read as blanks, a sign, digits, one separator, digits (no
// exponent, no "inf"); whatever follows is ignored; no number reads 0.
double ParseRateText(std::string_view text);

// The text with every user's monetary decimal separator written as ".".
std::string MonetaryToPoint(std::string text);

// The whole part of value x 10^digits + 0.5 (64-bit), divided by
// 10^digits; a value beyond 64 bits there comes back unrounded.
double RoundToCurrencyDigits(double value, int digits);

// The display text of a record's amount: empty for an empty amount; a
// mileage record's distance with " " and the distance unit's symbol; else
// the currency's symbol followed by the amount in the currency's money
// format (no grouping).
void FormatExpenseAmount(const rectables::CExpenseRecord& record, const rectables::CExpenseTable& table,
                         std::string& text);

// The two rate files of one folder (a Windows-1252 path of the suite's
// folder, as the profile gives it).
class CurrencyRateFile {
public:
    explicit CurrencyRateFile(std::string folder) : folder_(std::move(folder)) {}
    // The folder the desktop profile names.
    static CurrencyRateFile FromProfile();

    // At most 127 characters of a user-file value.
    std::optional<std::string> ReadUserRate(const std::string& key) const;
    // At most 63 characters of a default-file value.
    std::optional<std::string> ReadDefaultRate(const std::string& country) const;
    // Writes a user-file value ("." as decimal separator); false when the
    // file cannot be written.
    bool WriteUserRate(const std::string& key, const std::string& value) const;

    // Native paths of the two files.
    std::string UserFile() const;
    std::string DefaultFile() const;

private:
    std::string folder_;
};

inline constexpr const char* kRateSection = "Exchange Rates";
inline constexpr const char* kUserRateFile = "Currency_User.ini";
inline constexpr const char* kDefaultRateFile = "Currency.ini";

class ExpenseRates {
public:
    ExpenseRates();
    virtual ~ExpenseRates() = default;

    // The factor that turns amounts in currency b into currency a, stored
    // in `rates` at b's index (S+4 for 254). A non-zero `ask` first offers
    // the rate found (AskRate) and stores the answer in the user file, even
    // unchanged; a rate the file refused is kept for this view's life only
    // and the user is told the file's name. Gives 1, or 0 when the question
    // was cancelled (the table unchanged).
    int GetExchangeRate(RateTable& rates, int a, int b, int ask);
    // Every factor into the total currency, from the files.
    void RecomputeRates();
    // Every factor unknown (-1.0).
    void ResetRates();
    // The factor from `from` into `to` (0 for a number outside the model).
    double GetConversionRate(int from, int to);
    // A record's amount (distance for mileage) in the total currency,
    // rounded to its digits; unknown or missing factors count as 0.
    double ConvertedAmount(const rectables::CExpenseRecord& record) const;
    // The total over `rows` (the rows shown) and its text.
    void UpdateTotal(const std::vector<rectables::CExpenseRecord>& rows);

    // Index of a currency number in a rate table, -1 outside the model.
    static int RateIndex(int currency);

    // The three total settings, profile section "Expense": the total
    // currency ("TotalCurrencyType", default `defaultCurrency`),
    // "ShowConversion" (default 0); include-all starts at 1 whatever the
    // profile holds. Written back by WriteTotalSettings.
    void ReadTotalSettings(int defaultCurrency);
    void WriteTotalSettings() const;

    RateTable m_rates;
    int m_rateLookupCount = 0;
    int m_totalCurrency = rectables::kDefaultCurrencyOfNewTable;
    int m_totalAll = 1;
    int m_showConversion = 0;
    double m_total = 0.0;
    std::string m_totalText;

protected:
    // The table whose currencies are described (null: none open).
    virtual rectables::CExpenseTable* CurrencyTable() const = 0;
    // Asks the rate between `first` and `second` (the conversion-rate
    // dialog's convention and the user's monetary decimal separator),
    // offering `offered`; the answer as typed, nullopt when cancelled. Here
    // nobody can be asked: cancelled.
    virtual std::optional<std::string> AskRate(int first, int second, const std::string& offered);
    // The total's rectangle needs repainting.
    virtual void InvalidateTotal() {}

private:
    // Writes a confirmed rate; one the file refused stays in sessionRates_.
    void StoreUserRate(const CurrencyRateFile& files, const std::string& key, const std::string& value);
    std::map<std::string, std::string> sessionRates_;
};

}  // namespace orvo::expense
