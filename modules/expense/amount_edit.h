// The money-amount edit: the amount field of the expense dialog and the
// rate field of the conversion-rate dialog. It lets through decimal digits,
// control characters and one monetary decimal separator (the first byte of
// the user's monetary decimal separator, read at every key and paste,
// compared as an unsigned code), and pastes only the leading run of digits
// and separators of the clipboard's text, within MaxLength. It does not
// read the number: its owners take the text as it is. A refused key only
// beeps. Interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/standins/orvocore/orvo_controls.h"

namespace orvo::expense {

// The leading run of `text` made only of the digits 0-9 and `separator`
// (an empty separator allows digits only).
std::string PasteFilter(std::string_view text, std::string_view separator);

class CAmountEdit : public orvocore::COrvoEdit {
public:
    using COrvoEdit::COrvoEdit;

    // Digits, control characters (0-31, 127) and a separator when none
    // stands outside the selection go to the base; the rest beeps. With
    // RefuseInput set every key beeps.
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
    // The filtered clipboard text in place of the selection, without
    // touching the clipboard; a text longer than the room left asks
    // whether to paste the part that fits; a full control beeps. The undo
    // buffer is emptied after a paste.
    void OnPaste() override;

    // The first byte of the user's monetary decimal separator ("" none).
    static std::string Separator();
};

}  // namespace orvo::expense
