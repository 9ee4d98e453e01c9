/*
 * Splits text into rows of fields with a state machine over single characters. The At state tells
 * whether the parser stands at a row start, at a field start, inside an unquoted field, inside
 * quotes, or just after a quote met inside quotes. The lambdas endField and endRow move the
 * current field into the row and the row into the result. They reset both for the next one.
 */
#include "platform/suite/transito/csv_text.h"

namespace orvo::transito {
namespace {

// QuoteInQuotes waits for the character after a quote inside quotes. Another quote makes it a
// doubled quote, and anything else ends the quoting.
enum class At { RowStart, FieldStart, InField, InQuotes, QuoteInQuotes };

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::vector<ImportRow> ParseCommaSeparated(std::string_view data) { return ParseSeparated(data, ','); }

std::vector<ImportRow> ParseSeparated(std::string_view data, char separator) {
    std::vector<ImportRow> rows;
    ImportRow row;
    std::string field;
    At at = At::RowStart;
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
    };
    auto endRow = [&] {
        rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        // CR LF is one line end: the LF after a CR that ended a row is skipped.
        if (c == '\n' && i > 0 && data[i - 1] == '\r' && at == At::RowStart) continue;
        switch (at) {
            case At::RowStart:
            case At::FieldStart:
                if (IsLineEnd(c)) {
                    if (at == At::FieldStart) endField();  // "a," ends with an empty field
                    endRow();
                    at = At::RowStart;
                } else if (c == '"') {
                    at = At::InQuotes;
                } else if (c == separator) {
                    endField();
                    at = At::FieldStart;
                } else {
                    field += c;
                    at = At::InField;
                }
                break;
            case At::InField:
                if (IsLineEnd(c)) {
                    endField();
                    endRow();
                    at = At::RowStart;
                } else if (c == separator) {
                    endField();
                    at = At::FieldStart;
                } else {
                    field += c;
                }
                break;
            // Inside quotes, separators, CR and LF are all added to the field.
            case At::InQuotes:
                if (c == '"')
                    at = At::QuoteInQuotes;
                else
                    field += c;
                break;
            // For example, "a""b" yields a"b.
            case At::QuoteInQuotes:
                if (c == '"') {
                    field += c;
                    at = At::InQuotes;
                } else if (c == separator) {
                    endField();
                    at = At::FieldStart;
                } else if (IsLineEnd(c)) {
                    endField();
                    endRow();
                    at = At::RowStart;
                } else {
                    field += c;
                    at = At::InField;
                }
                break;
        }
    }
    // Data not ending in a line end still yields its last row. "a," gives ["a", ""], an open quote
    // ends its field here, and empty data gives no rows.
    if (at != At::RowStart) {
        endField();
        endRow();
    }
    return rows;
}

}  // namespace orvo::transito
