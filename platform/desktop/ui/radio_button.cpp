/*
 * setChecked clears the RadioButton siblings under the same parent and fires onClick only on a
 * change to checked; click and toggleTo add the refusals that hidden or disabled buttons give a
 * person.
 */
#include "platform/desktop/ui/radio_button.h"

#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

RadioButton::RadioButton(Control* parent, std::string name, std::string c, bool checked)
    : Control(parent, std::move(name)), caption(std::move(c)) {
    if (checked) setChecked(true);
}

void RadioButton::setChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    if (!c) return;
    if (Control* p = parent()) {
        for (Control* sibling : p->children()) {
            auto* other = dynamic_cast<RadioButton*>(sibling);
            // Siblings are cleared through the field, not setChecked, so they fire nothing and
            // cannot recurse back here.
            if (other && other != this) other->checked_ = false;
        }
    }
    if (onClick) onClick();
}

bool RadioButton::click() {
    if (!showing() || !effectivelyEnabled()) return false;
    setChecked(true);
    return true;
}

Drive RadioButton::toggleTo(bool on) {
    if (!showing() || !effectivelyEnabled()) return Drive::Refused;
    // Clearing counts as done only for a button already clear; a checked one refuses.
    if (!on) return DriveOf(!checked_);
    return DriveOf(click());
}

std::string RadioButton::dumpState() const { return Quote(caption) + (checked_ ? " checked" : ""); }

}  // namespace orvo::ui
