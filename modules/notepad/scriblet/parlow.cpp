// The note pad's language library: the translated texts of the control
// and its about box, registered as resources of its file when it is
// loaded. The note window's own texts fall back to the module's tables.
#include "modules/notepad/scriblet/scriblet_ids.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::notepad::scriblet {
namespace {

const mfc::StringTable kStrings = {
    // The one text that differs, so that a reader can tell the tables apart.
    {IDS_NOTEPAD, "Note Pad Control (language library)"},
    {IDS_NOTEPAD_PPG, "Note Pad Property Page"},
    {IDS_TAB_LIST, "List"},
    {IDS_TAB_PREVIEW, "Preview"},
    {IDS_STATUS_COUNTER, "%ld/%ld"},
};

const mfc::DialogTable kDialogs = {
    {IDD_ABOUTBOX,
     {IDD_ABOUTBOX,
      "About Note Pad",
      217,
      55,
      "MS Sans Serif",
      8,
      {{mfc::IDC_STATIC, mfc::ControlKind::Label, "Version 1.0", 40, 15, 119, 8},
       {mfc::IDOK, mfc::ControlKind::Button, "OK", 176, 7, 32, 14, mfc::BS_DEFPUSHBUTTON}}}},
    {IDD_PROPPAGE, {IDD_PROPPAGE, "", 250, 62, "MS Sans Serif", 8, {}}},
};

[[maybe_unused]] const bool kRegistered =
    (mfc::RegisterModuleStrings(&kStrings, &kStrings), mfc::RegisterModuleDialogs(&kDialogs, &kDialogs), true);

}  // namespace
}  // namespace orvo::notepad::scriblet
