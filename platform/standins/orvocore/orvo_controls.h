// The suite's control and dialog bases the modules derive from: the edit
// with its two input fields (COrvoEdit), the combo box with a drop-down
// width (COrvoComboBox), the dialog base (CBaseDialog) and the tabbed
// property sheet (COrvoPropertySheet). A module gives a template's control
// one of these classes with CDialog::SubclassDlgItem. Interface thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/property_sheet.h"

namespace orvo::orvocore {

// Character codes the edit itself acts on.
inline constexpr unsigned kBackspace = 8, kCtrlV = 22, kCtrlZ = 26;
// The edit's focus leaving it (the system's code).
inline constexpr int EN_KILLFOCUS = 0x0200;

// An edit with two fields its owners set: RefuseInput (non-zero: the
// deriving class refuses typed characters) and MaxLength (the most
// characters the owner wants). Typing and pasting are held to the smaller
// of MaxLength and the edit's own limit (SetLimitText), as the system's edit
// holds its limit; text set from code is not. Typed characters reach
// OnChar one by one; the base puts a printable character in place of the
// selection (beeping instead when the limit is reached), Backspace deletes
// the selection or the character before the caret, Ctrl+V pastes (OnPaste:
// what fits, a beep when nothing does), Ctrl+Z undoes, and ignores the
// other control characters. The last typed change or paste
// can be undone once. A person filling the field (the action driver's
// --fill) selects the whole text, types it character by character and
// then leaves the field, which sends EN_KILLFOCUS.
class COrvoEdit : public mfc::CEdit {
public:
    COrvoEdit(ui::Control* parent, int id, bool multiLine = false);

    int RefuseInput = 0;
    int MaxLength = 0;

    // WM_CHAR: `ch` typed `repeat` times (the flags are the key's).
    virtual void OnChar(unsigned ch, unsigned repeat, unsigned flags);
    // WM_PASTE: the clipboard's CF_TEXT in place of the selection (in a
    // one-line edit, up to its first line break); nothing without one.
    virtual void OnPaste();

    // The most bytes typing and pasting may leave in the edit; 0 none.
    int Limit() const;

    bool CanUndo() const { return undo_.has_value(); }
    void EmptyUndoBuffer() { undo_.reset(); }
    // Puts back the text from before the last change; false when none.
    bool Undo();

    ui::Drive typeText(const std::string& t) override;

protected:
    // `t` in place of the selection, undoable, the caret after it.
    void ReplaceSelUndoable(const std::string& t);
    // The clipboard's CF_TEXT up to its zero; nullopt when it holds none
    // or cannot be opened.
    std::optional<std::string> ClipboardText() const;

private:
    struct Before {
        std::string text;
        int start, end;
    };
    std::optional<Before> undo_;
};

// A combo box (its list may drop wider than the box). A person filling a
// drop-down list (the driver's --fill, by entry text or "#N") picks the
// entry as from the opened list, with the same notices. A list its owner
// fills anew when it opens (other texts, say) is searched open: for the
// text given, else for the entry whose item data the closed list's entry
// of that text had.
class COrvoComboBox : public mfc::CComboBox {
public:
    COrvoComboBox(ui::Control* parent, int id, bool dropDownList = true, bool sorted = false);
    ui::Drive typeText(const std::string& t) override;
    ui::Drive selectRow(const ui::RowRef& row) override;
};

// Template `id` as the class library loads it, else `fallback`.
mfc::DialogTemplate LoadDialogTemplate(int templateId, const mfc::DialogTemplate& fallback);

// The dialog base: made from template `id` as the class library loads it
// (the current resource source, else the module's own), or from `fallback`
// when neither has it.
class CBaseDialog : public mfc::CDialog {
public:
    CBaseDialog(std::string className, int templateId, const mfc::DialogTemplate& fallback,
                mfc::CWnd* parent = nullptr);
};

// The suite's property sheet: tabbed, with OK, Cancel, Help and an Apply
// button the owner can hide.
class COrvoPropertySheet : public mfc::CPropertySheet {
public:
    explicit COrvoPropertySheet(const std::string& caption, mfc::CWnd* parent = nullptr, unsigned selectPage = 0)
        : mfc::CPropertySheet(mfc::SheetKind::Tabbed, caption, parent, selectPage, "COrvoPropertySheet") {}
};

}  // namespace orvo::orvocore
