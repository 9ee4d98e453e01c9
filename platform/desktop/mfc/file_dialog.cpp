/*
 * Runs a class-library style open or save file dialog through the current answerer and writes the
 * chosen names into the program's name buffer in the system's zero-separated layout. DoModal asks
 * (Ask), adds the default extension for saves, may confirm an overwrite (Accept), and writes the
 * layout (Store), repeating when an overwrite is refused. The Get* readers walk that same buffer
 * afterwards, so they reflect whatever m_ofn.lpstrFile holds at the time of the call. Errors are
 * kept per thread for CommDlgExtendedError.
 */
#include "platform/desktop/mfc/file_dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::mfc {
namespace {

// The constructor copies at most one byte fewer than this, so the zero-filled last byte keeps a
// given name ended.
constexpr unsigned kOwnBufferSize = 260;
// A person who keeps refusing to replace files still ends the dialog.
constexpr int kMaxRounds = 64;

// DoModal clears this on entry and sets it only when the names do not fit the buffer.
thread_local unsigned g_lastError = 0;

bool Exists(const std::string& ansiPath) { return files::FileExists(text::ToNative(text::AnsiToUtf8(ansiPath))); }

// The longest folder every path lies in ("" for the root).
std::string CommonFolder(const std::vector<std::string>& paths) {
    // The first path's folder is shortened with text::FolderPart until every path starts with it
    // followed by a separator; an empty result stops the loop.
    std::string common = text::FolderPart(paths.front());
    for (const std::string& p : paths) {
        while (!common.empty() && !(p.size() > common.size() && p.compare(0, common.size(), common) == 0 &&
                                    text::IsSeparator(p[common.size()])))
            common = text::FolderPart(common);
    }
    return common;
}

}  // namespace

unsigned CommDlgExtendedError() { return g_lastError; }

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExt, const char* fileName, unsigned flags,
                         const char* filter, CWnd*)
    : open_(openFileDialog),
      defaultExt_(defaultExt ? defaultExt : ""),
      filter_(filter ? filter : ""),
      own_(kOwnBufferSize, '\0') {
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrFile = own_.data();
    m_ofn.nMaxFile = kOwnBufferSize;
    if (fileName) std::strncpy(own_.data(), fileName, kOwnBufferSize - 1);
    // The toolkit's filter has no closing bars.
    while (!filter_.empty() && filter_.back() == '|') filter_.pop_back();
}

std::vector<std::string> CFileDialog::Ask() const {
    ui::FileDialogRequest req;
    // An empty title falls back to the class library's caption for the dialog kind.
    req.title = !m_ofn.lpstrTitle.empty() ? m_ofn.lpstrTitle : open_ ? "Open" : "Save As";
    req.initialFolder = m_ofn.lpstrInitialDir;
    req.filter = filter_;
    // Only an open dialog with OFN_ALLOWMULTISELECT asks for several files.
    req.multiSelect = open_ && (m_ofn.Flags & OFN_ALLOWMULTISELECT);
    req.save = !open_;
    return ui::CurrentAnswerer().openFiles(req);
}

bool CFileDialog::Accept(const std::string& path) const {
    // Open dialogs, saves without OFN_OVERWRITEPROMPT and paths that do not exist pass at once;
    // otherwise only a "Yes" to the warning passes.
    if (open_ || !(m_ofn.Flags & OFN_OVERWRITEPROMPT) || !Exists(path)) return true;
    std::string title = !m_ofn.lpstrTitle.empty() ? m_ofn.lpstrTitle : "Save As";
    return ShowMessageBox(path + " already exists.\r\nDo you want to replace it?", title, MB_YESNO | MB_ICONWARNING) ==
           IDYES;
}

std::intptr_t CFileDialog::DoModal() {
    g_lastError = 0;
    // Each round asks anew; an empty answer is a cancel, and a refused overwrite starts the next
    // round, so after kMaxRounds refusals the dialog ends as cancelled.
    for (int round = 0; round < kMaxRounds; ++round) {
        std::vector<std::string> paths = Ask();
        if (paths.empty()) return IDCANCEL;
        if (!open_ && !defaultExt_.empty()) {
            // The extension is added before the overwrite check, so the check sees the name that
            // will be stored.
            for (std::string& p : paths)
                if (text::ExtensionOf(p).empty()) p += "." + defaultExt_;
        }
        if (!Accept(paths.front())) continue;
        if (!Store(paths)) {
            g_lastError = FNERR_BUFFERTOOSMALL;
            return IDCANCEL;
        }
        return IDOK;
    }
    return IDCANCEL;
}

bool CFileDialog::Store(const std::vector<std::string>& paths) {
    const bool multi = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    std::string layout;
    // One path is the path and a zero; with OFN_ALLOWMULTISELECT a second zero ends the list,
    // which GetNextPathName reads as "only one name".
    if (paths.size() == 1) {
        layout = paths.front() + '\0';
        if (multi) layout += '\0';
    } else {
        // E.g. folder "C:\a" with "C:\a\x.txt" and "C:\a\y.txt" gives "C:\a", "x.txt", "y.txt"
        // each zero-ended, plus a closing zero: 4+1+5+1+5+1+1 = 18 bytes.
        const std::string folder = CommonFolder(paths);
        layout = folder + '\0';
        for (const std::string& p : paths) {
            // Without a common folder the names stay whole paths.
            std::size_t from = folder.size();
            if (!folder.empty() && from < p.size() && text::IsSeparator(p[from])) ++from;
            layout += p.substr(from) + '\0';
        }
        layout += '\0';
    }
    // A layout of e.g. 300 bytes that does not fit puts 44 and 1 (300 = 1*256 + 44) into the first
    // two bytes, low byte first; nothing else is written.
    if (!m_ofn.lpstrFile || layout.size() > m_ofn.nMaxFile) {
        // The system writes the size the names need into the first two bytes.
        if (m_ofn.lpstrFile && m_ofn.nMaxFile >= 2) {
            m_ofn.lpstrFile[0] = static_cast<char>(layout.size() & 0xFF);
            m_ofn.lpstrFile[1] = static_cast<char>((layout.size() >> 8) & 0xFF);
        }
        return false;
    }
    std::memcpy(m_ofn.lpstrFile, layout.data(), layout.size());
    return true;
}

namespace {
// The zero-ended text at `off` of the buffer, never past its end.
std::string TextAt(const OpenFileName& ofn, std::size_t off) {
    std::string s;
    for (std::size_t i = off; ofn.lpstrFile && i < ofn.nMaxFile && ofn.lpstrFile[i]; ++i) s += ofn.lpstrFile[i];
    return s;
}
}  // namespace

POSITION CFileDialog::GetStartPosition() const {
    if (!m_ofn.lpstrFile || m_ofn.nMaxFile == 0) return 0;
    // The second byte covers a layout whose folder is empty, where the first name starts right
    // after a leading zero.
    const bool names =
        m_ofn.lpstrFile[0] || ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nMaxFile > 1 && m_ofn.lpstrFile[1]);
    return names ? 1 : 0;
}

std::string CFileDialog::GetNextPathName(POSITION& pos) const {
    // A position is 1 for the first name, else one past the offset of the name to read; 0 or less
    // means nothing is left.
    if (pos <= 0) return {};
    std::string first = TextAt(m_ofn, 0);
    const std::size_t afterFirst = first.size() + 1;
    const bool several =
        (m_ofn.Flags & OFN_ALLOWMULTISELECT) && afterFirst < m_ofn.nMaxFile && m_ofn.lpstrFile[afterFirst];
    if (!several) {
        pos = 0;
        return first;
    }
    std::size_t off = static_cast<std::size_t>(pos - 1);
    // With "C:\a\0x.txt\0y.txt\0\0", off 0 becomes 5, "x.txt" is read, 'y' at 11 gives position
    // 12; the next call reads "y.txt", finds the zero at 17 and sets position 0.
    if (off == 0) off = afterFirst;
    const std::string name = TextAt(m_ofn, off);
    const std::size_t next = off + name.size() + 1;
    pos = next < m_ofn.nMaxFile && m_ofn.lpstrFile[next] ? static_cast<POSITION>(next + 1) : 0;
    // An empty folder means the names are whole paths.
    return first.empty() ? name : text::JoinPath(first, name);
}

std::string CFileDialog::GetPathName() const {
    POSITION pos = GetStartPosition();
    return GetNextPathName(pos);
}

std::string CFileDialog::GetFileName() const { return text::FileNamePart(GetPathName()); }

std::string CFileDialog::GetFileExt() const {
    std::string ext = text::ExtensionOf(GetPathName());
    return ext.empty() ? ext : ext.substr(1);
}

}  // namespace orvo::mfc
