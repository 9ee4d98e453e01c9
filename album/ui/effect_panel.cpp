/*
 * Shows one progress panel with a bar, centred on a form and shared by a use count, so nested
 * effect runs reuse it and only the last hide destroys it. EffectRun disables the given controls,
 * sets the hourglass cursor and shows the panel; its destructor undoes all three. EffectProgress
 * processes pending messages, then moves the bar if one exists.
 */
#include "album/ui/effect_panel.h"

#include <memory>

#include "platform/desktop/ui/application.h"

namespace orvo::album {
namespace {

// The panel and bar exist only while users is above zero: a show increments it and builds them if
// absent, and the hide that reaches zero frees them.
struct PanelState {
    int users = 0;
    // The bar lies in the panel: it goes first.
    std::unique_ptr<ui::Panel> panel;
    std::unique_ptr<ui::ProgressBar> bar;
};

PanelState& State() {
    static PanelState s;
    return s;
}

}  // namespace

ui::Panel* ShowProgressPanel(ui::Form& form, int width, int height) {
    PanelState& s = State();
    ++s.users;
    if (s.panel) return s.panel.get();
    const ui::Bounds client = form.clientRect();
    s.panel = std::make_unique<ui::Panel>(&form, "ProgressPanel");
    // Centred in the client area: a 200 by 100 panel on a 600 by 400 client lands at 200,150.
    s.panel->setBounds((client.width - width) / 2, (client.height - height) / 2, width, height);
    s.bar = std::make_unique<ui::ProgressBar>(s.panel.get(), "ProgressBar");
    s.bar->setBounds(5, height - 14, width - 10, 10);
    return s.panel.get();
}

void EffectProgress(int minimum, int maximum, int position) {
    if (ui::Application* app = ui::Application::current()) app->processMessages();
    PanelState& s = State();
    if (!s.bar) return;
    s.bar->setRange(minimum, maximum);
    s.bar->setPosition(position);
}

void HideProgressPanel() {
    PanelState& s = State();
    // A hide without a matching show is ignored, so extra calls cannot push users below zero.
    if (s.users == 0) return;
    if (--s.users > 0) return;
    s.bar.reset();
    s.panel.reset();
}

EffectRun::EffectRun(ui::Form& form, const std::string& caption, std::initializer_list<ui::Control*> buttons) {
    form.modalResult = ui::Result::None;
    for (ui::Control* b : buttons) {
        buttons_.emplace_back(b, b->enabled());
        b->setEnabled(false);
    }
    if (ui::Application* app = ui::Application::current()) app->cursor = ui::Cursor::HourGlass;
    ShowProgressPanel(form, 200, 100)->caption = caption;
}

EffectRun::~EffectRun() {
    if (ui::Application* app = ui::Application::current()) app->cursor = ui::Cursor::Default;
    HideProgressPanel();
    for (auto& [b, enabled] : buttons_) b->setEnabled(enabled);
}

void EndEffectDialog(ui::Form& form, ui::Result result) {
    // Once modalResult is Cancel, a later result does not overwrite it.
    if (form.modalResult != ui::Result::Cancel) form.modalResult = result;
}

ui::Panel* ProgressPanel() { return State().panel.get(); }
ui::ProgressBar* ProgressPanelBar() { return State().bar.get(); }
int ProgressPanelUsers() { return State().users; }

}  // namespace orvo::album
