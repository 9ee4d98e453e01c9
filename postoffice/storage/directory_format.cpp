/*
 * Holds the three comparisons the directory's orders rest on, each answering negative, zero or
 * positive. CompareNameBytes walks bytes under NameOrderValue; CompareStoredNames uses it over the
 * shorter length and breaks a tie by length; CompareReferences compares keys, then the kind class,
 * and only then the names.
 */
#include "postoffice/storage/directory_format.h"

#include <algorithm>

namespace orvo::postoffice {
namespace {

// Kinds 2 and above are one class.
int KindClass(std::uint8_t kind) { return std::min<int>(kind, 2); }

// Uses only operator<, so unsigned keys never wrap as a subtraction would: Sign(0x80000000u, 1u)
// is 1.
template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int CompareNameBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        // Order values lie in -128..127, so the difference fits: 'a' against 'B' gives 65 - 66 =
        // -1.
        const int d = NameOrderValue(a[i]) - NameOrderValue(b[i]);
        if (d != 0) return d;
    }
    return 0;
}

int CompareStoredNames(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b, std::uint32_t bLength) {
    const int d = CompareNameBytes(a, b, std::min(aLength, bLength));
    if (d != 0) return d;
    // Equal over the common bytes: the shorter sorts first, so 'Reed' and its zero (5 bytes) comes
    // before 'Reed, Alma' (10 bytes).
    return Sign(aLength, bLength);
}

int CompareReferences(const ReferenceKeys& a, const std::uint8_t* aName, std::uint32_t aLength, const ReferenceKeys& b,
                      const std::uint8_t* bName, std::uint32_t bLength) {
    if (const int d = Sign(a.key32, b.key32)) return d;
    if (const int d = Sign(a.key16, b.key16)) return d;
    // Kinds 3 and 200 both map to 2 and tie here.
    if (const int d = Sign(KindClass(a.kind), KindClass(b.kind))) return d;
    return CompareStoredNames(aName, aLength, bName, bLength);
}

}  // namespace orvo::postoffice
