// Kadrix's dialogs: the main dialog CKadrixDlg (template 102), which turns a
// frame bitmap into a handheld frame database through the frame library
// (queued for a handheld user through the install aide, or saved where the
// person says) and a frame database back into a bitmap, and its About box.
//
// Every text the dialogs show comes from the frame-picture converter's text
// table at the language index chosen once when the main dialog is made. The
// members hold the fields' texts as the person sees them (Windows-1252);
// paths are made native only where a file is touched or the frame library
// is called. Every failure ends its action with one "Message" box.
//
// "Bmp => Pdb" works in a private folder of its own (mode 0700, inside the
// private temporary folder), made when the action starts and removed with
// everything in it when the action ends: the raw frame file "tmp.rgb" and,
// in automatic mode, the database handed to the install aide live there.
//
// The dialog borrows the install aide the program bound at its start; the
// aide must outlive it. Interface thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "converters/common/install_aide.h"
#include "platform/desktop/mfc/dialog.h"

namespace orvo::converters {

// Resources of the program.
// The prefix of the private folders a conversion run works in.
inline constexpr const char* kRunFolderPrefix = "kadrix";
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_KADRIX_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;  // the program icon
inline constexpr int IDB_BROWSE = 129;     // the browse buttons' bitmap
inline constexpr int IDB_BMP_TO_PDB = 130;
inline constexpr int IDB_PDB_TO_BMP = 131;
inline constexpr int IDB_EXIT = 132;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls of dialog 102 (and of the About box: 1028, 1029).
enum KadrixControl : int {
    IDC_RADIO_AUTO = 1001,
    IDC_RADIO_THIS_FILE = 1002,
    IDC_USER = 1003,
    IDC_GROUP_BMP_TO_PDB = 1005,
    IDC_GROUP_SAVE_TO = 1006,
    IDC_BMP_TO_PDB = 1007,
    IDC_PDB_IN = 1008,
    IDC_BMP_OUT = 1009,
    IDC_PDB_TO_BMP = 1010,
    IDC_BMP_SOURCE = 1011,
    IDC_TITLE = 1012,
    IDC_PDB_DEST = 1013,
    IDC_BROWSE_BMP = 1014,
    IDC_GROUP_PDB_TO_BMP = 1015,
    IDC_BROWSE_PDB_SAVE = 1016,
    IDC_BROWSE_PDB_OPEN = 1017,
    IDC_BROWSE_BMP_SAVE = 1018,
    IDC_EXIT = 1019,
    IDC_GROUP_ACTION = 1020,
    IDC_LABEL_BMP_FILE = 1021,
    IDC_LABEL_TITLE = 1022,
    IDC_LABEL_PDB_FILE = 1023,
    IDC_LABEL_BMP_OUT = 1024,
    IDC_LABEL_USER = 1025,
    IDC_ABOUT_VERSION = 1028,
    IDC_ABOUT_NOTICE = 1029,
};

const mfc::DialogTemplate& KadrixDialogTemplate();
const mfc::DialogTemplate& KadrixAboutTemplate();

// The base row that words a frame library result: 1..10 by 242 + 5r,
// -10..-1 by 242 + 5|r|, -11 by "Create file error!", anything else by
// "File format error!".
int KadrixResultRow(int result);

// The interface language index of the user's default language.
int KadrixLanguage();

// Name rules of the dialog, on Windows-1252 paths where "\" and "/" both
// separate folders.
// Cutting the name: everything from the first "." at or after the last
// separator goes.
std::string CutName(const std::string& path);
// The file name without its folders (nor a drive's ":"), cut at its first ".".
std::string TitleOf(const std::string& path);
// Whether the last three characters, in lower case, are `ext` ("bmp").
bool EndsWithNoCase(const std::string& path, const std::string& ext);
// Appends "." + ext, or only ext when the path ends in ".".
std::string AppendExtension(const std::string& path, const std::string& ext);

class CAboutDlg : public mfc::CDialog {
public:
    CAboutDlg();
    bool OnInitDialog() override;
};

class CKadrixDlg : public mfc::CDialog {
public:
    // `aide` is the install aide the program bound; it outlives the dialog.
    explicit CKadrixDlg(const InstallAide& aide, mfc::CWnd* parent = nullptr);
    ~CKadrixDlg() override;

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void OnSysCommand(unsigned id, std::intptr_t lParam) override;
    void OnPaint() override;
    mfc::HCURSOR OnQueryDragIcon() override;

    // Command handlers.
    void OnBrowseBmp();
    void OnBrowsePdbSave();
    void OnBrowseBmpSave();
    void OnBrowsePdbOpen();
    void OnBmpToPdb();
    void OnPdbToBmp();
    void OnExit();
    void OnBmpPathChange();
    void OnPdbPathUpdate();

    // Steps.
    void MakePdbPath(std::string& destination);
    void ShowMessage(const std::string& text);
    void SetButtonBitmap(int buttonId, int bitmapId);
    void ApplyCaptions();
    void FillUserList();
    std::string GetUserInstallDir(int userIndex) const;
    bool EnsureInstallFolder(const std::string& path) const { return InstallAide::EnsureInstallFolder(path); }
    // Queues the database for the selected user: the install aide's result
    // (0 queued).
    [[nodiscard]] int InstallFile(const std::string& databasePath);

    // Whether an action did not succeed (its box was shown, and the error
    // output named the file and the reason).
    bool SomeActionFailed() const { return actionFailed_; }

    std::string m_strBmpSource;
    std::string m_strTitle;
    std::string m_strPdbDest;
    std::string m_strPdbIn;
    std::string m_strBmpOut;
    int m_nInstallMode = 0;
    const int m_nLanguage;
    mfc::CComboBox& m_cbUser;

protected:
    mfc::HICON m_hIcon;

private:
    // The text of base row `base` in the dialog's language.
    std::string Text(int base) const;
    void ShowRow(int base) { ShowMessage(Text(base)); }
    std::string SelectedUser() const;
    // The body of "Bmp => Pdb" once its private folder is made.
    void ConvertBmpToPdb();
    // A step failed on `ansiFile` (a Windows-1252 path, or a native one
    // given as `nativeFile`): the error output names it and says why.
    void Failed(const std::string& ansiFile, const std::string& why);
    void FailedNative(const std::string& nativeFile, const std::string& why);
    // The frame library gave `result` (not 0): its box, and the file it was
    // about with the reason.
    void LibraryFailed(int result, const std::string& nativeFile);
    // A source path without the extension gets it and is shown; false
    // (with the box of `missingRow`) when no such file is there. A folder,
    // and a file of another kind named without the extension, are refused
    // as given (the open error's box, the format error's box).
    bool CompleteSource(std::string& field, const char* ext, int missingRow);
    // False, after a box naming it, when a path's name has characters the
    // system's could not give (shown as "?").
    bool NamesUsable(std::initializer_list<const std::string*> paths);
    // Sets a save dialog's field from its answer (see OnBrowsePdbSave).
    bool BrowseSave(std::string& field, int filterRow, const char* ext);
    // Sets an open dialog's field from its answer (see OnBrowseBmp).
    void BrowseOpen(std::string& field, int filterRow, const char* ext);

    const InstallAide& aide_;
    // The current "Bmp => Pdb" action's private folder, as a Windows-1252
    // path ("" outside the action).
    std::string actionFolder_;
    bool actionFailed_ = false;
};

}  // namespace orvo::converters
