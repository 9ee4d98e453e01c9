/*
 * Resolves COM classes through the machine hive's Software\Classes tree: it reads a class's
 * InprocServer32 file, loads it through the loader and asks its DllGetClassObject, keeping each
 * loaded module in one mutex-guarded table until CoFreeUnusedLibraries releases it. It also
 * converts between class ids, braced GUID texts and ProgIDs, and writes or removes a class's
 * registration keys, each as a single registry batch. ClassesSnapshot flattens that tree into
 * sorted lines. ConnectionPoint keeps one counted IDispatch per cookie; enumerators copy their
 * lists and count each item, and Fire calls a held copy of the sinks. At static initialisation the
 * file also offers an UnRegisterTypeLib export under "oleaut32.dll" through the loader.
 */
#include "platform/desktop/com/ole.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>

#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::com {
namespace {

// Every class lookup, registration and snapshot in this file reads or writes the machine hive.
constexpr auto kMachine = registry::Hive::LocalMachine;

// The shared table of servers CoGetClassObject has loaded; mu guards it between that function and
// CoFreeUnusedLibraries, which may run on different threads.
struct Servers {
    std::mutex mu;
    std::vector<loader::Module> loaded;  // one load each, freed when unused
};

// A function-local static, built on first use, so the table exists before any caller reaches it.
Servers& TheServers() {
    static Servers s;
    return s;
}

// A null pointer becomes empty text, so the conversions below never read through null.
std::u16string Wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

// An empty sub gives the Classes root itself rather than joining an empty part;
// ClassesKey("CLSID") gives "Software\Classes\CLSID".
std::string ClassesKey(const std::string& sub) {
    return sub.empty() ? "Software\\Classes" : registry::JoinKey("Software\\Classes", sub);
}

// The context argument is unnamed and plays no part in the lookup.
HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each exported entry point first asks FaultFor under its own name and returns a failure from
    // it unchanged.
    if (HRESULT f = FaultFor("CoGetClassObject"); FAILED(f)) return f;
    auto file =
        registry::GetString(kMachine, ClassesKey(registry::JoinKey("CLSID", GuidText(clsid), "InprocServer32")), "");
    // A missing value and an empty path both count as an unregistered class.
    if (!file || file->empty()) return REGDB_E_CLASSNOTREG;
    loader::Module m = loader::LoadLibrary(*file);
    if (m == loader::kNoModule) return CO_E_DLLNOTFOUND;
    auto get = loader::GetProc<DllGetClassObjectFn>(m, "DllGetClassObject");
    if (!get) {
        (void)loader::FreeLibrary(m);  // loaded just above: a handle it knows
        return CO_E_ERRORINDLL;
    }
    // The server's result is returned as it is, and the module stays loaded even when that result
    // is a failure.
    HRESULT hr = get(clsid, iid, out);
    Servers& s = TheServers();
    std::lock_guard<std::mutex> lock(s.mu);
    // A handle already in the table means the file was loaded here before; this extra load is
    // released so the table holds one load per module and CoFreeUnusedLibraries frees it once.
    if (std::find(s.loaded.begin(), s.loaded.end(), m) == s.loaded.end())
        s.loaded.push_back(m);
    else
        (void)loader::FreeLibrary(m);  // one load kept per server; loaded just above
    return hr;
}

// The context is only passed on to CoGetClassObject; a failure to get the factory is returned
// before CreateInstance is tried.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT f = FaultFor("CoCreateInstance"); FAILED(f)) return f;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::kIid, factory.OutVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, out);
}

void CoFreeUnusedLibraries() {
    Servers& s = TheServers();
    std::vector<loader::Module> free;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        // A module without DllCanUnloadNow counts as unloadable; only a result other than S_OK
        // keeps a module in the table.
        std::erase_if(s.loaded, [&](loader::Module m) {
            auto can = loader::GetProc<DllCanUnloadNowFn>(m, "DllCanUnloadNow");
            if (can && can() != S_OK) return false;
            free.push_back(m);
            return true;
        });
    }
    // The libraries are freed after the lock is dropped, so mu is not held while they unload.
    for (loader::Module m : free) (void)loader::FreeLibrary(m);  // handles of the table: loaded by this code
}

// The ProgID is narrowed to ANSI; a text that parses as a GUID is taken as the class without any
// registry read.
HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* out) {
    if (!progId || !out) return E_INVALIDARG;
    *out = GUID_NULL;
    std::string name = text::Utf16ToAnsi(Wide(progId));
    if (auto g = ParseGuid(name)) {
        *out = *g;
        return S_OK;
    }
    // A backslash would make the name a path of several keys, so only a single key directly under
    // Classes is looked up. A missing key gives CO_E_CLASSSTRING, and a value that does not parse
    // gives REGDB_E_CLASSNOTREG.
    if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    auto text = registry::GetString(kMachine, ClassesKey(registry::JoinKey(name, "CLSID")), "");
    if (!text) return CO_E_CLASSSTRING;
    auto g = ParseGuid(*text);
    if (!g) return REGDB_E_CLASSNOTREG;
    *out = *g;
    return S_OK;
}

HRESULT CLSIDFromString(const char16_t* text, CLSID* out) {
    if (!out) return E_INVALIDARG;
    *out = GUID_NULL;
    // A null text succeeds with GUID_NULL; a non-null text that fails leaves GUID_NULL in out as
    // well.
    if (!text) return S_OK;  // a null text is the null class
    std::u16string w = Wide(text);
    if (!w.empty() && w.front() == u'{') {
        // Only the braced form; characters beyond 7 bits are never digits.
        std::string narrow;
        for (char16_t c : w) {
            if (c > 0x7F) return CO_E_CLASSSTRING;
            narrow += static_cast<char>(c);
        }
        // 38 characters is the braced form: 32 hex digits, 4 hyphens and 2 braces, as in
        // "{00000001-0000-0000-C000-000000000046}".
        if (narrow.size() != 38) return CO_E_CLASSSTRING;
        auto g = ParseGuid(narrow);
        if (!g) return CO_E_CLASSSTRING;
        *out = *g;
        return S_OK;
    }
    // Any text not starting with '{' is treated as a ProgID.
    return CLSIDFromProgID(text, out);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, char16_t** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto name = registry::GetString(kMachine, ClassesKey(registry::JoinKey("CLSID", GuidText(clsid), "ProgID")), "");
    if (!name || name->empty()) return REGDB_E_CLASSNOTREG;
    std::u16string w = text::AnsiToUtf16(*name);
    // Allocated with malloc so that CoTaskMemFree, which calls std::free, releases it; the extra
    // slot holds the terminating zero.
    auto* copy = static_cast<char16_t*>(std::malloc((w.size() + 1) * sizeof(char16_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(w.begin(), w.end(), copy);
    copy[w.size()] = 0;
    *out = copy;
    return S_OK;
}

void CoTaskMemFree(void* block) { std::free(block); }

// size counts char16_t slots: a 38-character braced text needs at least 39, and 39 is then
// returned.
int StringFromGUID2(const GUID& g, char16_t* out, int size) {
    std::string t = GuidText(g);
    if (!out || size < static_cast<int>(t.size()) + 1) return 0;
    for (std::size_t i = 0; i < t.size(); ++i) out[i] = static_cast<char16_t>(t[i]);
    out[t.size()] = 0;
    return static_cast<int>(t.size()) + 1;
}

// Nothing reaches the hive until Commit; a failed commit gives E_FAIL.
HRESULT RegisterClassKeys(const ClassRegistration& r) {
    if (HRESULT f = FaultFor("RegisterClass"); FAILED(f)) return f;
    // One write for the whole class: a reader never sees half of it.
    std::string key = ClassesKey(registry::JoinKey("CLSID", GuidText(r.clsid)));
    registry::Batch b(kMachine);
    b.SetString(key, "", r.typeName).SetString(registry::JoinKey(key, "InprocServer32"), "", r.serverFile);
    if (!r.threading.empty()) b.SetString(registry::JoinKey(key, "InprocServer32"), "ThreadingModel", r.threading);
    if (!r.progId.empty()) b.SetString(registry::JoinKey(key, "ProgID"), "", r.progId);
    // A control gets an empty Control key and MiscStatus "0" with subkey "1" holding the bits in
    // decimal. With serverFile "a.ocx" and toolboxBitmap 5, ToolboxBitmap32 becomes "a.ocx, 5".
    if (r.control) {
        b.CreateKey(registry::JoinKey(key, "Control"))
            .SetString(registry::JoinKey(key, "MiscStatus"), "", "0")
            .SetString(registry::JoinKey(key, "MiscStatus", "1"), "", std::to_string(r.miscStatus));
        if (r.toolboxBitmap)
            b.SetString(registry::JoinKey(key, "ToolboxBitmap32"), "",
                        r.serverFile + ", " + std::to_string(r.toolboxBitmap));
    }
    // GUID_NULL and an empty version each mean the key is not written.
    if (r.libid != GUID_NULL) b.SetString(registry::JoinKey(key, "TypeLib"), "", GuidText(r.libid));
    if (!r.version.empty()) b.SetString(registry::JoinKey(key, "Version"), "", r.version);
    // The ProgID key points back to the class, which is the value CLSIDFromProgID reads.
    if (!r.progId.empty())
        b.SetString(ClassesKey(r.progId), "", r.typeName)
            .SetString(ClassesKey(registry::JoinKey(r.progId, "CLSID")), "", GuidText(r.clsid));
    return b.Commit() ? S_OK : E_FAIL;
}

void PruneEmptyClassesKey(const std::string& sub) {
    // When the hive cannot be written the empty key stays: it changes no lookup.
    (void)registry::Batch(kMachine).PruneKey(ClassesKey(sub)).Commit();
}

bool DeleteMachineKey(const std::string& key) {
    // Succeeds when the delete worked or when the key is absent afterwards, so a key that never
    // existed counts as deleted.
    return registry::DeleteKey(kMachine, key) || !registry::KeyExists(kMachine, key);
}

// Both deletions and the pruning of an emptied CLSID key commit together; a failed commit gives
// SELFREG_E_CLASS.
HRESULT UnregisterClassKeys(const CLSID& clsid, const std::string& progId) {
    if (HRESULT f = FaultFor("UnregisterClass"); FAILED(f)) return f;
    registry::Batch b(kMachine);
    b.DeleteKey(ClassesKey(registry::JoinKey("CLSID", GuidText(clsid))));
    if (!progId.empty()) b.DeleteKey(ClassesKey(progId));
    b.PruneKey(ClassesKey("CLSID"));
    return b.Commit() ? S_OK : SELFREG_E_CLASS;
}

std::vector<std::string> ClassesSnapshot() {
    // One read of the hive: walking it key by key read the file per value.
    std::vector<registry::TreeKey> keys = registry::ReadTree(kMachine, ClassesKey(""));
    // Paths are lower-cased, so a child finds its parent even when the two spell it in different
    // case.
    std::map<std::string, std::size_t> index;  // lower-case path -> key
    for (std::size_t i = 0; i < keys.size(); ++i) index[text::Lower(keys[i].path)] = i;
    std::vector<std::vector<std::size_t>> children(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& p = keys[i].path;
        if (p.empty()) continue;
        // A key with no backslash looks up the empty path as its parent: "CLSID\{x}" looks up
        // "clsid", while "CLSID" looks up "".
        std::size_t cut = p.rfind('\\');
        auto parent = index.find(text::Lower(cut == std::string::npos ? std::string() : p.substr(0, cut)));
        if (parent != index.end()) children[parent->second].push_back(i);
    }
    std::vector<std::string> lines;
    // Held in a std::function so that the lambda can call itself for each subkey.
    std::function<void(std::size_t)> walk = [&](std::size_t at) {
        const registry::TreeKey& k = keys[at];
        // The walk starts at the first key read; a key with an empty path writes no line of its
        // own, only its values.
        if (!k.path.empty()) lines.push_back(k.path);
        std::vector<const registry::TreeValue*> values;
        for (const auto& v : k.values) values.push_back(&v);
        // Values are sorted by exact name and subkeys by their lower-cased last segment, so the
        // lines do not depend on the order of the read. DWORD values are written in decimal.
        std::sort(values.begin(), values.end(), [](auto* a, auto* b) { return a->name < b->name; });
        for (const auto* v : values)
            lines.push_back(registry::JoinKey(k.path, v->name) + "=" +
                            (v->isDword ? std::to_string(v->number) : v->text));
        std::vector<std::size_t>& subs = children[at];
        std::sort(subs.begin(), subs.end(), [&](std::size_t a, std::size_t b) {
            auto last = [&](std::size_t i) {
                const std::string& p = keys[i].path;
                std::size_t cut = p.rfind('\\');
                return text::Lower(cut == std::string::npos ? p : p.substr(cut + 1));
            };
            return last(a) < last(b);
        });
        for (std::size_t sub : subs) walk(sub);
    };
    if (!keys.empty()) walk(0);
    return lines;
}

// ---- connection points -----------------------------------------------------------------

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

// out is written before the check, so an orphaned point returns E_UNEXPECTED with out null.
HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = container_;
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
    // The reference QueryInterface adds is the one sinks_ keeps until Unadvise or UnadviseAll.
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
    // The entry is erased before Release, so code that runs during the release already finds the
    // cookie gone.
    sinks_.erase(it);
    d->Release();
    return S_OK;
}

namespace {

// These overloads give, for each kind of item, the interface whose count the enumerator keeps.
IUnknown* CountedOf(IConnectionPoint* p) { return p; }
IUnknown* CountedOf(const CONNECTDATA& c) { return c.pUnk; }

// An enumerator over a fixed list: each item counted while listed and once
// more for whoever receives it from Next.
template <typename I, typename Item>
class ListEnum : public Object<ListEnum<I, Item>, I> {
public:
    explicit ListEnum(std::vector<Item> items) : items_(std::move(items)) {
        for (auto& i : items_) CountedOf(i)->AddRef();
    }
    ~ListEnum() override {
        for (auto& i : items_) CountedOf(i)->Release();
    }
    // With 3 items, next_ at 2 and count 2, one item is copied and counted, fetched becomes 1 and
    // the result is S_FALSE; a count of 0 gives S_OK.
    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        // Several at once need somewhere to say how many came.
        if (count > 1 && !fetched) return E_INVALIDARG;
        ULONG n = 0;
        while (n < count && next_ < items_.size()) {
            out[n] = items_[next_++];
            CountedOf(out[n])->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // With 5 items and next_ at 3, Skip(4) finds 2 left, moves next_ to 5 and returns S_FALSE.
        std::size_t left = items_.size() - next_;
        next_ += std::min<std::size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(I** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The copy's constructor counts every item again, and the clone keeps the same position.
        auto* c = new (std::nothrow) ListEnum(items_);
        if (!c) return E_OUTOFMEMORY;
        c->next_ = next_;
        c->AddRef();
        *out = c;
        return S_OK;
    }

private:
    std::vector<Item> items_;
    std::size_t next_ = 0;
};

}  // namespace

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT f = FaultFor("EnumConnections"); FAILED(f)) return f;
    std::vector<CONNECTDATA> items;
    // The map is ordered by cookie, which is advise order; the enumerator's constructor counts
    // each sink it lists.
    for (auto& [cookie, d] : sinks_) items.push_back(CONNECTDATA{d, cookie});
    auto* e = new (std::nothrow) ListEnum<IEnumConnections, CONNECTDATA>(std::move(items));
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *out = e;
    return S_OK;
}

void ConnectionPoint::UnadviseAll() {
    // The map is moved out and then cleared, so sinks_ is empty before any Release runs.
    auto sinks = std::move(sinks_);
    sinks_.clear();
    for (auto& [cookie, d] : sinks) d->Release();
}

HRESULT ConnectionPoint::Fire(DISPID id, std::vector<VARIANT>& args, EXCEPINFO* excep) {
    HRESULT last = S_OK;
    // A sink may unadvise while it is called: walk a copy, each held.
    std::vector<ComPtr<IDispatch>> targets;
    for (auto& [cookie, d] : sinks_) targets.emplace_back(d);
    for (auto& d : targets) {
        HRESULT hr = InvokeMethod(d.get(), id, args, nullptr, excep);
        // A failure is kept even if a later sink succeeds; only the last failure is returned.
        if (FAILED(hr)) last = hr;
    }
    return last;
}

IEnumConnectionPoints* MakeConnectionPointEnum(const std::vector<IConnectionPoint*>& points) {
    auto* e = new (std::nothrow) ListEnum<IEnumConnectionPoints, IConnectionPoint*>(points);
    // Returns null when allocation fails; otherwise the caller owns the one reference.
    if (e) e->AddRef();
    return e;
}

namespace {
HRESULT FindPoint(IUnknown* source, const IID& iid, ComPtr<IConnectionPoint>& point) {
    ComPtr<IConnectionPointContainer> container;
    // When source is not a container, the QueryTo failure is returned as it is.
    HRESULT hr = QueryTo(source, container);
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
    // The export takes the library id by pointer, so null is refused before UnRegisterTypeLib is
    // called.
    if (!libid) return E_INVALIDARG;
    return UnRegisterTypeLib(*libid, major, minor, lcid, syskind);
}

// Runs during static initialisation, so the export is registered with the loader before any module
// looks it up by name.
[[maybe_unused]] const bool kRegistered = loader::RegisterStandIn(
    "oleaut32.dll", {{"UnRegisterTypeLib", 186, reinterpret_cast<loader::Proc>(&UnRegisterTypeLibExport)}});

}  // namespace

}  // namespace orvo::com
