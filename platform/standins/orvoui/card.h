// The UI library's card base (stand-in): a pane that shows one record as a
// card: a header, title lines, labelled fields, a private mark, an
// attendees section and a note. The module fills it (ClearCardData, the
// setters, FormatCard) or masks it; the base lays the card out as lines of
// text that a person can select and copy.
//
// The card's window is made by Create and belongs to the card object. A
// double click on the card sends its parent a command with the card's id.
// The dump prints the card's header, title and private mark, then one line
// per field as shown ("Vendor: Deli"), the attendees and the note; a masked
// card prints "masked" and nothing else. Interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/control.h"

namespace orvo::orvoui {

class COrvoUICard {
public:
    COrvoUICard();
    virtual ~COrvoUICard();
    COrvoUICard(const COrvoUICard&) = delete;
    COrvoUICard& operator=(const COrvoUICard&) = delete;

    // Makes the card's window `id` (its name is the number) in `parent` at
    // `bounds`; visible unless the style lacks WS_VISIBLE. The class and
    // window names are kept for the callers' form. False when made before.
    bool Create(const char* className, const std::string& windowName, unsigned style, const ui::Bounds& bounds,
                ui::Control* parent, int id);
    // The card's window (null before Create).
    ui::Control* window() const;
    int GetDlgCtrlID() const { return id_; }

    // ---- contents
    void ClearCardData();
    // A labelled field; the two numbers are kept for the callers' form.
    void SetCardLabeledField(const std::string& label, const std::string& value, int reserved1, int reserved2);
    void SetHeaderText(const std::string& text) { header_ = text; }
    const std::string& GetHeaderText() const { return header_; }
    // The title lines, shown under the header; a module appends to them.
    std::vector<std::string>& TitleLines() { return titles_; }
    void SetPrivate(bool isPrivate) { private_ = isPrivate; }
    void SetAttendees(const std::string& label, const std::string& text);
    void SetNote(const std::string& text) { note_ = text; }
    // Shows the masked card: no field, no text.
    void MaskCard();
    bool IsMasked() const { return masked_; }
    // Lays the card out from what was set.
    void FormatCard();

    struct Field {
        std::string label, value;
    };
    const std::vector<Field>& Fields() const { return fields_; }
    const std::string& AttendeesLabel() const { return attendeesLabel_; }
    const std::string& Attendees() const { return attendees_; }
    const std::string& Note() const { return note_; }
    bool IsPrivate() const { return private_; }
    // The card's text as laid out: its lines joined by "\r\n".
    const std::string& Text() const { return text_; }

    // ---- selection and copying
    bool HasFocus() const;
    // Selects the card's text from `start` to `end` (-1: to the end), cut
    // to the text.
    void SetSel(int start, int end);
    void ClearSelection() { selStart_ = selEnd_ = 0; }
    std::string GetSelectedText() const;
    // Puts the selected text on the clipboard as text; false when nothing
    // is selected or the clipboard refuses.
    bool CopySelection();
    // Copy is enabled while text is selected.
    void OnUpdateCopy(mfc::CCmdUI* ui) const;

    // The dump's lines (after the window's own).
    std::vector<std::string> DumpLines() const;

private:
    class Window;
    std::unique_ptr<Window> window_;
    int id_ = 0;
    std::string header_;
    std::vector<std::string> titles_;
    std::vector<Field> fields_;
    bool private_ = false;
    std::string attendeesLabel_, attendees_, note_;
    bool masked_ = false;
    std::string text_;
    int selStart_ = 0, selEnd_ = 0;
};

}  // namespace orvo::orvoui
