/*
 * Provides the window half of the facade over the toolkit. It gives fixed system metrics, resource
 * handles that are just their numbers, and message boxes that turn MB_ type bits into toolkit
 * buttons and icons. It also has a wait cursor that swaps the application's cursor, and CWnd's
 * enabling, showing, repaint bookkeeping and font. CWnd reaches the toolkit only through window().
 * Invalidate and UpdateWindow share `invalid_`, so a paint happens only after a mark.
 */
#include "platform/desktop/mfc/window.h"

#include "platform/desktop/mfc/font.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"

namespace orvo::mfc {

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        // Only the icon size is answered; any other index gives 0.
        case SM_CYICON: return 32;
        default: return 0;
    }
}

// Starts at Default, so with no application at construction, an application present at destruction
// gets the Default cursor.
CWaitCursor::CWaitCursor() : kept_(static_cast<int>(ui::Cursor::Default)) {
    if (ui::Application* app = ui::Application::current()) {
        kept_ = static_cast<int>(app->cursor);
        app->cursor = ui::Cursor::HourGlass;
    }
}

CWaitCursor::~CWaitCursor() {
    if (ui::Application* app = ui::Application::current()) app->cursor = static_cast<ui::Cursor>(kept_);
}

HICON LoadIcon(int id) { return HICON{id}; }
HBITMAP LoadBitmap(int id) { return HBITMAP{id}; }

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
    ui::Buttons buttons = ui::Buttons::Ok;
    // The low four bits choose the buttons and the next four the icon. For example, 0x34 (MB_YESNO
    // | MB_ICONWARNING) gives YesNo with Warning; MB_OK and unknown values stay Ok.
    switch (type & 0x0F) {
        case MB_OKCANCEL: buttons = ui::Buttons::OkCancel; break;
        case MB_ABORTRETRYIGNORE: buttons = ui::Buttons::AbortRetryIgnore; break;
        case MB_YESNOCANCEL: buttons = ui::Buttons::YesNoCancel; break;
        case MB_YESNO: buttons = ui::Buttons::YesNo; break;
        case MB_RETRYCANCEL: buttons = ui::Buttons::RetryCancel; break;
        default: break;
    }
    ui::Icon icon = ui::Icon::None;
    switch (type & 0xF0) {
        case MB_ICONERROR: icon = ui::Icon::Error; break;
        case MB_ICONQUESTION: icon = ui::Icon::Confirmation; break;
        case MB_ICONWARNING: icon = ui::Icon::Warning; break;
        case MB_ICONINFORMATION: icon = ui::Icon::Information; break;
        default: break;
    }
    return static_cast<int>(ui::ShowMessage(text, caption, icon, buttons));
}

int AfxMessageBox(const std::string& text, unsigned type) { return ShowMessageBox(text, ui::ApplicationTitle(), type); }

bool CWnd::EnableWindow(bool enable) {
    bool wasDisabled = !window().enabled();
    window().setEnabled(enable);
    return wasDisabled;
}

bool CWnd::ShowWindow(int command) {
    bool wasVisible = window().visible();
    // Any command other than SW_HIDE shows the window.
    window().setVisible(command != SW_HIDE);
    return wasVisible;
}

// `erase` is ignored; every call counts, even on a window already marked.
void CWnd::Invalidate(bool) {
    invalid_ = true;
    ++invalidations_;
}

void CWnd::UpdateWindow() {
    // An unmarked window is not painted, so PaintCount grows only after an Invalidate.
    if (!invalid_) return;
    invalid_ = false;
    ++paints_;
    Paint();
}

int CWnd::MessageBox(const std::string& text, const char* caption, unsigned type) {
    return ShowMessageBox(text, caption ? caption : "Error", type);
}

void CWnd::SetFont(CFont* font, bool redraw) {
    font_ = font;
    if (auto* label = dynamic_cast<ui::Label*>(&window())) {
        LOGFONT lf;
        // Bold when the weight is FW_BOLD or more; a null font, or one whose GetLogFont fails,
        // clears bold.
        label->fontBold = font && font->GetLogFont(&lf) && lf.lfWeight >= FW_BOLD;
    }
    if (redraw) Invalidate();
}

}  // namespace orvo::mfc
