/*
 * Rearranges buffers by a 17-column transposition in 512-byte pieces and finds where one byte
 * lands. Pieces sends full pieces to WholePiece, whose fixed bounds let the compiler unroll, and a
 * short last piece to TransposePiece. TransposedIndex recomputes the same layout for a single byte
 * without moving any.
 */
#include "postoffice/storage/transposition.h"

#include "postoffice/storage/crc.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice {
namespace {

void TransposePiece(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, bool forward) {
    std::size_t out = 0;
    for (std::uint8_t c : protection::kColumnOrder) {
        // Column c holds positions c, c+17, c+34 and so on below n; forward gathers them into dst
        // in order, backward scatters them back.
        for (std::size_t pos = c; pos < n; pos += kTranspositionColumns) {
            if (forward)
                dst[out++] = src[pos];
            else
                dst[pos] = src[out++];
        }
    }
}

// A whole piece, with every column's place and length known when compiled:
// the loops unroll into plain moves.
template <bool forward>
void WholePiece(const std::uint8_t* src, std::uint8_t* dst) {
    std::size_t out = 0;
#pragma GCC unroll 17
    for (std::size_t k = 0; k < protection::kColumnOrder.size(); ++k) {
        const std::size_t c = protection::kColumnOrder[k];
#pragma GCC unroll 31
        // In 512 bytes a column holds at most 31 bytes, since position 0 plus 30 times 17 is 510.
        for (std::size_t pos = c; pos < kBlockSize; pos += kTranspositionColumns) {
            if constexpr (forward)
                dst[out++] = src[pos];
            else
                dst[pos] = src[out++];
        }
    }
}

void Pieces(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, bool forward) {
    for (std::size_t at = 0; at < n; at += kBlockSize) {
        // For n 1100: full pieces at 0 and 512, then a short piece of 76 bytes at 1024.
        std::size_t len = n - at < kBlockSize ? n - at : kBlockSize;
        if (len < kBlockSize)
            TransposePiece(src + at, dst + at, len, forward);
        else if (forward)
            WholePiece<true>(src + at, dst + at);
        else
            WholePiece<false>(src + at, dst + at);
    }
}

}  // namespace

void Transpose(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) { Pieces(src, dst, n, true); }
void Untranspose(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) { Pieces(src, dst, n, false); }

std::int32_t TransposedIndex(std::uint32_t length, std::uint32_t offset) {
    if (offset >= length) return -1;
    std::uint32_t base = offset / kBlockSize * kBlockSize;
    std::uint32_t n = length - base < kBlockSize ? length - base : static_cast<std::uint32_t>(kBlockSize);
    std::uint32_t pos = offset - base;
    std::uint32_t column = pos % kTranspositionColumns, row = pos / kTranspositionColumns;
    std::uint32_t before = 0;
    for (std::uint8_t c : protection::kColumnOrder) {
        if (c == column) break;
        // Each column earlier in the order adds its byte count, ceil((n - c) / 17); for n 20,
        // column 2 holds positions 2 and 19, so two.
        if (c < n) before += (n - c + kTranspositionColumns - 1) / kTranspositionColumns;
    }
    return static_cast<std::int32_t>(base + before + row);
}

}  // namespace orvo::postoffice
