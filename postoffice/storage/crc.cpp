/*
 * Computes the block checksum and a general CRC-32. Crc16 is an MSB-first CRC with polynomial
 * 0x1021 and start value 0xFFFF; it takes eight bytes at a time through the slicing tables, then
 * the remaining bytes one by one. StampBlock stores the complement of a block's CRC in the block's
 * last two bytes, high byte first, and VerifyBlock checks a whole block against kGoodBlock. A test
 * hook can replace Crc16, and StampBlock and VerifyBlock then use the replacement as well. Crc32
 * is a table-driven CRC taken low bit first; the caller supplies the start value, and the result
 * comes back without a final inversion.
 */
#include "postoffice/storage/crc.h"

#include <array>
#include <atomic>

namespace orvo::postoffice {
namespace {

// kCrc16Tables[0] is the standard byte table; kCrc16Tables[k][x] is the
// register after byte x followed by k zero bytes, so eight bytes fold in at
// once (slicing by 8).
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeCrc16Tables() {
    std::array<std::array<std::uint16_t, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        // Bits pushed above bit 15 are never tested, and the cast when the value is stored drops
        // them.
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
        t[0][i] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t prev = t[k - 1][i];
            // Appending one zero byte shifts the register left by a byte and folds the byte that
            // left back in through the base table.
            t[k][i] = static_cast<std::uint16_t>((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // The register shifts right, so the low bit of each byte enters first.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? ((c >> 1) ^ 0xEDB88320u) : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr auto kCrc16Tables = MakeCrc16Tables();
constexpr auto kCrc32Table = MakeCrc32Table();

// While this is null, Crc16 runs the built-in computation.
std::atomic<Crc16Function> gCrc16Override{nullptr};

}  // namespace

void SetCrc16ForTesting(Crc16Function f) { gCrc16Override.store(f, std::memory_order_relaxed); }

std::uint16_t Crc16(const void* buf, std::size_t count) {
    if (Crc16Function f = gCrc16Override.load(std::memory_order_relaxed)) return f(buf, count);
    const auto* p = static_cast<const std::uint8_t*>(buf);
    const auto& t = kCrc16Tables;
    std::uint16_t crc = 0xFFFF;
    for (; count >= 8; count -= 8, p += 8) {
        // The register is two bytes wide: it meets the first two message
        // bytes and is shifted out by them.
        const unsigned r = crc ^ ((unsigned{p[0]} << 8) | p[1]);
        // The two bytes that meet the register still have seven and six message bytes after them,
        // so they take the deepest tables; each later byte takes one table less, down to p[7] with
        // none.
        crc = static_cast<std::uint16_t>(t[7][r >> 8] ^ t[6][r & 0xFF] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                                         t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; count > 0; --count, ++p) crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ *p) & 0xFF]);
    return crc;
}

void StampBlock(std::uint8_t* block) {
    // Storing the complement, high byte first, makes a CRC over the whole block, stamp included,
    // come out at one fixed value whatever the contents; VerifyBlock tests for that value.
    std::uint16_t crc = static_cast<std::uint16_t>(~Crc16(block, kBlockSize - 2));
    block[510] = static_cast<std::uint8_t>(crc >> 8);
    block[511] = static_cast<std::uint8_t>(crc & 0xFF);
}

// Gives kGoodBlock when the block matches and 0 otherwise, so callers can test the result as a
// flag.
std::uint16_t VerifyBlock(const std::uint8_t* block) { return Crc16(block, kBlockSize) == kGoodBlock ? kGoodBlock : 0; }

std::uint32_t Crc32(const void* buf, std::size_t count, std::uint32_t start) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::uint32_t crc = start;
    // Passing an earlier result as `start` continues the same CRC over further bytes.
    for (std::size_t i = 0; i < count; ++i) crc = kCrc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace orvo::postoffice
