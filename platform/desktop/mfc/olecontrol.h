// The class library's extension-control side: the control module (the
// module's application object with its start and end), class factories
// that register themselves and answer DllGetClassObject, the control base
// that a host places in its window, and the property page base.
//
// A module declares one COleControlModule and its factories as static
// objects, then a ModuleLifetime after them: it runs InitInstance when the
// module is loaded and ExitInstance when it is unloaded, each under the
// module's state. The factories and the control base switch to the state
// of the module they belong to at every entry from the host. No exception
// crosses a COM method. Interface thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/com/ole.h"
#include "platform/desktop/com/persist.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/propexchange.h"
#include "platform/desktop/mfc/window.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::mfc {

class COleControlModule {
public:
    COleControlModule();
    virtual ~COleControlModule();
    COleControlModule(const COleControlModule&) = delete;
    COleControlModule& operator=(const COleControlModule&) = delete;

    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    // A message of the host's queue before it is dispatched: the filter of
    // the window it is for, or of the nearest parent that has one.
    virtual bool PreTranslateMessage(com::MSG* msg);
    void SetMessageFilter(HWND window, std::function<bool(const com::MSG&)> filter);
    void RemoveMessageFilter(HWND window);

    AFX_MODULE_STATE* state() const { return state_; }
    bool started() const { return started_; }

private:
    friend class ModuleLifetime;
    AFX_MODULE_STATE* state_;
    bool started_ = false;
    std::map<HWND, std::function<bool(const com::MSG&)>> filters_;
};

// Runs the module's InitInstance at load and ExitInstance at unload.
class ModuleLifetime {
public:
    explicit ModuleLifetime(COleControlModule& app);
    ~ModuleLifetime();

private:
    COleControlModule& app_;
};

// The module's application object (of the current state).
COleControlModule* AfxGetModuleApp();

// What a factory registers for its class.
struct FactoryInfo {
    com::CLSID clsid;
    std::string progId;     // "" none
    int typeNameId = 0;     // string number of the type name
    int toolboxBitmap = 0;  // 0 none
    std::uint32_t miscStatus = 0;
    bool control = false;
    bool apartment = false;  // the threading flag
    com::GUID libid;         // GUID_NULL none
    std::string version;     // "1.0"
};

// A class factory, a static object of its module; its count does not own
// it. CreateInstance makes the object under the module's state (the
// "CreateInstance" fault fails it).
class COleObjectFactory : public com::IClassFactory {
public:
    using Creator = std::function<com::IUnknown*()>;  // a new object at count 0, or null
    COleObjectFactory(FactoryInfo info, Creator create);
    virtual ~COleObjectFactory() = default;

    com::HRESULT QueryInterface(com::REFIID iid, void** out) override;
    com::ULONG AddRef() override { return ++refs_; }
    com::ULONG Release() override { return --refs_; }
    com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID iid, void** out) override;
    com::HRESULT LockServer(com::BOOL lock) override;

    const FactoryInfo& info() const { return info_; }
    // Writes or removes the class's keys.
    virtual bool UpdateRegistry(bool reg);
    // Every factory of the current module; false at the first failure.
    static bool UpdateRegistryAll(bool reg);
    // The current module's factory of `clsid`, else CLASS_E_CLASSNOTAVAILABLE.
    static com::HRESULT GetClassObject(com::REFCLSID clsid, com::REFIID iid, void** out);

private:
    FactoryInfo info_;
    Creator create_;
    AFX_MODULE_STATE* state_;
    com::ULONG refs_ = 0;
};

// What a property page tells its frame about itself. The texts are
// automation strings the caller frees (SysFreeString); null when none.
struct PROPPAGEINFO {
    com::ULONG cb = sizeof(PROPPAGEINFO);
    char16_t* pszTitle = nullptr;
    com::SIZEL size;  // pixels
    char16_t* pszDocString = nullptr;
    char16_t* pszHelpFile = nullptr;
    std::uint32_t dwHelpContext = 0;
};

inline constexpr std::uint32_t PROPPAGESTATUS_DIRTY = 0x1, PROPPAGESTATUS_VALIDATE = 0x2, PROPPAGESTATUS_CLEAN = 0x4;

// The frame's side of one page.
class IPropertyPageSite : public com::IUnknown {
public:
    static constexpr com::GUID kIid = com::Guid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
    virtual com::HRESULT OnStatusChange(std::uint32_t flags) = 0;
    virtual com::HRESULT GetLocaleID(com::LCID* lcid) = 0;
    virtual com::HRESULT GetPageContainer(com::IUnknown** out) = 0;
    virtual com::HRESULT TranslateAccelerator(com::MSG* msg) = 0;

protected:
    ~IPropertyPageSite() = default;
};

// The property page interface, in its real slot order.
class IPropertyPage : public com::IUnknown {
public:
    static constexpr com::GUID kIid = com::Guid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    virtual com::HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // Makes the page's window in `parent` at `rect`.
    virtual com::HRESULT Activate(HWND parent, const com::RECT* rect, com::BOOL modal) = 0;
    virtual com::HRESULT Deactivate() = 0;
    virtual com::HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) = 0;
    virtual com::HRESULT Show(std::uint32_t command) = 0;
    virtual com::HRESULT Move(const com::RECT* rect) = 0;
    virtual com::HRESULT IsPageDirty() = 0;
    virtual com::HRESULT Apply() = 0;
    virtual com::HRESULT Help(const char16_t* dir) = 0;
    virtual com::HRESULT TranslateAccelerator(com::MSG* msg) = 0;

protected:
    ~IPropertyPage() = default;
};

// A stock property page: a child window of the frame made from dialog
// template `templateId` (looked up by number when the page is made, as the
// class library loads a dialog: FindDialogTemplate), its caption (a string
// of the module) as its title; its size is the template's in pixels
// (MapDialogRect), and so are its controls' places. Without the template
// its size is 0 x 0 and it cannot be shown (Activate fails). The page keeps its site and
// the objects it edits (counted). Its data exchange is the class library's
// property post-processing only: a stock page binds no property, so Apply
// has nothing to write and only makes the page clean.
class COlePropertyPage : public com::Object<COlePropertyPage, IPropertyPage> {
public:
    COlePropertyPage(int templateId, int captionId);
    ~COlePropertyPage() override;
    // Without a site: takes `site`; null lets the site go; a second site
    // while one is kept: E_UNEXPECTED.
    com::HRESULT SetPageSite(IPropertyPageSite* site) override;
    // E_UNEXPECTED when already active; E_INVALIDARG for a window that is
    // none; E_FAIL without the template. A null `rect`: the template's size.
    com::HRESULT Activate(HWND parent, const com::RECT* rect, com::BOOL modal) override;
    com::HRESULT Deactivate() override;
    com::HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) override;
    // The page's window shown or hidden; E_UNEXPECTED while not active.
    com::HRESULT Show(std::uint32_t command) override;
    com::HRESULT Move(const com::RECT* rect) override;
    com::HRESULT IsPageDirty() override { return dirty_ ? com::S_OK : com::S_FALSE; }
    // E_UNEXPECTED without objects; else the page is clean (S_OK).
    com::HRESULT Apply() override;
    // The page's help (SetHelpInfo) through WinHelp with `dir` before its
    // file; E_NOTIMPL when the page has none.
    com::HRESULT Help(const char16_t* dir) override;
    // S_FALSE: a stock page takes no keys of its own.
    com::HRESULT TranslateAccelerator(com::MSG* msg) override;

    // A change on the page: dirty, and the frame is told.
    void SetModifiedFlag(bool modified = true);
    void SetHelpInfo(std::string docString, std::string helpFile = "", std::uint32_t helpContext = 0);
    com::ULONG objectCount() const { return static_cast<com::ULONG>(objects_.size()); }
    ui::Panel* window() const { return window_.get(); }

private:
    AFX_MODULE_STATE* state_;
    int captionId_;
    std::optional<DialogTemplate> template_;
    com::SIZEL size_;  // the template's, in pixels
    com::ComPtr<IPropertyPageSite> site_;
    std::vector<com::ComPtr<com::IUnknown>> objects_;
    std::unique_ptr<ui::Panel> window_;
    bool dirty_ = false;
    std::string docString_, helpFile_;
    std::uint32_t helpContext_ = 0;
};

// The property frame the automation library shows for an object's pages:
// a modal dialog "<caption> Properties" with a tab per page and OK, Cancel
// and Apply. Each page is made by class (CoCreateInstance), given a site
// and the objects, activated in the frame; OK and Apply apply the dirty
// pages; at the end every page is deactivated and let go. The first
// failure making a page is the result (nothing shown).
com::HRESULT OleCreatePropertyFrame(HWND owner, const std::string& caption, com::ULONG objectCount,
                                    com::IUnknown** objects, com::ULONG pageCount, const com::CLSID* pages,
                                    com::LCID lcid);

// The control base. Derived controls override the hooks; the base answers
// the host's embedding calls.
class COleControl : public com::ObjectRoot,
                    public com::IOleObject,
                    public com::IOleInPlaceObject,
                    public com::DispatchByNumber<com::IDispatch, 1>,
                    public CCmdTarget {
public:
    COleControl();
    ~COleControl() override;

    // IUnknown
    com::HRESULT QueryInterface(com::REFIID iid, void** out) override;
    com::ULONG AddRef() override { return ++refs_; }
    com::ULONG Release() override;
    // IOleObject
    com::HRESULT SetClientSite(com::IOleClientSite* site) override;
    com::HRESULT GetClientSite(com::IOleClientSite** out) override;
    com::HRESULT SetHostNames(const char16_t*, const char16_t*) override { return com::S_OK; }
    com::HRESULT Close(std::uint32_t saveOption) override;
    com::HRESULT SetMoniker(std::uint32_t, void*) override { return com::E_NOTIMPL; }
    com::HRESULT GetMoniker(std::uint32_t, std::uint32_t, void** out) override;
    com::HRESULT InitFromData(void*, com::BOOL, std::uint32_t) override { return com::E_NOTIMPL; }
    com::HRESULT GetClipboardData(std::uint32_t, void** out) override;
    com::HRESULT DoVerb(com::LONG verb, com::MSG* msg, com::IOleClientSite* site, com::LONG index, HWND parent,
                        const com::RECT* pos) override;
    com::HRESULT EnumVerbs(void** out) override;
    com::HRESULT Update() override { return com::S_OK; }
    com::HRESULT IsUpToDate() override { return com::S_OK; }
    com::HRESULT GetUserClassID(com::CLSID* out) override;
    com::HRESULT GetUserType(std::uint32_t form, char16_t** out) override;
    // The extent is a persistent property (hundredths of a millimetre);
    // only the content aspect has one.
    com::HRESULT SetExtent(std::uint32_t aspect, com::SIZEL* size) override;
    com::HRESULT GetExtent(std::uint32_t aspect, com::SIZEL* size) override;
    com::HRESULT Advise(void*, std::uint32_t* cookie) override;
    com::HRESULT Unadvise(std::uint32_t) override { return com::E_NOTIMPL; }
    com::HRESULT EnumAdvise(void** out) override;
    com::HRESULT GetMiscStatus(std::uint32_t aspect, std::uint32_t* status) override;
    com::HRESULT SetColorScheme(void*) override { return com::E_NOTIMPL; }
    // IOleWindow, IOleInPlaceObject
    com::HRESULT GetWindow(HWND* out) override;
    com::HRESULT ContextSensitiveHelp(com::BOOL) override { return com::E_NOTIMPL; }
    com::HRESULT InPlaceDeactivate() override { return com::S_OK; }
    com::HRESULT UIDeactivate() override { return com::S_OK; }
    com::HRESULT SetObjectRects(const com::RECT* pos, const com::RECT* clip) override;
    com::HRESULT ReactivateAndUndo() override { return com::E_NOTIMPL; }
    // IDispatch: the type information of the control's type library (one),
    // an empty dispatch map.
    com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, std::uint16_t, com::DISPPARAMS*, com::VARIANT*,
                        com::EXCEPINFO*, std::uint32_t*) override;

    // The control's window (a panel in the host's window) and its handle.
    ui::Panel* window() const { return window_.get(); }
    HWND hwnd() const;
    com::IOleClientSite* clientSite() const { return site_.get(); }
    AFX_MODULE_STATE* moduleState() const { return state_; }

    // ---- what a control says about itself
    virtual com::CLSID GetClassID() const = 0;
    virtual int GetUserTypeNameID() const = 0;
    virtual std::uint32_t GetMiscStatusBits() const = 0;
    virtual std::vector<com::CLSID> GetPropPageIDs() const { return {}; }
    // The registered type library this control's type information comes
    // from (GetTypeLib), and the version it exchanges as a property.
    virtual com::GUID GetTypeLibId() const { return com::GUID_NULL; }
    virtual std::uint32_t GetVersion() const { return 0x00010000; }
    com::HRESULT GetTypeLib(com::LCID lcid, const com::TypeLibDesc** out) const;

    // ---- persistence (answered as IPersistStreamInit, IPersistStream,
    // IPersistPropertyBag and IPersist)
    // The version the last load found (the control's own after a reset).
    std::uint32_t versionLoaded() const { return versionLoaded_; }
    com::SIZEL extent() const { return extent_; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

protected:
    // Names every persistent property with its default to the exchange.
    // The base exchanges the extent (the control base has no stock
    // properties here); a control exchanges its version first
    // (ExchangeVersion), then its own, then calls the base.
    virtual void DoPropExchange(CPropExchange* px);
    // A new control's state: every property at its default.
    virtual void OnResetState();
    bool ExchangeVersion(CPropExchange* px, std::uint32_t current, bool convert = true);
    bool ExchangeExtent(CPropExchange* px);

    // The site was set (or removed: clientSite() is null).
    virtual void OnSetClientSite() {}
    // Window creation: 0 to go on, -1 to fail it. The failure DoVerb
    // answers is SetCreateError's, else E_FAIL.
    virtual int OnCreate() { return 0; }
    virtual void OnSize(int width, int height) { (void)width, (void)height; }
    // Before the window goes.
    virtual void OnDestroy() {}
    // The "Properties" verb: shows each property page modally.
    virtual com::HRESULT OnProperties(HWND parent);
    void SetCreateError(com::HRESULT hr) { createError_ = hr; }
    void DestroyWindow();

private:
    com::HRESULT CreateControlWindow(HWND parent, const com::RECT* pos);

    // The persistence interfaces, answered by inner objects that count on
    // the control (GetClassID(CLSID*) would clash with the control's own).
    template <typename I>
    class Inner : public I {
    public:
        explicit Inner(COleControl* c) : c_(c) {}
        com::HRESULT QueryInterface(com::REFIID iid, void** out) override { return c_->QueryInterface(iid, out); }
        com::ULONG AddRef() override { return c_->AddRef(); }
        com::ULONG Release() override { return c_->Release(); }
        com::HRESULT GetClassID(com::CLSID* out) override { return c_->GetUserClassID(out); }
        com::HRESULT InitNew() override { return c_->InitNew(); }

    protected:
        COleControl* c_;
    };
    class StreamSide : public Inner<com::IPersistStreamInit> {
    public:
        using Inner::Inner;
        com::HRESULT IsDirty() override { return c_->modified_ ? com::S_OK : com::S_FALSE; }
        com::HRESULT Load(com::IStream* from) override { return c_->LoadFromStream(from); }
        com::HRESULT Save(com::IStream* to, com::BOOL clearDirty) override { return c_->SaveToStream(to, clearDirty); }
        com::HRESULT GetSizeMax(std::uint64_t* size) override;
    };
    class BagSide : public Inner<com::IPersistPropertyBag> {
    public:
        using Inner::Inner;
        com::HRESULT Load(com::IPropertyBag* bag, com::IErrorLog* log) override { return c_->LoadFromBag(bag, log); }
        com::HRESULT Save(com::IPropertyBag* bag, com::BOOL clearDirty, com::BOOL saveAll) override {
            return c_->SaveToBag(bag, clearDirty, saveAll);
        }
    };
    com::HRESULT InitNew();
    com::HRESULT LoadFromStream(com::IStream* from);
    com::HRESULT SaveToStream(com::IStream* to, com::BOOL clearDirty);
    com::HRESULT LoadFromBag(com::IPropertyBag* bag, com::IErrorLog* log);
    com::HRESULT SaveToBag(com::IPropertyBag* bag, com::BOOL clearDirty, com::BOOL saveAll);
    // Runs DoPropExchange under the module's state; a failure inside is a result.
    com::HRESULT RunExchange(CPropExchange* px);

    StreamSide streamSide_{this};
    BagSide bagSide_{this};
    std::uint32_t versionLoaded_ = 0;
    com::SIZEL extent_;
    bool modified_ = false;

    AFX_MODULE_STATE* state_;
    com::ComPtr<com::IOleClientSite> site_;
    std::unique_ptr<ui::Panel> window_;
    com::HRESULT createError_ = com::S_OK;
};

}  // namespace orvo::mfc
