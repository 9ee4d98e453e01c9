/*
 * Keeps a database's records in memory as a vector of owned record slots, where empty slots may
 * sit among filled ones, and tracks them with three counters: count_, highWater_ and freeHint_.
 * AddRecord fills the lowest free slot at or above freeHint_ and grows the array in steps of
 * kArrayGrowth; RemoveAt empties a slot and lowers the hint. Each First* call may sort the slots,
 * then sets iterKind_, the cursor and any filter values, and goes through NextRecord, which picks
 * a Next* method by iterKind_. Lookups, GetAllIds, GetNth and Reorder scan the slots below
 * highWater_. Every sort and Reorder renumbers each held record's index to its slot.
 */
#include "modules/notepad/db_manager.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "modules/notepad/store_status.h"

namespace orvo::notepad {

// The defaulted destructor frees every held record and the category manager through their
// unique_ptr owners.
CDbManager::~CDbManager() = default;

// With no file there is nothing to open or close, so each of these reports kNotSupported and
// changes no state.
std::int32_t CDbManager::OpenFile(std::int32_t) { return kNotSupported; }
std::int32_t CDbManager::Open() { return kNotSupported; }
std::int32_t CDbManager::Close(std::int32_t) { return kNotSupported; }

// True only when bit 1 and bit 2 are both set: options 3 gives true, while 2 or 1 give false.
bool CDbManager::UsesCategories() const { return (options_ & (kOptBit1 | kOptBit2)) == (kOptBit1 | kOptBit2); }

// Turning categories on sets both bits, but turning them off clears only bit 1, so bit 2 stays:
// options 3 becomes 2, and turning them on again gives 3.
void CDbManager::SetUsesCategories(bool on) {
    if (on)
        options_ |= kOptBit1 | kOptBit2;
    else
        options_ &= ~kOptBit1;
}

std::int32_t CDbManager::GetRecordCount(std::uint32_t*) { return kNotSupported; }
std::int32_t CDbManager::Reserved8() { return kNotSupported; }

// Scans in slot order up to highWater_, also bounded by the array size, and returns the first slot
// whose record has the id. With duplicate ids the lowest slot wins; when nothing matches the
// result is -1.
std::int32_t CDbManager::IndexOfId(std::int32_t id) {
    for (std::uint32_t i = 0; i < highWater_ && i < records_.size(); ++i)
        if (records_[i] && records_[i]->GetId() == id) return static_cast<std::int32_t>(i);
    return -1;
}

// A null destination gives kNullArgument; otherwise Assign's status is passed straight back, so a
// failed copy shows up as that status.
std::int32_t CDbManager::CopyOut(const CDbRecord& record, CDbRecord* out) {
    if (out == nullptr) return kNullArgument;
    return out->Assign(record);
}

// The lookup goes through IndexOfId, so an unknown id yields kNoRecord before any copy. The slot
// it returns is never empty, because IndexOfId only matches filled slots.
std::int32_t CDbManager::FindById(std::int32_t id, CDbRecord* out) {
    const std::int32_t slot = IndexOfId(id);
    if (slot < 0) return kNoRecord;
    return CopyOut(*records_[slot], out);
}

// Restarts a plain pass at slot 0. The kind must be set before NextRecord runs, because NextRecord
// chooses its Next* method from iterKind_ alone.
std::int32_t CDbManager::FirstRecord(CDbRecord* out) {
    iterKind_ = kIterHeld;
    cursor_ = 0;
    return NextRecord(out);
}

// Kinds 4, 5, 6, 8 and 9 share the mask filter and 7 is the marked pass. Any other value, which
// SetIterationKind can store, returns kBadIterationKind. Every Next* moves the one shared cursor_,
// so only one pass can be in progress at a time.
std::int32_t CDbManager::NextRecord(CDbRecord* out) {
    switch (iterKind_) {
        case 0: return NextHeld(out);
        case 1: return NextWithAttributes(out);
        case 2: return NextInCategory(out);
        case 3: return NextInCategoryWithAttributes(out);
        case 7: return NextMarked(out);
        case 4:
        case 5:
        case 6:
        case 8:
        case 9: return NextWithMask(out);
        default: return kBadIterationKind;
    }
}

// iterCategory_ is zeroed as well, so IterationCategory() no longer reports the category of an
// earlier category pass.
std::int32_t CDbManager::FirstMarked(CDbRecord* out) {
    iterKind_ = kIterMarked;
    cursor_ = 0;
    iterCategory_ = 0;
    return NextRecord(out);
}

// The sort moves records between slots and renumbers them, so slot numbers taken before this call
// may no longer point to the same records.
std::int32_t CDbManager::FirstWithAttributes(CDbRecord* out) {
    (void)Sort(kSortAttributesFirst);  // out of memory: the last order, which still iterates
    iterKind_ = kIterWithAttributes;
    cursor_ = 0;
    return NextRecord(out);
}

// The mask is stored for NextWithMask, which keeps a record when any of its attribute bits
// overlaps the mask. A mask of 0 matches nothing, so that pass runs until NextWithAttributes
// stops.
std::int32_t CDbManager::FirstWithMask(std::uint32_t mask, CDbRecord* out) {
    (void)Sort(kSortAttributesFirst);
    attrMask_ = mask;
    iterKind_ = kIterWithMask;
    cursor_ = 0;
    return NextRecord(out);
}

// Sorting by category first puts the records of a category next to each other; NextInCategory then
// filters on iterCategory_.
std::int32_t CDbManager::FirstInCategory(std::int32_t category, CDbRecord* out) {
    (void)Sort(kSortByCategory);
    iterKind_ = kIterInCategory;
    iterCategory_ = category;
    cursor_ = 0;
    return NextRecord(out);
}

// In Sort, kind 5 maps to the same category sort as kind 4.
std::int32_t CDbManager::FirstInCategoryWithAttributes(std::int32_t category, CDbRecord* out) {
    (void)Sort(kSortByCategory5);
    iterKind_ = kIterInCategoryWithAttributes;
    iterCategory_ = category;
    cursor_ = 0;
    return NextRecord(out);
}

std::int32_t CDbManager::RemoveCategory(std::int32_t, bool) { return kNotSupported; }
std::int32_t CDbManager::MoveCategory(std::int32_t, std::int32_t) { return kNotSupported; }
// The third argument is dropped. The call forwards to MoveCategory through virtual dispatch, so a
// class that overrides MoveCategory handles the change.
std::int32_t CDbManager::ChangeCategory(std::int32_t from, std::int32_t to, bool) { return MoveCategory(from, to); }

// Attributes and marks are cleared on the caller's own record, not only on the stored copy, before
// the record is added.
std::int32_t CDbManager::AddNew(CDbRecord* record) {
    if (record == nullptr) return kNullArgument;
    record->ClearAttributesAndMarks();
    return AddRecord(record);
}

// Searches upward from freeHint_ for the first empty slot. When none is left, the array grows from
// its current size by kArrayGrowth: with 2000 full slots the slot becomes 2000 and GrowArray(4000)
// is requested, and with an empty array GrowArray(2000) is requested.
std::int32_t CDbManager::AddRecord(CDbRecord* record) {
    if (record == nullptr) return kNullArgument;
    std::uint32_t slot = freeHint_;
    while (slot < records_.size() && records_[slot]) ++slot;
    if (slot >= records_.size()) {
        slot = static_cast<std::uint32_t>(records_.size());
        if (std::int32_t st = GrowArray(slot + kArrayGrowth); st != kOk) return st;
    }
    // The record is copied, so the caller keeps its own object. A failed allocation returns
    // kOutOfMemory without adding a record, although any growth already made stays.
    std::unique_ptr<CDbRecord> copy;
    try {
        copy = std::make_unique<CDbRecord>(*record);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // Both the stored copy and the caller's record receive the slot number, so the caller can
    // reach the stored record through At.
    copy->SetIndex(static_cast<std::int32_t>(slot));
    record->SetIndex(static_cast<std::int32_t>(slot));
    records_[slot] = std::move(copy);
    ++count_;
    // Every slot from the old hint up to this one was found filled or has just been filled, so
    // moving the hint past the new slot keeps the rule that no empty slot lies below it.
    freeHint_ = slot + 1;
    // AddRecord never lowers highWater_. A record placed in slot 2000 makes every scan cover 2001
    // slots.
    highWater_ = std::max(highWater_, slot + 1);
    return kOk;
}

// Emptying a slot lowers freeHint_ to it, so the next AddRecord reuses that slot. highWater_ is
// left alone, so scans still step over the gap.
bool CDbManager::RemoveAt(std::uint32_t slot) {
    if (slot >= records_.size() || !records_[slot]) return false;
    records_[slot].reset();
    --count_;
    freeHint_ = std::min(freeHint_, slot);
    return true;
}

std::int32_t CDbManager::UpdateRecord(const CDbRecord&) { return kNotSupported; }
std::int32_t CDbManager::DeleteRecord(const CDbRecord&) { return kNotSupported; }
std::int32_t CDbManager::UpdateRecordAt(std::int32_t, const CDbRecord&) { return kNotSupported; }

// Only stores the mode; the value is not checked.
std::int32_t CDbManager::SetMode(std::int32_t mode) {
    mode_ = mode;
    return kOk;
}

std::int32_t CDbManager::Reserved27() { return kNotSupported; }
std::int32_t CDbManager::Reserved28() { return kNotSupported; }
std::int32_t CDbManager::FindFirstWithFourthBit(CDbRecord*) { return kNotSupported; }
std::int32_t CDbManager::PurgeDeleted() { return kNotSupported; }
std::int32_t CDbManager::MarkDeleted(CDbRecord*) { return kNotSupported; }

// Writes each held record's slot number into its index, skipping empty slots.
void CDbManager::Renumber() {
    for (std::uint32_t i = 0; i < records_.size(); ++i)
        if (records_[i]) records_[i]->SetIndex(static_cast<std::int32_t>(i));
}

// Orders the held records among the filled slots (empty slots stay where
// they are), keeping the order of equal ones, and renumbers their indices.
template <typename Less>
void CDbManager::StableOrder(Less less) {
    std::vector<std::uint32_t> filled;
    std::vector<std::unique_ptr<CDbRecord>> held;
    for (std::uint32_t i = 0; i < records_.size(); ++i)
        if (records_[i]) {
            filled.push_back(i);
            held.push_back(std::move(records_[i]));
        }
    // stable_sort keeps equal records in slot order, and the two-group comparators below rely on
    // this. For example, ids 1 (no attributes), 2 and 3 (attributes) and 4 (none) come out as 2,
    // 3, 1, 4 when attributes go first.
    std::stable_sort(held.begin(), held.end(), [&](const auto& a, const auto& b) { return less(*a, *b); });
    for (std::size_t k = 0; k < filled.size(); ++k) records_[filled[k]] = std::move(held[k]);
    Renumber();
}

// An unknown kind returns kNotSupported and leaves the order as it was. A bad_alloc thrown inside
// a sort is turned into kOutOfMemory by the sort methods.
std::int32_t CDbManager::Sort(std::int32_t kind) {
    switch (kind) {
        case kSortById: return SortById();
        case kSortAttributesFirst: return SortAttributesFirst();
        case kSortMarkedFirst: return SortMarkedFirst();
        case kSortByCategory:
        case kSortByCategory5: return SortByCategory();
        default: return kNotSupported;
    }
}

std::int32_t CDbManager::SortById() {
    try {
        StableOrder([](const CDbRecord& a, const CDbRecord& b) { return a.GetId() < b.GetId(); });
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

// The comparator only says that a record with attributes comes before one without, so records
// within each group keep their relative order.
std::int32_t CDbManager::SortAttributesFirst() {
    try {
        StableOrder([](const CDbRecord& a, const CDbRecord& b) { return a.HasAttributes() && !b.HasAttributes(); });
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

// Uses the same two-group scheme on the marked bit: marked records come first, and each group
// keeps its earlier order.
std::int32_t CDbManager::SortMarkedFirst() {
    try {
        StableOrder([](const CDbRecord& a, const CDbRecord& b) { return a.IsMarked() && !b.IsMarked(); });
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

// Sorts by ascending category; records of the same category keep their slot order. For example,
// categories 1, 3, 3, 0 on ids 2, 3, 1, 4 give ids 4, 2, 3, 1.
std::int32_t CDbManager::SortByCategory() {
    try {
        StableOrder([](const CDbRecord& a, const CDbRecord& b) { return a.GetCategory() < b.GetCategory(); });
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

std::int32_t CDbManager::LoadOnce() { return kNotSupported; }
std::int32_t CDbManager::SaveAtClose() { return kNotSupported; }
std::int32_t CDbManager::LoadAll() { return kNotSupported; }
std::int32_t CDbManager::StoreCategoriesIfChanged() { return kNotSupported; }
std::int32_t CDbManager::ReassignCategories(const std::int32_t*) { return kNotSupported; }
std::int32_t CDbManager::GetSortInfo(AppInfoRequest*) { return kNotSupported; }
std::int32_t CDbManager::SetSortInfo(const AppInfoRequest*) { return kNotSupported; }
std::int32_t CDbManager::GetAppInfo(AppInfoRequest*) { return kNotSupported; }
std::int32_t CDbManager::SetAppInfo(const AppInfoRequest*) { return kNotSupported; }
std::int32_t CDbManager::HasAppData() { return kNotSupported; }
std::int32_t CDbManager::SetAppData(std::uint32_t, const void*) { return kNotSupported; }
std::int32_t CDbManager::CopyAppData(void*, std::uint32_t*) { return kNotSupported; }
std::int32_t CDbManager::GetAppDataLength() { return kNotSupported; }
std::int32_t CDbManager::SetDatabaseHeader(std::string_view, std::uint16_t, std::uint32_t, std::uint32_t, std::uint16_t,
                                           std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return kNotSupported;
}

// The size check against count_ comes before any write. When the buffer is too small, the needed
// count is written back with kBufferTooSmall: room for 2 with 3 records sets *count to 3. On
// success the ids come out in slot order and *count becomes the number written.
std::int32_t CDbManager::GetAllIds(std::int32_t* buffer, std::uint32_t* count) {
    if (buffer == nullptr || count == nullptr) return kNullArgument;
    if (*count < count_) {
        *count = count_;
        return kBufferTooSmall;
    }
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < highWater_ && i < records_.size(); ++i)
        if (records_[i]) buffer[n++] = records_[i]->GetId();
    *count = n;
    return kOk;
}

// Everything is checked before anything moves. A count different from count_, or an id that is not
// held (other than -1, which is skipped), returns an error and leaves the slots untouched.
std::int32_t CDbManager::Reorder(const std::int32_t* ids, std::uint32_t count) {
    if (ids == nullptr) return kNullArgument;
    if (count != count_) return kReorderCountDiffers;
    // Maps each held id to its slot. emplace keeps the first slot when an id repeats, which
    // matches IndexOfId.
    std::unordered_map<std::int32_t, std::uint32_t> slotOf;
    for (std::uint32_t i = 0; i < highWater_ && i < records_.size(); ++i)
        if (records_[i]) slotOf.emplace(records_[i]->GetId(), i);
    // Check everything first so that a refusal changes nothing.
    for (std::uint32_t k = 0; k < count; ++k)
        if (ids[k] != -1 && slotOf.find(ids[k]) == slotOf.end()) return kReorderUnknownId;
    // Work out the new order as slot numbers first; moving the records
    // afterwards cannot fail.
    std::vector<std::uint32_t> order;
    std::vector<std::unique_ptr<CDbRecord>> ordered;
    try {
        order.reserve(count_);
        std::vector<bool> taken(records_.size(), false);
        // Named slots come first, in list order, and taken drops a repeated id so no record is
        // placed twice. slotOf[] cannot insert a new entry here, because every id other than -1
        // was checked above.
        for (std::uint32_t k = 0; k < count; ++k) {
            if (ids[k] == -1) continue;
            const std::uint32_t slot = slotOf[ids[k]];
            if (!taken[slot]) {
                taken[slot] = true;
                order.push_back(slot);
            }
        }
        // Records the list did not name keep their relative order behind it.
        for (std::uint32_t i = 0; i < records_.size(); ++i)
            if (records_[i] && !taken[i]) order.push_back(i);
        // The last allocation happens inside the try, before any record moves, so a kOutOfMemory
        // return leaves records_ as it was.
        ordered.resize(order.size());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // order holds every held slot exactly once, so its size equals count_. Records are gathered
    // first and then written back packed from slot 0, which leaves empty the slots they came from
    // above the count. Example: ids 1, 2, 3 with the list {3, -1, 1} give slots 2 and 0, then slot
    // 1, so the ids become 3, 1, 2.
    for (std::size_t k = 0; k < order.size(); ++k) ordered[k] = std::move(records_[order[k]]);
    for (std::size_t k = 0; k < ordered.size(); ++k) records_[k] = std::move(ordered[k]);
    // The packed layout has no gaps, so both the high-water mark and the free hint sit at the
    // record count.
    highWater_ = static_cast<std::uint32_t>(ordered.size());
    freeHint_ = highWater_;
    Renumber();
    return kOk;
}

// Clearing bit 2 also clears bit 1, so categories read as off afterwards. Setting bit 2 leaves bit
// 1 as it is.
void CDbManager::SetOptionBit2(bool on) {
    if (on)
        options_ |= kOptBit2;
    else
        options_ &= ~(kOptBit1 | kOptBit2);
}

void CDbManager::SetOptionBit4(bool on) {
    if (on)
        options_ |= kOptBit4;
    else
        options_ &= ~kOptBit4;
}

std::int32_t CDbManager::LoadCategories() { return kNotSupported; }
std::int32_t CDbManager::StoreCategories() { return kNotSupported; }
std::int32_t CDbManager::NextHeld(CDbRecord*) { return kNotSupported; }
std::int32_t CDbManager::NextWithAttributes(CDbRecord*) { return kNotSupported; }

// Pulls records one at a time from NextWithAttributes into a local probe and copies out the first
// one whose attributes share a bit with attrMask_. Any status other than kOk, including the end of
// the pass, is returned unchanged.
std::int32_t CDbManager::NextWithMask(CDbRecord* out) {
    for (;;) {
        CDbRecord probe;
        const std::int32_t st = NextWithAttributes(&probe);
        if (st != kOk) return st;
        if (probe.GetAttributesOrNone() & attrMask_) return CopyOut(probe, out);
    }
}

std::int32_t CDbManager::NextMarked(CDbRecord*) { return kNotSupported; }
std::int32_t CDbManager::NextInCategory(CDbRecord*) { return kNotSupported; }
std::int32_t CDbManager::NextInCategoryWithAttributes(CDbRecord*) { return kNotSupported; }

// Swapping with an empty vector releases the array's storage, so Capacity() drops to 0 and the
// next AddRecord grows the array again.
void CDbManager::FreeRecords() {
    std::vector<std::unique_ptr<CDbRecord>>().swap(records_);
    count_ = 0;
    highWater_ = 0;
    freeHint_ = 0;
    cursor_ = 0;
}

// Never shrinks the array: a request at or below the current size returns kOk. New slots start
// empty.
std::int32_t CDbManager::GrowArray(std::uint32_t slots) {
    if (slots <= records_.size()) return kOk;
    try {
        records_.resize(slots);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

// The new array is built before the swap, so on kOutOfMemory the old records stay. On success the
// old records are destroyed along with the swapped-out vector.
std::int32_t CDbManager::InitArray(std::uint32_t slots) {
    std::vector<std::unique_ptr<CDbRecord>> fresh;
    try {
        fresh.resize(slots);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    records_.swap(fresh);
    count_ = 0;
    highWater_ = 0;
    freeHint_ = 0;
    return kOk;
}

// n counts held records from 0 in slot order and skips empty slots. With records in slots 0 and 2,
// n = 1 returns the record in slot 2, and any n at or past the count gives kNoRecord.
std::int32_t CDbManager::GetNth(std::uint32_t n, CDbRecord* out) {
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < highWater_ && i < records_.size(); ++i) {
        if (!records_[i]) continue;
        if (seen++ == n) return CopyOut(*records_[i], out);
    }
    return kNoRecord;
}

// Returns a copy of the first record, in slot order, that has this transfer index.
std::int32_t CDbManager::FindByTransferIndex(std::int32_t value, CDbRecord* out) {
    for (std::uint32_t i = 0; i < highWater_ && i < records_.size(); ++i)
        if (records_[i] && records_[i]->GetTransferIndex() == value) return CopyOut(*records_[i], out);
    return kNoRecord;
}

// The id and the transfer index must both match on the same record.
std::int32_t CDbManager::FindByIdAndTransferIndex(std::int32_t id, std::int32_t value, CDbRecord* out) {
    for (std::uint32_t i = 0; i < highWater_ && i < records_.size(); ++i)
        if (records_[i] && records_[i]->GetId() == id && records_[i]->GetTransferIndex() == value)
            return CopyOut(*records_[i], out);
    return kNoRecord;
}

// Everything goes back to zero values, including mode_ and options_, which are not restored to the
// constructor's arguments. The category manager is released, so GetCategoryManager returns null
// afterwards.
void CDbManager::ResetManager() {
    FreeRecords();
    categories_.reset();
    mode_ = 0;
    iterKind_ = kIterHeld;
    cursor_ = 0;
    iterCategory_ = 0;
    attrMask_ = 0;
    options_ = 0;
}

}  // namespace orvo::notepad
