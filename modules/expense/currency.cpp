/*
 * Turns expense amounts into a chosen total currency. A rate is looked up first in a per-object
 * session map, then in the user rate file under a key built from the sorted pair of currency keys,
 * then from per-country values in the default file, and finally falls back to 1. GetExchangeRate
 * writes one factor into the RateTable slot that RateIndex picks. When asked to, it first offers
 * the rate through AskRate and writes the answer back. RecomputeRates fills m_rates relative to
 * m_totalCurrency, and ConvertedAmount and UpdateTotal only read it, so the rates must be
 * recomputed after the total currency changes.
 */
#include "modules/expense/currency.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/expense/expense_ids.h"
#include "platform/base/clock/locale.h"
#include "platform/base/clock/money.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/format.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/window.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::expense {
namespace {

using rectables::CCurInfo;
using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// S: the record tables' standard currencies (GetStandardCurrencyCount).
constexpr int S = rectables::kStandardCurrencyCount;
static_assert(S + 5 <= kRateTableRoom, "the rate table must hold every currency number");

constexpr const char* kProfileSection = "Expense";

CCurInfo InfoOf(const CExpenseTable* table, int currency) {
    CCurInfo info;
    // A null table or a failed lookup leaves the default-constructed info in place.
    if (table) (void)table->GetCurrencyInfo(currency, info);
    return info;
}

// An empty text becomes "-". Applying it twice gives back any text, which the lookup relies on
// when it moves a value between the stored sense and the dialog's sense.
std::string FlipSign(const std::string& t) { return !t.empty() && t[0] == '-' ? t.substr(1) : "-" + t; }

std::string Fixed15(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%0.15f", v);
    return buf;
}

// The decimal digits a locale's money uses; 0 when the locale is unknown
// (its settings give an empty text, which reads as 0).
int CurrencyDigitsOf(std::uint32_t lcid) {
    auto f = locale::MoneyFormatOf(lcid);
    return f ? f->digits : 0;
}

// The user's monetary decimal separator ("." when none is set).
std::string MonetarySeparator() {
    const std::string& s = locale::Get().monetaryDecimalSeparator;
    return s.empty() ? "." : s;
}

std::string ReplaceAll(std::string t, const std::string& from, const std::string& to) {
    // An empty `from` would match at every position and the loop would never end; `from == to`
    // would change nothing.
    if (from.empty() || from == to) return t;
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (std::size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
        t.replace(at, from.size(), to);
    return t;
}

std::optional<std::string> ReadCut(const std::string& file, const std::string& key, std::size_t most) {
    auto v = registry::Profile(file).Get(kRateSection, key);
    if (v && v->size() > most) v->resize(most);
    return v;
}

}  // namespace

std::string CurrencyKey(const CCurInfo& info) { return info.GetSymbolString() + "(" + info.GetCountryString() + ")"; }

double ParseRateText(std::string_view text) {
    // This is the general decimal separator, not the monetary one that MonetarySeparator gives.
    const std::string sep = locale::Get().decimalSeparator.empty() ? "." : locale::Get().decimalSeparator;
    std::string t;
    // Because '.' and ',' both map to the separator, grouping is not understood: "1,000.5" becomes
    // "1.000.5" and reads as 1.
    for (char c : text) t += c == '.' || c == ',' ? sep : std::string(1, c);
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    std::string number;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) number += t[i++];
    bool digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') number += t[i++], digits = true;
    // Only the first separator counts, so "12.3.4" reads as 12.3, and "-.5" reads as -0.5.
    if (t.compare(i, sep.size(), sep) == 0) {
        i += sep.size();
        number += '.';
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') number += t[i++], digits = true;
    }
    // Text with no digit, such as a lone sign, a lone separator or a leading letter, gives 0.
    if (!digits) return 0.0;
    return std::strtod(number.c_str(), nullptr);
}

std::string MonetaryToPoint(std::string text) { return ReplaceAll(std::move(text), MonetarySeparator(), "."); }

double RoundToCurrencyDigits(double value, int digits) {
    // 10^18 is the largest power of ten a signed 64-bit integer holds, hence the clamp to 0..18.
    if (digits < 0) digits = 0;
    if (digits > 18) digits = 18;
    std::int64_t p = 1;
    for (int i = 0; i < digits; ++i) p *= 10;
    // Example with 2 digits: 0.125 scales to 12.5, plus 0.5 is 13, and 13 / 100 gives 0.13.
    const double scaled = value * static_cast<double>(p) + 0.5;
    // 2^63 as a double: beyond it the whole part does not fit 64 bits.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775808.0) return value;
    // Down to the whole below: the same as a cut for amounts above zero, and
    // -12.10 stays -12 instead of becoming -11.
    return std::floor(scaled) / static_cast<double>(p);
}

void FormatExpenseAmount(const CExpenseRecord& record, const CExpenseTable& table, std::string& text) {
    text.clear();
    const std::string amount = record.GetAmount();
    if (amount.empty()) return;
    // Mileage shows the raw amount text with the distance unit's symbol and no money format.
    if (record.GetExpenseType() == rectables::kMileageType) {
        text = amount + " " + InfoOf(&table, rectables::kDistanceCurrency).GetSymbolString();
        return;
    }
    const CCurInfo info = InfoOf(&table, record.GetCurrency());
    // The symbol is joined with no space, unlike the total's text, which puts a space between.
    text = info.GetSymbolString() + orvocore::csGetLocaleCurrencyFormat(info.GetLocale(), "", amount, -1, 0);
}

// ---- the rate files -----------------------------------------------------------------------

CurrencyRateFile CurrencyRateFile::FromProfile() {
    return CurrencyRateFile(orvoui::OUIGetProfileString("Core", "DesktopPath"));
}

std::string CurrencyRateFile::UserFile() const {
    // The joined path is taken as ANSI, converted to UTF-8, then to the native form.
    return text::ToNative(text::AnsiToUtf8(text::JoinSystemPath(folder_, kUserRateFile)));
}
std::string CurrencyRateFile::DefaultFile() const {
    return text::ToNative(text::AnsiToUtf8(text::JoinSystemPath(folder_, kDefaultRateFile)));
}

std::optional<std::string> CurrencyRateFile::ReadUserRate(const std::string& key) const {
    return ReadCut(UserFile(), key, 127);
}
std::optional<std::string> CurrencyRateFile::ReadDefaultRate(const std::string& country) const {
    return ReadCut(DefaultFile(), country, 63);
}
bool CurrencyRateFile::WriteUserRate(const std::string& key, const std::string& value) const {
    registry::Profile profile(UserFile());
    // Save runs only after Set succeeds; a failure of either gives false, and StoreUserRate then
    // keeps the value in memory.
    return profile.Set(kRateSection, key, value) && profile.Save();
}

// ---- the view's rates -----------------------------------------------------------------------

ExpenseRates::ExpenseRates() { ResetRates(); }

// -1.0 marks a factor as unknown; ConvertedAmount counts any negative factor as 0.
void ExpenseRates::ResetRates() { m_rates.fill(-1.0); }

int ExpenseRates::RateIndex(int currency) {
    // The distance unit takes the slot right after the four custom currencies.
    if (currency == rectables::kDistanceCurrency) return S + 4;
    return currency >= 0 && currency <= S + 3 ? currency : -1;
}

int ExpenseRates::GetExchangeRate(RateTable& rates, int a, int b, int ask) {
    (void)ask;
    const int at = RateIndex(b);
    // Returning 1 lets callers go on; nothing is written into the table.
    if (at < 0) return 1;  // no entry to fill
    if (RateIndex(a) < 0) {
        // Converting into a currency outside the model gives factor 0.
        rates[static_cast<std::size_t>(at)] = 0.0;
        return 1;
    }
    if (a == b) {
        rates[static_cast<std::size_t>(at)] = 1.0;
        return 1;
    }
    // Only lookups that go past the trivial cases are counted.
    ++m_rateLookupCount;
    const CExpenseTable* table = CurrencyTable();
    const CCurInfo infoA = InfoOf(table, a), infoB = InfoOf(table, b);
    const std::string ka = CurrencyKey(infoA), kb = CurrencyKey(infoB);
    // The pair's key starts with the text that sorts first (as strcmp).
    const bool aFirst = !(std::strcmp(kb.c_str(), ka.c_str()) < 0);
    const std::string key = aFirst ? ka + "_" + kb : kb + "_" + ka;

    const CurrencyRateFile files = CurrencyRateFile::FromProfile();
    std::string t;
    std::optional<std::string> stored;
    // Session entries win over the file, so a rate the file refused still applies for this
    // object's life.
    if (auto kept = sessionRates_.find(key); kept != sessionRates_.end())
        stored = kept->second;
    else
        stored = files.ReadUserRate(key);
    // A stored R under key "P_Q" is the factor from Q into P. A stored -R means that one unit of P
    // is worth R of Q, so the factor from Q into P is 1/R.
    if (auto v = stored) {
        // To the dialog's sense: plain R = 1 a is R b.
        t = aFirst ? FlipSign(*v) : *v;
    } else {
        auto vb = files.ReadDefaultRate(infoB.GetCountryString());
        auto va = files.ReadDefaultRate(infoA.GetCountryString());
        // Both countries must be named and both must have non-empty values; otherwise the lookup
        // falls back to "1".
        if (vb && va && !vb->empty() && !va->empty() && !infoB.GetCountryString().empty() &&
            !infoA.GetCountryString().empty()) {
            const double b1 = ParseRateText(*vb), a1 = ParseRateText(*va);
            if (a1 == 0.0 || b1 == 0.0)
                t = "0";  // a worth of 0 gives factor 0, never a division by 0
            else
                t = aFirst ? "-" + Fixed15(b1 / a1) : Fixed15(a1 / b1);
        } else {
            // "1" yields factor 1 in both orders, since -1 inverts to 1.
            t = "1";
        }
    }
    if (ask != 0) {
        const std::string sep = MonetarySeparator();
        std::string offered;
        // The offered text is shown with the user's monetary separator in place of '.' or ','.
        for (char c : t) offered += c == '.' || c == ',' ? sep : std::string(1, c);
        auto answer = AskRate(b, a, offered);
        // A Cancel returns before anything is written to the file or stored in the table.
        if (!answer) return 0;
        t = MonetaryToPoint(*answer);
    }
    // Back to the stored sense.
    if (aFirst) t = FlipSign(t);
    if (ask != 0) StoreUserRate(files, key, t);
    // A negative x holds an inverse factor: -4 becomes 0.25.
    double x = ParseRateText(t) * (aFirst ? 1.0 : -1.0);
    if (x < 0) x = -1.0 / x;
    // A stored "0" negated for the second-sorting order gives -0, which compares equal to 0.0 and
    // is replaced by +0.
    if (x == 0.0) x = 0.0;  // no negative zero in the table
    rates[static_cast<std::size_t>(at)] = x;
    return 1;
}

// With nobody to ask, any call with a non-zero ask returns 0 and stores nothing.
std::optional<std::string> ExpenseRates::AskRate(int, int, const std::string&) { return std::nullopt; }

void ExpenseRates::StoreUserRate(const CurrencyRateFile& files, const std::string& key, const std::string& value) {
    if (files.WriteUserRate(key, value)) {
        // Dropping the session copy lets later lookups read the file again.
        sessionRates_.erase(key);
        return;
    }
    sessionRates_[key] = value;
    (void)mfc::AfxMessageBox(mfc::AfxFormatStrings(mfc::LoadString(IDS_RATE_NOT_STORED), {files.UserFile()}),
                             mfc::MB_OK | mfc::MB_ICONWARNING);
}

void ExpenseRates::RecomputeRates() {
    // Each call rebuilds CurrencyRateFile from the profile and reads the files anew for every
    // non-trivial pair; slots beyond S+4 are left as they were.
    for (int i = 0; i <= S + 3; ++i) GetExchangeRate(m_rates, m_totalCurrency, i, 0);
    GetExchangeRate(m_rates, m_totalCurrency, rectables::kDistanceCurrency, 0);
}

double ExpenseRates::GetConversionRate(int from, int to) {
    RateTable scratch;
    scratch.fill(-1.0);
    // The arguments are swapped because GetExchangeRate stores the factor from its third argument
    // into its second, at the third's slot.
    GetExchangeRate(scratch, to, from, 0);
    const int at = RateIndex(from);
    return at < 0 ? 0.0 : scratch[static_cast<std::size_t>(at)];
}

double ExpenseRates::ConvertedAmount(const CExpenseRecord& record) const {
    // Mileage rows use the distance slot whatever currency number they carry.
    const int at = record.GetExpenseType() == rectables::kMileageType ? S + 4 : RateIndex(record.GetCurrency());
    double rate = at < 0 ? 0.0 : m_rates[static_cast<std::size_t>(at)];
    if (rate < 0) rate = 0.0;
    const double amount = ParseRateText(record.GetAmount());
    // Example: "12.5" at factor 0.5 with 2 digits gives 6.25. A locale with unknown digits rounds
    // to whole units.
    const int digits = CurrencyDigitsOf(InfoOf(CurrencyTable(), m_totalCurrency).GetLocale());
    return RoundToCurrencyDigits(amount * rate, digits);
}

void ExpenseRates::UpdateTotal(const std::vector<CExpenseRecord>& rows) {
    double total = 0.0;
    for (const CExpenseRecord& r : rows)
        if (m_totalAll == 1 || r.GetCurrency() == m_totalCurrency) total += ConvertedAmount(r);
    m_total = total;
    char buf[512];
    // "%f" gives six decimals, which the locale formatting then shapes.
    std::snprintf(buf, sizeof buf, "%f", total);
    const CCurInfo info = InfoOf(CurrencyTable(), m_totalCurrency);
    m_totalText = info.GetSymbolString() + " " + orvocore::csGetLocaleCurrencyFormat(info.GetLocale(), "", buf, -1, 0);
    // The hook does nothing in the base class.
    InvalidateTotal();
}

void ExpenseRates::ReadTotalSettings(int defaultCurrency) {
    m_totalCurrency = orvoui::OUIGetProfileInt(kProfileSection, "TotalCurrencyType", defaultCurrency);
    m_showConversion = orvoui::OUIGetProfileInt(kProfileSection, "ShowConversion", 0);
    // Include-all is forced to 1; the "TotalCurrencyAll" value that WriteTotalSettings writes is
    // never read here.
    m_totalAll = 1;
}

void ExpenseRates::WriteTotalSettings() const {
    (void)orvoui::OUIWriteProfileInt(kProfileSection, "TotalCurrencyType", m_totalCurrency);
    (void)orvoui::OUIWriteProfileInt(kProfileSection, "TotalCurrencyAll", m_totalAll);
    (void)orvoui::OUIWriteProfileInt(kProfileSection, "ShowConversion", m_showConversion);
}

}  // namespace orvo::expense
