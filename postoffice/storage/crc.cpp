#include "postoffice/storage/crc.h"

#include <array>

namespace orvo::postoffice {
namespace {

constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? ((c >> 1) ^ 0xEDB88320u) : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr auto kCrc16Table = MakeCrc16Table();
constexpr auto kCrc32Table = MakeCrc32Table();

}  // namespace

std::uint16_t Crc16(const void* buf, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

void StampBlock(std::uint8_t* block) {
    std::uint16_t crc = static_cast<std::uint16_t>(~Crc16(block, kBlockSize - 2));
    block[510] = static_cast<std::uint8_t>(crc >> 8);
    block[511] = static_cast<std::uint8_t>(crc & 0xFF);
}

std::uint16_t VerifyBlock(const std::uint8_t* block) {
    return Crc16(block, kBlockSize) == kGoodBlock ? kGoodBlock : 0;
}

std::uint32_t Crc32(const void* buf, std::size_t count, std::uint32_t start) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::uint32_t crc = start;
    for (std::size_t i = 0; i < count; ++i) crc = kCrc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace orvo::postoffice
