/*
 * Tests the layers under the crypt file: the 16-bit and 32-bit CRCs and the block stamp, the
 * per-piece transposition, the FEAL-8 cipher and its subkeys, key setup and the key record image,
 * the position-keyed CryptBuffer with group-wise decryption, and the password transform. The CRCs
 * are also checked against Python's binascii and zlib, which needs python3 on the path. The cipher
 * is checked against a known test vector, with the key schedule written out in the test.
 */
#include "postoffice/storage/crypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/protection_constants.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hex text of a buffer, passed as an argument on the python command line.
std::string Hex(const Bytes& b) { return text::Hex({reinterpret_cast<const char*>(b.data()), b.size()}); }

// ---- check values -------------------------------------------------------------

TEST(Crc, KnownValues) {
    EXPECT_EQ(Crc16("abc", 3), 0x514A);
    EXPECT_EQ(Crc16("123456789", 9), 0x29B1);  // the catalogue check value
    EXPECT_EQ(Crc32("abc", 3, 0xFFFFFFFF) ^ 0xFFFFFFFFu, 0x352441C2u);
    // With zero length Crc32 returns its start value as it is; callers complement before and
    // after, as the zlib comparison below does.
    EXPECT_EQ(Crc32("abc", 0, 0x12345678), 0x12345678u);  // no complement of its own
}

TEST(Crc, AgreesWithPythonOnRandomBuffers) {
    // One python3 run for every buffer: a line of three values each.
    std::string cmd =
        "python3 -c \"import binascii,zlib,sys\n"
        "for h in sys.argv[1:]:\n"
        "  d=bytes.fromhex(h); print(binascii.crc_hqx(d,0xFFFF), zlib.crc32(d), zlib.crc32(d, 0x5A5A5A5A))\"";
    std::vector<Bytes> buffers;
    for (std::size_t n : {1u, 7u, 100u, 512u, 1000u}) {
        buffers.push_back(testing::PatternBytes(n, static_cast<std::uint32_t>(n)));
        cmd += " " + Hex(buffers.back());
    }
    std::string out;
    ASSERT_EQ(testing::RunCommand(cmd, &out), 0) << "python3 is needed for this cross-check";
    std::istringstream in(out);
    for (const Bytes& data : buffers) {
        const std::size_t n = data.size();
        unsigned long crc16 = 0, crc32 = 0, crc32From = 0;
        in >> crc16 >> crc32 >> crc32From;
        ASSERT_TRUE(in) << out;
        EXPECT_EQ(Crc16(data.data(), n), crc16) << n;
        // Crc32 started at all ones and then complemented gives the zlib value.
        EXPECT_EQ(Crc32(data.data(), n, 0xFFFFFFFF) ^ 0xFFFFFFFFu, crc32) << n;
        // zlib complements around the update: raw update from ~start, complemented.
        EXPECT_EQ(Crc32(data.data(), n, ~0x5A5A5A5Au) ^ 0xFFFFFFFFu, crc32From) << n;
    }
}

TEST(Crc, StampedBlockVerifiesAndAnyChangeFails) {
    Bytes block = testing::PatternBytes(512, 9);
    // Bytes 510 and 511 take the complement of Crc16 over bytes 0 to 509, high byte first.
    StampBlock(block.data());
    EXPECT_EQ(VerifyBlock(block.data()), kGoodBlock);
    EXPECT_EQ(Crc16(block.data(), 512), 0x1D0F);
    std::uint16_t stamped = static_cast<std::uint16_t>(~Crc16(block.data(), 510));
    EXPECT_EQ(block[510], stamped >> 8);
    EXPECT_EQ(block[511], stamped & 0xFF);
    // Flipping one bit anywhere, in the data or in the stamp, must fail verification.
    for (std::size_t i = 0; i < 512; ++i) {
        Bytes bad = block;
        bad[i] ^= 0x01;
        ASSERT_EQ(VerifyBlock(bad.data()), 0) << i;
    }
}

// ---- transposition ------------------------------------------------------------

TEST(Transposition, FiveBytePieceFollowsColumnOrder) {
    const std::uint8_t in[5] = {'a', 'b', 'c', 'd', 'e'};
    std::uint8_t out[5];
    Transpose(in, out, 5);
    std::string want;
    // The expected output reads the input in column order and skips columns a 5-byte piece does
    // not have.
    for (auto c : protection::kColumnOrder)
        if (c < 5) want += static_cast<char>('a' + c);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), want);
    // TransposedIndex gives the output position of input byte i.
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(out[TransposedIndex(5, i)], in[i]);
}

TEST(Transposition, RoundTripsEveryLengthUpTo1024) {
    Bytes src = testing::PatternBytes(1024, 3);
    for (std::size_t n = 1; n <= 1024; ++n) {
        Bytes t(n), back(n);
        Transpose(src.data(), t.data(), n);
        Untranspose(t.data(), back.data(), n);
        ASSERT_TRUE(std::equal(back.begin(), back.end(), src.begin())) << n;
        // The output is only required to differ from the input from 18 bytes up.
        if (n > 17) {
            ASSERT_NE(t, Bytes(src.begin(), src.begin() + static_cast<long>(n))) << n;
        }
    }
}

TEST(Transposition, TransposedIndexMatchesTheTransposition) {
    for (std::uint32_t n : {1u, 16u, 17u, 18u, 511u, 512u, 513u, 700u, 1024u, 1300u}) {
        Bytes src(n), out(n);
        for (std::uint32_t i = 0; i < n; ++i) src[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
        Transpose(src.data(), out.data(), n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::int32_t at = TransposedIndex(n, i);
            ASSERT_GE(at, 0);
            ASSERT_EQ(out[static_cast<std::size_t>(at)], src[i]) << n << " " << i;
        }
        // One past the end gives -1.
        EXPECT_EQ(TransposedIndex(n, n), -1);
    }
}

// ---- block cipher -------------------------------------------------------------

// The published FEAL key schedule, written out here only to check that the
// cipher's rounds reproduce the published test vector.
std::uint8_t Rot2(unsigned x) { return static_cast<std::uint8_t>(((x << 2) | ((x & 0xFF) >> 6)) & 0xFF); }
// One step of the key schedule: mixes the bytes of a with those of b, each step an 8-bit sum
// rotated left by 2.
std::uint32_t FK(std::uint32_t a, std::uint32_t b) {
    std::uint8_t a0 = a >> 24, a1 = a >> 16, a2 = a >> 8, a3 = a;
    std::uint8_t b0 = b >> 24, b1 = b >> 16, b2 = b >> 8, b3 = b;
    std::uint8_t f1 = a1 ^ a0, f2 = a2 ^ a3;
    f1 = Rot2((f1 + (f2 ^ b0) + 1) & 0xFF);
    f2 = Rot2((f2 + (f1 ^ b1)) & 0xFF);
    std::uint8_t f0 = Rot2((a0 + (f1 ^ b2)) & 0xFF);
    std::uint8_t f3 = Rot2((a3 + (f2 ^ b3) + 1) & 0xFF);
    return (std::uint32_t{f0} << 24) | (std::uint32_t{f1} << 16) | (std::uint32_t{f2} << 8) | f3;
}

TEST(Feal8, ReproducesThePublishedTestVector) {
    // a and b hold the key and d the previous a; each of the 8 rounds yields one 32-bit value,
    // split into two 16-bit subkeys.
    std::uint32_t a = 0x01234567, b = 0x89ABCDEF, d = 0;
    std::array<std::uint16_t, 16> k{};
    for (int r = 0; r < 8; ++r) {
        std::uint32_t nb = FK(a, b ^ d);
        d = a;
        a = b;
        b = nb;
        k[2 * r] = static_cast<std::uint16_t>(nb >> 16);
        k[2 * r + 1] = static_cast<std::uint16_t>(nb);
    }
    const std::array<std::uint16_t, 16> published = {0xDF3B, 0xCA36, 0xF17C, 0x1AEC, 0x45A5, 0xB9C7, 0x26EB, 0xAD25,
                                                     0x8B2A, 0xECB7, 0xAC50, 0x9D4C, 0x22CD, 0x479B, 0xA8D5, 0x0CB5};
    EXPECT_EQ(k, published);

    // The cipher takes its subkeys big-endian from the generator state.
    CryptState state;
    // Subkey i goes into generator bytes 2i (high) and 2i + 1 (low).
    for (int i = 0; i < 16; ++i) {
        state.gen[2 * i] = static_cast<std::uint8_t>(published[i] >> 8);
        state.gen[2 * i + 1] = static_cast<std::uint8_t>(published[i]);
    }
    EXPECT_EQ(CipherSubkeys(state), published);

    std::uint8_t block[8] = {};
    // An all-zero block must encrypt to the expected bytes and decrypt back to zeros.
    Feal8Encrypt(published, block);
    const std::uint8_t want[8] = {0xCE, 0xEF, 0x2C, 0x86, 0xF2, 0x49, 0x07, 0x52};
    EXPECT_EQ(0, std::memcmp(block, want, 8));
    Feal8Decrypt(published, block);
    EXPECT_EQ(0, std::memcmp(block, std::array<std::uint8_t, 8>{}.data(), 8));
}

// ---- keys and the keystream ------------------------------------------------------

KeyRecord SampleRecord(std::uint8_t mode, std::uint32_t seed = 5) {
    KeyRecord r;
    r.mode = mode;
    r.keyLength = 64;
    Bytes k = testing::PatternBytes(64, seed);
    std::copy(k.begin(), k.end(), r.key.begin());
    return r;
}

TEST(SetKeyTest, DependsOnEveryKeyByteAndKeepsZeroLead) {
    CryptState a;
    SetKey(a, SampleRecord(1));
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.keyLength, 64);
    // For this key the first generator byte comes out 0.
    EXPECT_EQ(a.gen[0], 0);
    CryptState again;
    SetKey(again, SampleRecord(1));
    // The same record gives the same state.
    EXPECT_EQ(a.gen, again.gen);
    // Flipping the low bit of any of these key bytes must change the state.
    for (int i : {0, 7, 30, 41, 63}) {
        KeyRecord r = SampleRecord(1);
        r.key[static_cast<std::size_t>(i)] ^= 1;
        CryptState b;
        SetKey(b, r);
        EXPECT_NE(a.gen, b.gen) << i;
    }
}

int g_lastMessage = 0;
void RecordMessage(std::int32_t v) { g_lastMessage = v; }

TEST(SetKeyTest, KeyFromItselfTellsTheMessageProcedure) {
    CryptState s;
    SetKey(s, SampleRecord(2));
    g_lastMessage = 0;
    SetMessageProc(&RecordMessage);
    SetKeyFromItself(s);
    // Cleared so that later tests do not call it.
    SetMessageProc(nullptr);
    EXPECT_EQ(g_lastMessage, -18);
    // Keying from itself keeps the mode.
    EXPECT_EQ(s.mode, 2);
}

TEST(KeyRecordTest, StoresSixtySixBytes) {
    KeyRecord r = SampleRecord(2);
    Bytes img(66);
    // Image layout: byte 0 is the mode, byte 1 the key length, bytes 2 to 65 the key.
    r.Store(img);
    EXPECT_EQ(img[0], 2);
    EXPECT_EQ(img[1], 64);
    EXPECT_EQ(img[2], r.key[0]);
    EXPECT_EQ(img[65], r.key[63]);
    EXPECT_EQ(KeyRecord::Load(img), r);
    EXPECT_NE(KeyRecord::Default().mode, 0);
}

TEST(CryptBufferTest, RoundTripsInBothModesAcrossPieces) {
    for (std::uint8_t mode : {1, 2}) {
        CryptState s;
        SetKey(s, SampleRecord(mode));
        // Lengths around the 8-byte group and the 512-byte piece.
        for (std::size_t n : {1u, 7u, 8u, 9u, 511u, 512u, 513u, 700u, 1500u}) {
            Bytes plain = testing::PatternBytes(n, static_cast<std::uint32_t>(n));
            Bytes buf = plain;
            s.position = 1024;
            CryptBuffer(buf.data(), n, s, CryptDirection::Writing);
            // CryptBuffer moves position on by the bytes it handled, so consecutive calls continue
            // the stream.
            EXPECT_EQ(s.position, 1024 + n);
            // The output only has to differ from 8 bytes up.
            if (n >= 8) {
                EXPECT_NE(buf, plain) << int(mode) << " " << n;
            }
            s.position = 1024;
            // Reading at the same position undoes the writing.
            CryptBuffer(buf.data(), n, s, CryptDirection::Reading);
            ASSERT_EQ(buf, plain) << int(mode) << " " << n;
        }
    }
}

TEST(CryptBufferTest, PiecesAreSeededAtTheirOwnPosition) {
    for (std::uint8_t mode : {1, 2}) {
        CryptState s;
        SetKey(s, SampleRecord(mode, 11));
        Bytes plain = testing::PatternBytes(700, 4);
        Bytes whole = plain;
        s.position = 2048;
        CryptBuffer(whole.data(), 700, s, CryptDirection::Writing);
        // Split at 512, a piece edge counted from 2048.
        Bytes a(plain.begin(), plain.begin() + 512), b(plain.begin() + 512, plain.end());
        s.position = 2048;
        CryptBuffer(a.data(), 512, s, CryptDirection::Writing);
        s.position = 2048 + 512;
        CryptBuffer(b.data(), 188, s, CryptDirection::Writing);
        a.insert(a.end(), b.begin(), b.end());
        EXPECT_EQ(whole, a) << int(mode);
        // A different position gives a different stream.
        Bytes moved = plain;
        // Three pieces further on, the same data comes out different.
        s.position = 2048 + 512 * 3;
        CryptBuffer(moved.data(), 700, s, CryptDirection::Writing);
        EXPECT_NE(moved, whole);
    }
}

TEST(CryptBufferTest, CipherLeavesTheShortTailToTheKeystream) {
    // The same key bytes in modes 1 and 2.
    KeyRecord r1 = SampleRecord(1, 8), r2 = r1;
    r2.mode = 2;
    CryptState s1, s2;
    SetKey(s1, r1);
    SetKey(s2, r2);
    Bytes plain = testing::PatternBytes(21, 2);
    Bytes x1 = plain, x2 = plain;
    CryptBuffer(x1.data(), 21, s1, CryptDirection::Writing);
    CryptBuffer(x2.data(), 21, s2, CryptDirection::Writing);
    // 21 bytes are two 8-byte groups and a 5-byte tail; mode 2 ciphers the groups, so only the
    // tail matches mode 1.
    EXPECT_TRUE(std::equal(x1.begin() + 16, x1.end(), x2.begin() + 16));
    EXPECT_FALSE(std::equal(x1.begin(), x1.begin() + 16, x2.begin()));
    Bytes none = plain;
    // A default state leaves the bytes alone.
    CryptState off;
    CryptBuffer(none.data(), 21, off, CryptDirection::Writing);
    EXPECT_EQ(none, plain);
}

TEST(CryptBufferTest, ChosenGroupsDecryptAsTheWholePieceDoesAndNoOthers) {
    // Bit g picks the 8-byte group at bytes 8g to 8g+7 of the piece: single ends, short runs,
    // alternating groups and all of them.
    const std::uint64_t masks[] = {1,
                                   0xF,
                                   0xF0,
                                   0x8000000000000001ull,
                                   0x5555555555555555ull,
                                   0x00FFFF0000000000ull,
                                   ~std::uint64_t{0},
                                   std::uint64_t{1} << 63};
    // In mode 0 the stored bytes equal the plain ones, and every group must still come out right.
    for (std::uint8_t mode : {0, 1, 2}) {
        CryptState s;
        if (mode != 0) SetKey(s, SampleRecord(mode, 5));
        const Bytes plain = testing::PatternBytes(512, 9);
        Bytes stored = plain;
        // Piece 7 of the file, at offset 3584.
        s.position = 512 * 7;
        CryptBuffer(stored.data(), 512, s, CryptDirection::Writing);
        const auto expect = [&](const Bytes& piece, std::uint64_t groups, const char* how) {
            for (std::size_t g = 0; g < 64; ++g) {
                // Groups whose bit is set must equal the plain bytes; the rest must still equal
                // the stored ones.
                const Bytes& want = (groups >> g & 1) ? plain : stored;
                ASSERT_TRUE(std::equal(want.begin() + 8 * g, want.begin() + 8 * g + 8, piece.begin() + 8 * g))
                    << how << " " << int(mode) << " mask " << groups << " group " << g;
            }
        };
        for (std::uint64_t groups : masks) {
            Bytes piece = stored;
            DecryptGroups(piece.data(), groups, s, 512 * 7);
            expect(piece, groups, "alone");
        }
        // One piece decrypted a few groups at a time with a kept stream, as
        // a reader of its parts does; the stream was last made for another
        // piece and another key, so it must start again.
        CryptState other;
        SetKey(other, SampleRecord(2, 6));
        PieceKeystream kept;
        Bytes elsewhere = stored;
        // First fills kept with the stream for another key and another piece, at offset 3072.
        DecryptGroups(elsewhere.data(), 0xFF, other, 512 * 6, &kept);
        Bytes piece = stored;
        std::uint64_t done = 0;
        for (std::uint64_t groups : masks) {
            // Masking with ~done keeps any group from being decrypted twice; e.g. after mask 1,
            // mask 0xF decrypts only groups 1 to 3.
            DecryptGroups(piece.data(), groups & ~done, s, 512 * 7, &kept);
            done |= groups;
            expect(piece, done, "kept");
        }
    }
}

// ---- password transform ----------------------------------------------------------

std::array<std::uint8_t, 64> Transformed(const std::string& pw, int* rc = nullptr) {
    std::array<std::uint8_t, 64> out{};
    // Prefilled with 0xAA, so any byte the transform does not write stays visible.
    out.fill(0xAA);
    // A copy, because the transform upper-cases its text in place.
    std::string text = pw;
    int r = TransformPassword(text.data(), out.data());
    if (rc) *rc = r;
    return out;
}

TEST(TransformPasswordTest, CaseLengthAndEmpty) {
    int rc = -1;
    auto upper = Transformed("SECRET", &rc);
    EXPECT_EQ(rc, 0);
    // Case does not change the result.
    EXPECT_EQ(Transformed("secret"), upper);
    EXPECT_NE(Transformed("SECRET1"), upper);
    EXPECT_NE(upper, protection::kPasswordConstant);

    std::string sixtyFour(64, 'q');
    for (int i = 0; i < 64; ++i) sixtyFour[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    // Only the first 64 characters count.
    EXPECT_EQ(Transformed(sixtyFour + "XYZWVU"), Transformed(sixtyFour));

    auto empty = Transformed("", &rc);
    // An empty password returns 1 and writes nothing to the output.
    EXPECT_EQ(rc, 1);
    std::array<std::uint8_t, 64> untouched;
    untouched.fill(0xAA);
    EXPECT_EQ(empty, untouched);

    std::string text = "mixed Case";
    std::array<std::uint8_t, 64> out{};
    TransformPassword(text.data(), out.data());
    EXPECT_EQ(text, "MIXED CASE");  // upper-cased in place
}

}  // namespace
}  // namespace orvo::postoffice
