// The base of everything a form holds. A Component has a name and belongs to
// one form (timers, pop-up menus, the progress dialog); a Control is a
// component that is also a window: it has a parent, children, bounds,
// alignment, visible and enabled state, and the events a person's mouse and
// keyboard raise.
//
// Forms and their controls are C++ objects owned by whoever declares them
// (usually as members of the form class); a control registers with its
// parent and form on construction and leaves them on destruction, so the
// order of declaration is the order of creation, the order of the dump and
// the order of alignment within one side. Not thread-safe: everything here
// belongs to the interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/message.h"

namespace orvo::ui {

class Form;
class PopupMenu;
class DumpWriter;

// Windows virtual-key codes of the keys the programs handle.
enum Key : std::uint16_t {
    VK_NONE = 0,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_F1 = 0x70,
};

// Modifier keys held with a key.
struct ShiftState {
    bool ctrl = false, shift = false, alt = false;
    bool operator==(const ShiftState&) const = default;
};

// A key with its modifiers, as menu shortcuts name them.
struct Shortcut {
    std::uint16_t key = VK_NONE;
    ShiftState shift;

    static Shortcut Ctrl(char letter);
    static Shortcut Of(std::uint16_t vk, ShiftState s = {}) { return Shortcut{vk, s}; }
    bool empty() const { return key == VK_NONE; }
    bool operator==(const Shortcut&) const = default;
    // "Ctrl+A", "Del", "Shift+F1"; "" when empty.
    std::string text() const;
    // Reads the form text() writes (case of key names ignored); false when
    // the text names no key.
    static bool Parse(const std::string& text, Shortcut& out);
};

enum class Align { None, Top, Bottom, Left, Right, Client, Custom };

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

enum class MouseButton { Left, Right, Middle };

// Where a mouse press landed, for list-like controls.
struct MouseInfo {
    MouseButton button = MouseButton::Left;
    ShiftState shift;
    int x = 0, y = 0;
    int item = -1;            // the row or entry hit, -1 none
    bool onCheckBox = false;  // the press hit the row's check box
};

// A row, entry, tab or button as the action driver names it: "#N" is the
// N-th (from 0), anything else its text; a leading "+" asks to add the row
// to a multi-row selection instead of replacing it.
struct RowRef {
    std::string text;  // as written, less a leading "+"
    int index = -1;    // N of "#N"; -1 when the text names the row
    bool add = false;
    static RowRef Parse(const std::string& written);
    static RowRef ByText(std::string t) { return RowRef{std::move(t), -1, false}; }
};

// The mouse actions the driver plays on a control (--mouse).
enum class MouseAction { Down, Move, Up };

// What a control made of an action the driver handed it: done, refused (no
// such row, a value it does not take, hidden or disabled), or not an action
// this kind of control takes at all.
enum class Drive { Done, Refused, NotTaken };
inline Drive DriveOf(bool done) { return done ? Drive::Done : Drive::Refused; }

// Mouse cursors: the screen's (Application::cursor) and a control's own,
// shown while the mouse is over it.
enum class Cursor { Default, HourGlass, Arrow, Cross, Drag, No, HandPoint };
const char* CursorName(Cursor c);

class Component {
public:
    // `owner` is the form (or a control of it) the component belongs to;
    // nullptr for a free-standing one.
    Component(Component* owner, std::string name);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const std::string& name() const { return name_; }
    // The form this component belongs to (itself for a form).
    Form* form() const { return form_; }
    virtual const char* kind() const = 0;

    int tag = 0;

    // Writes this component's dump lines (its own line and, for containers,
    // its children). Only showing things are dumped.
    virtual void dump(DumpWriter& w) const;

protected:
    friend class Form;
    void setForm(Form* f) { form_ = f; }
    bool isForm_ = false;  // the component is the form itself

private:
    std::string name_;
    Form* form_ = nullptr;
};

class Control : public Component {
public:
    // `parent` is the window this control lies in (a form or a container);
    // nullptr for a form.
    Control(Control* parent, std::string name);
    ~Control() override;

    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }
    // Moves this control just before `sibling` among its parent's children
    // (the order of dumps and layout); nothing when they are no siblings.
    void placeBefore(const Control* sibling);

    bool visible() const { return visible_; }
    virtual void setVisible(bool v);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // Visible here and in every parent up to a visible form.
    bool showing() const;
    // Enabled here and in every parent.
    bool effectivelyEnabled() const;

    const Bounds& bounds() const { return bounds_; }
    void setBounds(int left, int top, int width, int height);
    int left() const { return bounds_.left; }
    int top() const { return bounds_.top; }
    int width() const { return bounds_.width; }
    int height() const { return bounds_.height; }
    void setWidth(int w);
    void setHeight(int h);
    Align align() const { return align_; }
    void setAlign(Align a);
    // Client area of a container: its bounds less the border; (0,0,w,h) here.
    virtual Bounds clientRect() const { return {0, 0, bounds_.width, bounds_.height}; }
    // Lays the aligned children out: top ones from the top in creation
    // order, then bottom ones from the bottom, left ones, right ones, and
    // client ones filling what is left. Runs after every size or
    // alignment change.
    void realign();

    // Focus lies with one control of a form; a control that is not showing
    // or not enabled cannot take it (false).
    bool setFocus();
    bool focused() const;

    // A pop-up menu a right click opens (not owned).
    PopupMenu* popupMenu = nullptr;
    // Accepts files dropped on it (the shell's drop target registration).
    bool acceptFiles = false;
    bool tabStop = true;
    // The cursor shown over the control (the dump says "cursor=...").
    Cursor cursor = Cursor::Default;

    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void(std::uint16_t& key, ShiftState)> onKeyDown;
    std::function<void(std::uint16_t& key, ShiftState)> onKeyUp;
    std::function<void(const MouseInfo&)> onMouseDown;
    std::function<void()> onResize;
    // Files dropped on the control, when no message hook took them.
    std::function<void(const std::vector<std::string>&)> onDropFiles;
    // Handlers for window messages by number (a form's message methods).
    std::map<std::uint32_t, std::function<void(Message&)>> messageHandlers;

    // A person's actions on the control; each fires what the real one would
    // and does nothing on a control that is hidden or disabled (false).
    virtual bool click();
    virtual bool dblClick();
    bool keyDown(std::uint16_t key, ShiftState s = {});
    bool keyUp(std::uint16_t key, ShiftState s = {});
    virtual bool mouseDown(const MouseInfo& m);

    // Dispatches a message addressed to this control.
    virtual void handleMessage(Message& m);

    // --- Hooks of the action driver ---------------------------------------
    // A control says here what a person's action means for it, so the driver
    // needs no list of control kinds: a new control plugs in by overriding
    // the ones it takes. Each goes through the person's methods above (same
    // events, same refusal when hidden or disabled); the defaults take
    // nothing.
    // Picks a row, entry, tab, radio button or thumbnail (--select, and
    // --fill of a list in a dialog).
    virtual Drive selectRow(const RowRef& row) {
        (void)row;
        return Drive::NotTaken;
    }
    // Whether selectRow takes rows added to a selection ("+ROW"); the driver
    // hands such rows only to controls that say so.
    virtual bool selectsManyRows() const { return false; }
    // Clicks a column header, by caption or "#N" (--column).
    virtual Drive pressColumn(const RowRef& column) {
        (void)column;
        return Drive::NotTaken;
    }
    // Clicks a row's check box (--check).
    virtual Drive checkRow(const RowRef& row) {
        (void)row;
        return Drive::NotTaken;
    }
    // Types over the whole value (--set, --fill): texts, numbers, a combo's
    // text.
    virtual Drive typeText(const std::string& text) {
        (void)text;
        return Drive::NotTaken;
    }
    // Clicks a two-state control until it shows `on` (--fill of a check box).
    virtual Drive toggleTo(bool on) {
        (void)on;
        return Drive::NotTaken;
    }
    // The left button pressed, the mouse moved or the button released at
    // (x, y) of the control (--mouse).
    virtual Drive mouseAt(MouseAction action, int x, int y) {
        (void)action, (void)x, (void)y;
        return Drive::NotTaken;
    }
    // The caption of a control a click presses (push and radio buttons);
    // --click and --answer find it by this. "" for none.
    virtual std::string pressCaption() const { return {}; }
    // The modal result pressing it gives its dialog (--answer OK finds the
    // button by it); None for none.
    virtual Result pressResult() const { return Result::None; }

    // Text shown for the control in the dump after its kind and name.
    virtual std::string dumpState() const { return ""; }
    void dump(DumpWriter& w) const override;

protected:
    // What the control itself does with a key a person pressed, after
    // onKeyDown (which may change the key or clear it to VK_NONE).
    virtual void keyDefault(std::uint16_t key, ShiftState s) { (void)key, (void)s; }
    virtual void dumpChildren(DumpWriter& w) const;

private:
    friend class Form;
    void boundsChanged(bool sizeChanged);

    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    bool visible_ = true;
    bool enabled_ = true;
    Bounds bounds_;
    Align align_ = Align::None;
};

// A whole decimal number that fits an int (optional "-"); false otherwise.
bool ParseWholeInt(const std::string& s, int& out);

// Removes "&" accelerator marks ("&&" stays one "&") and surrounding blanks:
// the text menus are matched by.
std::string StripAccelerator(const std::string& caption);

}  // namespace orvo::ui
