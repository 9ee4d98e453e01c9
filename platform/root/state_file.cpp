#include "platform/root/state_file.h"

#include <vector>

namespace orvo::root {

// Empty data skips the loop and succeeds with no lines, without checking the magic; "M\na\n" with
// magic "M" gives {"a"}.
bool SplitStateLines(const std::string& data, std::string_view magic, std::vector<std::string>* lines) {
    lines->clear();
    std::size_t pos = 0;
    bool first = true;
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        // A last line with no "\n" fails the whole file rather than returning part of it; "\r" is
        // not stripped, so it stays in each line and in the magic comparison.
        if (nl == std::string::npos) return false;  // a complete file ends every line
        std::string line = data.substr(pos, nl - pos);
        pos = nl + 1;
        if (first) {
            if (line != magic) return false;
            first = false;
            continue;
        }
        lines->push_back(std::move(line));
    }
    return true;
}

// Every single space splits, so "a  b" gives {"a", "", "b"} and "" gives {""}.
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

namespace {
bool NeedsEscape(unsigned char c) {
    // Bytes below 0x21 include space, CR and LF; bytes 0x80 and above pass unchanged.
    return c < 0x21 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '"';
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// Hex digits are upper-case: a space becomes "%20" and '%' becomes "%25".
std::string EscapeText(std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool UnescapeText(std::string_view s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            // Fewer than three bytes left means a cut-off escape such as "%4"; lower-case hex
            // digits are accepted.
            if (s.size() - i < 3) return false;
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (NeedsEscape(c)) {
            return false;
        } else {
            out += s[i];
        }
    }
    return true;
}

}  // namespace orvo::root
