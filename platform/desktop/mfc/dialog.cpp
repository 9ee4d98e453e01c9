/*
 * Builds and runs dialogs of the class-library facade. Templates are registered per module and
 * looked up by number, dialog units are mapped to pixels, and each template line becomes a toolkit
 * control with a CWnd side. The constructor fills three parallel containers: controls_ owns the
 * controls, order_ keeps their ids in template order, and byId_ finds them by id. DoModal and
 * Create call OnInitDialog, which loads members into controls through UpdateData, DoDataExchange
 * and the DDX helpers. Commands go through OnCommand, and EndDialog and DestroyWindow set the
 * flags DoModal reads back. Three file-scope values are shared by all dialogs: the main loop, the
 * dialog running it, and the loop's last result.
 */
#include "platform/desktop/mfc/dialog.h"

#include <algorithm>
#include <cstdint>

#include "platform/desktop/com/automation.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/ui/application.h"

namespace orvo::mfc {
namespace {

// The loop run by the first dialog whose DoModal finds it set and no main dialog running.
MainLoop g_mainLoop;
// The dialog now running g_mainLoop; while it is set, a nested DoModal runs through showModal
// instead of starting the loop again.
CDialog* g_mainRunning = nullptr;
// Set by DoModal when the loop returns and read by LastMainLoopResult.
int g_lastLoopResult = 0;

}  // namespace

// Clearing the loop with null keeps g_lastLoopResult, so a runner can read the result after
// clearing.
void SetMainLoop(MainLoop loop) {
    g_mainLoop = std::move(loop);
    if (g_mainLoop) g_lastLoopResult = 0;  // a new run; its result stays readable after it
}
int LastMainLoopResult() { return g_lastLoopResult; }

// --- dialog resources -------------------------------------------------------------------------

void RegisterModuleDialogs(const DialogTable* table, const void* inModule) {
    // Stored under the "dialogs" kind, the key FindDialogTemplate looks up.
    RegisterModuleResourceTable("dialogs", table, inModule);
}

const DialogTemplate* FindDialogTemplate(int id) { return FindModuleResource<DialogTable>("dialogs", id); }

namespace {
// a * b / c rounded half away from zero, as Windows rounds it.
int MulDiv(int a, int b, int c) {
    // The product is widened to 64 bits so that a large a times b cannot overflow int before the
    // division.
    const std::int64_t n = static_cast<std::int64_t>(a) * b;
    // Adding or subtracting half the divisor before truncating rounds halves away from zero:
    // MulDiv(6, 9, 8) is (54 + 4) / 8 = 7, and MulDiv(-5, 2, 4) is (-10 - 2) / 4 = -3. The callers
    // divide only by 4 or 8.
    const std::int64_t q = (n < 0 ? n - c / 2 : n + c / 2) / c;
    return static_cast<int>(q);
}
}  // namespace

CRect MapDialogRect(const DialogTemplate& tpl, CRect units) {
    // A size of zero or less falls back to 8 points, which gives 6 x 13.
    const int points = tpl.fontSize > 0 ? tpl.fontSize : 8;
    // At 9 points the width is MulDiv(6, 9, 8) = 7 and the height MulDiv(13, 9, 8) = 15, since 117
    // / 8 = 14.625 rounds up.
    const int charWidth = MulDiv(6, points, 8), charHeight = MulDiv(13, points, 8);
    // Each edge is mapped separately, so the width of the result can differ from the width mapped
    // alone by one pixel of rounding. At 9 points, a right edge of 320 units becomes 320 * 7 / 4 =
    // 560 pixels and a bottom edge of 200 becomes 200 * 15 / 8 = 375.
    return CRect{MulDiv(units.left, charWidth, 4), MulDiv(units.top, charHeight, 8), MulDiv(units.right, charWidth, 4),
                 MulDiv(units.bottom, charHeight, 8)};
}

std::unique_ptr<ui::Control> MakeTemplateControl(ui::Control* parent, const ControlTemplate& t, CWnd** wnd) {
    std::unique_ptr<ui::Control> c;
    CWnd* w = nullptr;
    // Each made object is both a ui::Control and a CWnd: the raw CWnd pointer is taken before
    // ownership moves into c.
    auto keep = [&](auto made) {
        w = made.get();
        c = std::move(made);
    };
    switch (t.kind) {
        case ControlKind::Label: keep(std::make_unique<CStatic>(parent, t.id, t.text)); break;
        case ControlKind::Icon: {
            auto s = std::make_unique<CStatic>(parent, t.id, t.text);
            // An icon line is a static control with the line's resource number set as its icon.
            s->SetIcon(HICON{t.resource});
            keep(std::move(s));
            break;
        }
        case ControlKind::GroupBox: keep(std::make_unique<CGroupBox>(parent, t.id, t.text)); break;
        case ControlKind::Button: {
            auto b = std::make_unique<CButton>(parent, t.id, t.text);
            // The low four bits hold the button type, so BS_DEFPUSHBUTTON | WS_GROUP still marks
            // the default button, while BS_OWNERDRAW does not.
            b->isDefault = (t.style & 0xF) == BS_DEFPUSHBUTTON;
            if (t.resource) (void)b->SetBitmap(HBITMAP{t.resource});  // an owner-drawn or bitmap button's picture
            keep(std::move(b));
            break;
        }
        case ControlKind::RadioButton:
            // WS_GROUP on a radio line starts a new group; RadioGroupOf reads the same bit.
            keep(std::make_unique<CRadioButton>(parent, t.id, t.text, (t.style & WS_GROUP) != 0));
            break;
        case ControlKind::Edit: {
            auto e = std::make_unique<CEdit>(parent, t.id, (t.style & ES_MULTILINE) != 0);
            e->readOnly = (t.style & ES_READONLY) != 0;
            if (t.style & ES_PASSWORD) e->passwordChar = '*';
            // An empty template text leaves the edit's initial text alone and sends nothing.
            if (!t.text.empty()) e->setText(t.text);
            keep(std::move(e));
            break;
        }
        case ControlKind::ComboBox:
            // The low two bits hold the combo type; only CBS_DROPDOWNLIST gives a list the user
            // cannot type into.
            keep(std::make_unique<CComboBox>(parent, t.id, (t.style & 0x3) == CBS_DROPDOWNLIST,
                                             (t.style & CBS_SORT) != 0));
            break;
        case ControlKind::ListView: keep(std::make_unique<CListCtrl>(parent, t.id, t.style)); break;
        case ControlKind::CheckBox: keep(std::make_unique<CCheckBox>(parent, t.id, t.text)); break;
    }
    // The control is disabled only after it is made, whatever its kind.
    if (t.style & WS_DISABLED) c->setEnabled(false);
    // The caller may pass null when it needs only the owning pointer.
    if (wnd) *wnd = w;
    return c;
}

// --- data exchange ------------------------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
    // Item throws std::logic_error when the id has no CWnd, which covers IDC_STATIC lines.
    CWnd& w = pDX->m_pDlgWnd->Item<CWnd>(id);
    // When loading, text is written only when it differs, so an equal member sends no EN_UPDATE or
    // EN_CHANGE.
    if (pDX->m_bSaveAndValidate)
        value = w.GetWindowText();
    else if (w.GetWindowText() != value)
        w.SetWindowText(value);
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
    // The whole group around firstId may start before it.
    std::vector<CRadioButton*> group = pDX->m_pDlgWnd->RadioGroupOf(firstId);
    // The group as the exchange sees it starts at the first id.
    auto first =
        std::find_if(group.begin(), group.end(), [&](CRadioButton* r) { return r->GetDlgCtrlID() == firstId; });
    if (first == group.end()) throw std::logic_error("no radio button " + std::to_string(firstId));
    // Buttons before firstId are dropped, so index 0 is firstId itself.
    group.erase(group.begin(), first);
    if (pDX->m_bSaveAndValidate) {
        // With none checked the member gets -1; if several are checked, the last one wins.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i]->GetCheck()) value = static_cast<int>(i);
    } else {
        // Exactly the button at index value gets checked; -1 or an index past the group unchecks
        // every button in it.
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int>(i) == value);
    }
}

// Saving always reads the combo's text; loading a drop-down list searches from the start (-1), so
// "orvo" selects "Orvo User".
void DDX_CBString(CDataExchange* pDX, int id, std::string& value) {
    CComboBox& cb = pDX->m_pDlgWnd->Item<CComboBox>(id);
    if (pDX->m_bSaveAndValidate)
        value = cb.text();
    else if (cb.style == ui::ComboStyle::DropDownList)
        cb.SelectString(-1, value);
    else
        cb.setText(value);
}

void CPaintDC::DrawIcon(int x, int y, HICON icon) {
    // Drawing is recorded only when the painted window is a CDialog; it gives strings such as
    // "DrawIcon 128 at 10,12".
    if (auto* d = dynamic_cast<CDialog*>(wnd_))
        d->RecordPaint("DrawIcon " + std::to_string(icon.id) + " at " + std::to_string(x) + "," + std::to_string(y));
}

// --- CDialog ----------------------------------------------------------------------------------------

CDialog::CDialog(std::string className, const DialogTemplate& tpl, CWnd* parent)
    : ui::Form(std::move(className)), CWnd(0), template_(tpl), parent_(parent) {
    caption = tpl.caption;
    borderStyle = ui::BorderStyle::Dialog;
    // The form is sized from the template's cx and cy as they stand, without MapDialogRect.
    setBounds(0, 0, tpl.cx, tpl.cy);
    // Controls are made last, after the caption and border are set, so they are children of a form
    // already set up.
    MakeControls();
}

CDialog::~CDialog() {
    // A dialog being destroyed while it runs the main loop stops being the running one, so no
    // later DoModal compares against a dead pointer.
    if (g_mainRunning == this) g_mainRunning = nullptr;
    systemMenu_.reset();
    controls_.clear();
}

void CDialog::MakeControls() {
    // Index k of controls_, order_ and template_.controls is the same line, which RadioGroupOf
    // depends on. IDC_STATIC lines take a slot in controls_ and order_ but get no byId_ entry, and
    // a repeated id keeps its first control in byId_.
    for (const ControlTemplate& t : template_.controls) {
        CWnd* w = nullptr;
        std::unique_ptr<ui::Control> c = MakeTemplateControl(this, t, &w);
        c->setBounds(t.x, t.y, t.cx, t.cy);
        if (t.id != IDC_STATIC) byId_.emplace(t.id, w);
        order_.push_back(t.id);
        controls_.push_back(std::move(c));
    }
}

CWnd& CDialog::CreateDlgItem(const ControlTemplate& line) {
    // IDC_STATIC may repeat; any other id already in byId_ is refused before anything is made.
    if (line.id != IDC_STATIC && byId_.count(line.id))
        throw std::logic_error("dialog " + std::to_string(template_.id) + " already has control " +
                               std::to_string(line.id));
    CWnd* w = nullptr;
    std::unique_ptr<ui::Control> c = MakeTemplateControl(this, line, &w);
    c->setBounds(line.x, line.y, line.cx, line.cy);
    if (line.id != IDC_STATIC) byId_.emplace(line.id, w);
    // The control goes after every existing one in order_ and controls_, but template_.controls is
    // not extended.
    order_.push_back(line.id);
    controls_.push_back(std::move(c));
    return *w;
}

void CDialog::ReplaceControl(int id, std::unique_ptr<ui::Control> control, CWnd* wnd) {
    // Throws for IDC_STATIC too, since such lines are never put in byId_.
    auto at = byId_.find(id);
    if (at == byId_.end())
        throw std::logic_error("dialog " + std::to_string(template_.id) + " has no control " + std::to_string(id));
    // The owning entry is found by comparing its CWnd side with the one in byId_.
    auto old = std::find_if(controls_.begin(), controls_.end(), [&](const std::unique_ptr<ui::Control>& c) {
        return dynamic_cast<CWnd*>(c.get()) == at->second;
    });
    ui::Control& before = **old;
    // The new control is placed before the old one, so it keeps the old one's place in the tab
    // order.
    control->placeBefore(&before);
    const ui::Bounds b = before.bounds();
    control->setBounds(b.left, b.top, b.width, b.height);
    control->setVisible(before.visible());
    control->setEnabled(before.enabled());
    control->tabStop = before.tabStop;
    // Edit attributes are copied only when both the old and the new control are edits.
    if (auto* from = dynamic_cast<ui::Edit*>(&before), *to = dynamic_cast<ui::Edit*>(control.get()); from && to) {
        to->readOnly = from->readOnly;
        to->passwordChar = from->passwordChar;
        to->maxLength = from->maxLength;
    }
    // The text moves between the CWnd sides before byId_ is repointed.
    wnd->SetWindowText(at->second->GetWindowText());
    // After byId_ is repointed, the owning slot takes the new control, and the old one is
    // destroyed last. The index in controls_ is unchanged, so order_ and RadioGroupOf stay
    // aligned.
    at->second = wnd;
    *old = std::move(control);
}

bool CDialog::runningMain() const { return g_mainRunning == this; }

std::intptr_t CDialog::DoModal() {
    // All flags are reset, so a dialog can be run again; the nested-dialog test runs one twice.
    ended_ = destroyed_ = false;
    result_ = 0;
    windowMade_ = true;
    OnInitDialog();
    // EndDialog inside OnInitDialog returns its result. DestroyWindow alone returns -1, and the
    // dialog is never shown or passed to the answerer.
    if (destroyed_ || ended_) return ended_ ? result_ : -1;
    ui::Application* app = ui::Application::current();
    // Only the outermost dialog takes the loop. A dialog opened while it runs, such as an About
    // box from the system menu, falls through to showModal.
    if (g_mainLoop && app && !g_mainRunning) {
        g_mainRunning = this;
        app->setMainForm(this);
        showForm();
        g_lastLoopResult = g_mainLoop(*app);
        g_mainRunning = nullptr;
        hideForm();
        // A loop that ends without EndDialog counts as cancelled.
        return ended_ ? result_ : IDCANCEL;
    }
    ui::Result r = showModal();
    if (!ended_ && !destroyed_) {
        // The answerer chose without pressing: the button with that id.
        if (r != ui::Result::None) SendCommand(static_cast<int>(r), BN_CLICKED);
        // The press may have ended the dialog through OnOK or a handler. If it did not, the
        // answerer's id is the result, and None becomes IDCANCEL.
        if (!ended_) Finish(r == ui::Result::None ? IDCANCEL : static_cast<int>(r));
    }
    return ended_ ? result_ : IDCANCEL;
}

bool CDialog::Create(CWnd* parent) {
    // A null parent keeps the one given to the constructor.
    if (parent) parent_ = parent;
    ended_ = destroyed_ = false;
    windowMade_ = true;
    OnInitDialog();
    // Only a destroyed dialog fails; an EndDialog during OnInitDialog still shows the window.
    if (destroyed_) return false;
    showForm();
    return true;
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::Finish(int result) {
    // Only the record: DoModal and EndDialog read result_ and ended_.
    result_ = result;
    ended_ = true;
}

void CDialog::EndDialog(int result) {
    Finish(result);
    if (modal()) {
        // A toolkit result of None would keep the answerer waiting.
        modalResult = result == 0 ? ui::Result::Cancel : static_cast<ui::Result>(result);
        return;
    }
    // A modeless or main dialog is hidden. A main dialog also asks the application to terminate
    // with the exit code it already has.
    hideForm();
    if (runningMain()) {
        if (ui::Application* app = ui::Application::current()) app->terminate(app->exitCode());
    }
}

bool CDialog::DestroyWindow() {
    // False when called twice or before DoModal or Create made the window.
    if (destroyed_ || !windowMade_) return false;
    destroyed_ = true;
    if (modal()) {
        // A result EndDialog already set is kept; only a dialog with no result yet is cancelled.
        // ended_ is not set, so DoModal treats the dialog as destroyed.
        if (modalResult == ui::Result::None) modalResult = ui::Result::Cancel;
        return true;
    }
    hideForm();
    if (runningMain()) {
        if (ui::Application* app = ui::Application::current()) app->terminate(app->exitCode());
    }
    return true;
}

bool CDialog::close() {
    // The system turns a dialog's close into the IDCANCEL command.
    SendCommand(IDCANCEL, BN_CLICKED);
    // True when the command ended or destroyed the dialog or hid it. A handler registered for
    // IDCANCEL that does nothing leaves the dialog open, and close returns false.
    return ended_ || destroyed_ || !visible();
}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    // Always true here; OnOK relies on this value.
    return true;
}

void CDialog::OnCommandNotify(int id, int code, std::function<void()> handler) {
    // One handler per id and code pair; registering the same pair again replaces the earlier
    // handler.
    handlers_[{id, code}] = std::move(handler);
}

bool CDialog::OnCommand(int id, int code) {
    // A registered handler comes first, so a handler for IDOK with BN_CLICKED replaces OnOK and
    // its data exchange.
    if (auto it = handlers_.find({id, code}); it != handlers_.end()) {
        it->second();
        return true;
    }
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::OnSysCommand(unsigned id, std::intptr_t) {
    // The low four bits are masked off, so 0xF061 closes like 0xF060; SC_MOVE and any other
    // command do nothing.
    if ((id & 0xFFF0) == SC_CLOSE) close();
}

CMenu* CDialog::GetSystemMenu(bool revert) {
    // Revert discards whatever the program appended; the next lines rebuild the two standard
    // items.
    if (revert) systemMenu_.reset();
    if (!systemMenu_) {
        // The menu calls the virtual OnSysCommand, so an override sees both the standard and the
        // appended commands, with lParam 0.
        systemMenu_ = std::make_unique<CMenu>(this, "SystemMenu", [this](unsigned id) { OnSysCommand(id, 0); });
        systemMenu_->AppendMenu(MF_STRING, SC_MOVE, "&Move");
        systemMenu_->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
        // The Close item gets the Alt+F4 shortcut the header names, written as F1 plus three.
        systemMenu_->root().items().back()->shortcut =
            ui::Shortcut::Of(static_cast<std::uint16_t>(ui::VK_F1 + 3), ui::ShiftState{false, false, true});
    }
    return systemMenu_.get();
}

HICON CDialog::SetIcon(HICON icon, bool big) {
    // The big and small icons are kept apart; each call returns the previous icon of that size.
    HICON& slot = big ? bigIcon_ : smallIcon_;
    HICON old = slot;
    slot = icon;
    return old;
}

// The size is in the template's dialog units, not mapped to pixels.
void CDialog::GetClientRect(CRect* r) const { *r = CRect{0, 0, template_.cx, template_.cy}; }

CWnd* CDialog::GetDlgItem(int id) const {
    auto it = byId_.find(id);
    // Null for IDC_STATIC lines and unknown ids, which SetDlgItemText and GetDlgItemText turn into
    // no-ops or empty text.
    return it == byId_.end() ? nullptr : it->second;
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
    if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(int id) const {
    CWnd* w = GetDlgItem(id);
    return w ? w->GetWindowText() : std::string();
}

void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
    // The range is by id value over byId_, not by tab order; a checkId outside it, such as 0,
    // unchecks every radio button in the range.
    for (const auto& [id, w] : byId_) {
        auto* r = dynamic_cast<CRadioButton*>(w);
        if (r && id >= firstId && id <= lastId) r->SetCheck(id == checkId);
    }
}

int CDialog::GetCheckedRadioButton(int firstId, int lastId) const {
    for (const auto& [id, w] : byId_) {
        auto* r = dynamic_cast<CRadioButton*>(w);
        // byId_ is ordered by id, so when several buttons are checked the lowest id wins.
        if (r && id >= firstId && id <= lastId && r->GetCheck()) return id;
    }
    return 0;
}

std::vector<CRadioButton*> CDialog::RadioGroupOf(int id) const {
    auto at = std::find(order_.begin(), order_.end(), id);
    // An unknown id gives an empty group; DDX_Radio then throws.
    if (at == order_.end()) return {};
    auto startsGroup = [&](std::size_t i) { return (template_.controls[i].style & WS_GROUP) != 0; };
    std::size_t i = static_cast<std::size_t>(at - order_.begin());
    std::size_t first = i;
    while (first > 0 && !startsGroup(first)) --first;
    std::vector<CRadioButton*> out;
    for (std::size_t k = first; k < order_.size(); ++k) {
        if (k > first && startsGroup(k)) break;
        if (auto* r = dynamic_cast<CRadioButton*>(controls_[k].get())) out.push_back(r);
    }
    return out;
}

std::string CDialog::dumpState() const {
    std::string s = ui::Form::dumpState();
    // Only a set big icon is dumped, as in " icon=128".
    if (bigIcon_) s += " icon=" + std::to_string(bigIcon_.id);
    return s;
}

CFont* CDialog::GetFont() const {
    // A font set on the dialog wins over the template's.
    if (font_) return font_;
    // The template font is made on first use and cached in a mutable member, which lets this const
    // method create it.
    if (!templateFont_.IsCreated()) {
        const LOGFONT lf = DialogLogFont(template_.font, template_.fontSize);
        (void)templateFont_.CreateFontIndirect(&lf);
    }
    return &templateFont_;
}

}  // namespace orvo::mfc
