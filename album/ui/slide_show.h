// The slide-show options dialog, TfSlideShow ("Slide Show"): the style
// (basic, or with transition effects), the sequence (forward, reverse,
// random), repeat, the pause between pictures, the effects chosen for the
// show (a check list of the transition surface's 151 effects, with a preview
// of the clicked one on the dialog's own sample picture) and the surface's
// threaded, step and delay settings. "&Start" confirms it; with transitions
// it needs one of the effects 1..150 checked.
//
// The main window fills it from its settings and starts the show from it
// (slide_show_runner.h). Texts are Windows-1252. Interface thread only.
#pragma once

#include "platform/desktop/ui/check_list_box.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/pic_show.h"
#include "platform/desktop/ui/radio_button.h"

namespace orvo::album {

class TfSlideShow : public ui::Form {
public:
    TfSlideShow();

    ui::Panel SeqSelect{this, "SeqSelect", "Style "};
    ui::RadioButton FlatRadioButton4{&SeqSelect, "FlatRadioButton4", "Basic slide show"};
    ui::RadioButton FlatRadioButton5{&SeqSelect, "FlatRadioButton5", "Slide show with transition effects"};
    ui::Panel StyleSelected{this, "StyleSelected", " Sequence "};
    ui::RadioButton FlatRadioButton1{&StyleSelected, "FlatRadioButton1", "Forward"};
    ui::RadioButton FlatRadioButton2{&StyleSelected, "FlatRadioButton2", "Reverse"};
    ui::RadioButton FlatRadioButton3{&StyleSelected, "FlatRadioButton3", "Random"};
    ui::CheckBox CheckRepeat{this, "CheckRepeat", "Repeat"};
    ui::Label Label1{this, "Label1", "Delay"};
    ui::SpinEdit ShowPause{this, "ShowPause", 1, 600, 8};
    ui::Label Label2{this, "Label2", "seconds"};
    ui::CheckListBox EffectList{this, "EffectList"};
    ui::PicShow PicShow1{this, "PicShow1"};
    ui::Label Label3{this, "Label3", "Showing an Image settings:"};
    ui::CheckBox ThreadCheck{this, "ThreadCheck", "Threaded"};
    ui::Label Label4{this, "Label4", "Step:"};
    ui::SpinEdit sStep{this, "sStep", 1, 200, 4};
    ui::Label Label5{this, "Label5", "Delay:"};
    ui::SpinEdit sDelay{this, "sDelay", 0, 100, 10};
    ui::Label Label6{this, "Label6", "s."};
    ui::Button bStart{this, "bStart", "&Start", ui::Result::Ok};
    ui::Button bCancel{this, "bCancel", "&Cancel", ui::Result::Cancel};

    // Lists the effects by name and checks them all.
    void FormCreate();
    // The style buttons: basic checks effect 0 alone and disables the list
    // and the surface settings; transitions enable them and check every
    // effect. The preview is stopped and cleared first.
    void FlatRadioButton4Click();
    // Shows the sample picture with the clicked entry's effect and the
    // dialog's threaded, step and delay settings.
    void EffectListClick();
    // With transitions, one of the effects 1..150 must be checked; otherwise
    // the warning, and the dialog stays open.
    void bStartClick();

    bool transitions() const { return FlatRadioButton5.checked(); }
    // 0 forward, 1 reverse, 2 random.
    int order() const;
};

// The preview's sample picture (made in memory: the dialog carries it).
graphics::Bitmap SlideShowSamplePicture();

}  // namespace orvo::album
