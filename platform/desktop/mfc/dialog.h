// Dialogs of the class-library facade: a dialog is made from its template
// (controls with ids, kinds, texts, places and styles, as a resource script
// lists them), owns the controls, and runs the class library's life cycle:
// OnInitDialog when its window is made, command handlers for the
// notifications its controls send (BN_CLICKED, EN_UPDATE, EN_CHANGE,
// CBN_SELCHANGE; OnOK and OnCancel for IDOK and IDCANCEL), data exchange
// between members and controls (UpdateData, DDX_Text, DDX_Radio,
// DDX_CBString), the system menu (its commands reach OnSysCommand), icons and
// recorded repaints, EndDialog and DestroyWindow.
//
// DoModal: the first dialog a program runs while a main loop is set (the
// program runner sets one: the action driver's, or real time for a person)
// becomes the program's main form and runs that loop; every other dialog
// runs modally through the answerer, which may fill it and press one of its
// buttons. A result the answerer gives without pressing a button is taken as
// a press of the button with that id.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/font.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/window.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::ui {
class Application;
}

namespace orvo::mfc {

enum class ControlKind { Label, Icon, GroupBox, Button, RadioButton, Edit, ComboBox, ListView, CheckBox };

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Label;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = 0;                // WS_, ES_, CBS_, LVS_, BS_ bits
    int resource = 0;                  // an icon control's icon, a button's bitmap
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int cx = 0, cy = 0;  // dialog units
    std::string font;
    int fontSize = 0;
    std::vector<ControlTemplate> controls;
};

// The dialog templates of a module's resource script, by number.
using DialogTable = std::map<int, DialogTemplate>;
// Registers `table` as the dialogs of the module holding `inModule` (call
// from a static initialiser of that module).
void RegisterModuleDialogs(const DialogTable* table, const void* inModule);
// Template `id` as the class library loads a dialog by number: from the
// current state's resource source (its language library once loaded), else
// from the module's own resources; null when neither has it. The template
// lives in the module that registered it.
const DialogTemplate* FindDialogTemplate(int id);

// Dialog units of `tpl` to pixels: x by a quarter of the dialog font's
// average character width, y by an eighth of its height, each edge rounded
// to the nearest pixel. The toolkit has no font metrics: a font is taken at
// MS Sans Serif's 6 x 13 pixels for 8 points (96 dots to the inch), scaled
// by its point size (8 when the template names none).
CRect MapDialogRect(const DialogTemplate& tpl, CRect units);

// Makes the control a template line describes, as a child of `parent`,
// not yet placed; `wnd` gets its class-library side.
std::unique_ptr<ui::Control> MakeTemplateControl(ui::Control* parent, const ControlTemplate& t, CWnd** wnd);

// System commands.
inline constexpr unsigned SC_MOVE = 0xF010, SC_CLOSE = 0xF060;
class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, bool save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;  // true: controls to members
};

// Edit (or any window) text <-> member.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// The checked button of the radio group starting at `firstId` <-> its index
// in the group (-1 none); loading checks without notifications.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
// A combo box's text <-> member; loading a drop-down list selects the first
// entry beginning with the text (ignoring case), or leaves the selection.
void DDX_CBString(CDataExchange* pDX, int id, std::string& value);

// Draws into a window while it paints; what is drawn is recorded.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd) : wnd_(wnd) {}
    void DrawIcon(int x, int y, HICON icon);

private:
    CWnd* wnd_;
};

class CDialog : public ui::Form, public CWnd {
public:
    // `className` names the dialog in dumps and the action driver's log.
    CDialog(std::string className, const DialogTemplate& tpl, CWnd* parent = nullptr);
    ~CDialog() override;

    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return caption; }
    void SetWindowText(const std::string& t) override { caption = t; }
    int templateId() const { return template_.id; }
    const DialogTemplate& dialogTemplate() const { return template_; }

    // Runs the dialog (see the header); its result: what EndDialog was
    // given, IDCANCEL when it was closed, -1 when its window could not be
    // made.
    virtual std::intptr_t DoModal();
    // Makes the window without running it (a modeless dialog): OnInitDialog,
    // then it shows. False when OnInitDialog destroyed it.
    bool Create(CWnd* parent = nullptr);
    virtual bool OnInitDialog();  // UpdateData(false); true
    virtual void OnOK();          // UpdateData(true), EndDialog(IDOK)
    virtual void OnCancel();      // EndDialog(IDCANCEL)
    void EndDialog(int result);
    // Ends the window: it hides; a dialog running as the program's main
    // form ends the program's loop.
    virtual bool DestroyWindow();
    bool IsWindowDestroyed() const { return destroyed_; }
    int ModalResultCode() const { return result_; }

    bool UpdateData(bool saveAndValidate = true);
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }

    // The command handler of a control's notification (the message map).
    void OnCommandNotify(int id, int code, std::function<void()> handler);
    // Dispatches one WM_COMMAND; false when nothing handled it.
    virtual bool OnCommand(int id, int code);
    bool SendCommand(int id, int code) { return OnCommand(id, code); }

    virtual void OnSysCommand(unsigned id, std::intptr_t lParam);
    virtual void OnPaint() {}
    virtual HCURSOR OnQueryDragIcon() { return HCURSOR{}; }
    // The system menu: "&Move" and "&Close" (Alt+F4), then what the program
    // appends; its items send their command to OnSysCommand. The action
    // driver reaches it as the pop-up menu "SystemMenu".
    CMenu* GetSystemMenu(bool revert);
    HICON SetIcon(HICON icon, bool big);
    HICON GetIcon(bool big) const { return big ? bigIcon_ : smallIcon_; }
    bool IsIconic() const { return windowState == ui::WindowState::Minimized; }
    void GetClientRect(CRect* r) const;
    // What paints drew ("DrawIcon 128 at 10,12"), in order.
    const std::vector<std::string>& PaintRecord() const { return paintRecord_; }
    void RecordPaint(std::string what) { paintRecord_.push_back(std::move(what)); }

    // The dialog's font (its template's face and size), or the one set.
    CFont* GetFont() const override;

    CWnd* GetDlgItem(int id) const;
    // The control with this id as its facade class; throws std::logic_error
    // when there is none of that class (a fault of the program).
    template <typename T>
    T& Item(int id) const {
        if (auto* t = dynamic_cast<T*>(GetDlgItem(id))) return *t;
        throw std::logic_error("dialog " + std::to_string(template_.id) + " has no such control " + std::to_string(id));
    }
    // Gives control `id` a class of the program's (made as T(this, id,
    // args...)), as the class library's SubclassDlgItem does: the new
    // control takes the old one's place, order, bounds, text, visibility,
    // state and edit styles. Throws std::logic_error when there is no such
    // control.
    template <typename T, typename... A>
    T& SubclassDlgItem(int id, A&&... args) {
        auto made = std::make_unique<T>(static_cast<ui::Control*>(this), id, std::forward<A>(args)...);
        T& t = *made;
        ReplaceControl(id, std::move(made), &t);
        return t;
    }
    // A control made at run time (a CreateWindow with the dialog as
    // parent): the line's kind, id, text and style, placed in pixels at its
    // x, y, cx, cy, after the template's controls in the tab order. Its
    // facade side; throws std::logic_error when the id is already used.
    CWnd& CreateDlgItem(const ControlTemplate& line);
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    // The checked one between the two ids, 0 none.
    int GetCheckedRadioButton(int firstId, int lastId) const;
    // The radio buttons of the group the control lies in, in template order.
    std::vector<CRadioButton*> RadioGroupOf(int id) const;

    bool close() override;
    std::string dumpState() const override;

protected:
    void Paint() override { OnPaint(); }

private:
    void MakeControls();
    void ReplaceControl(int id, std::unique_ptr<ui::Control> control, CWnd* wnd);
    void Finish(int result);
    bool runningMain() const;

    DialogTemplate template_;
    CWnd* parent_;
    std::vector<std::unique_ptr<ui::Control>> controls_;
    std::map<int, CWnd*> byId_;
    std::vector<int> order_;  // ids in template order
    std::map<std::pair<int, int>, std::function<void()>> handlers_;
    std::unique_ptr<CMenu> systemMenu_;
    HICON bigIcon_, smallIcon_;
    std::vector<std::string> paintRecord_;
    mutable CFont templateFont_;
    int result_ = 0;
    bool ended_ = false;
    bool destroyed_ = false;
    bool windowMade_ = false;
};

// The loop the program's main dialog runs (the program runner sets it; none
// in tests that drive dialogs themselves). Gives the loop's exit code.
using MainLoop = std::function<int(ui::Application&)>;
void SetMainLoop(MainLoop loop);
// What the last main loop gave (0 once a new loop is set).
int LastMainLoopResult();

}  // namespace orvo::mfc
