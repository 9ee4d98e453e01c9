// The album information dialog, TAlbumEdit ("Album Information "): an
// album's name (bold), picture count, creation and modification times, and
// its title in the memo AlbumNote (at most 254 characters), with OK and
// Cancel. The main window fills it, runs it modally and writes the title
// back itself. Texts are Windows-1252. Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

inline constexpr int kAlbumNoteMaxLength = 254;

class TAlbumEdit : public ui::Form {
public:
    TAlbumEdit();

    ui::Label Label1{this, "Label1", "Name :"};
    ui::Label AlbumName{this, "AlbumName"};
    ui::Label Label2{this, "Label2", "Picture Number :"};
    ui::Label AlbumNum{this, "AlbumNum"};
    ui::Label Label3{this, "Label3", "Create Time :"};
    ui::Label Label6{this, "Label6"};
    ui::Label Label4{this, "Label4", "Modify Time :"};
    ui::Label Label7{this, "Label7"};
    ui::Label Label5{this, "Label5", "Note :"};
    ui::Memo AlbumNote{this, "AlbumNote"};
    ui::Button btOK{this, "btOK", "&OK", ui::Result::Ok};
    ui::Button btCancel{this, "btCancel", "&Cancel", ui::Result::Cancel};

    void btOKClick();
    void btCancelClick();
};

// The time of day of an album header's time (seconds since 1970, UTC, as
// the header counts them) in the long time format "h:nn:ss" with the
// locale's time separator; the date is not shown.
std::string AlbumTimeOfDayText(std::int32_t seconds);

}  // namespace orvo::album
