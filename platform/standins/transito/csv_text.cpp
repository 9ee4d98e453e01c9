/*
 * Splits separated text into rows of fields with one state machine, ReadRow, which reads a single
 * row and returns where the next begins. The public parsers call it again from that position until
 * the data is used up. ParseSeparatedRows differs only after a row whose quote never closes: it
 * restarts at the next line instead of the end of the data. RowToAnsi converts a row's fields in
 * place, and LineEndsIn turns a row's offset into a line number.
 */
#include "platform/standins/transito/csv_text.h"

#include <optional>

namespace orvo::transito {
namespace {

// RowStart and FieldStart differ only at a line end: RowStart gives a row without fields, while
// FieldStart (right after a separator) adds a trailing empty field.
enum class At { RowStart, FieldStart, InField, InQuotes, QuoteInQuotes };

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads the row that starts at `pos` into `row` and gives the position
// after it (after its line end). `closed` is false when the data ended
// inside quotes. Runs of plain text are taken whole, not byte by byte.
std::size_t ReadRow(std::string_view data, std::size_t pos, char separator, ImportRow& row, bool& closed) {
    row.clear();
    closed = true;
    std::string field;
    At at = At::RowStart;
    const std::size_t n = data.size();
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
    };
    // After a row ended on CR, an LF right behind it belongs to that end.
    auto after = [&](std::size_t i) { return data[i] == '\r' && i + 1 < n && data[i + 1] == '\n' ? i + 2 : i + 1; };
    // The inner scans leave i on the last byte they consumed, so this ++i steps past it.
    for (std::size_t i = pos; i < n; ++i) {
        const char c = data[i];
        switch (at) {
            case At::RowStart:
            case At::FieldStart:
                if (IsLineEnd(c)) {
                    if (at == At::FieldStart) endField();  // "a," ends with an empty field
                    return after(i);
                }
                if (c == '"') {
                    at = At::InQuotes;
                    break;
                }
                if (c == separator) {
                    endField();
                    at = At::FieldStart;
                    break;
                }
                at = At::InField;
                [[fallthrough]];
            case At::InField: {
                std::size_t end = i;
                while (end < n && data[end] != separator && !IsLineEnd(data[end])) ++end;
                field.append(data.data() + i, end - i);
                if (end == n) {
                    i = n - 1;
                    break;
                }
                endField();
                if (data[end] != separator) return after(end);
                at = At::FieldStart;
                // i stops on the separator, so the loop's ++i starts the next field just after it.
                i = end;
                break;
            }
            case At::InQuotes: {
                std::size_t end = i;
                while (end < n && data[end] != '"') ++end;
                field.append(data.data() + i, end - i);
                // i lands on the closing quote, and the next pass reads the byte after it in
                // QuoteInQuotes. With no closing quote, end is n, the loop ends in InQuotes and
                // closed becomes false.
                i = end;
                if (end < n) at = At::QuoteInQuotes;
                break;
            }
            // Example: "a""b" gives the field a"b through the doubled quote, while "ab"c takes c
            // and goes on unquoted as InField.
            case At::QuoteInQuotes:
                if (c == '"') {
                    field += c;
                    at = At::InQuotes;
                } else if (c == separator) {
                    endField();
                    at = At::FieldStart;
                } else if (IsLineEnd(c)) {
                    endField();
                    return after(i);
                } else {
                    field += c;
                    at = At::InField;
                }
                break;
        }
    }
    // A field still open at the end of the data is pushed here, so "a," at the very end gives a
    // and an empty field.
    if (at == At::InQuotes) closed = false;
    if (at != At::RowStart) endField();
    return n;
}

}  // namespace

std::vector<ImportRow> ParseCommaSeparated(std::string_view data) { return ParseSeparated(data, ','); }

std::vector<ImportRow> ParseSeparated(std::string_view data, char separator) {
    std::vector<ImportRow> rows;
    bool closed = true;
    for (std::size_t pos = 0; pos < data.size();) {
        rows.emplace_back();
        pos = ReadRow(data, pos, separator, rows.back(), closed);
    }
    return rows;
}

std::vector<TextRow> ParseSeparatedWithOffsets(std::string_view data, char separator) {
    std::vector<TextRow> rows;
    for (std::size_t pos = 0; pos < data.size();) {
        TextRow& row = rows.emplace_back();
        row.offset = pos;
        pos = ReadRow(data, pos, separator, row.fields, row.closed);
    }
    return rows;
}

std::vector<TextRow> ParseSeparatedRows(std::string_view data, char separator) {
    std::vector<TextRow> rows;
    for (std::size_t pos = 0; pos < data.size();) {
        TextRow& row = rows.emplace_back();
        row.offset = pos;
        const std::size_t next = ReadRow(data, pos, separator, row.fields, row.closed);
        if (row.closed) {
            pos = next;
            continue;
        }
        // What follows a quote that never closes is read again from the
        // line after the one the row began on.
        std::size_t end = pos;
        while (end < data.size() && !IsLineEnd(data[end])) ++end;
        // Example: for `"x` LF `b` LF, the first row swallows everything to the end. pos then
        // moves past the first LF, and b is read again as its own row.
        pos = end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n' ? end + 2
                                                                                                       : end + 1;
    }
    return rows;
}

const char* RowToAnsi(const text::ImportedText& imported, ImportRow& row) {
    // Non-UTF-8 text is left as it is and counts as success.
    if (!imported.utf8) return nullptr;  // Windows-1252 already
    for (std::string& field : row) {
        std::optional<std::string> ansi = imported.PieceToAnsi(field);
        // Fields before this one are already converted; this one and the later ones are untouched.
        if (!ansi) return imported.WhyNoAnsi(field);
        field = std::move(*ansi);
    }
    return nullptr;
}

int LineEndsIn(std::string_view data, std::size_t from, std::size_t to) {
    int ends = 0;
    for (std::size_t i = from; i < to && i < data.size(); ++i)
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n'))) ++ends;
    return ends;
}

}  // namespace orvo::transito
