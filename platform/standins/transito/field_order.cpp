/*
 * Reads and writes the field-order text of an import field list. ReadFieldOrder hands each
 * "|"-separated piece to the next descriptor, where ReadPiece reads column and skip through
 * ReadInt, and FormatFieldOrder writes the "column,skip" pieces back.
 */
#include "platform/standins/transito/field_order.h"

#include <cctype>
#include <climits>

namespace orvo::transito {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an int as "%d" does (blanks, a sign, digits) from `*pos`; false,
// with `*pos` left, when none is there or it does not fit an int.
bool ReadInt(std::string_view s, std::size_t* pos, int* out) {
    std::size_t i = *pos;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || !IsDigit(s[i])) return false;
    long long v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Stopping past INT_MAX + 1 keeps v from overflowing while still letting "-2147483648"
        // read; the check after the sign refuses "2147483648".
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    *out = static_cast<int>(v);
    *pos = i;
    return true;
}

void ReadPiece(std::string_view piece, CImportField& field) {
    std::size_t pos = 0;
    int column = 0, skip = 0;
    if (!ReadInt(piece, &pos, &column)) return;
    field.column = column;
    // The column is kept even when no comma or skip follows, so "5" sets column 5 and leaves skip
    // as it was.
    if (pos >= piece.size() || piece[pos] != ',') return;
    ++pos;
    if (ReadInt(piece, &pos, &skip)) field.skip = skip;
}

}  // namespace

void ReadFieldOrder(std::string_view text, std::vector<CImportField>& fields) {
    if (text.empty()) return;
    std::size_t next = 0;
    // "3,1|x|7" into three fields sets column 3 and skip 1, leaves the second as it was and sets
    // column 7; with fewer fields the rest is ignored.
    while (next < fields.size()) {
        const std::size_t bar = text.find('|');
        ReadPiece(text.substr(0, bar), fields[next++]);
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
}

std::string FormatFieldOrder(const std::vector<CImportField>& fields) {
    std::string out;
    for (const CImportField& f : fields) {
        if (!out.empty()) out += '|';
        out += std::to_string(f.column) + "," + std::to_string(f.skip);
    }
    return out;
}

}  // namespace orvo::transito
