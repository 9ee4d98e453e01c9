// The system's print dialog (stand-in): the printer (one, "Orvo Printer",
// platform/desktop/printer), the print range (all, selection, pages), print to
// file, the number of copies and collate, with the system's control ids.
// A program may replace the template by one of its own resources (which
// keeps the standard controls and their ids, and adds its own) and hook
// the dialog: the hook sees WM_INITDIALOG (lParam = the custom data), every
// WM_COMMAND (wParam: id in the low word, code in the high word) before the
// dialog acts on it, the messages posted to the dialog, and WM_DESTROY; a
// hook answering true for a command has handled it.
//
// Runs modally through the answerer like every dialog ("--fill 1057=1
// --answer OK"). Print to file asks for the file with a save dialog
// ("Print to File"). Interface thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <tuple>

#include "platform/desktop/mfc/dialog.h"

namespace orvo::mfc {

// Flags, with the system's values.
inline constexpr unsigned PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                          PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10, PD_PRINTTOFILE = 0x20, PD_ENABLEPRINTHOOK = 0x1000,
                          PD_ENABLEPRINTTEMPLATE = 0x4000, PD_DISABLEPRINTTOFILE = 0x80000,
                          PD_HIDEPRINTTOFILE = 0x100000;
// The standard controls.
inline constexpr int kPrinterGroup = 1075, kPrinterLabel = 1093, kPrinterList = 1139, kPropertiesButton = 1025,
                     kPrintToFile = 1040, kRangeGroup = 1072, kRangeAll = 1056, kRangeSelection = 1057,
                     kRangePages = 1058, kFromLabel = 1089, kFromEdit = 1152, kToLabel = 1090, kToEdit = 1153,
                     kCopiesGroup = 1073, kCopiesLabel = 1092, kCopiesEdit = 1154, kCollatePicture = 1086,
                     kCollateBox = 1041;
inline constexpr unsigned WM_DESTROY = 0x0002, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111;

class CPrintDialogWnd;
using PrintHook =
    std::function<bool(CPrintDialogWnd& dialog, unsigned message, std::intptr_t wParam, std::intptr_t lParam)>;

struct PrintDlgSettings {
    unsigned flags = PD_ALLPAGES;
    int templateId = 0;  // with PD_ENABLEPRINTTEMPLATE, from the current resources
    PrintHook hook;      // with PD_ENABLEPRINTHOOK
    std::intptr_t custData = 0;
    // Out: the range (PD_SELECTION, PD_PAGENUMS or neither) and
    // PD_PRINTTOFILE, PD_COLLATE in `flags`; the pages, copies, printer and
    // the file to print to.
    int fromPage = 1, toPage = 1;
    int copies = 1;
    std::string printer;
    std::string outputFile;
};

// The template the dialog has without a custom one.
const DialogTemplate& StandardPrintTemplate();

class CPrintDialogWnd : public CDialog {
public:
    CPrintDialogWnd(PrintDlgSettings& settings, const DialogTemplate& tpl);
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnOK() override;
    // Queues a message for the dialog; it reaches the hook once the message
    // being handled is done.
    void PostMessage(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

private:
    friend bool PrintDlg(PrintDlgSettings& settings);
    bool Hook(unsigned message, std::intptr_t wParam, std::intptr_t lParam);
    void DrainPosted();
    PrintDlgSettings& settings_;
    std::deque<std::tuple<unsigned, std::intptr_t, std::intptr_t>> posted_;
    bool draining_ = false;
};

// Runs the print dialog: true on OK with `settings` filled.
bool PrintDlg(PrintDlgSettings& settings);

}  // namespace orvo::mfc
