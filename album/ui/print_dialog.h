// The print options dialog, TFormPrint: whether the selected picture or the
// whole album prints, and for an album the number of columns, the gap
// between rows, and whether the pages carry annotations (a header with the
// album's name, a footer with the date and the album's title, page numbers
// and the picture names).
//
// The album-only controls are enabled only while "Print Current Album" is
// chosen; they keep their values while disabled. The main window fills the
// header and footer edits, runs the dialog modally and reads the controls
// after OK. Interface thread only.
#pragma once

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

class TFormPrint : public ui::Form {
public:
    TFormPrint();

    ui::RadioGroup RadioGroup1{
        this, "RadioGroup1", " Print Selection ", {"Print Current Image", "Print Current Album"}};
    ui::Label LabelColumns1{this, "LabelColumns1", "Columns"};
    ui::SpinEdit SpinEditMaxColumns{this, "SpinEditMaxColumns", 1, 50, 6};
    ui::Label LabelColumns2{this, "LabelColumns2",
                            "(Given a column width, image height is adjusted to maintain correct aspect ratio)"};
    ui::Label LabelRowGap{this, "LabelRowGap", "Row Gap as                % of Image Height"};
    ui::SpinEdit SpinEditRowGapPercentage{&LabelRowGap, "SpinEditRowGapPercentage", 0, 100, 50};
    ui::CheckBox CheckBoxAnnotations{this, "CheckBoxAnnotations", "Annotations", true};
    ui::Label LabelAnnotations{this, "LabelAnnotations", "(Include Image Name and Description)"};
    ui::Label LabelHeader{this, "LabelHeader", "Name :"};
    ui::Edit EditHeaderLabel{this, "EditHeaderLabel"};
    ui::Label LabelFooter{this, "LabelFooter", "Description :"};
    ui::Edit EditFooterLabel{this, "EditFooterLabel"};
    ui::Button BitBtnOK{this, "BitBtnOK", "OK", ui::Result::Ok};
    ui::Button BitBtnCancel{this, "BitBtnCancel", "Cancel", ui::Result::Cancel};

    void FormCreate();
    void FormShow();
    void RadioGroup1Click();

    static constexpr int kImage = 0;
    static constexpr int kAlbum = 1;

private:
    // The album-only controls enabled exactly while the album is chosen.
    void EnableAlbumControls();
};

}  // namespace orvo::album
