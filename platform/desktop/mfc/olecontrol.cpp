/*
 * Implements the control side of the object model: the module's application object, class
 * factories that make controls, property pages built from dialog templates, and the control with
 * its window and persistence. Each object remembers a module state and switches to it
 * (AFX_MANAGE_STATE) when a host calls in, so LoadString and the lock count refer to that module.
 * Factories add themselves to their module state's list, which GetClassObject and
 * UpdateRegistryAll scan. Each live control and page holds one lock. Persistence runs
 * DoPropExchange through an exchange object for a stream, a property bag or a reset.
 */
#include "platform/desktop/mfc/olecontrol.h"

#include <algorithm>
#include <new>

#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mfc {

using namespace com;

// ---- the module -------------------------------------------------------------------------

COleControlModule::COleControlModule() : state_(AfxGetStaticModuleState()) {
    // AfxGetModuleApp reads this back from whichever state is current.
    state_->app = this;
    // The state is a static of this module: its address names the module
    // wherever the application object lives.
    state_->moduleFile = ModuleFileOfAddress(state_);
    // Resources start from the module's own file until AfxSetResourceHandle points them elsewhere.
    state_->resourceFile = state_->moduleFile;
}

COleControlModule::~COleControlModule() {
    // Clears the pointer only if no later application object has replaced it.
    if (state_->app == this) state_->app = nullptr;
}

COleControlModule* AfxGetModuleApp() { return AfxGetModuleState()->app; }

void COleControlModule::SetMessageFilter(HWND window, std::function<bool(const MSG&)> filter) {
    // One filter per window handle; a second call for the same window replaces the first.
    filters_[window] = std::move(filter);
}

void COleControlModule::RemoveMessageFilter(HWND window) { filters_.erase(window); }

// Walks from the message's window up through its parents, and the nearest window with a filter
// decides. That filter's answer, false included, is final, and windows above it are not asked. A
// handle that uistate cannot map to a control has only its own filter checked.
bool COleControlModule::PreTranslateMessage(MSG* msg) {
    if (!msg) return false;
    auto* control = static_cast<ui::Control*>(uistate::WindowOfHandle(msg->hwnd));
    HWND h = msg->hwnd;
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
    // InitInstance runs under the module's state. Its result decides whether the destructor calls
    // ExitInstance, so a failed start is never exited.
    AFX_MANAGE_STATE(app_.state());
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
    // Uses the static state of the module this code is linked into, not the current one, so the
    // factory is listed with its own module.
    state_->factories.push_back(this);
}

HRESULT COleObjectFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only IUnknown and IClassFactory are answered; the reference added is the factory's.
    if (iid != IID_IUnknown && iid != IClassFactory::kIid) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    AFX_MANAGE_STATE(state_);
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused before anything is created.
    if (outer) return CLASS_E_NOAGGREGATION;
    // A fault set for CreateInstance fails the call before the creator runs.
    if (HRESULT f = FaultFor("CreateInstance"); FAILED(f)) return f;
    IUnknown* obj = nullptr;
    try {
        obj = create_();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    // A creator that returns null counts as out of memory.
    if (!obj) return E_OUTOFMEMORY;
    // The AddRef before QueryInterface and the Release after it cancel out. The caller keeps only
    // the reference the query added, and nothing when the query fails.
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(iid, out);
    obj->Release();
    return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
    AFX_MANAGE_STATE(state_);
    // Locks count against the factory's module, whatever state the caller had.
    if (lock)
        AfxOleLockApp();
    else
        AfxOleUnlockApp();
    return S_OK;
}

bool COleObjectFactory::UpdateRegistry(bool reg) {
    // Unregistering needs only the class id and the programmatic id.
    if (!reg) return SUCCEEDED(UnregisterClassKeys(info_.clsid, info_.progId));
    ClassRegistration r;
    r.clsid = info_.clsid;
    r.progId = info_.progId;
    // The type name comes from the module file's own string table, not from the current resource
    // file.
    r.typeName = LoadStringFrom(state_->moduleFile, info_.typeNameId);
    r.serverFile = state_->moduleFile;
    r.threading = info_.apartment ? "Apartment" : "";
    r.toolboxBitmap = info_.toolboxBitmap;
    r.miscStatus = info_.miscStatus;
    r.control = info_.control;
    r.libid = info_.libid;
    r.version = info_.version;
    return SUCCEEDED(RegisterClassKeys(r));
}

bool COleObjectFactory::UpdateRegistryAll(bool reg) {
    for (COleObjectFactory* f : AfxGetModuleState()->factories)
        if (!f->UpdateRegistry(reg)) return false;
    return true;
}

HRESULT COleObjectFactory::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Scans the current state's list, so only the current module's factories can be found.
    for (COleObjectFactory* f : AfxGetModuleState()->factories)
        if (f->info_.clsid == clsid) return f->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// ---- property pages ------------------------------------------------------------------------

namespace {

std::u16string WideOf(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// CRect's corners become a position plus a width and height.
void Place(ui::Control& c, const CRect& r) { c.setBounds(r.left, r.top, r.Width(), r.Height()); }

// The page's window: the controls of its template, placed in pixels. Its
// dump names the template it was made from.
class PageWindow : public ui::Panel {
public:
    PageWindow(ui::Control* parent, const DialogTemplate& tpl) : Panel(parent, "PropertyPage"), templateId_(tpl.id) {
        bevelOuter = ui::BevelKind::None;
        for (const ControlTemplate& t : tpl.controls) {
            // The page window owns its controls, so they go with it. Template positions pass
            // through MapDialogRect before they are placed.
            controls_.push_back(MakeTemplateControl(this, t, nullptr));
            Place(*controls_.back(), MapDialogRect(tpl, CRect{t.x, t.y, t.x + t.cx, t.y + t.cy}));
        }
    }
    std::string dumpState() const override {
        const std::string own = Panel::dumpState();
        // For example, a panel dump "x" gives "x template=12", and an empty one gives just
        // "template=12".
        return (own.empty() ? "" : own + " ") + "template=" + std::to_string(templateId_);
    }

private:
    int templateId_;
    std::vector<std::unique_ptr<ui::Control>> controls_;
};
}  // namespace

// Captures the current state, not the static one; every later entry switches back to it.
COlePropertyPage::COlePropertyPage(int templateId, int captionId) : state_(AfxGetModuleState()), captionId_(captionId) {
    // Without the template, template_ stays empty and the size stays zero, and Activate then
    // answers E_FAIL.
    if (const DialogTemplate* tpl = FindDialogTemplate(templateId)) {
        template_ = *tpl;
        const CRect px = MapDialogRect(*tpl, CRect{0, 0, tpl->cx, tpl->cy});
        size_ = com::SIZEL{px.Width(), px.Height()};
    }
    // Balanced by the unlock in the destructor.
    AfxOleLockApp();
}

COlePropertyPage::~COlePropertyPage() {
    AFX_MANAGE_STATE(state_);
    // Window, objects and site are let go while the page's state is current, and only then is the
    // lock dropped.
    window_.reset();
    objects_.clear();
    site_.Reset();
    AfxOleUnlockApp();
}

HRESULT COlePropertyPage::SetPageSite(IPropertyPageSite* site) {
    AFX_MANAGE_STATE(state_);
    // A null site detaches. A second non-null site without a detach in between is refused.
    if (!site) {
        site_.Reset();
        return S_OK;
    }
    if (site_) return E_UNEXPECTED;
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

HRESULT COlePropertyPage::Activate(HWND parent, const RECT* rect, BOOL) {
    AFX_MANAGE_STATE(state_);
    // One window at a time: Deactivate must come between two activations.
    if (window_) return E_UNEXPECTED;
    auto* parentControl = static_cast<ui::Control*>(uistate::WindowOfHandle(parent));
    if (!parentControl) return E_INVALIDARG;
    if (!template_) return E_FAIL;
    try {
        window_ = std::make_unique<PageWindow>(parentControl, *template_);
        // Without a rectangle, the page takes its template's pixel size at the origin.
        RECT r = rect ? *rect : RECT{0, 0, size_.cx, size_.cy};
        window_->setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        window_->hide();  // shown by Show
    } catch (const std::bad_alloc&) {
        window_.reset();
        return E_OUTOFMEMORY;
    } catch (...) {
        window_.reset();
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT COlePropertyPage::Deactivate() {
    AFX_MANAGE_STATE(state_);
    window_.reset();
    return S_OK;
}

HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    AFX_MANAGE_STATE(state_);
    if (!info) return E_POINTER;
    *info = PROPPAGEINFO{};
    info->size = size_;
    info->dwHelpContext = helpContext_;
    info->pszTitle = AllocAnsi(LoadString(captionId_));
    // Each further string is allocated only while the earlier ones succeeded. On any failure, the
    // three are freed and the structure is zeroed, so the caller is handed nothing to free.
    bool ok = info->pszTitle != nullptr;
    if (ok && !docString_.empty()) ok = (info->pszDocString = AllocAnsi(docString_)) != nullptr;
    if (ok && !helpFile_.empty()) ok = (info->pszHelpFile = AllocAnsi(helpFile_)) != nullptr;
    if (ok) return S_OK;
    SysFreeString(info->pszTitle);
    SysFreeString(info->pszDocString);
    SysFreeString(info->pszHelpFile);
    *info = PROPPAGEINFO{};
    return E_OUTOFMEMORY;
}

HRESULT COlePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    AFX_MANAGE_STATE(state_);
    // Every pointer is checked before any is kept, so a bad list leaves the earlier objects in
    // place; a count of zero clears them.
    if (count && !objects) return E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        if (!objects[i]) return E_POINTER;
    std::vector<ComPtr<IUnknown>> kept;
    for (ULONG i = 0; i < count; ++i) kept.emplace_back(objects[i]);
    objects_ = std::move(kept);
    return S_OK;
}

HRESULT COlePropertyPage::Show(std::uint32_t command) {
    AFX_MANAGE_STATE(state_);
    if (!window_) return E_UNEXPECTED;
    if (command == SW_HIDE)
        window_->hide();
    else
        window_->show();
    return S_OK;
}

HRESULT COlePropertyPage::Move(const RECT* rect) {
    AFX_MANAGE_STATE(state_);
    if (!rect) return E_POINTER;
    if (!window_) return E_UNEXPECTED;
    window_->setBounds(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}

HRESULT COlePropertyPage::Apply() {
    AFX_MANAGE_STATE(state_);
    // Needs objects from SetObjects; a page that is not dirty succeeds at once.
    if (objects_.empty()) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    // The post-processing writes the bound properties to the objects: a
    // stock page binds none.
    dirty_ = false;
    return S_OK;
}

HRESULT COlePropertyPage::Help(const char16_t* dir) {
    AFX_MANAGE_STATE(state_);
    // A page with no help file reports help as not implemented.
    if (helpFile_.empty()) return E_NOTIMPL;
    std::string folder = text::Utf16ToAnsi(WideOf(dir));
    const std::string path = text::JoinSystemPath(folder, helpFile_);
    // A page that is not active passes window handle 0 with its help context.
    return WinHelp(window_ ? uistate::HandleOfWindow(window_.get()) : 0, path, HELP_CONTEXT, helpContext_) ? S_OK
                                                                                                           : E_FAIL;
}

HRESULT COlePropertyPage::TranslateAccelerator(MSG* msg) {
    if (!msg) return E_POINTER;
    // The page never consumes a key: S_FALSE hands it back while active.
    return window_ ? S_FALSE : E_UNEXPECTED;
}

void COlePropertyPage::SetModifiedFlag(bool modified) {
    bool was = dirty_;
    dirty_ = modified;
    // The site hears only about a clean-to-dirty change, so repeated SetModifiedFlag(true)
    // notifies once.
    if (site_ && modified && !was) (void)site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

void COlePropertyPage::SetHelpInfo(std::string docString, std::string helpFile, std::uint32_t helpContext) {
    docString_ = std::move(docString);
    helpFile_ = std::move(helpFile);
    helpContext_ = helpContext;
}

// ---- the control -------------------------------------------------------------------------

namespace {
// A new control is 100 x 50 pixels at 96 pixels to the inch.
constexpr LONG HimetricOfPixels(LONG px) { return (px * 2540 + 48) / 96; }
}  // namespace

COleControl::COleControl() : state_(AfxGetModuleState()) {
    // 100 x 50 pixels become (100*2540+48)/96 = 2646 by (50*2540+48)/96 = 1323 hundredths of a
    // millimetre; the +48, half of 96, rounds to nearest.
    extent_ = SIZEL{HimetricOfPixels(100), HimetricOfPixels(50)};
    AfxOleLockApp();
}

COleControl::~COleControl() {
    AFX_MANAGE_STATE(state_);
    window_.reset();
    AfxOleUnlockApp();
}

// The persistence interfaces are answered by the member side objects, but the reference added is
// the control's own.
HRESULT COleControl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IOleObject::kIid)
        *out = static_cast<IOleObject*>(this);
    else if (iid == IOleInPlaceObject::kIid || iid == IOleWindow::kIid)
        *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IDispatch::kIid)
        *out = static_cast<IDispatch*>(this);
    else if (iid == IPersistStreamInit::kIid || iid == IID_IPersistStream || iid == IPersist::kIid)
        *out = static_cast<IPersistStreamInit*>(&streamSide_);
    else if (iid == IPersistPropertyBag::kIid)
        *out = static_cast<IPersistPropertyBag*>(&bagSide_);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG COleControl::Release() {
    // At zero the control deletes itself; only the returned count may be used afterwards.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT COleControl::SetClientSite(IOleClientSite* site) {
    AFX_MANAGE_STATE(state_);
    // The new site, null included, is held before OnSetClientSite runs, so the handler sees it.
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
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT COleControl::Close(std::uint32_t) {
    AFX_MANAGE_STATE(state_);
    // Closing only destroys the window; the object and its site stay.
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
    if (!parentControl) return E_INVALIDARG;
    // The panel exists before OnCreate runs. A null position gives an empty rectangle at the
    // origin.
    window_ = std::make_unique<ui::Panel>(parentControl, "Control");
    window_->bevelOuter = ui::BevelKind::None;
    RECT r = pos ? *pos : RECT{};
    window_->setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    createError_ = S_OK;
    int created = -1;
    try {
        created = OnCreate();
    } catch (const ComError& e) {
        createError_ = e.result();
    } catch (const std::bad_alloc&) {
        createError_ = E_OUTOFMEMORY;
    } catch (...) {
        createError_ = E_UNEXPECTED;
    }
    // OnCreate returning -1, or throwing, fails creation with the thrown result, or E_FAIL if
    // none. The half-made window is then destroyed, OnDestroy included.
    if (created == -1) {
        HRESULT hr = FAILED(createError_) ? createError_ : E_FAIL;
        DestroyWindow();
        return hr;
    }
    // OnSize is first called with the window's size after a successful create.
    OnSize(window_->width(), window_->height());
    return S_OK;
}

void COleControl::DestroyWindow() {
    if (!window_) return;
    try {
        // Errors from OnDestroy are swallowed so the window is always released.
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
                // The show-type verbs create the window under `parent` at `pos` on first use, and
                // afterwards only show it.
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
    std::vector<CLSID> pages = GetPropPageIDs();
    // A control with no property pages has nothing to show and still succeeds.
    if (pages.empty()) return S_OK;
    // The IOleObject base is the pointer QueryInterface gives for IID_IUnknown, so the frame sees
    // the control's identity.
    IUnknown* self = static_cast<IOleObject*>(this);
    return OleCreatePropertyFrame(parent, LoadString(GetUserTypeNameID()), 1, &self, static_cast<ULONG>(pages.size()),
                                  pages.data(), LOCALE_USER_DEFAULT);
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
    // A control without a window answers E_FAIL with handle 0.
    return *out ? S_OK : E_FAIL;
}

HRESULT COleControl::SetObjectRects(const RECT* pos, const RECT*) {
    AFX_MANAGE_STATE(state_);
    if (!pos) return E_POINTER;
    // Without a window, the rectangle is accepted and forgotten.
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

// ---- persistence -------------------------------------------------------------------------

HRESULT COleControl::SetExtent(std::uint32_t aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // Negative sizes are refused; setting the same extent does not mark the control modified.
    if (size->cx < 0 || size->cy < 0) return E_INVALIDARG;
    if (size->cx != extent_.cx || size->cy != extent_.cy) {
        extent_ = *size;
        SetModifiedFlag();
    }
    return S_OK;
}

HRESULT COleControl::GetExtent(std::uint32_t aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
}

void COleControl::DoPropExchange(CPropExchange* px) { ExchangeExtent(px); }

void COleControl::OnResetState() {
    CResetPropExchange px;
    DoPropExchange(&px);
}

bool COleControl::ExchangeVersion(CPropExchange* px, std::uint32_t current, bool convert) {
    return px->ExchangeVersion(versionLoaded_, current, convert);
}

bool COleControl::ExchangeExtent(CPropExchange* px) {
    constexpr LONG kWidth = HimetricOfPixels(100), kHeight = HimetricOfPixels(50);
    // Both properties are exchanged even when the first fails, so a load takes what it can. The
    // result is true only when both succeed; the reset defaults are 2646 and 1323.
    bool ok = PX_Long(px, "_ExtentX", extent_.cx, kWidth);
    return PX_Long(px, "_ExtentY", extent_.cy, kHeight) && ok;
}

HRESULT COleControl::RunExchange(CPropExchange* px) {
    AFX_MANAGE_STATE(state_);
    try {
        DoPropExchange(px);
    } catch (const ComError& e) {
        return e.result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    // An exchange can fail without throwing; its direction picks a read or a write fault.
    if (px->failed()) return px->IsLoading() ? STG_E_READFAULT : STG_E_WRITEFAULT;
    return S_OK;
}

HRESULT COleControl::InitNew() {
    AFX_MANAGE_STATE(state_);
    try {
        OnResetState();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    // A freshly reset control counts as unmodified.
    modified_ = false;
    return S_OK;
}

namespace {

// Reads exactly `n` bytes; a stream that ends sooner is damage.
HRESULT ReadExactly(IStream* from, void* into, ULONG n) {
    ULONG got = 0;
    HRESULT hr = from->Read(into, n, &got);
    if (FAILED(hr)) return hr;
    return got == n ? S_OK : STG_E_READFAULT;
}

}  // namespace

HRESULT COleControl::LoadFromStream(IStream* from) {
    if (!from) return E_POINTER;
    std::uint8_t head[4];
    if (HRESULT hr = ReadExactly(from, head, 4); FAILED(hr)) return hr;
    std::uint32_t n = bytes::GetLE32(head, 0);
    // The length comes from the stream: the body grows as its bytes arrive,
    // so a stream that claims more than it holds fails without a huge buffer.
    std::vector<std::uint8_t> body;
    // The body arrives in steps of at most 65536 bytes; a claimed length of 150000 reads 65536,
    // 65536, then 18928.
    for (std::uint32_t left = n; left > 0;) {
        const std::uint32_t step = std::min<std::uint32_t>(left, 65536);
        const std::size_t at = body.size();
        try {
            body.resize(at + step);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (HRESULT hr = ReadExactly(from, body.data() + at, step); FAILED(hr)) return hr;
        left -= step;
    }
    // A load that fails halfway leaves the control as it was.
    CStreamSaveExchange before;
    // The current properties are saved first so a failed load can put them back.
    if (HRESULT hr = RunExchange(&before); FAILED(hr)) return hr;
    const std::uint32_t versionBefore = versionLoaded_;
    CStreamLoadExchange px(std::move(body));
    HRESULT hr = RunExchange(&px);
    if (FAILED(hr)) {
        std::vector<std::uint8_t> kept = before.Bytes();
        // Bytes() starts with the 4-byte length that LoadFromStream reads as its head. The restore
        // skips it, so the load exchange gets only the body, as a real load does.
        CStreamLoadExchange back(std::vector<std::uint8_t>(kept.begin() + 4, kept.end()));
        (void)RunExchange(&back);
        // The failed load may have changed the loaded version, so it is restored separately.
        versionLoaded_ = versionBefore;
        return hr;
    }
    modified_ = false;
    return S_OK;
}

HRESULT COleControl::SaveToStream(IStream* to, BOOL clearDirty) {
    if (!to) return E_POINTER;
    CStreamSaveExchange px;
    if (HRESULT hr = RunExchange(&px); FAILED(hr)) return hr;
    std::vector<std::uint8_t> data = px.Bytes();
    ULONG written = 0;
    HRESULT hr = to->Write(data.data(), static_cast<ULONG>(data.size()), &written);
    if (FAILED(hr)) return hr;
    // A short write is reported as a full medium, leaving the dirty flag as it was.
    if (written != data.size()) return STG_E_MEDIUMFULL;
    if (clearDirty) modified_ = false;
    return S_OK;
}

HRESULT COleControl::StreamSide::GetSizeMax(std::uint64_t* size) {
    if (!size) return E_POINTER;
    *size = 0;
    CStreamSaveExchange px;
    if (HRESULT hr = c_->RunExchange(&px); FAILED(hr)) return hr;
    *size = px.Bytes().size();
    return S_OK;
}

HRESULT COleControl::LoadFromBag(IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    // The true here makes the exchange a load, which RunExchange uses to report a read fault on
    // failure.
    CPropbagPropExchange px(bag, log, true);
    if (HRESULT hr = RunExchange(&px); FAILED(hr)) return hr;
    modified_ = false;
    return S_OK;
}

HRESULT COleControl::SaveToBag(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) {
    if (!bag) return E_POINTER;
    // The exchange is a save; saveAll is passed on to it as a bool.
    CPropbagPropExchange px(bag, nullptr, false, saveAll != 0);
    if (HRESULT hr = RunExchange(&px); FAILED(hr)) return hr;
    if (clearDirty) modified_ = false;
    return S_OK;
}

HRESULT COleControl::GetTypeLib(LCID lcid, const TypeLibDesc** out) const {
    AFX_MANAGE_STATE(state_);
    // The control's type library is always asked for at version 1.0 and the given locale.
    return LoadRegTypeLib(GetTypeLibId(), 1, 0, lcid, out);
}

}  // namespace orvo::mfc
