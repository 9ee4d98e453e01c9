/*
 * Implements the set-up wizard that the plug-ins share. Pages reach their CWizardSheet through
 * Wizard(). Each time a page becomes active it copies the working settings into its controls, and
 * Next copies the controls back. ChooseWorkingCopy fills the working copy before the sheet runs.
 * RunWizard turns the sheet's modal result into an outcome and, on Finish, hands the working copy
 * to the app to hold. CLogonFailedDlg builds dialog 203 from a template in code, and
 * AttachedParent wraps the host's window in a frame for the length of one call.
 */
#include "mail/framework/wizard.h"

#include <stdexcept>

#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/window.h"

namespace orvo::mail {

CWizardSheet::CWizardSheet(const std::string& caption, bool chainedIn, mfc::CWnd* parent, const WizardTexts& texts)
    : CPropertySheet(caption, parent, 0, "CWizard"), chained(chainedIn), texts_(texts) {}

CWizardSheet& CWizardPage::Wizard() const {
    // The cast gives null when the page is in no sheet or in a sheet of another type. That case
    // throws, so callers can use the returned reference without a check.
    auto* sheet = dynamic_cast<CWizardSheet*>(GetParentSheet());
    if (!sheet) throw std::logic_error("a wizard page outside a wizard");
    return *sheet;
}

bool CWizardPage::OnSetActive() {
    // The working copy goes into the page's fields first, then UpdateData(false) moves those
    // fields into the controls.
    ReadWorkingCopy();
    UpdateData(false);
    SetButtons();
    return true;
}

void CWizardPage::SetButtons() { Wizard().SetWizardButtons(mfc::PSWIZB_BACK | mfc::PSWIZB_NEXT); }

mfc::LRESULT CWizardPage::OnWizardNext() {
    // UpdateData(true) moves the control values into the page's fields before WriteWorkingCopy
    // copies them out. Returning 0 lets the sheet move on.
    UpdateData(true);
    WriteWorkingCopy();
    return 0;
}

mfc::LRESULT CWizardPage::OnWizardBack() {
    CWizardSheet& sheet = Wizard();
    // On a later page, 0 lets the sheet step back as usual.
    if (sheet.GetPageIndex(this) != 0) return 0;
    sheet.EndDialog(mfc::ID_WIZBACK);
    // The sheet has already been ended with ID_WIZBACK, so -1 stops the normal page change.
    return -1;
}

bool CWizardPage::OnQueryCancel() {
    const CWizardSheet& sheet = Wizard();
    // When not chained, the wizard is cancelled without asking.
    if (!sheet.chained) return true;
    return mfc::ShowMessageBox(mfc::LoadString(sheet.Texts().cancelQuestion), mfc::LoadString(sheet.Texts().caption),
                               mfc::MB_YESNO | mfc::MB_ICONINFORMATION) == mfc::IDYES;
}

void CWizardSummaryPage::SetButtons() {
    CWizardSheet& sheet = Wizard();
    sheet.SetWizardButtons(mfc::PSWIZB_BACK | mfc::PSWIZB_FINISH);
    if (sheet.chained) {
        sheet.SetFinishText(mfc::LoadString(sheet.Texts().finishAsNext));
        sheet.GetDlgItem(mfc::ID_WIZBACK)->ShowWindow(mfc::SW_SHOW);
    } else if (mfc::CWnd* note = GetDlgItem(noteId_)) {
        note->ShowWindow(mfc::SW_HIDE);
    }
}

namespace {

mfc::DialogTemplate LogonFailedTemplate(int captionId) {
    using mfc::ControlKind;
    return {203,
            mfc::LoadString(captionId),
            250,
            110,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, ControlKind::Label,
              "If you are not connected to your e-mail server, please save your settings now. You will be able to "
              "synchronize your e-mail when you connect to the server.",
              7, 7, 236, 30},
             {mfc::IDC_STATIC, ControlKind::Label,
              "If you are connected to your e-mail server you have probably entered incorrect data. Please go back and "
              "check your information, or see your system administrator for further assistance.",
              7, 42, 236, 38},
             {mfc::IDOK, ControlKind::Button, "Save", 136, 89, 50, 14, mfc::BS_DEFPUSHBUTTON},
             {mfc::IDCANCEL, ControlKind::Button, "Cancel", 193, 89, 50, 14}}};
}

}  // namespace

CLogonFailedDlg::CLogonFailedDlg(int captionId) : CDialog("CLogonFailedDlg", LogonFailedTemplate(captionId)) {}

AttachedParent::AttachedParent(HostWindow parent) { (void)frame_.Attach(static_cast<mfc::HWND>(parent)); }

AttachedParent::~AttachedParent() { (void)frame_.Detach(); }

void ChooseWorkingCopy(CMailHostApp& app, std::uint32_t userId, const std::string& mailSystem,
                       CPluginSettings& working) {
    // Held settings are another user's business unless they are this user's.
    if (app.SettingsUser() == userId && app.Settings().GetMailSystem() == mailSystem) {
        // The held settings are copied whole, including their layout pointer and mail-system name.
        working = app.Settings();
        return;
    }
    // Clear drops what the object held, because Load leaves the object untouched when neither the
    // given name nor a stored name exists.
    working.Clear();
    (void)working.Load(userId, mailSystem);
}

void RunWizard(CMailHostApp& app, CWizardSheet& sheet, std::uint32_t userId, std::int32_t* outcome) {
    sheet.SetWizardMode();
    const std::intptr_t result = sheet.DoModal();
    if (result == mfc::ID_WIZBACK) {
        *outcome = kWizardBack;
    } else if (result == mfc::ID_WIZFINISH) {
        // Only Finish hands the working copy over. Back and Cancel leave the held settings as they
        // were.
        app.HoldSettings(userId, sheet.Working());
        *outcome = kWizardFinished;
    } else {
        *outcome = kWizardCancelled;
    }
}

}  // namespace orvo::mail
