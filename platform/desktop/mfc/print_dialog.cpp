/*
 * Builds and runs the print dialog over a caller's PrintDlgSettings. PrintDlg uses a custom
 * template when PD_ENABLEPRINTTEMPLATE finds one, and otherwise the shared standard layout. It
 * runs CPrintDialogWnd modally, then sends WM_DESTROY to the hook, and on OK asks for an output
 * file when print to file was chosen. The window fills its controls from the settings in
 * OnInitDialog and writes them back in OnOK. Every hook call goes through Hook, and messages
 * queued by PostMessage reach the hook only through DrainPosted, which runs after WM_INITDIALOG
 * and after each command.
 */
#include "platform/desktop/mfc/print_dialog.h"

#include <cstdlib>

#include "platform/desktop/mfc/file_dialog.h"
#include "platform/desktop/printer/printer.h"

namespace orvo::mfc {

const DialogTemplate& StandardPrintTemplate() {
    using K = ControlKind;
    // The lambda runs once, on the first call (function-local static), so every dialog without a
    // custom template shares this one template.
    static const DialogTemplate tpl = [] {
        DialogTemplate t;
        t.caption = "Print";
        t.cx = 288, t.cy = 186;
        t.font = "MS Sans Serif", t.fontSize = 8;
        // The Status, Type and Where rows use bare ids with no named constant, so only a custom
        // template or hook that knows those numbers can reach them.
        t.controls = {
            {kPrinterGroup, K::GroupBox, "Printer", 7, 7, 274, 60, 0, 0},
            {kPrinterLabel, K::Label, "&Name:", 14, 21, 36, 8, 0, 0},
            {kPrinterList, K::ComboBox, "", 52, 19, 152, 152, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0},
            {kPropertiesButton, K::Button, "&Properties", 212, 18, 60, 14, 0, 0},
            {1095, K::Label, "Status:", 14, 36, 36, 10, 0, 0},
            {1099, K::Label, "Ready", 52, 36, 152, 10, 0, 0},
            {1094, K::Label, "Type:", 14, 46, 36, 10, 0, 0},
            {1098, K::Label, "", 52, 46, 152, 10, 0, 0},
            {1097, K::Label, "Where:", 14, 56, 36, 10, 0, 0},
            {1101, K::Label, "", 52, 56, 152, 10, 0, 0},
            {kPrintToFile, K::CheckBox, "Print to fi&le", 212, 50, 64, 12, 0, 0},
            {kRangeGroup, K::GroupBox, "Print range", 7, 72, 144, 80, 0, 0},
            {kRangeAll, K::RadioButton, "&All", 14, 86, 64, 12, WS_GROUP, 0},
            {kRangePages, K::RadioButton, "Pa&ges", 14, 100, 38, 12, 0, 0},
            {kRangeSelection, K::RadioButton, "&Selection", 14, 114, 64, 12, 0, 0},
            {kFromLabel, K::Label, "&from:", 54, 102, 20, 8, WS_GROUP, 0},
            {kFromEdit, K::Edit, "", 76, 100, 26, 12, 0, 0},
            {kToLabel, K::Label, "&to:", 106, 102, 12, 8, 0, 0},
            {kToEdit, K::Edit, "", 120, 100, 26, 12, 0, 0},
            {kCopiesGroup, K::GroupBox, "Copies", 156, 72, 125, 80, WS_GROUP, 0},
            {kCopiesLabel, K::Label, "Number of &copies:", 162, 88, 68, 8, 0, 0},
            {kCopiesEdit, K::Edit, "1", 234, 86, 40, 12, 0, 0},
            {kCollatePicture, K::Label, "", 162, 106, 60, 30, 0, 0},
            {kCollateBox, K::CheckBox, "C&ollate", 226, 116, 48, 12, 0, 0},
            {IDOK, K::Button, "OK", 180, 164, 48, 14, BS_DEFPUSHBUTTON, 0},
            {IDCANCEL, K::Button, "Cancel", 232, 164, 48, 14, 0, 0},
        };
        return t;
    }();
    return tpl;
}

CPrintDialogWnd::CPrintDialogWnd(PrintDlgSettings& settings, const DialogTemplate& tpl)
    : CDialog("PrintDialog", tpl), settings_(settings) {}

bool CPrintDialogWnd::Hook(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    // Both the flag and a set function are needed. Otherwise the answer is false, which OnCommand
    // treats as unhandled.
    if (!(settings_.flags & PD_ENABLEPRINTHOOK) || !settings_.hook) return false;
    return settings_.hook(*this, message, wParam, lParam);
}

void CPrintDialogWnd::PostMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    // Nothing runs here. The message waits in FIFO order until the next DrainPosted.
    posted_.emplace_back(message, wParam, lParam);
}

void CPrintDialogWnd::DrainPosted() {
    // A hook that causes another command while draining would re-enter here. The guard returns at
    // once, and the outer loop picks up anything newly queued, so order is kept.
    if (draining_) return;
    draining_ = true;
    while (!posted_.empty()) {
        // The entry is copied out before pop_front, so the hook may post more messages while it
        // runs.
        const auto [m, w, l] = posted_.front();
        posted_.pop_front();
        (void)Hook(m, w, l);
    }
    draining_ = false;
}

bool CPrintDialogWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    // A custom template may lack these controls or give them other kinds. The dynamic_cast then
    // yields null and the step is skipped.
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kPrinterList))) {
        for (const std::string& name : printer::PrinterNames()) list->AddString(name);
        list->SetCurSel(0);
    }
    // A copy count of zero or less is shown as 1.
    SetDlgItemText(kCopiesEdit, std::to_string(settings_.copies > 0 ? settings_.copies : 1));
    // Selection wins when both bits are set. For example, flags 0x3 give kRangeSelection.
    const int range = (settings_.flags & PD_SELECTION)  ? kRangeSelection
                      : (settings_.flags & PD_PAGENUMS) ? kRangePages
                                                        : kRangeAll;
    // Ids 1056 to 1058 span All, Selection and Pages, so this range covers all three buttons.
    CheckRadioButton(kRangeAll, kRangePages, range);
    if (auto* sel = GetDlgItem(kRangeSelection); sel && (settings_.flags & PD_NOSELECTION)) sel->EnableWindow(false);
    if (auto* file = dynamic_cast<CCheckBox*>(GetDlgItem(kPrintToFile))) {
        file->SetCheck((settings_.flags & PD_PRINTTOFILE) ? 1 : 0);
        if (settings_.flags & PD_DISABLEPRINTTOFILE) file->EnableWindow(false);
        if (settings_.flags & PD_HIDEPRINTTOFILE) file->ShowWindow(SW_HIDE);
    }
    if (auto* collate = dynamic_cast<CCheckBox*>(GetDlgItem(kCollateBox)))
        collate->SetCheck((settings_.flags & PD_COLLATE) ? 1 : 0);
    (void)Hook(WM_INITDIALOG, 0, settings_.custData);
    DrainPosted();
    return true;
}

bool CPrintDialogWnd::OnCommand(int id, int code) {
    // The id goes in the low 16 bits and the code in the high 16 bits. For example, id 1040 with
    // code 0 gives 0x410.
    const std::intptr_t wParam = (static_cast<std::intptr_t>(code & 0xFFFF) << 16) | (id & 0xFFFF);
    bool handled = Hook(WM_COMMAND, wParam, 0);
    // When the hook answers true, CDialog's own handling of the command is skipped.
    if (!handled) handled = CDialog::OnCommand(id, code);
    DrainPosted();
    return handled;
}

void CPrintDialogWnd::OnOK() {
    // Only the four output bits are rebuilt. Input bits such as PD_ENABLEPRINTHOOK carry through
    // unchanged.
    unsigned flags = settings_.flags & ~(PD_SELECTION | PD_PAGENUMS | PD_PRINTTOFILE | PD_COLLATE);
    const int range = GetCheckedRadioButton(kRangeAll, kRangePages);
    if (range == kRangeSelection) flags |= PD_SELECTION;
    if (range == kRangePages) {
        flags |= PD_PAGENUMS;
        // atoi yields 0 for text that is not numeric, and no range check is made. The page fields
        // change only when Pages is chosen.
        settings_.fromPage = std::atoi(GetDlgItemText(kFromEdit).c_str());
        settings_.toPage = std::atoi(GetDlgItemText(kToEdit).c_str());
    }
    auto checked = [this](int id) {
        auto* box = dynamic_cast<CCheckBox*>(GetDlgItem(id));
        return box && box->GetCheck() != 0;
    };
    // A missing or non-checkbox control counts as unchecked.
    if (checked(kPrintToFile)) flags |= PD_PRINTTOFILE;
    if (checked(kCollateBox)) flags |= PD_COLLATE;
    const int copies = std::atoi(GetDlgItemText(kCopiesEdit).c_str());
    // Text such as "0" or "abc" parses to 0 and becomes 1 copy.
    settings_.copies = copies > 0 ? copies : 1;
    settings_.printer = printer::kPrinterName;
    settings_.flags = flags;
    EndDialog(IDOK);
}

bool PrintDlg(PrintDlgSettings& settings) {
    const DialogTemplate* tpl = nullptr;
    // FindDialogTemplate may find nothing, and then the standard template is used.
    if (settings.flags & PD_ENABLEPRINTTEMPLATE) tpl = FindDialogTemplate(settings.templateId);
    if (!tpl) tpl = &StandardPrintTemplate();
    CPrintDialogWnd dialog(settings, *tpl);
    const std::intptr_t result = dialog.DoModal();
    (void)dialog.Hook(WM_DESTROY, 0, 0);
    if (result != IDOK) return false;
    // On cancel, outputFile keeps whatever value it had before.
    settings.outputFile.clear();
    if (settings.flags & PD_PRINTTOFILE) {
        // Cancelling the save dialog makes PrintDlg return false, even though OnOK has already
        // written the other settings.
        CFileDialog file(false, "pdf", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "PDF files (*.pdf)|*.pdf||");
        file.m_ofn.lpstrTitle = "Print to File";
        if (file.DoModal() != IDOK) return false;
        settings.outputFile = file.GetPathName();
    }
    return true;
}

}  // namespace orvo::mfc
