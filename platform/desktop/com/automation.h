// Automation: BSTR strings, VARIANT values with their coercions, IDispatch
// with DISPPARAMS and EXCEPINFO, per-thread error information, and type
// libraries.
//
// BSTR: UTF-16 characters behind a 32-bit byte-length prefix, ending in a
// zero; a null BSTR is the empty string. Allocations can be made to fail
// (FailStringAllocationsForTesting) and are counted (LiveStrings).
//
// Type libraries are data tables (TypeLibDesc) rather than ITypeInfo
// objects: a module's table registers itself as a resource of its file
// (RegisterModuleTypeLib, at load), RegisterTypeLib writes the registry
// keys, LoadRegTypeLib finds a registered library's table again through
// the registry. Error information is one slot per thread: GetErrorInfo
// takes it (a second call finds none).
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/com/com.h"

namespace orvo::com {

// ---- BSTR ------------------------------------------------------------------------------

using BSTR = char16_t*;
ORVO_EXPORT BSTR SysAllocStringLen(const char16_t* chars, std::uint32_t length);
ORVO_EXPORT BSTR SysAllocString(const char16_t* chars);
ORVO_EXPORT void SysFreeString(BSTR s);
ORVO_EXPORT std::uint32_t SysStringLen(BSTR s);
ORVO_EXPORT std::uint32_t SysStringByteLen(BSTR s);
// The next `count` allocations after `skip` others fail (give null).
ORVO_EXPORT void FailStringAllocationsForTesting(int count, int skip = 0);

// Windows-1252 text to a new BSTR (null when the allocation fails), and back.
ORVO_EXPORT BSTR AllocAnsi(std::string_view ansi);
ORVO_EXPORT std::string AnsiOf(BSTR s);

// An owned BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view ansi) : s_(AllocAnsi(ansi)) {}
    static Bstr Adopt(BSTR s) {
        Bstr b;
        b.s_ = s;
        return b;
    }
    Bstr(Bstr&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Bstr& operator=(Bstr&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }
    BSTR get() const { return s_; }
    BSTR* Out() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR Detach() {
        BSTR s = s_;
        s_ = nullptr;
        return s;
    }
    std::string Ansi() const { return AnsiOf(s_); }

private:
    BSTR s_ = nullptr;
};

// ---- VARIANT ---------------------------------------------------------------------------

using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R8 = 5, VT_DATE = 7, VT_BSTR = 8,
                         VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
                         VT_BYREF = 0x4000;
// An automation date: days since 1899-12-30 00:00, the fraction the time
// of day (for dates before then the fraction counts forward from the day).
using DATE = double;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1, VARIANT_FALSE = 0;

class IDispatch;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        std::int32_t* plVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        std::int64_t raw = 0;
    };
};
static_assert(sizeof(VARIANT) == 16, "VARIANT is 16 bytes");

ORVO_EXPORT void VariantInit(VARIANT* v);
// Frees what the value owns (a BSTR, a reference) and leaves it VT_EMPTY;
// by-reference values own nothing.
ORVO_EXPORT HRESULT VariantClear(VARIANT* v);
[[nodiscard]] ORVO_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Coerces `src` (by reference ones read through) to `vt` into `dest`,
// which is cleared first. Numbers: I2, I4, R8 and BOOL convert among
// themselves (R8 to an integer rounds halves to even; out of range is
// DISP_E_OVERFLOW; DATE converts as its R8 number); BSTR text reads as a decimal number (blanks around it,
// sign, fraction and exponent for R8; "True"/"False" for BOOL, any case),
// anything else DISP_E_TYPEMISMATCH; numbers write as text ("True"/"False"
// for BOOL). DISPATCH and UNKNOWN coerce only to themselves (or
// UNKNOWN from DISPATCH). VT_VARIANT copies.
[[nodiscard]] ORVO_EXPORT HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

// Value makers (the caller owns what they hold).
inline VARIANT VarI4(std::int32_t v) {
    VARIANT r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
inline VARIANT VarI4Ref(std::int32_t* p) {
    VARIANT r;
    r.vt = VT_I4 | VT_BYREF;
    r.plVal = p;
    return r;
}
inline VARIANT VarR8(double v) {
    VARIANT r;
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}
inline VARIANT VarBstrRef(BSTR* p) {
    VARIANT r;
    r.vt = VT_BSTR | VT_BYREF;
    r.pbstrVal = p;
    return r;
}
// Takes ownership of `s`.
inline VARIANT VarBstr(BSTR s) {
    VARIANT r;
    r.vt = VT_BSTR;
    r.bstrVal = s;
    return r;
}

// ---- IDispatch -------------------------------------------------------------------------

inline constexpr std::uint16_t DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4;
inline constexpr DISPID DISPID_UNKNOWN = -1, DISPID_PROPERTYPUT = -3;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;  // the arguments, last one first
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
    std::uint16_t wCode = 0, wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    std::uint32_t dwHelpContext = 0;
    void* pvReserved = nullptr;
    void* pfnDeferredFillIn = nullptr;
    HRESULT scode = S_OK;
};
// Frees the three texts and zeroes the record.
ORVO_EXPORT void ClearExcepInfo(EXCEPINFO* e);

class IDispatch : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    // Type information is given by tables here, not ITypeInfo: always E_NOTIMPL.
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, char16_t** names, std::uint32_t count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, std::uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

// The IDispatch members of an object called by number only: its type
// information is a table (TypeInfoCount of them), it knows no names.
template <typename I, std::uint32_t TypeInfoCount = 0>
class DispatchByNumber : public I {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = TypeInfoCount;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, char16_t**, std::uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
};

// ---- error information -----------------------------------------------------------------

class IErrorInfo : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT GetGUID(GUID* iid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* file) = 0;
    virtual HRESULT GetHelpContext(std::uint32_t* context) = 0;

protected:
    ~IErrorInfo() = default;
};

class ISupportErrorInfo : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// The writable side of an error information object (CreateErrorInfo).
class ICreateErrorInfo : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{22F03340-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT SetGUID(REFIID iid) = 0;
    virtual HRESULT SetSource(const char16_t* source) = 0;
    virtual HRESULT SetDescription(const char16_t* description) = 0;
    virtual HRESULT SetHelpFile(const char16_t* file) = 0;
    virtual HRESULT SetHelpContext(std::uint32_t context) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// A new, empty error information object (one reference for the caller);
// its IErrorInfo comes by QueryInterface. Fails through the
// "CreateErrorInfo" fault.
[[nodiscard]] ORVO_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** out);

// This thread's error information: SetErrorInfo replaces it (null clears),
// GetErrorInfo hands it over (S_FALSE and null when there is none) and
// leaves none behind.
ORVO_EXPORT HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info);
[[nodiscard]] ORVO_EXPORT HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info);
// A new error information object (counted once, for the caller).
ORVO_EXPORT IErrorInfo* MakeErrorInfo(const GUID& iid, std::string_view source, std::string_view description);
// Sets this thread's error information to a new object.
ORVO_EXPORT void SetError(const GUID& iid, std::string_view source, std::string_view description);

// A COM error inside our own code: a failing result with the error
// information that came with it. Never crosses a COM method.
class ComError : public std::exception {
public:
    ComError(HRESULT hr, ComPtr<IErrorInfo> info = {}) : hr_(hr), info_(std::move(info)) {}
    HRESULT result() const { return hr_; }
    IErrorInfo* info() const { return info_.get(); }
    // The description of the error information, or "0x...".
    ORVO_EXPORT std::string description() const;
    const char* what() const noexcept override { return "COM error"; }

private:
    HRESULT hr_;
    ComPtr<IErrorInfo> info_;
};

// ---- type libraries --------------------------------------------------------------------

struct ParamDesc {
    std::string name;
    VARTYPE vt = VT_I4;  // VT_I4, VT_BSTR, VT_VARIANT..., | VT_BYREF for out values
};
// What a member is: a method, or a property's get or put (a property's
// get and put share its DISPID).
enum class MemberKind : std::uint8_t { Method, Get, Put };
struct MemberDesc {
    DISPID id = 0;
    std::string name;
    // The parameters a caller passes; a put's last one is the value. The
    // result (a get's value, a method's out-and-return value) is `result`.
    std::vector<ParamDesc> params;
    MemberKind kind = MemberKind::Method;
    VARTYPE result = VT_EMPTY;  // VT_EMPTY: none
    bool hidden = false;
    std::string helpString{};
};
struct InterfaceDesc {
    GUID iid;
    std::string name;
    bool dual = false;  // else a dispatch interface
    bool hidden = false;
    std::vector<MemberDesc> members;
    std::string helpString{};
    bool oleAutomation = false;
    ORVO_EXPORT const MemberDesc* member(DISPID id) const;
    // The member a call with `flags` (DISPATCH_...) reaches: a put for
    // DISPATCH_PROPERTYPUT; else a method when the flags allow one, then a
    // get. Null when none.
    ORVO_EXPORT const MemberDesc* member(DISPID id, std::uint16_t flags) const;
    // The DISPID of a member name, ignoring the case of ASCII letters.
    ORVO_EXPORT std::optional<DISPID> idOfName(std::string_view name) const;
};
struct CoclassDesc {
    GUID clsid;
    std::string name;
    bool hidden = false;
    std::string helpString{};
    GUID defaultInterface{};  // GUID_NULL: none given
    bool creatable = true;
};
struct TypeLibDesc {
    GUID libid;
    std::uint16_t major = 1, minor = 0;
    LCID lcid = 0;
    std::string name;
    std::string helpString{};
    std::vector<InterfaceDesc> interfaces;
    std::vector<CoclassDesc> coclasses;
    ORVO_EXPORT const InterfaceDesc* interfaceOf(const GUID& iid) const;
};

// Registers `desc` as the type library resource of the module that holds
// the address `inModule` (call it from a static initialiser of that
// module). Gives the module's file.
// A module with more than one library numbers them from 1; the second is
// loaded and registered as "<file>\\2", as the platform names them.
ORVO_EXPORT std::string RegisterModuleTypeLib(const TypeLibDesc* desc, const void* inModule, int index = 1);
// The file of the module holding an address ("" if none).
ORVO_EXPORT std::string ModuleFileOfAddress(const void* inModule);
// The type library in a module file's resources; TYPE_E_CANTLOADLIBRARY
// when it has none.
[[nodiscard]] ORVO_EXPORT HRESULT LoadTypeLib(const std::string& file, const TypeLibDesc** out);
// Writes the library's keys: TypeLib\{libid}\major.minor (its help string,
// "0\win32" = file, "FLAGS", "HELPDIR" when a help folder is given) and
// Interface\{iid} of each interface (name, proxy class, library and
// version).
[[nodiscard]] ORVO_EXPORT HRESULT RegisterTypeLib(const TypeLibDesc* desc, const std::string& file,
                                                  const std::string& helpDir);
// Removes what RegisterTypeLib wrote for that version (the library's key
// when no other version is left). TYPE_E_LIBNOTREGISTERED when it is not.
[[nodiscard]] ORVO_EXPORT HRESULT UnRegisterTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor,
                                                    LCID lcid, int syskind);
// The registered library's table: its file through the registry, then that
// file's resources. TYPE_E_LIBNOTREGISTERED when the registry does not know
// it.
[[nodiscard]] ORVO_EXPORT HRESULT LoadRegTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID lcid,
                                                 const TypeLibDesc** out);

// ---- serving a dispatch interface from its table ---------------------------------------

// Checks a call's arguments against the member's parameters and gives them
// in natural order: by-value ones coerced to the parameter's type (owned by
// `out`: clear each with VariantClear), by-reference ones exactly of the
// parameter's type and passed through, VT_VARIANT ones copied.
// DISP_E_BADPARAMCOUNT for another count, DISP_E_NONAMEDARGS for named
// arguments other than DISPID_PROPERTYPUT, DISP_E_PARAMNOTFOUND for a null
// argument list with a count, DISP_E_TYPEMISMATCH (with `argErr`, the
// position counted from the last) when one does not fit.
[[nodiscard]] ORVO_EXPORT HRESULT CoerceArguments(const MemberDesc& member, const DISPPARAMS* params,
                                                  std::vector<VARIANT>* out, std::uint32_t* argErr);
// Serves IDispatch::GetIDsOfNames from a table: names[0] is a member
// (any case), the rest its parameters (their positions). Unknown names get
// DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
[[nodiscard]] ORVO_EXPORT HRESULT IDsOfNamesFromTable(const InterfaceDesc* table, char16_t** names, std::uint32_t count,
                                                      DISPID* ids);
// Serves IDispatch::Invoke of a dual interface from its table: finds the
// member for `flags` (DISP_E_MEMBERNOTFOUND), coerces the arguments (a
// put's value is the last), and calls `call` with them in natural order
// and a cleared `result` (a scratch one when the caller gave none). A
// failing result of the member becomes DISP_E_EXCEPTION with `excep`
// filled from this thread's error information, as a type library's
// Invoke does.
using TableMemberCall = HRESULT (*)(void* self, const MemberDesc& member, std::vector<VARIANT>& args, VARIANT* result);
[[nodiscard]] ORVO_EXPORT HRESULT InvokeFromTable(const InterfaceDesc* table, DISPID id, std::uint16_t flags,
                                                  DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                                  std::uint32_t* argErr, void* self, TableMemberCall call);

// Clears every value of a list made by CoerceArguments.
ORVO_EXPORT void ClearArguments(std::vector<VARIANT>* args);
// Fills `excep` (when given) for a failure leaving Invoke: the texts of
// this thread's error information when there is some (taken), else the
// given ones; scode = hr.
ORVO_EXPORT void FillExcepInfo(EXCEPINFO* excep, HRESULT hr, std::string_view source, std::string_view description);

// ---- calling a dispatch interface -------------------------------------------------------

// Calls `id` with the arguments in natural order (reversed into DISPPARAMS).
[[nodiscard]] ORVO_EXPORT HRESULT InvokeMethod(IDispatch* target, DISPID id, std::vector<VARIANT>& args,
                                               VARIANT* result = nullptr, EXCEPINFO* excep = nullptr);

}  // namespace orvo::com
