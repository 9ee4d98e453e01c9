// The resize dialog, TResizeForm: a new width and height typed directly,
// as percentages or through a locked aspect ratio, then on OK either a
// plain stretch or a filtered resampling with one of the seven kernels.
//
// The editor fills SourceBitmap, runs the dialog modally and takes
// ResultBitmap after OK; the form owns both bitmaps. The size fields work
// on key-up (a person's typing, or the action driver's --fill). Every size
// a handler computes is held to 1..999 and every percentage to 1..200; with
// the ratio locked, the side a size field computes is held to the fields'
// 1..320, and a typed ratio to the values that keep the height within
// 1..320 (NewWidth / 320 to NewWidth). A ratio that is not a number above 0
// changes nothing (the field shows the ratio in force again). Interface
// thread only.
#pragma once

#include "album/imaging/resample.h"
#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

class TResizeForm : public ui::Form {
public:
    TResizeForm();

    ui::Panel GroupBox1{this, "GroupBox1", "Actual Size"};
    ui::Edit ActWidEdit{&GroupBox1, "ActWidEdit"};
    ui::Label Label1{&GroupBox1, "Label1", "X"};
    ui::Edit ActHeiEdit{&GroupBox1, "ActHeiEdit"};
    ui::CheckBox RatioCheckBox{&GroupBox1, "RatioCheckBox", "Maintain aspect ratio of", true};
    ui::Edit RatioEdit{&GroupBox1, "RatioEdit"};
    ui::Label Label2{&GroupBox1, "Label2", "to 1"};
    ui::Panel GroupBox2{this, "GroupBox2", "Percentage"};
    ui::Edit ActHPercEdit{&GroupBox2, "ActHPercEdit", "100"};
    ui::Edit ActVPercEdit{&GroupBox2, "ActVPercEdit", "100"};
    ui::CheckBox SynchronCheck{&GroupBox2, "SynchronCheck", "Synchron", true};
    ui::CheckBox CheckBox1{this, "CheckBox1", "Use Sample"};
    ui::Panel GroupBox3{this, "GroupBox3", "Resize type"};
    ui::ComboBox TypeCombo{&GroupBox3, "TypeCombo", ui::ComboStyle::DropDown};
    ui::Button BitBtn1{this, "BitBtn1", "OK", ui::Result::Ok};
    ui::Button BitBtn2{this, "BitBtn2", "Cancel", ui::Result::Cancel};

    graphics::Bitmap SourceBitmap;
    graphics::Bitmap ResultBitmap;
    int OrigWidth = 0, OrigHeight = 0, NewWidth = 0, NewHeight = 0;
    int WidthPercent = 100, HeightPercent = 100;
    double Ratio = 0;  // width / height

    void FormCreate();
    void FormShow();
    void ActWidEditKeyUp();
    void ActHeiEditKeyUp();
    void ActHPercEditKeyUp();
    void ActVPercEditKeyUp();
    void RatioEditKeyUp();
    void CheckBox1Click();
    void BitBtn1Click();

    // The kernel the combo names; "MitchellFilter" for a text naming none.
    ResampleKernel SelectedKernel() const;

private:
    void RefreshFields();
    void UpdatePercentages();
    void SizesFromPercentages();
    // A percentage field's key-up: its value into `percent` (and, with
    // "Synchron", into `otherPercent`), then both sizes.
    void PercentTyped(const ui::Edit& field, int& percent, int& otherPercent);
};

}  // namespace orvo::album
