#include "album/ui/main_frame.h"
#include "album/model/messages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "album/model/backup_album.h"
#include "album/model/file_utils.h"
#include "album/model/users.h"
#include "album/ui/user_name_dialog.h"
#include "platform/cabinet/cabinet.h"
#include "platform/clock/clock.h"
#include "platform/instance/instance.h"
#include "platform/random/random.h"
#include "platform/root/root.h"
#include "platform/shell/shell.h"
#include "platform/suite/ductmgr/ductmgr.h"
#include "platform/suite/pictoreg/pictoreg.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/suite/zlapi/zlapi.h"
#include "platform/text/text.h"

namespace orvo::album {

// ---- cabinet reader ----

bool TCabFile::ExtractAll(const std::string& cabinet, const std::string& folder) {
    cabinet::ExtractResult r = cabinet::ExtractAll(cabinet, folder);
    lastError_ = r.status == cabinet::Status::kOk ? std::string()
                                                   : std::string(cabinet::StatusText(r.status)) + ": " + r.detail;
    return r.status == cabinet::Status::kOk;
}

// ---- conduit -------------------------------------------------------------------

bool AlbumConduitRegistered() {
    int n = ductmgr::CmGetConduitCount();
    for (int i = 0; i < n; ++i) {
        char buf[8] = {};
        // The length comes back as the identifier's length, so it is reset
        // before every call; passed on, it would make every later call fail.
        int len = sizeof buf;
        if (ductmgr::CmGetConduitCreatorID(i, buf, &len) != 0) continue;
        if (std::string(buf, strnlen(buf, sizeof buf)) == kAlbumCreator) return true;
    }
    return false;
}

namespace {

// The seven registration calls; a failure after the creator was installed
// takes it out again, so start-up does not take a half registration for a
// complete one and tries again next time.
void RegisterAlbumCreator() {
    const char* c = kAlbumCreator;
    if (ductmgr::CmInstallCreator(c, 1) < 0) return;
    if (ductmgr::CmSetCreatorName(c, "BXAlbum.dll") < 0 || ductmgr::CmSetCreatorPriority(c, 1) < 0 ||
        ductmgr::CmSetCreatorDirectory(c, "Album") < 0 || ductmgr::CmSetCreatorRemote(c, "MyPhotos") < 0 ||
        ductmgr::CmSetCreatorTitle(c, "Album V1.0") < 0 || ductmgr::CmSetCreatorIntegrate(c, 0) < 0)
        (void)ductmgr::CmRemoveConduitByCreatorID(c);  // best effort: a half one left is completed next start
}

}  // namespace

void RegisterAlbumConduit() {
    bool wasUp = zlapi::ZlCheckApiStatus() == 0;
    if (wasUp) {
        (void)zlapi::ZlSetAppStatus(0, 0);  // the checks below tell whether it went down
        bool down = false;
        for (int i = 0; i < 5 && !down; ++i) down = zlapi::ZlCheckApiStatus() != 0;
        if (!down) ConfirmBox("Zumlink is Running!Please Shut down the Zumlink\r\nand then Click the OK button!");
    }
    RegisterAlbumCreator();
    // A manager that ran before runs again, whatever became of the
    // registration (one that stays down is started by the person).
    if (wasUp) (void)zlapi::ZlSetAppStatus(1, 0);
}

// ---- construction ----------------------------------------------------------------

TMainConvFrame::TMainConvFrame(ui::Application& app) : Form("TMainConvFrame"), app_(app) {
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
    albumList.columns = {{"File Name", 90}, {"Title", 70}, {"Note", 70}};
    albumList.checkboxes = true;
    albumList.viewStyle = ui::ViewStyle::Report;
    albumList.popupMenu = &albumPopup;
    gifPlayer.setAlign(ui::Align::Client);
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
    pictureList.columns = {{"Name", 150}, {"Date/Time", 140}, {"Size", 80}, {"Description", 200}};
    pictureList.checkboxes = true;
    pictureList.viewStyle = ui::ViewStyle::Report;
    pictureList.popupMenu = &picturePopup;
    thumbView.setAlign(ui::Align::Client);
    thumbView.popupMenu = &picturePopup;
    thumbView.thumbSize = 100;
    thumbView.spacing = 4;
    thumbView.extensions = {".tif", ".tga",  ".pcd", ".pcx", ".png", ".gif", ".ani",
                            ".jpg", ".jpeg", ".bmp", ".ico", ".emf", ".wmf"};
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
    sendAlbumItem.tag = 1;
    moveAlbumItem.tag = 2;
    deleteAlbumItem.tag = 3;

    // Events.
    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    onDestroy = [this] { FormDestroy(); };
    sideSplitter.onCanResize = [this](int& n, bool& a) { Splitter1CanResize(n, a); };
    sideSplitter.onMoved = [this] { Splitter1Moved(); };
    previewSplitter.onCanResize = [this](int& n, bool& a) { Splitter2CanResize(n, a); };
    otherImagePanel.onButtonClick = [this](ui::CaptionPanel::CaptionButton) { JvCaptionPanel1ButtonClick(); };
    otherImageItem.onClick = [this] { ShowtheOtherImageResorce1Click(); };
    userCombo.onChange = [this] { UserListChange(); };
    albumList.onSelectItem = [this](ui::ListItem* it, bool sel) { ListView2SelectItem(it, sel); };
    albumTabs.onChange = [this] { PageControl1Change(); };
    slideShowTimer.onTimer = [this] { Timer1Timer(); };
    splashTimer.onTimer = [this] { Timer2Timer(); };
    picturePopup.onPopup = [this] { PopupMenu2Popup(); };
    pictureList.onSelectItem = [this](ui::ListItem* it, bool sel) { ListView1SelectItem(it, sel); };
    pictureList.onClick = [this] { ListView1Click(); };
    pictureList.onDblClick = [this] { ListView1DblClick(); };
    pictureList.onKeyDown = [this](std::uint16_t& k, ui::ShiftState s) { ListView1KeyDown(k, s); };
    pictureList.onMouseDown = [this](const ui::MouseInfo& m) { ListView1MouseDown(m); };
    pictureList.onColumnClick = [this](int c) { ListView1ColumnClick(c); };
    pictureList.onCustomDrawItem = [this](ui::ListItem* it, ui::ListView::ItemDraw& d) {
        ListView1CustomDrawItem(it, d);
    };
    thumbView.onDblClick = [this] { ImgThumbViewDblClick(); };
    thumbView.onKeyUp = [this](std::uint16_t& k, ui::ShiftState s) { ImgThumbViewKeyUp(k, s); };
    thumbView.onMouseDown = [this](const ui::MouseInfo& m) { ImgThumbViewMouseDown(m); };
    thumbView.onStartScanning = [this](int n) { ImgThumbViewStartScanning(n); };
    thumbView.onScanProgress = [this](int p, bool& stop) { ImgThumbViewScanProgress(p, stop); };
    thumbView.onStopScanning = [this] { ImgThumbViewStopScanning(); };
    albumPopup.onPopup = [this] { PopupMenu3Popup(); };
    albumList.onDblClick = [this] { ListView2DblClick(); };
    albumList.onKeyDown = [this](std::uint16_t& k, ui::ShiftState s) { ListView2KeyDown(k, s); };
    albumList.onMouseDown = [this](const ui::MouseInfo& m) { ListView2MouseDown(m); };
    albumList.onCustomDrawItem = [this](ui::ListItem* it, ui::ListView::ItemDraw& d) {
        ListView2CustomDrawItem(it, d);
    };
    messageHandlers[WM_SYNCNOTIFY] = [this](ui::Message& m) { OnSyncNotify(m); };

    auto add = [this] { btAddFileClick(); };
    addPictureItem.onClick = add;
    addButton.onClick = add;
    popupAddItem.onClick = add;
    auto remove = [this] { RemoveImageClick(); };
    deletePictureItem.onClick = remove;
    removeButton.onClick = remove;
    popupRemoveItem.onClick = remove;
    editPictureItem.onClick = [this] { EditImageClick(); };
    editButton.onClick = [this] { EditImageClick(); };
    popupEditItem.onClick = [this] { Edit1Click(); };
    exportPictureItem.onClick = [this] { ExportPicture1Click(); };
    printItem.onClick = [this] { PrintImageClick(); };
    printButton.onClick = [this] { PrintImageClick(); };
    printerSetupItem.onClick = [this] { PrinterSetup1Click(); };
    exitItem.onClick = [this] { Exit1Click(); };
    copyItem.onClick = [this] { Copy1Click(); };
    popupCopyItem.onClick = [this] { Copy1Click(); };
    cutItem.onClick = [this] { Cut1Click(); };
    popupCutItem.onClick = [this] { Cut1Click(); };
    pasteItem.onClick = [this] { Paste1Click(); };
    popupPasteItem.onClick = [this] { Paste1Click(); };
    showListItem.onClick = [this] { ImageListClick(); };
    detailListItem.onClick = [this] { ImageListClick(); };
    showIconItem.onClick = [this] { ImageIconClick(); };
    iconListItem.onClick = [this] { ImageIconClick(); };
    showPrivateItem.onClick = [this] { ShowPrivateRecords1Click(); };
    markPrivateItem.onClick = [this] { MarkPrivateRecords1Click(); };
    hidePrivateItem.onClick = [this] { HidePrivateRecords1Click(); };
    runDesktopItem.onClick = [this] { StartOrvoDesktop1Click(); };
    registerItem.onClick = [this] { RegistertoOrvoDesktop1Click(); };
    unregisterItem.onClick = [this] { UnregistertoOrvoDesktop1Click(); };
    runKadrixItem.onClick = [this] { RunFeldonKadrix1Click(); };
    userItem.onClick = [this] { User1Click(); };
    securityItem.onClick = [this] { SecuitySetup1Click(); };
    slideShowItem.onClick = [this] { ShowPhotoOptions1Click(); };
    zumlinkStartItem.onClick = [this] { Start1Click(); };
    zumlinkCloseItem.onClick = [this] { Close1Click(); };
    userGuideItem.onClick = [this] { UserGuide1Click(); };
    helpButton.onClick = [this] { UserGuide1Click(); };
    aboutItem.onClick = [this] { About1Click(); };
    mailToItem.onClick = [this] { Sendto2Click(); };
    onCanResize = [this](int& w, int& h, bool& resize) { FormCanResize(w, h, resize); };
    selectAllItem.onClick = [this] { SelectAll1Click(); };
    selectSpecialItem.onClick = [this] { SelectSpeci1Click(); };
    unselectAllItem.onClick = [this] { UnselectAll1Click(); };
    invertSelectionItem.onClick = [this] { InvertSelection1Click(); };
    sendAlbumItem.onClick = [this] { Sendto1Click(sendAlbumItem); };
    moveAlbumItem.onClick = [this] { Sendto1Click(moveAlbumItem); };
    deleteAlbumItem.onClick = [this] { DeleteSelAlbumClick(); };
    selectAllAlbumsItem.onClick = [this] { SelectAll2Click(); };
    unselectAllAlbumsItem.onClick = [this] { UnselectAll2Click(); };
    invertAlbumsItem.onClick = [this] { InvertSelection2Click(); };
}

TMainConvFrame::~TMainConvFrame() {
    if (app_.onMessage) app_.onMessage = nullptr;
}

// ---- creation ----------------------------------------------------------------------

void TMainConvFrame::FormCreate() {
    // 1. The desktop suite's install folder.
    std::u16string wide;
    try {
        wide = pictoreg::GetOrvoInstDirectory();
    } catch (const std::exception&) {
        ShowSystemError("Check the Orvo Desktop error,Please reinstall the Orvo Desktop(4.1 or high)!");
        app_.halt(1);
    }
    if (wide.empty()) {
        ErrorBox("Get Orvo Desktop Path Error !");
        app_.halt(1);
    }
    std::string install = text::ToNative(pictoreg::WideToUtf8(wide));
    while (install.size() > 1 && install.back() == '/') install.pop_back();

    // 2. The suite's version.
    int version = 0;
    try {
        version = pictoreg::GetOrvoDesktopVersion();
    } catch (const std::exception&) {
        version = 0;
    }
    if (version != 1) {
        ErrorBox("Do not support the lower version of Orvo Desktop !");
        app_.halt(1);
    }

    // 3. The album conduit.
    if (!AlbumConduitRegistered()) {
        if (files::FileExists(text::JoinPath(install, "BXAlbum.dll")))
            RegisterAlbumConduit();
        else
            WarningBox("Album can not zumlink due to the album conduit not found!");
    }

    // 4. The frame pack.
    FrameFolder = text::JoinPath(install, "Kadrpack");
    if (!files::FileExists(text::JoinPath(install, "Kadrpack.cab"))) {
        ErrorBox("Can not find the file Kadrpack.cab,Please reinstall Pictorin!");
        app_.halt(1);
    }

    // 5. The temporary root, emptied and made afresh. It lies in the private
    // temporary folder; a link or a folder of someone else there is refused
    // rather than wiped or used.
    std::string temp = GetTempFolder();
    if (temp.empty()) throw std::runtime_error("Can not find the temporary folder !");
    std::string tempRoot = text::JoinPath(temp, "Album");
    if (files::GetAttributes(tempRoot) != files::kInvalidAttributes && !files::IsOwnFolder(tempRoot))
        throw std::runtime_error(WithName("Can not use the temporary folder %s !", tempRoot));
    // A folder left standing is made private and used below.
    if (files::DirectoryExists(tempRoot) && DeleteFolderContents(tempRoot, true))
        (void)files::RemoveDirectory(tempRoot);
    if (!files::EnsurePrivateFolder(tempRoot))
        throw std::runtime_error(WithName("Can not create temp directory %s !", tempRoot));
    // Set only once it is known to be ours: closing wipes it.
    TempRoot = tempRoot;

    // 6. Where the add-pictures dialog starts.
    std::string folder;
    int csidl = instance::GetVersionEx().major > 4 ? shell::kCsidlMyPictures : shell::kCsidlPersonal;
    if (GetSpecialFolder(csidl, &folder)) DefaultPictureFolder = folder;

    // 7, 8. The frame folder, refilled from the pack.
    RefillFrameFolder();

    // 9, 10. Settings.
    OpenSettings();
    ShowRecord = Settings->ReadInteger("ShowRecord", 0);
    SupportGIF = Settings->ReadBool("SupportGIF", true);
    ImageSizeType = Settings->ReadInteger("ImageSizeType", 0);
    UseSecurity = true;  // the stored "UseSecuity" is written at close, never read

    // 11. Check marks.
    showPrivateItem.checked = ShowRecord == 0;
    markPrivateItem.checked = ShowRecord == 1;
    hidePrivateItem.checked = ShowRecord == 2;
    securityItem.checked = UseSecurity;

    // 12. Lists.
    UserNames = std::make_unique<std::vector<std::string>>();
    UserPasswords = std::make_unique<std::vector<std::string>>();
    RemoveList = std::make_unique<std::vector<std::string>>();
    ClipboardFiles = std::make_unique<std::vector<std::string>>();
    SplashFrames = std::make_unique<std::vector<std::string>>();
    (void)AlbumFile.Close();  // nothing is open yet

    // 13. Views.
    iconListItem.checked = false;
    detailListItem.checked = true;
    thumbView.hide();

    // 14. The message hook and the drop targets.
    app_.onMessage = [this](ui::Message& m, bool& handled) { AppMessage(m, handled); };
    pictureList.acceptFiles = true;
    thumbView.acceptFiles = true;

    // 15.
    statusBar.panel(0).width = previewPanel.width() + 4;
    // 16.
    random::SeedSystem(static_cast<std::uint64_t>(clock::UtcNow()) ^ clock::Tick());
    // 17.
    ExtractPictures = true;
    ThumbRefreshPending = false;
    CutPending = false;
    // 18.
    thumbView.setAlign(ui::Align::Client);
    slideSurface.setAlign(ui::Align::Client);
    previewPanel.setHeight((albumsPanel.height() - albumCountPanel.height() - albumTabs.height()) / 2);
    // 19.
    ViewMode = 0;
    SavedViewMode = 0;
}

void TMainConvFrame::RefillFrameFolder() {
    if (files::DirectoryExists(FrameFolder)) {
        DeleteFolderContents(FrameFolder, false);
    } else if (!files::CreateDirectories(FrameFolder)) {
        throw std::runtime_error("Can not create CurrKadrpackDir directory !");
    }
    std::string cab = text::JoinPath(text::FolderPart(FrameFolder), "Kadrpack.cab");
    if (!framePackReader.ExtractAll(cab, FrameFolder))
        throw std::runtime_error("Can not extract the file Kadrpack.cab,Please reinstall Pictorin!");
}

// ---- settings -------------------------------------------------------------------------

void TMainConvFrame::OpenSettings() {
    Settings.reset();
    Settings = std::make_unique<TSettingsFile>(kSettingsKey);
    if (Settings->ReadString("Author", "") != kAuthor) WriteDefaultSettings();
    Settings->WriteBool("SupportGIF", true);
}

void TMainConvFrame::WriteDefaultSettings() {
    Settings->WriteString("Author", kAuthor);
    Settings->WriteString("CopyRight", kCopyRight);
    Settings->WriteString("CurrUserName", "");
    Settings->WriteInteger("Style", 0);
    Settings->WriteInteger("Order", 0);
    Settings->WriteInteger("Repeat", 1);
    Settings->WriteInteger("Delay", 8);
    Settings->WriteBool("UseThread", true);
    Settings->WriteInteger("ShowStep", 4);
    Settings->WriteInteger("ShowDelay", 10);
    Settings->WriteInteger("ShowRecord", 0);
    Settings->WriteBool("UseSecuity", false);
    Settings->WriteBool("SupportGIF", true);
}

void TMainConvFrame::FreeSettings() { Settings.reset(); }

// ---- showing ----------------------------------------------------------------------------

void TMainConvFrame::FormShow() {
    if (!LoadUserList(UserNames.get(), UserPasswords.get(), AskFirstUserName)) {
        close();
        return;
    }
    userCombo.items = *UserNames;
    userCombo.items.push_back(kEditUserEntry);
    std::string current = Settings ? Settings->ReadString("CurrUserName", "") : std::string();
    int selected = -1;
    for (std::size_t i = 0; i < UserNames->size(); ++i) {
        const std::string& name = (*UserNames)[i];
        std::string dir = SafeFileName(GetUserDirectoryName(name)).value_or("");
        if (!dir.empty() && !MakeFolder(text::JoinPath(TempRoot, dir)))
            throw std::runtime_error(WithName("Create %s failed !", name));
        if (selected < 0 && text::EqualsNoCase(name, current)) selected = static_cast<int>(i);
    }
    userCombo.setItemIndex(selected < 0 ? 0 : selected);
    PreviousUserIndex = -1;
    // The combo's window region clip only matters to painting.
    UserListChange();
    if (PreviousUserIndex == -2) {
        close();
        return;
    }
    if (ViewMode == 1 || ViewMode == 2) {
        thumbView.setFocus();
        splashTimer.setEnabled(true);
    } else if (pictureList.count() > 0) {
        pictureList.setFocus();
    } else {
        albumList.setFocus();
    }
    coolBar.realign();
    slideShowItem.enabled = PictureCount > 1;
    pasteItem.enabled = false;
}

// ---- destruction ----------------------------------------------------------------------

void TMainConvFrame::FormDestroy() {
    if (Settings) {
        Settings->WriteString("CurrUserName", userCombo.text());
        Settings->WriteInteger("ShowRecord", ShowRecord);
        Settings->WriteBool("UseSecuity", UseSecurity);
        FreeSettings();
    }
    UserNames.reset();
    UserPasswords.reset();
    RemoveList.reset();
    ClipboardFiles.reset();
    SplashFrames.reset();
    // Closing at exit: nothing is written through these handles any more.
    if (AlbumFile.valid()) (void)AlbumFile.Close();
    if (PictureFile.valid()) (void)PictureFile.Close();
    if (!TempRoot.empty() && files::IsOwnFolder(TempRoot)) {
        if (DeleteFolderContents(TempRoot, true)) (void)files::RemoveDirectory(TempRoot);  // the next start empties it
    }
    if (app_.onMessage) app_.onMessage = nullptr;
}

// ---- message hook -----------------------------------------------------------------------

void TMainConvFrame::AppMessage(ui::Message& msg, bool& handled) {
    if (ThumbRefreshPending) {
        thumbView.setDirectory(AlbumTempFolder);
        SelectedIndex = -1;
        if (!thumbView.files().empty()) thumbView.setSelectedIndex(0);
        ShowSelectedPicture();
        thumbView.setFocus();
        ThumbRefreshPending = false;
    }
    if (msg.msg == ui::WM_DROPFILES) {
        WMDropFiles(msg);
        handled = true;
    }
}

void TMainConvFrame::WMDropFiles(ui::Message& msg) {
    // The drop hands its list over and is released.
    shell::DropHandle drop{msg.files};
    std::vector<std::string> dropped = shell::DroppedFiles(drop);
    shell::DragFinish(drop);
    msg.files.clear();
    AddDroppedFiles(dropped);
}

// ---- layout ---------------------------------------------------------------------------------

void TMainConvFrame::Splitter1CanResize(int& newSize, bool& accept) {
    accept = newSize > 40 && newSize < workPanel.width() - 40;
}

void TMainConvFrame::Splitter1Moved() { statusBar.panel(0).width = previewPanel.width() + 4; }

void TMainConvFrame::Splitter2CanResize(int& newSize, bool& accept) {
    accept = newSize >= 20 && newSize < albumsPanel.height() - albumCountPanel.height() - albumTabs.height() - 20;
}

void TMainConvFrame::JvCaptionPanel1ButtonClick() {
    otherImageItem.checked = false;
    otherImageSplitter.setAlign(ui::Align::Custom);
    // The detail list repaints; nothing to do without a screen.
}

void TMainConvFrame::ShowtheOtherImageResorce1Click() {
    otherImageItem.checked = !otherImageItem.checked;
    otherImagePanel.setVisible(otherImageItem.checked);
    otherImageSplitter.setAlign(otherImageItem.checked ? ui::Align::Bottom : ui::Align::Custom);
}

}  // namespace orvo::album
