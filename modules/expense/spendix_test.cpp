// Spendix as the desktop host loads it: registration, exports, its start
// (order of the suite's initialisations, language library, application
// name), the control in the host's window, the user's file, commands,
// prompts, help and the answers that need no view yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "modules/expense/automation.h"
#include "modules/expense/currency.h"
#include "modules/expense/expense_ids.h"
#include "platform/base/files/files.h"
#include "platform/base/standin/journal.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/mfc/olecontrol.h"
#include "platform/desktop/printer/pdf_test_support.h"
#include "platform/desktop/printer/printer.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/hostapps/hostapps.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/transito.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::expense {
namespace {

using namespace com;
using desktophost::DesktopHost;

// Fixture that loads the module in this process and drives it through a DesktopHost made on first
// use; each test starts with the module registered and its journal on, and ends with the host, the
// module and every counted object and string released.
class Spendix : public ::testing::Test {
protected:
    // The order matters: the language library is copied and the host's type libraries registered
    // before the snapshot, and the snapshot is taken before DllRegisterServer, so before_ is the
    // state that unregistration must restore.
    void SetUp() override {
        // The suite reports the folder in ANSI; it is turned into UTF-8 for the files calls that
        // create it and copy into it.
        std::string folder = text::AnsiToUtf8(orvoui::GetOrvoLangDllDirectory());
        ASSERT_TRUE(files::CreateDirectories(folder));
        ASSERT_TRUE(files::CopyFile(SPENDIX_LANG, text::JoinPath(folder, "Spendixlang.so"), false));
        ASSERT_EQ(desktophost::RegisterTypeLibraries(), S_OK);
        // Taken after the host's type libraries are registered but before the module registers
        // itself, so the module's own keys are the only difference
        // RegistrationExportsAndClassObjects compares against.
        before_ = ClassesSnapshot();
        rectables::ResetForTesting();
        // Switched on before LoadLibrary so the module's start calls are the first journal lines;
        // StartsInOrderWithItsLanguageLibraryAndItsOwnName reads them from the front.
        standin::SetJournalForTesting(true);
        module_ = loader::LoadLibrary(SPENDIX_MODULE);
        ASSERT_NE(module_, loader::kNoModule);
        // Registration makes the prog id that Create passes to the host resolvable, so every test
        // can make the control.
        ASSERT_EQ(Call("DllRegisterServer"), S_OK);
        uistate::ClearHelpRequests();
        // userDir_ is the scratch folder in the host's ANSI form; paths built from it use a
        // backslash, and tests pass them through text::ToNative before touching the disk.
        userDir_ = text::Utf8ToAnsi(dir_.str());
        data_ = userDir_ + "\\Expense.dat";
    }
    // Releases run in reverse of SetUp: the host first so the control drops its references, then
    // CoFreeUnusedLibraries, then the module; only after that can the live object and string
    // counts be expected to be zero, so any BSTR or COM reference a test forgets fails here.
    void TearDown() override {
        host_.reset();
        CoFreeUnusedLibraries();
        // Tests that free the module themselves set module_ to kNoModule, so it is not freed
        // twice.
        if (module_) {
            EXPECT_TRUE(loader::FreeLibrary(module_));
        }
        standin::SetJournalForTesting(false);
        EXPECT_EQ(LiveObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
        // Injected start failures and exports marked missing (the UnRegisterTypeLib case) are
        // cleared so they do not carry into the next test.
        ClearFaultsForTesting();
        loader::core::ClearMissingForTesting();
        rectables::ResetForTesting();
    }
    // Looks up an export taking no arguments and returns its HRESULT; an export that cannot be
    // found gives E_FAIL instead of calling through a null pointer.
    HRESULT Call(const char* exportName) {
        auto fn = loader::GetProc<HRESULT (*)()>(module_, exportName);
        return fn ? fn() : E_FAIL;
    }
    // The host is made on first use; tests reset host_ to get a fresh one, for example to change
    // the user's file or settings before the control is created.
    DesktopHost& Host() {
        if (!host_) host_ = std::make_unique<DesktopHost>();
        return *host_;
    }
    HRESULT Create() { return Host().CreateControl(kControlProgId); }
    // Searches only two levels below the control area, the control area's children and their
    // children, returning the first name match in child order; deeper controls such as list 18300
    // need the recursive walks used further down.
    ui::Control* Find(const std::string& name) {
        auto* area = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().ControlArea()));
        for (ui::Control* c : area->children()) {
            if (c->name() == name) return c;
            for (ui::Control* v : c->children())
                if (v->name() == name) return v;
        }
        return nullptr;
    }
    // handled starts at 7 and the text at "untouched" so the caller can tell what the module
    // wrote: an id it does not know comes back with handled 0 and the text left as "untouched".
    // The BSTR is copied, then freed so TearDown's string count stays zero.
    std::int32_t Prompt(std::int32_t id, std::string* text) {
        std::int32_t handled = 7;
        BSTR t = AllocAnsi("untouched");
        EXPECT_EQ(Host().FireNamed("GetCommandPrompt", {VarI4(id), VarI4Ref(&handled), VarBstrRef(&t)}), S_OK);
        *text = AnsiOf(t);
        SysFreeString(t);
        return handled;
    }
    // handled starts at 7 so a module that never writes it cannot pass for either 0 or 1.
    std::int32_t Execute(std::int32_t id) {
        std::int32_t handled = 7;
        EXPECT_EQ(Host().FireNamed("ExecuteCommand", {VarI4(id), VarI4Ref(&handled)}), S_OK);
        return handled;
    }
    bool Logged(const std::string& prefix) {
        auto log = rectables::CallLogForTesting();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    ui::Application app_;
    // Scripted answers for boxes, file dialogs and modal forms, consumed in order; it also records
    // every box, modal dialog and file dialog shown, which the tests inspect and clear.
    ui::ScriptedAnswerer answers_;
    testing::ScratchDir dir_{"spendix"};
    loader::Module module_ = loader::kNoModule;
    std::unique_ptr<DesktopHost> host_;
    // Class registration lines as they stood before the module registered itself; unregistration
    // must give exactly this back.
    std::vector<std::string> before_;
    std::string userDir_, data_;
};

// Each expected line has the form key\=default-value or key\name=value, compared with the snapshot
// after SetUp's registration.
TEST_F(Spendix, RegistrationExportsAndClassObjects) {
    auto once = ClassesSnapshot();
    const std::string clsid = "CLSID\\" + GuidText(CLSID_Spendix), page = "CLSID\\" + GuidText(CLSID_SpendixPropPage);
    const std::string file = SPENDIX_MODULE, lib = "TypeLib\\" + GuidText(LIBID_OrvoExpense) + "\\1.0";
    // HELPDIR is the module's folder with its trailing slash: for a module at /a/b/mod.so the
    // value is /a/b/.
    for (const std::string& line :
         {clsid + "\\=Spendix Control", clsid + "\\InprocServer32\\=" + file,
          clsid + "\\InprocServer32\\ThreadingModel=Apartment", clsid + "\\ProgID\\=SPENDIX.SpendixCtrl.1",
          clsid + "\\MiscStatus\\1\\=131473", clsid + "\\ToolboxBitmap32\\=" + file + ", 18700", clsid + "\\Control",
          clsid + "\\TypeLib\\=" + GuidText(LIBID_OrvoExpense), clsid + "\\Version\\=1.0",
          page + "\\=Spendix Property Page", "SPENDIX.SpendixCtrl.1\\CLSID\\=" + GuidText(CLSID_Spendix),
          lib + "\\=Orvo Desktop Expense Module", lib + "\\HELPDIR\\=" + file.substr(0, file.rfind('/') + 1),
          lib + "\\409\\win32\\=" + file})
        EXPECT_NE(std::find(once.begin(), once.end(), line), once.end()) << line;
    // The sink object's class id appears in no line, and the property page, unlike the control,
    // gets no ThreadingModel value.
    for (const std::string& l : once) {
        EXPECT_EQ(l.find(GuidText(CLSID_SinkObject)), std::string::npos) << l;  // never registered
        EXPECT_EQ(l.rfind(page + "\\InprocServer32\\ThreadingModel", 0), std::string::npos) << l;
    }
    // The automation model: its ten interfaces under Interface with the
    // library, no class for its ten coclasses, none can be created.
    ASSERT_EQ(AutomationInterfaces().size(), 10u);
    // Each automation interface gets its name, its type library and version 1.0 under Interface.
    for (const InterfaceDesc& i : AutomationInterfaces()) {
        const std::string key = "Interface\\" + GuidText(i.iid);
        for (const std::string& line :
             {key + "\\=" + i.name, key + "\\TypeLib\\=" + GuidText(LIBID_OrvoExpense), key + "\\TypeLib\\Version=1.0"})
            EXPECT_NE(std::find(once.begin(), once.end(), line), once.end()) << line;
    }
    ASSERT_EQ(AutomationCoclasses().size(), 10u);
    // No coclass of the automation model appears under CLSID, so CoCreateInstance fails with
    // REGDB_E_CLASSNOTREG and leaves the pointer null.
    for (const CoclassDesc& c : AutomationCoclasses()) {
        for (const std::string& l : once) EXPECT_EQ(l.find("CLSID\\" + GuidText(c.clsid)), std::string::npos) << l;
        ComPtr<IUnknown> made;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, 1, IID_IUnknown, made.OutVoid()), REGDB_E_CLASSNOTREG) << c.name;
        EXPECT_FALSE(made);
    }
    // Registering a second time gives the same snapshot, with no duplicate or extra keys.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(ClassesSnapshot(), once);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    // Unregistering puts back exactly what was there before SetUp's registration.
    EXPECT_EQ(ClassesSnapshot(), before_);
    // With UnRegisterTypeLib marked missing from oleaut32.dll, registration and unregistration
    // still report S_OK; TearDown clears the mark.
    loader::core::SetMissingForTesting("oleaut32.dll", "UnRegisterTypeLib");
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);

    // out starts as a non-null value so the test can see that a refused class id writes null into
    // it.
    auto get = loader::GetProc<HRESULT (*)(REFCLSID, REFIID, void**)>(module_, "DllGetClassObject");
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(CLSID_SinkObject, IClassFactory::kIid, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    std::string symbols;
    // nm lists the module's defined dynamic symbols sorted by name and awk keeps the name column,
    // so the module must export exactly these four symbols and nothing else.
    ASSERT_EQ(testing::RunCommand("nm -D --defined-only " + file + " | awk '{print $3}'", &symbols), 0);
    EXPECT_EQ(symbols, "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");
}

// The journal path names the library in upper case with a backslash, while SetUp copied it as
// Spendixlang.so; the journal records the name the module asks for.
TEST_F(Spendix, StartsInOrderWithItsLanguageLibraryAndItsOwnName) {
    const std::string lang = orvoui::GetOrvoLangDllDirectory() + "\\SPENDIXLANG.DLL";
    std::vector<std::string> journal = standin::JournalLines();
    const std::vector<std::string> want = {
        "OrvoUI: GetOrvoLangDllDirectory", "OrvoCmn: LoadLanguageModule \"" + lang + "\"",
        "Orvocore: InitOrvocore5DLL",      "Lattice: InitTables5DLL",
        "Transito: InitImpExp5DLL",        "OrvoUI: UILibraryInit",
        "OrvoShare: ShareLibraryInit"};
    // The start's calls, in order, before anything else of the suite.
    std::vector<std::string> start(journal.begin(),
                                   journal.begin() + static_cast<long>(std::min(journal.size(), want.size())));
    EXPECT_EQ(start, want);

    // The name the module shows is its own string 18073, not the language
    // library's; the texts are the language library's.
    Host().SetUser("Orvo User", data_);
    // Reload asks a question before discarding changes; Cancel leaves the file alone while the
    // box's caption and text are checked.
    ASSERT_EQ(Create(), S_OK);
    answers_.boxAnswers = {ui::Result::Cancel};
    EXPECT_EQ(Execute(ID_RELOAD), 1);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].caption, "Orvo Desktop");
    EXPECT_EQ(answers_.boxes[0].text, "Reload the Expense file from disk? Changes not yet saved will be lost.");
    // Unloads in TearDown's order by hand so the last journal line can be checked; module_ is
    // cleared so TearDown does not free the module a second time.
    host_.reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(loader::FreeLibrary(module_));
    module_ = loader::kNoModule;
    journal = standin::JournalLines();
    EXPECT_EQ(journal.back(), "OrvoCmn: FreeLanguageModule");
}

// Each of the suite's starts failing: the call is recorded as failed and
// not counted; the module cannot see it (the starts give no result), so it
// makes every other start in order and serves as usual.
TEST_F(Spendix, AFailedStartOfASuiteLibraryIsRecordedAndTheModuleStillServes) {
    // One row per suite library whose start can be made to fail: its journal line, the hook that
    // fails its next start, and its count of starts made.
    struct Case {
        const char* line;
        void (*fail)();
        int (*count)();
    } cases[] = {
        {"Orvocore: InitOrvocore5DLL", orvocore::FailNextInitForTesting, orvocore::InitCountForTesting},
        {"Transito: InitImpExp5DLL", transito::FailNextInitForTesting, transito::InitCountForTesting},
        {"OrvoShare: ShareLibraryInit", orvoshare::FailNextInitForTesting, orvoshare::InitCountForTesting},
    };
    // The five starts in their required order; the "Init" filter below drops the language-library
    // lines that precede them.
    const std::vector<std::string> starts = {"Orvocore: InitOrvocore5DLL", "Lattice: InitTables5DLL",
                                             "Transito: InitImpExp5DLL", "OrvoUI: UILibraryInit",
                                             "OrvoShare: ShareLibraryInit"};
    // Each case unloads the module from SetUp or from the previous case and loads it again, so the
    // failing start happens during that load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host_.reset();
        CoFreeUnusedLibraries();
        ASSERT_TRUE(loader::FreeLibrary(module_));
        module_ = loader::kNoModule;
        standin::SetJournalForTesting(true);
        // The count before the failing load must equal the count after it: a failed start is not
        // counted.
        const int before = c.count();
        c.fail();
        module_ = loader::LoadLibrary(SPENDIX_MODULE);
        ASSERT_NE(module_, loader::kNoModule);
        EXPECT_EQ(c.count(), before);
        std::vector<std::string> want = starts, seen;
        // Only the failing library's line gains " failed", e.g. "Transito: InitImpExp5DLL failed";
        // the other four keep their text and the order is unchanged.
        for (std::string& l : want)
            if (l == c.line) l += " failed";
        for (const std::string& l : standin::JournalLines())
            if (l.find("Init") != std::string::npos) seen.push_back(l);
        EXPECT_EQ(seen, want);
        // After the failed start the module still makes its view and opens the user's file.
        Host().SetUser("Orvo User", data_);
        ASSERT_EQ(Create(), S_OK);
        EXPECT_NE(Find("ExpenseView"), nullptr);
        EXPECT_TRUE(Logged("OpenFrom"));
    }
}

TEST_F(Spendix, TheControlInTheHostsWindowAndTheUsersFile) {
    // No data file: nothing is opened.
    Host().SetUser("Orvo User", "");
    ASSERT_EQ(Create(), S_OK);
    EXPECT_FALSE(Logged("OpenFrom"));
    ui::Control* control = Find("Control");
    ui::Control* view = Find("ExpenseView");
    ASSERT_NE(control, nullptr);
    ASSERT_NE(view, nullptr);
    // The view fills the control: same width and height, placed at its top-left corner.
    EXPECT_TRUE(view->visible());
    EXPECT_GT(control->width(), 0);
    EXPECT_EQ(view->width(), control->width());
    EXPECT_EQ(view->height(), control->height());
    EXPECT_EQ(view->left(), 0);
    EXPECT_EQ(view->top(), 0);
    EXPECT_TRUE(Host().ComponentReady());
    // The automation root is handed to the host at creation.
    ComPtr<IUnknown> root(Host().ComponentObject());
    ASSERT_TRUE(root);
    ComPtr<IDispatch> rootDispatch;
    EXPECT_EQ(root->QueryInterface(Guid("{C8918B8C-C992-11D5-821D-00C04FA03755}"), rootDispatch.OutVoid()), S_OK);
    rootDispatch.Reset();
    root.Reset();
    auto log = Host().CallLog();
    // The module asked the host for its main window while being made.
    EXPECT_NE(std::find(log.begin(), log.end(), "IDesktopApp::GetMainWindow()"), log.end());
    Host().DestroyControl();

    // The user's file opens at creation and is saved at CloseUserFile; the
    // empty path of the event is passed on as it is.
    host_.reset();
    Host().SetUser("Orvo User", data_);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_TRUE(Logged("OpenFrom"));
    EXPECT_EQ(Host().FireNamed("CloseUserFile", {VarBstr(AllocAnsi("Orvo User")), VarBstr(AllocAnsi(data_))}), S_OK);
    rectables::CExpenseTable saved;
    // The saved file reopens with categories 1 and 2 named New York and Paris.
    ASSERT_EQ(saved.OpenFrom(data_, 0), rectables::kOk);
    EXPECT_EQ(saved.GetCategoryManager()->FindIndex(1)->GetName(), "New York");
    EXPECT_EQ(saved.GetCategoryManager()->FindIndex(2)->GetName(), "Paris");
    // An absent Total label counts the same as one with an empty caption.
    EXPECT_EQ(Find("Total") ? static_cast<ui::Label*>(Find("Total"))->caption : "", "");

    // OpenUserFile for another file shows it.
    const std::string other = userDir_ + "\\Other.dat";
    // OpenUserFile with another path opens that file: the log holds an OpenFrom naming it.
    EXPECT_EQ(Host().FireNamed("OpenUserFile", {VarBstr(AllocAnsi("B")), VarBstr(AllocAnsi(other))}), S_OK);
    EXPECT_TRUE(Logged("OpenFrom " + other));
}

// A file the host opens that cannot be read (damaged, links that loop), or
// that no save could write (mode 0444, marked read-only, or reached through
// a link to a file of mode 0444), or whose hold file cannot be opened: the
// module's box, naming the system's reason and the file it is about, the
// event's failure with the same text, and from then on every change refused
// with that box, from the view and from a script; closing writes nothing.
TEST_F(Spendix, AFileThatCannotBeReadOrWrittenIsShownReadOnly) {
    // Writes a one-record table (vendor "kept") at a native path; SaveTo takes the ANSI form,
    // hence the conversion.
    auto saved = [](const std::string& native) {
        rectables::CExpenseTable t;
        rectables::CExpenseRecord r(t, 1);
        ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
        r.SetVendor("kept");
        ASSERT_EQ(t.SaveTo(text::Utf8ToAnsi(native)), rectables::kOk);
    };
    // Shared by the three cases that only block writing: mode 0444, the read-only mark, and a link
    // to a file of mode 0444.
    const std::string notWritten =
        " cannot be written (error 5: Access is denied.) It is left as it is and shown read-only: nothing can be "
        "changed in it.";
    // Each case names the file in the user's folder, how it is prepared on disk, and the text that
    // follows "The expense file <path>" in the box.
    struct Case {
        const char* name;
        std::function<void(const std::string& native)> make;
        std::string reason;  // after "The expense file <path>"
    };
    // The length 12 is passed so the bytes after the leading NUL are kept; without it the
    // std::string would be empty.
    const Case cases[] = {
        {"damaged.dat",
         [](const std::string& native) { testing::WriteAll(native, std::string("\x00\x01\x58\x45 damaged", 12)); },
         " cannot be read (error 16641: The file is not a table file of this kind or is damaged.) It is left as it "
         "is and shown read-only: nothing can be changed in it."},
        {"mode0444.dat",
         [&](const std::string& native) {
             saved(native);
             ASSERT_EQ(::chmod(native.c_str(), 0444), 0);
         },
         notWritten},
        {"marked.dat",
         [&](const std::string& native) {
             saved(native);
             ASSERT_TRUE(files::SetAttributes(native, files::kAttrReadOnly));
         },
         notWritten},
        {"link.dat",
         [&](const std::string& native) {
             // The real file is saved and made 0444, then the user's name becomes a link to it, so
             // writing through the link is refused.
             const std::string real = native + ".real";
             saved(real);
             ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
             ASSERT_EQ(::symlink(real.c_str(), native.c_str()), 0);
         },
         notWritten},
        {"loop.dat", [](const std::string& native) { ASSERT_EQ(::symlink("loop.dat", native.c_str()), 0); },
         " cannot be read (error 1921: The name of the file cannot be resolved by the system.) It is left as it is "
         "and shown read-only: nothing can be changed in it."},
        {"held.dat",
         [&](const std::string& native) {
             // The table itself can be written, but its hold file beside it, ".held.dat.hold", is
             // made empty and 0444, so the hold cannot be opened.
             saved(native);
             testing::WriteAll(text::JoinPath(text::FolderPart(native), ".held.dat.hold"), std::string());
             ASSERT_EQ(::chmod(text::JoinPath(text::FolderPart(native), ".held.dat.hold").c_str(), 0444), 0);
         },
         " cannot be held for changes: its hold file " + userDir_ + "/.held.dat.hold" +
             " cannot be opened (error 5: Access is denied.) It is left as it is and shown read-only: nothing can be "
             "changed in it."},
    };
    // One control serves every case; each case opens its own file over the previous one.
    Host().SetUser("Orvo User", data_);
    ASSERT_EQ(Create(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // path is the host's form (ANSI, backslash) passed in events; native is the form used on
        // the disk.
        const std::string path = userDir_ + "\\" + c.name;
        const std::string native = text::ToNative(text::AnsiToUtf8(path));
        c.make(native);
        // What is in the name's place: a link that leads nowhere as itself.
        auto kept = [&native] {
            std::error_code e;
            const std::string link = std::filesystem::read_symlink(native, e).string();
            return std::filesystem::exists(native, e) ? testing::ReadAll(native)
                                                      : std::vector<std::uint8_t>(link.begin(), link.end());
        };
        const auto before = kept();
        answers_.boxes.clear();
        EXCEPINFO excep;
        // The event fails with DISP_E_EXCEPTION and a description equal to the box's text; both
        // start with "The expense file " and the host path.
        EXPECT_EQ(Host().FireNamed("OpenUserFile", {VarBstr(AllocAnsi("Orvo User")), VarBstr(AllocAnsi(path))}, &excep),
                  DISP_E_EXCEPTION);
        const std::string reason = "The expense file " + path + c.reason;
        EXPECT_EQ(AnsiOf(excep.bstrDescription), reason);
        ClearExcepInfo(&excep);
        ASSERT_EQ(answers_.boxes.size(), 1u);
        EXPECT_EQ(answers_.boxes[0].text, reason);

        // New Expense and Import: the box again, no dialog.
        for (std::int32_t command : {ID_NEW_EXPENSE, ID_IMPORT}) {
            answers_.boxes.clear();
            EXPECT_EQ(Execute(command), 1);
            ASSERT_EQ(answers_.boxes.size(), 1u) << command;
            EXPECT_EQ(answers_.boxes[0].text, reason);
        }
        EXPECT_TRUE(answers_.modalDialogs.empty());
        EXPECT_TRUE(answers_.fileDialogs.empty());

        // A script's change: refused with its own text.
        ComPtr<IDispatch> pim;
        ASSERT_EQ(QueryTo(Host().ComponentObject(), pim), S_OK);
        VARIANT name = VarBstr(AllocAnsi("Rome"));
        DISPPARAMS params;
        params.rgvarg = &name;
        params.cArgs = 1;
        const HRESULT hr = pim->Invoke(25, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, nullptr);
        EXPECT_TRUE(FAILED(hr));
        std::string refused;
        if (hr == DISP_E_EXCEPTION) {
            refused = AnsiOf(excep.bstrDescription);
        } else {
            ComPtr<IErrorInfo> info;
            Bstr d;
            if (GetErrorInfo(0, info.Out()) == S_OK && SUCCEEDED(info->GetDescription(d.Out()))) refused = d.Ansi();
        }
        // The text starts with the HRESULT 0x80070005 before the message.
        EXPECT_EQ(refused, "0x80070005 - The Expense file is open read-only; nothing can be changed in it.");
        ClearExcepInfo(&excep);
        VariantClear(&name);

        answers_.boxes.clear();
        // Closing a file shown read-only shows no box and leaves the bytes, or the link's target,
        // unchanged.
        EXPECT_EQ(Host().FireNamed("CloseUserFile", {VarBstr(AllocAnsi("Orvo User")), VarBstr(AllocAnsi(path))}), S_OK);
        EXPECT_TRUE(answers_.boxes.empty()) << answers_.boxes[0].text;
        EXPECT_EQ(kept(), before);
    }
}

TEST_F(Spendix, ArchiveAndReloadCommandsReachTheDocument) {
    {
        rectables::CExpenseTable t;
        rectables::CExpenseRecord r(t, 1);
        ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
        r.SetVendor("archived");
        ASSERT_EQ(t.SaveTo(userDir_ + "\\Old.EXA"), rectables::kOk);
    }
    Host().SetUser("Orvo User", data_);
    ASSERT_EQ(Create(), S_OK);
    // The scripted file dialog answers with the archive's path.
    answers_.fileAnswers = {{userDir_ + "\\Old.EXA"}};
    EXPECT_EQ(Execute(ID_OPEN_ARCHIVE), 1);
    // The frame wraps the host's window: the announcement reaches it.
    auto messages = Host().WindowMessages();
    const std::string tail = " path=" + userDir_ + "\\Old.EXA";
    // The message must start with "0xBEC0 wParam=0 " and end with " path=" plus the archive; the
    // size check keeps compare from starting before the start of the string.
    bool announced = std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.rfind("0xBEC0 wParam=0 ", 0) == 0 && m.size() > tail.size() &&
               m.compare(m.size() - tail.size(), tail.size(), tail) == 0;
    });
    EXPECT_TRUE(announced) << ::testing::PrintToString(messages);
    // The data file was saved before the switch.
    EXPECT_TRUE(files::FileExists(text::ToNative(text::AnsiToUtf8(data_))));
    // Reload, answered Ok, reopens whatever the document now shows: the archive, not the user's
    // file.
    answers_.boxAnswers = {ui::Result::Ok};
    EXPECT_EQ(Execute(ID_RELOAD), 1);
    EXPECT_TRUE(Logged("OpenFrom " + userDir_ + "\\Old.EXA"));
    // Import and export reach the document too (their dialogs cancelled).
    EXPECT_EQ(Execute(ID_IMPORT), 1);
    EXPECT_EQ(Execute(ID_EXPORT), 1);
    // All four outputs start at 7; handled 0 with enabled still 7 shows nothing wrote the state.
    std::int32_t handled = 7, e = 7, c = 7, r = 7;
    EXPECT_EQ(Host().FireNamed("UpdateCommand",
                               {VarI4(ID_OPEN_ARCHIVE), VarI4Ref(&handled), VarI4Ref(&e), VarI4Ref(&c), VarI4Ref(&r)}),
              S_OK);
    EXPECT_EQ(handled, 0);  // the document has no command-state handlers
    EXPECT_EQ(e, 7);
}

// No user or file is set: these answers need no opened view.
TEST_F(Spendix, PromptsHelpAndTheAnswersThatNeedNoView) {
    ASSERT_EQ(Create(), S_OK);
    std::string text;
    const std::pair<int, const char*> prompts[] = {{ID_EXPORT, "Export items from the Expense"},
                                                   {ID_NEW_EXPENSE, "Create a new expense item"},
                                                   {ID_IMPORT, "Import items into the Expense"},
                                                   {ID_EDIT_EXPENSE, "Edit the selected expense item"},
                                                   {ID_SHOW_COLUMNS, "Choose the columns of the expense list"},
                                                   {ID_SORT_BY_DATE, "Sort the expense items by date"},
                                                   {ID_SORT_BY_TYPE, "Sort the expense items by type"}};
    // Each known command reports handled 1 and its prompt text.
    for (auto [id, want] : prompts) {
        EXPECT_EQ(Prompt(id, &text), 1) << id;
        EXPECT_EQ(text, want);
    }
    // Commands without a prompt report handled 0 and leave the text as "untouched".
    for (int id : {18330, 18326, 0, 32921}) {
        EXPECT_EQ(Prompt(id, &text), 0) << id;
        EXPECT_EQ(text, "untouched");
    }

    // The help file is SPENDIX.HLP in the folder that the profile's Core DesktopPath names.
    const std::string helpFile = orvoui::OUIGetProfileString("Core", "DesktopPath") + "\\SPENDIX.HLP";
    std::int32_t handled = 7;
    // Id 0 asks for context 149203; a command asks for 0x10000 plus its id. Only the request's
    // start is compared because it ends with the window.
    for (auto [id, context] : {std::pair{0, 149203}, std::pair{ID_EXPORT, 0x10000 + ID_EXPORT},
                               std::pair{ID_SORT_BY_TYPE, 0x10000 + ID_SORT_BY_TYPE}}) {
        uistate::ClearHelpRequests();
        EXPECT_EQ(Host().FireNamed("HelpOnCommand", {VarI4(id), VarI4Ref(&handled)}), S_OK);
        EXPECT_EQ(handled, 1);
        auto help = uistate::HelpRequests();
        ASSERT_EQ(help.size(), 1u);
        EXPECT_EQ(help[0].rfind(helpFile + " command=1 data=" + std::to_string(context) + " window=", 0), 0u)
            << help[0];
    }
    uistate::ClearHelpRequests();
    // An id without help is not handled and adds no request; the one request seen afterwards comes
    // from ShowHelp, with the same context as id 0.
    EXPECT_EQ(Host().FireNamed("HelpOnCommand", {VarI4(18330), VarI4Ref(&handled)}), S_OK);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Host().FireNamed("ShowHelp", {VarI4(0), VarI4(0)}), S_OK);
    auto help = uistate::HelpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].rfind(helpFile + " command=1 data=149203 window=", 0), 0u);

    std::int32_t has = 0, allow = 0;
    EXPECT_EQ(Host().FireNamed("HasOptions", {VarI4Ref(&has)}), S_OK);
    EXPECT_EQ(has, 1);
    BSTR reason = nullptr;
    // reason starts null so the string the module returns is the only one to free.
    EXPECT_EQ(Host().FireNamed("QueryProceed", {VarBstr(AllocAnsi("U")), VarI4Ref(&allow), VarBstrRef(&reason)}), S_OK);
    EXPECT_EQ(allow, 1);
    EXPECT_EQ(AnsiOf(reason), "Junk message");
    SysFreeString(reason);
    // Notices the module ignores, and events not bound yet: answered, nothing happens.
    EXPECT_EQ(Host().FireNamed("SyncStarting", {VarBstr(AllocAnsi("U"))}), S_OK);
    EXPECT_EQ(Host().FireNamed("AppNotice", {VarBstr(AllocAnsi("a")), VarBstr(AllocAnsi("b"))}), S_OK);
    EXPECT_EQ(Host().FireNamed("FrameNotice", {VarI4(1), VarI4(2)}), S_OK);
    EXPECT_EQ(Host().FireNamed("Activate", {VarI4(1)}), S_OK);
    EXPECT_EQ(Host().FireNamed("SetPrivateDisplay", {VarI4(1)}), S_OK);
    // Messages without a filter are not the module's.
    EXPECT_EQ(Host().FireNamed("FilterMessage", {VarI4(0), VarI4(0x100), VarI4(0x74), VarI4(0), VarI4(0), VarI4(0),
                                                 VarI4(0), VarI4Ref(&handled)}),
              S_OK);
    EXPECT_EQ(handled, 0);
}

TEST_F(Spendix, PropertiesVerbShowsTheGeneralPage) {
    ASSERT_EQ(Create(), S_OK);
    std::string caption, text;
    std::vector<std::string> tabs;
    // Queued for the first modal form: records its caption and tab names, and reads the static
    // text "-1" only when the page is visible; Ok closes it.
    answers_.modalAnswers.push_back([&](ui::Form& f) {
        caption = f.caption;
        if (auto* t = dynamic_cast<ui::TabControl*>(f.findComponent("Tabs"))) tabs = t->tabs;
        auto* page = dynamic_cast<ui::Control*>(f.findComponent("PropertyPage"));
        auto* label = dynamic_cast<ui::Label*>(f.findComponent("-1"));  // the template's static text
        if (page && page->visible() && label) text = label->caption;
        return ui::Result::Ok;
    });
    EXPECT_EQ(Host().ShowProperties(), S_OK);
    // The verb opens the property frame holding the module's one page.
    EXPECT_EQ(answers_.modalDialogs, std::vector<std::string>{"PropertyFrame"});
    EXPECT_EQ(caption, "Spendix Control Properties");
    EXPECT_EQ(tabs, std::vector<std::string>{"General"});
    EXPECT_EQ(text, "TODO: Place controls to manipulate properties of Spendix Control on this dialog.");
}

// The page is made from dialog template 18800 (250 x 62 dialog units, MS
// Sans Serif 8, one static text): its size and its text's place in pixels
// at 6 x 13 pixels a character, its caption string 18061.
TEST_F(Spendix, ThePropertyPageIsMadeFromItsDialogTemplate) {
    // The module's own dialog table, read from its file, must hold template IDD_PROPPAGE exactly
    // once.
    auto* own = static_cast<const mfc::DialogTable*>(loader::core::FindFileResource(SPENDIX_MODULE, "dialogs"));
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->count(IDD_PROPPAGE), 1u);
    const mfc::DialogTemplate& tpl = own->at(IDD_PROPPAGE);
    EXPECT_EQ(std::vector<int>({tpl.cx, tpl.cy, tpl.fontSize}), std::vector<int>({250, 62, 8}));
    EXPECT_EQ(tpl.font, "MS Sans Serif");
    ASSERT_EQ(tpl.controls.size(), 1u);
    EXPECT_EQ(std::vector<int>({tpl.controls[0].x, tpl.controls[0].y, tpl.controls[0].cx, tpl.controls[0].cy}),
              std::vector<int>({7, 25, 229, 16}));

    ASSERT_EQ(Create(), S_OK);
    ComPtr<mfc::IPropertyPage> page;
    // Unlike the automation coclasses, the property page class can be made.
    ASSERT_EQ(CoCreateInstance(CLSID_SpendixPropPage, nullptr, CLSCTX_INPROC_SERVER, mfc::IPropertyPage::kIid,
                               page.OutVoid()),
              S_OK);
    mfc::PROPPAGEINFO info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(AnsiOf(info.pszTitle), "General");
    SysFreeString(info.pszTitle);
    // 375 x 101 follows from 250 x 62 units: 250 x 6 / 4 = 375 and 62 x 13 / 8 = 100.75, rounded
    // to 101.
    EXPECT_EQ(info.size.cx, 375);
    EXPECT_EQ(info.size.cy, 101);
    // Activating inside the host's main window makes the page window a child of it, found by name
    // below.
    ASSERT_EQ(page->Activate(Host().MainWindow(), nullptr, 1), S_OK);
    auto* main = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().MainWindow()));
    ui::Control* window = nullptr;
    for (ui::Control* c : main->children())
        if (c->name() == "PropertyPage") window = c;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::vector<int>({window->width(), window->height()}), std::vector<int>({375, 101}));
    EXPECT_NE(window->dumpState().find("template=18800"), std::string::npos) << window->dumpState();
    ASSERT_EQ(window->children().size(), 1u);
    auto* text = dynamic_cast<ui::Label*>(window->children()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->caption, "TODO: Place controls to manipulate properties of Spendix Control on this dialog.");
    // The values fit converting both edges and subtracting: left 7 x 6 / 4 = 10.5 gives 11, right
    // 236 x 6 / 4 = 354 gives width 343; top 25 x 13 / 8 = 40.625 gives 41, bottom 41 x 13 / 8 =
    // 66.625 gives 67, so height 26.
    EXPECT_EQ(std::vector<int>({text->left(), text->top(), text->width(), text->height()}),
              std::vector<int>({11, 41, 343, 26}));
    ASSERT_EQ(page->Deactivate(), S_OK);
}

// The README's commands, as a person runs them.
TEST_F(Spendix, TheReadmeCommands) {
    std::string out;
    // A relative --data path is placed under the user's folder; the rectable run below reads it
    // from there.
    ASSERT_EQ(testing::RunCommand(std::string(ORVO_DESKTOP_PROGRAM) + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data Expense/Expense.dat"
                                      " --event CloseUserFile --dump",
                                  &out),
              0)
        << out;
    EXPECT_NE(out.find("Form MerviDesktop \"Mervi Desktop\""), std::string::npos) << out;
    EXPECT_NE(out.find("    Panel Control "), std::string::npos) << out;
    EXPECT_NE(out.find("      Panel ExpenseView "), std::string::npos) << out;
    // The dump ends with the event's name and its result, which must be S_OK.
    EXPECT_NE(out.find("event=CloseUserFile\nresult=0x00000000"), std::string::npos) << out;
    std::string folder;
    userstore::User u;
    // The user's folder comes from the user store; a negative result means the user or folder was
    // not found.
    ASSERT_GE(userstore::FindUserByName("Orvo User", u), 0);
    ASSERT_GE(userstore::UserFolder(u.id, folder), 0);
    ASSERT_EQ(testing::RunCommand(std::string(RECTABLE_PROGRAM) + " '" + folder + "/Expense/Expense.dat'", &out), 0);
    EXPECT_NE(out.find("\"New York\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"Paris\""), std::string::npos) << out;
}

// The README's script: a record added and changed through the published
// automation object, printed per line; the list shows the new row after
// EndAutomation and the file holds it; a line that cannot be read stops
// the script and names the line.
TEST_F(Spendix, TheReadmeScript) {
    const std::string script = (dir_.path() / "script.txt").string();
    // Six lines, each printed as "n: value"; the vendor is 30 characters long.
    ASSERT_TRUE(files::WriteWholeFile(script, std::string("item = Pim.AddExpenseItem(\"Paris\", 2500.125)\n"
                                                          "item.Vendor = \"Abcdefghijklmnopqrstuvwxyz0123\"\n"
                                                          "item.Amount\n"
                                                          "Pim.CustomCurrency(4)\n"
                                                          "Pim.ExpenseTypeStringToId(\"lUnCh\")\n"
                                                          "Pim.CurrencyIdToInfo(23)\n")));
    std::string out;
    ASSERT_EQ(testing::RunCommand(std::string(ORVO_DESKTOP_PROGRAM) + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data Expense/Expense.dat"
                                      " --automation '" +
                                      script + "' --event CloseUserFile --dump",
                                  &out),
              0)
        << out;
    // The amount 2500.125 prints as 2500.12, the mixed-case type name resolves to 15, and index 4
    // fails with its error text without stopping the script.
    EXPECT_NE(out.find("1: (object)\n2: (empty)\n3: 2500.12\n4: error 0x80006012 0x80006012 - The specified index is "
                       "out of range. Note that collection indices are 0 based.\n5: 15\n"
                       "6: Symbol=$ Country=United States\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"$2500.12\" \"\" \"\" \"\" \"Paris\" selected"), std::string::npos) << out;
    std::string folder;
    userstore::User u;
    ASSERT_GE(userstore::FindUserByName("Orvo User", u), 0);
    ASSERT_GE(userstore::UserFolder(u.id, folder), 0);
    ASSERT_EQ(testing::RunCommand(std::string(RECTABLE_PROGRAM) + " '" + folder + "/Expense/Expense.dat'", &out), 0);
    // The file keeps the 30-character vendor cut to its first 24 characters, and category 2
    // (Paris).
    EXPECT_NE(out.find("category 2"), std::string::npos) << out;
    EXPECT_NE(out.find("amount \"2500.12\" vendor \"Abcdefghijklmnopqrstuvwx\""), std::string::npos) << out;

    ASSERT_TRUE(files::WriteWholeFile(script, std::string("Pim.DefaultCurrency\nPim.Item(1\nPim.DefaultCurrency\n")));
    out.clear();
    EXPECT_EQ(testing::RunCommand(std::string(ORVO_DESKTOP_PROGRAM) +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data Expense/Expense.dat"
                                      " --automation '" +
                                      script + "' 2>&1",
                                  &out),
              1)
        << out;
    EXPECT_NE(out.find("1: 23\n"), std::string::npos) << out;
    EXPECT_NE(out.find("script line 2: cannot read: \")\" expected"), std::string::npos) << out;
    EXPECT_EQ(out.find("3: "), std::string::npos) << out;
}

// The README's entering of expenses: New from the host's Edit menu, OK on the
// blank form (refused once), an expense, New, a second one, OK; then the
// second is deleted and the delete undone. The file keeps both, added.
// TZ pinned.
TEST_F(Spendix, EnteringExpensesEndToEnd) {
    // TZ=UTC fixes the dates that the rectable program prints.
    const std::string trip = dir_.str() + "/trip.dat", tz = "TZ=UTC ";
    std::string out;
    ASSERT_EQ(testing::RunCommand(
                  tz + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip +
                      "' --event Activate 1 --click 'Edit/New Expense...' --answer OK --answer OK"
                      " --fill 18338=12.50 --fill 18344=Deli --fill 18346=Lyon --fill 18301=2024-03-04 --answer New"
                      " --fill 18339=Taxi --fill 18338=7 --fill '18344=Cab Co' --answer OK"
                      " --command 32904 --answer OK --command 57643 --event CloseUserFile --dump 2>&1",
                  &out),
              0)
        << out;
    const std::string blank = "\"The Expense cannot be blank.\"";
    ASSERT_NE(out.find(blank), std::string::npos) << out;
    // The blank-form refusal appears once: the first OK is refused, the second dismisses the box.
    EXPECT_EQ(out.find(blank, out.find(blank) + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog PurgeDialog \"Delete Expense Items\""), std::string::npos) << out;
    // The host's menu bar, the module's items in it while active.
    EXPECT_NE(out.find("    \"&Edit\"\n      \"&Find...\"\n      \"&New Expense...\" Ctrl+N\n"
                       "      \"Ed&it Expense...\"\n      -\n      \"Sen&d To\"\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " '" + trip + "'", &out), 0) << out;
    // The first record has no type filled and gets 17 "Other"; the second keeps "7" as typed. Both
    // have status 1, so the undone delete left the second in place.
    for (const char* line :
         {"records (2):\n  #0 id 0 status 1 archived 0 private 0 category 0\n"
          "     date 2024-03-04 00:00:00 UTC, type 17 \"Other\", payment 7 \"Unfiled\", currency 23\n"
          "     amount \"12.50\" vendor \"Deli\" city \"Lyon\"",
          "  #1 id 0 status 1 archived 0 private 0 category 0\n"
          "     date 2024-03-04 00:00:00 UTC, type 23 \"Taxi\", payment 7 \"Unfiled\", currency 23\n"
          "     amount \"7\" vendor \"Cab Co\" city \"\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// The README's expense records: two records added with rectable, the first
// copied and deleted through the host's commands (the delete's question
// answered), the file closed; the clipboard holds the row's text line, the
// list shows the other record and the file keeps the deleted one with
// status 4. TZ pinned: dates are local midnights.
TEST_F(Spendix, ExpenseRecordsInTheHost) {
    const std::string trip = dir_.str() + "/trip.dat", tz = "TZ=UTC ";
    std::string out;
    // Two records in Paris, one on 3/4 and one on 3/10.
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " --add '" + trip +
                                      "' date=2024-03-04 type=23 amount=32 vendor=\"Cab Co\" category=Paris",
                                  &out),
              0)
        << out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " --add '" + trip +
                                      "' date=2024-03-10 type=5 amount=18 vendor=Deli city=Lyon category=Paris",
                                  &out),
              0)
        << out;
    // Row #0 is selected, copied and deleted (its question answered OK); --clipboard dumps what
    // the copy put there.
    ASSERT_EQ(testing::RunCommand(tz + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip +
                                      "' --select 18300=#0 --command 57634 --clipboard --command 32904 --answer OK"
                                      " --event CloseUserFile --dump 2>&1",
                                  &out),
              0)
        << out;
    // The clipboard text starts with \r\n and separates fields with tabs; the list holds only the
    // 3/10 record and the card shows it.
    for (const char* line :
         {"clipboard.format=CF_TEXT\nclipboard.format=EXPENSE_CLIP_FMT\n",
          "clipboard.text=\\r\\n3/4/2024\\tTaxi\\t$32.00\\tUnfiled\\tCab Co\\t\\tParis\n",
          "Dialog PurgeDialog \"Delete Expense Items\"", "-> presses OK", "event=CloseUserFile\nresult=0x00000000",
          "        ListView 18300 columns=\"Date\",\"Type\",\"Amount\",\"\",\"\",\"\",\"Category\" "
          "count=1 mode=report",
          "          \"3/10/2024\" \"Dinner\" \"$18.00\" \"\" \"\" \"\" \"Paris\" selected\n",
          "        Card 2002 header=\"Paris\" title=\"Dinner\"\n          \"Date: 3/10/2024\"\n",
          "          \"Vendor: Deli\"\n          \"City: Lyon\"\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Everything after the start of the dump must lack "Cab Co", so the deleted row is gone from
    // the view; it appears earlier in the clipboard text.
    const auto dump = out.find("Form MerviDesktop");
    ASSERT_NE(dump, std::string::npos);
    EXPECT_EQ(out.find("Cab Co", dump), std::string::npos) << out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " '" + trip + "'", &out), 0) << out;
    // The deleted record stays in the file with status 4.
    EXPECT_NE(out.find("  #0 id 0 status 4 archived 0 private 0 category 1\n"
                       "     date 2024-03-04 00:00:00 UTC, type 23 \"Taxi\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("vendor \"Cab Co\""), std::string::npos) << out;
}

// The README's import, export and Send To: both records exported as
// comma-separated text and, through the archive filter with a ".txt" name,
// to "all.exa"; both sent to the spreadsheet; the text file imported back.
TEST_F(Spendix, ImportExportAndSendToInTheHost) {
    const std::string d = dir_.str(), trip = d + "/trip.dat", tz = "TZ=UTC ";
    std::string out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " --add '" + trip +
                                      "' date=2024-03-04 type=23 amount=32 vendor=\"Cab Co\" category=Paris",
                                  &out),
              0)
        << out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " --add '" + trip +
                                      "' date=2024-03-10 type=5 amount=18 vendor=Deli city=Lyon category=Paris",
                                  &out),
              0)
        << out;
    // Shared start of both host runs; each run adds its own steps.
    const std::string host = tz + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                             " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip + "'";
    // Two exports: the first to out.csv with the default filter; the second with filter 3 and the
    // name all.txt, which lands in all.exa. Both rows are then selected (+#1 adds to #0) and sent
    // to the spreadsheet.
    ASSERT_EQ(testing::RunCommand(host + " --command 18327 --range 1 --pick '" + d +
                                      "/out.csv' --answer OK --command 18327 --range 1 --filter 3 --pick '" + d +
                                      "/all.txt' --select 18300=#0 --select 18300=+#1 --command 5825"
                                      " --event CloseUserFile 2>&1",
                                  &out),
              0)
        << out;
    EXPECT_NE(out.find("SaveDialog \"Export\" --range 1 --filter 3 ->"), std::string::npos) << out;
    EXPECT_NE(out.find("\"The items were exported.\""), std::string::npos) << out;
    // Python's csv module reads the text file.
    out.clear();
    // The text file is read back as cp1252 and each row is printed joined with "|".
    ASSERT_EQ(testing::RunCommand(
                  "python3 -c \"import csv,sys\n"
                  "for r in csv.reader(open(sys.argv[1],newline='',encoding='cp1252')): print('|'.join(r))\" '" +
                      d + "/out.csv'",
                  &out),
              0);
    // The export writes plain amounts ("32") and the currency symbol in its own column.
    EXPECT_EQ(out,
              "Date|Type|Amount|Currency|Payment|Vendor|City|Attendees|Note|Category|Private\n"
              "3/4/2024|Taxi|32|$|Unfiled|Cab Co||||Paris|0\n"
              "3/10/2024|Dinner|18|$|Unfiled|Deli|Lyon|||Paris|0\n");
    // The archive filter wrote all.exa; no all.txt was made.
    EXPECT_FALSE(files::Exists(d + "/all.txt"));
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " '" + d + "/all.exa'", &out), 0) << out;
    EXPECT_NE(out.find("records (2):"), std::string::npos) << out;
    EXPECT_NE(out.find("vendor \"Cab Co\""), std::string::npos) << out;
    EXPECT_NE(out.find("vendor \"Deli\""), std::string::npos) << out;
    out.clear();
    ASSERT_EQ(testing::RunCommand(
                  "python3 -c \"import csv,sys\n"
                  "for r in csv.reader(open(sys.argv[1],newline='',encoding='cp1252')): print('|'.join(r))\" '" +
                      hostapps::SheetPath() + "'",
                  &out),
              0);
    // The spreadsheet starts with a row of nine empty cells, and its amounts carry the symbol and
    // two decimals.
    EXPECT_EQ(out,
              "||||||||\n"
              "Date|Expense Type|Amount|Payment Type|Vendor|City|Category|Attendees|Note\n"
              "3/4/2024|Taxi|$32.00|Unfiled|Cab Co||Paris||\n"
              "3/10/2024|Dinner|$18.00|Unfiled|Deli|Lyon|Paris||\n");
    // Imported back: four records.
    ASSERT_EQ(testing::RunCommand(
                  host + " --command 18329 --pick '" + d + "/out.csv' --answer OK --event CloseUserFile 2>&1", &out),
              0)
        << out;
    // Importing out.csv adds its two rows to the two already there.
    EXPECT_NE(out.find("\"2 item(s) imported.\""), std::string::npos) << out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " '" + trip + "'", &out), 0) << out;
    EXPECT_NE(out.find("records (4):"), std::string::npos) << out;
}

// The host's settings decide how private records show: hidden when the
// host does not show them, masked when it masks them; a host without a
// settings block gives the defaults (shown, not masked).
TEST_F(Spendix, PrivateRecordsFollowTheHostsSettings) {
    {
        // Two records, the second marked private.
        rectables::CExpenseTable t;
        for (bool isPrivate : {false, true}) {
            rectables::CExpenseRecord r(t, 1);
            ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
            r.SetPrivate(isPrivate);
        }
        ASSERT_EQ(t.SaveTo(data_), rectables::kOk);
    }
    // The host's showprivate and maskprivate values, whether it answers with no settings block,
    // and the list state and row count expected.
    struct Case {
        int show, mask;
        bool noBlock;
        const char* state;
        int rows;
    } cases[] = {{1, 0, false, "count=2 mode=report", 2},
                 {0, 0, false, "count=1 mode=report", 1},
                 {1, 1, false, "count=2 mode=report masking", 2},
                 {0, 1, true, "count=2 mode=report", 2}};
    for (const Case& c : cases) {
        // A new host for each case, since the settings are set before the control is made.
        host_.reset();
        Host().SetUser("Orvo User", data_);
        Host().SetSetting("showprivate", c.show);
        Host().SetSetting("maskprivate", c.mask);
        Host().AnswerSettingsWithoutBlockForTesting(c.noBlock);
        ASSERT_EQ(Create(), S_OK);
        // Lets pending messages run so the view has loaded the file before its list is read.
        app_.processMessages();
        ui::Control* view = Find("ExpenseView");
        ASSERT_NE(view, nullptr);
        ui::Control* list = nullptr;
        for (ui::Control* ch : view->children())
            if (ch->name() == "18300") list = ch;
        ASSERT_NE(list, nullptr);
        EXPECT_NE(list->dumpState().find(c.state), std::string::npos) << list->dumpState();
        const auto messages = Host().WindowMessages();
        // Each case expects the message "0xBECA wParam=0" among the host window's messages.
        EXPECT_NE(std::find(messages.begin(), messages.end(), "0xBECA wParam=0"), messages.end());
    }
}

// The host's clipboard, delete and select-all commands reach the list, with
// their menu states; the card follows the selection.
// The module's items in the host's menu bar, clicked as a person clicks
// them: a click asks UpdateCommand first, so Edit Expense without a
// selected row runs nothing and with one opens the dialog; New Expense
// (whose state the view does not answer) runs through ExecuteCommand. The
// items go with the deactivation, and with the control.
TEST_F(Spendix, TheModulesMenusInTheHostRunThroughTheCommandState) {
    {
        // One record, so there is a row to select.
        rectables::CExpenseTable t;
        rectables::CExpenseRecord r(t, 1);
        ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
        r.SetVendor("first");
        ASSERT_EQ(t.SaveTo(data_), rectables::kOk);
    }
    Host().SetUser("Orvo User", data_);
    ASSERT_EQ(Create(), S_OK);
    app_.processMessages();
    auto* main = static_cast<ui::Form*>(uistate::WindowOfHandle(Host().MainWindow()));
    ASSERT_NE(main, nullptr);
    ui::MenuItem* edit = main->mainMenu().find("Edit");
    ASSERT_NE(edit, nullptr);
    // Before activation, Edit holds only the host's own two items.
    EXPECT_EQ(edit->count(), 2);
    EXPECT_EQ(Host().FireNamed("Activate", {VarI4(1)}), S_OK);
    ui::MenuItem* newItem = edit->find("New Expense...");
    ui::MenuItem* editItem = edit->find("Edit Expense...");
    ASSERT_NE(newItem, nullptr);
    ASSERT_NE(editItem, nullptr);
    EXPECT_EQ(newItem->shortcut, ui::Shortcut::Ctrl('N'));
    ASSERT_NE(main->mainMenu().find("View")->find("Sort By"), nullptr);
    // Only the host's "> Menu " lines, which record how each menu click went.
    auto menuLog = [this] {
        std::vector<std::string> out;
        for (const std::string& l : Host().CallLog())
            if (l.rfind("> Menu ", 0) == 0) out.push_back(l);
        return out;
    };
    // The fill selects row 0; without a selection Edit Expense is disabled.
    auto* area = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().ControlArea()));
    ui::ListView* list = nullptr;
    // The list lies deeper than Find reaches, so the walk visits every level.
    std::function<void(ui::Control*)> walk = [&](ui::Control* at) {
        for (ui::Control* c : at->children()) {
            if (auto* l = dynamic_cast<ui::ListView*>(c); l && c->name() == "18300") list = l;
            walk(c);
        }
    };
    walk(area);
    ASSERT_NE(list, nullptr);
    // With a row selected the click below opens the Edit Expense dialog, using the first queued
    // answer.
    ASSERT_EQ(list->selectRow(ui::RowRef::Parse("#0")), ui::Drive::Done);
    std::vector<std::string> titles;
    answers_.modalAnswers.push_back([&](ui::Form& f) {
        titles.push_back(f.caption);
        return ui::Result::Cancel;
    });
    EXPECT_TRUE(editItem->click());
    // With no selection, UpdateCommand reports the item disabled, so the click runs nothing and no
    // dialog opens.
    list->setSelected(nullptr);
    EXPECT_TRUE(editItem->click());
    // Queued only now, so a dialog opened by the disabled click would have taken it and shown up
    // in titles.
    answers_.modalAnswers.push_back([&](ui::Form& f) {
        titles.push_back(f.caption);
        return ui::Result::Cancel;
    });
    EXPECT_TRUE(newItem->click());
    EXPECT_EQ(titles, (std::vector<std::string>{"Edit Expense", "New Expense"}));
    // The log records the enabled click, the disabled one, and New Expense handled through
    // ExecuteCommand.
    EXPECT_EQ(menuLog(),
              (std::vector<std::string>{"> Menu 18332 handled=1", "> Menu 18332 disabled", "> Menu 18328 handled=1"}));
    // Deactivation removes the module's items: Edit is back to two and View is emptied; activation
    // adds them back, and destroying the control removes them again.
    EXPECT_EQ(Host().FireNamed("Activate", {VarI4(0)}), S_OK);
    EXPECT_EQ(edit->count(), 2);
    EXPECT_EQ(main->mainMenu().find("View")->count(), 0);
    EXPECT_EQ(Host().FireNamed("Activate", {VarI4(1)}), S_OK);
    EXPECT_GT(edit->count(), 2);
    Host().DestroyControl();
    EXPECT_EQ(edit->count(), 2);
    EXPECT_EQ(main->mainMenu().find("File")->count(), 1);
}

TEST_F(Spendix, TheHostsEditCommandsAndTheirStates) {
    {
        rectables::CExpenseTable t;
        for (const char* vendor : {"first", "second"}) {
            rectables::CExpenseRecord r(t, 1);
            ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
            r.SetVendor(vendor);
        }
        ASSERT_EQ(t.SaveTo(data_), rectables::kOk);
    }
    Host().SetUser("Orvo User", data_);
    // With confirm at 0 the delete below asks no question.
    Host().SetSetting("confirm", 0);
    ASSERT_EQ(Create(), S_OK);
    app_.processMessages();  // the view state loads once the window is there
    std::function<ui::Control*(ui::Control*, const std::string&)> find = [&](ui::Control* at,
                                                                             const std::string& name) -> ui::Control* {
        for (ui::Control* c : at->children()) {
            if (c->name() == name) return c;
            if (ui::Control* d = find(c, name)) return d;
        }
        return nullptr;
    };
    auto* area = static_cast<ui::Control*>(uistate::WindowOfHandle(Host().ControlArea()));
    auto* list = dynamic_cast<ui::ListView*>(find(area, "18300"));
    ASSERT_NE(list, nullptr);
    // Returns the enabled flag when the command is handled, and -1 when it is not; the outputs
    // start at 7.
    auto update = [&](std::int32_t id) {
        std::int32_t handled = 7, enabled = 7, checked = 7, radio = 7;
        EXPECT_EQ(Host().FireNamed("UpdateCommand", {VarI4(id), VarI4Ref(&handled), VarI4Ref(&enabled),
                                                     VarI4Ref(&checked), VarI4Ref(&radio)}),
                  S_OK);
        return handled ? enabled : -1;
    };
    // Row 0 is selected after the fill; nothing on the clipboard yet.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->selectedIndex(), 0);
    // Copy, cut, delete and select all are enabled with row 0 selected; paste (57637) is disabled
    // with nothing copied yet; 33931 is not handled by UpdateCommand.
    for (auto [id, want] : {std::pair{57634, 1}, std::pair{57635, 1}, std::pair{32904, 1}, std::pair{32901, 1},
                            std::pair{57637, 0}, std::pair{33931, -1}})
        EXPECT_EQ(update(id), want) << id;
    // After the copy, paste is enabled.
    EXPECT_EQ(Execute(57634), 1);
    EXPECT_EQ(update(57637), 1);
    EXPECT_EQ(Execute(57637), 1);  // pasted back: three rows, the new one selected
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->selectedCount(), 1);
    EXPECT_EQ(Execute(32901), 1);  // select all
    EXPECT_EQ(list->selectedCount(), 3);
    // 33931 reports no state through UpdateCommand, but ExecuteCommand runs it and removes the
    // three rows.
    EXPECT_EQ(Execute(33931), 1);  // deleted without a question or undo
    EXPECT_TRUE(answers_.modalDialogs.empty());
    EXPECT_EQ(list->count(), 0);
    // With the list empty, copy, cut, delete and select all are disabled.
    for (int id : {57634, 57635, 32904, 32901}) EXPECT_EQ(update(id), 0) << id;
    auto* card = find(area, "2002");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->dumpState().find("header=\"\""), std::string::npos) << card->dumpState();
    EXPECT_EQ(Host().FireNamed("CloseUserFile", {VarBstr(AllocAnsi("Orvo User")), VarBstr(AllocAnsi(data_))}), S_OK);
    rectables::CExpenseTable back;
    ASSERT_EQ(back.OpenFrom(data_, 0), rectables::kOk);
    // After the save the file still counts three records, although the list shows none.
    EXPECT_EQ(back.GetRecordCount(), 3);
}

}  // namespace
}  // namespace orvo::expense

namespace orvo::expense {
namespace {

// The README's expense view: two Paris records and one New York record;
// Paris picked, sorted by type, the card hidden, the host's find asked for
// "Deli", the status counter updated and the file closed. The find's hit,
// the list, the button's text and the counter show; the file keeps the
// view state and the profile the hidden card. TZ pinned.
TEST_F(Spendix, TheExpenseViewEndToEnd) {
    const std::string trip = dir_.str() + "/trip.dat", tz = "TZ=UTC ";
    std::string out;
    // Two Paris records (32 and 18.40) and one New York record (25).
    for (const char* record : {"date=2024-03-04 type=23 amount=32 vendor=\"Cab Co\" category=Paris",
                               "date=2024-03-10 type=5 amount=18.40 vendor=Deli category=Paris",
                               "date=2024-03-12 type=13 amount=25 vendor=\"Deli Two\" \"category=New York\""})
        ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " --add '" + trip + "' " + record, &out), 0) << out;
    // The steps pick Paris, sort by type, hide the card (1095), find "Deli" and run 32927 before
    // the file is closed.
    ASSERT_EQ(testing::RunCommand(tz + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip +
                                      "' --select 18302=Paris --select 18323=Type --click 1095"
                                      " --event SetFindText Deli 0 0 --event FindNext --command 32927"
                                      " --event CloseUserFile --dump 2>&1",
                                  &out),
              0)
        << out;
    // The total shows $ 50.40, which is 32 + 18.40 for Paris alone; sorting by type puts Dinner
    // before Taxi; the button reads "Sh&ow Details" because the card is hidden.
    for (const char* line : {"text=3/10/2024 Dinner\nwhere=$18.40\nitemId=", "found=1\n", "    [1] \"1 of 2\"",
                             "        ComboBox 18302 text=\"Paris\"", "        ComboBox 18323 text=\"Type\" index=1",
                             "        Button 1095 \"Sh&ow Details\"",
                             "count=2 mode=report font=8pt focused\n"
                             "          \"3/10/2024\" \"Dinner\" \"$18.40\" \"\" \"\" \"\" \"Paris\" selected\n"
                             "          \"3/4/2024\" \"Taxi\" \"$32.00\" \"\" \"\" \"\" \"Paris\"\n",
                             "        draws \"Total:\"", "        draws \"$ 50.40\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // With the card hidden, the dump has no Card 2002.
    EXPECT_EQ(out.find("Card 2002"), std::string::npos) << out;
    ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " '" + trip + "'", &out), 0) << out;
    // The view state is written into the file on close.
    EXPECT_NE(out.find("view state: default category 1, selection \"10\", top row \"0\", show currency 1, list by 1"),
              std::string::npos)
        << out;
    // The default -1 separates a missing key from a saved 0: the run saved ShowCardPane=0 in the
    // profile.
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "ShowCardPane", -1), 0);
}

// The README's currencies: the total's Adjust asks the franc's rate once
// (offered from the default file in the direction "1 franc is worth ..."),
// the answer lands in the user's rate file and the total; the host's
// options open the preferences, whose custom currency and unit the file
// keeps. TZ and the locale pinned.
TEST_F(Spendix, CurrenciesAndRatesEndToEnd) {
    // LANG and LC_ALL pinned with TZ so number and date formats in the dialogs are fixed.
    const std::string trip = dir_.str() + "/trip.dat", env = "TZ=UTC LANG=C LC_ALL=C ";
    std::string out;
    // Two records in currency 23 (10 and 20) and one in currency 7 (30).
    for (const char* record :
         {"date=2024-03-04 type=5 currency=23 amount=10", "date=2024-03-05 type=5 currency=23 amount=20",
          "date=2024-03-06 type=5 currency=7 amount=30"})
        ASSERT_EQ(testing::RunCommand(env + RECTABLE_PROGRAM + " --add '" + trip + "' " + record, &out), 0) << out;
    ASSERT_EQ(testing::RunCommand(env + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip +
                                      "' --command 18479 --answer \"Adjust Currency Rates...\" --fill 18469=0.5"
                                      " --answer OK --answer OK --event ShowOptions 0 --fill 18452=Euroland"
                                      " --fill '18473=EU$' --fill 18333=Kilometers --answer OK"
                                      " --event CloseUserFile --dump 2>&1",
                                  &out),
              0)
        << out;
    // The offered rate 0.137 comes from the default file; with the answer 0.5 the total becomes 10
    // + 20 + 30 x 0.5 = 45, shown as "$ 45.00".
    for (const char* line :
         {"Dialog CTotalCurrencyDlg \"Currency\"", "Dialog CConversionRateDlg \"Conversion Rate\"",
          "Label 18470 \"Please enter the conversion rate for,\\n\\rF (France) and $ (United States):\"",
          "ComboBox 18468 text=\"F1 (France)\" index=1", "Edit 18469 text=\"0.137000000000000\"",
          "Dialog COrvoPropertySheet \"Preferences\"", "draws \"$ 45.00\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The rate dialog was shown once only.
    const auto first = out.find("Dialog CConversionRateDlg");
    EXPECT_EQ(out.find("Dialog CConversionRateDlg", first + 1), std::string::npos) << out;
    // The answered rate lands in the user's rate file named by the profile.
    const std::string user = CurrencyRateFile::FromProfile().UserFile();
    std::string rates;
    ASSERT_TRUE(files::ReadWholeFile(user, &rates)) << user;
    EXPECT_NE(rates.find("$(United States)_F(France)=0.5"), std::string::npos) << rates;
    ASSERT_EQ(testing::RunCommand(env + RECTABLE_PROGRAM + " '" + trip + "'", &out), 0) << out;
    // The first custom currency takes the filled name and symbol and is dirty; the second is
    // unchanged; the distance unit is Kilometers, "km".
    EXPECT_NE(out.find("  custom 0: 38 (\"Euroland\" \"EU$\" locale 1033) dirty 1"), std::string::npos) << out;
    EXPECT_NE(out.find("  custom 1: 39 (\"\" \"\" locale 1033) dirty 0"), std::string::npos) << out;
    EXPECT_NE(out.find("  distance unit 1: 254 (\"Kilometers\" \"km\" locale 1033)"), std::string::npos) << out;
}

// The host's find, go-to, private mode and colour notices reach the view.
TEST_F(Spendix, TheHostsFindGoToAndPrivateModes) {
    {
        rectables::CExpenseTable t;
        // Category 1 is Paris and 2 is Rome.
        ASSERT_EQ(t.GetCategoryManager()->Add(1, 128, "Paris", false), rectables::kOk);
        ASSERT_EQ(t.GetCategoryManager()->Add(2, 129, "Rome", false), rectables::kOk);
        // One Paris record, then two Rome records, the first of them private; with default
        // category 1 the list opens showing only the Paris one.
        for (auto [vendor, category, isPrivate] :
             {std::tuple{"Deli", 1, false}, std::tuple{"Deli secret", 2, true}, std::tuple{"Deli Rome", 2, false}}) {
            rectables::CExpenseRecord r(t, 1);
            ASSERT_EQ(t.AppendBlankRecord(r), rectables::kOk);
            r.SetVendor(vendor);
            r.SetCategoryId(category);
            r.SetPrivate(isPrivate);
        }
        t.SetDefaultCategory(1);
        ASSERT_EQ(t.SaveTo(data_), rectables::kOk);
    }
    Host().SetUser("Orvo User", data_);
    ASSERT_EQ(Create(), S_OK);
    app_.processMessages();
    ui::Control* view = Find("ExpenseView");
    ASSERT_NE(view, nullptr);
    ui::ListView* list = nullptr;
    for (ui::Control* c : view->children())
        if (c->name() == "18300") list = dynamic_cast<ui::ListView*>(c);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(Host().FireNamed("SetFindText", {VarBstr(AllocAnsi("deli")), VarI4(0), VarI4(0)}), S_OK);
    std::vector<std::int32_t> items;
    // FindNext is called until it reports found 0; the match is case-insensitive and crosses
    // categories, so all three items come back, the private one included. Both BSTRs are freed
    // each round.
    for (;;) {
        BSTR text = nullptr, where = nullptr;
        std::int32_t item = -1, found = 7;
        EXPECT_EQ(
            Host().FireNamed("FindNext", {VarBstrRef(&text), VarBstrRef(&where), VarI4Ref(&item), VarI4Ref(&found)}),
            S_OK);
        SysFreeString(text);
        SysFreeString(where);
        if (!found) break;
        items.push_back(item);
    }
    EXPECT_EQ(items, (std::vector<std::int32_t>{0, 1, 2}));  // private records shown
    // Go to the Rome record: the category switches to Rome.
    EXPECT_EQ(Host().FireNamed("GotoItem", {VarI4(2), VarI4(1)}), S_OK);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->selectedIndex(), 1);
    // Host 1 hides private records, 2 masks them, 3 shows them.
    for (auto [host, rows, masking] : {std::tuple{1, 1, false}, std::tuple{2, 2, true}, std::tuple{3, 2, false}}) {
        EXPECT_EQ(Host().FireNamed("SetPrivateDisplay", {VarI4(host)}), S_OK);
        EXPECT_EQ(list->count(), rows) << host;
        EXPECT_EQ(list->dumpState().find("masking") != std::string::npos, masking) << host;
    }
    EXPECT_EQ(Host().FireNamed("SysColorsChanged", {VarI4(1)}), S_OK);
    // Text that matches nothing gives found 0.
    EXPECT_EQ(Host().FireNamed("SetFindText", {VarBstr(AllocAnsi("nothing")), VarI4(0), VarI4(0)}), S_OK);
    std::int32_t found = 7, item = 9;
    BSTR text = nullptr, where = nullptr;
    EXPECT_EQ(Host().FireNamed("FindNext", {VarBstrRef(&text), VarBstrRef(&where), VarI4Ref(&item), VarI4Ref(&found)}),
              S_OK);
    EXPECT_EQ(found, 0);
    SysFreeString(text);
    SysFreeString(where);
}

// The expense report as a person prints it: two lunches and a taxi in
// dollars and a lunch in francs in the week of 3 March 2024, printed with
// both parts through the host's command 57607; the job is a PDF in the
// printer's folder with the summary, then each expense.
TEST_F(Spendix, PrintingTheExpenseReportWritesAPdfJob) {
    const std::string trip = dir_.str() + "/trip.dat", tz = "TZ=UTC ";
    std::string out;
    // Three dollar records and one in currency 7, all in the week of 3 March.
    for (const char* fields :
         {"date=2024-03-04 type=15 amount=12.50 vendor=Deli", "date=2024-03-05 type=15 amount=7.50 vendor=Cafe",
          "date=2024-03-06 type=23 amount=20 vendor=\"Cab Co\"",
          "date=2024-03-07 type=15 amount=30 currency=7 vendor=Bistro"}) {
        ASSERT_EQ(testing::RunCommand(tz + RECTABLE_PROGRAM + " --add '" + trip + "' " + fields, &out), 0) << out;
    }
    // Deleted first so a job left by an earlier run cannot pass the check; its result is ignored,
    // since the file may not be there.
    const std::string job = text::JoinPath(printer::JobFolder(), "job-0001.pdf");
    (void)files::DeleteFile(job);
    // The print command with 18439 set to 1 and the dialog answered OK.
    ASSERT_EQ(testing::RunCommand(tz + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip +
                                      "' --command 57607 --fill 18439=1 --answer OK 2>&1",
                                  &out),
              0)
        << out;
    EXPECT_NE(out.find("handled=1"), std::string::npos) << out;
    ASSERT_TRUE(files::FileExists(job)) << out;
    EXPECT_EQ(printer::testutil::PdfPageCount(job), 2);
    const std::string text = printer::testutil::PdfText(job);
    // Each string is searched after the last hit, so the order is checked too: the summary, then
    // each expense's "Amount:" before its vendor.
    std::size_t at = 0;
    for (const char* want :
         {"Expense List for Orvo User", "Currency Exchange Rates", "Week of 3/3/2024 - 3/9/2024", "Week Totals",
          "Totals", "Amount:", "Deli", "Amount:", "Cafe", "Amount:", "Cab Co", "Amount:", "Bistro"}) {
        const auto found = text.find(want, at);
        ASSERT_NE(found, std::string::npos) << want << "\n" << text;
        at = found + 1;
    }
    std::string log;
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(printer::JobFolder(), "jobs.log"), &log));
    EXPECT_NE(log.find("job-0001.pdf title=Expense pages=2 copies=1\n"), std::string::npos) << log;

    // The copies typed into the dialog reach the job (the summary alone: one page).
    ASSERT_EQ(testing::RunCommand(tz + ORVO_DESKTOP_PROGRAM + " --install " + SPENDIX_MODULE +
                                      " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + trip +
                                      "' --command 57607 --fill 1154=2 --answer OK 2>&1",
                                  &out),
              0)
        << out;
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(printer::JobFolder(), "jobs.log"), &log));
    // The log is read again and matched without the job's name.
    EXPECT_NE(log.find(" title=Expense pages=1 copies=2\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace orvo::expense
