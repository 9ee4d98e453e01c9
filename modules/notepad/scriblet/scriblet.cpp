// The note pad module's server: the module object, the control the desktop
// host creates (the note window with its tab strip below it, the frame
// painted around it and the status counter in the host's status bar), its
// property page and about box, the sink binding the host's events to the
// note window, the class factories and the four exports. The note window
// itself (modules/notepad) does the work on the notes.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "modules/hosting/host_control.h"
#include "modules/hosting/module_server.h"
#include "modules/hosting/sink_object.h"
#include "modules/notepad/note_list.h"
#include "modules/notepad/note_window.h"
#include "modules/notepad/scriblet/scriblet_ids.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/report/report.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/message.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/orvoui/tab_ctrl.h"

namespace orvo::notepad::scriblet {
namespace {

using namespace com;
using hosting::CSinkObject;
using hosting::EventArgs;

// A window paints itself into the canvas this message carries (wParam);
// the result says it did. How a host takes a snapshot of a window.
constexpr std::uint32_t WM_PRINTCLIENT = 0x0318;
constexpr std::uint32_t WM_KEYFIRST = 0x0100, WM_KEYLAST = 0x0109;

// ---- the module's own resources ---------------------------------------------------------------

const mfc::StringTable kStrings = {
    {IDS_NOTEPAD, "Note Pad Control"},
    {IDS_NOTEPAD_PPG, "Note Pad Property Page"},
    {IDS_TAB_LIST, "List"},
    {IDS_TAB_PREVIEW, "Preview"},
    {IDS_STATUS_COUNTER, "%ld/%ld"},
};

const TypeLibDesc kTypeLib{LIBID_SCRIBLETLib,
                           1,
                           0,
                           0,
                           "SCRIBLETLib",
                           "Scriblet ActiveX Control module",
                           {{DIID__DNotePad, "_DNotePad", false, false, {{kDispAboutBox, "AboutBox", {}}}},
                            {DIID__DNotePadEvents, "_DNotePadEvents", false, false, {}},
                            {IID_ISinkObject, "ISinkObject", true, true, {}},
                            {DIID__ISinkObjectEvents, "_ISinkObjectEvents", false, true, {}}},
                           {{CLSID_NotePad, "NotePad", false}, {CLSID_SinkObject, "SinkObject", true}}};

mfc::DialogTemplate AboutTemplate(const std::string& title) {
    return {IDD_ABOUTBOX,
            title,
            217,
            55,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, mfc::ControlKind::Label, "Version 1.0", 40, 15, 119, 8},
             {mfc::IDOK, mfc::ControlKind::Button, "OK", 176, 7, 32, 14, mfc::BS_DEFPUSHBUTTON}}};
}

const mfc::DialogTable kDialogs = {
    {IDD_ABOUTBOX, AboutTemplate("About Note Pad")},
    {IDD_PROPPAGE, {IDD_PROPPAGE, "", 250, 62, "MS Sans Serif", 8, {}}},
};

[[maybe_unused]] const bool kTypeLibRegistered = !RegisterModuleTypeLib(&kTypeLib, &kTypeLib).empty();

// The module has one table of each kind, and the note window registers its
// own at load too: once every static start has run, the control's texts and
// dialogs join whatever table is registered (the note window falls back to
// its own texts for any it does not find).
template <typename Table>
void JoinModuleTable(const char* kind, const Table& ours, void (*reg)(const Table*, const void*)) {
    static Table joined;
    const auto* present =
        static_cast<const Table*>(loader::core::FindFileResource(mfc::AfxGetModuleState()->moduleFile, kind));
    if (present && present != &joined) joined = *present;
    for (const auto& [id, value] : ours) joined.insert_or_assign(id, value);
    reg(&joined, &ours);
}

// At every entry: the static starts of every source have run by then.
void JoinResources() {
    static bool joined = false;
    if (joined) return;
    joined = true;
    JoinModuleTable("strings", kStrings, mfc::RegisterModuleStrings);
    JoinModuleTable("dialogs", kDialogs, mfc::RegisterModuleDialogs);
}

// ---- the module object ---------------------------------------------------------------------------

class CScribletApp : public mfc::COleControlModule {
public:
    bool InitInstance() override {
        if (!COleControlModule::InitInstance()) return false;
        hosting::ComModule::Instance().Init();
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->appName = kAppName;
        s->helpFile = kHelpFileName;
        // The UI library's start gives no result: the module starts all the same.
        orvoui::UILibraryInit();
        return true;
    }
    int ExitInstance() override {
        hosting::ComModule::Instance().Term();
        return COleControlModule::ExitInstance();
    }
};

CScribletApp theApp;

// ---- the control -----------------------------------------------------------------------------------

class CNotePadCtrl;

// The note pad's sink: the control and its note window besides the host's
// objects (neither owned).
class NoteSink : public CSinkObject {
public:
    using CSinkObject::CSinkObject;
    CNotePadCtrl* control = nullptr;
    NoteWindow* window = nullptr;
};

NoteSink& Of(CSinkObject& sink) { return static_cast<NoteSink&>(sink); }

void RefreshColors(NoteSink& sink);

// The living control: its note window's state is module-wide, so there is
// one at a time.
CNotePadCtrl* gLiving = nullptr;

// "%ld/%ld" with the two numbers in place of the two "%ld", in order; the
// text comes from a resource, so it never reaches a printf format.
std::string FormatCounter(const std::string& format, long a, long b) {
    std::string out;
    const long values[2] = {a, b};
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (used < 2 && format.compare(i, 3, "%ld") == 0) {
            out += std::to_string(values[used++]);
            i += 2;
        } else {
            out += format[i];
        }
    }
    return out;
}

class CNotePadCtrl : public hosting::CHostedControl {
public:
    CLSID GetClassID() const override { return CLSID_NotePad; }
    int GetUserTypeNameID() const override { return IDS_NOTEPAD; }
    std::uint32_t GetMiscStatusBits() const override { return kMiscStatus; }
    std::vector<CLSID> GetPropPageIDs() const override { return {CLSID_NotePadPropPage}; }
    GUID GetTypeLibId() const override { return LIBID_SCRIBLETLib; }

    ~CNotePadCtrl() override {
        AFX_MANAGE_STATE(moduleState());
        DestroyWindow();  // OnDestroy of this class while it still is one
        if (sink()) Of(*sink()).control = nullptr;
        if (gLiving == this) gLiving = nullptr;
    }

    // _DNotePad: AboutBox.
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, std::uint32_t* argErr) override {
        if (id != kDispAboutBox) return COleControl::Invoke(id, iid, lcid, flags, params, result, excep, argErr);
        AFX_MANAGE_STATE(moduleState());
        if (result) VariantInit(result);
        AboutBox();
        return S_OK;
    }

    void AboutBox() {
        const mfc::DialogTemplate* t = mfc::FindDialogTemplate(IDD_ABOUTBOX);
        mfc::CDialog dialog("AboutBox", t ? *t : kDialogs.at(IDD_ABOUTBOX));
        (void)dialog.DoModal();
    }

    NoteWindow* noteWindow() const { return window_; }
    orvoui::COrvoUITabCtrl* tabs() const { return tabs_.get(); }
    int currentTab() const { return tab_; }

    // Message 1924: see the header of this file's tab handling below.
    int SwitchTab(int tab, int fromHost) {
        if (fromHost == 1) {
            if (tabs_) (void)tabs_->SetCurSel(tab == 1 ? 1 : 0);
            return 0;
        }
        if (tab == tab_ || (tab_ != 0 && tab_ != 1) || (tab != 0 && tab != 1)) return 0;
        if (window_) window_->ShowNotePane(tab == 0);
        tab_ = tab;
        return 1;
    }

    // Message 1125: the one-based position and the count in pane 1.
    void ShowStatusCounter(long current, long count) {
        if (count > 0)
            SetHostStatusText(1, FormatCounter(mfc::LoadString(IDS_STATUS_COUNTER), current + 1, count));
        else
            SetHostStatusText(1, " ");
    }

    void UpdateStatusCounter() {
        if (!window_) return;
        const int count = NoteListCount(window_->model);
        if (count <= 0) {
            ShowStatusCounter(0, 0);
            return;
        }
        const std::vector<int> rows = window_->list.GetSelItems();
        ShowStatusCounter(rows.empty() ? -1 : rows.front(), count);
    }

    // The host's message before it is dispatched: the cards on the preview
    // tab, then the note window's dialog keys, then the tab strip's.
    bool PreTranslateMessage(const MSG& msg) {
        if (!window_) return false;
        const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
        if (tab_ == 1 && msg.message == ui::WM_KEYDOWN &&
            window_->NoteWindowPreTranslate(static_cast<std::uint16_t>(msg.wParam)))
            return true;
        auto* target = static_cast<ui::Control*>(uistate::WindowOfHandle(msg.hwnd));
        auto within = [target](const ui::Control* w) {
            for (const ui::Control* c = target; c; c = c->parent())
                if (c == w) return true;
            return false;
        };
        if (key && within(window_)) return true;
        return key && tabs_ && within(tabs_.get());
    }

    // The frame around the note window, then the window over it.
    void PaintTo(graphics::Canvas& canvas) {
        if (!window() || !window_) return;
        orvoui::COrvoDC dc(canvas);
        const orvoui::UiColours frame = orvoui::GetUiColours(orvoui::kColorFrame);
        const graphics::Color a = frame.text, b = frame.shade;
        const graphics::Rect r{0, 0, window_->width() + 16, window_->height() + 16};
        orvoui::DrawUiLine(dc, r.left, r.top, r.left, r.bottom, a);
        orvoui::DrawUiLine(dc, r.left, r.top, r.right, r.top, a);
        orvoui::DrawUiLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, graphics::kBlack);
        orvoui::DrawUiLine(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom, b);
        orvoui::FillUiColourRect(dc, {1, 1, r.right - 2, r.bottom}, orvoui::kColorFrame);
        const graphics::Rect c{6, 6, window()->width() - 6, window()->height() - 24 - 6};
        orvoui::DrawUi3dFrame(dc, c, b, a);
        orvoui::DrawUiFrame(dc, {c.left + 1, c.top + 1, c.right - 1, c.bottom - 1}, graphics::kBlack);
        orvoui::FillUiColourRect(dc, {c.left + 2, c.top + 2, c.right - 2, c.bottom - 2}, orvoui::kColorDialog);
        graphics::Bitmap piece(window_->width(), window_->height());
        graphics::Canvas inner(piece);
        inner.FillRect({0, 0, window_->width(), window_->height()}, graphics::kWhite);
        window_->PaintTo(inner);
        canvas.Draw(window_->left(), window_->top(), piece);
    }

protected:
    CSinkObject* MakeSink() override {
        hosting::SinkOptions o;
        o.sinkIid = IID_ISinkObject;
        o.connectionPointContainer = true;
        o.releaseOnlyWithHost = true;
        return new (std::nothrow) NoteSink(o, SinkMap());
    }

    // Steps 2 and 3 of the creation: the note window and the tab strip; the
    // sink is given both before the events come.
    bool CreateModuleWindows() override {
        if (gLiving && gLiving != this) return false;
        ui::Panel* panel = window();
        const int w = panel->width(), h = panel->height();
        window_ = NoteWindow::CreateNoteWindow(panel, 8, 8, std::max(0, w - 16), std::max(0, h - 40));
        if (!window_) return false;
        gLiving = this;
        window_->onCurrentNote = [this](int current, int count) { ShowStatusCounter(current, count); };
        // The host shows no box for it: a person running it reads why here.
        // Counted: the host's run did not get the notes it asked for.
        window_->onNotesNotOpened = [](const std::string& why) { report::ReportLoss("Scriblet: " + why); };
        window_->pane.messageHandlers[WM_PRINTCLIENT] = [this](ui::Message& m) {
            window_->pane.PaintTo(*reinterpret_cast<graphics::Canvas*>(m.wParam));
            m.result = 1;
        };
        panel->messageHandlers[kMsgSwitchTab] = [this](ui::Message& m) {
            m.result = SwitchTab(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        };
        panel->messageHandlers[kMsgShowStatusCounter] = [this](ui::Message& m) {
            ShowStatusCounter(static_cast<long>(m.wParam), static_cast<long>(m.lParam));
        };
        panel->messageHandlers[WM_PRINTCLIENT] = [this](ui::Message& m) {
            PaintTo(*reinterpret_cast<graphics::Canvas*>(m.wParam));
            m.result = 1;
        };
        tabs_ = std::make_unique<orvoui::COrvoUITabCtrl>(panel, kTabWindowStyle, kTabStripStyle, kTabCtrlId);
        // The captions from the current resources: the language library's
        // once the note window has loaded it.
        (void)tabs_->AddTab(mfc::LoadString(IDS_TAB_LIST), IDI_TAB_LIST);
        (void)tabs_->AddTab(mfc::LoadString(IDS_TAB_PREVIEW), IDI_TAB_PREVIEW);
        (void)tabs_->SetCurSel(orvoui::OUIGetProfileInt(kProfileSection, kProfileTab, 0));
        Layout(w, h);
        if (sink()) {
            Of(*sink()).control = this;
            Of(*sink()).window = window_;
        }
        return true;
    }
    // Step 5, after the events are advised.
    void OnAdvised() override {
        if (sink()) RefreshColors(Of(*sink()));
    }
    // Step 6: the user's notes whenever a user is named.
    bool OpensUserData(const std::string& user, const std::string&) const override { return !user.empty(); }
    void OpenUserData(const std::string& user, const std::string&) override {
        if (window_) window_->SwitchNoteUser(user);
    }
    // Step 7.
    void ActivateView() override { UpdateStatusCounter(); }
    void ResizeView(int width, int height) override { Layout(width, height); }

    void OnDestroy() override {
        if (!window_) return;
        (void)orvoui::OUIWriteProfileInt(kProfileSection, kProfileTab, tab_);
        if (sink()) Of(*sink()).window = nullptr;
        window_->onCurrentNote = nullptr;
        window_->onNotesNotOpened = nullptr;
        tabs_.reset();
        NoteWindow::DestroyNoteWindow(window_);
        window_ = nullptr;
        if (gLiving == this) gLiving = nullptr;
    }

private:
    static const hosting::SinkMapEntry* SinkMap();

    // Tabs along the bottom, the note window above them inside the frame.
    void Layout(int width, int height) {
        if (tabs_) tabs_->setBounds(0, height - kTabHeight, width, kTabHeight);
        if (window_) {
            const int w = std::max(0, width - 16), h = std::max(0, height - 40);
            window_->Resize(w, h);
            window_->setBounds(8, 8, w, h);
            window_->RepaintNoteWindow(true);
        }
    }

    NoteWindow* window_ = nullptr;
    std::unique_ptr<orvoui::COrvoUITabCtrl> tabs_;
    int tab_ = 0;
};

// ---- the sink's handlers ----------------------------------------------------------------------------

void RefreshColors(NoteSink& sink) {
    (void)sink.QueryFrameObject();  // a failure raises
    const orvoui::UiColours rows = orvoui::GetUiColours(orvoui::kColorRows);
    const orvoui::UiColours alternate = orvoui::GetUiColours(orvoui::kColorAltRows);
    const orvoui::UiColours selected = orvoui::GetUiColours(orvoui::kColorSelectedRows);
    // The colours belong to the window: without one there is nothing to
    // colour (a new window starts with the defaults).
    NoteWindow* w = sink.window;
    if (!w) return;
    w->SetRowColour(0, rows.background);
    w->SetRowColour(4, rows.text);
    w->SetRowColour(1, alternate.background);
    w->SetRowColour(2, selected.background);
    w->SetRowColour(3, selected.background);
    w->SetRowColour(5, selected.text);
    w->RepaintNoteWindow(true);
}

void ShowHelp(NoteWindow* w) {
    (void)mfc::WinHelp(uistate::HandleOfWindow(w), hosting::HelpFilePath(kHelpFileName), mfc::HELP_CONTEXT,
                       kHelpContext);
}

bool Disabled(std::int32_t id) {
    return std::find(std::begin(kDisabledCommands), std::end(kDisabledCommands), id) != std::end(kDisabledCommands);
}

void OnActivate(CSinkObject& s, EventArgs& a) {
    if (a.Long(0) && Of(s).control) Of(s).control->UpdateStatusCounter();
}
void OnOpenUserFile(CSinkObject& s, EventArgs& a) {
    if (NoteWindow* w = Of(s).window) w->SwitchNoteUser(a.Text(0));
}
void OnExecuteCommand(CSinkObject& s, EventArgs& a) {
    NoteSink& sink = Of(s);
    NoteWindow* w = sink.window;
    if (!w || !sink.control) {
        a.SetLong(1, 0);
        return;
    }
    switch (a.Long(0)) {
        case kCmdActivateRow: w->Command(kIdList, kNotifyActivate); break;
        case kCmdShowList:
        case kCmdShowPreview: {
            ui::Message m;
            m.msg = kMsgSwitchTab;
            m.target = sink.control->window();
            m.wParam = a.Long(0) == kCmdShowPreview ? 1 : 0;
            m.lParam = 1;
            sink.control->window()->handleMessage(m);
            break;
        }
        case kCmdSelectAll: w->SelectAllNotes(); break;
        case kCmdDelete: w->DeleteSelectedNotes(); break;
        case kCmdCopy: w->CopySelectedNote(); break;
        default: a.SetLong(1, 0); return;
    }
    // Done: the host must not run its own default as well.
    a.SetLong(1, 1);
}
void OnUpdateCommand(CSinkObject& s, EventArgs& a) {
    NoteWindow* w = Of(s).window;
    const std::int32_t id = a.Long(0);
    if (!w) {
        a.SetLong(1, 0);
        return;
    }
    if (id == kCmdSelectAll) {
        a.SetLong(2, NoteListCount(w->model) > 0 ? 1 : 0);
    } else if (Disabled(id)) {
        a.SetLong(2, 0);
    } else if (id == kCmdDelete || id == kCmdCopy) {
        a.SetLong(2, w->MenuStates().remove ? 1 : 0);
    } else {
        a.SetLong(1, 0);
        return;
    }
    a.SetLong(1, 1);
}
void OnGetCommandPrompt(CSinkObject&, EventArgs& a) { a.SetLong(1, 0); }
void OnHasOptions(CSinkObject&, EventArgs& a) { a.SetLong(0, 0); }
void OnHelpOnCommand(CSinkObject& s, EventArgs& a) {
    NoteWindow* w = Of(s).window;
    if (!w || a.Long(0) != 0) {
        a.SetLong(1, 0);
        return;
    }
    ShowHelp(w);
    a.SetLong(1, 1);
}
void OnFilterMessage(CSinkObject& s, EventArgs& a) {
    CNotePadCtrl* control = Of(s).control;
    MSG msg;
    msg.hwnd = static_cast<HWND>(static_cast<std::uint32_t>(a.Long(0)));
    msg.message = static_cast<std::uint32_t>(a.Long(1));
    msg.wParam = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(a.Long(2)));
    msg.lParam = a.Long(3);
    a.SetLong(7, control && control->PreTranslateMessage(msg) ? 1 : 0);
}
void OnShowHelp(CSinkObject& s, EventArgs&) {
    if (NoteWindow* w = Of(s).window) ShowHelp(w);
}
void OnSyncStarting(CSinkObject& s, EventArgs& a) {
    if (NoteWindow* w = Of(s).window) w->CloseNotesForSync(a.Text(0));
}
void OnSyncEnded(CSinkObject& s, EventArgs& a) {
    if (NoteWindow* w = Of(s).window) w->ReopenNotesAfterSync(a.Text(0));
}
void OnQueryProceed(CSinkObject& s, EventArgs& a) {
    const HWND main = s.GetHostWindow();
    // A dialog open over the host's window (the password dialog) stops it.
    a.SetLong(1, main && desktophost::GetLastActivePopup(main) == main ? 1 : 0);
    a.SetText(2, "");
}
void OnSysColorsChanged(CSinkObject& s, EventArgs&) { RefreshColors(Of(s)); }
void OnSetPrivateDisplay(CSinkObject& s, EventArgs& a) {
    NoteWindow* w = Of(s).window;
    if (!w) return;
    switch (a.Long(0)) {
        case 3: w->ShowPrivateNotes(); break;
        case 2: w->MaskPrivateNotes(); break;
        case 1: w->HidePrivateNotes(); break;
        default: break;
    }
}
// Notices the note pad takes no action on.
void Ignore(CSinkObject&, EventArgs&) {}

constexpr const IID* H = &desktophost::IID_IDesktopHostEvents;
constexpr const IID* A = &desktophost::IID_IDesktopAppEvents;
constexpr const IID* F = &desktophost::IID_IDesktopFrameEvents;

// Automation, find and go-to (host events 11 to 15) stay unbound: the note
// pad has no automation object and offers no find or go-to.
const hosting::SinkMapEntry kSinkMap[] = {
    {1001, H, 0, 1, OnActivate},
    {1001, H, 0, 2, OnOpenUserFile},
    {1001, H, 0, 3, Ignore},
    {1001, H, 0, 4, OnExecuteCommand},
    {1001, H, 0, 5, OnUpdateCommand},
    {1001, H, 0, 6, OnGetCommandPrompt},
    {1001, H, 0, 7, Ignore},
    {1001, H, 0, 8, OnHasOptions},
    {1001, H, 0, 9, OnHelpOnCommand},
    {1001, H, 0, 10, OnFilterMessage},
    {1001, H, 0, 16, OnShowHelp},
    {1002, A, 1, 1, Ignore},
    {1002, A, 1, 2, OnSyncStarting},
    {1002, A, 1, 3, OnSyncEnded},
    {1002, A, 1, 4, OnSyncEnded},
    {1002, A, 1, 5, OnQueryProceed},
    {1003, F, 2, 1, OnSysColorsChanged},
    {1003, F, 2, 2, Ignore},
    {1003, F, 2, 3, OnSetPrivateDisplay},
    {},
};

const hosting::SinkMapEntry* CNotePadCtrl::SinkMap() { return kSinkMap; }

// ---- the property page -----------------------------------------------------------------------------

// The note pad's property page: dialog 200, with no controls of its own and
// no properties exchanged.
class CNotePadPropPage : public mfc::COlePropertyPage {
public:
    CNotePadPropPage() : COlePropertyPage(IDD_PROPPAGE, IDS_NOTEPAD_PPG) {}
};

// ---- the factories ----------------------------------------------------------------------------------

mfc::COleObjectFactory controlFactory({CLSID_NotePad, kControlProgId, IDS_NOTEPAD, kToolboxBitmap, kMiscStatus, true,
                                       true, LIBID_SCRIBLETLib, "1.0"},
                                      []() -> IUnknown* { return static_cast<IOleObject*>(new CNotePadCtrl); });
mfc::COleObjectFactory pageFactory({CLSID_NotePadPropPage, kPageProgId, IDS_NOTEPAD_PPG, 0, 0, false, false, GUID_NULL,
                                    ""},
                                   []() -> IUnknown* { return (new CNotePadPropPage)->Unknown(); });

mfc::ModuleLifetime theLifetime(theApp);

// The application identifier's registry script: AppID\{id} = 'Scriblet'.
std::string AppIdKey() { return ClassesKey(registry::JoinKey("AppID", GuidText(APPID_Scriblet))); }

}  // namespace
}  // namespace orvo::notepad::scriblet

extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllCanUnloadNow() {
    AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState());
    ::orvo::notepad::scriblet::JoinResources();
    return ::orvo::hosting::ServerCanUnloadNow();
}

extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllGetClassObject(::orvo::com::REFCLSID clsid, ::orvo::com::REFIID iid,
                                                              void** out) {
    AFX_MANAGE_STATE(::orvo::mfc::AfxGetStaticModuleState());
    ::orvo::notepad::scriblet::JoinResources();
    return ::orvo::hosting::ServerGetClassObject(clsid, iid, out);
}

// The type library and the classes, then the application identifier's
// script, then the type library with its help folder; the first failure.
extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllRegisterServer() {
    using namespace ::orvo;
    AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
    notepad::scriblet::JoinResources();
    const com::HRESULT hr = hosting::ServerRegister();
    if (com::FAILED(hr)) return hr;
    registry::Batch script(registry::Hive::LocalMachine);
    script.SetString(notepad::scriblet::AppIdKey(), "", notepad::scriblet::kAppIdName);
    return script.Commit() ? com::S_OK : com::E_FAIL;
}

// The reverse; 0 whatever the automation library offers.
extern "C" ORVO_EXPORT ::orvo::com::HRESULT DllUnregisterServer() {
    using namespace ::orvo;
    AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
    notepad::scriblet::JoinResources();
    const com::HRESULT hr = hosting::ServerUnregister(notepad::scriblet::LIBID_SCRIBLETLib);
    if (com::FAILED(hr)) return hr;
    (void)com::DeleteMachineKey(notepad::scriblet::AppIdKey());
    com::PruneEmptyClassesKey("AppID");
    return com::S_OK;
}
