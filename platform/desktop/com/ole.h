// The object interfaces the desktop host and its modules share: class
// factories, service providers, connection points, and the subset of the
// embedding interfaces (client site, object, in-place object) a host uses
// to place a control in its window. Slots keep their real order; the
// members nobody here calls take untyped arguments.
//
// Also the server side of classes: CoCreateInstance finds the class in the
// registry (HKCR, the machine hive's "Software\Classes"), loads its
// InprocServer32 through the loader, and asks its DllGetClassObject; the
// class registration keys a server writes; and the connection point a
// source object keeps for each event interface.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop/com/automation.h"

namespace orvo::com {

class IClassFactory : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

class IServiceProvider : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
    virtual HRESULT QueryService(const GUID& service, REFIID iid, void** out) = 0;

protected:
    ~IServiceProvider() = default;
};

class IConnectionPointContainer;

// One advised connection: the sink (counted for whoever receives it) and
// its cookie.
struct CONNECTDATA {
    IUnknown* pUnk = nullptr;
    std::uint32_t dwCookie = 0;
};

class IEnumConnections : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** out) = 0;

protected:
    ~IEnumConnections() = default;
};

class IConnectionPoint : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** out) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IEnumConnectionPoints : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

class IConnectionPointContainer : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    LONG x = 0, y = 0;
};
// A size; an object's extent is in hundredths of a millimetre.
struct SIZEL {
    LONG cx = 0, cy = 0;
};
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr HRESULT DV_E_DVASPECT = MakeResult(0x8004006B);
// A window message record.
struct MSG {
    HWND hwnd = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::uint32_t time = 0;
    POINT pt;
};

class IOleClientSite : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{00000118-0000-0000-C000-000000000046}");
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(std::uint32_t assign, std::uint32_t which, void** out) = 0;
    virtual HRESULT GetContainer(void** out) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

// Verbs.
inline constexpr LONG OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2, OLEIVERB_HIDE = -3,
                      OLEIVERB_UIACTIVATE = -4, OLEIVERB_INPLACEACTIVATE = -5, OLEIVERB_PROPERTIES = -7;
inline constexpr std::uint32_t OLEMISC_RECOMPOSEONRESIZE = 0x1, OLEMISC_CANTLINKINSIDE = 0x10, OLEMISC_INSIDEOUT = 0x80,
                               OLEMISC_ACTIVATEWHENVISIBLE = 0x100, OLEMISC_SETCLIENTSITEFIRST = 0x20000;

class IOleObject : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{00000112-0000-0000-C000-000000000046}");
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
    virtual HRESULT SetHostNames(const char16_t* app, const char16_t* object) = 0;
    virtual HRESULT Close(std::uint32_t saveOption) = 0;
    virtual HRESULT SetMoniker(std::uint32_t which, void* moniker) = 0;
    virtual HRESULT GetMoniker(std::uint32_t assign, std::uint32_t which, void** out) = 0;
    virtual HRESULT InitFromData(void* data, BOOL creation, std::uint32_t reserved) = 0;
    virtual HRESULT GetClipboardData(std::uint32_t reserved, void** out) = 0;
    // `parent` is the window the object is placed in; `pos` its place there.
    virtual HRESULT DoVerb(LONG verb, MSG* msg, IOleClientSite* site, LONG index, HWND parent, const RECT* pos) = 0;
    virtual HRESULT EnumVerbs(void** out) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(CLSID* out) = 0;
    virtual HRESULT GetUserType(std::uint32_t form, char16_t** out) = 0;
    virtual HRESULT SetExtent(std::uint32_t aspect, SIZEL* size) = 0;
    virtual HRESULT GetExtent(std::uint32_t aspect, SIZEL* size) = 0;
    virtual HRESULT Advise(void* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    virtual HRESULT EnumAdvise(void** out) = 0;
    virtual HRESULT GetMiscStatus(std::uint32_t aspect, std::uint32_t* status) = 0;
    virtual HRESULT SetColorScheme(void* palette) = 0;

protected:
    ~IOleObject() = default;
};

class IOleWindow : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{00000114-0000-0000-C000-000000000046}");
    virtual HRESULT GetWindow(HWND* out) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;

protected:
    ~IOleWindow() = default;
};

class IOleInPlaceObject : public IOleWindow {
public:
    static constexpr GUID kIid = Guid("{00000113-0000-0000-C000-000000000046}");
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    virtual HRESULT SetObjectRects(const RECT* pos, const RECT* clip) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

// ---- classes ---------------------------------------------------------------------------

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 1;
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// The class's factory from its in-process server: REGDB_E_CLASSNOTREG when
// the registry does not know the class, CO_E_DLLNOTFOUND when its library
// does not load, CO_E_ERRORINDLL when it lacks DllGetClassObject, else what
// that gives. The server stays loaded until CoFreeUnusedLibraries finds it
// unused.
[[nodiscard]] ORVO_EXPORT HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t context, REFIID iid, void** out);
[[nodiscard]] ORVO_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid,
                                                   void** out);
// Frees every server loaded here whose DllCanUnloadNow gives S_OK.
ORVO_EXPORT void CoFreeUnusedLibraries();
// The class of a ProgID (HKCR\<ProgID>\CLSID), or of a "{...}" text.
[[nodiscard]] ORVO_EXPORT HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* out);
// A "{...}" text, else a ProgID; CO_E_CLASSSTRING for neither.
[[nodiscard]] ORVO_EXPORT HRESULT CLSIDFromString(const char16_t* text, CLSID* out);
// The ProgID registered for a class (HKCR\CLSID\{clsid}\ProgID) as a new
// text the caller frees with CoTaskMemFree; REGDB_E_CLASSNOTREG when the
// class has none, E_OUTOFMEMORY when it cannot be copied.
[[nodiscard]] ORVO_EXPORT HRESULT ProgIDFromCLSID(REFCLSID clsid, char16_t** out);
ORVO_EXPORT void CoTaskMemFree(void* block);
// Writes the braced text with its zero; the characters written with it, 0
// when `size` is too small.
ORVO_EXPORT int StringFromGUID2(const GUID& g, char16_t* out, int size);

// What a server writes for one class (the class library's registration).
struct ClassRegistration {
    CLSID clsid;
    std::string progId;  // "" none
    std::string typeName;
    std::string serverFile;  // the module's file
    std::string threading;   // "Apartment", "" none
    int toolboxBitmap = 0;   // 0 none
    std::uint32_t miscStatus = 0;
    bool control = false;  // writes "Control", "MiscStatus", "ToolboxBitmap32"
    GUID libid;            // GUID_NULL none
    std::string version;   // of the type library
};
// The keys of HKCR: CLSID\{clsid} (type name; InprocServer32 = file with
// its ThreadingModel; ProgID; ToolboxBitmap32 "file, n"; MiscStatus "0"
// with "1" = the bits; TypeLib; Version; Control) and <ProgID> (type name,
// CLSID). Fails through the "RegisterClass" fault or a registry failure.
[[nodiscard]] ORVO_EXPORT HRESULT RegisterClassKeys(const ClassRegistration& r);
// Removes CLSID\{clsid} and, when given, the ProgID's key.
[[nodiscard]] ORVO_EXPORT HRESULT UnregisterClassKeys(const CLSID& clsid, const std::string& progId);
// The HKCR key path in the machine hive ("Software\Classes\...").
ORVO_EXPORT std::string ClassesKey(const std::string& sub);
// Removes the key under HKCR when nothing is left in it, so that
// unregistering the last class gives back the registry as it was.
ORVO_EXPORT void PruneEmptyClassesKey(const std::string& sub);
// Deletes a key of the machine hive with everything below it; true when it
// is gone afterwards (a key that was not there counts: unregistering twice
// is no fault), false when the hive could not be written.
[[nodiscard]] ORVO_EXPORT bool DeleteMachineKey(const std::string& key);

// The keys under HKCR as "key" and "key\name=value" lines in order: what a
// test compares before and after a registration.
ORVO_EXPORT std::vector<std::string> ClassesSnapshot();

// ---- connection points -----------------------------------------------------------------

// The connection point a source object keeps for one event interface. It
// asks each advised sink for that interface (CONNECT_E_CANNOTCONNECT when
// it does not answer) and holds the reference until Unadvise. Fire calls
// every sink in advise order and gives the last failure (S_OK when none).
class ORVO_EXPORT ConnectionPoint : public Object<ConnectionPoint, IConnectionPoint> {
public:
    ConnectionPoint(IConnectionPointContainer* container, const IID& iid) : container_(container), iid_(iid) {}
    ~ConnectionPoint() override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    // A snapshot of the connections in advise order; later advises and
    // unadvises do not change an enumerator already made.
    HRESULT EnumConnections(IEnumConnections** out) override;

    const IID& iid() const { return iid_; }
    std::size_t connections() const { return sinks_.size(); }
    HRESULT Fire(DISPID id, std::vector<VARIANT>& args, EXCEPINFO* excep = nullptr);
    // The container is going: no more answers through this point.
    void Orphan() { container_ = nullptr; }
    // Drops every connection (the source goes away).
    void UnadviseAll();

private:
    IConnectionPointContainer* container_;  // not counted: it owns this point
    IID iid_;
    std::map<std::uint32_t, IDispatch*> sinks_;
    std::uint32_t nextCookie_ = 1;
};

// An enumerator over a fixed list of connection points (each counted).
ORVO_EXPORT IEnumConnectionPoints* MakeConnectionPointEnum(const std::vector<IConnectionPoint*>& points);

// Finds the event interface's connection point on `source` and advises.
[[nodiscard]] ORVO_EXPORT HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, const IID& iid, std::uint32_t* cookie);
[[nodiscard]] ORVO_EXPORT HRESULT AtlUnadvise(IUnknown* source, const IID& iid, std::uint32_t cookie);

}  // namespace orvo::com
