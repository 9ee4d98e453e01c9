/*
 * Builds the Kadrix main dialog and its About box from in-code templates, shows every caption and
 * message from the frame text table in the user's language, and runs two conversions through the
 * frame library: bitmap to frame database and frame database to bitmap. The dialog's member
 * strings mirror its edits and radio group through DoDataExchange, so each handler first reads the
 * controls with UpdateData(true) and shows the members again with UpdateData(false). A
 * bitmap-to-database run makes a temporary action folder per click and sets actionFolder_ only
 * while ConvertBmpToPdb runs; in automatic mode the database is written there and handed to the
 * install aide for the chosen user. Every failure shows a table row in a message box, reports the
 * file and the reason on the error output and sets actionFailed_, which nothing here clears.
 */
#include "converters/frame/kadrix_dlg.h"

#include "converters/common/action_folder.h"
#include "converters/common/program_dialog.h"
#include "converters/common/texts.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/file_dialog.h"
#include "platform/standins/kadrlib/kadrlib.h"

namespace orvo::converters {

using namespace orvo::mfc;

namespace {

// Edits need only the tab stop; what they show comes from DoDataExchange.
constexpr unsigned kEdit = WS_TABSTOP;
// Every button with this style gets a bitmap in OnInitDialog, and BS_BITMAP makes it show that
// bitmap instead of its caption text.
constexpr unsigned kBitmapButton = BS_BITMAP | WS_TABSTOP;

// Sizes and positions are in dialog units; the English captions of groups, labels and radio
// buttons are replaced in the user's language by ApplyCaptions, while the three action buttons
// keep theirs.
const DialogTemplate kKadrixTemplate = {
    IDD_KADRIX_DIALOG,
    "Kadrix",
    279,
    187,
    "Times New Roman",
    9,
    {
        {IDC_GROUP_BMP_TO_PDB, ControlKind::GroupBox, "Frame BMP To PDB", 7, 5, 204, 111},
        {IDC_LABEL_BMP_FILE, ControlKind::Label, "BMP File", 17, 19, 41, 10},
        {IDC_BMP_SOURCE, ControlKind::Edit, "", 60, 16, 122, 12, kEdit},
        {IDC_BROWSE_BMP, ControlKind::Button, "", 185, 15, 16, 14, kBitmapButton},
        {IDC_LABEL_TITLE, ControlKind::Label, "PDB Title", 17, 39, 43, 10},
        {IDC_TITLE, ControlKind::Edit, "", 60, 37, 122, 12, kEdit},
        {IDC_GROUP_SAVE_TO, ControlKind::GroupBox, "Save File to", 11, 55, 194, 54},
        // The radio group runs from 1001 to the next control that starts a
        // group (edit 1013); the label and the user box between are no part of it.
        {IDC_RADIO_AUTO, ControlKind::RadioButton, "Automatic installation", 15, 67, 73, 10, WS_GROUP | WS_TABSTOP},
        {IDC_LABEL_USER, ControlKind::Label, "User:", 97, 68, 35, 8},
        {IDC_USER, ControlKind::ComboBox, "", 134, 66, 49, 177, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
        {IDC_RADIO_THIS_FILE, ControlKind::RadioButton, "This file", 15, 85, 44, 10},
        {IDC_PDB_DEST, ControlKind::Edit, "", 60, 84, 122, 12, WS_GROUP | kEdit},
        {IDC_BROWSE_PDB_SAVE, ControlKind::Button, "", 185, 83, 16, 14, kBitmapButton},
        {IDC_GROUP_PDB_TO_BMP, ControlKind::GroupBox, "Frame PDB To BMP", 7, 119, 204, 61},
        {IDC_LABEL_PDB_FILE, ControlKind::Label, "PDB File", 15, 137, 40, 10},
        {IDC_PDB_IN, ControlKind::Edit, "", 60, 136, 122, 12, kEdit},
        {IDC_BROWSE_PDB_OPEN, ControlKind::Button, "", 185, 135, 16, 14, kBitmapButton},
        {IDC_LABEL_BMP_OUT, ControlKind::Label, "BMP File", 15, 157, 41, 10},
        {IDC_BMP_OUT, ControlKind::Edit, "", 60, 156, 122, 12, kEdit},
        {IDC_BROWSE_BMP_SAVE, ControlKind::Button, "", 185, 155, 16, 14, kBitmapButton},
        {IDC_GROUP_ACTION, ControlKind::GroupBox, "Action", 217, 5, 55, 175},
        {IDC_BMP_TO_PDB, ControlKind::Button, "Bmp => Pdb", 226, 24, 35, 30, kBitmapButton},
        {IDC_PDB_TO_BMP, ControlKind::Button, "Pdb => Bmp", 226, 80, 35, 30, kBitmapButton},
        {IDC_EXIT, ControlKind::Button, "E&xit", 226, 137, 35, 30, kBitmapButton},
    }};

// The notice label is empty here; CAboutDlg::OnInitDialog passes its id and the version label's id
// to SetAboutTexts together with the frame table.
const DialogTemplate kAboutTemplate = {
    IDD_ABOUTBOX,
    "About Kadrix",
    235,
    55,
    "MS Sans Serif",
    8,
    {
        {IDC_STATIC, ControlKind::Icon, "", 11, 17, 20, 20, 0, IDR_MAINFRAME},
        {IDC_ABOUT_VERSION, ControlKind::Label, "Kadrix Version 1.4", 40, 10, 119, 8},
        {IDC_ABOUT_NOTICE, ControlKind::Label, "", 40, 25, 119, 8},
        {IDOK, ControlKind::Button, "OK", 178, 7, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP},
    }};

// Returns a copy of the row's text, so the result outlives nothing it points into; a base the
// table lacks gives an empty string.
std::string Row(int base, int language) { return std::string(FrameConverterTexts().Get(base, language)); }

// A field's Windows-1252 path as the file layer and the frame library take it.
std::string Utf8Path(const std::string& ansi) { return text::AnsiToUtf8(ansi); }
// Fields hold Windows-1252 bytes: they go to UTF-8 first and then to the system's own form for the
// file layer.
std::string Native(const std::string& ansi) { return text::ToNative(text::AnsiToUtf8(ansi)); }
bool FileThere(const std::string& ansi) { return files::FileExists(Native(ansi)); }

// A name the dialogs or the command line could not give in the system's
// characters comes with "?" in their place, which no file name holds.
bool NameUsable(const std::string& ansi) { return text::FileNamePart(ansi).find('?') == std::string::npos; }

// Index just after the last backslash or slash, 0 when there is none: "C:\a\b.c.bmp" gives 5, the
// start of "b.c.bmp". A drive colon is not a separator here, unlike in TitleOf.
std::size_t NameStart(const std::string& path) {
    const std::size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? 0 : sep + 1;
}

// A file dialog's filter: the language row and a fixed tail.
std::string Filter(int row, int language, const char* ext) {
    // Filter(kFrameRowBmpFile, language, "bmp") gives the row's text followed by "(*.bmp)|*.bmp|",
    // the same row that labels the bitmap fields.
    return Row(row, language) + "(*." + ext + ")|*." + ext + "|";
}

// Why the frame library gave `result`: the system's words for a file it
// could not read or write (the library leaves them as the last error), else
// what its code says about the file.
std::string LibraryWhy(int result) {
    using namespace kadrlib;
    // The four file cases use the system's words only when the last error is nonzero; otherwise
    // they fall through to the numbered text at the end.
    switch (result) {
        case kOpenFileError:
        case kCreateFileError:
        case kPdbUnreadable:
        case kBitmapNotWritten:
            if (files::GetLastError() != 0) return SystemWhy();
            break;
        case kFileFormatError: return "not a bitmap of the frame library's, or its headers or pixels are damaged";
        case kColorDepthError: return "not 16 or 24 bits a pixel (or bit masks other than 5-6-5 and 5-5-5)";
        case kCompressionError: return "a compressed bitmap";
        case kTooLargeError: return "wider than 320 or higher than 240 pixels";
        case kFrameSizeError: return "not a frame size (320 x 240, 160 x 200, 160 x 160 or 80 x 60)";
        case kPdbPixelFormat: return "a pixel format or size the frame library does not know";
        case kPdbNotFrame: return "not a frame database (its type or creator)";
        case kPdbChunkError: return "a damaged frame database (a chunk missing, cut short or of the wrong length)";
        default: break;
    }
    // Reached by results with no case of their own and by file results that left no last error.
    return "the frame library gave result " + std::to_string(result);
}

}  // namespace

// The templates are exposed so code outside this file can read the same layout the dialogs are
// built from.
const DialogTemplate& KadrixDialogTemplate() { return kKadrixTemplate; }
const DialogTemplate& KadrixAboutTemplate() { return kAboutTemplate; }

// Positive and negative results of the same size share a row: 6 gives 242 + 30 = 272 and -3 gives
// 242 + 15 = 257. kBitmapNotWritten is tested only after both ranges and takes the create-file
// row; any other value takes the file-format row.
int KadrixResultRow(int result) {
    if (result >= 1 && result <= 10) return kFrameRowResultBase + 5 * result;
    if (result >= -10 && result <= -1) return kFrameRowResultBase - 5 * result;
    if (result == kadrlib::kBitmapNotWritten) return kFrameRowResultBase + 5 * kadrlib::kCreateFileError;
    return kFrameRowResultBase + 5 * kadrlib::kFileFormatError;
}

int KadrixLanguage() { return UserLanguageIndex(); }

// Cuts at the first dot of the file name, not of the whole path: "C:\my.dir\out.v2.pdb" gives
// "C:\my.dir\out", and a name without a dot comes back unchanged.
std::string CutName(const std::string& path) {
    const std::size_t dot = path.find('.', NameStart(path));
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// Also splits at a colon, then keeps the name up to its first dot: "D:pic.a.bmp" gives "pic", and
// a name with no dot is kept whole.
std::string TitleOf(const std::string& path) {
    const std::size_t sep = path.find_last_of("\\/:");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    return name.substr(0, name.find('.'));
}

// Compares the path's last ext.size() characters with ext, ignoring case; callers pass the
// extension both with and without its leading dot.
bool EndsWithNoCase(const std::string& path, const std::string& ext) {
    return path.size() >= ext.size() && text::Lower(path.substr(path.size() - ext.size())) == text::Lower(ext);
}

// "out" and "out." both become "out.pdb" for ext "pdb", so a trailing dot is never doubled.
std::string AppendExtension(const std::string& path, const std::string& ext) {
    return !path.empty() && path.back() == '.' ? path + ext : path + "." + ext;
}

// --- CAboutDlg ---------------------------------------------------------------------------

CAboutDlg::CAboutDlg() : CDialog("CAboutDlg", kAboutTemplate) {}

bool CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The About box works its language out itself, as the program's
    // resources would.
    SetAboutTexts(*this, FrameConverterTexts(), kFrameRowAboutCaption, IDC_ABOUT_VERSION, IDC_ABOUT_NOTICE);
    return true;
}

// --- CKadrixDlg: start, system menu, painting -------------------------------------------------

CKadrixDlg::CKadrixDlg(const InstallAide& aide, CWnd* parent)
    : CDialog("CKadrixDlg", kKadrixTemplate, parent),
      m_nLanguage(KadrixLanguage()),
      m_cbUser(Item<CComboBox>(IDC_USER)),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      aide_(aide) {
    // Each handler is bound to one control and one notification code; the dialog's own command
    // routing calls them.
    OnCommandNotify(IDC_BROWSE_BMP, BN_CLICKED, [this] { OnBrowseBmp(); });
    OnCommandNotify(IDC_BROWSE_PDB_SAVE, BN_CLICKED, [this] { OnBrowsePdbSave(); });
    OnCommandNotify(IDC_BROWSE_BMP_SAVE, BN_CLICKED, [this] { OnBrowseBmpSave(); });
    OnCommandNotify(IDC_BROWSE_PDB_OPEN, BN_CLICKED, [this] { OnBrowsePdbOpen(); });
    OnCommandNotify(IDC_BMP_TO_PDB, BN_CLICKED, [this] { OnBmpToPdb(); });
    OnCommandNotify(IDC_PDB_TO_BMP, BN_CLICKED, [this] { OnPdbToBmp(); });
    OnCommandNotify(IDC_EXIT, BN_CLICKED, [this] { OnExit(); });
    // Editing the bitmap path keeps the title field in step with it.
    OnCommandNotify(IDC_BMP_SOURCE, EN_CHANGE, [this] { OnBmpPathChange(); });
    // Editing the destination path selects the "This file" radio button.
    OnCommandNotify(IDC_PDB_DEST, EN_UPDATE, [this] { OnPdbPathUpdate(); });
}

CKadrixDlg::~CKadrixDlg() = default;

void CKadrixDlg::DoDataExchange(CDataExchange* pDX) {
    // Loading an edit notifies at once, and the handlers of 1011 and 1013
    // read every control back: those two come last, so a handler run in the
    // middle of a load reads controls that already show their members.
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_PDB_IN, m_strPdbIn);
    DDX_Text(pDX, IDC_BMP_OUT, m_strBmpOut);
    // The radio group's index counts from IDC_RADIO_AUTO: 0 is automatic installation, 1 is "This
    // file", the two values MakePdbPath acts on.
    DDX_Radio(pDX, IDC_RADIO_AUTO, m_nInstallMode);
    DDX_Text(pDX, IDC_BMP_SOURCE, m_strBmpSource);
    DDX_Text(pDX, IDC_PDB_DEST, m_strPdbDest);
}

bool CKadrixDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The system-menu item carries the localized About caption; OnSysCommand opens the About box
    // for it.
    AddAboutItem(*this, IDM_ABOUTBOX, Text(kFrameRowAboutCaption));
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    ApplyCaptions();
    for (int id : {IDC_BROWSE_BMP, IDC_BROWSE_PDB_SAVE, IDC_BROWSE_BMP_SAVE, IDC_BROWSE_PDB_OPEN})
        SetButtonBitmap(id, IDB_BROWSE);
    SetButtonBitmap(IDC_BMP_TO_PDB, IDB_BMP_TO_PDB);
    SetButtonBitmap(IDC_PDB_TO_BMP, IDB_PDB_TO_BMP);
    SetButtonBitmap(IDC_EXIT, IDB_EXIT);
    // Filled last, after captions are set, because a failure here shows the localized window title
    // as its caption.
    FillUserList();
    return true;
}

void CKadrixDlg::OnSysCommand(unsigned id, std::intptr_t lParam) {
    // Windows uses the low four bits of system command ids itself, so they are masked off before
    // comparing.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CKadrixDlg::OnPaint() { PaintIconWhileMinimised(*this, m_hIcon); }

HCURSOR CKadrixDlg::OnQueryDragIcon() { return m_hIcon; }

// Closes the dialog through OnOK, which ends DoModal in the application object.
void CKadrixDlg::OnExit() { OnOK(); }

// --- steps -------------------------------------------------------------------------------------

std::string CKadrixDlg::Text(int base) const { return Row(base, m_nLanguage); }

// The caption stays "Message" in every language; only the text comes from the table or from
// NamesUsable.
void CKadrixDlg::ShowMessage(const std::string& text) { MessageBox(text, "Message", MB_OK); }

void CKadrixDlg::Failed(const std::string& ansiFile, const std::string& why) { FailedNative(Native(ansiFile), why); }

// Every failure path ends here or sets actionFailed_ directly, and the flag stays set for the
// dialog's life.
void CKadrixDlg::FailedNative(const std::string& nativeFile, const std::string& why) {
    ReportFileFailure("Kadrix", nativeFile, why);
    actionFailed_ = true;
}

// The reason is worked out first, so LibraryWhy reads the last error the library left before
// ShowRow runs.
void CKadrixDlg::LibraryFailed(int result, const std::string& nativeFile) {
    const std::string why = LibraryWhy(result);
    ShowRow(KadrixResultRow(result));
    FailedNative(nativeFile, why);
}

void CKadrixDlg::SetButtonBitmap(int buttonId, int bitmapId) {
    Item<CButton>(buttonId).SetBitmap(LoadBitmap(bitmapId));
}

// Both bitmap labels take kFrameRowBmpFile; the window title is set after the controls.
void CKadrixDlg::ApplyCaptions() {
    const std::pair<int, int> captions[] = {
        {IDC_GROUP_BMP_TO_PDB, kFrameRowBmpToPdbGroup},
        {IDC_LABEL_BMP_FILE, kFrameRowBmpFile},
        {IDC_LABEL_TITLE, kFrameRowPdbTitle},
        {IDC_GROUP_SAVE_TO, kFrameRowSaveToGroup},
        {IDC_RADIO_AUTO, kFrameRowAutomaticInstallation},
        {IDC_RADIO_THIS_FILE, kFrameRowThisFile},
        {IDC_LABEL_USER, kFrameRowUserLabel},
        {IDC_GROUP_PDB_TO_BMP, kFrameRowPdbToBmpGroup},
        {IDC_LABEL_PDB_FILE, kFrameRowPdbFile},
        {IDC_LABEL_BMP_OUT, kFrameRowBmpFile},
        {IDC_GROUP_ACTION, kFrameRowActionGroup},
    };
    for (const auto& [id, row] : captions) SetDlgItemText(id, Text(row));
    SetWindowText(Text(kFrameRowTitle));
}

void CKadrixDlg::FillUserList() {
    // The aide answers with a reason on failure and an empty string on success; a failure counts
    // as a failed action but the dialog stays open.
    if (const std::string why = aide_.FillUserList(m_cbUser); !why.empty()) {
        MessageBox(why, Text(kFrameRowTitle).c_str(), MB_OK | MB_ICONERROR);
        actionFailed_ = true;
    }
}

std::string CKadrixDlg::SelectedUser() const {
    std::string name;
    const int index = m_cbUser.GetCurSel();
    // An empty name stands for "no user" both when nothing is selected and when the list text
    // cannot be read.
    if (index < 0 || m_cbUser.GetLBText(index, name) == CB_ERR) return {};
    return name;
}

std::string CKadrixDlg::GetUserInstallDir(int userIndex) const {
    std::string name;
    // An invalid index passes an empty name to the aide.
    if (userIndex < 0 || m_cbUser.GetLBText(userIndex, name) == CB_ERR) name.clear();
    return aide_.GetUserInstallDir(name);
}

int CKadrixDlg::InstallFile(const std::string& databasePath) {
    UpdateData(true);
    // The controls are read first so the current selection is used; the aide's result 0 means the
    // database was queued, as ConvertBmpToPdb checks.
    return aide_.InstallFile(SelectedUser(), databasePath, /*skipNoneUsers=*/true);
}

// The destination comes out empty when there is no source, when "This file" has no path typed, or
// in automatic mode without an action folder or with a user whose install folder is empty;
// ConvertBmpToPdb then returns without a message.
void CKadrixDlg::MakePdbPath(std::string& destination) {
    UpdateData(true);
    destination.clear();
    if (m_strBmpSource.empty()) return;
    if (m_nInstallMode == 1) {
        destination = m_strPdbDest;
        return;
    }
    // Automatic mode writes into the action's own temporary folder; there
    // is none outside "Bmp => Pdb".
    if (m_nInstallMode != 0 || actionFolder_.empty()) return;
    // The install folder is only checked for being non-empty; the database itself goes to the
    // action folder.
    if (GetUserInstallDir(m_cbUser.GetCurSel()).empty()) return;
    // A source "C:\pics\cat.x.bmp" with action folder F gives F\cat.pdb.
    destination = text::JoinSystemPath(actionFolder_, TitleOf(m_strBmpSource) + ".pdb");
}

// --- browsing ----------------------------------------------------------------------------------

// Every browse handler reads the fields first, so what a person typed into
// another field is not overwritten when the members are shown again.
void CKadrixDlg::BrowseOpen(std::string& field, int filterRow, const char* ext) {
    UpdateData(true);
    const std::string filter = Filter(filterRow, m_nLanguage, ext);
    CFileDialog dlg(true, nullptr, nullptr, OFN_HIDEREADONLY, filter.c_str(), this);
    if (dlg.DoModal() == IDOK) {
        field = dlg.GetPathName();
        if (!field.empty()) {
            // The chosen path is rebuilt with the dialog's extension: "C:\x\a.b.txt" becomes
            // "C:\x\a.bmp", and the field is cleared when no file of that name exists.
            field = CutName(field) + "." + ext;
            if (!FileThere(field)) field.clear();
        }
    }
    // Runs on cancel too, showing the fields unchanged.
    UpdateData(false);
}

bool CKadrixDlg::BrowseSave(std::string& field, int filterRow, const char* ext) {
    UpdateData(true);
    const std::string filter = Filter(filterRow, m_nLanguage, ext);
    // The default extension makes the overwrite prompt ask about the file
    // that will be written when the person types a name without one.
    CFileDialog dlg(false, ext, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    // On cancel the field keeps what it held, and a non-empty field still counts as chosen and is
    // completed below.
    if (dlg.DoModal() == IDOK) field = dlg.GetPathName();
    if (field.empty()) return false;
    // A path that already ends in the extension is the one the prompt asked
    // about: it stays as chosen ("out.v2.pdb" must not become "out.pdb").
    if (!EndsWithNoCase(field, std::string(".") + ext)) field = CutName(field) + "." + ext;
    return true;
}

void CKadrixDlg::OnBrowseBmp() {
    BrowseOpen(m_strBmpSource, kFrameRowBmpFile, "bmp");
    // Called directly so the title follows the chosen bitmap.
    OnBmpPathChange();
}

void CKadrixDlg::OnBrowsePdbOpen() { BrowseOpen(m_strPdbIn, kFrameRowPdbFile, "pdb"); }

void CKadrixDlg::OnBrowsePdbSave() {
    // A chosen save path selects "This file", so MakePdbPath uses it.
    if (BrowseSave(m_strPdbDest, kFrameRowPdbFile, "pdb")) m_nInstallMode = 1;
    UpdateData(false);
}

void CKadrixDlg::OnBrowseBmpSave() {
    BrowseSave(m_strBmpOut, kFrameRowBmpFile, "bmp");
    UpdateData(false);
}

void CKadrixDlg::OnBmpPathChange() {
    UpdateData(true);
    // The title is rebuilt from the bitmap's name on every change, replacing what was typed into
    // it.
    m_strTitle = TitleOf(m_strBmpSource);
    UpdateData(false);
}

void CKadrixDlg::OnPdbPathUpdate() {
    UpdateData(true);
    // Any edit of the destination makes "This file" the mode.
    m_nInstallMode = 1;
    UpdateData(false);
}

// --- conversions -------------------------------------------------------------------------------

bool CKadrixDlg::NamesUsable(std::initializer_list<const std::string*> paths) {
    for (const std::string* p : paths) {
        // Stops at the first unusable name: one message and one failed action however many names
        // are bad.
        if (NameUsable(*p)) continue;
        ShowMessage("The name of the file " + *p + " holds characters this program can not use !\r\nRename it.");
        actionFailed_ = true;
        return false;
    }
    return true;
}

bool CKadrixDlg::CompleteSource(std::string& field, const char* ext, int missingRow) {
    // What the person gave is named as given: a folder is no file to read,
    // and a file there of another kind is not taken for the one its name
    // would become with the extension.
    if (files::DirectoryExists(Native(field))) {
        ShowRow(KadrixResultRow(kadrlib::kOpenFileError));
        Failed(field, WhyNotAFile(Native(field)));
        return false;
    }
    // ext is passed without a dot, so the check is on the last three characters.
    if (EndsWithNoCase(field, ext)) return true;
    // An existing file without the extension is refused rather than read as another kind.
    if (FileThere(field)) {
        ShowRow(KadrixResultRow(kadrlib::kFileFormatError));
        Failed(field, std::string("not a .") + ext + " file");
        return false;
    }
    // "C:\p\cat" becomes "C:\p\cat.bmp", shown in its field before the existence check.
    field = AppendExtension(field, ext);
    UpdateData(false);
    if (FileThere(field)) return true;
    ShowRow(missingRow);
    // The reported file is the completed name, the one that was looked for.
    Failed(field, WhyNotAFile(Native(field)));
    return false;
}

void CKadrixDlg::OnBmpToPdb() {
    UpdateData(true);
    if (m_strBmpSource.empty()) return;
    std::string failure;
    // A new temporary folder for each click; its path must also be expressible in Windows-1252,
    // since the fields and the library paths here start from those bytes.
    std::optional<ActionFolder> folder = ActionFolder::Make(kRunFolderPrefix, &failure);
    const std::string ansi = folder ? folder->ansiPath() : std::string();
    if (ansi.empty()) {
        ShowRow(KadrixResultRow(kadrlib::kCreateFileError));
        // Make's own failure text is kept when no folder was made; a folder that was made but has
        // an unusable name gets this text instead.
        if (folder) failure = folder->path() + ": the name holds characters this program can not use";
        report::Report("Kadrix: " + failure);  // names the folder and the reason
        actionFailed_ = true;
        return;
    }
    // Set only for the run: MakePdbPath finds an empty actionFolder_ outside it and builds no
    // automatic destination.
    actionFolder_ = ansi;
    ConvertBmpToPdb();
    actionFolder_.clear();
}

void CKadrixDlg::ConvertBmpToPdb() {
    std::string destination;
    MakePdbPath(destination);
    if (destination.empty() || m_strBmpSource.empty()) return;
    if (!NamesUsable({&m_strBmpSource, &destination})) return;
    if (!CompleteSource(m_strBmpSource, "bmp", kFrameRowNoBmpFile)) return;
    // Only a typed destination can lack the extension; the automatic one is built ending in
    // ".pdb".
    if (!EndsWithNoCase(destination, "pdb")) {
        destination = AppendExtension(destination, "pdb");
        m_strPdbDest = destination;
        UpdateData(false);
    }
    const bool automatic = m_nInstallMode == 0;
    // Done before the conversion, for the user selected now.
    if (automatic) aide_.PrepareInstallFolder(SelectedUser());

    // The bitmap's records go to an intermediate file in the action folder; the second step reads
    // it back.
    const std::string raw = Native(text::JoinSystemPath(actionFolder_, "tmp.rgb"));
    int value = 0;
    files::SetLastError(0);  // what the library leaves is its failure's reason
    // value is filled by the first step and passed unchanged to ConvertDatToPdb.
    int r = kadrlib::GetRecordDataFromBmpFile(Utf8Path(m_strBmpSource), raw, value);
    if (r != kadrlib::kOk) {
        // A create error names the intermediate file it could not write; any other result names
        // the source bitmap.
        LibraryFailed(r, r == kadrlib::kCreateFileError ? raw : Native(m_strBmpSource));
        return;
    }
    UpdateData(false);
    // A title left empty takes the bitmap's name, so the database has one.
    const std::string title = m_strTitle.empty() ? TitleOf(m_strBmpSource) : m_strTitle;
    files::SetLastError(0);
    r = kadrlib::ConvertDatToPdb(raw, Utf8Path(destination), title, value);
    if (r != kadrlib::kOk) {
        // Here a create error names the database being written, and any other result the
        // intermediate file being read.
        LibraryFailed(r, r == kadrlib::kCreateFileError ? Native(destination) : raw);
        return;
    }
    if (automatic) {
        files::SetLastError(0);  // what the aide leaves is its failure's reason
        const int queued = InstallFile(destination);
        // The last error is read before DeleteFile, so the reason is the aide's and not the
        // delete's.
        const std::uint32_t why = files::GetLastError();
        (void)files::DeleteFile(Native(destination));  // the action's folder goes anyway
        // Nonzero means not queued; the temporary database has been deleted either way.
        if (queued != 0) {
            ShowRow(KadrixResultRow(kadrlib::kCreateFileError));
            // The person's file, not the action's temporary database.
            Failed(m_strBmpSource, "the install aide did not queue its database (" +
                                       aide_.WhyNotQueued(SelectedUser(), destination, queued, why) + ")");
            return;
        }
    }
    ShowRow(kFrameRowSuccess);
}

void CKadrixDlg::OnPdbToBmp() {
    UpdateData(true);
    // Both fields must be filled; nothing is shown otherwise. No action folder is made for this
    // direction.
    if (m_strPdbIn.empty() || m_strBmpOut.empty()) return;
    if (!NamesUsable({&m_strPdbIn, &m_strBmpOut})) return;
    if (!CompleteSource(m_strPdbIn, "pdb", kFrameRowNoPdbFile)) return;
    if (!EndsWithNoCase(m_strBmpOut, "bmp")) {
        m_strBmpOut = AppendExtension(m_strBmpOut, "bmp");
        UpdateData(false);
    }
    files::SetLastError(0);  // what the library leaves is its failure's reason
    const int r = kadrlib::ConvertPdbToBmp(Utf8Path(m_strPdbIn).c_str(), Utf8Path(m_strBmpOut).c_str());
    if (r != kadrlib::kOk) {
        // Only kBitmapNotWritten names the output bitmap; every other result, a create error
        // included, names the database read.
        LibraryFailed(r, Native(r == kadrlib::kBitmapNotWritten ? m_strBmpOut : m_strPdbIn));
        return;
    }
    ShowRow(kFrameRowSuccess);
}

}  // namespace orvo::converters
