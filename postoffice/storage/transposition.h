// The 17-column block transposition: a piece of at most 512 bytes is written
// out column by column in the fixed column order; longer buffers are handled
// as consecutive 512-byte pieces. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::postoffice {

inline constexpr int kTranspositionColumns = 17;

// dst and src must not overlap; n may be any length (pieces of 512).
void Transpose(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
void Untranspose(const std::uint8_t* src, std::uint8_t* dst, std::size_t n);
// Where the byte at `offset` lands after transposing `length` bytes; -1 when
// the offset lies past the end.
std::int32_t TransposedIndex(std::uint32_t length, std::uint32_t offset);

}  // namespace orvo::postoffice
