// Tonalix's dialogs: the main dialog CTonalixDlg (template 102), which turns
// a list of MIDI, iMelody, ADPCM and WAV files into handheld database files
// (queued for a handheld user through the install aide, or left beside the
// sources) and reports each step in its status box, and its About box.
//
// Every text the dialogs show comes from the sound converter's text table at
// the language index chosen once when the main dialog is made. Paths are
// Windows-1252 texts as the file list shows them; they become native (UTF-8)
// paths only where a file is touched. The preview goes through the
// multimedia control interface (platform/desktop/mci); its results are not checked.
//
// Every failure keeps its line in the status box (or its box) and names the
// file and the reason on the error output (report::Report); the dialog
// remembers that an action did not succeed, so the program's exit code can
// say so. Ctrl-C (platform/base/cmdline/interrupt.h) ends a Convert run
// between two files or inside a WAV file's encoding, with nothing written
// for the file under way.
//
// A Convert run works in a private folder of its own (mode 0700, inside the
// private temporary folder), made when the run starts and removed with
// everything in it when the run ends: "tmp.mid", "tmp.adp" and, in automatic
// mode, the "<name>.pdb" handed to the install aide live there. Nothing is
// written to or deleted from the current folder.
//
// The dialog binds the install aide itself at start (m_placer holds the
// library handle m_hPlacer and the five entry points) and releases it when
// its window is destroyed or the dialog goes. Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "converters/audio/midi.h"
#include "converters/common/install_aide.h"
#include "converters/common/pdb.h"
#include "platform/desktop/mfc/dialog.h"

// The sound converter's names live in a namespace of their own: both
// converter programs have a CAboutDlg and the same resource names.
namespace orvo::converters::sound {

// Resources of the program.
// The prefix of the private folders a conversion run works in.
inline constexpr const char* kRunFolderPrefix = "tonalix";
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_TONALIX_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;  // the program icon
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls of dialog 102 (and of the About box: 1020, 1021).
enum TonalixControl : int {
    IDC_FILE_LIST = 1000,
    IDC_ADD = 1001,
    IDC_REMOVE = 1002,
    IDC_PLAY = 1003,
    IDC_STOP = 1004,
    IDC_CONVERT = 1005,
    IDC_STATUS = 1006,
    IDC_EXIT = 1007,
    IDC_RESET_STATUS = 1008,
    IDC_USER = 1009,
    IDC_RADIO_AUTOMATIC = 1011,
    IDC_RADIO_SAME_FOLDER = 1012,
    IDC_GROUP_ACTION = 1017,
    IDC_GROUP_SAVE_TO = 1018,
    IDC_LABEL_USER = 1019,
    IDC_ABOUT_VERSION = 1020,
    IDC_ABOUT_NOTICE = 1021,
};

const mfc::DialogTemplate& TonalixDialogTemplate();
const mfc::DialogTemplate& TonalixAboutTemplate();

// The interface language index of the user's default language.
int TonalixLanguage();

// A file list row's size text: kilobytes rounded up, then "K" (1 byte 1K,
// 1024 bytes 1K, 1025 bytes 2K).
std::string SizeText(std::int64_t bytes);

class CAboutDlg : public mfc::CDialog {
public:
    CAboutDlg();
    bool OnInitDialog() override;
};

class CTonalixDlg : public mfc::CDialog, public StatusSink {
public:
    explicit CTonalixDlg(mfc::CWnd* parent = nullptr);
    ~CTonalixDlg() override;

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void OnSysCommand(unsigned id, std::intptr_t lParam) override;
    void OnPaint() override;
    mfc::HCURSOR OnQueryDragIcon() override;
    // Releases the install aide, then the window goes.
    bool DestroyWindow() override;

    // Command handlers.
    void OnAdd();
    void OnRemove();
    void OnPlay();
    void OnStop();
    void OnConvert();
    void OnExit();
    void OnResetStatus();

    // Steps of a Convert run; `source` and `destination` are Windows-1252
    // paths. 0 done, -1 stop the run.
    [[nodiscard]] int ConvertFile(const std::string& source, const std::string& destination);
    // 0 when the first 14 bytes are "MThd", the length 6, format and track
    // count (returned); 1 otherwise (an open failure also shows row 317).
    [[nodiscard]] int CheckMidiHeader(const std::string& source, audio::MidiHeader& header);
    // The results of the MIDI merge and the iMelody conversion; non-zero
    // also when a file could not be opened or made (its line shown).
    [[nodiscard]] int MakeFormat0File(const std::string& source, const std::string& temporary);
    [[nodiscard]] int ConvertIMelodyFile(const std::string& source, const std::string& temporary);
    // 0, or non-zero: the source unreadable (row 317), the temporary not
    // written (row 312), a file the WAV reader refused (the reason in the
    // status box), or Ctrl-C meanwhile (no line).
    [[nodiscard]] int ConvertWavToAdpcm(const std::string& source, const std::string& temporary);
    [[nodiscard]] bool WritePdbFile(const std::string& source, const std::string& destination, PackageKind kind);
    void MakePdbPath(const std::string& source, std::string& destination) const;
    void AppendStatus(std::string_view text) override;
    // A step failed on `file` (a native path): the error output names it
    // and says why, and the dialog notes that an action did not succeed.
    void FileFailed(const std::string& file, const std::string& why) override;
    void InitFileList();
    void AddFileRow(const std::string& path, std::string& sizeText);
    void ApplyCaptions();
    [[nodiscard]] int BindPlacer() { return m_placer.BindPlacer(); }
    void FillUserList();
    bool EnsureInstallFolder(const std::string& path) const { return InstallAide::EnsureInstallFolder(path); }
    // Queues the database for the selected user: the install aide's result
    // (0 queued).
    [[nodiscard]] int InstallFile(const std::string& databasePath);

    // Whether an action did not succeed: a picked file not listed, a run
    // stopped by a failure.
    bool SomeActionFailed() const { return actionFailed_; }

    std::string m_strStatus;
    int m_nInstallMode = 0;
    const int m_nLanguage;
    int m_nIMelodyChoice = 0;
    InstallAide m_placer;
    mfc::CListCtrl& m_lcFiles;
    mfc::CComboBox& m_cbUser;
    mfc::CEdit& m_edStatus;

protected:
    mfc::HICON m_hIcon;

private:
    std::string Text(int base) const;
    // FileFailed for a Windows-1252 path.
    void Failed(const std::string& ansiFile, const std::string& why);
    void AppendRow(int base) { AppendStatus(Text(base)); }
    std::string SelectedUser() const;
    // The rows of a run, once its private folder is made; false when the
    // run stopped at a row.
    bool ConvertRows(int rows);
    // The run's temporary of this name (Windows-1252).
    std::string Temporary(const char* name) const;
    // Packs `temporary` and deletes it whatever the result; 0 or -1.
    [[nodiscard]] int PackTemporary(const std::string& temporary, const std::string& destination, PackageKind kind);

    // The current run's private folder as a Windows-1252 path ("" outside a
    // run) and the destinations its rows gave so far (lower case).
    std::string runFolder_;
    std::set<std::string> runDestinations_;
    bool actionFailed_ = false;
};

}  // namespace orvo::converters::sound
