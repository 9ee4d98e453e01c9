/*
 * Lays out and drives the VIM mail set-up wizard: four page layouts, the page classes that edit
 * the sheet's working CVimSettings, a folder chooser, and the worker that shows them. Each page
 * copies between its controls and its string fields in DoDataExchange, fills those fields from the
 * working copy in ReadWorkingCopy, and stores them back in WriteWorkingCopy. DisplayVimWizard
 * first asks the library for its default post office and user name. RunVimWizardPages then builds
 * the sheet, chooses the working copy, and adds the pages in the order user, post office, gateway,
 * summary. Leaving the post-office page makes a trial logon on a driver separate from the host's,
 * and its status decides which message, if any, is shown.
 */
#include "mail/vim/vim_wizard.h"

#include <memory>
#include <new>

#include "platform/base/text/text.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::mail {
namespace {

using mfc::ControlKind;
using mfc::IDC_STATIC;

// Control ids of the pages and of dialog 203.
namespace vimctl {
// These ids tie each template's controls to the DDX_Text calls, handlers and focus calls below, so
// a changed id must change in both places.
inline constexpr int kPostOfficePath = 2100;
inline constexpr int kBrowse = 2101;
inline constexpr int kUserName = 2102;
inline constexpr int kPassword = 2103;
inline constexpr int kGateway = 2104;
inline constexpr int kSummaryMailSystem = 2105;
inline constexpr int kSummaryPostOffice = 2106;
inline constexpr int kSummaryGateway = 2107;
inline constexpr int kSummaryUser = 2108;
inline constexpr int kSummaryNote = 204;
inline constexpr int kExamplePicture = 207;
}  // namespace vimctl

constexpr const char* kFont = "MS Sans Serif";

// The post-office page's layout: the kBrowse button is wired in CPostOfficePage's constructor and
// the edit feeds `path`.
const mfc::DialogTemplate kPostOfficeTemplate = {
    2000,
    "",
    276,
    140,
    kFont,
    8,
    {{IDC_STATIC, ControlKind::Label,
      "If you are not sure where your Post Office is, please ask your system administrator.", 7, 7, 262, 20},
     {IDC_STATIC, ControlKind::Label, "&Post Office Path:", 7, 40, 80, 8},
     {vimctl::kPostOfficePath, ControlKind::Edit, "", 7, 52, 200, 12},
     {vimctl::kBrowse, ControlKind::Button, "B&rowse...", 214, 51, 55, 14}}};

// The password edit carries ES_PASSWORD, so its text is masked while typed; DDX still reads it
// into `password` in plain form.
const mfc::DialogTemplate kUserTemplate = {
    2001,
    "",
    276,
    140,
    kFont,
    8,
    {{IDC_STATIC, ControlKind::Label, "&User Name:", 7, 7, 80, 8},
     {vimctl::kUserName, ControlKind::Edit, "", 7, 19, 160, 12},
     {IDC_STATIC, ControlKind::Label,
      "Enter the password you use when logging into your e-mail application.\nThis information is needed to access "
      "your e-mail application during a Zumlink(R) operation.",
      7, 44, 262, 28},
     {IDC_STATIC, ControlKind::Label, "&Password:", 7, 80, 80, 8},
     {vimctl::kPassword, ControlKind::Edit, "", 7, 92, 160, 12, mfc::ES_PASSWORD}}};

// The gateway page's layout; kExamplePicture is an icon control next to the text that explains the
// gateway word.
const mfc::DialogTemplate kGatewayTemplate = {
    2002,
    "",
    276,
    170,
    kFont,
    8,
    {{IDC_STATIC, ControlKind::Label,
      "The Internet Mail Gateway is usually the word that you have to type in the Tessivo \"To:\" field to bring up "
      "your list of Internet e-mail addresses.  For instance, the word \"Internet\" is the Internet Mail Gateway in "
      "the Tessivo example below.",
      7, 7, 262, 34},
     {vimctl::kExamplePicture, ControlKind::Icon, "", 7, 44, 262, 50},
     {IDC_STATIC, ControlKind::Label,
      "Enter the word that you type in the \"To:\" field to get to your list of Internet e-mail addresses using "
      "Tessivo.",
      7, 100, 262, 18},
     {IDC_STATIC, ControlKind::Label, "&Internet Mail Gateway:", 7, 124, 90, 8},
     {vimctl::kGateway, ControlKind::Edit, "", 100, 122, 120, 12},
     {IDC_STATIC, ControlKind::Label,
      "If you're not sure what your internet gateway is, ask your system administrator.", 7, 144, 262, 18}}};

// The summary labels with ids start empty and get their text only through CCongratsPage's DDX
// calls; kSummaryNote is also handed to CWizardSummaryPage.
const mfc::DialogTemplate kCongratsTemplate = {
    2003,
    "",
    276,
    140,
    kFont,
    8,
    {{IDC_STATIC, ControlKind::Label,
      "Congratulations!  Your Mail is now set up and ready for use with the following configuration:", 7, 7, 262, 18},
     {IDC_STATIC, ControlKind::Label, "Mail System:", 7, 32, 70, 8},
     {vimctl::kSummaryMailSystem, ControlKind::Label, "", 80, 32, 189, 8},
     {IDC_STATIC, ControlKind::Label, "User Name:", 7, 44, 70, 8},
     {vimctl::kSummaryUser, ControlKind::Label, "", 80, 44, 189, 8},
     {IDC_STATIC, ControlKind::Label, "Post Office:", 7, 56, 70, 8},
     {vimctl::kSummaryPostOffice, ControlKind::Label, "", 80, 56, 189, 8},
     {IDC_STATIC, ControlKind::Label, "Internet Gateway:", 7, 68, 70, 8},
     {vimctl::kSummaryGateway, ControlKind::Label, "", 80, 68, 189, 8},
     {vimctl::kSummaryNote, ControlKind::Label,
      "You can return to Mail Setup at any time by choosing the Mail Setup Icon in the Orvo Desktop program group.  "
      "Click Start on your Windows desktop, choose Programs, Orvo Desktop Program Group, and Mail Setup.",
      7, 100, 262, 34}}};

// The wizard's texts in Vimhand's string table.
constexpr WizardTexts kVimWizardTexts{vimstr::kMailSetup, vimstr::kCancelQuestion, vimstr::kNextText};

// Loads both texts from the string table and returns the message box's answer; every caller in
// this file ignores that answer.
int Box(int textId, int captionId, unsigned type) {
    return mfc::ShowMessageBox(mfc::LoadString(textId), mfc::LoadString(captionId), type);
}

}  // namespace

// ---- CUserPage ---------------------------------------------------------------------------

CUserPage::CUserPage(const std::string& defaultUser) : CWizardPage("CUserPage", kUserTemplate), userName(defaultUser) {}

void CUserPage::DoDataExchange(mfc::CDataExchange* pDX) {
    mfc::DDX_Text(pDX, vimctl::kUserName, userName);
    mfc::DDX_Text(pDX, vimctl::kPassword, password);
}

void CUserPage::ReadWorkingCopy() {
    const CVimSettings& w = WorkingCopy<CVimSettings>();
    // Nothing stored: the library's default user name stays.
    if (!w.GetUserAccount().empty()) userName = w.GetUserAccount();
    password = w.GetPassword();
    // mailSystem is only read, for display; WriteWorkingCopy never stores it back.
    mailSystem = w.GetMailSystem();
}

void CUserPage::WriteWorkingCopy() {
    CVimSettings& w = WorkingCopy<CVimSettings>();
    w.SetUserAccount(userName);
    w.SetPassword(password);
}

// UpdateData(true) pulls the edits into the fields before the check. Returning -1 keeps the wizard
// on this page, and 0 lets it move on after the fields are stored.
mfc::LRESULT CUserPage::OnWizardNext() {
    UpdateData(true);
    if (userName.empty()) {
        Box(vimstr::kNeedUserName, vimstr::kUserIdentity, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        (void)GetDlgItem(vimctl::kUserName)->window().setFocus();
        return -1;
    }
    WriteWorkingCopy();
    return 0;
}

// ---- CPostOfficePage -----------------------------------------------------------------------

CPostOfficePage::CPostOfficePage(CVimHostApp& app, const std::string& defaultPath, std::uint32_t userId)
    : CWizardPage("CPostOfficePage", kPostOfficeTemplate), app_(app), defaultPath_(defaultPath), userId_(userId) {
    // Browse clicks reach OnBrowse only through this registration, made once per page object.
    OnCommandNotify(vimctl::kBrowse, mfc::BN_CLICKED, [this] { OnBrowse(); });
}

void CPostOfficePage::DoDataExchange(mfc::CDataExchange* pDX) { mfc::DDX_Text(pDX, vimctl::kPostOfficePath, path); }

void CPostOfficePage::ReadWorkingCopy() {
    const std::string stored = WorkingCopy<CVimSettings>().GetPostOfficePath();
    // A stored path wins; only an empty stored path falls back to the library's default given to
    // the constructor.
    path = stored.empty() ? defaultPath_ : stored;
}

void CPostOfficePage::WriteWorkingCopy() { WorkingCopy<CVimSettings>().SetPostOfficePath(path); }

void CPostOfficePage::OnBrowse() {
    // The dialog opens in whatever the edit holds now, typed or not. On Cancel the edit is left
    // unchanged.
    CDirDlg dlg(GetDlgItemText(vimctl::kPostOfficePath));
    if (dlg.DoModal() == mfc::IDOK) SetDlgItemText(vimctl::kPostOfficePath, dlg.GetPathName());
}

PlugInStatus CPostOfficePage::TrialLogon() {
    // The trial reads the working copy, so the page's fields must be written there first, as
    // OnWizardNext does. The driver itself is built from the host's stored settings, not the
    // working copy.
    const CVimSettings& w = WorkingCopy<CVimSettings>();
    // A driver of its own: its start, session and end never meet the host's.
    bool started = false;
    CVimDriver trial(started, static_cast<const CVimSettings&>(app_.Settings()));
    (void)trial.Initialize();  // not started: the logon tells (200)
    const std::string user = w.GetUserAccount(), password = w.GetPassword(), office = w.GetPostOfficePath();
    const PlugInStatus st = trial.Logon(0, userId_, user.c_str(), password.c_str(), office.c_str());
    // Logoff follows only a successful logon, while Uninitialize always runs, so the trial's own
    // start is ended whatever the logon returned.
    if (st == status::kOk) (void)trial.Logoff();
    (void)trial.Uninitialize();
    return st;
}

mfc::LRESULT CPostOfficePage::OnWizardNext() {
    UpdateData(true);
    if (path.empty()) {
        Box(vimstr::kPostOfficeWrong, vimstr::kPostOfficeTitle, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        (void)GetDlgItem(vimctl::kPostOfficePath)->window().setFocus();
        return -1;
    }
    WriteWorkingCopy();
    PlugInStatus st;
    {
        // The wait cursor's scope covers only the trial, so the normal cursor is back before any
        // message box appears.
        mfc::CWaitCursor wait;
        st = TrialLogon();
    }
    // What the trial found is told; the settings go on unless the user
    // chooses to go back and check them.
    if (st == status::kLogonFailed) {
        Box(vimstr::kUserNameWrong, vimstr::kMailSetup, mfc::MB_OK | mfc::MB_ICONERROR);
    } else if (st == status::kPasswordRefused) {
        Box(vimstr::kPasswordWrong, vimstr::kMailSetup, mfc::MB_OK | mfc::MB_ICONERROR);
    } else if (st == status::kPostOfficeNotFound) {
        // Only this case can keep the user from moving on: Cancel presses Back and returns -1,
        // while any other answer goes forward with the settings already written.
        CLogonFailedDlg dlg(vimstr::kMailSetup);
        if (dlg.DoModal() == mfc::IDCANCEL) {
            Wizard().PressButton(mfc::PSBTN_BACK);
            return -1;
        }
    }
    // Every status not matched above, kOk included, lets the wizard move on without a message.
    return 0;
}

// ---- CGatewayPage, CCongratsPage -----------------------------------------------------------

CGatewayPage::CGatewayPage() : CWizardPage("CGatewayPage", kGatewayTemplate) {}

void CGatewayPage::DoDataExchange(mfc::CDataExchange* pDX) { mfc::DDX_Text(pDX, vimctl::kGateway, gateway); }

// The gateway page has no OnWizardNext check, so an empty gateway word is stored as it is.
void CGatewayPage::ReadWorkingCopy() { gateway = WorkingCopy<CVimSettings>().GetGateway(); }

void CGatewayPage::WriteWorkingCopy() { WorkingCopy<CVimSettings>().SetGateway(gateway); }

CCongratsPage::CCongratsPage() : CWizardSummaryPage("CCongratsPage", kCongratsTemplate, vimctl::kSummaryNote) {}

void CCongratsPage::DoDataExchange(mfc::CDataExchange* pDX) {
    mfc::DDX_Text(pDX, vimctl::kSummaryMailSystem, mailSystem);
    mfc::DDX_Text(pDX, vimctl::kSummaryUser, userName);
    mfc::DDX_Text(pDX, vimctl::kSummaryPostOffice, postOffice);
    mfc::DDX_Text(pDX, vimctl::kSummaryGateway, gateway);
}

// The summary page only reads the working copy; it has no WriteWorkingCopy, so it never changes
// the settings.
void CCongratsPage::ReadWorkingCopy() {
    const CVimSettings& w = WorkingCopy<CVimSettings>();
    mailSystem = w.GetMailSystem();
    userName = w.GetUserAccount();
    postOffice = w.GetPostOfficePath();
    gateway = w.GetGateway();
}

// ---- CDirDlg ---------------------------------------------------------------------

std::intptr_t CDirDlg::DoModal() {
    ui::FileDialogRequest req;
    req.initialFolder = folder_;
    // `folder` asks the answerer for a folder rather than files. Only the first returned name is
    // used, and an empty list or an empty first name counts as Cancel with folder_ kept.
    req.folder = true;
    std::vector<std::string> chosen = ui::CurrentAnswerer().openFiles(req);
    if (chosen.empty() || chosen.front().empty()) return mfc::IDCANCEL;
    folder_ = chosen.front();
    return mfc::IDOK;
}

// ---- the worker ---------------------------------------------------------------------------

PlugInStatus DisplayVimWizard(CVimHostApp& app, HostWindow parent, std::uint32_t userId, const std::string& hostName,
                              bool chained, std::int32_t* outcome) {
    // Both fields start empty and are filled by DefaultSessionInfo from whichever driver answers.
    VimDefaults defaults;
    // The host's started library serves as it is; otherwise one is started
    // for the question and ended again, and the host's flag stays clear.
    CVimDriver& host = app.Driver();
    PlugInStatus st;
    if (host.Initialised()) {
        st = host.DefaultSessionInfo(&defaults.postOfficePath, &defaults.userName);
    } else {
        bool started = false;
        CVimDriver own(started, static_cast<const CVimSettings&>(app.Settings()));
        // A failed start returns at once, with no Uninitialize for a start that did not succeed.
        if (own.Initialize() != status::kOk) return status::kMailSystemFailed;
        st = own.DefaultSessionInfo(&defaults.postOfficePath, &defaults.userName);
        (void)own.Uninitialize();
    }
    // Either path's query failure gives the same kMailSystemFailed, and no page is shown.
    if (st != status::kOk) return status::kMailSystemFailed;
    return RunVimWizardPages(app, parent, userId, hostName, chained, defaults, outcome);
}

PlugInStatus RunVimWizardPages(CVimHostApp& app, HostWindow parent, std::uint32_t userId, const std::string& hostName,
                               bool chained, const VimDefaults& defaults, std::int32_t* outcome) {
    AttachedParent attached(parent);
    PlugInStatus result = status::kOk;
    try {
        CWizard<CVimSettings> sheet(mfc::LoadString(vimstr::kMailSetup), chained, nullptr, kVimWizardTexts);
        ChooseWorkingCopy(app, userId, hostName, sheet.Working());
        // The page owners are declared after the sheet, so C++ destroys them before the sheet when
        // the block ends, normally or by exception.
        auto user = std::make_unique<CUserPage>(defaults.userName);
        auto office = std::make_unique<CPostOfficePage>(app, defaults.postOfficePath, userId);
        auto gateway = std::make_unique<CGatewayPage>();
        auto congrats = std::make_unique<CCongratsPage>();
        for (CWizardPage* page : {static_cast<CWizardPage*>(user.get()), static_cast<CWizardPage*>(office.get()),
                                  static_cast<CWizardPage*>(gateway.get()), static_cast<CWizardPage*>(congrats.get())})
            sheet.AddPage(page);
        RunWizard(app, sheet, userId, outcome);
        // The pages leave the sheet as they go (they are deleted first).
    } catch (const std::bad_alloc&) {
        // Only allocation failure is caught here; any other exception passes on to the caller.
        result = status::kOutOfMemory;
    }
    // The outcome of the run reaches the caller only through `outcome`. The returned status stays
    // kOk unless an allocation failed.
    app.ShowErrorBox(result);
    return result;
}

}  // namespace orvo::mail
