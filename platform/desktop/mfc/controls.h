// The facade's controls, as a dialog template makes them: each is a toolkit
// control (named by its numeric id) and a CWnd, with the class library's
// methods the programs call. A control tells its dialog what a person did
// through the dialog's command handlers (CDialog::OnCommand):
// - buttons and radio buttons send BN_CLICKED when clicked (a radio button
//   checks itself and unchecks the others of its group first); SetCheck from
//   code sends nothing;
// - an edit sends EN_UPDATE then EN_CHANGE whenever its text changes, from
//   code or typing; setting the text it already shows sends nothing;
// - a combo box sends CBN_SELCHANGE when a person picks another entry;
//   SetCurSel from code sends nothing. A person's pick from the list
//   (the driver's --select) sends CBN_DROPDOWN, CBN_SELCHANGE (when the
//   entry changes), CBN_SELENDOK and CBN_CLOSEUP, in this order.
// A control outside a dialog sends its notices to its parent window as
// WM_COMMAND (wParam: the id in the low word, the code in the high word;
// lParam: the control).
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/mfc/window.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/listview.h"

namespace orvo::mfc {

// A control's notification `code` as WM_COMMAND: to the dialog the control
// lies in, else to its parent window.
void NotifyParent(ui::Control& c, int id, int code);

// A label (or, with an icon, a picture of it).
class CStatic : public ui::Label, public CWnd {
public:
    CStatic(ui::Control* parent, int id, std::string text);
    const char* kind() const override { return icon_ ? "Icon" : "Label"; }
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return caption; }
    void SetWindowText(const std::string& text) override { caption = text; }
    HICON SetIcon(HICON icon);
    HICON GetIcon() const { return icon_; }
    std::string dumpState() const override;

private:
    HICON icon_;
};

class CGroupBox : public ui::Control, public CWnd {
public:
    CGroupBox(ui::Control* parent, int id, std::string text);
    const char* kind() const override { return "GroupBox"; }
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return caption_; }
    void SetWindowText(const std::string& text) override { caption_ = text; }
    std::string dumpState() const override;

private:
    std::string caption_;
};

// A push button, possibly showing a bitmap (its number is in the dump).
// Buttons with the ids IDOK to IDNO answer for that result of their dialog.
class CButton : public ui::Button, public CWnd {
public:
    CButton(ui::Control* parent, int id, std::string text);
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return caption; }
    void SetWindowText(const std::string& text) override { caption = text; }
    // Gives the previous bitmap.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const { return bitmap_; }
    ui::Result pressResult() const override;
    std::string dumpState() const override;

private:
    HBITMAP bitmap_;
};

// An automatic radio button; its group runs from a button with WS_GROUP to
// the next control with WS_GROUP.
class CRadioButton : public ui::Control, public CWnd {
public:
    CRadioButton(ui::Control* parent, int id, std::string text, bool groupStart);
    const char* kind() const override { return "RadioButton"; }
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return caption_; }
    void SetWindowText(const std::string& text) override { caption_ = text; }
    bool groupStart() const { return groupStart_; }
    int GetCheck() const { return checked_ ? 1 : 0; }
    // From code: no notification.
    void SetCheck(int check) { checked_ = check != 0; }
    // A person's click: checks it, unchecks the rest of its group, BN_CLICKED.
    bool click() override;
    std::string pressCaption() const override { return caption_; }
    ui::Drive toggleTo(bool on) override;
    std::string dumpState() const override;

private:
    std::string caption_;
    bool groupStart_;
    bool checked_ = false;
};

// An automatic check box: a person's click toggles it and sends BN_CLICKED.
class CCheckBox : public ui::Control, public CWnd {
public:
    CCheckBox(ui::Control* parent, int id, std::string text);
    const char* kind() const override { return "CheckBox"; }
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return caption_; }
    void SetWindowText(const std::string& text) override { caption_ = text; }
    int GetCheck() const { return checked_ ? 1 : 0; }
    // From code: no notification.
    void SetCheck(int check) { checked_ = check != 0; }
    bool click() override;
    std::string pressCaption() const override { return caption_; }
    ui::Drive toggleTo(bool on) override;
    std::string dumpState() const override;

private:
    std::string caption_;
    bool checked_ = false;
};

// An edit box; with ES_MULTILINE its lines are separated by "\r\n" (kind
// "Memo" in the dump). Keeps a selection (caret at its end) and the first
// line shown.
class CEdit : public ui::Memo, public CWnd {
public:
    CEdit(ui::Control* parent, int id, bool multiLine);
    const char* kind() const override { return multiLine_ ? "Memo" : "Edit"; }
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return text(); }
    void SetWindowText(const std::string& t) override { setText(t); }
    // start -1 drops the selection (the caret stays); end -1 is the end of
    // the text; both are cut to the text.
    void SetSel(int start, int end, bool noScroll = false);
    void GetSel(int& start, int& end) const;
    // Puts `t` in place of the selection; the caret follows it.
    void ReplaceSel(const std::string& t, bool canUndo = false);
    int GetLineCount() const;
    bool IsMultiLine() const { return multiLine_; }
    void LineScroll(int lines, int chars = 0);
    int GetFirstVisibleLine() const { return firstLine_; }
    void SetLimitText(unsigned maxBytes) { maxLength = static_cast<int>(maxBytes); }
    ui::Drive typeText(const std::string& t) override;

private:
    bool multiLine_;
    int selStart_ = 0, selEnd_ = 0;
    int firstLine_ = 0;
};

// The date-time picker's notice that its date changed (the system's
// DTN_DATETIMECHANGE, as a 16-bit notification code).
inline constexpr int DTN_DATETIMECHANGE = 0xFD09;

// A date-time picker with up-down arrows showing a date by the user's short
// date picture. Its value is a moment (seconds since 1970, UTC); the text
// shows its local day. A person typing a date (the action driver's --fill)
// gives a text read by that picture: a whole date becomes the value (its
// time of day kept), anything else leaves the value; either way the text
// stays as typed and the parent hears DTN_DATETIMECHANGE, as a picker
// would tell of each step. The arrows move the day by one.
class CDateTimeCtrl : public CEdit {
public:
    CDateTimeCtrl(ui::Control* parent, int id);
    const char* kind() const override { return "DateTimePicker"; }
    std::int64_t GetTime() const { return time_; }
    // The value and the text it shows; no notice.
    void SetTime(std::int64_t utcSeconds);
    // An arrow: the day one later (`up`) or earlier, with the notice.
    void Step(bool up);
    ui::Drive typeText(const std::string& t) override;

private:
    std::int64_t time_ = 0;
};

inline constexpr int CB_ERR = -1;

// A combo box; a drop-down list with CBS_SORT keeps its entries sorted
// (ignoring case), as entries are added.
class CComboBox : public ui::ComboBox, public CWnd {
public:
    CComboBox(ui::Control* parent, int id, bool dropDownList, bool sorted);
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return text(); }
    void SetWindowText(const std::string& t) override { setText(t); }
    bool sorted() const { return sorted_; }
    // The index the entry got.
    int AddString(const std::string& s);
    int InsertString(int index, const std::string& s);
    // The entries left, or CB_ERR.
    int DeleteString(int index);
    void ResetContent() {
        clear();
        data_.clear();
    }
    // A number kept with an entry (0 until set); it moves with its entry.
    // CB_ERR for an index beyond the entries.
    int SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;
    int GetCount() const { return static_cast<int>(items.size()); }
    int GetCurSel() const { return itemIndex(); }
    // CB_ERR for -1 or an index beyond the entries (nothing selected then).
    int SetCurSel(int index);
    // CB_ERR for an index beyond the entries (the text is left alone).
    int GetLBText(int index, std::string& out) const;
    int GetLBTextLen(int index) const;
    // The first entry after `start` equal to `s` (ignoring case), CB_ERR none.
    int FindStringExact(int start, const std::string& s) const;
    // Selects the first entry after `start` beginning with `s` (ignoring
    // case); its index, or CB_ERR with the selection unchanged.
    int SelectString(int start, const std::string& s);
    // A person opening the list, picking an entry and closing it.
    ui::Drive selectRow(const ui::RowRef& row) override;
    // The list's width in pixels when it drops down (the box's own width
    // until set); gives the width set, CB_ERR for one below 0.
    int SetDroppedWidth(int width);
    int GetDroppedWidth() const { return droppedWidth_ > 0 ? droppedWidth_ : width(); }
    std::string dumpState() const override;

private:
    bool sorted_;
    std::vector<std::intptr_t> data_;  // in step with the entries
    int droppedWidth_ = 0;
};

inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x20;
inline constexpr unsigned LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2;
inline constexpr unsigned LVIS_FOCUSED = 1, LVIS_SELECTED = 2;
using POSITION = std::intptr_t;

// A list view; with LVS_REPORT it shows columns, and without LVS_SINGLESEL
// several rows may be selected.
class CListCtrl : public ui::ListView, public CWnd {
public:
    CListCtrl(ui::Control* parent, int id, unsigned style);
    ui::Control& window() override { return *this; }
    std::string GetWindowText() const override { return {}; }
    void SetWindowText(const std::string&) override {}
    // The column's index, -1 when `column` is beyond the columns.
    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);
    unsigned SetExtendedStyle(unsigned style);
    unsigned GetExtendedStyle() const { return extended_; }
    // The row's index, -1 on failure.
    int InsertItem(int item, const std::string& text);
    bool SetItemText(int item, int subItem, const std::string& text);
    std::string GetItemText(int item, int subItem) const;
    int GetItemCount() const { return count(); }
    bool DeleteItem(int item);
    bool DeleteAllItems();
    unsigned GetSelectedCount() const { return static_cast<unsigned>(selectedCount()); }
    // The next row after `start` (-1: from the first) with the state asked
    // for (LVNI_SELECTED, LVNI_FOCUSED or LVNI_ALL); -1 none.
    int GetNextItem(int start, unsigned flags) const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    bool SetItemState(int item, unsigned state, unsigned mask);
    unsigned GetItemState(int item, unsigned mask) const;

private:
    unsigned extended_ = 0;
};

}  // namespace orvo::mfc
