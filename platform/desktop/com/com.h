// The component object runtime's core: result codes, GUIDs with their text
// and byte forms, IUnknown with the slot order callers index, and the base
// that counts references and answers QueryInterface for our own objects.
//
// One apartment: every object lives on the interface thread and counts with
// a plain counter. The runtime's state (live counters, injected faults,
// error information, loaded servers) is one per process in the shared
// library libOrvoCom.so, so a host and the modules it loads share it.
// Interfaces are C++ classes of pure virtual functions declared in slot
// order without a virtual destructor, so slot N of the table is the Nth
// function, as callers that index the table expect. No exception crosses a
// COM method: every implementation turns failures into results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/standin/export.h"
#include "platform/base/text/hex.h"

namespace orvo::com {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using HWND = std::uintptr_t;

constexpr HRESULT MakeResult(std::uint32_t v) { return static_cast<HRESULT>(v); }
inline constexpr HRESULT S_OK = 0, S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001), E_NOINTERFACE = MakeResult(0x80004002),
                         E_POINTER = MakeResult(0x80004003), E_FAIL = MakeResult(0x80004005),
                         E_UNEXPECTED = MakeResult(0x8000FFFF), E_OUTOFMEMORY = MakeResult(0x8007000E),
                         E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110),
                         CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111),
                         REGDB_E_CLASSNOTREG = MakeResult(0x80040154), CO_E_CLASSSTRING = MakeResult(0x800401F3),
                         CO_E_DLLNOTFOUND = MakeResult(0x8007007E),  // the library is missing
    CO_E_ERRORINDLL = MakeResult(0x800401F9);                        // it lacks DllGetClassObject
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeResult(0x80040200), SELFREG_E_CLASS = MakeResult(0x80040201);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeResult(0x80040200),
                         CONNECT_E_CANNOTCONNECT = MakeResult(0x80040202);
inline constexpr HRESULT OLE_E_NOCONNECTION = MakeResult(0x80040004);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeResult(0x80020001),
                         DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003), DISP_E_PARAMNOTFOUND = MakeResult(0x80020004),
                         DISP_E_TYPEMISMATCH = MakeResult(0x80020005), DISP_E_UNKNOWNNAME = MakeResult(0x80020006),
                         DISP_E_NONAMEDARGS = MakeResult(0x80020007), DISP_E_BADVARTYPE = MakeResult(0x80020008),
                         DISP_E_EXCEPTION = MakeResult(0x80020009), DISP_E_OVERFLOW = MakeResult(0x8002000A),
                         DISP_E_BADPARAMCOUNT = MakeResult(0x8002000E);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeResult(0x8002801D),
                         TYPE_E_ELEMENTNOTFOUND = MakeResult(0x8002802B),
                         TYPE_E_CANTLOADLIBRARY = MakeResult(0x80029C4A),
                         TYPE_E_REGISTRYACCESS = MakeResult(0x8002801C);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// "0x80004005".
ORVO_EXPORT std::string ResultText(HRESULT hr);

// ---- GUIDs -----------------------------------------------------------------------

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0, Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};
    bool operator==(const GUID&) const = default;
    auto operator<=>(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
inline constexpr GUID GUID_NULL{};

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces
// optional), any case; nothing for any other text.
constexpr std::optional<GUID> ParseGuid(std::string_view s) {
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
    std::uint8_t b[16]{};
    int n = 0;
    for (std::size_t i = 0; i < 36; i += 2) {
        if (i == 8 || i == 13 || i == 18 || i == 23) ++i;
        const int byte = text::HexByte(s[i], s[i + 1]);
        if (byte < 0) return std::nullopt;
        b[n++] = static_cast<std::uint8_t>(byte);
    }
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
              static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    g.Data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
    g.Data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) g.Data4[static_cast<std::size_t>(i)] = b[8 + i];
    return g;
}

// A GUID written in the source as text; a malformed one does not compile.
consteval GUID Guid(const char* text) {
    std::string_view s(text);
    auto g = ParseGuid(s);
    if (!g) throw "malformed GUID";
    return *g;
}

// Upper-case registry form with braces.
ORVO_EXPORT std::string GuidText(const GUID& g);
// The 16 bytes as stored in memory: Data1-3 little-endian.
ORVO_EXPORT std::array<std::uint8_t, 16> GuidBytes(const GUID& g);
ORVO_EXPORT GUID GuidFromBytes(const std::array<std::uint8_t, 16>& b);

// ---- IUnknown ------------------------------------------------------------------------

class IUnknown {
public:
    static constexpr GUID kIid = Guid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
inline constexpr GUID IID_IUnknown = IUnknown::kIid;

// ---- live objects and faults ---------------------------------------------------------

// Objects of ObjectRoot alive in the process, and BSTRs not freed.
ORVO_EXPORT long LiveObjects();
ORVO_EXPORT long LiveStrings();
ORVO_EXPORT void CountObject(int delta);

// Fault switches for tests, one per operation name ("CoCreateInstance",
// "RegisterTypeLib", "RegisterClass", ...): the next call of that
// operation after `skip` others fails with `hr`. Checked by the runtime's
// own operations and by the stand-ins that ask (FaultFor).
ORVO_EXPORT void FailForTesting(const std::string& operation, HRESULT hr, int skip = 0);
ORVO_EXPORT void ClearFaultsForTesting();
// The failure set for this call of `operation` (taken), or S_OK.
ORVO_EXPORT HRESULT FaultFor(const std::string& operation);

// ---- the object base -----------------------------------------------------------------

// Counting and identity for our own objects: derive from Object<Self, I1,
// I2...>; QueryInterface answers IUnknown (always through the first
// interface, so every query for it gives the same pointer) and each listed
// interface by its kIid; Extra() may answer more (a dual interface's
// IDispatch). The object starts at count 0 and deletes itself when the
// count returns to 0.
class ObjectRoot {
public:
    ObjectRoot() { CountObject(+1); }
    virtual ~ObjectRoot() { CountObject(-1); }
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;
    ULONG RefCount() const { return refs_; }

protected:
    ULONG refs_ = 0;
};

template <typename Self, typename First, typename... Rest>
class Object : public ObjectRoot, public First, public Rest... {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        void* p = nullptr;
        if (iid == IID_IUnknown) p = static_cast<IUnknown*>(static_cast<First*>(this));
        if (!p) p = Find<First, Rest...>(iid);
        if (!p) p = Extra(iid);
        if (!p) return E_NOINTERFACE;
        AddRef();
        *out = p;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    IUnknown* Unknown() { return static_cast<First*>(this); }

protected:
    virtual void* Extra(REFIID) { return nullptr; }

private:
    template <typename I, typename... More>
    void* Find(REFIID iid) {
        if (iid == I::kIid) return static_cast<I*>(this);
        if constexpr (sizeof...(More) > 0) return Find<More...>(iid);
        return nullptr;
    }
};

// A counted reference that releases itself.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p) {  // counts one more reference
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr o) {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }
    void Reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    // Takes a reference the caller already counted.
    static ComPtr Adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // For an out parameter: releases what is held first.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// QueryInterface into a ComPtr of the interface's own type.
template <typename I>
HRESULT QueryTo(IUnknown* from, ComPtr<I>& to) {
    if (!from) return E_POINTER;
    return from->QueryInterface(I::kIid, to.OutVoid());
}

}  // namespace orvo::com
