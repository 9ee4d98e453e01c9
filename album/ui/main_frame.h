// The album program's main window, TMainConvFrame: its controls, menus and
// tool bar, the session it shows (album/model/album_session.h) and the
// controllers that carry out its commands, one per seam of the window:
//
//   pictures   adding pictures, opening the album on show (album_pictures.h)
//   views      the detail list, the thumbnails and the preview (picture_views.h)
//   selection  private modes, checks, the picture clipboard, removing
//              (picture_selection.h)
//   editor     the Edit command (picture_editor_command.h)
//   exports    export, mail, user guide, About box (export_commands.h)
//   printing   printing and the printer set-up (print_commands.h)
//   albums     the album and backup sets (album_sets.h)
//   users      the user change and the album list (user_commands.h)
//   slideShow  the slide show and the splash animation (slide_show_runner.h)
//   zumlink    the conduit's notices, Zumlink, the desktop suite, frames
//              (zumlink_commands.h)
//
// Each controller holds the session and the controls it drives and calls the
// others it needs. The window itself keeps the controls, wires their events
// to the controllers and builds its life cycle: creation (checks of the
// desktop suite and the album conduit, the frame pack, the temporary root,
// the settings), showing (the users and the first user's albums),
// destruction (settings written, temporary root removed), the
// application-wide message hook and the layout rules.
//
// The controls keep the names the dumps and the action language use
// (ListView1, Timer1, ...); their C++ members say what they are. Interface
// thread only.
#pragma once

#include <string>
#include <utility>

#include "album/model/album_session.h"
#include "album/ui/album_pictures.h"
#include "album/ui/album_sets.h"
#include "album/ui/export_commands.h"
#include "album/ui/picture_editor_command.h"
#include "album/ui/picture_selection.h"
#include "album/ui/picture_views.h"
#include "album/ui/print_commands.h"
#include "album/ui/slide_show_runner.h"
#include "album/ui/user_commands.h"
#include "album/ui/zumlink_commands.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/gif_player.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/ui/pic_show.h"
#include "platform/desktop/ui/printer.h"
#include "platform/standins/quickmail/quickmail.h"

namespace orvo::album {

// The cabinet reader of the main window: extracts every file of a cabinet
// into a folder (platform/base/cabinet does the reading). Non-visual.
class TCabFile : public ui::Component {
public:
    TCabFile(ui::Component* owner, std::string name) : Component(owner, std::move(name)) {}
    const char* kind() const override { return "CabFile"; }
    // True when every file was extracted; lastError() tells why not.
    bool ExtractAll(const std::string& cabinet, const std::string& folder);
    const std::string& lastError() const { return lastError_; }

private:
    std::string lastError_;
};

inline constexpr const char* kMainCaption = "Vistello(1.0)";
inline constexpr const char* kEditUserEntry = "Edit User ...";

class TMainConvFrame : public ui::Form {
    // First, so the controllers below can take it when they are made.
    ui::Application& app_;

public:
    explicit TMainConvFrame(ui::Application& app);
    ~TMainConvFrame() override;

    // ---- controls, in the window's layout order ----
    ui::StatusBar statusBar{this, "StatusBar1", 2};
    ui::Panel coolBar{this, "CoolBar1"};
    ui::ToolBar toolBar{&coolBar, "ToolBar1"};
    ui::ToolButton addButton{&toolBar, "btAddFile", "&New"};
    ui::ToolButton removeButton{&toolBar, "btRemove", "&Remove"};
    ui::ToolButton editButton{&toolBar, "btEdit", "&Edit"};
    ui::ToolButton printButton{&toolBar, "btPrint", "&Print"};
    ui::ToolButton toolSeparator{&toolBar, "ToolButton5", "", ui::ToolButtonStyle::Separator};
    ui::ToolButton viewButton{&toolBar, "btView", "&View ", ui::ToolButtonStyle::DropDown};
    ui::ToolButton helpButton{&toolBar, "btHelp", "&Help"};
    ui::Panel userBand{&coolBar, "UserBand"};
    ui::Label userLabel{&userBand, "Label3", "User :"};
    ui::ComboBox userCombo{&userBand, "UserList", ui::ComboStyle::DropDownList};
    ui::Panel workPanel{this, "Panel1"};
    ui::Panel albumsPanel{&workPanel, "Panel2"};
    ui::Panel albumCountPanel{&albumsPanel, "Panel6"};
    ui::Label albumCountLabel{&albumCountPanel, "Label1"};
    ui::PageControl albumTabs{&albumsPanel, "PageControl1"};
    ui::TabSheet albumSheet{&albumTabs, "TabSheet1", "Album"};
    ui::TabSheet backupSheet{&albumTabs, "TabSheet2", "Backup Album"};
    ui::Panel previewPanel{&albumsPanel, "Panel5"};
    ui::Splitter previewSplitter{&albumsPanel, "Splitter2", ui::Align::Bottom};
    ui::ListView albumList{&albumsPanel, "ListView2"};
    ui::GifPlayer gifPlayer{&previewPanel, "ShowGIF"};
    ui::Image stillPreview{&previewPanel, "Image2"};
    ui::PicShow slideSurface{&previewPanel, "Image1"};  // the slide show's transition surface
    ui::Splitter sideSplitter{&workPanel, "Splitter1", ui::Align::Left};
    ui::Panel picturePanel{&workPanel, "Panel3"};
    ui::Panel pictureCountPanel{&picturePanel, "Panel7"};
    ui::Label pictureCountLabel{&pictureCountPanel, "Label2"};
    ui::CaptionPanel otherImagePanel{&picturePanel, "JvCaptionPanel1", "Show me"};
    ui::Splitter otherImageSplitter{&picturePanel, "Splitter3", ui::Align::Bottom};
    ui::ListView pictureList{&picturePanel, "ListView1"};
    ui::ThumbView thumbView{&picturePanel, "ImgThumbView"};

    ui::Timer slideShowTimer{this, "Timer1", 2000, false};
    ui::Timer splashTimer{this, "Timer2", 333, false};
    ui::ProgressDialog progressDialog{this, "JvProgressDlg1"};
    TCabFile framePackReader{this, "JvCabFile1"};

    // ---- main menu ----
    ui::MenuItem fileMenu{&mainMenu(), "&File", {}, "File1"};
    ui::MenuItem addPictureItem{&fileMenu, "&Add Picture...", ui::Shortcut::Ctrl('A'), "AddPicture1"};
    ui::MenuItem deletePictureItem{&fileMenu, "&Delete Picture...", ui::Shortcut::Of(ui::VK_DELETE), "DeletePicture1"};
    ui::MenuItem editPictureItem{&fileMenu, "&Edit Picture...", ui::Shortcut::Ctrl('E'), "EditPicture1"};
    ui::MenuItem exportPictureItem{&fileMenu, "Export Picture....", ui::Shortcut::Ctrl('S'), "ExportPicture1"};
    ui::MenuItem fileSeparator1{&fileMenu, "-", {}, "N1"};
    ui::MenuItem printItem{&fileMenu, "&Print...", ui::Shortcut::Ctrl('P'), "Print1"};
    ui::MenuItem printerSetupItem{&fileMenu, "P&rinter Setup ...", {}, "PrinterSetup1"};
    ui::MenuItem fileSeparator2{&fileMenu, "-", {}, "N2"};
    ui::MenuItem exitItem{&fileMenu, "&Exit", {}, "Exit1"};

    ui::MenuItem editMenu{&mainMenu(), "&Edit", {}, "Edit2"};
    ui::MenuItem copyItem{&editMenu, "&Copy", ui::Shortcut::Ctrl('C'), "Copy1"};
    ui::MenuItem cutItem{&editMenu, "Cu&t", ui::Shortcut::Ctrl('X'), "Cut1"};
    ui::MenuItem pasteItem{&editMenu, "&Paste", ui::Shortcut::Ctrl('V'), "Paste1"};

    ui::MenuItem viewMenu{&mainMenu(), "&View", {}, "View1"};
    ui::MenuItem showListItem{&viewMenu, "Show &List", {}, "ShowList1"};
    ui::MenuItem showIconItem{&viewMenu, "Show &Icon", {}, "ShowIcon1"};
    ui::MenuItem viewSeparator1{&viewMenu, "-", {}, "N3"};
    ui::MenuItem showPrivateItem{&viewMenu, "&Show Private Records", {}, "ShowPrivateRecords1"};
    ui::MenuItem markPrivateItem{&viewMenu, "&Mark Private Records", {}, "MarkPrivateRecords1"};
    ui::MenuItem hidePrivateItem{&viewMenu, "&Hide Private Records", {}, "HidePrivateRecords1"};
    ui::MenuItem viewSeparator2{&viewMenu, "-", {}, "N4"};
    ui::MenuItem otherImageItem{&viewMenu, "Show the Other Image Resource", {}, "ShowtheOtherImageResorce1"};

    ui::MenuItem actionMenu{&mainMenu(), "&Action", {}, "Action1"};
    ui::MenuItem runDesktopItem{&actionMenu, "Run Orvo Desktop", {}, "StartOrvoDesktop1"};
    ui::MenuItem registerItem{&actionMenu, "Register to Orvo Desktop", {}, "RegistertoOrvoDesktop1"};
    ui::MenuItem unregisterItem{&actionMenu, "Unregister to Orvo Desktop", {}, "UnregistertoOrvoDesktop1"};
    ui::MenuItem actionSeparator{&actionMenu, "-", {}, "N5"};
    ui::MenuItem runKadrixItem{&actionMenu, "Run Album Kadrix", {}, "RunFeldonKadrix1"};

    ui::MenuItem setupMenu{&mainMenu(), "&Setup", {}, "Setup2"};
    ui::MenuItem userItem{&setupMenu, "&User...", ui::Shortcut::Ctrl('U'), "User1"};
    ui::MenuItem securityItem{&setupMenu, "Secuity Setup(Current User)", {}, "SecuitySetup1"};
    ui::MenuItem setupSeparator{&setupMenu, "-", {}, "N6"};
    ui::MenuItem slideShowItem{&setupMenu, "Slide Show Options...", ui::Shortcut::Ctrl('O'), "ShowPhotoOptions1"};

    ui::MenuItem zumlinkMenu{&mainMenu(), "&Zumlink", {}, "Zumlink1"};
    ui::MenuItem zumlinkStartItem{&zumlinkMenu, "St&art", {}, "Start1"};
    ui::MenuItem zumlinkCloseItem{&zumlinkMenu, "Cl&ose", {}, "Close1"};
    ui::MenuItem zumlinkSeparator1{&zumlinkMenu, "-", {}, "N7"};
    ui::MenuItem zumlinkCustomItem{&zumlinkMenu, "&Custom...", {}, "Custom1"};
    ui::MenuItem zumlinkLogItem{&zumlinkMenu, "&View log file...", {}, "Viewlogfile1"};
    ui::MenuItem zumlinkSeparator2{&zumlinkMenu, "-", {}, "N8"};
    ui::MenuItem zumlinkSetupItem{&zumlinkMenu, "&Setup...", {}, "Setup1"};

    ui::MenuItem helpMenu{&mainMenu(), "&Help", {}, "Help1"};
    ui::MenuItem userGuideItem{&helpMenu, "&User Guide", {}, "UserGuide1"};
    ui::MenuItem aboutItem{&helpMenu, "&About", {}, "About1"};

    // The mail component of "&Mail to ...".
    quickmail::TAFQuickMail quickMail{this, "AFQuickMail1"};

    // The tool bar's "&View " drop-down.
    ui::PopupMenu viewPopup{this, "PopupMenu1"};
    ui::MenuItem iconListItem{&viewPopup, "&Icon List", {}, "IconList1"};
    ui::MenuItem detailListItem{&viewPopup, "&Detail List", {}, "DetailList1"};

    // The picture pop-up menu (detail list and thumbnails).
    ui::PopupMenu picturePopup{this, "PopupMenu2"};
    ui::MenuItem popupAddItem{&picturePopup, "A&dd...", ui::Shortcut::Ctrl('D'), "Add1"};
    ui::MenuItem popupRemoveItem{&picturePopup, "&Remove...", ui::Shortcut::Of(ui::VK_DELETE), "Remove1"};
    ui::MenuItem popupEditItem{&picturePopup, "&Edit...", ui::Shortcut::Ctrl('E'), "Edit1"};
    ui::MenuItem mailToItem{&picturePopup, "&Mail to ...", ui::Shortcut::Ctrl('M'), "Mailto1"};
    ui::MenuItem popupSeparator1{&picturePopup, "-", {}, "N9"};
    ui::MenuItem selectAllItem{&picturePopup, "Select &All", ui::Shortcut::Ctrl('A'), "SelectAll1"};
    ui::MenuItem selectSpecialItem{&picturePopup, "Select &Special...", ui::Shortcut::Ctrl('S'), "SelectSpeci1"};
    ui::MenuItem unselectAllItem{&picturePopup, "&Unselect All", ui::Shortcut::Ctrl('U'), "UnselectAll1"};
    ui::MenuItem invertSelectionItem{&picturePopup, "&Invert Selection", ui::Shortcut::Ctrl('I'), "InvertSelection1"};
    ui::MenuItem popupSeparator2{&picturePopup, "-", {}, "N10"};
    ui::MenuItem popupCopyItem{&picturePopup, "&Copy", {}, "Copy2"};
    ui::MenuItem popupCutItem{&picturePopup, "Cu&t", {}, "Cut2"};
    ui::MenuItem popupPasteItem{&picturePopup, "&Paste", {}, "Paste2"};

    // The album pop-up menu (album list); captions follow the tab.
    ui::PopupMenu albumPopup{this, "PopupMenu3"};
    ui::MenuItem sendAlbumItem{&albumPopup, "Send to Backup Album", {}, "Sendto1"};
    ui::MenuItem moveAlbumItem{&albumPopup, "Move to Backup Album", {}, "Moveto1"};
    ui::MenuItem deleteAlbumItem{&albumPopup, "Delete Selected Album", {}, "DeleteSelAlbum"};
    ui::MenuItem selectAllAlbumsItem{&albumPopup, "Select &All", ui::Shortcut::Ctrl('A'), "SelectAll2"};
    ui::MenuItem unselectAllAlbumsItem{&albumPopup, "&Unselect All", ui::Shortcut::Ctrl('U'), "UnselectAll2"};
    ui::MenuItem invertAlbumsItem{&albumPopup, "&Invert Selection", ui::Shortcut::Ctrl('I'), "InvertSelection2"};

    // The system's printer set-up ("P&rinter Setup ...").
    ui::PrinterSetupDialog printerSetupDialog{this, "PrinterSetupDialog1"};

    // ---- the album and the state the window shows ----
    AlbumSession session;

    // ---- the controllers ----
    AlbumPictures pictures{*this};
    PictureViews views{*this};
    PictureSelection selection{*this};
    PictureEditorCommand editor{*this};
    ExportCommands exports{*this};
    PrintCommands printing{*this};
    AlbumSets albums{*this};
    UserCommands users{*this};
    SlideShowRunner slideShow{*this};
    ZumlinkCommands zumlink{*this};

    ui::Application& application() { return app_; }

    // ---- life cycle ----
    void FormCreate();
    void FormShow();
    void FormDestroy();
    // True when the window closed itself as it was first shown, no user on
    // show (the password refused and the user editor left, or no user list
    // to be had): nothing asked of the program after that was done.
    bool ClosedAtStart() const { return closedAtStart_; }
    void AppMessage(ui::Message& msg, bool& handled);
    // The dropped-files message: the drop's list is collected and released,
    // then the pictures commands add the files.
    void WMDropFiles(ui::Message& msg);

    // ---- layout ----
    void Splitter1CanResize(int& newSize, bool& accept);
    void Splitter1Moved();
    void Splitter2CanResize(int& newSize, bool& accept);
    void JvCaptionPanel1ButtonClick();
    void ShowtheOtherImageResorce1Click();
    // A size is taken only when both sides exceed 320 pixels.
    void FormCanResize(int& newWidth, int& newHeight, bool& resize);
    // "&Exit" closes the window.
    void Exit1Click();

private:
    // The controls' events to the window's and the controllers' handlers.
    void WireEvents();
    bool closedAtStart_ = false;
};

// Looks for the album conduit among the conduit manager's registrations.
bool AlbumConduitRegistered();
// Registers the album conduit with the conduit manager, stopping a running
// Zumlink manager around the registration and starting it again afterwards
// (also when the registration failed). A registration that fails after its
// creator was installed removes the creator again, so the next start tries
// anew.
void RegisterAlbumConduit();

// The album conduit's window message.
inline constexpr std::uint32_t WM_SYNCNOTIFY = 0xBEC4;
// The frame-picture converter's program file in the album program's folder.
inline constexpr const char* kKadrixProgram = "Kadrix";

}  // namespace orvo::album
