// The probe module (see probe.h): one control with a view that lists the
// events it got, two commands, prompts, help, a status text and, in the
// first variant, an automation object.
#include "modules/hosting/probe/probe.h"

#include <cstdio>
#include <new>

#include "modules/hosting/host_control.h"
#include "modules/hosting/module_server.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvoui/orvoui.h"

#ifndef PROBE_NOTE_VARIANT
// Left at 0 this builds the full probe; defining it nonzero at build time switches every
// kNoteVariant choice below, including ids, file names, sink options and the sink map.
#define PROBE_NOTE_VARIANT 0
#endif

namespace orvo::hosting::probe {
namespace {

using namespace com;

constexpr bool kNoteVariant = PROBE_NOTE_VARIANT != 0;
// Every class id, library id and sink interface id used below comes through this reference, so the
// two variants register apart from each other.
constexpr const ProbeIds& kIds = kNoteVariant ? kNoteProbe : kProbe;
constexpr const char* kHelpFile = kNoteVariant ? "HOSTNOTEPROBE.HLP" : "HOSTPROBE.HLP";
constexpr const char* kLanguageFile = kNoteVariant ? "HOSTNOTEPROBELANG.DLL" : "HOSTPROBELANG.DLL";

// ---- resources -----------------------------------------------------------------------------

const mfc::StringTable kStrings = {
    {kTypeName, "Probe Control"}, {kPageTypeName, "Probe Property Page"},
    {kPageCaption, "General"},    {kAppName, "Orvo Desktop"},
    {kWhichTable, "own"},         {kCommandRun, "Run the probe"},
};

// Describes the type library to register: three interfaces (dispatch, events and the sink
// interface) and two classes (the control and the sink class), all taking their ids from kIds.
const TypeLibDesc kTypeLib{kIds.libid,
                           1,
                           0,
                           0,
                           "OrvoProbe",
                           "Orvo Desktop Probe Module",
                           {{kIds.dispatch, "_DProbe", false, true, {}},
                            {kIds.events, "_DProbeEvents", false, true, {}},
                            {kIds.sinkIid, "ISinkObject", true, true, {}}},
                           {{kIds.control, "Probe", true}, {kIds.sinkClass, "SinkObject", true}}};

// The property page's only dialog, keyed by kPageTemplate, holds a single static label;
// pageFactory's property page is built on this template.
const mfc::DialogTable kDialogs = {
    {kPageTemplate,
     {kPageTemplate,
      "",
      250,
      62,
      "MS Sans Serif",
      8,
      {{mfc::IDC_STATIC, mfc::ControlKind::Label,
        "TODO: Place controls to manipulate properties of Probe Control on this dialog.", 7, 25, 229, 16}}}},
};

// Exists only so the comma operator runs the three registrations in order during static
// initialization, before InitInstance loads any string; the value is true when the type library
// registration gave back a non-empty result.
[[maybe_unused]] const bool kResources =
    (mfc::RegisterModuleStrings(&kStrings, &kStrings), mfc::RegisterModuleDialogs(&kDialogs, &kDialogs),
     !RegisterModuleTypeLib(&kTypeLib, &kTypeLib).empty());

// ---- the module ------------------------------------------------------------------------------

class ProbeApp : public mfc::COleControlModule {
public:
    // The base initialization must succeed first. The application name is loaded before the
    // language library becomes the state's resource source, and the help file name is set only
    // after that.
    bool InitInstance() override {
        if (!COleControlModule::InitInstance()) return false;
        ComModule::Instance().Init();
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->appName = mfc::LoadString(kAppName);
        // Stays kNoModule when no language library could be loaded; FreeModuleLanguage is still
        // called with it in ExitInstance.
        language_ = LoadModuleLanguage(kLanguageFile);
        s->helpFile = kHelpFile;
        orvoui::UILibraryInit();
        return true;
    }
    // Undoes InitInstance in reverse order: the language library is freed and the own resources
    // restored, then ComModule is ended, then the base class.
    int ExitInstance() override {
        FreeModuleLanguage(language_);
        ComModule::Instance().Term();
        return COleControlModule::ExitInstance();
    }

private:
    loader::Module language_ = loader::kNoModule;
};

// The one module object; ProbeView registers its message filter with it and theLifetime is bound
// to it, which is why it is defined before both.
ProbeApp theApp;

// ---- the view --------------------------------------------------------------------------------

class ProbeCtrl;

// Owned by ProbeCtrl through view_; the list box holds every noted line and control points back to
// the owner for status text.
class ProbeView : public mfc::CCmdTarget {
public:
    ProbeView(ui::Control* parent, ProbeCtrl* control);
    ~ProbeView() override;
    // Appends without any limit; the list only grows while the view lives.
    void Add(const std::string& line) { list.items.push_back(line); }
    // The list box's handle serves both as the parent for help windows and as the key of the
    // message filter.
    HWND hwnd() { return uistate::HandleOfWindow(&list); }
    ui::ListBox list;
    ProbeCtrl* control;
};

// ---- the sink and its handlers -----------------------------------------------------------------

class ProbeSink : public CSinkObject {
public:
    // view is null until CreateModuleWindows sets it and again once the control is destroyed;
    // handlers then note nothing.
    ProbeSink(const SinkOptions& o, const SinkMapEntry* map) : CSinkObject(o, map) {}
    ProbeView* view = nullptr;
};

// Relies on every sink that reaches a handler having been made by MakeSink, which always creates a
// ProbeSink.
ProbeView* ViewOf(CSinkObject& sink) { return static_cast<ProbeSink&>(sink).view; }

// Each handler notes what it got and whether it runs in the module's own
// state.
void Note(CSinkObject& sink, const std::string& line) {
    // Tags the line " [module]" when the handler runs with the module's own state current and "
    // [host]" otherwise; without a view the line is dropped.
    std::string state = mfc::AfxGetModuleState() == mfc::AfxGetStaticModuleState() ? " [module]" : " [host]";
    if (ProbeView* v = ViewOf(sink)) v->Add(line + state);
}

void OnActivate(CSinkObject& s, EventArgs& a) { Note(s, "Activate " + std::to_string(a.Long(0))); }
void OnOpenUserFile(CSinkObject& s, EventArgs& a) {
    Note(s, "OpenUserFile \"" + a.Text(0) + "\" \"" + a.Text(1) + "\"");
}
void OnCloseUserFile(CSinkObject& s, EventArgs& a) {
    Note(s, "CloseUserFile \"" + a.Text(0) + "\" \"" + a.Text(1) + "\"");
}
// The command is executed first so that the handled flag in slot 1 is already set when it is
// noted, e.g. "ExecuteCommand 5 handled=1".
void OnExecuteCommand(CSinkObject& s, EventArgs& a) {
    ExecuteCommand(ViewOf(s), a);
    Note(s, "ExecuteCommand " + std::to_string(a.Long(0)) + " handled=" + std::to_string(a.OutLong(1)));
}
void OnUpdateCommand(CSinkObject& s, EventArgs& a) {
    UpdateCommand(ViewOf(s), a);
    Note(s, "UpdateCommand " + std::to_string(a.Long(0)));
}
// Slot 0 holds the command id. For kCommandRun the prompt text goes into slot 2 and slot 1 becomes
// 1; for any other id slot 1 becomes 0 and slot 2 is left untouched.
void OnGetCommandPrompt(CSinkObject& s, EventArgs& a) {
    if (a.Long(0) == kCommandRun) {
        a.SetText(2, mfc::LoadString(kCommandRun));
        a.SetLong(1, 1);
    } else {
        a.SetLong(1, 0);
    }
    Note(s, "GetCommandPrompt " + std::to_string(a.Long(0)));
}
void OnShowOptions(CSinkObject& s, EventArgs&) { Note(s, "ShowOptions"); }
// Reports options as available (1) only in the full variant.
void OnHasOptions(CSinkObject& s, EventArgs& a) {
    a.SetLong(0, kNoteVariant ? 0 : 1);
    Note(s, "HasOptions");
}
// Only id 0, which opens the contents, and kCommandRun, which opens context 0x10000 plus the id,
// are answered with slot 1 set to 1; a missing view or any other id gives 0.
void OnHelpOnCommand(CSinkObject& s, EventArgs& a) {
    ProbeView* v = ViewOf(s);
    std::int32_t id = a.Long(0);
    if (!v || (id != 0 && id != kCommandRun)) {
        a.SetLong(1, 0);
    } else {
        mfc::WinHelp(v->hwnd(), HelpFilePath(kHelpFile), mfc::HELP_CONTEXT,
                     id == 0 ? kHelpContents : 0x10000u + static_cast<unsigned>(id));
        a.SetLong(1, 1);
    }
    Note(s, "HelpOnCommand " + std::to_string(id));
}
// Every message of the host's queue comes here: nothing is noted.
void OnFilterMessage(CSinkObject& s, EventArgs& a) { FilterMessage(ViewOf(s) != nullptr, a); }
void OnBeginAutomation(CSinkObject& s, EventArgs&) { Note(s, "BeginAutomation"); }
void OnEndAutomation(CSinkObject& s, EventArgs&) { Note(s, "EndAutomation"); }
void OnSetFindText(CSinkObject& s, EventArgs& a) {
    Note(s, "SetFindText \"" + a.Text(0) + "\" " + std::to_string(a.Long(1)) + " " + std::to_string(a.Long(2)));
}
// Slot 3 is always set to 0; in the note variant this handler is not bound at all.
void OnFindNext(CSinkObject& s, EventArgs& a) {
    a.SetLong(3, 0);
    Note(s, "FindNext");
}
void OnGotoItem(CSinkObject& s, EventArgs& a) {
    Note(s, "GotoItem " + std::to_string(a.Long(0)) + " " + std::to_string(a.Long(1)));
}
// Help opens only when a view exists, yet the event is noted either way.
void OnShowHelp(CSinkObject& s, EventArgs&) {
    if (ProbeView* v = ViewOf(s)) mfc::WinHelp(v->hwnd(), HelpFilePath(kHelpFile), mfc::HELP_CONTEXT, kHelpContents);
    Note(s, "ShowHelp");
}
void OnAppNotice(CSinkObject& s, EventArgs& a) { Note(s, "AppNotice \"" + a.Text(0) + "\" \"" + a.Text(1) + "\""); }
void OnSyncStarting(CSinkObject& s, EventArgs& a) { Note(s, "SyncStarting \"" + a.Text(0) + "\""); }
void OnSyncCompleted(CSinkObject& s, EventArgs& a) { Note(s, "SyncCompleted \"" + a.Text(0) + "\""); }
void OnSyncStopped(CSinkObject& s, EventArgs& a) { Note(s, "SyncStopped \"" + a.Text(0) + "\""); }
// Slot 1 is always set to 1; slot 2 gets a message in the full variant and an empty text in the
// note variant.
void OnQueryProceed(CSinkObject& s, EventArgs& a) {
    a.SetLong(1, 1);
    a.SetText(2, kNoteVariant ? "" : "Junk message");
    Note(s, "QueryProceed \"" + a.Text(0) + "\"");
}
void OnSysColorsChanged(CSinkObject& s, EventArgs& a) {
    if (kNoteVariant) (void)s.QueryFrameObject();  // a failure raises
    Note(s, "SysColorsChanged " + std::to_string(a.Long(0)));
}
void OnFrameNotice(CSinkObject& s, EventArgs& a) {
    Note(s, "FrameNotice " + std::to_string(a.Long(0)) + " " + std::to_string(a.Long(1)));
}
void OnSetPrivateDisplay(CSinkObject& s, EventArgs& a) { Note(s, "SetPrivateDisplay " + std::to_string(a.Long(0))); }

// Short names that keep the sink map rows narrow; each is a pointer to one of the host's three
// event interface ids.
constexpr const IID* H = &desktophost::IID_IDesktopHostEvents;
constexpr const IID* A = &desktophost::IID_IDesktopAppEvents;
constexpr const IID* F = &desktophost::IID_IDesktopFrameEvents;

// Each row gives a group number, the interface, an index, the event's number and its handler; rows
// end at the empty entry. The arrays are static so the pointer handed to the sink stays valid as
// long as the sink does. The full map has 24 rows and the note map 19, lacking events 11 through
// 15.
const SinkMapEntry* GetSinkMap() {
    static const SinkMapEntry full[] = {
        {1001, H, 0, 1, OnActivate},
        {1001, H, 0, 2, OnOpenUserFile},
        {1001, H, 0, 3, OnCloseUserFile},
        {1001, H, 0, 4, OnExecuteCommand},
        {1001, H, 0, 5, OnUpdateCommand},
        {1001, H, 0, 6, OnGetCommandPrompt},
        {1001, H, 0, 7, OnShowOptions},
        {1001, H, 0, 8, OnHasOptions},
        {1001, H, 0, 9, OnHelpOnCommand},
        {1001, H, 0, 10, OnFilterMessage},
        {1001, H, 0, 11, OnBeginAutomation},
        {1001, H, 0, 12, OnEndAutomation},
        {1001, H, 0, 13, OnSetFindText},
        {1001, H, 0, 14, OnFindNext},
        {1001, H, 0, 15, OnGotoItem},
        {1001, H, 0, 16, OnShowHelp},
        {1002, A, 1, 1, OnAppNotice},
        {1002, A, 1, 2, OnSyncStarting},
        {1002, A, 1, 3, OnSyncCompleted},
        {1002, A, 1, 4, OnSyncStopped},
        {1002, A, 1, 5, OnQueryProceed},
        {1003, F, 2, 1, OnSysColorsChanged},
        {1003, F, 2, 2, OnFrameNotice},
        {1003, F, 2, 3, OnSetPrivateDisplay},
        {},
    };
    // The note pad's variant leaves find, go-to and automation unbound.
    static const SinkMapEntry note[] = {
        {1001, H, 0, 1, OnActivate},          {1001, H, 0, 2, OnOpenUserFile},
        {1001, H, 0, 3, OnCloseUserFile},     {1001, H, 0, 4, OnExecuteCommand},
        {1001, H, 0, 5, OnUpdateCommand},     {1001, H, 0, 6, OnGetCommandPrompt},
        {1001, H, 0, 7, OnShowOptions},       {1001, H, 0, 8, OnHasOptions},
        {1001, H, 0, 9, OnHelpOnCommand},     {1001, H, 0, 10, OnFilterMessage},
        {1001, H, 0, 16, OnShowHelp},         {1002, A, 1, 1, OnAppNotice},
        {1002, A, 1, 2, OnSyncStarting},      {1002, A, 1, 3, OnSyncCompleted},
        {1002, A, 1, 4, OnSyncStopped},       {1002, A, 1, 5, OnQueryProceed},
        {1003, F, 2, 1, OnSysColorsChanged},  {1003, F, 2, 2, OnFrameNotice},
        {1003, F, 2, 3, OnSetPrivateDisplay}, {},
    };
    return kNoteVariant ? note : full;
}

// ---- the automation object -------------------------------------------------------------------

class ProbePim : public Object<ProbePim, DispatchByNumber<IDispatch>> {
public:
    // Holding the application lock for the object's whole life keeps the module from reporting
    // itself unloadable while any of these objects exists.
    ProbePim() { mfc::AfxOleLockApp(); }
    ~ProbePim() override { mfc::AfxOleUnlockApp(); }
    // Member 1, "Name": the module's application name; 2, "Application":
    // the host's application as published module-wide; 3, "Pim": the
    // published automation object (each the lookup's failure when none).
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override {
        // Switching to the module's own state makes the appName read below the module's rather
        // than the caller's.
        AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
        if (!result) return E_POINTER;
        // Initialized before any branch so every failing return leaves the result empty.
        VariantInit(result);
        if (id == 1) {
            *result = VarBstr(AllocAnsi(mfc::AfxGetModuleState()->appName));
            return result->bstrVal ? S_OK : E_OUTOFMEMORY;
        }
        if (id == 2 || id == 3) {
            IUnknown* object = nullptr;
            // One out pointer serves both lookups; on success its reference passes to the caller
            // inside the VARIANT, and on failure the lookup's HRESULT is returned unchanged.
            HRESULT hr = id == 2 ? GetHostApplication(reinterpret_cast<desktophost::IDesktopApp**>(&object))
                                 : GetExpensePim(&object);
            if (FAILED(hr)) return hr;
            result->vt = VT_UNKNOWN;
            result->punkVal = object;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// ---- the control -------------------------------------------------------------------------------

class ProbeCtrl : public CHostedControl {
public:
    com::CLSID GetClassID() const override { return kIds.control; }
    int GetUserTypeNameID() const override { return kTypeName; }
    // The same status bits that controlFactory registers for the control.
    std::uint32_t GetMiscStatusBits() const override { return 0x20191; }
    std::vector<com::CLSID> GetPropPageIDs() const override { return {kIds.page}; }
    com::GUID GetTypeLibId() const override { return kIds.libid; }

    // The sink's view pointer is cleared before the view is destroyed, so events arriving
    // afterwards are noted nowhere instead of reaching a freed view.
    ~ProbeCtrl() override {
        if (sink()) static_cast<ProbeSink*>(sink())->view = nullptr;
        view_.reset();
    }

protected:
    // Allocation failure yields null, which is why every use of sink() here checks it first. The
    // note variant uses a connection point container and is released only with the host; the full
    // variant publishes the application.
    CSinkObject* MakeSink() override {
        SinkOptions o;
        o.sinkIid = kIds.sinkIid;
        o.connectionPointContainer = kNoteVariant;
        o.releaseOnlyWithHost = kNoteVariant;
        o.publishApplication = !kNoteVariant;
        return new (std::nothrow) ProbeSink(o, GetSinkMap());
    }
    bool RevokesOnSiteRemoval() const override { return !kNoteVariant; }
    // The view's list is parented to the control's window and only then handed to the sink, so
    // handlers start noting from this point; status slot 0 announces readiness.
    bool CreateModuleWindows() override {
        if (!kNoteVariant) AttachFrameToHostWindow();
        view_ = std::make_unique<ProbeView>(window(), this);
        if (sink()) static_cast<ProbeSink*>(sink())->view = view_.get();
        SetHostStatusText(0, "Probe ready");
        return true;
    }
    // The note variant publishes no automation object; ProbePim's own count keeps the object alive
    // once the local reference is dropped.
    void PublishAutomation() override {
        if (kNoteVariant) return;
        ComPtr<ProbePim> pim(new ProbePim);
        sink()->PublishPim(pim->Unknown());
    }
    void OpenUserData(const std::string& user, const std::string& file) override {
        view_->Add("Open \"" + user + "\" \"" + file + "\"");
    }
    void ActivateView() override { view_->Add("Active"); }
    // Resizing can come before the windows exist, hence the check.
    void ResizeView(int width, int height) override {
        if (view_) view_->list.setBounds(0, 0, width, height);
    }

private:
    std::unique_ptr<ProbeView> view_;
};

// Running the command both notes it in the list and puts a text into status slot 1.
ProbeView::ProbeView(ui::Control* parent, ProbeCtrl* ctrl) : list(parent, "Events"), control(ctrl) {
    OnCommand(kCommandRun, [this] {
        Add("Command " + std::to_string(kCommandRun));
        control->SetHostStatusText(1, "Probe ran");
    });
    // A state handler that only sets the check.
    OnUpdateCommand(kCommandCheck, [](mfc::CCmdUI* ui) { ui->SetCheck(1); });
    // The run command is always enabled.
    OnUpdateCommand(kCommandRun, [](mfc::CCmdUI* ui) { ui->Enable(true); });
    // F5 in the view is the probe's own key.
    theApp.SetMessageFilter(hwnd(), [](const MSG& m) { return m.message == 0x0100 && m.wParam == 0x74; });
}

// The list member is destroyed only after this body runs, so its handle still matches the one the
// filter was registered under.
ProbeView::~ProbeView() { theApp.RemoveMessageFilter(hwnd()); }

// ---- the factories -----------------------------------------------------------------------------

mfc::COleObjectFactory controlFactory({kIds.control, kIds.progId, kTypeName, 1, 0x20191, true, true, kIds.libid, "1.0"},
                                      []() -> IUnknown* { return static_cast<IOleObject*>(new ProbeCtrl); });
// The property page has no program id and no type library.
mfc::COleObjectFactory pageFactory({kIds.page, "", kPageTypeName, 0, 0, false, false, GUID_NULL, ""},
                                   []() -> IUnknown* {
                                       return (new mfc::COlePropertyPage(kPageTemplate, kPageCaption))->Unknown();
                                   });

// Defined after theApp in this file, so it is constructed after theApp and destroyed before it.
mfc::ModuleLifetime theLifetime(theApp);

}  // namespace
}  // namespace orvo::hosting::probe

// Expands the four exports at global scope; unregistering removes the type library of whichever
// variant was built.
ORVO_MODULE_SERVER_EXPORTS(orvo::hosting::probe::kIds.libid)
