// A single radio button. The buttons that share a parent form one group:
// checking one (a person's click or code) clears the others of its parent,
// and the button that became checked fires onClick, from code too (as the
// class library's radio button does); clearing a button from code fires
// nothing, and a person cannot clear one (only check another). Texts are
// Windows-1252. Interface thread only.
#pragma once

#include <string>

#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class RadioButton : public Control {
public:
    RadioButton(Control* parent, std::string name, std::string caption = "", bool checked = false);
    const char* kind() const override { return "RadioButton"; }
    std::string caption;
    bool checked() const { return checked_; }
    // Checking clears the siblings, then onClick (only when it was not
    // checked already); unchecking fires nothing.
    void setChecked(bool c);
    // A person's click checks the button.
    bool click() override;
    std::string dumpState() const override;
    // --fill NAME=1 checks it; a person cannot uncheck one that is checked.
    Drive toggleTo(bool on) override;
    std::string pressCaption() const override { return caption; }

private:
    bool checked_ = false;
};

}  // namespace orvo::ui
