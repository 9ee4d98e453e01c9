// The expense module's automation model: the tree of dual objects through
// which the desktop host and its scripts read and change the open expense
// file without the module's windows. ExpensePim is the root, the only
// object the host receives; it hands out the vocabulary collections
// (categories, payment types, expense types, currencies), the ExpenseItems
// collections and single ExpenseItem objects. No client can create any of
// them: the module registers no class object for them.
//
// Every object answers IDispatch from the module's registered type library
// (its members by DISPID, names ignoring case) and ISupportErrorInfo for
// its own interface. Failures set the thread's error information through
// ReportAutomationError. The objects work on module-wide state bound by the
// control (BindAutomation: the document and view) and collect what the
// view must refresh in AutomationChangeFlags until the host's
// EndAutomation applies them.
//
// Collections are snapshots made when they are created. Record objects are
// weak handles (rectables): an item or collection that outlives a list
// reload or the data file answers 0x80006001, never touching freed memory.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/expense/expense_ids.h"
#include "platform/desktop/com/automation.h"

namespace orvo::expense {

class CExpenseDoc;
class CExpenseView;

using com::BSTR;
using com::DATE;
using com::GUID;
using com::HRESULT;
using com::IDispatch;
using com::LONG;

// ---- identities ----------------------------------------------------------------------------------

inline constexpr GUID IID_IExpensePim = com::Guid("{C8918B8C-C992-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_ExpensePim = com::Guid("{C9F26794-C992-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_IExpenseCategories = com::Guid("{7EC9F850-C9A5-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_ExpenseCategories = com::Guid("{7F45F298-C9A5-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_IPaymentTypes = com::Guid("{FFAD53BC-C9AB-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_PaymentTypes = com::Guid("{004D114A-C9AC-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_IPaymentType = com::Guid("{00117680-C9AC-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_PaymentType = com::Guid("{008649BA-C9AC-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_IExpenseTypes = com::Guid("{4D9D311C-C9AE-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_ExpenseTypes = com::Guid("{4E2EA08E-C9AE-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_IExpenseType = com::Guid("{4DF7CA78-C9AE-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_ExpenseType = com::Guid("{4E63144A-C9AE-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_ICurrencyTypes = com::Guid("{17F701A8-C9B5-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_CurrencyTypes = com::Guid("{188F9828-C9B5-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_ICurrencyType = com::Guid("{1858C212-C9B5-11D5-821D-00C04FA03755}");
inline constexpr GUID CLSID_CurrencyType = com::Guid("{18C40BE4-C9B5-11D5-821D-00C04FA03755}");
inline constexpr GUID IID_IExpenseItems = com::Guid("{B9FECB72-CA3F-11D5-821E-00C04FA03755}");
inline constexpr GUID CLSID_ExpenseItems = com::Guid("{BA903AE4-CA3F-11D5-821E-00C04FA03755}");
inline constexpr GUID IID_IExpenseItem = com::Guid("{BA5E2982-CA3F-11D5-821E-00C04FA03755}");
inline constexpr GUID CLSID_ExpenseItem = com::Guid("{BAF6C002-CA3F-11D5-821E-00C04FA03755}");

// ---- results and their texts --------------------------------------------------------------------

inline constexpr HRESULT E_DELETED_RECORD = com::MakeResult(0x80006001);
inline constexpr HRESULT E_BAD_DATE = com::MakeResult(0x80006002);
inline constexpr HRESULT E_BAD_EXPENSE_TYPE = com::MakeResult(0x8000600A);
inline constexpr HRESULT E_BAD_PAYMENT_TYPE = com::MakeResult(0x8000600B);
inline constexpr HRESULT E_BAD_CURRENCY = com::MakeResult(0x8000600C);
inline constexpr HRESULT E_BAD_RECORD_ID = com::MakeResult(0x8000600D);
inline constexpr HRESULT E_NO_CUSTOM_CURRENCY = com::MakeResult(0x8000600E);
inline constexpr HRESULT E_CATEGORY_LIMIT = com::MakeResult(0x8000600F);
inline constexpr HRESULT E_CATEGORY_EXISTS = com::MakeResult(0x80006010);
inline constexpr HRESULT E_BAD_CATEGORY = com::MakeResult(0x80006011);
inline constexpr HRESULT E_BAD_INDEX = com::MakeResult(0x80006012);
inline constexpr HRESULT E_BAD_CATEGORY_NAME = com::MakeResult(0x80006013);
inline constexpr HRESULT E_BAD_PRIVATE_FLAG = com::MakeResult(0x8000601B);
inline constexpr HRESULT E_BAD_ARCHIVE_FLAG = com::MakeResult(0x80006026);
inline constexpr HRESULT E_BAD_AMOUNT = com::MakeResult(0x8000602E);
// Ours: a change asked of a file shown read-only (the system's "access
// denied").
inline constexpr HRESULT E_READ_ONLY_FILE = com::MakeResult(0x80070005);

struct AutomationErrorText {
    HRESULT hr;
    int stringId;
    const char* text;
};
// The results the model reports (the eighteen of its design and our
// read-only refusal), their string numbers (in the language library) and
// English texts.
inline constexpr AutomationErrorText kAutomationErrors[] = {
    {com::E_INVALIDARG, 32832, "An invalid argument (NULL) was passed to the method or property."},
    {com::E_UNEXPECTED, 32833, "An unexpected error occurred."},
    {E_CATEGORY_LIMIT, 32834,
     "The system limit of 16 categories has already been reached. You cannot create more categories"},
    {E_CATEGORY_EXISTS, 32835, "The specified category already exists."},
    {E_BAD_PAYMENT_TYPE, 32836, "An invalid Payment Type was specified"},
    {E_BAD_CURRENCY, 32837, "An invalid Currency Type was specified"},
    {E_BAD_EXPENSE_TYPE, 32838, "An invalid Expense Type was specified"},
    {E_NO_CUSTOM_CURRENCY, 32839, "The specified custom currency does not have a value."},
    {E_BAD_CATEGORY, 32840, "An invalid Category name was specified"},
    {E_BAD_RECORD_ID, 32841, "An invalid Record ID was specified. Note that 0 is not a valid record id."},
    {E_DELETED_RECORD, 32843,
     "This record has already been deleted. You cannot get and set properties on deleted records"},
    {E_BAD_DATE, 32844,
     "The specified value is not a valid date. Orvo Desktop 4.1 supports dates within the range Jan 1, 1970 to "
     "Dec 31, 2031."},
    {E_BAD_INDEX, 32845, "The specified index is out of range. Note that collection indices are 0 based."},
    {E_BAD_CATEGORY_NAME, 32846,
     "The Category name is invalid. Category names should be non-empty, 15 characters maximum, without leading "
     "and trailing blanks."},
    {com::E_NOTIMPL, 32847, "This method/property is currently not implemented."},
    {E_BAD_ARCHIVE_FLAG, 32848, "An invalid Archive Flag was specified. Valid values are 0 and 1."},
    {E_BAD_AMOUNT, 32849, "An invalid Expense Amount was specified. Valid amounts are in the range 0 to 9,999,999."},
    {E_BAD_PRIVATE_FLAG, 32850, "An invalid Private Flag was specified. Valid values are 0 and 1."},
    {E_READ_ONLY_FILE, IDS_AUTOMATION_READ_ONLY, "The Expense file is open read-only; nothing can be changed in it."},
};
// The string number of `hr`; 0 for a result without a text.
int AutomationErrorStringId(HRESULT hr);
// Sets this thread's error information for `hr` on behalf of `iid`
// ("0x%x - text", or "0x%x - Unknown Error." without a text) and gives
// `hr` back (DISP_E_EXCEPTION for 0).
HRESULT ReportAutomationError(HRESULT hr, const GUID& iid);

// ---- module-wide state ---------------------------------------------------------------------------

// The document and view the model works on (null: none); the control
// binds them when it makes its windows and unbinds them before they go.
void BindAutomation(CExpenseDoc* document, CExpenseView* view);
// Bits the model's changes set: 2 reload the list, 1 repaint it.
inline constexpr int kAutomationReload = 2, kAutomationRepaint = 1;
int& AutomationChangeFlags();
// The host's BeginAutomation: the flags cleared. EndAutomation: the view
// applies them once (when bound) and they are cleared.
void BeginAutomation();
void EndAutomation();

// 0 to 32 and 37 to 41.
bool IsValidCurrencyId(long currency);
// The amount rule: 0 to 9999999 (a NaN refused), "%.5f" cut to 7
// characters. False when refused.
bool FormatAutomationAmount(double value, std::string& text);

// ---- the interfaces ------------------------------------------------------------------------------

class IExpensePim;
class IExpenseItem;
class IPaymentType;
class IExpenseType;
class ICurrencyType;

// The five collections share one layout.
template <typename ItemOut>
class ICollectionOf : public IDispatch {
public:
    virtual HRESULT get_Application(IDispatch** out) = 0;
    virtual HRESULT get_Pim(IExpensePim** out) = 0;
    virtual HRESULT get_Count(LONG* out) = 0;
    virtual HRESULT get_Item(LONG index, ItemOut* out) = 0;

protected:
    ~ICollectionOf() = default;
};

class IExpenseCategories : public ICollectionOf<BSTR> {
public:
    static constexpr GUID kIid = IID_IExpenseCategories;
};
class IPaymentTypes : public ICollectionOf<IPaymentType*> {
public:
    static constexpr GUID kIid = IID_IPaymentTypes;
};
class IExpenseTypes : public ICollectionOf<IExpenseType*> {
public:
    static constexpr GUID kIid = IID_IExpenseTypes;
};
class ICurrencyTypes : public ICollectionOf<ICurrencyType*> {
public:
    static constexpr GUID kIid = IID_ICurrencyTypes;
};
class IExpenseItems : public ICollectionOf<IExpenseItem*> {
public:
    static constexpr GUID kIid = IID_IExpenseItems;
};

// A payment or expense type: number and text.
class INumberedText : public IDispatch {
public:
    virtual HRESULT get_Application(IDispatch** out) = 0;
    virtual HRESULT get_Pim(IExpensePim** out) = 0;
    virtual HRESULT get_Id(LONG* out) = 0;
    virtual HRESULT get_Description(BSTR* out) = 0;

protected:
    ~INumberedText() = default;
};
class IPaymentType : public INumberedText {
public:
    static constexpr GUID kIid = IID_IPaymentType;
};
class IExpenseType : public INumberedText {
public:
    static constexpr GUID kIid = IID_IExpenseType;
};

class ICurrencyType : public IDispatch {
public:
    static constexpr GUID kIid = IID_ICurrencyType;
    virtual HRESULT get_Application(IDispatch** out) = 0;
    virtual HRESULT get_Pim(IExpensePim** out) = 0;
    virtual HRESULT get_Id(LONG* out) = 0;
    virtual HRESULT get_Symbol(BSTR* out) = 0;
    virtual HRESULT get_Country(BSTR* out) = 0;

protected:
    ~ICurrencyType() = default;
};

class IExpenseItem : public IDispatch {
public:
    static constexpr GUID kIid = IID_IExpenseItem;
    virtual HRESULT get_Application(IDispatch** out) = 0;
    virtual HRESULT get_Pim(IExpensePim** out) = 0;
    virtual HRESULT get_Key(LONG* out) = 0;
    virtual HRESULT get_Category(BSTR* out) = 0;
    virtual HRESULT put_Category(BSTR value) = 0;
    virtual HRESULT get_RecordId(LONG* out) = 0;
    virtual HRESULT get_StatusFlags(LONG* out) = 0;
    virtual HRESULT get_Private(LONG* out) = 0;
    virtual HRESULT put_Private(LONG value) = 0;
    virtual HRESULT get_Note(BSTR* out) = 0;
    virtual HRESULT put_Note(BSTR value) = 0;
    virtual HRESULT get_Amount(double* out) = 0;
    virtual HRESULT put_Amount(double value) = 0;
    virtual HRESULT get_Vendor(BSTR* out) = 0;
    virtual HRESULT put_Vendor(BSTR value) = 0;
    virtual HRESULT get_City(BSTR* out) = 0;
    virtual HRESULT put_City(BSTR value) = 0;
    virtual HRESULT get_Attendees(BSTR* out) = 0;
    virtual HRESULT put_Attendees(BSTR value) = 0;
    virtual HRESULT get_Date(LONG* out) = 0;
    virtual HRESULT put_Date(LONG value) = 0;
    virtual HRESULT get_DateVb(DATE* out) = 0;
    virtual HRESULT put_DateVb(DATE value) = 0;
    virtual HRESULT get_ExpenseType(LONG* out) = 0;
    virtual HRESULT put_ExpenseType(LONG value) = 0;
    virtual HRESULT get_PaymentType(LONG* out) = 0;
    virtual HRESULT put_PaymentType(LONG value) = 0;
    virtual HRESULT get_Currency(LONG* out) = 0;
    virtual HRESULT put_Currency(LONG value) = 0;
    virtual HRESULT Delete(LONG archive) = 0;

protected:
    ~IExpenseItem() = default;
};

class IExpensePim : public IDispatch {
public:
    static constexpr GUID kIid = IID_IExpensePim;
    virtual HRESULT get_Application(IDispatch** out) = 0;
    virtual HRESULT get_ExpenseCategories(IExpenseCategories** out) = 0;
    virtual HRESULT get_CurrentCategory(BSTR* out) = 0;
    virtual HRESULT get_PaymentTypes(IPaymentTypes** out) = 0;
    virtual HRESULT get_ExpenseTypes(IExpenseTypes** out) = 0;
    virtual HRESULT get_CurrencyTypes(ICurrencyTypes** out) = 0;
    virtual HRESULT get_ExpenseItems(BSTR category, IExpenseItems** out) = 0;
    virtual HRESULT get_SelectedExpenseItems(IExpenseItems** out) = 0;
    virtual HRESULT get_DefaultCurrency(LONG* out) = 0;
    virtual HRESULT get_DefaultDistanceUnit(LONG* out) = 0;
    virtual HRESULT get_CustomCurrency(LONG index, ICurrencyType** out) = 0;
    virtual HRESULT ExpenseTypeIdToString(LONG id, BSTR* out) = 0;
    virtual HRESULT ExpenseTypeStringToId(BSTR description, LONG* out) = 0;
    virtual HRESULT PaymentTypeIdToString(LONG id, BSTR* out) = 0;
    virtual HRESULT PaymentTypeStringToId(BSTR description, LONG* out) = 0;
    virtual HRESULT CurrencyIdToInfo(LONG id, BSTR* symbol, BSTR* country) = 0;
    virtual HRESULT CountryStringToCurrencyId(BSTR country, LONG* out) = 0;
    virtual HRESULT AddExpenseItem(BSTR category, double amount, IExpenseItem** out) = 0;
    virtual HRESULT GetExpenseItemByRecordId(LONG recordId, IExpenseItem** out) = 0;
    virtual HRESULT GetExpenseItemByKey(LONG key, IExpenseItem** out) = 0;
    virtual HRESULT GetExchangeRate(LONG fromCurrency, LONG toCurrency, double* out) = 0;
    virtual HRESULT GetCurrentTotalInfo(double* value, LONG* currencyId) = 0;
    virtual HRESULT CreateCategory(BSTR category) = 0;

protected:
    ~IExpensePim() = default;
};

// The ten interfaces and coclasses as the module's type library lists them.
const std::vector<com::InterfaceDesc>& AutomationInterfaces();
const std::vector<com::CoclassDesc>& AutomationCoclasses();

// A new root object (one reference for the caller); null when it cannot be
// made.
IExpensePim* CreateExpensePim();

}  // namespace orvo::expense
