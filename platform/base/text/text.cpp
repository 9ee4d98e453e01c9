#include "platform/base/text/text.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace orvo::text {
namespace {

std::atomic<int> g_codePage{1252};

// Unicode values of 1252's bytes 0x80..0x9F; the unassigned ones keep their
// own value (the C1 control), as Windows' conversion does.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t AnsiToCode(std::uint8_t b) {
    if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
    return b;
}

int CodeToAnsi(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

// One step of UTF-8 decoding at s[i]: the character and its length, or why
// there is none there.
enum class Step { Ok, BadLead, Cut, BadTrail, NoCharacter };
struct Decoded {
    Step step;
    char32_t c;
    std::size_t len;
};

Decoded DecodeAt(std::string_view s, std::size_t i) {
    auto b = static_cast<std::uint8_t>(s[i]);
    char32_t c;
    std::size_t len;
    if (b < 0x80) return {Step::Ok, b, 1};
    if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        len = 4;
    } else
        return {Step::BadLead, 0, 1};
    if (i + len > s.size()) return {Step::Cut, 0, s.size() - i};
    for (std::size_t k = 1; k < len; ++k) {
        auto t = static_cast<std::uint8_t>(s[i + k]);
        if ((t & 0xC0) != 0x80) return {Step::BadTrail, 0, 1};
        c = (c << 6) | (t & 0x3F);
    }
    // An overlong form (C0 AF for "/"), a surrogate or a value past Unicode
    // is no character: it must not turn into a separator or any other
    // character that its bytes do not say.
    static constexpr char32_t kMinOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMinOfLength[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {Step::NoCharacter, 0, len};
    return {Step::Ok, c, len};
}

// Walks `s` one step at a time: `each` gets the step and the byte it starts
// at. A step that is no character moves one byte on, so every byte of a
// malformed form is a step of its own, unless `wholeForms`: then a cut
// sequence or a form that is no character goes as one step.
template <typename Each>
void WalkUtf8(std::string_view s, bool wholeForms, Each each) {
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = DecodeAt(s, i);
        each(d, static_cast<std::uint8_t>(s[i]));
        const bool whole = d.step == Step::Ok || (wholeForms && (d.step == Step::Cut || d.step == Step::NoCharacter));
        i += whole ? d.len : 1;
    }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t AnsiToCodePoint(std::uint8_t b) { return AnsiToCode(b); }
int CodePointToAnsi(char32_t c) { return CodeToAnsi(c); }

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    WalkUtf8(s, false,
             [&](const Decoded& d, std::uint8_t first) { out.push_back(d.step == Step::Ok ? d.c : 0xDC00 + first); });
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    WalkUtf8(s, false, [&](const Decoded& d, std::uint8_t) {
        char32_t c = d.step == Step::Ok ? d.c : 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

// The characters of UTF-16 text: a surrogate pair gives its one character,
// an unpaired surrogate itself (the caller decides what it stands for).
template <typename Each>
void WalkUtf16(std::u16string_view s, Each each) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        each(c);
    }
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    WalkUtf16(s, [&](char32_t c) { AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c); });
    return out;
}

int SystemCodePage() { return g_codePage.load(); }

void SetSystemCodePage(int cp) {
    if (cp != 1252 && cp != 932 && cp != 936 && cp != 949 && cp != 950)
        throw std::invalid_argument("unsupported code page");
    g_codePage = cp;
}

bool IsLeadByte(std::uint8_t c) {
    switch (g_codePage.load()) {
        case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        case 936:
        case 949:
        case 950: return c >= 0x81 && c <= 0xFE;
        default: return false;
    }
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char ch : ansi) AppendUtf8(out, AnsiToCode(static_cast<std::uint8_t>(ch)));
    return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    for (char ch : ansi) out += static_cast<char16_t>(AnsiToCode(static_cast<std::uint8_t>(ch)));
    return out;
}

std::string Utf16ToAnsi(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    // A pair's character and a lone surrogate are beyond 1252: "?" each.
    WalkUtf16(s, [&](char32_t c) {
        int a = CodeToAnsi(c);
        out += a < 0 ? '?' : static_cast<char>(a);
    });
    return out;
}

std::string Utf8ToAnsi(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // A cut sequence and a form that is no character become one "?" each.
    WalkUtf8(s, true, [&](const Decoded& d, std::uint8_t) {
        int a = d.step == Step::Ok ? CodeToAnsi(d.c) : -1;
        out += a < 0 ? '?' : static_cast<char>(a);
    });
    return out;
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    std::string ansi = Utf8ToAnsi(utf8);
    if (AnsiToUtf8(ansi) != utf8) return std::nullopt;
    return ansi;
}

bool HasAnsiForm(std::string_view utf8) { return Utf8ToAnsiExact(utf8).has_value(); }

bool IsWellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = DecodeAt(s, i);
        if (d.step != Step::Ok) return false;
        i += d.len;
    }
    return true;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE", kUtf16BigMark = "\xFE\xFF";

// UTF-16 bytes (after the mark) as UTF-8. A lone surrogate keeps its value
// in the three-byte form, which no UTF-8 reader takes for a character, and
// a last odd byte becomes the byte FF, which no UTF-8 character holds.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<std::uint8_t>(bytes[i]), b = static_cast<std::uint8_t>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    std::string out;
    out.reserve(units.size());
    WalkUtf16(units, [&](char32_t c) { AppendUtf8(out, c); });
    if (bytes.size() % 2 != 0) out += '\xFF';
    return out;
}

// True when every byte of `s` belongs to a character and at least one
// character takes more than one byte.
bool IsMultiByteUtf8(std::string_view s) {
    bool multiByte = false;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<std::uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = DecodeAt(s, i);
        if (d.step != Step::Ok) return false;
        multiByte = true;
        i += d.len;
    }
    return multiByte;
}

}  // namespace

ImportedText ReadImportedText(std::string_view data) {
    ImportedText t;
    if (data.starts_with(kUtf8Mark)) {
        t.utf8 = true;
        t.body = data.substr(kUtf8Mark.size());
    } else if (data.starts_with(kUtf16LittleMark) || data.starts_with(kUtf16BigMark)) {
        t.utf8 = t.utf16 = true;
        t.decoded = std::make_shared<const std::string>(
            Utf16BytesToUtf8(data.substr(kUtf16LittleMark.size()), data.starts_with(kUtf16BigMark)));
        t.body = *t.decoded;
    } else {
        t.utf8 = IsMultiByteUtf8(data);
        t.body = data;
    }
    return t;
}

std::optional<std::string> ImportedText::PieceToAnsi(std::string_view piece) const {
    if (!utf8) return std::string(piece);
    return Utf8ToAnsiExact(piece);
}

const char* ImportedText::WhyNoAnsi(std::string_view piece) const {
    if (utf8 && !IsWellFormedUtf8(piece)) return utf16 ? kNotUtf16 : kNotUtf8;
    return kNoAnsiForm;
}

std::string ImportedText::BodyAsUtf8() const { return utf8 ? std::string(body) : AnsiToUtf8(body); }

char UpperChar(char ch) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
    if (g_codePage.load() != 1252) return ch;  // double-byte pages: ASCII only
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 0x20);
    switch (c) {
        case 0x9A: return static_cast<char>(0x8A);
        case 0x9C: return static_cast<char>(0x8C);
        case 0x9E: return static_cast<char>(0x8E);
        case 0xFF: return static_cast<char>(0x9F);
        default: return ch;
    }
}

char LowerChar(char ch) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 0x20);
    if (g_codePage.load() != 1252) return ch;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 0x20);
    switch (c) {
        case 0x8A: return static_cast<char>(0x9A);
        case 0x8C: return static_cast<char>(0x9C);
        case 0x8E: return static_cast<char>(0x9E);
        case 0x9F: return static_cast<char>(0xFF);
        default: return ch;
    }
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = UpperChar(c);
    return r;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = LowerChar(c);
    return r;
}

bool EqualsConstantTime(std::string_view a, std::string_view b) {
    // Every byte of the longer text is visited and differences are only
    // gathered, never acted on inside the loop; volatile keeps the compiler
    // from ending it early.
    volatile std::uint8_t diff = a.size() == b.size() ? 0 : 1;
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = i < a.size() ? static_cast<std::uint8_t>(a[i]) : std::uint8_t{0};
        auto y = i < b.size() ? static_cast<std::uint8_t>(b[i]) : std::uint8_t{0};
        diff = static_cast<std::uint8_t>(diff | (x ^ y));
    }
    return diff == 0;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<std::uint8_t>(UpperChar(a[i]));
        auto y = static_cast<std::uint8_t>(UpperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // The trail byte of a double-byte character is no letter of its own.
        if (IsLeadByte(x) && i + 1 < n) {
            ++i;
            x = static_cast<std::uint8_t>(a[i]);
            y = static_cast<std::uint8_t>(b[i]);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (CompareNoCase(hay.substr(i, needle.size()), needle) == 0) return i;
    return std::string_view::npos;
}

std::string CutBytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    // Walk characters from the front so trail bytes are never mistaken for
    // lead bytes.
    std::size_t i = 0;
    while (i < maxBytes) {
        std::size_t len = IsLeadByte(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + len > maxBytes) break;
        i += len;
    }
    return std::string(s.substr(0, i));
}

namespace {

std::string JoinWith(char separator, std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string r(folder);
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    if (!IsSeparator(r.back())) r += separator;
    r += name;
    return r;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    return JoinWith(kNativeSeparator, folder, name);
}

std::string JoinSystemPath(std::string_view folder, std::string_view name) {
    return JoinWith(kSystemSeparator, folder, name);
}

std::string ToNative(std::string_view path) {
    std::string r(path);
    std::replace(r.begin(), r.end(), '\\', kNativeSeparator);
    return r;
}

namespace {
std::size_t LastSeparator(std::string_view p) {
    for (std::size_t i = p.size(); i-- > 0;)
        if (IsSeparator(p[i])) return i;
    return std::string_view::npos;
}
std::size_t NameStart(std::string_view p) {
    auto s = LastSeparator(p);
    return s == std::string_view::npos ? 0 : s + 1;
}
}  // namespace

std::string FileNamePart(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string FolderPart(std::string_view path) {
    auto s = LastSeparator(path);
    return s == std::string_view::npos ? std::string() : std::string(path.substr(0, s));
}

std::string ExtensionOf(std::string_view path) {
    auto name = path.substr(NameStart(path));
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
    auto start = NameStart(path);
    auto dot = path.substr(start).rfind('.');
    std::string r(dot == std::string_view::npos ? path : path.substr(0, start + dot));
    r += ext;
    return r;
}

std::string BaseNameOf(std::string_view path) { return ChangeExtension(FileNamePart(path), ""); }

}  // namespace orvo::text

namespace orvo::text {
namespace {

// Base letter ('a'..'z', or 'z' + 1 for thorn) of a 1252 letter, 0 for a
// byte that is no letter.
int BaseLetter(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (g_codePage.load() != 1252 || c < 0x80) return 0;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<std::uint8_t>(c + 0x20);  // fold the accented capitals
    switch (c) {
        case 0x83: return 'f';
        case 0x8A:
        case 0x9A:
        case 0xDF: return 's';
        case 0x8C:
        case 0x9C: return 'o';
        case 0x8E:
        case 0x9E: return 'z';
        case 0x9F:
        case 0xFD:
        case 0xFF: return 'y';
        case 0xE7: return 'c';
        case 0xF0: return 'd';
        case 0xF1: return 'n';
        case 0xF8: return 'o';
        case 0xFE: return 'z' + 1;
        default: break;
    }
    if (c >= 0xE0 && c <= 0xE6) return 'a';
    if (c >= 0xE8 && c <= 0xEB) return 'e';
    if (c >= 0xEC && c <= 0xEF) return 'i';
    if (c >= 0xF2 && c <= 0xF6) return 'o';
    if (c >= 0xF9 && c <= 0xFC) return 'u';
    return 0;
}

// The three keys of one character: primary (symbols < digits < letters),
// accent, and case (lower case first).
struct SortKeys {
    int primary, accent, upper;
};

SortKeys KeysOf(char ch) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (int base = BaseLetter(c)) {
        const auto lower = static_cast<std::uint8_t>(LowerChar(ch));
        const bool plain = (lower >= 'a' && lower <= 'z');
        return {0x300 + base, plain ? 0 : lower, lower != c ? 1 : 0};
    }
    if (c >= '0' && c <= '9') return {0x200 + c, 0, 0};
    return {0x100 + c, 0, 0};
}

template <typename Key>
int CompareBy(std::string_view a, std::string_view b, Key key) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = key(KeysOf(a[i])), y = key(KeysOf(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

int CompareStringSort(std::string_view a, std::string_view b) {
    if (int r = CompareBy(a, b, [](const SortKeys& k) { return k.primary; })) return r;
    if (int r = CompareBy(a, b, [](const SortKeys& k) { return k.accent; })) return r;
    if (int r = CompareBy(a, b, [](const SortKeys& k) { return k.upper; })) return r;
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace orvo::text
