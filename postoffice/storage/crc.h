// The engine's check values: CRC-16/CCITT-FALSE for database blocks (stamped
// complemented into the last two bytes, high byte first, so that a good block
// checks to 0x1D0F) and the reflected CRC-32 update that the name hash and the
// password transform use (no initial or final complement). The CRC-16 takes
// eight bytes a step through eight tables. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::postoffice {

inline constexpr std::size_t kBlockSize = 512;
inline constexpr std::uint16_t kGoodBlock = 0x1D0F;

// Polynomial 0x1021, initial value 0xFFFF, no reflection, no final complement.
std::uint16_t Crc16(const void* buf, std::size_t count);
// Tests only: Crc16 (and so StampBlock and VerifyBlock) computed by `f`
// instead, for example by a reference copy; null restores the engine's own.
// Set it while no engine call runs.
using Crc16Function = std::uint16_t (*)(const void* buf, std::size_t count);
void SetCrc16ForTesting(Crc16Function f);
// The complemented CRC of bytes 0..509 into bytes 510 (high) and 511 (low).
void StampBlock(std::uint8_t* block);
// 0x1D0F for a good 512-byte block, else 0.
std::uint16_t VerifyBlock(const std::uint8_t* block);
// Standard reflected CRC-32 table update from `start`, without complements.
std::uint32_t Crc32(const void* buf, std::size_t count, std::uint32_t start);

}  // namespace orvo::postoffice
