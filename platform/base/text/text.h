// Texts of the system: 8-bit texts in "the system code page" (Windows-1252
// bytes in every stored format), their conversion to UTF-8 at the Linux
// boundaries (file names, terminal, window dumps), case rules, path joining
// and splitting, and byte-safe cutting. This is the one codec between
// Windows-1252, UTF-8 and UTF-16 (the wide texts of outside libraries):
// nothing else decodes or encodes UTF-8.
//
// The system code page is process-wide and 1252 unless a test switches it
// (SetSystemCodePage) to a double-byte page to exercise lead-byte rules. All
// other functions are pure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::text {

// --- code page ---------------------------------------------------------------
int SystemCodePage();
// 1252 (no lead bytes), or one of the double-byte pages 932, 936, 949, 950,
// whose lead-byte ranges IsLeadByte then follows. Meant for tests.
void SetSystemCodePage(int cp);
bool IsLeadByte(std::uint8_t c);

// Windows-1252 <-> UTF-8. The five unassigned bytes map to the C1 controls of
// the same value, as Windows does; characters 1252 cannot hold become "?".
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// The Windows-1252 form of a UTF-8 text (a name from the command line or a
// file dialog) when every character has one; nothing otherwise.
std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8);
// True when the UTF-8 text converts to Windows-1252 and back unchanged:
// every character has a form there (no "?" stands in).
bool HasAnsiForm(std::string_view utf8);
// One character: its Windows-1252 byte (-1 when 1252 cannot hold it), and
// the character a byte stands for.
int CodePointToAnsi(char32_t c);
char32_t AnsiToCodePoint(std::uint8_t b);

// UTF-8 <-> code points and UTF-16. A byte that does not begin a well-formed
// sequence (a stray trail byte, a cut or overlong sequence, a surrogate,
// a value past U+10FFFF) is one unit of its own: DecodeUtf8 gives it as
// U+DC00 + the byte (a lone low surrogate, so it never equals a character),
// Utf8ToUtf16 as U+FFFD. Unpaired surrogates in UTF-16 become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t c);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view wide);
// True when every byte of `s` belongs to a well-formed UTF-8 character.
bool IsWellFormedUtf8(std::string_view s);
// Windows-1252 <-> UTF-16 (automation strings), by the same table; a
// character 1252 cannot hold, or a lone surrogate, becomes "?" (a pair is
// one character).
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);

// --- texts a user imports ---------------------------------------------------------
// How a text file given to the suite to import (expense and address
// comma-separated files, note descriptions) is read: as UTF-16 when it
// starts with a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian); as UTF-8 when it starts with the UTF-8 byte-order mark, or
// when, without a mark, all of it is well-formed UTF-8 and at least one
// character takes more than one byte (Windows-1252 text almost never forms
// such sequences); as Windows-1252 otherwise (plain ASCII reads the same
// either way).
struct ImportedText {
    bool utf8 = false;   // the body is UTF-8 (read so, or from UTF-16)
    bool utf16 = false;  // read as UTF-16: the body is its UTF-8 form
    // The text after its byte-order mark. A UTF-16 text's body is held by
    // `decoded`; a unit that is no character there (a lone surrogate, a
    // last odd byte) stays bytes that are no UTF-8 character, so it never
    // becomes a character the file does not hold.
    std::string_view body;
    std::shared_ptr<const std::string> decoded;

    // A piece of the body as the system's Windows-1252: as it stands when
    // the text is Windows-1252; from UTF-8, none when Windows-1252 cannot
    // hold one of its characters (or a sequence is no character).
    std::optional<std::string> PieceToAnsi(std::string_view piece) const;
    // Why PieceToAnsi gives none for `piece`: kNotUtf8 (kNotUtf16) when
    // bytes in it are no character of the form the text was read in, else
    // kNoAnsiForm.
    const char* WhyNoAnsi(std::string_view piece) const;
    // The whole body as UTF-8 (a form no character stays as it is).
    std::string BodyAsUtf8() const;
};
// Why a piece of an imported text, a row of it, is left out.
inline constexpr const char* kNoAnsiForm = "it holds a character that Windows-1252 cannot hold";
inline constexpr const char* kNotUtf8 = "it holds bytes that are not UTF-8";
inline constexpr const char* kNotUtf16 = "it holds bytes that are not UTF-16";
// `data` must outlive the result, which points into it (or, read as
// UTF-16, into its own copy).
ImportedText ReadImportedText(std::string_view data);

// --- case --------------------------------------------------------------------
char UpperChar(char c);  // 1252 upper case, including accented letters
char LowerChar(char c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// <0, 0, >0; a double-byte character's trail byte compares exactly.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);
// Byte-exact equality whose time depends on the lengths only, never on
// where the texts differ: for secrets (passwords), so a caller timing the
// answer learns nothing of the stored text.
bool EqualsConstantTime(std::string_view a, std::string_view b);

// --- sorting -------------------------------------------------------------------
// The locale's string sort, for lists a person reads (category boxes, name
// lists): letters compare by their base letter without regard to case or
// accent, digits come before letters and punctuation and blanks before
// digits, each compared as an ordinary character (never skipped). Texts
// equal so far are ordered by accent, then case-sensitively with lower case
// first, then byte by byte; 0 only for identical texts. 1252 letters with
// accents sort beside their base letter; under a double-byte code page only
// ASCII letters fold.
int CompareStringSort(std::string_view a, std::string_view b);

// --- cutting -------------------------------------------------------------------
// At most `maxBytes` bytes of `s`, never ending on a lead byte whose trail
// byte was cut off.
std::string CutBytes(std::string_view s, std::size_t maxBytes);

// --- paths -----------------------------------------------------------------------
constexpr char kNativeSeparator = '/';
constexpr char kSystemSeparator = '\\';
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// Joins with the native separator (one separator between the parts, none
// added to an empty first part).
std::string JoinPath(std::string_view folder, std::string_view name);
template <typename... Rest>
std::string JoinPath(std::string_view a, std::string_view b, Rest... rest) {
    return JoinPath(JoinPath(a, b), rest...);
}
// The same with the system's "\": the paths the system's own texts hold
// (Windows-1252, made native by ToNative where a file is opened).
std::string JoinSystemPath(std::string_view folder, std::string_view name);
template <typename... Rest>
std::string JoinSystemPath(std::string_view a, std::string_view b, Rest... rest) {
    return JoinSystemPath(JoinSystemPath(a, b), rest...);
}
// A path written with "\" made native: every "\" becomes "/".
std::string ToNative(std::string_view path);
// The name part: everything after the last "\" or "/".
std::string FileNamePart(std::string_view path);
// Everything before the last separator ("" when there is none).
std::string FolderPart(std::string_view path);
// The extension of the name part from its last dot, dot included (".jpg");
// "" when the name part has no dot.
std::string ExtensionOf(std::string_view path);
// The path with its name part's extension replaced (`ext` includes the dot,
// or is empty to remove the extension).
std::string ChangeExtension(std::string_view path, std::string_view ext);
// The name part without its extension.
std::string BaseNameOf(std::string_view path);

}  // namespace orvo::text
