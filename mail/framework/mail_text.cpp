/*
 * Implements the shared mail text helpers on plain byte views, with character classes fixed to
 * ASCII sets. The recipient functions peel entries off a list with NextRecipient and split one
 * recipient into name and address by its "<>" or "()" form. ReflowBody finds each CR with memchr
 * and copies the bytes between CRs in one block. It then decides at each CR whether to keep the
 * break or join the lines with one space. LfToCrLf has a C-buffer form and a std::string form, and
 * LineEndsAsCrLf picks between copying and converting.
 */
#include "mail/framework/mail_text.h"

#include <cstring>

#include "platform/base/text/text.h"

namespace orvo::mail {

namespace {

// These fixed sets do not depend on locale, and bytes above 0x7F are never space, digit or
// punctuation.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPunct(char c) {
    const auto u = static_cast<unsigned char>(c);
    // The four ASCII punctuation ranges: "!" to "/", ":" to "@", "[" to "`" and "{" to "~".
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::size_t FindSeparator(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (IsRecipientSeparator(s[i])) return i;
    return std::string_view::npos;
}

// The text between two positions, empty when the closing one comes first.
std::string_view Between(std::string_view s, std::size_t open, std::size_t close) {
    // Handles cases such as ")x(", where the close is found before the open.
    if (close <= open) return {};
    return s.substr(open + 1, close - open - 1);
}

}  // namespace

bool IsRecipientSeparator(char c) { return c == ';' || c == ',' || c == '\n' || c == '\r'; }

std::string NextRecipient(std::string& list) {
    // Trailing white space is cut first. Then leading separators, with any spaces after each of
    // them, are skipped, so ";, a" starts at "a".
    std::string_view rest = TrimRight(list);
    while (!rest.empty() && IsRecipientSeparator(rest.front())) {
        rest.remove_prefix(1);
        rest = TrimLeft(rest);
    }

    std::string_view entry;
    std::string_view after;
    const std::size_t close = rest.find('}');
    // The braced form needs "{" first and some "}" later; the first "}" ends the entry, so "{Doe,
    // Jane};x" gives "Doe, Jane".
    if (!rest.empty() && rest.front() == '{' && close != std::string_view::npos) {
        entry = rest.substr(1, close - 1);
        after = rest.substr(close + 1);
    } else {
        const std::size_t sep = FindSeparator(rest);
        entry = rest.substr(0, sep);
        // after keeps the separator at its start, so the search below finds it at 0 and drops it.
        after = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep);
    }
    std::string result(Trim(entry));

    const std::size_t sep = FindSeparator(after);
    // Text between a "}" and the next separator is dropped. With no separator left the list
    // becomes empty, which ends the loop in NormaliseRecipientList.
    std::string remaining = sep == std::string_view::npos ? std::string() : std::string(after.substr(sep + 1));
    list = std::move(remaining);
    return result;
}

int NormaliseRecipientList(std::string& list) {
    if (list.empty()) return 0;
    std::string joined;
    int count = 0;
    while (!list.empty()) {
        std::string entry = NextRecipient(list);
        // An entry can be blank, as in "a; ;b", where " " trims to nothing; that list becomes
        // "a\nb" with count 2.
        if (entry.empty()) continue;
        if (count > 0) joined += '\n';
        // An entry with "," is braced again so that NextRecipient reads it back whole.
        if (entry.find(',') != std::string::npos)
            joined += "{" + entry + "}";
        else
            joined += entry;
        ++count;
    }
    list = std::move(joined);
    return count;
}

std::string StripQuotes(std::string_view text) {
    std::string_view s = Trim(text);
    // Matching quote pairs are removed layer by layer, as in "'x'" giving x. Spaces between the
    // layers are not trimmed.
    while (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        s.remove_prefix(1);
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::string GetDisplayNamePart(std::string_view recipient) {
    std::string s = StripQuotes(recipient);
    const std::size_t lt = s.find('<');
    if (lt != std::string::npos && s.find('>') != std::string::npos)
        return StripQuotes(std::string_view(s).substr(0, lt));
    const std::size_t open = s.find('(');
    // rfind lets the name hold parentheses itself: "a@b (x (y))" gives "x (y)".
    const std::size_t close = s.rfind(')');
    if (open != std::string::npos && close != std::string::npos) return StripQuotes(Between(s, open, close));
    return s;
}

std::string GetAddressPart(std::string_view recipient) {
    std::string s = StripQuotes(recipient);
    const std::size_t lt = s.find('<');
    const std::size_t gt = s.find('>');
    if (lt != std::string::npos && gt != std::string::npos) return StripQuotes(Between(s, lt, gt));
    const std::size_t open = s.find('(');
    if (open != std::string::npos && s.find(')') != std::string::npos)
        return StripQuotes(std::string_view(s).substr(0, open));
    return s;
}

bool IsInternetAddress(std::string_view recipient) {
    std::string_view s = Trim(recipient);
    const std::size_t colon = s.find(':');
    if (colon != std::string_view::npos) {
        if (!text::EqualsNoCase(s.substr(0, colon), "smtp")) return false;
        s = TrimLeft(s.substr(colon + 1));
    }
    if (s.size() <= 4) return false;
    const std::size_t at = s.find('@');
    if (at == std::string_view::npos || at == 0 || at == s.size() - 1) return false;
    const std::string_view domain = s.substr(at + 1);
    if (domain.size() <= 2) return false;
    const std::size_t dot = domain.rfind('.');
    return dot != std::string_view::npos && dot != domain.size() - 1;
}

std::size_t ReflowBody(char* out, const char* in, std::size_t length) {
    std::size_t o = 0;
    std::size_t i = 0;
    // Everything from `floor` up to i was copied byte for byte to `outFloor`
    // onwards: floor is the start of the input, the byte after a CR, or the
    // byte where copying resumed after a join. Only CRs need a decision, so
    // the runs between them are copied whole.
    std::size_t floor = 0, outFloor = 0;
    while (i < length) {
        const void* cr = std::memchr(in + i, '\r', length - i);
        // end is the next CR or the input end; everything before it is copied unchanged.
        const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - in) : length;
        std::memcpy(out + o, in + i, end - i);
        o += end - i;
        i = end;
        if (i == length) break;

        // The line began after the last LF since floor (or at floor); it is
        // longer than 42 bytes when none of the 43 bytes before the CR is one.
        const bool longLine = i - floor > 42 && !std::memchr(in + i - 43, '\n', 43);
        // At least two input bytes must follow the CR for a join.
        if (longLine && length - (i + 1) >= 2) {
            std::size_t next = i + 1;
            if (in[next] == '\n') ++next;
            // A CR here marks a blank line, which ends the paragraph, so the break is kept.
            if (next < length && in[next] != '\r') {
                std::size_t k = next;
                while (k < length && (in[k] == ' ' || in[k] == '\t')) ++k;
                if (k < length) {
                    const char f = in[k];
                    if (f != '\0' && f != '\r' && f != '\n' && !IsDigit(f) && !IsPunct(f)) {
                        // Trailing white space of this line only: stop at its start.
                        while (o > outFloor && out[o - 1] != '\n' && IsSpace(out[o - 1])) --o;
                        out[o++] = ' ';
                        // Copying resumes at the next line's first non-blank byte, and its length
                        // is counted from there.
                        i = floor = k;
                        outFloor = o;
                        continue;
                    }
                }
            }
        }
        // The CR is kept; an LF after it is copied with the next run.
        out[o++] = '\r';
        i = floor = i + 1;
        outFloor = o;
    }
    // A join replaces at least a CR with one space, so the output never grows past length and the
    // NUL fits in length + 1.
    out[o] = '\0';
    return o;
}

std::string ReflowBody(std::string_view in) {
    // The extra byte holds the NUL that the buffer form writes; resize then cuts it off.
    std::string out(in.size() + 1, '\0');
    const std::size_t n = ReflowBody(out.data(), in.data(), in.size());
    out.resize(n);
    return out;
}

void LfToCrLf(char* out, const char* in) {
    // The new text is appended after whatever text is already in out.
    char* o = out + std::strlen(out);
    const char* p = in;
    while (*p) {
        if (*p == '\n') {
            *o++ = '\r';
            *o++ = '\n';
            ++p;
            while (*p == '\r') ++p;
        } else {
            *o++ = *p++;
        }
    }
    *o = '\0';
}

std::string LfToCrLf(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 16 + 1);
    for (std::size_t i = 0; i < in.size();) {
        if (in[i] == '\n') {
            out += "\r\n";
            ++i;
            while (i < in.size() && in[i] == '\r') ++i;
        } else {
            out += in[i++];
        }
    }
    return out;
}

std::string LineEndsAsCrLf(std::string_view in) {
    // A single CR LF anywhere means the text is returned unchanged, even if it also has bare LFs.
    if (in.find('\n') == std::string_view::npos || in.find("\r\n") != std::string_view::npos) return std::string(in);
    return LfToCrLf(in);
}

}  // namespace orvo::mail
