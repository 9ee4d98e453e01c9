// Inside the library: how a table keeps its rows, settings and order, and
// the per-kind layout of fields that the record classes, the file codec and
// the dump share. Not part of the library's interface.
//
// A table's core is owned by its CBaseTable through a shared pointer; record
// objects and iterators hold it and its rows through weak pointers. Used by
// one thread at a time, like the table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/standins/rectables/category.h"
#include "platform/standins/rectables/table.h"

namespace orvo::rectables::detail {

// Field numbers of each kind. Record numbers are stored as 32-bit values
// (signed ones as their two's-complement bits), texts as Windows-1252 bytes.
namespace expense {
enum Number : std::size_t { kDate, kType, kPayment, kCurrency, kNumberCount };
enum Text : std::size_t { kAmount, kVendor, kCity, kAttendees, kNote, kTextCount };
// Table settings.
enum Setting : std::size_t {
    kDefaultCurrency,
    kDistanceUnit,
    kCustomLocale0,                      // 4 entries
    kCustomDirty0 = kCustomLocale0 + 4,  // 4 entries
    kDefaultCategory = kCustomDirty0 + 4,
    kShowCurrency,
    kListBy,
    kConvert,
    kSettingNumberCount
};
enum SettingText : std::size_t {
    kCustomCountry0,  // 4 entries each
    kCustomSymbol0 = kCustomCountry0 + 4,
    kViewerCountry0 = kCustomSymbol0 + 4,
    kViewerSymbol0 = kViewerCountry0 + 4,
    kDefaultSelection = kViewerSymbol0 + 4,
    kTopRow,
    kSettingTextCount
};
}  // namespace expense

namespace address {
enum Number : std::size_t { kPhoneLabel1, kShownPhone = kPhoneLabel1 + 5, kNumberCount };
inline constexpr std::size_t kTextCount = 19;  // handheld mask-bit order, note last
inline constexpr std::size_t kNote = 18;
enum Setting : std::size_t {
    kLabelDirty1,
    kDefaultPhoneLabel1 = kLabelDirty1 + 4,
    kSettingNumberCount = kDefaultPhoneLabel1 + 5
};
enum SettingText : std::size_t { kCustomLabel1, kSettingTextCount = kCustomLabel1 + 4 };
}  // namespace address

struct KindLayout {
    TableKind kind;
    std::uint32_t headValue;
    const char* name;  // kind name in the file head
    std::size_t numbers, texts, noteText;
    std::size_t settingNumbers, settingTexts;
    // Field names for dumps, in field order.
    const char* const* numberNames;
    const char* const* textNames;
    const char* const* settingNumberNames;
    const char* const* settingTextNames;
};
const KindLayout& LayoutOf(TableKind kind);
// The layout whose file head value is `headValue`, or null.
const KindLayout* LayoutOfHead(std::uint32_t headValue);

struct RowData {
    std::uint32_t recordId = 0;
    std::uint8_t status = 0;
    bool archived = false;
    bool isPrivate = false;
    std::int32_t category = 0;
    std::vector<std::uint32_t> numbers;
    std::vector<std::string> texts;
};

struct Row : RowData, std::enable_shared_from_this<Row> {
    TableCore* core = nullptr;
    std::int64_t placement = 0;
    std::size_t orderPos = 0;
    int visibleIndex = -1;
    bool staleMark = false;
};

// What a file holds, before it replaces a table's contents.
struct TableContent {
    CCategoryMgr categories;
    std::vector<std::uint32_t> settingNumbers;
    std::vector<std::string> settingTexts;
    std::vector<RowData> rows;
};

enum class Order { Added, ById, ByStatus, ByCategory, ByDate, ByType };
// Which orders a changed field may break.
enum class Key { None, Id, Status, Category, Date, Type };

inline constexpr std::size_t kExpenseTypeCount = 28;

struct TableCore {
    CBaseTable* owner = nullptr;
    const KindLayout* layout = nullptr;
    std::vector<std::shared_ptr<Row>> rows;  // in the order added (placement)
    std::vector<Row*> order;                 // the current order, every row once
    Order orderKind = Order::Added;
    std::vector<Row*> stale;  // rows whose sort key changed since the last sort
    bool allStale = false;
    // The order last asked for; rows are put in it when the order is next
    // read (iteration, offsets), so asking again and again between changes,
    // as a slow synchronisation does per record, costs nothing.
    std::optional<Order> wanted;
    bool visibleValid = false;
    std::vector<Row*> visible;                                  // rows FindNext with flag 1 visits, in order
    std::unordered_map<std::uint32_t, std::vector<Row*>> byId;  // ids other than 0
    std::int64_t nextPlacement = 0;
    bool tracking = true;
    CCategoryMgr categories;
    std::vector<std::uint32_t> settingNumbers;
    std::vector<std::string> settingTexts;
    // Type ranks of an expense table (low 16 bits, signed); empty otherwise.
    const std::array<std::uint32_t, kExpenseTypeCount>* typeRanks = nullptr;
    // The native path of a file the last open could not read, its code and
    // the file layer's code of the reason.
    std::string refusedPath;
    int refusedCode = 0;
    std::uint32_t refusedFileError = 0;
    // The file layer's code of the last open's or write's failure, 0 when
    // that was no failure of the file system.
    std::uint32_t lastFileError = 0;

    Row& Append(RowData data);
    void RemoveRows(bool (*doomed)(const Row&));
    void Replace(TableContent content);
    void Sort(Order kind) { wanted = kind; }
    // Puts the rows in the order asked for, if any.
    void Materialize();
    // After a field of `row` changed: the orders it breaks, the id index,
    // the visible list.
    void Changed(Row& row, Key key, std::uint32_t oldId = 0);
    // After the status or archive bit of `row` changed (from `oldStatus`).
    void StatusChanged(Row& row, std::uint8_t oldStatus);
    void MarkDataChange(Row& row);
    void EnsureVisible();
    Row* FirstWithId(std::uint32_t id) const;
    void RenumberOrder();
};

}  // namespace orvo::rectables::detail
