// The category block a handheld database keeps at the start of its
// application information (276 bytes, big-endian):
//
//   +0    u16        renamed mask: bit i set = category i renamed or new on
//                    the handheld
//   +2    16 x char[16]  names, zero-padded; an empty name is an unused slot
//   +258  16 x u8    category ids by index
//   +274  2 bytes    kept as read
//
// and its exchange with a category manager of the record-table library.
// Pure functions on the caller's bytes; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/bytes/bytes.h"
#include "platform/standins/rectables/category.h"

namespace orvo::conduits {

inline constexpr std::size_t kCategoryBlockSize = 276;
inline constexpr std::size_t kCategoryNameOffset = 2;
inline constexpr std::size_t kCategoryNameSize = 16;
inline constexpr std::size_t kCategoryIdOffset = 258;
// Longest name the handheld keeps, in bytes (a zero ends it).
inline constexpr std::size_t kCategoryNameMax = 15;

// The renamed mask of a block; bytes past the end of `data` count as zeros.
std::uint16_t ReadRenamedMask(bytes::ConstSpan data);
// Adds to `categories` each named slot of the block: its index, its name
// (up to its zero, at most 16 bytes), its id, and name-dirty from the
// renamed mask. A category the manager refuses is left out. A block shorter
// than 276 bytes reads as if zeros followed it. Returns 0.
int UnpackCategoryBlock(bytes::ConstSpan data, rectables::CCategoryMgr& categories);
// Zeroes the sixteen names and ids of the block, then writes each category
// of `categories` at its index: at most 15 bytes of its name (never half a
// character) with a zero, and its id. The mask and bytes 274-275 are left
// alone. `data` must hold at least kCategoryIdOffset + 16 bytes. Returns 0.
int PackCategoryBlock(bytes::MutSpan data, const rectables::CCategoryMgr& categories);
// Sets the renamed mask to 0.
void ClearRenamedMask(bytes::MutSpan data);

}  // namespace orvo::conduits
