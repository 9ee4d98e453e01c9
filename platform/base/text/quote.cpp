/*
 * Writes and reads C-style quoted text. AppendQuoted escapes byte by byte, Quoted puts that into a
 * fresh string, and Unquote reads back through ReadQuoted.
 */
#include "platform/base/text/quote.h"

namespace orvo::text {

void AppendQuoted(std::string& out, std::string_view s, const QuoteStyle& style) {
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (style.namedControls && (ch == '\r' || ch == '\n' || ch == '\t')) {
            out += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : "\\t";
        } else if (c < 0x20 || c == 0x7F || (c > 0x7F && style.escapeHighBytes)) {
            out += "\\x";
            out += HexNumber(c, 2, style.hexCase);
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string Quoted(std::string_view s, const QuoteStyle& style) {
    std::string out;
    out.reserve(s.size() + 2);
    AppendQuoted(out, s, style);
    return out;
}

QuoteFault Unquote(std::string_view& s, const QuoteStyle& style, std::string& out) {
    out.clear();
    // This sink never refuses, so Unquote never returns kRefused.
    return ReadQuoted(s, style, [&out](char c, bool) {
        out += c;
        return true;
    });
}

}  // namespace orvo::text
