/*
 * Stands in for the desktop program that hosts a module's control, so the module can be tested
 * against it. Two type libraries describe the host's event interfaces. HostObjects owns the main
 * window, its menu bar and five COM objects (host, application, frame, status bar and client
 * site), all pointing back to it. A module reaches the host through the site's QueryService, and
 * from there the application, frame and status bar. Each host method logs its call and can be made
 * to fail by name. Tests drive the module by firing events through the three connection points,
 * running menu commands, and reading the log, window messages and pane texts. CreateControl and
 * DestroyControl set the embedding order.
 */
#include "platform/standins/desktophost/desktophost.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/persist.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvoui/password.h"

namespace orvo::desktophost {

using namespace com;

// ---- type libraries -----------------------------------------------------------------------

namespace {

// BYREF variants are out parameters: a sink writes its answer back through them, as UpdateCommand
// does for handled and enabled.
constexpr VARTYPE kLong = VT_I4, kText = VT_BSTR, kLongOut = VT_I4 | VT_BYREF, kTextOut = VT_BSTR | VT_BYREF;

ParamDesc P(const char* name, VARTYPE vt) { return {name, vt}; }

// The host library. Its interface 0 must stay the event interface, because FindEvent takes its
// members from interfaces[0]. The member numbers are the DISPIDs that Fire is given, for example 4
// for ExecuteCommand and 5 for UpdateCommand.
const TypeLibDesc kHostLib{
    LIBID_DesktopHost,
    1,
    0,
    0,
    "DesktopHostLib",
    "Mervi Desktop host 1.0 Type Library",
    {
        {IID_IDesktopHostEvents,
         "IDesktopHostEvents",
         false,
         false,
         {
             {1, "Activate", {P("active", kLong)}},
             {2, "OpenUserFile", {P("userName", kText), P("dataFile", kText)}},
             {3, "CloseUserFile", {P("userName", kText), P("dataFile", kText)}},
             {4, "ExecuteCommand", {P("commandId", kLong), P("handled", kLongOut)}},
             {5,
              "UpdateCommand",
              {P("commandId", kLong), P("handled", kLongOut), P("enabled", kLongOut), P("checked", kLongOut),
               P("radio", kLongOut)}},
             {6, "GetCommandPrompt", {P("commandId", kLong), P("handled", kLongOut), P("text", kTextOut)}},
             {7, "ShowOptions", {P("parent", kLong)}},
             {8, "HasOptions", {P("has", kLongOut)}},
             {9, "HelpOnCommand", {P("commandId", kLong), P("handled", kLongOut)}},
             {10,
              "FilterMessage",
              {P("hwnd", kLong), P("message", kLong), P("wParam", kLong), P("lParam", kLong), P("time", kLong),
               P("x", kLong), P("y", kLong), P("handled", kLongOut)}},
             {11, "BeginAutomation", {}},
             {12, "EndAutomation", {}},
             {13, "SetFindText", {P("text", kText), P("a", kLong), P("b", kLong)}},
             {14, "FindNext", {P("text", kTextOut), P("where", kTextOut), P("itemId", kLongOut), P("found", kLongOut)}},
             {15, "GotoItem", {P("itemId", kLong), P("activate", kLong)}},
             {16, "ShowHelp", {P("a", kLong), P("b", kLong)}},
         }},
        {IID_IDesktopHost, "IDesktopHost", true, false, {}},
    },
    {}};

// The application library. FindEvent depends on the order here: interfaces[0] is the application's
// events and interfaces[1] the frame's.
const TypeLibDesc kAppLib{
    LIBID_DesktopApp,
    1,
    0,
    0,
    "DesktopAppLib",
    "Mervi Desktop application 1.0 Type Library",
    {
        {IID_IDesktopAppEvents,
         "IDesktopAppEvents",
         false,
         false,
         {
             {1, "AppNotice", {P("a", kText), P("b", kText)}},
             {2, "SyncStarting", {P("userName", kText)}},
             {3, "SyncCompleted", {P("userName", kText)}},
             {4, "SyncStopped", {P("userName", kText)}},
             {5, "QueryProceed", {P("userName", kText), P("allow", kLongOut), P("reason", kTextOut)}},
         }},
        {IID_IDesktopFrameEvents,
         "IDesktopFrameEvents",
         false,
         false,
         {
             {1, "SysColorsChanged", {P("value", kLong)}},
             {2, "FrameNotice", {P("a", kLong), P("b", kLong)}},
             {3, "SetPrivateDisplay", {P("mode", kLong)}},
         }},
        {IID_IDesktopApp, "IDesktopApp", true, false, {}},
        {IID_IDesktopFrame, "IDesktopFrame", true, false, {}},
        {IID_IDesktopStatusBar, "IDesktopStatusBar", true, false, {}},
    },
    {}};

// The libraries are resources of this library's file.
std::string HostLibFile() {
    // The function-local static registers the library once, on first use. Later calls return the
    // same file name.
    static const std::string file = RegisterModuleTypeLib(&kHostLib, &kHostLib, 1);
    return file;
}
std::string AppLibFile() {
    static const std::string file = RegisterModuleTypeLib(&kAppLib, &kAppLib, 2);
    return file;
}
// Forces both registrations during this file's static initialization, so the libraries exist
// before any test asks for them.
[[maybe_unused]] const bool kResources = !HostLibFile().empty() && !AppLibFile().empty();

}  // namespace

const TypeLibDesc& HostTypeLib() { return kHostLib; }
const TypeLibDesc& AppTypeLib() { return kAppLib; }

// Registers the host library first. The application library is attempted only if that succeeds,
// and the first failure is returned.
HRESULT RegisterTypeLibraries() {
    std::string hostFile = HostLibFile(), appFile = AppLibFile();
    HRESULT hr = RegisterTypeLib(&kHostLib, hostFile, "");
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(&kAppLib, appFile, "");
    return hr;
}

// Failures are ignored so that the second library is still unregistered when the first one was not
// registered.
void UnregisterTypeLibraries() {
    (void)UnRegisterTypeLib(kHostLib.libid, 1, 0, 0, 1);
    (void)UnRegisterTypeLib(kAppLib.libid, 1, 0, 0, 1);
}

// Searches the sources in the order host, application, frame and takes the first case-insensitive
// match. For "IDesktopFrameEvents.FrameNotice", the text before the dot limits the search to the
// frame source. A bare "Activate" matches the host's event 1. With no match the result is an empty
// EventRef, which FireNamed treats as an unknown name.
EventRef FindEvent(const std::string& nameIn) {
    std::string name = nameIn, ifaceName;
    if (auto dot = name.find('.'); dot != std::string::npos) {
        ifaceName = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    struct Source {
        int source;
        const InterfaceDesc* iface;
    } sources[] = {{kHostEvents, &kHostLib.interfaces[0]},
                   {kAppEvents, &kAppLib.interfaces[0]},
                   {kFrameEvents, &kAppLib.interfaces[1]}};
    for (const Source& s : sources) {
        if (!ifaceName.empty() && !text::EqualsNoCase(ifaceName, s.iface->name)) continue;
        for (const MemberDesc& m : s.iface->members)
            if (text::EqualsNoCase(m.name, name)) return {s.source, s.iface, &m};
    }
    return {};
}

// ---- the host's objects -------------------------------------------------------------------

namespace {

// A module sends this message when it shows an expense archive, and its lParam then points at the
// archive path as C text.
constexpr std::uint32_t kArchiveShownMessage = 0xBEC0;

class MainWindow : public ui::Form {
public:
    // The settings block starts all zero, except confirm and showprivate, which are stored as
    // little-endian 32-bit 1 at their offsets.
    MainWindow() : Form("MerviDesktop") {
        caption = "Mervi Desktop";
        setBounds(0, 0, 640, 480);
        StatusBar.setAlign(ui::Align::Bottom);
        ModuleArea.setAlign(ui::Align::Client);
        ModuleArea.bevelOuter = ui::BevelKind::None;
        for (auto [at, value] : {std::pair{kSettingConfirm, 1}, std::pair{kSettingShowPrivate, 1}})
            bytes::PutLE32(settings, at, static_cast<std::uint32_t>(value));
    }
    // Every message is appended to `messages`. The two messages answered here return without
    // reaching Form; every other message also gets the base handling.
    void handleMessage(ui::Message& m) override {
        if (m.msg == WM_HOST_SETTINGS) {
            // The address a module hands over is its own, not a value for the log.
            messages.push_back("0xBECA wParam=" + std::to_string(m.wParam));
            // lParam holds the address of a pointer for the module to fill. It receives the
            // settings block, or null when a test asks for an answer without one.
            if (m.lParam != 0)
                *reinterpret_cast<const std::uint8_t**>(m.lParam) = settingsWithoutBlock ? nullptr : settings.data();
            return;
        }
        if (m.msg == kCategoryTextMessage) {
            // Ours: the text the categories' dialog shows is the name of the
            // desktop's current user; lParam is the address of a std::string.
            messages.push_back("0xBEC2 wParam=" + std::to_string(m.wParam));
            if (m.lParam != 0) *reinterpret_cast<std::string*>(m.lParam) = orvoui::OUIGetCurrentUser();
            return;
        }
        // 80 bytes fits the fixed format, and snprintf truncates anything longer. A message 0x10
        // with both parameters 0 logs as "0x0010 wParam=0 lParam=0".
        char buf[80];
        std::snprintf(buf, sizeof buf, "0x%04X wParam=%ld lParam=%ld", m.msg, static_cast<long>(m.wParam),
                      static_cast<long>(m.lParam));
        std::string line = buf;
        // A module announcing the expense archive it shows passes the
        // archive's path as text.
        if (m.msg == kArchiveShownMessage && m.lParam != 0)
            line += " path=" + std::string(reinterpret_cast<const char*>(m.lParam));
        messages.push_back(line);
        Form::handleMessage(m);
    }
    // Three panes, indexed 0 to 2 by SetPaneText and PaneText.
    ui::StatusBar StatusBar{this, "StatusBar", 3};
    ui::Panel ModuleArea{this, "ModuleArea"};
    std::vector<std::string> messages;
    // The module reads this block through WM_HOST_SETTINGS, and SetSetting writes it.
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    bool settingsWithoutBlock = false;
};

}  // namespace

class HostObjects;

// What every host object shares: the way back to the host (null once the
// host is gone) and the call frame that logs and fails on request.
class HostPart {
public:
    // HostObjects sets this in its constructor and nulls it in its destructor. While it is null,
    // Enter answers E_UNEXPECTED, so a module holding an object past the host's life gets no
    // access to freed state.
    HostObjects* host = nullptr;

protected:
    // Logs "Iface::Method(args)". It then looks for a planned failure, first under the full name
    // and then under the bare method name, so FailMethod("GetFrame", ...) strikes whichever
    // interface has that method. A hit sets error info and returns the stored result.
    HRESULT Enter(const GUID& iid, const char* iface, const char* method, const std::string& args = "");
    // Only failures are logged, as "Iface::Method = <result text>". Successful calls leave just
    // their Enter line.
    HRESULT Leave(const char* iface, const char* method, HRESULT hr);
};

// Slots 7 to 13, which no module calls, of the interfaces that have them.
template <typename I>
class Unused7To13 : public DispatchByNumber<I> {
public:
    HRESULT Slot7() override { return E_NOTIMPL; }
    HRESULT Slot8() override { return E_NOTIMPL; }
    HRESULT Slot9() override { return E_NOTIMPL; }
    HRESULT Slot10() override { return E_NOTIMPL; }
    HRESULT Slot11() override { return E_NOTIMPL; }
    HRESULT Slot12() override { return E_NOTIMPL; }
    HRESULT Slot13() override { return E_NOTIMPL; }
};

template <typename Self, typename I, typename... More>
class DualObject : public Object<Self, I, More...>, public HostPart {
public:
    // Late-bound calls find no member. Modules must call the vtable slots directly.
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    void* Extra(REFIID iid) override {
        return iid == IDispatch::kIid ? static_cast<IDispatch*>(static_cast<I*>(this)) : nullptr;
    }
};

// A source of one event interface.
template <typename Self, typename I>
class EventSource : public DualObject<Self, I, IConnectionPointContainer, ISupportErrorInfo> {
public:
    // The connection point holds a pointer back to this object. It is orphaned on destruction
    // because references handed out by FindConnectionPoint can outlive the source.
    explicit EventSource(const IID& events) : point_(ComPtr<ConnectionPoint>(new ConnectionPoint(this, events))) {}
    ~EventSource() override { point_->Orphan(); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        *out = MakeConnectionPointEnum({point_.get()});
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Only the single event interface of this source is found. The AddRef gives the caller its own
    // reference.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != point_->iid()) return CONNECT_E_NOCONNECTION;
        *out = point_.get();
        point_->AddRef();
        return S_OK;
    }
    // Error info is claimed only for the object's main interface, the same one whose failures
    // Enter reports through SetError.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == I::kIid ? S_OK : S_FALSE; }
    ConnectionPoint& point() { return *point_.get(); }

private:
    ComPtr<ConnectionPoint> point_;
};

class HostObj;
class AppObj;
class FrameObj;
class StatusBarObj;
class SiteObj;

// Owns everything the host exposes, and its destructor tears it down in a fixed order.
class HostObjects {
public:
    HostObjects();
    ~HostObjects();

    // The host's side of a command (UpdateCommand, ExecuteCommand).
    CommandAnswer RunCommand(LONG id, bool unansweredRuns);
    void BuildMenuBar();

    std::unique_ptr<MainWindow> window;
    // The window's menu bar; the module's items in it are taken out by the
    // module before the control goes.
    std::unique_ptr<mfc::CMenu> menuBar;
    ComPtr<HostObj> hostObj;
    ComPtr<AppObj> app;
    ComPtr<FrameObj> frame;
    ComPtr<StatusBarObj> statusBar;
    ComPtr<SiteObj> site;
    ComPtr<IOleObject> control;
    ComPtr<IUnknown> component;
    std::vector<std::string> log;
    // Keyed by "Iface::Method" or a bare method name. The value is returned in place of the
    // method's work.
    std::map<std::string, HRESULT> failures;
    bool hasUser = false;
    std::string userName, dataFile;
    bool active = true;
    bool ready = false;
};

HRESULT HostPart::Enter(const GUID& iid, const char* iface, const char* method, const std::string& args) {
    if (!host) return E_UNEXPECTED;
    std::string full = std::string(iface) + "::" + method;
    host->log.push_back(full + "(" + args + ")");
    auto it = host->failures.find(full);
    if (it == host->failures.end()) it = host->failures.find(method);
    if (it == host->failures.end()) return S_OK;
    SetError(iid, "Mervi Desktop", full + " failed");
    return it->second;
}

HRESULT HostPart::Leave(const char* iface, const char* method, HRESULT hr) {
    if (host && FAILED(hr)) host->log.push_back(std::string(iface) + "::" + method + " = " + ResultText(hr));
    return hr;
}

// Returns early whenever Enter gives anything but S_OK, including E_UNEXPECTED once the host is
// gone. The code after it may therefore rely on `host` being set.
#define HOST_CALL(iid, iface, method, args) \
    if (HRESULT failed_ = Enter(iid, iface, method, args); failed_ != S_OK) return Leave(iface, method, failed_)

class HostObj : public EventSource<HostObj, DispatchByNumber<IDesktopHost>> {
public:
    HostObj() : EventSource(IID_IDesktopHostEvents) {}
    HRESULT GetApplication(IUnknown** app) override;
    HRESULT Slot8() override { return E_NOTIMPL; }
    HRESULT Slot9() override { return E_NOTIMPL; }
    HRESULT Slot10() override { return E_NOTIMPL; }
    HRESULT Slot11() override { return E_NOTIMPL; }
    HRESULT Slot12() override { return E_NOTIMPL; }
    HRESULT Slot13() override { return E_NOTIMPL; }
    HRESULT Slot14() override { return E_NOTIMPL; }
    // Replaces any earlier component. A null pointer clears it.
    HRESULT SetComponentObject(IUnknown* object) override {
        HOST_CALL(IID_IDesktopHost, "IDesktopHost", "SetComponentObject", object ? "object" : "null");
        host->component = ComPtr<IUnknown>(object);
        return S_OK;
    }
    // The outputs are nulled before the checks so they are null on every failure path. With no
    // user set, the answer is S_FALSE with both still null. If either allocation fails, both
    // strings are freed so the caller never receives half a pair.
    HRESULT GetCurrentUser(BSTR* userName, BSTR* dataFile) override {
        if (userName) *userName = nullptr;
        if (dataFile) *dataFile = nullptr;
        HOST_CALL(IID_IDesktopHost, "IDesktopHost", "GetCurrentUser", "");
        if (!userName || !dataFile) return E_POINTER;
        if (!host->hasUser) return S_FALSE;
        *userName = AllocAnsi(host->userName);
        *dataFile = AllocAnsi(host->dataFile);
        if (!*userName || !*dataFile) {
            SysFreeString(*userName);
            SysFreeString(*dataFile);
            *userName = *dataFile = nullptr;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT IsActiveComponent(LONG* active) override {
        if (active) *active = 0;
        HOST_CALL(IID_IDesktopHost, "IDesktopHost", "IsActiveComponent", "");
        if (!active) return E_POINTER;
        *active = host->active ? 1 : 0;
        return S_OK;
    }
    HRESULT Slot18() override { return E_NOTIMPL; }
    // Any nonzero value counts as ready.
    HRESULT SetComponentReady(LONG ready) override {
        HOST_CALL(IID_IDesktopHost, "IDesktopHost", "SetComponentReady", std::to_string(ready));
        host->ready = ready != 0;
        return S_OK;
    }
};

class AppObj : public EventSource<AppObj, Unused7To13<IDesktopApp>> {
public:
    AppObj() : EventSource(IID_IDesktopAppEvents) {}
    HRESULT GetMainWindow(HWND* window) override {
        if (window) *window = 0;
        HOST_CALL(IID_IDesktopApp, "IDesktopApp", "GetMainWindow", "");
        if (!window) return E_POINTER;
        *window = uistate::HandleOfWindow(host->window.get());
        return S_OK;
    }
    HRESULT Slot15() override { return E_NOTIMPL; }
    HRESULT GetFrame(IUnknown** frame) override;
};

class StatusBarObj : public DualObject<StatusBarObj, DispatchByNumber<IDesktopStatusBar>> {
public:
    HRESULT Slot7() override { return E_NOTIMPL; }
    HRESULT Slot8() override { return E_NOTIMPL; }
    // The text is logged before the bounds check, so a bad pane still leaves a log line. Pane 3 or
    // -1 gives E_INVALIDARG.
    HRESULT SetPaneText(LONG pane, BSTR text) override {
        HOST_CALL(IID_IDesktopStatusBar, "IDesktopStatusBar", "SetPaneText",
                  std::to_string(pane) + ", \"" + AnsiOf(text) + "\"");
        auto& panels = host->window->StatusBar.panels;
        if (pane < 0 || static_cast<std::size_t>(pane) >= panels.size()) return E_INVALIDARG;
        panels[static_cast<std::size_t>(pane)].text = AnsiOf(text);
        return S_OK;
    }
};

class FrameObj : public EventSource<FrameObj, Unused7To13<IDesktopFrame>> {
public:
    FrameObj() : EventSource(IID_IDesktopFrameEvents) {}
    // Hands out the host's one shared status bar object with an added reference for the caller.
    HRESULT GetStatusBar(IDesktopStatusBar** bar) override {
        if (bar) *bar = nullptr;
        HOST_CALL(IID_IDesktopFrame, "IDesktopFrame", "GetStatusBar", "");
        if (!bar) return E_POINTER;
        *bar = host->statusBar.get();
        (*bar)->AddRef();
        return S_OK;
    }
    // The host keeps no frame object of its own to give.
    HRESULT QueryFrameObject(IUnknown** object) override {
        if (object) *object = nullptr;
        HOST_CALL(IID_IDesktopFrame, "IDesktopFrame", "QueryFrameObject", "");
        // S_FALSE with a null object means there is none to give, while a null out pointer is
        // E_POINTER.
        return object ? S_FALSE : E_POINTER;
    }
};

HRESULT HostObj::GetApplication(IUnknown** app) {
    if (app) *app = nullptr;
    HOST_CALL(IID_IDesktopHost, "IDesktopHost", "GetApplication", "");
    if (!app) return E_POINTER;
    *app = host->app->Unknown();
    (*app)->AddRef();
    return S_OK;
}

HRESULT AppObj::GetFrame(IUnknown** frame) {
    if (frame) *frame = nullptr;
    HOST_CALL(IID_IDesktopApp, "IDesktopApp", "GetFrame", "");
    if (!frame) return E_POINTER;
    *frame = host->frame->Unknown();
    (*frame)->AddRef();
    return S_OK;
}

class SiteObj : public Object<SiteObj, IOleClientSite, IServiceProvider>, public HostPart {
public:
    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(std::uint32_t, std::uint32_t, void** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainer(void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
    // Only IID_IDesktopHost is served. The requested interface then comes from the host object's
    // QueryInterface, so asking for IUnknown or IDispatch under that service also works.
    HRESULT QueryService(const GUID& service, REFIID iid, void** out) override {
        if (out) *out = nullptr;
        HOST_CALL(IServiceProvider::kIid, "IServiceProvider", "QueryService", GuidText(service));
        if (!out) return E_POINTER;
        if (service != IID_IDesktopHost) return E_NOINTERFACE;
        return host->hostObj->QueryInterface(iid, out);
    }
};

#undef HOST_CALL

// Every object gets its host pointer before the window is created and the menu is built, so calls
// made while the window appears are already served. BuildMenuBar needs the created window's main
// menu.
HostObjects::HostObjects()
    : window(std::make_unique<MainWindow>()),
      hostObj(new HostObj),
      app(new AppObj),
      frame(new FrameObj),
      statusBar(new StatusBarObj),
      site(new SiteObj) {
    hostObj->host = app->host = frame->host = statusBar->host = site->host = this;
    window->create();
    BuildMenuBar();
    window->showForm();
}

void HostObjects::BuildMenuBar() {
    // Each menu click runs the command with unanswered commands allowed. The log then shows ">
    // Menu <id> handled=N" if it executed, "= <error>" if UpdateCommand failed, or " disabled"
    // otherwise.
    menuBar = std::make_unique<mfc::CMenu>(window->mainMenu(), [this](unsigned id) {
        const CommandAnswer a = RunCommand(static_cast<LONG>(id), true);
        log.push_back("> Menu " + std::to_string(id) +
                      (a.executed         ? " handled=" + std::to_string(a.handled)
                       : FAILED(a.update) ? " = " + ResultText(a.update)
                                          : std::string(" disabled")));
    });
    mfc::CMenu* file = menuBar->AppendPopup("&File");
    (void)file->AppendMenu(mfc::MF_STRING, kHostFileItem, "&Users...");
    mfc::CMenu* edit = menuBar->AppendPopup("&Edit");
    (void)edit->AppendMenu(mfc::MF_STRING, kHostEditItem, "&Find...");
    (void)edit->AppendMenu(mfc::MF_STRING, kHostEditItem2, "Pr&eferences...");
    (void)menuBar->AppendPopup("&View");
    // The destructor detaches the bar from the window before releasing it.
    mfc::SetMenu(uistate::HandleOfWindow(window.get()), menuBar.get());
}

// Fires UpdateCommand (5) with the answer fields as out parameters, then decides whether to run
// the command. It stops if the update failed, if a handled command came back disabled, or if
// nobody handled it and unansweredRuns is false. Otherwise `handled` is reset and ExecuteCommand
// (4) fires. For example, handled=1 with enabled=0 stops, while handled=0 with unansweredRuns true
// executes.
CommandAnswer HostObjects::RunCommand(LONG id, bool unansweredRuns) {
    CommandAnswer a;
    std::vector<VARIANT> update{VarI4(id), VarI4Ref(&a.handled), VarI4Ref(&a.enabled), VarI4Ref(&a.checked),
                                VarI4Ref(&a.radio)};
    a.update = hostObj->point().Fire(5, update);
    if (FAILED(a.update) || (a.handled ? !a.enabled : !unansweredRuns)) return a;
    a.handled = 0;
    std::vector<VARIANT> execute{VarI4(id), VarI4Ref(&a.handled)};
    a.executed = true;
    a.execute = hostObj->point().Fire(4, execute);
    return a;
}

// The back pointers are nulled first, so module calls made during teardown answer E_UNEXPECTED.
// Sinks are disconnected before the component and control are released, and the menu is detached
// before the window is destroyed.
HostObjects::~HostObjects() {
    // Objects a module still holds answer E_UNEXPECTED from now on.
    hostObj->host = app->host = frame->host = statusBar->host = site->host = nullptr;
    hostObj->point().UnadviseAll();
    app->point().UnadviseAll();
    frame->point().UnadviseAll();
    component.Reset();
    control.Reset();
    mfc::SetMenu(uistate::HandleOfWindow(window.get()), nullptr);
    menuBar.reset();
    window->destroy();
}

// ---- DesktopHost ----------------------------------------------------------------------------

DesktopHost::DesktopHost() : objects_(std::make_unique<HostObjects>()) {}

// The control is closed while the host objects still exist to answer it.
DesktopHost::~DesktopHost() {
    if (objects_->control) DestroyControl();
}

// Sets the user both in the host's answer to GetCurrentUser and in the libraries' shared current
// user.
void DesktopHost::SetUser(const std::string& name, const std::string& dataFile) {
    objects_->hasUser = true;
    objects_->userName = name;
    objects_->dataFile = dataFile;
    // Without a writable registry the libraries find no user: they then
    // ask for a password they cannot check, which grants nothing.
    (void)orvoui::OUISetCurrentUser(name);
}

void DesktopHost::ClearUser() {
    objects_->hasUser = false;
    objects_->userName.clear();
    objects_->dataFile.clear();
    (void)orvoui::OUISetCurrentUser("");
}

// Names are matched exactly, including case. An unknown name returns false and leaves the block
// unchanged.
bool DesktopHost::SetSetting(const std::string& name, std::int32_t value) {
    static const std::pair<const char*, std::size_t> kNames[] = {{"confirm", kSettingConfirm},
                                                                 {"archive", kSettingArchive},
                                                                 {"showprivate", kSettingShowPrivate},
                                                                 {"maskprivate", kSettingMaskPrivate},
                                                                 {"firstday", kSettingFirstDay}};
    for (auto [n, at] : kNames) {
        if (name != n) continue;
        bytes::PutLE32(objects_->window->settings, at, static_cast<std::uint32_t>(value));
        return true;
    }
    return false;
}

void DesktopHost::AnswerSettingsWithoutBlockForTesting(bool without) {
    objects_->window->settingsWithoutBlock = without;
}

void DesktopHost::SetActive(bool active) { objects_->active = active; }
void DesktopHost::FailMethod(const std::string& method, HRESULT hr) { objects_->failures[method] = hr; }
void DesktopHost::ClearFailures() { objects_->failures.clear(); }

// A string that does not parse as a CLSID is logged and returned, and no control is created.
HRESULT DesktopHost::CreateControl(const std::string& name) {
    std::u16string w = text::AnsiToUtf16(name);
    CLSID clsid;
    HRESULT hr = CLSIDFromString(w.c_str(), &clsid);
    objects_->log.push_back("> CLSIDFromString " + name + " = " + ResultText(hr));
    if (FAILED(hr)) return hr;
    return CreateControl(clsid);
}

// Replaces any existing control. The control is stored as soon as it is created, so if a later
// step fails it is still held and DestroyControl can close it. With OLEMISC_SETCLIENTSITEFIRST the
// site is set before InitNew and activation; otherwise it is set after DoVerb.
HRESULT DesktopHost::CreateControl(const CLSID& clsid) {
    HostObjects& h = *objects_;
    if (h.control) DestroyControl();
    ComPtr<IOleObject> obj;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOleObject::kIid, obj.OutVoid());
    h.log.push_back("> CoCreateInstance " + GuidText(clsid) + " = " + ResultText(hr));
    if (FAILED(hr)) return hr;
    std::uint32_t misc = 0;
    // The result is ignored. If the call fails, misc stays 0 and the site is set after activation.
    obj->GetMiscStatus(1, &misc);
    h.control = obj;
    if (misc & OLEMISC_SETCLIENTSITEFIRST) {
        hr = obj->SetClientSite(h.site.get());
        h.log.push_back("> SetClientSite = " + ResultText(hr));
        if (FAILED(hr)) return hr;
    }
    // A new control starts from its defaults, as containers start one they
    // hold no saved state for.
    ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(QueryTo(obj.get(), persist))) {
        hr = persist->InitNew();
        h.log.push_back("> InitNew = " + ResultText(hr));
        if (FAILED(hr)) return hr;
    }
    const ui::Panel& area = h.window->ModuleArea;
    // The control is activated in place to fill the module area's current size.
    RECT pos{0, 0, area.width(), area.height()};
    hr = obj->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, h.site.get(), 0, ControlArea(), &pos);
    h.log.push_back("> DoVerb = " + ResultText(hr));
    if (FAILED(hr)) return hr;
    if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) {
        hr = obj->SetClientSite(h.site.get());
        h.log.push_back("> SetClientSite = " + ResultText(hr));
    }
    return hr;
}

IOleObject* DesktopHost::control() const { return objects_->control.get(); }

// With no control this returns E_UNEXPECTED and nothing is logged.
HRESULT DesktopHost::RemoveSite() {
    if (!objects_->control) return E_UNEXPECTED;
    HRESULT hr = objects_->control->SetClientSite(nullptr);
    objects_->log.push_back("> SetClientSite(null) = " + ResultText(hr));
    return hr;
}

HRESULT DesktopHost::ShowProperties() {
    if (!objects_->control) return E_UNEXPECTED;
    HRESULT hr =
        objects_->control->DoVerb(OLEIVERB_PROPERTIES, nullptr, objects_->site.get(), 0, MainWindow(), nullptr);
    objects_->log.push_back("> DoVerb Properties = " + ResultText(hr));
    return hr;
}

// keepSite skips SetClientSite(null), so the control is closed while it still has its site.
void DesktopHost::DestroyControl(bool keepSite) {
    HostObjects& h = *objects_;
    if (!h.control) return;
    if (!keepSite) (void)RemoveSite();
    h.control->Close(0);
    h.log.push_back("> Close");
    h.control.Reset();
    h.log.push_back("> Release");
}

// The source number picks which of the three connection points fires. An unknown number gives
// E_INVALIDARG.
HRESULT DesktopHost::Fire(int source, DISPID id, std::vector<VARIANT>& args, EXCEPINFO* excep) {
    HostObjects& h = *objects_;
    switch (source) {
        case kHostEvents: return h.hostObj->point().Fire(id, args, excep);
        case kAppEvents: return h.app->point().Fire(id, args, excep);
        case kFrameEvents: return h.frame->point().Fire(id, args, excep);
        default: return E_INVALIDARG;
    }
}

CommandAnswer DesktopHost::RunCommand(LONG id, bool unansweredRuns) { return objects_->RunCommand(id, unansweredRuns); }

std::size_t DesktopHost::Connections(int source) const {
    HostObjects& h = *objects_;
    switch (source) {
        case kHostEvents: return h.hostObj->point().connections();
        case kAppEvents: return h.app->point().connections();
        case kFrameEvents: return h.frame->point().connections();
        default: return 0;
    }
}

std::vector<std::string> DesktopHost::CallLog() const { return objects_->log; }
void DesktopHost::ClearCallLog() { objects_->log.clear(); }
bool DesktopHost::ComponentReady() const { return objects_->ready; }
IUnknown* DesktopHost::ComponentObject() const { return objects_->component.get(); }

std::string DesktopHost::PaneText(int pane) const {
    auto& panels = objects_->window->StatusBar.panels;
    if (pane < 0 || static_cast<std::size_t>(pane) >= panels.size()) return {};
    return panels[static_cast<std::size_t>(pane)].text;
}

// This call owns the arguments. Each one is cleared after firing, even when the name was not
// found.
HRESULT DesktopHost::FireNamed(const std::string& name, std::vector<com::VARIANT> args, com::EXCEPINFO* excep) {
    EventRef ev = FindEvent(name);
    HRESULT hr = ev.source ? Fire(ev.source, ev.member->id, args, excep) : com::E_INVALIDARG;
    for (com::VARIANT& v : args) com::VariantClear(&v);
    return hr;
}

std::vector<std::string> DesktopHost::WindowMessages() const { return objects_->window->messages; }
// Returns the most recently shown modal form, searching the showing forms from the end. With no
// modal form, no application or a null window, the given window comes back unchanged.
HWND GetLastActivePopup(HWND window) {
    auto* app = static_cast<ui::Application*>(uistate::CurrentApplication());
    if (!app || !window) return window;
    const std::vector<ui::Form*> forms = app->showingForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if ((*it)->modal()) return uistate::HandleOfWindow(*it);
    return window;
}

HWND DesktopHost::MainWindow() const { return uistate::HandleOfWindow(objects_->window.get()); }
IUnknown* DesktopHost::HostObject() const { return objects_->hostObj->Unknown(); }
// The module area's handle is the parent that CreateControl passes to DoVerb.
HWND DesktopHost::ControlArea() const { return uistate::HandleOfWindow(&objects_->window->ModuleArea); }

}  // namespace orvo::desktophost
