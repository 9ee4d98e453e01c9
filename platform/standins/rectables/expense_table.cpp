/*
 * Implements expense records, whose accessors map each field onto one numbered slot of the
 * record's row, and the expense table, whose settings sit in core_->settingNumbers and
 * core_->settingTexts at offsets given by detail::expense. The constructor points the core's
 * typeRanks at m_expenseTypeSortTable, resets the settings, and then builds the standard currency
 * list and the type ranks from the resource texts. InitializeStrings can be called again after the
 * resource source changes, and it flags the core stale only if a rank moved. Currency lookups try
 * the standard numbers, then the custom numbers, then the distance unit.
 */
#include "platform/standins/rectables/expense_table.h"

#include <algorithm>
#include <numeric>

#include "platform/base/text/text.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_core.h"

namespace orvo::rectables {

namespace {

namespace ex = detail::expense;

// Payment 7 does not follow the run that starts at kFirstPaymentText, so it has its own text
// number. The euro pair serves only the last standard currency.
constexpr int kFirstTypeText = 466;
constexpr int kFirstPaymentText = 494;
constexpr int kLastPaymentText = 501;  // payment 7
constexpr int kFirstCountryText = 418;
constexpr int kFirstSymbolText = 442;
constexpr int kFirstFurtherCountryText = 504;
constexpr int kFirstFurtherSymbolText = 513;
constexpr int kEuroCountryText = 502;
constexpr int kEuroSymbolText = 503;

// Windows locale identifiers of the standard currencies, by number; the
// places without a country take the English one.
constexpr std::array<std::uint32_t, kStandardCurrencyCount> kStandardLocales = {
    3081, 3079, 2067, 1046, 4105, 1030,  1035, 1036, 1031, 3076, 1039, 6153,
    1040, 1041, 5132, 2058, 1043, 5129,  1044, 1034, 1053, 2055, 2057, 1033,  // 0-23
    1081, 1057, 1042, 1086, 2052, 13321, 4100, 1054, 1028,                    // 24-32
    1033, 1033, 1033, 1033,                                                   // 33-36
    1033};                                                                    // 37

// True for custom positions 0 to kCustomCurrencyCount-1. Each settings access by custom position
// in this file checks it first, so At never steps outside a block.
bool CustomIndex(int i) { return i >= 0 && i < kCustomCurrencyCount; }

// Offset of entry i in a settings block that starts at first. Callers check i before calling,
// since a negative i cast to size_t would not give a small offset.
std::size_t At(std::size_t first, int i) { return first + static_cast<std::size_t>(i); }

}  // namespace

// ---- CExpenseRecord --------------------------------------------------------------

CExpenseRecord::CExpenseRecord(CExpenseTable& table, int /*flag*/) : CBaseRecord(table, TableKind::Expense) {}

// Numbers are stored as uint32 and cast back to int, so a value such as -3 set through
// SetPaymentType reads back unchanged.
std::uint32_t CExpenseRecord::GetDate() const { return Number(ex::kDate, maxDate); }
void CExpenseRecord::SetDate(std::uint32_t date) { SetNumber(ex::kDate, date); }
int CExpenseRecord::GetExpenseType() const { return static_cast<int>(Number(ex::kType)); }
void CExpenseRecord::SetExpenseType(int type) { SetNumber(ex::kType, static_cast<std::uint32_t>(type)); }
int CExpenseRecord::GetPaymentType() const { return static_cast<int>(Number(ex::kPayment)); }
void CExpenseRecord::SetPaymentType(int type) { SetNumber(ex::kPayment, static_cast<std::uint32_t>(type)); }
int CExpenseRecord::GetCurrency() const { return static_cast<int>(Number(ex::kCurrency)); }
void CExpenseRecord::SetCurrency(int currency) { SetNumber(ex::kCurrency, static_cast<std::uint32_t>(currency)); }
std::string CExpenseRecord::GetAmount() const { return Text(ex::kAmount); }
void CExpenseRecord::SetAmount(std::string_view s) { SetText(ex::kAmount, s); }
std::string CExpenseRecord::GetVendor() const { return Text(ex::kVendor); }
void CExpenseRecord::SetVendor(std::string_view s) { SetText(ex::kVendor, s); }
std::string CExpenseRecord::GetCity() const { return Text(ex::kCity); }
void CExpenseRecord::SetCity(std::string_view s) { SetText(ex::kCity, s); }
std::string CExpenseRecord::GetAttendees() const { return Text(ex::kAttendees); }
void CExpenseRecord::SetAttendees(std::string_view s) { SetText(ex::kAttendees, s); }
std::string CExpenseRecord::GetNote() const { return Text(ex::kNote); }
void CExpenseRecord::SetNote(std::string_view s) { SetText(ex::kNote, s); }

// ---- CExpenseTable -----------------------------------------------------------------

CExpenseTable::CExpenseTable() : CBaseTable(TableKind::Expense) {
    // The core reads type ranks through this pointer, so a sort by type sees the ranks that
    // InitializeStrings rewrites in place without any copy.
    core_->typeRanks = &m_expenseTypeSortTable;
    ResetSettings();
    InitializeStrings();
}

// Standard currencies fall into three runs. 0-23 take texts from 418 and 442 onward, 24-32 from
// 504 and 513 onward, and the last one takes the euro pair. 33-36 get no texts and keep only their
// locale from kStandardLocales. For example, currency 26 gets country text 504+2=506 and symbol
// text 515.
void CExpenseTable::InitializeStrings() {
    for (int i = 0; i < kStandardCurrencyCount; ++i) {
        int country = 0, symbol = 0;
        if (i < 24) {
            country = kFirstCountryText + i;
            symbol = kFirstSymbolText + i;
        } else if (i < 33) {
            country = kFirstFurtherCountryText + (i - 24);
            symbol = kFirstFurtherSymbolText + (i - 24);
        } else if (i == kStandardCurrencyCount - 1) {
            country = kEuroCountryText;
            symbol = kEuroSymbolText;
        }
        const auto n = static_cast<std::size_t>(i);
        // A zero text number stands for no text, which gives an empty string instead of a
        // ResourceText call.
        standard_[n] = CCurInfo(country ? ResourceText(country) : std::string(),
                                symbol ? ResourceText(symbol) : std::string(), kStandardLocales[n]);
    }
    // Ranks follow the texts, so a translated list still sorts by its words.
    std::array<std::string, kExpenseTypeCount> names;
    for (int i = 0; i < kExpenseTypeCount; ++i) names[static_cast<std::size_t>(i)] = GetExpenseTypeString(i);
    std::array<int, kExpenseTypeCount> byText;
    std::iota(byText.begin(), byText.end(), 0);
    // A stable sort keeps names that compare equal without regard to case in type order, so ties
    // rank by type number. For example, with type 0 renamed "Zeppelin" it sorts last and gets rank
    // 27, while type 1 gets rank 0.
    std::stable_sort(byText.begin(), byText.end(), [&](int a, int b) {
        return text::CompareNoCase(names[static_cast<std::size_t>(a)], names[static_cast<std::size_t>(b)]) < 0;
    });
    const auto old = m_expenseTypeSortTable;
    // Inverts the sorted list: byText[rank] is a type, and the table maps that type back to its
    // rank.
    for (int rank = 0; rank < kExpenseTypeCount; ++rank)
        m_expenseTypeSortTable[static_cast<std::size_t>(byText[static_cast<std::size_t>(rank)])] =
            static_cast<std::uint32_t>(rank);
    // Rows ordered by type depend on these ranks, so allStale is set only when some rank changed.
    // A call that yields the same ranks leaves the flag as it was.
    if (old != m_expenseTypeSortTable) core_->allStale = true;
}

// Out-of-range types give an empty text without asking the resource source.
std::string CExpenseTable::GetExpenseTypeString(int type) {
    if (type < 0 || type >= kExpenseTypeCount) return {};
    return ResourceText(kFirstTypeText + type);
}

std::string CExpenseTable::GetPaymentTypeString(int type) {
    if (type < 0 || type >= kPaymentTypeCount) return {};
    // Payment 7 (the last) reads text 501, while payments 0-6 read 494-500.
    return ResourceText(type == kPaymentTypeCount - 1 ? kLastPaymentText : kFirstPaymentText + type);
}

// Numbers 0-37 copy the cached standard entry, and 38-41 build an entry from the custom settings
// slots (40 is custom position 2). 254 depends on the distance unit. Any other number clears info
// and returns kErrBadArgument.
int CExpenseTable::GetCurrencyInfo(int currency, CCurInfo& info) const {
    const auto& n = core_->settingNumbers;
    const auto& t = core_->settingTexts;
    if (currency >= 0 && currency < kStandardCurrencyCount) {
        info = standard_[static_cast<std::size_t>(currency)];
        return kOk;
    }
    const int custom = currency - kStandardCurrencyCount;
    if (CustomIndex(custom)) {
        info = CCurInfo(t[At(ex::kCustomCountry0, custom)], t[At(ex::kCustomSymbol0, custom)],
                        n[At(ex::kCustomLocale0, custom)]);
        return kOk;
    }
    // Only units 0 and 1 have a description; any other stored unit falls through to the error
    // below.
    if (currency == kDistanceCurrency && GetDistanceUnit() == 0) {
        info = CCurInfo("Miles", "mi", kEnglishLocale);
        return kOk;
    }
    if (currency == kDistanceCurrency && GetDistanceUnit() == 1) {
        info = CCurInfo("Kilometers", "km", kEnglishLocale);
        return kOk;
    }
    info = CCurInfo();
    return kErrBadArgument;
}

int CExpenseTable::GetDefaultCurrency() const { return static_cast<int>(core_->settingNumbers[ex::kDefaultCurrency]); }
void CExpenseTable::SetDefaultCurrency(int currency) {
    core_->settingNumbers[ex::kDefaultCurrency] = static_cast<std::uint32_t>(currency);
}

int CExpenseTable::SetCustomCurrency(int i, const CCurInfo& info) {
    if (!CustomIndex(i)) return kErrBadArgument;
    core_->settingTexts[At(ex::kCustomCountry0, i)] = info.GetCountryString();
    core_->settingTexts[At(ex::kCustomSymbol0, i)] = info.GetSymbolString();
    core_->settingNumbers[At(ex::kCustomLocale0, i)] = info.GetLocale();
    return kOk;
}

int CExpenseTable::SetCustomDirtyFlag(int i, int flag) {
    if (!CustomIndex(i)) return kErrBadArgument;
    // Any nonzero flag is stored as 1.
    core_->settingNumbers[At(ex::kCustomDirty0, i)] = flag != 0 ? 1 : 0;
    return kOk;
}

int CExpenseTable::GetCustomDirtyFlag(int i) const {
    return CustomIndex(i) ? static_cast<int>(core_->settingNumbers[At(ex::kCustomDirty0, i)]) : 0;
}

int CExpenseTable::GetViewerCustomCurrency(int i, std::string& country, std::string& symbol) const {
    // The outputs are cleared first, so a bad index returns them empty.
    country.clear();
    symbol.clear();
    if (!CustomIndex(i)) return kErrBadArgument;
    country = core_->settingTexts[At(ex::kViewerCountry0, i)];
    symbol = core_->settingTexts[At(ex::kViewerSymbol0, i)];
    return kOk;
}

int CExpenseTable::SetViewerCustomCurrency(int i, std::string_view country, std::string_view symbol) {
    if (!CustomIndex(i)) return kErrBadArgument;
    core_->settingTexts[At(ex::kViewerCountry0, i)] = country;
    core_->settingTexts[At(ex::kViewerSymbol0, i)] = symbol;
    return kOk;
}

int CExpenseTable::GetDistanceUnit() const { return static_cast<int>(core_->settingNumbers[ex::kDistanceUnit]); }
void CExpenseTable::SetDistanceUnit(int unit) {
    core_->settingNumbers[ex::kDistanceUnit] = static_cast<std::uint32_t>(unit);
}

int CExpenseTable::GetDefaultCategory() const { return static_cast<int>(core_->settingNumbers[ex::kDefaultCategory]); }
void CExpenseTable::SetDefaultCategory(int category) {
    core_->settingNumbers[ex::kDefaultCategory] = static_cast<std::uint32_t>(category);
}

void CExpenseTable::GetDefaultSelection(std::string& selection, std::string& topRow) const {
    selection = core_->settingTexts[ex::kDefaultSelection];
    topRow = core_->settingTexts[ex::kTopRow];
}
void CExpenseTable::SetDefaultSelection(std::string_view selection, std::string_view topRow) {
    core_->settingTexts[ex::kDefaultSelection] = selection;
    core_->settingTexts[ex::kTopRow] = topRow;
}

int CExpenseTable::GetShowCurrency() const { return static_cast<int>(core_->settingNumbers[ex::kShowCurrency]); }
void CExpenseTable::SetShowCurrency(int show) {
    core_->settingNumbers[ex::kShowCurrency] = static_cast<std::uint32_t>(show);
}
int CExpenseTable::GetListBy() const { return static_cast<int>(core_->settingNumbers[ex::kListBy]); }
void CExpenseTable::SetListBy(int listBy) { core_->settingNumbers[ex::kListBy] = static_cast<std::uint32_t>(listBy); }
int CExpenseTable::GetConvert() const { return static_cast<int>(core_->settingNumbers[ex::kConvert]); }
void CExpenseTable::SetConvert(int currency) {
    core_->settingNumbers[ex::kConvert] = static_cast<std::uint32_t>(currency);
}

// The currency is read from the table's default when the row is made, so later changes to the
// default do not alter existing rows.
void CExpenseTable::InitBlankRow(detail::RowData& row) const {
    row.numbers[ex::kDate] = maxDate;
    row.numbers[ex::kType] = kNewRecordType;
    row.numbers[ex::kPayment] = kNewRecordPayment;
    row.numbers[ex::kCurrency] = static_cast<std::uint32_t>(GetDefaultCurrency());
}

// Sizes both settings vectors to their full counts, filled with zeros or empty texts. It then sets
// the default and report currency to 23 and each custom locale to English. The default category is
// stored as the uint32 form of -1, which GetDefaultCategory casts back to -1.
void CExpenseTable::ResetSettings() {
    auto& n = core_->settingNumbers;
    n.assign(ex::kSettingNumberCount, 0);
    n[ex::kDefaultCurrency] = kDefaultCurrencyOfNewTable;
    for (int i = 0; i < kCustomCurrencyCount; ++i) n[At(ex::kCustomLocale0, i)] = kEnglishLocale;
    n[ex::kDefaultCategory] = static_cast<std::uint32_t>(-1);
    n[ex::kConvert] = kDefaultCurrencyOfNewTable;
    core_->settingTexts.assign(ex::kSettingTextCount, std::string());
}

// ---- CExpenseIterator ----------------------------------------------------------------

int CExpenseIterator::SubSortByDate() { return Sort(detail::Order::ByDate); }
int CExpenseIterator::SubSortByType() { return Sort(detail::Order::ByType); }

}  // namespace orvo::rectables
