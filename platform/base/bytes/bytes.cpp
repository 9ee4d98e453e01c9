/*
 * Provides fixed-position byte access and two sequential wrappers over it. The free Put and Get
 * functions check the range and then read or write at an offset in a span. Writer reserves bytes
 * with Zeros and fills the new tail through those functions, while Reader reads at pos_ and
 * advances it only after a read returns. ThrowOutOfRange reports a bad range as std::out_of_range,
 * naming the offset, size and total.
 */
#include "platform/base/bytes/bytes.h"

#include <algorithm>

namespace orvo::bytes {

void ThrowOutOfRange(std::size_t total, std::size_t offset, std::size_t size) {
    throw std::out_of_range("byte range " + std::to_string(offset) + "+" + std::to_string(size) + " outside " +
                            std::to_string(total) + " bytes");
}

namespace {
template <int N>
void PutLE(MutSpan s, std::size_t off, std::uint64_t v) {
    CheckRange(s.size(), off, N);
    // Byte i takes bits 8i and up, so 0x1234 with N = 2 writes 34 then 12.
    for (int i = 0; i < N; ++i) s[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
template <int N>
void PutBE(MutSpan s, std::size_t off, std::uint64_t v) {
    CheckRange(s.size(), off, N);
    // Highest byte first, so 0x1234 with N = 2 writes 12 then 34.
    for (int i = 0; i < N; ++i) s[off + i] = static_cast<std::uint8_t>(v >> (8 * (N - 1 - i)));
}
}  // namespace

void Put8(MutSpan s, std::size_t off, std::uint8_t v) { PutLE<1>(s, off, v); }
void PutLE16(MutSpan s, std::size_t off, std::uint16_t v) { PutLE<2>(s, off, v); }
void PutLE32(MutSpan s, std::size_t off, std::uint32_t v) { PutLE<4>(s, off, v); }
void PutLE64(MutSpan s, std::size_t off, std::uint64_t v) { PutLE<8>(s, off, v); }
void PutBE16(MutSpan s, std::size_t off, std::uint16_t v) { PutBE<2>(s, off, v); }
void PutBE32(MutSpan s, std::size_t off, std::uint32_t v) { PutBE<4>(s, off, v); }
void PutBE64(MutSpan s, std::size_t off, std::uint64_t v) { PutBE<8>(s, off, v); }

void PutFixedText(MutSpan s, std::size_t off, std::size_t width, std::string_view text) {
    CheckRange(s.size(), off, width);
    // Text longer than width is cut, and text that fills width exactly gets no zero terminator;
    // any bytes left over are zero-filled.
    std::size_t n = std::min(width, text.size());
    std::copy_n(text.begin(), n, s.begin() + off);
    std::fill(s.begin() + off + n, s.begin() + off + width, 0);
}

std::string GetFixedText(ConstSpan s, std::size_t off, std::size_t width) {
    CheckRange(s.size(), off, width);
    auto first = s.begin() + off;
    // Stops at the first zero byte, or after width bytes when there is none.
    auto last = std::find(first, first + width, 0);
    return std::string(first, last);
}

std::uint32_t FourCC(std::string_view four) {
    if (four.size() != 4) throw std::invalid_argument("a four-character code needs four characters");
    std::uint32_t v = 0;
    // The first character lands in the high byte, so ABCD gives 0x41424344.
    for (char c : four) v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

std::string FourCCText(std::uint32_t code) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(code >> (8 * (3 - i)));
    return s;
}

// Stored little-endian, so the characters appear last first: ABCD is written as D C B A.
void PutFourCCReversed(MutSpan s, std::size_t off, std::string_view four) { PutLE32(s, off, FourCC(four)); }
std::string GetFourCCReversed(ConstSpan s, std::size_t off) { return FourCCText(GetLE32(s, off)); }

void Writer::LE16(std::uint16_t v) {
    Zeros(2);
    // PutLE16 writes into the last two bytes of buf_, the ones Zeros has just added.
    PutLE16(buf_, buf_.size() - 2, v);
}
void Writer::LE32(std::uint32_t v) {
    Zeros(4);
    PutLE32(buf_, buf_.size() - 4, v);
}
void Writer::LE64(std::uint64_t v) {
    Zeros(8);
    PutLE64(buf_, buf_.size() - 8, v);
}
void Writer::BE16(std::uint16_t v) {
    Zeros(2);
    PutBE16(buf_, buf_.size() - 2, v);
}
void Writer::BE32(std::uint32_t v) {
    Zeros(4);
    PutBE32(buf_, buf_.size() - 4, v);
}
void Writer::BE64(std::uint64_t v) {
    Zeros(8);
    PutBE64(buf_, buf_.size() - 8, v);
}
void Writer::FixedText(std::size_t width, std::string_view text) {
    Zeros(width);
    PutFixedText(buf_, buf_.size() - width, width, text);
}

std::uint8_t Reader::U8() {
    // pos_ advances only after Get8 returns, so a failed read leaves the position unchanged.
    auto v = Get8(s_, pos_);
    pos_ += 1;
    return v;
}
std::uint16_t Reader::LE16() {
    auto v = GetLE16(s_, pos_);
    pos_ += 2;
    return v;
}
std::uint32_t Reader::LE32() {
    auto v = GetLE32(s_, pos_);
    pos_ += 4;
    return v;
}
std::uint64_t Reader::LE64() {
    auto v = GetLE64(s_, pos_);
    pos_ += 8;
    return v;
}
std::uint16_t Reader::BE16() {
    auto v = GetBE16(s_, pos_);
    pos_ += 2;
    return v;
}
std::uint32_t Reader::BE32() {
    auto v = GetBE32(s_, pos_);
    pos_ += 4;
    return v;
}
std::uint64_t Reader::BE64() {
    auto v = GetBE64(s_, pos_);
    pos_ += 8;
    return v;
}
ConstSpan Reader::Raw(std::size_t n) {
    CheckRange(s_.size(), pos_, n);
    auto r = s_.subspan(pos_, n);
    pos_ += n;
    return r;
}
std::string Reader::FixedText(std::size_t width) {
    auto v = GetFixedText(s_, pos_, width);
    // Advances by the full width even when the text ends earlier at a zero byte.
    pos_ += width;
    return v;
}
void Reader::Skip(std::size_t n) {
    CheckRange(s_.size(), pos_, n);
    pos_ += n;
}

}  // namespace orvo::bytes
