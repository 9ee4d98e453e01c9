/*
 * Implements the concrete controls and components on top of Control. Each control holds its own
 * value (text, check state, selected index, position or file list). Its person-style methods first
 * check Usable (showing and effectively enabled), then change the value and fire the events a real
 * interaction would. The driver hooks (selectRow, typeText, toggleTo, mouseAt) turn a RowRef or
 * text into those methods and report the outcome as a Drive, while plain setters change the value
 * with fewer or no events. dumpState and the dump overrides write each value, with item lists
 * indented under the control, and Timer, ProgressDialog and ColorDialog are form components
 * without a window.
 */
#include "platform/desktop/ui/controls.h"

#include <algorithm>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::ui {

// Tries the exact caption first, then compares with accelerator marks ignored on both sides. For
// items {"&Open", "Save"} and want "Open", the first pass fails and the second returns 0. Returns
// -1 when nothing matches, which every select(int) below refuses.
int IndexOfCaption(const std::vector<std::string>& items, const std::string& want) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == want) return static_cast<int>(i);
    }
    std::string bare = StripAccelerator(want);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (StripAccelerator(items[i]) == bare) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// The common refusal test of the person-style actions here.
bool Usable(const Control& c) { return c.showing() && c.effectivelyEnabled(); }

// Writes one quoted line per item and marks the one at `selected`; -1 marks none.
void DumpItems(DumpWriter& w, const std::vector<std::string>& items, int selected) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string line = Quote(items[i]);
        if (static_cast<int>(i) == selected) line += " selected";
        w.line(line);
    }
}

}  // namespace

// --- Label, Button ---------------------------------------------------------------------

Label::Label(Control* parent, std::string name, std::string c)
    : Control(parent, std::move(name)), caption(std::move(c)) {}
// A fontSize of 0 is left out of the dump.
std::string Label::dumpState() const {
    return Quote(caption) + (fontBold ? " bold" : "") + (fontSize ? " size=" + std::to_string(fontSize) : "");
}

Button::Button(Control* parent, std::string name, std::string c, Result mr)
    : Control(parent, std::move(name)), caption(std::move(c)), modalResult(mr) {}

bool Button::click() {
    if (!Usable(*this)) return false;
    // The form's modal result is set before onClick, so the handler runs with it already in place
    // and may overwrite it.
    if (modalResult != Result::None) {
        if (Form* f = form()) f->modalResult = modalResult;
    }
    if (onClick) onClick();
    return true;
}

void Button::keyDefault(std::uint16_t key, ShiftState) {
    // Enter and Space press the button through the same refusal test as a mouse click.
    if (key == VK_RETURN || key == VK_SPACE) click();
}

std::string Button::dumpState() const {
    std::string s = Quote(caption);
    if (isDefault) s += " default";
    return s;
}

// --- Edit, Memo -----------------------------------------------------------------------

Edit::Edit(Control* parent, std::string name, std::string t) : Control(parent, std::move(name)), text_(std::move(t)) {}

void Edit::setText(std::string t) {
    // Equal text fires nothing. Otherwise onChange fires, on programmatic changes as well as on
    // typing.
    if (t == text_) return;
    text_ = std::move(t);
    if (onChange) onChange();
}

namespace {

// The virtual key whose release ends a person's typing of `t`.
std::uint16_t LastKeyOf(const std::string& t) {
    // An empty value ends with a backspace, as if the last character had been erased. For "abc"
    // the key is 'C'; punctuation has no plain key here and gives VK_NONE.
    if (t.empty()) return VK_BACK;
    const char c = t.back();
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ') return static_cast<std::uint16_t>(c);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    return VK_NONE;
}

}  // namespace

bool Edit::type(const std::string& t) {
    // Replaces the whole value. Read-only edits refuse, and numbersOnly allows digits only, so
    // "-3" is refused while an empty string passes.
    if (!Usable(*this) || readOnly) return false;
    if (numbersOnly && t.find_first_not_of("0123456789") != std::string::npos) return false;
    // The value is cut to maxLength by text::CutBytes before it is stored; 0 or less means no
    // limit.
    const std::string typed = maxLength > 0 ? text::CutBytes(t, static_cast<std::size_t>(maxLength)) : t;
    setText(typed);
    // The key release comes after the text change, so an onKeyUp handler sees the new value.
    keyUp(LastKeyOf(typed));
    return true;
}

std::string Edit::dumpState() const {
    // With a password character, the dump shows one mask character per byte of the text instead of
    // the text.
    std::string s = "text=" + (passwordChar ? Quote(std::string(text_.size(), passwordChar)) : Quote(text_));
    if (maxLength > 0) s += " maxLength=" + std::to_string(maxLength);
    if (numbersOnly) s += " numbersOnly";
    if (readOnly) s += " readOnly";
    return s;
}

Drive Memo::typeText(const std::string& t) {
    std::string crlf;
    // Normalises line ends to CRLF. "a\nb" and "a\r\nb" both become "a\r\nb", and a CR not
    // followed by LF is dropped.
    for (char ch : t) {
        if (ch == '\n')
            crlf += "\r\n";
        else if (ch != '\r')
            crlf += ch;
    }
    return DriveOf(type(crlf));
}

std::vector<std::string> Memo::lines() const {
    std::vector<std::string> out;
    const std::string& t = text();
    // Empty text has no lines, not one empty line.
    if (t.empty()) return out;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = t.find('\n', from);
        std::string line = t.substr(from, at == std::string::npos ? std::string::npos : at - from);
        // Lines split on LF and lose a trailing CR, so CRLF and LF text read alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (at == std::string::npos) break;
        from = at + 1;
        // A final line end adds no empty last line: "a\r\nb\r\n" gives {"a", "b"}, the same as
        // "a\r\nb".
        if (from == t.size()) break;
    }
    return out;
}

void Memo::setLines(const std::vector<std::string>& ls) {
    std::string t;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        // Lines are joined with CRLF and no final break, then stored through setText so that
        // onChange fires on a real change.
        if (i) t += "\r\n";
        t += ls[i];
    }
    setText(t);
}

// --- CheckBox, RadioGroup ---------------------------------------------------------------

CheckBox::CheckBox(Control* parent, std::string name, std::string c, bool checked)
    : Control(parent, std::move(name)), caption(std::move(c)), checked_(checked) {}

void CheckBox::setChecked(bool c) {
    if (c == checked_) return;
    checked_ = c;
    // A check box reports every change of state through onClick, including programmatic ones;
    // setting the current state fires nothing.
    if (onClick) onClick();
}

bool CheckBox::click() {
    if (!Usable(*this)) return false;
    setChecked(!checked_);
    return true;
}

// Done without a click when the box already shows `on`, otherwise after exactly one click. A
// hidden or disabled box is refused either way.
Drive CheckBox::toggleTo(bool on) { return DriveOf(Usable(*this) && (checked_ == on || click())); }

std::string CheckBox::dumpState() const { return Quote(caption) + (checked_ ? " checked" : ""); }

RadioGroup::RadioGroup(Control* parent, std::string name, std::string c, std::vector<std::string> its)
    : Control(parent, std::move(name)), caption(std::move(c)), items(std::move(its)) {}

void RadioGroup::setItemIndex(int i) {
    // Anything outside -1..size-1 becomes -1 (no choice); onClick fires only on a real change.
    if (i < -1 || i >= static_cast<int>(items.size())) i = -1;
    if (i == index_) return;
    index_ = i;
    if (onClick) onClick();
}

bool RadioGroup::select(const std::string& c) {
    if (!Usable(*this)) return false;
    int i = IndexOfCaption(items, c);
    if (i < 0) return false;
    setItemIndex(i);
    return true;
}

Drive RadioGroup::selectRow(const RowRef& row) {
    // An in-range "#N" becomes that item's caption. An out-of-range one falls through to matching
    // the literal text "#N" as a caption.
    if (row.index >= 0 && row.index < static_cast<int>(items.size()))
        return DriveOf(select(items[static_cast<std::size_t>(row.index)]));
    return DriveOf(select(row.text));
}

std::string RadioGroup::dumpState() const {
    return columns > 1 ? Quote(caption) + " columns=" + std::to_string(columns) : Quote(caption);
}

void RadioGroup::dump(DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    // Each choice gets a line, with "(*)" for the chosen one and "( )" for the rest.
    for (std::size_t i = 0; i < items.size(); ++i)
        w.line(std::string(static_cast<int>(i) == index_ ? "(*) " : "( ) ") + Quote(items[i]));
    w.outdent();
}

// --- ComboBox, ListBox ------------------------------------------------------------------

ComboBox::ComboBox(Control* parent, std::string name, ComboStyle s) : Control(parent, std::move(name)), style(s) {}

void ComboBox::setItemIndex(int i) {
    // The stored text follows the index, and -1 clears it.
    if (i < -1 || i >= static_cast<int>(items.size())) i = -1;
    index_ = i;
    text_ = i >= 0 ? items[static_cast<std::size_t>(i)] : std::string();
}

std::string ComboBox::text() const {
    // A chosen item wins. With none chosen, only the DropDown style shows its own typed text.
    if (index_ >= 0 && index_ < static_cast<int>(items.size())) return items[static_cast<std::size_t>(index_)];
    return style == ComboStyle::DropDown ? text_ : std::string();
}

void ComboBox::setText(std::string t) {
    // A list-only combo can show only its items, so the text picks the matching caption or clears
    // the choice.
    if (style == ComboStyle::DropDownList) {
        setItemIndex(IndexOfCaption(items, t));
        return;
    }
    index_ = -1;
    // An editable combo keeps any text and marks the item it equals; with duplicate items, the
    // last equal one is chosen. No onChange fires here.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == t) index_ = static_cast<int>(i);
    }
    text_ = std::move(t);
}

void ComboBox::clear() {
    items.clear();
    index_ = -1;
    text_.clear();
}

bool ComboBox::select(int i) {
    if (!Usable(*this) || i < 0 || i >= static_cast<int>(items.size())) return false;
    // Re-selecting the current item succeeds without firing onChange.
    if (i == index_) return true;
    setItemIndex(i);
    if (onChange) onChange();
    return true;
}

bool ComboBox::select(const std::string& item) { return select(IndexOfCaption(items, item)); }

// Unlike RadioGroup, an out-of-range "#N" is refused by select(int) instead of being tried as
// text.
Drive ComboBox::selectRow(const RowRef& row) { return DriveOf(row.index >= 0 ? select(row.index) : select(row.text)); }

Drive ComboBox::typeText(const std::string& t) {
    // A list-only combo takes typed text only as an existing item's caption.
    if (style == ComboStyle::DropDownList) return DriveOf(select(t));
    if (!Usable(*this)) return Drive::Refused;
    std::string before = text();
    setText(t);
    // onChange fires only when the shown text actually changed. Typing the caption of the item
    // already selected fires nothing.
    if (text() != before && onChange) onChange();
    return Drive::Done;
}

std::string ComboBox::dumpState() const { return "text=" + Quote(text()) + " index=" + std::to_string(index_); }

void ComboBox::dump(DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    DumpItems(w, items, index_);
    w.outdent();
}

ListBox::ListBox(Control* parent, std::string name) : Control(parent, std::move(name)) {}

void ListBox::setItemIndex(int i) {
    if (i < -1 || i >= static_cast<int>(items.size())) i = -1;
    // Unlike select, a programmatic index change fires no event.
    index_ = i;
}

void ListBox::clear() {
    items.clear();
    index_ = -1;
}

bool ListBox::select(int i) {
    if (!Usable(*this) || i < 0 || i >= static_cast<int>(items.size())) return false;
    // onClick fires even when the index is already `i`, as a click on the selected row would.
    index_ = i;
    if (onClick) onClick();
    return true;
}

bool ListBox::select(const std::string& item) { return select(IndexOfCaption(items, item)); }

void ListBox::keyDefault(std::uint16_t key, ShiftState) {
    if (items.empty()) return;
    const int last = static_cast<int>(items.size()) - 1;
    int to;
    switch (key) {
        // From no selection, Down and Up both land on row 0. At the ends the index stays and no
        // event fires: with 5 rows and index 4, Down gives 4 and select is not called.
        case VK_DOWN: to = index_ < 0 ? 0 : std::min(index_ + 1, last); break;
        case VK_UP: to = index_ < 0 ? 0 : std::max(index_ - 1, 0); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = last; break;
        default: return;
    }
    if (to != index_) select(to);
}

Drive ListBox::selectRow(const RowRef& row) { return DriveOf(row.index >= 0 ? select(row.index) : select(row.text)); }

std::string ListBox::dumpState() const { return "index=" + std::to_string(index_); }

void ListBox::dump(DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    DumpItems(w, items, index_);
    w.outdent();
}

// --- Panels, splitter ---------------------------------------------------------------------

Panel::Panel(Control* parent, std::string name, std::string c)
    : Control(parent, std::move(name)), caption(std::move(c)) {}

std::string Panel::dumpState() const {
    // An uncaptioned panel dumps only its size, as in 200x40.
    std::string s = caption.empty() ? std::string() : Quote(caption) + " ";
    return s + std::to_string(width()) + "x" + std::to_string(height());
}

CaptionPanel::CaptionPanel(Control* parent, std::string name, std::string c)
    : Panel(parent, std::move(name), std::move(c)) {}

bool CaptionPanel::pressClose() {
    if (!Usable(*this)) return false;
    // The panel is hidden before onButtonClick, so the handler sees it closed and can show it
    // again.
    hide();
    if (onButtonClick) onButtonClick(CaptionButton::Close);
    return true;
}

Splitter::Splitter(Control* parent, std::string name, Align side) : Control(parent, std::move(name)) {
    // A splitter docks to a side and takes a 3-pixel thickness across that side; its length comes
    // from layout.
    setAlign(side);
    if (side == Align::Left || side == Align::Right)
        setWidth(3);
    else
        setHeight(3);
}

// The control a splitter sizes is the last visible sibling docked to the same side before it in
// child order. Children [Tree (Left), Splitter (Left), List (Client)] give Tree. With no such
// sibling the result is nullptr, and drag refuses.
Control* Splitter::resized() const {
    if (!parent()) return nullptr;
    Control* found = nullptr;
    for (Control* c : parent()->children()) {
        if (c == this) break;
        if (c->visible() && c->align() == align()) found = c;
    }
    return found;
}

bool Splitter::drag(int newSize) {
    if (!Usable(*this)) return false;
    Control* c = resized();
    if (!c) return false;
    // minSize decides by default, but onCanResize sees the size and may flip the answer either
    // way.
    bool accept = newSize >= minSize;
    if (onCanResize) onCanResize(newSize, accept);
    if (!accept) return false;
    if (align() == Align::Left || align() == Align::Right)
        c->setWidth(newSize);
    else
        c->setHeight(newSize);
    // The parent lays out again before onMoved, so the handler reads the new bounds of every
    // sibling.
    if (parent()) parent()->realign();
    if (onMoved) onMoved();
    return true;
}

std::string Splitter::dumpState() const {
    Control* c = resized();
    return c ? "resizes=" + c->name() : std::string();
}

// --- Tool bar -------------------------------------------------------------------------------

ToolBar::ToolBar(Control* parent, std::string name) : Control(parent, std::move(name)) {}

ToolButton* ToolBar::find(const std::string& c) const {
    // Captions compare without accelerator marks. Separators are never found, and the first match
    // wins.
    std::string want = StripAccelerator(c);
    for (Control* ch : children()) {
        auto* b = dynamic_cast<ToolButton*>(ch);
        if (b && b->style != ToolButtonStyle::Separator && StripAccelerator(b->caption) == want) return b;
    }
    return nullptr;
}

ToolButton::ToolButton(ToolBar* bar, std::string name, std::string c, ToolButtonStyle s)
    : Control(bar, std::move(name)), caption(std::move(c)), style(s) {}

bool ToolButton::click() {
    if (style == ToolButtonStyle::Separator || !Usable(*this)) return false;
    // A check button flips its down state before onClick, so the handler reads the new state.
    if (style == ToolButtonStyle::Check) down = !down;
    if (onClick) onClick();
    return true;
}

std::string ToolButton::dumpState() const {
    if (style == ToolButtonStyle::Separator) return "-";
    std::string s = Quote(caption);
    if (down) s += " down";
    if (dropdownMenu) s += " dropdown";
    return s;
}

// --- Pages -----------------------------------------------------------------------------------

TabSheet::TabSheet(PageControl* pages, std::string name, std::string c)
    : Control(pages, std::move(name)), caption(std::move(c)) {
    // A sheet fills its page control. The first sheet created becomes active without events.
    setAlign(Align::Client);
    if (!pages->active_) pages->active_ = this;
}

int TabSheet::pageIndex() const {
    // The index counts only sheets, so non-sheet children of the page control do not shift it. It
    // is -1 when the parent is not a page control or this sheet is not among its pages.
    auto* pc = dynamic_cast<PageControl*>(parent());
    if (!pc) return -1;
    auto ps = pc->pages();
    auto it = std::find(ps.begin(), ps.end(), this);
    return it == ps.end() ? -1 : static_cast<int>(it - ps.begin());
}

std::string TabSheet::dumpState() const { return Quote(caption); }

PageControl::PageControl(Control* parent, std::string name) : Control(parent, std::move(name)) {}

std::vector<TabSheet*> PageControl::pages() const {
    std::vector<TabSheet*> out;
    for (Control* c : children()) {
        if (auto* t = dynamic_cast<TabSheet*>(c)) out.push_back(t);
    }
    return out;
}

int PageControl::activePageIndex() const { return active_ ? active_->pageIndex() : -1; }

void PageControl::setActivePage(TabSheet* p) {
    // A page of another control is ignored, and nullptr leaves no page active. This is
    // programmatic, so neither onChanging nor onChange fires.
    if (p && p->parent() != this) return;
    active_ = p;
}

void PageControl::setActivePageIndex(int i) {
    auto ps = pages();
    setActivePage(i >= 0 && i < static_cast<int>(ps.size()) ? ps[static_cast<std::size_t>(i)] : nullptr);
}

bool PageControl::selectTab(int i) {
    auto ps = pages();
    if (!Usable(*this) || i < 0 || i >= static_cast<int>(ps.size())) return false;
    TabSheet* p = ps[static_cast<std::size_t>(i)];
    // A tab hidden from the strip or a disabled sheet cannot be picked.
    if (!p->tabVisible || !p->enabled()) return false;
    if (p == active_) return true;
    bool allow = true;
    // onChanging runs while the old page is still active and can veto the switch; onChange runs
    // after the switch.
    if (onChanging) onChanging(allow);
    if (!allow) return false;
    active_ = p;
    if (onChange) onChange();
    return true;
}

bool PageControl::selectTab(const std::string& c) {
    auto ps = pages();
    std::string want = StripAccelerator(c);
    for (std::size_t i = 0; i < ps.size(); ++i) {
        // Only tabs shown in the strip match a caption. i counts all sheets, which is the
        // numbering the int overload uses, so hidden sheets in between do not throw it off.
        if (ps[i]->tabVisible && StripAccelerator(ps[i]->caption) == want) return selectTab(static_cast<int>(i));
    }
    return false;
}

Drive PageControl::selectRow(const RowRef& row) {
    return DriveOf(row.index >= 0 ? selectTab(row.index) : selectTab(row.text));
}

std::string PageControl::dumpState() const {
    std::string s = "tabs=";
    bool first = true;
    for (TabSheet* p : pages()) {
        if (!p->tabVisible) continue;
        if (!first) s += ",";
        first = false;
        s += Quote(p->caption);
        // The active page's caption is followed by "*". Hidden tabs are left out of the list.
        if (p == active_) s += "*";
    }
    return s;
}

void PageControl::dumpChildren(DumpWriter& w) const {
    for (const Control* c : children()) {
        // Only the active sheet is dumped, as only it can be seen; other children of the page
        // control are dumped as usual.
        if (dynamic_cast<const TabSheet*>(c) && c != active_) continue;
        c->dump(w);
    }
}

// Starts on the first tab when there is one, else -1.
TabControl::TabControl(Control* parent, std::string name, std::vector<std::string> t)
    : Control(parent, std::move(name)), tabs(std::move(t)), index_(tabs.empty() ? -1 : 0) {}

void TabControl::setTabIndex(int i) {
    if (i < -1 || i >= static_cast<int>(tabs.size())) i = -1;
    index_ = i;
}

bool TabControl::selectTab(int i) {
    if (!Usable(*this) || i < 0 || i >= static_cast<int>(tabs.size())) return false;
    // Follows the same rules as PageControl::selectTab: reselecting succeeds quietly, onChanging
    // may veto, and onChange follows a real switch.
    if (i == index_) return true;
    bool allow = true;
    if (onChanging) onChanging(allow);
    if (!allow) return false;
    index_ = i;
    if (onChange) onChange();
    return true;
}

bool TabControl::selectTab(const std::string& c) { return selectTab(IndexOfCaption(tabs, c)); }

Drive TabControl::selectRow(const RowRef& row) {
    return DriveOf(row.index >= 0 ? selectTab(row.index) : selectTab(row.text));
}

std::string TabControl::dumpState() const {
    std::string s = "tabs=";
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (i) s += ",";
        s += Quote(tabs[i]);
        if (static_cast<int>(i) == index_) s += "*";
    }
    return s;
}

// --- Status bar, image ----------------------------------------------------------------------

StatusBar::StatusBar(Control* parent, std::string name, int panelCount) : Control(parent, std::move(name)) {
    // Docks to the bottom at 19 pixels high. A negative panel count gives no panels.
    setAlign(Align::Bottom);
    setHeight(19);
    panels.resize(static_cast<std::size_t>(std::max(0, panelCount)));
}

std::string StatusBar::dumpState() const { return simplePanel ? "simple=" + Quote(simpleText) : std::string(); }

void StatusBar::dump(DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    // In simple mode, the single text is in the control's own line and the panels are not listed.
    if (simplePanel) return;
    w.indent();
    for (std::size_t i = 0; i < panels.size(); ++i)
        w.line("[" + std::to_string(i) + "] " + Quote(panels[i].text) + " width=" + std::to_string(panels[i].width));
    w.outdent();
}

Image::Image(Control* parent, std::string name) : Control(parent, std::move(name)) {}

// Records a file and its size for the dump without changing `picture`.
void Image::setPicture(std::string file, int w, int h) {
    file_ = std::move(file);
    pw_ = w;
    ph_ = h;
}

void Image::setBitmap(graphics::Bitmap bitmap) {
    // A bitmap replaces any file reference, and the size comes from the bitmap.
    picture = std::move(bitmap);
    file_.clear();
    pw_ = picture.width();
    ph_ = picture.height();
}

void Image::clear() {
    picture = graphics::Bitmap();
    file_.clear();
    pw_ = ph_ = 0;
    animate = false;
}

bool Image::mouseMove(const MouseInfo& m) {
    if (!Usable(*this)) return false;
    if (onMouseMove) onMouseMove(m);
    return true;
}

bool Image::mouseUp(const MouseInfo& m) {
    if (!Usable(*this)) return false;
    if (onMouseUp) onMouseUp(m);
    return true;
}

Drive Image::mouseAt(MouseAction action, int x, int y) {
    // The driver's mouse acts as a left button with no modifiers and no item hit. A Down therefore
    // goes through Control::mouseDown but never opens a pop-up menu.
    MouseInfo m;
    m.x = x;
    m.y = y;
    switch (action) {
        case MouseAction::Down: return DriveOf(mouseDown(m));
        case MouseAction::Move: return DriveOf(mouseMove(m));
        case MouseAction::Up: return DriveOf(mouseUp(m));
    }
    return Drive::NotTaken;
}

std::string Image::dumpState() const {
    if (empty()) return "empty";
    // Only the file's name part is dumped, not its folder.
    std::string s = file_.empty() ? std::string("bitmap") : "picture=" + Quote(text::FileNamePart(file_));
    s += " " + std::to_string(pw_) + "x" + std::to_string(ph_);
    if (animate) s += " playing";
    return s;
}

// --- Track bar, spin edit --------------------------------------------------------------------

TrackBar::TrackBar(Control* parent, std::string name, int mn, int mx)
    : Control(parent, std::move(name)), min_(mn), max_(std::max(mn, mx)), pos_(mn) {}

void TrackBar::setRange(int mn, int mx) {
    min_ = mn;
    // A maximum below the minimum is raised to it. The position is re-clamped through setPosition,
    // so onChange fires if the position had to move.
    max_ = std::max(mn, mx);
    setPosition(pos_);
}

void TrackBar::setPosition(int p) {
    // For a range of 0..10, setPosition(15) stores 10. onChange fires only when the clamped value
    // differs from the current one.
    p = std::clamp(p, min_, max_);
    if (p == pos_) return;
    pos_ = p;
    if (onChange) onChange();
}

bool TrackBar::slide(int p) {
    if (!Usable(*this)) return false;
    // onPress gets the old position and onRelease the clamped new one, as a drag would report
    // them.
    if (onPress) onPress(pos_);
    setPosition(p);
    if (onRelease) onRelease(pos_);
    return true;
}

Drive TrackBar::typeText(const std::string& t) {
    int n = 0;
    // Text that is not a whole number is refused before the bar is touched.
    return DriveOf(ParseWholeInt(t, n) && slide(n));
}

std::string TrackBar::dumpState() const {
    return "position=" + std::to_string(pos_) + " range=" + std::to_string(min_) + ".." + std::to_string(max_);
}

ProgressBar::ProgressBar(Control* parent, std::string name, int mn, int mx)
    : Control(parent, std::move(name)), min_(mn), max_(std::max(mn, mx)), pos_(mn) {}

void ProgressBar::setRange(int mn, int mx) {
    min_ = mn;
    max_ = std::max(mn, mx);
    // Unlike the track bar, a progress bar fires no events.
    pos_ = std::clamp(pos_, min_, max_);
}

void ProgressBar::setPosition(int p) { pos_ = std::clamp(p, min_, max_); }

std::string ProgressBar::dumpState() const {
    return "position=" + std::to_string(pos_) + " range=" + std::to_string(min_) + ".." + std::to_string(max_);
}

SpinEdit::SpinEdit(Control* parent, std::string name, int mn, int mx, int v)
    : Control(parent, std::move(name)), minValue(mn), maxValue(mx), value_(v) {}

void SpinEdit::setValue(int v) {
    // Limits of 0 and 0 mean unlimited. Otherwise the value is clamped, with a maximum below the
    // minimum taken as the minimum.
    if (!(minValue == 0 && maxValue == 0)) v = std::clamp(v, minValue, std::max(minValue, maxValue));
    if (v == value_) return;
    value_ = v;
    if (onChange) onChange();
}

bool SpinEdit::type(int v) {
    // Typing needs the editor; the arrows in step work without it.
    if (!Usable(*this) || !editorEnabled) return false;
    setValue(v);
    return true;
}

bool SpinEdit::step(int by) {
    if (!Usable(*this)) return false;
    setValue(value_ + by);
    return true;
}

bool SpinEdit::up() { return step(increment); }
bool SpinEdit::down() { return step(-increment); }

Drive SpinEdit::typeText(const std::string& t) {
    int n = 0;
    if (!ParseWholeInt(t, n)) return Drive::Refused;
    if (editorEnabled) return DriveOf(type(n));
    // The arrows, one step at a time, as a person would press them; a value
    // no step lands on, or beyond the limits, is refused before any step.
    const bool limited = !(minValue == 0 && maxValue == 0);
    // With value 5, increment 5 and target 20, the distance of 15 is a multiple of 5, so up() runs
    // three times; a target of 22 is refused at once. The distance is taken in long long so that
    // subtracting two ints cannot overflow.
    const long long distance = static_cast<long long>(n) - value_;
    if (increment <= 0 || distance % increment != 0 || (limited && (n < minValue || n > maxValue)))
        return Drive::Refused;
    while (value_ != n) {
        const int before = value_;
        // A step that is refused or leaves the value unchanged ends the loop with Refused instead
        // of spinning.
        if (!(n > value_ ? up() : down()) || value_ == before) return Drive::Refused;
    }
    return Drive::Done;
}

std::string SpinEdit::dumpState() const { return "value=" + std::to_string(value_); }

// --- Thumbnails ---------------------------------------------------------------------------------

ThumbView::ThumbView(Control* parent, std::string name) : Control(parent, std::move(name)) {}

void ThumbView::setDirectory(const std::string& folder) {
    std::vector<files::FindData> found = files::FindAll(text::JoinPath(folder, "*"), 0);
    std::vector<std::string> names;
    for (const auto& f : found) {
        // Only plain files are listed. Folders, hidden and system entries and the . and .. names
        // are skipped.
        if (f.attributes & (files::kAttrDirectory | files::kAttrHidden | files::kAttrSystem)) continue;
        if (f.name == "." || f.name == "..") continue;
        std::string ext = text::Lower(text::ExtensionOf(f.name));
        // The extension is lower-cased before comparison, so filter entries must be lower case to
        // match. An empty filter takes every file.
        if (!extensions.empty() && std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
        names.push_back(f.name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Sorts case-insensitively, with byte order breaking ties, so names that differ only in
        // case always sort the same way.
        int c = text::CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::string> paths;
    if (onStartScanning) onStartScanning(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        paths.push_back(text::JoinPath(folder, names[i]));
        bool stop = false;
        if (onScanProgress) onScanProgress(static_cast<int>(i) + 1, stop);
        // A handler that sets stop keeps only the files counted so far, and onStopScanning still
        // runs.
        if (stop) break;
    }
    if (onStopScanning) onStopScanning();
    // setFiles clears the folder, so the folder is recorded after it.
    setFiles(std::move(paths));
    folder_ = folder;
}

void ThumbView::setFiles(std::vector<std::string> files) {
    files_ = std::move(files);
    folder_.clear();
    // New files drop the selection.
    index_ = -1;
}

std::string ThumbView::selectedFile() const {
    return index_ >= 0 && index_ < static_cast<int>(files_.size()) ? files_[static_cast<std::size_t>(index_)]
                                                                   : std::string();
}

void ThumbView::setSelectedIndex(int i) {
    if (i < -1 || i >= static_cast<int>(files_.size())) i = -1;
    index_ = i;
}

bool ThumbView::select(int i) {
    if (!Usable(*this) || i < 0 || i >= static_cast<int>(files_.size())) return false;
    index_ = i;
    MouseInfo m;
    m.item = i;
    // Selecting imitates a click: onMouseDown with the item hit, then onClick.
    if (onMouseDown) onMouseDown(m);
    if (onClick) onClick();
    return true;
}

bool ThumbView::select(const std::string& fileName) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // Matches the file name without its folder, case-insensitively, and the first match wins.
        if (text::EqualsNoCase(text::FileNamePart(files_[i]), fileName)) return select(static_cast<int>(i));
    }
    return false;
}

void ThumbView::keyDefault(std::uint16_t key, ShiftState) {
    if (files_.empty()) return;
    const int last = static_cast<int>(files_.size()) - 1;
    switch (key) {
        case VK_DOWN:
        // Arrow keys move the index as ListBox does, but fire no event.
        case VK_RIGHT: index_ = index_ < 0 ? 0 : std::min(index_ + 1, last); break;
        case VK_UP:
        case VK_LEFT: index_ = index_ < 0 ? 0 : std::max(index_ - 1, 0); break;
        default: break;
    }
}

Drive ThumbView::selectRow(const RowRef& row) { return DriveOf(row.index >= 0 ? select(row.index) : select(row.text)); }

std::string ThumbView::dumpState() const { return "count=" + std::to_string(files_.size()); }

void ThumbView::dump(DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        std::string line = Quote(text::FileNamePart(files_[i]));
        if (static_cast<int>(i) == index_) line += " selected";
        w.line(line);
    }
    w.outdent();
}

// --- Timer, progress ------------------------------------------------------------------------------

Timer::Timer(Component* owner, std::string name, unsigned interval, bool enabled)
    : Component(owner, std::move(name)), enabled_(enabled), interval_(interval), id_(uistate::NextTimerId()) {
    // The application knows the timer from construction. The due time counts from now even when
    // the timer is created disabled.
    if (Application* app = Application::current()) app->timerCreated(this);
    restart();
}

Timer::~Timer() {
    if (Application* app = Application::current()) app->timerGone(this);
}

void Timer::restart() {
    Application* app = Application::current();
    // Without an application the clock is taken as 0, so the due time is just the interval.
    due_ = (app ? app->now() : 0) + interval_;
}

void Timer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    // Enabling restarts the interval, while disabling keeps the old due time.
    if (e) restart();
}

void Timer::setInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    restart();
}

bool Timer::fire() {
    // A disabled timer does nothing, and fire itself does not move the due time.
    if (!enabled_) return false;
    if (onTimer) onTimer();
    return true;
}

ProgressDialog::ProgressDialog(Component* owner, std::string name) : Component(owner, std::move(name)) {}

// Clamped into min..max, with a max below min taken as min.
void ProgressDialog::setPosition(int p) { pos_ = std::clamp(p, min, std::max(min, max)); }

void ProgressDialog::show() {
    // shown_ counts separate showings; showing a dialog that is already open does not count again.
    if (showing_) return;
    showing_ = true;
    ++shown_;
}

void ProgressDialog::close() { showing_ = false; }

void ProgressDialog::dump(DumpWriter& w) const {
    // Written only while the dialog is open, with the position shown against max.
    if (!showing_) return;
    w.line("ProgressDialog " + name() + " " + Quote(caption) + " text=" + Quote(text) +
           " position=" + std::to_string(pos_) + "/" + std::to_string(max));
}

// --- ColorDialog ----------------------------------------------------------------------

ColorDialog::ColorDialog(Component* owner, std::string name, graphics::Color c)
    : Component(owner, std::move(name)), color(c) {}

bool ColorDialog::execute() {
    // A modal form built on the stack, with three 0..255 spin edits starting at the current
    // colour, OK as the default button and Cancel as the cancel button. The controls are declared
    // after the form, so they are destroyed first and leave it while it still exists.
    Form dialog("ColorDialog");
    dialog.caption = "Color";
    dialog.borderStyle = BorderStyle::Dialog;
    dialog.position = Position::MainFormCenter;
    dialog.setBounds(0, 0, 220, 150);
    SpinEdit red{&dialog, "Red", 0, 255, color.r};
    SpinEdit green{&dialog, "Green", 0, 255, color.g};
    SpinEdit blue{&dialog, "Blue", 0, 255, color.b};
    Button ok{&dialog, "OK", "OK", Result::Ok};
    Button cancel{&dialog, "Cancel", "Cancel", Result::Cancel};
    ok.isDefault = true;
    cancel.isCancel = true;
    // Any result but OK leaves `color` as it was and returns false.
    if (dialog.showModal() != Result::Ok) return false;
    // Values changed through the spin edits are clamped to 0..255, so the casts to 8 bits lose
    // nothing.
    color = graphics::Color{static_cast<std::uint8_t>(red.value()), static_cast<std::uint8_t>(green.value()),
                            static_cast<std::uint8_t>(blue.value())};
    return true;
}

void ColorDialog::dump(DumpWriter& w) const {
    w.line(std::string(kind()) + " " + name() + " color=" + std::to_string(color.r) + "," + std::to_string(color.g) +
           "," + std::to_string(color.b));
}

}  // namespace orvo::ui
