// Text helpers that the mail drivers share: recipient lists and recipient
// texts, recognising an Internet address, joining hard-wrapped body lines and
// turning LF line ends into CR LF. Texts are 8-bit (Windows-1252) bytes;
// "white space" means the ASCII space, tab, LF, VT, FF and CR. All functions
// are pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvo::mail {

// Recipient-list separators: ";", ",", LF and CR. An entry that itself holds
// "," is wrapped in "{" and "}".
bool IsRecipientSeparator(char c);

// Takes the next entry off the front of `list` (trimmed), removing it and its
// separator; text between a closing "}" and the next separator is dropped.
std::string NextRecipient(std::string& list);

// Rewrites `list` as its non-empty entries joined by LF (entries holding ","
// wrapped in braces) and gives their number.
int NormaliseRecipientList(std::string& list);

// Trims white space, then removes matching outer double or single quotes as
// long as the text is at least 2 long and opens and closes with the same one.
std::string StripQuotes(std::string_view text);

// The display name of "Name <addr>" or "addr (Name)"; otherwise the text
// (quotes stripped).
std::string GetDisplayNamePart(std::string_view recipient);
// The address of "Name <addr>" or "addr (Name)"; otherwise the text (quotes
// stripped).
std::string GetAddressPart(std::string_view recipient);

// True for "local@domain.tld", optionally prefixed "smtp:" (any case): longer
// than 4, "@" neither first nor last, the part after the first "@" longer
// than 2 with a "." that is not its last character.
bool IsInternetAddress(std::string_view recipient);

// Joins lines that a mail system wrapped. A line (counted from its first byte
// to its CR, line breaks excluded) longer than 42 bytes is joined to the next
// one when at least two more input bytes follow, its break is CR or CR LF not
// followed by another CR (a blank line ends a paragraph), and the next line's
// first byte past leading spaces and tabs is not NUL, CR, LF, a digit or
// ASCII punctuation. Joining drops the line's trailing white space, writes
// one space and resumes copying at that first byte. Writes at most
// `length` + 1 bytes to `out` (NUL-terminated) and gives the output length
// without the NUL.
std::size_t ReflowBody(char* out, const char* in, std::size_t length);
std::string ReflowBody(std::string_view in);

// Appends `in` to the NUL-terminated text in `out`, writing each LF as CR LF
// and dropping the CRs that directly follow an LF; other bytes, a CR before
// an LF included, are copied as they are. `out` needs room for its text, the
// input, one byte per LF and the NUL.
void LfToCrLf(char* out, const char* in);
std::string LfToCrLf(std::string_view in);
// A text's line ends as a message keeps them: a text with LF but no CR LF
// goes through LfToCrLf; one that has CR LF already (or no LF) is left as it
// is, so CR LF never becomes CR CR LF.
std::string LineEndsAsCrLf(std::string_view in);

}  // namespace orvo::mail
