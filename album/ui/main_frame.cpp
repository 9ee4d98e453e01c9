/*
 * Builds and runs the album program's main window, plus a cabinet-extraction wrapper and the album
 * conduit's registration with the sync manager. The constructor lays out panels, lists and menus,
 * then WireEvents routes each control's events either to frame methods or to the frame's parts
 * (users, albums, pictures, views, selection, editor, exports, printing, slideShow, zumlink).
 * FormCreate checks the desktop suite's install folder and version, registers the conduit when
 * needed, makes a private temporary root, reads settings and creates the session lists. FormShow
 * then needs those lists, the settings and TempRoot to load the users and pick the current one.
 * FormDestroy writes settings back, frees the lists and wipes the temporary root.
 */
#include "album/ui/main_frame.h"
#include "album/model/messages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "album/model/backup_album.h"
#include "album/model/file_utils.h"
#include "album/model/users.h"
#include "album/ui/user_name_dialog.h"
#include "platform/base/cabinet/cabinet.h"
#include "platform/base/clock/clock.h"
#include "platform/base/random/random.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/shell/shell.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {

// ---- cabinet reader ----

bool TCabFile::ExtractAll(const std::string& cabinet, const std::string& folder) {
    cabinet::ExtractResult r = cabinet::ExtractAll(cabinet, folder);
    // Success clears any earlier error to an empty string; a failure stores the status text, ": "
    // and the detail.
    lastError_ =
        r.status == cabinet::Status::kOk ? std::string() : std::string(cabinet::StatusText(r.status)) + ": " + r.detail;
    return r.status == cabinet::Status::kOk;
}

// ---- conduit -------------------------------------------------------------------

bool AlbumConduitRegistered() {
    // Each registered conduit is asked for its creator identifier; a count of zero or less skips
    // the loop and returns false.
    int n = ductmgr::CmGetConduitCount();
    for (int i = 0; i < n; ++i) {
        char buf[8] = {};
        // The length comes back as the identifier's length, so it is reset
        // before every call; passed on, it would make every later call fail.
        int len = sizeof buf;
        if (ductmgr::CmGetConduitCreatorID(i, buf, &len) != 0) continue;
        // strnlen stops at the buffer's 8 bytes, so an identifier that fills the buffer with no
        // terminating zero is still read whole; a conduit whose call returned nonzero has been
        // skipped.
        if (std::string(buf, strnlen(buf, sizeof buf)) == kAlbumCreator) return true;
    }
    // Reached when no conduit's identifier equals kAlbumCreator.
    return false;
}

namespace {

// The seven registration calls; a failure after the creator was installed
// takes it out again, so start-up does not take a half registration for a
// complete one and tries again next time.
void RegisterAlbumCreator() {
    const char* c = kAlbumCreator;
    // A failed install leaves nothing to take out, so it returns at once.
    if (ductmgr::CmInstallCreator(c, 1) < 0) return;
    // The || chain stops at the first setter that fails, so the setters after it are not called
    // before the removal.
    if (ductmgr::CmSetCreatorName(c, "BXAlbum.dll") < 0 || ductmgr::CmSetCreatorPriority(c, 1) < 0 ||
        ductmgr::CmSetCreatorDirectory(c, "Album") < 0 || ductmgr::CmSetCreatorRemote(c, "MyPhotos") < 0 ||
        ductmgr::CmSetCreatorTitle(c, "Album V1.0") < 0 || ductmgr::CmSetCreatorIntegrate(c, 0) < 0)
        (void)ductmgr::CmRemoveConduitByCreatorID(c);  // best effort: a half one left is completed next start
}

}  // namespace

void RegisterAlbumConduit() {
    // A status of 0 means the manager's API is up; only then is it asked to stop and later
    // restarted.
    bool wasUp = zlapi::ZlCheckApiStatus() == 0;
    if (wasUp) {
        (void)zlapi::ZlSetAppStatus(0, 0);  // the checks below tell whether it went down
        bool down = false;
        // Polls the status up to five times and stops at the first nonzero reading.
        for (int i = 0; i < 5 && !down; ++i) down = zlapi::ZlCheckApiStatus() != 0;
        // The box only waits for the person; registration goes ahead after it whatever the
        // manager's state.
        if (!down) ConfirmBox("Zumlink is Running!Please Shut down the Zumlink\r\nand then Click the OK button!");
    }
    RegisterAlbumCreator();
    // A manager that ran before runs again, whatever became of the
    // registration (one that stays down is started by the person).
    if (wasUp) (void)zlapi::ZlSetAppStatus(1, 0);
}

// ---- construction ----------------------------------------------------------------

TMainConvFrame::TMainConvFrame(ui::Application& app) : Form("TMainConvFrame"), app_(app) {
    // Maximized and centred, with 1024 by 740 as the bounds set here.
    caption = kMainCaption;
    windowState = ui::WindowState::Maximized;
    position = ui::Position::ScreenCenter;
    setBounds(0, 0, 1024, 740);

    statusBar.setAlign(ui::Align::Bottom);
    statusBar.setHeight(19);
    coolBar.setAlign(ui::Align::Top);
    coolBar.setHeight(54);
    coolBar.bevelOuter = ui::BevelKind::None;
    toolBar.setAlign(ui::Align::Top);
    toolBar.setHeight(26);
    userBand.setAlign(ui::Align::Top);
    userBand.setHeight(26);
    userBand.bevelOuter = ui::BevelKind::None;
    userLabel.setBounds(4, 6, 36, 13);
    userCombo.setBounds(44, 2, 200, 21);
    // The view button drops down viewPopup.
    viewButton.dropdownMenu = &viewPopup;

    workPanel.setAlign(ui::Align::Client);
    workPanel.bevelOuter = ui::BevelKind::None;
    albumsPanel.setAlign(ui::Align::Left);
    albumsPanel.setWidth(240);
    albumCountPanel.setAlign(ui::Align::Top);
    albumCountPanel.setHeight(24);
    albumCountLabel.setBounds(4, 5, 220, 13);
    albumTabs.setAlign(ui::Align::Top);
    albumTabs.setHeight(24);
    albumTabs.setActivePageIndex(0);
    previewPanel.setAlign(ui::Align::Bottom);
    previewPanel.setHeight(200);
    albumList.setAlign(ui::Align::Client);
    // Each column is given as a caption and a width in pixels.
    albumList.columns = {{"File Name", 90}, {"Title", 70}, {"Note", 70}};
    albumList.checkboxes = true;
    albumList.viewStyle = ui::ViewStyle::Report;
    albumList.popupMenu = &albumPopup;
    gifPlayer.setAlign(ui::Align::Client);
    // The preview's three client-aligned views start with only stillPreview shown.
    gifPlayer.hide();
    stillPreview.setAlign(ui::Align::Client);
    slideSurface.setAlign(ui::Align::Client);
    slideSurface.hide();
    picturePanel.setAlign(ui::Align::Client);
    pictureCountPanel.setAlign(ui::Align::Top);
    pictureCountPanel.setHeight(24);
    pictureCountLabel.setBounds(4, 5, 300, 13);
    otherImagePanel.setAlign(ui::Align::Bottom);
    otherImagePanel.setHeight(120);
    otherImagePanel.hide();
    otherImageSplitter.setAlign(ui::Align::Custom);
    pictureList.setAlign(ui::Align::Client);
    // Four columns: the picture name and then three sub-items (date/time, size, description),
    // which is how the sort procedure's sub-item index maps onto them.
    pictureList.columns = {{"Name", 150}, {"Date/Time", 140}, {"Size", 80}, {"Description", 200}};
    pictureList.checkboxes = true;
    pictureList.viewStyle = ui::ViewStyle::Report;
    pictureList.popupMenu = &picturePopup;
    thumbView.setAlign(ui::Align::Client);
    // The thumbnail view shares picturePopup with the detail list, so one popup handler serves
    // both views.
    thumbView.popupMenu = &picturePopup;
    thumbView.thumbSize = 100;
    thumbView.spacing = 4;
    thumbView.extensions = {".tif", ".tga",  ".pcd", ".pcx", ".png", ".gif", ".ani",
                            ".jpg", ".jpeg", ".bmp", ".ico", ".emf", ".wmf"};
    // Panel 0's width is set again in FormCreate and whenever the side splitter moves, to follow
    // the preview's width.
    statusBar.panel(0).width = 250;
    statusBar.panel(1).width = 400;

    // Hidden items of the design.
    viewSeparator2.visible = false;
    otherImageItem.visible = false;
    otherImageItem.checked = true;
    actionSeparator.visible = false;
    securityItem.visible = false;
    securityItem.checked = true;
    for (ui::MenuItem* m :
         {&zumlinkSeparator1, &zumlinkCustomItem, &zumlinkLogItem, &zumlinkSeparator2, &zumlinkSetupItem})
        m->visible = false;
    // Tags 1, 2 and 3 set the three album actions apart; send and move share Sendto1Click, which
    // is handed the clicked item.
    sendAlbumItem.tag = 1;
    moveAlbumItem.tag = 2;
    deleteAlbumItem.tag = 3;

    // Wired last, after every control it references has its layout.
    WireEvents();
}

void TMainConvFrame::WireEvents() {
    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    onDestroy = [this] { FormDestroy(); };
    // Splitter and resize handlers take the proposed size by reference and set the accept flag.
    sideSplitter.onCanResize = [this](int& n, bool& a) { Splitter1CanResize(n, a); };
    sideSplitter.onMoved = [this] { Splitter1Moved(); };
    previewSplitter.onCanResize = [this](int& n, bool& a) { Splitter2CanResize(n, a); };
    otherImagePanel.onButtonClick = [this](ui::CaptionPanel::CaptionButton) { JvCaptionPanel1ButtonClick(); };
    otherImageItem.onClick = [this] { ShowtheOtherImageResorce1Click(); };
    userCombo.onChange = [this] { users.UserListChange(); };
    // Selecting an album goes to pictures, while selecting a picture row goes to views.
    albumList.onSelectItem = [this](ui::ListItem* it, bool sel) { pictures.ListView2SelectItem(it, sel); };
    albumTabs.onChange = [this] { albums.PageControl1Change(); };
    // slideShowTimer and splashTimer both drive slideShow, through separate handlers.
    slideShowTimer.onTimer = [this] { slideShow.Timer1Timer(); };
    splashTimer.onTimer = [this] { slideShow.Timer2Timer(); };
    picturePopup.onPopup = [this] { views.PopupMenu2Popup(); };
    pictureList.onSelectItem = [this](ui::ListItem* it, bool sel) { views.ListView1SelectItem(it, sel); };
    pictureList.onClick = [this] { views.ListView1Click(); };
    pictureList.onDblClick = [this] { views.ListView1DblClick(); };
    pictureList.onKeyDown = [this](std::uint16_t& k, ui::ShiftState s) { views.ListView1KeyDown(k, s); };
    pictureList.onMouseDown = [this](const ui::MouseInfo& m) { views.ListView1MouseDown(m); };
    pictureList.onColumnClick = [this](int c) { views.ListView1ColumnClick(c); };
    pictureList.onCustomDrawItem = [this](ui::ListItem* it, ui::ListView::ItemDraw& d) {
        views.ListView1CustomDrawItem(it, d);
    };
    thumbView.onDblClick = [this] { views.ImgThumbViewDblClick(); };
    thumbView.onKeyUp = [this](std::uint16_t& k, ui::ShiftState s) { views.ImgThumbViewKeyUp(k, s); };
    thumbView.onMouseDown = [this](const ui::MouseInfo& m) { views.ImgThumbViewMouseDown(m); };
    thumbView.onStartScanning = [this](int n) { views.ImgThumbViewStartScanning(n); };
    thumbView.onScanProgress = [this](int p, bool& stop) { views.ImgThumbViewScanProgress(p, stop); };
    thumbView.onStopScanning = [this] { views.ImgThumbViewStopScanning(); };
    albumPopup.onPopup = [this] { albums.PopupMenu3Popup(); };
    albumList.onDblClick = [this] { albums.ListView2DblClick(); };
    albumList.onKeyDown = [this](std::uint16_t& k, ui::ShiftState s) { albums.ListView2KeyDown(k, s); };
    albumList.onMouseDown = [this](const ui::MouseInfo& m) { albums.ListView2MouseDown(m); };
    albumList.onCustomDrawItem = [this](ui::ListItem* it, ui::ListView::ItemDraw& d) {
        albums.ListView2CustomDrawItem(it, d);
    };
    // The sync notification message is routed to zumlink through the frame's message table.
    messageHandlers[WM_SYNCNOTIFY] = [this](ui::Message& m) { zumlink.OnSyncNotify(m); };

    // One handler shared by the menu item, toolbar button and popup item, so all three add
    // pictures the same way.
    auto add = [this] { pictures.btAddFileClick(); };
    addPictureItem.onClick = add;
    addButton.onClick = add;
    popupAddItem.onClick = add;
    auto remove = [this] { selection.RemoveImageClick(); };
    deletePictureItem.onClick = remove;
    removeButton.onClick = remove;
    popupRemoveItem.onClick = remove;
    // The menu item and toolbar button run EditImageClick; the popup item runs Edit1Click instead.
    editPictureItem.onClick = [this] { editor.EditImageClick(); };
    editButton.onClick = [this] { editor.EditImageClick(); };
    popupEditItem.onClick = [this] { editor.Edit1Click(); };
    exportPictureItem.onClick = [this] { exports.ExportPicture1Click(); };
    printItem.onClick = [this] { printing.PrintImageClick(); };
    printButton.onClick = [this] { printing.PrintImageClick(); };
    printerSetupItem.onClick = [this] { printing.PrinterSetup1Click(); };
    exitItem.onClick = [this] { Exit1Click(); };
    copyItem.onClick = [this] { selection.Copy1Click(); };
    popupCopyItem.onClick = [this] { selection.Copy1Click(); };
    cutItem.onClick = [this] { selection.Cut1Click(); };
    popupCutItem.onClick = [this] { selection.Cut1Click(); };
    pasteItem.onClick = [this] { selection.Paste1Click(); };
    popupPasteItem.onClick = [this] { selection.Paste1Click(); };
    // The show and detail list items both switch to the detail list; the icon pair below both
    // switch to thumbnails.
    showListItem.onClick = [this] { views.ImageListClick(); };
    detailListItem.onClick = [this] { views.ImageListClick(); };
    showIconItem.onClick = [this] { views.ImageIconClick(); };
    iconListItem.onClick = [this] { views.ImageIconClick(); };
    showPrivateItem.onClick = [this] { selection.ShowPrivateRecords1Click(); };
    markPrivateItem.onClick = [this] { selection.MarkPrivateRecords1Click(); };
    hidePrivateItem.onClick = [this] { selection.HidePrivateRecords1Click(); };
    runDesktopItem.onClick = [this] { zumlink.StartOrvoDesktop1Click(); };
    registerItem.onClick = [this] { zumlink.RegistertoOrvoDesktop1Click(); };
    unregisterItem.onClick = [this] { zumlink.UnregistertoOrvoDesktop1Click(); };
    runKadrixItem.onClick = [this] { zumlink.RunFeldonKadrix1Click(); };
    userItem.onClick = [this] { users.User1Click(); };
    securityItem.onClick = [this] { users.SecuitySetup1Click(); };
    slideShowItem.onClick = [this] { slideShow.ShowPhotoOptions1Click(); };
    zumlinkStartItem.onClick = [this] { zumlink.Start1Click(); };
    zumlinkCloseItem.onClick = [this] { zumlink.Close1Click(); };
    userGuideItem.onClick = [this] { exports.UserGuide1Click(); };
    helpButton.onClick = [this] { exports.UserGuide1Click(); };
    aboutItem.onClick = [this] { exports.About1Click(); };
    mailToItem.onClick = [this] { exports.Sendto2Click(); };
    onCanResize = [this](int& w, int& h, bool& resize) { FormCanResize(w, h, resize); };
    selectAllItem.onClick = [this] { selection.SelectAll1Click(); };
    selectSpecialItem.onClick = [this] { selection.SelectSpeci1Click(); };
    unselectAllItem.onClick = [this] { selection.UnselectAll1Click(); };
    invertSelectionItem.onClick = [this] { selection.InvertSelection1Click(); };
    sendAlbumItem.onClick = [this] { albums.Sendto1Click(sendAlbumItem); };
    moveAlbumItem.onClick = [this] { albums.Sendto1Click(moveAlbumItem); };
    deleteAlbumItem.onClick = [this] { albums.DeleteSelAlbumClick(); };
    selectAllAlbumsItem.onClick = [this] { albums.SelectAll2Click(); };
    unselectAllAlbumsItem.onClick = [this] { albums.UnselectAll2Click(); };
    invertAlbumsItem.onClick = [this] { albums.InvertSelection2Click(); };
}

TMainConvFrame::~TMainConvFrame() {
    // The application hook's lambda captures this, so it is cleared before the frame goes away.
    if (app_.onMessage) app_.onMessage = nullptr;
}

// ---- creation ----------------------------------------------------------------------

void TMainConvFrame::FormCreate() {
    // The desktop suite's install folder.
    std::u16string wide;
    try {
        wide = pictoreg::GetOrvoInstDirectory();
    } catch (const std::exception&) {
        ShowSystemError("Check the Orvo Desktop error,Please reinstall the Orvo Desktop(4.1 or high)!");
        // Stops the program with exit code 1.
        app_.halt(1);
    }
    if (wide.empty()) {
        ErrorBox("Get Orvo Desktop Path Error !");
        app_.halt(1);
    }
    // The wide path becomes UTF-8 and then native text; trailing slashes are trimmed but a lone
    // "/" is kept, so "C:/Orvo//" becomes "C:/Orvo".
    std::string install = text::ToNative(pictoreg::WideToUtf8(wide));
    while (install.size() > 1 && install.back() == '/') install.pop_back();

    // The suite's version.
    int version = 0;
    try {
        version = pictoreg::GetOrvoDesktopVersion();
    } catch (const std::exception&) {
        // A registry that cannot be read says nothing of the version.
        ShowSystemError("Check the Orvo Desktop error,Please reinstall the Orvo Desktop(4.1 or high)!");
        app_.halt(1);
    }
    // Only version 1 is accepted; the 0 left when reading fails is refused as well.
    if (version != 1) {
        ErrorBox("Do not support the lower version of Orvo Desktop !");
        app_.halt(1);
    }

    // The album conduit.
    if (!AlbumConduitRegistered()) {
        // Registration is tried only when the conduit library sits in the install folder;
        // otherwise start-up warns and carries on without it.
        if (files::FileExists(text::JoinPath(install, "BXAlbum.dll")))
            RegisterAlbumConduit();
        else
            WarningBox("Album can not zumlink due to the album conduit not found!");
    }

    // The frame pack.
    session.store.FrameFolder = text::JoinPath(install, "Kadrpack");
    // The frame folder lies beside the pack; a missing pack stops the program.
    if (!files::FileExists(text::JoinPath(install, "Kadrpack.cab"))) {
        ErrorBox("Can not find the file Kadrpack.cab,Please reinstall Pictorin!");
        app_.halt(1);
    }

    // The temporary root, emptied and made afresh. It lies in the private
    // temporary folder; a link or a folder of someone else there is refused
    // rather than wiped or used.
    std::string temp = GetTempFolder();
    // A missing temporary folder is thrown out of FormCreate instead of halting.
    if (temp.empty()) throw std::runtime_error("Can not find the temporary folder !");
    std::string tempRoot = text::JoinPath(temp, "Album");
    // An existing path that is not the program's own folder is refused, whether it is a link, a
    // file or another owner's folder.
    if (files::GetAttributes(tempRoot) != files::kInvalidAttributes && !files::IsOwnFolder(tempRoot))
        throw std::runtime_error(WithName("Can not use the temporary folder %s !", tempRoot));
    // A folder left standing is made private and used below.
    if (files::DirectoryExists(tempRoot) && DeleteFolderContents(tempRoot, true))
        (void)files::RemoveDirectory(tempRoot);
    // Made private whether it was just emptied and removed or was left standing.
    if (!files::EnsurePrivateFolder(tempRoot))
        throw std::runtime_error(WithName("Can not create temp directory %s !", tempRoot));
    // Set only once it is known to be ours: closing wipes it.
    session.TempRoot = tempRoot;

    // Where the add-pictures dialog starts.
    std::string folder;
    // Windows major versions above 4 start in My Pictures, older ones in the personal documents
    // folder.
    int csidl = instance::GetVersionEx().major > 4 ? shell::kCsidlMyPictures : shell::kCsidlPersonal;
    // On failure the default picture folder keeps its earlier value.
    if (GetSpecialFolder(csidl, &folder)) session.DefaultPictureFolder = folder;

    // The frame folder, refilled from the pack.
    zumlink.RefillFrameFolder();

    // Settings.
    session.OpenSettings();
    // ShowRecord is 0, 1 or 2 and checks exactly one of the show, mark and hide private items
    // below.
    session.ShowRecord = session.Settings->ReadInteger("ShowRecord", 0);
    session.SupportGIF = session.Settings->ReadBool("SupportGIF", true);
    session.ImageSizeType = session.Settings->ReadInteger("ImageSizeType", 0);
    session.UseSecurity = true;  // the stored "UseSecuity" is written at close, never read

    // Check marks.
    showPrivateItem.checked = session.ShowRecord == 0;
    markPrivateItem.checked = session.ShowRecord == 1;
    hidePrivateItem.checked = session.ShowRecord == 2;
    securityItem.checked = session.UseSecurity;

    // Lists.
    session.UserNames = std::make_unique<std::vector<std::string>>();
    session.UserPasswords = std::make_unique<std::vector<std::string>>();
    session.RemoveList = std::make_unique<std::vector<std::string>>();
    session.ClipboardFiles = std::make_unique<std::vector<std::string>>();
    session.SplashFrames = std::make_unique<std::vector<std::string>>();
    (void)session.AlbumFile.Close();  // nothing is open yet

    // Views.
    iconListItem.checked = false;
    detailListItem.checked = true;
    thumbView.hide();

    // The message hook and the drop targets.
    app_.onMessage = [this](ui::Message& m, bool& handled) { AppMessage(m, handled); };
    // Dropped files reach AppMessage as WM_DROPFILES and go on to WMDropFiles.
    pictureList.acceptFiles = true;
    thumbView.acceptFiles = true;

    // The size text's panel as wide as the preview.
    statusBar.panel(0).width = previewPanel.width() + 4;
    // Random numbers for the slide show's order.
    random::SeedSystem(static_cast<std::uint64_t>(clock::UtcNow()) ^ clock::Tick());
    // The first load writes every picture out.
    session.ExtractPictures = true;
    // No thumbnail refresh or cut is pending at start.
    session.ThumbRefreshPending = false;
    session.CutPending = false;
    // The views fill their panels; the preview takes half the album side.
    thumbView.setAlign(ui::Align::Client);
    slideSurface.setAlign(ui::Align::Client);
    // Half of what the album side leaves below its count panel and tabs: a 600-pixel side with two
    // 24-pixel bars gives (600 - 24 - 24) / 2 = 276.
    previewPanel.setHeight((albumsPanel.height() - albumCountPanel.height() - albumTabs.height()) / 2);
    // The detail list.
    session.ViewMode = 0;
    // View mode 0 is the detail list; FormShow treats 1 and 2 as the thumbnail modes.
    session.SavedViewMode = 0;
}

// ---- showing ----------------------------------------------------------------------------

void TMainConvFrame::FormShow() {
    // A failed user load, for example when no first user name is given, closes the window before
    // anything else is shown.
    if (!LoadUserList(session.UserNames.get(), session.UserPasswords.get(), AskFirstUserName)) {
        closedAtStart_ = true;
        close();
        return;
    }
    userCombo.items = *session.UserNames;
    // The edit entry goes after the names, so combo index i is user name i.
    userCombo.items.push_back(kEditUserEntry);
    // Without settings the remembered name is empty, nothing matches and the first user is chosen.
    std::string current = session.Settings ? session.Settings->ReadString("CurrUserName", "") : std::string();
    int selected = -1;
    for (std::size_t i = 0; i < session.UserNames->size(); ++i) {
        const std::string& name = (*session.UserNames)[i];
        // A name with no safe folder name gets no folder; a folder that cannot be made stops the
        // start with an exception.
        std::string dir = SafeFileName(GetUserDirectoryName(name)).value_or("");
        if (!dir.empty() && !MakeFolder(text::JoinPath(session.TempRoot, dir)))
            throw std::runtime_error(WithName("Create %s failed !", name));
        // The first case-insensitive match wins.
        if (selected < 0 && text::EqualsNoCase(name, current)) selected = static_cast<int>(i);
    }
    userCombo.setItemIndex(selected < 0 ? 0 : selected);
    // UserListChange may set this to -2, which is taken as a refusal to start.
    session.PreviousUserIndex = -1;
    // The combo's window region clip only matters to painting.
    users.UserListChange();
    if (session.PreviousUserIndex == -2) {
        closedAtStart_ = true;
        close();
        return;
    }
    // The thumbnail modes focus the thumbnails and start the splash timer; otherwise the picture
    // list takes focus when it has rows, else the album list.
    if (session.ViewMode == 1 || session.ViewMode == 2) {
        thumbView.setFocus();
        splashTimer.setEnabled(true);
    } else if (pictureList.count() > 0) {
        pictureList.setFocus();
    } else {
        albumList.setFocus();
    }
    coolBar.realign();
    // A slide show needs at least two pictures.
    slideShowItem.enabled = session.store.PictureCount > 1;
    pasteItem.enabled = false;
}

// ---- destruction ----------------------------------------------------------------------

void TMainConvFrame::FormDestroy() {
    // Settings are written only when they were opened, so a start stopped early writes nothing.
    if (session.Settings) {
        session.Settings->WriteString("CurrUserName", userCombo.text());
        session.Settings->WriteInteger("ShowRecord", session.ShowRecord);
        session.Settings->WriteBool("UseSecuity", session.UseSecurity);
        session.FreeSettings();
    }
    // Releases the lists FormCreate made.
    session.UserNames.reset();
    session.UserPasswords.reset();
    session.RemoveList.reset();
    session.ClipboardFiles.reset();
    session.SplashFrames.reset();
    // Closing at exit: nothing is written through these handles any more.
    if (session.AlbumFile.valid()) (void)session.AlbumFile.Close();
    if (session.PictureFile.valid()) (void)session.PictureFile.Close();
    // TempRoot stays empty if FormCreate stopped before claiming it, and the folder is wiped only
    // while it is still the program's own.
    if (!session.TempRoot.empty() && files::IsOwnFolder(session.TempRoot)) {
        if (DeleteFolderContents(session.TempRoot, true))
            (void)files::RemoveDirectory(session.TempRoot);  // the next start empties it
    }
    // Cleared here as well as in the destructor, so the hook never outlives the form's handlers.
    if (app_.onMessage) app_.onMessage = nullptr;
}

// ---- message hook -----------------------------------------------------------------------

void TMainConvFrame::AppMessage(ui::Message& msg, bool& handled) {
    // A pending thumbnail refresh runs on the next message through the hook: it reloads the
    // album's temporary folder, clears the selection, selects the first picture if there is one,
    // updates the preview, and then clears the flag so it runs once.
    if (session.ThumbRefreshPending) {
        thumbView.setDirectory(session.store.AlbumTempFolder);
        session.SelectedIndex = -1;
        if (!thumbView.files().empty()) thumbView.setSelectedIndex(0);
        views.ShowSelectedPicture();
        thumbView.setFocus();
        session.ThumbRefreshPending = false;
    }
    // Only file drops are marked handled; every other message carries on.
    if (msg.msg == ui::WM_DROPFILES) {
        WMDropFiles(msg);
        handled = true;
    }
}

void TMainConvFrame::WMDropFiles(ui::Message& msg) {
    // The drop hands its list over and is released.
    shell::DropHandle drop{msg.files};
    std::vector<std::string> dropped = shell::DroppedFiles(drop);
    // The drop is finished before the files are added, and msg.files is cleared so the released
    // handle is not read again.
    shell::DragFinish(drop);
    msg.files.clear();
    pictures.AddDroppedFiles(dropped);
}

// ---- layout ---------------------------------------------------------------------------------

void TMainConvFrame::Splitter1CanResize(int& newSize, bool& accept) {
    // Both sides keep more than 40 pixels: in a 1000-pixel work panel sizes 41 to 959 are
    // accepted.
    accept = newSize > 40 && newSize < workPanel.width() - 40;
}

void TMainConvFrame::Splitter1Moved() { statusBar.panel(0).width = previewPanel.width() + 4; }

void TMainConvFrame::Splitter2CanResize(int& newSize, bool& accept) {
    // The preview keeps at least 20 pixels and leaves more than 20 above it: with a 600-pixel side
    // and two 24-pixel bars, sizes 20 to 531 are accepted.
    accept = newSize >= 20 && newSize < albumsPanel.height() - albumCountPanel.height() - albumTabs.height() - 20;
}

void TMainConvFrame::JvCaptionPanel1ButtonClick() {
    // Unchecking the item means the next menu click toggles it back on and shows the panel again.
    otherImageItem.checked = false;
    otherImageSplitter.setAlign(ui::Align::Custom);
    // The detail list repaints; nothing to do without a screen.
}

void TMainConvFrame::FormCanResize(int& newWidth, int& newHeight, bool& resize) {
    // Both sides must stay above 320 pixels; 321 by 321 is allowed, 320 is refused.
    resize = newWidth > 320 && newHeight > 320;
}

void TMainConvFrame::Exit1Click() { close(); }

void TMainConvFrame::ShowtheOtherImageResorce1Click() {
    // The check mark drives both the panel's visibility and the splitter, which docks at the
    // bottom only while the panel shows.
    otherImageItem.checked = !otherImageItem.checked;
    otherImagePanel.setVisible(otherImageItem.checked);
    otherImageSplitter.setAlign(otherImageItem.checked ? ui::Align::Bottom : ui::Align::Custom);
}

}  // namespace orvo::album
