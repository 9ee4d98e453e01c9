// The one byte codec of the suite: explicit little- and big-endian reads and
// writes of 8- to 64-bit values on spans and on a growing buffer, fixed-width
// text fields and four-character codes. Every stored or wire format goes
// through these functions; nothing casts a struct over bytes.
//
// Span functions check bounds and throw std::out_of_range on a short span, so
// a damaged length in a file can never turn into an out-of-bounds read.
// All functions are pure; `Writer` and `Reader` are plain values owned by the
// caller (not thread-safe, like any other value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::bytes {

using Bytes = std::vector<std::uint8_t>;
using ConstSpan = std::span<const std::uint8_t>;
using MutSpan = std::span<std::uint8_t>;

// Throws the std::out_of_range of a range outside a span (CheckRange's).
[[noreturn]] void ThrowOutOfRange(std::size_t total, std::size_t offset, std::size_t size);

// Throws std::out_of_range unless [offset, offset + size) lies inside a span
// of `total` bytes (overflow-safe).
inline void CheckRange(std::size_t total, std::size_t offset, std::size_t size) {
    if (offset > total || size > total - offset) [[unlikely]]
        ThrowOutOfRange(total, offset, size);
}

// The getters are inline: sample and pixel loops call them per value.
namespace detail {
template <int N>
std::uint64_t GetLE(ConstSpan s, std::size_t off) {
    CheckRange(s.size(), off, N);
    std::uint64_t v = 0;
    for (int i = N - 1; i >= 0; --i) v = (v << 8) | s[off + i];
    return v;
}
template <int N>
std::uint64_t GetBE(ConstSpan s, std::size_t off) {
    CheckRange(s.size(), off, N);
    std::uint64_t v = 0;
    for (int i = 0; i < N; ++i) v = (v << 8) | s[off + i];
    return v;
}
}  // namespace detail

inline std::uint8_t Get8(ConstSpan s, std::size_t off) { return static_cast<std::uint8_t>(detail::GetLE<1>(s, off)); }
inline std::uint16_t GetLE16(ConstSpan s, std::size_t off) {
    return static_cast<std::uint16_t>(detail::GetLE<2>(s, off));
}
inline std::uint32_t GetLE32(ConstSpan s, std::size_t off) {
    return static_cast<std::uint32_t>(detail::GetLE<4>(s, off));
}
inline std::uint64_t GetLE64(ConstSpan s, std::size_t off) { return detail::GetLE<8>(s, off); }
inline std::uint16_t GetBE16(ConstSpan s, std::size_t off) {
    return static_cast<std::uint16_t>(detail::GetBE<2>(s, off));
}
inline std::uint32_t GetBE32(ConstSpan s, std::size_t off) {
    return static_cast<std::uint32_t>(detail::GetBE<4>(s, off));
}
inline std::uint64_t GetBE64(ConstSpan s, std::size_t off) { return detail::GetBE<8>(s, off); }

void Put8(MutSpan s, std::size_t off, std::uint8_t v);
void PutLE16(MutSpan s, std::size_t off, std::uint16_t v);
void PutLE32(MutSpan s, std::size_t off, std::uint32_t v);
void PutLE64(MutSpan s, std::size_t off, std::uint64_t v);
void PutBE16(MutSpan s, std::size_t off, std::uint16_t v);
void PutBE32(MutSpan s, std::size_t off, std::uint32_t v);
void PutBE64(MutSpan s, std::size_t off, std::uint64_t v);

// Fixed-width text field of `width` bytes: the text's bytes, zero-terminated
// when shorter than the field, no terminator when it fills the field; longer
// texts are cut at `width` bytes. The rest of the field is zero.
void PutFixedText(MutSpan s, std::size_t off, std::size_t width, std::string_view text);
// Reads a fixed-width field up to its first zero byte or its full width.
std::string GetFixedText(ConstSpan s, std::size_t off, std::size_t width);

// Four-character codes. `FourCC("smf0")` is the value whose big-endian bytes
// are 's','m','f','0'; `FourCCText` gives the four characters back.
std::uint32_t FourCC(std::string_view four);
std::string FourCCText(std::uint32_t code);
// Reversed code: the four characters stored last-to-first (little-endian
// layout of the same value).
void PutFourCCReversed(MutSpan s, std::size_t off, std::string_view four);
std::string GetFourCCReversed(ConstSpan s, std::size_t off);

// A growing buffer written front to back.
class Writer {
public:
    Writer() = default;
    explicit Writer(std::size_t reserve) { buf_.reserve(reserve); }
    void U8(std::uint8_t v) { buf_.push_back(v); }
    void LE16(std::uint16_t v);
    void LE32(std::uint32_t v);
    void LE64(std::uint64_t v);
    void BE16(std::uint16_t v);
    void BE32(std::uint32_t v);
    void BE64(std::uint64_t v);
    void Raw(ConstSpan data) { buf_.insert(buf_.end(), data.begin(), data.end()); }
    void Raw(std::string_view data) { buf_.insert(buf_.end(), data.begin(), data.end()); }
    void Zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }
    void FixedText(std::size_t width, std::string_view text);
    std::size_t size() const { return buf_.size(); }
    Bytes& data() { return buf_; }
    const Bytes& data() const { return buf_; }
    Bytes take() { return std::move(buf_); }

private:
    Bytes buf_;
};

// A bounds-checked cursor over a span, read front to back. Reading past the
// end throws std::out_of_range and leaves the position unchanged.
class Reader {
public:
    explicit Reader(ConstSpan s) : s_(s) {}
    std::uint8_t U8();
    std::uint16_t LE16();
    std::uint32_t LE32();
    std::uint64_t LE64();
    std::uint16_t BE16();
    std::uint32_t BE32();
    std::uint64_t BE64();
    ConstSpan Raw(std::size_t n);
    std::string FixedText(std::size_t width);
    void Skip(std::size_t n);
    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return s_.size() - pos_; }
    bool empty() const { return pos_ == s_.size(); }

private:
    ConstSpan s_;
    std::size_t pos_ = 0;
};

}  // namespace orvo::bytes
