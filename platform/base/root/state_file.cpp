/*
 * Reads and writes line-based state files. The first line names the file: either a fixed magic
 * line or a kind followed by a version number. After it come complete lines of space-separated
 * fields, with their text percent-escaped. The split functions refuse a file whose last line has
 * no line end, so a half-written file is never read as a whole one.
 */
#include "platform/base/root/state_file.h"

#include <charconv>
#include <vector>

#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"

namespace orvo::root {
namespace {

// The lines of `data` from `pos` on; false when the last one lacks its line
// end (a complete file ends every line).
bool SplitCompleteLines(std::string_view data, std::size_t pos, std::vector<std::string>* lines) {
    // Example "a\nb" from 0: "a" is added, then no line end follows b, so the result is false;
    // lines already added stay in *lines.
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        if (nl == std::string_view::npos) return false;
        lines->emplace_back(data.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return true;
}

bool NeedsEscape(unsigned char c) {
    // Escaped are space, control bytes, DEL and the characters % = [ ] and double quote.
    return c < 0x21 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '"';
}

bool Unescape(std::string_view s, std::string& out, bool loose) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // A % needs two hex digits after it, so a "%4" at the very end fails.
            if (s.size() - i < 3) return false;
            const int byte = text::HexByte(s[i + 1], s[i + 2]);
            if (byte < 0) return false;
            out += static_cast<char>(byte);
            i += 2;
        } else if (NeedsEscape(c) && !(loose && c > 0x20 && c != 0x7F)) {
            return false;
        } else {
            out += s[i];
        }
    }
    return true;
}

}  // namespace

// Example: ("registry", 2) gives "registry 2\n".
std::string VersionLine(std::string_view kind, int version) {
    return std::string(kind) + " " + std::to_string(version) + "\n";
}

bool SplitStateLines(const std::string& data, std::string_view magic, std::vector<std::string>* lines) {
    lines->clear();
    // An empty file reads as no lines.
    if (data.empty()) return true;
    auto nl = data.find('\n');
    if (nl == std::string::npos || std::string_view(data).substr(0, nl) != magic) return false;
    return SplitCompleteLines(data, nl + 1, lines);
}

bool TakeVersionLine(std::string_view data, std::string_view kind, int newest, int* version, std::string_view* body) {
    *version = 1;
    *body = data;
    std::string prefix = std::string(kind) + " ";
    // Data with no version line reads as version 1 and keeps all of data as the body.
    if (data.substr(0, prefix.size()) != prefix) return true;
    auto nl = data.find('\n');
    if (nl == std::string_view::npos) return false;
    std::string_view number = data.substr(prefix.size(), nl - prefix.size());
    int v = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // Only a whole number from 1 to newest is accepted; with newest 2, "kind 0", "kind 3" and
    // "kind 2x" all fail. On failure version stays 1 and body stays the whole data.
    if (ec != std::errc() || end != number.data() + number.size() || v < 1 || v > newest) return false;
    *version = v;
    *body = data.substr(nl + 1);
    return true;
}

bool SplitVersionedLines(std::string_view data, std::string_view kind, int newest, int* version,
                         std::vector<std::string>* lines) {
    lines->clear();
    std::string_view body;
    return TakeVersionLine(data, kind, newest, version, &body) && SplitCompleteLines(body, 0, lines);
}

// Splits on every single space: "a  b" gives a, an empty field, and b, and an empty line gives one
// empty field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto sp = line.find(' ', start);
        out.push_back(line.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
        if (sp == std::string::npos) break;
        start = sp + 1;
    }
    return out;
}

std::string EscapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            // Example: a space becomes %20, a % followed by the byte's two upper-case hex digits.
            char escape[3] = {'%'};
            text::HexInto(std::string_view(&ch, 1), escape + 1, text::HexCase::kUpper);
            out.append(escape, 3);
        } else {
            out += ch;
        }
    }
    return out;
}

bool UnescapeText(std::string_view s, std::string& out) { return Unescape(s, out, false); }

bool UnescapeLooseText(std::string_view s, std::string& out) { return Unescape(s, out, true); }

// The lock file is ".lock" inside the given folder.
std::string StateLockFile(std::string_view folder) { return text::JoinPath(folder, ".lock"); }

}  // namespace orvo::root
