#include "platform/standins/orvocore/find_dialog.h"

#include "platform/desktop/ui/answerer.h"

namespace orvo::orvocore {

COrvoFindReplaceDlg::COrvoFindReplaceDlg() : ui::Form("FindReplaceDialog") {
    borderStyle = ui::BorderStyle::Dialog;
    FindNextButton.onClick = [this] {
        if (!FindWhat.text().empty()) Send(Notice::FindNext);
    };
    CancelButton.onClick = [this] { close(); };
}

void COrvoFindReplaceDlg::Create(const std::string& title, const std::string& findWhat, std::function<void()> notify) {
    caption = title;
    FindWhat.setText(findWhat);
    notify_ = std::move(notify);
    showForm();
}

void COrvoFindReplaceDlg::Send(Notice n) {
    notice_ = n;
    if (notify_) notify_();
    notice_ = Notice::None;
}

bool COrvoFindReplaceDlg::close() {
    if (!visible()) return true;
    hideForm();
    // The owner may delete the dialog while it handles the notice: nothing
    // of the dialog is used after.
    std::function<void()> notify = notify_;
    notice_ = Notice::Closing;
    if (notify) notify();
    return true;
}

void COrvoFindReplaceDlg::SendCommand(int id) {
    // Cancel (2) closes the dialog as its button would.
    if (id == 2) {
        if (visible()) (void)close();
        return;
    }
    if (id != kShowMessage || message_.empty()) return;
    (void)ui::ShowMessage(message_, caption, ui::Icon::Information);
}

}  // namespace orvo::orvocore
