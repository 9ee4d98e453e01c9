/*
 * Writes a text dump of the headless application: a cursor line unless the cursor is the default,
 * a line when minimized, then each showing form through its own dump. DumpWriter indents each line
 * by two spaces per depth level. Quote turns system code page text into UTF-8 inside quotes, with
 * C-style escapes for quotes, backslashes and control bytes.
 */
#include "platform/ui/dump.h"

#include <sstream>

#include "platform/text/codepage.h"
#include "platform/text/hex.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace orvo::ui {

void DumpWriter::line(const std::string& text) {
    // A depth of zero or below gives no indent. Depth 3 gives six spaces.
    out_ << std::string(static_cast<std::size_t>(depth_ > 0 ? depth_ * 2 : 0), ' ') << text << '\n';
}

// Tab becomes \t and the byte 0x01 becomes \x with two hex digits. Bytes from 0x80 up pass, so
// multibyte UTF-8 characters are kept whole.
std::string Quote(const std::string& ansi) {
    std::string utf8 = text::SystemToUtf8(ansi);
    std::string out = "\"";
    for (char ch : utf8) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x" + text::HexNumber(c, 2);
                } else {
                    out += ch;
                }
        }
    }
    // C1 controls arrive as two UTF-8 bytes (C2 80..C2 9F); they stay as they
    // are, like every other character 1252 maps.
    return out + "\"";
}

void Dump(const Application& app, std::ostream& out) {
    DumpWriter w(out);
    if (app.cursor != Cursor::Default) w.line(std::string("Cursor ") + CursorName(app.cursor));
    if (app.minimized()) w.line("Application minimized");
    for (const Form* f : app.showingForms()) f->dump(w);
}

std::string DumpText(const Application& app) {
    std::ostringstream s;
    Dump(app, s);
    return s.str();
}

// A new writer is used, so the form's lines start at depth zero, which is the same indent as a
// form inside Dump.
std::string DumpText(const Form& form) {
    std::ostringstream s;
    DumpWriter w(s);
    form.dump(w);
    return s.str();
}

}  // namespace orvo::ui
