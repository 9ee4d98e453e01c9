// The named filter rows, in the order of the editor's list.
#include <initializer_list>

#include "album/imaging/picture_filters.h"

namespace orvo::album {
namespace {

// A linear row of size 1, 2 or 3 whose weights fill the middle
// (2 * size + 1) x (2 * size + 1) cells, given row by row from the top.
FilterRow Linear(const char* name, std::uint8_t size, std::initializer_list<std::int32_t> weights, std::int32_t divisor,
                 std::int32_t bias) {
    // Only the middle block of the kernel is written. The other cells stay as a default FilterRow
    // holds them.
    FilterRow row;
    row.kind = kFilterLinear;
    row.size = size;
    row.divisor = divisor;
    row.bias = bias;
    row.name = name;
    // The weights are centred on kernel cell (3, 3). Size 1 gives n = 3 and first = 2, so rows and
    // columns 2 to 4 are filled; size 3 gives n = 7 and first = 0, filling 0 to 6.
    const int n = 2 * size + 1, first = 3 - size;
    int k = 0;
    // Weight k goes to row first + k / n and column first + k % n. For example, with size 2 (n =
    // 5, first = 1) the sixth weight (k = 5) lands at row 2, column 1. The lists below hold n * n
    // weights: 9, 25 or 49.
    for (std::int32_t w : weights) {
        row.kernel[static_cast<std::size_t>(first + k / n)][static_cast<std::size_t>(first + k % n)] = w;
        ++k;
    }
    return row;
}

// Rank rows set only a kind and a name. Size, divisor, bias and kernel keep their default values.
FilterRow Rank(const char* name) {
    FilterRow row;
    row.kind = kFilterRank;
    row.name = name;
    return row;
}

// The order of this list is the order FilterRows returns, so it is also the order FindFilterRow
// searches. Some rows share a kernel: Edge enhance and Unsharp mask are identical, and Emboss
// medium and Emboss Dark differ only in bias (192 and 128).
std::vector<FilterRow> MakeRows() {
    // In the blur rows the divisor equals the weight sum: Average is 9 x 1 = 9, and Blur is
    // 1+2+1+2+4+2+1+2+1 = 16. The edge-detect rows sum to zero, for example Edges strong:
    // 1+3+1+3-16+3+1+3+1 = 0.
    return {
        Linear("Average (Blur linear)", 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0),
        Linear("Edges strong (Edge detect linear)", 1, {1, 3, 1, 3, -16, 3, 1, 3, 1}, 1, 0),
        Linear("Edges weak (Edge detect linear)", 1, {0, 1, 0, 1, -4, 1, 0, 1, 0}, 1, 0),
        Linear("Edge enhance (Sharpen linear)", 1, {-1, -2, -1, -2, 16, -2, -1, -2, -1}, 4, 0),
        Linear("Emboss color (Effects linear)", 1, {-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1, 0),
        Linear("Emboss light (Effects linear)", 1, {0, -1, 0, 0, 0, 0, 0, 1, 0}, 1, 192),
        Linear("Emboss medium (Effects linear)", 1, {-1, -2, -1, 0, 0, 0, 1, 2, 1}, 1, 192),
        Linear("Emboss Dark (Effects linear)", 1, {-1, -2, -1, 0, 0, 0, 1, 2, 1}, 1, 128),
        Linear("Etch (Effects linear)", 1, {-6, 2, -6, -1, 32, -1, -6, -2, -6}, 1, 240),
        Linear("Blur (Blur linear)", 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0),
        Linear("Blur softly (Blur linear)", 1, {1, 3, 1, 3, 16, 3, 1, 3, 1}, 32, 0),
        Linear("Blur more (Blur linear)", 2,
               {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 8, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0}, 64, 0),
        Linear("Blur Bartlett (Blur linear)", 3,
               {1,  2, 3, 4, 3, 2, 1,  2, 4, 6, 8, 6, 4, 2, 3, 6, 9, 12, 9, 6, 3, 4, 8, 12, 16,
                12, 8, 4, 3, 6, 9, 12, 9, 6, 3, 2, 4, 6, 8, 6, 4, 2, 1,  2, 3, 4, 3, 2, 1},
               256, 0),
        Linear("Blur Gaussian (Blur linear)", 3,
               {1,  4,  8,  10, 8,  4,  1,  4,  12, 25, 29, 25, 12, 4,  8,  25, 49, 58, 49, 25, 8,  10, 29, 58, 67,
                58, 29, 10, 8,  25, 49, 58, 49, 25, 8,  4,  12, 25, 29, 25, 12, 4,  1,  4,  8,  10, 8,  4,  1},
               999, 0),
        Linear("Laplacian horz./vert. (Edge detect linear)", 1, {0, -1, 0, -1, 4, -1, 0, -1, 0}, 1, 0),
        Linear("Laplacian omnidir. (Edge detect linear)", 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0),
        Rank("Maximum (Static)"),
        Rank("Minimum (Static)"),
        Rank("Median (Static)"),
        Linear("Negative (Effects linear)", 1, {0, 0, 0, 0, -1, 0, 0, 0, 0}, 1, 255),
        Linear("Prewitt (Edge detect linear)", 1, {1, 1, 1, 1, -2, 1, -1, -1, -1}, 1, 0),
        Linear("Sharpen (Sharpen linear)", 1, {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, 0),
        Linear("Sharpen more (Sharpen linear)", 1, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0),
        Linear("Sharpen less (Sharpen linear)", 1, {-1, -1, -1, -1, 24, -1, -1, -1, -1}, 16, 0),
        Linear("Sharpen directional (Sharpen linear)", 1, {-3, -3, -3, 0, 16, 0, 1, 1, 1}, 10, 0),
        Linear("Sobel pass (Edge detect linear)", 1, {1, 2, 1, 0, 0, 0, -1, -2, -1}, 1, 0),
        Linear("Unsharp mask (Sharpen linear)", 1, {-1, -2, -1, -2, 16, -2, -1, -2, -1}, 4, 0),
        Linear("Trace contour (Edge detect linear)", 1, {-6, -2, -6, -1, 32, -1, -6, -2, -6}, 1, 240),
        Linear("Null (Linear)", 1, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0),
    };
}

}  // namespace

// The rows are built once, on the first call; C++ runs the initialiser of a function-local static
// only once even when threads race. The vector is never changed afterwards, so the returned
// reference and pointers into it stay valid for the rest of the program.
const std::vector<FilterRow>& FilterRows() {
    static const std::vector<FilterRow> rows = MakeRows();
    return rows;
}

// A linear search with exact, case-sensitive comparison of the whole name, bracketed group
// included. The first match wins, and an unknown name gives nullptr.
const FilterRow* FindFilterRow(const std::string& name) {
    for (const FilterRow& row : FilterRows()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

}  // namespace orvo::album
