// Tests only: the protection's byte work as it was first written, one byte
// and one ring step at a time: the block check value's CRC, the block
// transposition, the key set-up, the keystream generator, the block cipher
// and the crypt layer's piece loop. The engine's
// own code computes the same bytes faster; tests compare the two on random
// inputs and build whole post offices with each (ReferenceProtection), so
// that files written before and after stay byte for byte the same. Never
// change this copy to follow the engine: it is the yardstick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "postoffice/storage/crypt.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice::reference {

// Each table entry i is i moved into the top byte and stepped eight times with 0x1021 feedback.
// The register starts at 0xFFFF, and each data byte picks its entry by XOR with the register's top
// byte. The table is built once, on the first call. An empty buffer returns 0xFFFF.
inline std::uint16_t Crc16(const void* buf, std::size_t count) {
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i << 8;
            for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
            t[i] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    const auto* p = static_cast<const std::uint8_t*>(buf);
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

// The transposition, column by column for every piece.
inline void TransposePieces(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, bool forward) {
    // Each 512-byte piece is handled on its own, and the last piece may be shorter.
    for (std::size_t at = 0; at < n; at += 512) {
        const std::size_t len = n - at < 512 ? n - at : 512;
        std::size_t out = 0;
        for (std::uint8_t c : protection::kColumnOrder) {
            // Column c holds piece positions c, c + 17, c + 34 and so on, up to len. The output
            // lists the columns in kColumnOrder order. The backward direction uses the same index
            // pairs, scattering the bytes back where the forward direction gathered them.
            for (std::size_t pos = c; pos < len; pos += 17) {
                if (forward)
                    dst[at + out++] = src[at + pos];
                else
                    dst[at + pos] = src[at + out++];
            }
        }
    }
}

// The key set-up: the ring filled from the record, then mixed step by step.
inline void SetKey(CryptState& state, const KeyRecord& record) {
    state.mode = record.mode;
    state.keyLength = record.keyLength;
    // Ring entries run from 1 to kRingSize. Entry 0 is set to zero and is not stepped.
    state.gen[0] = 0;
    // The generator's seed is the product of two key bytes. The 32-bit arithmetic wraps, and each
    // step keeps only its top byte, filling the ring from the top index down.
    std::uint32_t lcg = std::uint32_t{record.key[protection::kSeedKeyByteA]} * record.key[protection::kSeedKeyByteB];
    for (int i = kRingSize; i >= 1; --i) {
        lcg = lcg * 1103515245u + 12345u;
        state.gen[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lcg >> 24);
    }
    for (std::size_t k = 0; k < kKeyBytes; ++k) {
        // Each key byte is XORed into two ring places, 25 apart.
        state.gen[1 + k] ^= record.key[k];
        state.gen[26 + k] ^= record.key[k];
    }
    int i = kRingSize, j = protection::kMixLag;
    // kRingSize squared steps, each adding gen[j] + 1 into gen[i], with both indices moving down
    // and wrapping from 1 to kRingSize. Every step reads values earlier steps changed, so a faster
    // version must keep exactly this order.
    for (int step = 0; step < kRingSize * kRingSize; ++step) {
        auto& gi = state.gen[static_cast<std::size_t>(i)];
        gi = static_cast<std::uint8_t>(gi + state.gen[static_cast<std::size_t>(j)] + 1);
        i = i == 1 ? kRingSize : i - 1;
        j = j == 1 ? kRingSize : j - 1;
    }
}

class Keystream {
public:
    void Seed(std::uint32_t position, const std::array<std::uint8_t, 90>& gen) {
        // v is the 512-byte block number times the multiplier plus 1, wrapped to 16 bits. Its low
        // byte is XORed into the even ring bytes and its high byte into the odd ones, index 0
        // included. The caller's gen is left unchanged because the ring is a copy.
        std::uint32_t block = position / 512;
        auto v = static_cast<std::uint16_t>(block * protection::kSeedMultiplier + 1);
        ring_ = gen;
        for (std::size_t p = 0; p + 1 < ring_.size(); p += 2) {
            ring_[p] ^= static_cast<std::uint8_t>(v & 0xFF);
            ring_[p + 1] ^= static_cast<std::uint8_t>(v >> 8);
        }
        // first_ always lands in 1..kRingSize. At position 70000, block 136 is XORed with
        // 70000/65536 = 1.
        first_ = static_cast<int>(((position / 65536) ^ v) % kRingSize) + 1;
        // The double modulo keeps the result non-negative, so second_ trails first_ by
        // kKeystreamLag around the ring.
        second_ = ((first_ - 1 - protection::kKeystreamLag) % kRingSize + kRingSize) % kRingSize + 1;
        std::uint8_t last = 0;
        // The first 256 ring steps fill the table, and the last of them becomes the first index.
        for (auto& t : table_) t = last = Step();
        current_ = last;
    }
    std::uint8_t Next() {
        // Each output picks the table slot named by the previous output. That slot is refilled
        // with one fresh ring step, so every byte after seeding costs exactly one step.
        std::uint8_t out = table_[current_];
        table_[current_] = Step();
        current_ = out;
        return out;
    }
    void Xor(std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] ^= Next();
    }

private:
    static int DownOne(int i) { return i == 1 ? kRingSize : i - 1; }
    std::uint8_t Step() {
        // The step adds the second entry into the first, outputs the sum, and moves both indices
        // down one place.
        ring_[first_] = static_cast<std::uint8_t>(ring_[first_] + ring_[second_]);
        std::uint8_t out = ring_[first_];
        first_ = DownOne(first_);
        second_ = DownOne(second_);
        return out;
    }
    std::array<std::uint8_t, 90> ring_{};
    int first_ = 1, second_ = 1;
    std::array<std::uint8_t, 256> table_{};
    std::uint8_t current_ = 0;
};

namespace detail {

// Rotates the low byte left by two bits. S0 and S1 differ only by adding 1 before the rotation.
inline std::uint8_t Rot2(unsigned x) { return static_cast<std::uint8_t>(((x << 2) | ((x & 0xFF) >> 6)) & 0xFF); }
inline std::uint8_t S0(std::uint8_t a, std::uint8_t b) { return Rot2((a + b) & 0xFF); }
inline std::uint8_t S1(std::uint8_t a, std::uint8_t b) { return Rot2((a + b + 1) & 0xFF); }

inline std::uint32_t F(std::uint32_t alpha, std::uint16_t beta) {
    std::uint8_t a0 = static_cast<std::uint8_t>(alpha >> 24), a1 = static_cast<std::uint8_t>(alpha >> 16),
                 a2 = static_cast<std::uint8_t>(alpha >> 8), a3 = static_cast<std::uint8_t>(alpha);
    std::uint8_t b0 = static_cast<std::uint8_t>(beta >> 8), b1 = static_cast<std::uint8_t>(beta);
    // The order matters: f1 is updated before f2 uses it, and f0 and f3 use the updated f1 and f2.
    std::uint8_t f1 = static_cast<std::uint8_t>(a1 ^ b0 ^ a0);
    std::uint8_t f2 = static_cast<std::uint8_t>(a2 ^ b1 ^ a3);
    f1 = S1(f1, f2);
    f2 = S0(f2, f1);
    std::uint8_t f0 = S0(a0, f1);
    std::uint8_t f3 = S1(a3, f2);
    return (std::uint32_t{f0} << 24) | (std::uint32_t{f1} << 16) | (std::uint32_t{f2} << 8) | f3;
}

inline std::uint32_t Pair(const std::array<std::uint16_t, 16>& k, int i) {
    // k[i] becomes the high half and k[i + 1] the low half, so i may be at most 14.
    return (std::uint32_t{k[i]} << 16) | k[i + 1];
}

inline std::uint32_t GetBE32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace detail

inline void Feal8Encrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block) {
    std::uint32_t l = detail::GetBE32(block), r = detail::GetBE32(block + 4);
    // Words 8 to 15 are XORed into the block before and after the rounds, and words 0 to 7 feed
    // the eight rounds. The halves are written back swapped.
    l ^= detail::Pair(k, 8);
    r ^= detail::Pair(k, 10);
    r ^= l;
    for (int round = 0; round < 8; ++round) {
        std::uint32_t next = l ^ detail::F(r, k[round]);
        l = r;
        r = next;
    }
    l ^= r;
    r ^= detail::Pair(k, 12);
    l ^= detail::Pair(k, 14);
    detail::PutBE32(block, r);
    detail::PutBE32(block + 4, l);
}

inline void Feal8Decrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block) {
    // Decrypt runs Encrypt's steps in reverse order, reading the halves in the swapped order
    // Encrypt wrote them.
    std::uint32_t r = detail::GetBE32(block), l = detail::GetBE32(block + 4);
    r ^= detail::Pair(k, 12);
    l ^= detail::Pair(k, 14);
    l ^= r;
    for (int round = 7; round >= 0; --round) {
        std::uint32_t prev = r ^ detail::F(l, k[round]);
        r = l;
        l = prev;
    }
    r ^= l;
    l ^= detail::Pair(k, 8);
    r ^= detail::Pair(k, 10);
    detail::PutBE32(block, l);
    detail::PutBE32(block + 4, r);
}

inline std::array<std::uint16_t, 16> CipherSubkeys(const CryptState& state) {
    std::array<std::uint16_t, 16> k{};
    for (std::size_t i = 0; i < 16; ++i)
        k[i] = static_cast<std::uint16_t>((state.gen[2 * i] << 8) | state.gen[2 * i + 1]);
    return k;
}

inline void CryptBuffer(std::uint8_t* buf, std::size_t count, CryptState& state, CryptDirection direction) {
    if (state.mode == kCryptNone) return;
    Keystream ks;
    std::array<std::uint16_t, 16> subkeys{};
    if (state.mode == kCryptCipher) subkeys = reference::CipherSubkeys(state);
    // Every piece is reseeded from the current position, which then moves forward by the piece's
    // length. Pieces are therefore counted from the buffer's start, not from 512-aligned
    // positions.
    for (std::size_t at = 0; at < count; at += 512) {
        std::size_t len = count - at < 512 ? count - at : 512;
        std::uint8_t* piece = buf + at;
        ks.Seed(state.position, state.gen);
        state.position += static_cast<std::uint32_t>(len);
        if (state.mode != kCryptCipher) {
            ks.Xor(piece, len);
            continue;
        }
        // The count % 8 trailing bytes are only keystreamed. For example, a 45-byte piece has 40
        // bytes enciphered and 5 not.
        std::size_t whole = len / 8 * 8;
        // Reading undoes writing in reverse order: writing keystreams and then enciphers, so
        // reading deciphers and then keystreams.
        if (direction == CryptDirection::Reading) {
            for (std::size_t b = 0; b < whole; b += 8) reference::Feal8Decrypt(subkeys, piece + b);
            ks.Xor(piece, len);
        } else {
            ks.Xor(piece, len);
            for (std::size_t b = 0; b < whole; b += 8) reference::Feal8Encrypt(subkeys, piece + b);
        }
    }
}

inline void XorKeystream(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* p,
                         std::size_t n) {
    Keystream ks;
    // A single seed covers all n bytes, however many 512-byte pieces that spans.
    ks.Seed(position, gen);
    ks.Xor(p, n);
}

// The engine's protection seam filled with this copy.
inline const ProtectionFunctions& ReferenceProtection() {
    // The four functions fill ProtectionFunctions in field order.
    static const ProtectionFunctions f{&reference::SetKey, &reference::CryptBuffer, &reference::XorKeystream,
                                       &reference::Crc16};
    return f;
}

}  // namespace orvo::postoffice::reference
