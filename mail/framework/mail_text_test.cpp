/*
 * Table-driven tests for the mail text helpers: splitting and normalising recipient lists,
 * stripping quotes, and splitting "Name <addr>" and "addr (Name)" texts, which are also checked
 * against Python's email.utils.parseaddr. The other tests cover recognising SMTP addresses,
 * reflowing wrapped body lines and turning LF line ends into CR LF. Each failing expectation
 * prints its input between brackets, so empty and space-only cases stay visible. The buffer forms
 * of ReflowBody and LfToCrLf run on buffers of exactly the size they may use, so a sanitizer build
 * reports any write past the end. ReflowBody is also compared with ReflowReference, a byte-by-byte
 * statement of its rule, over 2000 generated bodies.
 */
#include "mail/framework/mail_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"

namespace orvo::mail {
namespace {

// A line of n bytes: `first`, then 'w' up to n. The reflow cases use 42, 43 and 50 to sit on
// either side of the 42-byte limit.
std::string Line(std::size_t n, char first = 'W') {
    std::string s(n, 'w');
    s[0] = first;
    return s;
}

TEST(MailText, NextRecipientTakesOneEntryAtATime) {
    struct Case {
        std::string list, entry, rest;
    };
    // Each case gives a list, the entry NextRecipient returns, and what is left of the list.
    // Commas and semicolons separate entries, and braces at the front keep an inner comma. For
    // example, "{p, q} <r>; k" gives "p, q" and leaves " k", dropping " <r>" together with the
    // ";".
    const std::vector<Case> cases = {
        {",;  p , q", "p", " q"},
        {" q", "q", ""},
        {"{p, q} <r>; k", "p, q", " k"},
        {"{a,b}", "a,b", ""},
        {"{a,b", "{a", "b"},        // no closing brace: split at the comma
        {"x {a,b}", "x {a", "b}"},  // a brace only counts at the front
        {"a\r\nb", "a", "\nb"},
        {"a;b  ", "a", "b"},
        {"  ;;  ", "", ";"},
        {"", "", ""},
        {"solo", "solo", ""},
    };
    for (const auto& c : cases) {
        // NextRecipient cuts the entry off the list it is given, so each case works on a copy.
        std::string list = c.list;
        EXPECT_EQ(NextRecipient(list), c.entry) << '[' << c.list << ']';
        EXPECT_EQ(list, c.rest) << '[' << c.list << ']';
    }
}

TEST(MailText, NormaliseRecipientListJoinsEntriesWithLineFeeds) {
    struct Case {
        std::string list, joined;
        int count;
    };
    // Each case gives a list, the list after normalising, and the count returned. Empty entries
    // are dropped and CR LF separates entries, so "a, b,, c" becomes "a\nb\nc" with 3 entries.
    // Unlike NextRecipient's result, a braced entry keeps its braces here.
    const std::vector<Case> cases = {
        {"a, b,, c", "a\nb\nc", 3},
        {"", "", 0},
        {" ; , \r\n", "", 0},
        {"{Doe, J} <j@x.org>; k@y.org", "{Doe, J}\nk@y.org", 2},
        {"Ann <a@x>\r\nBob <b@x>\r\n", "Ann <a@x>\nBob <b@x>", 2},
        {"{a, b}\n{c, d}", "{a, b}\n{c, d}", 2},  // a normalised list stays as it is
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        EXPECT_EQ(NormaliseRecipientList(list), c.count) << '[' << c.list << ']';
        EXPECT_EQ(list, c.joined) << '[' << c.list << ']';
    }
}

TEST(MailText, StripQuotesRemovesMatchingOuterQuotes) {
    // One or more layers of matching outer quotes, single or double, are removed after the outer
    // spaces are trimmed, so "'\"x\"'" gives "x". A lone quote or an unmatched pair is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'\"x\"'", "x"}, {"\"x'", "\"x'"},     {"  \"x\"  ", "x"},
        {"\"", "\""},     {"''", ""},           {"\"a\" b \"c\"", "a\" b \"c"},
        {"'x", "'x"},     {" plain ", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StripQuotes(in), out) << '[' << in << ']';
}

TEST(MailText, DisplayNameAndAddressParts) {
    struct Case {
        std::string text, name, address;
    };
    // Without a matching bracket pair, both parts fall back to the whole text with quotes
    // stripped, as in "'Quoted'" and "x (y". In the last two cases the brackets come in the wrong
    // order, which leaves one part empty.
    const std::vector<Case> cases = {
        {"Some Name <addr>", "Some Name", "addr"},
        {"addr (Some Name)", "Some Name", "addr"},
        {"\"Doe, Jane\" <jane@x.org>", "Doe, Jane", "jane@x.org"},
        {"Name <'addr'>", "Name", "addr"},
        {"<only@x.org>", "", "only@x.org"},
        {"j@x.org (Jane (J) Doe)", "Jane (J) Doe", "j@x.org"},
        {"plain@x.org", "plain@x.org", "plain@x.org"},
        {"'Quoted'", "Quoted", "Quoted"},
        {"x (y", "x (y", "x (y"},
        {"a > b <c", "a > b", ""},  // ">" before "<": nothing between them
        {") x (", "", ") x"},       // ")" before "(": no name between them
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetDisplayNamePart(c.text), c.name) << '[' << c.text << ']';
        EXPECT_EQ(GetAddressPart(c.text), c.address) << '[' << c.text << ']';
    }
}

// Well-formed "Name <addr>" and "addr (Name)" texts split as Python's
// email.utils.parseaddr splits them.
TEST(MailText, NameAndAddressAgreeWithPythonParseaddr) {
    // Only well-formed texts, one per line, so that line k of Python's output belongs to case k.
    const std::vector<std::string> cases = {
        "Some Name <addr@example.com>",         "Jane Doe <jane@x.org>",
        "\"Doe, Jane\" <jane@x.org>",           "jane@x.org (Jane Doe)",
        "addr@example.com (Some Name)",         "<only@x.org>",
        "  Spaced Out  <s.o@mail.example.net>", "first.last@sub.example.co.uk (First Last)",
    };
    testing::ScratchDir dir("parseaddr");
    std::string input;
    for (const auto& c : cases) input += c + "\n";
    testing::WriteAll(dir / "cases.txt", input);
    // The script reads the cases as Latin-1, so any byte decodes, and prints each name and address
    // separated by a tab.
    testing::WriteAll(dir / "split.py",
                      "import sys, email.utils\n"
                      "for line in open(sys.argv[1], encoding='latin-1').read().splitlines():\n"
                      "    name, addr = email.utils.parseaddr(line)\n"
                      "    print(name + '\\t' + addr)\n");
    std::string out;
    // Both paths are wrapped in single quotes for the shell. The test fails rather than skips when
    // python3 cannot run.
    const int rc = testing::RunCommand(
        "python3 '" + (dir / "split.py").string() + "' '" + (dir / "cases.txt").string() + "'", &out);
    ASSERT_EQ(rc, 0) << "python3 is needed for this cross-check";
    std::istringstream lines(out);
    std::string line;
    for (const auto& c : cases) {
        // A missing output line, or a line without a tab, stops the test, since the remaining
        // comparisons would be misaligned.
        ASSERT_TRUE(std::getline(lines, line)) << c;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(GetDisplayNamePart(c), line.substr(0, tab)) << '[' << c << ']';
        EXPECT_EQ(GetAddressPart(c), line.substr(tab + 1)) << '[' << c << ']';
    }
}

TEST(MailText, IsInternetAddressRecognisesSmtpAddresses) {
    // Any "smtp:" prefix (either case, spaces after it allowed) and outer spaces are removed
    // first. The text must then be longer than 4 bytes, with an at sign after the first byte and a
    // last full stop that is neither right after the at sign nor the last byte. Other prefixes
    // such as "x400:" are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"joe@example.com", true},
        {"smtp:joe@example.com", true},
        {"SMTP: joe@example.com", true},
        {"  joe@example.com  ", true},
        {"x400:joe@example.com", false},
        {"fax:joe@example.com", false},
        {"joe@examplecom", false},  // no full stop in the domain
        {"@example.com", false},    // at sign first
        {"joe@example.", false},    // the only full stop ends the domain
        {"joe@exa.mple.", false},   // the last full stop counts
        {"joe@", false},
        {"a@b.c", true},
        {"a@bc", false},  // not longer than 4
        {"a@.c", false},
        {"ab@c.", false},
        {"ab@.c", false},  // domain of 2 characters
        {"ab@x.c", true},
        {"joe", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(IsInternetAddress(text), expected) << '[' << text << ']';
}

TEST(MailText, ReflowBodyJoinsWrappedLines) {
    // Lines of 42, 43 and 50 bytes straddle the rule that only a line longer than 42 bytes and
    // ended by CR is joined to the next.
    const std::string l42 = Line(42), l43 = Line(43), l50 = Line(50);
    struct Case {
        const char* what;
        std::string in, out;
    };
    // A join drops the long line's trailing spaces, skips spaces and tabs at the start of the next
    // line, and puts one space between them. A digit, punctuation, a blank line, or fewer than two
    // bytes after the CR keep the break. For example, l43 + "\r\nHello" has its CR 43 bytes into
    // the line, more than 42, so it becomes l43 + " Hello".
    const std::vector<Case> cases = {
        {"42-byte line kept", l42 + "\r\nHello", l42 + "\r\nHello"},
        {"43-byte line joined", l43 + "\r\nHello", l43 + " Hello"},
        {"50-byte line joined", l50 + "\r\nHello", l50 + " Hello"},
        {"CR alone joins too", l50 + "\rHello", l50 + " Hello"},
        {"digit line kept", l50 + "\r\n1999 was", l50 + "\r\n1999 was"},
        {"punctuation kept", l50 + "\r\n-- sig", l50 + "\r\n-- sig"},
        {"blank line ends the paragraph", l50 + "\r\n\r\nHello", l50 + "\r\n\r\nHello"},
        {"trailing spaces dropped", l50 + "   \r\nHello", l50 + " Hello"},
        {"leading spaces of the next line skipped", l50 + "\r\n  \tHello", l50 + " Hello"},
        {"two bytes after the CR are enough", l50 + "\r\nH", l50 + " H"},
        {"one byte after the CR is not", l50 + "\rH", l50 + "\rH"},
        {"break at the end kept", l50 + "\r\n", l50 + "\r\n"},
        {"next line of spaces only", l50 + "\r\n   ", l50 + "\r\n   "},
        {"8-bit letter joins", l50 + "\r\n\xE9t\xE9", l50 + " \xE9t\xE9"},
        {"paragraph of three lines", l50 + "\r\n" + l50 + "\r\n" + l42, l50 + " " + l50 + " " + l42},
        {"line length excludes the break before it", "Short\r\n" + l42 + "\r\nHello", "Short\r\n" + l42 + "\r\nHello"},
        {"LF-only lines untouched", l50 + "\nHello", l50 + "\nHello"},
        {"empty body", "", ""},
    };
    for (const auto& c : cases) {
        // An output buffer of exactly input + 1 bytes: the sanitizer build
        // catches any write beyond it.
        std::vector<char> out(c.in.size() + 1, '\x7F');
        // The returned count excludes the terminating NUL, which the check after the next one
        // expects at out[n].
        const std::size_t n = ReflowBody(out.data(), c.in.data(), c.in.size());
        EXPECT_EQ(std::string(out.data(), n), c.out) << c.what;
        EXPECT_EQ(out[n], '\0') << c.what;
        // The string overload must give the same result as the buffer form.
        EXPECT_EQ(ReflowBody(c.in), c.out) << c.what;
    }
}

// The rule stated byte by byte, as the reflow is meant to read: used to check
// the run-copying implementation on many generated bodies.
std::string ReflowReference(const std::string& in) {
    std::string out;
    // lineStart is the input offset where the current line begins and outLineStart the matching
    // output offset. Trimming trailing spaces never goes back before outLineStart.
    std::size_t lineStart = 0, outLineStart = 0, i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    // ASCII punctuation means printable, not a space, and neither letter nor digit. Bytes from
    // 0x80 up, as in the 8-bit letter case, are not punctuation, so they may start a joined line.
    auto punct = [](char c) { return c > 0x20 && c < 0x7F && !std::isalnum(static_cast<unsigned char>(c)); };
    while (i < in.size()) {
        const char c = in[i];
        // A join needs a CR, a current line of more than 42 bytes and at least two bytes after the
        // CR. "\rH" has only one byte after the CR, so it keeps its break.
        if (c == '\r' && i - lineStart > 42 && in.size() - (i + 1) >= 2) {
            std::size_t next = i + 1;
            if (in[next] == '\n') ++next;
            // A CR right after the break means a blank line, which ends the paragraph.
            if (next < in.size() && in[next] != '\r') {
                std::size_t k = next;
                while (k < in.size() && (in[k] == ' ' || in[k] == '\t')) ++k;
                if (k < in.size()) {
                    const char f = in[k];
                    // The first byte after the indentation decides: NUL, a break, a digit or ASCII
                    // punctuation keeps the line break.
                    if (f != '\0' && f != '\r' && f != '\n' && !(f >= '0' && f <= '9') && !punct(f)) {
                        while (out.size() > outLineStart && space(out.back())) out.pop_back();
                        out += ' ';
                        // The joined text counts as a new line starting at k, so each wrapped line
                        // of a paragraph is measured on its own, as in the three-line case.
                        i = lineStart = k;
                        outLineStart = out.size();
                        continue;
                    }
                }
            }
        }
        out += c;
        ++i;
        // Any CR or LF starts a new line. An LF-only break resets the length but never causes a
        // join itself.
        if (c == '\r' || c == '\n') {
            lineStart = i;
            outLineStart = out.size();
        }
    }
    return out;
}

TEST(MailText, ReflowBodyMatchesTheByteRuleOnGeneratedBodies) {
    // Lines of 0 to 89 bytes (often around the 42-byte boundary) with mixed
    // first bytes, trailing spaces and every kind of break.
    const char firsts[] = {'a', 'Z', ' ', '\t', '1', '.', '-', '\xE9', '\0', 'q'};
    const char body[] = {'a', 'b', 'c', ' ', 'd', 'e', 'f', ',', 'g', 'h', '\t', 'i'};
    // Plain CR LF fills three of the eight slots, so it is the most common break. The others give
    // a lone CR, a lone LF, a blank line, a double CR and lines run together.
    const char* breaks[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\n\r\n", "\r\r", ""};
    int joined = 0;
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        const auto r = testing::PatternBytes(400, seed);
        std::string in;
        std::size_t p = 0;
        while (p + 4 < r.size()) {
            // Each line takes three bytes of r: its length, its first byte, and one byte that
            // picks trailing spaces and the break. Body bytes are read at p + j, wrapping at the
            // end of r, without advancing p. With r[p] = 133 the length is 133 % 90 = 43: one
            // first byte plus 42 body bytes, just over the limit.
            const std::size_t len = r[p++] % 90;
            in += firsts[r[p++] % sizeof firsts];
            for (std::size_t j = 1; j < len; ++j) in += body[r[(p + j) % r.size()] % sizeof body];
            if (r[p] & 1) in += "  ";
            in += breaks[r[p++] % std::size(breaks)];
        }
        const std::string out = ReflowBody(in);
        // ASSERT stops at the first differing seed, so the reported number points at a single
        // body.
        ASSERT_EQ(out, ReflowReference(in)) << "seed " << seed;
        if (out != in) ++joined;
    }
    // More than half of the 2000 bodies must change, so the comparison cannot pass on bodies that
    // never join.
    EXPECT_GT(joined, 1000);  // the bodies really exercise joining
}

TEST(MailText, LfToCrLfWritesCrLfLineEnds) {
    // Each LF becomes CR LF, and CRs right after an LF are dropped, so "a\n\r\rb" gives "a\r\nb".
    // A CR before an LF is copied, giving CR CR LF.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\nb", "a\r\nb"},
        {"a\n\r\rb", "a\r\nb"},
        {"a\r\nb", "a\r\r\nb"},  // a CR before the LF is copied as it is
        {"\n\n", "\r\n\r\n"},
        {"no breaks", "no breaks"},
        {"", ""},
        {"end\n", "end\r\n"},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(LfToCrLf(in), expected) << '[' << in << ']';
        // The buffer form appends to the text already there, in a buffer of
        // exactly the documented size.
        const std::string prefix = "x";
        const std::size_t lfs = static_cast<std::size_t>(std::count(in.begin(), in.end(), '\n'));
        // The size is the prefix, the input, one CR per LF, and the NUL. Dropped CRs only shrink
        // the output, so it fits.
        std::vector<char> out(prefix.size() + in.size() + lfs + 1, '\x7F');
        std::memcpy(out.data(), prefix.c_str(), prefix.size() + 1);
        // The buffer form appends after the NUL-terminated text already in out, here "x".
        LfToCrLf(out.data(), in.c_str());
        EXPECT_EQ(std::string(out.data()), prefix + expected) << '[' << in << ']';
    }
}

// CR LF is never doubled: only a text whose lines end in LF alone changes.
TEST(MailText, LineEndsAsCrLfLeavesCrLfTextsAlone) {
    // Only a text whose line ends are all bare LF is converted. A text with any CR LF, a mixed
    // one, or one with a bare CR comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\nb\n", "a\r\nb\r\n"},   {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\nb\nc", "a\r\nb\nc"},  // mixed: kept as it came
        {"a\rb", "a\rb"},           {"", ""},
        {"one line", "one line"},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(LineEndsAsCrLf(in), expected) << '[' << in << ']';
}

}  // namespace
}  // namespace orvo::mail
