/*
 * Shows the purge confirmation as a modal form whose caption, message and archive check box come
 * from the CPurgeDlg's fields, then reports the outcome as 1 for OK or 2 for Cancel. The form is
 * created before it is shown and destroyed once the result is read.
 */
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/orvocore/orvocore.h"

namespace orvo::orvocore {

namespace {

class PurgeDialog : public ui::Form {
public:
    PurgeDialog() : Form("PurgeDialog") {
        borderStyle = ui::BorderStyle::Dialog;
        position = ui::Position::MainFormCenter;
        setBounds(0, 0, 330, 140);
        OK.isDefault = true;
        Cancel.isCancel = true;
    }
    ui::Label Text{this, "Text"};
    ui::CheckBox Archive{this, "Archive"};
    ui::Button OK{this, "OK", "OK", ui::Result::Ok};
    ui::Button Cancel{this, "Cancel", "Cancel", ui::Result::Cancel};
};

constexpr int kIdOk = 1, kIdCancel = 2;

}  // namespace

int CPurgeDlg::DoModal() {
    PurgeDialog dialog;
    dialog.caption = title_;
    dialog.Text.caption = text_;
    dialog.Archive.caption = archiveText_;
    dialog.Archive.setChecked(m_archive);
    dialog.Archive.setEnabled(m_archiveEnabled);
    dialog.create();
    const bool ok = dialog.showModal() == ui::Result::Ok;
    // The box's state is copied back only on OK, so after Cancel m_archive keeps the value it had
    // before the call.
    if (ok) m_archive = dialog.Archive.checked();
    dialog.destroy();
    return ok ? kIdOk : kIdCancel;
}

}  // namespace orvo::orvocore
