// The hosting framework against the simulated desktop host, through the
// probe module in both variants, loaded and called as the host would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "modules/hosting/probe/probe.h"
#include "modules/hosting/sink_object.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/com/persist.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/mfc/olecontrol.h"
#include "platform/desktop/mfc/property_page_test_support.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::hosting {
namespace {

using namespace com;
using desktophost::DesktopHost;

// Each GUID must parse, print back in the same text, and give the same little-endian bytes as
// Python's uuid bytes_le, an implementation outside this code.
TEST(Identities, EveryGuidRoundTripsAsPythonBytesLe) {
    const char* guids[] = {
        // the expense module's server
        "{831B49E5-91A6-11D5-820F-00C04FA03755}",
        "{831B49E8-91A6-11D5-820F-00C04FA03755}",
        "{831B49E6-91A6-11D5-820F-00C04FA03755}",
        "{831B49E7-91A6-11D5-820F-00C04FA03755}",
        "{831B49E9-91A6-11D5-820F-00C04FA03755}",
        "{831B49FC-91A6-11D5-820F-00C04FA03755}",
        "{831B49FB-91A6-11D5-820F-00C04FA03755}",
        // the host's interfaces, events and libraries
        "{54193A73-FC5B-11D4-8193-00C04FA03755}",
        "{5C42CA62-42E9-11D4-80F2-00C04FA03755}",
        "{FCAB25CA-666B-11D5-81EA-00C04FA03755}",
        "{54193A75-FC5B-11D4-8193-00C04FA03755}",
        "{85C0BBA2-ECA7-11D4-8187-00C04FA03755}",
        "{E1998732-7C8B-11D5-81FC-00C04FA03755}",
        "{A197D5E6-43B4-11D4-80F3-00C04FA03755}",
        "{397003FA-6684-11D5-81EA-00C04FA03755}",
    };
    std::string script = "import uuid\n";
    for (const char* g : guids) script += "print(uuid.UUID('" + std::string(g) + "').bytes_le.hex())\n";
    testing::ScratchDir dir("py");
    testing::WriteAll(dir / "g.py", script);
    std::string out;
    // Needs python3 on the path; a nonzero exit stops the test before any comparison.
    ASSERT_EQ(testing::RunCommand("python3 " + (dir / "g.py").string(), &out), 0);
    std::size_t at = 0;
    for (const char* g : guids) {
        auto guid = ParseGuid(g);
        ASSERT_TRUE(guid) << g;
        EXPECT_EQ(GuidText(*guid), g);
        const auto bytes = GuidBytes(*guid);
        // The GUID bytes as hex are compared with this GUID's line of the script's output, in the
        // array's order.
        EXPECT_EQ(out.substr(at, 32), text::Hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) << g;
        // Each output line is 32 hex digits plus the newline print adds, so the next line starts
        // 33 characters on.
        at += 33;
    }
    // The host's constants are these.
    EXPECT_EQ(GuidText(desktophost::IID_IDesktopFrameEvents), guids[14]);
    EXPECT_EQ(GuidText(desktophost::LIBID_DesktopHost), guids[11]);
}

// One probe variant, as the host finds it installed: its language library
// in the suite's language folder, the module loaded and registered.
struct Variant {
    // Path of the module that gets loaded and registered.
    const char* file;
    // Path of the language library copied into the suite's language folder.
    const char* lang;
    const probe::ProbeIds* ids;
    // True for the note pad variant; it picks the language file name and the expectations that
    // differ.
    bool note;
};
// Index 0 is the expense probe and 1 the note pad; the suite is instantiated with exactly these
// two indexes.
const Variant kVariants[] = {{HOST_PROBE, HOST_PROBE_LANG, &probe::kProbe, false},
                             {HOST_NOTE_PROBE, HOST_NOTE_PROBE_LANG, &probe::kNoteProbe, true}};

class Hosting : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const Variant& v = variant();
        std::string folder = text::AnsiToUtf8(orvoui::GetOrvoLangDllDirectory());
        ASSERT_TRUE(files::CreateDirectories(folder));
        // The copy's name is the one the module looks for in the language folder.
        std::string langName = v.note ? "HOSTNOTEPROBELANG.so" : "HOSTPROBELANG.so";
        ASSERT_TRUE(files::CopyFile(v.lang, text::JoinPath(folder, langName), false));
        ASSERT_EQ(desktophost::RegisterTypeLibraries(), S_OK);
        // Taken before DllRegisterServer, so unregistration can be compared with the state before
        // registration.
        before_ = ClassesSnapshot();
        Load();
        ASSERT_EQ(Call("DllRegisterServer"), S_OK);
        uistate::ClearHelpRequests();
    }
    void TearDown() override {
        // The host goes first so its references to module objects are released before the module
        // is freed.
        host_.reset();
        CoFreeUnusedLibraries();
        Unload();
        // Checked only after unloading, so objects or strings still alive at that point fail the
        // test.
        EXPECT_EQ(LiveObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
        // Injected faults and missing exports are reset so the next test starts without them.
        ClearFaultsForTesting();
        FailStringAllocationsForTesting(0);
        loader::core::ClearMissingForTesting();
    }
    const Variant& variant() const { return kVariants[GetParam()]; }
    void Load() {
        module_ = loader::LoadLibrary(variant().file);
        ASSERT_NE(module_, loader::kNoModule);
    }
    void Unload() {
        // module_ can already be kNoModule when a test unloaded it itself.
        if (module_) {
            EXPECT_TRUE(loader::FreeLibrary(module_));
        }
        module_ = loader::kNoModule;
    }
    HRESULT Call(const char* exportName) {
        auto fn = loader::GetProc<HRESULT (*)()>(module_, exportName);
        // A missing export reads as E_FAIL.
        return fn ? fn() : E_FAIL;
    }
    DesktopHost& Host() {
        // Made on first use; tests reset host_ to start again with a fresh host.
        if (!host_) host_ = std::make_unique<DesktopHost>();
        return *host_;
    }
    HRESULT Create() { return Host().CreateControl(variant().ids->progId); }
    ui::ListBox* Events() {
        // Searches the grandchildren of the host's control area for the control named "Events";
        // null when there is none.
        auto* area = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().ControlArea()));
        for (ui::Control* c : area->children())
            for (ui::Control* v : c->children())
                if (v->name() == "Events") return static_cast<ui::ListBox*>(v);
        return nullptr;
    }
    std::string LastEvent() {
        ui::ListBox* l = Events();
        // Empty when there is no list or it has no items.
        return l && !l->items.empty() ? l->items.back() : "";
    }
    int Count(const std::string& line) {
        auto log = Host().CallLog();
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }

    ui::Application app_;
    loader::Module module_ = loader::kNoModule;
    std::unique_ptr<DesktopHost> host_;
    std::vector<std::string> before_;
};

TEST_P(Hosting, RegistrationLayoutTwiceAndUnregister) {
    const probe::ProbeIds& ids = *variant().ids;
    auto once = ClassesSnapshot();
    std::string clsid = "CLSID\\" + GuidText(ids.control);
    std::string file = variant().file;
    // The folder keeps its trailing slash, as HelpFolderOf does.
    std::string folder = file.substr(0, file.rfind('/') + 1);
    for (const std::string& line :
         {clsid + "\\=Probe Control", clsid + "\\InprocServer32\\=" + file,
          clsid + "\\InprocServer32\\ThreadingModel=Apartment", clsid + "\\ProgID\\=" + std::string(ids.progId),
          clsid + "\\MiscStatus\\1\\=131473", clsid + "\\ToolboxBitmap32\\=" + file + ", 1", clsid + "\\Control",
          clsid + "\\TypeLib\\=" + GuidText(ids.libid), clsid + "\\Version\\=1.0",
          "CLSID\\" + GuidText(ids.page) + "\\=Probe Property Page",
          std::string(ids.progId) + "\\CLSID\\=" + GuidText(ids.control),
          "TypeLib\\" + GuidText(ids.libid) + "\\1.0\\HELPDIR\\=" + folder,
          "TypeLib\\" + GuidText(ids.libid) + "\\1.0\\0\\win32\\=" + file})
        EXPECT_NE(std::find(once.begin(), once.end(), line), once.end()) << line;
    // The page has no threading flag; the sink is not registered.
    EXPECT_EQ(std::find(once.begin(), once.end(),
                        "CLSID\\" + GuidText(ids.page) + "\\InprocServer32\\ThreadingModel=Apartment"),
              once.end());
    // Registering again must leave the registry exactly as the first time.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(ClassesSnapshot(), once);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    // Unregistering must give back exactly the snapshot taken before registration.
    EXPECT_EQ(ClassesSnapshot(), before_);
    // Without the automation library's entry it still restores.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // With oleaut32's UnRegisterTypeLib missing, the second removal step is skipped and the
    // registry is still restored.
    loader::core::SetMissingForTesting("oleaut32.dll", "UnRegisterTypeLib");
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(ClassesSnapshot(), before_);
    // The two failure codes, and the second library registration's own.
    struct Fault {
        const char* op;
        // With skip 1 the first RegisterTypeLib passes and the second fails, whose raw code
        // ServerRegister returns.
        int skip;
        HRESULT expected;
    } faults[] = {{"RegisterTypeLib", 0, SELFREG_E_TYPELIB},
                  {"RegisterClass", 0, SELFREG_E_CLASS},
                  {"RegisterTypeLib", 1, MakeResult(0x80070005)}};
    for (const Fault& f : faults) {
        FailForTesting(f.op, MakeResult(0x80070005), f.skip);
        EXPECT_EQ(Call("DllRegisterServer"), f.expected) << f.op;
        ClearFaultsForTesting();
    }
    // After every fault is cleared, registration works again.
    EXPECT_EQ(Call("DllRegisterServer"), S_OK);
}

TEST_P(Hosting, ClassObjectsAndUnloading) {
    const probe::ProbeIds& ids = *variant().ids;
    auto get = loader::GetProc<HRESULT (*)(REFCLSID, REFIID, void**)>(module_, "DllGetClassObject");
    ASSERT_NE(get, nullptr);
    // Set to non-null beforehand to prove the call nulls it.
    void* out = reinterpret_cast<void*>(1);
    // The sink class is not served by the module's factories.
    EXPECT_EQ(get(ids.sinkClass, IClassFactory::kIid, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    ASSERT_EQ(Create(), S_OK);
    // A live control keeps the module loaded.
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    Host().DestroyControl();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    // Only the four entry points leave the module.
    std::string symbols;
    // Needs nm and awk; the exact list fails on any other exported symbol.
    ASSERT_EQ(
        testing::RunCommand("nm -D --defined-only " + std::string(variant().file) + " | awk '{print $3}'", &symbols),
        0);
    EXPECT_EQ(symbols, "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");
}

TEST_P(Hosting, LifeCycleCallLog) {
    DesktopHost& host = Host();
    host.SetUser("Orvo User", "/data/orvo user.dat");
    ASSERT_EQ(Create(), S_OK);
    // The service query and the GetApplication and GetFrame calls come during SetClientSite,
    // before its own line is logged.
    std::vector<std::string> expected = {
        "> CLSIDFromString " + std::string(variant().ids->progId) + " = 0x00000000",
        "> CoCreateInstance " + GuidText(variant().ids->control) + " = 0x00000000",
        "IServiceProvider::QueryService(" + GuidText(desktophost::IID_IDesktopHost) + ")",
        "IDesktopHost::GetApplication()",
        "IDesktopApp::GetFrame()",
        "> SetClientSite = 0x00000000",
        "> InitNew = 0x00000000",
    };
    // Only the expense variant asks for the main window and publishes an object.
    if (!variant().note) expected.push_back("IDesktopApp::GetMainWindow()");
    // The status bar is fetched once for the "Probe ready" text.
    expected.push_back("IDesktopFrame::GetStatusBar()");
    expected.push_back("IDesktopStatusBar::SetPaneText(0, \"Probe ready\")");
    if (!variant().note) expected.push_back("IDesktopHost::SetComponentObject(object)");
    for (std::string s : {"IDesktopHost::GetCurrentUser()", "IDesktopHost::IsActiveComponent()",
                          "IDesktopHost::SetComponentReady(1)", "> DoVerb = 0x00000000"})
        expected.push_back(s);
    // Exact equality, so an extra, missing or reordered call fails.
    EXPECT_EQ(host.CallLog(), expected);
    EXPECT_TRUE(host.ComponentReady());
    EXPECT_EQ(host.PaneText(0), "Probe ready");
    ASSERT_NE(Events(), nullptr);
    EXPECT_EQ(Events()->items, (std::vector<std::string>{"Open \"Orvo User\" \"/data/orvo user.dat\"", "Active"}));
    // Event sources 1001, 1002 and 1003 each hold one connection.
    for (int s : {1001, 1002, 1003}) EXPECT_EQ(host.Connections(s), 1u);
    EXPECT_EQ(host.ComponentObject() != nullptr, !variant().note);
    host.ClearCallLog();
    // Removing the site drops all three connections; the expense variant's revoke shows up before
    // the null SetClientSite.
    ASSERT_EQ(host.RemoveSite(), S_OK);
    for (int s : {1001, 1002, 1003}) EXPECT_EQ(host.Connections(s), 0u);
    EXPECT_EQ(host.ComponentObject(), nullptr);
    expected = {"> SetClientSite(null) = 0x00000000"};
    if (!variant().note) expected.insert(expected.begin(), "IDesktopHost::SetComponentObject(null)");
    EXPECT_EQ(host.CallLog(), expected);
}

TEST_P(Hosting, NullFirstSiteDoesNothingAndDestroyWithoutRemovalUnadvises) {
    ComPtr<IOleObject> obj;
    ASSERT_EQ(CoCreateInstance(variant().ids->control, nullptr, CLSCTX_INPROC_SERVER, IOleObject::kIid, obj.OutVoid()),
              S_OK);
    // A null first site has no sink to unadvise, so nothing reaches the host.
    EXPECT_EQ(obj->SetClientSite(nullptr), S_OK);
    EXPECT_TRUE(Host().CallLog().empty());
    obj.Reset();
    // A host that lets go without removing the site.
    ASSERT_EQ(Create(), S_OK);
    // The site is kept, so only the control's destructor can unadvise and revoke.
    Host().DestroyControl(/*keepSite=*/true);
    for (int s : {1001, 1002, 1003}) EXPECT_EQ(Host().Connections(s), 0u);
    EXPECT_EQ(Host().ComponentObject(), nullptr);
}

TEST_P(Hosting, AHostFailureAtEachCreationStepFailsTheCreation) {
    std::vector<std::string> steps = {"GetCurrentUser", "IsActiveComponent", "SetComponentReady"};
    // Only the expense variant publishes, and it does so before the other steps.
    if (!variant().note) steps.insert(steps.begin(), "SetComponentObject");
    for (const std::string& step : steps) {
        // Each step gets a fresh host, so only one failure is injected per round.
        host_.reset();
        Host().SetUser("U", "f.dat");
        Host().FailMethod(step, MakeResult(0x80004005));
        EXPECT_EQ(Create(), MakeResult(0x80004005)) << step;
        // A failed step also unadvises every source.
        for (int s : {1001, 1002, 1003}) EXPECT_EQ(Host().Connections(s), 0u) << step;
        EXPECT_FALSE(Host().ComponentReady()) << step;
        ComPtr<IErrorInfo> info;
        // The description is checked only when error information is present.
        if (GetErrorInfo(0, info.Out()) == S_OK) {
            Bstr d;
            info->GetDescription(d.Out());
            EXPECT_EQ(d.Ansi(), "IDesktopHost::" + step + " failed");
        }
    }
    // A host without a current user is no failure.
    host_.reset();
    // A default host has no current user, and creation still succeeds.
    EXPECT_EQ(Create(), S_OK);
    // Ready is reported exactly once.
    EXPECT_EQ(Count("IDesktopHost::SetComponentReady(1)"), 1);
}

// Fires an event by name with the given values (natural order).
HRESULT FireNamed(DesktopHost& host, const std::string& name, std::vector<VARIANT> args, EXCEPINFO* excep = nullptr) {
    auto ev = desktophost::FindEvent(name);
    // An unknown event name gives E_INVALIDARG without firing.
    if (!ev.source) return E_INVALIDARG;
    HRESULT hr = host.Fire(ev.source, ev.member->id, args, excep);
    // Clears the values after firing; the vector is taken by value, so callers move their values
    // in.
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
}

TEST_P(Hosting, EveryBoundEventReachesItsHandlerTypedInModuleState) {
    ASSERT_EQ(Create(), S_OK);
    DesktopHost& host = Host();
    // Each out value starts at 7 so any write by a handler shows.
    std::int32_t a = 7, b = 7, c = 7, d = 7;
    BSTR t1 = nullptr, t2 = nullptr;
    struct Case {
        const char* event;
        std::vector<VARIANT> args;
        const char* line;
        // Whether the note pad's sink binds the event; unbound events must run nothing there.
        bool noteBinds;
    };
    std::vector<Case> cases = {
        {"Activate", {VarBstr(AllocAnsi(" 1 "))}, "Activate 1", true},
        {"OpenUserFile",
         {VarBstr(AllocAnsi("U\xE9")), VarBstr(AllocAnsi("f.dat"))},
         "OpenUserFile \"U\xE9\" \"f.dat\"",
         true},
        {"CloseUserFile", {VarBstr(AllocAnsi("U")), VarBstr(AllocAnsi(""))}, "CloseUserFile \"U\" \"\"", true},
        {"ShowOptions", {VarI4(0)}, "ShowOptions", true},
        {"HasOptions", {VarI4Ref(&a)}, "HasOptions", true},
        {"BeginAutomation", {}, "BeginAutomation", false},
        {"EndAutomation", {}, "EndAutomation", false},
        {"SetFindText", {VarBstr(AllocAnsi("x")), VarI4(2), VarI4(3)}, "SetFindText \"x\" 2 3", false},
        {"FindNext", {VarBstrRef(&t1), VarBstrRef(&t2), VarI4Ref(&b), VarI4Ref(&c)}, "FindNext", false},
        {"GotoItem", {VarI4(5), VarI4(1)}, "GotoItem 5 1", false},
        {"AppNotice", {VarBstr(AllocAnsi("a")), VarBstr(AllocAnsi("b"))}, "AppNotice \"a\" \"b\"", true},
        {"SyncStarting", {VarBstr(AllocAnsi("U"))}, "SyncStarting \"U\"", true},
        {"SyncCompleted", {VarBstr(AllocAnsi("U"))}, "SyncCompleted \"U\"", true},
        {"SyncStopped", {VarBstr(AllocAnsi("U"))}, "SyncStopped \"U\"", true},
        {"QueryProceed", {VarBstr(AllocAnsi("U")), VarI4Ref(&d), VarBstrRef(&t1)}, "QueryProceed \"U\"", true},
        {"SysColorsChanged", {VarI4(1)}, "SysColorsChanged 1", true},
        {"FrameNotice", {VarI4(1), VarI4(2)}, "FrameNotice 1 2", true},
        {"SetPrivateDisplay", {VarI4(3)}, "SetPrivateDisplay 3", true},
    };
    // Cases fire in order, and each case's values are moved into FireNamed.
    for (Case& c : cases) {
        std::size_t before = Events()->items.size();
        EXPECT_EQ(FireNamed(host, c.event, std::move(c.args)), S_OK) << c.event;
        // The module's state must be switched back once each event returns.
        EXPECT_EQ(uistate::CurrentModuleState(), nullptr) << c.event;  // restored after
        if (variant().note && !c.noteBinds) {
            EXPECT_EQ(Events()->items.size(), before) << c.event;  // unbound: nothing ran
        } else {
            // The " [module]" suffix shows the handler ran in the module's state.
            EXPECT_EQ(LastEvent(), std::string(c.line) + " [module]") << c.event;
        }
    }
    // Only the expense variant's options handler reports 1; the note pad's writes 0.
    EXPECT_EQ(a, variant().note ? 0 : 1);
    EXPECT_EQ(d, 1);
    // t1 is passed to FindNext and QueryProceed; its final text differs by variant.
    EXPECT_EQ(AnsiOf(t1), variant().note ? "" : "Junk message");
    SysFreeString(t1);
    SysFreeString(t2);
    // A text that is no number.
    EXPECT_EQ(FireNamed(host, "Activate", {VarBstr(AllocAnsi("yes"))}), DISP_E_TYPEMISMATCH);
    // The note pad keeps the frame object the frame gives (none here).
    if (variant().note) {
        // The note pad asks the frame for its object exactly once.
        EXPECT_EQ(Count("IDesktopFrame::QueryFrameObject()"), 1);
    }
    // An unknown DISPID runs nothing.
    std::vector<VARIANT> none;
    std::size_t before = Events()->items.size();
    // Member 99 of source 1001 is in no sink map, so firing succeeds and runs nothing.
    EXPECT_EQ(host.Fire(1001, 99, none), S_OK);
    EXPECT_EQ(Events()->items.size(), before);
}

TEST_P(Hosting, UnregisteredHostLibraryRunsNothing) {
    ASSERT_EQ(Create(), S_OK);
    desktophost::UnregisterTypeLibraries();
    std::size_t before = Events()->items.size();
    // Without the host's library no parameter types can be read, so both events fail and no
    // handler runs.
    EXPECT_EQ(FireNamed(Host(), "Activate", {VarI4(1)}), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(FireNamed(Host(), "SyncStarting", {VarBstr(AllocAnsi("U"))}), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(Events()->items.size(), before);
}

TEST_P(Hosting, CommandsPromptsHelpAndFilter) {
    ASSERT_EQ(Create(), S_OK);
    DesktopHost& host = Host();
    struct Update {
        std::int32_t id, handled, enabled, checked, radio;
    } updates[] = {{probe::kCommandCheck, 1, 1, 1, 0}, {probe::kCommandRun, 1, 1, 0, 0}, {12345, 0, 9, 9, 9}};
    for (const Update& u : updates) {
        // 9 is a value no handler writes, so fields left untouched are visible.
        std::int32_t h = 9, e = 9, c = 9, r = 9;
        EXPECT_EQ(
            FireNamed(host, "UpdateCommand", {VarI4(u.id), VarI4Ref(&h), VarI4Ref(&e), VarI4Ref(&c), VarI4Ref(&r)}),
            S_OK);
        EXPECT_EQ((std::vector<int>{h, e, c, r}), (std::vector<int>{u.handled, u.enabled, u.checked, u.radio})) << u.id;
    }
    std::int32_t handled = 9;
    EXPECT_EQ(FireNamed(host, "ExecuteCommand", {VarI4(probe::kCommandRun), VarI4Ref(&handled)}), S_OK);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(host.PaneText(1), "Probe ran");
    EXPECT_EQ(FireNamed(host, "ExecuteCommand", {VarI4(probe::kCommandCheck), VarI4Ref(&handled)}), S_OK);
    // The check command has only an update handler, so executing it is not handled.
    EXPECT_EQ(handled, 0);  // a state handler is no command handler
    // Creation's text and the command's text together cost a single status bar fetch.
    EXPECT_EQ(Count("IDesktopFrame::GetStatusBar()"), 1);

    // The prompt comes from the language library; a failed allocation
    // answers null.
    BSTR text = nullptr;
    EXPECT_EQ(FireNamed(host, "GetCommandPrompt", {VarI4(probe::kCommandRun), VarI4Ref(&handled), VarBstrRef(&text)}),
              S_OK);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(AnsiOf(text), "Runs the probe's command");
    SysFreeString(text);
    text = nullptr;
    // The prompt's allocation fails: the event still succeeds, with a null text.
    FailStringAllocationsForTesting(1);
    EXPECT_EQ(FireNamed(host, "GetCommandPrompt", {VarI4(probe::kCommandRun), VarI4Ref(&handled), VarBstrRef(&text)}),
              S_OK);
    EXPECT_EQ(text, nullptr);
    FailStringAllocationsForTesting(0);

    // Help reaches the recorder with the suite's folder.
    std::string helpFile = orvoui::OUIGetProfileString("Core", "DesktopPath") + "\\" +
                           (variant().note ? "HOSTNOTEPROBE.HLP" : "HOSTPROBE.HLP");
    EXPECT_EQ(FireNamed(host, "HelpOnCommand", {VarI4(0), VarI4Ref(&handled)}), S_OK);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(FireNamed(host, "HelpOnCommand", {VarI4(77), VarI4Ref(&handled)}), S_OK);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(FireNamed(host, "ShowHelp", {VarI4(0), VarI4(0)}), S_OK);
    auto help = uistate::HelpRequests();
    // Three help events give two recorded requests.
    ASSERT_EQ(help.size(), 2u);
    // The rfind from position 0 checks that the request starts with this file and these values.
    EXPECT_EQ(help[0].rfind(helpFile + " command=1 data=5000 window=", 0), 0u) << help[0];

    // F5 in the view is the probe's; other keys are not.
    HWND view = uistate::HandleOfWindow(Events());
    // Key 0x74 is handled and 0x41 is not; handled is written on each firing.
    for (auto [key, expect] : {std::pair{0x74, 1}, std::pair{0x41, 0}}) {
        EXPECT_EQ(FireNamed(host, "FilterMessage",
                            {VarI4(static_cast<std::int32_t>(view)), VarI4(0x100), VarI4(key), VarI4(0), VarI4(0),
                             VarI4(0), VarI4(0), VarI4Ref(&handled)}),
                  S_OK);
        EXPECT_EQ(handled, expect) << key;
    }
}

TEST_P(Hosting, PropertiesVerbShowsThePage) {
    ASSERT_EQ(Create(), S_OK);
    ui::ScriptedAnswerer answers;
    std::string caption, text;
    std::vector<std::string> tabs;
    answers.modalAnswers.push_back([&](ui::Form& f) {
        caption = f.caption;
        tabs = static_cast<ui::TabControl*>(f.findComponent("Tabs"))->tabs;
        auto* page = static_cast<ui::Control*>(f.findComponent("PropertyPage"));
        // The template's static text carries the id "-1".
        auto* label = dynamic_cast<ui::Label*>(f.findComponent("-1"));  // the template's static text
        // The text is kept only when the page window is shown and the label exists.
        if (page && page->visible() && label) text = label->caption;
        return ui::Result::Ok;
    });
    EXPECT_EQ(Host().ShowProperties(), S_OK);
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"PropertyFrame"});
    EXPECT_EQ(caption, "Probe Control Properties");
    EXPECT_EQ(tabs, std::vector<std::string>{"General"});
    EXPECT_EQ(text, "TODO: Place controls to manipulate properties of Probe Control on this dialog.");
    // A page that cannot be made: its failure, nothing shown.
    FailForTesting("CoCreateInstance", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Host().ShowProperties(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(answers.modalDialogs.size(), 1u);
    // The frame let every page go: only the control keeps the module busy.
    Host().DestroyControl();
    // Once the control is gone the module can unload, so the frame kept no page.
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
}

using RecordingSite = mfc::testing::RecordingPageSite;

TEST_P(Hosting, ThePageAnswersEveryMemberOfItsInterface) {
    ASSERT_EQ(Create(), S_OK);
    ComPtr<mfc::IPropertyPage> page;
    ASSERT_EQ(
        CoCreateInstance(variant().ids->page, nullptr, CLSCTX_INPROC_SERVER, mfc::IPropertyPage::kIid, page.OutVoid()),
        S_OK);
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    ComPtr<RecordingSite> site(new RecordingSite), other(new RecordingSite);
    ASSERT_EQ(page->SetPageSite(site.get()), S_OK);
    // A second site while one is set is refused; the count of 2 is the test's reference plus the
    // page's.
    EXPECT_EQ(page->SetPageSite(other.get()), E_UNEXPECTED);
    EXPECT_EQ(site->RefCount(), 2u);

    mfc::PROPPAGEINFO info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(AnsiOf(info.pszTitle), "General");
    // The page size is 375 by 101.
    EXPECT_EQ(info.size.cx, 375);
    EXPECT_EQ(info.size.cy, 101);
    EXPECT_EQ(info.pszHelpFile, nullptr);
    SysFreeString(info.pszTitle);
    FailStringAllocationsForTesting(1);
    // The title allocation fails: E_OUTOFMEMORY, with the title left null.
    EXPECT_EQ(page->GetPageInfo(&info), E_OUTOFMEMORY);
    EXPECT_EQ(info.pszTitle, nullptr);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);

    // The objects it edits are kept counted until taken back.
    IUnknown* control = Host().control();
    // Apply with no objects set is refused.
    EXPECT_EQ(page->Apply(), E_UNEXPECTED);  // nothing to apply to
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    // AddRef returns the new count, so minus 1 gives the current count; the Release undoes the
    // probe.
    ULONG before = control->AddRef() - 1;
    control->Release();
    ASSERT_EQ(page->SetObjects(1, &control), S_OK);
    // SetObjects keeps one more reference to the control.
    EXPECT_EQ(control->AddRef() - 1, before + 1);
    control->Release();

    // Before it is active it has no window; then it lives in the parent.
    RECT r{5, 6, 105, 56};
    EXPECT_EQ(page->Show(mfc::SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(page->Move(&r), E_UNEXPECTED);
    // A handle that names no window gives E_INVALIDARG; a second Activate gives E_UNEXPECTED.
    EXPECT_EQ(page->Activate(0x7FFFFFF0, &r, 1), E_INVALIDARG);
    ASSERT_EQ(page->Activate(Host().MainWindow(), &r, 1), S_OK);
    EXPECT_EQ(page->Activate(Host().MainWindow(), &r, 1), E_UNEXPECTED);
    auto* main = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().MainWindow()));
    ui::Control* window = nullptr;
    // The page's window is found by name among the host main window's children, and stays hidden
    // until Show.
    for (ui::Control* c : main->children())
        if (c->name() == "PropertyPage") window = c;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->visible());
    ASSERT_EQ(page->Show(mfc::SW_SHOW), S_OK);
    EXPECT_TRUE(window->visible());
    RECT moved{1, 2, 201, 102};
    ASSERT_EQ(page->Move(&moved), S_OK);
    // 201 - 1 gives the width of 200.
    EXPECT_EQ(window->width(), 200);
    EXPECT_EQ(page->Move(nullptr), E_POINTER);
    ASSERT_EQ(page->Show(mfc::SW_HIDE), S_OK);
    EXPECT_FALSE(window->visible());

    // A stock page is clean, takes no keys, has no help; it applies cleanly.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    MSG key;
    key.message = 0x0100;
    EXPECT_EQ(page->TranslateAccelerator(&key), S_FALSE);
    EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
    EXPECT_EQ(page->Help(u"C:\\Help"), E_NOTIMPL);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(site->changes.empty());

    // Deactivate removes the page's window from the parent.
    ASSERT_EQ(page->Deactivate(), S_OK);
    window = nullptr;
    for (ui::Control* c : main->children())
        if (c->name() == "PropertyPage") window = c;
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
    // Setting zero objects releases the kept reference, and the count is back to its start.
    EXPECT_EQ(control->AddRef() - 1, before);
    control->Release();
    ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
    // A null site releases the page's reference, leaving only the test's.
    EXPECT_EQ(site->RefCount(), 1u);
    page.Reset();
    Host().DestroyControl();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
}

// The bytes of a control's stream: count, version, extent.
std::vector<std::uint8_t> StreamOf(std::uint32_t count, std::vector<std::uint32_t> values) {
    // Writes each value as four little-endian bytes, count first: StreamOf(12, {a, b, c}) is 16
    // bytes, 12 of them after the count.
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(count);
    for (std::uint32_t v : values) put(v);
    return out;
}

ComPtr<IStream> StreamWith(const std::vector<std::uint8_t>& bytes) {
    ComPtr<IStream> s;
    EXPECT_EQ(CreateMemoryStream(s.Out()), S_OK);
    ULONG n = 0;
    EXPECT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n), S_OK);
    // Rewinds so Load reads from the first byte.
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    return s;
}

TEST_P(Hosting, TheControlPersistsItsVersionAndExtent) {
    ASSERT_EQ(Create(), S_OK);
    IOleObject* control = Host().control();
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(QueryTo(control, persist), S_OK);
    ComPtr<IPersist> plain;
    ASSERT_EQ(QueryTo(control, plain), S_OK);
    void* stream = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IPersistStream, &stream), S_OK);
    // IPersistStream is answered with the same pointer as IPersistStreamInit; the Release balances
    // the raw query.
    EXPECT_EQ(stream, static_cast<void*>(persist.get()));
    persist->Release();
    CLSID clsid;
    ASSERT_EQ(plain->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, variant().ids->control);

    // A new control (the host ran InitNew): version 1.0, 100 x 50 pixels.
    const std::uint32_t kVersion = 0x00010000, kWidth = 2646, kHeight = 1323;
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    std::uint64_t max = 0;
    EXPECT_EQ(persist->GetSizeMax(&max), S_OK);
    // 16 = the 4-byte count plus three 4-byte values.
    EXPECT_EQ(max, 16u);
    ComPtr<IStream> out;
    ASSERT_EQ(CreateMemoryStream(out.Out()), S_OK);
    ASSERT_EQ(persist->Save(out.get(), 1), S_OK);
    EXPECT_EQ(MemoryStreamBytes(out.get()), StreamOf(12, {kVersion, kWidth, kHeight}));

    // A changed extent makes the control dirty until a save that clears it.
    SIZEL size{1000, 500};
    // An aspect other than DVASPECT_CONTENT is refused.
    EXPECT_EQ(control->SetExtent(4, &size), DV_E_DVASPECT);
    ASSERT_EQ(control->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    FailForTesting("IStream::Write", STG_E_MEDIUMFULL);
    ASSERT_EQ(CreateMemoryStream(out.Out()), S_OK);
    EXPECT_EQ(persist->Save(out.get(), 1), STG_E_MEDIUMFULL);
    // The failed write leaves the control dirty.
    EXPECT_EQ(persist->IsDirty(), S_OK);  // nothing was saved
    // A save that does not clear dirty leaves it dirty.
    ASSERT_EQ(persist->Save(out.get(), 0), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(CreateMemoryStream(out.Out()), S_OK);
    ASSERT_EQ(persist->Save(out.get(), 1), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(MemoryStreamBytes(out.get()), StreamOf(12, {kVersion, 1000, 500}));

    // Loading: an older version is read and saved again in the present
    // form; data that ends early leaves the rest at its defaults; a stream
    // shorter than its count is refused and changes nothing.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        HRESULT result;
        SIZEL extent;
    } cases[] = {
        {"older version", StreamOf(12, {0x00000001, 300, 200}), S_OK, {300, 200}},
        {"version only", StreamOf(4, {0x00000001}), S_OK, {2646, 1323}},
        {"empty block", StreamOf(0, {}), S_OK, {2646, 1323}},
        {"short stream", StreamOf(12, {kVersion, 7}), STG_E_READFAULT, {1000, 500}},
        {"no count", {1, 2}, STG_E_READFAULT, {1000, 500}},
    };
    for (const Case& c : cases) {
        // The extent is set to 1000 by 500 before each load, so defaults and an unchanged extent
        // can be told apart.
        ASSERT_EQ(control->SetExtent(DVASPECT_CONTENT, &size), S_OK);
        ComPtr<IStream> in = StreamWith(c.data);
        EXPECT_EQ(persist->Load(in.get()), c.result) << c.what;
        SIZEL got;
        ASSERT_EQ(control->GetExtent(DVASPECT_CONTENT, &got), S_OK);
        EXPECT_EQ(got.cx, c.extent.cx) << c.what;
        EXPECT_EQ(got.cy, c.extent.cy) << c.what;
        ASSERT_EQ(CreateMemoryStream(out.Out()), S_OK);
        // Each case saves again, always with kVersion, whatever version was loaded.
        ASSERT_EQ(persist->Save(out.get(), 1), S_OK);
        EXPECT_EQ(MemoryStreamBytes(out.get()),
                  StreamOf(12, {kVersion, std::uint32_t(c.extent.cx), std::uint32_t(c.extent.cy)}))
            << c.what;
    }
    // A stream holding more than the control's block is left just after it.
    std::vector<std::uint8_t> two = StreamOf(12, {kVersion, 11, 22});
    // One byte past the 16-byte block.
    two.push_back(0xAB);
    ComPtr<IStream> in = StreamWith(two);
    ASSERT_EQ(persist->Load(in.get()), S_OK);
    std::uint64_t at = 0;
    ASSERT_EQ(in->Seek(0, STREAM_SEEK_CUR, &at), S_OK);
    // Load stops right after the block, at byte 16.
    EXPECT_EQ(at, 16u);

    // Property bags: by name; without "save all" only what differs from
    // the defaults, the version always.
    ComPtr<IPersistPropertyBag> bagPersist;
    ASSERT_EQ(QueryTo(control, bagPersist), S_OK);
    ASSERT_EQ(bagPersist->InitNew(), S_OK);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(CreateMemoryPropertyBag(bag.Out()), S_OK);
    // Saving without "save all" writes only _Version, since InitNew just reset everything to
    // defaults.
    ASSERT_EQ(bagPersist->Save(bag.get(), 1, 0), S_OK);
    EXPECT_EQ(PropertyBagNames(bag.get()), std::vector<std::string>{"_Version"});
    // "Save all" writes the two extent values as well.
    ASSERT_EQ(bagPersist->Save(bag.get(), 1, 1), S_OK);
    EXPECT_EQ(PropertyBagNames(bag.get()), (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY"}));
    // A bag written by hand: the extent as text converts; the version kept
    // as loaded is not what a save writes.
    ComPtr<IPropertyBag> hand;
    ASSERT_EQ(CreateMemoryPropertyBag(hand.Out()), S_OK);
    // The extent as text "777" is converted to the number 777.
    VARIANT v = VarBstr(AllocAnsi("777"));
    ASSERT_EQ(hand->Write(u"_ExtentX", &v), S_OK);
    VariantClear(&v);
    v = VarI4(5);
    // Version 5 is loaded, but the following save writes kVersion.
    ASSERT_EQ(hand->Write(u"_Version", &v), S_OK);
    ASSERT_EQ(bagPersist->Load(hand.get(), nullptr), S_OK);
    SIZEL got;
    ASSERT_EQ(control->GetExtent(DVASPECT_CONTENT, &got), S_OK);
    EXPECT_EQ(got.cx, 777);
    // _ExtentY is missing from the hand-made bag, so it keeps its default of 1323.
    EXPECT_EQ(got.cy, 1323);
    ASSERT_EQ(bagPersist->Save(bag.get(), 1, 1), S_OK);
    VARIANT version;
    version.vt = VT_I4;
    ASSERT_EQ(bag->Read(u"_Version", &version, nullptr), S_OK);
    EXPECT_EQ(version.lVal, static_cast<std::int32_t>(kVersion));
    // InitNew puts every property back.
    ASSERT_EQ(persist->InitNew(), S_OK);
    ASSERT_EQ(control->GetExtent(DVASPECT_CONTENT, &got), S_OK);
    EXPECT_EQ(got.cx, 2646);
}

TEST_P(Hosting, WithoutItsLanguageLibraryTheModuleKeepsItsOwnStrings) {
    ASSERT_EQ(Create(), S_OK);
    std::int32_t handled = 0;
    BSTR text = nullptr;
    EXPECT_EQ(FireNamed(Host(), "GetCommandPrompt", {VarI4(probe::kCommandRun), VarI4Ref(&handled), VarBstrRef(&text)}),
              S_OK);
    EXPECT_EQ(AnsiOf(text), "Runs the probe's command");
    SysFreeString(text);
    text = nullptr;
    // The host goes and unused libraries are freed first, so the unload really removes the module.
    host_.reset();
    CoFreeUnusedLibraries();
    Unload();
    ASSERT_EQ(loader::core::ModuleOfFile(variant().file), loader::kNoModule);
    // With the language library deleted, a reloaded module falls back to its own strings.
    ASSERT_TRUE(files::DeleteFile(text::JoinPath(text::AnsiToUtf8(orvoui::GetOrvoLangDllDirectory()),
                                                 variant().note ? "HOSTNOTEPROBELANG.so" : "HOSTPROBELANG.so")));
    Load();
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(FireNamed(Host(), "GetCommandPrompt", {VarI4(probe::kCommandRun), VarI4Ref(&handled), VarBstrRef(&text)}),
              S_OK);
    EXPECT_EQ(AnsiOf(text), "Run the probe");
    SysFreeString(text);
}

TEST_P(Hosting, PublishedObjectsAndARevokeTheHostRefuses) {
    // Only the expense variant publishes an object.
    if (variant().note) GTEST_SKIP() << "the note pad publishes nothing";
    ASSERT_EQ(Create(), S_OK);
    DesktopHost& host = Host();
    ComPtr<IDispatch> pim;
    ASSERT_EQ(QueryTo(host.ComponentObject(), pim), S_OK);
    auto member = [&](DISPID id, VARIANT* out) {
        DISPPARAMS none;
        // Reads members 1, 2 and 3 as property gets with no arguments.
        return pim->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
    };
    VARIANT v;
    ASSERT_EQ(member(1, &v), S_OK);
    EXPECT_EQ(AnsiOf(v.bstrVal), "Orvo Desktop");  // the module's own string
    VariantClear(&v);
    ASSERT_EQ(member(2, &v), S_OK);
    ComPtr<desktophost::IDesktopApp> app;
    EXPECT_EQ(QueryTo(v.punkVal, app), S_OK);
    VariantClear(&v);
    ASSERT_EQ(member(3, &v), S_OK);
    // Member 3 answers the very object the host holds.
    EXPECT_EQ(v.punkVal, host.ComponentObject());
    VariantClear(&v);
    // The host refuses to take it back: the module forgets it all the same.
    host.FailMethod("SetComponentObject", MakeResult(0x80004005));
    EXPECT_EQ(host.RemoveSite(), S_OK);
    EXPECT_EQ(member(3, &v), E_UNEXPECTED);
    EXPECT_EQ(v.punkVal, nullptr);
    host.ClearFailures();
}

// The sink's own operations, on a sink made in this process.
TEST(Sink, VariantsAndHostCallsWithoutAModule) {
    mfc::COleControlModule app;  // this process's module object
    // A sink map holding only its empty terminating entry.
    static const SinkMapEntry none[] = {{}};
    {
        SinkOptions o;
        o.sinkIid = probe::kNoteProbe.sinkIid;
        // This option makes the sink answer IConnectionPointContainer, with no connection points
        // in it.
        o.connectionPointContainer = true;
        ComPtr<CSinkObject> sink(new CSinkObject(o, none));
        // A live sink holds a module lock; once it is released the module can exit again.
        EXPECT_FALSE(mfc::AfxOleCanExitApp());  // a sink counts a module lock
        ComPtr<IConnectionPointContainer> cpc;
        ASSERT_EQ(QueryTo(sink->Interface(), cpc), S_OK);
        ComPtr<IEnumConnectionPoints> e;
        ASSERT_EQ(cpc->EnumConnectionPoints(e.Out()), S_OK);
        IConnectionPoint* p = nullptr;
        ULONG got = 9;
        // The empty enumeration gives S_FALSE and writes 0 fetched.
        EXPECT_EQ(e->Next(1, &p, &got), S_FALSE);
        EXPECT_EQ(got, 0u);
        // Set to non-null beforehand to prove the call nulls it.
        IConnectionPoint* found = reinterpret_cast<IConnectionPoint*>(1);
        EXPECT_EQ(cpc->FindConnectionPoint(desktophost::IID_IDesktopHostEvents, &found), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(found, nullptr);
        // Error information is supported only for the sink's own interface.
        EXPECT_EQ(sink->InterfaceSupportsErrorInfo(o.sinkIid), S_OK);
        EXPECT_EQ(sink->InterfaceSupportsErrorInfo(IDispatch::kIid), S_FALSE);
        // Without a host: E_UNEXPECTED to attach, nothing to advise, no user.
        EXPECT_EQ(sink->AttachHost(nullptr), E_UNEXPECTED);
        // With no host there is nothing to advise, and the call succeeds.
        EXPECT_EQ(sink->AdviseHost(), S_OK);
        std::string user = "x", file = "y";
        sink->GetUserInfo(user, file);
        EXPECT_EQ(user + file, "");
        EXPECT_EQ(sink->IsHostActive(), 0);
    }
    EXPECT_TRUE(mfc::AfxOleCanExitApp());
    SinkOptions plain;
    plain.sinkIid = probe::kProbe.sinkIid;
    ComPtr<CSinkObject> sink(new CSinkObject(plain, none));
    ComPtr<IConnectionPointContainer> cpc;
    // Without the option, the container interface is not answered.
    EXPECT_EQ(QueryTo(sink->Interface(), cpc), E_NOINTERFACE);
    // A host failure is raised with the host's error information.
    ui::Application uiApp;
    DesktopHost host;
    ComPtr<IDesktopHost> h;
    ASSERT_EQ(QueryTo(host.HostObject(), h), S_OK);
    ASSERT_EQ(sink->AttachHost(h.get()), S_OK);
    // Attaching fetches the host's frame.
    EXPECT_NE(sink->frame(), nullptr);
    // The last advise (the frame's) gives the result; earlier failures are
    // not reported.
    for (int failing : {0, 1, 2}) {
        FailForTesting("Advise", E_OUTOFMEMORY, failing);
        EXPECT_EQ(sink->AdviseHost(), failing == 2 ? E_OUTOFMEMORY : S_OK) << failing;
        (void)sink->UnadviseHost();
    }
    host.FailMethod("GetCurrentUser", MakeResult(0x80070005));
    std::string user, file;
    try {
        sink->GetUserInfo(user, file);
        ADD_FAILURE() << "no error raised";
    } catch (const ComError& e) {
        EXPECT_EQ(e.result(), MakeResult(0x80070005));
        // A raised host failure carries the host's result and its description.
        EXPECT_EQ(e.description(), "IDesktopHost::GetCurrentUser failed");
    }
    host.ClearFailures();
    host.ClearUser();
    // A host with no user gives empty strings without raising.
    sink->GetUserInfo(user, file);  // no current user is no failure
    EXPECT_EQ(user + file, "");
    // Releasing the host drops the frame as well.
    sink->ReleaseHost();
    EXPECT_EQ(sink->host(), nullptr);
    EXPECT_EQ(sink->frame(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Variants, Hosting, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("NotePad") : std::string("Expense"); });

TEST(HostSlots, ModulesReachTheHostBySlot) {
    ui::Application app;
    DesktopHost host;
    host.SetUser("Orvo User", "u.dat");
    host.SetActive(false);
    // Through the raw tables, as a module built elsewhere calls them.
    IUnknown* object = host.HostObject();
    // Reads entry n of the object's method table: the object's first pointer-sized word points to
    // an array of function pointers.
    auto slot = [](IUnknown* p, int n) { return (*reinterpret_cast<void***>(p))[n]; };
    BSTR user = nullptr, file = nullptr;
    // Slot 16 of the host object returns the user and the data file.
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, BSTR*, BSTR*)>(slot(object, 16))(object, &user, &file), S_OK);
    EXPECT_EQ(AnsiOf(user), "Orvo User");
    EXPECT_EQ(AnsiOf(file), "u.dat");
    SysFreeString(user);
    SysFreeString(file);
    LONG active = 9;
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, LONG*)>(slot(object, 17))(object, &active), S_OK);
    // Slot 17 writes 0 because the host was set inactive.
    EXPECT_EQ(active, 0);
    // Slot 19 with 1 marks the component ready.
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, LONG)>(slot(object, 19))(object, 1), S_OK);
    EXPECT_TRUE(host.ComponentReady());
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*)>(slot(object, 8))(object), E_NOTIMPL);
    IUnknown* app2 = nullptr;
    // Slot 7 returns the application object, which answers IDesktopApp.
    ASSERT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, IUnknown**)>(slot(object, 7))(object, &app2), S_OK);
    ComPtr<desktophost::IDesktopApp> appI;
    ASSERT_EQ(QueryTo(app2, appI), S_OK);
    app2->Release();
    HWND window = 0;
    // Slot 14 of the application gives the main window; slot 16 gives the frame.
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, HWND*)>(slot(appI.get(), 14))(appI.get(), &window), S_OK);
    EXPECT_EQ(window, host.MainWindow());
    IUnknown* frame = nullptr;
    ASSERT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, IUnknown**)>(slot(appI.get(), 16))(appI.get(), &frame), S_OK);
    IUnknown* bar = nullptr;
    // Frame slot 15 gives S_FALSE with a null result; slot 14 gives the status bar.
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, IUnknown**)>(slot(frame, 15))(frame, &bar), S_FALSE);
    EXPECT_EQ(bar, nullptr);
    ASSERT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, IUnknown**)>(slot(frame, 14))(frame, &bar), S_OK);
    Bstr t("Hi");
    // Bar slot 9 sets pane 2's text.
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, LONG, BSTR)>(slot(bar, 9))(bar, 2, t.get()), S_OK);
    EXPECT_EQ(host.PaneText(2), "Hi");
    bar->Release();
    frame->Release();
    // Any method fails on request, with error information for its interface.
    host.FailMethod("IsActiveComponent", MakeResult(0x80004005));
    // A requested failure comes back as the raw result and leaves error information naming the
    // method.
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IUnknown*, LONG*)>(slot(object, 17))(object, &active),
              MakeResult(0x80004005));
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(QueryTo(object, support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(desktophost::IID_IDesktopHost), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Out()), S_OK);
    Bstr d;
    info->GetDescription(d.Out());
    EXPECT_EQ(d.Ansi(), "IDesktopHost::IsActiveComponent failed");
}

}  // namespace
}  // namespace orvo::hosting
