/*
 * Shows the modal dialog for changing a Zumlink action. DoModal writes its call to the journal and
 * the call log. When the testing switch is armed it returns -1 without showing anything; otherwise
 * it builds ActionDialog from the calling module's template for kTemplateId if the loader has one,
 * else from the library's own layout. ActionDialog copies the owner's conduit name, action index
 * and default flag into the controls when it opens, and writes the checked choice and the box back
 * to the owner on OK, so the owner's fields are the only state they share.
 */
#include <string>

#include "platform/base/faults/faults.h"
#include "platform/base/standin/journal.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/call_log.h"
#include "platform/standins/orvocore/orvocore.h"

namespace orvo::orvocore {
namespace {

using mfc::ControlKind;

// Armed by FailNextActionDialogForTesting; DoModal asks it through Take before building any
// window, and then logs "= -1" and returns -1.
faults::LockedFailSwitch<> g_failDialog;

// The library's own layout of the dialog.
const mfc::DialogTemplate& OwnTemplate() {
    // Static, so it is built once on first use and stays valid while a dialog holds it. The four
    // radios run kFirstChoice, +1, +2, kLastChoice, and OnInitDialog and OnOK rely on that order.
    // WS_GROUP on the first radio and on the check box ends the radio group before the box.
    static const mfc::DialogTemplate tpl{
        CZumlinkActionDlg::kTemplateId,
        "Change Zumlink Action",
        236,
        126,
        "MS Sans Serif",
        8,
        {{CZumlinkActionDlg::kNameText, ControlKind::GroupBox, "", 7, 7, 160, 94},
         {CZumlinkActionDlg::kFirstChoice, ControlKind::RadioButton, "Synchronize the files", 14, 20, 148, 10,
          mfc::WS_GROUP},
         {CZumlinkActionDlg::kFirstChoice + 1, ControlKind::RadioButton, "Desktop overwrites handheld", 14, 36, 148,
          10},
         {CZumlinkActionDlg::kFirstChoice + 2, ControlKind::RadioButton, "Handheld overwrites Desktop", 14, 52, 148,
          10},
         {CZumlinkActionDlg::kLastChoice, ControlKind::RadioButton, "Do nothing", 14, 68, 148, 10},
         {CZumlinkActionDlg::kDefaultBox, ControlKind::CheckBox, "Set as default", 7, 108, 160, 10, mfc::WS_GROUP},
         {mfc::IDOK, ControlKind::Button, "OK", 179, 7, 50, 14, mfc::BS_DEFPUSHBUTTON},
         {mfc::IDCANCEL, ControlKind::Button, "Cancel", 179, 24, 50, 14},
         {CZumlinkActionDlg::kHelpButton, ControlKind::Button, "Help", 179, 41, 50, 14}}};
    return tpl;
}

class ActionDialog : public mfc::CDialog {
public:
    ActionDialog(const mfc::DialogTemplate& tpl, mfc::CWnd* parent, CZumlinkActionDlg& owner)
        : CDialog("CZumlinkActionDlg", tpl, parent), owner_(owner) {
        // The help topic is the template id, so each module's help file needs a topic under that
        // context.
        OnCommandNotify(CZumlinkActionDlg::kHelpButton, mfc::BN_CLICKED, [this] {
            (void)mfc::WinHelp(0, owner_.m_helpFile, mfc::HELP_CONTEXT, CZumlinkActionDlg::kTemplateId);
        });
    }
    bool OnInitDialog() override {
        // The base runs first so the controls exist before they are filled.
        CDialog::OnInitDialog();
        SetDlgItemText(CZumlinkActionDlg::kNameText, owner_.m_csConduitName);
        const int index = owner_.m_nActionIndex;
        // Only indexes 0 to 3 check a radio. Any other index leaves all four unchecked, and OnOK
        // then keeps that index unchanged.
        if (index >= 0 && index <= 3)
            CheckRadioButton(CZumlinkActionDlg::kFirstChoice, CZumlinkActionDlg::kLastChoice,
                             CZumlinkActionDlg::kFirstChoice + index);
        Item<mfc::CCheckBox>(CZumlinkActionDlg::kDefaultBox).SetCheck(owner_.m_bMakeDefault ? 1 : 0);
        return true;
    }
    void OnOK() override {
        const int checked = GetCheckedRadioButton(CZumlinkActionDlg::kFirstChoice, CZumlinkActionDlg::kLastChoice);
        // GetCheckedRadioButton gives 0 when none is checked, which leaves the index alone;
        // otherwise the third radio, kFirstChoice + 2, stores 2.
        if (checked) owner_.m_nActionIndex = checked - CZumlinkActionDlg::kFirstChoice;
        owner_.m_bMakeDefault = Item<mfc::CCheckBox>(CZumlinkActionDlg::kDefaultBox).GetCheck() != 0;
        // The owner's fields are written before the base closes the dialog.
        CDialog::OnOK();
    }

private:
    // Held by reference: the dialog lives only inside DoModal, so the owner always outlives it.
    CZumlinkActionDlg& owner_;
};

}  // namespace

std::intptr_t CZumlinkActionDlg::DoModal() {
    // For example "CZumlinkActionDlg Mail choice=2"; the same line goes to the journal and to the
    // call log.
    const std::string line = "CZumlinkActionDlg " + m_csConduitName + " choice=" + std::to_string(m_nActionIndex);
    standin::Journal("Orvocore", line);
    LogLine(line);
    if (g_failDialog.Take()) {
        LogLine("= -1");
        return -1;
    }
    // The calling module may bring its own layout.
    const mfc::DialogTemplate* tpl = mfc::FindDialogTemplate(kTemplateId);
    ActionDialog dialog(tpl ? *tpl : OwnTemplate(), parent_, *this);
    const std::intptr_t result = dialog.DoModal();
    // The end code is logged after the dialog closes, as "= " plus the number DoModal returns.
    LogLine("= " + std::to_string(result));
    return result;
}

void FailNextActionDialogForTesting() { g_failDialog.FailNext(true); }

}  // namespace orvo::orvocore
