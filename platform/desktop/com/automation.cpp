/*
 * Implements automation runtime helpers. They cover length-prefixed wide strings (BSTR) with a
 * live count and injectable failures, and VARIANT clearing, copying and conversion. They also keep
 * a per-thread error-info slot that FillExcepInfo drains into an EXCEPINFO, and type-library
 * descriptions found through loader resources and registered in the machine registry.
 * InvokeFromTable ties these together for table-driven IDispatch objects. It picks the member by
 * DISPID and call flags, coerces the reversed DISPPARAMS arguments with VariantChangeType and runs
 * the member's callback. It then clears the arguments and turns a failed call into
 * DISP_E_EXCEPTION with EXCEPINFO filled.
 */
#include "platform/desktop/com/automation.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/base/faults/faults.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::com {
namespace {

// The live string count and the string fail switch, both read and changed only under mu.
struct StringState {
    std::mutex mu;
    long live = 0;
    faults::FailSwitch<> fail;
};

StringState& Strings() {
    static StringState s;
    return s;
}

// Uses up one pending string fault, if any; true means the current allocation must fail.
bool TakeStringFault() {
    StringState& s = Strings();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.fail.Take().has_value();
}

void CountString(int delta) {
    StringState& s = Strings();
    std::lock_guard<std::mutex> lock(s.mu);
    s.live += delta;
}

}  // namespace

// ---- BSTR ------------------------------------------------------------------------------

BSTR SysAllocStringLen(const char16_t* chars, std::uint32_t length) {
    // The length check runs first, so an oversized request does not use up a pending fault. The
    // cap keeps 4 + (length + 1) * 2 within 32 bits: at the cap it is 0x7FFFFFE6.
    if (length > 0x3FFFFFF0u || TakeStringFault()) return nullptr;
    // The layout is a 4-byte byte count, then the characters, then a 16-bit zero. For length 3
    // that is 4 + 8 = 12 bytes with 6 stored in front, and the caller gets a pointer just past the
    // count.
    auto* block = static_cast<std::uint8_t*>(::operator new(4 + (length + 1) * 2u, std::nothrow));
    if (!block) return nullptr;
    std::uint32_t bytes = length * 2u;
    std::memcpy(block, &bytes, 4);
    auto* s = reinterpret_cast<char16_t*>(block + 4);
    // A null source gives a zeroed string of the requested length.
    if (chars)
        std::memcpy(s, chars, length * 2u);
    else
        std::memset(s, 0, length * 2u);
    s[length] = 0;
    CountString(+1);
    return s;
}

BSTR SysAllocString(const char16_t* chars) {
    if (!chars) return nullptr;
    // The length runs up to the first zero. A null source gives null without allocating or
    // counting.
    return SysAllocStringLen(chars, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(chars)));
}

// Null is ignored and not counted. Otherwise the block is freed from the start of its prefix, 4
// bytes before the pointer that was handed out.
void SysFreeString(BSTR s) {
    if (!s) return;
    CountString(-1);
    ::operator delete(reinterpret_cast<std::uint8_t*>(s) - 4);
}

// Reads the byte count stored in front, so embedded zeros count and the terminator does not; null
// gives 0.
std::uint32_t SysStringByteLen(BSTR s) {
    if (!s) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<std::uint8_t*>(s) - 4, 4);
    return bytes;
}

// Characters are 2 bytes each, so a stored 6 gives 3.
std::uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / 2; }

void FailStringAllocationsForTesting(int count, int skip) {
    StringState& s = Strings();
    std::lock_guard<std::mutex> lock(s.mu);
    s.fail.FailNext(true, skip, count);
}

long LiveStrings() {
    StringState& s = Strings();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.live;
}

// Empty text still gives a zero-length string rather than null, unless a fault or allocation
// failure intervenes.
BSTR AllocAnsi(std::string_view ansi) {
    std::u16string w = text::AnsiToUtf16(ansi);
    return SysAllocStringLen(w.data(), static_cast<std::uint32_t>(w.size()));
}

// A null string reads as empty text.
std::string AnsiOf(BSTR s) { return text::Utf16ToAnsi(std::u16string_view(s ? s : u"", SysStringLen(s))); }

// ---- VARIANT ---------------------------------------------------------------------------

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->raw = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // By-reference variants point at storage they do not own, so only plain strings and interfaces
    // are released.
    if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
            case VT_BSTR: SysFreeString(v->bstrVal); break;
            case VT_DISPATCH:
                if (v->pdispVal) v->pdispVal->Release();
                break;
            case VT_UNKNOWN:
                if (v->punkVal) v->punkVal->Release();
                break;
            default: break;
        }
    }
    // Every type ends as VT_EMPTY with S_OK, including types that own nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    // A self-copy returns early, because otherwise clearing dest would free what is being copied.
    if (dest == src) return S_OK;
    // The duplicate is made before dest is cleared, so a failed string allocation leaves dest as
    // it was. By-reference variants copy the same pointer.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            // Interfaces are shared with one more reference rather than duplicated.
            src->punkVal->AddRef();
        }
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// The value behind a by-reference variant, as a plain one (not owning).
bool ReadThrough(const VARIANT* src, VARIANT* plain) {
    *plain = VARIANT{};
    if (!(src->vt & VT_BYREF)) {
        *plain = *src;
        return true;
    }
    VARTYPE base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    // A null target pointer, checked as plVal, gives false, and the caller reports
    // DISP_E_BADVARTYPE.
    if (!src->plVal) return false;
    plain->vt = base;
    switch (base) {
        case VT_I2: plain->iVal = *reinterpret_cast<std::int16_t*>(src->plVal); return true;
        case VT_I4: plain->lVal = *src->plVal; return true;
        case VT_R8:
        case VT_DATE: plain->dblVal = *reinterpret_cast<double*>(src->plVal); return true;
        case VT_BOOL: plain->boolVal = *reinterpret_cast<VARIANT_BOOL*>(src->plVal); return true;
        case VT_ERROR: plain->scode = *reinterpret_cast<HRESULT*>(src->plVal); return true;
        case VT_BSTR: plain->bstrVal = *src->pbstrVal; return true;
        case VT_DISPATCH: plain->pdispVal = *reinterpret_cast<IDispatch**>(src->plVal); return true;
        case VT_UNKNOWN: plain->punkVal = *reinterpret_cast<IUnknown**>(src->plVal); return true;
        // A reference to a variant is followed again, so a chain of references resolves to its
        // final plain value.
        case VT_VARIANT: return ReadThrough(src->pvarVal, plain);
        default: return false;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number: blanks, sign, digits with at most one point, an
// exponent; blanks. Nothing for any other text.
std::optional<double> ParseNumber(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    // Only spaces and tabs are trimmed; text that is empty or blank gives nothing.
    if (s.empty()) return std::nullopt;
    std::string t(s);
    std::size_t i = 0;
    bool negative = false;
    // The sign is taken off here and applied at the end, because from_chars rejects a leading '+';
    // parsing then starts after the sign.
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    std::size_t digits = 0, start = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    // At least one digit is needed before or after the point. "." and "-" alone are refused, while
    // ".5" and "5." pass this check.
    if (digits == 0) return std::nullopt;
    // An exponent needs at least one digit, so "1e" and "1e+" give nothing.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t e = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        if (i == e) return std::nullopt;
    }
    // Any trailing text, as in "12abc", gives nothing.
    if (i != t.size()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(t.data() + start, t.data() + t.size(), v);
    // Values beyond double's range, such as 1e400, give nothing rather than infinity.
    if (r.ec == std::errc::result_out_of_range) return std::nullopt;
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    // For " -1.5e3 ", from_chars reads 1.5e3 as 1500 and the sign makes it -1500.
    return negative ? -v : v;
}

std::string NumberText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The plain value as a number; false when it is none.
HRESULT AsNumber(const VARIANT& v, double* out) {
    // Gives DISP_E_TYPEMISMATCH for types it cannot read, and VT_EMPTY counts as 0.
    switch (v.vt) {
        case VT_EMPTY: *out = 0; return S_OK;
        case VT_I2: *out = v.iVal; return S_OK;
        case VT_I4: *out = v.lVal; return S_OK;
        case VT_R8:
        case VT_DATE: *out = v.dblVal; return S_OK;
        // Any nonzero VARIANT_BOOL reads as -1.
        case VT_BOOL: *out = v.boolVal ? -1 : 0; return S_OK;
        // A string is tried as a number first, then as "true" or "false" in any letter case; "Yes"
        // mismatches.
        case VT_BSTR: {
            std::string s = AnsiOf(v.bstrVal);
            if (auto n = ParseNumber(s)) {
                *out = *n;
                return S_OK;
            }
            std::string lower = text::Lower(s);
            if (lower == "true") {
                *out = -1;
                return S_OK;
            }
            if (lower == "false") {
                *out = 0;
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(double d, double lo, double hi, std::int32_t* out) {
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    // Rounds in the current rounding mode, ties to even by default, so 2.5 gives 2 and 3.5 gives
    // 4. The range is checked after rounding, so for VT_I2 32767.4 fits and 32767.6 overflows.
    double r = std::nearbyint(d);
    if (r < lo || r > hi) return DISP_E_OVERFLOW;
    *out = static_cast<std::int32_t>(r);
    return S_OK;
}

}  // namespace

// The third argument is ignored. By-reference sources are read through first. dest is written only
// after the whole conversion succeeds, so every failure leaves it unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT plain;
    if (!ReadThrough(src, &plain)) return DISP_E_BADVARTYPE;
    VARIANT result;
    // VT_VARIANT or the same type makes a copy that owns its own string or reference.
    if (vt == VT_VARIANT || vt == plain.vt) {
        HRESULT hr = VariantCopy(&result, &plain);
        if (FAILED(hr)) return hr;
    } else {
        switch (vt) {
            case VT_I2:
            case VT_I4:
            case VT_R8:
            case VT_DATE:
            case VT_BOOL: {
                double d = 0;
                if (HRESULT hr = AsNumber(plain, &d); FAILED(hr)) return hr;
                result.vt = vt;
                if (vt == VT_R8 || vt == VT_DATE) {
                    result.dblVal = d;
                } else if (vt == VT_BOOL) {
                    // Any nonzero number becomes VARIANT_TRUE, so the string "0.0001" converts to
                    // true.
                    result.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                } else {
                    std::int32_t n = 0;
                    // Bounds are the full range of each type, checked after rounding.
                    HRESULT hr =
                        vt == VT_I2 ? ToInteger(d, -32768, 32767, &n) : ToInteger(d, -2147483648.0, 2147483647.0, &n);
                    if (FAILED(hr)) return hr;
                    if (vt == VT_I2)
                        result.iVal = static_cast<std::int16_t>(n);
                    else
                        result.lVal = n;
                }
                break;
            }
            case VT_BSTR: {
                std::string t;
                switch (plain.vt) {
                    // An empty variant converts to an empty string.
                    case VT_EMPTY: break;
                    case VT_I2: t = std::to_string(plain.iVal); break;
                    case VT_I4: t = std::to_string(plain.lVal); break;
                    case VT_R8:
                    case VT_DATE: t = NumberText(plain.dblVal); break;
                    // AsNumber reads "True" and "False" back in any case, so a bool survives a
                    // round trip through a string.
                    case VT_BOOL: t = plain.boolVal ? "True" : "False"; break;
                    // Interfaces and other types have no text form.
                    default: return DISP_E_TYPEMISMATCH;
                }
                result.vt = VT_BSTR;
                result.bstrVal = AllocAnsi(t);
                if (!result.bstrVal) return E_OUTOFMEMORY;
                break;
            }
            case VT_UNKNOWN:
                // Only IDispatch converts to IUnknown: the same pointer gets an added reference,
                // and a null pointer stays null.
                if (plain.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
                result.vt = VT_UNKNOWN;
                result.punkVal = plain.pdispVal;
                if (result.punkVal) result.punkVal->AddRef();
                break;
            default: return DISP_E_TYPEMISMATCH;
        }
    }
    // result already owns its string or reference, so a plain assignment after clearing dest hands
    // that over without another copy.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

// ---- EXCEPINFO and error information ----------------------------------------------------

void ClearExcepInfo(EXCEPINFO* e) {
    // The three strings are freed, then the whole struct is zeroed, scode included.
    if (!e) return;
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    *e = EXCEPINFO{};
}

namespace {

// Holds error details as ANSI strings. The ICreateErrorInfo setters fill them and the IErrorInfo
// getters hand out new BSTRs that the caller frees, so one object is written by its creator and
// read by whoever takes it from the thread slot.
class ErrorInfo : public Object<ErrorInfo, IErrorInfo, ICreateErrorInfo> {
public:
    ErrorInfo(const GUID& iid, std::string_view source, std::string_view description)
        : iid_(iid), source_(source), description_(description) {}
    HRESULT SetGUID(REFIID iid) override {
        iid_ = iid;
        return S_OK;
    }
    HRESULT SetSource(const char16_t* s) override { return Take(s, source_); }
    HRESULT SetDescription(const char16_t* s) override { return Take(s, description_); }
    HRESULT SetHelpFile(const char16_t* s) override { return Take(s, helpFile_); }
    HRESULT SetHelpContext(std::uint32_t c) override {
        helpContext_ = c;
        return S_OK;
    }
    HRESULT GetGUID(GUID* iid) override {
        if (!iid) return E_INVALIDARG;
        *iid = iid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override { return Give(source_, s); }
    HRESULT GetDescription(BSTR* s) override { return Give(description_, s); }
    HRESULT GetHelpFile(BSTR* s) override { return Give(helpFile_, s); }
    HRESULT GetHelpContext(std::uint32_t* c) override {
        if (!c) return E_INVALIDARG;
        *c = helpContext_;
        return S_OK;
    }

private:
    static HRESULT Give(const std::string& t, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = AllocAnsi(t);
        // An empty text counts as success even when no string came back; a non-empty text with no
        // string means allocation failed.
        return *out || t.empty() ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Take(const char16_t* s, std::string& into) {
        // A null argument clears the field, and setters never fail.
        into = s ? text::Utf16ToAnsi(std::u16string_view(s)) : std::string();
        return S_OK;
    }
    GUID iid_;
    std::string source_, description_, helpFile_;
    std::uint32_t helpContext_ = 0;
};

// Each thread has its own pending error object, and the slot holds one reference while it is set.
thread_local IErrorInfo* t_errorInfo = nullptr;

}  // namespace

HRESULT SetErrorInfo(std::uint32_t, IErrorInfo* info) {
    // The new object gains its reference before the old one is released, so setting the object
    // already in the slot does not destroy it.
    if (info) info->AddRef();
    IErrorInfo* old = t_errorInfo;
    t_errorInfo = info;
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(std::uint32_t, IErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = t_errorInfo;
    // The slot's reference moves to the caller and the slot empties, so a second call gives
    // S_FALSE and null.
    t_errorInfo = nullptr;
    return *info ? S_OK : S_FALSE;
}

// The object comes back with one reference the caller owns; null when allocation fails.
IErrorInfo* MakeErrorInfo(const GUID& iid, std::string_view source, std::string_view description) {
    auto* e = new (std::nothrow) ErrorInfo(iid, source, description);
    if (e) e->AddRef();
    return e;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // A failing result from FaultFor for this name is returned with *out left null.
    if (HRESULT f = FaultFor("CreateErrorInfo"); FAILED(f)) return f;
    auto* e = new (std::nothrow) ErrorInfo(GUID_NULL, "", "");
    if (!e) return E_OUTOFMEMORY;
    *out = e;
    e->AddRef();
    return S_OK;
}

void SetError(const GUID& iid, std::string_view source, std::string_view description) {
    // info takes the reference MakeErrorInfo made and SetErrorInfo adds the slot's own, so once
    // info goes the slot holds the only one. A failed allocation passes null, which clears any
    // pending error.
    auto info = ComPtr<IErrorInfo>::Adopt(MakeErrorInfo(iid, source, description));
    SetErrorInfo(0, info.get());
}

std::string ComError::description() const {
    // The error object's description wins when it gives a string; otherwise the HRESULT's text is
    // used.
    if (info_) {
        Bstr d;
        if (SUCCEEDED(info_->GetDescription(d.Out())) && d.get()) return d.Ansi();
    }
    return ResultText(hr_);
}

void FillExcepInfo(EXCEPINFO* excep, HRESULT hr, std::string_view source, std::string_view description) {
    ComPtr<IErrorInfo> info;
    // The pending error info is taken before the null check, so it is consumed even when excep is
    // null. S_FALSE leaves info empty.
    if (GetErrorInfo(0, info.Out()) != S_OK) info.Reset();
    if (!excep) return;
    ClearExcepInfo(excep);
    if (info) {
        // Texts from a pending error object win over the ones passed in; a failing getter leaves
        // its field null.
        info->GetSource(&excep->bstrSource);
        info->GetDescription(&excep->bstrDescription);
    } else {
        excep->bstrSource = AllocAnsi(source);
        excep->bstrDescription = AllocAnsi(description);
    }
    // scode is set whichever source filled the texts.
    excep->scode = hr;
}

// ---- type libraries --------------------------------------------------------------------

const MemberDesc* InterfaceDesc::member(DISPID id) const {
    // Gives the first member with that id, whatever its kind.
    for (const MemberDesc& m : members)
        if (m.id == id) return &m;
    return nullptr;
}

const MemberDesc* InterfaceDesc::member(DISPID id, std::uint16_t flags) const {
    auto find = [&](MemberKind kind) -> const MemberDesc* {
        for (const MemberDesc& m : members)
            if (m.id == id && m.kind == kind) return &m;
        return nullptr;
    };
    // A put matches only Put members. DISPATCH_METHOD | DISPATCH_PROPERTYGET on an id with only a
    // Get finds the Get, and flags with neither bit find nothing.
    if (flags & DISPATCH_PROPERTYPUT) return find(MemberKind::Put);
    const MemberDesc* m = nullptr;
    if (flags & DISPATCH_METHOD) m = find(MemberKind::Method);
    // A property read with arguments is called as a method by scripts.
    if (!m && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) m = find(MemberKind::Get);
    return m;
}

// Gives the first member whose name matches in any letter case.
std::optional<DISPID> InterfaceDesc::idOfName(std::string_view name) const {
    for (const MemberDesc& m : members)
        if (text::EqualsNoCase(m.name, name)) return m.id;
    return std::nullopt;
}

const InterfaceDesc* TypeLibDesc::interfaceOf(const GUID& iid) const {
    for (const InterfaceDesc& i : interfaces)
        if (i.iid == iid) return &i;
    return nullptr;
}

std::string ModuleFileOfAddress(const void* inModule) {
    Dl_info info{};
    // dladdr names the loaded object that contains the address; an address in no object gives an
    // empty string.
    if (!::dladdr(inModule, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

namespace {
// Index 1 and below use "typelib"; 3 gives "typelib#3".
std::string TypeLibKind(int index) { return index <= 1 ? "typelib" : "typelib#" + std::to_string(index); }
}  // namespace

// Records desc as a loader resource under the module's own file and returns the name LoadTypeLib
// takes for it. An address in no module registers nothing.
std::string RegisterModuleTypeLib(const TypeLibDesc* desc, const void* inModule, int index) {
    std::string file = ModuleFileOfAddress(inModule);
    if (!file.empty()) loader::core::RegisterModuleResource(file, TypeLibKind(index), desc);
    return index <= 1 ? file : text::JoinSystemPath(file, std::to_string(index));
}

HRESULT LoadTypeLib(const std::string& fileIn, const TypeLibDesc** out) {
    if (!out) return E_POINTER;
    std::string file = fileIn;
    int index = 1;
    // "<file>\N": the module's Nth library.
    std::size_t slash = file.rfind('\\');
    // A trailing backslash followed by one to three digits selects a library index, so "lib.so\2"
    // loads index 2 from "lib.so". Four digits or any non-digit leave the whole text as the file
    // name, and "\0" and "\1" both select the first library.
    if (slash != std::string::npos && slash + 1 < file.size() &&
        file.find_first_not_of("0123456789", slash + 1) == std::string::npos && file.size() - slash <= 4) {
        index = std::stoi(file.substr(slash + 1));
        file.resize(slash);
    }
    *out = static_cast<const TypeLibDesc*>(loader::core::FindFileResource(file, TypeLibKind(index)));
    // The resource pointer is the TypeLibDesc that RegisterModuleTypeLib stored; with none, the
    // library cannot be loaded.
    return *out ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

namespace {

constexpr auto kMachine = registry::Hive::LocalMachine;
constexpr GUID kDispatchProxy = Guid("{00020420-0000-0000-C000-000000000046}");
constexpr GUID kDualProxy = Guid("{00020424-0000-0000-C000-000000000046}");

// Lowercase hex without padding, so version 1.10 gives "1.a" and lcid 0x409 gives "409".
std::string Hex(unsigned v) { return text::HexNumber(v, 1, text::HexCase::kLower); }
std::string VersionText(std::uint16_t major, std::uint16_t minor) { return Hex(major) + "." + Hex(minor); }
std::string LibKey(const GUID& libid) { return ClassesKey(registry::JoinKey("TypeLib", GuidText(libid))); }

}  // namespace

HRESULT RegisterTypeLib(const TypeLibDesc* desc, const std::string& file, const std::string& helpDir) {
    if (!desc) return E_INVALIDARG;
    if (HRESULT f = FaultFor("RegisterTypeLib"); FAILED(f)) return f;
    std::string version = VersionText(desc->major, desc->minor);
    // The library's version key, under which the help string, per-lcid file, FLAGS and HELPDIR go.
    std::string key = registry::JoinKey(LibKey(desc->libid), version);
    // One write for the whole library.
    registry::Batch b(kMachine);
    b.SetString(key, "", desc->helpString)
        .SetString(registry::JoinKey(key, Hex(desc->lcid), "win32"), "", file)
        .SetString(registry::JoinKey(key, "FLAGS"), "", "0");
    // HELPDIR is written only when a directory is given.
    if (!helpDir.empty()) b.SetString(registry::JoinKey(key, "HELPDIR"), "", helpDir);
    for (const InterfaceDesc& i : desc->interfaces) {
        std::string ik = ClassesKey(registry::JoinKey("Interface", GuidText(i.iid)));
        // Dual interfaces get the dual proxy class and the rest get the dispatch one, written
        // under both proxy value names.
        std::string proxy = GuidText(i.dual ? kDualProxy : kDispatchProxy);
        // The TypeLib subkey, with its default value and Version, is the back-link
        // UnRegisterTypeLib matches to find this library's interfaces.
        b.SetString(ik, "", i.name)
            .SetString(registry::JoinKey(ik, "ProxyStubClsid"), "", proxy)
            .SetString(registry::JoinKey(ik, "ProxyStubClsid32"), "", proxy)
            .SetString(registry::JoinKey(ik, "TypeLib"), "", GuidText(desc->libid))
            .SetString(registry::JoinKey(ik, "TypeLib"), "Version", version);
    }
    // A failed commit is reported as TYPE_E_CANTLOADLIBRARY.
    return b.Commit() ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT UnRegisterTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID, int) {
    std::string version = VersionText(major, minor);
    std::string libKey = LibKey(libid);
    // Only a registered version proceeds; otherwise the result is TYPE_E_LIBNOTREGISTERED and
    // nothing changes.
    if (!registry::KeyExists(kMachine, registry::JoinKey(libKey, version))) return TYPE_E_LIBNOTREGISTERED;
    std::string libText = GuidText(libid);
    std::string interfaces = ClassesKey("Interface");
    registry::Batch b(kMachine);
    // Every interface whose TypeLib names this library and version, from one
    // read of the interface keys.
    for (const registry::TreeKey& k : registry::ReadTree(kMachine, interfaces)) {
        // Tree paths are relative to the Interface key, as in "<iid>\TypeLib". Only keys whose
        // part after the first backslash is exactly TypeLib, in any case, qualify.
        std::size_t cut = k.path.find('\\');
        if (cut == std::string::npos || !text::EqualsNoCase(k.path.substr(cut + 1), "TypeLib")) continue;
        const registry::TreeValue *lib = nullptr, *ver = nullptr;
        for (const auto& v : k.values) {
            // DWORD values are skipped. The unnamed string is the library id and "Version" is the
            // version string.
            if (v.isDword) continue;
            if (v.name.empty()) lib = &v;
            if (text::EqualsNoCase(v.name, "Version")) ver = &v;
        }
        // The library id is compared ignoring case and the version exactly. A match deletes the
        // whole interface key, while interfaces of other versions stay.
        if (lib && text::EqualsNoCase(lib->text, libText) && ver && ver->text == version)
            b.DeleteKey(registry::JoinKey(interfaces, k.path.substr(0, cut)));
    }
    // All deletions and prunes are queued behind the reads and go out in a single commit.
    b.DeleteKey(registry::JoinKey(libKey, version))
        .PruneKey(libKey)
        .PruneKey(ClassesKey("Interface"))
        .PruneKey(ClassesKey("TypeLib"));
    // A failed commit is reported as TYPE_E_REGISTRYACCESS.
    return b.Commit() ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT LoadRegTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID lcid,
                       const TypeLibDesc** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string key = registry::JoinKey(LibKey(libid), VersionText(major, minor));
    // The lcid's own entry wins; otherwise the "0" entry is tried, but only when lcid is not
    // already 0.
    auto file = registry::GetString(kMachine, registry::JoinKey(key, Hex(lcid), "win32"), "");
    if (!file && lcid != 0) file = registry::GetString(kMachine, registry::JoinKey(key, "0", "win32"), "");
    if (!file) return TYPE_E_LIBNOTREGISTERED;
    // The stored file may carry a "\N" index suffix, which LoadTypeLib parses.
    return LoadTypeLib(*file, out);
}

// ---- dispatch tables -------------------------------------------------------------------

HRESULT CoerceArguments(const MemberDesc& member, const DISPPARAMS* params, std::vector<VARIANT>* out,
                        std::uint32_t* argErr) {
    out->clear();
    if (!params) return DISP_E_PARAMNOTFOUND;
    // Named arguments are accepted only as DISPID_PROPERTYPUT, the value of a property put. Any
    // other name, or a null name array, gives DISP_E_NONAMEDARGS.
    for (std::uint32_t i = 0; i < params->cNamedArgs; ++i)
        if (!params->rgdispidNamedArgs || params->rgdispidNamedArgs[i] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;
    // The count must match exactly: there are no optional or default parameters.
    if (params->cArgs != member.params.size()) return DISP_E_BADPARAMCOUNT;
    if (params->cArgs > 0 && !params->rgvarg) return DISP_E_PARAMNOTFOUND;
    out->resize(member.params.size());
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        // With 3 parameters, params[0] reads rgvarg[2] and params[2] reads rgvarg[0].
        std::size_t slot = member.params.size() - 1 - i;  // arguments come last one first
        const VARIANT& given = params->rgvarg[slot];
        VARTYPE want = member.params[i].vt;
        HRESULT hr = S_OK;
        // A by-reference parameter needs exactly that by-reference type and a non-null pointer. It
        // is passed as the same pointer without conversion, so the member writes through to the
        // caller's storage.
        if (want & VT_BYREF) {
            if (given.vt != want || !given.plVal)
                hr = DISP_E_TYPEMISMATCH;
            else
                (*out)[i] = given;
        } else {
            // A by-value parameter becomes an owned copy converted to the declared type.
            hr = VariantChangeType(&(*out)[i], &given, 0, want);
        }
        if (FAILED(hr)) {
            // The index reported is the position in rgvarg, not in declaration order.
            if (argErr) *argErr = static_cast<std::uint32_t>(slot);
            // Arguments already converted are freed, so out is empty on every failure.
            ClearArguments(out);
            return hr;
        }
    }
    return S_OK;
}

HRESULT IDsOfNamesFromTable(const InterfaceDesc* table, char16_t** names, std::uint32_t count, DISPID* ids) {
    if (!ids || (count > 0 && !names)) return E_INVALIDARG;
    if (count == 0) return S_OK;
    HRESULT hr = S_OK;
    // names[0] is the member and any later names are its parameters.
    std::string member = names[0] ? text::Utf16ToAnsi(std::u16string_view(names[0])) : std::string();
    std::optional<DISPID> id = table ? table->idOfName(member) : std::nullopt;
    ids[0] = id ? *id : DISPID_UNKNOWN;
    if (!id) hr = DISP_E_UNKNOWNNAME;
    // Each later name gets its parameter's index in declaration order as its id. An unknown member
    // marks every later name DISPID_UNKNOWN, and a null name marks that one. The result is
    // DISP_E_UNKNOWNNAME if any name failed, but the ids found are still filled.
    for (std::uint32_t i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (!id || !names[i]) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        std::string param = text::Utf16ToAnsi(std::u16string_view(names[i]));
        bool found = false;
        // Every member sharing the id, such as a Get and a Put, is searched, and the first
        // parameter-name match wins.
        for (const MemberDesc& m : table->members) {
            if (m.id != *id) continue;
            for (std::size_t p = 0; p < m.params.size() && !found; ++p)
                if (text::EqualsNoCase(m.params[p].name, param)) {
                    ids[i] = static_cast<DISPID>(p);
                    found = true;
                }
            if (found) break;
        }
        if (!found) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT InvokeFromTable(const InterfaceDesc* table, DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, std::uint32_t* argErr, void* self, TableMemberCall call) {
    // A null table, or an id with no member of a kind the flags allow, gives
    // DISP_E_MEMBERNOTFOUND.
    const MemberDesc* member = table ? table->member(id, flags) : nullptr;
    if (!member) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none;
    std::vector<VARIANT> args;
    // Null params are treated as no arguments, which fails the count check for any member that
    // takes some.
    HRESULT hr = CoerceArguments(*member, params ? params : &none, &args, argErr);
    if (FAILED(hr)) return hr;
    VARIANT scratch;
    // scratch lets the callback always write a result, which is discarded when the caller wants
    // none.
    VARIANT* out = result ? result : &scratch;
    VariantInit(out);
    hr = call(self, *member, args, out);
    // Arguments are cleared whether or not the call succeeded, and by-reference entries are left
    // untouched.
    ClearArguments(&args);
    if (!result) VariantClear(&scratch);
    if (FAILED(hr)) {
        // A failed call's partial result is cleared. The failure code goes into excep's scode,
        // with texts from any error the call set on this thread, or else from ResultText.
        VariantClear(out);
        FillExcepInfo(excep, hr, "", ResultText(hr));
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

void ClearArguments(std::vector<VARIANT>* args) {
    for (VARIANT& v : *args) VariantClear(&v);
    args->clear();
}

// Takes arguments in declaration order and reverses them into DISPPARAMS order. The copies are
// shallow, so the caller keeps ownership of args. The argument-error index is discarded.
HRESULT InvokeMethod(IDispatch* target, DISPID id, std::vector<VARIANT>& args, VARIANT* result, EXCEPINFO* excep) {
    if (!target) return E_POINTER;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS p;
    p.rgvarg = reversed.empty() ? nullptr : reversed.data();
    p.cArgs = static_cast<std::uint32_t>(reversed.size());
    std::uint32_t argErr = 0;
    return target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, result, excep, &argErr);
}

}  // namespace orvo::com
