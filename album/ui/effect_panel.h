// The progress panel of the picture-effect library: a panel with a caption
// and a progress bar put on a form while a long picture operation (resize,
// rotate) runs, and the progress call that lets pending window messages run
// before it moves the bar.
//
// The panel is one per process and counts its users: the first
// ShowProgressPanel puts it on the form, the last HideProgressPanel removes
// it; the form must outlive it. Interface thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

// Counts one more user; the first puts on `form` a panel of width x height
// centred in the form's client area ((client - size) div 2), holding a bar
// 10 pixels high and width - 10 wide whose top lies 14 pixels above the
// panel's bottom edge, centred. Later users share the panel as it is. The
// caller sets the panel's caption ("Resampling...", "Rotating...").
ui::Panel* ShowProgressPanel(ui::Form& form, int width, int height);
// Lets pending window messages run, then sets the bar's minimum, maximum
// and position (nothing but the messages without a panel).
void EffectProgress(int minimum, int maximum, int position);
// Counts one user less; with none left, removes bar and panel.
void HideProgressPanel();

// The panel and bar while shown (nullptr otherwise), and the user count.
ui::Panel* ProgressPanel();
ui::ProgressBar* ProgressPanelBar();
int ProgressPanelUsers();

// A dialog's long picture operation (resample, rotate). While it lives:
// the hourglass cursor, the progress panel of 200 x 100 with `caption` on
// the form, and the given buttons disabled, so that a click let through by
// EffectProgress cannot start a second run or end the dialog mid-pass. The
// form's modal result is None meanwhile (the dialog ends only through
// EndEffectDialog, never with a half-made picture after an exception).
// Everything comes back when it ends, also through an exception: the
// default cursor, the panel removed, the buttons as they were.
class EffectRun {
public:
    EffectRun(ui::Form& form, const std::string& caption, std::initializer_list<ui::Control*> buttons);
    ~EffectRun();
    EffectRun(const EffectRun&) = delete;
    EffectRun& operator=(const EffectRun&) = delete;

private:
    std::vector<std::pair<ui::Control*, bool>> buttons_;
};

// Ends the dialog with `result`, unless a Cancel arrived while it ran (a
// message sent meanwhile cancelled the dialog): that one wins.
void EndEffectDialog(ui::Form& form, ui::Result result);

}  // namespace orvo::album
