/*
 * Compares and hashes stored directory names, which hold the last part and a zero byte, then
 * optionally a first part with its own zero byte. HashKeyOf rebuilds the first-last key that
 * NameHash upper-cases and hashes, and CompareNames accepts either form against the other, with
 * every letter compared through CharUpper.
 */
#include "postoffice/storage/name_hash.h"

#include <cstring>

#include "postoffice/storage/crc.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        if (CharUpper(a[i]) != CharUpper(b[i])) return false;
    return true;
}

// a is the first-last form of the two-part stored name b.
bool FirstLastOf(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
    const void* zero = std::memchr(b, 0, n);
    if (!zero) return false;
    // p is the stored last part's length with its zero. For b = "XY\0Z\0" (n = 5), p = 3, so a's
    // bytes 2..4 must be "XY\0" and byte 0 must be "Z"; a's byte 1, the blank, is never compared.
    const std::uint32_t p = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - b) + 1;
    if (p >= n) return false;
    return SameBytes(a + (n - p), b, p) && SameBytes(a, b + p, n - p - 1);
}

}  // namespace

bool HashKeyOf(const std::uint8_t* stored, std::uint32_t length, std::string* key) {
    if (!stored || length == 0 || length > kMaxStoredName || stored[length - 1] != 0) return false;
    const std::uint32_t p =
        static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(std::memchr(stored, 0, length)) - stored) + 1;
    std::string last(reinterpret_cast<const char*>(stored), p - 1);
    if (p == length) {
        *key = last;
        return true;
    }
    std::string first(reinterpret_cast<const char*>(stored + p), length - p - 1);
    *key = first + " " + last;
    return true;
}

std::uint16_t NameHash(std::string_view key) {
    std::string upper(key);
    for (char& c : upper) c = CharUpper(c);
    return Crc16(upper.data(), upper.size());
}

bool CompareNames(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
    return SameBytes(a, b, n) || FirstLastOf(a, b, n) || FirstLastOf(b, a, n);
}

}  // namespace orvo::postoffice
