// What both converter programs' dialogs do alike around their own work:
// the interface language, the About box's texts, the About item of the
// system menu, the icon painted while the main dialog is minimised, and the
// line on the error output that names a file a step failed on and why.
//
// Interface thread only.
#pragma once

#include <string>

#include "converters/common/texts.h"
#include "platform/desktop/mfc/dialog.h"

namespace orvo::converters {

// The interface language index of the user's default language.
int UserLanguageIndex();

// Puts the About box's texts in place, in the user's language: the caption,
// the OK button, the version and the rights notice labels from the base
// rows `firstRow`, `firstRow` + 5, + 10 and + 15 of the program's table.
void SetAboutTexts(mfc::CDialog& about, const TextTable& texts, int firstRow, int versionId, int noticeId);

// Appends a separator and the About item (command `command`) to the system
// menu, when `text` is not empty.
void AddAboutItem(mfc::CDialog& dlg, unsigned command, const std::string& text);
// While the dialog is minimised: the icon, centred in its client rectangle.
void PaintIconWhileMinimised(mfc::CDialog& dlg, mfc::HICON icon);

// "<program>: <file>: <why>" through report::Report; `file` a native path.
void ReportFileFailure(const std::string& program, const std::string& file, const std::string& why);
// The system's words for the file call that just failed.
std::string SystemWhy();
// Why `native` is no file to read: "it is a folder", or the system's words
// for what is not there.
std::string WhyNotAFile(const std::string& native);

}  // namespace orvo::converters
