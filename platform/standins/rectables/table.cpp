/*
 * Implements tables, records and iterators over a shared TableCore. A table owns its core through
 * a shared_ptr, while records and iterators keep only weak references to the core and to single
 * rows, so they stop answering once a reload, clear or purge drops their row. The core keeps its
 * rows in several lists: owning pointers in insertion order, the current sort order, an index from
 * record id to rows, and a lazily rebuilt list of the rows that are not deleted. Sorting is
 * deferred: edits to a sort key mark a row stale, and Materialize later applies the wanted order,
 * either merging back the few stale rows or sorting everything again. Every iterator step runs
 * Materialize before it reads positions.
 */
#include "platform/standins/rectables/table.h"

#include <algorithm>

#include "platform/base/files/files.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/state.h"
#include "platform/standins/rectables/table_core.h"
#include "platform/standins/rectables/table_file.h"

namespace orvo::rectables {

namespace detail {
namespace {

// Field names per kind, one for each slot; the static_asserts below keep each array's length equal
// to its kind's count, so a field added without a name fails to compile.
const char* const kExpenseNumbers[] = {"date", "type", "payment", "currency"};
const char* const kExpenseTexts[] = {"amount", "vendor", "city", "attendees", "note"};
const char* const kExpenseSettingNumbers[] = {
    "default currency", "distance unit",  "custom locale 0", "custom locale 1", "custom locale 2",
    "custom locale 3",  "custom dirty 0", "custom dirty 1",  "custom dirty 2",  "custom dirty 3",
    "default category", "show currency",  "list by",         "convert"};
const char* const kExpenseSettingTexts[] = {
    "custom country 0", "custom country 1",  "custom country 2", "custom country 3", "custom symbol 0",
    "custom symbol 1",  "custom symbol 2",   "custom symbol 3",  "viewer country 0", "viewer country 1",
    "viewer country 2", "viewer country 3",  "viewer symbol 0",  "viewer symbol 1",  "viewer symbol 2",
    "viewer symbol 3",  "default selection", "top row"};
const char* const kAddressNumbers[] = {"phone label 1", "phone label 2", "phone label 3",
                                       "phone label 4", "phone label 5", "shown phone"};
const char* const kAddressTexts[] = {"name",     "first",    "company",  "phone 1",  "phone 2",  "phone 3", "phone 4",
                                     "phone 5",  "address",  "city",     "state",    "zip code", "country", "title",
                                     "custom 1", "custom 2", "custom 3", "custom 4", "note"};
const char* const kAddressSettingNumbers[] = {
    "label dirty 1",         "label dirty 2",         "label dirty 3",
    "label dirty 4",         "default phone label 1", "default phone label 2",
    "default phone label 3", "default phone label 4", "default phone label 5"};
const char* const kAddressSettingTexts[] = {"custom label 1", "custom label 2", "custom label 3", "custom label 4"};

static_assert(std::size(kExpenseNumbers) == expense::kNumberCount);
static_assert(std::size(kExpenseTexts) == expense::kTextCount);
static_assert(std::size(kExpenseSettingNumbers) == expense::kSettingNumberCount);
static_assert(std::size(kExpenseSettingTexts) == expense::kSettingTextCount);
static_assert(std::size(kAddressNumbers) == address::kNumberCount);
static_assert(std::size(kAddressTexts) == address::kTextCount);
static_assert(std::size(kAddressSettingNumbers) == address::kSettingNumberCount);
static_assert(std::size(kAddressSettingTexts) == address::kSettingTextCount);

// Gathers for one kind its file head value, its class name (shown by GetRuntimeClassName and in
// call-log lines), its field counts, the index of the note text and the name arrays.
const KindLayout kExpenseLayout{TableKind::Expense,
                                kExpenseHead,
                                "CExpenseTable",
                                expense::kNumberCount,
                                expense::kTextCount,
                                expense::kNote,
                                expense::kSettingNumberCount,
                                expense::kSettingTextCount,
                                kExpenseNumbers,
                                kExpenseTexts,
                                kExpenseSettingNumbers,
                                kExpenseSettingTexts};
const KindLayout kAddressLayout{TableKind::Address,
                                kAddressHead,
                                "CAddressTable",
                                address::kNumberCount,
                                address::kTextCount,
                                address::kNote,
                                address::kSettingNumberCount,
                                address::kSettingTextCount,
                                kAddressNumbers,
                                kAddressTexts,
                                kAddressSettingNumbers,
                                kAddressSettingTexts};

// A stored 0xFFFFFFFF means no date and gets key -1, below every real date; dates 5, none and 0
// therefore sort as none, 0, 5.
std::int64_t DateKey(const Row& r) {
    const std::uint32_t d = r.numbers[expense::kDate];
    return d == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(d);  // no date sorts first
}

// With a rank table and a type in range, the key is the low 16 bits of the rank read as signed, at
// most 32767. Otherwise the key is 65536 plus the type, so even type -1 (65535) sorts after every
// ranked type; type 3 with no rank table gives 65539.
std::int64_t TypeKey(const TableCore& c, const Row& r) {
    const auto type = static_cast<std::int32_t>(r.numbers[expense::kType]);
    if (c.typeRanks && type >= 0 && static_cast<std::size_t>(type) < kExpenseTypeCount)
        return static_cast<std::int16_t>((*c.typeRanks)[static_cast<std::size_t>(type)] & 0xFFFF);
    return (std::int64_t{1} << 16) + type;  // unknown types after every known one
}

// Archived rows and statuses 4 and 8 form group 0, status 0 forms group 2 and every other status
// group 1, so ByStatus puts group 0 first and status-0 rows last.
int StatusGroup(const Row& r) {
    if (r.archived || r.status == 4 || r.status == 8) return 0;
    return r.status == 0 ? 2 : 1;
}

// Strict total order of `kind`: the kind's key, then the place added.
bool Less(const TableCore& c, Order kind, const Row* a, const Row* b) {
    // Equal keys fall back to placement, which is unique within a core (Append hands out
    // nextPlacement++ and only Replace restarts it). No two rows compare equal, so sorting is
    // repeatable and merging gives the same result as a full sort.
    auto tie = [&](auto ka, auto kb) {
        if (ka != kb) return ka < kb;
        return a->placement < b->placement;
    };
    switch (kind) {
        case Order::Added: return a->placement < b->placement;
        case Order::ById: return tie(a->recordId, b->recordId);
        case Order::ByStatus: return tie(StatusGroup(*a), StatusGroup(*b));
        case Order::ByCategory: return tie(a->category, b->category);
        // std::pair compares lexicographically: ByDate ranks by date and then type, ByType by type
        // and then date.
        case Order::ByDate: return tie(std::pair(DateKey(*a), TypeKey(c, *a)), std::pair(DateKey(*b), TypeKey(c, *b)));
        case Order::ByType: return tie(std::pair(TypeKey(c, *a), DateKey(*a)), std::pair(TypeKey(c, *b), DateKey(*b)));
    }
    return false;
}

// Whether editing key can move a row in the current order. Added never breaks because placement
// never changes, and both date orders depend on date and type.
bool Breaks(Order order, Key key) {
    switch (order) {
        case Order::Added: return false;
        case Order::ById: return key == Key::Id;
        case Order::ByStatus: return key == Key::Status;
        case Order::ByCategory: return key == Key::Category;
        case Order::ByDate:
        case Order::ByType: return key == Key::Date || key == Key::Type;
    }
    return false;
}

// Accepted statuses are 0 to 4 and 8; SetStatus refuses anything else, e.g. 5, with
// kErrBadArgument.
bool IsStatus(int s) { return (s >= 0 && s <= 4) || s == 8; }

}  // namespace

// Every kind other than Expense gets the address layout.
const KindLayout& LayoutOf(TableKind kind) { return kind == TableKind::Expense ? kExpenseLayout : kAddressLayout; }

// An unknown head value gives nullptr, which callers must check.
const KindLayout* LayoutOfHead(std::uint32_t headValue) {
    if (headValue == kExpenseHead) return &kExpenseLayout;
    if (headValue == kAddressHead) return &kAddressLayout;
    return nullptr;
}

// The row is made shared-owned, because records and iterators reach it through weak_from_this,
// which needs a shared owner.
Row& TableCore::Append(RowData data) {
    auto row = std::make_shared<Row>();
    static_cast<RowData&>(*row) = std::move(data);
    row->core = this;
    row->placement = nextPlacement++;
    rows.push_back(row);
    // orderPos is the row's index in order; FindNext resumes from it.
    row->orderPos = order.size();
    order.push_back(row.get());
    // Appending at the end keeps Added order correct. Under any other order, the new row is queued
    // as stale, and the next Materialize puts it in place.
    if (orderKind != Order::Added) {
        row->staleMark = true;
        stale.push_back(row.get());
    }
    // Id 0 is not indexed; FirstWithId scans rows for it instead.
    if (row->recordId != 0) byId[row->recordId].push_back(row.get());
    // An invalid visible list is rebuilt in full later, so the row is added here only while the
    // list is valid and the row is not deleted.
    if (visibleValid && row->status != 4) {
        row->visibleIndex = static_cast<int>(visible.size());
        visible.push_back(row.get());
    }
    return *row;
}

void TableCore::RemoveRows(bool (*doomed)(const Row&)) {
    // The raw-pointer lists are filtered before rows, so doomed still runs on live rows; once rows
    // drops a row, records' weak references to it expire.
    auto gone = [doomed](const Row* r) { return doomed(*r); };
    std::erase_if(order, gone);
    std::erase_if(stale, gone);
    for (auto it = byId.begin(); it != byId.end();) {
        std::erase_if(it->second, gone);
        // A bucket that empties is erased, so FirstWithId's min_element never runs on an empty
        // bucket.
        it = it->second.empty() ? byId.erase(it) : std::next(it);
    }
    std::erase_if(rows, [doomed](const std::shared_ptr<Row>& r) { return doomed(*r); });
    // Survivors keep their relative order, so no re-sort is needed, but positions shift: visible
    // is invalidated and orderPos renumbered.
    visibleValid = false;
    RenumberOrder();
}

// Every index and the sort state are reset, so loaded rows start in Added order with placements 0,
// 1, 2 and so on. Append then rebuilds order and byId without marking any row stale. tracking,
// layout and owner are left as they are.
void TableCore::Replace(TableContent content) {
    rows.clear();
    order.clear();
    stale.clear();
    byId.clear();
    visible.clear();
    visibleValid = false;
    allStale = false;
    wanted.reset();
    orderKind = Order::Added;
    nextPlacement = 0;
    categories = std::move(content.categories);
    settingNumbers = std::move(content.settingNumbers);
    settingTexts = std::move(content.settingTexts);
    rows.reserve(content.rows.size());
    order.reserve(content.rows.size());
    for (auto& r : content.rows) Append(std::move(r));
}

void TableCore::Materialize() {
    // With no pending request nothing moves, and rows stay stale until the next sort request.
    if (!wanted) return;
    const Order kind = *wanted;
    wanted.reset();
    auto less = [this, kind](const Row* a, const Row* b) { return Less(*this, kind, a, b); };
    // Same order as before and not fully stale: with no stale rows, the order already holds.
    if (kind == orderKind && !allStale) {
        if (stale.empty()) return;
        // A few rows out of place: take them out, order them, merge them back.
        if (stale.size() * 16 <= order.size()) {
            std::vector<Row*> rest;
            rest.reserve(order.size());
            for (Row* r : order)
                if (!r->staleMark) rest.push_back(r);
            std::sort(stale.begin(), stale.end(), less);
            order.clear();
            std::merge(rest.begin(), rest.end(), stale.begin(), stale.end(), std::back_inserter(order), less);
            for (Row* r : stale) r->staleMark = false;
            stale.clear();
            visibleValid = false;
            RenumberOrder();
            return;
        }
    }
    // Full sort for a new order, for an allStale core, or when too many rows are stale. The stale
    // marks are cleared afterwards, so Changed can queue these rows again later.
    std::sort(order.begin(), order.end(), less);
    for (Row* r : stale) r->staleMark = false;
    stale.clear();
    orderKind = kind;
    allStale = false;
    // visible follows order, so it must be rebuilt after any reordering.
    visibleValid = false;
    RenumberOrder();
}

// For Key::Id, moves the row from its old byId bucket to its new one, skipping id 0 on both sides.
// Then, for any key the current order depends on, the row is queued as stale once; staleMark keeps
// duplicates out of stale.
void TableCore::Changed(Row& row, Key key, std::uint32_t oldId) {
    if (key == Key::Id) {
        // The early return applies only to an unchanged id; other keys never read oldId.
        if (oldId == row.recordId) return;  // nothing moves
        if (oldId != 0) {
            auto it = byId.find(oldId);
            if (it != byId.end()) {
                std::erase(it->second, &row);
                if (it->second.empty()) byId.erase(it);
            }
        }
        if (row.recordId != 0) byId[row.recordId].push_back(&row);
    }
    if (Breaks(orderKind, key) && !row.staleMark) {
        row.staleMark = true;
        stale.push_back(&row);
    }
}

void TableCore::StatusChanged(Row& row, std::uint8_t oldStatus) {
    // Only a row that became or stopped being deleted changes what FindNext
    // with flag 1 visits.
    if ((oldStatus == 4) != (row.status == 4)) visibleValid = false;
    // Always reported as Key::Status, because ByStatus groups depend on status.
    Changed(row, Key::Status);
}

void TableCore::MarkDataChange(Row& row) {
    // Only with tracking on does a row at status 0 become 2; a row at any other status, such as a
    // blank row at 1, keeps its status.
    if (!tracking || row.status != 0) return;
    row.status = 2;
    // Neither 0 nor 2 is 4, so visible stays valid. Under ByStatus, though, the row moves from
    // group 2 to group 1 and is queued as stale.
    StatusChanged(row, 0);
}

void TableCore::EnsureVisible() {
    // Runs first so that visibleIndex reflects any pending sort.
    Materialize();
    if (visibleValid) return;
    visible.clear();
    for (Row* r : order) {
        // Deleted rows get -1, which GetOffset passes on.
        r->visibleIndex = -1;
        if (r->status == 4) continue;
        r->visibleIndex = static_cast<int>(visible.size());
        visible.push_back(r);
    }
    visibleValid = true;
}

Row* TableCore::FirstWithId(std::uint32_t id) const {
    // Id 0 is not indexed, so rows is scanned in insertion order; that is placement order, so the
    // first match is the earliest-added row.
    if (id == 0) {
        for (const auto& r : rows)
            if (r->recordId == 0) return r.get();
        return nullptr;
    }
    auto it = byId.find(id);
    if (it == byId.end()) return nullptr;
    return *std::min_element(it->second.begin(), it->second.end(),
                             [](const Row* a, const Row* b) { return a->placement < b->placement; });
}

void TableCore::RenumberOrder() {
    for (std::size_t i = 0; i < order.size(); ++i) order[i]->orderPos = i;
}

}  // namespace detail

using detail::Key;
using detail::Row;
using detail::TableCore;

namespace {

// Asks for `order`, unless a test made sorts fail.
int SortTable(TableCore& core, detail::Order order) {
    // A pending Sort fault goes to whichever table or iterator sorts next, and no sort is
    // requested; sorts log no line.
    if (auto fault = detail::TakeFault(FaultOp::Sort)) return *fault;
    core.Sort(order);
    return kOk;
}

// Points a record's two weak references at `row` of `core`.
void Bind(std::weak_ptr<TableCore>& table, std::weak_ptr<Row>& rowRef, const std::shared_ptr<TableCore>& core,
          Row* row) {
    table = core;
    // Append made the row shared-owned, which weak_from_this needs.
    rowRef = row->weak_from_this();
}

}  // namespace

// ---- CBaseRecord -------------------------------------------------------------

CBaseRecord::CBaseRecord(CBaseTable& table, TableKind kind) : kind_(kind), table_(table.core_) {}
CBaseRecord::~CBaseRecord() = default;
// A copied record holds the same weak references, so both copies point at the same row.
CBaseRecord::CBaseRecord(const CBaseRecord&) = default;
CBaseRecord& CBaseRecord::operator=(const CBaseRecord&) = default;

// Every accessor locks first, so a record whose row was purged or reloaded reads defaults (status
// 0, id 0, category 0, empty text) instead of touching freed memory.
std::shared_ptr<Row> CBaseRecord::LockRow() const { return row_.lock(); }

bool CBaseRecord::IsValid() const { return !row_.expired(); }

CBaseTable* CBaseRecord::GetTable() const {
    auto core = table_.lock();
    // The table's destructor clears owner, so a record whose table is gone gets nullptr here.
    return core ? core->owner : nullptr;
}

int CBaseRecord::GetStatus() const {
    auto r = LockRow();
    return r ? r->status : 0;
}

int CBaseRecord::SetStatus(int status) {
    auto r = LockRow();
    // An unbound record is refused before the value is checked.
    if (!r) return kErrBadRecord;
    if (!detail::IsStatus(status)) return kErrBadArgument;
    if (r->status != status) {
        const std::uint8_t old = r->status;
        r->status = static_cast<std::uint8_t>(status);
        r->core->StatusChanged(*r, old);
    }
    return kOk;
}

bool CBaseRecord::IsArchived() const {
    auto r = LockRow();
    return r && r->archived;
}

// The archive bit feeds StatusGroup, so it is reported under Key::Status; it does not count as a
// data change.
void CBaseRecord::SetArchiveBit(int on) {
    auto r = LockRow();
    if (!r || r->archived == (on != 0)) return;
    r->archived = on != 0;
    r->core->Changed(*r, Key::Status);
}

bool CBaseRecord::IsPrivate() const {
    auto r = LockRow();
    return r && r->isPrivate;
}

void CBaseRecord::SetPrivate(bool on) {
    auto r = LockRow();
    if (!r || r->isPrivate == on) return;
    r->isPrivate = on;
    // Privacy is no sort key, so only the change mark applies.
    r->core->MarkDataChange(*r);
}

int CBaseRecord::GetCategoryId() const {
    auto r = LockRow();
    return r ? r->category : 0;
}

void CBaseRecord::SetCategoryId(int category) {
    auto r = LockRow();
    if (!r || r->category == category) return;
    r->category = category;
    r->core->Changed(*r, Key::Category);
    r->core->MarkDataChange(*r);
}

std::uint32_t CBaseRecord::GetRecordId() const {
    auto r = LockRow();
    return r ? r->recordId : 0;
}

void CBaseRecord::SetRecordId(std::uint32_t id) {
    auto r = LockRow();
    if (!r || r->recordId == id) return;
    const std::uint32_t old = r->recordId;
    r->recordId = id;
    // The old id lets Changed remove the row from its previous byId bucket; an id change is not
    // marked as a data change.
    r->core->Changed(*r, Key::Id, old);
}

bool CBaseRecord::IsNote() const {
    auto r = LockRow();
    // Which text counts as the note comes from the kind's layout.
    return r && !r->texts[r->core->layout->noteText].empty();
}

int CBaseRecord::Assign(const CBaseRecord& from) {
    auto to = LockRow();
    auto src = from.LockRow();
    if (!to || !src || kind_ != from.kind_) return kErrBadRecord;
    if (to == src) return kOk;
    const std::uint32_t oldId = to->recordId;
    const std::uint8_t oldStatus = to->status;
    const bool oldArchived = to->archived;
    const std::int32_t oldCategory = to->category;
    const bool sameNumbers = to->numbers == src->numbers;
    // Only the RowData part is copied. The old values saved above let each index hear only of what
    // really changed, and Assign itself marks no data change.
    static_cast<detail::RowData&>(*to) = static_cast<const detail::RowData&>(*src);
    // Only what changed moves the row in the orders.
    TableCore& core = *to->core;
    core.Changed(*to, Key::Id, oldId);
    // This also covers an archive-bit change, since both status and the archive bit feed
    // StatusGroup.
    if (oldStatus != to->status || oldArchived != to->archived) core.StatusChanged(*to, oldStatus);
    if (oldCategory != to->category) core.Changed(*to, Key::Category);
    // The numbers are compared as a whole, so any change to them reports both Date and Type.
    if (!sameNumbers) {
        core.Changed(*to, Key::Date);
        core.Changed(*to, Key::Type);
    }
    return kOk;
}

bool CBaseRecord::operator==(const CBaseRecord& o) const {
    if (kind_ != o.kind_) return false;
    auto a = LockRow();
    auto b = o.LockRow();
    // Two unbound records of the same kind are equal. Record ids, status and the archive bit take
    // no part in the comparison.
    if (!a || !b) return !a && !b;
    return a->texts == b->texts && a->numbers == b->numbers && a->category == b->category &&
           a->isPrivate == b->isPrivate;
}

int CBaseRecord::GetOffset() const {
    auto r = LockRow();
    if (!r) return -1;
    // The position among rows that are not deleted, in the current order; a deleted row answers
    // -1.
    r->core->EnsureVisible();
    return r->visibleIndex;
}

std::int64_t CBaseRecord::GetPlacementPos() const {
    auto r = LockRow();
    return r ? r->placement : -1;
}

// A field index out of range reads as an empty text rather than failing.
std::string CBaseRecord::Text(std::size_t field) const {
    auto r = LockRow();
    return r && field < r->texts.size() ? r->texts[field] : std::string();
}

void CBaseRecord::SetText(std::size_t field, std::string_view value) {
    auto r = LockRow();
    if (!r || field >= r->texts.size() || r->texts[field] == value) return;
    r->texts[field] = value;
    r->core->MarkDataChange(*r);
}

// none is answered both for an unbound record and for a field out of range.
std::uint32_t CBaseRecord::Number(std::size_t field, std::uint32_t none) const {
    auto r = LockRow();
    return r && field < r->numbers.size() ? r->numbers[field] : none;
}

void CBaseRecord::SetNumber(std::size_t field, std::uint32_t value) {
    auto r = LockRow();
    if (!r || field >= r->numbers.size() || r->numbers[field] == value) return;
    r->numbers[field] = value;
    // Only the expense date and type numbers are sort keys; every other number only marks a data
    // change.
    if (kind_ == TableKind::Expense && field == detail::expense::kDate) r->core->Changed(*r, Key::Date);
    if (kind_ == TableKind::Expense && field == detail::expense::kType) r->core->Changed(*r, Key::Type);
    r->core->MarkDataChange(*r);
}

// ---- CBaseTable ----------------------------------------------------------------

CBaseTable::CBaseTable(TableKind kind) : core_(std::make_shared<TableCore>()) {
    // The back-pointer lets GetTable on records map the core back to its table.
    core_->owner = this;
    core_->layout = &detail::LayoutOf(kind);
}

// Whoever still holds the core sees no owner after the table is gone.
CBaseTable::~CBaseTable() { core_->owner = nullptr; }

TableKind CBaseTable::Kind() const { return core_->layout->kind; }

const char* CBaseTable::GetRuntimeClassName() const { return core_->layout->name; }

void CBaseTable::Clear() {
    core_->Replace({});
    ResetSettings();
}

int CBaseTable::OpenFrom(std::string_view path, int flags) {
    // The call is logged and the fault taken before flags are checked, so a call with nonzero
    // flags still uses up an OpenFrom fault.
    const auto fault =
        detail::EnterCall("OpenFrom " + std::string(path) + " " + std::to_string(flags), FaultOp::OpenFrom);
    if (flags != 0) return kErrBadArgument;
    // The table is emptied before reading, so any failure leaves it empty.
    Clear();
    const std::string native = detail::NativePath(path);
    detail::TableContent content;
    core_->lastFileError = 0;
    // An injected fault replaces the read, so lastFileError stays 0.
    int st = fault ? *fault : detail::ReadTableFile(native, *core_->layout, &content, &core_->lastFileError);
    if (st != kOk) {
        // Any failure except a missing file records the full path, code and system error, and a
        // later save to that file answers the same failure instead of overwriting a file that
        // could not be read. A missing file records an empty path, so saving a new file is
        // allowed.
        core_->refusedPath = st == kErrNoSuchFile ? std::string() : files::FullPath(native);
        core_->refusedCode = st;
        core_->refusedFileError = core_->lastFileError;
        return st;
    }
    core_->refusedPath.clear();
    core_->Replace(std::move(content));
    return kOk;
}

int CBaseTable::WriteFile(std::string_view path, const char* call) {
    const auto fault =
        detail::EnterCall(std::string(call) + " " + std::string(path),
                          std::string_view(call) == "SaveTo" ? std::optional(FaultOp::SaveTo) : std::nullopt);
    core_->lastFileError = 0;
    if (fault) return *fault;
    const std::string native = detail::NativePath(path);
    if (!core_->refusedPath.empty() &&
        (files::FullPath(native) == core_->refusedPath || files::SameFile(native, core_->refusedPath))) {
        core_->lastFileError = core_->refusedFileError;
        return core_->refusedCode;
    }
    return detail::WriteTableFile(native, *core_, &core_->lastFileError);
}

int CBaseTable::SaveTo(std::string_view path) { return WriteFile(path, "SaveTo"); }

int CBaseTable::ExportTo(std::string_view path, std::string& errorText) {
    const int st = WriteFile(path, "ExportTo");
    errorText = FailureText(st);
    return st;
}

std::uint32_t CBaseTable::LastFileError() const { return core_->lastFileError; }

std::string CBaseTable::FailureText(int status) const {
    std::string text = ErrorText(status);
    const std::uint32_t e = core_->lastFileError;
    // A status whose own text is the system's needs it only once.
    const bool said = (status == kErrAccessDenied && e == files::kErrorAccessDenied) ||
                      (status == kErrNoSuchFile && e == files::kErrorFileNotFound) ||
                      (status == kErrFileInUse && e == files::kErrorSharingViolation);
    // For example, kErrWriteFailure with system error e reads as the library's sentence, a space,
    // and files::ErrorText(e).
    if (status != kOk && e != 0 && !said) text += " " + files::ErrorText(e);
    return text;
}

int CBaseTable::PurgeDeletedRecords() {
    detail::EnterCall("PurgeDeletedRecords");
    // Records bound to purged rows expire, and iterators resume at the row that moved into their
    // place.
    core_->RemoveRows([](const Row& r) { return r.status == 4; });
    return kOk;
}

int CBaseTable::PurgeAllRecords() {
    detail::EnterCall("PurgeAllRecords");
    core_->RemoveRows([](const Row&) { return true; });
    return kOk;
}

// Deleted rows are counted too, until they are purged.
int CBaseTable::GetRecordCount() const { return static_cast<int>(core_->rows.size()); }

int CBaseTable::AppendBlankRecord(CBaseRecord& record) {
    if (auto fault =
            detail::EnterCall(std::string("AppendBlankRecord ") + GetRuntimeClassName(), FaultOp::AppendBlankRecord))
        return *fault;
    // The fault is taken before the kind check, and a failed append leaves the record bound as
    // before.
    if (record.kind_ != Kind()) return kErrBadRecord;
    detail::RowData blank;
    // Blank rows start at status 1 with numbers and texts sized by the layout; InitBlankRow may
    // then adjust them for the kind.
    blank.status = 1;
    blank.numbers.assign(core_->layout->numbers, 0);
    blank.texts.assign(core_->layout->texts, std::string());
    InitBlankRow(blank);
    Row& row = core_->Append(std::move(blank));
    Bind(record.table_, record.row_, core_, &row);
    return kOk;
}

CCategoryMgr* CBaseTable::GetCategoryManager() { return &core_->categories; }

bool CBaseTable::GetChangeTracking() const { return core_->tracking; }
void CBaseTable::SetChangeTracking(bool on) { core_->tracking = on; }

int CBaseTable::SortByRecordId() { return SortTable(*core_, detail::Order::ById); }
int CBaseTable::SortByStatus() { return SortTable(*core_, detail::Order::ByStatus); }
int CBaseTable::SortByCategory() { return SortTable(*core_, detail::Order::ByCategory); }

// ---- CBaseIterator -------------------------------------------------------------

CBaseIterator::CBaseIterator(CBaseTable& table) : table_(table.core_) {}
CBaseIterator::~CBaseIterator() = default;

int CBaseIterator::LoadFrom(std::size_t pos, CBaseRecord& record, int flag) {
    auto core = Core();
    // Scans order from pos, and a nonzero flag skips deleted rows.
    if (!core || record.kind_ != core->layout->kind) return kErrBadRecord;
    core->Materialize();
    for (; pos < core->order.size(); ++pos) {
        Row* r = core->order[pos];
        if (flag != 0 && r->status == 4) continue;
        Bind(record.table_, record.row_, core, r);
        cursor_ = r->weak_from_this();
        cursorPos_ = pos;
        return kOk;
    }
    cursor_.reset();
    // At the end the cursor is cleared and parked past the last row, so a later FindNext starts
    // there and finds only rows appended since.
    cursorPos_ = core->order.size();
    return kNotFound;
}

int CBaseIterator::FindFirst(CBaseRecord& record, int flag) { return LoadFrom(0, record, flag); }

int CBaseIterator::FindNext(CBaseRecord& record, int flag) {
    // After a purge took the cursor's row, the rows behind it moved up to
    // where it was.
    if (auto core = Core()) core->Materialize();
    // If the cursor's row survives, the scan continues after its current position, which follows
    // any re-sort. If that row was purged, cursorPos_ now names the row that moved up into its
    // place.
    auto cur = cursor_.lock();
    return LoadFrom(cur ? cur->orderPos + 1 : cursorPos_, record, flag);
}

int CBaseIterator::GetAt(CBaseRecord& record, int index) {
    auto core = Core();
    if (!core || record.kind_ != core->layout->kind) return kErrBadRecord;
    core->EnsureVisible();
    // index counts only rows that are not deleted, in the current order; an index out of range,
    // negative included, leaves the record and the cursor untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= core->visible.size()) return kNotFound;
    Row* r = core->visible[static_cast<std::size_t>(index)];
    Bind(record.table_, record.row_, core, r);
    cursor_ = r->weak_from_this();
    cursorPos_ = r->orderPos;
    return kOk;
}

int CBaseIterator::Sort(detail::Order order) {
    auto core = Core();
    // An iterator whose table is gone answers kOk and uses up no fault.
    return core ? SortTable(*core, order) : kOk;
}
int CBaseIterator::SortByRecordId() { return Sort(detail::Order::ById); }
int CBaseIterator::SortByStatus() { return Sort(detail::Order::ByStatus); }
int CBaseIterator::SortByCategory() { return Sort(detail::Order::ByCategory); }

int CBaseIterator::FindByRecordId(std::uint32_t id, CBaseRecord& record, int /*flag*/) {
    auto core = Core();
    if (!core || record.kind_ != core->layout->kind) return kErrBadRecord;
    // The flag is ignored, so a deleted row with this id is still found. The cursor moves to that
    // row, so FindNext continues after it in the current order.
    Row* r = core->FirstWithId(id);
    if (!r) return kNotFound;
    Bind(record.table_, record.row_, core, r);
    cursor_ = r->weak_from_this();
    cursorPos_ = r->orderPos;
    return kOk;
}

}  // namespace orvo::rectables
