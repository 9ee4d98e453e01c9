/*
 * Implements the card. The setters only store the record's parts. FormatCard joins them into
 * text_, line by line with "\r\n", and resets the selection, so it must run after the setters for
 * Text and selection to match. SetSel, GetSelectedText and CopySelection work on offsets into
 * text_, and CopySelection hands a global block to the clipboard. The nested Window control, owned
 * by the card through window_, reads the card's state for the dump and posts WM_COMMAND to its
 * parent on a double click.
 */
#include "platform/standins/orvoui/card.h"

#include <algorithm>
#include <cstring>

#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::orvoui {

namespace {
// The style bit that Create tests for visibility.
constexpr unsigned kVisible = 0x10000000u;  // WS_VISIBLE
}

// The card's on-screen control. It holds a reference to its card, which owns it and so outlives
// it.
class COrvoUICard::Window : public ui::Control {
public:
    Window(COrvoUICard& card, ui::Control* parent, int id) : Control(parent, std::to_string(id)), card_(card) {
        onDblClick = [this] { SendCommandToParent(); };
    }
    const char* kind() const override { return "Card"; }
    // A masked card reports "masked" alone. Otherwise it reports the header, every title line in
    // order and the private mark.
    std::string dumpState() const override {
        if (card_.IsMasked()) return "masked";
        std::string s = "header=" + ui::Quote(card_.GetHeaderText());
        for (const std::string& t : card_.titles_) s += " title=" + ui::Quote(t);
        if (card_.IsPrivate()) s += " private";
        return s;
    }
    void dump(ui::DumpWriter& w) const override {
        // A hidden card writes nothing, neither its own line nor the field lines.
        if (!visible()) return;
        Control::dump(w);
        w.indent();
        for (const std::string& line : card_.DumpLines()) w.line(line);
        w.outdent();
    }

private:
    // A double click asks the card's owner to open the record.
    void SendCommandToParent() {
        ui::Application* app = ui::Application::current();
        // Without a running application or a parent there is nowhere to send the command, so
        // nothing happens.
        if (!app || !parent()) return;
        ui::Message m;
        m.msg = ui::WM_COMMAND;
        m.target = parent();
        m.wParam = card_.GetDlgCtrlID();
        // The command is posted, not sent: it arrives only when the application processes its
        // messages.
        app->postMessage(std::move(m));
    }
    COrvoUICard& card_;
};

COrvoUICard::COrvoUICard() = default;
ui::Control* COrvoUICard::window() const { return window_.get(); }
COrvoUICard::~COrvoUICard() = default;

bool COrvoUICard::Create(const char*, const std::string&, unsigned style, const ui::Bounds& bounds, ui::Control* parent,
                         int id) {
    // A second Create is refused and leaves the first window in place.
    if (window_) return false;
    id_ = id;
    window_ = std::make_unique<Window>(*this, parent, id);
    window_->setBounds(bounds.left, bounds.top, bounds.width, bounds.height);
    window_->setVisible((style & kVisible) != 0);
    return true;
}

// Also drops the mask and the selection, so a masked card becomes an empty, unmasked one.
void COrvoUICard::ClearCardData() {
    header_.clear();
    titles_.clear();
    fields_.clear();
    private_ = false;
    attendeesLabel_.clear();
    attendees_.clear();
    note_.clear();
    masked_ = false;
    text_.clear();
    ClearSelection();
}

void COrvoUICard::SetCardLabeledField(const std::string& label, const std::string& value, int, int) {
    // Fields are kept in call order and duplicates are kept; the two numbers are ignored.
    fields_.push_back({label, value});
}

void COrvoUICard::SetAttendees(const std::string& label, const std::string& text) {
    attendeesLabel_ = label;
    attendees_ = text;
}

void COrvoUICard::MaskCard() {
    // The mask is set after clearing, since clearing drops it.
    ClearCardData();
    masked_ = true;
}

void COrvoUICard::FormatCard() {
    // The text is rebuilt from scratch each time, and a masked card ends up with empty text.
    text_.clear();
    ClearSelection();
    if (masked_) return;
    // Sections follow each other on new lines; a section that ends its own
    // line (attendees followed by a note) gets no second line end.
    auto add = [this](const std::string& section) {
        // A line end is added only between sections, and not after one that already ends in
        // "\r\n". Attendees "Ann\r\n" followed by a note gives "Attendees: Ann\r\nReceipt lost".
        // Empty header, attendees or note sections are skipped.
        if (!text_.empty() && !(text_.size() >= 2 && text_.compare(text_.size() - 2, 2, "\r\n") == 0)) text_ += "\r\n";
        text_ += section;
    };
    if (!header_.empty()) add(header_);
    for (const std::string& t : titles_) add(t);
    for (const Field& f : fields_) add(f.label + " " + f.value);
    if (!attendees_.empty()) add(attendeesLabel_ + " " + attendees_);
    if (!note_.empty()) add(note_);
}

bool COrvoUICard::HasFocus() const { return window_ && window_->focused(); }

void COrvoUICard::SetSel(int start, int end) {
    const int size = static_cast<int>(text_.size());
    // The start is clamped to [0, size]. A negative end means the end of the text; any other end
    // is clamped to [start, size], so an end before the start gives an empty selection. On a
    // 65-character text, SetSel(500, 2) gives start 65 and end 65.
    selStart_ = std::clamp(start, 0, size);
    selEnd_ = end < 0 ? size : std::clamp(end, selStart_, size);
}

std::string COrvoUICard::GetSelectedText() const {
    // This relies on 0 <= start <= end <= size, which SetSel keeps; FormatCard and ClearCardData
    // reset the selection whenever text_ is rebuilt.
    return text_.substr(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selEnd_ - selStart_));
}

bool COrvoUICard::CopySelection() {
    const std::string text = GetSelectedText();
    if (text.empty()) return false;
    // One byte more than the text, for the terminating NUL copied below.
    clipboard::HGLOBAL block = clipboard::GlobalAlloc(clipboard::GHND, text.size() + 1);
    if (!block) return false;
    if (!clipboard::OpenClipboard(window_.get())) {
        // The block is freed when the clipboard cannot be opened, so no block is left behind.
        clipboard::GlobalFree(block);
        return false;
    }
    std::memcpy(clipboard::GlobalLock(block), text.c_str(), text.size() + 1);
    clipboard::GlobalUnlock(block);
    bool ok = clipboard::EmptyClipboard() && clipboard::SetClipboardData(clipboard::CF_TEXT, block) != nullptr;
    // After SetClipboardData succeeds the clipboard keeps the block, so it is freed here only on
    // failure.
    if (!ok) clipboard::GlobalFree(block);
    (void)clipboard::CloseClipboard();  // ours, open: closing cannot fail
    return ok;
}

void COrvoUICard::OnUpdateCopy(mfc::CCmdUI* ui) const {
    // A null command target is ignored.
    if (ui) ui->Enable(selEnd_ > selStart_);
}

std::vector<std::string> COrvoUICard::DumpLines() const {
    std::vector<std::string> lines;
    if (masked_) return lines;
    // Each field is quoted as its label, a space and its value.
    for (const Field& f : fields_) lines.push_back(ui::Quote(f.label + " " + f.value));
    if (!attendees_.empty()) {
        std::string a = attendeesLabel_ + " " + attendees_;
        // A final "\r\n" on the attendees is cut so the dump line ends at the name, for example
        // "Attendees: Ann".
        if (a.size() >= 2 && a.compare(a.size() - 2, 2, "\r\n") == 0) a.resize(a.size() - 2);
        lines.push_back(ui::Quote(a));
    }
    // Only the note line carries a "note" prefix.
    if (!note_.empty()) lines.push_back("note " + ui::Quote(note_));
    return lines;
}

}  // namespace orvo::orvoui
