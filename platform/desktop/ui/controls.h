// The standard controls of the headless toolkit. Each holds its state and
// fires the events a real one would, by one set of rules:
// - a change event fires only when a value really changes;
// - setting a check box's Checked or a radio group's index from code fires
//   its click (when the value changes);
// - setting a list box's or a combo box's index, or a page control's active
//   page, from code fires nothing;
// - a person's action (the methods named after it: click, select, type...)
//   fires what the real control fires and does nothing on a control that is
//   hidden or disabled (they return false then).
// Texts are Windows-1252 bytes. Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/control.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::ui {

class Label : public Control {
public:
    Label(Control* parent, std::string name, std::string caption = "");
    const char* kind() const override { return "Label"; }
    std::string caption;
    // Drawn in the bold face of its font (the dump says "bold").
    bool fontBold = false;
    // Its font's size in points; 0: its form's (the dump says "size=N").
    int fontSize = 0;
    std::string dumpState() const override;
};

class Button : public Control {
public:
    Button(Control* parent, std::string name, std::string caption = "", Result modalResult = Result::None);
    const char* kind() const override { return "Button"; }
    std::string caption;
    // Pressing it gives its form this modal result (before onClick, which may
    // set the form's result back to None to keep a dialog open).
    Result modalResult = Result::None;
    bool isDefault = false;  // Enter presses it
    bool isCancel = false;   // Escape presses it
    bool click() override;
    std::string dumpState() const override;
    std::string pressCaption() const override { return caption; }
    Result pressResult() const override { return modalResult; }

protected:
    void keyDefault(std::uint16_t key, ShiftState s) override;  // Enter and Space press it
};

class Edit : public Control {
public:
    Edit(Control* parent, std::string name, std::string text = "");
    const char* kind() const override { return "Edit"; }
    const std::string& text() const { return text_; }
    // From code: onChange when the text differs. maxLength limits typing only.
    void setText(std::string t);
    // A person typing over the whole text: cut to maxLength bytes (never
    // inside a character), refused on a read-only edit and, on a
    // number-only one, when it holds anything but the digits 0-9. The
    // change comes first, then the key-up of the last key typed (its
    // virtual key for a digit, letter or blank; Backspace when the text
    // typed is empty), as a person's typing fires them.
    bool type(const std::string& t);
    int maxLength = 0;  // 0 = no limit
    bool numbersOnly = false;
    char passwordChar = 0;
    bool readOnly = false;
    std::function<void()> onChange;
    std::string dumpState() const override;
    Drive typeText(const std::string& t) override { return DriveOf(type(t)); }

private:
    std::string text_;
};

// A multi-line edit; the text holds lines separated by "\r\n".
class Memo : public Edit {
public:
    Memo(Control* parent, std::string name, std::string text = "") : Edit(parent, std::move(name), std::move(text)) {}
    const char* kind() const override { return "Memo"; }
    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);
    // Line ends typed as "\n" become "\r\n".
    Drive typeText(const std::string& t) override;
};

class CheckBox : public Control {
public:
    CheckBox(Control* parent, std::string name, std::string caption = "", bool checked = false);
    const char* kind() const override { return "CheckBox"; }
    std::string caption;
    bool checked() const { return checked_; }
    // Fires onClick when the state changes, from code too.
    void setChecked(bool c);
    // A person's click toggles the box (and so fires onClick).
    bool click() override;
    std::string dumpState() const override;
    Drive toggleTo(bool on) override;

private:
    bool checked_ = false;
};

// A group of radio buttons, one chosen.
class RadioGroup : public Control {
public:
    RadioGroup(Control* parent, std::string name, std::string caption = "", std::vector<std::string> items = {});
    const char* kind() const override { return "RadioGroup"; }
    std::string caption;
    std::vector<std::string> items;
    // The buttons are laid out in this many columns (the dump says so when
    // more than one).
    int columns = 1;
    int itemIndex() const { return index_; }
    // Fires onClick when the index changes, from code too.
    void setItemIndex(int i);
    // A person choosing the button with this caption (ignoring "&"). False
    // when there is none.
    bool select(const std::string& caption);
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;
    // "#N" beyond the buttons is taken as a caption.
    Drive selectRow(const RowRef& row) override;

private:
    int index_ = -1;
};

enum class ComboStyle { DropDown, DropDownList };

// The entry a person means by `want`: the first equal to it, else the first
// equal to it without accelerator marks; -1 none.
int IndexOfCaption(const std::vector<std::string>& items, const std::string& want);

class ComboBox : public Control {
public:
    ComboBox(Control* parent, std::string name, ComboStyle style = ComboStyle::DropDownList);
    const char* kind() const override { return "ComboBox"; }
    ComboStyle style;
    std::vector<std::string> items;
    int itemIndex() const { return index_; }
    // From code: no event. Out of range selects nothing (-1).
    void setItemIndex(int i);
    // The selected item's text, or the typed text of a drop-down.
    std::string text() const;
    void setText(std::string t);
    void clear();
    // A person picking an entry: onChange when the index changes.
    bool select(int i);
    bool select(const std::string& item);
    std::function<void()> onChange;
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;
    Drive selectRow(const RowRef& row) override;
    // A drop-down takes any text (onChange when it changes); a drop-down
    // list only one of its entries.
    Drive typeText(const std::string& t) override;

private:
    int index_ = -1;
    std::string text_;
};

class ListBox : public Control {
public:
    ListBox(Control* parent, std::string name);
    const char* kind() const override { return "ListBox"; }
    std::vector<std::string> items;
    int itemIndex() const { return index_; }
    // From code: no event.
    void setItemIndex(int i);
    void clear();
    // A person clicking an entry: onClick (the real list fires it on every
    // click, also on the selected entry).
    bool select(int i);
    bool select(const std::string& item);
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;
    Drive selectRow(const RowRef& row) override;

protected:
    // Up, Down, Home and End move the selection as a click would (onClick).
    void keyDefault(std::uint16_t key, ShiftState s) override;

private:
    int index_ = -1;
};

enum class BevelKind { None, Lowered, Raised };

class Panel : public Control {
public:
    Panel(Control* parent, std::string name, std::string caption = "");
    const char* kind() const override { return "Panel"; }
    std::string caption;
    BevelKind bevelOuter = BevelKind::Raised;
    std::string dumpState() const override;
};

// A panel with a caption bar and a close button.
class CaptionPanel : public Panel {
public:
    enum class CaptionButton { Close };
    CaptionPanel(Control* parent, std::string name, std::string caption = "");
    const char* kind() const override { return "CaptionPanel"; }
    // The close button pressed: the panel hides, then onButtonClick.
    std::function<void(CaptionButton)> onButtonClick;
    bool pressClose();
    // A click on the panel presses its close button.
    bool click() override { return pressClose(); }
};

// Resizes the control before it on its side (the nearest earlier sibling
// with the same alignment) when dragged.
class Splitter : public Control {
public:
    Splitter(Control* parent, std::string name, Align side);
    const char* kind() const override { return "Splitter"; }
    int minSize = 30;
    // The proposed size of the resized control; may change it or refuse.
    std::function<void(int& newSize, bool& accept)> onCanResize;
    std::function<void()> onMoved;
    // The control it resizes, nullptr when none.
    Control* resized() const;
    // A person dragging it so the resized control gets `newSize`: asks
    // onCanResize, resizes, realigns and fires onMoved. False when refused.
    bool drag(int newSize);
    std::string dumpState() const override;
};

class ToolButton;

class ToolBar : public Control {
public:
    ToolBar(Control* parent, std::string name);
    const char* kind() const override { return "ToolBar"; }
    // The button with this caption (ignoring "&" and blanks), nullptr none.
    ToolButton* find(const std::string& caption) const;
};

enum class ToolButtonStyle { Button, Check, DropDown, Separator };

class ToolButton : public Control {
public:
    ToolButton(ToolBar* bar, std::string name, std::string caption, ToolButtonStyle style = ToolButtonStyle::Button);
    const char* kind() const override { return "ToolButton"; }
    std::string caption;
    ToolButtonStyle style;
    bool down = false;  // a check button's state
    int imageIndex = -1;
    // The menu of a drop-down button (not owned).
    PopupMenu* dropdownMenu = nullptr;
    // Toggles a check button, then onClick.
    bool click() override;
    std::string dumpState() const override;
};

class PageControl;

class TabSheet : public Control {
public:
    TabSheet(PageControl* pages, std::string name, std::string caption);
    const char* kind() const override { return "TabSheet"; }
    std::string caption;
    bool tabVisible = true;
    int pageIndex() const;
    std::string dumpState() const override;
};

class PageControl : public Control {
public:
    PageControl(Control* parent, std::string name);
    const char* kind() const override { return "PageControl"; }
    std::vector<TabSheet*> pages() const;
    int pageCount() const { return static_cast<int>(pages().size()); }
    TabSheet* activePage() const { return active_; }
    int activePageIndex() const;
    // From code: no event. Only the active page of a page control shows.
    void setActivePage(TabSheet* p);
    void setActivePageIndex(int i);
    // A person clicking a tab: onChanging (may refuse), then onChange when
    // the page changed.
    bool selectTab(const std::string& caption);
    bool selectTab(int i);
    std::function<void(bool& allow)> onChanging;
    std::function<void()> onChange;
    std::string dumpState() const override;
    Drive selectRow(const RowRef& row) override;

protected:
    void dumpChildren(DumpWriter& w) const override;

private:
    friend class TabSheet;
    TabSheet* active_ = nullptr;
};

// Tabs without pages: the program shows what belongs to the chosen tab.
class TabControl : public Control {
public:
    TabControl(Control* parent, std::string name, std::vector<std::string> tabs = {});
    const char* kind() const override { return "TabControl"; }
    std::vector<std::string> tabs;
    int tabIndex() const { return index_; }
    // From code: no event.
    void setTabIndex(int i);
    // A person clicking a tab: onChanging (may refuse), then onChange.
    bool selectTab(int i);
    bool selectTab(const std::string& caption);
    std::function<void(bool& allow)> onChanging;
    std::function<void()> onChange;
    std::string dumpState() const override;
    Drive selectRow(const RowRef& row) override;

private:
    int index_ = -1;
};

struct StatusPanel {
    std::string text;
    int width = 50;
};

class StatusBar : public Control {
public:
    StatusBar(Control* parent, std::string name, int panelCount = 1);
    const char* kind() const override { return "StatusBar"; }
    std::vector<StatusPanel> panels;
    StatusPanel& panel(int i) { return panels.at(static_cast<std::size_t>(i)); }
    bool simplePanel = false;
    std::string simpleText;
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;
};

// Holds a picture: a bitmap in memory (`picture`), and the file it came
// from with its size. setPicture only names a file and its size (a picture
// the window shows without reading it here, such as the splash bitmap).
class Image : public Control {
public:
    Image(Control* parent, std::string name);
    const char* kind() const override { return "Image"; }
    // The picture's pixels; empty when the image holds none in memory.
    graphics::Bitmap picture;
    void setPicture(std::string file, int width, int height);
    // Reads the file into `picture` (any format the graphics layer reads).
    // Raises graphics::PictureError, and keeps what it held, when the file
    // cannot be read.
    void loadFromFile(const std::string& file);
    // Shows a bitmap made in memory (no file).
    void setBitmap(graphics::Bitmap bitmap);
    void clear();
    bool empty() const { return file_.empty() && picture.empty(); }
    const std::string& pictureFile() const { return file_; }
    int pictureWidth() const { return pw_; }
    int pictureHeight() const { return ph_; }
    bool stretch = false;
    bool center = false;
    bool proportional = false;
    // An animated picture plays.
    bool animate = false;
    // The mouse over the image: moves (any button state) and a button's
    // release, with the position in the image's coordinates.
    std::function<void(const MouseInfo&)> onMouseMove;
    std::function<void(const MouseInfo&)> onMouseUp;
    bool mouseMove(const MouseInfo& m);
    bool mouseUp(const MouseInfo& m);
    Drive mouseAt(MouseAction action, int x, int y) override;
    std::string dumpState() const override;

private:
    std::string file_;
    int pw_ = 0, ph_ = 0;
};

class TrackBar : public Control {
public:
    TrackBar(Control* parent, std::string name, int min = 0, int max = 10);
    const char* kind() const override { return "TrackBar"; }
    int min() const { return min_; }
    int max() const { return max_; }
    void setRange(int min, int max);
    int position() const { return pos_; }
    // Clamped to the range; onChange when the position changes (from code
    // too, as the real one does).
    void setPosition(int p);
    // A person's drag: a press at the old position (onPress), the move
    // (onChange when it moved) and the release at the new one (onRelease).
    bool slide(int p);
    std::function<void()> onChange;
    std::function<void(int position)> onPress;
    std::function<void(int position)> onRelease;
    std::string dumpState() const override;
    Drive typeText(const std::string& t) override;  // a number: slides there

private:
    int min_, max_, pos_;
};

// A bar that shows a position between a minimum and a maximum; it fires
// nothing.
class ProgressBar : public Control {
public:
    ProgressBar(Control* parent, std::string name, int min = 0, int max = 100);
    const char* kind() const override { return "ProgressBar"; }
    int min() const { return min_; }
    int max() const { return max_; }
    // A maximum below the minimum is raised to it; the position is kept
    // inside the range.
    void setRange(int min, int max);
    int position() const { return pos_; }
    void setPosition(int p);  // clamped to the range
    std::string dumpState() const override;

private:
    int min_, max_, pos_;
};

class SpinEdit : public Control {
public:
    SpinEdit(Control* parent, std::string name, int min = 0, int max = 100, int value = 0);
    const char* kind() const override { return "SpinEdit"; }
    int minValue, maxValue;  // both 0: no limits
    int increment = 1;
    int value() const { return value_; }
    // Clamped into the limits; onChange when the value changes.
    void setValue(int v);
    bool type(int v);  // a person's entry; refused with typing off
    bool up();         // the arrow buttons
    bool down();
    // Off: the field takes no typed keys and changes only by its arrows;
    // the driver's typing then steps the arrows until the value is reached
    // (refused when the arrows cannot reach it).
    bool editorEnabled = true;
    std::function<void()> onChange;
    std::string dumpState() const override;
    Drive typeText(const std::string& t) override;  // a number

private:
    bool step(int by);
    int value_;
};

// Thumbnails of picture files, one selected.
class ThumbView : public Control {
public:
    ThumbView(Control* parent, std::string name);
    const char* kind() const override { return "ThumbView"; }
    // Extensions listed by setDirectory, lower case with the dot (".jpg");
    // empty lists every file.
    std::vector<std::string> extensions;
    // Points the view at a folder: its files whose extension is listed
    // (ignoring case), hidden and system files left out, sorted by name
    // ignoring case. A missing folder gives an empty view.
    void setDirectory(const std::string& folder);
    const std::string& directory() const { return folder_; }
    // Shows these files (paths) in this order; the selection is dropped.
    void setFiles(std::vector<std::string> files);
    const std::vector<std::string>& files() const { return files_; }
    void clear() { setFiles({}); }
    int selectedIndex() const { return index_; }
    std::string selectedFile() const;
    // From code: no event.
    void setSelectedIndex(int i);
    // A person's click on a thumbnail (by index or by name part of the file,
    // ignoring case): selects it, then onMouseDown and onClick.
    bool select(int i);
    bool select(const std::string& fileName);
    int thumbSize = 100;
    int spacing = 4;
    // Reading a folder (setDirectory) is a scan: onStartScanning with the
    // number of files found, onScanProgress for each (from 1; setting `stop`
    // ends the scan, and the view lists the files scanned so far), then
    // onStopScanning.
    std::function<void(int count)> onStartScanning;
    std::function<void(int position, bool& stop)> onScanProgress;
    std::function<void()> onStopScanning;
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;
    Drive selectRow(const RowRef& row) override;

protected:
    // Arrow keys move the selection (no event: the view's own key handlers
    // read the new selection).
    void keyDefault(std::uint16_t key, ShiftState s) override;

private:
    std::vector<std::string> files_;
    std::string folder_;
    int index_ = -1;
};

// A non-visual timer. While enabled it falls due every `interval` ms of the
// application's program time (Application::advance, Application::run); one
// made while no application lives fires only through fire().
class Timer : public Component {
public:
    Timer(Component* owner, std::string name, unsigned interval = 1000, bool enabled = true);
    ~Timer() override;
    const char* kind() const override { return "Timer"; }
    bool enabled() const { return enabled_; }
    // Switching on (again) restarts the interval.
    void setEnabled(bool e);
    unsigned interval() const { return interval_; }
    void setInterval(unsigned ms);
    std::function<void()> onTimer;
    // Fires onTimer now when enabled (tests and the action driver); false
    // when the timer is off.
    bool fire();
    std::uint64_t due() const { return due_; }
    int id() const { return id_; }

private:
    friend class Application;
    void restart();
    bool enabled_;
    unsigned interval_;
    std::uint64_t due_ = 0;
    int id_;
};

// A progress window shown while a long operation runs; shows in the dump
// while open.
class ProgressDialog : public Component {
public:
    ProgressDialog(Component* owner, std::string name);
    const char* kind() const override { return "ProgressDialog"; }
    std::string caption;
    std::string text;
    int min = 0, max = 100;
    int position() const { return pos_; }
    void setPosition(int p);  // clamped to min..max
    void stepIt(int by = 1) { setPosition(pos_ + by); }
    void show();
    void close();
    bool showing() const { return showing_; }
    // How often it was shown (tests).
    int timesShown() const { return shown_; }
    void dump(DumpWriter& w) const override;

private:
    int pos_ = 0;
    bool showing_ = false;
    int shown_ = 0;
};

// The colour dialog: execute() runs a modal form "ColorDialog" ("Color")
// whose spin edits Red, Green and Blue (0..255) start at `color`, through
// the answerer like every dialog (--fill Red=255 --answer OK); OK takes the
// three values into `color` (true), anything else leaves it (false).
class ColorDialog : public Component {
public:
    ColorDialog(Component* owner, std::string name, graphics::Color color = graphics::kBlack);
    const char* kind() const override { return "ColorDialog"; }
    graphics::Color color;
    bool execute();
    // Shows in its form's dump as "ColorDialog NAME color=R,G,B".
    void dump(DumpWriter& w) const override;
};

}  // namespace orvo::ui
