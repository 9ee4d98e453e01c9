// UserCommands: the users of the main window and the album list each user
// change shows. The user change (with its password question and the
// refused start), the user editor command and the security switch, the
// album list of the user and tab on show, and the frames laid out for it.
// Holds the session, the window (brought forward when the user list
// changed) and the controls it drives; calls the pictures commands, the
// picture views and the Zumlink commands. Interface thread only.
#pragma once

#include <string>
#include <vector>

#include "album/model/album_session.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/ui/pic_show.h"

namespace orvo::album {

class TMainConvFrame;
class AlbumPictures;
class PictureViews;
class ZumlinkCommands;

class UserCommands {
public:
    explicit UserCommands(TMainConvFrame& frame);

    void UserListChange();
    // At start, a refused password opens the user editor: OK shows the
    // user chosen there (the combo refilled when the number of users
    // changed), Cancel sets PreviousUserIndex to -2 (start-up then ends).
    void StartupUserRefused();
    // "&User...": the user editor, then the user change and the restart of
    // the desktop suite.
    void User1Click();
    // The security switch (the password question of a user change).
    void SecuitySetup1Click();
    // The albums of the user and tab on show in the album list, the first
    // one opened.
    void LoadAlbumList();
    // The frame pack laid out again after start and after a Zumlink
    // operation, and the handheld backup's frame databases converted.
    void PrepareFrames();

private:
    // The combo's users and "Edit User ...".
    void FillUserCombo(const std::vector<std::string>& names);
    void ChangeUser(bool goingBack);
    // The store's user list differs from the combo's (a user added, removed
    // or renamed behind the program's back): the combo is rebuilt and the
    // change runs again on its first entry. True when that happened.
    bool RebuiltChangedUserList();
    // The chosen user's folders, made when missing. False when the change
    // stops (after its message, if any).
    bool FindUserFolders(bool goingBack);

    AlbumSession& session_;
    AlbumStore& store_;
    ui::Application& app_;
    ui::Form& window_;
    ui::ComboBox& userCombo_;
    ui::PageControl& albumTabs_;
    ui::ListView& albumList_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::Label& albumCountLabel_;
    ui::Label& pictureCountLabel_;
    ui::Image& stillPreview_;
    ui::PicShow& slideSurface_;
    ui::Timer& slideShowTimer_;
    ui::Timer& splashTimer_;
    ui::PopupMenu& picturePopup_;
    ui::ToolButton& printButton_;
    ui::MenuItem& printItem_;
    ui::MenuItem& exportPictureItem_;
    ui::MenuItem& securityItem_;
    AlbumPictures& pictures_;
    PictureViews& views_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
