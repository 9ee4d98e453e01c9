// Stored cabinets: header, one folder, the file entries, then the data
// blocks of at most 32768 bytes, each with the format's checksum.
#include <algorithm>
#include <stdexcept>

#include "platform/base/bytes/bytes.h"
#include "platform/base/cabinet/cabinet.h"

namespace orvo::cabinet {
namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kFolderSize = 8;
constexpr std::size_t kFileFixedSize = 16;
constexpr std::size_t kBlockHeaderSize = 8;
constexpr std::size_t kBlockMax = 32768;
constexpr std::uint64_t kFolderMax = 0x7FFF8000u;

// The cabinet checksum: the data XOR-ed as little-endian 32-bit words, the
// tail bytes folded in high byte first.
std::uint32_t Checksum(const std::uint8_t* data, std::size_t n, std::uint32_t seed) {
    std::uint32_t sum = seed;
    std::size_t words = n / 4;
    for (std::size_t i = 0; i < words; ++i, data += 4)
        sum ^= std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
               std::uint32_t(data[3]) << 24;
    std::uint32_t tail = 0;
    switch (n & 3) {
        case 3: tail |= std::uint32_t(*data++) << 16; [[fallthrough]];
        case 2: tail |= std::uint32_t(*data++) << 8; [[fallthrough]];
        case 1: tail |= *data; break;
        default: break;
    }
    return sum ^ tail;
}

// Byte by byte: g++ 12 at -O3 sees a false overflow in a vector range
// insert of a short text.
void Text(bytes::Writer& w, std::string_view s) {
    for (char c : s) w.U8(static_cast<std::uint8_t>(c));
}

}  // namespace

std::vector<std::uint8_t> WriteStored(const std::vector<FileToStore>& files) {
    if (files.size() > 0xFFFF) throw std::invalid_argument("too many files for one cabinet");
    std::uint64_t total = 0;
    std::size_t entriesSize = 0;
    for (const auto& f : files) {
        if (f.name.empty() || f.name.size() > 255) throw std::invalid_argument("bad cabinet entry name");
        total += f.data.size();
        entriesSize += kFileFixedSize + f.name.size() + 1;
    }
    if (total > kFolderMax) throw std::invalid_argument("cabinet content too large");

    // All files' bytes in one stream, cut into blocks.
    std::vector<std::uint8_t> stream;
    stream.reserve(static_cast<std::size_t>(total));
    for (const auto& f : files) stream.insert(stream.end(), f.data.begin(), f.data.end());
    std::size_t blocks = (stream.size() + kBlockMax - 1) / kBlockMax;

    std::size_t filesOffset = kHeaderSize + kFolderSize;
    std::size_t dataOffset = filesOffset + entriesSize;
    std::size_t cabSize = dataOffset + blocks * kBlockHeaderSize + stream.size();

    bytes::Writer w(cabSize);
    Text(w, "MSCF");
    w.LE32(0);
    w.LE32(static_cast<std::uint32_t>(cabSize));
    w.LE32(0);
    w.LE32(static_cast<std::uint32_t>(filesOffset));
    w.LE32(0);
    w.U8(3);  // format version 1.3
    w.U8(1);
    w.LE16(1);  // folders
    w.LE16(static_cast<std::uint16_t>(files.size()));
    w.LE16(0);  // flags
    w.LE16(0);  // set id
    w.LE16(0);  // number in set

    w.LE32(static_cast<std::uint32_t>(dataOffset));
    w.LE16(static_cast<std::uint16_t>(blocks));
    w.LE16(0);  // no compression

    std::uint32_t offset = 0;
    for (const auto& f : files) {
        w.LE32(static_cast<std::uint32_t>(f.data.size()));
        w.LE32(offset);
        w.LE16(0);  // folder 0
        w.LE16(f.dosDate);
        w.LE16(f.dosTime);
        w.LE16(0x20);  // archive
        Text(w, f.name);
        w.U8(0);
        offset += static_cast<std::uint32_t>(f.data.size());
    }

    for (std::size_t b = 0; b < blocks; ++b) {
        std::size_t start = b * kBlockMax;
        std::size_t n = std::min(kBlockMax, stream.size() - start);
        std::uint8_t sizes[4];
        bytes::PutLE16(sizes, 0, static_cast<std::uint16_t>(n));
        bytes::PutLE16(sizes, 2, static_cast<std::uint16_t>(n));
        std::uint32_t sum = Checksum(sizes, 4, Checksum(stream.data() + start, n, 0));
        w.LE32(sum);
        w.Raw(bytes::ConstSpan(sizes, 4));
        w.Raw(bytes::ConstSpan(stream.data() + start, n));
    }
    return w.take();
}

}  // namespace orvo::cabinet
