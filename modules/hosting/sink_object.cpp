/*
 * Implements the hosting framework's sink: event-argument access, the module-wide published
 * references, the three event receivers and the wrappers of calls into the desktop host. An event
 * runs through EventReceiver::Invoke into CSinkObject::Dispatch, which finds the sink-map entry,
 * coerces arguments against the host's type library and calls the handler inside a try block in
 * the module state. The expected order is AttachHost, then AdviseHost, with UnadviseHost before
 * the sink's last release, because receivers keep no references. The common handlers
 * ExecuteCommand, UpdateCommand and FilterMessage read inputs from fixed argument positions and
 * write their answers back through by-reference ones.
 */
#include "modules/hosting/sink_object.h"

#include <new>

#include "platform/base/text/text.h"
#include "platform/desktop/mfc/olecontrol.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::hosting {

using namespace com;

// ---- event arguments ---------------------------------------------------------------------

std::int32_t EventArgs::Long(std::size_t i) const {
    // at() throws std::out_of_range past the last argument; a by-reference I4 is read through its
    // pointer, a plain I4 directly, and any other type reads as 0.
    const VARIANT& v = values_.at(i);
    if (v.vt == (VT_I4 | VT_BYREF)) return *v.plVal;
    return v.vt == VT_I4 ? v.lVal : 0;
}

// Reads the same slot as Long; handlers use it to read back an out value after writing it.
std::int32_t EventArgs::OutLong(std::size_t i) const { return Long(i); }

std::string EventArgs::Text(std::size_t i) const {
    const VARIANT& v = values_.at(i);
    // Only a BSTR or by-reference BSTR yields a string; every other type passes null to AnsiOf.
    BSTR s = v.vt == (VT_BSTR | VT_BYREF) ? *v.pbstrVal : v.vt == VT_BSTR ? v.bstrVal : nullptr;
    return AnsiOf(s);
}

void EventArgs::SetLong(std::size_t i, std::int32_t value) {
    VARIANT& v = values_.at(i);
    // Writes only through a by-reference I4 with a non-null pointer; a by-value or differently
    // typed argument is silently left unchanged.
    if (v.vt == (VT_I4 | VT_BYREF) && v.plVal) *v.plVal = value;
}

void EventArgs::SetText(std::size_t i, const std::string& ansi) {
    VARIANT& v = values_.at(i);
    if (v.vt != (VT_BSTR | VT_BYREF) || !v.pbstrVal) return;
    // The old string is freed before the new one is stored, so the out value never holds two
    // strings.
    SysFreeString(*v.pbstrVal);
    *v.pbstrVal = AllocAnsi(ansi);  // null when the allocation fails
}

// ---- module-wide references ----------------------------------------------------------------

namespace {

// Function-local statics: one per module, built on first call, holding the published object until
// it is replaced.
ComPtr<IDesktopApp>& PublishedApp() {
    static ComPtr<IDesktopApp> app;
    return app;
}
ComPtr<IUnknown>& PublishedPim() {
    static ComPtr<IUnknown> pim;
    return pim;
}

}  // namespace

// The stored pointer is copied out and AddRef'd, so the caller owns one reference; when nothing is
// published *out is left null.
HRESULT GetHostApplication(IDesktopApp** out) {
    if (!out) return E_INVALIDARG;
    *out = PublishedApp().get();
    if (!*out) return E_UNEXPECTED;
    (*out)->AddRef();
    return S_OK;
}

HRESULT GetExpensePim(IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = PublishedPim().get();
    if (!*out) return E_UNEXPECTED;
    (*out)->AddRef();
    return S_OK;
}

// Replacing the static drops the previously held object; passing null clears the publication, as
// RevokePim does.
void PublishHostApplication(IDesktopApp* app) { PublishedApp() = ComPtr<IDesktopApp>(app); }
void PublishPimObject(IUnknown* object) { PublishedPim() = ComPtr<IUnknown>(object); }

// Error information is fetched only when the interface says it supports it for `iid`; a
// GetErrorInfo answer other than S_OK resets `info`, so the ComError then carries none.
void RaiseHostError(HRESULT hr, IUnknown* iface, const IID& iid) {
    ComPtr<IErrorInfo> info;
    ComPtr<ISupportErrorInfo> support;
    if (iface && SUCCEEDED(QueryTo(iface, support)) && support->InterfaceSupportsErrorInfo(iid) == S_OK)
        if (GetErrorInfo(0, info.Out()) != S_OK) info.Reset();
    throw ComError(hr, std::move(info));
}

// ---- receivers ------------------------------------------------------------------------------

const int CSinkObject::kSources[3] = {desktophost::kHostEvents, desktophost::kAppEvents, desktophost::kFrameEvents};
// All three tables are indexed by receiver: 0 host, 1 application, 2 frame; the frame's events
// come from the application's library.
const IID* const CSinkObject::kEventIids[3] = {
    &desktophost::IID_IDesktopHostEvents, &desktophost::IID_IDesktopAppEvents, &desktophost::IID_IDesktopFrameEvents};
const GUID* const CSinkObject::kEventLibs[3] = {&desktophost::LIBID_DesktopHost, &desktophost::LIBID_DesktopApp,
                                                &desktophost::LIBID_DesktopApp};

// One event interface's receiver. Its count is not a count: the host's
// connection never owns the sink.
class EventReceiver : public DispatchByNumber<IDispatch> {
public:
    // A raw back pointer: the sink deletes its receivers in its destructor, so a receiver never
    // outlives it.
    EventReceiver(CSinkObject* sink, int index) : sink_(sink), index_(index) {}
    virtual ~EventReceiver() = default;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Answers only IUnknown, IDispatch and its own event interface, all as the same IDispatch
        // pointer.
        if (iid != IID_IUnknown && iid != IDispatch::kIid && iid != *CSinkObject::kEventIids[index_])
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // Fixed counts: the receiver's life is the sink's, not the connection's.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO* excep,
                   std::uint32_t* argErr) override {
        // Every Invoke argument except the DISPID, parameters and error outputs is ignored; the
        // receiver adds only its index.
        return sink_->Dispatch(index_, id, params, excep, argErr);
    }

private:
    CSinkObject* sink_;
    int index_;
};

HRESULT CSinkObject::Dispatch(int receiver, DISPID id, DISPPARAMS* params, EXCEPINFO* excep, std::uint32_t* argErr) {
    const SinkMapEntry* entry = nullptr;
    // Linear scan up to the entry with a null handler; the first entry matching this receiver's
    // source number and the DISPID wins, so later duplicates never run.
    for (const SinkMapEntry* e = map_; e && e->handler; ++e)
        if (e->source == kSources[receiver] && e->dispid == id) {
            entry = e;
            break;
        }
    // An unbound event answers S_OK, so the host treats it as accepted.
    if (!entry) return S_OK;  // not bound: not handled
    // Parameter types from the host's registered library, looked up once
    // per receiver and kept, as the class library keeps its type information.
    const TypeLibDesc*& lib = typeLibs_[static_cast<std::size_t>(receiver)];
    HRESULT hr = S_OK;
    if (!lib) hr = LoadRegTypeLib(*kEventLibs[receiver], 1, 0, 0, &lib);
    if (FAILED(hr)) return hr;
    const InterfaceDesc* iface = lib->interfaceOf(*kEventIids[receiver]);
    const MemberDesc* member = iface ? iface->member(id) : nullptr;
    // A member absent from the library stops the event before coercion; the handler does not run.
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    std::vector<VARIANT> values;
    hr = CoerceArguments(*member, params, &values, argErr);
    if (FAILED(hr)) return hr;
    // The handler frame: the module's own state, restored on every way out.
    AFX_MANAGE_STATE(state_);
    ComPtr<IUnknown> keep(static_cast<ISinkObject*>(this));  // a handler may let the control go
    hr = S_OK;
    try {
        EventArgs args(values);
        entry->handler(*this, args);
    } catch (const ComError& e) {
        hr = e.result();
        SetErrorInfo(0, e.info());
        FillExcepInfo(excep, hr, "Sink", e.description());
        hr = DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        FillExcepInfo(excep, E_OUTOFMEMORY, "Sink", "Out of memory");
        hr = DISP_E_EXCEPTION;
    } catch (const std::exception& e) {
        FillExcepInfo(excep, E_FAIL, "Sink", e.what());
        hr = DISP_E_EXCEPTION;
    }
    // Runs after the handler on the normal path and after each caught exception, freeing the
    // coerced values.
    ClearArguments(&values);
    return hr;
}

// ---- the sink ---------------------------------------------------------------------------------

CSinkObject::CSinkObject(const SinkOptions& options, const SinkMapEntry* sinkMap)
    : options_(options), map_(sinkMap), state_(mfc::AfxGetModuleState()) {
    // Receiver i serves table slot i; the module lock taken here is released by the destructor.
    for (int i = 0; i < 3; ++i) receivers_[static_cast<std::size_t>(i)] = new EventReceiver(this, i);
    mfc::AfxOleLockApp();
}

CSinkObject::~CSinkObject() {
    // Runs in the module state; frame, application and host are reset again after ReleaseHost
    // because with releaseOnlyWithHost and no host it returns without releasing them. Receivers
    // are deleted after the references, and the unlock comes last.
    AFX_MANAGE_STATE(state_);
    ReleaseHost();
    pim_.Reset();
    frameObject_.Reset();
    frame_.Reset();
    app_.Reset();
    host_.Reset();
    for (EventReceiver* r : receivers_) delete r;
    mfc::AfxOleUnlockApp();
}

HRESULT CSinkObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown, IDispatch and the module's sink interface all resolve to the ISinkObject base; the
    // container interface only when the variant's option is set.
    if (iid == IID_IUnknown || iid == IDispatch::kIid || iid == options_.sinkIid)
        *out = static_cast<ISinkObject*>(this);
    else if (iid == ISupportErrorInfo::kIid)
        *out = static_cast<ISupportErrorInfo*>(this);
    else if (iid == IConnectionPointContainer::kIid && options_.connectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    // AddRef only on success, so a failed query takes no reference.
    AddRef();
    return S_OK;
}

ULONG CSinkObject::Release() {
    // The count is copied before a possible delete, so no member is read after destruction.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// No members: every call answers DISP_E_MEMBERNOTFOUND.
HRESULT CSinkObject::Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) {
    return DISP_E_MEMBERNOTFOUND;
}

// S_OK only for the sink's own interface, which decides whether RaiseHostError reads error
// information from the sink.
HRESULT CSinkObject::InterfaceSupportsErrorInfo(REFIID iid) { return iid == options_.sinkIid ? S_OK : S_FALSE; }

HRESULT CSinkObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = MakeConnectionPointEnum({});
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSinkObject::FindConnectionPoint(REFIID, IConnectionPoint** out) {
    if (out) *out = nullptr;
    // No connection points: every lookup fails with CONNECT_E_NOCONNECTION, nulling `out` when
    // given.
    return CONNECT_E_NOCONNECTION;
}

// The host is stored before any call, so it is held even if later steps fail. Example:
// GetApplication and the query succeed, GetFrame fails with E_FAIL; then app_ is set, frame_ is
// not, and E_FAIL is returned.
HRESULT CSinkObject::AttachHost(IDesktopHost* host) {
    if (!host) return E_UNEXPECTED;
    host_ = ComPtr<IDesktopHost>(host);
    ComPtr<IUnknown> unk;
    HRESULT hr = host_->GetApplication(unk.Out());
    // The application is taken only on exactly S_OK with a non-null result; S_FALSE leaves app_ as
    // it was and is returned.
    if (hr == S_OK && unk) {
        ComPtr<IDesktopApp> app;
        hr = QueryTo(unk.get(), app);
        if (SUCCEEDED(hr)) {
            app_ = app;
            if (options_.publishApplication) PublishHostApplication(app_.get());
        }
    }
    if (app_) {
        ComPtr<IUnknown> f;
        hr = app_->GetFrame(f.Out());
        if (SUCCEEDED(hr) && f) {
            ComPtr<IDesktopFrame> frame;
            hr = QueryTo(f.get(), frame);
            if (SUCCEEDED(hr)) frame_ = frame;
        }
    }
    return hr;
}

HRESULT CSinkObject::AdviseHost() {
    if (!host_) return S_OK;
    // Same order as the receivers and kEventIids; a missing source makes its step E_POINTER and
    // leaves its cookie untouched.
    IUnknown* sources[3] = {host_.get(), app_.get(), frame_.get()};
    HRESULT last = S_OK;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t& cookie = cookies_[static_cast<std::size_t>(i)];
        last = sources[i] ? AtlAdvise(sources[i], receivers_[static_cast<std::size_t>(i)], *kEventIids[i], &cookie)
                          : E_POINTER;
    }
    // Set even when every advise failed.
    advised_ = true;
    // The frame's advise answers for all three: the modules do not test the
    // result, and earlier failures are not reported.
    return last;
}

HRESULT CSinkObject::UnadviseHost() {
    if (!host_) return S_OK;
    IUnknown* sources[3] = {host_.get(), app_.get(), frame_.get()};
    HRESULT last = S_OK;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t& cookie = cookies_[static_cast<std::size_t>(i)];
        // Skips sources not held and slots never advised (cookie 0); zeroing the cookie makes a
        // second call a no-op.
        if (!sources[i] || cookie == 0) continue;
        last = AtlUnadvise(sources[i], *kEventIids[i], cookie);
        cookie = 0;
    }
    advised_ = false;
    return last;
}

void CSinkObject::ReleaseHost() {
    // In that variant, without a host, nothing is reset here at all.
    if (options_.releaseOnlyWithHost && !host_) return;
    frame_.Reset();
    app_.Reset();
    host_.Reset();
}

HWND CSinkObject::GetHostWindow() {
    HWND window = 0;
    // 0 without an application or when the host call fails.
    if (app_ && FAILED(app_->GetMainWindow(&window))) window = 0;
    return window;
}

void CSinkObject::GetUserInfo(std::string& userName, std::string& dataFile) {
    userName.clear();
    dataFile.clear();
    if (!host_) return;
    Bstr name, file;
    // The outputs were cleared first, so they stay empty on every early return; a failure throws,
    // and a success code other than S_OK (S_FALSE) returns empty strings.
    HRESULT hr = host_->GetCurrentUser(name.Out(), file.Out());
    if (FAILED(hr)) RaiseHostError(hr, host_.get(), IDesktopHost::kIid);
    if (hr != S_OK) return;
    userName = name.Ansi();
    dataFile = file.Ansi();
}

namespace {
long IsHostActiveOf(IDesktopHost* host) {
    // 0 unless the host writes otherwise; a failure throws instead of returning.
    LONG active = 0;
    HRESULT hr = host->IsActiveComponent(&active);
    if (FAILED(hr)) RaiseHostError(hr, host, IDesktopHost::kIid);
    return active;
}

}  // namespace

long CSinkObject::IsHostActive() { return host_ ? IsHostActiveOf(host_.get()) : 0; }

HRESULT CSinkObject::SetHostReady(long ready) {
    if (!host_) return E_UNEXPECTED;
    HRESULT hr = host_->SetComponentReady(static_cast<LONG>(ready));
    // RaiseHostError never returns, so only success codes are returned.
    if (FAILED(hr)) RaiseHostError(hr, host_.get(), IDesktopHost::kIid);
    return hr;
}

void CSinkObject::PublishPim(IUnknown* object) {
    if (!host_ || !object) return;
    // Stored before the host call: if SetComponentObject fails the exception leaves pim_ set,
    // PimPublished true and the module-wide publication not made.
    pim_ = ComPtr<IUnknown>(object);
    HRESULT hr = host_->SetComponentObject(pim_.get());
    if (FAILED(hr)) RaiseHostError(hr, host_.get(), IDesktopHost::kIid);
    PublishPimObject(pim_.get());
}

void CSinkObject::RevokePim() {
    if (!pim_) return;
    // The module-wide reference goes first; without a host only the local state is cleared.
    PublishPimObject(nullptr);
    HRESULT hr = host_ ? host_->SetComponentObject(nullptr) : S_OK;
    // Forgotten whatever the host answered: it is not handed out again.
    pim_.Reset();
    if (FAILED(hr)) RaiseHostError(hr, host_.get(), IDesktopHost::kIid);
}

HRESULT CSinkObject::QueryFrameObject() {
    if (!frame_) return E_UNEXPECTED;
    ComPtr<IUnknown> object;
    HRESULT hr = frame_->QueryFrameObject(object.Out());
    // A failure throws, so frameObject_ is replaced only on success, with null if the host
    // returned none.
    if (FAILED(hr)) RaiseHostError(hr, frame_.get(), IDesktopFrame::kIid);
    frameObject_ = object;
    return hr;
}

// ---- common event work -----------------------------------------------------------------------

void ExecuteCommand(mfc::CCmdTarget* view, EventArgs& args) {
    if (!view) {
        args.SetLong(1, 0);
        return;
    }
    auto id = static_cast<unsigned>(args.Long(0));
    mfc::AFX_CMDHANDLERINFO info;
    // With handler information supplied OnCmdMsg only checks for a handler; the second call
    // without it runs the command.
    if (view->OnCmdMsg(id, mfc::CN_COMMAND, nullptr, &info)) {
        view->OnCmdMsg(id, mfc::CN_COMMAND, nullptr, nullptr);
        args.SetLong(1, 1);
    } else {
        args.SetLong(1, 0);
    }
}

void UpdateCommand(mfc::CCmdTarget* view, EventArgs& args) {
    if (!view) {
        args.SetLong(1, 0);
        return;
    }
    // Defaults enabled 1, checked 0, radio 0; the view's update handler changes them through the
    // overrides and they are returned in arguments 2, 3 and 4.
    CHostCmdUI ui;
    ui.m_nID = static_cast<unsigned>(args.Long(0));
    if (view->OnCmdMsg(ui.m_nID, mfc::CN_UPDATE_COMMAND_UI, &ui, nullptr)) {
        args.SetLong(1, 1);
        args.SetLong(2, ui.enabled);
        args.SetLong(3, ui.checked);
        args.SetLong(4, ui.radio);
    } else {
        args.SetLong(1, 0);
    }
}

void FilterMessage(bool haveView, EventArgs& args) {
    if (!haveView) {
        args.SetLong(7, 0);
        return;
    }
    MSG msg;
    // Every argument is a 32-bit long: the window is rebuilt from its unsigned 32-bit value and
    // lParam keeps its sign; the answer goes to argument 7, 0 when there is no module application.
    msg.hwnd = static_cast<HWND>(static_cast<std::uint32_t>(args.Long(0)));
    msg.message = static_cast<std::uint32_t>(args.Long(1));
    msg.wParam = static_cast<std::uint32_t>(args.Long(2));
    msg.lParam = args.Long(3);
    msg.time = static_cast<std::uint32_t>(args.Long(4));
    msg.pt = {args.Long(5), args.Long(6)};
    mfc::COleControlModule* app = mfc::AfxGetModuleApp();
    args.SetLong(7, app && app->PreTranslateMessage(&msg) ? 1 : 0);
}

std::string HelpFilePath(const std::string& helpFileName) {
    // The folder comes from the profile's Core section, DesktopPath key.
    return text::JoinSystemPath(orvoui::OUIGetProfileString("Core", "DesktopPath"), helpFileName);
}

}  // namespace orvo::hosting
