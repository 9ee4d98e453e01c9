/*
 * Builds the print options dialog and wires its events. The constructor places the controls and
 * hooks creation, showing and radio-group clicks. Creation selects the picture choice. Showing and
 * each click re-run one routine that enables the album-only controls just while the album choice
 * is selected.
 */
#include "album/ui/print_dialog.h"

namespace orvo::album {

TFormPrint::TFormPrint() : Form("TFormPrint") {
    caption = "Print Setup";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::MainFormCenter;
    setBounds(0, 0, 430, 330);
    RadioGroup1.columns = 2;
    RadioGroup1.setBounds(8, 8, 410, 45);
    LabelColumns1.setBounds(16, 68, 45, 13);
    SpinEditMaxColumns.setBounds(70, 64, 50, 22);
    LabelColumns2.setBounds(130, 62, 280, 26);
    LabelRowGap.setBounds(16, 100, 260, 13);
    // This spin edit's parent is LabelRowGap rather than the form, so a top of 0 places it on that
    // label's line.
    SpinEditRowGapPercentage.setBounds(70, 0, 50, 22);
    CheckBoxAnnotations.setBounds(16, 132, 90, 17);
    LabelAnnotations.setBounds(110, 133, 250, 13);
    LabelHeader.setBounds(16, 168, 70, 13);
    EditHeaderLabel.setBounds(100, 164, 310, 21);
    LabelFooter.setBounds(16, 200, 70, 13);
    EditFooterLabel.setBounds(100, 196, 310, 21);
    BitBtnOK.setBounds(250, 260, 75, 25);
    BitBtnCancel.setBounds(335, 260, 75, 25);
    BitBtnOK.isDefault = true;
    BitBtnCancel.isCancel = true;
    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    RadioGroup1.onClick = [this] { RadioGroup1Click(); };
}

// Starting on the picture choice leaves the album controls disabled when FormShow first runs.
void TFormPrint::FormCreate() { RadioGroup1.setItemIndex(kImage); }

void TFormPrint::FormShow() { EnableAlbumControls(); }

void TFormPrint::RadioGroup1Click() { EnableAlbumControls(); }

void TFormPrint::EnableAlbumControls() {
    // Any index other than kAlbum, including no selection, disables the whole list.
    const bool album = RadioGroup1.itemIndex() == kAlbum;
    // Only the enabled state changes, so values typed earlier reappear when the album is chosen
    // again.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &LabelColumns1, &SpinEditMaxColumns, &LabelColumns2, &LabelRowGap, &SpinEditRowGapPercentage,
             &CheckBoxAnnotations, &LabelAnnotations, &LabelHeader, &EditHeaderLabel, &LabelFooter, &EditFooterLabel})
        c->setEnabled(album);
}

}  // namespace orvo::album
