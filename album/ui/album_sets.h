// AlbumSets: a user's two sets of albums in the main window. Switching
// between the "Album" and "Backup Album" tabs, sending (copying) or moving
// checked albums to the other set (albums coming back from the backup set
// also go to the reinstall folder), deleting backup albums, checking entries
// of the album list, and the album information dialog that edits an album's
// title. Holds the session and the controls it drives; calls the pictures
// commands, the user commands and the Zumlink commands. Interface thread
// only.
#pragma once

#include <cstdint>

#include "album/model/album_session.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/ui/pic_show.h"

namespace orvo::album {

class TMainConvFrame;
class AlbumPictures;
class UserCommands;
class ZumlinkCommands;

class AlbumSets {
public:
    explicit AlbumSets(TMainConvFrame& frame);

    void PageControl1Change();
    // The album pop-up menu's state; captions follow the tab.
    void PopupMenu3Popup();
    // Sends (tag 1) or moves (tag 2) the checked albums to the other set.
    void Sendto1Click(ui::MenuItem& item);
    void DeleteSelAlbumClick();
    void SelectAll2Click();
    void UnselectAll2Click();
    void InvertSelection2Click();

    // ---- the album list's mouse, keys and colours ----
    void ListView2DblClick();
    void ListView2KeyDown(std::uint16_t& key, ui::ShiftState shift);
    void ListView2MouseDown(const ui::MouseInfo& m);
    void ListView2CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw);
    // The information dialog of the album chosen in the album list (none
    // for a splash album); OK on the album tab writes the title.
    void ShowAlbumInformation();

    // The last press in the album list hit an entry's check box.
    bool AlbumCheckBoxPressed = false;

private:
    AlbumSession& session_;
    AlbumStore& store_;
    ui::ListView& albumList_;
    ui::PageControl& albumTabs_;
    ui::PicShow& slideSurface_;
    ui::Timer& slideShowTimer_;
    ui::Timer& splashTimer_;
    ui::PopupMenu& picturePopup_;
    ui::MenuItem& pasteItem_;
    ui::MenuItem& sendAlbumItem_;
    ui::MenuItem& moveAlbumItem_;
    ui::MenuItem& deleteAlbumItem_;
    ui::MenuItem& selectAllAlbumsItem_;
    ui::MenuItem& unselectAllAlbumsItem_;
    ui::MenuItem& invertAlbumsItem_;
    AlbumPictures& pictures_;
    UserCommands& users_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
