// The rename dialog, TRename: asks for a new picture name when a picture's
// name is already taken in the album. Edit2 shows the taken name (disabled),
// Edit1 takes the new one (preset to the taken name); both hold at most 16
// characters. OK with an empty name is refused and the dialog stays open.
//
// Names are Windows-1252 as stored. Interface thread only.
#pragma once

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

inline constexpr int kRenameMaxLength = 16;

class TRename : public ui::Form {
public:
    TRename();

    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2"};
    ui::Edit Edit2{this, "Edit2"};
    ui::Label Label3{this, "Label3"};
    ui::Edit Edit1{this, "Edit1"};
    ui::Button Button1{this, "Button1", "&OK", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "&Cancel", ui::Result::Cancel};

    // Loads the captions.
    void FormCreate();
    // Refuses an empty name ("The Name can not be null!") and keeps the
    // dialog open; otherwise the dialog closes with OK.
    void Button1Click();
};

}  // namespace orvo::album
