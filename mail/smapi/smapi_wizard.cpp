/*
 * Builds and runs the single summary page of the mail-setup wizard. Each dialog template is
 * assembled in code from the same opening lines (a congratulation and a mail-system label filled
 * from the wizard's working copy) followed by page-specific notes. ChooseSmapiPage picks one of
 * two program pages, which also bold their title, or a generic page that hides its user-name row,
 * by searching the mail-system name for loaded strings. DisplayConfigWizardPages fills the working
 * copy, adds the chosen page, runs the sheet, and removes the page before destroying it.
 */
#include "mail/smapi/smapi_wizard.h"

#include <memory>
#include <new>
#include <vector>

#include "mail/smapi/smapi_app.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::mail {
namespace {

using mfc::ControlKind;
using mfc::IDC_STATIC;
using namespace smapiwiz;

const char* const kCongratulations =
    "Congratulations!  Your Mail is now set up and ready for use with the following configuration:";
// The two note texts differ only in the capital of "Icon" and the spacing after the first
// sentence. One program page uses the first; the other two pages use the second.
const char* const kNote206 =
    "You can return to Mail Setup at any time by choosing the Mail Setup icon in the Orvo Desktop program group. "
    "Click Start on your Windows desktop, choose Programs, Orvo Desktop program group, and Mail Setup.";
const char* const kNote207 =
    "You can return to Mail Setup at any time by choosing the Mail Setup Icon in the Orvo Desktop program group.  "
    "Click Start on your Windows desktop, choose Programs, Orvo Desktop program group, and Mail Setup.";

// Every summary page opens with the congratulation and the mail system.
std::vector<mfc::ControlTemplate> Summary(std::vector<mfc::ControlTemplate> rest) {
    // The mail-system text control starts empty under id kMailSystemText, and ReadWorkingCopy
    // fills it.
    std::vector<mfc::ControlTemplate> controls = {{IDC_STATIC, ControlKind::Label, kCongratulations, 7, 7, 262, 18},
                                                  {IDC_STATIC, ControlKind::Label, "Mail System:", 7, 30, 60, 8},
                                                  {kMailSystemText, ControlKind::Label, "", 70, 30, 199, 8}};
    // Page-specific controls follow the three shared ones, so every template begins with the same
    // three controls.
    controls.insert(controls.end(), rest.begin(), rest.end());
    return controls;
}

// Its kTitle label is made bold by CBoldTitlePage, and its note control has its own id, which the
// page constructor passes to the base.
mfc::DialogTemplate EudoraTemplate() {
    return {
        kEudoraDialog,
        "Mail Setup",
        276,
        180,
        "MS Sans Serif",
        8,
        Summary({{kTitle, ControlKind::Label, "Eudora Setup Notes", 7, 46, 262, 8},
                 {IDC_STATIC, ControlKind::Label,
                  "Mail reaches Eudora through its MAPI option.  In Eudora, choose Tools, Options, and MAPI, then "
                  "select \"Always\" as the MAPI setting.",
                  7, 58, 262, 26},
                 {IDC_STATIC, ControlKind::Label,
                  "If you use more than one e-mail program, select \"When Eudora is running\" as the MAPI setting.  "
                  "You will then be able to synchronize only when Eudora is launched.",
                  7, 88, 262, 26},
                 {kEudoraNote, ControlKind::Label, kNote206, 7, 140, 262, 34}})};
}

mfc::DialogTemplate OutlookExpressTemplate() {
    return {
        kOutlookExpressDialog,
        "Mail Setup",
        276,
        200,
        "MS Sans Serif",
        8,
        Summary({{kTitle, ControlKind::Label, "Outlook Express Setup Notes", 7, 46, 262, 8},
                 {IDC_STATIC, ControlKind::Label, "To configure Outlook Express version 4 or earlier:", 7, 58, 262, 8},
                 {IDC_STATIC, ControlKind::Label,
                  "Choose Tools, Options, and the General tab, and check \"Make Outlook Express my default e-mail "
                  "program\".",
                  15, 68, 254, 18},
                 {IDC_STATIC, ControlKind::Label, "To configure Outlook Express version 5 or later:", 7, 92, 262, 8},
                 {IDC_STATIC, ControlKind::Label,
                  "Choose Tools, Options, and the General tab.  Under the heading \"Default Messaging Programs\", if "
                  "Outlook Express is not the default Mail handler, click the \"Make Default\" button.",
                  15, 102, 254, 26},
                 {kNote, ControlKind::Label, kNote207, 7, 160, 262, 34}})};
}

// The shortest template, with a user-name row that CCongratsPage then hides.
mfc::DialogTemplate GenericTemplate() {
    return {kGenericDialog,
            "Mail Setup",
            276,
            140,
            "MS Sans Serif",
            8,
            Summary({{kUserNameLabel, ControlKind::Label, "User Name:", 7, 42, 60, 8},
                     {kUserNameText, ControlKind::Label, "", 70, 42, 199, 8},
                     {kNote, ControlKind::Label, kNote207, 7, 100, 262, 34}})};
}

}  // namespace

// Matches by substring, trying the first string resource before the second, so a name containing
// both gets the first page. A name containing neither gets the generic page.
SmapiPage ChooseSmapiPage(const std::string& mailSystem) {
    if (mailSystem.find(mfc::LoadString(smapistr::kEudora)) != std::string::npos) return SmapiPage::Eudora;
    if (mailSystem.find(mfc::LoadString(smapistr::kOutlookExpress)) != std::string::npos)
        return SmapiPage::OutlookExpress;
    return SmapiPage::Generic;
}

const WizardTexts& SmapiWizardTexts() {
    // Built on the first call and shared by every later call.
    static const WizardTexts texts{smapistr::kMailSetup, smapistr::kCancelQuestion, smapistr::kNextText};
    return texts;
}

// Copies the working copy's mail system into the empty label.
void CSmapiSummaryPage::ReadWorkingCopy() { SetDlgItemText(kMailSystemText, Wizard().Working().GetMailSystem()); }

bool CBoldTitlePage::OnInitDialog() {
    const bool result = CSmapiSummaryPage::OnInitDialog();
    mfc::LOGFONT lf;
    // If the dialog has no font, or its description cannot be read, the title keeps its normal
    // weight. The same happens if the bold font cannot be created or the title control is missing.
    if (mfc::CFont* font = GetFont(); font && font->GetLogFont(&lf)) {
        lf.lfWeight = mfc::FW_BOLD;
        // titleFont_ is a member so the font outlives this call while the title control still uses
        // it.
        if (titleFont_.CreateFontIndirect(&lf))
            if (mfc::CWnd* title = GetDlgItem(kTitle)) title->SetFont(&titleFont_);
    }
    return result;
}

// Each constructor passes its template and the id of its note control to the base.
CCongratsEudoraPage::CCongratsEudoraPage() : CBoldTitlePage("CCongratsEudoraPage", EudoraTemplate(), kEudoraNote) {}

CCongratsOutlookExpressPage::CCongratsOutlookExpressPage()
    : CBoldTitlePage("CCongratsOutlookExpressPage", OutlookExpressTemplate(), kNote) {}

CCongratsPage::CCongratsPage() : CSmapiSummaryPage("CCongratsPage", GenericTemplate(), kNote) {}

bool CCongratsPage::OnInitDialog() {
    const bool result = CSmapiSummaryPage::OnInitDialog();
    // Base initialisation runs first so the controls exist. Both user-name controls are then
    // hidden, so this page never shows a user name.
    for (int id : {kUserNameLabel, kUserNameText})
        if (mfc::CWnd* w = GetDlgItem(id)) w->ShowWindow(mfc::SW_HIDE);
    return result;
}

PlugInStatus CSmapiHostApp::DisplayConfigWizardPages(std::uint32_t userId, const char* hostName, std::int32_t chained,
                                                     std::int32_t* outcome) {
    PlugInStatus result = status::kOk;
    try {
        const std::string mailSystem = hostName;
        // A nonzero chained value becomes true. The sheet takes the shared wizard texts.
        CWizard<CSmapiSettings> sheet(mfc::LoadString(smapistr::kMailSetup), chained != 0, nullptr, SmapiWizardTexts());
        // The working copy is filled before the page is added, so ReadWorkingCopy finds the mail
        // system.
        ChooseWorkingCopy(*this, userId, mailSystem, sheet.WorkingCopy());
        std::unique_ptr<CWizardPage> page;
        switch (ChooseSmapiPage(mailSystem)) {
            case SmapiPage::Eudora: page = std::make_unique<CCongratsEudoraPage>(); break;
            case SmapiPage::OutlookExpress: page = std::make_unique<CCongratsOutlookExpressPage>(); break;
            case SmapiPage::Generic: page = std::make_unique<CCongratsPage>(); break;
        }
        // The unique_ptr owns the page, not the sheet. The page is therefore removed after the
        // run, before the pointer destroys it at the end of the try block.
        sheet.AddPage(page.get());
        RunWizard(*this, sheet, userId, outcome);
        sheet.RemovePage(page.get());
    } catch (const std::bad_alloc&) {
        // Only bad_alloc is caught; any other exception passes out of this method.
        result = status::kOutOfMemory;  // the page or the sheet could not be made
    }
    // ShowErrorBox receives the status in every case, including kOk.
    ShowErrorBox(result);
    return result;
}

}  // namespace orvo::mail
