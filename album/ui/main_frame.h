// The album program's main window, TMainConvFrame: its controls, menus and
// tool bar, and the main window state that every part of the program reads
// and writes (the current user and folders, the album on show, the view and
// private modes, the clipboard and the settings).
//
// The album store's file state (AlbumPath, AlbumTempFolder, NoFrameFolder,
// FrameFolder, the header and record buffers, PictureBuffer, PictureTable,
// PictureCount, the edited-picture fields, RewrittenFile, SelectedFile,
// ClipboardSourceAlbum) lives in the AlbumStore base under the same names,
// so the store's operations are the window's own; the remaining fields
// follow below in the order of the window's state record.
//
// This file builds the window's life cycle: creation (checks of the desktop
// suite and the album conduit, the frame pack, the temporary root, the
// settings), showing (the users and the first user's albums), destruction
// (settings written, temporary root removed), the application-wide message
// hook and the layout rules; main_frame_pictures.cpp adds pictures and opens
// the album chosen in the album list (its pictures, duplicates, frames and
// stamps); main_frame_views.cpp shows them (the detail list, the thumbnails,
// the preview, the command states and the splash animation). Menu commands
// whose work belongs to later parts
// of the program have their named handler here, empty until that part is
// built (see the "Commands built by later parts" block).
//
// Paths in the state are native (UTF-8, "/"); user names and other texts are
// Windows-1252. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "album/model/album_store_files.h"
#include "album/model/settings_file.h"
#include "platform/files/files.h"
#include "platform/suite/quickmail/quickmail.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/gif_player.h"
#include "platform/ui/listview.h"
#include "platform/ui/menu.h"
#include "platform/ui/pic_show.h"
#include "platform/ui/printer.h"

namespace orvo::album {

// The cabinet reader of the main window: extracts every file of a cabinet
// into a folder (platform/cabinet does the reading). Non-visual.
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

// Settings key and first-run mark.
inline constexpr const char* kSettingsKey = "Nuvex-Album";
inline constexpr const char* kAuthor = "Ilvo Marrent";
inline constexpr const char* kCopyRight = "Copyright (C) 2004 Nuvex";
inline constexpr const char* kAlbumCreator = "BXAB";
inline constexpr const char* kMainCaption = "Vistello(1.0)";
inline constexpr const char* kEditUserEntry = "Edit User ...";

class TImageConv;

class TMainConvFrame : public ui::Form, public AlbumStore {
public:
    explicit TMainConvFrame(ui::Application& app);
    ~TMainConvFrame() override;

    // ---- controls, in the window's layout order ----
    ui::StatusBar StatusBar1{this, "StatusBar1", 2};
    ui::Panel CoolBar1{this, "CoolBar1"};
    ui::ToolBar ToolBar1{&CoolBar1, "ToolBar1"};
    ui::ToolButton btAddFile{&ToolBar1, "btAddFile", "&New"};
    ui::ToolButton btRemove{&ToolBar1, "btRemove", "&Remove"};
    ui::ToolButton btEdit{&ToolBar1, "btEdit", "&Edit"};
    ui::ToolButton btPrint{&ToolBar1, "btPrint", "&Print"};
    ui::ToolButton ToolButton5{&ToolBar1, "ToolButton5", "", ui::ToolButtonStyle::Separator};
    ui::ToolButton btView{&ToolBar1, "btView", "&View ", ui::ToolButtonStyle::DropDown};
    ui::ToolButton btHelp{&ToolBar1, "btHelp", "&Help"};
    ui::Panel UserBand{&CoolBar1, "UserBand"};
    ui::Label Label3{&UserBand, "Label3", "User :"};
    ui::ComboBox UserList{&UserBand, "UserList", ui::ComboStyle::DropDownList};
    ui::Panel Panel1{this, "Panel1"};
    ui::Panel Panel2{&Panel1, "Panel2"};
    ui::Panel Panel6{&Panel2, "Panel6"};
    ui::Label Label1{&Panel6, "Label1"};
    ui::PageControl PageControl1{&Panel2, "PageControl1"};
    ui::TabSheet TabSheet1{&PageControl1, "TabSheet1", "Album"};
    ui::TabSheet TabSheet2{&PageControl1, "TabSheet2", "Backup Album"};
    ui::Panel Panel5{&Panel2, "Panel5"};
    ui::Splitter Splitter2{&Panel2, "Splitter2", ui::Align::Bottom};
    ui::ListView ListView2{&Panel2, "ListView2"};
    ui::GifPlayer ShowGIF{&Panel5, "ShowGIF"};
    ui::Image Image2{&Panel5, "Image2"};
    ui::PicShow Image1{&Panel5, "Image1"};  // the slide show's transition surface
    ui::Splitter Splitter1{&Panel1, "Splitter1", ui::Align::Left};
    ui::Panel Panel3{&Panel1, "Panel3"};
    ui::Panel Panel7{&Panel3, "Panel7"};
    ui::Label Label2{&Panel7, "Label2"};
    ui::CaptionPanel JvCaptionPanel1{&Panel3, "JvCaptionPanel1", "Show me"};
    ui::Splitter Splitter3{&Panel3, "Splitter3", ui::Align::Bottom};
    ui::ListView ListView1{&Panel3, "ListView1"};
    ui::ThumbView ImgThumbView{&Panel3, "ImgThumbView"};

    ui::Timer Timer1{this, "Timer1", 2000, false};
    ui::Timer Timer2{this, "Timer2", 333, false};
    ui::ProgressDialog JvProgressDlg1{this, "JvProgressDlg1"};
    TCabFile JvCabFile1{this, "JvCabFile1"};

    // ---- main menu ----
    ui::MenuItem File1{&mainMenu(), "&File", {}, "File1"};
    ui::MenuItem AddPicture1{&File1, "&Add Picture...", ui::Shortcut::Ctrl('A'), "AddPicture1"};
    ui::MenuItem DeletePicture1{&File1, "&Delete Picture...", ui::Shortcut::Of(ui::VK_DELETE), "DeletePicture1"};
    ui::MenuItem EditPicture1{&File1, "&Edit Picture...", ui::Shortcut::Ctrl('E'), "EditPicture1"};
    ui::MenuItem ExportPicture1{&File1, "Export Picture....", ui::Shortcut::Ctrl('S'), "ExportPicture1"};
    ui::MenuItem N1{&File1, "-", {}, "N1"};
    ui::MenuItem Print1{&File1, "&Print...", ui::Shortcut::Ctrl('P'), "Print1"};
    ui::MenuItem PrinterSetup1{&File1, "P&rinter Setup ...", {}, "PrinterSetup1"};
    ui::MenuItem N2{&File1, "-", {}, "N2"};
    ui::MenuItem Exit1{&File1, "&Exit", {}, "Exit1"};

    ui::MenuItem Edit2{&mainMenu(), "&Edit", {}, "Edit2"};
    ui::MenuItem Copy1{&Edit2, "&Copy", ui::Shortcut::Ctrl('C'), "Copy1"};
    ui::MenuItem Cut1{&Edit2, "Cu&t", ui::Shortcut::Ctrl('X'), "Cut1"};
    ui::MenuItem Paste1{&Edit2, "&Paste", ui::Shortcut::Ctrl('V'), "Paste1"};

    ui::MenuItem View1{&mainMenu(), "&View", {}, "View1"};
    ui::MenuItem ShowList1{&View1, "Show &List", {}, "ShowList1"};
    ui::MenuItem ShowIcon1{&View1, "Show &Icon", {}, "ShowIcon1"};
    ui::MenuItem N3{&View1, "-", {}, "N3"};
    ui::MenuItem ShowPrivateRecords1{&View1, "&Show Private Records", {}, "ShowPrivateRecords1"};
    ui::MenuItem MarkPrivateRecords1{&View1, "&Mark Private Records", {}, "MarkPrivateRecords1"};
    ui::MenuItem HidePrivateRecords1{&View1, "&Hide Private Records", {}, "HidePrivateRecords1"};
    ui::MenuItem N4{&View1, "-", {}, "N4"};
    ui::MenuItem ShowtheOtherImageResorce1{&View1, "Show the Other Image Resource", {}, "ShowtheOtherImageResorce1"};

    ui::MenuItem Action1{&mainMenu(), "&Action", {}, "Action1"};
    ui::MenuItem StartOrvoDesktop1{&Action1, "Run Orvo Desktop", {}, "StartOrvoDesktop1"};
    ui::MenuItem RegistertoOrvoDesktop1{&Action1, "Register to Orvo Desktop", {}, "RegistertoOrvoDesktop1"};
    ui::MenuItem UnregistertoOrvoDesktop1{&Action1, "Unregister to Orvo Desktop", {}, "UnregistertoOrvoDesktop1"};
    ui::MenuItem N5{&Action1, "-", {}, "N5"};
    ui::MenuItem RunFeldonKadrix1{&Action1, "Run Album Kadrix", {}, "RunFeldonKadrix1"};

    ui::MenuItem Setup2{&mainMenu(), "&Setup", {}, "Setup2"};
    ui::MenuItem User1{&Setup2, "&User...", ui::Shortcut::Ctrl('U'), "User1"};
    ui::MenuItem SecuitySetup1{&Setup2, "Secuity Setup(Current User)", {}, "SecuitySetup1"};
    ui::MenuItem N6{&Setup2, "-", {}, "N6"};
    ui::MenuItem ShowPhotoOptions1{&Setup2, "Slide Show Options...", ui::Shortcut::Ctrl('O'), "ShowPhotoOptions1"};

    ui::MenuItem Zumlink1{&mainMenu(), "&Zumlink", {}, "Zumlink1"};
    ui::MenuItem Start1{&Zumlink1, "St&art", {}, "Start1"};
    ui::MenuItem Close1{&Zumlink1, "Cl&ose", {}, "Close1"};
    ui::MenuItem N7{&Zumlink1, "-", {}, "N7"};
    ui::MenuItem Custom1{&Zumlink1, "&Custom...", {}, "Custom1"};
    ui::MenuItem Viewlogfile1{&Zumlink1, "&View log file...", {}, "Viewlogfile1"};
    ui::MenuItem N8{&Zumlink1, "-", {}, "N8"};
    ui::MenuItem Setup1{&Zumlink1, "&Setup...", {}, "Setup1"};

    ui::MenuItem Help1{&mainMenu(), "&Help", {}, "Help1"};
    ui::MenuItem UserGuide1{&Help1, "&User Guide", {}, "UserGuide1"};
    ui::MenuItem About1{&Help1, "&About", {}, "About1"};

    // ---- export, mail, help, about and the window's size
    // (main_frame_export.cpp) ----
    // The mail component of "&Mail to ...".
    quickmail::TAFQuickMail AFQuickMail1{this, "AFQuickMail1"};
    // A size is taken only when both sides exceed 320 pixels.
    void FormCanResize(int& newWidth, int& newHeight, bool& resize);

    // The tool bar's "&View " drop-down.
    ui::PopupMenu PopupMenu1{this, "PopupMenu1"};
    ui::MenuItem IconList1{&PopupMenu1, "&Icon List", {}, "IconList1"};
    ui::MenuItem DetailList1{&PopupMenu1, "&Detail List", {}, "DetailList1"};

    // The picture pop-up menu (detail list and thumbnails).
    ui::PopupMenu PopupMenu2{this, "PopupMenu2"};
    ui::MenuItem Add1{&PopupMenu2, "A&dd...", ui::Shortcut::Ctrl('D'), "Add1"};
    ui::MenuItem Remove1{&PopupMenu2, "&Remove...", ui::Shortcut::Of(ui::VK_DELETE), "Remove1"};
    ui::MenuItem Edit1{&PopupMenu2, "&Edit...", ui::Shortcut::Ctrl('E'), "Edit1"};
    ui::MenuItem Mailto1{&PopupMenu2, "&Mail to ...", ui::Shortcut::Ctrl('M'), "Mailto1"};
    ui::MenuItem N9{&PopupMenu2, "-", {}, "N9"};
    ui::MenuItem SelectAll1{&PopupMenu2, "Select &All", ui::Shortcut::Ctrl('A'), "SelectAll1"};
    ui::MenuItem SelectSpeci1{&PopupMenu2, "Select &Special...", ui::Shortcut::Ctrl('S'), "SelectSpeci1"};
    ui::MenuItem UnselectAll1{&PopupMenu2, "&Unselect All", ui::Shortcut::Ctrl('U'), "UnselectAll1"};
    ui::MenuItem InvertSelection1{&PopupMenu2, "&Invert Selection", ui::Shortcut::Ctrl('I'), "InvertSelection1"};
    ui::MenuItem N10{&PopupMenu2, "-", {}, "N10"};
    ui::MenuItem Copy2{&PopupMenu2, "&Copy", {}, "Copy2"};
    ui::MenuItem Cut2{&PopupMenu2, "Cu&t", {}, "Cut2"};
    ui::MenuItem Paste2{&PopupMenu2, "&Paste", {}, "Paste2"};

    // The album pop-up menu (album list); captions follow the tab.
    ui::PopupMenu PopupMenu3{this, "PopupMenu3"};
    ui::MenuItem Sendto1{&PopupMenu3, "Send to Backup Album", {}, "Sendto1"};
    ui::MenuItem Moveto1{&PopupMenu3, "Move to Backup Album", {}, "Moveto1"};
    ui::MenuItem DeleteSelAlbum{&PopupMenu3, "Delete Selected Album", {}, "DeleteSelAlbum"};
    ui::MenuItem SelectAll2{&PopupMenu3, "Select &All", ui::Shortcut::Ctrl('A'), "SelectAll2"};
    ui::MenuItem UnselectAll2{&PopupMenu3, "&Unselect All", ui::Shortcut::Ctrl('U'), "UnselectAll2"};
    ui::MenuItem InvertSelection2{&PopupMenu3, "&Invert Selection", ui::Shortcut::Ctrl('I'), "InvertSelection2"};

    // ---- main window state (besides the AlbumStore fields) ----
    std::int32_t SelectedAlbumIndex = -1;
    std::unique_ptr<TSettingsFile> Settings;
    files::File AlbumFile;
    files::File PictureFile;
    bool UseSecurity = false;
    bool CutPending = false;
    bool SlideShowRunning = false;
    bool SupportGIF = true;
    std::unique_ptr<std::vector<std::string>> UserNames, UserPasswords;
    std::string CurrentUserName;
    std::string BackupFolder, WorkFolder, ReinstallFolder, UserFolder, HandheldBackupFolder;
    std::uint8_t IsSplashAlbum = 0, IsBackupTab = 0, SavedViewMode = 0;
    std::unique_ptr<std::vector<std::string>> ClipboardFiles;
    bool ThumbRefreshPending = false;
    bool ExtractPictures = false;
    std::uint8_t ViewMode = 0;
    std::unique_ptr<std::vector<std::string>> SplashFrames;
    std::int32_t SelectedCount = 0, SelectedSize = 0;
    std::int32_t SelectedIndex = -1;
    std::string UserTempFolder;
    std::int32_t SplashFrameIndex = 0;
    std::string ClipboardSourceFolder;
    std::int32_t ImageSizeType = 0;
    std::string TempRoot;
    std::string DefaultPictureFolder;
    std::int32_t ShowRecord = 0;
    std::int32_t PreviousUserIndex = -1;
    std::unique_ptr<std::vector<std::string>> RemoveList;
    // The picture editor's write-back marks.
    bool PictureChanged = false, FrameChanged = false;
    // The slide show's fields.
    bool SlideShowTransitions = false, SlideShowRepeat = false;
    std::int32_t SlideShowOrder = 0;
    std::vector<std::int32_t> SlideShowEffects;
    std::int32_t SlideShowStartIndex = 0, SlideListIndex = 0;
    // Shows the picture loaded into Image1 with the current effect (Timer1
    // off meanwhile), then picks the next chosen effect; outside a running
    // show effect 0 and a transition delay of 0 (main_frame_slideshow.cpp).
    void ShowNextSlide();

    // ---- life cycle ----
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void OpenSettings();
    void WriteDefaultSettings();
    void FreeSettings();
    void AppMessage(ui::Message& msg, bool& handled);

    // ---- layout ----
    void Splitter1CanResize(int& newSize, bool& accept);
    void Splitter1Moved();
    void Splitter2CanResize(int& newSize, bool& accept);
    void JvCaptionPanel1ButtonClick();
    void ShowtheOtherImageResorce1Click();

    // ---- users and albums as start-up needs them ----
    void UserListChange();
    void LoadAlbumList();
    void PrepareFrames();
    void ClearPreview();
    // Extracts the frame pack into FrameFolder after emptying it (creating
    // it when missing); raises the start-up error texts.
    void RefillFrameFolder();

    // ---- users ----
    // The name of the user whose albums are on show; "" until the first
    // user change succeeds. The password question on a user change is keyed
    // on it, not on combo positions, which shift when the user list
    // changes.
    std::string ShownUserName;

    // ---- adding pictures ----
    // The add command ("&Add Picture...", "&New", "A&dd..."): the guards,
    // then the picture-open dialog at DefaultPictureFolder.
    void btAddFileClick();
    // The dropped-files message: the drop's list is collected and released,
    // then AddDroppedFiles runs the same guards and the batch.
    void WMDropFiles(ui::Message& msg);
    void AddDroppedFiles(const std::vector<std::string>& files);
    // The batch: each file (native path) is prepared in AlbumTempFolder (a
    // GIF up to 65,536 bytes, or any file with `copyAsIs`, copied as it is;
    // any other picture fitted and saved as JPEG), a taken name asks TRename
    // for another, and the prepared files are appended at once. Prepared
    // files that do not end in the album are deleted again.
    void AddPictureFiles(const std::vector<std::string>& files, bool copyAsIs);
    // Saves the hidden editor's fitted picture as a JPEG file (quality 90,
    // baseline), replacing `target`. Raises when it cannot be written.
    void SaveEditedAsJpeg(const std::string& target);
    // True when AlbumTempFolder is an absolute folder of this user that
    // exists or could be made; otherwise false after the error box naming
    // it (the batch then touches no file).
    bool AlbumTempFolderUsable();
    // Saves `bitmap` as a JPEG file (quality 90, baseline) beside `target`
    // and renames it over the target once complete. Raises when it cannot
    // be written, with the target as it was.
    void SaveEditedAsJpeg(const graphics::Bitmap& bitmap, const std::string& target);
    // The editor's write-back after OK for PictureTable entry `index`
    // (main_frame_editor.cpp). False when the album rewrite failed (the
    // album as it was, the error shown); raises when a copy or a save fails
    // (the album as it was).
    bool WriteBackEdit(TImageConv& editor, int index);
    // True (after the warning) while a synchronisation runs.
    bool IsSyncRunning();
    void StopSlideShow();
    // The store's append, then the new pictures shown in the current view
    // and the picture count label.
    [[nodiscard]] int AppendPicturesToAlbum(const std::vector<std::string>& files);
    // The hidden editor of the batch running; nullptr between batches.
    TImageConv* ImageConv = nullptr;

    // ---- the album on show ----
    // Reads AlbumPath into PictureTable and, when ExtractPictures is set or
    // a picture's file is missing, writes the pictures into the album's
    // temporary folder, asking for a new name for a picture whose file an
    // earlier picture of the load took, and framing and stamping the
    // pictures that carry a frame or a time stamp. Then the view shows them.
    // 0, or -1 when the album or a record cannot be read.
    int LoadAlbum();
    // The first status panel while no picture is on show: empty, or why the
    // album on show could not be opened (AlbumOpenFailure), so an album that
    // cannot be read does not look like an empty one.
    void ShowAlbumState();
    std::string AlbumOpenFailure;
    // The loaded pictures in the current view: the detail list filled, or
    // the thumbnail view pointed at AlbumTempFolder with its first picture
    // shown (and the splash animation started).
    void ShowLoadedPictures();
    // The detail list filled from PictureTable; gives PictureCount.
    int FillPictureList();
    void AddPictureRow(const TPictureEntry& e);

    // ---- temporary folders of an album ----
    // Each album file has its own: its pictures in UserTempFolder/<file name
    // without ".dat">, their unframed and unstamped copies in
    // UserTempFolder/ImageNoFrame/<that name>. `albumFile` is an album list
    // entry's caption (Windows-1252), e.g. "MyPhotos.dat".
    std::string AlbumTempFolderOf(const std::string& albumFile) const;
    std::string NoFrameFolderOf(const std::string& albumFile) const;

    // ---- picture views ----
    void RefreshThumbnails();
    // The enabled state of the picture commands and the selection text.
    void UpdateCommands();
    void ListView1SelectItem(ui::ListItem* item, bool selected);
    void ListView1Click();
    void ListView1DblClick();
    void ListView1KeyDown(std::uint16_t& key, ui::ShiftState shift);
    void ListView1MouseDown(const ui::MouseInfo& m);
    void ListView1ColumnClick(int column);
    void ListView1CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw);
    void ImgThumbViewDblClick();
    void ImgThumbViewKeyUp(std::uint16_t& key, ui::ShiftState shift);
    void ImgThumbViewMouseDown(const ui::MouseInfo& m);
    void ImgThumbViewStartScanning(int count);
    void ImgThumbViewScanProgress(int position, bool& stop);
    void ImgThumbViewStopScanning();
    // The detail list's sort state: the kind of the last sort and one
    // direction mark per column (set: the next sort by it is reversed).
    std::int32_t SortKind = 0;
    std::array<bool, 4> SortDescending{};
    // The last press in the detail list hit a row's check box.
    bool CheckBoxPressed = false;

    // ---- commands built by later parts (empty until then) ----
    void ShowSelectedPicture();     // picture views
    void RemoveImageClick();        // removing pictures
    void EditImageClick();          // the picture editor
    void Edit1Click();              // the picture editor from the pop-up menu
    void ExportPicture1Click();     // export
    void PrintImageClick();         // printing
    void PrinterSetup1Click();      // printing
    void Exit1Click();              // closes the main window (built)
    void Copy1Click();              // the picture clipboard
    void Cut1Click();               // the picture clipboard
    void Paste1Click();             // the picture clipboard
    void ImageListClick();          // views
    void ImageIconClick();          // views
    void ShowPrivateRecords1Click();  // private pictures
    void MarkPrivateRecords1Click();  // private pictures
    void HidePrivateRecords1Click();  // private pictures
    void StartOrvoDesktop1Click();  // desktop suite
    void RegistertoOrvoDesktop1Click();    // desktop suite
    void UnregistertoOrvoDesktop1Click();  // desktop suite
    void RunFeldonKadrix1Click();   // frame-picture converter
    void User1Click();              // the user editor
    void SecuitySetup1Click();      // the user editor's security switch
    void ShowPhotoOptions1Click();  // slide show
    void Start1Click();             // Zumlink control
    void Close1Click();             // Zumlink control
    void UserGuide1Click();         // help
    void About1Click();             // about box
    void Sendto2Click();            // mail
    void SelectAll1Click();         // picture selection
    void SelectSpeci1Click();       // picture selection
    void UnselectAll1Click();       // picture selection
    void InvertSelection1Click();   // picture selection
    void PopupMenu2Popup();         // picture pop-up state
    void PopupMenu3Popup();         // album pop-up state
    void Sendto1Click(ui::MenuItem& item);  // album management
    void DeleteSelAlbumClick();     // album management
    void SelectAll2Click();         // album management
    void UnselectAll2Click();       // album management
    void InvertSelection2Click();   // album management
    void ListView2SelectItem(ui::ListItem* item, bool selected);  // opens the album chosen
    void PageControl1Change();      // album management
    void Timer1Timer();             // slide show
    void Timer2Timer();             // splash album animation
    // At start, a refused password opens the user editor: OK shows the
    // user chosen there (the combo refilled when the number of users
    // changed), Cancel sets PreviousUserIndex to -2 (start-up then ends).
    void StartupUserRefused();
    // Frame databases of the handheld backup to frame bitmaps in
    // FrameFolder, each failure shown ("Transform PDB file %s to BMP
    // failed!").
    void ConvertHandheldFrames();

    // ---- album management ----
    void ListView2DblClick();
    void ListView2KeyDown(std::uint16_t& key, ui::ShiftState shift);
    void ListView2MouseDown(const ui::MouseInfo& m);
    void ListView2CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw);
    // The information dialog of the album chosen in the album list (none
    // for a splash album); OK on the album tab writes the title.
    void ShowAlbumInformation();
    // The last press in the album list hit an entry's check box.
    bool AlbumCheckBoxPressed = false;
    // AlbumTempFolderOf and NoFrameFolderOf on the album tab's side (false)
    // or the backup tab's (true), whichever tab shows.
    std::string AlbumTempFolderOn(bool backupSide, const std::string& albumFile) const;
    std::string NoFrameFolderOn(bool backupSide, const std::string& albumFile) const;

    // ---- printing (main_frame_printing.cpp) ----
    // The system's printer set-up ("P&rinter Setup ..."): its choice is the
    // printer object's from then on.
    ui::PrinterSetupDialog PrinterSetupDialog1{this, "PrinterSetupDialog1"};

    // ---- private pictures, selection, the picture clipboard ----
    // Fills `list` with the files of the selected pictures: the thumbnail
    // chosen, or the checked rows (a private one only after its password
    // when private pictures are not shown); a framed or stamped picture asks
    // whether it goes with its frame (else its unframed copy). With
    // `privateMarks`, each file's private mark at the same index.
    void CollectSelectedPictures(std::vector<std::string>& list, std::vector<std::uint8_t>* privateMarks = nullptr);
    // Pasting is possible: pictures in the clipboard, the album tab, no
    // splash album.
    bool PasteAllowed() const;
    // The private mark of each ClipboardFiles entry, at the same index.
    std::vector<std::uint8_t> ClipboardPrivate;
    // The batch of AddPictureFiles with a private mark per file (pasting):
    // a marked picture is appended private. Gives the inputs that were
    // appended to the album.
    std::vector<std::string> AddPictureFiles(const std::vector<std::string>& files, bool copyAsIs,
                                             const std::vector<std::uint8_t>& privateMarks);
    // AppendPicturesToAlbum with a private mark per file; a private
    // picture's file gets the attributes of the private mode.
    [[nodiscard]] int AppendPicturesToAlbum(const std::vector<std::string>& files,
                                            const std::vector<std::uint8_t>& privateMarks);
    // The PictureTable entry a detail row stands for (its data); nullptr
    // for a row without one.
    const TPictureEntry* PictureOfRow(const ui::ListItem* row) const;
    // ---- desktop suite and Zumlink (main_frame_zumlink.cpp) ----
    // The album conduit's notice WM_SYNCNOTIFY: wParam 1, a synchronisation
    // of the user whose store id is lParam begins (the editor's dialogs are
    // cancelled, the handles closed, that user shown, the lists disabled);
    // 2 or 3, it ended (the lists enabled, the temporary pictures wiped, the
    // albums loaded again); 6, the user choice comes back; others nothing.
    // A notice 1, 2 or 3 that arrives while an album operation waits in one
    // of its boxes closes the handles and disables the lists at once; the
    // rest of it runs once that operation has returned.
    void OnSyncNotify(ui::Message& msg);
    void SyncNotice(std::intptr_t wParam, std::intptr_t lParam);
    // Closes AlbumFile and PictureFile when open.
    void CloseAlbumHandles();
    // The user choice, the picture view of the current mode, the album list
    // and the tabs.
    void EnableAlbumLists(bool enabled);
    // Notices waiting for the album operation that runs (wParam, lParam).
    std::vector<std::pair<std::intptr_t, std::intptr_t>> DeferredSyncNotices;

private:
    // The album operation that held back notices has ended: they run next,
    // from the message queue.
    void AlbumOperationsEnded() override;
    void SyncStarted(std::intptr_t userId);
    void SyncEnded();
    void CancelEditorDialogs();
    // The splash-album and picture-limit guards of adding; false after the
    // refusal was shown.
    bool MayAddPictures();
    ui::Application& app_;
};

// The attributes of a private picture's file in the private mode
// `showRecord`: read-only, and hidden unless private pictures are shown (0).
std::uint32_t PrivatePictureAttributes(std::int32_t showRecord);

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
