#include "platform/base/text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace orvo::text {
namespace {

TEST(Text, AnsiUtf8RoundTripCoversEveryByte) {
    std::string all;
    for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(all, Utf8ToAnsi(AnsiToUtf8(all)));
    EXPECT_EQ("\xE2\x82\xAC", AnsiToUtf8("\x80"));  // euro sign
    EXPECT_EQ("caf\xC3\xA9", AnsiToUtf8("caf\xE9"));
    EXPECT_EQ("?", Utf8ToAnsi("\xE4\xB8\xAD"));  // not in 1252
    EXPECT_EQ("a?", Utf8ToAnsi("a\xC3"));        // cut sequence
    // Forms that are no character never become one, least of all a separator.
    const std::pair<const char*, const char*> malformed[] = {
        {"a\xC0\xAF"
         "b",
         "a?b"},                    // overlong "/"
        {"\xE0\x80\xAF", "?"},      // overlong "/" in three bytes
        {"\xF0\x80\x80\xAF", "?"},  // overlong "/" in four bytes
        {"\xC1\x9C", "?"},          // overlong "\"
        {"\xED\xA0\x80", "?"},      // a surrogate
        {"\xF4\x90\x80\x80", "?"},  // past U+10FFFF
        {"\xC2\xA9", "\xA9"},       // the smallest two-byte form is fine
    };
    for (const auto& [in, want] : malformed) EXPECT_EQ(want, Utf8ToAnsi(in)) << in;
}

TEST(Text, ExactAnsiOnlyWhenEveryCharacterFits) {
    EXPECT_EQ(Utf8ToAnsiExact("caf\xC3\xA9 \xE2\x82\xAC"), std::optional<std::string>("caf\xE9 \x80"));
    EXPECT_EQ(Utf8ToAnsiExact(""), std::optional<std::string>(""));
    EXPECT_EQ(Utf8ToAnsiExact("?"), std::optional<std::string>("?"));
    for (const char* no : {"\xE4\xB8\xAD.wav", "a\xC3", "\xC0\xAF"}) EXPECT_FALSE(Utf8ToAnsiExact(no)) << no;
}

TEST(Text, WideAndCodePointTextsKeepCharactersAndMarkBadBytes) {
    for (std::string s : {"", "C:\\Orvo Desktop", "Caf\xC3\xA9", "\xF0\x9F\x98\x80 x", "\xE2\x82\xAC"})
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s) << s;
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}),
              "\xEF\xBF\xBD"
              "a");
    // Windows-1252 <-> UTF-16: a pair is one character beyond 1252, a lone
    // surrogate one too; each gives one "?".
    EXPECT_EQ(Utf16ToAnsi(u"\u20AC\U0001F600\xE9"), "\x80?\xE9");
    EXPECT_EQ(Utf16ToAnsi(std::u16string{char16_t(0xD800), u'a', char16_t(0xDC00)}), "?a?");
    EXPECT_EQ(AnsiToUtf16("\x80\x81z"), std::u16string(u"\u20AC\u0081z"));
    // Each byte of a malformed form is one replacement, so no byte turns
    // into a character it does not say.
    const std::pair<const char*, std::u32string> cases[] = {
        {"a\xC3", U"a\xDCC3"}, {"\xC0\xAF", U"\xDCC0\xDCAF"}, {"\xED\xA0\x80", U"\xDCED\xDCA0\xDC80"},
        {"\x80x", U"\xDC80x"}, {"\xC3\xA9", U"\xE9"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(DecodeUtf8(in), want) << in;
        std::u16string wide = Utf8ToUtf16(in);
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(wide.at(i), want[i] >= 0xDC00 && want[i] < 0xDD00 ? 0xFFFD : want[i]) << in;
    }
    for (int b = 0; b < 256; ++b) {
        char32_t c = AnsiToCodePoint(static_cast<std::uint8_t>(b));
        EXPECT_EQ(CodePointToAnsi(c), b);
        std::string one;
        AppendUtf8(one, c);
        EXPECT_EQ(one, AnsiToUtf8(std::string(1, static_cast<char>(b))));
    }
    EXPECT_EQ(CodePointToAnsi(0x4E2D), -1);
}

// How an imported file is read, and what each of its texts becomes in the
// system's Windows-1252 (none: the row holding it is refused, for the reason
// the text gives).
TEST(Text, ImportedTextIsUtf16OrUtf8ByItsMarkOrUtf8ByWellFormedMultiByteSequences) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string data;
        bool utf8, utf16;
        std::string body;
        std::optional<std::string> ansi;  // of the body
        const char* why = nullptr;        // when there is no ansi
    };
    const Case cases[] = {
        {"UTF-8 with the mark", "\xEF\xBB\xBFPr\xC3\xA9", true, false, "Pr\xC3\xA9", "Pr\xE9"},
        {"the mark alone", "\xEF\xBB\xBF", true, false, "", ""},
        {"the mark before bytes that are no UTF-8", "\xEF\xBB\xBFPr\xE9", true, false, "Pr\xE9", std::nullopt,
         kNotUtf8},
        {"plain ASCII", "Vendor,Amount\r\nDeli,2\r\n", false, false, "Vendor,Amount\r\nDeli,2\r\n",
         "Vendor,Amount\r\nDeli,2\r\n"},
        {"empty", "", false, false, "", ""},
        {"UTF-8 without the mark", "Caf\xC3\xA9 M\xC3\xBCller,Z\xC3\xBCrich \xE2\x82\xAC", true, false,
         "Caf\xC3\xA9 M\xC3\xBCller,Z\xC3\xBCrich \xE2\x82\xAC", "Caf\xE9 M\xFCller,Z\xFCrich \x80"},
        {"Windows-1252 that is no UTF-8", "Caf\xE9 M\xFCller,Z\xFCrich \x80", false, false,
         "Caf\xE9 M\xFCller,Z\xFCrich \x80", "Caf\xE9 M\xFCller,Z\xFCrich \x80"},
        {"Windows-1252 that looks like a lead and a trail byte once", "\xC3\xA9t\xE9", false, false, "\xC3\xA9t\xE9",
         "\xC3\xA9t\xE9"},
        {"UTF-8 holding a character Windows-1252 lacks", "Caf\xC3\xA9 \xE6\x97\xA5", true, false,
         "Caf\xC3\xA9 \xE6\x97\xA5", std::nullopt, kNoAnsiForm},
        {"an overlong sequence", "Caf\xC3\xA9 \xC0\xAF", false, false, "Caf\xC3\xA9 \xC0\xAF", "Caf\xC3\xA9 \xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80 Caf\xC3\xA9", false, false, "\xED\xA0\x80 Caf\xC3\xA9",
         "\xED\xA0\x80 Caf\xC3\xA9"},
        {"a sequence cut at the end", "Caf\xC3\xA9,Z\xC3", false, false, "Caf\xC3\xA9,Z\xC3", "Caf\xC3\xA9,Z\xC3"},
        {"UTF-16 little-endian", "\xFF\xFEP\0r\0\xE9\0,\0\xAC\x20\r\0\n\0"s, true, true, "Pr\xC3\xA9,\xE2\x82\xAC\r\n",
         "Pr\xE9,\x80\r\n"},
        {"UTF-16 big-endian", "\xFE\xFF\0P\0r\0\xE9\0,\x20\xAC\0\r\0\n"s, true, true, "Pr\xC3\xA9,\xE2\x82\xAC\r\n",
         "Pr\xE9,\x80\r\n"},
        {"UTF-16, the mark alone", "\xFF\xFE", true, true, "", ""},
        {"UTF-16 holding a pair Windows-1252 lacks", "\xFF\xFE\x3D\xD8\x00\xDE"s, true, true, "\xF0\x9F\x98\x80",
         std::nullopt, kNoAnsiForm},
        {"UTF-16 holding a lone surrogate", "\xFE\xFF\0A\xD8\x00\0B"s, true, true,
         "A\xED\xA0\x80"
         "B",
         std::nullopt, kNotUtf16},
        {"UTF-16 cut after an odd byte",
         "\xFF\xFE"
         "A\0B"s,
         true, true, "A\xFF", std::nullopt, kNotUtf16},
    };
    for (const Case& c : cases) {
        const ImportedText t = ReadImportedText(c.data);
        EXPECT_EQ(t.utf8, c.utf8) << c.what;
        EXPECT_EQ(t.utf16, c.utf16) << c.what;
        EXPECT_EQ(t.body, c.body) << c.what;
        EXPECT_EQ(t.PieceToAnsi(t.body), c.ansi) << c.what;
        if (c.ansi) {
            // As UTF-8 the body says the same characters whichever way it was read.
            EXPECT_EQ(t.BodyAsUtf8(), AnsiToUtf8(*c.ansi)) << c.what;
        } else {
            EXPECT_STREQ(t.WhyNoAnsi(t.body), c.why) << c.what;
        }
    }
    // Pieces are refused one by one: the others of the same text still read.
    const ImportedText mixed = ReadImportedText("Caf\xC3\xA9,\xE6\x97\xA5");
    EXPECT_EQ(mixed.PieceToAnsi(mixed.body.substr(0, 5)), std::optional<std::string>("Caf\xE9"));
    EXPECT_EQ(mixed.PieceToAnsi(mixed.body.substr(6)), std::nullopt);
    // A UTF-16 text's body is its own: it outlives the bytes it was read from.
    std::string wide = "\xFF\xFEO\0k\0"s;
    ImportedText copied;
    {
        const ImportedText read = ReadImportedText(wide);
        copied = read;  // kept as a caller keeps it
    }
    wide.assign(wide.size(), 'x');
    EXPECT_EQ(copied.body, "Ok");
}

TEST(Text, CaseRulesFollowTheCodePage) {
    EXPECT_EQ("ABC\xC9\x8A\x9F", Upper("abc\xE9\x9A\xFF"));
    EXPECT_EQ("abc\xE9\x9A\xFF", Lower("ABC\xC9\x8A\x9F"));
    EXPECT_EQ("\xF7\xD7", Upper("\xF7\xD7"));  // division and multiplication signs stay
    EXPECT_TRUE(EqualsNoCase("Holiday.JPG", "holiday.jpg"));
    EXPECT_FALSE(EqualsNoCase("ab", "abc"));
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    EXPECT_EQ(3u, FindNoCase("xxx.JPEG", ".jpeg"));
    EXPECT_EQ(std::string_view::npos, FindNoCase("abc", "abcd"));
}

TEST(Text, ConstantTimeEqualityIsExactBytes) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"sesame", "sesame", true},
        {"sesame", "Sesame", false},
        {"sesame", "sesam", false},
        {"sesam", "sesame", false},
        {"", "x", false},
        // A zero byte is a byte like any other: no cut at a terminator.
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {std::string("a\0", 2), "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EqualsConstantTime(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Text, CuttingNeverSplitsADoubleByteCharacter) {
    EXPECT_EQ("abc", CutBytes("abcdef", 3));
    EXPECT_EQ("ab", CutBytes("ab", 5));
    SetSystemCodePage(932);
    // "a" + two double-byte characters; a cut at 2 would split the first.
    std::string s = "a\x82\xA0\x82\xA2";
    EXPECT_EQ("a", CutBytes(s, 2));
    EXPECT_EQ("a\x82\xA0", CutBytes(s, 3));
    EXPECT_EQ("a\x82\xA0", CutBytes(s, 4));
    SetSystemCodePage(1252);
    EXPECT_EQ("a\x82", CutBytes(s, 2));  // 1252 has no lead bytes
}

TEST(Text, PathRulesAcceptBothSeparatorsAndLookAtTheNamePartOnly) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
    } cases[] = {
        {"C:\\Photos\\a.b\\pic.jpg", "pic.jpg", "C:\\Photos\\a.b", ".jpg"},
        {"/home/x.y/noext", "noext", "/home/x.y", ""},
        {"dir/sub\\file.tar.gz", "file.tar.gz", "dir/sub", ".gz"},
        {"plain", "plain", "", ""},
        {"trailing\\", "", "trailing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, FileNamePart(c.path)) << c.path;
        EXPECT_EQ(c.folder, FolderPart(c.path)) << c.path;
        EXPECT_EQ(c.ext, ExtensionOf(c.path)) << c.path;
    }
    EXPECT_EQ("a.b/pic.bmp", ChangeExtension("a.b/pic.jpg", ".bmp"));
    EXPECT_EQ("a.b/pic.bmp", ChangeExtension("a.b/pic", ".bmp"));
    EXPECT_EQ("pic", BaseNameOf("x\\pic.jpg"));
    EXPECT_EQ("a/b", JoinPath("a", "b"));
    EXPECT_EQ("a/b", JoinPath("a/", "b"));
    EXPECT_EQ("a/b/c", JoinPath("a", "b", "c"));
    EXPECT_EQ("C:\\Suite\\Kadrpack", JoinSystemPath("C:\\Suite", "Kadrpack"));
    EXPECT_EQ("C:\\Suite\\Kadrpack", JoinSystemPath("C:\\Suite\\", "\\Kadrpack"));
    EXPECT_EQ("/tmp/run\\Disk1\\setup.exe", JoinSystemPath("/tmp/run", "Disk1", "setup.exe"));
    EXPECT_EQ("Kadrpack", JoinSystemPath("", "Kadrpack"));
    EXPECT_EQ("C:\\Suite\\", JoinSystemPath("C:\\Suite", ""));
    EXPECT_EQ("C:/Suite/Kadrpack", ToNative("C:\\Suite\\Kadrpack"));
}

}  // namespace
}  // namespace orvo::text

namespace orvo::text {
namespace {

TEST(TextSort, StringSortFoldsCaseAndAccentsAndKeepsPunctuation) {
    // Each row: a sorts strictly before b.
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {
        {"apple", "Banana"},  // case ignored at first
        {"Business", "Personal"},
        {"business", "Business"},  // ties: lower case first
        {"Zulu", "zulu2"},         // a prefix first, before case is looked at
        {"a-b", "ab"},             // punctuation is a character, sorted before letters
        {"a b", "a-b"},            // blank before hyphen (byte order among symbols)
        {"9", "a"},                // digits before letters
        {"!", "0"},                // punctuation before digits
        {"\xE9t\xE9", "ete2"},     // e-acute sorts with e
        {"ete", "\xE9t\xE9"},      // the plain letter before the accented one
        {"\xC9T\xC9", "f"},        // accented capital folds too
        {"resume", "r\xE9sum\xE9"},
        {"z", "\xFE"},  // thorn after z
    };
    for (const auto& c : cases) {
        EXPECT_LT(CompareStringSort(c.a, c.b), 0) << c.a << " < " << c.b;
        EXPECT_GT(CompareStringSort(c.b, c.a), 0) << c.b << " > " << c.a;
    }
    EXPECT_EQ(0, CompareStringSort("Same", "Same"));
    EXPECT_EQ(0, CompareStringSort("", ""));
    EXPECT_LT(CompareStringSort("", "a"), 0);
}

TEST(TextSort, DoubleBytePagesFoldAsciiOnly) {
    SetSystemCodePage(932);
    EXPECT_LT(CompareStringSort("abc", "ABD"), 0);
    EXPECT_TRUE(EqualsNoCase("ab\x82\x61", "AB\x82\x61"));
    EXPECT_FALSE(EqualsNoCase("\x82\x61", "\x82\x41"));  // trail bytes are not letters
    EXPECT_LT(CompareStringSort("\xC0",
                                "\xE0"
                                "a"),
              0);  // no 1252 folding: byte order
    EXPECT_GT(CompareStringSort("\xE0", "\xC0"), 0);
    SetSystemCodePage(1252);
}

}  // namespace
}  // namespace orvo::text
