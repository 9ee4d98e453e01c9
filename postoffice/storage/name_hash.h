// The name rules of the directory's name hash: the hash key of a stored name
// (its first-last form), NameHash (CRC-16/CCITT-FALSE over the upper-cased
// key) and CompareNames, which finds a first-last key equal to the stored
// two-part name it came from. Pure functions, thread-safe.
//
// A stored name is the last part and a zero byte, then, when there is a first
// part, that part and a zero byte; its stored length counts every byte and is
// at most 127.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::postoffice {

inline constexpr std::uint32_t kMaxStoredName = 127;

// The first-last form of a stored name without its terminating zero ("LIA
// ORTEGA" for Ortega, zero, Lia, zero); its length + 1 equals the stored
// length. False for a malformed stored name (empty, too long, or not ending
// in a zero byte).
bool HashKeyOf(const std::uint8_t* stored, std::uint32_t length, std::string* key);
// CRC-16/CCITT-FALSE over the key's bytes, each upper-cased first (no
// terminating zero).
std::uint16_t NameHash(std::string_view key);
// Equal when the n bytes agree, or when one is the first-last form of the
// other's two-part stored name; letters compare without case.
bool CompareNames(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n);

}  // namespace orvo::postoffice
