// The protection's byte work against the reference copy of its first,
// byte-at-a-time implementation (reference_protection_test_support.h): the
// same output on random inputs, and whole post offices written with either
// come out byte for byte the same, and the same as the engine wrote them
// before its I/O and protection were made faster (pinned digests).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/random/random.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/reference_protection_test_support.h"
#include "postoffice/storage/storage_scenario_test_support.h"
#include "postoffice/storage/storage_test_support.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

std::vector<std::uint8_t> RandomBytes(random::Generator& g, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = g.Byte();
    return b;
}

CryptState RandomState(random::Generator& g, std::uint8_t mode) {
    CryptState s;
    KeyRecord r;
    r.mode = mode;
    r.keyLength = 64;
    for (auto& k : r.key) k = g.Byte();
    SetKey(s, r);
    return s;
}

// Positions where the seeding changes: block starts, 64 KiB steps, the top.
std::uint32_t RandomPosition(random::Generator& g) {
    switch (g.Below(4)) {
        case 0: return g.Below(4096);
        case 1: return g.Below(1u << 20) & ~511u;
        case 2: return g.Next32();
        default: return 0xFFFFFFFFu - g.Below(2048);
    }
}

TEST(ProtectionReference, Crc16AgreesOnEveryLengthAndOnRandomBuffers) {
    random::Generator g(11);
    for (std::size_t n = 0; n <= 600; ++n) {
        const auto b = RandomBytes(g, n);
        ASSERT_EQ(Crc16(b.data(), n), reference::Crc16(b.data(), n)) << n;
    }
    for (int round = 0; round < 300; ++round) {
        auto block = RandomBytes(g, 512);
        StampBlock(block.data());
        ASSERT_EQ(reference::Crc16(block.data(), 512), kGoodBlock);
        ASSERT_EQ(VerifyBlock(block.data()), kGoodBlock);
        block[g.Below(512)] ^= static_cast<std::uint8_t>(1 + g.Below(255));
        ASSERT_EQ(VerifyBlock(block.data()), reference::Crc16(block.data(), 512) == kGoodBlock ? kGoodBlock : 0);
    }
}

TEST(ProtectionReference, KeySetUpAgreesOnRandomRecords) {
    random::Generator g(16);
    for (int round = 0; round < 500; ++round) {
        KeyRecord r;
        r.mode = static_cast<std::uint8_t>(g.Below(3));
        r.keyLength = 64;
        for (auto& k : r.key) k = g.Byte();
        CryptState mine, ref;
        mine.gen.fill(0xAA);
        ref.gen.fill(0xAA);
        SetKey(mine, r);
        reference::SetKey(ref, r);
        ASSERT_EQ(mine.gen, ref.gen) << round;
        ASSERT_EQ(mine.mode, ref.mode);
        ASSERT_EQ(mine.keyLength, ref.keyLength);
    }
}

TEST(ProtectionReference, TranspositionAgreesOnEveryLengthUpToThreePieces) {
    random::Generator g(15);
    for (std::size_t n = 0; n <= 1536; ++n) {
        const auto src = RandomBytes(g, n);
        std::vector<std::uint8_t> mine(n), ref(n), back(n), refBack(n);
        Transpose(src.data(), mine.data(), n);
        reference::TransposePieces(src.data(), ref.data(), n, true);
        ASSERT_EQ(mine, ref) << n;
        Untranspose(ref.data(), back.data(), n);
        reference::TransposePieces(ref.data(), refBack.data(), n, false);
        ASSERT_EQ(back, refBack) << n;
        ASSERT_EQ(back, src) << n;
    }
}

TEST(ProtectionReference, KeystreamAgreesByteByByteAndByBuffer) {
    random::Generator g(12);
    for (int round = 0; round < 200; ++round) {
        const CryptState s = RandomState(g, 1);
        const std::uint32_t position = RandomPosition(g);
        // Past one piece's worth too, where the run restarts from its tail.
        const std::size_t n = round < 4 ? std::size_t{1200} << round : g.Below(1600);
        reference::Keystream want;
        want.Seed(position, s.gen);
        Keystream mine;
        mine.Seed(position, s.gen);
        std::vector<std::uint8_t> expected(n);
        for (auto& b : expected) {
            b = want.Next();
            ASSERT_EQ(b, mine.Next());
        }
        auto buf = RandomBytes(g, n);
        auto ref = buf;
        for (std::size_t i = 0; i < n; ++i) ref[i] ^= expected[i];
        XorKeystream(position, s.gen, buf.data(), n);
        ASSERT_EQ(buf, ref) << "round " << round << " position " << position << " length " << n;
    }
}

TEST(ProtectionReference, CipherAgreesOnRandomKeysAndBlocks) {
    random::Generator g(13);
    for (int round = 0; round < 2000; ++round) {
        std::array<std::uint16_t, 16> k{};
        for (auto& w : k) w = static_cast<std::uint16_t>(g.Next32());
        auto block = RandomBytes(g, 8);
        auto ref = block;
        Feal8Encrypt(k, block.data());
        reference::Feal8Encrypt(k, ref.data());
        ASSERT_EQ(block, ref);
        Feal8Decrypt(k, block.data());
        reference::Feal8Decrypt(k, ref.data());
        ASSERT_EQ(block, ref);
    }
}

TEST(ProtectionReference, CryptBufferAgreesInEveryModeAndDirection) {
    random::Generator g(14);
    for (int round = 0; round < 300; ++round) {
        const auto mode = static_cast<std::uint8_t>(g.Below(3));
        CryptState mine = RandomState(g, mode == 0 ? 1 : mode);
        mine.mode = mode;
        mine.position = RandomPosition(g);
        CryptState ref = mine;
        const auto direction = g.Below(2) ? CryptDirection::Reading : CryptDirection::Writing;
        auto buf = RandomBytes(g, g.Below(2100));
        auto want = buf;
        CryptBuffer(buf.data(), buf.size(), mine, direction);
        reference::CryptBuffer(want.data(), want.size(), ref, direction);
        ASSERT_EQ(buf, want) << "mode " << int(mode) << " length " << buf.size();
        ASSERT_EQ(mine.position, ref.position);
    }
}

// The rings of the keys met last are kept and taken again: more keys than
// are kept, met again and again in any order with any mode and length, still
// agree. Two keys differ in their last byte alone.
TEST(ProtectionReference, KeySetUpAgreesWhenTheSameKeysComeAgain) {
    random::Generator g(17);
    std::vector<KeyRecord> keys(7);
    for (KeyRecord& r : keys)
        for (auto& k : r.key) k = g.Byte();
    keys.back().key = keys.front().key;
    keys.back().key.back() ^= 0x01;
    for (int round = 0; round < 400; ++round) {
        KeyRecord r = keys[g.Below(static_cast<std::uint32_t>(keys.size()))];
        r.mode = static_cast<std::uint8_t>(g.Below(3));
        r.keyLength = static_cast<std::uint8_t>(g.Below(65));
        CryptState mine, ref;
        mine.gen.fill(0x55);
        SetKey(mine, r);
        reference::SetKey(ref, r);
        ASSERT_EQ(mine.gen, ref.gen) << round;
        ASSERT_EQ(mine.mode, r.mode) << round;
        ASSERT_EQ(mine.keyLength, r.keyLength) << round;
    }
}

// The streams of whole pieces are kept and taken again: the same few places
// under a few keys, met again and again in any order, in whole pieces and
// in parts, still agree. Two of the keys share their ring's first bytes, so
// they share places in what is kept too.
TEST(ProtectionReference, CryptBufferAgreesWhenTheSamePlacesComeAgain) {
    random::Generator g(15);
    std::vector<CryptState> states;
    for (std::uint8_t mode : {1, 2, 1}) states.push_back(RandomState(g, mode));
    states.push_back(states[0]);
    states.back().gen[60] ^= 0x40;
    const std::uint32_t places[] = {0, 512, 1024 + 100, 65536 * 3 + 512, 0xFFFFFE00u, 77 * 512 + 511};
    for (int round = 0; round < 3000; ++round) {
        CryptState mine = states[g.Below(static_cast<std::uint32_t>(states.size()))];
        mine.position = places[g.Below(std::size(places))];
        CryptState ref = mine;
        const std::size_t n = g.Below(3) ? 512 : g.Below(1100);
        const auto direction = g.Below(2) ? CryptDirection::Reading : CryptDirection::Writing;
        auto buf = RandomBytes(g, n);
        auto want = buf;
        CryptBuffer(buf.data(), buf.size(), mine, direction);
        reference::CryptBuffer(want.data(), want.size(), ref, direction);
        ASSERT_EQ(buf, want) << "round " << round << " position " << ref.position << " length " << n;
    }
}

// Post offices written by the same work: with the engine's protection, with
// the reference copy in its place, and as the engine wrote them before.
class PostOfficeBytes : public testsupport::EngineTest {
protected:
    std::map<std::string, std::string> Build(const ProtectionFunctions* protection) {
        SetProtectionForTesting(protection);
        random::SeedSystem(20031);
        fake_.SetUtc(1054258226);
        std::map<std::string, std::string> digests;
        {
            testsupport::SendingPostOffice po(dir_.str());
            EXPECT_TRUE(testsupport::RunStorageScenario(po));
            digests = testsupport::FolderDigests(po.Folder());
        }
        SetProtectionForTesting(nullptr);
        return digests;
    }
    void TearDown() override {
        SetProtectionForTesting(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(PostOfficeBytes, AreTheSameWithTheReferenceProtectionAndAsBefore) {
    const auto mine = Build(nullptr);
    const auto reference = Build(&reference::ReferenceProtection());
    EXPECT_EQ(mine, reference);
    // What the engine wrote for the same work before its I/O path and its
    // protection were made faster (per-block flushes, seek-then-read, the
    // ring stepped byte by byte): size and FNV-1a of each file.
    const std::map<std::string, std::string> before = {
        {"clandata", "3584:4e85960df734aecd"}, {"mlandata", "43008:19dc5d8de0271646"},
        {"usr00001", "2048:eaea92747416bf77"}, {"usr00002", "2048:fa9af3177ad1f3fd"},
        {"usr00003", "2048:64d790d2b4234176"}, {"usr00004", "1536:32d2b8ed261d563e"},
    };
    EXPECT_EQ(mine, before);
}

}  // namespace
}  // namespace orvo::postoffice
