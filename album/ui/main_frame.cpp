#include "album/ui/main_frame.h"
#include "album/model/messages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "album/model/backup_album.h"
#include "album/model/file_utils.h"
#include "album/model/users.h"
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

    StatusBar1.setAlign(ui::Align::Bottom);
    StatusBar1.setHeight(19);
    CoolBar1.setAlign(ui::Align::Top);
    CoolBar1.setHeight(54);
    CoolBar1.bevelOuter = ui::BevelKind::None;
    ToolBar1.setAlign(ui::Align::Top);
    ToolBar1.setHeight(26);
    UserBand.setAlign(ui::Align::Top);
    UserBand.setHeight(26);
    UserBand.bevelOuter = ui::BevelKind::None;
    Label3.setBounds(4, 6, 36, 13);
    UserList.setBounds(44, 2, 200, 21);
    btView.dropdownMenu = &PopupMenu1;

    Panel1.setAlign(ui::Align::Client);
    Panel1.bevelOuter = ui::BevelKind::None;
    Panel2.setAlign(ui::Align::Left);
    Panel2.setWidth(240);
    Panel6.setAlign(ui::Align::Top);
    Panel6.setHeight(24);
    Label1.setBounds(4, 5, 220, 13);
    PageControl1.setAlign(ui::Align::Top);
    PageControl1.setHeight(24);
    PageControl1.setActivePageIndex(0);
    Panel5.setAlign(ui::Align::Bottom);
    Panel5.setHeight(200);
    ListView2.setAlign(ui::Align::Client);
    ListView2.columns = {{"File Name", 90}, {"Title", 70}, {"Note", 70}};
    ListView2.checkboxes = true;
    ListView2.viewStyle = ui::ViewStyle::Report;
    ListView2.popupMenu = &PopupMenu3;
    ShowGIF.setAlign(ui::Align::Client);
    ShowGIF.hide();
    Image2.setAlign(ui::Align::Client);
    Image1.setAlign(ui::Align::Client);
    Image1.hide();
    Panel3.setAlign(ui::Align::Client);
    Panel7.setAlign(ui::Align::Top);
    Panel7.setHeight(24);
    Label2.setBounds(4, 5, 300, 13);
    JvCaptionPanel1.setAlign(ui::Align::Bottom);
    JvCaptionPanel1.setHeight(120);
    JvCaptionPanel1.hide();
    Splitter3.setAlign(ui::Align::Custom);
    ListView1.setAlign(ui::Align::Client);
    ListView1.columns = {{"Name", 150}, {"Date/Time", 140}, {"Size", 80}, {"Description", 200}};
    ListView1.checkboxes = true;
    ListView1.viewStyle = ui::ViewStyle::Report;
    ListView1.popupMenu = &PopupMenu2;
    ImgThumbView.setAlign(ui::Align::Client);
    ImgThumbView.popupMenu = &PopupMenu2;
    ImgThumbView.thumbSize = 100;
    ImgThumbView.spacing = 4;
    ImgThumbView.extensions = {".tif", ".tga", ".pcd", ".pcx", ".png", ".gif", ".ani",
                               ".jpg", ".jpeg", ".bmp", ".ico", ".emf", ".wmf"};
    StatusBar1.panel(0).width = 250;
    StatusBar1.panel(1).width = 400;

    // Hidden items of the design.
    N4.visible = false;
    ShowtheOtherImageResorce1.visible = false;
    ShowtheOtherImageResorce1.checked = true;
    N5.visible = false;
    SecuitySetup1.visible = false;
    SecuitySetup1.checked = true;
    for (ui::MenuItem* m : {&N7, &Custom1, &Viewlogfile1, &N8, &Setup1}) m->visible = false;
    Sendto1.tag = 1;
    Moveto1.tag = 2;
    DeleteSelAlbum.tag = 3;

    // Events.
    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    onDestroy = [this] { FormDestroy(); };
    Splitter1.onCanResize = [this](int& n, bool& a) { Splitter1CanResize(n, a); };
    Splitter1.onMoved = [this] { Splitter1Moved(); };
    Splitter2.onCanResize = [this](int& n, bool& a) { Splitter2CanResize(n, a); };
    JvCaptionPanel1.onButtonClick = [this](ui::CaptionPanel::CaptionButton) { JvCaptionPanel1ButtonClick(); };
    ShowtheOtherImageResorce1.onClick = [this] { ShowtheOtherImageResorce1Click(); };
    UserList.onChange = [this] { UserListChange(); };
    ListView2.onSelectItem = [this](ui::ListItem* it, bool sel) { ListView2SelectItem(it, sel); };
    PageControl1.onChange = [this] { PageControl1Change(); };
    Timer1.onTimer = [this] { Timer1Timer(); };
    Timer2.onTimer = [this] { Timer2Timer(); };
    PopupMenu2.onPopup = [this] { PopupMenu2Popup(); };
    ListView1.onSelectItem = [this](ui::ListItem* it, bool sel) { ListView1SelectItem(it, sel); };
    ListView1.onClick = [this] { ListView1Click(); };
    ListView1.onDblClick = [this] { ListView1DblClick(); };
    ListView1.onKeyDown = [this](std::uint16_t& k, ui::ShiftState s) { ListView1KeyDown(k, s); };
    ListView1.onMouseDown = [this](const ui::MouseInfo& m) { ListView1MouseDown(m); };
    ListView1.onColumnClick = [this](int c) { ListView1ColumnClick(c); };
    ListView1.onCustomDrawItem = [this](ui::ListItem* it, ui::ListView::ItemDraw& d) { ListView1CustomDrawItem(it, d); };
    ImgThumbView.onDblClick = [this] { ImgThumbViewDblClick(); };
    ImgThumbView.onKeyUp = [this](std::uint16_t& k, ui::ShiftState s) { ImgThumbViewKeyUp(k, s); };
    ImgThumbView.onMouseDown = [this](const ui::MouseInfo& m) { ImgThumbViewMouseDown(m); };
    ImgThumbView.onStartScanning = [this](int n) { ImgThumbViewStartScanning(n); };
    ImgThumbView.onScanProgress = [this](int p, bool& stop) { ImgThumbViewScanProgress(p, stop); };
    ImgThumbView.onStopScanning = [this] { ImgThumbViewStopScanning(); };
    PopupMenu3.onPopup = [this] { PopupMenu3Popup(); };
    ListView2.onDblClick = [this] { ListView2DblClick(); };
    ListView2.onKeyDown = [this](std::uint16_t& k, ui::ShiftState s) { ListView2KeyDown(k, s); };
    ListView2.onMouseDown = [this](const ui::MouseInfo& m) { ListView2MouseDown(m); };
    ListView2.onCustomDrawItem = [this](ui::ListItem* it, ui::ListView::ItemDraw& d) { ListView2CustomDrawItem(it, d); };
    messageHandlers[WM_SYNCNOTIFY] = [this](ui::Message& m) { OnSyncNotify(m); };

    auto add = [this] { btAddFileClick(); };
    AddPicture1.onClick = add;
    btAddFile.onClick = add;
    Add1.onClick = add;
    auto remove = [this] { RemoveImageClick(); };
    DeletePicture1.onClick = remove;
    btRemove.onClick = remove;
    Remove1.onClick = remove;
    EditPicture1.onClick = [this] { EditImageClick(); };
    btEdit.onClick = [this] { EditImageClick(); };
    Edit1.onClick = [this] { Edit1Click(); };
    ExportPicture1.onClick = [this] { ExportPicture1Click(); };
    Print1.onClick = [this] { PrintImageClick(); };
    btPrint.onClick = [this] { PrintImageClick(); };
    PrinterSetup1.onClick = [this] { PrinterSetup1Click(); };
    Exit1.onClick = [this] { Exit1Click(); };
    Copy1.onClick = [this] { Copy1Click(); };
    Copy2.onClick = [this] { Copy1Click(); };
    Cut1.onClick = [this] { Cut1Click(); };
    Cut2.onClick = [this] { Cut1Click(); };
    Paste1.onClick = [this] { Paste1Click(); };
    Paste2.onClick = [this] { Paste1Click(); };
    ShowList1.onClick = [this] { ImageListClick(); };
    DetailList1.onClick = [this] { ImageListClick(); };
    ShowIcon1.onClick = [this] { ImageIconClick(); };
    IconList1.onClick = [this] { ImageIconClick(); };
    ShowPrivateRecords1.onClick = [this] { ShowPrivateRecords1Click(); };
    MarkPrivateRecords1.onClick = [this] { MarkPrivateRecords1Click(); };
    HidePrivateRecords1.onClick = [this] { HidePrivateRecords1Click(); };
    StartOrvoDesktop1.onClick = [this] { StartOrvoDesktop1Click(); };
    RegistertoOrvoDesktop1.onClick = [this] { RegistertoOrvoDesktop1Click(); };
    UnregistertoOrvoDesktop1.onClick = [this] { UnregistertoOrvoDesktop1Click(); };
    RunFeldonKadrix1.onClick = [this] { RunFeldonKadrix1Click(); };
    User1.onClick = [this] { User1Click(); };
    SecuitySetup1.onClick = [this] { SecuitySetup1Click(); };
    ShowPhotoOptions1.onClick = [this] { ShowPhotoOptions1Click(); };
    Start1.onClick = [this] { Start1Click(); };
    Close1.onClick = [this] { Close1Click(); };
    UserGuide1.onClick = [this] { UserGuide1Click(); };
    btHelp.onClick = [this] { UserGuide1Click(); };
    About1.onClick = [this] { About1Click(); };
    Mailto1.onClick = [this] { Sendto2Click(); };
    onCanResize = [this](int& w, int& h, bool& resize) { FormCanResize(w, h, resize); };
    SelectAll1.onClick = [this] { SelectAll1Click(); };
    SelectSpeci1.onClick = [this] { SelectSpeci1Click(); };
    UnselectAll1.onClick = [this] { UnselectAll1Click(); };
    InvertSelection1.onClick = [this] { InvertSelection1Click(); };
    Sendto1.onClick = [this] { Sendto1Click(Sendto1); };
    Moveto1.onClick = [this] { Sendto1Click(Moveto1); };
    DeleteSelAlbum.onClick = [this] { DeleteSelAlbumClick(); };
    SelectAll2.onClick = [this] { SelectAll2Click(); };
    UnselectAll2.onClick = [this] { UnselectAll2Click(); };
    InvertSelection2.onClick = [this] { InvertSelection2Click(); };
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
    ShowPrivateRecords1.checked = ShowRecord == 0;
    MarkPrivateRecords1.checked = ShowRecord == 1;
    HidePrivateRecords1.checked = ShowRecord == 2;
    SecuitySetup1.checked = UseSecurity;

    // 12. Lists.
    UserNames = std::make_unique<std::vector<std::string>>();
    UserPasswords = std::make_unique<std::vector<std::string>>();
    RemoveList = std::make_unique<std::vector<std::string>>();
    ClipboardFiles = std::make_unique<std::vector<std::string>>();
    SplashFrames = std::make_unique<std::vector<std::string>>();
    (void)AlbumFile.Close();  // nothing is open yet

    // 13. Views.
    IconList1.checked = false;
    DetailList1.checked = true;
    ImgThumbView.hide();

    // 14. The message hook and the drop targets.
    app_.onMessage = [this](ui::Message& m, bool& handled) { AppMessage(m, handled); };
    ListView1.acceptFiles = true;
    ImgThumbView.acceptFiles = true;

    // 15.
    StatusBar1.panel(0).width = Panel5.width() + 4;
    // 16.
    random::SeedSystem(static_cast<std::uint64_t>(clock::UtcNow()) ^ clock::Tick());
    // 17.
    ExtractPictures = true;
    ThumbRefreshPending = false;
    CutPending = false;
    // 18.
    ImgThumbView.setAlign(ui::Align::Client);
    Image1.setAlign(ui::Align::Client);
    Panel5.setHeight((Panel2.height() - Panel6.height() - PageControl1.height()) / 2);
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
    if (!JvCabFile1.ExtractAll(cab, FrameFolder))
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
    if (!LoadUserList(UserNames.get(), UserPasswords.get())) {
        close();
        return;
    }
    UserList.items = *UserNames;
    UserList.items.push_back(kEditUserEntry);
    std::string current = Settings ? Settings->ReadString("CurrUserName", "") : std::string();
    int selected = -1;
    for (std::size_t i = 0; i < UserNames->size(); ++i) {
        const std::string& name = (*UserNames)[i];
        std::string dir = SafeFileName(GetUserDirectoryName(name)).value_or("");
        if (!dir.empty() && !MakeFolder(text::JoinPath(TempRoot, dir)))
            throw std::runtime_error(WithName("Create %s failed !", name));
        if (selected < 0 && text::EqualsNoCase(name, current)) selected = static_cast<int>(i);
    }
    UserList.setItemIndex(selected < 0 ? 0 : selected);
    PreviousUserIndex = -1;
    // The combo's window region clip only matters to painting.
    UserListChange();
    if (PreviousUserIndex == -2) {
        close();
        return;
    }
    if (ViewMode == 1 || ViewMode == 2) {
        ImgThumbView.setFocus();
        Timer2.setEnabled(true);
    } else if (ListView1.count() > 0) {
        ListView1.setFocus();
    } else {
        ListView2.setFocus();
    }
    CoolBar1.realign();
    ShowPhotoOptions1.enabled = PictureCount > 1;
    Paste1.enabled = false;
}

// ---- destruction ----------------------------------------------------------------------

void TMainConvFrame::FormDestroy() {
    if (Settings) {
        Settings->WriteString("CurrUserName", UserList.text());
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
        ImgThumbView.setDirectory(AlbumTempFolder);
        SelectedIndex = -1;
        if (!ImgThumbView.files().empty()) ImgThumbView.setSelectedIndex(0);
        ShowSelectedPicture();
        ImgThumbView.setFocus();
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
    accept = newSize > 40 && newSize < Panel1.width() - 40;
}

void TMainConvFrame::Splitter1Moved() { StatusBar1.panel(0).width = Panel5.width() + 4; }

void TMainConvFrame::Splitter2CanResize(int& newSize, bool& accept) {
    accept = newSize >= 20 && newSize < Panel2.height() - Panel6.height() - PageControl1.height() - 20;
}

void TMainConvFrame::JvCaptionPanel1ButtonClick() {
    ShowtheOtherImageResorce1.checked = false;
    Splitter3.setAlign(ui::Align::Custom);
    // The detail list repaints; nothing to do without a screen.
}

void TMainConvFrame::ShowtheOtherImageResorce1Click() {
    ShowtheOtherImageResorce1.checked = !ShowtheOtherImageResorce1.checked;
    JvCaptionPanel1.setVisible(ShowtheOtherImageResorce1.checked);
    Splitter3.setAlign(ShowtheOtherImageResorce1.checked ? ui::Align::Bottom : ui::Align::Custom);
}

}  // namespace orvo::album
