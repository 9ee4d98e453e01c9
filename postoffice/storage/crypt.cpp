#include "postoffice/storage/crypt.h"

#include <cstring>

#include "platform/bytes/bytes.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/protection_constants.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

// Ring indices run 1..89 and wrap from 1 to 89 when moved down.
int DownOne(int i) { return i == 1 ? kRingSize : i - 1; }
int Below(int i, int distance) { return ((i - 1 - distance) % kRingSize + kRingSize) % kRingSize + 1; }

std::uint8_t Rot2(unsigned x) { return static_cast<std::uint8_t>(((x << 2) | ((x & 0xFF) >> 6)) & 0xFF); }
std::uint8_t S0(std::uint8_t a, std::uint8_t b) { return Rot2((a + b) & 0xFF); }
std::uint8_t S1(std::uint8_t a, std::uint8_t b) { return Rot2((a + b + 1) & 0xFF); }

std::uint32_t F(std::uint32_t alpha, std::uint16_t beta) {
    std::uint8_t a0 = static_cast<std::uint8_t>(alpha >> 24), a1 = static_cast<std::uint8_t>(alpha >> 16),
                 a2 = static_cast<std::uint8_t>(alpha >> 8), a3 = static_cast<std::uint8_t>(alpha);
    std::uint8_t b0 = static_cast<std::uint8_t>(beta >> 8), b1 = static_cast<std::uint8_t>(beta);
    std::uint8_t f1 = static_cast<std::uint8_t>(a1 ^ b0 ^ a0);
    std::uint8_t f2 = static_cast<std::uint8_t>(a2 ^ b1 ^ a3);
    f1 = S1(f1, f2);
    f2 = S0(f2, f1);
    std::uint8_t f0 = S0(a0, f1);
    std::uint8_t f3 = S1(a3, f2);
    return (std::uint32_t{f0} << 24) | (std::uint32_t{f1} << 16) | (std::uint32_t{f2} << 8) | f3;
}

std::uint32_t Pair(const std::array<std::uint16_t, 16>& k, int i) { return (std::uint32_t{k[i]} << 16) | k[i + 1]; }

Keystream& EngineKeystream() {
    static Keystream g;
    return g;
}

int g_passwordVerified = 0;

}  // namespace

void KeyRecord::Store(std::span<std::uint8_t> out) const {
    bytes::Put8(out, 0, mode);
    bytes::Put8(out, 1, keyLength);
    bytes::CheckRange(out.size(), 2, kKeyBytes);
    std::memcpy(out.data() + 2, key.data(), kKeyBytes);
}

KeyRecord KeyRecord::Load(std::span<const std::uint8_t> in) {
    KeyRecord r;
    r.mode = bytes::Get8(in, 0);
    r.keyLength = bytes::Get8(in, 1);
    bytes::CheckRange(in.size(), 2, kKeyBytes);
    std::memcpy(r.key.data(), in.data() + 2, kKeyBytes);
    return r;
}

KeyRecord KeyRecord::Default() {
    KeyRecord r;
    r.mode = protection::kDefaultKeyMode;
    r.keyLength = protection::kDefaultKeyLength;
    r.key = protection::kDefaultKey;
    return r;
}

void SetKey(CryptState& state, const KeyRecord& record) {
    state.mode = record.mode;
    state.keyLength = record.keyLength;
    state.gen[0] = 0;
    // Ring filler: the top byte of each new state of a linear congruential
    // generator, from ring byte 89 down to 1.
    std::uint32_t lcg = std::uint32_t{record.key[protection::kSeedKeyByteA]} * record.key[protection::kSeedKeyByteB];
    for (int i = kRingSize; i >= 1; --i) {
        lcg = lcg * 1103515245u + 12345u;
        state.gen[i] = static_cast<std::uint8_t>(lcg >> 24);
    }
    for (std::size_t k = 0; k < kKeyBytes; ++k) {
        state.gen[1 + k] ^= record.key[k];
        state.gen[26 + k] ^= record.key[k];
    }
    int i = kRingSize, j = protection::kMixLag;
    for (int step = 0; step < kRingSize * kRingSize; ++step) {
        state.gen[i] = static_cast<std::uint8_t>(state.gen[i] + state.gen[j] + 1);
        i = DownOne(i);
        j = DownOne(j);
    }
}

void SetKeyFromItself(CryptState& state) {
    ReportMessage(-18);
    KeyRecord r;
    r.mode = state.mode;
    r.keyLength = state.keyLength;
    std::memcpy(r.key.data(), state.gen.data(), kKeyBytes);
    SetKey(state, r);
}

void Keystream::Seed(std::uint32_t position, const std::array<std::uint8_t, 90>& gen) {
    std::uint32_t block = position / 512;
    auto v = static_cast<std::uint16_t>(block * protection::kSeedMultiplier + 1);
    ring_ = gen;
    for (std::size_t p = 0; p + 1 < ring_.size(); p += 2) {
        ring_[p] ^= static_cast<std::uint8_t>(v & 0xFF);
        ring_[p + 1] ^= static_cast<std::uint8_t>(v >> 8);
    }
    first_ = static_cast<int>(((position / 65536) ^ v) % kRingSize) + 1;
    second_ = Below(first_, protection::kKeystreamLag);
    std::uint8_t last = 0;
    for (auto& t : table_) t = last = Step();
    current_ = last;
}

std::uint8_t Keystream::Step() {
    ring_[first_] = static_cast<std::uint8_t>(ring_[first_] + ring_[second_]);
    std::uint8_t out = ring_[first_];
    first_ = DownOne(first_);
    second_ = DownOne(second_);
    return out;
}

std::uint8_t Keystream::Next() {
    std::uint8_t out = table_[current_];
    table_[current_] = Step();
    current_ = out;
    return out;
}

void Feal8Encrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block) {
    std::uint32_t l = bytes::GetBE32({block, 8}, 0), r = bytes::GetBE32({block, 8}, 4);
    l ^= Pair(k, 8);
    r ^= Pair(k, 10);
    r ^= l;
    for (int round = 0; round < 8; ++round) {
        std::uint32_t next = l ^ F(r, k[round]);
        l = r;
        r = next;
    }
    l ^= r;
    r ^= Pair(k, 12);
    l ^= Pair(k, 14);
    bytes::PutBE32({block, 8}, 0, r);
    bytes::PutBE32({block, 8}, 4, l);
}

void Feal8Decrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block) {
    std::uint32_t r = bytes::GetBE32({block, 8}, 0), l = bytes::GetBE32({block, 8}, 4);
    r ^= Pair(k, 12);
    l ^= Pair(k, 14);
    l ^= r;
    for (int round = 7; round >= 0; --round) {
        std::uint32_t prev = r ^ F(l, k[round]);
        r = l;
        l = prev;
    }
    r ^= l;
    l ^= Pair(k, 8);
    r ^= Pair(k, 10);
    bytes::PutBE32({block, 8}, 0, l);
    bytes::PutBE32({block, 8}, 4, r);
}

std::array<std::uint16_t, 16> CipherSubkeys(const CryptState& state) {
    std::array<std::uint16_t, 16> k{};
    for (int i = 0; i < 16; ++i) k[i] = bytes::GetBE16(state.gen, static_cast<std::size_t>(2 * i));
    return k;
}

void CryptBuffer(std::uint8_t* buf, std::size_t count, CryptState& state, CryptDirection direction) {
    if (state.mode == kCryptNone) return;
    EngineLockGuard lock(EngineLock());
    Keystream& ks = EngineKeystream();
    std::array<std::uint16_t, 16> subkeys{};
    if (state.mode == kCryptCipher) subkeys = CipherSubkeys(state);
    for (std::size_t at = 0; at < count; at += kBlockSize) {
        std::size_t len = count - at < kBlockSize ? count - at : kBlockSize;
        std::uint8_t* piece = buf + at;
        ks.Seed(state.position, state.gen);
        state.position += static_cast<std::uint32_t>(len);
        if (state.mode != kCryptCipher) {
            ks.Xor(piece, len);
            continue;
        }
        std::size_t whole = len / 8 * 8;
        if (direction == CryptDirection::Reading) {
            for (std::size_t b = 0; b < whole; b += 8) Feal8Decrypt(subkeys, piece + b);
            ks.Xor(piece, len);
        } else {
            ks.Xor(piece, len);
            for (std::size_t b = 0; b < whole; b += 8) Feal8Encrypt(subkeys, piece + b);
        }
    }
}

int TransformPassword(char* text, std::uint8_t* out64) {
    std::size_t full = std::strlen(text);
    for (std::size_t i = 0; i < full; ++i) text[i] = CharUpper(text[i]);
    std::size_t length = full > kKeyBytes ? kKeyBytes : full;
    std::uint32_t c = Crc32(text, length, 0);
    if (length < 1) return 1;
    std::memcpy(out64, protection::kPasswordConstant.data(), kKeyBytes);
    for (std::size_t i = 0; i < length; ++i) out64[i] ^= static_cast<std::uint8_t>(text[i]);
    for (std::uint32_t g = 0; g < kKeyBytes; g += 4) {
        for (int k = 0; k < 4; ++k) {
            c = Crc32(text, 1, g + c);
            out64[g + static_cast<std::uint32_t>(k)] ^= static_cast<std::uint8_t>(c >> (8 * k));
        }
    }
    return 0;
}

int PasswordVerified() { return g_passwordVerified; }
void SetPasswordVerified(int value) { g_passwordVerified = value; }

}  // namespace orvo::postoffice
