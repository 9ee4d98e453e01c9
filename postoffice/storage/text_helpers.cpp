/*
 * In-place trimming, run squeezing, case-blind search and upper-casing on zero-terminated buffers.
 * Each edit moves the remaining text down together with its terminator, and each function returns
 * its buffer or a place in it.
 */
#include "postoffice/storage/text_helpers.h"

#include <cstring>

#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {

char* StripLeading(char* text, char c) {
    std::size_t n = 0;
    while (text[n] != 0 && text[n] == c) ++n;
    // Moves the rest down with its terminator; with c equal to 0 nothing is skipped, since the
    // loop stops at the terminator.
    if (n) std::memmove(text, text + n, std::strlen(text + n) + 1);
    return text;
}

char* StripTrailing(char* text, char c) {
    std::size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == c) text[--len] = 0;
    return text;
}

char* StripBoth(char* text, char c) { return StripTrailing(StripLeading(text, c), c); }

char* SqueezeRuns(char* text, char c) {
    if (c == 0) return text;
    // At the first of two c's every following c is stripped, so a,,,b becomes a,b.
    for (char* p = text; *p; ++p)
        if (*p == c && p[1] == c) StripLeading(p + 1, c);
    return text;
}

const char* FindNoCase(const char* text, const char* pattern) {
    std::size_t pn = std::strlen(pattern);
    for (const char* p = text; *p; ++p) {
        std::size_t i = 0;
        while (i < pn && p[i] != 0 && CharUpper(p[i]) == CharUpper(pattern[i])) ++i;
        if (i == pn) return p;
    }
    // An empty pattern matches at the start, even of an empty text.
    return pn == 0 ? text : nullptr;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (CharUpper(a[i]) != CharUpper(b[i])) return false;
    return true;
}

char* UpperCaseText(char* text) {
    char* p = text;
    for (; *p; ++p) *p = CharUpper(*p);
    return p;
}

}  // namespace orvo::postoffice
