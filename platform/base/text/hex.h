// Hexadecimal digits: the one codec between bytes or numbers and their hex
// text (record data in the handheld's script, ids in stored files, codes in
// logs and traces). Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::text {

enum class HexCase { kLower, kUpper };

// The value of a hex digit (either case), -1 for any other character.
constexpr int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}
// The byte two hex digits write (high digit first, either case), -1 when
// either is not a hex digit.
constexpr int HexByte(char high, char low) {
    const int h = HexDigit(high), l = HexDigit(low);
    return h < 0 || l < 0 ? -1 : h << 4 | l;
}
// Two digits a byte, high digit first.
std::string Hex(std::string_view bytes, HexCase letters = HexCase::kLower);
// The same digits written at `out`, which holds 2 * bytes.size() chars.
void HexInto(std::string_view bytes, char* out, HexCase letters = HexCase::kLower);
// A number in at least `digits` digits (zeros in front), more when it needs them.
std::string HexNumber(std::uint64_t value, int digits, HexCase letters = HexCase::kUpper);
// Two digits a byte (either case) back into `out`, resized to the bytes;
// false for an odd length or a character that is not a hex digit.
[[nodiscard]] bool ParseHex(std::string_view digits, std::string& out);
// The number written in `digits` (either case; no sign, prefix or blank):
// nothing for an empty text, more than 16 digits, or a character that is
// not a hex digit.
std::optional<std::uint64_t> ParseHexNumber(std::string_view digits);

}  // namespace orvo::text
