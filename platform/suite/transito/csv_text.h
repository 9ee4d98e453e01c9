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

#include <string>
#include <string_view>
#include <vector>

#include "platform/standin/export.h"

namespace orvo::transito {

using ImportRow = std::vector<std::string>;

// Every row of `data`, in order.
ORVO_EXPORT std::vector<ImportRow> ParseCommaSeparated(std::string_view data);
// The same with another separator between fields (a tab for tab-separated
// text).
ORVO_EXPORT std::vector<ImportRow> ParseSeparated(std::string_view data, char separator);

}  // namespace orvo::transito
