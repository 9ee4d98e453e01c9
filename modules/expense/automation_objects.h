// Inside the automation model: the class pattern every object follows
// (dual interface served from the registered type library, error
// information for its own interface, the module's state during each call),
// the helpers its members share and the makers of the collections and
// items. Interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/expense/automation.h"
#include "modules/expense/expense_ids.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class CExpenseDoc;
class CExpenseView;

CExpenseDoc* AutomationDocument();
CExpenseView* AutomationView();
// The open data file's table, null when none is open.
rectables::CExpenseTable* AutomationTable();
// True when the open data file is shown read-only: every change is then
// refused with E_READ_ONLY_FILE.
bool AutomationReadOnly();

// Application and Pim of every object, reported with `iid`.
HRESULT HostApplicationFor(IDispatch** out, const GUID& iid);
HRESULT PublishedPimFor(IExpensePim** out, const GUID& iid);
// "All" for 16, else the category's name ("" for none).
std::string CategoryNameOf(rectables::CCategoryMgr* categories, int number);
// A new BSTR of `ansi` into *out (E_OUTOFMEMORY reported with `iid`).
HRESULT GiveText(const std::string& ansi, BSTR* out, const GUID& iid);

// Makers: one reference for the caller, or null when the object or its
// snapshot cannot be made (no data file open included).
IExpenseCategories* MakeExpenseCategories();
IPaymentTypes* MakePaymentTypes();
IExpenseTypes* MakeExpenseTypes();
ICurrencyTypes* MakeCurrencyTypes();
ICurrencyType* MakeCurrencyType(int id, const std::string& symbol, const std::string& country);
IExpenseItems* MakeExpenseItemsByCategory(int category);
IExpenseItems* MakeExpenseItemsFromSelection();
// An item that owns its record object.
IExpenseItem* MakeOwningItem(std::unique_ptr<rectables::CExpenseRecord> record);

// Every member runs in the module's own state.
#define FRAME() AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState())

// The class pattern: `Self` implements interface `I` (the first base, so
// IUnknown comes through it) and ISupportErrorInfo; IDispatch answers from
// the registered library's table and calls Self::Call(member, args,
// result) with the arguments coerced to the member's types.
template <typename Self, typename I>
class AutomationObject : public com::Object<Self, I, com::ISupportErrorInfo> {
public:
    static constexpr GUID kIid = I::kIid;

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return com::E_POINTER;
        *count = 1;
        return com::S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, com::LCID, void** info) override {
        if (info) *info = nullptr;
        return com::E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(com::REFIID, char16_t** names, std::uint32_t count, com::LCID, com::DISPID* ids) override {
        FRAME();
        return com::IDsOfNamesFromTable(Table(), names, count, ids);
    }
    HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, std::uint16_t flags, com::DISPPARAMS* params,
                   com::VARIANT* result, com::EXCEPINFO* excep, std::uint32_t* argErr) override {
        FRAME();
        const com::InterfaceDesc* table = Table();
        if (!table) return com::TYPE_E_LIBNOTREGISTERED;
        return com::InvokeFromTable(table, id, flags, params, result, excep, argErr, this,
                                    [](void* self, const com::MemberDesc& m, std::vector<com::VARIANT>& args,
                                       com::VARIANT* r) { return static_cast<Self*>(self)->Call(m, args, r); });
    }
    HRESULT InterfaceSupportsErrorInfo(com::REFIID iid) override { return iid == I::kIid ? com::S_OK : com::S_FALSE; }

protected:
    void* Extra(com::REFIID iid) override {
        if (iid == IDispatch::kIid) return static_cast<IDispatch*>(static_cast<I*>(this));
        return nullptr;
    }
    static HRESULT Fail(HRESULT hr) { return ReportAutomationError(hr, I::kIid); }

    // The registered library's entry for I, found on first use.
    static const com::InterfaceDesc* Table() {
        static const com::InterfaceDesc* found = nullptr;
        if (!found) {
            const com::TypeLibDesc* lib = nullptr;
            if (com::SUCCEEDED(com::LoadRegTypeLib(LIBID_OrvoExpense, 1, 0, 1033, &lib)) && lib)
                found = lib->interfaceOf(I::kIid);
        }
        return found;
    }
    // Results of the dispatch calls.
    template <typename F>
    static HRESULT RetLong(com::VARIANT* r, F f) {
        LONG v = 0;
        HRESULT hr = f(&v);
        if (com::SUCCEEDED(hr)) *r = com::VarI4(v);
        return hr;
    }
    template <typename F>
    static HRESULT RetDouble(com::VARIANT* r, F f) {
        double v = 0;
        HRESULT hr = f(&v);
        if (com::SUCCEEDED(hr)) *r = com::VarR8(v);
        return hr;
    }
    template <typename F>
    static HRESULT RetDate(com::VARIANT* r, F f) {
        DATE v = 0;
        HRESULT hr = f(&v);
        if (com::SUCCEEDED(hr)) {
            r->vt = com::VT_DATE;
            r->date = v;
        }
        return hr;
    }
    template <typename F>
    static HRESULT RetText(com::VARIANT* r, F f) {
        BSTR v = nullptr;
        HRESULT hr = f(&v);
        if (com::SUCCEEDED(hr))
            *r = com::VarBstr(v);
        else
            com::SysFreeString(v);
        return hr;
    }
    template <typename Out, typename F>
    static HRESULT RetObject(com::VARIANT* r, F f) {
        Out* v = nullptr;
        HRESULT hr = f(&v);
        if (com::SUCCEEDED(hr)) {
            r->vt = com::VT_DISPATCH;
            r->pdispVal = v;
        } else if (v) {
            v->Release();
        }
        return hr;
    }
};

}  // namespace orvo::expense
