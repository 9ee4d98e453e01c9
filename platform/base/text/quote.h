// C-style quoted texts: the one quoter and reader of "..." with \" \\ and
// \xHH escapes (optionally \r \n \t) that dumps, logs and scripts store or
// show. Each format keeps its own QuoteStyle; the bytes between the quotes
// are the caller's (no code-page conversion here). Pure functions;
// thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/text/hex.h"

namespace orvo::text {

struct QuoteStyle {
    HexCase hexCase = HexCase::kLower;  // the digits of \xHH when written
    bool namedControls = false;         // CR, LF and TAB as \r \n \t (written and read)
    bool escapeHighBytes = false;       // bytes 0x80 and up as \xHH too
};

// `s` between double quotes: " and \ escaped, controls and DEL as \xHH.
std::string Quoted(std::string_view s, const QuoteStyle& style);
void AppendQuoted(std::string& out, std::string_view s, const QuoteStyle& style);

// Why a quoted text could not be read.
enum class QuoteFault {
    kNone,
    kNotQuoted,      // it does not start with "
    kUnclosed,       // the text (or an escape) ends before the closing "
    kBadHex,         // \x without two hex digits
    kUnknownEscape,  // any other \ sequence
    kRefused,        // the caller's byte sink said stop
};

// Reads the quoted text at the start of `s`, handing each byte to
// `put(byte, fromHex)` (fromHex: it was written \xHH); `put` returns false to
// stop the reading (kRefused). On kNone `s` has moved past the closing quote.
template <typename Put>
QuoteFault ReadQuoted(std::string_view& s, const QuoteStyle& style, Put&& put) {
    if (s.empty() || s[0] != '"') return QuoteFault::kNotQuoted;
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= s.size()) return QuoteFault::kUnclosed;
        char c = s[i];
        if (c == '"') break;
        if (c != '\\') {
            if (!put(c, false)) return QuoteFault::kRefused;
            continue;
        }
        if (++i >= s.size()) return QuoteFault::kUnclosed;
        char e = s[i];
        if (e == '"' || e == '\\') {
            c = e;
        } else if (style.namedControls && (e == 'r' || e == 'n' || e == 't')) {
            c = e == 'r' ? '\r' : e == 'n' ? '\n' : '\t';
        } else if (e == 'x') {
            if (i + 2 >= s.size() || HexDigit(s[i + 1]) < 0 || HexDigit(s[i + 2]) < 0) return QuoteFault::kBadHex;
            if (!put(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])), true))
                return QuoteFault::kRefused;
            i += 2;
            continue;
        } else {
            return QuoteFault::kUnknownEscape;
        }
        if (!put(c, false)) return QuoteFault::kRefused;
    }
    s.remove_prefix(i + 1);
    return QuoteFault::kNone;
}

// The plain form: the bytes into `out` (cleared first).
QuoteFault Unquote(std::string_view& s, const QuoteStyle& style, std::string& out);

}  // namespace orvo::text
