/*
 * Implements the facade's controls, each a toolkit control that is also a CWnd known by its
 * numeric id. Actions a person performs (click, toggleTo, typeText, selectRow) check that the
 * control can be used, change its state, then report through NotifyParent. NotifyParent prefers
 * the owning dialog's SendCommand and otherwise builds a WM_COMMAND for the parent window. Combo
 * boxes keep a vector of per-entry numbers beside the toolkit's entries. List controls map the
 * class library's item states and position iteration onto the list view's rows and focused item.
 */
#include "platform/desktop/mfc/controls.h"

#include <algorithm>

#include "platform/base/clock/locale.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::mfc {

// A control inside a dialog reports through the dialog's command handling. Any other control with
// a parent gets a WM_COMMAND handled at once, and a control without a parent reports nothing.
void NotifyParent(ui::Control& c, int id, int code) {
    if (auto* d = dynamic_cast<CDialog*>(c.form())) {
        d->SendCommand(id, code);
        return;
    }
    if (!c.parent()) return;
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.target = c.parent();
    // Packs the id in the low 16 bits and the code above them; e.g. code 5 with id 1001 (0x3E9)
    // gives 0x503E9.
    m.wParam = static_cast<std::intptr_t>((static_cast<unsigned>(code) << 16) | (static_cast<unsigned>(id) & 0xFFFFu));
    // The control's address lets the receiver tell which control spoke.
    m.lParam = reinterpret_cast<std::intptr_t>(&c);
    c.parent()->handleMessage(m);
}

namespace {

// A person can act only on a control that is shown and effectively enabled.
bool Usable(const ui::Control& c) { return c.showing() && c.effectivelyEnabled(); }

// Cuts a position to 0..hi, where hi is the current text length.
int Clamp(int v, int hi) { return std::clamp(v, 0, hi); }

}  // namespace

// --- CStatic, CGroupBox -----------------------------------------------------------------

CStatic::CStatic(ui::Control* parent, int id, std::string text)
    : ui::Label(parent, std::to_string(id), std::move(text)), CWnd(id) {}

// Gives the previous icon, as SetBitmap does for buttons.
HICON CStatic::SetIcon(HICON icon) {
    HICON old = icon_;
    icon_ = icon;
    return old;
}

// With an icon set, the dump shows its number in place of the label's own state.
std::string CStatic::dumpState() const { return icon_ ? "icon=" + std::to_string(icon_.id) : ui::Label::dumpState(); }

CGroupBox::CGroupBox(ui::Control* parent, int id, std::string text)
    : ui::Control(parent, std::to_string(id)), CWnd(id), caption_(std::move(text)) {}

std::string CGroupBox::dumpState() const { return ui::Quote(caption_); }

// --- CButton, CRadioButton ----------------------------------------------------------------

CButton::CButton(ui::Control* parent, int id, std::string text)
    : ui::Button(parent, std::to_string(id), std::move(text)), CWnd(id) {
    // A click on the toolkit button becomes BN_CLICKED to the dialog or parent.
    onClick = [this] { NotifyParent(*this, id_, BN_CLICKED); };
}

HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
    HBITMAP old = bitmap_;
    bitmap_ = bitmap;
    return old;
}

ui::Result CButton::pressResult() const {
    // The id is cast directly, so it relies on the result enumerators sharing those ids' values;
    // any other id gives Result::None.
    return id_ >= IDOK && id_ <= IDNO ? static_cast<ui::Result>(id_) : ui::Result::None;
}

std::string CButton::dumpState() const {
    std::string s = ui::Button::dumpState();
    if (bitmap_) s += " bitmap=" + std::to_string(bitmap_.id);
    return s;
}

CRadioButton::CRadioButton(ui::Control* parent, int id, std::string text, bool groupStart)
    : ui::Control(parent, std::to_string(id)), CWnd(id), caption_(std::move(text)), groupStart_(groupStart) {}

bool CRadioButton::click() {
    if (!Usable(*this)) return false;
    if (auto* d = dynamic_cast<CDialog*>(form())) {
        // Every member of the group, this one included, is set through SetCheck, so no extra
        // notices go out. Outside a dialog there is no group to clear.
        for (CRadioButton* r : d->RadioGroupOf(id_)) r->SetCheck(r == this);
    }
    checked_ = true;
    // The toolkit's own handler runs before the notice reaches the dialog.
    if (onClick) onClick();
    NotifyParent(*this, id_, BN_CLICKED);
    return true;
}

ui::Drive CRadioButton::toggleTo(bool on) {
    // Asking a checked one to turn off is refused, since only a click on another button of its
    // group unchecks it.
    if (!on) return checked_ ? ui::Drive::Refused : ui::Drive::Done;  // a person cannot uncheck one
    // Already on: done if a person could act on it. Otherwise a real click, with its group and its
    // notice.
    return ui::DriveOf(checked_ ? Usable(*this) : click());
}

std::string CRadioButton::dumpState() const { return ui::Quote(caption_) + (checked_ ? " checked" : ""); }

CCheckBox::CCheckBox(ui::Control* parent, int id, std::string text)
    : ui::Control(parent, std::to_string(id)), CWnd(id), caption_(std::move(text)) {}

bool CCheckBox::click() {
    if (!Usable(*this)) return false;
    checked_ = !checked_;
    if (onClick) onClick();
    NotifyParent(*this, id_, BN_CLICKED);
    return true;
}

ui::Drive CCheckBox::toggleTo(bool on) {
    // Already in the wanted state: no click, only whether it is usable.
    if (checked_ == on) return ui::DriveOf(Usable(*this));
    return ui::DriveOf(click());
}

std::string CCheckBox::dumpState() const { return ui::Quote(caption_) + (checked_ ? " checked" : ""); }

// --- CEdit -------------------------------------------------------------------------------------

CEdit::CEdit(ui::Control* parent, int id, bool multiLine)
    : ui::Memo(parent, std::to_string(id)), CWnd(id), multiLine_(multiLine) {
    // Every text change sends EN_UPDATE and then EN_CHANGE, in that order.
    onChange = [this] {
        NotifyParent(*this, id_, EN_UPDATE);
        NotifyParent(*this, id_, EN_CHANGE);
    };
}

void CEdit::SetSel(int start, int end, bool) {
    const int len = static_cast<int>(text().size());
    // start -1 collapses the selection onto its end, the caret; e.g. 2..5 becomes 5..5.
    if (start == -1) {
        selStart_ = selEnd_ = Clamp(selEnd_, len);
        return;
    }
    int s = Clamp(start, len);
    // end below 0 means the text's end. Reversed bounds are swapped, so SetSel(7, 3) on a
    // 10-character text keeps 3..7.
    int e = end < 0 ? len : Clamp(end, len);
    selStart_ = std::min(s, e);
    selEnd_ = std::max(s, e);
}

void CEdit::GetSel(int& start, int& end) const {
    const int len = static_cast<int>(text().size());
    // Stored bounds may lie past a text that has since shrunk, so they are cut when read.
    start = Clamp(selStart_, len);
    end = Clamp(selEnd_, len);
}

void CEdit::ReplaceSel(const std::string& t, bool) {
    int s, e;
    GetSel(s, e);
    std::string now = text();
    // E.g. "abcdef" with selection 1..3 and t "XY" gives "aXYdef" and the caret at 3.
    now.replace(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s), t);
    // The caret is placed before setText, so handlers of the change notices already see it after
    // the inserted text.
    selStart_ = selEnd_ = s + static_cast<int>(t.size());
    setText(now);
}

int CEdit::GetLineCount() const {
    if (!multiLine_) return 1;
    // Lines are counted by '\n' alone, so "a\r\nb" gives 2.
    return 1 + static_cast<int>(std::count(text().begin(), text().end(), '\n'));
}

void CEdit::LineScroll(int lines, int) {
    if (!multiLine_) return;
    // The first shown line stays within 0..last line; e.g. scrolling by 10 in a 3-line text stops
    // at 2.
    firstLine_ = std::clamp(firstLine_ + lines, 0, GetLineCount() - 1);
}

ui::Drive CEdit::typeText(const std::string& t) {
    // A single-line edit takes the toolkit's plain typing rather than the memo's path.
    ui::Drive d = multiLine_ ? ui::Memo::typeText(t) : ui::DriveOf(type(t));
    // Only successful typing moves the caret to the text's end.
    if (d == ui::Drive::Done) selStart_ = selEnd_ = static_cast<int>(text().size());
    return d;
}

// --- CDateTimeCtrl ---------------------------------------------------------------------------------

CDateTimeCtrl::CDateTimeCtrl(ui::Control* parent, int id) : CEdit(parent, id, false) { SetTime(0); }

void CDateTimeCtrl::SetTime(std::int64_t utcSeconds) {
    time_ = utcSeconds;
    // The text shows only the local day, in the short date picture; the time of day is kept only
    // in time_.
    setText(locale::FormatDate(clock::ToLocal(utcSeconds), locale::Get().shortDateFormat));
}

void CDateTimeCtrl::Step(bool up) {
    clock::LocalTime t = clock::ToLocal(time_);
    // Steps from local noon, so the result lands on the next or previous calendar day whatever the
    // length of the day.
    const std::int64_t noon = clock::FromLocal({t.year, t.month, t.day, 12, 0, 0, 0, 0});
    clock::LocalTime next = clock::ToLocal(noon + (up ? 86400 : -86400));
    // The original time of day is put back on the new day.
    next.hour = t.hour;
    next.minute = t.minute;
    next.second = t.second;
    SetTime(clock::FromLocal(next));
    NotifyParent(*this, id_, DTN_DATETIMECHANGE);
}

ui::Drive CDateTimeCtrl::typeText(const std::string& t) {
    // Checks the control's own enabled and visible flags, not the usable check the other controls
    // make.
    if (!enabled() || !visible()) return ui::Drive::Refused;
    // The text stays as typed even when it is not a date.
    setText(t);
    if (const locale::TypedDate d = locale::ReadShortDate(t); d.IsDate()) {
        const clock::LocalTime was = clock::ToLocal(time_);
        // The typed date keeps the old local time of day.
        time_ = clock::FromLocal({d.year, d.month, d.day, was.hour, was.minute, was.second, 0, 0});
    }
    // The notice goes out whether or not the value changed.
    NotifyParent(*this, id_, DTN_DATETIMECHANGE);
    return ui::Drive::Done;
}

// --- CComboBox -----------------------------------------------------------------------------------

CComboBox::CComboBox(ui::Control* parent, int id, bool dropDownList, bool sorted)
    : ui::ComboBox(parent, std::to_string(id), dropDownList ? ui::ComboStyle::DropDownList : ui::ComboStyle::DropDown),
      CWnd(id),
      sorted_(sorted) {
    onChange = [this] { NotifyParent(*this, id_, CBN_SELCHANGE); };
}

int CComboBox::AddString(const std::string& s) {
    int at = GetCount();
    if (sorted_) {
        // A sorted box inserts before the first entry that compares greater ignoring case, so an
        // equal entry lands after its equals; e.g. adding "b" to {"A","C"} lands at 1.
        auto it = std::find_if(items.begin(), items.end(),
                               [&](const std::string& e) { return text::CompareNoCase(e, s) > 0; });
        at = static_cast<int>(it - items.begin());
    }
    return InsertString(at, s);
}

int CComboBox::InsertString(int index, const std::string& s) {
    // -1 appends; any other index outside 0..count is refused.
    if (index < -1 || index > GetCount()) return CB_ERR;
    if (index == -1) index = GetCount();
    int sel = itemIndex();
    items.insert(items.begin() + index, s);
    // data_ may be shorter than the entries. Padding or trimming it to one less than the new
    // count, then inserting the 0, keeps each stored number beside its entry.
    data_.resize(items.size() - 1);
    data_.insert(data_.begin() + index, 0);
    if (sel >= index) setItemIndex(sel + 1);  // the selected entry moved down
    return index;
}

int CComboBox::SetDroppedWidth(int width) {
    if (width < 0) return CB_ERR;
    droppedWidth_ = width;
    return width;
}

std::string CComboBox::dumpState() const {
    std::string s = ui::ComboBox::dumpState();
    // Only a width set through SetDroppedWidth appears in the dump.
    if (droppedWidth_ > 0) s += " dropwidth=" + std::to_string(droppedWidth_);
    return s;
}

int CComboBox::SetItemData(int index, std::intptr_t data) {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    // Pads with zeros so that every index within the entries has a slot.
    data_.resize(items.size());
    data_[static_cast<std::size_t>(index)] = data;
    return 0;
}

std::intptr_t CComboBox::GetItemData(int index) const {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    // An entry never given a number reads 0.
    return static_cast<std::size_t>(index) < data_.size() ? data_[static_cast<std::size_t>(index)] : 0;
}

int CComboBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    int sel = itemIndex();
    items.erase(items.begin() + index);
    // Drops the entry's number only if it has a slot.
    if (static_cast<std::size_t>(index) < data_.size()) data_.erase(data_.begin() + index);
    // Removing the selected entry clears the selection, and removing one above it shifts it up;
    // e.g. with selection 4, deleting 2 leaves 3.
    setItemIndex(sel == index ? -1 : sel > index ? sel - 1 : sel);
    return GetCount();
}

int CComboBox::SetCurSel(int index) {
    setItemIndex(index);
    // The return only reports whether the index named an entry.
    return index >= 0 && index < GetCount() ? index : CB_ERR;
}

int CComboBox::GetLBText(int index, std::string& out) const {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    out = items[static_cast<std::size_t>(index)];
    return static_cast<int>(out.size());
}

int CComboBox::GetLBTextLen(int index) const {
    return index < 0 || index >= GetCount() ? CB_ERR : static_cast<int>(items[static_cast<std::size_t>(index)].size());
}

int CComboBox::FindStringExact(int start, const std::string& s) const {
    // The search starts after `start` (-1 or lower means from the first entry) and does not wrap
    // around.
    for (int i = std::max(start + 1, 0); i < GetCount(); ++i)
        if (text::EqualsNoCase(items[static_cast<std::size_t>(i)], s)) return i;
    return CB_ERR;
}

int CComboBox::SelectString(int start, const std::string& s) {
    for (int i = std::max(start + 1, 0); i < GetCount(); ++i) {
        const std::string& e = items[static_cast<std::size_t>(i)];
        // A prefix match: "ap" selects "Apple" but not "Map".
        if (e.size() >= s.size() && text::EqualsNoCase(std::string_view(e).substr(0, s.size()), s)) {
            setItemIndex(i);
            return i;
        }
    }
    return CB_ERR;
}

ui::Drive CComboBox::selectRow(const ui::RowRef& row) {
    if (!showing() || !effectivelyEnabled()) return ui::Drive::Refused;
    // Without an index, the row's caption is looked up among the entries.
    const int index = row.index >= 0 ? row.index : ui::IndexOfCaption(items, row.text);
    if (index < 0 || index >= GetCount()) return ui::Drive::Refused;
    // CBN_DROPDOWN goes first, so the dialog may refill the list before the pick.
    NotifyParent(*this, id_, CBN_DROPDOWN);
    // The list may have been refilled while it opened.
    if (index >= GetCount() || !select(index)) return ui::Drive::Refused;
    // The closing notices follow only a successful pick.
    NotifyParent(*this, id_, CBN_SELENDOK);
    NotifyParent(*this, id_, CBN_CLOSEUP);
    return ui::Drive::Done;
}

// --- CListCtrl -------------------------------------------------------------------------------------

CListCtrl::CListCtrl(ui::Control* parent, int id, unsigned style) : ui::ListView(parent, std::to_string(id)), CWnd(id) {
    // Only the low two style bits choose the view: report gives columns, anything else shows
    // icons.
    viewStyle = (style & 0x3) == LVS_REPORT ? ui::ViewStyle::Report : ui::ViewStyle::Icon;
    multiSelect = !(style & LVS_SINGLESEL);
    // Full-row selection stays off until SetExtendedStyle sets LVS_EX_FULLROWSELECT.
    rowSelect = false;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width) {
    if (column < 0) return -1;
    // A column past the end is placed last, and that index is returned.
    column = std::min(column, static_cast<int>(columns.size()));
    ui::ListColumn c;
    c.caption = heading;
    // A negative width gives the default 50; any format but right or center aligns left.
    c.width = width < 0 ? 50 : width;
    c.align = format == LVCFMT_RIGHT    ? ui::ColumnAlign::Right
              : format == LVCFMT_CENTER ? ui::ColumnAlign::Center
                                        : ui::ColumnAlign::Left;
    columns.insert(columns.begin() + column, c);
    return column;
}

unsigned CListCtrl::SetExtendedStyle(unsigned style) {
    unsigned old = extended_;
    extended_ = style;
    // Only full-row select changes behaviour; the other extended bits are merely kept for
    // GetExtendedStyle.
    rowSelect = (style & LVS_EX_FULLROWSELECT) != 0;
    return old;
}

int CListCtrl::InsertItem(int item, const std::string& t) {
    if (item < 0) return -1;
    ui::ListItem* it = insert(item);
    it->caption = t;
    // Gives the row's index as the new row reports it.
    return it->index();
}

bool CListCtrl::SetItemText(int item, int subItem, const std::string& t) {
    ui::ListItem* it = this->item(item);
    if (!it || subItem < 0) return false;
    if (subItem == 0) {
        it->caption = t;
        return true;
    }
    // Sub-item n is kept at subItems[n-1], and the vector grows as needed; e.g. setting sub-item 3
    // on a row with none gives three entries, the first two empty.
    if (static_cast<int>(it->subItems.size()) < subItem) it->subItems.resize(static_cast<std::size_t>(subItem));
    it->subItems[static_cast<std::size_t>(subItem - 1)] = t;
    return true;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    ui::ListItem* it = this->item(item);
    // A missing row reads as an empty string.
    return it ? it->column(subItem) : std::string();
}

bool CListCtrl::DeleteItem(int item) {
    if (!this->item(item)) return false;
    remove(item);
    return true;
}

bool CListCtrl::DeleteAllItems() {
    clear();
    return true;
}

int CListCtrl::GetNextItem(int start, unsigned flags) const {
    for (int i = std::max(start + 1, 0); i < count(); ++i) {
        ui::ListItem* it = item(i);
        // When both flags are given, both must match; LVNI_ALL takes the next row.
        if ((flags & LVNI_SELECTED) && !it->selected()) continue;
        if ((flags & LVNI_FOCUSED) && focusedItem != it) continue;
        return i;
    }
    return -1;
}

// A position is the row index plus one, so 0 means none; e.g. a first selected row of 2 gives
// position 3.
POSITION CListCtrl::GetFirstSelectedItemPosition() const { return GetNextItem(-1, LVNI_SELECTED) + 1; }

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    // Gives the row the position names and moves pos to the next selected row, or to 0 when none
    // remain.
    int item = static_cast<int>(pos) - 1;
    pos = GetNextItem(item, LVNI_SELECTED) + 1;
    return item;
}

bool CListCtrl::SetItemState(int item, unsigned state, unsigned mask) {
    ui::ListItem* it = this->item(item);
    if (!it) return false;
    // Only bits in mask change; a state bit outside the mask is ignored.
    if (mask & LVIS_SELECTED) it->setSelected((state & LVIS_SELECTED) != 0);
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED)
            focusedItem = it;
        else if (focusedItem == it)
            focusedItem = nullptr;
    }
    return true;
}

unsigned CListCtrl::GetItemState(int item, unsigned mask) const {
    ui::ListItem* it = this->item(item);
    if (!it) return 0;
    // Builds the row's two state bits, then keeps only those asked for.
    unsigned s = (it->selected() ? LVIS_SELECTED : 0) | (focusedItem == it ? LVIS_FOCUSED : 0);
    return s & mask;
}

}  // namespace orvo::mfc
