// The progress panel of the picture-effect library: a panel with a caption
// and a progress bar put on a form while a long picture operation (resize,
// rotate) runs, and the progress call that lets pending window messages run
// before it moves the bar.
//
// The panel is one per process and counts its users: the first
// ShowProgressPanel puts it on the form, the last HideProgressPanel removes
// it; the form must outlive it. Interface thread only.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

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

}  // namespace orvo::album
