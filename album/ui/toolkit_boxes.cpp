/*
 * Adapts the album's box requests to ui::ShowMessage by mapping the icon, choosing Yes/No or Ok
 * buttons and using the application title for an empty caption, once ShowBoxesThroughToolkit
 * installs it as the handler.
 */
#include "album/ui/toolkit_boxes.h"

#include "album/model/messages.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::album {
namespace {

ui::Icon ToolkitIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error: return ui::Icon::Error;
        case BoxIcon::Warning: return ui::Icon::Warning;
        case BoxIcon::Confirmation: return ui::Icon::Confirmation;
        case BoxIcon::Information: return ui::Icon::Information;
    }
    // Reached only for a value outside the four listed enumerators, which shows no icon.
    return ui::Icon::None;
}

bool ShowThroughToolkit(const BoxRequest& box) {
    const std::string& caption = box.caption.empty() ? ui::ApplicationTitle() : box.caption;
    const ui::Result r =
        ui::ShowMessage(box.text, caption, ToolkitIcon(box.icon), box.yesNo ? ui::Buttons::YesNo : ui::Buttons::Ok);
    // Ok and Yes both count as acceptance, so an Ok box returns true and a No answer false.
    return r == ui::Result::Ok || r == ui::Result::Yes;
}

}  // namespace

void ShowBoxesThroughToolkit() { (void)SetBoxHandler(ShowThroughToolkit); }

}  // namespace orvo::album
