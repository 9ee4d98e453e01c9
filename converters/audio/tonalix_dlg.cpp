/*
 * Runs Tonalix's main dialog, which lists sound files, previews them through MCI and converts each
 * listed file into a handheld database (.pdb), either beside its source or in a per-run temporary
 * folder from which the install aide queues it. On Convert, OnConvert makes the run folder,
 * ConvertRows walks the list in order and MakePdbPath picks each destination. ConvertFile then
 * dispatches on the name's last three letters to the MIDI header check and merge, WAV to ADPCM,
 * iMelody to MIDI or direct packing, all ending in WritePdbFile. runFolder_ and runDestinations_
 * hold values only during a run, m_nIMelodyChoice is reset each run, and every failure passes
 * through FileFailed, which sets actionFailed_.
 */
#include "converters/audio/tonalix_dlg.h"

#include <vector>

#include "converters/audio/adpcm.h"
#include "converters/audio/midi_file.h"
#include "converters/common/action_folder.h"
#include "converters/common/program_dialog.h"
#include "converters/common/texts.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mci/mci.h"
#include "platform/desktop/mfc/file_dialog.h"

namespace orvo::converters::sound {

using namespace orvo::mfc;

namespace {

// The main dialog's layout. ApplyCaptions replaces the captions of the buttons, radios, group
// boxes and user label at start, so the English texts here are only placeholders; the file list,
// user box and status box start empty.
const DialogTemplate kTonalixTemplate = {
    IDD_TONALIX_DIALOG,
    "Tonalix",
    316,
    203,
    "Times New Roman",
    9,
    {
        {IDC_FILE_LIST, ControlKind::ListView, "", 9, 8, 228, 104, LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP},
        {IDC_GROUP_ACTION, ControlKind::GroupBox, "Action", 244, 4, 65, 193},
        {IDC_ADD, ControlKind::Button, "Add...", 250, 17, 48, 12, WS_TABSTOP},
        {IDC_REMOVE, ControlKind::Button, "Remove...", 250, 33, 48, 12, WS_TABSTOP},
        {IDC_PLAY, ControlKind::Button, "Play", 250, 71, 48, 12, WS_TABSTOP},
        {IDC_STOP, ControlKind::Button, "Stop", 250, 87, 48, 12, WS_TABSTOP},
        {IDC_CONVERT, ControlKind::Button, "Convert", 250, 124, 48, 12, WS_TABSTOP},
        {IDC_RESET_STATUS, ControlKind::Button, "Reset Status", 250, 150, 48, 12, WS_TABSTOP},
        {IDC_EXIT, ControlKind::Button, "E&xit", 250, 180, 48, 12, WS_TABSTOP},
        {IDC_GROUP_SAVE_TO, ControlKind::GroupBox, "Save File(s) To", 10, 116, 227, 40},
        // The radio group runs from 1011 to the next control that starts a
        // group (the status box); the label and the user box between are no
        // part of it.
        {IDC_RADIO_AUTOMATIC, ControlKind::RadioButton, "Automatic Installation", 17, 127, 84, 11,
         WS_GROUP | WS_TABSTOP},
        {IDC_LABEL_USER, ControlKind::Label, "User:", 113, 128, 38, 8},
        {IDC_USER, ControlKind::ComboBox, "", 153, 125, 80, 139, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
        {IDC_RADIO_SAME_FOLDER, ControlKind::RadioButton, "In the same folder as original file(s)", 17, 139, 217, 11},
        {IDC_STATUS, ControlKind::Edit, "", 11, 162, 226, 34,
         WS_GROUP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP},
    }};

// The About box's layout; the notice label starts empty and gets its text, with the caption and
// version, from SetAboutTexts in CAboutDlg::OnInitDialog.
const DialogTemplate kAboutTemplate = {
    IDD_ABOUTBOX,
    "About Tonalix",
    235,
    55,
    "MS Sans Serif",
    8,
    {
        {IDC_STATIC, ControlKind::Icon, "", 11, 17, 20, 20, 0, IDR_MAINFRAME},
        {IDC_ABOUT_VERSION, ControlKind::Label, "Tonalix Version 1.5", 40, 10, 119, 8},
        {IDC_ABOUT_NOTICE, ControlKind::Label, "", 40, 25, 119, 8},
        {IDOK, ControlKind::Button, "OK", 178, 7, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP},
    }};

// The Add dialog's name buffer.
constexpr unsigned kAddNameBufferSize = 2048;
// What a read of an iMelody text moves at once.
constexpr std::size_t kIMelodyReadBlock = 1000;
// An iMelody text longer than this is not a ring melody; reading it is
// refused as if memory had run out.
constexpr std::int64_t kMaxIMelodyText = std::int64_t{16} << 20;

// Looks up the row with this base in the converter's shared text table for one language index, as
// an owned string.
std::string Row(int base, int language) { return std::string(SoundConverterTexts().Get(base, language)); }

// A Windows-1252 path as the file layer takes it.
std::string Native(const std::string& ansi) { return text::ToNative(text::AnsiToUtf8(ansi)); }

// Gives the lowered last three characters, e.g. "Song.MID" gives "mid" and "x.midi" gives "idi". A
// name shorter than three comes back whole and matches no extension, so ConvertFile refuses it.
std::string LastThreeLower(const std::string& path) {
    return text::Lower(path.size() >= 3 ? path.substr(path.size() - 3) : path);
}

// The file name cut at its first ".", plus ".pdb".
std::string PdbFileName(const std::string& name) { return name.substr(0, name.find('.')) + ".pdb"; }

// What the MIDI merge's and the iMelody conversion's results mean.
std::string MidiWhy(int result, const char* notReadable) {
    // Only the format and memory results get fixed wording; any other result, an I/O failure among
    // them, is described by SystemWhy.
    switch (result) {
        case audio::kMidiFormatError: return notReadable;
        case audio::kMidiNoMemory: return "not enough memory";
        default: return SystemWhy();
    }
}

}  // namespace

// Both templates are file-level constants, so the references stay valid for the whole program.
const DialogTemplate& TonalixDialogTemplate() { return kTonalixTemplate; }
const DialogTemplate& TonalixAboutTemplate() { return kAboutTemplate; }

// Read once, in the dialog's constructor, and kept in m_nLanguage for every text the dialog shows.
int TonalixLanguage() { return UserLanguageIndex(); }

// Rounds up to whole kilobytes: 1 byte and 1024 bytes give "1K", 1025 gives "2K", and zero or a
// negative size gives "0K".
std::string SizeText(std::int64_t bytes) {
    const std::int64_t kilobytes = bytes <= 0 ? 0 : (bytes - 1) / 1024 + 1;
    return std::to_string(kilobytes) + "K";
}

// --- CAboutDlg -------------------------------------------------------------------------------

CAboutDlg::CAboutDlg() : CDialog("CAboutDlg", kAboutTemplate) {}

// The base call comes first, so the labels exist before their texts are set.
bool CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The About box works its language out itself, as the program's
    // resources would.
    SetAboutTexts(*this, SoundConverterTexts(), kRowAboutCaption, IDC_ABOUT_VERSION, IDC_ABOUT_NOTICE);
    return true;
}

// --- CTonalixDlg: start, system menu, painting ---------------------------------------------------

CTonalixDlg::CTonalixDlg(CWnd* parent)
    : CDialog("CTonalixDlg", kTonalixTemplate, parent),
      m_nLanguage(TonalixLanguage()),
      m_lcFiles(Item<CListCtrl>(IDC_FILE_LIST)),
      m_cbUser(Item<CComboBox>(IDC_USER)),
      m_edStatus(Item<CEdit>(IDC_STATUS)),
      m_hIcon(LoadIcon(IDR_MAINFRAME)) {
    // Set before the window exists; the status box shows it once OnInitDialog calls OnResetStatus.
    m_strStatus = Text(kRowReady);
    // Each button's click goes to its handler. The radios and the user box have no handler: their
    // values are read only through UpdateData or SelectedUser.
    OnCommandNotify(IDC_ADD, BN_CLICKED, [this] { OnAdd(); });
    OnCommandNotify(IDC_REMOVE, BN_CLICKED, [this] { OnRemove(); });
    OnCommandNotify(IDC_PLAY, BN_CLICKED, [this] { OnPlay(); });
    OnCommandNotify(IDC_STOP, BN_CLICKED, [this] { OnStop(); });
    OnCommandNotify(IDC_CONVERT, BN_CLICKED, [this] { OnConvert(); });
    OnCommandNotify(IDC_EXIT, BN_CLICKED, [this] { OnExit(); });
    OnCommandNotify(IDC_RESET_STATUS, BN_CLICKED, [this] { OnResetStatus(); });
}

CTonalixDlg::~CTonalixDlg() = default;

// The radio group starting at IDC_RADIO_AUTOMATIC maps to m_nInstallMode: 0 for automatic
// installation, 1 for the same folder. It is filled only by UpdateData(true), which OnConvert and
// InstallFile call before it is read.
void CTonalixDlg::DoDataExchange(CDataExchange* pDX) { DDX_Radio(pDX, IDC_RADIO_AUTOMATIC, m_nInstallMode); }

// Captions and list columns are set before the install aide is bound. When binding fails, the
// dialog destroys itself, DoModal returns -1 and the application ends with kStartFailed; the user
// list is filled only once the aide is bound.
bool CTonalixDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AddAboutItem(*this, IDM_ABOUTBOX, Text(kRowAboutCaption));
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    ApplyCaptions();
    InitFileList();
    OnResetStatus();
    if (BindPlacer() != 0) {
        MessageBox(Text(kRowStartError), Text(kRowStartErrorCaption).c_str(), MB_OK);
        DestroyWindow();
        return true;
    }
    FillUserList();
    return true;
}

// A failure to fill the list is shown and marks the run failed, but the dialog stays open.
void CTonalixDlg::FillUserList() {
    if (const std::string why = m_placer.FillUserList(m_cbUser); !why.empty()) {
        MessageBox(why, Text(kRowTitle).c_str(), MB_OK | MB_ICONERROR);
        actionFailed_ = true;
    }
}

// Releases the install aide before the window goes; this runs both on a normal close and on the
// start failure path.
bool CTonalixDlg::DestroyWindow() {
    m_placer.ReleasePlacer();
    return CDialog::DestroyWindow();
}

void CTonalixDlg::OnSysCommand(unsigned id, std::intptr_t lParam) {
    // The low four bits of a system command are the system's own, so they are masked off before
    // the id is compared.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CTonalixDlg::OnPaint() { PaintIconWhileMinimised(*this, m_hIcon); }

HCURSOR CTonalixDlg::OnQueryDragIcon() { return m_hIcon; }

std::string CTonalixDlg::Text(int base) const { return Row(base, m_nLanguage); }

// Every per-file failure ends here: the reason goes to the error output, and actionFailed_ makes
// the application end with kActionsFailed.
void CTonalixDlg::FileFailed(const std::string& file, const std::string& why) {
    ReportFileFailure("Tonalix", file, why);
    actionFailed_ = true;
}

// List paths are Windows-1252; the report takes them in the file layer's form.
void CTonalixDlg::Failed(const std::string& ansiFile, const std::string& why) { FileFailed(Native(ansiFile), why); }

void CTonalixDlg::ApplyCaptions() {
    // Pairs of control id and text row, applied in the dialog's language.
    const std::pair<int, int> captions[] = {
        {IDC_ADD, kRowAdd},
        {IDC_REMOVE, kRowRemove},
        {IDC_PLAY, kRowPlay},
        {IDC_STOP, kRowStop},
        {IDC_CONVERT, kRowConvert},
        {IDC_RESET_STATUS, kRowResetStatus},
        {IDC_EXIT, kRowExit},
        {IDC_RADIO_AUTOMATIC, kRowAutomaticInstallation},
        {IDC_RADIO_SAME_FOLDER, kRowSameFolder},
        {IDC_GROUP_ACTION, kRowActionGroup},
        {IDC_GROUP_SAVE_TO, kRowSaveToGroup},
        {IDC_LABEL_USER, kRowUserLabel},
    };
    for (const auto& [id, row] : captions) SetDlgItemText(id, Text(row));
    SetWindowText(Text(kRowTitle));
}

// --- the file list -------------------------------------------------------------------------------

void CTonalixDlg::InitFileList() {
    m_lcFiles.InsertColumn(0, Text(kRowColumnFileName), LVCFMT_LEFT, 320);
    m_lcFiles.InsertColumn(1, Text(kRowColumnFileSize), LVCFMT_LEFT, 75);
    m_lcFiles.SetExtendedStyle(m_lcFiles.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

// sizeText is filled even when the row cannot be inserted; a negative row means the insert failed
// and no size cell is set.
void CTonalixDlg::AddFileRow(const std::string& path, std::string& sizeText) {
    sizeText = SizeText(files::GetFileSize(Native(path)));
    const int row = m_lcFiles.InsertItem(m_lcFiles.GetItemCount(), path);
    if (row >= 0) m_lcFiles.SetItemText(row, 1, sizeText);
}

// One Open dialog with multiple selection; all picked names share the 2048-character buffer.
void CTonalixDlg::OnAdd() {
    const std::string filter = Text(kRowAddFilter);
    CFileDialog dlg(true, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER, filter.c_str(),
                    this);
    std::vector<char> names(kAddNameBufferSize, '\0');
    dlg.m_ofn.lpstrFile = names.data();
    dlg.m_ofn.nMaxFile = kAddNameBufferSize;
    if (dlg.DoModal() != IDOK) return;
    for (POSITION pos = dlg.GetStartPosition(); pos != 0;) {
        const std::string path = dlg.GetNextPathName(pos);
        bool listed = false;
        // A path counts as listed only when its text equals a row's text exactly; duplicates that
        // differ in letter case are caught later by ConvertRows' destination check.
        for (int i = 0; i < m_lcFiles.GetItemCount() && !listed; ++i) listed = m_lcFiles.GetItemText(i, 0) == path;
        // A name the dialog could not give in the system's characters comes
        // with "?" in their place, which no file name holds: it could name
        // another file, so it is refused, named.
        if (text::FileNamePart(path).find('?') != std::string::npos) {
            MessageBox(
                "The name of the file " + path + " holds characters this program can not use !\r\nRename it to add it.",
                Text(kRowTitle).c_str(), MB_OK | MB_ICONERROR);
            actionFailed_ = true;
            continue;
        }
        if (listed) continue;
        // The list takes only files that are there; the person reads why
        // another was not listed on the error output.
        if (!files::FileExists(Native(path))) {
            Failed(path, WhyNotAFile(Native(path)));
            continue;
        }
        std::string sizeText;
        AddFileRow(path, sizeText);
    }
    // Selecting the first row gives Play a target right after an Add.
    if (m_lcFiles.GetItemCount() > 0) m_lcFiles.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
}

void CTonalixDlg::OnRemove() {
    // The selected indexes are collected first, because deleting rows while walking the selection
    // would shift the positions still to be read.
    std::vector<int> selected;
    for (POSITION pos = m_lcFiles.GetFirstSelectedItemPosition(); pos != 0;)
        selected.push_back(m_lcFiles.GetNextSelectedItem(pos));
    // From the highest index down, so the indexes still to go stay valid.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) m_lcFiles.DeleteItem(*it);
}

// --- preview -------------------------------------------------------------------------------------

void CTonalixDlg::OnPlay() {
    // Only the first selected row is played.
    const int row = m_lcFiles.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    const std::string path = m_lcFiles.GetItemText(row, 0);
    // Results are not checked: a preview that cannot play stays silent.
    (void)mci::mciSendCommand(mci::MCI_ALL_DEVICE_ID, mci::MCI_CLOSE, mci::MCI_WAIT, nullptr);
    mci::MCI_OPEN_PARMS open;
    // The device is opened by the file's name alone, so the system picks the device from the file.
    open.lpstrElementName = path.c_str();
    (void)mci::mciSendCommand(0, mci::MCI_OPEN, mci::MCI_OPEN_ELEMENT, &open);
    mci::MCI_PLAY_PARMS play;
    (void)mci::mciSendCommand(open.wDeviceID, mci::MCI_PLAY, 0, &play);
    // The status row is added whether or not playback started.
    AppendRow(kRowPlaying);
}

void CTonalixDlg::OnStop() {
    (void)mci::mciSendCommand(mci::MCI_ALL_DEVICE_ID, mci::MCI_STOP, mci::MCI_WAIT, nullptr);
    (void)mci::mciSendCommand(mci::MCI_ALL_DEVICE_ID, mci::MCI_CLOSE, mci::MCI_WAIT, nullptr);
    AppendRow(kRowStopped);
}

// Stops and closes any preview before the dialog ends.
void CTonalixDlg::OnExit() {
    OnStop();
    OnOK();
}

// --- the status box ------------------------------------------------------------------------------

void CTonalixDlg::OnResetStatus() {
    m_strStatus = Text(kRowReady);
    m_edStatus.SetWindowText(m_strStatus);
}

// Moves the caret to the end and scrolls to the last line before ReplaceSel, so the text is added
// at the end and nothing is replaced. m_strStatus keeps only the last piece added.
void CTonalixDlg::AppendStatus(std::string_view text) {
    m_strStatus = std::string(text);
    const int end = m_edStatus.GetWindowTextLength();
    m_edStatus.SetSel(end, end);
    m_edStatus.LineScroll(m_edStatus.GetLineCount());
    m_edStatus.ReplaceSel(m_strStatus);
}

// --- a Convert run -------------------------------------------------------------------------------

std::string CTonalixDlg::SelectedUser() const {
    // Gives an empty name when no user is selected or the text cannot be read.
    std::string name;
    const int index = m_cbUser.GetCurSel();
    if (index < 0 || m_cbUser.GetLBText(index, name) == CB_ERR) return {};
    return name;
}

int CTonalixDlg::InstallFile(const std::string& databasePath) {
    // Pulls the radio choice from the controls before the aide is asked; a nonzero result means
    // the database was not queued.
    UpdateData(true);
    return m_placer.InstallFile(SelectedUser(), databasePath);
}

// Example: automatic mode turns "C:\Music\a.b.wav" into "a.pdb" in the run folder. Same-folder
// mode turns it into "C:\Music\a.pdb", and "C:song.mid" into "C:song.pdb", since only separators
// are cut there.
void CTonalixDlg::MakePdbPath(const std::string& source, std::string& destination) const {
    if (m_nInstallMode == 0) {
        // Automatic: the name after the last ":" and the last separator, in
        // the run's own temporary folder.
        const std::size_t cut = source.find_last_of(":\\/");
        const std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
        destination = text::JoinSystemPath(runFolder_, PdbFileName(name));
        return;
    }
    const std::size_t sep = source.find_last_of("\\/");
    const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
    destination = source.substr(0, start) + PdbFileName(source.substr(start));
}

std::string CTonalixDlg::Temporary(const char* name) const { return text::JoinSystemPath(runFolder_, name); }

void CTonalixDlg::OnConvert() {
    // The row count is taken once; the list cannot change while the run holds the interface
    // thread.
    const int rows = m_lcFiles.GetItemCount();
    // Resetting the choice makes the iMelody question come at most once per run.
    m_nIMelodyChoice = 0;
    UpdateData(true);
    // Closes the preview devices before any source is read or database written.
    OnStop();
    OnResetStatus();
    std::string failure;
    std::optional<ActionFolder> folder = ActionFolder::Make(kRunFolderPrefix, &failure);
    // runFolder_ is the folder's Windows-1252 path; it stays empty when the folder could not be
    // made or its name has no such form.
    runFolder_ = folder ? folder->ansiPath() : std::string();
    if (runFolder_.empty()) {
        AppendRow(kRowCreateFileError);
        if (folder) failure = folder->path() + ": the name holds characters this program can not use";
        report::Report("Tonalix: " + failure);  // names the folder and the reason
        actionFailed_ = true;
        return;
    }
    runDestinations_.clear();
    // Only automatic installation needs the aide's folder, prepared for the user selected now.
    if (m_nInstallMode == 0) m_placer.PrepareInstallFolder(SelectedUser());
    ConvertRows(rows);
    // Cleared so that no later call sees this run's folder or destinations.
    runFolder_.clear();
    runDestinations_.clear();
}

bool CTonalixDlg::ConvertRows(int rows) {
    for (int i = 0; i < rows; ++i) {
        // Ctrl-C ends the run between two files: those before stay converted.
        if (cmdline::Interrupted()) return false;
        const std::string source = m_lcFiles.GetItemText(i, 0);
        // Text row, source, then ")!": the line shown when the run stops at this file.
        const std::string stopLine = Text(kRowRunStopped) + source + ")!\r\n";
        if (source.find('.') == std::string::npos) {
            AppendStatus(stopLine);
            Failed(source, "the file name holds no \".\"");
            return false;
        }
        std::string destination;
        MakePdbPath(source, destination);
        // A second row giving the same database would overwrite (or queue
        // again) the first one's.
        if (!runDestinations_.insert(text::Lower(destination)).second) {
            AppendStatus(stopLine);
            Failed(source, "an earlier file of the list gives the same database " + text::FileNamePart(destination));
            return false;
        }
        AppendStatus(Text(kRowStatusConvert) + " " + source + " ...\r\n");
        // Redraws so the status line shows before a long conversion holds the thread.
        RedrawWindow();
        if (ConvertFile(source, destination) != 0) return false;
        if (m_nInstallMode == 0) {
            // The error is cleared before the call and read right after it, before DeleteFile can
            // change it.
            files::SetLastError(0);  // what the aide leaves is its failure's reason
            const int queued = InstallFile(destination);
            const std::uint32_t why = files::GetLastError();
            (void)files::DeleteFile(Native(destination));  // the run's folder goes anyway
            if (queued != 0) {
                AppendRow(kRowCreateFileError);
                Failed(source, "the install aide did not queue its database (" +
                                   m_placer.WhyNotQueued(SelectedUser(), destination, queued, why) + ")");
                return false;
            }
        }
    }
    return true;
}

int CTonalixDlg::PackTemporary(const std::string& temporary, const std::string& destination, PackageKind kind) {
    // The temporary file is deleted whether or not the database was written.
    const bool written = WritePdbFile(temporary, destination, kind);
    (void)files::DeleteFile(Native(temporary));
    return written ? 0 : -1;
}

int CTonalixDlg::ConvertFile(const std::string& source, const std::string& destination) {
    // Choice of route: MIDI format 0 is packed as it is, and other MIDI formats are first merged
    // into tmp.mid. WAV becomes tmp.adp, and ADP is packed directly. iMelody goes either to
    // tmp.mid or is packed as text. The temporary names are fixed, reused and deleted for each
    // row.
    const std::string ext = LastThreeLower(source);
    bool written = false;
    if (ext == "mid") {
        audio::MidiHeader header;
        if (CheckMidiHeader(source, header) != 0) {
            AppendRow(kRowMidiFormatError);
            return -1;
        }
        if (header.format == 0) {
            written = WritePdbFile(source, destination, PackageKind::MidiFormat0);
        } else {
            const std::string temporary = Temporary("tmp.mid");
            if (MakeFormat0File(source, temporary) != 0) {
                (void)files::DeleteFile(Native(temporary));
                return -1;
            }
            written = PackTemporary(temporary, destination, PackageKind::MidiFormat0) == 0;
        }
    } else if (ext == "wav") {
        const std::string temporary = Temporary("tmp.adp");
        if (ConvertWavToAdpcm(source, temporary) != 0) {
            (void)files::DeleteFile(Native(temporary));
            return -1;
        }
        written = PackTemporary(temporary, destination, PackageKind::AdpcmFromWav) == 0;
    } else if (ext == "adp") {
        written = WritePdbFile(source, destination, PackageKind::Adpcm);
    } else if (ext == "imy") {
        if (m_nIMelodyChoice == 0) {
            const int answer =
                MessageBox(Text(kRowIMelodyQuestion), Text(kRowIMelodyCaption).c_str(), MB_YESNO | MB_ICONQUESTION);
            // 1 means no (pack the text as it is) and 2 means yes (convert to MIDI); 0 means not
            // yet asked in this run.
            m_nIMelodyChoice = answer == IDYES ? 2 : 1;
        }
        if (m_nIMelodyChoice == 2) {
            const std::string temporary = Temporary("tmp.mid");
            if (ConvertIMelodyFile(source, temporary) != 0) {
                (void)files::DeleteFile(Native(temporary));
                return -1;
            }
            written = PackTemporary(temporary, destination, PackageKind::MidiFormat0) == 0;
        } else {
            written = WritePdbFile(source, destination, PackageKind::IMelody);
        }
    } else {
        AppendRow(kRowExtensionError);
        Failed(source, "not a .mid, .imy, .adp or .wav file");
        return -1;
    }
    if (!written) return -1;
    AppendRow(kRowSuccess);
    return 0;
}

// Reads exactly 14 bytes: "MThd", a big-endian length that must be 6, then format and track count.
// A file shorter than 14 bytes ends in the end-of-file error and is reported as having no header.
// Returns 1 on any failure and 0 otherwise.
int CTonalixDlg::CheckMidiHeader(const std::string& source, audio::MidiHeader& header) {
    files::File in =
        files::File::Open(Native(source), files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in) {
        AppendRow(kRowOpenFileError);
        Failed(source, SystemWhy());
        return 1;
    }
    const char* const kNoHeader = "not a Standard MIDI File (no \"MThd\" header of 6 bytes)";
    bytes::Bytes head(14);
    if (!files::ReadFully(in, head.data(), head.size())) {
        Failed(source, files::GetLastError() == files::kErrorHandleEof ? kNoHeader : SystemWhy());
        return 1;
    }
    if (head[0] != 'M' || head[1] != 'T' || head[2] != 'h' || head[3] != 'd' || bytes::GetBE32(head, 4) != 6) {
        Failed(source, kNoHeader);
        return 1;
    }
    header.format = bytes::GetBE16(head, 8);
    header.tracks = bytes::GetBE16(head, 10);
    return 0;
}

// Returns the merge's result, or kMidiIoError when a file cannot be opened.
int CTonalixDlg::MakeFormat0File(const std::string& source, const std::string& temporary) {
    files::File in =
        files::File::Open(Native(source), files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in) {
        AppendRow(kRowOpenFileError);
        Failed(source, SystemWhy());
        return audio::kMidiIoError;
    }
    files::File out =
        files::File::Open(Native(temporary), files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
    if (!out) {
        AppendRow(kRowCreateFileError);
        Failed(temporary, SystemWhy());
        return audio::kMidiIoError;
    }
    int r = audio::ConvertMidiToFormat0(in, out);
    // A failed Close counts only when the merge itself succeeded, so the merge's own error wins.
    if (!out.Close() && r == audio::kMidiOk) r = audio::kMidiIoError;
    // The merge adds no status line of its own; the error output says why.
    if (r != audio::kMidiOk) Failed(source, MidiWhy(r, "a MIDI file the merge cannot read"));
    return r;
}

// Returns 1 for open, size, read and create failures and 2 for a text too large or memory not
// given; otherwise it returns the converter's result, which must be 0 for success.
int CTonalixDlg::ConvertIMelodyFile(const std::string& source, const std::string& temporary) {
    files::File in =
        files::File::Open(Native(source), files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in) {
        AppendRow(kRowOpenFileError);
        Failed(source, SystemWhy());
        return 1;
    }
    const std::int64_t size = audio::FileGetSize(in);
    if (size < 0) {
        AppendRow(kRowOpenFileError);
        Failed(source, SystemWhy());
        return 1;
    }
    if (size > kMaxIMelodyText) {
        AppendRow(kRowAllocateError);
        Failed(source, "larger than an iMelody text can be (" + std::to_string(kMaxIMelodyText >> 20) + " MiB)");
        return 2;
    }
    const std::size_t length = static_cast<std::size_t>(size);
    struct Block {
        void* p;
        ~Block() { audio::MemFree(p); }
    } block{audio::MemAlloc(length)};
    if (!block.p) {
        AppendRow(kRowAllocateError);
        Failed(source, "not enough memory");
        return 2;
    }
    auto* text = static_cast<char*>(block.p);
    for (std::size_t at = 0; at < length;) {
        // Reads at most kIMelodyReadBlock bytes at a time, so a 2500-byte text takes 1000, 1000,
        // then 500.
        const std::size_t n = std::min(kIMelodyReadBlock, length - at);
        if (!audio::FileReadBlock(text + at, 1, n, in)) {
            AppendRow(kRowOpenFileError);
            Failed(source, SystemWhy());
            return 1;
        }
        at += n;
    }
    (void)in.Close();  // a read handle: nothing to lose
    files::File out =
        files::File::Open(Native(temporary), files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
    if (!out) {
        AppendRow(kRowCreateFileError);
        Failed(temporary, SystemWhy());
        return 1;
    }
    int r = audio::ConvertIMelodyToMidi(std::string_view(text, length), out);
    if (!out.Close() && r == 0) r = audio::kMidiIoError;
    if (r != 0) {
        AppendRow(kRowIMelodyFailure);
        Failed(source, MidiWhy(r, "an iMelody text this program cannot convert"));
    }
    return r;
}

int CTonalixDlg::ConvertWavToAdpcm(const std::string& source, const std::string& temporary) {
    std::string why;
    switch (
        audio::ConvertWavFileToAdpcm(Native(source), Native(temporary), why, [] { return cmdline::Interrupted(); })) {
        case audio::WavToAdpcmResult::kOk: return 0;
        case audio::WavToAdpcmResult::kSourceUnreadable:
            AppendRow(kRowOpenFileError);
            Failed(source, SystemWhy());
            return 1;
        case audio::WavToAdpcmResult::kNotWritten:
            AppendRow(kRowCreateFileError);
            Failed(temporary, SystemWhy());
            return 1;
        case audio::WavToAdpcmResult::kStopped: return 1;  // Ctrl-C: the program ends, and says so
        // A refusal falls through to the shared reporting below, with the encoder's UTF-8 reason
        // in why.
        case audio::WavToAdpcmResult::kRefused: break;
    }
    // The reason goes into the status box too, where the person looks.
    Failed(source, why);
    // The status box takes Windows-1252 text, so the reason is converted back.
    AppendStatus(source + ": " + text::Utf8ToAnsi(why) + "\r\n");
    return 1;
}

bool CTonalixDlg::WritePdbFile(const std::string& source, const std::string& destination, PackageKind kind) {
    // The shared writer takes UTF-8 paths, so both Windows-1252 list paths are converted first; it
    // also gets the dialog's language and the dialog itself.
    return converters::WritePdbFile(text::AnsiToUtf8(source), text::AnsiToUtf8(destination), kind, m_nLanguage, *this);
}

}  // namespace orvo::converters::sound
