// The window side of the class-library facade that the suite's dialog
// programs are written against, laid over the headless toolkit
// (platform/desktop/ui): the Windows numbers the programs test for, resource handles,
// message boxes, and CWnd, the part every facade window shares (its control
// id, its text, enabling, showing, repaints). A facade window is a toolkit
// control as well (a CEdit is a ui::Memo, a CDialog a ui::Form), so the
// action driver and the dump see it like any other control, by its numeric
// id as its name.
//
// Texts are Windows-1252 bytes. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/ui/control.h"

namespace orvo::mfc {

class CFont;

// Dialog results and the standard control ids.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
inline constexpr int IDC_STATIC = -1;

// Notification codes a control sends its dialog with WM_COMMAND.
inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9;
inline constexpr int EN_CHANGE = 0x0300;
inline constexpr int EN_UPDATE = 0x0400;

// Message box types.
inline constexpr unsigned MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03,
                          MB_YESNO = 0x04, MB_RETRYCANCEL = 0x05;
inline constexpr unsigned MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONHAND = MB_ICONERROR, MB_ICONEXCLAMATION = MB_ICONWARNING,
                          MB_ICONASTERISK = MB_ICONINFORMATION;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0, SW_SHOW = 5;

// Window styles of dialog templates (each kind of control reads its own).
inline constexpr unsigned WS_GROUP = 0x00020000, WS_VSCROLL = 0x00200000, WS_TABSTOP = 0x00010000;
// Any control: made disabled.
inline constexpr unsigned WS_DISABLED = 0x08000000;
inline constexpr unsigned ES_MULTILINE = 0x0004, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040, ES_READONLY = 0x0800;
inline constexpr unsigned CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003, CBS_SORT = 0x0100;
inline constexpr unsigned LVS_REPORT = 0x0001, LVS_SINGLESEL = 0x0004, LVS_SHOWSELALWAYS = 0x0008;
inline constexpr unsigned BS_DEFPUSHBUTTON = 0x0001, BS_OWNERDRAW = 0x000B, BS_BITMAP = 0x0080;

// System metrics the programs ask for.
inline constexpr int SM_CXICON = 11, SM_CYICON = 12;
int GetSystemMetrics(int index);

// A resource handle (icon, bitmap, cursor): the resource number it was
// loaded from; 0 is none.
struct ResourceHandle {
    int id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const ResourceHandle&) const = default;
};
using HICON = ResourceHandle;
using HBITMAP = ResourceHandle;
using HCURSOR = ResourceHandle;
HICON LoadIcon(int id);
HBITMAP LoadBitmap(int id);

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A message box through the answerer: MB_ type bits to buttons and icon; the
// answer as IDOK, IDYES...
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type);
// With the application's title as the caption.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

// The wait cursor shown on the screen while the object lives; the cursor
// shown before comes back after.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    int kept_;
};

class CWnd {
public:
    virtual ~CWnd() = default;
    // The toolkit control this window is.
    virtual ui::Control& window() = 0;
    const ui::Control& window() const { return const_cast<CWnd*>(this)->window(); }

    int GetDlgCtrlID() const { return id_; }
    virtual std::string GetWindowText() const = 0;
    // Controls that hold their text for a person to edit notify their
    // dialog only when the text really changes.
    virtual void SetWindowText(const std::string& text) = 0;
    int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

    // Gives whether the window was disabled before.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const { return window().enabled(); }
    // Gives whether the window was visible before.
    bool ShowWindow(int command);
    bool IsWindowVisible() const { return window().visible(); }

    // Repaints are recorded: Invalidate marks the window, UpdateWindow paints
    // a marked window at once (WM_PAINT).
    void Invalidate(bool erase = true);
    virtual void UpdateWindow();
    void RedrawWindow() {
        Invalidate();
        UpdateWindow();
    }
    int InvalidateCount() const { return invalidations_; }
    int PaintCount() const { return paints_; }

    // A message box owned by this window; a null caption reads "Error", as
    // the system words it.
    int MessageBox(const std::string& text, const char* caption = nullptr, unsigned type = MB_OK);

    // The font the window draws its text in (not owned: it must outlive its
    // use); a label in a bold font shows bold. GetFont: the font set, or
    // null (a dialog gives its own).
    void SetFont(CFont* font, bool redraw = true);
    virtual CFont* GetFont() const { return font_; }

protected:
    explicit CWnd(int id = 0) : id_(id) {}
    // Paints a marked window (the dialog's OnPaint).
    virtual void Paint() {}

    int id_;
    CFont* font_ = nullptr;
    bool invalid_ = false;
    int invalidations_ = 0;
    int paints_ = 0;
};

}  // namespace orvo::mfc
