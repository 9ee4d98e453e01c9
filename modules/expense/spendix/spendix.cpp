// The expense module's server: the module object with its start and end,
// the control that the desktop host creates, its property page, the sink's
// event bindings, the class factories and the four exports. Everything the
// module does with its data lives in the document and the view
// (modules/expense); this file binds them to the hosting framework.
#include <memory>
#include <new>
#include <stdexcept>

#include "modules/expense/automation.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "modules/expense/spendix/currency_templates.h"
#include "modules/expense/spendix/expense_dialog_templates.h"
#include "modules/expense/spendix/page_template.h"
#include "modules/expense/transfer.h"
#include "modules/hosting/host_control.h"
#include "modules/hosting/module_server.h"
#include "modules/hosting/sink_object.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/transito.h"

namespace orvo::expense {
namespace {

using namespace com;
using hosting::CSinkObject;
using hosting::EventArgs;

// ---- the module's own resources ---------------------------------------------------------------

// The module's own strings; the language library holds the translated
// ones, which serve once it is loaded.
const mfc::StringTable kStrings = {
    {IDS_APP_NAME, "Orvo Desktop"},
    {IDS_CONTROL_TYPENAME, "Spendix Control"},
    {IDS_PROPPAGE_TYPENAME, "Spendix Property Page"},
    {IDS_PROPPAGE_CAPTION, "General"},
    {IDS_EXPENSE, "Expense"},
};

// The control's and sink's entries, then the automation model's ten
// interfaces and coclasses.
TypeLibDesc MakeTypeLib() {
    TypeLibDesc lib{LIBID_OrvoExpense,
                    1,
                    0,
                    1033,
                    "OrvoExpense",
                    "Orvo Desktop Expense Module",
                    {{DIID__DSpendix, "_DSpendix", false, true, {}},
                     {DIID__DSpendixEvents, "_DSpendixEvents", false, true, {}},
                     {IID_ISinkObject, "ISinkObject", true, true, {}}},
                    {{CLSID_Spendix, "Spendix", true}, {CLSID_SinkObject, "SinkObject", true}}};
    for (const InterfaceDesc& i : AutomationInterfaces()) lib.interfaces.push_back(i);
    for (const CoclassDesc& c : AutomationCoclasses()) lib.coclasses.push_back(c);
    return lib;
}
const TypeLibDesc kTypeLib = MakeTypeLib();

const mfc::DialogTable kDialogs = {
    {IDD_PROPPAGE, PropertyPageTemplate()},
    {IDD_CONVERSION_RATE, ConversionRateTemplate()},
    {IDD_TOTAL_CURRENCY, TotalCurrencyTemplate()},
    {IDD_EXPENSE_PREFERENCES, ExpensePreferencesTemplate()},
    {IDD_EXPENSE_GENERAL, ExpenseGeneralTemplate()},
    {IDD_EXPENSE_ATTENDEES, ExpenseTextTemplate(IDD_EXPENSE_ATTENDEES, "Attendees", IDC_ATTENDEES_TEXT)},
    {IDD_EXPENSE_NOTE, ExpenseTextTemplate(IDD_EXPENSE_NOTE, "Note", IDC_NOTE_TEXT)}};

[[maybe_unused]] const bool kResources =
    (mfc::RegisterModuleStrings(&kStrings, &kStrings), mfc::RegisterModuleDialogs(&kDialogs, &kDialogs),
     !RegisterModuleTypeLib(&kTypeLib, &kTypeLib).empty());

// ---- the module object -------------------------------------------------------------------------

class CSpendixApp : public mfc::COleControlModule, public mfc::CCmdTarget {
public:
    CSpendixApp() {
        OnCommand(mfc::ID_HELP, [] {
            if (mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd) main->OnHelp();
        });
    }
    bool InitInstance() override {
        if (!COleControlModule::InitInstance()) return false;
        hosting::ComModule::Instance().Init();
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        // The name comes from the module's own table: the language library
        // is not loaded yet.
        s->appName = mfc::LoadString(IDS_APP_NAME);
        language_ = hosting::LoadModuleLanguage(kLanguageLibrary);
        s->helpFile = kHelpFileName;
        // The suite's starts give no result: a library that failed to start
        // is not the module's to see, and the module starts all the same.
        orvocore::InitOrvocore5DLL();
        rectables::InitTables5DLL();
        transito::InitImpExp5DLL();
        orvoui::UILibraryInit();
        orvoshare::ShareLibraryInit();
        return true;
    }
    int ExitInstance() override {
        ReleaseHeldWordBasic();
        hosting::FreeModuleLanguage(language_);
        hosting::ComModule::Instance().Term();
        return COleControlModule::ExitInstance();
    }

private:
    loader::Module language_ = loader::kNoModule;
};

CSpendixApp theApp;

// ---- the sink --------------------------------------------------------------------------------

class ExpenseSink : public CSinkObject {
public:
    using CSinkObject::CSinkObject;
    CExpenseView* view = nullptr;
    CExpenseDoc* document = nullptr;
    // The host's find: its text and two options, kept for FindNext.
    std::string findText;
    std::int32_t findA = 0, findB = 0;
};

ExpenseSink& Of(CSinkObject& sink) { return static_cast<ExpenseSink&>(sink); }

bool HasPrompt(std::int32_t id) {
    for (int c : kPromptCommands)
        if (c == id) return true;
    return false;
}

// A user's file that cannot be opened for changes, or a save that failed,
// is the host's failure too: the event answers it with the box's text
// (what is shown stays, read-only).
void OnOpenUserFile(CSinkObject& s, EventArgs& a) {
    ExpenseSink& sink = Of(s);
    if (!sink.document) return;
    const bool opened = sink.document->OpenData(a.Text(1));
    if (sink.view) sink.view->OnInitialUpdate();
    if (!opened) throw std::runtime_error(sink.document->ReadOnlyReason());
}
void OnCloseUserFile(CSinkObject& s, EventArgs& a) {
    CExpenseDoc* doc = Of(s).document;
    if (!doc || !doc->GetTable() || doc->CloseData(a.Text(1)) || doc->IsReadOnly()) return;
    throw std::runtime_error(doc->ShowSaveFailed(a.Text(1)));
}
void OnExecuteCommand(CSinkObject& s, EventArgs& a) { hosting::ExecuteCommand(Of(s).view, a); }
void OnUpdateCommand(CSinkObject& s, EventArgs& a) { hosting::UpdateCommand(Of(s).view, a); }
void OnGetCommandPrompt(CSinkObject&, EventArgs& a) {
    const std::int32_t id = a.Long(0);
    if (!HasPrompt(id)) {
        a.SetLong(1, 0);
        return;
    }
    a.SetText(2, mfc::LoadString(id));
    a.SetLong(1, 1);
}
void OnHasOptions(CSinkObject&, EventArgs& a) { a.SetLong(0, 1); }
void OnShowOptions(CSinkObject& s, EventArgs&) {
    if (CExpenseView* view = Of(s).view) view->Rates().OnPreferences();
}
void OnHelpOnCommand(CSinkObject& s, EventArgs& a) {
    CExpenseView* view = Of(s).view;
    const std::int32_t id = a.Long(0);
    if (!view || (id != 0 && !HasPrompt(id))) {
        a.SetLong(1, 0);
        return;
    }
    mfc::WinHelp(uistate::HandleOfWindow(&view->window()), hosting::HelpFilePath(kHelpFileName), mfc::HELP_CONTEXT,
                 id == 0 ? kHelpContents : 0x10000u + static_cast<unsigned>(id));
    a.SetLong(1, 1);
}
void OnFilterMessage(CSinkObject& s, EventArgs& a) { hosting::FilterMessage(Of(s).view != nullptr, a); }
void OnShowHelp(CSinkObject& s, EventArgs&) {
    if (CExpenseView* view = Of(s).view)
        mfc::WinHelp(uistate::HandleOfWindow(&view->window()), hosting::HelpFilePath(kHelpFileName), mfc::HELP_CONTEXT,
                     kHelpContents);
}
void OnQueryProceed(CSinkObject&, EventArgs& a) {
    a.SetLong(1, 1);
    a.SetText(2, "Junk message");
}
void OnSetFindText(CSinkObject& s, EventArgs& a) {
    ExpenseSink& sink = Of(s);
    sink.findText = a.Text(0);
    sink.findA = a.Long(1);
    sink.findB = a.Long(2);
    if (!sink.view) return;
    sink.view->Finder().ResetFind();
}
void OnFindNext(CSinkObject& s, EventArgs& a) {
    ExpenseSink& sink = Of(s);
    a.SetLong(3, 0);
    orvocore::CGlobalFindInfo hit;
    if (!sink.view || !sink.view->Finder().FindNextRecord(hit, sink.findText, sink.findA, sink.findB)) return;
    a.SetText(0, hit.text);
    a.SetText(1, hit.where);
    a.SetLong(2, hit.item);
    a.SetLong(3, 1);
}
void OnGotoItem(CSinkObject& s, EventArgs& a) {
    CExpenseView* view = Of(s).view;
    if (!view) return;
    view->Finder().SetGotoItem(a.Long(0));
    if (a.Long(1) != 0) (void)view->Finder().GotoRecord();
}
void OnActivate(CSinkObject& s, EventArgs& a) {
    if (CExpenseView* view = Of(s).view) view->Activate(a.Long(0));
}
void OnSysColorsChanged(CSinkObject& s, EventArgs&) {
    if (CExpenseView* view = Of(s).view) view->OnSysColorChange();
}
void OnSetPrivateDisplay(CSinkObject& s, EventArgs& a) {
    CExpenseView* view = Of(s).view;
    if (!view) return;
    // The host's 1 hide, 2 mask, 3 show are the view's 0, 2, 1.
    const std::int32_t host = a.Long(0);
    const int mode = host == 1 ? 0 : host == 3 ? 1 : host;
    view->ApplyPrivateDisplay(mode, 0);
}
// The host runs a script: the model's change bits are collected from the
// start and applied to the view once at the end.
void OnBeginAutomation(CSinkObject&, EventArgs&) { BeginAutomation(); }
void OnEndAutomation(CSinkObject&, EventArgs&) { EndAutomation(); }
// Notices the module takes no action on.
void Ignore(CSinkObject&, EventArgs&) {}

constexpr const IID* H = &desktophost::IID_IDesktopHostEvents;
constexpr const IID* A = &desktophost::IID_IDesktopAppEvents;
constexpr const IID* F = &desktophost::IID_IDesktopFrameEvents;

const hosting::SinkMapEntry kSinkMap[] = {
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
    {1002, A, 1, 1, Ignore},
    {1002, A, 1, 2, Ignore},
    {1002, A, 1, 3, Ignore},
    {1002, A, 1, 4, Ignore},
    {1002, A, 1, 5, OnQueryProceed},
    {1003, F, 2, 1, OnSysColorsChanged},
    {1003, F, 2, 2, Ignore},
    {1003, F, 2, 3, OnSetPrivateDisplay},
    {},
};

// ---- the control -------------------------------------------------------------------------------

// The document template's binding: its resource id and the one document.
struct CSingleDocTemplate {
    int resourceId;
    CExpenseDoc* document = nullptr;
};

class CSpendixCtrl : public hosting::CHostedControl {
public:
    CLSID GetClassID() const override { return CLSID_Spendix; }
    int GetUserTypeNameID() const override { return IDS_CONTROL_TYPENAME; }
    std::uint32_t GetMiscStatusBits() const override { return kMiscStatus; }
    std::vector<CLSID> GetPropPageIDs() const override { return {CLSID_SpendixPropPage}; }
    GUID GetTypeLibId() const override { return LIBID_OrvoExpense; }

    ~CSpendixCtrl() override {
        BindAutomation(nullptr, nullptr);
        if (sink()) {
            Of(*sink()).view = nullptr;
            Of(*sink()).document = nullptr;
        }
        template_.reset();
        view_.reset();
        document_.reset();
    }

protected:
    CSinkObject* MakeSink() override {
        hosting::SinkOptions o;
        o.sinkIid = IID_ISinkObject;
        o.publishApplication = true;
        return new (std::nothrow) ExpenseSink(o, kSinkMap);
    }
    bool RevokesOnSiteRemoval() const override { return true; }
    // The root of the automation model, handed to the host and kept
    // module-wide; none when it cannot be made (the window is made all the
    // same).
    void PublishAutomation() override {
        ComPtr<IExpensePim> pim = ComPtr<IExpensePim>::Adopt(CreateExpensePim());
        if (pim) sink()->PublishPim(pim.get());
    }
    bool CreateModuleWindows() override {
        AttachFrameToHostWindow();
        return CreateComponentView();
    }
    // A file that cannot be opened for changes ends the creation, after
    // the box that said why.
    void OpenUserData(const std::string&, const std::string& dataFile) override {
        const bool opened = document_->OpenData(dataFile);
        view_->OnInitialUpdate();
        if (!opened) throw ComError(E_FAIL);
    }
    void ResizeView(int width, int height) override {
        if (view_) view_->MoveWindow(0, 0, width, height);
    }

private:
    bool CreateComponentView() {
        template_ = std::make_unique<CSingleDocTemplate>(CSingleDocTemplate{IDR_DOCUMENT});
        document_ = std::make_unique<CExpenseDoc>();
        view_ = std::make_unique<CExpenseView>(window(), document_.get());
        template_->document = document_.get();
        BindAutomation(document_.get(), view_.get());
        view_->ShowWindow(true);
        view_->setHostStatusText = [this](long pane, const std::string& text) { SetHostStatusText(pane, text); };
        if (sink()) {
            Of(*sink()).view = view_.get();
            Of(*sink()).document = document_.get();
        }
        return true;
    }

    std::unique_ptr<CSingleDocTemplate> template_;
    std::unique_ptr<CExpenseDoc> document_;
    std::unique_ptr<CExpenseView> view_;
};

// ---- the factories -----------------------------------------------------------------------------

mfc::COleObjectFactory controlFactory({CLSID_Spendix, kControlProgId, IDS_CONTROL_TYPENAME, IDS_CONTROL_TYPENAME,
                                       kMiscStatus, true, true, LIBID_OrvoExpense, "1.0"},
                                      []() -> IUnknown* { return static_cast<IOleObject*>(new CSpendixCtrl); });
mfc::COleObjectFactory pageFactory(
    {CLSID_SpendixPropPage, "", IDS_PROPPAGE_TYPENAME, 0, 0, false, false, GUID_NULL, ""},
    []() -> IUnknown* { return (new mfc::COlePropertyPage(IDD_PROPPAGE, IDS_PROPPAGE_CAPTION))->Unknown(); });

mfc::ModuleLifetime theLifetime(theApp);

}  // namespace
}  // namespace orvo::expense

ORVO_MODULE_SERVER_EXPORTS(orvo::expense::LIBID_OrvoExpense)
