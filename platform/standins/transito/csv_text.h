// The import library's reader of comma-separated text (stand-in): rows of
// texts as RFC 4180 reads them, and as the common spreadsheet dialect reads
// what RFC 4180 leaves open. A field may be quoted ("..."); inside quotes a
// doubled quote is one quote and commas and line breaks are text. Rows end
// at CR LF, LF or a lone CR; an empty line is a row without fields. A quote
// inside an unquoted field is text; text after a closing quote joins the
// field; a quote left open at the end of the data ends its field there.
// Bytes are kept as they are (Windows-1252 texts stay Windows-1252).
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/base/text/text.h"

namespace orvo::transito {

using ImportRow = std::vector<std::string>;

// Every row of `data`, in order.
ORVO_EXPORT std::vector<ImportRow> ParseCommaSeparated(std::string_view data);
// The same with another separator between fields (a tab for tab-separated
// text).
ORVO_EXPORT std::vector<ImportRow> ParseSeparated(std::string_view data, char separator);

// A row and where it begins in the data; `closed` is false when the data
// ended inside its quotes.
struct TextRow {
    ImportRow fields;
    std::size_t offset = 0;
    bool closed = true;
};
// Every row as ParseSeparated reads it, with where it begins (`closed`
// false for a last row the data ended inside).
ORVO_EXPORT std::vector<TextRow> ParseSeparatedWithOffsets(std::string_view data, char separator);
// Every row as ParseSeparated reads it, except after a row whose quote
// never closes (kept, closed false, for its reader to refuse): reading goes
// on at the line after the one that row began on, so a stray quote costs
// its own row and swallows no other.
ORVO_EXPORT std::vector<TextRow> ParseSeparatedRows(std::string_view data, char separator);
// A record line an import left out: its line in the file (from 1) and why.
struct RefusedRow {
    int line = 0;
    std::string reason;
};
// Why a row of a UTF-8 file is left out when RowToAnsi refuses it for a
// character Windows-1252 lacks.
inline constexpr const char* kNoAnsiForm = text::kNoAnsiForm;
// The texts of a row of an imported file as Windows-1252 (see
// text::ReadImportedText); null, or why the row is left out (the row is
// then partly converted): kNoAnsiForm, or bytes that are no character of
// the file's form (text::kNotUtf8, text::kNotUtf16).
ORVO_EXPORT const char* RowToAnsi(const text::ImportedText& imported, ImportRow& row);
// The line ends in bytes [from, to) of `data`: CR LF, LF and a lone CR
// each end a line (the line of a row at `offset` is 1 + those before it).
ORVO_EXPORT int LineEndsIn(std::string_view data, std::size_t from, std::size_t to);

}  // namespace orvo::transito
