// The automation model's shared parts: the type library's entries, the
// error reporting, the module-wide state and flags, the amount and
// currency rules, and the root object ExpensePim.
#include "modules/expense/automation.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "modules/expense/automation_objects.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "modules/hosting/sink_object.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/standins/orvoshare/orvoshare.h"

namespace orvo::expense {

using namespace com;
using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// ---- the type library's entries -----------------------------------------------------------------

namespace {

// Builds a property getter's entry with the help text "property <name>". The hidden flag passes
// through, as for the item's Key.
MemberDesc Get(DISPID id, const std::string& name, VARTYPE result, std::vector<ParamDesc> params = {},
               bool hidden = false) {
    return {id, name, std::move(params), MemberKind::Get, result, hidden, "property " + name};
}
// A setter takes one argument named newVal of the property's type and returns nothing (VT_EMPTY).
// GetPut gives it its getter's id.
MemberDesc Put(DISPID id, const std::string& name, VARTYPE value) {
    return {id, name, {{"newVal", value}}, MemberKind::Put, VT_EMPTY, false, "property " + name};
}
MemberDesc Method(DISPID id, const std::string& name, std::vector<ParamDesc> params, VARTYPE result,
                  bool hidden = false) {
    return {id, name, std::move(params), MemberKind::Method, result, hidden, "method " + name};
}
// All ten interfaces are described through this, with the help text "<name> Interface" and the
// same remaining flags.
InterfaceDesc Dual(const GUID& iid, const std::string& name, std::vector<MemberDesc> members) {
    return {iid, name, true, false, std::move(members), name + " Interface", true};
}
// Ids 1-4 are the same on every collection. Only Item's result type differs: a text for categories
// and an object for the other collections.
std::vector<MemberDesc> CollectionMembers(VARTYPE item) {
    return {Get(1, "Application", VT_DISPATCH), Get(2, "Pim", VT_DISPATCH), Get(3, "Count", VT_I4),
            Get(4, "Item", item, {{"Index", VT_I4}})};
}
// PaymentType and ExpenseType share this shape: Id and Description beside Application and Pim.
std::vector<MemberDesc> NumberedTextMembers() {
    return {Get(1, "Application", VT_DISPATCH), Get(2, "Pim", VT_DISPATCH), Get(3, "Id", VT_I4),
            Get(4, "Description", VT_BSTR)};
}
// A property with its get and put.
void GetPut(std::vector<MemberDesc>& m, DISPID id, const std::string& name, VARTYPE type) {
    // The getter is pushed before the setter, both under one id, so a settable property takes two
    // entries but a single dispatch id.
    m.push_back(Get(id, name, type));
    m.push_back(Put(id, name, type));
}

// The ids here are the ones CExpensePim::Call switches on. Ids 18 and 19 are left out, and 22 is
// marked hidden.
std::vector<MemberDesc> PimMembers() {
    return {
        Get(1, "Application", VT_DISPATCH),
        Get(2, "ExpenseCategories", VT_DISPATCH),
        Get(3, "CurrentCategory", VT_BSTR),
        Get(4, "PaymentTypes", VT_DISPATCH),
        Get(5, "ExpenseTypes", VT_DISPATCH),
        Get(6, "CurrencyTypes", VT_DISPATCH),
        Get(7, "ExpenseItems", VT_DISPATCH, {{"Category", VT_BSTR}}),
        Get(8, "SelectedExpenseItems", VT_DISPATCH),
        Get(9, "DefaultCurrency", VT_I4),
        Get(10, "DefaultDistanceUnit", VT_I4),
        Get(11, "CustomCurrency", VT_DISPATCH, {{"Index", VT_I4}}),
        Method(12, "ExpenseTypeIdToString", {{"Id", VT_I4}}, VT_BSTR),
        Method(13, "ExpenseTypeStringToId", {{"Description", VT_BSTR}}, VT_I4),
        Method(14, "PaymentTypeIdToString", {{"Id", VT_I4}}, VT_BSTR),
        Method(15, "PaymentTypeStringToId", {{"Description", VT_BSTR}}, VT_I4),
        Method(16, "CurrencyIdToInfo", {{"Id", VT_I4}, {"Symbol", VT_BSTR | VT_BYREF}, {"Country", VT_BSTR | VT_BYREF}},
               VT_EMPTY),
        Method(17, "CountryStringToCurrencyId", {{"Country", VT_BSTR}}, VT_I4),
        Method(20, "AddExpenseItem", {{"Category", VT_BSTR}, {"Amount", VT_R8}}, VT_DISPATCH),
        Method(21, "GetExpenseItemByRecordId", {{"RecordId", VT_I4}}, VT_DISPATCH),
        Method(22, "GetExpenseItemByKey", {{"Key", VT_I4}}, VT_DISPATCH, true),
        Method(23, "GetExchangeRate", {{"FromCurrency", VT_I4}, {"ToCurrency", VT_I4}}, VT_R8),
        Method(24, "GetCurrentTotalInfo", {{"Value", VT_R8 | VT_BYREF}, {"CurrencyId", VT_I4 | VT_BYREF}}, VT_EMPTY),
        Method(25, "CreateCategory", {{"Category", VT_BSTR}}, VT_EMPTY)};
}

// Each settable property from 4 to 17 contributes a get and a put, so the list holds more entries
// than ids. Delete stands apart at 50.
std::vector<MemberDesc> ItemMembers() {
    std::vector<MemberDesc> m{Get(1, "Application", VT_DISPATCH), Get(2, "Pim", VT_DISPATCH),
                              Get(3, "Key", VT_I4, {}, true)};
    GetPut(m, 4, "Category", VT_BSTR);
    m.push_back(Get(5, "RecordId", VT_I4));
    m.push_back(Get(6, "StatusFlags", VT_I4));
    GetPut(m, 7, "Private", VT_I4);
    GetPut(m, 8, "Note", VT_BSTR);
    GetPut(m, 9, "Amount", VT_R8);
    GetPut(m, 10, "Vendor", VT_BSTR);
    GetPut(m, 11, "City", VT_BSTR);
    GetPut(m, 12, "Attendees", VT_BSTR);
    GetPut(m, 13, "Date", VT_I4);
    GetPut(m, 14, "DateVb", VT_DATE);
    GetPut(m, 15, "ExpenseType", VT_I4);
    GetPut(m, 16, "PaymentType", VT_I4);
    GetPut(m, 17, "Currency", VT_I4);
    m.push_back(Method(50, "Delete", {{"Archive", VT_I4}}, VT_EMPTY));
    return m;
}

}  // namespace

const std::vector<InterfaceDesc>& AutomationInterfaces() {
    // Built once, on the first call. AutomationCoclasses pairs its class ids with this list by
    // index, so the order here must match the pairs there.
    static const std::vector<InterfaceDesc> all = [] {
        std::vector<MemberDesc> currency{Get(1, "Application", VT_DISPATCH), Get(2, "Pim", VT_DISPATCH),
                                         Get(3, "Id", VT_I4), Get(4, "Symbol", VT_BSTR), Get(5, "Country", VT_BSTR)};
        return std::vector<InterfaceDesc>{
            Dual(IID_IExpensePim, "IExpensePim", PimMembers()),
            Dual(IID_IExpenseCategories, "IExpenseCategories", CollectionMembers(VT_BSTR)),
            Dual(IID_IPaymentTypes, "IPaymentTypes", CollectionMembers(VT_DISPATCH)),
            Dual(IID_IPaymentType, "IPaymentType", NumberedTextMembers()),
            Dual(IID_IExpenseTypes, "IExpenseTypes", CollectionMembers(VT_DISPATCH)),
            Dual(IID_IExpenseType, "IExpenseType", NumberedTextMembers()),
            Dual(IID_ICurrencyTypes, "ICurrencyTypes", CollectionMembers(VT_DISPATCH)),
            Dual(IID_ICurrencyType, "ICurrencyType", currency),
            Dual(IID_IExpenseItems, "IExpenseItems", CollectionMembers(VT_DISPATCH)),
            Dual(IID_IExpenseItem, "IExpenseItem", ItemMembers())};
    }();
    return all;
}

const std::vector<CoclassDesc>& AutomationCoclasses() {
    static const std::vector<CoclassDesc> all = [] {
        // Each pair is a class id and its default interface, in the same order as
        // AutomationInterfaces, since the loop takes the name from interfaces[i].
        const std::pair<GUID, GUID> pairs[] = {
            {CLSID_ExpensePim, IID_IExpensePim},       {CLSID_ExpenseCategories, IID_IExpenseCategories},
            {CLSID_PaymentTypes, IID_IPaymentTypes},   {CLSID_PaymentType, IID_IPaymentType},
            {CLSID_ExpenseTypes, IID_IExpenseTypes},   {CLSID_ExpenseType, IID_IExpenseType},
            {CLSID_CurrencyTypes, IID_ICurrencyTypes}, {CLSID_CurrencyType, IID_ICurrencyType},
            {CLSID_ExpenseItems, IID_IExpenseItems},   {CLSID_ExpenseItem, IID_IExpenseItem}};
        std::vector<CoclassDesc> out;
        const auto& interfaces = AutomationInterfaces();
        for (std::size_t i = 0; i < std::size(pairs); ++i) {
            const std::string name = interfaces[i].name.substr(1);  // "IExpensePim" -> "ExpensePim"
            out.push_back({pairs[i].first, name, false, name + " Class", pairs[i].second, true});
        }
        return out;
    }();
    return all;
}

// ---- errors ------------------------------------------------------------------------------------------

int AutomationErrorStringId(HRESULT hr) {
    // A linear search of the error table. An HRESULT that is not listed gives 0, which
    // ReportAutomationError turns into the "Unknown Error." text.
    for (const AutomationErrorText& e : kAutomationErrors)
        if (e.hr == hr) return e.stringId;
    return 0;
}

HRESULT ReportAutomationError(HRESULT hr, const GUID& iid) {
    const int id = AutomationErrorStringId(hr);
    const std::string message = id ? mfc::LoadString(id) : std::string();
    char description[512];
    const unsigned code = static_cast<unsigned>(hr);
    // The description is "0x<code in hex> - <message>", cut by snprintf to fit 512 bytes. For
    // example, an hr of 0x80004005 with no table entry gives "0x80004005 - Unknown Error.".
    if (!message.empty())
        std::snprintf(description, sizeof description, "0x%x - %s", code, message.c_str());
    else
        std::snprintf(description, sizeof description, "0x%x - Unknown Error.", code);
    ComPtr<ICreateErrorInfo> create;
    // If no error object can be made, nothing is recorded for the caller and only the returned
    // code tells the error.
    if (SUCCEEDED(CreateErrorInfo(create.Out()))) {
        (void)create->SetGUID(iid);
        char16_t* progId = nullptr;
        // The source is always the root object's ProgID, whichever interface reported the error.
        // The string that ProgIDFromCLSID allocates is freed with CoTaskMemFree.
        if (SUCCEEDED(ProgIDFromCLSID(CLSID_ExpensePim, &progId)) && progId) {
            (void)create->SetSource(progId);
            CoTaskMemFree(progId);
        }
        const std::u16string wide = text::AnsiToUtf16(description);
        (void)create->SetDescription(wide.c_str());
        ComPtr<IErrorInfo> info;
        // The error object is handed to the calling thread through its IErrorInfo interface.
        if (SUCCEEDED(QueryTo(create.get(), info))) SetErrorInfo(0, info.get());
    }
    // An S_OK passed in comes back as DISP_E_EXCEPTION, so a report never returns success. Every
    // other code is returned unchanged.
    return hr == S_OK ? DISP_E_EXCEPTION : hr;
}

// ---- module-wide state -----------------------------------------------------------------------------

namespace {

// The one document and view that the automation objects act on, plus the change flags gathered
// during an automation call.
struct Bound {
    CExpenseDoc* document = nullptr;
    CExpenseView* view = nullptr;
    int flags = 0;
};

// A function-local static, created on first use and shared by every function in this file that
// reads or changes the bound state.
Bound& State() {
    static Bound b;
    return b;
}

}  // namespace

// Either pointer may be null. AutomationTable then gives null, or the view lookups do, and members
// that need them fail with E_UNEXPECTED.
void BindAutomation(CExpenseDoc* document, CExpenseView* view) {
    State().document = document;
    State().view = view;
}

// Members OR bits into this reference, as AddExpenseItem does with kAutomationReload.
int& AutomationChangeFlags() { return State().flags; }

// Starts a call with no pending changes. EndAutomation later hands whatever has gathered to the
// view.
void BeginAutomation() { State().flags = 0; }

// The flags are read and cleared before the view applies them, so the view gets each batch once
// and the next call starts from zero. With no view, or no flags, nothing is applied.
void EndAutomation() {
    const int flags = State().flags;
    State().flags = 0;
    if (State().view && flags != 0) State().view->ApplyAutomationChanges(flags);
}

CExpenseDoc* AutomationDocument() { return State().document; }
CExpenseView* AutomationView() { return State().view; }
CExpenseTable* AutomationTable() { return State().document ? State().document->GetTable() : nullptr; }

// With no document bound this is false. Writing members check for a table first, so they fail with
// E_UNEXPECTED instead.
bool AutomationReadOnly() { return State().document && State().document->IsReadOnly(); }

// Accepts 0-32 and 37-41: for example 35 is refused and 38 accepted.
bool IsValidCurrencyId(long currency) {
    return (currency >= 0 && currency <= 32) || (currency >= 37 && currency <= 41);
}

// The negated test also refuses NaN. The value is printed with five decimals and cut, not rounded,
// to seven characters: 12.5 gives "12.50000" and then "12.5000", while 1234.56789 gives "1234.56".
bool FormatAutomationAmount(double value, std::string& text) {
    if (!(value >= 0.0 && value <= 9999999.0)) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f", value);
    text.assign(buf);
    if (text.size() > 7) text.resize(7);
    return true;
}

// ---- shared member work ------------------------------------------------------------------------

HRESULT HostApplicationFor(IDispatch** out, const GUID& iid) {
    // A null out pointer is reported without asking the host.
    if (!out) return ReportAutomationError(E_INVALIDARG, iid);
    desktophost::IDesktopApp* app = nullptr;
    HRESULT hr = hosting::GetHostApplication(&app);
    *out = app;
    return FAILED(hr) ? ReportAutomationError(hr, iid) : S_OK;
}

HRESULT PublishedPimFor(IExpensePim** out, const GUID& iid) {
    if (!out) return ReportAutomationError(E_INVALIDARG, iid);
    *out = nullptr;
    ComPtr<IUnknown> pim;
    HRESULT hr = hosting::GetExpensePim(pim.Out());
    if (SUCCEEDED(hr)) hr = pim->QueryInterface(IExpensePim::kIid, reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
        *out = nullptr;
        // Inside this branch hr has failed, so E_NOINTERFACE from the query is reported as
        // E_UNEXPECTED. Any other failure is reported as it is.
        return ReportAutomationError(FAILED(hr) && hr != E_NOINTERFACE ? hr : E_UNEXPECTED, iid);
    }
    return S_OK;
}

std::string CategoryNameOf(rectables::CCategoryMgr* categories, int number) {
    // The all-categories index always names "All". A number with no category, or a null manager,
    // gives an empty text.
    if (number == orvoshare::kAllCategoriesIndex) return "All";
    const rectables::CCategory* c = categories ? categories->FindIndex(number) : nullptr;
    return c ? c->GetName() : std::string();
}

HRESULT GiveText(const std::string& ansi, BSTR* out, const GUID& iid) {
    *out = AllocAnsi(ansi);
    if (!*out) return ReportAutomationError(E_OUTOFMEMORY, iid);
    return S_OK;
}

// ---- ExpensePim -------------------------------------------------------------------------------------

namespace {

// The root object. Members check their out pointers and then find the table or view through the
// state bound by BindAutomation. Call routes each dispatch id to the matching member.
class CExpensePim : public AutomationObject<CExpensePim, IExpensePim> {
public:
    HRESULT get_Application(IDispatch** out) override {
        FRAME();
        return HostApplicationFor(out, kIid);
    }
    HRESULT get_ExpenseCategories(IExpenseCategories** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return Made(MakeExpenseCategories(), out);
    }
    HRESULT get_CurrentCategory(BSTR* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        CExpenseTable* table = AutomationTable();
        // Both are needed: the table names the category, and the document asks its views which
        // category they show.
        if (!table || !AutomationDocument()) return Fail(E_UNEXPECTED);
        ShownCategoryHint hint;
        hint.category = -1;  // no view answered: no category
        // Each view may write the category it shows into the hint; the last writer decides the
        // number looked up.
        AutomationDocument()->UpdateAllViews(HINT_SHOWN_CATEGORY, &hint);
        return GiveText(CategoryNameOf(table->GetCategoryManager(), hint.category), out, kIid);
    }
    HRESULT get_PaymentTypes(IPaymentTypes** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return Made(MakePaymentTypes(), out);
    }
    HRESULT get_ExpenseTypes(IExpenseTypes** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return Made(MakeExpenseTypes(), out);
    }
    HRESULT get_CurrencyTypes(ICurrencyTypes** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return Made(MakeCurrencyTypes(), out);
    }
    HRESULT get_ExpenseItems(BSTR category, IExpenseItems** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        // The name is matched to a category number, and a negative result means no match. Unlike
        // AddExpenseItem, this accepts the all-categories number.
        const int number = orvoshare::GetCategoryIndexHelper(*table->GetCategoryManager(), AnsiOf(category));
        if (number < 0) return Fail(E_BAD_CATEGORY);
        return Made(MakeExpenseItemsByCategory(number), out);
    }
    HRESULT get_SelectedExpenseItems(IExpenseItems** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        if (!AutomationTable()) return Fail(E_UNEXPECTED);
        return Made(MakeExpenseItemsFromSelection(), out);
    }
    HRESULT get_DefaultCurrency(LONG* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        *out = table->GetDefaultCurrency();
        return S_OK;
    }
    HRESULT get_DefaultDistanceUnit(LONG* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        *out = table->GetDistanceUnit();
        return S_OK;
    }
    HRESULT get_CustomCurrency(LONG index, ICurrencyType** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        if (index < 0 || index > 3) return Fail(E_BAD_INDEX);
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        // Custom currencies follow the standard ones, so index 0-3 maps to the standard count plus
        // the index: with N standard currencies, index 2 becomes N+2.
        const int number = CExpenseTable::GetStandardCurrencyCount() + index;
        rectables::CCurInfo info;
        (void)table->GetCurrencyInfo(number, info);
        if (info.GetSymbolString().empty() || info.GetCountryString().empty()) return Fail(E_NO_CUSTOM_CURRENCY);
        return Made(MakeCurrencyType(number, info.GetSymbolString(), info.GetCountryString()), out);
    }
    HRESULT ExpenseTypeIdToString(LONG id, BSTR* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        if (id < 0 || id >= CExpenseTable::GetExpenseTypeCount()) return Fail(E_BAD_EXPENSE_TYPE);
        return GiveText(CExpenseTable::GetExpenseTypeString(id), out, kIid);
    }
    HRESULT ExpenseTypeStringToId(BSTR description, LONG* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = -1;
        const std::string wanted = AnsiOf(description);
        for (int i = 0; i < CExpenseTable::GetExpenseTypeCount(); ++i)
            if (text::EqualsNoCase(CExpenseTable::GetExpenseTypeString(i), wanted)) {
                *out = i;
                return S_OK;
            }
        return Fail(E_BAD_EXPENSE_TYPE);
    }
    HRESULT PaymentTypeIdToString(LONG id, BSTR* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        if (id < 0 || id >= CExpenseTable::GetPaymentTypeCount()) return Fail(E_BAD_PAYMENT_TYPE);
        return GiveText(CExpenseTable::GetPaymentTypeString(id), out, kIid);
    }
    HRESULT PaymentTypeStringToId(BSTR description, LONG* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = -1;
        const std::string wanted = AnsiOf(description);
        for (int i = 0; i < CExpenseTable::GetPaymentTypeCount(); ++i)
            if (text::EqualsNoCase(CExpenseTable::GetPaymentTypeString(i), wanted)) {
                *out = i;
                return S_OK;
            }
        return Fail(E_BAD_PAYMENT_TYPE);
    }
    HRESULT CurrencyIdToInfo(LONG id, BSTR* symbol, BSTR* country) override {
        FRAME();
        if (!symbol || !country) return Fail(E_INVALIDARG);
        if (!IsValidCurrencyId(id)) return Fail(E_BAD_CURRENCY);
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        rectables::CCurInfo info;
        (void)table->GetCurrencyInfo(id, info);
        // Both texts are made before either is handed out, so a failure leaves the caller's
        // pointers untouched.
        Bstr s(info.GetSymbolString()), c(info.GetCountryString());
        if (!s.get() || !c.get()) return Fail(E_OUTOFMEMORY);
        *symbol = s.Detach();
        *country = c.Detach();
        return S_OK;
    }
    HRESULT CountryStringToCurrencyId(BSTR country, LONG* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = -1;
        const std::string wanted = AnsiOf(country);
        // An empty name is refused before the search, so it cannot match a custom slot whose
        // country is empty.
        if (wanted.empty()) return Fail(E_BAD_CURRENCY);
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        // The search covers the standard currencies and then the four custom slots after them, in
        // order, returning the first match.
        for (int n = 0; n < CExpenseTable::GetStandardCurrencyCount() + 4; ++n) {
            rectables::CCurInfo info;
            (void)table->GetCurrencyInfo(n, info);
            if (text::EqualsNoCase(info.GetCountryString(), wanted)) {
                *out = n;
                return S_OK;
            }
        }
        return Fail(E_BAD_CURRENCY);
    }
    HRESULT AddExpenseItem(BSTR category, double amount, IExpenseItem** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        // A read-only document refuses the write before anything is appended.
        if (AutomationReadOnly()) return Fail(E_READ_ONLY_FILE);
        const int number = orvoshare::GetCategoryIndexHelper(*table->GetCategoryManager(), AnsiOf(category));
        // The all-categories number cannot hold a record.
        if (number < 0 || number == orvoshare::kAllCategoriesIndex) return Fail(E_BAD_CATEGORY);
        std::string amountText;
        if (!FormatAutomationAmount(amount, amountText)) return Fail(E_BAD_AMOUNT);
        auto record = std::unique_ptr<CExpenseRecord>(new (std::nothrow) CExpenseRecord(*table, 1));
        // The blank record is appended first and its fields set afterwards. The amount is stored
        // as the text from FormatAutomationAmount.
        if (!record || table->AppendBlankRecord(*record) != rectables::kOk) return Fail(E_UNEXPECTED);
        record->SetCategoryId(number);
        record->SetPrivate(false);
        record->SetAmount(amountText);
        clock::LocalTime today = clock::LocalNow();
        // The date is today at local midnight, stored as a 32-bit time.
        today.hour = today.minute = today.second = 0;
        record->SetDate(static_cast<std::uint32_t>(clock::FromLocal(today)));
        record->SetCurrency(table->GetDefaultCurrency());
        record->SetExpenseType(rectables::kNewRecordType);
        record->SetPaymentType(rectables::kNewRecordPayment);
        // The item takes ownership of the record.
        IExpenseItem* item = MakeOwningItem(std::move(record));
        if (!item) return Fail(E_UNEXPECTED);
        *out = item;
        // Marks a reload for EndAutomation, so the view shows the new record.
        AutomationChangeFlags() |= kAutomationReload;
        return S_OK;
    }
    HRESULT GetExpenseItemByRecordId(LONG recordId, IExpenseItem** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        *out = nullptr;
        // Record id 0 is refused before any search.
        if (recordId == 0) return Fail(E_BAD_RECORD_ID);
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        rectables::CExpenseIterator it(*table);
        (void)it.SortByRecordId();
        auto record = std::unique_ptr<CExpenseRecord>(new (std::nothrow) CExpenseRecord(*table, 1));
        if (!record) return Fail(E_UNEXPECTED);
        // A found record that IsRecordValid rejects is reported the same way as a missing one.
        if (it.FindByRecordId(static_cast<std::uint32_t>(recordId), *record, 1) != rectables::kOk ||
            !orvoshare::IsRecordValid(*record))
            return Fail(E_BAD_RECORD_ID);
        IExpenseItem* item = MakeOwningItem(std::move(record));
        if (!item) return Fail(E_UNEXPECTED);
        *out = item;
        return S_OK;
    }
    HRESULT GetExpenseItemByKey(LONG, IExpenseItem** out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        return E_NOTIMPL;
    }
    HRESULT GetExchangeRate(LONG fromCurrency, LONG toCurrency, double* out) override {
        FRAME();
        if (!out) return Fail(E_INVALIDARG);
        if (!IsValidCurrencyId(fromCurrency) || !IsValidCurrencyId(toCurrency)) return Fail(E_BAD_CURRENCY);
        CExpenseView* view = AutomationView();
        if (!view || !AutomationTable()) return Fail(E_UNEXPECTED);
        RateTable rates;
        // Every slot the lookup leaves unset reads -1.
        rates.fill(-1.0);
        // The reference currency first, asking off: no dialog, no file.
        (void)view->Rates().GetExchangeRate(rates, toCurrency, fromCurrency, 0);
        *out = rates[static_cast<std::size_t>(ExpenseRates::RateIndex(fromCurrency))];
        return S_OK;
    }
    HRESULT GetCurrentTotalInfo(double* value, LONG* currencyId) override {
        FRAME();
        if (!value || !currencyId) return Fail(E_INVALIDARG);
        CExpenseView* view = AutomationView();
        if (!view || !AutomationTable()) return Fail(E_UNEXPECTED);
        *currencyId = view->Rates().m_totalCurrency;
        *value = view->Rates().m_total;
        return S_OK;
    }
    HRESULT CreateCategory(BSTR category) override {
        FRAME();
        CExpenseTable* table = AutomationTable();
        if (!table) return Fail(E_UNEXPECTED);
        if (AutomationReadOnly()) return Fail(E_READ_ONLY_FILE);
        const long answer = orvoshare::CreateCategoryHelper(*table->GetCategoryManager(), AnsiOf(category));
        // A non-zero answer from the helper is returned as the HRESULT itself.
        if (answer != 0) return Fail(static_cast<HRESULT>(answer));
        return S_OK;
    }

    // a[] is indexed as PimMembers declares the parameters, so a[0] is the first one. Ids missing
    // from the switch, such as 18 and 19, give DISP_E_MEMBERNOTFOUND.
    HRESULT Call(const MemberDesc& m, std::vector<VARIANT>& a, VARIANT* r) {
        switch (m.id) {
            case 1: return RetObject<IDispatch>(r, [&](IDispatch** o) { return get_Application(o); });
            case 2: return RetObject<IExpenseCategories>(r, [&](auto** o) { return get_ExpenseCategories(o); });
            case 3: return RetText(r, [&](BSTR* o) { return get_CurrentCategory(o); });
            case 4: return RetObject<IPaymentTypes>(r, [&](auto** o) { return get_PaymentTypes(o); });
            case 5: return RetObject<IExpenseTypes>(r, [&](auto** o) { return get_ExpenseTypes(o); });
            case 6: return RetObject<ICurrencyTypes>(r, [&](auto** o) { return get_CurrencyTypes(o); });
            case 7: return RetObject<IExpenseItems>(r, [&](auto** o) { return get_ExpenseItems(a[0].bstrVal, o); });
            case 8: return RetObject<IExpenseItems>(r, [&](auto** o) { return get_SelectedExpenseItems(o); });
            case 9: return RetLong(r, [&](LONG* o) { return get_DefaultCurrency(o); });
            case 10: return RetLong(r, [&](LONG* o) { return get_DefaultDistanceUnit(o); });
            case 11: return RetObject<ICurrencyType>(r, [&](auto** o) { return get_CustomCurrency(a[0].lVal, o); });
            case 12: return RetText(r, [&](BSTR* o) { return ExpenseTypeIdToString(a[0].lVal, o); });
            case 13: return RetLong(r, [&](LONG* o) { return ExpenseTypeStringToId(a[0].bstrVal, o); });
            case 14: return RetText(r, [&](BSTR* o) { return PaymentTypeIdToString(a[0].lVal, o); });
            case 15: return RetLong(r, [&](LONG* o) { return PaymentTypeStringToId(a[0].bstrVal, o); });
            case 16: {
                // The caller's texts are replaced.
                SysFreeString(*a[1].pbstrVal);
                SysFreeString(*a[2].pbstrVal);
                *a[1].pbstrVal = *a[2].pbstrVal = nullptr;
                // Each by-reference text is freed and nulled before the call, so a failing call
                // leaves nulls rather than freed pointers.
                return CurrencyIdToInfo(a[0].lVal, a[1].pbstrVal, a[2].pbstrVal);
            }
            case 17: return RetLong(r, [&](LONG* o) { return CountryStringToCurrencyId(a[0].bstrVal, o); });
            case 20:
                return RetObject<IExpenseItem>(r,
                                               [&](auto** o) { return AddExpenseItem(a[0].bstrVal, a[1].dblVal, o); });
            case 21:
                return RetObject<IExpenseItem>(r, [&](auto** o) { return GetExpenseItemByRecordId(a[0].lVal, o); });
            case 22: return RetObject<IExpenseItem>(r, [&](auto** o) { return GetExpenseItemByKey(a[0].lVal, o); });
            case 23: return RetDouble(r, [&](double* o) { return GetExchangeRate(a[0].lVal, a[1].lVal, o); });
            case 24: return GetCurrentTotalInfo(reinterpret_cast<double*>(a[0].plVal), a[1].plVal);
            case 25: return CreateCategory(a[0].bstrVal);
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // A collection or currency just made: handed out, or null and
    // E_UNEXPECTED.
    template <typename I>
    HRESULT Made(I* made, I** out) {
        *out = made;
        return made ? S_OK : Fail(E_UNEXPECTED);
    }
};

}  // namespace

IExpensePim* CreateExpensePim() {
    // With nothrow, running out of memory gives null instead of throwing.
    auto* pim = new (std::nothrow) CExpensePim;
    if (!pim) return nullptr;
    // The caller receives the single reference taken here.
    pim->AddRef();
    return pim;
}

}  // namespace orvo::expense
