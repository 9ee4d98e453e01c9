// The rotate dialog, TRotCtrlForm ("Rotate"): the four quarter turns, a
// preview of the picture reduced into a 100 x 100 box, and on OK the
// rotation of the whole picture. The angle, centre, colour, preview and
// "Enlarge canvas" controls are there but disabled, so a person picks only
// 0, 90, 180 or 270 degrees (canvas enlarged, centre in the middle, black
// background); the handlers behind them work all the same.
//
// The editor fills SourceBitmap, runs the dialog modally and takes
// ResultBitmap after OK; the form owns its three bitmaps. The field
// change handlers are tied to the preview at every activation and untied
// when the dialog closes. Interface thread only.
#pragma once

#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

class TRotCtrlForm : public ui::Form {
public:
    TRotCtrlForm();

    ui::Label Label1{this, "Label1", "Preview"};
    ui::Image PreviewImage{this, "PreviewImage"};
    ui::Label Label2{this, "Label2", "Auto adjust size of the Image"};
    ui::RadioGroup ValueGroup{this, "ValueGroup", "Fixed values", {"0 ", "90 ", "180 ", "270 "}};
    ui::Label Label3{this, "Label3", "Degrees"};
    ui::Edit DegreeEdit{this, "DegreeEdit"};
    ui::CheckBox EnlCanv{this, "EnlCanv", "Enlarge canvas", true};
    ui::Label Label4{this, "Label4", "Rotationcenter X"};
    ui::Edit RotXEdit{this, "RotXEdit"};
    ui::Label Label5{this, "Label5", "Rotationcenter Y"};
    ui::Edit RotYEdit{this, "RotYEdit"};
    ui::Button ColorButton{this, "ColorButton", "Color"};
    ui::Button PreviewButton{this, "PreviewButton", "Apply to Preview"};
    ui::ColorDialog ColorDialog1{this, "ColorDialog1", graphics::kBlack};
    ui::Button BitBtn1{this, "BitBtn1", "OK", ui::Result::Ok};
    ui::Button BitBtn2{this, "BitBtn2", "Cancel", ui::Result::Cancel};

    graphics::Bitmap SourceBitmap;
    graphics::Bitmap ResultBitmap;
    graphics::Bitmap PreviewBitmap;

    void FormCreate();
    void FormActivate();
    void FormClose(ui::CloseAction& action);
    void FormDestroy();
    void ValueGroupClick();
    void ColorButtonClick();
    void EnlCanvClick();
    // Raises std::runtime_error ("'x' is not a valid integer value") when a
    // field holds no whole number.
    void PreviewButtonClick();
    void BitBtn1Click();
    void Edit1Change();
    void CenterEditChange();
};

}  // namespace orvo::album
