// The automation model over a real expense table and view: the error
// reporting, the root's members, the collections and the expense item,
// the change bits the host applies, and what surviving objects answer once
// the data file or the published root is gone.
#include "modules/expense/automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/expense_view.h"
#include "modules/expense/expense_view_test_support.h"
#include "modules/hosting/sink_object.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {
namespace {

using namespace com;
using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Category ids used when records are added directly. The tests name the same categories "New York"
// and "Paris" through the root, so these ids must match the fixture's category table.
constexpr int kNewYork = 1, kParis = 2;

// Record values for the fixture's Add. Tests override only the fields they care about with
// designated initializers; every record defaults to the Paris category and is not private.
struct Fields {
    const char* date = "2024-03-04";
    int type = 5;
    const char* amount = "1";
    const char* vendor = "";
    int category = kParis;
    bool isPrivate = false;
    const char* city = "";
    const char* attendees = "";
    const char* note = "";
    int currency = 23;
    int payment = 7;
};

// Type library registered in SetUp so IDispatch can resolve member names and ids. The same
// descriptor is passed for both module arguments.
const TypeLibDesc kLib{
    LIBID_OrvoExpense,    1, 0, 1033, "OrvoExpense", "Orvo Desktop Expense Module", AutomationInterfaces(),
    AutomationCoclasses()};

// The error information left on this thread: GUID and description ("" and
// GUID_NULL when none).
struct Reported {
    // Zero-initialized, so when nothing was reported the interface reads as GUID_NULL.
    GUID iid{};
    std::string description, source;
    // Tells "no error object at all" apart from an object whose texts are empty.
    bool any = false;
};
// Reads the thread's error object and consumes it: GetErrorInfo hands it over and clears it. Each
// call therefore sees only what was reported since the previous one, which is why TearDown calls
// this to drop leftovers.
Reported TakeError() {
    Reported r;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE when nothing is set. Any result other than S_OK leaves `any`
    // false and both texts empty.
    if (GetErrorInfo(0, info.Out()) != S_OK) return r;
    r.any = true;
    (void)info->GetGUID(&r.iid);
    Bstr d, s;
    (void)info->GetDescription(d.Out());
    (void)info->GetSource(s.Out());
    r.description = d.Ansi();
    r.source = s.Ansi();
    return r;
}
// Builds the description the reporter is expected to write: the code in lowercase hex without
// leading zeros, " - ", then the table text. A code missing from kAutomationErrors yields "?",
// which no real description equals, so such codes cannot pass ExpectReported.
std::string Described(HRESULT hr) {
    for (const AutomationErrorText& e : kAutomationErrors)
        if (e.hr == hr) {
            char head[16];
            // The unsigned cast with %x makes S_OK print as "0x0". Sixteen bytes hold "0x", eight
            // hex digits, " - " and the terminator.
            std::snprintf(head, sizeof head, "0x%x - ", static_cast<unsigned>(hr));
            return head + std::string(e.text);
        }
    return "?";
}
// `hr` came back with error information for `iid` and its table text.
void ExpectReported(HRESULT got, HRESULT want, const GUID& iid, const std::string& what) {
    EXPECT_EQ(got, want) << what;
    Reported r = TakeError();
    EXPECT_TRUE(r.any) << what;
    EXPECT_EQ(r.iid, iid) << what;
    EXPECT_EQ(r.description, Described(want)) << what;
    // The source stays empty unless a ProgID is registered for the root's class, as the first test
    // shows.
    EXPECT_EQ(r.source, "") << what;
}

template <typename T>
ComPtr<T> Adopted(T* p) {
    // Takes over the reference the pointer arrives with. The live-object comparison in TearDown
    // only holds if that reference is balanced.
    return ComPtr<T>::Adopt(p);
}

// Runs every test over the shared view fixture; records added with Add start from the Fields
// defaults.
class Automation : public testutil::ViewFixture<Fields, testutil::NoAnswers> {
protected:
    Automation() : ViewFixture("automation", "AutomationForm") {}
    void SetUp() override {
        ViewFixture::SetUp();
        // An ASSERT inside the base SetUp only returns from it, so a fatal failure is checked here
        // before registering anything.
        if (HasFatalFailure()) return;
        const std::string file = RegisterModuleTypeLib(&kLib, &kLib);
        ASSERT_EQ(RegisterTypeLib(&kLib, file, ""), S_OK);
        // Taken after registration, so TearDown compares against a baseline that counts only
        // objects the test itself creates.
        liveBefore_ = LiveObjects();
    }
    void TearDown() override {
        // Unpublishes the root, drops the fixture's reference and unbinds document and view before
        // counting. The test's own smart pointers are already gone because the test body has
        // returned.
        hosting::PublishPimObject(nullptr);
        pim_.Reset();
        BindAutomation(nullptr, nullptr);
        (void)TakeError();
        // Every automation object created during the test must be released by now, or the count
        // differs from the baseline.
        EXPECT_EQ(LiveObjects(), liveBefore_);
        ViewFixture::TearDown();
    }
    // The view, bound and published as the control does it.
    IExpensePim* Open() {
        ViewFixture::Open();
        BindAutomation(&document_, view_.get());
        pim_ = Adopted(CreateExpensePim());
        hosting::PublishPimObject(pim_.get());
        // Binding and creating the root may set change bits; clearing them here means each test's
        // flag checks see only its own calls.
        AutomationChangeFlags() = 0;
        // Returns a raw pointer; pim_ keeps the reference alive until TearDown.
        return pim_.get();
    }
    ComPtr<IExpenseItems> Items(const char* category) {
        ComPtr<IExpenseItems> items;
        // A failure is logged with the category name and leaves the returned pointer null.
        EXPECT_EQ(pim_->get_ExpenseItems(Bstr(category).get(), items.Out()), S_OK) << category;
        return items;
    }
    ComPtr<IExpenseItem> ItemAt(IExpenseItems* items, LONG i) {
        ComPtr<IExpenseItem> item;
        EXPECT_EQ(items->get_Item(i, item.Out()), S_OK) << i;
        return item;
    }
    ComPtr<IExpenseItem> NewItem(const char* category = "Paris", double amount = 1) {
        ComPtr<IExpenseItem> item;
        // Goes through the root, so it sets the reload bit like any add. Tests that measure flags
        // clear them after calling this.
        EXPECT_EQ(pim_->AddExpenseItem(Bstr(category).get(), amount, item.Out()), S_OK);
        return item;
    }
    static std::string Text(const std::function<HRESULT(BSTR*)>& get) {
        // The Bstr frees the string. If the getter fails, whatever text it left is still returned
        // after the logged failure.
        Bstr s;
        EXPECT_EQ(get(s.Out()), S_OK);
        return s.Ansi();
    }

    ComPtr<IExpensePim> pim_;
    long liveBefore_ = 0;
};

// ---- error reporting and the rules ---------------------------------------------------------------------

TEST_F(Automation, EveryErrorIsReportedWithItsTextAndTheReportersIid) {
    // Pins the error table at 19 entries, so adding or removing an entry fails here before the
    // loop runs.
    ASSERT_EQ(std::size(kAutomationErrors), 19u);
    for (const AutomationErrorText& e : kAutomationErrors) {
        EXPECT_NE(e.stringId, 32842);
        // Reports each code against ICurrencyType, an interface unrelated to the code. This shows
        // the reporter records whatever interface it is given.
        ExpectReported(ReportAutomationError(e.hr, IID_ICurrencyType), e.hr, IID_ICurrencyType, e.text);
    }
    // Without a text; a zero result.
    EXPECT_EQ(ReportAutomationError(E_FAIL, IID_IExpenseItem), E_FAIL);
    // E_FAIL has no table entry. The result comes back unchanged and the description falls back to
    // "Unknown Error." after the hex prefix.
    EXPECT_EQ(TakeError().description, "0x80004005 - Unknown Error.");
    // A success code reported as an error turns into DISP_E_EXCEPTION, so a caller never sees
    // success with error information set. The description still formats the original zero.
    EXPECT_EQ(ReportAutomationError(S_OK, IID_IExpenseItem), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeError().description, "0x0 - Unknown Error.");
    // A text the language library lacks.
    const std::string source = mfc::AfxGetModuleState()->resourceFile;
    // Points the resource library at a file that does not exist. E_BAD_INDEX is in the table, yet
    // its text cannot be loaded, so the fallback text appears.
    mfc::AfxGetModuleState()->resourceFile = (dir_.path() / "none.so").string();
    EXPECT_EQ(ReportAutomationError(E_BAD_INDEX, IID_IExpenseItems), E_BAD_INDEX);
    EXPECT_EQ(TakeError().description, "0x80006012 - Unknown Error.");
    // Restored directly; the checks before it are EXPECTs and never return early.
    mfc::AfxGetModuleState()->resourceFile = source;
    // A ProgID registered for the root's class becomes the source.
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine,
                                    ClassesKey("CLSID\\" + GuidText(CLSID_ExpensePim) + "\\ProgID"), "", "Test.Pim"));
    (void)ReportAutomationError(E_UNEXPECTED, IID_IExpensePim);
    // The ProgID registered under the root's class id becomes the source, shown here for a report
    // against the root's interface.
    EXPECT_EQ(TakeError().source, "Test.Pim");
    // No error information object: nothing is set, the result stands.
    FailForTesting("CreateErrorInfo", E_OUTOFMEMORY);
    EXPECT_EQ(ReportAutomationError(E_BAD_DATE, IID_IExpenseItem), E_BAD_DATE);
    EXPECT_FALSE(TakeError().any);
    // Clears the injected fault so later steps and tests create error objects normally.
    ClearFaultsForTesting();
}

TEST_F(Automation, AmountAndCurrencyRules) {
    // Accepted amounts become seven significant characters. For example, 2500.125 gives "2500.12",
    // 99.999999 rounds up to "100.000", and 123456.5 gives "123456." with a trailing point.
    // Refused are 9999999.5 (it would round to eight digits), any negative even one rounding to
    // zero, 10000000 and NaN.
    struct {
        double value;
        const char* text;  // null: refused
    } cases[] = {{12.5, "12.5000"},     {2500.125, "2500.12"}, {99.999999, "100.000"}, {9999999, "9999999"},
                 {123456.5, "123456."}, {0.000004, "0.00000"}, {0, "0.00000"},         {9999999.5, nullptr},
                 {-0.000001, nullptr},  {-0.01, nullptr},      {10000000, nullptr},    {std::nan(""), nullptr}};
    for (const auto& c : cases) {
        // A sentinel. Its content is only checked when the amount is accepted; on refusal just the
        // false result is checked.
        std::string text = "unchanged";
        EXPECT_EQ(FormatAutomationAmount(c.value, text), c.text != nullptr) << c.value;
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.value;
        }
    }
    // Valid currency ids are 0 to 32 and 37 to 41. The scan from -2 to 45 crosses both edges of
    // each range.
    for (long n = -2; n <= 45; ++n) EXPECT_EQ(IsValidCurrencyId(n), (n >= 0 && n <= 32) || (n >= 37 && n <= 41)) << n;
}

// ---- the root ----------------------------------------------------------------------------------------------

TEST_F(Automation, NullOutPointersAreInvalidArguments) {
    IExpensePim* pim = Open();
    // One record, so the "All" collection has an item at index 0 to test.
    Add({});
    ComPtr<IExpenseItems> items = Items("All");
    ComPtr<IExpenseItem> item = ItemAt(items.get(), 0);
    ComPtr<ICurrencyTypes> currencies;
    ASSERT_EQ(pim->get_CurrencyTypes(currencies.Out()), S_OK);
    ComPtr<ICurrencyType> currency;
    ASSERT_EQ(currencies->get_Item(0, currency.Out()), S_OK);
    ComPtr<IPaymentTypes> payments;
    ASSERT_EQ(pim->get_PaymentTypes(payments.Out()), S_OK);
    ComPtr<IPaymentType> payment;
    ASSERT_EQ(payments->get_Item(0, payment.Out()), S_OK);
    ComPtr<IExpenseCategories> categories;
    ASSERT_EQ(pim->get_ExpenseCategories(categories.Out()), S_OK);
    Bstr paris("Paris");
    // Dummy outputs for the other parameter, so each case nulls exactly one out pointer.
    BSTR s = nullptr;
    LONG l = 0;
    double d = 0;
    struct Case {
        const char* name;
        GUID iid;
        std::function<HRESULT()> call;
    } cases[] = {
        {"Application", IID_IExpensePim, [&] { return pim->get_Application(nullptr); }},
        {"ExpenseCategories", IID_IExpensePim, [&] { return pim->get_ExpenseCategories(nullptr); }},
        {"CurrentCategory", IID_IExpensePim, [&] { return pim->get_CurrentCategory(nullptr); }},
        {"PaymentTypes", IID_IExpensePim, [&] { return pim->get_PaymentTypes(nullptr); }},
        {"ExpenseTypes", IID_IExpensePim, [&] { return pim->get_ExpenseTypes(nullptr); }},
        {"CurrencyTypes", IID_IExpensePim, [&] { return pim->get_CurrencyTypes(nullptr); }},
        {"ExpenseItems", IID_IExpensePim, [&] { return pim->get_ExpenseItems(paris.get(), nullptr); }},
        {"SelectedExpenseItems", IID_IExpensePim, [&] { return pim->get_SelectedExpenseItems(nullptr); }},
        {"DefaultCurrency", IID_IExpensePim, [&] { return pim->get_DefaultCurrency(nullptr); }},
        {"DefaultDistanceUnit", IID_IExpensePim, [&] { return pim->get_DefaultDistanceUnit(nullptr); }},
        {"CustomCurrency", IID_IExpensePim, [&] { return pim->get_CustomCurrency(9, nullptr); }},
        {"ExpenseTypeIdToString", IID_IExpensePim, [&] { return pim->ExpenseTypeIdToString(99, nullptr); }},
        {"ExpenseTypeStringToId", IID_IExpensePim, [&] { return pim->ExpenseTypeStringToId(paris.get(), nullptr); }},
        {"PaymentTypeIdToString", IID_IExpensePim, [&] { return pim->PaymentTypeIdToString(99, nullptr); }},
        {"PaymentTypeStringToId", IID_IExpensePim, [&] { return pim->PaymentTypeStringToId(paris.get(), nullptr); }},
        {"CurrencyIdToInfo symbol", IID_IExpensePim, [&] { return pim->CurrencyIdToInfo(99, nullptr, &s); }},
        {"CurrencyIdToInfo country", IID_IExpensePim, [&] { return pim->CurrencyIdToInfo(99, &s, nullptr); }},
        {"CountryStringToCurrencyId", IID_IExpensePim,
         [&] { return pim->CountryStringToCurrencyId(nullptr, nullptr); }},
        {"AddExpenseItem", IID_IExpensePim, [&] { return pim->AddExpenseItem(paris.get(), 1, nullptr); }},
        {"GetExpenseItemByRecordId", IID_IExpensePim, [&] { return pim->GetExpenseItemByRecordId(0, nullptr); }},
        {"GetExpenseItemByKey", IID_IExpensePim, [&] { return pim->GetExpenseItemByKey(1, nullptr); }},
        {"GetExchangeRate", IID_IExpensePim, [&] { return pim->GetExchangeRate(99, 0, nullptr); }},
        {"GetCurrentTotalInfo value", IID_IExpensePim, [&] { return pim->GetCurrentTotalInfo(nullptr, &l); }},
        {"GetCurrentTotalInfo currency", IID_IExpensePim, [&] { return pim->GetCurrentTotalInfo(&d, nullptr); }},
        {"Items.Application", IID_IExpenseItems, [&] { return items->get_Application(nullptr); }},
        {"Items.Pim", IID_IExpenseItems, [&] { return items->get_Pim(nullptr); }},
        {"Items.Count", IID_IExpenseItems, [&] { return items->get_Count(nullptr); }},
        {"Items.Item", IID_IExpenseItems, [&] { return items->get_Item(99, nullptr); }},
        {"Categories.Item", IID_IExpenseCategories, [&] { return categories->get_Item(99, nullptr); }},
        {"Payments.Count", IID_IPaymentTypes, [&] { return payments->get_Count(nullptr); }},
        {"Payment.Description", IID_IPaymentType, [&] { return payment->get_Description(nullptr); }},
        {"Currency.Symbol", IID_ICurrencyType, [&] { return currency->get_Symbol(nullptr); }},
        {"Currency.Country", IID_ICurrencyType, [&] { return currency->get_Country(nullptr); }},
        {"Currency.Pim", IID_ICurrencyType, [&] { return currency->get_Pim(nullptr); }},
        {"Item.Category", IID_IExpenseItem, [&] { return item->get_Category(nullptr); }},
        {"Item.Amount", IID_IExpenseItem, [&] { return item->get_Amount(nullptr); }},
        {"Item.DateVb", IID_IExpenseItem, [&] { return item->get_DateVb(nullptr); }},
        {"Item.Currency", IID_IExpenseItem, [&] { return item->get_Currency(nullptr); }},
        {"Item.Pim", IID_IExpenseItem, [&] { return item->get_Pim(nullptr); }},
    };
    // Each call must fail with E_INVALIDARG against the interface it was made on. That holds even
    // when another argument is also bad, such as index 99 or the empty-table lookups, so the null
    // check comes first.
    for (const Case& c : cases) ExpectReported(c.call(), E_INVALIDARG, c.iid, c.name);
    // Refusals set no change bits.
    EXPECT_EQ(AutomationChangeFlags(), 0);
}

TEST_F(Automation, TheRootsLookupsAndTheirRefusals) {
    IExpensePim* pim = Open();
    // Custom currencies: index range, a custom one without texts, one with.
    ComPtr<ICurrencyType> custom;
    // Indices -1 and 4 are out of range; the out pointer is left null.
    for (LONG index : {-1, 4}) {
        ExpectReported(pim->get_CustomCurrency(index, custom.Out()), E_BAD_INDEX, IID_IExpensePim, "index");
        EXPECT_FALSE(custom);
    }
    // Index 1 is in range, but a slot without texts is refused with its own error.
    ExpectReported(pim->get_CustomCurrency(1, custom.Out()), E_NO_CUSTOM_CURRENCY, IID_IExpensePim, "empty");
    EXPECT_FALSE(custom);
    ASSERT_EQ(Table().SetCustomCurrency(1, "Atlantis", "AT$", 1033), rectables::kOk);
    ASSERT_EQ(pim->get_CustomCurrency(1, custom.Out()), S_OK);
    LONG id = 0;
    EXPECT_EQ(custom->get_Id(&id), S_OK);
    // A custom currency's id follows the standard ones: the standard count plus its slot index.
    EXPECT_EQ(id, CExpenseTable::GetStandardCurrencyCount() + 1);
    EXPECT_EQ(Text([&](BSTR* o) { return custom->get_Country(o); }), "Atlantis");
    EXPECT_EQ(Text([&](BSTR* o) { return custom->get_Symbol(o); }), "AT$");

    // Currency numbers: 33 to 36 refused, 37 to 41 taken, for both members.
    for (LONG n : {33, 34, 35, 36, 42, -1}) {
        BSTR symbol = nullptr, country = nullptr;
        double rate = 0;
        ExpectReported(pim->CurrencyIdToInfo(n, &symbol, &country), E_BAD_CURRENCY, IID_IExpensePim, "info");
        ExpectReported(pim->GetExchangeRate(n, 0, &rate), E_BAD_CURRENCY, IID_IExpensePim, "from");
        ExpectReported(pim->GetExchangeRate(0, n, &rate), E_BAD_CURRENCY, IID_IExpensePim, "to");
    }
    for (LONG n : {37, 38, 39, 40, 41}) {
        Bstr symbol, country;
        EXPECT_EQ(pim->CurrencyIdToInfo(n, symbol.Out(), country.Out()), S_OK) << n;
        double rate = 0;
        EXPECT_EQ(pim->GetExchangeRate(n, 23, &rate), S_OK) << n;
        // Converting a currency to itself gives a rate of exactly 1.0.
        EXPECT_EQ(pim->GetExchangeRate(n, n, &rate), S_OK) << n;
        EXPECT_EQ(rate, 1.0) << n;
    }
    Bstr symbol, country;
    // Id 39 reports the custom country set above.
    ASSERT_EQ(pim->CurrencyIdToInfo(39, symbol.Out(), country.Out()), S_OK);
    EXPECT_EQ(country.Ansi(), "Atlantis");

    // Names to numbers, any case; unknown leaves -1.
    LONG n = 0;
    // Type names match in any case, and the id maps back to the canonical spelling.
    EXPECT_EQ(pim->ExpenseTypeStringToId(Bstr("lUnCh").get(), &n), S_OK);
    EXPECT_EQ(Text([&](BSTR* o) { return pim->ExpenseTypeIdToString(n, o); }), "Lunch");
    ExpectReported(pim->ExpenseTypeStringToId(Bstr("Brunch").get(), &n), E_BAD_EXPENSE_TYPE, IID_IExpensePim, "t");
    // The out value is written even on refusal: an unknown name leaves -1.
    EXPECT_EQ(n, -1);
    // 28 is past the last expense type; 27 is accepted in the item test.
    ExpectReported(pim->ExpenseTypeIdToString(28, symbol.Out()), E_BAD_EXPENSE_TYPE, IID_IExpensePim, "t28");
    EXPECT_EQ(pim->PaymentTypeStringToId(Bstr("CASH").get(), &n), S_OK);
    EXPECT_EQ(Text([&](BSTR* o) { return pim->PaymentTypeIdToString(n, o); }), "Cash");
    ExpectReported(pim->PaymentTypeStringToId(Bstr("IOU").get(), &n), E_BAD_PAYMENT_TYPE, IID_IExpensePim, "p");
    EXPECT_EQ(n, -1);
    ExpectReported(pim->PaymentTypeIdToString(8, symbol.Out()), E_BAD_PAYMENT_TYPE, IID_IExpensePim, "p8");
    // The country lookup also reaches custom currencies and ignores case.
    EXPECT_EQ(pim->CountryStringToCurrencyId(Bstr("ATLANTIS").get(), &n), S_OK);
    EXPECT_EQ(n, 39);
    // An empty country is refused and, like the other name lookups, leaves -1.
    ExpectReported(pim->CountryStringToCurrencyId(Bstr("").get(), &n), E_BAD_CURRENCY, IID_IExpensePim, "empty");
    EXPECT_EQ(n, -1);

    // The view's state: all categories shown, its total.
    EXPECT_EQ(Text([&](BSTR* o) { return pim->get_CurrentCategory(o); }), "All");
    double value = -1;
    LONG total = -1;
    // The total and its currency come straight from the view's rates.
    EXPECT_EQ(pim->GetCurrentTotalInfo(&value, &total), S_OK);
    EXPECT_EQ(total, view_->Rates().m_totalCurrency);
    EXPECT_EQ(value, view_->Rates().m_total);
    EXPECT_EQ(pim->get_DefaultCurrency(&n), S_OK);
    EXPECT_EQ(n, Table().GetDefaultCurrency());
    EXPECT_EQ(pim->get_DefaultDistanceUnit(&n), S_OK);
    EXPECT_EQ(n, Table().GetDistanceUnit());
    // The key lookup: not implemented, and the caller's error stays.
    (void)ReportAutomationError(E_BAD_DATE, IID_IExpenseItem);
    ComPtr<IExpenseItem> none;
    EXPECT_EQ(pim->GetExpenseItemByKey(1, none.Out()), E_NOTIMPL);
    EXPECT_EQ(TakeError().description, Described(E_BAD_DATE));
    // None of the lookups set change bits.
    EXPECT_EQ(AutomationChangeFlags(), 0);
}

TEST_F(Automation, AddExpenseItemMakesTheDefaultRecordOrRefusesBeforeAnyChange) {
    clock::FakeSource now(1718461845);  // 2024-06-15 14:30:45 UTC
    clock::ScopedSource pinned(now);
    IExpensePim* pim = Open();
    // A distinctive default currency, so the new record's currency can be seen to come from the
    // table.
    Table().SetDefaultCurrency(12);
    ComPtr<IExpenseItem> item;
    struct {
        const char* category;
        double amount;
        HRESULT hr;
    } refused[] = {{"All", 1, E_BAD_CATEGORY},
                   {"Nowhere", 1, E_BAD_CATEGORY},
                   {"paris", 1, E_BAD_CATEGORY},
                   {"Paris", -0.01, E_BAD_AMOUNT},
                   {"Paris", 10000000, E_BAD_AMOUNT}};
    for (const auto& c : refused) {
        ExpectReported(pim->AddExpenseItem(Bstr(c.category).get(), c.amount, item.Out()), c.hr, IID_IExpensePim,
                       c.category);
        // Each refusal leaves the out pointer null.
        EXPECT_FALSE(item);
    }
    // No record is written and no bit set, so every check runs before any change.
    EXPECT_EQ(Table().GetRecordCount(), 0);
    EXPECT_EQ(AutomationChangeFlags(), 0);

    ASSERT_EQ(pim->AddExpenseItem(Bstr("Paris").get(), 123456.5, item.Out()), S_OK);
    // A successful add sets the reload bit and nothing else.
    EXPECT_EQ(AutomationChangeFlags(), kAutomationReload);
    CExpenseRecord r(Table(), 1);
    rectables::CExpenseIterator it(Table());
    ASSERT_EQ(it.FindFirst(r, 1), rectables::kOk);
    // The amount is stored as formatted text: 123456.5 becomes "123456.".
    EXPECT_EQ(r.GetAmount(), "123456.");
    EXPECT_EQ(r.GetCategoryId(), kParis);
    // The record's date is the local day of the pinned clock.
    EXPECT_EQ(r.GetDate(), testutil::LocalDate("2024-06-15"));
    EXPECT_EQ(r.GetCurrency(), 12);
    EXPECT_EQ(r.GetExpenseType(), 17);
    EXPECT_EQ(r.GetPaymentType(), 7);
    EXPECT_FALSE(r.IsPrivate());
    double amount = 0;
    EXPECT_EQ(item->get_Amount(&amount), S_OK);
    // The item reads back the stored text, 123456.0, not the 123456.5 that was passed in.
    EXPECT_EQ(amount, 123456.0);

    // By record id: 0 refused before searching; found; deleted refused.
    ExpectReported(pim->GetExpenseItemByRecordId(0, item.Out()), E_BAD_RECORD_ID, IID_IExpensePim, "0");
    // Changes the record id directly on the table record, so the lookup below searches the new id.
    r.SetRecordId(4242);
    ComPtr<IExpenseItem> found;
    ASSERT_EQ(pim->GetExpenseItemByRecordId(4242, found.Out()), S_OK);
    EXPECT_EQ(Text([&](BSTR* o) { return found->get_Category(o); }), "Paris");
    ExpectReported(pim->GetExpenseItemByRecordId(4243, found.Out()), E_BAD_RECORD_ID, IID_IExpensePim, "none");
    // A miss leaves the out pointer null.
    EXPECT_FALSE(found);
    (void)r.SetStatus(4);
    ExpectReported(pim->GetExpenseItemByRecordId(4242, found.Out()), E_BAD_RECORD_ID, IID_IExpensePim, "deleted");
}

TEST_F(Automation, CreateCategoryAnswersAndCollectionsAreSnapshots) {
    IExpensePim* pim = Open();
    ComPtr<IExpenseCategories> before;
    ASSERT_EQ(pim->get_ExpenseCategories(before.Out()), S_OK);
    LONG countBefore = 0;
    ASSERT_EQ(before->get_Count(&countBefore), S_OK);
    struct {
        const char* name;
        HRESULT hr;
    } cases[] = {{"", E_BAD_CATEGORY_NAME},       {" Lead", E_BAD_CATEGORY_NAME},
                 {"Trail ", E_BAD_CATEGORY_NAME}, {"Sixteen letters!", E_BAD_CATEGORY_NAME},
                 {"Paris", E_CATEGORY_EXISTS},    {"Fifteen letters", S_OK}};
    for (const auto& c : cases) {
        HRESULT hr = pim->CreateCategory(Bstr(c.name).get());
        if (c.hr == S_OK)
            EXPECT_EQ(hr, S_OK);
        else
            ExpectReported(hr, c.hr, IID_IExpensePim, c.name);
    }
    // Creating categories sets no change bits.
    EXPECT_EQ(AutomationChangeFlags(), 0);
    LONG count = 0;
    ASSERT_EQ(before->get_Count(&count), S_OK);
    // The collection fetched earlier keeps its old count; each fetch takes a copy at that moment.
    EXPECT_EQ(count, countBefore);
    ComPtr<IExpenseCategories> after;
    ASSERT_EQ(pim->get_ExpenseCategories(after.Out()), S_OK);
    ASSERT_EQ(after->get_Count(&count), S_OK);
    ASSERT_EQ(count, countBefore + 1);
    std::vector<std::string> names;
    for (LONG i = 0; i < count; ++i) names.push_back(Text([&](BSTR* o) { return after->get_Item(i, o); }));
    EXPECT_NE(std::find(names.begin(), names.end(), "Fifteen letters"), names.end());
    // Fill every place: the 17th is refused.
    for (int i = 0; pim->CreateCategory(Bstr("Extra " + std::to_string(i)).get()) == S_OK; ++i) ASSERT_LT(i, 16);
    ExpectReported(pim->CreateCategory(Bstr("One more").get()), E_CATEGORY_LIMIT, IID_IExpensePim, "limit");
}

// ---- collections ------------------------------------------------------------------------------------------------

TEST_F(Automation, CollectionsCountAndIndexFromZero) {
    IExpensePim* pim = Open();
    // Three records: one in Paris, a private one in New York, and one in Paris that is then
    // archived.
    Add({.vendor = "paris", .category = kParis});
    Add({.vendor = "private", .category = kNewYork, .isPrivate = true});
    CExpenseRecord archived = Add({.vendor = "archived", .category = kParis});
    archived.SetArchiveBit(1);

    ComPtr<IPaymentTypes> payments;
    ComPtr<IExpenseTypes> types;
    ComPtr<ICurrencyTypes> currencies;
    ComPtr<IExpenseCategories> categories;
    ASSERT_EQ(pim->get_PaymentTypes(payments.Out()), S_OK);
    ASSERT_EQ(pim->get_ExpenseTypes(types.Out()), S_OK);
    ASSERT_EQ(pim->get_CurrencyTypes(currencies.Out()), S_OK);
    ASSERT_EQ(pim->get_ExpenseCategories(categories.Out()), S_OK);
    LONG n = 0;
    ASSERT_EQ(payments->get_Count(&n), S_OK);
    EXPECT_EQ(n, CExpenseTable::GetPaymentTypeCount());
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IPaymentType> p;
        ASSERT_EQ(payments->get_Item(i, p.Out()), S_OK);
        LONG id = -1;
        EXPECT_EQ(p->get_Id(&id), S_OK);
        // Payment ids equal their index in the collection.
        EXPECT_EQ(id, i);
        EXPECT_EQ(Text([&](BSTR* o) { return p->get_Description(o); }), CExpenseTable::GetPaymentTypeString(i));
    }
    ASSERT_EQ(types->get_Count(&n), S_OK);
    EXPECT_EQ(n, CExpenseTable::GetExpenseTypeCount());
    // Currencies without a country are left out: the standard ones with one.
    int withCountry = 0;
    for (int c = 0; c < CExpenseTable::GetStandardCurrencyCount(); ++c) {
        rectables::CCurInfo info;
        (void)Table().GetCurrencyInfo(c, info);
        withCountry += info.GetCountryString().empty() ? 0 : 1;
    }
    ASSERT_EQ(currencies->get_Count(&n), S_OK);
    EXPECT_EQ(n, withCountry);
    // Index errors on every collection, an empty one included.
    ComPtr<IExpenseItems> empty = Items("New York");
    // Adds a category straight through the manager, so its collection exists but holds no items.
    ASSERT_EQ(Table().GetCategoryManager()->Add(rectables::kAnyIndex, rectables::kFreshId, "Empty", false), 0);
    ComPtr<IExpenseItems> none = Items("Empty");
    ASSERT_EQ(none->get_Count(&n), S_OK);
    EXPECT_EQ(n, 0);
    ComPtr<IUnknown> got;
    BSTR s = nullptr;
    // -1 and 99 are refused on every collection.
    for (LONG bad : {-1, 99}) {
        ExpectReported(payments->get_Item(bad, reinterpret_cast<IPaymentType**>(got.Out())), E_BAD_INDEX,
                       IID_IPaymentTypes, "payments");
        ExpectReported(types->get_Item(bad, reinterpret_cast<IExpenseType**>(got.Out())), E_BAD_INDEX,
                       IID_IExpenseTypes, "types");
        ExpectReported(currencies->get_Item(bad, reinterpret_cast<ICurrencyType**>(got.Out())), E_BAD_INDEX,
                       IID_ICurrencyTypes, "currencies");
        ExpectReported(categories->get_Item(bad, &s), E_BAD_INDEX, IID_IExpenseCategories, "categories");
    }
    ExpectReported(none->get_Item(0, reinterpret_cast<IExpenseItem**>(got.Out())), E_BAD_INDEX, IID_IExpenseItems,
                   "empty");
    ASSERT_EQ(payments->get_Count(&n), S_OK);
    // An index equal to the count is refused; the upper bound is exclusive.
    ExpectReported(payments->get_Item(n, reinterpret_cast<IPaymentType**>(got.Out())), E_BAD_INDEX, IID_IPaymentTypes,
                   "count");

    // All: every category, private kept, archived left out; unknown names.
    ComPtr<IExpenseItems> all = Items("All");
    ASSERT_EQ(all->get_Count(&n), S_OK);
    // "All" spans categories and keeps the private record, but leaves out the archived one.
    ASSERT_EQ(n, 2);
    std::vector<std::string> vendors;
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IExpenseItem> item = ItemAt(all.get(), i);
        vendors.push_back(Text([&](BSTR* o) { return item->get_Vendor(o); }));
    }
    // Items come in table order.
    EXPECT_EQ(vendors, (std::vector<std::string>{"paris", "private"}));
    ComPtr<IExpenseItems> missing;
    // An unknown category name leaves the out pointer null.
    ExpectReported(pim->get_ExpenseItems(Bstr("Rome").get(), missing.Out()), E_BAD_CATEGORY, IID_IExpensePim, "rome");
    EXPECT_FALSE(missing);
}

TEST_F(Automation, ItemsKeepTheirCollectionAndDeletedRecordsAreRefused) {
    IExpensePim* pim = Open();
    Add({.vendor = "one"});
    CExpenseRecord two = Add({.vendor = "two"});
    ComPtr<IExpenseItems> paris = Items("Paris");
    ComPtr<IExpenseItem> first = ItemAt(paris.get(), 0);
    // After this only the item holds a reference to the collection.
    paris.Reset();  // the item holds the collection
    EXPECT_EQ(Text([&](BSTR* o) { return first->get_Vendor(o); }), "one");

    paris = Items("Paris");
    (void)two.SetStatus(4);
    ComPtr<IExpenseItem> item;
    ExpectReported(paris->get_Item(1, item.Out()), E_DELETED_RECORD, IID_IExpenseItems, "deleted");
    EXPECT_FALSE(item);

    // The selection: none, then two rows.
    ComPtr<IExpenseItems> selected;
    // With no rows selected the selection collection exists and is empty.
    view_->List().DeselectAll();
    ASSERT_EQ(pim->get_SelectedExpenseItems(selected.Out()), S_OK);
    LONG n = -1;
    ASSERT_EQ(selected->get_Count(&n), S_OK);
    EXPECT_EQ(n, 0);
    Add({.vendor = "three", .isPrivate = true});
    view_->RefillList();
    // The list shows "one" and "three", since "two" was deleted, so selecting every row gives two
    // items.
    for (int row = 0; row < view_->List().GetItemCount(); ++row) view_->List().SetItemSelected(row, true);
    ASSERT_EQ(pim->get_SelectedExpenseItems(selected.Out()), S_OK);
    ASSERT_EQ(selected->get_Count(&n), S_OK);
    ASSERT_EQ(n, 2);
    // The view's list reloads: the collection's records are its own.
    view_->RefillList();
    view_->ClearList();
    ComPtr<IExpenseItem> kept = ItemAt(selected.get(), 1);
    EXPECT_EQ(Text([&](BSTR* o) { return kept->get_Vendor(o); }), "three");
}

// ---- the expense item ---------------------------------------------------------------------------------------------

TEST_F(Automation, EveryPutChecksInOrderAndSetsExactlyItsBit) {
    Open();
    ComPtr<IExpenseItem> item = NewItem();
    IExpenseItem* i = item.get();
    const std::string thirty = "Abcdefghijklmnopqrstuvwxyz0123";
    // 5000 characters; notes and attendees keep only the first 4096.
    const std::string longNote(5000, 'n');
    const LONG march = static_cast<LONG>(testutil::LocalDate("2024-03-04"));
    const LONG beyond = static_cast<LONG>(testutil::LocalDate("2032-01-01"));
    struct Case {
        // `bit` is the exact change value expected after the single put. Bit 2 is for category,
        // private flag, dates and expense type; bit 1 is for texts, amount, payment and currency.
        // Refusals set nothing. All cases run in order on one item, so the reads below reflect the
        // last accepted put of each property.
        const char* name;
        std::function<HRESULT()> put;
        HRESULT hr;
        int bit;
    } cases[] = {
        {"Category Paris->New York", [&] { return i->put_Category(Bstr("New York").get()); }, S_OK, 2},
        {"Category All", [&] { return i->put_Category(Bstr("All").get()); }, E_BAD_CATEGORY, 0},
        {"Category unknown", [&] { return i->put_Category(Bstr("Rome").get()); }, E_BAD_CATEGORY, 0},
        {"Private 1", [&] { return i->put_Private(1); }, S_OK, 2},
        {"Private 2", [&] { return i->put_Private(2); }, E_BAD_PRIVATE_FLAG, 0},
        {"Note", [&] { return i->put_Note(Bstr(longNote).get()); }, S_OK, 1},
        {"Amount", [&] { return i->put_Amount(1234567.125); }, S_OK, 1},
        {"Amount high", [&] { return i->put_Amount(9999999.5); }, E_BAD_AMOUNT, 0},
        {"Amount low", [&] { return i->put_Amount(-0.000001); }, E_BAD_AMOUNT, 0},
        {"Vendor", [&] { return i->put_Vendor(Bstr(thirty).get()); }, S_OK, 1},
        {"City", [&] { return i->put_City(Bstr(thirty).get()); }, S_OK, 1},
        {"Attendees", [&] { return i->put_Attendees(Bstr(longNote).get()); }, S_OK, 1},
        {"Date", [&] { return i->put_Date(march); }, S_OK, 2},
        {"Date beyond 2031", [&] { return i->put_Date(beyond); }, E_BAD_DATE, 0},
        {"Date negative", [&] { return i->put_Date(-1); }, E_BAD_DATE, 0},
        {"DateVb", [&] { return i->put_DateVb(45355.5); }, S_OK, 2},
        {"DateVb 1969", [&] { return i->put_DateVb(25568.0); }, E_BAD_DATE, 0},
        {"ExpenseType", [&] { return i->put_ExpenseType(27); }, S_OK, 2},
        {"ExpenseType 28", [&] { return i->put_ExpenseType(28); }, E_BAD_EXPENSE_TYPE, 0},
        {"PaymentType", [&] { return i->put_PaymentType(2); }, S_OK, 1},
        {"PaymentType 8", [&] { return i->put_PaymentType(8); }, E_BAD_PAYMENT_TYPE, 0},
        {"Currency 37", [&] { return i->put_Currency(37); }, S_OK, 1},
        {"Currency 33", [&] { return i->put_Currency(33); }, E_BAD_CURRENCY, 0},
    };
    for (const Case& c : cases) {
        // Cleared before each case so the comparison sees only that put's bit.
        AutomationChangeFlags() = 0;
        if (c.hr == S_OK)
            EXPECT_EQ(c.put(), S_OK) << c.name;
        else
            ExpectReported(c.put(), c.hr, IID_IExpenseItem, c.name);
        EXPECT_EQ(AutomationChangeFlags(), c.bit) << c.name;
    }
    // What the gets read back.
    EXPECT_EQ(Text([&](BSTR* o) { return i->get_Category(o); }), "New York");
    // Vendor and city keep only their first 24 characters.
    EXPECT_EQ(Text([&](BSTR* o) { return i->get_Vendor(o); }), thirty.substr(0, 24));
    EXPECT_EQ(Text([&](BSTR* o) { return i->get_City(o); }), thirty.substr(0, 24));
    EXPECT_EQ(Text([&](BSTR* o) { return i->get_Note(o); }).size(), 4096u);
    EXPECT_EQ(Text([&](BSTR* o) { return i->get_Attendees(o); }).size(), 4096u);
    double amount = 0;
    EXPECT_EQ(i->get_Amount(&amount), S_OK);
    // 1234567.125 is stored as seven significant characters, so it reads back as 1234567.0.
    EXPECT_EQ(amount, 1234567.0);
    LONG v = 0;
    EXPECT_EQ(i->get_Private(&v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(i->get_Currency(&v), S_OK);
    EXPECT_EQ(v, 37);
    EXPECT_EQ(i->get_Date(&v), S_OK);
    // The DateVb put came after the plain date put, so the item holds local noon of that day.
    EXPECT_EQ(v, static_cast<LONG>(testutil::LocalDate("2024-03-04 12")));
    DATE date = 0;
    EXPECT_EQ(i->get_DateVb(&date), S_OK);
    // A serial with a half day reads back exactly.
    EXPECT_EQ(date, 45355.5);
    // Key: not implemented, no error information, the earlier one kept.
    (void)ReportAutomationError(E_BAD_AMOUNT, IID_IExpenseItem);
    // get_Key returns E_NOTIMPL, even for a null pointer, and leaves the earlier error in place.
    EXPECT_EQ(i->get_Key(&v), E_NOTIMPL);
    EXPECT_EQ(i->get_Key(nullptr), E_NOTIMPL);
    EXPECT_EQ(TakeError().description, Described(E_BAD_AMOUNT));
}

TEST_F(Automation, DeleteMarksTheRecordAndTheItemRefusesAfterwards) {
    Open();
    ComPtr<IExpenseItem> item = NewItem();
    ComPtr<IExpenseItem> archived = NewItem();
    AutomationChangeFlags() = 0;
    // An archive flag of 2 is refused and sets no bit.
    ExpectReported(item->Delete(2), E_BAD_ARCHIVE_FLAG, IID_IExpenseItem, "2");
    EXPECT_EQ(AutomationChangeFlags(), 0);
    EXPECT_EQ(item->Delete(0), S_OK);
    // Delete(0) marks the record deleted and requests a reload; Delete(1) archives instead.
    EXPECT_EQ(AutomationChangeFlags(), kAutomationReload);
    EXPECT_EQ(archived->Delete(1), S_OK);
    LONG v = 0;
    BSTR s = nullptr;
    // Both items now refuse reads, puts and a second delete with E_DELETED_RECORD. Invalid values
    // are still refused with their own error first.
    for (IExpenseItem* i : {item.get(), archived.get()}) {
        ExpectReported(i->get_StatusFlags(&v), E_DELETED_RECORD, IID_IExpenseItem, "status");
        ExpectReported(i->get_Vendor(&s), E_DELETED_RECORD, IID_IExpenseItem, "vendor");
        ExpectReported(i->put_Note(Bstr("x").get()), E_DELETED_RECORD, IID_IExpenseItem, "note");
        ExpectReported(i->Delete(0), E_DELETED_RECORD, IID_IExpenseItem, "delete");
        // The value is checked before the record.
        ExpectReported(i->put_Private(2), E_BAD_PRIVATE_FLAG, IID_IExpenseItem, "private");
        ExpectReported(i->Delete(2), E_BAD_ARCHIVE_FLAG, IID_IExpenseItem, "archive flag");
    }
    CExpenseRecord r(Table(), 1);
    rectables::CExpenseIterator it(Table());
    ASSERT_EQ(it.FindFirst(r, 0), rectables::kOk);
    // Status 4 is what a deletion leaves on the first record; the second only carries the archive
    // mark.
    EXPECT_EQ(r.GetStatus(), 4);
    ASSERT_EQ(it.FindNext(r, 0), rectables::kOk);
    EXPECT_TRUE(r.IsArchived());
}

// ---- the host's frame: flags, data file, revocation, dispatch ---------------------------------------------------

TEST_F(Automation, EndAutomationRefreshesTheViewOnceAndBeginClears) {
    Open();
    Add({.vendor = "old"});
    view_->RefillList();
    // Pending bits from before the script must be dropped by BeginAutomation.
    AutomationChangeFlags() = 3;
    BeginAutomation();
    EXPECT_EQ(AutomationChangeFlags(), 0);
    ComPtr<IExpenseItem> item = NewItem("New York", 5);
    // Changes made during the script are not shown until EndAutomation.
    EXPECT_EQ(view_->List().GetItemCount(), 1);  // not refreshed during the script
    EXPECT_EQ(item->put_Vendor(Bstr("new").get()), S_OK);
    const int repaints = view_->List().RepaintCount();
    EndAutomation();
    EXPECT_EQ(AutomationChangeFlags(), 0);
    EXPECT_EQ(view_->List().GetItemCount(), 2);
    // The refresh reloads the list and repaints it, leaving the first row selected.
    EXPECT_EQ(view_->List().GetSelectedRows(), std::vector<int>{0});
    const int after = view_->List().RepaintCount();
    EXPECT_GT(after, repaints);
    // A second end changes nothing.
    EndAutomation();
    EXPECT_EQ(view_->List().RepaintCount(), after);
    EXPECT_EQ(view_->List().GetItemCount(), 2);
}

TEST_F(Automation, WithoutADataFileTheRootRefusesAndOldObjectsAnswerDeleted) {
    IExpensePim* pim = Open();
    Add({.vendor = "kept"});
    ComPtr<IExpenseItems> items = Items("All");
    ComPtr<IExpenseItem> item = ItemAt(items.get(), 0);
    ComPtr<IExpenseItem> added = NewItem();
    view_->ClearList();
    // Drops the table; from here on the root has no data file.
    document_.DeleteContents();
    ASSERT_EQ(document_.GetTable(), nullptr);
    ComPtr<IExpenseItems> none;
    LONG n = 0;
    // Root members that need the table answer E_UNEXPECTED.
    ExpectReported(pim->get_ExpenseItems(Bstr("All").get(), none.Out()), E_UNEXPECTED, IID_IExpensePim, "items");
    ExpectReported(pim->get_DefaultCurrency(&n), E_UNEXPECTED, IID_IExpensePim, "currency");
    ExpectReported(pim->AddExpenseItem(Bstr("Paris").get(), 1, item.Out()), E_UNEXPECTED, IID_IExpensePim, "add");
    BSTR s = nullptr;
    // Items and collections taken earlier answer E_DELETED_RECORD instead.
    ExpectReported(added->get_Vendor(&s), E_DELETED_RECORD, IID_IExpenseItem, "added");
    ComPtr<IExpenseItem> again;
    ExpectReported(items->get_Item(0, again.Out()), E_DELETED_RECORD, IID_IExpenseItems, "again");
}

TEST_F(Automation, PimAnswersUnexpectedOnceRevokedAndDispatchServesTheTable) {
    IExpensePim* pim = Open();
    Add({.vendor = "v"});
    ComPtr<IExpenseItems> items = Items("Paris");
    ComPtr<IExpensePim> back;
    ASSERT_EQ(items->get_Pim(back.Out()), S_OK);
    // A collection hands back the published root itself.
    EXPECT_EQ(back.get(), pim);
    back.Reset();

    // By name, any case, through IDispatch.
    ComPtr<IDispatch> d;
    ASSERT_EQ(QueryTo(pim, d), S_OK);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(QueryTo(pim, support), S_OK);
    // Error information is declared only for the root's own interface.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IExpensePim), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IExpenseItem), S_FALSE);
    std::u16string name = u"expensetypestringtoid";
    char16_t* names[] = {name.data()};
    DISPID id = 0;
    // Member names resolve in any case.
    ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 13);
    std::vector<VARIANT> args{VarBstr(AllocAnsi("Taxi"))};
    VARIANT result;
    ASSERT_EQ(InvokeMethod(d.get(), id, args, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    // Frees the BSTR argument before the vector is reused.
    ClearArguments(&args);
    args = {VarI4(4)};
    EXCEPINFO excep;
    // Dispatch id 11 with argument 4 fails. The reported error arrives as DISP_E_EXCEPTION, with
    // scode and description copied from the error object.
    ASSERT_EQ(InvokeMethod(d.get(), 11, args, &result, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_BAD_INDEX);
    EXPECT_EQ(AnsiOf(excep.bstrDescription), Described(E_BAD_INDEX));
    ClearExcepInfo(&excep);
    // A put with its named argument.
    ComPtr<IExpenseItem> item = ItemAt(items.get(), 0);
    ComPtr<IDispatch> di;
    ASSERT_EQ(QueryTo(item.get(), di), S_OK);
    VARIANT value = VarR8(12.5);
    DISPID put = DISPID_PROPERTYPUT;
    // A property put needs the single named argument DISPID_PROPERTYPUT.
    DISPPARAMS p{&value, &put, 1, 1};
    ASSERT_EQ(di->Invoke(9, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr), S_OK);
    DISPPARAMS none;
    ASSERT_EQ(di->Invoke(9, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.dblVal, 12.5);

    // Revoking the published root makes collections, items and the root itself answer
    // E_UNEXPECTED.
    hosting::PublishPimObject(nullptr);
    ExpectReported(items->get_Pim(back.Out()), E_UNEXPECTED, IID_IExpenseItems, "items");
    ExpectReported(item->get_Pim(back.Out()), E_UNEXPECTED, IID_IExpenseItem, "item");
    ExpectReported(pim->get_Application(reinterpret_cast<IDispatch**>(back.Out())), E_UNEXPECTED, IID_IExpensePim,
                   "application");
}

TEST(AutomationHelpers, CategoriesRecordsAndDates) {
    // Pins local time so the date conversions below give fixed values.
    testing::ScopedTimeZone zone("Europe/Paris");
    rectables::CCategoryMgr m;
    ASSERT_EQ(m.Add(1, 1, "Paris", false), 0);
    EXPECT_EQ(orvoshare::GetCategoryIndexHelper(m, "Paris"), 1);
    // The index lookup is case-sensitive, and "All" maps to 16.
    EXPECT_EQ(orvoshare::GetCategoryIndexHelper(m, "PARIS"), -1);
    EXPECT_EQ(orvoshare::GetCategoryIndexHelper(m, "All"), 16);
    EXPECT_EQ(orvoshare::CreateCategoryHelper(m, "Rome"), 0);
    ASSERT_NE(m.FindName("Rome"), nullptr);
    // A created category is marked with a dirty name.
    EXPECT_TRUE(m.FindName("Rome")->IsNameDirty());

    // Dates are local: midnight of 1970-01-01 in Paris is an hour before 0.
    EXPECT_FALSE(orvoshare::IsDateWithOrvoRange(-1));
    // The range accepts time 0 and refuses anything before it.
    EXPECT_TRUE(orvoshare::IsDateWithOrvoRange(0));
    const std::int64_t last = 1956524399;  // 2031-12-31 23:59:59 in Paris
    EXPECT_TRUE(orvoshare::IsDateWithOrvoRange(last));
    EXPECT_FALSE(orvoshare::IsDateWithOrvoRange(last + 1));
    // At time 0, Paris is one hour ahead, so the local serial is 25569 plus one twenty-fourth of a
    // day.
    EXPECT_EQ(orvoshare::C2VbDateHelper(0), 25569.0 + 1.0 / 24);
    EXPECT_EQ(orvoshare::OrvoVb2CDate(25569.0 + 1.0 / 24), 0u);
    EXPECT_EQ(orvoshare::OrvoVb2CDate(45355.5), 1709550000u);  // 2024-03-04 12:00 in Paris
    // Local midnight at serial 25569 falls an hour before time 0. That, negatives, huge values,
    // NaN and 80000 (past the range) all give kNoTime.
    for (double bad : {25569.0, -1.0, 1e9, std::nan(""), 80000.0})
        EXPECT_EQ(orvoshare::OrvoVb2CDate(bad), orvoshare::kNoTime) << bad;
    // Times inside the range survive a conversion both ways, including the last second of the
    // first day and the last second allowed.
    for (std::uint32_t t : {0u, 86399u, 1709550000u, 1956524399u})
        EXPECT_EQ(orvoshare::OrvoVb2CDate(orvoshare::C2VbDateHelper(t)), t) << t;
}

}  // namespace
}  // namespace orvo::expense
