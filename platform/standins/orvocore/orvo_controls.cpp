/*
 * Implements the edit's key handling, paste and one-step undo, the combo box's fill by entry text,
 * and the dialog base's template loading. Every typed change or paste goes through
 * ReplaceSelUndoable, which snapshots the text and selection into undo_ before replacing the
 * selection. Typing and pasting respect Limit(). typeText and selectRow are the driver's entry
 * points: they refuse hidden or disabled controls and send the parent the notifications a person's
 * input would.
 */
#include "platform/standins/orvocore/orvo_controls.h"

#include <algorithm>
#include <cstring>

#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::orvocore {

// ---- COrvoEdit ------------------------------------------------------------------------------

COrvoEdit::COrvoEdit(ui::Control* parent, int id, bool multiLine) : mfc::CEdit(parent, id, multiLine) {}

void COrvoEdit::ReplaceSelUndoable(const std::string& t) {
    int start = 0, end = 0;
    GetSel(start, end);
    // Only one snapshot is kept; each change replaces the previous one.
    undo_ = Before{text(), start, end};
    ReplaceSel(t, true);
}

void COrvoEdit::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
    (void)flags;
    // A repeat count of 0 acts as 1, so a key always acts at least once.
    for (unsigned n = 0; n < std::max(repeat, 1u); ++n) {
        if (ch == kCtrlV) {
            OnPaste();
        } else if (ch == kCtrlZ) {
            (void)Undo();
        } else if (ch == kBackspace) {
            int start = 0, end = 0;
            GetSel(start, end);
            // With the caret at 0 and nothing selected there is nothing to delete. A bare caret
            // first selects the character before it, so "abc" with the caret at 3 becomes "ab".
            if (start == end && start == 0) continue;
            if (start == end) SetSel(start - 1, end);
            ReplaceSelUndoable("");
        } else if (ch >= 32 && ch != 127 && ch <= 255) {
            // Only codes 32..255 other than 127 arrive here; other control characters are ignored.
            if (readOnly) continue;
            int start = 0, end = 0;
            GetSel(start, end);
            const int limit = Limit();
            // The length after typing is the current size minus the selection plus one. With limit
            // 5 and text "abcde", nothing selected gives 5 - 0 >= 5 and a beep, while a
            // one-character selection gives 4 and lets the character replace it.
            if (limit > 0 && static_cast<int>(text().size()) - (end - start) >= limit) {
                ui::MessageBeep(0);
                continue;
            }
            ReplaceSelUndoable(std::string(1, static_cast<char>(ch)));
        }
    }
}

std::optional<std::string> COrvoEdit::ClipboardText() const {
    // Answers nullopt without CF_TEXT or when the clipboard cannot be opened; once opened, it is
    // always closed.
    if (!clipboard::IsClipboardFormatAvailable(clipboard::CF_TEXT) || !clipboard::OpenClipboard(this))
        return std::nullopt;
    std::optional<std::string> out;
    if (clipboard::HGLOBAL block = clipboard::GetClipboardData(clipboard::CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(clipboard::GlobalLock(block))) {
            const std::size_t size = clipboard::GlobalSize(block);
            // strnlen stops at the first zero byte or at the block's size, so "ab\0cd" gives "ab".
            out = std::string(bytes, strnlen(bytes, size));
            (void)clipboard::GlobalUnlock(block);
        }
    }
    (void)clipboard::CloseClipboard();
    return out;
}

int COrvoEdit::Limit() const {
    // A value of zero or less means that source sets no limit. For example, MaxLength 6 with
    // maxLength 3 gives 3, and MaxLength 0 with 4 gives 4.
    if (MaxLength > 0 && maxLength > 0) return std::min(MaxLength, maxLength);
    return MaxLength > 0 ? MaxLength : maxLength;
}

void COrvoEdit::OnPaste() {
    if (readOnly) return;
    auto t = ClipboardText();
    if (!t) return;
    // A one-line edit takes the text up to the first line break, as the
    // system's does: several lines never land in a field of one.
    if (!IsMultiLine()) t->resize(std::min(t->size(), t->find_first_of("\r\n")));
    if (const int limit = Limit(); limit > 0) {
        int start = 0, end = 0;
        GetSel(start, end);
        // The selection counts as freed room: limit 5 and text "abcde" with "bc" selected gives
        // room 2, so a paste of "XYZ" is cut to "XY".
        const int room = limit - (static_cast<int>(text().size()) - (end - start));
        if (room <= 0) {
            ui::MessageBeep(0);
            return;
        }
        *t = text::CutBytes(*t, static_cast<std::size_t>(room));
    }
    ReplaceSelUndoable(*t);
}

bool COrvoEdit::Undo() {
    if (!undo_) return false;
    // Copied out before undo_ is overwritten with the current state.
    Before b = *undo_;
    int start = 0, end = 0;
    GetSel(start, end);
    undo_ = Before{text(), start, end};  // a second undo redoes, as the system's edit does
    setText(b.text);
    SetSel(b.start, b.end);
    return true;
}

ui::Drive COrvoEdit::typeText(const std::string& t) {
    if (!showing() || !effectivelyEnabled()) return ui::Drive::Refused;
    (void)setFocus();
    // Selecting everything lets the first character replace the old text; an empty fill sends one
    // Backspace to delete it.
    SetSel(0, -1);
    if (t.empty()) OnChar(kBackspace, 1, 0);
    for (unsigned char c : t) OnChar(c, 1, 0);
    // The parent learns the field was left through EN_KILLFOCUS, sent after the last character.
    mfc::NotifyParent(*this, GetDlgCtrlID(), EN_KILLFOCUS);
    return ui::Drive::Done;
}

// ---- COrvoComboBox --------------------------------------------------------------------------

COrvoComboBox::COrvoComboBox(ui::Control* parent, int id, bool dropDownList, bool sorted)
    : mfc::CComboBox(parent, id, dropDownList, sorted) {}

ui::Drive COrvoComboBox::typeText(const std::string& t) {
    // Only drop-down lists are filled by row; other styles type text as the base does.
    if (style != ui::ComboStyle::DropDownList) return mfc::CComboBox::typeText(t);
    return selectRow(ui::RowRef::Parse(t));
}

ui::Drive COrvoComboBox::selectRow(const ui::RowRef& row) {
    // A reference with an index goes to the base; a text reference is searched here.
    if (row.index >= 0) return mfc::CComboBox::selectRow(row);
    if (!showing() || !effectivelyEnabled()) return ui::Drive::Refused;
    // The item data is taken from the closed list before CBN_DROPDOWN, because the owner may
    // refill the list when it opens.
    const int closed = ui::IndexOfCaption(items, row.text);
    const std::intptr_t data = closed >= 0 ? GetItemData(closed) : 0;
    mfc::NotifyParent(*this, GetDlgCtrlID(), mfc::CBN_DROPDOWN);
    int index = ui::IndexOfCaption(items, row.text);
    // Falls back to matching that item data only when the text is gone after the list opens and
    // the closed list had the entry.
    for (int i = 0; index < 0 && closed >= 0 && i < GetCount(); ++i)
        if (GetItemData(i) == data) index = i;
    // A failed pick still sends CBN_CLOSEUP, so the owner sees the list close.
    if (index < 0 || !select(index)) {
        mfc::NotifyParent(*this, GetDlgCtrlID(), mfc::CBN_CLOSEUP);
        return ui::Drive::Refused;
    }
    mfc::NotifyParent(*this, GetDlgCtrlID(), mfc::CBN_SELENDOK);
    mfc::NotifyParent(*this, GetDlgCtrlID(), mfc::CBN_CLOSEUP);
    return ui::Drive::Done;
}

// ---- CBaseDialog ----------------------------------------------------------------------------

mfc::DialogTemplate LoadDialogTemplate(int templateId, const mfc::DialogTemplate& fallback) {
    // Falls back when the class library finds no template with that id.
    const mfc::DialogTemplate* found = mfc::FindDialogTemplate(templateId);
    return found ? *found : fallback;
}

CBaseDialog::CBaseDialog(std::string className, int templateId, const mfc::DialogTemplate& fallback, mfc::CWnd* parent)
    : mfc::CDialog(std::move(className), LoadDialogTemplate(templateId, fallback), parent) {}

}  // namespace orvo::orvocore
