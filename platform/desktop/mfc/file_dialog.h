// The class library's open and save file dialogs, answered through the
// answerer. The filter is the class library's "text|pattern|text|pattern||".
// The chosen names go into the name buffer the program gives (m_ofn):
// one path and a zero; with OFN_ALLOWMULTISELECT several names as the folder,
// a zero, each name and a zero, and a final zero. Names that do not fit the
// buffer end the dialog as cancelled, with the common-dialog error
// FNERR_BUFFERTOOSMALL for CommDlgExtendedError. A save dialog with
// OFN_OVERWRITEPROMPT asks before a chosen file that exists is taken; "No"
// lets the person choose again.
//
// Paths are Windows-1252 texts as the answerer gives them (native paths
// converted at the boundary). Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/window.h"

namespace orvo::mfc {

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002, OFN_HIDEREADONLY = 0x00000004, OFN_NOCHANGEDIR = 0x00000008,
                          OFN_ALLOWMULTISELECT = 0x00000200, OFN_PATHMUSTEXIST = 0x00000800,
                          OFN_FILEMUSTEXIST = 0x00001000, OFN_EXPLORER = 0x00080000;
inline constexpr unsigned FNERR_BUFFERTOOSMALL = 0x3003;

// The error of the last file dialog of this thread: 0 after a choice or a
// plain cancel.
unsigned CommDlgExtendedError();

struct OpenFileName {
    unsigned Flags = 0;
    char* lpstrFile = nullptr;  // the name buffer (the dialog's own unless the program gives one)
    unsigned nMaxFile = 0;      // its size in bytes
    std::string lpstrTitle;     // "" reads "Open" or "Save As"
    std::string lpstrInitialDir;
};

class CFileDialog {
public:
    CFileDialog(bool openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    OpenFileName m_ofn;

    // IDOK with the names in the buffer, or IDCANCEL.
    std::intptr_t DoModal();
    // The first chosen path.
    std::string GetPathName() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;  // without the dot
    POSITION GetStartPosition() const;
    // The path at `pos`; `pos` moves on (0 after the last).
    std::string GetNextPathName(POSITION& pos) const;

private:
    std::vector<std::string> Ask() const;
    bool Accept(const std::string& path) const;
    bool Store(const std::vector<std::string>& paths);

    bool open_;
    std::string defaultExt_;
    std::string filter_;
    std::vector<char> own_;
};

}  // namespace orvo::mfc
