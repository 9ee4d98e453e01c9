/*
 * Supplies the module, class factory, property page and control for in-process COM controls. Each
 * module's static state holds its application object, its own file (used for resources and
 * registration) and the factories built in it. GetClassObject and UpdateRegistryAll search the
 * factories of the current module state, which AFX_MANAGE_STATE switches around calls. Controls
 * and property pages take an application lock for their whole life. A control builds its ui::Panel
 * window on the first activating DoVerb, runs the OnCreate, OnSize and OnDestroy hooks around it,
 * and shows its property pages by creating them through these factories.
 */
#include "platform/mfc/olecontrol.h"

#include <new>

#include "platform/uistate/uistate.h"

namespace orvo::mfc {

using namespace com;

// ---- the module -------------------------------------------------------------------------

COleControlModule::COleControlModule() : state_(AfxGetStaticModuleState()) {
    state_->app = this;
    // The state is a static of this module: its address names the module
    // wherever the application object lives.
    state_->moduleFile = ModuleFileOfAddress(state_);
    // Resources come from the module's own file.
    state_->resourceFile = state_->moduleFile;
}

COleControlModule::~COleControlModule() {
    // Cleared only while it still points here, so destroying an older module object does not clear
    // a newer one.
    if (state_->app == this) state_->app = nullptr;
}

COleControlModule* AfxGetModuleApp() { return AfxGetModuleState()->app; }

void COleControlModule::SetMessageFilter(HWND window, std::function<bool(const MSG&)> filter) {
    // One filter per window handle; setting it again replaces the old one.
    filters_[window] = std::move(filter);
}

void COleControlModule::RemoveMessageFilter(HWND window) { filters_.erase(window); }

bool COleControlModule::PreTranslateMessage(MSG* msg) {
    if (!msg) return false;
    auto* control = static_cast<ui::Control*>(uistate::WindowOfHandle(msg->hwnd));
    HWND h = msg->hwnd;
    // Walks from the message's window up through its parents, and the nearest window with a filter
    // decides. E.g. for a button on a form with a filter, the button's handle has none, the form's
    // handle matches and its filter's result is returned. The walk stops when the handle has no
    // control or no parent.
    while (h) {
        auto it = filters_.find(h);
        if (it != filters_.end()) return it->second(*msg);
        if (!control || !control->parent()) break;
        control = control->parent();
        h = uistate::HandleOfWindow(control);
    }
    return false;
}

ModuleLifetime::ModuleLifetime(COleControlModule& app) : app_(app) {
    AFX_MANAGE_STATE(app_.state());
    // started_ keeps InitInstance's result, so ExitInstance runs only after a successful start.
    app_.started_ = app_.InitInstance();
}

ModuleLifetime::~ModuleLifetime() {
    AFX_MANAGE_STATE(app_.state());
    if (app_.started_) app_.ExitInstance();
    app_.started_ = false;
}

// ---- factories -----------------------------------------------------------------------------

COleObjectFactory::COleObjectFactory(FactoryInfo info, Creator create)
    : info_(std::move(info)), create_(std::move(create)), state_(AfxGetStaticModuleState()) {
    // Each factory adds itself to the module it is built in.
    state_->factories.push_back(this);
}

HRESULT COleObjectFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only IUnknown and IClassFactory are answered, both with the same pointer.
    if (iid != IID_IUnknown && iid != IClassFactory::kIid) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    AFX_MANAGE_STATE(state_);
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused.
    if (outer) return CLASS_E_NOAGGREGATION;
    // A fault injected for "CreateInstance" is returned as is.
    if (HRESULT f = FaultFor("CreateInstance"); FAILED(f)) return f;
    IUnknown* obj = nullptr;
    // Exceptions from the creator become HRESULTs so none leaves this call; a null object counts
    // as out of memory.
    try {
        obj = create_();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    if (!obj) return E_OUTOFMEMORY;
    // The new object is held during the query. If it starts with no references, a failed query
    // lets Release free it, and a successful one leaves only the caller's reference.
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(iid, out);
    obj->Release();
    return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
    AFX_MANAGE_STATE(state_);
    // Each lock must be matched by an unlock.
    if (lock)
        AfxOleLockApp();
    else
        AfxOleUnlockApp();
    return S_OK;
}

bool COleObjectFactory::UpdateRegistry(bool reg) {
    // Unregistering needs only the CLSID and the ProgID.
    if (!reg) return SUCCEEDED(UnregisterClassKeys(info_.clsid, info_.progId));
    ClassRegistration r;
    r.clsid = info_.clsid;
    r.progId = info_.progId;
    r.typeName = LoadStringFrom(state_->moduleFile, info_.typeNameId);
    r.serverFile = state_->moduleFile;
    // An empty threading value for a factory that is not apartment-threaded.
    r.threading = info_.apartment ? "Apartment" : "";
    r.toolboxBitmap = info_.toolboxBitmap;
    r.miscStatus = info_.miscStatus;
    r.control = info_.control;
    r.libid = info_.libid;
    r.version = info_.version;
    return SUCCEEDED(RegisterClassKeys(r));
}

bool COleObjectFactory::UpdateRegistryAll(bool reg) {
    // Stops at the first failure, and factories before it stay updated.
    for (COleObjectFactory* f : AfxGetModuleState()->factories)
        if (!f->UpdateRegistry(reg)) return false;
    return true;
}

HRESULT COleObjectFactory::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (COleObjectFactory* f : AfxGetModuleState()->factories)
        if (f->info_.clsid == clsid) return f->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// ---- property pages ------------------------------------------------------------------------

namespace {

class PageForm : public ui::Form {
public:
    PageForm(const std::string& caption, const std::string& text) : Form("PropertyPage") {
        this->caption = caption;
        setBounds(0, 0, 375, 101);  // 250 x 62 dialog units
        Static.setBounds(10, 41, 343, 26);
        Static.caption = text;
    }
    ui::Label Static{this, "Static"};
    ui::Button OK{this, "IDOK", "OK", ui::Result::Ok};
    ui::Button Cancel{this, "IDCANCEL", "Cancel", ui::Result::Cancel};
};

}  // namespace

COlePropertyPage::COlePropertyPage(int captionId, std::string text)
    : state_(AfxGetModuleState()), captionId_(captionId), text_(std::move(text)) {
    // The page holds an application lock until it is destroyed.
    AfxOleLockApp();
}

COlePropertyPage::~COlePropertyPage() {
    // Unlocks under the module state taken at construction.
    AFX_MANAGE_STATE(state_);
    AfxOleUnlockApp();
}

HRESULT COlePropertyPage::Activate(HWND, const RECT*, BOOL) {
    AFX_MANAGE_STATE(state_);
    try {
        // Each activation builds, shows modally and destroys a new form; the parent and rectangle
        // given are not used.
        PageForm form(LoadString(captionId_), text_);
        form.create();
        form.showModal();
        form.destroy();
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

// ---- the control -------------------------------------------------------------------------

namespace {
constexpr GUID kIPersist = Guid("{0000010C-0000-0000-C000-000000000046}");
}

COleControl::COleControl() : state_(AfxGetModuleState()) { AfxOleLockApp(); }

COleControl::~COleControl() {
    AFX_MANAGE_STATE(state_);
    window_.reset();
    AfxOleUnlockApp();
}

HRESULT COleControl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown maps to IOleObject, and IOleWindow maps to IOleInPlaceObject.
    if (iid == IID_IUnknown || iid == IOleObject::kIid)
        *out = static_cast<IOleObject*>(this);
    else if (iid == IOleInPlaceObject::kIid || iid == IOleWindow::kIid)
        *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IDispatch::kIid)
        *out = static_cast<IDispatch*>(this);
    else
        return E_NOINTERFACE;
    (void)kIPersist;
    AddRef();
    return S_OK;
}

ULONG COleControl::Release() {
    // Deletes the object when the count reaches zero and returns what is left.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT COleControl::SetClientSite(IOleClientSite* site) {
    AFX_MANAGE_STATE(state_);
    // The new site replaces the old one, and a null site clears it.
    site_ = ComPtr<IOleClientSite>(site);
    try {
        OnSetClientSite();
    } catch (...) {
        // The base operation has no result: a failure stays inside.
    }
    return S_OK;
}

HRESULT COleControl::GetClientSite(IOleClientSite** out) {
    if (!out) return E_POINTER;
    *out = site_.get();
    // The caller gets its own reference; with no site it gets null and S_OK.
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT COleControl::Close(std::uint32_t) {
    AFX_MANAGE_STATE(state_);
    DestroyWindow();
    return S_OK;
}

HRESULT COleControl::GetMoniker(std::uint32_t, std::uint32_t, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT COleControl::GetClipboardData(std::uint32_t, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT COleControl::EnumVerbs(void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT COleControl::EnumAdvise(void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT COleControl::Advise(void*, std::uint32_t* cookie) {
    if (cookie) *cookie = 0;
    return E_NOTIMPL;
}

HRESULT COleControl::CreateControlWindow(HWND parent, const RECT* pos) {
    auto* parentControl = static_cast<ui::Control*>(uistate::WindowOfHandle(parent));
    // The parent handle must belong to a ui control.
    if (!parentControl) return E_INVALIDARG;
    window_ = std::make_unique<ui::Panel>(parentControl, "Control");
    window_->bevelOuter = ui::BevelKind::None;
    // A null position gives an empty window at 0, 0.
    RECT r = pos ? *pos : RECT{};
    window_->setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    createError_ = S_OK;
    int created = -1;
    try {
        // Creation fails when OnCreate returns -1 or throws. A thrown ComError gives its own
        // result, and a plain -1 gives E_FAIL. The window is destroyed through DestroyWindow, so
        // OnDestroy runs.
        created = OnCreate();
    } catch (const ComError& e) {
        createError_ = e.result();
    } catch (const std::bad_alloc&) {
        createError_ = E_OUTOFMEMORY;
    } catch (...) {
        createError_ = E_UNEXPECTED;
    }
    if (created == -1) {
        HRESULT hr = FAILED(createError_) ? createError_ : E_FAIL;
        DestroyWindow();
        return hr;
    }
    // A successful creation gets one OnSize with the window's size.
    OnSize(window_->width(), window_->height());
    return S_OK;
}

void COleControl::DestroyWindow() {
    // Does nothing without a window, so a second call is harmless; exceptions from OnDestroy are
    // dropped.
    if (!window_) return;
    try {
        OnDestroy();
    } catch (...) {
    }
    window_.reset();
}

HWND COleControl::hwnd() const { return window_ ? uistate::HandleOfWindow(window_.get()) : 0; }

HRESULT COleControl::DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND parent, const RECT* pos) {
    AFX_MANAGE_STATE(state_);
    try {
        switch (verb) {
            case OLEIVERB_PROPERTIES: return OnProperties(parent);
            case OLEIVERB_HIDE:
                if (window_) window_->hide();
                return S_OK;
            case OLEIVERB_PRIMARY:
            case OLEIVERB_SHOW:
            case OLEIVERB_OPEN:
            case OLEIVERB_UIACTIVATE:
            case OLEIVERB_INPLACEACTIVATE:
                // The first activating verb creates the window and later ones only show it.
                if (!window_) return CreateControlWindow(parent, pos);
                window_->show();
                return S_OK;
            default: return E_NOTIMPL;
        }
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT COleControl::OnProperties(HWND parent) {
    // Pages are created in order through the current module's factories and activated one by one;
    // the first failure stops the rest.
    for (const CLSID& page : GetPropPageIDs()) {
        ComPtr<IPropertyPage> p;
        ComPtr<IClassFactory> factory;
        HRESULT hr = COleObjectFactory::GetClassObject(page, IClassFactory::kIid, factory.OutVoid());
        if (FAILED(hr)) return hr;
        hr = factory->CreateInstance(nullptr, IPropertyPage::kIid, p.OutVoid());
        if (FAILED(hr)) return hr;
        hr = p->Activate(parent, nullptr, 1);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT COleControl::GetUserClassID(CLSID* out) {
    if (!out) return E_POINTER;
    *out = GetClassID();
    return S_OK;
}

HRESULT COleControl::GetUserType(std::uint32_t, char16_t** out) {
    AFX_MANAGE_STATE(state_);
    if (!out) return E_POINTER;
    *out = AllocAnsi(LoadString(GetUserTypeNameID()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT COleControl::GetMiscStatus(std::uint32_t, std::uint32_t* status) {
    if (!status) return E_POINTER;
    *status = GetMiscStatusBits();
    return S_OK;
}

HRESULT COleControl::GetWindow(HWND* out) {
    if (!out) return E_POINTER;
    *out = hwnd();
    // With no window this gives 0 and E_FAIL.
    return *out ? S_OK : E_FAIL;
}

HRESULT COleControl::SetObjectRects(const RECT* pos, const RECT*) {
    AFX_MANAGE_STATE(state_);
    if (!pos) return E_POINTER;
    // Without a window the rectangle is dropped.
    if (window_) {
        window_->setBounds(pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top);
        try {
            OnSize(window_->width(), window_->height());
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
    return S_OK;
}

HRESULT COleControl::Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) {
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT COleControl::GetTypeLib(LCID lcid, const TypeLibDesc** out) const {
    AFX_MANAGE_STATE(state_);
    // Loads version 1.0 of the control's type library.
    return LoadRegTypeLib(GetTypeLibId(), 1, 0, lcid, out);
}

}  // namespace orvo::mfc
