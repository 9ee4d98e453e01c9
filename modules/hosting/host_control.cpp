/*
 * Connects a hosted control to the desktop host and carries out the module server's four exports.
 * When a client site arrives, OnSetClientSite asks the site's service provider for the host and
 * makes the sink only if that lookup returned exactly S_OK. OnCreate then advises the host's
 * events and runs the module's hooks. Removing the site, or destroying a control that still has
 * one, unadvises and, when the module asks, revokes the automation object. The server half keeps a
 * single lock count with end functions run in reverse order, and registers the type library twice,
 * the second time with the module's folder as the help folder.
 */
#include "modules/hosting/host_control.h"

#include <new>

#include "platform/desktop/loader/loader.h"

namespace orvo::hosting {

using namespace com;

CHostedControl::CHostedControl() = default;

CHostedControl::~CHostedControl() {
    // The whole teardown runs in the module's state, the same state whose mainWnd is cleared
    // below.
    AFX_MANAGE_STATE(moduleState());
    // A host that never removed the site still holds our event connections.
    if (sink_) {
        // UnadviseHost and RevokePim can raise ComError; the destructor swallows it so destruction
        // always finishes.
        try {
            if (sink_->advised()) (void)sink_->UnadviseHost();
            // Uses the flag kept when the sink was made. A virtual call here would reach only this
            // class's RevokesOnSiteRemoval, never the derived module's override.
            if (revokes_) sink_->RevokePim();
        } catch (const ComError&) {
            // Going away: the host's answer changes nothing now.
        }
    }
    statusBar_.Reset();
    if (frame_) {
        frame_->Detach();
        // Clears mainWnd only when it still points at this frame, so a main window set by other
        // code is left alone.
        if (moduleState()->mainWnd == frame_.get()) moduleState()->mainWnd = nullptr;
        frame_.reset();
    }
    // The borrowed raw pointer is nulled before the counted reference goes, so it never points at
    // a freed sink.
    sink_ = nullptr;
    sinkInterface_.Reset();  // the last reference: the sink goes
    host_.Reset();
    DestroyWindow();
}

void CHostedControl::OnSetClientSite() {
    if (clientSite()) {
        // A successful result other than S_OK from the service lookup leaves the control without a
        // sink.
        if (ConnectToHost() == S_OK) (void)CreateHostSink();
        return;
    }
    // A null site with no sink yet, such as a first call with null, makes no host call at all.
    if (!sink_) return;
    try {
        (void)sink_->UnadviseHost();
        // Unlike the destructor, this asks the live virtual, so the module's current answer
        // decides.
        if (RevokesOnSiteRemoval()) sink_->RevokePim();
    } catch (const ComError&) {
        // The base operation has no result.
    }
}

HRESULT CHostedControl::ConnectToHost() {
    ComPtr<IOleClientSite> site(clientSite());
    // E_UNEXPECTED both with no site and with a site that is no service provider.
    if (!site) return E_UNEXPECTED;
    ComPtr<IServiceProvider> provider;
    if (FAILED(QueryTo(site.get(), provider))) return E_UNEXPECTED;
    ComPtr<IUnknown> service;
    HRESULT hr = provider->QueryService(IDesktopHost::kIid, IDesktopHost::kIid, service.OutVoid());
    // host_ is set only when a service came back and answers IDesktopHost; the lookup's own result
    // is returned either way.
    if (service) {
        ComPtr<IDesktopHost> host;
        if (SUCCEEDED(QueryTo(service.get(), host))) host_ = host;
    }
    return hr;
}

HRESULT CHostedControl::CreateHostSink() {
    CSinkObject* sink = nullptr;
    try {
        sink = MakeSink();
    } catch (const std::bad_alloc&) {
        // An allocation failure in MakeSink is reported like a null result, as E_OUTOFMEMORY.
        sink = nullptr;
    }
    if (!sink) return E_OUTOFMEMORY;
    // MakeSink hands over a sink with count 0; this smart pointer takes the owning reference and
    // sink_ only borrows it.
    sinkInterface_ = ComPtr<ISinkObject>(sink->Interface());
    sink_ = sink;
    revokes_ = RevokesOnSiteRemoval();
    (void)sink_->AttachHost(host_.get());
    return S_OK;
}

void CHostedControl::AttachFrameToHostWindow() {
    if (!sink_) return;
    HWND window = sink_->GetHostWindow();
    // frame_ owns the wrapper; the destructor detaches it and clears mainWnd again.
    frame_ = std::make_unique<mfc::CFrameWnd>();
    frame_->Attach(window);
    moduleState()->mainWnd = frame_.get();
}

int CHostedControl::OnCreate() {
    if (!CreateModuleWindows()) return -1;
    // No sink or no host is still a successful creation, with only the module's windows made.
    if (!sink_ || !sink_->host()) return 0;
    try {
        // A source the host cannot connect leaves the control without those
        // events, not without its creation; failures of the host calls
        // below raise and stop it.
        (void)sink_->AdviseHost();
        OnAdvised();
        PublishAutomation();
        std::string user, file;
        sink_->GetUserInfo(user, file);
        if (OpensUserData(user, file)) OpenUserData(user, file);
        if (sink_->IsHostActive()) ActivateView();
        (void)sink_->SetHostReady(1);  // a failure raises
    } catch (const ComError& e) {
        // Stop here; the host is not left calling a control it failed.
        (void)sink_->UnadviseHost();
        SetCreateError(e.result());
        SetErrorInfo(0, e.info());
        return -1;
    }
    return 0;
}

void CHostedControl::OnSize(int width, int height) { ResizeView(width, height); }

void CHostedControl::DoPropExchange(mfc::CPropExchange* px) {
    ExchangeVersion(px, GetVersion(), true);
    COleControl::DoPropExchange(px);
}

void CHostedControl::SetHostStatusText(long pane, const std::string& text) {
    // The bar is fetched lazily. If GetStatusBar fails, statusBar_ stays null and the next call
    // tries again.
    if (!statusBar_ && sink_ && sink_->frame()) {
        ComPtr<IDesktopStatusBar> bar;
        if (SUCCEEDED(sink_->frame()->GetStatusBar(bar.Out()))) statusBar_ = bar;
    }
    if (!statusBar_) return;
    Bstr s(text);
    // A null Bstr means the text could not be allocated.
    if (!s.get()) throw ComError(E_OUTOFMEMORY);
    (void)statusBar_->SetPaneText(static_cast<LONG>(pane), s.get());
}

// ---- server ------------------------------------------------------------------------------------

ComModule& ComModule::Instance() {
    // Made on first use and shared by every caller in the module.
    static ComModule m;
    return m;
}

void ComModule::Init() { locks_ = 0; }

void ComModule::Term() {
    // Moves the list out first, so an end function that calls AddTermFunc adds to a fresh list
    // that this pass does not run.
    auto fns = std::move(termFuncs_);
    termFuncs_.clear();
    // Runs in reverse registration order: functions added as A then B run as B then A.
    for (auto it = fns.rbegin(); it != fns.rend(); ++it) (*it)();
}

void ComModule::AddTermFunc(void (*fn)()) { termFuncs_.push_back(fn); }

HRESULT ServerCanUnloadNow() {
    // Both the class library's live objects and this module's locks must be at zero.
    return mfc::AfxOleCanExitApp() && ComModule::Instance().LockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ServerGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    HRESULT hr = mfc::COleObjectFactory::GetClassObject(clsid, iid, out);
    if (SUCCEEDED(hr)) return hr;
    // The COM-object module's map is empty.
    if (out) *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string HelpFolderOf(const std::string& file) {
    std::size_t cut = file.find_last_of("\\/:");
    // "/lib/probe.so" gives "/lib/", "C:probe.dll" gives "C:", and "probe.so" with no separator
    // gives "".
    return cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
}

HRESULT ServerRegister() {
    const std::string file = mfc::AfxGetModuleState()->moduleFile;
    const TypeLibDesc* lib = nullptr;
    // The first registration uses an empty help folder; a failed load or a failed registration
    // both give SELFREG_E_TYPELIB.
    if (FAILED(LoadTypeLib(file, &lib)) || FAILED(RegisterTypeLib(lib, file, ""))) return SELFREG_E_TYPELIB;
    if (!mfc::COleObjectFactory::UpdateRegistryAll(true)) return SELFREG_E_CLASS;
    HRESULT hr = LoadTypeLib(file, &lib);
    if (FAILED(hr)) return hr;
    // The second registration's own result is returned unmapped.
    return RegisterTypeLib(lib, file, HelpFolderOf(file));
}

HRESULT ServerUnregister(const GUID& libid) {
    if (FAILED(UnRegisterTypeLib(libid, 1, 0, 0, 1))) return SELFREG_E_TYPELIB;
    if (!mfc::COleObjectFactory::UpdateRegistryAll(false)) return SELFREG_E_CLASS;
    const TypeLibDesc* lib = nullptr;
    // The second removal goes through oleaut32's export when the library loads and offers it; its
    // result is ignored and the function still gives S_OK.
    if (SUCCEEDED(LoadTypeLib(mfc::AfxGetModuleState()->moduleFile, &lib))) {
        loader::Module ole = loader::LoadLibrary("oleaut32.dll");
        if (ole != loader::kNoModule) {
            using Fn = HRESULT (*)(const GUID*, std::uint16_t, std::uint16_t, LCID, int);
            if (auto unreg = loader::GetProc<Fn>(ole, "UnRegisterTypeLib"))
                (void)unreg(&lib->libid, lib->major, lib->minor, lib->lcid, 1);
            (void)loader::FreeLibrary(ole);  // loaded just above
        }
    }
    return S_OK;
}

}  // namespace orvo::hosting
