/*
 * Keeps an amount edit to digits, control characters and the locale's monetary decimal separator.
 * Separator supplies the first character of that separator. OnChar checks each typed character
 * against it and the current selection. OnPaste runs the clipboard text through PasteFilter, then
 * trims it to the room the control's limit leaves, asking first.
 */
#include "modules/expense/amount_edit.h"

#include "modules/expense/expense_ids.h"
#include "platform/base/clock/locale.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::expense {

std::string CAmountEdit::Separator() {
    const std::string& s = locale::Get().monetaryDecimalSeparator;
    // Only the first character is used; an empty locale separator gives an empty string, and then
    // no character counts as one.
    return s.empty() ? std::string() : s.substr(0, 1);
}

std::string PasteFilter(std::string_view text, std::string_view separator) {
    std::size_t n = 0;
    // Stops at the first other character: "12.5x3" with "." keeps "12.5", and "x12" keeps nothing.
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || (!separator.empty() && text[n] == separator[0])))
        ++n;
    return std::string(text.substr(0, n));
}

void CAmountEdit::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
    const std::string sep = Separator();
    const std::string& t = text();
    int start = 0, end = 0;
    GetSel(start, end);
    // A separator in the selection goes with it; one elsewhere stays.
    bool sepOutside = false;
    if (!sep.empty()) {
        for (int i = 0; i < static_cast<int>(t.size()); ++i)
            if ((i < start || i >= end) && t[static_cast<std::size_t>(i)] == sep[0]) sepOutside = true;
    }
    const unsigned code = ch & 0xFFu;
    bool accept = false;
    if (RefuseInput != 0)
        accept = false;
    else if (!sep.empty() && ch <= 0xFFu && code == static_cast<unsigned char>(sep[0]))
        accept = !sepOutside;
    else
        accept = (ch >= '0' && ch <= '9') || ch <= 31 || ch == 127;
    if (!accept) {
        ui::MessageBeep(0);
        return;
    }
    COrvoEdit::OnChar(ch, repeat, flags);
}

void CAmountEdit::OnPaste() {
    if (!clipboard::IsClipboardFormatAvailable(clipboard::CF_TEXT)) {
        Invalidate(true);
        return;
    }
    const auto original = ClipboardText();
    if (!original) return;
    std::string p = PasteFilter(*original, Separator());
    if (p.empty()) return;
    int start = 0, end = 0;
    GetSel(start, end);
    // For example, 8 characters with 3 selected leave 5 outside; with a limit of 10 that leaves
    // room for 5.
    const int outside = static_cast<int>(text().size()) - (end - start);
    const int room = Limit() - outside;
    if (room <= 0) {
        ui::MessageBeep(0);
        return;
    }
    if (static_cast<int>(p.size()) > room) {
        const int answer =
            mfc::AfxMessageBox(mfc::LoadString(IDS_PASTE_TOO_LONG), mfc::MB_YESNO | mfc::MB_ICONQUESTION);
        // The selection is set again after the box, before the replace below uses it.
        SetSel(start, end);
        if (answer != mfc::IDYES) return;
        p.resize(static_cast<std::size_t>(room));
    }
    // Straight into the control: the clipboard keeps every format it holds.
    ReplaceSel(p, false);
    EmptyUndoBuffer();
    // Places the caret just after the pasted text.
    SetSel(start + static_cast<int>(p.size()), start + static_cast<int>(p.size()));
}

}  // namespace orvo::expense
