// An independent reader of database blocks, written from the description of
// the block protection alone (check value, 17-column transposition, the
// keystream of the crypt layer and its key set-up); it shares only the fixed
// protection data with the engine, none of its code. It must read what the
// engine writes.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice {
namespace {

namespace pc = protection;
using Bytes = std::vector<std::uint8_t>;

std::uint16_t Crc(const std::uint8_t* p, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Bytes left the transposition column by column in the column order.
Bytes Untransposed(const std::uint8_t* stored) {
    Bytes out(512);
    std::size_t k = 0;
    for (std::uint8_t column : pc::kColumnOrder)
        for (std::size_t at = column; at < 512; at += 17) out[at] = stored[k++];
    return out;
}

int Down(int i) { return i == 1 ? 89 : i - 1; }

// The 90-byte generator state of a key record: byte 0 zero, ring bytes 1..89.
std::array<std::uint8_t, 90> GeneratorOf(const std::uint8_t* key64) {
    std::array<std::uint8_t, 90> g{};
    std::uint32_t lcg = std::uint32_t{key64[pc::kSeedKeyByteA]} * key64[pc::kSeedKeyByteB];
    for (int i = 89; i >= 1; --i) {
        lcg = lcg * 1103515245u + 12345u;
        g[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lcg >> 24);
    }
    for (int k = 0; k < 64; ++k) {
        g[static_cast<std::size_t>(1 + k)] ^= key64[k];
        g[static_cast<std::size_t>(26 + k)] ^= key64[k];
    }
    int i = 89, j = pc::kMixLag;
    for (int s = 0; s < 89 * 89; ++s) {
        g[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(g[static_cast<std::size_t>(i)] + g[static_cast<std::size_t>(j)] + 1);
        i = Down(i);
        j = Down(j);
    }
    return g;
}

// Removes the keystream (crypt mode 1) from one stored block at `position`.
void Unkey(std::uint8_t* block, std::uint32_t position, const std::array<std::uint8_t, 90>& gen) {
    const std::uint16_t v = static_cast<std::uint16_t>((position / 512) * pc::kSeedMultiplier + 1);
    std::array<std::uint8_t, 90> ring = gen;
    for (std::size_t p = 0; p < 90; p += 2) {
        ring[p] ^= static_cast<std::uint8_t>(v);
        ring[p + 1] ^= static_cast<std::uint8_t>(v >> 8);
    }
    int first = static_cast<int>(((position / 65536) ^ v) % 89) + 1;
    int second = first;
    for (int d = 0; d < pc::kKeystreamLag; ++d) second = Down(second);
    auto step = [&] {
        ring[static_cast<std::size_t>(first)] =
            static_cast<std::uint8_t>(ring[static_cast<std::size_t>(first)] + ring[static_cast<std::size_t>(second)]);
        std::uint8_t out = ring[static_cast<std::size_t>(first)];
        first = Down(first);
        second = Down(second);
        return out;
    };
    std::array<std::uint8_t, 256> table{};
    std::uint8_t current = 0;
    for (auto& t : table) t = current = step();
    for (int i = 0; i < 512; ++i) {
        std::uint8_t out = table[current];
        table[current] = step();
        current = out;
        block[i] ^= out;
    }
}

struct Reader {
    Bytes raw;
    std::array<std::uint8_t, 90> gen{};
    Bytes keyRecord;

    // Key block through the creator's record; false when it does not check.
    bool Start(const KeyRecord& creator) {
        Bytes kb(raw.begin() + 512, raw.begin() + 1024);
        Unkey(kb.data(), 512, GeneratorOf(creator.key.data()));
        Bytes plain = Untransposed(kb.data());
        if (Crc(plain.data(), 512) != 0x1D0F) return false;
        keyRecord.assign(plain.begin() + plain[508], plain.begin() + plain[508] + 66);
        if (keyRecord[0] != 1) return false;  // this reader knows the keystream mode
        gen = GeneratorOf(keyRecord.data() + 2);
        return true;
    }
    Bytes Block(std::size_t b) {
        Bytes stored(raw.begin() + static_cast<long>(b * 512), raw.begin() + static_cast<long>(b * 512 + 512));
        Unkey(stored.data(), static_cast<std::uint32_t>(b * 512), gen);
        return Untransposed(stored.data());
    }
};

class BlockReaderTest : public testsupport::DbTest {};

TEST_F(BlockReaderTest, ReadsWhatTheEngineWrote) {
    std::uint32_t text = 0, entry = 0;
    {
        auto db = MakeDb(path_);
        db->BeginUpdate();
        text = db->StoreText(13, "hello reader");
        for (int i = 0; i < 40; ++i)
            entry = testsupport::AddEntry(*db, testsupport::StoredName("N" + std::to_string(i)));
        db->EndUpdate();
        (void)db->Close();
    }
    Reader r;
    r.raw = Raw();
    ASSERT_EQ(r.raw.size() % 512, 0u);
    ASSERT_TRUE(r.Start(creator_));
    Bytes want(66);
    key_.Store(want);
    EXPECT_EQ(r.keyRecord, want);

    Bytes header = r.Block(0);
    const std::uint32_t eod = bytes::GetLE32(header, 0);
    EXPECT_EQ(bytes::GetLE16(header, kHdrFormatLevel), 6);
    EXPECT_EQ(bytes::GetLE16(header, kHdrEntryCount), 40);
    EXPECT_EQ(eod, static_cast<std::uint32_t>(r.raw.size()) - (512 - eod % 512) % 512);
    for (std::size_t b = 0; b < r.raw.size() / 512; ++b) {
        if (b == 1) continue;
        EXPECT_EQ(Crc(r.Block(b).data(), 512), 0x1D0F) << b;
    }
    Bytes tb = r.Block(text / 512);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tb.data() + text % 512)), "hello reader");
    Bytes eb = r.Block(entry / 512);
    EXPECT_EQ(bytes::GetLE32(eb, entry % 512 + 10), 40u);  // the last entry's number

    // And a block changed on the disk is caught by the reader's own check.
    r.raw[2048 + 3] ^= 1;
    EXPECT_NE(Crc(r.Block(4).data(), 512), 0x1D0F);
}

}  // namespace
}  // namespace orvo::postoffice
