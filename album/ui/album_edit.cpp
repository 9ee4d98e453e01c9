/*
 * Builds the album information dialog and formats album times for it. The constructor gives each
 * label, the note memo and the two buttons fixed bounds, caps the memo at kAlbumNoteMaxLength
 * characters, and wires each button to a handler. Each handler sets modalResult to end the modal
 * run. AlbumTimeOfDayText turns a seconds count into the time of day, using the locale's time
 * separator.
 */
#include "album/ui/album_edit.h"

#include <cstdio>

#include "platform/base/clock/locale.h"

namespace orvo::album {

TAlbumEdit::TAlbumEdit() : Form("TAlbumEdit") {
    caption = "Album Information ";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::MainFormCenter;
    setBounds(0, 0, 330, 300);
    Label1.setBounds(12, 12, 100, 13);
    AlbumName.setBounds(120, 12, 190, 13);
    AlbumName.fontBold = true;
    Label2.setBounds(12, 36, 100, 13);
    AlbumNum.setBounds(120, 36, 190, 13);
    Label3.setBounds(12, 60, 100, 13);
    Label6.setBounds(120, 60, 190, 13);
    Label4.setBounds(12, 84, 100, 13);
    Label7.setBounds(120, 84, 190, 13);
    Label5.setBounds(12, 108, 100, 13);
    AlbumNote.setBounds(12, 126, 298, 96);
    AlbumNote.maxLength = kAlbumNoteMaxLength;
    btOK.setBounds(72, 236, 75, 25);
    btOK.isDefault = true;
    btCancel.setBounds(180, 236, 75, 25);
    btCancel.isCancel = true;
    btOK.onClick = [this] { btOKClick(); };
    btCancel.onClick = [this] { btCancelClick(); };
}

void TAlbumEdit::btOKClick() { modalResult = ui::Result::Ok; }
void TAlbumEdit::btCancelClick() { modalResult = ui::Result::Cancel; }

std::string AlbumTimeOfDayText(std::int32_t seconds) {
    // Seconds before 1970 still lie on a later day of the date numbering,
    // so their time of day counts back from midnight.
    constexpr std::int64_t kDay = 86400;
    // The first % can be negative in C++, so adding kDay and taking % again keeps s in 0..86399;
    // e.g. -1 gives -1, then 86399, shown as 23:59:59, while 90061 gives 3661, shown as 1:01:01.
    const std::int64_t s = ((static_cast<std::int64_t>(seconds) % kDay) + kDay) % kDay;
    const char sep = locale::Get().timeSeparator;
    char buf[32];
    // The hour is not zero-padded, but minutes and seconds always take two digits.
    std::snprintf(buf, sizeof buf, "%d%c%02d%c%02d", static_cast<int>(s / 3600), sep, static_cast<int>(s / 60 % 60),
                  sep, static_cast<int>(s % 60));
    return buf;
}

}  // namespace orvo::album
