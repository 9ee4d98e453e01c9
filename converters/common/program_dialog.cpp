/*
 * Shared dialog chores of the converter programs: choosing the interface language, filling the
 * About box and adding its menu item, painting the minimised icon, and wording file failures for
 * report::Report. SystemWhy reads the last file error, so it belongs right after the call that
 * failed.
 */
#include "converters/common/program_dialog.h"

#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"

namespace orvo::converters {

using namespace orvo::mfc;

int UserLanguageIndex() { return LanguageIndexFromLangId(locale::UserDefaultLanguage()); }

void SetAboutTexts(CDialog& about, const TextTable& texts, int firstRow, int versionId, int noticeId) {
    const int language = UserLanguageIndex();
    // Row n reads base firstRow + 5n, so firstRow 40 gives bases 40, 45, 50 and 55; a base the
    // table lacks gives an empty text.
    auto row = [&](int n) { return std::string(texts.Get(firstRow + 5 * n, language)); };
    about.SetWindowText(row(0));
    about.SetDlgItemText(IDOK, row(1));
    about.SetDlgItemText(versionId, row(2));
    about.SetDlgItemText(noticeId, row(3));
}

void AddAboutItem(CDialog& dlg, unsigned command, const std::string& text) {
    if (text.empty()) return;
    CMenu* sys = dlg.GetSystemMenu(false);
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, command, text);
}

void PaintIconWhileMinimised(CDialog& dlg, HICON icon) {
    if (!dlg.IsIconic()) return;
    CPaintDC dc(&dlg);
    CRect rect;
    dlg.GetClientRect(&rect);
    // The + 1 rounds an odd leftover up: width 33 with a 32-pixel icon gives (33 − 32 + 1) / 2 =
    // 1.
    const int x = (rect.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rect.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, icon);
}

void ReportFileFailure(const std::string& program, const std::string& file, const std::string& why) {
    report::Report(program + ": " + file + ": " + why);
}

std::string SystemWhy() { return files::ErrorText(files::GetLastError()); }

std::string WhyNotAFile(const std::string& native) {
    if (files::DirectoryExists(native)) return "it is a folder";
    // Presets "not found" so that a lookup failing without its own error still yields a
    // missing-file reason.
    files::SetLastError(files::kErrorFileNotFound);
    (void)files::GetAttributes(native);  // sets the reason when it cannot be looked at
    return SystemWhy();
}

}  // namespace orvo::converters
