// The automation model's collections (categories, payment types, expense
// types, currencies, expense records), the small type and currency objects
// and the expense item.
#include <cstdlib>
#include <new>

#include "modules/expense/automation_objects.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_ids.h"
#include "platform/standins/orvoshare/orvoshare.h"

namespace orvo::expense {

using namespace com;
using rectables::CExpenseRecord;
using rectables::CExpenseTable;

namespace {

// Gives a freshly made object the reference the caller receives. A null from a failed nothrow new
// passes through unchanged, so callers test the result.
template <typename T>
T* Counted(T* made) {
    if (made) made->AddRef();
    return made;
}

// ---- the small objects: a payment or expense type, a currency --------------------------------------

template <typename I>
class CNumberedText : public AutomationObject<CNumberedText<I>, I> {
    using Base = AutomationObject<CNumberedText<I>, I>;

public:
    // The id and text are copies taken at make time; later changes to the table do not show up in
    // this object.
    CNumberedText(int id, std::string text) : id_(id), text_(std::move(text)) {}
    HRESULT get_Application(IDispatch** out) override {
        FRAME();
        return HostApplicationFor(out, I::kIid);
    }
    HRESULT get_Pim(IExpensePim** out) override {
        FRAME();
        return PublishedPimFor(out, I::kIid);
    }
    HRESULT get_Id(LONG* out) override {
        FRAME();
        if (!out) return Base::Fail(E_INVALIDARG);
        *out = id_;
        return S_OK;
    }
    HRESULT get_Description(BSTR* out) override {
        FRAME();
        if (!out) return Base::Fail(E_INVALIDARG);
        return GiveText(text_, out, I::kIid);
    }
    // The member ids come from the type library's table, and any other id answers
    // DISP_E_MEMBERNOTFOUND. The arguments are ignored because none of these members takes one.
    HRESULT Call(const MemberDesc& m, std::vector<VARIANT>&, VARIANT* r) {
        switch (m.id) {
            case 1: return Base::template RetObject<IDispatch>(r, [&](IDispatch** o) { return get_Application(o); });
            case 2: return Base::template RetObject<IExpensePim>(r, [&](IExpensePim** o) { return get_Pim(o); });
            case 3: return Base::RetLong(r, [&](LONG* o) { return get_Id(o); });
            case 4: return Base::RetText(r, [&](BSTR* o) { return get_Description(o); });
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    int id_;
    std::string text_;
};
using CPaymentType = CNumberedText<IPaymentType>;
using CExpenseType = CNumberedText<IExpenseType>;

// Follows the same pattern as CNumberedText, with a symbol and a country in place of one
// description.
class CCurrencyType : public AutomationObject<CCurrencyType, ICurrencyType> {
public:
    CCurrencyType(int id, std::string symbol, std::string country)
        : id_(id), symbol_(std::move(symbol)), country_(std::move(country)) {}
    HRESULT get_Application(IDispatch** out) override {
        FRAME();
        return HostApplicationFor(out, kIid);
    }
    HRESULT get_Pim(IExpensePim** out) override {
        FRAME();
        return PublishedPimFor(out, kIid);
    }
    HRESULT get_Id(LONG* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = id_;
        return S_OK;
    }
    HRESULT get_Symbol(BSTR* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return GiveText(symbol_, out, kIid);
    }
    HRESULT get_Country(BSTR* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return GiveText(country_, out, kIid);
    }
    // Ids 4 and 5 are the symbol and the country; ids 1 to 3 match the other small objects.
    HRESULT Call(const MemberDesc& m, std::vector<VARIANT>&, VARIANT* r) {
        switch (m.id) {
            case 1: return RetObject<IDispatch>(r, [&](IDispatch** o) { return get_Application(o); });
            case 2: return RetObject<IExpensePim>(r, [&](IExpensePim** o) { return get_Pim(o); });
            case 3: return RetLong(r, [&](LONG* o) { return get_Id(o); });
            case 4: return RetText(r, [&](BSTR* o) { return get_Symbol(o); });
            case 5: return RetText(r, [&](BSTR* o) { return get_Country(o); });
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    int id_;
    std::string symbol_, country_;
};

// ---- collections ------------------------------------------------------------------------------------

// The shared part: Application, Pim, Count and the index check. `Entry` is
// what the list holds; Self::MakeItem(entry, out) answers Item.
template <typename Self, typename I, typename Entry, typename ItemOut>
class CCollection : public AutomationObject<Self, I> {
    using Base = AutomationObject<Self, I>;

public:
    HRESULT get_Application(IDispatch** out) override {
        FRAME();
        return HostApplicationFor(out, I::kIid);
    }
    HRESULT get_Pim(IExpensePim** out) override {
        FRAME();
        return PublishedPimFor(out, I::kIid);
    }
    // The count is the size of the snapshot taken when the collection was made, not of the live
    // table.
    HRESULT get_Count(LONG* out) override {
        FRAME();
        if (!out) return Base::Fail(E_INVALIDARG);
        *out = static_cast<LONG>(entries_.size());
        return S_OK;
    }
    // Entries are found by index: the answers are those of a walk from the
    // head, and a loop over Count stays linear.
    HRESULT get_Item(LONG index, ItemOut* out) override {
        // Indexes are zero-based. With a Count of 3, indexes 0 to 2 are answered and 3 or -1 give
        // E_BAD_INDEX.
        FRAME();
        if (!out) return Base::Fail(E_INVALIDARG);
        if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return Base::Fail(E_BAD_INDEX);
        *out = nullptr;
        // *out is nulled first, so a MakeItem that fails leaves the caller holding no object.
        return static_cast<Self*>(this)->MakeItem(entries_[static_cast<std::size_t>(index)], out);
    }
    HRESULT Call(const MemberDesc& m, std::vector<VARIANT>& a, VARIANT* r) {
        switch (m.id) {
            case 1: return Base::template RetObject<IDispatch>(r, [&](IDispatch** o) { return get_Application(o); });
            case 2: return Base::template RetObject<IExpensePim>(r, [&](IExpensePim** o) { return get_Pim(o); });
            case 3: return Base::RetLong(r, [&](LONG* o) { return get_Count(o); });
            // Item takes its index from a[0].lVal, which relies on the dispatch layer having
            // coerced the argument to the member's type. Collections of BSTR entries answer with
            // text, and the others answer with an object.
            case 4:
                if constexpr (std::is_same_v<ItemOut, BSTR>)
                    return Base::RetText(r, [&](BSTR* o) { return get_Item(a[0].lVal, o); });
                else
                    return Base::template RetObject<std::remove_pointer_t<ItemOut>>(
                        r, [&](ItemOut* o) { return get_Item(a[0].lVal, o); });
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

protected:
    // Filled once by Snapshot or a Fill method before the maker hands the collection out; nothing
    // here refreshes it afterwards.
    std::vector<Entry> entries_;
};

class CExpenseCategories : public CCollection<CExpenseCategories, IExpenseCategories, std::string, BSTR> {
public:
    // Only the names are kept, in the order the category manager's FindFirst/FindNext walk gives
    // them.
    bool Snapshot(CExpenseTable& table) {
        rectables::CCategoryMgr* categories = table.GetCategoryManager();
        for (rectables::CCategory* c = categories->FindFirst(); c; c = categories->FindNext())
            entries_.push_back(c->GetName());
        return true;
    }
    HRESULT MakeItem(const std::string& name, BSTR* out) { return GiveText(name, out, kIid); }
};

struct NumberedEntry {
    int id;
    std::string text;
};

template <typename Self, typename I, typename ItemI>
class CNumberedTexts : public CCollection<Self, I, NumberedEntry, ItemI*> {
public:
    // Each call makes a new object, so two Item calls for the same index give distinct objects
    // with equal values. A failed allocation is reported against the collection's interface.
    HRESULT MakeItem(const NumberedEntry& e, ItemI** out) {
        *out = Counted(new (std::nothrow) CNumberedText<ItemI>(e.id, e.text));
        return *out ? S_OK : ReportAutomationError(E_UNEXPECTED, I::kIid);
    }
};

class CPaymentTypes : public CNumberedTexts<CPaymentTypes, IPaymentTypes, IPaymentType> {
public:
    bool Snapshot(CExpenseTable&) {
        // Each id is the zero-based position, which is the same range put_PaymentType accepts.
        for (int i = 0; i < CExpenseTable::GetPaymentTypeCount(); ++i)
            entries_.push_back({i, CExpenseTable::GetPaymentTypeString(i)});
        return true;
    }
};

class CExpenseTypes : public CNumberedTexts<CExpenseTypes, IExpenseTypes, IExpenseType> {
public:
    bool Snapshot(CExpenseTable&) {
        for (int i = 0; i < CExpenseTable::GetExpenseTypeCount(); ++i)
            entries_.push_back({i, CExpenseTable::GetExpenseTypeString(i)});
        return true;
    }
};

struct CurrencyEntry {
    int id;
    std::string symbol, country;
};

class CCurrencyTypes : public CCollection<CCurrencyTypes, ICurrencyTypes, CurrencyEntry, ICurrencyType*> {
public:
    bool Snapshot(CExpenseTable& table) {
        // Tries every id from 0 up to the standard count plus four. The result of GetCurrencyInfo
        // is ignored, and an empty country string is the only filter, so ids can have gaps: if id
        // 2 has no country, the entries hold ids 0, 1, 3 and so on.
        for (int n = 0; n < CExpenseTable::GetStandardCurrencyCount() + 4; ++n) {
            rectables::CCurInfo info;
            (void)table.GetCurrencyInfo(n, info);
            if (info.GetCountryString().empty()) continue;
            entries_.push_back({n, info.GetSymbolString(), info.GetCountryString()});
        }
        return true;
    }
    // Like the numbered types, this makes a new object on every Item call.
    HRESULT MakeItem(const CurrencyEntry& e, ICurrencyType** out) {
        *out = Counted(new (std::nothrow) CCurrencyType(e.id, e.symbol, e.country));
        return *out ? S_OK : Fail(E_UNEXPECTED);
    }
};

// The collection of expense records: each entry its own record object, a
// handle that turns invalid (never dangling) when its row, the list's
// reload or the table goes.
class CExpenseItems : public CCollection<CExpenseItems, IExpenseItems, std::unique_ptr<CExpenseRecord>, IExpenseItem*> {
public:
    // Reads 0 before any fill, 1 after FillByCategory and 2 after FillFromSelection.
    int FillMode() const { return fillMode_; }
    bool FillByCategory(CExpenseTable& table, int category) {
        fillMode_ = 1;
        rectables::CExpenseIterator it(table);
        auto record = std::make_unique<CExpenseRecord>(table, 1);
        // One buffer is used per matching row: on a match it is moved into entries_ and a new one
        // is made, so each entry keeps its own row. A row that does not match leaves the buffer to
        // be reused by FindNext.
        for (int found = it.FindFirst(*record, 1); found == rectables::kOk; found = it.FindNext(*record, 1)) {
            if (record->IsArchived()) continue;
            // kAllCategoriesIndex matches a record of any category; archived records are skipped
            // whatever the category.
            if (record->GetCategoryId() != category && category != orvoshare::kAllCategoriesIndex) continue;
            entries_.push_back(std::move(record));
            record = std::make_unique<CExpenseRecord>(table, 1);
        }
        return true;
    }
    bool FillFromSelection(CExpenseDoc& document) {
        fillMode_ = 2;
        // Copies of the view's record objects: a reload of its list frees
        // nothing held here.
        std::vector<CExpenseRecord> selected;
        // The views fill `selected` in answer to the hint; entries that fail IsRecordValid are
        // left out.
        document.UpdateAllViews(HINT_SELECTED_RECORDS, &selected);
        for (const CExpenseRecord& r : selected)
            if (orvoshare::IsRecordValid(r)) entries_.push_back(std::make_unique<CExpenseRecord>(r));
        return true;
    }
    HRESULT MakeItem(const std::unique_ptr<CExpenseRecord>& record, IExpenseItem** out);

private:
    int fillMode_ = 0;
};

// ---- the expense item -----------------------------------------------------------------------------

constexpr std::size_t kLongTextLimit = 4096, kShortTextLimit = 24;

// Truncates by bytes of the ANSI text. A 30-byte vendor name with a limit of 24 keeps its first 24
// bytes.
std::string Cut(std::string s, std::size_t limit) {
    if (s.size() > limit) s.resize(limit);
    return s;
}

class CExpenseItem : public AutomationObject<CExpenseItem, IExpenseItem> {
public:
    // Releases the owner or the owned record when the last reference goes.
    ~CExpenseItem() override { Detach(); }

    // The record object and its owner (null: the item owns `own`).
    void Attach(CExpenseRecord* record, IExpenseItems* owner, std::unique_ptr<CExpenseRecord> own = {}) {
        // Detaching first means reattaching also drops the previous owner and any previously owned
        // record.
        Detach();
        record_ = record;
        own_ = std::move(own);
        // Holding the collection keeps alive the unique_ptr entry that record_ points into, for as
        // long as this item exists. An owning item has a null owner and keeps the record in own_
        // instead.
        owner_ = ComPtr<IExpenseItems>(owner);
    }
    void Detach() {
        owner_.Reset();
        own_.reset();
        record_ = nullptr;
    }

    HRESULT get_Application(IDispatch** out) override {
        FRAME();
        return HostApplicationFor(out, kIid);
    }
    HRESULT get_Pim(IExpensePim** out) override {
        FRAME();
        return PublishedPimFor(out, kIid);
    }
    // Answers E_NOTIMPL directly, without a frame or error information.
    HRESULT get_Key(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Category(BSTR* out) override {
        FRAME();
        // CheckGet refuses a null out pointer and an invalid or detached record before any record
        // call is made.
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        return GiveText(CategoryNameOf(Categories(), record_->GetCategoryId()), out, kIid);
    }
    HRESULT put_Category(BSTR value) override {
        FRAME();
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        rectables::CCategoryMgr* categories = Categories();
        // A null category manager or an unknown name gives -1. Both that and the "All" index are
        // refused with E_BAD_CATEGORY.
        const int number = categories ? orvoshare::GetCategoryIndexHelper(*categories, AnsiOf(value)) : -1;
        if (number < 0 || number == orvoshare::kAllCategoriesIndex) return Fail(E_BAD_CATEGORY);
        record_->SetCategoryId(number);
        // Category, Private, Date, ExpenseType and Delete set the reload bit; Amount, the text
        // fields, PaymentType and Currency set the repaint bit.
        return Changed(kAutomationReload);
    }
    HRESULT get_RecordId(LONG* out) override {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        *out = static_cast<LONG>(record_->GetRecordId());
        return S_OK;
    }
    HRESULT get_StatusFlags(LONG* out) override {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        *out = record_->GetStatus();
        return S_OK;
    }
    HRESULT get_Private(LONG* out) override {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        *out = record_->IsPrivate() ? 1 : 0;
        return S_OK;
    }
    HRESULT put_Private(LONG value) override {
        FRAME();
        // The flag is checked before the record, so a bad value reports E_BAD_PRIVATE_FLAG even on
        // a deleted record. put_Amount and put_Date use the same order.
        if (value != 0 && value != 1) return Fail(E_BAD_PRIVATE_FLAG);
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        record_->SetPrivate(value == 1);
        return Changed(kAutomationReload);
    }
    HRESULT get_Note(BSTR* out) override { return GetText(out, &CExpenseRecord::GetNote); }
    HRESULT put_Note(BSTR value) override { return PutText(value, kLongTextLimit, &CExpenseRecord::SetNote); }
    HRESULT get_Amount(double* out) override {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        *out = std::strtod(record_->GetAmount().c_str(), nullptr);
        return S_OK;
    }
    HRESULT put_Amount(double value) override {
        FRAME();
        std::string text;
        // The value is formatted before the record is checked, so an amount that cannot be
        // formatted fails with E_BAD_AMOUNT first.
        if (!FormatAutomationAmount(value, text)) return Fail(E_BAD_AMOUNT);
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        record_->SetAmount(text);
        return Changed(kAutomationRepaint);
    }
    HRESULT get_Vendor(BSTR* out) override { return GetText(out, &CExpenseRecord::GetVendor); }
    HRESULT put_Vendor(BSTR value) override { return PutText(value, kShortTextLimit, &CExpenseRecord::SetVendor); }
    HRESULT get_City(BSTR* out) override { return GetText(out, &CExpenseRecord::GetCity); }
    HRESULT put_City(BSTR value) override { return PutText(value, kShortTextLimit, &CExpenseRecord::SetCity); }
    HRESULT get_Attendees(BSTR* out) override { return GetText(out, &CExpenseRecord::GetAttendees); }
    HRESULT put_Attendees(BSTR value) override { return PutText(value, kLongTextLimit, &CExpenseRecord::SetAttendees); }
    HRESULT get_Date(LONG* out) override {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        *out = static_cast<LONG>(record_->GetDate());
        return S_OK;
    }
    HRESULT put_Date(LONG value) override {
        FRAME();
        if (!orvoshare::IsDateWithOrvoRange(value)) return Fail(E_BAD_DATE);
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        record_->SetDate(static_cast<std::uint32_t>(value));
        return Changed(kAutomationReload);
    }
    HRESULT get_DateVb(DATE* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        LONG time = 0;
        // Through the interface: its failure comes with its error information.
        if (HRESULT hr = static_cast<IExpenseItem*>(this)->get_Date(&time); FAILED(hr)) return hr;
        *out = orvoshare::C2VbDateHelper(static_cast<std::uint32_t>(time));
        return S_OK;
    }
    HRESULT put_DateVb(DATE value) override {
        FRAME();
        const std::uint32_t time = orvoshare::OrvoVb2CDate(value);
        // kNoTime marks a DATE that could not be converted. Otherwise put_Date applies its own
        // range check, record check and reload bit.
        if (time == orvoshare::kNoTime) return Fail(E_BAD_DATE);
        return static_cast<IExpenseItem*>(this)->put_Date(static_cast<LONG>(time));
    }
    HRESULT get_ExpenseType(LONG* out) override { return GetNumber(out, &CExpenseRecord::GetExpenseType); }
    HRESULT put_ExpenseType(LONG value) override {
        FRAME();
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        // Here the record is checked before the range, so on a deleted record E_DELETED_RECORD
        // wins over E_BAD_EXPENSE_TYPE. put_PaymentType checks in the same order.
        if (value < 0 || value >= CExpenseTable::GetExpenseTypeCount()) return Fail(E_BAD_EXPENSE_TYPE);
        record_->SetExpenseType(value);
        return Changed(kAutomationReload);
    }
    HRESULT get_PaymentType(LONG* out) override { return GetNumber(out, &CExpenseRecord::GetPaymentType); }
    HRESULT put_PaymentType(LONG value) override {
        FRAME();
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        if (value < 0 || value >= CExpenseTable::GetPaymentTypeCount()) return Fail(E_BAD_PAYMENT_TYPE);
        record_->SetPaymentType(value);
        return Changed(kAutomationRepaint);
    }
    HRESULT get_Currency(LONG* out) override { return GetNumber(out, &CExpenseRecord::GetCurrency); }
    HRESULT put_Currency(LONG value) override {
        FRAME();
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        if (!IsValidCurrencyId(value)) return Fail(E_BAD_CURRENCY);
        record_->SetCurrency(value);
        return Changed(kAutomationRepaint);
    }
    HRESULT Delete(LONG archive) override {
        FRAME();
        if (archive != 0 && archive != 1) return Fail(E_BAD_ARCHIVE_FLAG);
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        // With archive 1 the archive bit is set, and FillByCategory skips archived records in any
        // later collection. With 0 the status is set to 4. Both cases set the reload bit.
        if (archive == 1)
            record_->SetArchiveBit(1);
        else
            (void)record_->SetStatus(4);
        return Changed(kAutomationReload);
    }

    HRESULT Call(const MemberDesc& m, std::vector<VARIANT>& a, VARIANT* r) {
        // Put or get is chosen by the member kind from the table, and a put reads its value from
        // a[0] in the coerced type.
        const bool put = m.kind == MemberKind::Put;
        switch (m.id) {
            case 1: return RetObject<IDispatch>(r, [&](IDispatch** o) { return get_Application(o); });
            case 2: return RetObject<IExpensePim>(r, [&](IExpensePim** o) { return get_Pim(o); });
            case 3: return RetLong(r, [&](LONG* o) { return get_Key(o); });
            case 4: return put ? put_Category(a[0].bstrVal) : RetText(r, [&](BSTR* o) { return get_Category(o); });
            case 5: return RetLong(r, [&](LONG* o) { return get_RecordId(o); });
            case 6: return RetLong(r, [&](LONG* o) { return get_StatusFlags(o); });
            case 7: return put ? put_Private(a[0].lVal) : RetLong(r, [&](LONG* o) { return get_Private(o); });
            case 8: return put ? put_Note(a[0].bstrVal) : RetText(r, [&](BSTR* o) { return get_Note(o); });
            case 9: return put ? put_Amount(a[0].dblVal) : RetDouble(r, [&](double* o) { return get_Amount(o); });
            case 10: return put ? put_Vendor(a[0].bstrVal) : RetText(r, [&](BSTR* o) { return get_Vendor(o); });
            case 11: return put ? put_City(a[0].bstrVal) : RetText(r, [&](BSTR* o) { return get_City(o); });
            case 12: return put ? put_Attendees(a[0].bstrVal) : RetText(r, [&](BSTR* o) { return get_Attendees(o); });
            case 13: return put ? put_Date(a[0].lVal) : RetLong(r, [&](LONG* o) { return get_Date(o); });
            case 14: return put ? put_DateVb(a[0].date) : RetDate(r, [&](DATE* o) { return get_DateVb(o); });
            case 15: return put ? put_ExpenseType(a[0].lVal) : RetLong(r, [&](LONG* o) { return get_ExpenseType(o); });
            case 16: return put ? put_PaymentType(a[0].lVal) : RetLong(r, [&](LONG* o) { return get_PaymentType(o); });
            case 17: return put ? put_Currency(a[0].lVal) : RetLong(r, [&](LONG* o) { return get_Currency(o); });
            // Delete is the only method on this interface; its archive flag comes from a[0].
            case 50: return Delete(a[0].lVal);
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // False after Detach, before any Attach, or once the record no longer passes IsRecordValid.
    bool Valid() const { return record_ && orvoshare::IsRecordValid(*record_); }
    // Reaches the category manager through the record's table, and gives null when either the
    // record or the table is missing.
    rectables::CCategoryMgr* Categories() const {
        rectables::CBaseTable* table = record_ ? record_->GetTable() : nullptr;
        return table ? table->GetCategoryManager() : nullptr;
    }
    template <typename T>
    HRESULT CheckGet(T* out) {
        if (!out) return Fail(E_INVALIDARG);
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        return S_OK;
    }
    HRESULT CheckPut() {
        // A deleted or detached record is reported before the read-only state.
        if (!Valid()) return Fail(E_DELETED_RECORD);
        if (AutomationReadOnly()) return Fail(E_READ_ONLY_FILE);
        return S_OK;
    }
    HRESULT Changed(int bit) {
        // The bits are ORed into shared flags and never cleared here, so several changes
        // accumulate into one set of flags.
        AutomationChangeFlags() |= bit;
        return S_OK;
    }
    HRESULT GetText(BSTR* out, std::string (CExpenseRecord::*get)() const) {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        return GiveText((record_->*get)(), out, kIid);
    }
    HRESULT PutText(BSTR value, std::size_t limit, void (CExpenseRecord::*set)(std::string_view)) {
        FRAME();
        if (HRESULT hr = CheckPut(); FAILED(hr)) return hr;
        (record_->*set)(Cut(AnsiOf(value), limit));
        return Changed(kAutomationRepaint);
    }
    HRESULT GetNumber(LONG* out, int (CExpenseRecord::*get)() const) {
        FRAME();
        if (HRESULT hr = CheckGet(out); FAILED(hr)) return hr;
        *out = (record_->*get)();
        return S_OK;
    }

    // Points either into the owner's entry or at own_, and is null when detached.
    CExpenseRecord* record_ = nullptr;
    std::unique_ptr<CExpenseRecord> own_;
    // Keeps the collection alive while this item borrows its record.
    ComPtr<IExpenseItems> owner_;
};

HRESULT CExpenseItems::MakeItem(const std::unique_ptr<CExpenseRecord>& record, IExpenseItem** out) {
    // Validity is checked when the item is made, so Item on a deleted row returns E_DELETED_RECORD
    // instead of an item.
    if (!orvoshare::IsRecordValid(*record)) return Fail(E_DELETED_RECORD);
    auto* item = new (std::nothrow) CExpenseItem;
    if (!item) return Fail(E_UNEXPECTED);
    // The item borrows the entry's record and holds the collection as its owner.
    item->Attach(record.get(), this);
    *out = Counted(item);
    return S_OK;
}

// A new collection with its snapshot, or null.
template <typename T, typename I, typename F>
I* MakeWithTable(F snapshot) {
    // With no data file open there is no table, and the maker returns null.
    CExpenseTable* table = AutomationTable();
    if (!table) return nullptr;
    auto* made = new (std::nothrow) T;
    if (!made) return nullptr;
    // From here on the object lives in `held`. Each early return below lets it go, and Detach
    // passes the reference on to the caller.
    ComPtr<I> held(made);
    try {
        if (!snapshot(*made, *table)) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return held.Detach();
}

}  // namespace

// Returns null when no data file is open.
IExpenseCategories* MakeExpenseCategories() {
    return MakeWithTable<CExpenseCategories, IExpenseCategories>(
        [](CExpenseCategories& c, CExpenseTable& t) { return c.Snapshot(t); });
}
IPaymentTypes* MakePaymentTypes() {
    return MakeWithTable<CPaymentTypes, IPaymentTypes>(
        [](CPaymentTypes& c, CExpenseTable& t) { return c.Snapshot(t); });
}
IExpenseTypes* MakeExpenseTypes() {
    return MakeWithTable<CExpenseTypes, IExpenseTypes>(
        [](CExpenseTypes& c, CExpenseTable& t) { return c.Snapshot(t); });
}
ICurrencyTypes* MakeCurrencyTypes() {
    return MakeWithTable<CCurrencyTypes, ICurrencyTypes>(
        [](CCurrencyTypes& c, CExpenseTable& t) { return c.Snapshot(t); });
}
ICurrencyType* MakeCurrencyType(int id, const std::string& symbol, const std::string& country) {
    // Needs no table: the values are given by the caller.
    return Counted(new (std::nothrow) CCurrencyType(id, symbol, country));
}
IExpenseItems* MakeExpenseItemsByCategory(int category) {
    // The category is captured by value, and kAllCategoriesIndex gathers every unarchived record.
    return MakeWithTable<CExpenseItems, IExpenseItems>(
        [category](CExpenseItems& c, CExpenseTable& t) { return c.FillByCategory(t, category); });
}
IExpenseItems* MakeExpenseItemsFromSelection() {
    // Both the document and the table must exist, though only the document's views supply the
    // records.
    CExpenseDoc* document = AutomationDocument();
    if (!document) return nullptr;
    return MakeWithTable<CExpenseItems, IExpenseItems>(
        [document](CExpenseItems& c, CExpenseTable&) { return c.FillFromSelection(*document); });
}
IExpenseItem* MakeOwningItem(std::unique_ptr<CExpenseRecord> record) {
    auto* item = new (std::nothrow) CExpenseItem;
    if (!item) return nullptr;
    // The raw pointer is read before the move, because `record` is empty afterwards.
    CExpenseRecord* raw = record.get();
    item->Attach(raw, nullptr, std::move(record));
    return Counted(item);
}

}  // namespace orvo::expense
