/*
 * Builds and runs Mapihand's two-page setup wizard. DoDisplayConfigWizardPages reads the library's
 * profiles, picks the profile to preselect and runs the sheet. The profile page carries the chosen
 * profile to and from the working copy. When no profile exists, the page loads the library to
 * launch its profile wizard. Pressing Next writes the working copy and runs a trial logon; on
 * failure, the logon-failed dialog decides whether the page stays. The summary page only shows
 * what the working copy holds.
 */
#include "mail/mapi/mapi_wizard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "mail/mapi/mapi_session.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mail {
namespace {

// Passed to the sheet's constructor in DoDisplayConfigWizardPages.
const WizardTexts kTexts{mapistr::kMailSetup, mapistr::kCancelQuestion, mapistr::kNextText};

}  // namespace

namespace mapihand {
namespace {

// The longest profile name the profile wizard may write, with its NUL.
constexpr ULONG kProfileNameRoom = 255;

// The list is CBS_SORT, so its order can differ from `profiles`. For that reason the page selects
// by string through DDX_CBString rather than by index.
mfc::DialogTemplate ProfilePageTemplate() {
    using mfc::ControlKind;
    return {mapiwiz::kProfilePage,
            "Choose a Profile",
            317,
            143,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, ControlKind::Label,
              "Mail logs on to your e-mail application with a MAPI profile.  Choose the profile that Mail should use.",
              7, 7, 300, 24},
             {mfc::IDC_STATIC, ControlKind::Label, "&Profile:", 7, 40, 60, 8},
             {mapiwiz::kProfileList, ControlKind::ComboBox, "", 70, 38, 200, 80,
              mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT | mfc::WS_VSCROLL | mfc::WS_TABSTOP}}};
}

mfc::DialogTemplate SummaryPageTemplate() {
    using mfc::ControlKind;
    return {mapiwiz::kSummaryPage,
            "Congratulations",
            317,
            143,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, ControlKind::Label,
              "Congratulations!  Your Mail is now set up and ready for use with the following configuration:", 7, 7,
              300, 16},
             {mfc::IDC_STATIC, ControlKind::Label, "Mail System:", 7, 34, 80, 8},
             {mapiwiz::kMailSystemText, ControlKind::Label, "", 90, 34, 220, 8},
             {mfc::IDC_STATIC, ControlKind::Label, "Profile:", 7, 46, 80, 8},
             {mapiwiz::kProfileText, ControlKind::Label, "", 90, 46, 220, 8},
             {mapiwiz::kNote, ControlKind::Label,
              "You can return to Mail Setup at any time by choosing the Mail Setup Icon in the Orvo Desktop program "
              "group.  Click Start on your Windows desktop, choose Programs, Orvo Desktop Program Group, and Mail "
              "Setup.",
              7, 100, 300, 32}}};
}

}  // namespace

// ---- the profile page ------------------------------------------------------------------------

CMAPIProfilePage::CMAPIProfilePage(CMapiHostApp& app, std::vector<std::string> names, int preselectedIndex,
                                   std::uint32_t user)
    : CWizardPage("CMAPIProfilePage", ProfilePageTemplate()),
      profiles(std::move(names)),
      preselected(preselectedIndex),
      userId(user),
      app_(app) {
    // Posted requests let OfferFirstProfile, which runs inside OnSetActive, have a button pressed
    // after the activation has finished.
    OnMessage(mapiwiz::kPressBack, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
        Wizard().PressButton(mfc::PSBTN_BACK);
        return 0;
    });
    OnMessage(mapiwiz::kPressNext, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
        Wizard().PressButton(mfc::PSBTN_NEXT);
        return 0;
    });
}

void CMAPIProfilePage::DoDataExchange(mfc::CDataExchange* pDX) {
    mfc::DDX_CBString(pDX, mapiwiz::kProfileList, profile);
}

bool CMAPIProfilePage::OnInitDialog() {
    auto& list = Item<mfc::CComboBox>(mapiwiz::kProfileList);
    for (const std::string& name : profiles) list.AddString(name);
    if (!profiles.empty()) {
        // An index out of range falls back to the first name. For example, preselected -1 with
        // {"Home", "Work"} gives "Home".
        const bool valid = preselected >= 0 && preselected < static_cast<int>(profiles.size());
        profile = profiles[valid ? static_cast<std::size_t>(preselected) : 0];
    }
    return CWizardPage::OnInitDialog();
}

void CMAPIProfilePage::ReadWorkingCopy() {
    auto& working = WorkingCopy<CMapiSettings>();
    mailSystem = working.GetMailSystem();
    // A stored profile replaces the preselection only when it is not empty.
    if (!working.GetProfile().empty()) profile = working.GetProfile();
}

void CMAPIProfilePage::WriteWorkingCopy() {
    auto& working = WorkingCopy<CMapiSettings>();
    working.SetMailSystem(mailSystem);
    working.SetProfile(profile);
}

bool CMAPIProfilePage::ShowLogonFailed() {
    CLogonFailedDlg dlg(mapistr::kMailSetup);
    // Any answer except Cancel counts as Save.
    return dlg.DoModal() != mfc::IDCANCEL;
}

bool CMAPIProfilePage::Ask(int textId) {
    // The current mail system is put into the text. Only Yes gives true.
    const std::string text = FormatResource(mfc::LoadString(textId), {mailSystem});
    return mfc::ShowMessageBox(text, mfc::LoadString(mapistr::kMailSetup), mfc::MB_YESNO | mfc::MB_ICONHAND) ==
           mfc::IDYES;
}

bool CMAPIProfilePage::OnSetActive() {
    if (!CWizardPage::OnSetActive()) return false;
    // The offer is made only when the list is empty.
    if (!profiles.empty()) return true;
    return OfferFirstProfile();
}

bool CMAPIProfilePage::OfferFirstProfile() {
    // Declining sends the sheet Back, yet still keeps the activation so that the posted press can
    // take effect.
    if (!Ask(mapistr::kSetUpProfileNow)) {
        PostRequest(mapiwiz::kPressBack);
        return true;
    }
    const loader::Module library = loader::LoadLibrary(mfc::LoadString(mapistr::kLibraryName));
    const auto launch = library ? loader::GetProc<LPLAUNCHWIZARDENTRY>(library, LAUNCHWIZARDENTRYNAME) : nullptr;
    bool keep = true;
    if (!launch) {
        // Without the profile wizard no profile can be made here.
        app_.ShowErrorBox(status::kMailSystemFailed);
        PostRequest(mapiwiz::kPressBack);
    } else {
        const HWND window = uistate::HandleOfWindow(static_cast<ui::Form*>(this));
        for (;;) {
            // A fresh zeroed buffer for each attempt. strnlen caps the length at the buffer size
            // if the wizard leaves no NUL.
            char name[kProfileNameRoom] = {};
            const HRESULT hr = launch(window, MAPI_PW_LAUNCHED_BY_CONFIG, nullptr, kProfileNameRoom, name);
            if (SUCCEEDED(hr)) {
                profile.assign(name, strnlen(name, sizeof name));
                profiles.push_back(profile);
                Item<mfc::CComboBox>(mapiwiz::kProfileList).AddString(profile);
                // Puts the new name into the combo box before OnWizardNext reads the box back with
                // UpdateData(true). Without this, the box would still show no selection.
                UpdateData(false);
                // Straight on: the page gives up its activation unless the
                // trial logon keeps it.
                keep = OnWizardNext() == -1;
                break;
            }
            // A cancel, or any other failure, is asked about the same way.
            if (!Ask(mapistr::kNoProfileYet)) {
                PostRequest(mapiwiz::kPressBack);
                break;
            }
        }
    }
    if (library) (void)loader::FreeLibrary(library);
    // Pushes `profile` to the controls again on every way out.
    UpdateData(false);
    return keep;
}

mfc::LRESULT CMAPIProfilePage::OnWizardNext() {
    // A second Next during a trial logon (for example, a posted kPressNext) is refused, and the
    // page stays where it is.
    if (busy) return -1;
    busy = true;
    UpdateData(true);
    // The working copy takes the chosen profile even if the logon then fails, so Save moves on
    // with it.
    WriteWorkingCopy();
    PlugInStatus st;
    {
        // The wait cursor is scoped to the logon alone, so it is gone before the failure dialog
        // appears.
        mfc::CWaitCursor wait;
        st = app_.TrialLogon(userId, profile);
    }
    // The page stays only when the logon failed and the user cancelled the dialog.
    const bool stay = st != status::kOk && !ShowLogonFailed();
    busy = false;
    return stay ? -1 : 0;
}

// ---- the summary page --------------------------------------------------------------------------

CCongratsPage::CCongratsPage() : CWizardSummaryPage("CCongratsPage", SummaryPageTemplate(), mapiwiz::kNote) {}

void CCongratsPage::DoDataExchange(mfc::CDataExchange* pDX) {
    mfc::DDX_Text(pDX, mapiwiz::kMailSystemText, mailSystem);
    // Fills labels 3011 and 3012.
    mfc::DDX_Text(pDX, mapiwiz::kProfileText, profile);
}

void CCongratsPage::ReadWorkingCopy() {
    const auto& working = WorkingCopy<CMapiSettings>();
    mailSystem = working.GetMailSystem();
    profile = working.GetProfile();
}

}  // namespace mapihand

// ---- the worker ------------------------------------------------------------------------------------

PlugInStatus CMapiHostApp::DoDisplayConfigWizardPages(HostWindow parent, std::uint32_t userId,
                                                      const std::string& hostName, bool chained,
                                                      std::int32_t* outcome) {
    using namespace mapihand;
    AttachedParent attached(parent);
    PlugInStatus result = status::kOk;
    try {
        CWizard<CMapiSettings> sheet(mfc::LoadString(mapistr::kMailSetup), chained, nullptr, kTexts);
        ChooseWorkingCopy(*this, userId, hostName, sheet.WorkingCopy());
        // Overrides any mail system that ChooseWorkingCopy loaded with the host's name.
        sheet.WorkingCopy().SetMailSystem(hostName);
        std::vector<std::string> names;
        int defaultIndex = -1;
        // If reading the profile list fails, the wizard is skipped and that status is returned.
        result = ReadProfileList(names, defaultIndex);
        if (result == status::kOk) {
            // The stored profile when the library still has it, else its
            // default, else none.
            const std::string stored = sheet.WorkingCopy().GetProfile();
            const auto found = std::find(names.begin(), names.end(), stored);
            // With names {"Home", "Work"}, a stored "Work" gives 1. A stored "Old", or an empty
            // stored profile, gives defaultIndex.
            const int preselected =
                !stored.empty() && found != names.end() ? static_cast<int>(found - names.begin()) : defaultIndex;
            auto profilePage = std::make_unique<CMAPIProfilePage>(*this, names, preselected, userId);
            auto summary = std::make_unique<CCongratsPage>();
            sheet.AddPage(profilePage.get());
            sheet.AddPage(summary.get());
            RunWizard(*this, sheet, userId, outcome);
            // Pages are removed in reverse order while they are still alive. The unique_ptrs then
            // destroy them before the sheet goes.
            sheet.RemovePage(summary.get());
            sheet.RemovePage(profilePage.get());
        }
    } catch (const std::bad_alloc&) {
        // The memory error becomes the returned status and is passed to ShowErrorBox like any
        // other result.
        result = status::kOutOfMemory;
    }
    ShowErrorBox(result);
    return result;
}

}  // namespace orvo::mail
