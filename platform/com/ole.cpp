/*
 * Implements a small COM runtime over the program's registry and module loader: class lookup and
 * instance creation from in-process server entries under Software\Classes in the machine hive,
 * GUID text conversion, class registration and removal, and connection points for events.
 * CoGetClassObject loads a server module, calls its DllGetClassObject and keeps one entry per
 * module in a locked table, which CoFreeUnusedLibraries empties of modules that agree to unload.
 * ConnectionPoint holds one reference per advised sink, keyed by cookie, until Unadvise or
 * destruction. Several entry points ask FaultFor first and return any failure it gives before
 * doing work. The loader also gets an UnRegisterTypeLib entry under the "oleaut32.dll" name.
 */
#include "platform/com/ole.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>

#include "platform/loader/loader.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace orvo::com {
namespace {

// Every registry read and write in this file uses this hive.
constexpr auto kMachine = registry::Hive::LocalMachine;

struct Servers {
    std::mutex mu;
    // Guarded by mu; filled by CoGetClassObject and emptied by CoFreeUnusedLibraries.
    std::vector<loader::Module> loaded;  // one load each, freed when unused
};

Servers& TheServers() {
    static Servers s;
    return s;
}

std::u16string Wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

// "" gives "Software\\Classes" itself, which ClassesSnapshot walks from; "CLSID" gives
// "Software\\Classes\\CLSID".
std::string ClassesKey(const std::string& sub) { return sub.empty() ? "Software\\Classes" : "Software\\Classes\\" + sub; }

HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT f = FaultFor("CoGetClassObject"); FAILED(f)) return f;
    // The server file is the default value of the class's InprocServer32 key; the context argument
    // is ignored.
    auto file = registry::GetString(kMachine, ClassesKey("CLSID\\" + GuidText(clsid) + "\\InprocServer32"), "");
    if (!file || file->empty()) return REGDB_E_CLASSNOTREG;
    loader::Module m = loader::LoadLibrary(*file);
    if (m == loader::kNoModule) return CO_E_DLLNOTFOUND;
    auto get = loader::GetProc<DllGetClassObjectFn>(m, "DllGetClassObject");
    if (!get) {
        (void)loader::FreeLibrary(m);  // loaded just above: a handle it knows
        return CO_E_ERRORINDLL;
    }
    // The module is kept whether or not this call succeeds; only CoFreeUnusedLibraries gives it
    // up.
    HRESULT hr = get(clsid, iid, out);
    Servers& s = TheServers();
    std::lock_guard<std::mutex> lock(s.mu);
    // A handle already in the table is not added twice; the load made by this call is freed
    // instead.
    if (std::find(s.loaded.begin(), s.loaded.end(), m) == s.loaded.end())
        s.loaded.push_back(m);
    else
        (void)loader::FreeLibrary(m);  // one load kept per server; loaded just above
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT f = FaultFor("CoCreateInstance"); FAILED(f)) return f;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::kIid, factory.OutVoid());
    if (FAILED(hr)) return hr;
    // The factory reference is released when factory leaves scope, after CreateInstance has
    // returned.
    return factory->CreateInstance(outer, iid, out);
}

void CoFreeUnusedLibraries() {
    Servers& s = TheServers();
    std::vector<loader::Module> free;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        // Runs under the lock: a module without DllCanUnloadNow, or whose DllCanUnloadNow returns
        // S_OK, leaves the table; any other answer keeps it for a later call.
        std::erase_if(s.loaded, [&](loader::Module m) {
            auto can = loader::GetProc<DllCanUnloadNowFn>(m, "DllCanUnloadNow");
            if (can && can() != S_OK) return false;
            free.push_back(m);
            return true;
        });
    }
    // Freed only after the lock is dropped, so no module is unloaded while the table is locked.
    for (loader::Module m : free) (void)loader::FreeLibrary(m);  // handles of the table: loaded by this code
}

HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* out) {
    if (!progId || !out) return E_INVALIDARG;
    *out = GUID_NULL;
    std::string name = text::Utf16ToAnsi(Wide(progId));
    // Text that already parses as a GUID is the class itself, with no registry lookup.
    if (auto g = ParseGuid(name)) {
        *out = *g;
        return S_OK;
    }
    // A backslash would reach a deeper key and an empty name the Classes root, so both are
    // refused.
    if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    auto text = registry::GetString(kMachine, ClassesKey(name + "\\CLSID"), "");
    // A missing ProgID reads as bad class text, while a ProgID whose CLSID value does not parse
    // reads as an unregistered class.
    if (!text) return CO_E_CLASSSTRING;
    auto g = ParseGuid(*text);
    if (!g) return REGDB_E_CLASSNOTREG;
    *out = *g;
    return S_OK;
}

HRESULT CLSIDFromString(const char16_t* text, CLSID* out) {
    if (!out) return E_INVALIDARG;
    *out = GUID_NULL;
    if (!text) return S_OK;  // a null text is the null class
    std::u16string w = Wide(text);
    if (!w.empty() && w.front() == u'{') {
        // Only the braced form; characters beyond 7 bits are never digits.
        std::string narrow;
        for (char16_t c : w) {
            if (c > 0x7F) return CO_E_CLASSSTRING;
            narrow += static_cast<char>(c);
        }
        // The braced form has exactly 38 characters: 32 hex digits, four hyphens and two braces.
        if (narrow.size() != 38) return CO_E_CLASSSTRING;
        auto g = ParseGuid(narrow);
        if (!g) return CO_E_CLASSSTRING;
        *out = *g;
        return S_OK;
    }
    // Text without a leading brace goes to the ProgID lookup, which still accepts any text
    // ParseGuid reads.
    return CLSIDFromProgID(text, out);
}

int StringFromGUID2(const GUID& g, char16_t* out, int size) {
    std::string t = GuidText(g);
    // A text of n characters needs n + 1 slots for the terminator; a null or smaller buffer
    // returns 0 and nothing is written.
    if (!out || size < static_cast<int>(t.size()) + 1) return 0;
    for (std::size_t i = 0; i < t.size(); ++i) out[i] = static_cast<char16_t>(t[i]);
    out[t.size()] = 0;
    return static_cast<int>(t.size()) + 1;
}

HRESULT RegisterClassKeys(const ClassRegistration& r) {
    if (HRESULT f = FaultFor("RegisterClass"); FAILED(f)) return f;
    std::string key = ClassesKey("CLSID\\" + GuidText(r.clsid));
    // Each step runs only if all before it succeeded, and keys written before a failure stay in
    // place.
    bool ok = registry::SetString(kMachine, key, "", r.typeName) &&
              registry::SetString(kMachine, key + "\\InprocServer32", "", r.serverFile);
    if (ok && !r.threading.empty())
        ok = registry::SetString(kMachine, key + "\\InprocServer32", "ThreadingModel", r.threading);
    if (ok && !r.progId.empty()) ok = registry::SetString(kMachine, key + "\\ProgID", "", r.progId);
    if (ok && r.control) {
        // A control also gets an empty Control key, MiscStatus with default "0" and subkey 1
        // holding miscStatus; ToolboxBitmap32 reads "<server file>, <id>".
        ok = registry::CreateKey(kMachine, key + "\\Control") &&
             registry::SetString(kMachine, key + "\\MiscStatus", "", "0") &&
             registry::SetString(kMachine, key + "\\MiscStatus\\1", "", std::to_string(r.miscStatus));
        if (ok && r.toolboxBitmap)
            ok = registry::SetString(kMachine, key + "\\ToolboxBitmap32", "",
                                     r.serverFile + ", " + std::to_string(r.toolboxBitmap));
    }
    if (ok && r.libid != GUID_NULL) ok = registry::SetString(kMachine, key + "\\TypeLib", "", GuidText(r.libid));
    if (ok && !r.version.empty()) ok = registry::SetString(kMachine, key + "\\Version", "", r.version);
    // The ProgID key points back to the class: its default is the type name and its CLSID subkey
    // holds the class text that CLSIDFromProgID reads.
    if (ok && !r.progId.empty())
        ok = registry::SetString(kMachine, ClassesKey(r.progId), "", r.typeName) &&
             registry::SetString(kMachine, ClassesKey(r.progId + "\\CLSID"), "", GuidText(r.clsid));
    return ok ? S_OK : E_FAIL;
}

void PruneEmptyClassesKey(const std::string& sub) {
    std::string key = ClassesKey(sub);
    // An empty key that stays behind holds nothing: its removal is tidying.
    if (registry::SubKeys(kMachine, key).empty() && registry::ValueNames(kMachine, key).empty())
        (void)registry::DeleteKey(kMachine, key);
}

bool DeleteMachineKey(const std::string& key) {
    // A key that is already gone counts as deleted, so unregistering twice succeeds.
    return registry::DeleteKey(kMachine, key) || !registry::KeyExists(kMachine, key);
}

HRESULT UnregisterClassKeys(const CLSID& clsid, const std::string& progId) {
    if (HRESULT f = FaultFor("UnregisterClass"); FAILED(f)) return f;
    bool ok = DeleteMachineKey(ClassesKey("CLSID\\" + GuidText(clsid)));
    // The delete comes first so that it still runs after the CLSID delete failed; && would skip it
    // otherwise.
    if (!progId.empty()) ok = DeleteMachineKey(ClassesKey(progId)) && ok;
    // Removes Software\Classes\CLSID itself once its last class has gone.
    PruneEmptyClassesKey("CLSID");
    return ok ? S_OK : SELFREG_E_CLASS;
}

std::vector<std::string> ClassesSnapshot() {
    std::vector<std::string> lines;
    // std::function lets the lambda call itself for each subkey.
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& key,
                                                                           const std::string& shown) {
        if (!shown.empty()) lines.push_back(shown);
        std::vector<std::string> names = registry::ValueNames(kMachine, key);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string v;
            if (auto s = registry::GetString(kMachine, key, n))
                v = *s;
            else if (auto d = registry::GetDword(kMachine, key, n))
                v = std::to_string(*d);
            // Lines read "path\\name=value" below Software\Classes, with value names in byte
            // order; the default value shows as "path\\=value", root values as "\\name=value", and
            // a value neither string nor DWORD shows empty.
            lines.push_back(shown + "\\" + n + "=" + v);
        }
        std::vector<std::string> subs = registry::SubKeys(kMachine, key);
        // Subkeys are ordered case-insensitively, unlike the value names above.
        std::sort(subs.begin(), subs.end(), [](const std::string& a, const std::string& b) {
            return text::Lower(a) < text::Lower(b);
        });
        for (const std::string& sub : subs) walk(key + "\\" + sub, shown.empty() ? sub : shown + "\\" + sub);
    };
    walk(ClassesKey(""), "");
    return lines;
}

// ---- connection points -----------------------------------------------------------------

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = container_;
    // out already holds the null container when E_UNEXPECTED returns; otherwise the caller
    // receives a reference of its own.
    if (!container_) return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    if (HRESULT f = FaultFor("Advise"); FAILED(f)) return f;
    // The event interface itself, else its dispatch side.
    IDispatch* d = nullptr;
    // The reference obtained for iid_ is stored as IDispatch and belongs to sinks_ until Unadvise
    // or UnadviseAll releases it; a sink without iid_ cannot connect.
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&d))) || !d) return CONNECT_E_CANNOTCONNECT;
    *cookie = nextCookie_++;
    sinks_.emplace(*cookie, d);
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) {
    if (HRESULT f = FaultFor("Unadvise"); FAILED(f)) return f;
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    IDispatch* d = it->second;
    // Erased before Release, so code run by the release that calls Unadvise again finds nothing to
    // release twice.
    sinks_.erase(it);
    d->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::UnadviseAll() {
    // Moved out first so that releases calling back into this point see an empty map; clear()
    // makes the moved-from map certainly empty.
    auto sinks = std::move(sinks_);
    sinks_.clear();
    for (auto& [cookie, d] : sinks) d->Release();
}

HRESULT ConnectionPoint::Fire(DISPID id, std::vector<VARIANT>& args, EXCEPINFO* excep) {
    // Every sink is called even after one fails; the result is the last failure, or S_OK when all
    // succeed or none are advised.
    HRESULT last = S_OK;
    // A sink may unadvise while it is called: walk a copy, each held.
    std::vector<ComPtr<IDispatch>> targets;
    for (auto& [cookie, d] : sinks_) targets.emplace_back(d);
    for (auto& d : targets) {
        HRESULT hr = InvokeMethod(d.get(), id, args, nullptr, excep);
        if (FAILED(hr)) last = hr;
    }
    return last;
}

namespace {

class ConnectionPointEnum : public Object<ConnectionPointEnum, IEnumConnectionPoints> {
public:
    explicit ConnectionPointEnum(std::vector<IConnectionPoint*> points) : points_(std::move(points)) {
        // The enumerator holds a reference on each point, dropped in the destructor.
        for (auto* p : points_) p->AddRef();
    }
    ~ConnectionPointEnum() override {
        for (auto* p : points_) p->Release();
    }
    HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        ULONG n = 0;
        while (n < count && next_ < points_.size()) {
            out[n] = points_[next_++];
            // Each returned point carries a reference the caller must release.
            out[n]->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        // S_FALSE when fewer than count remained; fetched, if given, says how many were written.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        next_ = std::min(points_.size(), next_ + count);
        // Clamped at the end and S_FALSE once no points remain: with three points, Skip(3) returns
        // S_FALSE.
        return next_ < points_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        auto* c = new (std::nothrow) ConnectionPointEnum(points_);
        *out = c;
        if (!c) return E_OUTOFMEMORY;
        // The clone holds its own references on the same points and starts at the same position.
        c->next_ = next_;
        // One reference for the caller, matching MakeConnectionPointEnum.
        c->AddRef();
        return S_OK;
    }

private:
    std::vector<IConnectionPoint*> points_;
    std::size_t next_ = 0;
};

}  // namespace

IEnumConnectionPoints* MakeConnectionPointEnum(const std::vector<IConnectionPoint*>& points) {
    // Null when allocation fails; otherwise the caller owns one reference.
    auto* e = new (std::nothrow) ConnectionPointEnum(points);
    if (e) e->AddRef();
    return e;
}

namespace {
HRESULT FindPoint(IUnknown* source, const IID& iid, ComPtr<IConnectionPoint>& point) {
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = QueryTo(source, container);
    // A failed container query is returned as is; otherwise the container's FindConnectionPoint
    // answer is returned.
    return FAILED(hr) ? hr : container->FindConnectionPoint(iid, point.Out());
}
}  // namespace

HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, const IID& iid, std::uint32_t* cookie) {
    if (!source || !cookie) return E_INVALIDARG;
    *cookie = 0;
    ComPtr<IConnectionPoint> point;
    HRESULT hr = FindPoint(source, iid, point);
    return FAILED(hr) ? hr : point->Advise(sink, cookie);
}

HRESULT AtlUnadvise(IUnknown* source, const IID& iid, std::uint32_t cookie) {
    if (!source) return E_INVALIDARG;
    ComPtr<IConnectionPoint> point;
    HRESULT hr = FindPoint(source, iid, point);
    return FAILED(hr) ? hr : point->Unadvise(cookie);
}

// ---- the automation services library -------------------------------------------------

namespace {

// "oleaut32.dll" offers UnRegisterTypeLib by name, as the suite's modules
// look it up at the moment they need it.
HRESULT UnRegisterTypeLibExport(const GUID* libid, std::uint16_t major, std::uint16_t minor, LCID lcid, int syskind) {
    // Takes the library id by pointer, unlike UnRegisterTypeLib, and refuses a null one.
    if (!libid) return E_INVALIDARG;
    return UnRegisterTypeLib(*libid, major, minor, lcid, syskind);
}

// Runs when this file's globals are initialised; the flag itself is never read.
[[maybe_unused]] const bool kRegistered = loader::RegisterStandIn(
    "oleaut32.dll", {{"UnRegisterTypeLib", 186, reinterpret_cast<loader::Proc>(&UnRegisterTypeLibExport)}});

}  // namespace

}  // namespace orvo::com
