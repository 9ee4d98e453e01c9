// Tables: a snapshot of rows with columns, a restriction, a sort order and
// a cursor; and the row-set helpers exported beside them.
#include <algorithm>
#include <cstring>

#include "platform/base/text/text.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/runtime.h"

namespace orvo::mapi::rt {
namespace {

using store::Prop;
using store::Props;

// -1, 0 or 1; nullopt when the two cannot be compared.
std::optional<int> Compare(const Prop& a, const SPropValue& bv) {
    // TakeValue turns the caller's SPropValue into a stored Prop. A value it cannot take, or a
    // type that differs from the row's, gives nullopt, and RES_PROPERTY then fails. Text compares
    // after lowercasing, binary compares byte by byte, and every other kept type compares by
    // number, so 3 against 5 gives -1.
    auto b = TakeValue(bv);
    if (!b || PROP_TYPE(a.tag) != PROP_TYPE(b->tag)) return std::nullopt;
    ULONG type = PROP_TYPE(a.tag);
    if (type == PT_STRING8) {
        std::string x = text::Lower(a.bytes), y = text::Lower(b->bytes);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (type == PT_BINARY) return a.bytes < b->bytes ? -1 : a.bytes > b->bytes ? 1 : 0;
    return a.number < b->number ? -1 : a.number > b->number ? 1 : 0;
}

// A relational operator this code does not know gives false.
bool Relate(ULONG relop, int c) {
    switch (relop) {
        case RELOP_LT: return c < 0;
        case RELOP_LE: return c <= 0;
        case RELOP_GT: return c > 0;
        case RELOP_GE: return c >= 0;
        case RELOP_EQ: return c == 0;
        case RELOP_NE: return c != 0;
        default: return false;
    }
}

// Only text and binary values can contain anything. FL_IGNORECASE lowercases both sides, and the
// low 16 bits choose substring, prefix or whole-value match. For example, "Hello World" contains
// "WORLD" under FL_SUBSTRING with FL_IGNORECASE. rfind with position 0 only tests whether the
// value starts with the needle.
bool Contains(const Prop& p, const SPropValue& v, ULONG fuzzy) {
    auto b = TakeValue(v);
    if (!b || (PROP_TYPE(p.tag) != PT_STRING8 && PROP_TYPE(p.tag) != PT_BINARY)) return false;
    std::string hay = p.bytes, needle = b->bytes;
    if (fuzzy & FL_IGNORECASE) {
        hay = text::Lower(hay);
        needle = text::Lower(needle);
    }
    switch (fuzzy & 0xFFFF) {
        case FL_SUBSTRING: return hay.find(needle) != std::string::npos;
        case FL_PREFIX: return hay.rfind(needle, 0) == 0;
        default: return hay == needle;
    }
}

// all_ is the snapshot and is never changed after construction. view_ lists the indexes of the
// rows in all_ that pass the current restriction, in sort order, and pos_ is the cursor into
// view_. columns_ decides which properties each returned row carries.
class Table final : public Object<IMAPITable> {
public:
    // Every row starts out visible, in the order given, with the cursor on the first row.
    Table(std::vector<Props> rows, std::vector<ULONG> columns) : all_(std::move(rows)), columns_(std::move(columns)) {
        view_.reserve(all_.size());
        for (std::size_t i = 0; i < all_.size(); ++i) view_.push_back(i);
    }

    HRESULT GetLastError(HRESULT hr, ULONG, LPMAPIERROR* out) override { return MakeError(hr, out); }
    HRESULT Advise(ULONG, LPMAPIADVISESINK, ULONG*) override {
        return Guard("IMAPITable::Advise", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT Unadvise(ULONG) override {
        return Guard("IMAPITable::Unadvise", [] { return MAPI_E_NO_SUPPORT; });
    }
    // The rows are fixed when the table is built, so it always reports itself as a complete
    // snapshot.
    HRESULT GetStatus(ULONG* status, ULONG* type) override {
        return Guard("IMAPITable::GetStatus", [&] {
            if (!status || !type) return MAPI_E_INVALID_PARAMETER;
            *status = TBLSTAT_COMPLETE;
            *type = TBLTYPE_SNAPSHOT;
            return S_OK;
        });
    }
    HRESULT SetColumns(LPSPropTagArray tags, ULONG) override {
        return Guard("IMAPITable::SetColumns", [&] {
            // A refused tag array leaves the old columns in place. A new set of columns changes
            // neither the view nor the cursor.
            if (!tags || tags->cValues > kMaxTags) return MAPI_E_INVALID_PARAMETER;
            columns_.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
            return S_OK;
        });
    }
    HRESULT QueryColumns(ULONG, LPSPropTagArray* out) override {
        return Guard("IMAPITable::QueryColumns", [&] {
            Props cols;
            // Each tag is wrapped as a value-less Prop so GiveTags can build the tag array.
            for (ULONG t : columns_) cols.push_back({t, 0, {}});
            return GiveTags(cols, out);
        });
    }
    HRESULT GetRowCount(ULONG, ULONG* count) override {
        return Guard("IMAPITable::GetRowCount", [&] {
            if (!count) return MAPI_E_INVALID_PARAMETER;
            *count = static_cast<ULONG>(view_.size());
            return S_OK;
        });
    }
    HRESULT SeekRow(BOOKMARK origin, LONG rows, LONG* sought) override {
        return Guard("IMAPITable::SeekRow", [&] {
            long base = 0;
            if (origin == BOOKMARK_CURRENT)
                base = static_cast<long>(pos_);
            else if (origin == BOOKMARK_END)
                base = static_cast<long>(view_.size());
            else if (origin != BOOKMARK_BEGINNING)
                return MAPI_E_INVALID_BOOKMARK;
            // The target is clamped into the range 0 to the view size, and sought reports the
            // distance actually moved. For example, with 5 rows, the cursor at 3 and +4 from
            // BOOKMARK_CURRENT, the cursor goes to 5 and sought is 2.
            long to = std::clamp(base + rows, 0L, static_cast<long>(view_.size()));
            if (sought) *sought = static_cast<LONG>(to - base);
            pos_ = static_cast<std::size_t>(to);
            return S_OK;
        });
    }
    HRESULT SeekRowApprox(ULONG num, ULONG den) override {
        return Guard("IMAPITable::SeekRowApprox", [&] {
            if (den == 0) return MAPI_E_INVALID_PARAMETER;
            // The product is taken in 64 bits so a large numerator cannot overflow. The min keeps
            // the cursor in range when num exceeds den; for example, 1/2 of 7 rows puts it at row
            // 3.
            pos_ = std::min(view_.size(), static_cast<std::size_t>(std::uint64_t{num} * view_.size() / den));
            return S_OK;
        });
    }
    HRESULT QueryPosition(ULONG* row, ULONG* num, ULONG* den) override {
        return Guard("IMAPITable::QueryPosition", [&] {
            if (!row || !num || !den) return MAPI_E_INVALID_PARAMETER;
            *row = static_cast<ULONG>(pos_);
            *num = static_cast<ULONG>(pos_);
            *den = static_cast<ULONG>(std::max<std::size_t>(view_.size(), 1));
            return S_OK;
        });
    }
    HRESULT FindRow(LPSRestriction r, BOOKMARK origin, ULONG flags) override {
        return Guard("IMAPITable::FindRow", [&] {
            if (!r) return MAPI_E_INVALID_PARAMETER;
            // Any origin other than BOOKMARK_BEGINNING or BOOKMARK_END starts at the cursor.
            std::size_t start = origin == BOOKMARK_BEGINNING ? 0 : origin == BOOKMARK_END ? view_.size() : pos_;
            if (flags & DIR_BACKWARD) {
                // The decrement happens before each test, so a backward search starts at the row
                // just before start. A forward search includes start itself. A match moves the
                // cursor there, and no match leaves it where it was.
                for (std::size_t i = start; i-- > 0;)
                    if (Meets(all_[view_[i]], r)) return pos_ = i, S_OK;
            } else {
                for (std::size_t i = start; i < view_.size(); ++i)
                    if (Meets(all_[view_[i]], r)) return pos_ = i, S_OK;
            }
            return MAPI_E_NOT_FOUND;
        });
    }
    HRESULT Restrict(LPSRestriction r, ULONG) override {
        return Guard("IMAPITable::Restrict", [&] {
            // The view is rebuilt from all_, so a new restriction replaces the old one rather than
            // narrowing it. A null restriction lets every row through.
            view_.clear();
            for (std::size_t i = 0; i < all_.size(); ++i)
                if (Meets(all_[i], r)) view_.push_back(i);
            ApplySort();
            pos_ = 0;
            return S_OK;
        });
    }
    HRESULT CreateBookmark(BOOKMARK*) override {
        return Guard("IMAPITable::CreateBookmark", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT FreeBookmark(BOOKMARK) override {
        return Guard("IMAPITable::FreeBookmark", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SortTable(LPSSortOrderSet order, ULONG) override {
        return Guard("IMAPITable::SortTable", [&] {
            // The old order is dropped before the check, so a refused order leaves no sort kept.
            // Clearing the order does not put the rows back in their first order; only Restrict
            // rebuilds the view.
            sort_.clear();
            if (order && order->cSorts > kMaxTags) return MAPI_E_TOO_COMPLEX;
            if (order) sort_.assign(order->aSort, order->aSort + order->cSorts);
            ApplySort();
            pos_ = 0;
            return S_OK;
        });
    }
    HRESULT QuerySortOrder(LPSSortOrderSet* out) override {
        return Guard("IMAPITable::QuerySortOrder", [&] {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            LPVOID p = nullptr;
            // The set is one block sized by CbNewSSortOrderSet for the kept keys.
            if (Allocate(static_cast<ULONG>(CbNewSSortOrderSet(sort_.size())), &p) != S_OK)
                return MAPI_E_NOT_ENOUGH_MEMORY;
            auto* set = static_cast<LPSSortOrderSet>(p);
            set->cSorts = static_cast<ULONG>(sort_.size());
            std::copy(sort_.begin(), sort_.end(), set->aSort);
            *out = set;
            return S_OK;
        });
    }
    HRESULT QueryRows(LONG count, ULONG flags, LPSRowSet* out) override {
        return Guard(
            "IMAPITable::QueryRows", [&] { return Rows(count, flags, out); }, std::to_string(count));
    }
    HRESULT Abort() override {
        return Guard("IMAPITable::Abort", [] { return S_OK; });
    }
    HRESULT ExpandRow(ULONG, LPBYTE, ULONG, ULONG, LPSRowSet*, ULONG*) override {
        return Guard("IMAPITable::ExpandRow", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT CollapseRow(ULONG, LPBYTE, ULONG, ULONG*) override {
        return Guard("IMAPITable::CollapseRow", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT WaitForCompletion(ULONG, ULONG, ULONG* status) override {
        return Guard("IMAPITable::WaitForCompletion", [&] {
            if (status) *status = TBLSTAT_COMPLETE;
            return S_OK;
        });
    }
    HRESULT GetCollapseState(ULONG, ULONG, LPBYTE, ULONG*, LPBYTE*) override {
        return Guard("IMAPITable::GetCollapseState", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetCollapseState(ULONG, ULONG, LPBYTE, BOOKMARK*) override {
        return Guard("IMAPITable::SetCollapseState", [] { return MAPI_E_NO_SUPPORT; });
    }

private:
    void ApplySort() {
        if (sort_.empty()) return;
        // The sort is stable, so rows that tie on every key keep their present relative order. A
        // row missing a key sorts before one that has it. Text compares ignoring case, and
        // descending reverses each key's result. For example, ascending by subject, "b", "A" and a
        // missing subject come out as missing, "A", "b".
        std::stable_sort(view_.begin(), view_.end(), [&](std::size_t a, std::size_t b) {
            for (const SSortOrder& s : sort_) {
                const Prop* x = store::Find(all_[a], s.ulPropTag);
                const Prop* y = store::Find(all_[b], s.ulPropTag);
                int c = 0;
                if (!x || !y)
                    c = (x ? 1 : 0) - (y ? 1 : 0);
                else if (PROP_TYPE(x->tag) == PT_STRING8)
                    c = text::Lower(x->bytes).compare(text::Lower(y->bytes));
                else if (PROP_TYPE(x->tag) == PT_BINARY)
                    c = x->bytes.compare(y->bytes);
                else
                    c = x->number < y->number ? -1 : x->number > y->number ? 1 : 0;
                if (c != 0) return s.ulOrder == TABLE_SORT_DESCEND ? c > 0 : c < 0;
            }
            return false;
        });
    }

    HRESULT Rows(LONG count, ULONG flags, LPSRowSet* out) {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        // A count of zero is refused because it names no direction.
        if (count == 0) return MAPI_E_INVALID_PARAMETER;
        std::vector<std::size_t> picked;
        // A positive count reads forward from the cursor. A negative count reads up to that many
        // rows ending just before the cursor, still in ascending order. For example, with the
        // cursor at 4 and a count of -10, rows 0 to 3 come back and the cursor goes to 0.
        // TBL_NOADVANCE leaves the cursor in place.
        if (count > 0) {
            for (std::size_t i = pos_; i < view_.size() && picked.size() < static_cast<std::size_t>(count); ++i)
                picked.push_back(view_[i]);
            if (!(flags & TBL_NOADVANCE)) pos_ += picked.size();
        } else {
            std::size_t n = std::min(pos_, static_cast<std::size_t>(-static_cast<long>(count)));
            for (std::size_t i = pos_ - n; i < pos_; ++i) picked.push_back(view_[i]);
            if (!(flags & TBL_NOADVANCE)) pos_ -= n;
        }
        return MakeRowSet(picked, out);
    }

    HRESULT MakeRowSet(const std::vector<std::size_t>& picked, LPSRowSet* out) {
        LPVOID p = nullptr;
        // The set holds only pointers. Each row's values get their own block, sized for at least
        // one value so no allocation is zero bytes, and GiveValue places any value data in that
        // same block.
        if (Allocate(static_cast<ULONG>(CbNewSRowSet(picked.size())), &p) != S_OK) return MAPI_E_NOT_ENOUGH_MEMORY;
        auto* set = static_cast<LPSRowSet>(p);
        // cRows grows only after each row is stored, so FreeProws frees exactly the rows built
        // when a later allocation fails.
        set->cRows = 0;
        for (std::size_t r : picked) {
            LPVOID block = nullptr;
            if (Allocate(static_cast<ULONG>(sizeof(SPropValue) * std::max<std::size_t>(columns_.size(), 1)), &block) !=
                S_OK) {
                FreeProws(set);
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            auto* values = static_cast<LPSPropValue>(block);
            for (std::size_t c = 0; c < columns_.size(); ++c)
                GiveValue(columns_[c], store::Find(all_[r], columns_[c]), values[c], block);
            set->aRow[set->cRows] = SRow{0, static_cast<ULONG>(columns_.size()), values};
            ++set->cRows;
        }
        *out = set;
        return S_OK;
    }

    std::vector<Props> all_;
    std::vector<ULONG> columns_;
    std::vector<std::size_t> view_;
    std::vector<SSortOrder> sort_;
    // The cursor stays between 0 and view_.size(): every method that moves it clamps it, caps it
    // or sets it to a found index.
    std::size_t pos_ = 0;
};

}  // namespace

// The new table shows every row, unsorted, with the cursor first, until Restrict or SortTable
// changes the view.
LPMAPITABLE MakeTable(std::vector<store::Props> rows, std::vector<ULONG> columns) {
    return new Table(std::move(rows), std::move(columns));
}

bool Meets(const store::Props& row, const SRestriction* r, int depth) {
    // A null restriction matches every row, which is why NOT over a null restriction matches none.
    // Nesting deeper than 64 levels gives false.
    if (!r) return true;
    if (depth > 64) return false;  // a restriction nested that deep is a loop
    switch (r->rt) {
        case RES_AND:
            // A non-zero count with a null array fails. An empty AND matches and an empty OR does
            // not.
            if (r->res.resAnd.cRes && !r->res.resAnd.lpRes) return false;
            for (ULONG i = 0; i < r->res.resAnd.cRes; ++i)
                if (!Meets(row, &r->res.resAnd.lpRes[i], depth + 1)) return false;
            return true;
        case RES_OR:
            if (r->res.resOr.cRes && !r->res.resOr.lpRes) return false;
            for (ULONG i = 0; i < r->res.resOr.cRes; ++i)
                if (Meets(row, &r->res.resOr.lpRes[i], depth + 1)) return true;
            return false;
        case RES_NOT: return !Meets(row, r->res.resNot.lpRes, depth + 1);
        case RES_EXIST: return store::Find(row, r->res.resExist.ulPropTag) != nullptr;
        case RES_PROPERTY: {
            const auto& pr = r->res.resProperty;
            const Prop* p = store::Find(row, pr.ulPropTag);
            if (!p || !pr.lpProp) return false;
            auto c = Compare(*p, *pr.lpProp);
            return c && Relate(pr.relop, *c);
        }
        case RES_CONTENT: {
            const auto& cr = r->res.resContent;
            const Prop* p = store::Find(row, cr.ulPropTag);
            return p && cr.lpProp && Contains(*p, *cr.lpProp, cr.ulFuzzyLevel);
        }
        case RES_BITMASK: {
            const auto& br = r->res.resBitMask;
            const Prop* p = store::Find(row, br.ulPropTag);
            if (!p) return false;
            // Only the low 32 bits of the value are tested. BMR_EQZ wants no masked bit set, and
            // any other relBMR wants at least one; for example, value 0x5 with mask 0x4 counts as
            // non-zero.
            bool zero = (static_cast<ULONG>(p->number) & br.ulMask) == 0;
            return br.relBMR == BMR_EQZ ? zero : !zero;
        }
        case RES_COMPAREPROPS: {
            const auto& cp = r->res.resCompareProps;
            const Prop* a = store::Find(row, cp.ulPropTag1);
            const Prop* b = store::Find(row, cp.ulPropTag2);
            if (!a || !b || PROP_TYPE(a->tag) != PROP_TYPE(b->tag)) return false;
            // Numbers are compared first and bytes only on a tie. Texts therefore compare byte by
            // byte and with case, unlike RES_PROPERTY, and the result is narrowed to -1, 0 or 1.
            int c = a->number < b->number ? -1 : a->number > b->number ? 1 : a->bytes.compare(b->bytes);
            return Relate(cp.relop, c < 0 ? -1 : c > 0 ? 1 : 0);
        }
        case RES_SIZE: {
            const auto& sr = r->res.resSize;
            const Prop* p = store::Find(row, sr.ulPropTag);
            if (!p) return false;
            // A value kept in bytes counts its length, and a value with no bytes counts as 8.
            std::size_t size = p->bytes.empty() ? 8 : p->bytes.size();
            return Relate(sr.relop, size < sr.cb ? -1 : size > sr.cb ? 1 : 0);
        }
        // Only the wrapped restriction decides; the comment values play no part.
        case RES_COMMENT: return Meets(row, r->res.resComment.lpRes, depth + 1);
        default: return false;
    }
}

}  // namespace orvo::mapi::rt

using namespace orvo::mapi;
using orvo::com::S_OK;

extern "C" HRESULT HrQueryAllRows(LPMAPITABLE table, LPSPropTagArray tags, LPSRestriction restriction,
                                  LPSSortOrderSet order, LONG maxRows, LPSRowSet* rows) {
    // The order is columns, then restriction, then sort, then rewind and count. Restrict runs even
    // with a null restriction, so any earlier restriction is cleared.
    return rt::Guard("HrQueryAllRows", [&]() -> HRESULT {
        if (!table || !rows) return MAPI_E_INVALID_PARAMETER;
        *rows = nullptr;
        HRESULT hr = S_OK;
        if (tags && (hr = table->SetColumns(tags, TBL_BATCH)) < 0) return hr;
        if ((hr = table->Restrict(restriction, TBL_BATCH)) < 0) return hr;
        if (order && (hr = table->SortTable(order, TBL_BATCH)) < 0) return hr;
        if ((hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr)) < 0) return hr;
        ULONG count = 0;
        if ((hr = table->GetRowCount(0, &count)) < 0) return hr;
        // A maxRows of 0 or below means no limit; otherwise, for example, 12 rows against a limit
        // of 10 is refused.
        if (maxRows > 0 && count > static_cast<ULONG>(maxRows)) return MAPI_E_TABLE_TOO_BIG;
        // At least one row is asked for because QueryRows refuses zero. An empty table still
        // yields an empty row set.
        return table->QueryRows(static_cast<LONG>(std::max<ULONG>(count, 1)), 0, rows);
    });
}

extern "C" void FreeProws(LPSRowSet rows) {
    (void)rt::Enter("FreeProws");
    if (!rows) return;
    // Each row's values were allocated as their own block, so each is freed before the set itself.
    for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
    MAPIFreeBuffer(rows);
}

extern "C" void FreePadrlist(LPADRLIST list) {
    (void)rt::Enter("FreePadrlist");
    if (!list) return;
    // As with row sets, each entry's values are freed before the list itself.
    for (ULONG i = 0; i < list->cEntries; ++i) MAPIFreeBuffer(list->aEntries[i].rgPropVals);
    MAPIFreeBuffer(list);
}
