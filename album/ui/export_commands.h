// ExportCommands: the main window's output commands. Exporting the checked
// pictures into a folder, mailing them, the user guide and the About box.
// Holds the session, the window (the owner of what it starts) and the mail
// component; calls the picture selection. Interface thread only.
#pragma once

#include "album/model/album_session.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/quickmail/quickmail.h"

namespace orvo::album {

class TMainConvFrame;
class PictureSelection;

class ExportCommands {
public:
    explicit ExportCommands(TMainConvFrame& frame);

    void ExportPicture1Click();
    // "&Mail to ...": the selected pictures as the mail's attachments.
    void Sendto2Click();
    void UserGuide1Click();
    void About1Click();

private:
    AlbumSession& session_;
    ui::Form& window_;
    quickmail::TAFQuickMail& quickMail_;
    PictureSelection& selection_;
};

}  // namespace orvo::album
