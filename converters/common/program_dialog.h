// What both converter programs' main dialogs do alike around their own
// work: the About item of the system menu and the icon painted while the
// dialog is minimised.
//
// Interface thread only.
#pragma once

#include <string>

#include "platform/mfc/dialog.h"

namespace orvo::converters {

// Appends a separator and the About item (command `command`) to the system
// menu, when `text` is not empty.
void AddAboutItem(mfc::CDialog& dlg, unsigned command, const std::string& text);
// While the dialog is minimised: the icon, centred in its client rectangle.
void PaintIconWhileMinimised(mfc::CDialog& dlg, mfc::HICON icon);

}  // namespace orvo::converters
