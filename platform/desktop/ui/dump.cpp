#include "platform/desktop/ui/dump.h"

#include <sstream>

#include "platform/base/text/codepage.h"
#include "platform/base/text/quote.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"

namespace orvo::ui {
namespace {

// Controls by name or as \xHH in capitals; characters past ASCII as they are.
constexpr text::QuoteStyle kDumpQuote{text::HexCase::kUpper, true, false};

}  // namespace

void DumpWriter::line(const std::string& text) {
    out_ << std::string(static_cast<std::size_t>(depth_ > 0 ? depth_ * 2 : 0), ' ') << text << '\n';
}

std::string Quote(const std::string& ansi) {
    // C1 controls arrive as two UTF-8 bytes (C2 80..C2 9F); they stay as they
    // are, like every other character 1252 maps.
    return text::Quoted(text::SystemToUtf8(ansi), kDumpQuote);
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

std::string DumpText(const Form& form) {
    std::ostringstream s;
    DumpWriter w(s);
    form.dump(w);
    return s.str();
}

}  // namespace orvo::ui
