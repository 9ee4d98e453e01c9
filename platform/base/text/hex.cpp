#include "platform/base/text/hex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace orvo::text {
namespace {

// The two digits of each byte, in order, in either case: long data is
// written a table look-up a byte.
constexpr std::array<char, 512> HexPairs(const char* digits) {
    std::array<char, 512> t{};
    for (int c = 0; c < 256; ++c) {
        t[2 * c] = digits[c >> 4];
        t[2 * c + 1] = digits[c & 15];
    }
    return t;
}
constexpr std::array<char, 512> kLowerPairs = HexPairs("0123456789abcdef");
constexpr std::array<char, 512> kUpperPairs = HexPairs("0123456789ABCDEF");

// The value of each byte as a hex digit, 0xFF for any other.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<std::uint8_t>(HexDigit(static_cast<char>(c)));
    return t;
}();

// Eight hex digits at `in` into four bytes at `out`; false when one of the
// eight is not a hex digit. Each byte's test and value are worked out side
// by side in the lanes of one word (the first byte lowest), no lane
// carrying into the next: record data of a large handheld is megabytes of
// hex.
bool EightHexDigits(const char* in, char* out) {
    std::uint64_t x;
    std::memcpy(&x, in, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = kOnes * 0x80;
    const std::uint64_t low7 = x & ~kHigh;
    // Bit 7 of (b + c) tells b >= 0x80 - c, for b below 0x80 and c at most 0x50.
    const std::uint64_t digit = (low7 + kOnes * 0x50) & ~(low7 + kOnes * 0x46) & kHigh;       // 0x30-0x39
    const std::uint64_t folded = low7 | kOnes * 0x20;                                         // A-F as a-f
    const std::uint64_t letter = (folded + kOnes * 0x1F) & ~(folded + kOnes * 0x19) & kHigh;  // 0x61-0x66
    if ((x & kHigh) != 0 || (digit | letter) != kHigh) return false;
    const std::uint64_t nibbles = (low7 & kOnes * 0x0F) + (letter >> 7) * 9;
    // Pairs of nibbles into bytes (one a 16-bit lane), then the lanes packed.
    std::uint64_t v = ((nibbles & 0x000F000F000F000Full) << 4) | ((nibbles >> 8) & 0x000F000F000F000Full);
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    auto four = static_cast<std::uint32_t>(v | (v >> 16));
    if constexpr (std::endian::native == std::endian::big) four = __builtin_bswap32(four);
    std::memcpy(out, &four, 4);
    return true;
}

}  // namespace

void HexInto(std::string_view bytes, char* out, HexCase letters) {
    const std::array<char, 512>& pairs = letters == HexCase::kUpper ? kUpperPairs : kLowerPairs;
    for (unsigned char c : bytes) {
        std::memcpy(out, &pairs[2 * c], 2);
        out += 2;
    }
}

std::string Hex(std::string_view bytes, HexCase letters) {
    std::string out(2 * bytes.size(), '\0');
    HexInto(bytes, out.data(), letters);
    return out;
}

std::string HexNumber(std::uint64_t value, int digits, HexCase letters) {
    const char* d = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (; value != 0 || digits > 0; value >>= 4, --digits) out += d[value & 15];
    if (out.empty()) out = "0";
    std::reverse(out.begin(), out.end());
    return out;
}

bool ParseHex(std::string_view digits, std::string& out) {
    if (digits.size() % 2) return false;
    const std::size_t n = digits.size() / 2;
    out.resize(n);
    const auto* in = reinterpret_cast<const unsigned char*>(digits.data());
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (!EightHexDigits(digits.data() + 2 * i, o + i)) return false;
    unsigned bad = 0;
    for (; i < n; ++i) {
        const unsigned hi = kHexValue[in[2 * i]], lo = kHexValue[in[2 * i + 1]];
        bad |= hi | lo;
        o[i] = static_cast<char>((hi << 4 | lo) & 0xFF);
    }
    return (bad & 0xF0) == 0;
}

std::optional<std::uint64_t> ParseHexNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    return value;
}

}  // namespace orvo::text
