/*
 * Builds the slide-show options dialog and its handlers. The constructor lays out the controls,
 * gives the preview its in-memory sample picture and wires the events. FormCreate fills the effect
 * list from the preview surface. The style buttons switch the list between effect 0 alone and
 * every effect, and a click on an entry previews that effect. bStartClick keeps the dialog open
 * when transitions have no effect above 0 checked. order() turns the sequence buttons into 0, 1 or
 * 2.
 */
#include "album/ui/slide_show.h"

#include "album/model/messages.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::album {

graphics::Bitmap SlideShowSamplePicture() {
    // A sky over a field with a sun: enough shape to tell the effects apart.
    graphics::Bitmap b(96, 72);
    graphics::Canvas c(b);
    // Rows 0..47 form a gradient: row y gets red 90+y and green 150+y, so red runs 90..137 and
    // green 150..197, with blue fixed at 255.
    for (int y = 0; y < 48; ++y)
        c.FillRect({0, y, 96, y + 1},
                   graphics::Color{static_cast<std::uint8_t>(90 + y), static_cast<std::uint8_t>(150 + y), 255});
    c.FillRect({0, 48, 96, 72}, graphics::Color{60, 150, 60});
    c.FillRect({64, 10, 80, 26}, graphics::Color{255, 220, 40});
    return b;
}

TfSlideShow::TfSlideShow() : Form("fSlideShow") {
    caption = "Slide Show";
    position = ui::Position::MainFormCenter;
    borderStyle = ui::BorderStyle::Dialog;
    setBounds(0, 0, 470, 390);
    SeqSelect.setBounds(8, 8, 220, 64);
    FlatRadioButton4.setBounds(12, 18, 200, 17);
    FlatRadioButton5.setBounds(12, 38, 200, 17);
    StyleSelected.setBounds(8, 78, 220, 84);
    FlatRadioButton1.setBounds(12, 18, 120, 17);
    FlatRadioButton2.setBounds(12, 38, 120, 17);
    FlatRadioButton3.setBounds(12, 58, 120, 17);
    CheckRepeat.setBounds(8, 170, 100, 17);
    Label1.setBounds(8, 196, 40, 13);
    ShowPause.setBounds(52, 192, 50, 21);
    Label2.setBounds(108, 196, 60, 13);
    EffectList.setBounds(236, 8, 110, 230);
    PicShow1.setBounds(352, 8, 96, 72);
    Label3.setBounds(8, 250, 200, 13);
    ThreadCheck.setBounds(8, 270, 80, 17);
    Label4.setBounds(96, 272, 30, 13);
    sStep.setBounds(128, 268, 50, 21);
    Label5.setBounds(188, 272, 36, 13);
    sDelay.setBounds(226, 268, 50, 21);
    Label6.setBounds(280, 272, 20, 13);
    bStart.setBounds(280, 330, 80, 25);
    bStart.isDefault = true;
    bCancel.setBounds(370, 330, 80, 25);
    bCancel.isCancel = true;
    // No button is checked as designed: the main window checks the style
    // and the sequence from its settings, and checking the style fires its
    // click, which sets the effect list up.
    PicShow1.picture.assign(SlideShowSamplePicture());
    PicShow1.center = true;

    onCreate = [this] { FormCreate(); };
    FlatRadioButton4.onClick = [this] { FlatRadioButton4Click(); };
    // Both style buttons share one handler, which reads transitions() to learn the new state.
    FlatRadioButton5.onClick = [this] { FlatRadioButton4Click(); };
    EffectList.onClick = [this] { EffectListClick(); };
    bStart.onClick = [this] { bStartClick(); };
}

void TfSlideShow::FormCreate() {
    EffectList.clear();
    // Each name is found by setting the surface's style and reading style() back, so entry e shows
    // the name of the style the surface holds after setStyle(e).
    for (int e = 0; e <= ui::PicShow::kLastEffect; ++e) {
        PicShow1.setStyle(e);
        EffectList.add(ui::PicShow::effectName(PicShow1.style()));
    }
    for (int e = 0; e < EffectList.count(); ++e) EffectList.setChecked(e, true);
}

void TfSlideShow::FlatRadioButton4Click() {
    if (PicShow1.busy()) PicShow1.stop();
    PicShow1.clear();
    const bool effects = transitions();
    ThreadCheck.setEnabled(effects);
    sStep.setEnabled(effects);
    sDelay.setEnabled(effects);
    EffectList.setEnabled(effects);
    for (int e = 0; e < EffectList.count(); ++e) EffectList.setChecked(e, effects || e == 0);
}

void TfSlideShow::EffectListClick() {
    // A click outside any entry gives itemIndex -1, and nothing is previewed.
    if (EffectList.itemIndex() < 0) return;
    if (PicShow1.busy()) PicShow1.stop();
    PicShow1.clear();
    PicShow1.threaded = ThreadCheck.checked();
    PicShow1.delay = sDelay.value();
    PicShow1.step = sStep.value();
    PicShow1.setStyle(EffectList.itemIndex());
    PicShow1.execute();
}

void TfSlideShow::bStartClick() {
    if (!transitions()) return;
    // The scan starts at 1 because effect 0 does not count, so a list with only entry 0 checked
    // gets the warning.
    for (int e = 1; e < EffectList.count(); ++e)
        if (EffectList.checked(e)) return;
    WarningBox("You should selected effect at least one!");
    // Setting None stops the dialog from closing with the Ok result the button carries.
    modalResult = ui::Result::None;
}

int TfSlideShow::order() const {
    if (FlatRadioButton2.checked()) return 1;
    if (FlatRadioButton3.checked()) return 2;
    return 0;
}

}  // namespace orvo::album
