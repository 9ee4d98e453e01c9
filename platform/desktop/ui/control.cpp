/*
 * Implements shortcut text conversion, the small parsers the action driver uses for row names and
 * numbers, and the Component and Control base. A component joins its owner's form on construction
 * and leaves it on destruction. A control also appends itself to its parent's children, and that
 * vector drives layout, dump order and sibling lookups. Size and alignment changes flow from
 * setBounds to boundsChanged to realign, and a thread-local counter keeps a parent's layout pass
 * from re-entering itself through its children. The person-style actions (click, keys, mouse)
 * refuse on a control that is not showing or not enabled, and run the user's handler before any
 * built-in behaviour.
 */
#include "platform/desktop/ui/control.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::ui {

// --- Shortcut ------------------------------------------------------------------

namespace {

struct KeyName {
    std::uint16_t vk;
    const char* name;
};

constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},      {VK_TAB, "Tab"},     {VK_RETURN, "Enter"},   {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"},     {VK_NEXT, "PgDn"},   {VK_END, "End"},        {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},          {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},      {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
    {VK_MULTIPLY, "Num *"}, {VK_ADD, "Num +"},   {VK_SUBTRACT, "Num -"},
};

// Names a virtual key for text(). Table names come first, then digits and capital letters as
// themselves, F1 to F12 as "F" plus the number (0x72 gives "F3"), and anything else as "Key" plus
// the decimal code, so 0xBA gives "Key186".
std::string KeyText(std::uint16_t vk) {
    for (const auto& k : kKeyNames)
        if (k.vk == vk) return k.name;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
    if (vk >= VK_F1 && vk < VK_F1 + 12) return "F" + std::to_string(vk - VK_F1 + 1);
    return "Key" + std::to_string(vk);
}

}  // namespace

Shortcut Shortcut::Ctrl(char letter) {
    Shortcut s;
    // Letter virtual keys are the capital ASCII codes, so the letter is upper-cased: Ctrl('s')
    // stores 'S'.
    s.key = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(letter)));
    s.shift.ctrl = true;
    return s;
}

std::string Shortcut::text() const {
    if (empty()) return "";
    std::string t;
    // Modifiers are written in the fixed order Shift, Ctrl, Alt, so a Ctrl and Shift shortcut
    // reads "Shift+Ctrl+A"; Parse accepts them in any order.
    if (shift.shift) t += "Shift+";
    if (shift.ctrl) t += "Ctrl+";
    if (shift.alt) t += "Alt+";
    return t + KeyText(key);
}

// Peels "Mod+" prefixes off the front, then names the key that remains. `out` is written only on
// success, so a failed parse leaves the caller's shortcut as it was.
bool Shortcut::Parse(const std::string& textIn, Shortcut& out) {
    Shortcut s;
    std::string rest = textIn;
    // For "Ctrl+Num +", the first pass takes "Ctrl" and leaves "Num +"; the second pass finds its
    // plus as the last character and stops.
    for (;;) {
        auto plus = rest.find('+');
        // "Num +" ends in the plus itself; a modifier is followed by more.
        if (plus == std::string::npos || plus + 1 >= rest.size()) break;
        // An unknown word before a plus ends the modifier list. The rest, plus included, must then
        // be a whole key name, so "Foo+A" fails.
        std::string mod = rest.substr(0, plus);
        if (text::EqualsNoCase(mod, "Ctrl"))
            s.shift.ctrl = true;
        else if (text::EqualsNoCase(mod, "Shift"))
            s.shift.shift = true;
        else if (text::EqualsNoCase(mod, "Alt"))
            s.shift.alt = true;
        else
            break;
        rest = rest.substr(plus + 1);
    }
    if (rest.empty()) return false;
    for (const auto& k : kKeyNames) {
        if (text::EqualsNoCase(rest, k.name)) {
            s.key = k.vk;
            out = s;
            return true;
        }
    }
    // These longer spellings are accepted besides the table names. A lone letter or digit is its
    // own key, upper-cased.
    if (text::EqualsNoCase(rest, "Delete"))
        s.key = VK_DELETE;
    else if (text::EqualsNoCase(rest, "Return"))
        s.key = VK_RETURN;
    else if (text::EqualsNoCase(rest, "Escape"))
        s.key = VK_ESCAPE;
    else if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0])))
        s.key = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(rest[0])));
    else if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3 &&
             std::all_of(rest.begin() + 1, rest.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
             rest.size() > 1) {
        // The guard above lets through only "F" plus one or two digits, so stoi gets a short digit
        // string; 0 and values above 12 are refused.
        int n = std::stoi(rest.substr(1));
        if (n < 1 || n > 12) return false;
        s.key = static_cast<std::uint16_t>(VK_F1 + n - 1);
    } else {
        return false;
    }
    out = s;
    return true;
}

// from_chars rejects leading blanks and a "+" sign and reports overflow as an error, and the
// end-pointer check refuses trailing text. So "12x" and "99999999999" both fail while "-5" passes,
// and `out` changes only on success.
bool ParseWholeInt(const std::string& s, int& out) {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

RowRef RowRef::Parse(const std::string& written) {
    RowRef r;
    // A lone "+" is too short to be an add marker and stays as the text "+".
    r.add = written.size() > 1 && written[0] == '+';
    r.text = r.add ? written.substr(1) : written;
    int n = -1;
    // Only "#" followed by a whole non-negative number gives an index. "+#2" becomes add with
    // index 2, while "#-1" or "#" keeps index -1 and is matched as text.
    if (r.text.size() > 1 && r.text[0] == '#' && ParseWholeInt(r.text.substr(1), n) && n >= 0) r.index = n;
    return r;
}

// For example, "&&Save &As " becomes "&Save As", and a trailing single "&" is dropped. Only spaces
// are trimmed, not tabs.
std::string StripAccelerator(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    auto b = out.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    auto e = out.find_last_not_of(' ');
    return out.substr(b, e - b + 1);
}

// --- Component -------------------------------------------------------------------

Component::Component(Component* owner, std::string name) : name_(std::move(name)) {
    // A form itself is built with no owner and gets its form_ later through setForm; any other
    // component inherits its owner's form.
    if (owner) form_ = owner->form_;
    if (form_) form_->addComponent(this);
}

Component::~Component() {
    // A form does not unregister from itself; every other component leaves the form's list before
    // it dies.
    if (form_ && !isForm_) form_->removeComponent(this);
}

void Component::dump(DumpWriter&) const {}

// --- Control -----------------------------------------------------------------------

Control::Control(Control* parent, std::string name) : Component(parent, std::move(name)), parent_(parent) {
    // Appending gives the creation order that realign, placeBefore and dump walk.
    if (parent_) parent_->children_.push_back(this);
}

Control::~Control() {
    // Children can outlive this control. Cutting their parent pointer keeps their own destructors
    // from touching this control's children vector once it is gone.
    for (Control* c : children_) c->parent_ = nullptr;
    if (parent_) {
        auto& v = parent_->children_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // Focus, the application's records and the saved window state must not keep a pointer to a
    // destroyed control.
    if (Form* f = form(); f && !isForm_ && f->active_ == this) f->active_ = nullptr;
    if (Application* app = Application::current()) app->controlGone(this);
    uistate::ForgetWindow(this);
}

void Control::placeBefore(const Control* sibling) {
    if (!parent_ || !sibling || sibling == this || sibling->parent_ != parent_) return;
    auto& v = parent_->children_;
    // The control is removed first, then inserted before the sibling's current position. The
    // sibling is still in the vector because the guard ruled out this == sibling.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    v.insert(std::find(v.begin(), v.end(), sibling), this);
}

void Control::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    // Only a side- or client-aligned child changes its parent's layout, because realign skips
    // hidden children. None and Custom controls keep their bounds.
    if (parent_ && align_ != Align::None && align_ != Align::Custom) parent_->realign();
}

bool Control::showing() const {
    // Walks up to the root, so a hidden form or container hides everything it holds.
    for (const Control* c = this; c; c = c->parent_) {
        if (!c->visible_) return false;
    }
    return true;
}

bool Control::effectivelyEnabled() const {
    for (const Control* c = this; c; c = c->parent_) {
        if (!c->enabled_) return false;
    }
    return true;
}

void Control::setBounds(int l, int t, int w, int h) {
    // Negative sizes are clamped to 0. An unchanged rectangle returns early, which keeps layout
    // passes from firing onResize again for nothing.
    Bounds nb{l, t, std::max(0, w), std::max(0, h)};
    if (nb == bounds_) return;
    bool sized = nb.width != bounds_.width || nb.height != bounds_.height;
    bounds_ = nb;
    boundsChanged(sized);
}

void Control::setWidth(int w) { setBounds(bounds_.left, bounds_.top, w, bounds_.height); }
void Control::setHeight(int h) { setBounds(bounds_.left, bounds_.top, bounds_.width, h); }

void Control::setAlign(Align a) {
    if (align_ == a) return;
    align_ = a;
    if (parent_) parent_->realign();
}

namespace {
// Depth of realign calls in progress on this thread. While a parent places its children, their
// boundsChanged must not ask the parent to realign again, or each placement would start a nested
// pass.
thread_local int g_aligning = 0;
}

void Control::boundsChanged(bool sized) {
    // A move alone leaves the control's own children where they are; a size change re-lays them
    // and fires onResize.
    if (sized) {
        realign();
        if (onResize) onResize();
    }
    // An aligned control resized from outside, for example by a splitter, makes its parent re-lay
    // its siblings. During a layout pass the counter suppresses this.
    if (parent_ && align_ != Align::None && align_ != Align::Custom && g_aligning == 0) parent_->realign();
}

void Control::realign() {
    ++g_aligning;
    // r is the space not yet taken. With a 100x80 client, a Top child of height 20 is placed at
    // (0,0,100,20) and r becomes top 20, height 60. A Bottom child of height 15 then goes to top
    // 65 and r shrinks to 45, and a Client child gets (0,20,100,45).
    Bounds r = clientRect();
    auto place = [](Control* c, int l, int t, int w, int h) { c->setBounds(l, t, w, h); };
    for (Align side : {Align::Top, Align::Bottom, Align::Left, Align::Right}) {
        for (Control* c : children_) {
            if (!c->visible_ || c->align_ != side) continue;
            switch (side) {
                case Align::Top: {
                    // The child keeps its own height even when less room is left. The amount taken
                    // from r is clamped so that r never goes negative.
                    int h = std::min(c->bounds_.height, std::max(0, r.height));
                    place(c, r.left, r.top, r.width, c->bounds_.height);
                    r.top += h;
                    r.height -= h;
                    break;
                }
                case Align::Bottom: {
                    int h = std::min(c->bounds_.height, std::max(0, r.height));
                    place(c, r.left, r.top + r.height - c->bounds_.height, r.width, c->bounds_.height);
                    r.height -= h;
                    break;
                }
                case Align::Left: {
                    int w = std::min(c->bounds_.width, std::max(0, r.width));
                    // Left and right children span only the height left after the top and bottom
                    // ones have been placed.
                    place(c, r.left, r.top, c->bounds_.width, r.height);
                    r.left += w;
                    r.width -= w;
                    break;
                }
                case Align::Right: {
                    int w = std::min(c->bounds_.width, std::max(0, r.width));
                    place(c, r.left + r.width - c->bounds_.width, r.top, c->bounds_.width, r.height);
                    r.width -= w;
                    break;
                }
                default: break;
            }
        }
    }
    for (Control* c : children_) {
        // Client children all get the same leftover rectangle, so several of them overlap.
        if (c->visible_ && c->align_ == Align::Client) place(c, r.left, r.top, r.width, r.height);
    }
    --g_aligning;
}

bool Control::setFocus() {
    Form* f = form();
    // Focus is only the form's active_ pointer; no focus events are raised.
    if (!f || !showing() || !effectivelyEnabled()) return false;
    f->active_ = this;
    return true;
}

bool Control::focused() const {
    const Form* f = form();
    return f && f->active_ == this;
}

bool Control::click() {
    if (!showing() || !effectivelyEnabled()) return false;
    if (onClick) onClick();
    return true;
}

bool Control::dblClick() {
    if (!showing() || !effectivelyEnabled()) return false;
    if (onDblClick) onDblClick();
    return true;
}

bool Control::keyDown(std::uint16_t key, ShiftState s) {
    if (!showing() || !effectivelyEnabled()) return false;
    // This is a copy, so onKeyDown can replace the key or clear it to VK_NONE to suppress the
    // control's own keyDefault.
    std::uint16_t k = key;
    if (onKeyDown) onKeyDown(k, s);
    if (k != VK_NONE) keyDefault(k, s);
    return true;
}

bool Control::keyUp(std::uint16_t key, ShiftState s) {
    if (!showing() || !effectivelyEnabled()) return false;
    std::uint16_t k = key;
    if (onKeyUp) onKeyUp(k, s);
    return true;
}

bool Control::mouseDown(const MouseInfo& m) {
    if (!showing() || !effectivelyEnabled()) return false;
    if (onMouseDown) onMouseDown(m);
    // The handler runs first. A right press then opens the attached menu when that menu is set to
    // pop up by itself.
    if (m.button == MouseButton::Right && popupMenu && popupMenu->autoPopup) popupMenu->popup();
    return true;
}

void Control::handleMessage(Message& m) {
    // A registered handler replaces the built-in handling below completely, including key
    // dispatch.
    if (auto it = messageHandlers.find(m.msg); it != messageHandlers.end()) {
        it->second(m);
        return;
    }
    switch (m.msg) {
        case WM_DROPFILES:
            if (acceptFiles && onDropFiles) onDropFiles(m.files);
            break;
        // Keys from messages arrive with an empty ShiftState.
        case WM_KEYDOWN: keyDown(static_cast<std::uint16_t>(m.wParam)); break;
        case WM_KEYUP: keyUp(static_cast<std::uint16_t>(m.wParam)); break;
        default: break;
    }
}

void Control::dump(DumpWriter& w) const {
    // A hidden control writes nothing, and neither do its children. The line holds kind, name and
    // dumpState, then cursor, disabled and focused marks when they apply.
    if (!visible_) return;
    std::string line = std::string(kind()) + " " + name();
    std::string st = dumpState();
    if (!st.empty()) line += " " + st;
    if (cursor != Cursor::Default) line += std::string(" cursor=") + CursorName(cursor);
    if (!enabled_) line += " disabled";
    if (focused()) line += " focused";
    w.line(line);
    w.indent();
    dumpChildren(w);
    w.outdent();
}

void Control::dumpChildren(DumpWriter& w) const {
    for (const Control* c : children_) c->dump(w);
}

}  // namespace orvo::ui
