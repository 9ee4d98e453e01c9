/*
 * Holds the rename dialog's layout and its OK handling: captions are loaded on create, both edits
 * are capped at kRenameMaxLength, and OK with an empty new name shows a message and keeps the
 * dialog open.
 */
#include "album/ui/rename_dialog.h"

#include "platform/desktop/ui/answerer.h"

namespace orvo::album {

TRename::TRename() : Form("TRename") {
    caption = "Rename";
    position = ui::Position::ScreenCenter;
    borderStyle = ui::BorderStyle::Dialog;
    setBounds(0, 0, 330, 170);
    Label1.setBounds(8, 8, 310, 13);
    Label2.setBounds(8, 32, 120, 13);
    Edit2.setBounds(8, 48, 150, 21);
    Edit2.setEnabled(false);
    // Edit2 is disabled, but it gets the same cap as Edit1.
    Edit2.maxLength = kRenameMaxLength;
    Label3.setBounds(168, 32, 120, 13);
    Edit1.setBounds(168, 48, 150, 21);
    Edit1.maxLength = kRenameMaxLength;
    Button1.setBounds(80, 100, 75, 25);
    Button1.isDefault = true;
    Button2.setBounds(170, 100, 75, 25);
    Button2.isCancel = true;
    onCreate = [this] { FormCreate(); };
    Button1.onClick = [this] { Button1Click(); };
}

void TRename::FormCreate() {
    Label1.caption = "Please rename for the common filename used in the  Album !";
    Label2.caption = "Source file name :";
    Label3.caption = "New name :";
}

void TRename::Button1Click() {
    if (Edit1.text().empty()) {
        ui::ShowMessage("The Name can not be null!", ui::ApplicationTitle(), ui::Icon::Information);
        // Result None overrides Button1's own Ok result, so the modal dialog stays open.
        modalResult = ui::Result::None;
        return;
    }
    modalResult = ui::Result::Ok;
}

}  // namespace orvo::album
