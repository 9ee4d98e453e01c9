// Scriblet as the desktop host loads it: registration and exports, the
// control's life cycle against the host, its layout, tabs, frame painting
// and status counter, every bound event with and without a note window,
// and the whole path through orvo-desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "modules/notepad/note_list.h"
#include "modules/notepad/note_test_support.h"
#include "modules/notepad/scriblet/scriblet_ids.h"
#include "modules/notepad/store_status.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/help/help.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/owner_draw_list.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/orvoui/tab_ctrl.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::notepad::scriblet {
namespace {

using namespace com;
using namespace testutil;
using desktophost::DesktopHost;

// Message number that Paint sends to a control, with a canvas pointer in wParam, to have it draw
// itself onto that canvas.
constexpr std::uint32_t kPrintClient = 0x0318;

// Gives an existing user a password so that their private notes start hidden; a failed ASSERT here
// returns only from this helper, not from the test.
void SetUserPassword(const std::string& user, const std::string& password) {
    userstore::User u;
    ASSERT_EQ(userstore::kOk, userstore::FindUserByName(user, u));
    ASSERT_GE(userstore::SetPassword(u.id, password), 0);
}

// Each test loads and registers the module afresh; TearDown then checks that no COM object or BSTR
// the module made is still alive.
class Scriblet : public ::testing::Test {
protected:
    // The language library is copied into the desktop folder as Parlow.so, and the host's type
    // libraries are registered before anything of the module is loaded.
    void SetUp() override {
        install::Ensure();
        const std::string folder = root::DesktopFolder();
        ASSERT_TRUE(files::CreateDirectories(folder));
        ASSERT_TRUE(files::CopyFile(PARLOW_LANG, text::JoinPath(folder, "Parlow.so"), false));
        ASSERT_EQ(desktophost::RegisterTypeLibraries(), S_OK);
        // Registry state from before the module registers, so that later tests can check
        // DllUnregisterServer restores exactly this.
        before_ = ClassesSnapshot();
        module_ = loader::LoadLibrary(SCRIBLET_MODULE);
        ASSERT_NE(module_, loader::kNoModule);
        ASSERT_EQ(Call("DllRegisterServer"), S_OK);
        // Clears help requests left by earlier tests, so that tests counting requests see only
        // their own.
        help::ClearRequestsForTesting();
    }
    // The host is released first and unused libraries freed next, so no object of the module is
    // still held when the module itself is unloaded.
    void TearDown() override {
        host_.reset();
        CoFreeUnusedLibraries();
        if (module_) {
            EXPECT_TRUE(loader::FreeLibrary(module_));
        }
        // Any object or string still counted here means the control, its sink or an event argument
        // leaked.
        EXPECT_EQ(LiveObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
        ClearFaultsForTesting();
        loader::core::ClearMissingForTesting();
    }
    // Calls a no-argument export by name; a missing export gives E_FAIL rather than a crash.
    HRESULT Call(const char* exportName) {
        auto fn = loader::GetProc<HRESULT (*)()>(module_, exportName);
        return fn ? fn() : E_FAIL;
    }
    // Creates the host lazily, so tests that reset host_ get a fresh one with a new user, activity
    // and call log.
    DesktopHost& Host() {
        if (!host_) host_ = std::make_unique<DesktopHost>();
        return *host_;
    }
    HRESULT Create() { return Host().CreateControl(kControlProgId); }
    // Notes of the standard user: `count` of them, note i's sketch marked at
    // row 10 * (i + 1); every third one private when `withPrivate`.
    void WriteNotes(int count, bool withPrivate = false) {
        // Note i gets row 10 * (i + 1): note 1 at row 10, note 2 at 20, note 3 at 30. With
        // withPrivate, i % 3 == 2 makes notes 3, 6 and so on private.
        std::vector<NoteFileRecord> records;
        for (int i = 0; i < count; ++i)
            records.push_back(Rec(1, Note("note " + std::to_string(i + 1), 10 * (i + 1)), withPrivate && i % 3 == 2));
        WriteUserNotes(kUser, StandardCategories(), records);
    }
    // The notes of the user's file, as the store reads them.
    int SavedNotes() {
        // Opens a separate list on the saved file, so the count reflects what was written to disk
        // rather than the control's rows.
        NoteList* list = NewNoteList();
        EXPECT_NE(list, nullptr);
        if (!list) return -1;
        // A failed open is recorded but the count is still taken, so that close and delete always
        // run.
        EXPECT_EQ(NoteListOpen(list, kUser), 0);
        (void)NoteListSelectCategory(list, 0, true);
        const int count = NoteListCount(list);
        (void)NoteListClose(list);
        DeleteNoteList(list);
        return count;
    }
    // Depth-first search by control name, starting from the window behind the host's control area;
    // gives nullptr when that window or the name is absent.
    ui::Control* Find(const std::string& name) {
        std::function<ui::Control*(ui::Control*)> find = [&](ui::Control* c) -> ui::Control* {
            if (c->name() == name) return c;
            for (ui::Control* child : c->children())
                if (ui::Control* hit = find(child)) return hit;
            return nullptr;
        };
        auto* area = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().ControlArea()));
        return area ? find(area) : nullptr;
    }
    // The notes list is the child named "1004"; the cast yields nullptr if that child is not an
    // owner-draw list.
    ui::OwnerDrawListBox* List() { return dynamic_cast<ui::OwnerDrawListBox*>(Find("1004")); }
    // -1 marks a missing list, so that a missing window is not mistaken for a list with 0 rows.
    int Rows() { return List() ? List()->GetCount() : -1; }
    // Passes the same rectangle as both position and clip, so the control lays itself out to
    // exactly width by height.
    void Resize(int width, int height) {
        ComPtr<IOleInPlaceObject> place;
        ASSERT_EQ(QueryTo(Host().control(), place), S_OK);
        RECT r{0, 0, width, height};
        ASSERT_EQ(place->SetObjectRects(&r, &r), S_OK);
    }
    // Fires an event by name with long values first; out values come back.
    HRESULT Fire(const std::string& name, std::vector<VARIANT> args) { return Host().FireNamed(name, std::move(args)); }
    // Each field starts at 7, so a test can tell a value the control left untouched from one it
    // set to 0 or 1.
    struct Update {
        std::int32_t handled = 7, enabled = 7, checked = 7, radio = 7;
    };
    // The id goes by value and the four answers by reference, in the order the UpdateCommand event
    // declares them.
    Update UpdateCommand(std::int32_t id) {
        Update u;
        EXPECT_EQ(Fire("UpdateCommand", {VarI4(id), VarI4Ref(&u.handled), VarI4Ref(&u.enabled), VarI4Ref(&u.checked),
                                         VarI4Ref(&u.radio)}),
                  S_OK);
        return u;
    }
    // handled starts at 0 here, so an unhandled command and an untouched out value read the same.
    std::int32_t Execute(std::int32_t id) {
        std::int32_t handled = 0;
        EXPECT_EQ(Fire("ExecuteCommand", {VarI4(id), VarI4Ref(&handled)}), S_OK);
        return handled;
    }
    // allow starts at 7 so that an untouched value is visible; every caller also expects the
    // reason to come back empty.
    std::int32_t QueryProceed() {
        std::int32_t allow = 7;
        BSTR reason = nullptr;
        EXPECT_EQ(Fire("QueryProceed", {VarBstr(AllocAnsi(kUser)), VarI4Ref(&allow), VarBstrRef(&reason)}), S_OK);
        EXPECT_EQ(AnsiOf(reason), "");
        // The reason is freed whether or not the control filled it; SysFreeString accepts null.
        SysFreeString(reason);
        return allow;
    }
    // The control painted as it paints itself for a snapshot.
    graphics::Bitmap Paint(const std::string& name) {
        ui::Control* c = Find(name);
        EXPECT_NE(c, nullptr);
        // Returns a 1 by 1 bitmap when the control is missing, so the test goes on to report
        // further failures instead of crashing.
        if (!c) return graphics::Bitmap(1, 1);
        graphics::Bitmap b(c->width(), c->height());
        graphics::Canvas canvas(b);
        canvas.FillRect({0, 0, c->width(), c->height()}, graphics::kWhite);
        ui::Message m;
        m.msg = kPrintClient;
        m.target = c;
        m.wParam = reinterpret_cast<std::intptr_t>(&canvas);
        c->handleMessage(m);
        // A result of 1 shows that the control answered the print message rather than ignoring it.
        EXPECT_EQ(m.result, 1);
        return b;
    }

    // The application and scripted answerer live for the whole test, so modal dialogs and message
    // boxes get the answers each test queues.
    ui::Application app_;
    ui::ScriptedAnswerer answers_;
    loader::Module module_ = loader::kNoModule;
    std::unique_ptr<DesktopHost> host_;
    std::vector<std::string> before_;
};

// Registration writes every expected key, writes it only once however often it runs, is undone
// completely, and copes with a missing entry point and with failing steps.
TEST_F(Scriblet, RegistrationExportsAndClassObjects) {
    const auto once = ClassesSnapshot();
    // Each expected line has the form key\name=value, with an empty name for a key's default
    // value.
    const std::string clsid = "CLSID\\" + GuidText(CLSID_NotePad), page = "CLSID\\" + GuidText(CLSID_NotePadPropPage);
    const std::string file = SCRIBLET_MODULE, lib = "TypeLib\\" + GuidText(LIBID_SCRIBLETLib) + "\\1.0";
    for (const std::string& line :
         {clsid + "\\=Note Pad Control", clsid + "\\InprocServer32\\=" + file,
          clsid + "\\InprocServer32\\ThreadingModel=Apartment", clsid + "\\ProgID\\=OrvoDesktop.NotePadCtrl.1",
          clsid + "\\MiscStatus\\1\\=131473", clsid + "\\ToolboxBitmap32\\=" + file + ", 1", clsid + "\\Control",
          clsid + "\\TypeLib\\=" + GuidText(LIBID_SCRIBLETLib), clsid + "\\Version\\=1.0",
          page + "\\=Note Pad Property Page", page + "\\ProgID\\=OrvoDesktop.NotePadPropPage.1",
          "OrvoDesktop.NotePadCtrl.1\\CLSID\\=" + GuidText(CLSID_NotePad),
          "OrvoDesktop.NotePadPropPage.1\\CLSID\\=" + GuidText(CLSID_NotePadPropPage),
          "AppID\\" + GuidText(APPID_Scriblet) + "\\=Scriblet", lib + "\\0\\win32\\=" + file})
        EXPECT_NE(std::find(once.begin(), once.end(), line), once.end()) << line;
    // Checks every registered line: the sink's class is nowhere, and the property page has no
    // ThreadingModel entry of its own.
    for (const std::string& l : once) {
        EXPECT_EQ(l.find(GuidText(CLSID_SinkObject)), std::string::npos) << l;  // never registered
        EXPECT_EQ(l.rfind(page + "\\InprocServer32\\ThreadingModel", 0), std::string::npos) << l;
    }
    // Registering a second time leaves the snapshot identical, with no duplicate entries.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(ClassesSnapshot(), once);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(ClassesSnapshot(), before_);
    // Without the automation library's entry point: still 0, still clean.
    loader::core::SetMissingForTesting("oleaut32.dll", "UnRegisterTypeLib");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(ClassesSnapshot(), before_);
    // Registers again so that each fault below is injected into a module that is already
    // registered.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // The first failure: the type library's, the classes', then the
    // library registered with its help folder.
    struct Fault {
        const char* op;
        int skip;
        HRESULT expected;
    } faults[] = {{"RegisterTypeLib", 0, SELFREG_E_TYPELIB},
                  {"RegisterClass", 0, SELFREG_E_CLASS},
                  {"RegisterTypeLib", 1, MakeResult(0x80070005)}};
    // FailForTesting makes the named operation fail after skipping f.skip calls. With skip 1 the
    // second type-library registration fails, and its own HRESULT comes back rather than
    // SELFREG_E_TYPELIB.
    for (const Fault& f : faults) {
        FailForTesting(f.op, MakeResult(0x80070005), f.skip);
        EXPECT_EQ(Call("DllRegisterServer"), f.expected) << f.op;
        ClearFaultsForTesting();
    }
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);

    auto get = loader::GetProc<HRESULT (*)(REFCLSID, REFIID, void**)>(module_, "DllGetClassObject");
    // out starts as a non-null value, so the check below shows that the failing call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(CLSID_SinkObject, IClassFactory::kIid, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    std::string symbols;
    // The module's defined dynamic symbols, sorted by nm, must be exactly the four COM server
    // exports.
    ASSERT_EQ(testing::RunCommand("nm -D --defined-only " + file + " | awk '{print $3}'", &symbols), 0);
    EXPECT_EQ(symbols, "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");

    // Unloading waits for the control and its sink.
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    Host().DestroyControl();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
}

// Creation calls the host in a fixed order, advises three event sources, and undoes all of this
// when any host call fails.
TEST_F(Scriblet, LifeCycleAgainstTheHost) {
    WriteNotes(3);
    Host().SetUser(kUser, "");
    // With the host active, creation also asks IsActiveComponent and writes the counter a second
    // time.
    Host().SetActive(true);
    ASSERT_EQ(Create(), S_OK);
    // Order matters here: the host service, application and frame are looked up before
    // SetClientSite returns; the user comes after the frame object; and ready is signalled before
    // DoVerb.
    const std::vector<std::string> expected = {
        "> CLSIDFromString OrvoDesktop.NotePadCtrl.1 = 0x00000000",
        "> CoCreateInstance " + GuidText(CLSID_NotePad) + " = 0x00000000",
        "IServiceProvider::QueryService(" + GuidText(desktophost::IID_IDesktopHost) + ")",
        "IDesktopHost::GetApplication()",
        "IDesktopApp::GetFrame()",
        "> SetClientSite = 0x00000000",
        "> InitNew = 0x00000000",
        "IDesktopFrame::QueryFrameObject()",
        "IDesktopHost::GetCurrentUser()",
        "IDesktopFrame::GetStatusBar()",
        "IDesktopStatusBar::SetPaneText(1, \"1/3\")",
        "IDesktopHost::IsActiveComponent()",
        "IDesktopStatusBar::SetPaneText(1, \"1/3\")",
        "IDesktopHost::SetComponentReady(1)",
        "> DoVerb = 0x00000000",
    };
    EXPECT_EQ(Host().CallLog(), expected);
    // Sources 1001, 1002 and 1003 each hold exactly one connection to the control's sink.
    for (int s : {1001, 1002, 1003}) EXPECT_EQ(Host().Connections(s), 1u);
    EXPECT_TRUE(Host().ComponentReady());
    EXPECT_EQ(Rows(), 3);

    // One control at a time: a second creation fails while this one lives.
    const long living = LiveObjects();
    {
        // The second host is destroyed at the end of this block; the unchanged live count shows
        // its failed creation left no objects behind.
        DesktopHost second;
        EXPECT_TRUE(FAILED(second.CreateControl(kControlProgId)));
    }
    EXPECT_EQ(LiveObjects(), living);
    // A null site unadvises.
    ASSERT_EQ(Host().RemoveSite(), S_OK);
    for (int s : {1001, 1002, 1003}) EXPECT_EQ(Host().Connections(s), 0u);
    Host().DestroyControl();
    host_.reset();

    // Each host call of the creation failing ends it, unadvised.
    for (const char* method : {"QueryFrameObject", "GetCurrentUser", "IsActiveComponent", "SetComponentReady"}) {
        SCOPED_TRACE(method);
        Host().SetUser(kUser, "");
        Host().SetActive(true);
        Host().FailMethod(method, MakeResult(0x80070005u));
        EXPECT_EQ(Create(), MakeResult(0x80070005u));
        for (int s : {1001, 1002, 1003}) EXPECT_EQ(Host().Connections(s), 0u);
        EXPECT_FALSE(Host().ComponentReady());
        // The host's error information comes along.
        ComPtr<IErrorInfo> info;
        // The description names the failing host method, as "::Method failed".
        ASSERT_EQ(GetErrorInfo(0, info.Out()), S_OK);
        Bstr d;
        info->GetDescription(d.Out());
        EXPECT_NE(d.Ansi().find(std::string("::") + method + " failed"), std::string::npos) << d.Ansi();
        // The error info is released before the leak count below, since it is itself a live
        // object.
        info.Reset();
        Host().DestroyControl();
        host_.reset();
        EXPECT_EQ(LiveObjects(), 0);
    }
    // And a creation works again afterwards.
    ASSERT_EQ(Create(), S_OK);
}

// The tab strip is built with two icon tabs at the control's bottom, the note window fills the
// space above it, and the chosen tab is saved to the profile on destroy.
TEST_F(Scriblet, LayoutTabsAndTheTabKeptForTheNextStart) {
    WriteNotes(2);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    auto* tabs = dynamic_cast<orvoui::COrvoUITabCtrl*>(Find("TabStrip"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabs, (std::vector<std::string>{"List", "Preview"}));
    EXPECT_EQ(tabs->GetTabIcon(0), 127);
    EXPECT_EQ(tabs->GetTabIcon(1), 130);
    // 0x50010002 is kTabWindowStyle OR kTabStripStyle.
    EXPECT_EQ(tabs->WindowStyle() | tabs->TabStyle(), 0x50010002u);
    EXPECT_EQ(tabs->GetDlgCtrlID(), 1001);
    EXPECT_EQ(tabs->GetCurSel(), 0);

    // At 400 by 300 the 30-high strip spans the full width at top 300 - 30 = 270. The note window
    // is inset 8 at left, top and right (400 - 16 = 384 wide) and ends at 268, two pixels above
    // the strip.
    Resize(400, 300);
    ui::Control* note = Find("NoteWindow");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ((std::vector<int>{tabs->left(), tabs->top(), tabs->width(), tabs->height()}),
              (std::vector<int>{0, 270, 400, 30}));
    EXPECT_EQ((std::vector<int>{note->left(), note->top(), note->width(), note->height()}),
              (std::vector<int>{8, 8, 384, 260}));

    // The host's preview command moves the strip; the strip's report
    // switches the pane.
    EXPECT_EQ(Execute(kCmdShowPreview), 1);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(Find("NoteCardView")->visible());
    EXPECT_FALSE(List()->visible());
    Host().DestroyControl();
    // The profile holds the index of the tab showing when the control was destroyed: 1 for
    // preview.
    EXPECT_EQ(orvoui::OUIGetProfileInt("Note Pad", "Tab", -1), 1);
    host_.reset();

    // The next start shows the preview tab again; the list command goes back.
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    tabs = dynamic_cast<orvoui::COrvoUITabCtrl*>(Find("TabStrip"));
    ASSERT_NE(tabs, nullptr);
    // The new control reads the saved tab at creation and opens on preview.
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(Find("NoteCardView")->visible());
    EXPECT_EQ(Execute(kCmdShowList), 1);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(List()->visible());
    Host().DestroyControl();
    EXPECT_EQ(orvoui::OUIGetProfileInt("Note Pad", "Tab", -1), 0);
}

// The pane shows one-based position over count, updates on selection, and shows a single space
// when there are no notes.
TEST_F(Scriblet, StatusCounterShowsPositionAndCount) {
    WriteNotes(4);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(Host().PaneText(1), "1/4");
    ASSERT_NE(List(), nullptr);
    // Row references are zero-based: "#1" is the second row, so the pane shows 2/4.
    EXPECT_EQ(List()->selectRow(ui::RowRef::Parse("#1")), ui::Drive::Done);
    EXPECT_EQ(Host().PaneText(1), "2/4");
    // Activation asks again.
    EXPECT_EQ(Fire("Activate", {VarI4(1)}), S_OK);
    EXPECT_EQ(Host().PaneText(1), "2/4");
    Host().DestroyControl();
    host_.reset();

    // An empty note file gives a pane text of one space, not "0/0".
    WriteNotes(0);
    Host().SetUser(kUser, "");
    Host().SetActive(true);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(Host().PaneText(1), " ");
}

// Pixel checks of the frame drawn around the note window at 400 by 300, with the face colour
// filling down to the strip and no bottom edge.
TEST_F(Scriblet, FramePaintedAroundTheNoteWindow) {
    WriteNotes(1);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    Resize(400, 300);
    const graphics::Bitmap b = Paint("Control");
    graphics::Canvas c(const_cast<graphics::Bitmap&>(b));
    // The colours come from the UI library's set 19 and from OUIGetColor(19) for the face.
    const orvoui::UiColours frame = orvoui::GetUiColours(19);
    const graphics::Color a = frame.text, shade = frame.shade, face = orvoui::OUIGetColor(19);
    // If the edge colour were white, the edge checks could not tell drawn pixels from the white
    // background.
    ASSERT_NE(a, graphics::kWhite);
    struct Pixel {
        int x, y;
        graphics::Color want;
        const char* what;
    } pixels[] = {
        {0, 100, a, "left edge"},
        {100, 0, a, "top edge"},
        {398, 0, a, "top edge over the inner right edge"},
        {399, 100, graphics::kBlack, "right edge"},
        {398, 100, shade, "inner right edge"},
        {3, 3, face, "face"},
        {396, 100, face, "face by the right edge"},
        {3, 275, face, "face down to the rectangle's bottom, no bottom edge"},
        {6, 100, shade, "3-D frame left"},
        {100, 6, shade, "3-D frame top"},
        {393, 100, a, "3-D frame right"},
        {100, 269, a, "3-D frame bottom"},
        {7, 100, graphics::kBlack, "black frame"},
        {100, 268, graphics::kBlack, "black frame bottom"},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(c.Pixel(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
}

// After the control's window is closed its sink still receives events; each one answers not
// handled, leaves its out values alone, and makes no help request.
TEST_F(Scriblet, EventsWithoutANoteWindowAnswerNotHandled) {
    WriteNotes(2);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    // The host closes the control's window but keeps its connections.
    ASSERT_EQ(Host().control()->Close(0), S_OK);
    // These are activate row, show list, show preview, select all, delete and copy.
    for (std::int32_t id : {1, 32840, 32842, 32901, 32904, 57634}) EXPECT_EQ(Execute(id), 0) << id;
    for (std::int32_t id : {32901, 32903, 32904, 57643}) {
        const Update u = UpdateCommand(id);
        EXPECT_EQ(u.handled, 0) << id;
        // enabled stays at the preset 7, which shows the update left it untouched.
        EXPECT_EQ(u.enabled, 7) << id;
    }
    std::int32_t handled = 7;
    EXPECT_EQ(Fire("HelpOnCommand", {VarI4(0), VarI4Ref(&handled)}), S_OK);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Fire("ShowHelp", {VarI4(0), VarI4(0)}), S_OK);
    EXPECT_TRUE(help::RequestsForTesting().empty());
    handled = 7;
    // The main window handle is cast to a 32-bit long, as the event passes handles.
    EXPECT_EQ(Fire("FilterMessage", {VarI4(static_cast<std::int32_t>(Host().MainWindow())), VarI4(0x0100), VarI4(9),
                                     VarI4(0), VarI4(0), VarI4(0), VarI4(0), VarI4Ref(&handled)}),
              S_OK);
    EXPECT_EQ(handled, 0);
    // OpenUserFile takes a second text argument besides the user; the sync events take only the
    // user.
    for (const char* name : {"SyncStarting", "SyncCompleted", "SyncStopped", "OpenUserFile"}) {
        std::vector<VARIANT> args{VarBstr(AllocAnsi(kUser))};
        if (std::string(name) == "OpenUserFile") args.push_back(VarBstr(AllocAnsi("")));
        EXPECT_EQ(Fire(name, std::move(args)), S_OK) << name;
    }
    EXPECT_EQ(Fire("SetPrivateDisplay", {VarI4(3)}), S_OK);
    EXPECT_EQ(Fire("Activate", {VarI4(1)}), S_OK);
    EXPECT_EQ(Fire("SysColorsChanged", {VarI4(0)}), S_OK);
    // With no window there is no dialog open, so the host may proceed.
    EXPECT_EQ(QueryProceed(), 1);
}

// With three notes and the first row selected, the control answers updates for its own and the
// disabled commands, then runs select all and a confirmed delete that is saved.
TEST_F(Scriblet, CommandsWithANoteWindow) {
    WriteNotes(3);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    struct Row {
        std::int32_t id, handled, enabled;
    };
    // One row selected (the first): every answer.
    for (const Row& r : std::vector<Row>{{32901, 1, 1},
                                         {32903, 1, 0},
                                         {32921, 1, 0},
                                         {57606, 1, 0},
                                         {57607, 1, 0},
                                         {57635, 1, 0},
                                         {57637, 1, 0},
                                         {57643, 1, 0},
                                         {32904, 1, 1},
                                         {57634, 1, 1},
                                         {32840, 0, 7},
                                         {40001, 0, 7}}) {
        const Update u = UpdateCommand(r.id);
        EXPECT_EQ(u.handled, r.handled) << r.id;
        EXPECT_EQ(u.enabled, r.enabled) << r.id;
        EXPECT_EQ(u.checked, 7) << r.id;
        EXPECT_EQ(u.radio, 7) << r.id;
    }
    // Nothing selected: delete and copy disabled, select all enabled.
    List()->SetSel(-1, false);
    EXPECT_EQ(UpdateCommand(32904).enabled, 0);
    EXPECT_EQ(UpdateCommand(57634).enabled, 0);
    EXPECT_EQ(UpdateCommand(32901).enabled, 1);

    // Select all, then delete (confirmed): one note is left, saved at the end.
    EXPECT_EQ(Execute(32901), 1);
    EXPECT_EQ(List()->GetSelCount(), 3);
    List()->SetSel(-1, false);
    List()->SetSel(1, true);
    // The queued Ok confirms the delete prompt; without it the message box would get no answer.
    answers_.boxAnswers = {ui::Result::Ok};
    EXPECT_EQ(Execute(32904), 1);
    EXPECT_EQ(Rows(), 2);
    // An unknown command id is not handled.
    EXPECT_EQ(Execute(40001), 0);
    // Prompts, options, help on other commands: not handled.
    std::int32_t handled = 7;
    BSTR text = nullptr;
    // The text is freed whether or not the control filled it.
    EXPECT_EQ(Fire("GetCommandPrompt", {VarI4(32904), VarI4Ref(&handled), VarBstrRef(&text)}), S_OK);
    EXPECT_EQ(handled, 0);
    SysFreeString(text);
    std::int32_t has = 7;
    EXPECT_EQ(Fire("HasOptions", {VarI4Ref(&has)}), S_OK);
    EXPECT_EQ(has, 0);
    handled = 7;
    EXPECT_EQ(Fire("HelpOnCommand", {VarI4(32904), VarI4Ref(&handled)}), S_OK);
    EXPECT_EQ(handled, 0);
    Host().DestroyControl();
    // The delete reaches the file only by the time the control is destroyed; the separate store
    // then reads two notes.
    EXPECT_EQ(SavedNotes(), 2);
}

// Events the note pad does not bind leave every out value at its preset, while help with id 0 is
// handled and opens the module's help file in context.
TEST_F(Scriblet, UnboundEventsAndHelp) {
    WriteNotes(1);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    // Automation, find and go-to are not the note pad's: their out values
    // stay as the host set them.
    for (const char* name : {"BeginAutomation", "EndAutomation", "SetFindText", "FindNext", "GotoItem"}) {
        SCOPED_TRACE(name);
        const desktophost::EventRef ev = desktophost::FindEvent(name);
        ASSERT_NE(ev.member, nullptr);
        const auto& params = ev.member->params;
        std::vector<std::int32_t> longs(params.size(), 7);
        std::vector<BSTR> texts(params.size(), nullptr);
        std::vector<VARIANT> args;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const VARTYPE vt = params[i].vt;
            if (vt & VT_BYREF)
                args.push_back((vt & ~VT_BYREF) == VT_BSTR ? VarBstrRef(&texts[i]) : VarI4Ref(&longs[i]));
            else
                args.push_back(VarBstr(AllocAnsi("1")));
        }
        EXPECT_EQ(Host().Fire(ev.source, ev.member->id, args), S_OK);
        // Clearing frees the by-value strings; by-reference variants do not own the slots they
        // point to.
        for (VARIANT& v : args) VariantClear(&v);
        for (std::size_t i = 0; i < params.size(); ++i) {
            EXPECT_EQ(longs[i], 7) << params[i].name;
            EXPECT_EQ(texts[i], nullptr) << params[i].name;
        }
    }
    std::int32_t handled = 7;
    EXPECT_EQ(Fire("HelpOnCommand", {VarI4(0), VarI4Ref(&handled)}), S_OK);
    // Unlike the test without a note window, help here is handled.
    EXPECT_EQ(handled, 1);
    const auto requests = help::RequestsForTesting();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(text::FileNamePart(text::ToNative(requests[0].file)), "SCRIBLET.HLP");
    EXPECT_EQ(requests[0].context, 131203u);
    EXPECT_EQ(requests[0].command, "context");
    // The request is made even though the help file does not exist, and the viewer records it as
    // missing.
    EXPECT_TRUE(requests[0].missing);  // the viewer notes it; the note pad shows nothing
    std::vector<help::Request> logged;
    ASSERT_TRUE(help::ReadRequestLog(&logged));
    // The logged request matches the in-memory one field for field.
    EXPECT_EQ(logged, requests);
    EXPECT_EQ(Fire("ShowHelp", {VarI4(0), VarI4(0)}), S_OK);
    EXPECT_EQ(help::RequestsForTesting().size(), 2u);
}

// Private notes follow the display mode, a password dialog blocks the host from proceeding, and a
// sync of the shown user closes and reopens the notes.
TEST_F(Scriblet, PrivateModesPasswordDialogAndSynchronisation) {
    WriteNotes(3, /*withPrivate=*/true);
    SetUserPassword(kUser, "sesame");
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    // Private notes hidden while the user has a password.
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(QueryProceed(), 1);
    // Shown without asking.
    EXPECT_EQ(Fire("SetPrivateDisplay", {VarI4(3)}), S_OK);
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(answers_.modalDialogs.empty());
    EXPECT_EQ(Fire("SetPrivateDisplay", {VarI4(1)}), S_OK);
    EXPECT_EQ(Rows(), 2);
    // Mode 7 leaves the two rows of the previous mode.
    EXPECT_EQ(Fire("SetPrivateDisplay", {VarI4(7)}), S_OK);
    EXPECT_EQ(Rows(), 2);

    // Masked: opening the private row asks for the password; while the
    // dialog is open the host may not proceed.
    EXPECT_EQ(Fire("SetPrivateDisplay", {VarI4(2)}), S_OK);
    ASSERT_EQ(Rows(), 3);
    std::int32_t during = 7;
    // The answer runs while the dialog is open, so QueryProceed gives the control's answer during
    // it; the dialog is then cancelled.
    answers_.modalAnswers.push_back([&](ui::Form&) {
        during = QueryProceed();
        return ui::Result::Cancel;
    });
    List()->SetSel(-1, false);
    List()->SetSel(2, true);
    // The caret picks the row that activation opens: row 2, the private note 3.
    List()->SetCaretIndex(2);
    EXPECT_EQ(Execute(kCmdActivateRow), 1);
    // 0 while the dialog was open; afterwards proceeding is allowed again.
    EXPECT_EQ(during, 0);
    EXPECT_EQ(QueryProceed(), 1);

    // A synchronisation of another user changes nothing; of the shown user
    // it closes the notes until it ends.
    EXPECT_EQ(Fire("SyncStarting", {VarBstr(AllocAnsi("Someone Else"))}), S_OK);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Fire("SyncStarting", {VarBstr(AllocAnsi(kUser))}), S_OK);
    // Starting a sync of the shown user empties the list until the sync ends.
    EXPECT_EQ(Rows(), 0);
    WriteNotes(4, true);  // the conduit writes the file meanwhile
    EXPECT_EQ(Fire("SyncCompleted", {VarBstr(AllocAnsi(kUser))}), S_OK);
    // Four notes with note 3 private, shown under the masked mode: all four rows.
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Fire("SyncStarting", {VarBstr(AllocAnsi(kUser))}), S_OK);
    // A stopped sync also reopens the notes.
    EXPECT_EQ(Fire("SyncStopped", {VarBstr(AllocAnsi(kUser))}), S_OK);
    EXPECT_EQ(Rows(), 4);
    // Colours: the frame object is asked for again.
    Host().ClearCallLog();
    EXPECT_EQ(Fire("SysColorsChanged", {VarI4(0)}), S_OK);
    EXPECT_EQ(Host().CallLog(), std::vector<std::string>{"IDesktopFrame::QueryFrameObject()"});
}

// The rows take the UI library's colours (23 rows, 24 alternate rows, 27
// the selected row) in place of the note window's own.
TEST_F(Scriblet, RowsInTheUiLibrarysColours) {
    WriteNotes(3);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(Fire("SysColorsChanged", {VarI4(0)}), S_OK);
    const graphics::Bitmap b = Paint("Control");
    graphics::Canvas c(const_cast<graphics::Bitmap&>(b));
    // Full scan of the painted bitmap for any pixel of the given colour.
    auto seen = [&](graphics::Color colour) {
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (c.Pixel(x, y) == colour) return true;
        return false;
    };
    for (int ui : {23, 24, 27}) EXPECT_TRUE(seen(orvoui::GetUiColours(ui).background)) << ui;
}

// The host's messages before dispatch: keys for the note window or the tab
// strip are theirs; others, and anything without a window, are not.
TEST_F(Scriblet, FilterMessageTakesTheWindowsKeys) {
    WriteNotes(2);
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    // Fires FilterMessage at a window and message with the other parameters fixed, and returns the
    // handled flag.
    auto filter = [&](HWND window, std::int32_t message) {
        std::int32_t handled = 7;
        EXPECT_EQ(Fire("FilterMessage", {VarI4(static_cast<std::int32_t>(window)), VarI4(message), VarI4(0x28),
                                         VarI4(0), VarI4(0), VarI4(0), VarI4(0), VarI4Ref(&handled)}),
                  S_OK);
        return handled;
    };
    const HWND list = uistate::HandleOfWindow(static_cast<ui::Control*>(List()));
    const HWND tabs = uistate::HandleOfWindow(Find("TabStrip"));
    EXPECT_EQ(filter(list, 0x0100), 1);
    EXPECT_EQ(filter(tabs, 0x0100), 1);
    EXPECT_EQ(filter(list, 0x0200), 0);  // a mouse move goes on
    // The same message aimed at the main window is not taken while the list tab shows.
    EXPECT_EQ(filter(Host().MainWindow(), 0x0100), 0);
    // On the preview tab the cards take their keys first.
    EXPECT_EQ(Execute(kCmdShowPreview), 1);
    // After switching to preview, that main-window message is taken.
    EXPECT_EQ(filter(Host().MainWindow(), 0x0100), 1);
}

// The about box opens with its caption, and the property page can be shown and cancelled.
TEST_F(Scriblet, AboutBoxAndPropertyPage) {
    Host().SetUser(kUser, "");
    ASSERT_EQ(Create(), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(QueryTo(Host().control(), dispatch), S_OK);
    std::string title, lines;
    // Records the dialog's caption and closes it with Ok.
    answers_.modalAnswers.push_back([&](ui::Form& f) {
        title = f.caption;
        return ui::Result::Ok;
    });
    DISPPARAMS none{};
    // kDispAboutBox is invoked with no arguments and no result.
    EXPECT_EQ(dispatch->Invoke(kDispAboutBox, GUID_NULL, 0, 1, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(title, "About Note Pad");
    // Cancels the property page dialog the host opens.
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    EXPECT_EQ(Host().ShowProperties(), S_OK);
}

// The note pad as a person runs it through the host program.
TEST_F(Scriblet, EndToEndThroughTheHostProgram) {
    WriteNotes(3);
    testing::ScratchDir dir("scriblet");
    const std::string bmp = (dir.path() / "p.bmp").string();
    std::string out;
    // Selecting "#1" in list 1004 picks note 2, whose sketch is marked at row 20; after the delete
    // the pane shows "2/2".
    const std::string command =
        std::string(ORVO_DESKTOP_PROGRAM) + " --install " + SCRIBLET_MODULE + " --language " + PARLOW_LANG +
        " --user \"Orvo User\" --module OrvoDesktop.NotePadCtrl.1 --select 1004=#1" + " --snapshot Preview " + bmp +
        " --command 32904 --answer OK --event ExecuteCommand 32842 --dump";
    // Standard error is merged into the output, so a failing run's messages show in the failure.
    ASSERT_EQ(testing::RunCommand(command + " 2>&1", &out), 0) << out;
    for (const char* line :
         {"create=0x00000000", "\"Mervi Desktop\"", "\"List\"", "\"Preview\"", "NoteCardView", "[1] \"2/2\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The snapshot is note 2's sketch: its one black pixel at its row.
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(files::ReadWholeFile(bmp, &bytes));
    const graphics::Bitmap shot = graphics::DecodeBmp(bytes);
    graphics::Canvas c(const_cast<graphics::Bitmap&>(shot));
    std::vector<std::pair<int, int>> black;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (c.Pixel(x, y) == graphics::kBlack) black.emplace_back(x, y);
    // Exactly one black pixel, at column 0 and row 20: note 2's mark from WriteNotes.
    EXPECT_EQ(black, (std::vector<std::pair<int, int>>{{0, 20}}));
    // The delete was saved.
    EXPECT_EQ(SavedNotes(), 2);
}

// A note file the store refuses: the host shows no notes, standard error
// says what the notes tool says for the same file, and the run ends as
// failed; the file is kept.
TEST_F(Scriblet, ADamagedNoteFileIsNamedOnStandardError) {
    // Overwrites the located note file with six bytes the store rejects, then runs the host.
    WriteNotes(1);
    NoteFileLocation where;
    ASSERT_EQ(CNoteStore::LocateNoteFile(kUser, &where), 0);
    const std::string path = NativeFileName(where.Path());
    testing::WriteAll(path, std::string("broken"));
    std::string out, err;
    const std::string command = std::string(ORVO_DESKTOP_PROGRAM) + " --install " + SCRIBLET_MODULE + " --language " +
                                PARLOW_LANG + " --user \"Orvo User\" --module OrvoDesktop.NotePadCtrl.1 --dump";
    // The redirection order sends standard error into err and discards standard output; the run
    // must exit with 1.
    ASSERT_EQ(testing::RunCommand(command + " 2>&1 >/dev/null", &err), 1) << err;
    // The module's line must match what NoteFileNotOpened gives for this user and a bad header.
    EXPECT_NE(err.find("Scriblet: " + NoteFileNotOpened(kUser, kBadHeader) + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot open " + path + " (status 4380); it is left as it was"), std::string::npos) << err;
    // Still six bytes: the damaged file is kept as written.
    EXPECT_EQ(testing::ReadAll(path).size(), 6u);
}

}  // namespace
}  // namespace orvo::notepad::scriblet
