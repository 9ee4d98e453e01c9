// Our header's published values against a second, independent copy of
// them: the cross-compiler headers of the mingw-w64-common package, read
// as text (never compiled into anything). Every `NAME = value` line of our
// header must name a macro those headers define with the same value.
#include "platform/standins/mapi/mapi_defs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/files/files.h"

namespace orvo::mapi {
namespace {

std::string ReadText(const std::string& path) {
    std::string text;
    // A failed read throws, so a missing header ends SetUp with an exception instead of leaving
    // the definitions empty and letting the comparisons report every name as unpublished.
    if (!files::ReadWholeFile(path, &text)) throw std::runtime_error("cannot read " + path);
    return text;
}

// Trailing whitespace goes first, then the leading scan runs on the shortened string. A string of
// blanks comes out as "".
std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string WithoutComments(const std::string& line) {
    std::string out = line;
    if (auto p = out.find("//"); p != std::string::npos) out.erase(p);
    while (true) {
        auto a = out.find("/*");
        if (a == std::string::npos) break;
        auto b = out.find("*/", a + 2);
        out.erase(a, b == std::string::npos ? std::string::npos : b + 2 - a);
    }
    return out;
}

// Definitions by name; a name defined more than once (under different
// conditions) keeps every definition.
using Defines = std::map<std::string, std::vector<std::string>>;

// The C preprocessor's object-like macros of one header, continuation lines
// joined.
void ReadMacros(const std::string& path, Defines& into) {
    // Physical lines are joined here: carriage returns are dropped, and a line ending in a
    // backslash loses the backslash and runs on into the next line. The last line is kept even
    // without a final newline.
    std::string text = ReadText(path), line, joined;
    std::vector<std::string> lines;
    for (char c : text) {
        if (c == '\r') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    lines.push_back(line);
    // The branches a build without UNICODE skips (the library's texts are
    // 8-bit): a stack of "inside the UNICODE branch" marks.
    std::vector<bool> unicodeBranch;
    // True while any open conditional is the UNICODE branch, so conditionals nested inside it are
    // skipped too. Every other conditional pushes false and filters nothing: both of its branches
    // are read, which is why a name can gather several definitions.
    auto skipping = [&] {
        for (bool b : unicodeBranch)
            if (b) return true;
        return false;
    };
    for (const std::string& raw : lines) {
        std::string l = Trim(WithoutComments(raw));
        // Each #if, #ifdef and #ifndef opens a level. Only the three exact spellings of a UNICODE
        // test mark it as the branch to skip, so `#ifndef UNICODE` pushes false and is read.
        if (l.rfind("#if", 0) == 0) {
            unicodeBranch.push_back(l == "#ifdef UNICODE" || l == "#if defined(UNICODE)" ||
                                    l == "#if defined (UNICODE)");
            continue;
        }
        // #else switches the level to reading. `#ifdef UNICODE a #else b #endif` therefore keeps
        // only b. An #else with no open level falls through and matches nothing below.
        if (l.rfind("#else", 0) == 0 && !unicodeBranch.empty()) {
            unicodeBranch.back() = false;
            continue;
        }
        if (l.rfind("#endif", 0) == 0) {
            if (!unicodeBranch.empty()) unicodeBranch.pop_back();
            continue;
        }
        if (skipping()) continue;
        // "#define" is 7 characters long. A '(' directly after the name marks a function-like
        // macro, which is skipped. `#define X (1)`, with a space, is kept with value "(1)".
        // `#define X` alone stores "", which never evaluates.
        if (l.rfind("#define", 0) == 0) {
            std::string rest = Trim(l.substr(7));
            std::size_t n = 0;
            while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_')) ++n;
            if (n == 0 || (n < rest.size() && rest[n] == '(')) continue;  // function-like
            into[rest.substr(0, n)].push_back(Trim(rest.substr(n)));
        } else if (l.rfind("DEFINE_OLEGUID(", 0) == 0) {
            // DEFINE_OLEGUID(name,l,w1,w2): kept as "OleGuid(l)" when w1 and w2 are 0.
            std::string args = l.substr(15, l.find(')') - 15);
            // 15 is the length of "DEFINE_OLEGUID(". The arguments are split at commas and
            // trimmed. For example, "DEFINE_OLEGUID(IID_X, 0x1234, 0, 0);" records IID_X as
            // "OleGuid(0x1234)". A GUID whose two middle fields are not both 0 is not recorded at
            // all.
            std::vector<std::string> parts;
            std::size_t start = 0;
            for (std::size_t i = 0; i <= args.size(); ++i)
                if (i == args.size() || args[i] == ',') {
                    parts.push_back(Trim(args.substr(start, i - start)));
                    start = i + 1;
                }
            if (parts.size() == 4 && parts[2] == "0" && parts[3] == "0")
                into[parts[0]].push_back("OleGuid(" + parts[1] + ")");
        }
    }
}

// Our header's `inline constexpr TYPE NAME = VALUE;` lines.
struct OurConstant {
    std::string type, name, value;
};
// The search is for "inline constexpr " (17 characters), and each declaration runs to the next
// ';'. Declarations without " = " are passed over. For example, "inline constexpr ULONG PR_X =
// PROP_TAG(PT_LONG, 0x1000);" gives type "ULONG", name "PR_X" and value "PROP_TAG(PT_LONG,
// 0x1000)".
std::vector<OurConstant> ReadOurConstants(const std::string& path) {
    std::vector<OurConstant> out;
    std::string text = ReadText(path);
    std::size_t pos = 0;
    while ((pos = text.find("inline constexpr ", pos)) != std::string::npos) {
        std::size_t end = text.find(';', pos);
        std::string decl = Trim(text.substr(pos + 17, end - pos - 17));
        pos = end;
        std::size_t eq = decl.find(" = ");
        if (eq == std::string::npos) continue;
        std::string left = Trim(decl.substr(0, eq));
        // The name is the last word before " = " and everything in front of it is the type, so
        // "const char* kName" yields the type "const char*".
        std::size_t sp = left.rfind(' ');
        out.push_back({Trim(left.substr(0, sp)), left.substr(sp + 1), Trim(decl.substr(eq + 3))});
    }
    return out;
}

// A small evaluator of the integer expressions both headers use: numbers
// with suffixes, names, casts, | & ^ << >> + - ~ and the published helper
// macros (PROP_TAG, MAKE_MAPI_E, ...).
class Evaluator {
public:
    // Only a reference is kept, so the Defines map must outlive the evaluator; in the tests both
    // are fixture members.
    explicit Evaluator(const Defines& defs) : defs_(defs) {}

    // Definitions are tried in stored order, and the first one that evaluates wins. Each hop from
    // one name to another adds two to depth (through Eval and then Primary), so the cap of 20
    // stops self-referring or cyclic macros after about ten hops, as no value.
    std::optional<std::int64_t> Value(const std::string& name, int depth = 0) {
        auto it = defs_.find(name);
        if (it == defs_.end() || depth > 20) return std::nullopt;
        for (const std::string& e : it->second)
            if (auto v = Eval(e, depth + 1)) return v;
        return std::nullopt;
    }
    // Every value a name has under its definitions.
    std::set<std::int64_t> Values(const std::string& name) {
        std::set<std::int64_t> out;
        auto it = defs_.find(name);
        if (it == defs_.end()) return out;
        for (const std::string& e : it->second)
            if (auto v = Eval(e, 1)) out.insert(*v & 0xFFFFFFFF);
        return out;
    }
    // A result counts only if the whole text is consumed. Any throw counts as unreadable: an
    // unknown name, an unsupported call, a missing parenthesis, or stoull out of range. The 32-bit
    // mask makes signed and unsigned spellings compare equal: -1 and 0xFFFFFFFF both give
    // 0xFFFFFFFF.
    std::optional<std::int64_t> Eval(const std::string& expr, int depth) {
        Parser p{this, expr, 0, depth};
        try {
            std::int64_t v = p.Or();
            p.Skip();
            if (p.pos != expr.size()) return std::nullopt;
            return v & 0xFFFFFFFF;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

private:
    // A recursive descent parser with one method per C precedence level, lowest first: |, ^, &,
    // shifts, + and -, unary, then primary. s refers to the caller's string, which must stay alive
    // while parsing.
    struct Parser {
        Evaluator* ev;
        const std::string& s;
        std::size_t pos;
        int depth;

        void Skip() {
            while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
        }
        // The token is consumed only if it comes next after whitespace. Otherwise only the
        // whitespace is consumed.
        bool Take(const char* tok) {
            Skip();
            std::string t(tok);
            if (s.compare(pos, t.size(), t) != 0) return false;
            pos += t.size();
            return true;
        }
        // ':' is accepted so that a qualified name such as "a::B" is read and looked up as one
        // name. The result is empty if no name character follows.
        std::string Ident() {
            Skip();
            std::size_t b = pos;
            while (pos < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_' || s[pos] == ':'))
                ++pos;
            return s.substr(b, pos - b);
        }
        std::int64_t Or() {
            std::int64_t v = Xor();
            while (Take("|")) v |= Xor();
            return v;
        }
        std::int64_t Xor() {
            std::int64_t v = And();
            while (Take("^")) v ^= And();
            return v;
        }
        std::int64_t And() {
            std::int64_t v = Shift();
            while (Take("&")) v &= Shift();
            return v;
        }
        std::int64_t Shift() {
            std::int64_t v = Add();
            while (true) {
                if (Take("<<"))
                    v = (v << Add()) & 0xFFFFFFFF;
                else if (Take(">>"))
                    v >>= Add();
                else
                    return v;
            }
        }
        std::int64_t Add() {
            std::int64_t v = Unary();
            while (true) {
                if (Take("+"))
                    v += Unary();
                else if (Take("-"))
                    v -= Unary();
                else
                    return v;
            }
        }
        std::int64_t Unary() {
            // ~ is masked, so ~0 is 0xFFFFFFFF rather than the 64-bit -1. Unary minus stays
            // unmasked until Eval's final mask.
            if (Take("~")) return ~Unary() & 0xFFFFFFFF;
            if (Take("-")) return -Unary();
            return Primary();
        }
        // Each argument is a full expression. "()" yields an empty list, and a missing ')' throws.
        std::vector<std::int64_t> Args() {
            std::vector<std::int64_t> a;
            if (!Take("(")) throw std::runtime_error("(");
            if (Take(")")) return a;
            do a.push_back(Or());
            while (Take(","));
            if (!Take(")")) throw std::runtime_error(")");
            return a;
        }
        std::int64_t Primary() {
            Skip();
            if (pos >= s.size()) throw std::runtime_error("end");
            // stoull with base 0 reads decimal, 0x hex and leading-zero octal. Suffix letters u,
            // U, l and L are skipped afterwards, so "0x80040113L" gives 0x80040113.
            if (std::isdigit(static_cast<unsigned char>(s[pos]))) {
                std::size_t used = 0;
                std::int64_t v = static_cast<std::int64_t>(std::stoull(s.substr(pos), &used, 0));
                pos += used;
                while (pos < s.size() && (s[pos] == 'u' || s[pos] == 'U' || s[pos] == 'l' || s[pos] == 'L')) ++pos;
                return v;
            }
            // After '(' comes either a cast to a listed type, whose operand binds as a unary (so
            // "(ULONG) 0x10" gives 16), or a grouped subexpression. Without a cast, pos rewinds to
            // just past the '('.
            if (Take("(")) {
                std::size_t save = pos;
                std::string id = Ident();
                static const std::set<std::string> kTypes{"ULONG",    "LONG", "SCODE", "HRESULT", "DWORD",   "UINT",
                                                          "BOOKMARK", "int",  "long",  "FLAGS",   "__LONG32"};
                // A cast changes no bits here; only Eval's final 32-bit mask narrows the value.
                if (kTypes.count(id) && Take(")")) return Unary();  // a cast
                pos = save;
                std::int64_t v = Or();
                if (!Take(")")) throw std::runtime_error(")");
                return v;
            }
            std::string id = Ident();
            if (id.empty()) throw std::runtime_error("token");
            // In static_cast<T>(x), the type argument is read and ignored. The call then reaches
            // the one-argument pass-through below.
            if (id == "static_cast") {
                Take("<");
                Ident();
                Take(">");
            }
            Skip();
            if (pos < s.size() && s[pos] == '(') {
                std::vector<std::int64_t> a = Args();
                auto need = [&](std::size_t n) {
                    if (a.size() != n) throw std::runtime_error("arity");
                };
                // For example, PROP_TAG(0x001F, 0x1000) gives (0x1000 << 16) | 0x1F = 0x1000001F.
                if (id == "PROP_TAG") return need(2), ((a[1] << 16) | a[0]) & 0xFFFFFFFF;
                // The id half is kept and the new type is OR'd in: (0x1000001F, 0x1E) gives
                // 0x10000000 | 0x1E = 0x1000001E.
                if (id == "CHANGE_PROP_TYPE") return need(2), (a[0] & 0xFFFF0000) | a[1];
                // For example, MAKE_SCODE(1, 4, 0x113) gives 0x80000000 | 0x40000 | 0x113 =
                // 0x80040113.
                if (id == "MAKE_MAPI_SCODE" || id == "MAKE_SCODE" || id == "MAKE_HRESULT")
                    return need(3), ((a[0] << 31) | (a[1] << 16) | a[2]) & 0xFFFFFFFF;
                if (id == "MAKE_MAPI_E") return need(1), (0x80040000 | a[0]);
                if (id == "MAKE_MAPI_S") return need(1), (0x00040000 | a[0]);
                // These pass their single argument through unchanged. Because OleGuid is the form
                // ReadMacros records, a GUID is compared by its first field only.
                if (id == "MakeResult" || id == "_HRESULT_TYPEDEF_" || id == "__MSABI_LONG" || id == "static_cast" ||
                    id == "OleGuid")
                    return need(1), a[0];
                throw std::runtime_error("function " + id);
            }
            // Any other name recurses through the evaluator's definitions. An unknown name makes
            // the whole expression unreadable.
            auto v = ev->Value(id, depth + 1);
            if (!v) throw std::runtime_error("name " + id);
            return *v;
        }
    };
    const Defines& defs_;
};

// Definitions are appended per name in this order, so the published side's "first" definition
// follows it.
const char* const kMingwHeaders[] = {"mapidefs.h", "mapitags.h", "mapicode.h", "mapix.h",    "mapiwz.h",
                                     "mapiguid.h", "mapiutil.h", "mapi.h",     "winerror.h", "objbase.h"};

class MapiHeaderValues : public ::testing::Test {
protected:
    void SetUp() override {
        // MINGW_INCLUDE and MAPI_DEFS_HEADER must expand to path strings. ourDefs_ lets our
        // constants refer to one another through the same evaluator.
        for (const char* h : kMingwHeaders) ReadMacros(std::string(MINGW_INCLUDE) + "/" + h, theirs_);
        ours_ = ReadOurConstants(MAPI_DEFS_HEADER);
        for (const OurConstant& c : ours_) ourDefs_[c.name].push_back(c.value);
    }
    Defines theirs_, ourDefs_;
    std::vector<OurConstant> ours_;
};

TEST_F(MapiHeaderValues, EveryConstantEqualsThePublishedOne) {
    Evaluator mine(ourDefs_), published(theirs_);
    // Our own names (the library's file, entry-point names and ordinals, the
    // registry key) have no published macro: they are checked against the
    // library's exports and the driver's texts elsewhere.
    std::size_t compared = 0;
    for (const OurConstant& c : ours_) {
        // Names spelled `k` followed by a capital letter are the unpublished ones described in the
        // comment above.
        if (c.name[0] == 'k' && std::isupper(static_cast<unsigned char>(c.name[1]))) continue;
        SCOPED_TRACE(c.name + " = " + c.value);
        if (c.name == "IID_IStream") continue;  // the component runtime's own, checked below
        if (c.type == "const char*") {
            // The comparison is textual, quotes included, and only against the first published
            // definition of the name.
            EXPECT_TRUE(theirs_.count(c.name) && theirs_.at(c.name).front() == c.value) << "not published so";
            ++compared;
            continue;
        }
        // Numeric constants are evaluated on both sides, and ours must equal one of the published
        // values. On a mismatch, the message shows the smallest published value.
        auto ours = mine.Value(c.name);
        if (!ours) {
            ADD_FAILURE() << "our value cannot be read";
            continue;
        }
        std::set<std::int64_t> theirs = published.Values(c.name);
        if (theirs.empty()) {
            ADD_FAILURE() << "not published (or not readable)";
            continue;
        }
        EXPECT_TRUE(theirs.count(*ours)) << std::hex << "ours 0x" << *ours << ", published 0x" << *theirs.begin();
        ++compared;
    }
    // The reading covers the whole header, not a handful of lines.
    EXPECT_GT(compared, 250u);
}

TEST_F(MapiHeaderValues, TheTextReadingAgreesWithTheCompiledValues) {
    // A slip in the evaluator would compare the wrong numbers: a few
    // compiled values of each form pin it.
    Evaluator mine(ourDefs_);
    struct Case {
        const char* name;
        std::int64_t compiled;
    };
    // Error codes are cast to ULONG because the evaluator yields the unsigned 32-bit form. The
    // GUID is compared through Data1 because the evaluator yields only one number for it.
    const Case cases[] = {
        {"PR_BODY", PR_BODY},
        {"PR_IPM_SENTMAIL_ENTRYID", PR_IPM_SENTMAIL_ENTRYID},
        {"PT_MV_BINARY", PT_MV_BINARY},
        {"MAPI_E_USER_CANCEL", static_cast<ULONG>(MAPI_E_USER_CANCEL)},
        {"MAPI_E_NOT_ENOUGH_MEMORY", static_cast<ULONG>(MAPI_E_NOT_ENOUGH_MEMORY)},
        {"MAPI_W_ERRORS_RETURNED", MAPI_W_ERRORS_RETURNED},
        {"BOOKMARK_END", static_cast<std::int64_t>(BOOKMARK_END)},
        {"IID_IMAPIFolder", IID_IMAPIFolder.Data1},
    };
    for (const Case& c : cases) EXPECT_EQ(mine.Value(c.name), c.compiled) << c.name;
    // This pins one value to a literal, independent of both the text reading and the evaluator.
    EXPECT_EQ(0x80040113u, static_cast<ULONG>(MAPI_E_USER_CANCEL));
    // GuidText is expected in braced, upper-case, hyphenated form.
    EXPECT_EQ(com::GuidText(IID_IMAPISession), "{00020300-0000-0000-C000-000000000046}");
    EXPECT_EQ(com::GuidText(IID_IStream), "{0000000C-0000-0000-C000-000000000046}");
}

TEST_F(MapiHeaderValues, RecordsKeepThePublishedFieldOrder) {
    // The layouts callers index: offsets of the native-pointer build.
    EXPECT_EQ(offsetof(SPropValue, Value), 8u);
    EXPECT_EQ(sizeof(SPropValue), 24u);
    EXPECT_EQ(offsetof(SRow, lpProps), 8u);
    EXPECT_EQ(offsetof(SRowSet, aRow), 8u);
    // The header size is the aRow offset asserted just above, plus two whole rows.
    EXPECT_EQ(CbNewSRowSet(2), 8u + 2 * sizeof(SRow));
    EXPECT_EQ(offsetof(ADRENTRY, rgPropVals), 8u);
    EXPECT_EQ(offsetof(ADRLIST, aEntries), 8u);
    EXPECT_EQ(offsetof(SPropTagArray, aulPropTag), 4u);
    // There are 4 bytes ahead of the identifier bytes, so 16 bytes of identifier give 20.
    EXPECT_EQ(CbNewENTRYID(16), 20u);
    EXPECT_EQ(offsetof(SRestriction, res), 8u);
    EXPECT_EQ(offsetof(SPropertyRestriction, lpProp), 8u);
    EXPECT_EQ(sizeof(FILETIME), 8u);
}

}  // namespace
}  // namespace orvo::mapi
