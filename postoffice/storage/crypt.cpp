#include "postoffice/storage/crypt.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/base/bytes/bytes.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/protection_constants.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

// Ring indices run 1..89 and wrap from 1 to 89 when moved down.
int DownOne(int i) { return i == 1 ? kRingSize : i - 1; }
int Below(int i, int distance) { return ((i - 1 - distance) % kRingSize + kRingSize) % kRingSize + 1; }

// ---- the block cipher -------------------------------------------------------------

// FEAL's S-boxes rotate an 8-bit sum left by two: S0(a, b) = Rot2(a + b),
// S1(a, b) = Rot2(a + b + 1), the sums taken modulo 256. A rotation of a
// byte is one instruction, quicker than a table on the round's path.
inline std::uint8_t Rot2(std::uint8_t x) { return static_cast<std::uint8_t>((x << 2) | (x >> 6)); }

inline std::uint32_t F(std::uint32_t alpha, std::uint16_t beta) {
    const auto a0 = static_cast<std::uint8_t>(alpha >> 24), a1 = static_cast<std::uint8_t>(alpha >> 16),
               a2 = static_cast<std::uint8_t>(alpha >> 8), a3 = static_cast<std::uint8_t>(alpha);
    const auto x = static_cast<std::uint8_t>(a1 ^ a0 ^ (beta >> 8)), y = static_cast<std::uint8_t>(a2 ^ a3 ^ beta);
    const std::uint8_t f1 = Rot2(static_cast<std::uint8_t>(x + y + 1));
    const std::uint8_t f2 = Rot2(static_cast<std::uint8_t>(y + f1));
    const std::uint8_t f0 = Rot2(static_cast<std::uint8_t>(a0 + f1));
    const std::uint8_t f3 = Rot2(static_cast<std::uint8_t>(a3 + f2 + 1));
    return (std::uint32_t{f0} << 24) | (std::uint32_t{f1} << 16) | (std::uint32_t{f2} << 8) | f3;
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

// The subkeys as the rounds use them: eight round keys and the whitening
// words, made once per buffer.
struct Schedule {
    std::array<std::uint16_t, 8> round;
    std::uint32_t in0, in1, out0, out1;  // pre-whitening (k8,k9 / k10,k11), post (k12,k13 / k14,k15)
};

Schedule MakeSchedule(const std::array<std::uint16_t, 16>& k) {
    Schedule s{};
    for (std::size_t i = 0; i < 8; ++i) s.round[i] = k[i];
    s.in0 = (std::uint32_t{k[8]} << 16) | k[9];
    s.in1 = (std::uint32_t{k[10]} << 16) | k[11];
    s.out0 = (std::uint32_t{k[12]} << 16) | k[13];
    s.out1 = (std::uint32_t{k[14]} << 16) | k[15];
    return s;
}

// The eight rounds on N blocks side by side (their rounds are independent,
// so the processor overlaps them); decrypting runs the round keys and the
// whitening words the other way. A round swaps the halves; here each round
// changes one half in place instead, the two taking turns, which leaves
// them where the swaps would after an even number of rounds.
template <int N, bool kEncrypt>
inline void Cipher(const Schedule& s, std::uint8_t* blocks) {
    const std::uint32_t in0 = kEncrypt ? s.in0 : s.out0, in1 = kEncrypt ? s.in1 : s.out1;
    const std::uint32_t out0 = kEncrypt ? s.out0 : s.in0, out1 = kEncrypt ? s.out1 : s.in1;
    std::uint32_t a[N], b[N];
    for (int j = 0; j < N; ++j) {
        a[j] = GetBE32(blocks + 8 * j) ^ in0;
        b[j] = GetBE32(blocks + 8 * j + 4) ^ in1 ^ a[j];
    }
    for (std::size_t k = 0; k < 8; k += 2) {
        const std::size_t first = kEncrypt ? k : 7 - k, second = kEncrypt ? k + 1 : 6 - k;
        for (int j = 0; j < N; ++j) a[j] ^= F(b[j], s.round[first]);
        for (int j = 0; j < N; ++j) b[j] ^= F(a[j], s.round[second]);
    }
    for (int j = 0; j < N; ++j) {
        PutBE32(blocks + 8 * j, b[j] ^ out0);
        PutBE32(blocks + 8 * j + 4, a[j] ^ b[j] ^ out1);
    }
}

// Every whole 8-byte block of a piece, four at a time.
template <bool kEncrypt>
void CipherBlocks(const Schedule& s, std::uint8_t* piece, std::size_t whole) {
    std::size_t b = 0;
    for (; b + 32 <= whole; b += 32) Cipher<4, kEncrypt>(s, piece + b);
    for (; b < whole; b += 8) Cipher<1, kEncrypt>(s, piece + b);
}

// ---- the keystream, one piece at a time ----------------------------------------

// The generator's ring walked as a run: the ring bytes in the order the steps
// visit them (run[k] is the byte at index first - k, wrapping within 1..89),
// then each step's output appended. A step adds to the byte 89 places back
// the byte 38 places ahead of it in that order (not yet changed this time
// round, or changed 51 steps ago): run[89 + t] = run[t] + run[t + 38]. No
// index wraps, and 51 steps at a time are independent of each other.
constexpr int kAhead = protection::kKeystreamLag;
constexpr int kIndependent = kRingSize - kAhead;

void StartRun(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* run) {
    const std::uint32_t block = position / 512;
    const auto v = static_cast<std::uint16_t>(block * protection::kSeedMultiplier + 1);
    const std::uint8_t odd = static_cast<std::uint8_t>(v >> 8), even = static_cast<std::uint8_t>(v & 0xFF);
    // The working ring: each byte pair of the state XORed with v, low byte
    // first; eight bytes at a time (90 = 11 x 8 + 2).
    static_assert(std::endian::native == std::endian::little, "the pattern puts the even byte low");
    std::uint8_t ring[96] = {};
    std::memcpy(ring, gen.data(), 90);
    const std::uint64_t pattern = 0x0001000100010001ull * (std::uint64_t{odd} << 8 | even);
    for (std::size_t i = 0; i < 96; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, ring + i, 8);
        w ^= pattern;
        std::memcpy(ring + i, &w, 8);
    }
    // Visited from the first index down to 1, then from 89 down.
    const int first = static_cast<int>(((position / 65536) ^ v) % kRingSize) + 1;
    std::size_t k = 0;
    for (int i = first; i >= 1; --i) run[k++] = ring[i];
    for (int i = kRingSize; i > first; --i) run[k++] = ring[i];
}

// Appends `steps` outputs to a run that holds `have` of them so far.
void ExtendRun(std::uint8_t* run, std::size_t have, std::size_t steps) {
    for (std::size_t t = have; t < have + steps;) {
        const std::size_t n = std::min<std::size_t>(kIndependent, have + steps - t);
        std::uint8_t* __restrict out = run + kRingSize + t;
        const std::uint8_t* __restrict back = run + t;
        const std::uint8_t* __restrict ahead = run + t + kAhead;
        for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<std::uint8_t>(back[j] + ahead[j]);
        t += n;
    }
}

// XORs n bytes with the keystream seeded at `position`: 256 steps fill the
// shuffle table, then each byte takes the entry the current value selects,
// which the next step refills.
void XorKeystreamFast(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* p, std::size_t n) {
    constexpr std::size_t kChunk = 512;
    std::uint8_t run[kRingSize + 256 + kChunk];
    StartRun(position, gen, run);
    ExtendRun(run, 0, 256);
    std::uint8_t table[256];
    std::memcpy(table, run + kRingSize, 256);
    std::uint8_t current = table[255];
    std::size_t done = 0;
    std::size_t have = 256;  // outputs in the run
    while (done < n) {
        const std::size_t m = std::min(kChunk, n - done);
        if (have + m > 256 + kChunk) {
            // Keep the last 89 outputs (all the next steps read) at the front.
            std::memmove(run, run + have, kRingSize);
            have = 0;
        }
        ExtendRun(run, have, m);
        const std::uint8_t* next = run + kRingSize + have;
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint8_t out = table[current];
            table[current] = next[i];
            current = out;
            p[done + i] ^= out;
        }
        have += m;
        done += m;
    }
}

// The stream of a piece follows from the key state and the piece's 512-byte
// place in the file alone, and a database file writes the same few blocks
// (its header, its index blocks) at every update: the streams of the whole
// pieces met last are kept, per thread, and taken again instead of being
// made anew. A piece's place and key state pick one place here.
struct KeptStream {
    std::uint32_t place = 0xFFFFFFFF;  // position / 512; none yet
    std::array<std::uint8_t, 90> gen;
    std::array<std::uint8_t, kBlockSize> stream;
};

// The stream's n bytes (at most one piece) XORed into p.
void XorPiece(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* p, std::size_t n) {
    thread_local std::unique_ptr<std::array<KeptStream, 64>> kept;
    const std::uint32_t place = position / kBlockSize;
    if (!kept) {
        if (n < kBlockSize) return XorKeystreamFast(position, gen, p, n);
        kept = std::make_unique<std::array<KeptStream, 64>>();
    }
    KeptStream& k = (*kept)[KeyPlaceHash(gen, place) >> 58];
    if (k.place != place || k.gen != gen) {
        // Only a whole piece makes a stream worth keeping.
        if (n < kBlockSize) return XorKeystreamFast(position, gen, p, n);
        k.stream.fill(0);
        XorKeystreamFast(position, gen, k.stream.data(), kBlockSize);
        k.place = place;
        k.gen = gen;
    }
    for (std::size_t i = 0; i < n; ++i) p[i] ^= k.stream[i];
}

std::atomic<const ProtectionFunctions*> gOverride{nullptr};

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

namespace {

// Mixing a key's ring takes 7,921 steps, and a client opens the same few
// files (the directory, the store, user files under the post office's key)
// again and again: the rings of the keys met last are kept, per thread, and
// taken again. The ring follows from the key bytes alone.
struct KeptRing {
    bool filled = false;
    std::array<std::uint8_t, kKeyBytes> key;
    std::array<std::uint8_t, 90> gen;
};
constexpr std::size_t kKeptRings = 8;

// The ring of `key` into `gen`: filled from the seed, the key laid in twice,
// then mixed.
void MakeRing(const std::array<std::uint8_t, kKeyBytes>& key, std::array<std::uint8_t, 90>& gen) {
    gen[0] = 0;
    // Ring filler: the top byte of each new state of a linear congruential
    // generator, from ring byte 89 down to 1.
    std::uint32_t lcg = std::uint32_t{key[protection::kSeedKeyByteA]} * key[protection::kSeedKeyByteB];
    for (int i = kRingSize; i >= 1; --i) {
        lcg = lcg * 1103515245u + 12345u;
        gen[i] = static_cast<std::uint8_t>(lcg >> 24);
    }
    for (std::size_t k = 0; k < kKeyBytes; ++k) {
        gen[1 + k] ^= key[k];
        gen[26 + k] ^= key[k];
    }
    // Mix: 89 x 89 steps, each adding ring byte j plus 1 to ring byte i, both
    // moving down from 89 and from the lag. As a run in visiting order (run[k]
    // the byte at 89 - k), each step adds the byte `ahead` places on, which
    // is not yet changed this time round or was changed `kRingSize - ahead`
    // steps ago: run[89 + t] = run[t] + run[t + ahead] + 1. After the last
    // round the ring is the run's last 89 bytes, again from index 89 down.
    constexpr std::size_t ahead = kRingSize - protection::kMixLag;
    constexpr std::size_t steps = static_cast<std::size_t>(kRingSize) * kRingSize;
    std::uint8_t run[kRingSize + steps];
    for (std::size_t k = 0; k < static_cast<std::size_t>(kRingSize); ++k) run[k] = gen[kRingSize - k];
    for (std::size_t t = 0; t < steps; t += kRingSize - ahead) {
        const std::size_t n = std::min<std::size_t>(kRingSize - ahead, steps - t);
        std::uint8_t* __restrict out = run + kRingSize + t;
        const std::uint8_t* __restrict back = run + t;
        const std::uint8_t* __restrict on = run + t + ahead;
        for (std::size_t x = 0; x < n; ++x) out[x] = static_cast<std::uint8_t>(back[x] + on[x] + 1);
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(kRingSize); ++k) gen[kRingSize - k] = run[steps + k];
}

}  // namespace

void SetKey(CryptState& state, const KeyRecord& record) {
    if (const ProtectionFunctions* f = gOverride.load(std::memory_order_relaxed)) return f->setKey(state, record);
    state.mode = record.mode;
    state.keyLength = record.keyLength;
    thread_local std::array<KeptRing, kKeptRings> kept;
    thread_local std::size_t next = 0;
    for (const KeptRing& k : kept)
        if (k.filled && k.key == record.key) {
            state.gen = k.gen;
            return;
        }
    MakeRing(record.key, state.gen);
    KeptRing& k = kept[next];
    next = (next + 1) % kKeptRings;
    k.filled = true;
    k.key = record.key;
    k.gen = state.gen;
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
    Cipher<1, true>(MakeSchedule(k), block);
}

void Feal8Decrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block) {
    Cipher<1, false>(MakeSchedule(k), block);
}

std::array<std::uint16_t, 16> CipherSubkeys(const CryptState& state) {
    std::array<std::uint16_t, 16> k{};
    for (int i = 0; i < 16; ++i) k[i] = bytes::GetBE16(state.gen, static_cast<std::size_t>(2 * i));
    return k;
}

std::uint64_t KeyPlaceHash(const std::array<std::uint8_t, 90>& gen, std::uint32_t place) {
    std::uint64_t mix;
    std::memcpy(&mix, gen.data() + 1, sizeof mix);  // the ring's first bytes: they differ from key to key
    return (mix ^ place) * 0x9E3779B97F4A7C15ull;
}

void XorKeystream(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* p, std::size_t n) {
    if (const ProtectionFunctions* f = gOverride.load(std::memory_order_relaxed))
        return f->xorKeystream(position, gen, p, n);
    XorKeystreamFast(position, gen, p, n);
}

void CryptBuffer(std::uint8_t* buf, std::size_t count, CryptState& state, CryptDirection direction) {
    if (state.mode == kCryptNone) return;
    if (const ProtectionFunctions* f = gOverride.load(std::memory_order_relaxed))
        return f->cryptBuffer(buf, count, state, direction);
    Schedule schedule{};
    if (state.mode == kCryptCipher) schedule = MakeSchedule(CipherSubkeys(state));
    for (std::size_t at = 0; at < count; at += kBlockSize) {
        std::size_t len = count - at < kBlockSize ? count - at : kBlockSize;
        std::uint8_t* piece = buf + at;
        const std::uint32_t position = state.position;
        state.position += static_cast<std::uint32_t>(len);
        if (state.mode != kCryptCipher) {
            XorPiece(position, state.gen, piece, len);
            continue;
        }
        std::size_t whole = len / 8 * 8;
        if (direction == CryptDirection::Reading) {
            CipherBlocks<false>(schedule, piece, whole);
            XorPiece(position, state.gen, piece, len);
        } else {
            XorPiece(position, state.gen, piece, len);
            CipherBlocks<true>(schedule, piece, whole);
        }
    }
}

void PieceKeystream::Start(std::uint32_t position, const std::array<std::uint8_t, 90>& gen) {
    StartRun(position, gen, run_.data());
    ExtendRun(run_.data(), 0, 256);
    std::memcpy(table_.data(), run_.data() + kRingSize, 256);
    current_ = table_[255];
    made_ = 0;
    position_ = position;
    gen_ = gen;
    started_ = true;
}

const std::uint8_t* PieceKeystream::Upto(std::size_t n) {
    n = std::min(n, stream_.size());
    if (n > made_) {
        // As XorKeystreamFast: output 256 + i refills the entry stream byte i
        // took. Locals, so that the stores do not make the loop read its
        // state again.
        ExtendRun(run_.data(), 256 + made_, n - made_);
        const std::uint8_t* __restrict next = run_.data() + kRingSize + 256;
        std::uint8_t* __restrict table = table_.data();
        std::uint8_t* __restrict stream = stream_.data();
        std::uint8_t current = current_;
        for (std::size_t i = made_; i < n; ++i) {
            const std::uint8_t out = table[current];
            table[current] = next[i];
            current = out;
            stream[i] = out;
        }
        current_ = current;
        made_ = n;
    }
    return stream_.data();
}

void DecryptGroups(std::uint8_t* piece, std::uint64_t groups, const CryptState& state, std::uint32_t position,
                   PieceKeystream* kept) {
    if (state.mode == kCryptNone || groups == 0) return;
    const auto each = [&](auto&& apply) {
        for (std::uint64_t left = groups; left != 0; left &= left - 1) apply(8 * std::countr_zero(left));
    };
    if (const ProtectionFunctions* f = gOverride.load(std::memory_order_relaxed)) {
        std::uint8_t whole[kBlockSize];
        std::memcpy(whole, piece, kBlockSize);
        CryptState copy = state;
        copy.position = position;
        f->cryptBuffer(whole, kBlockSize, copy, CryptDirection::Reading);
        each([&](std::size_t at) { std::memcpy(piece + at, whole + at, 8); });
        return;
    }
    if (state.mode == kCryptCipher) {
        const Schedule schedule = MakeSchedule(CipherSubkeys(state));
        // Four groups at once wherever they lie (the rounds of separate
        // groups overlap), the rest one by one.
        std::uint8_t four[32];
        std::size_t at[4];
        int gathered = 0;
        std::uint64_t left = groups;
        while (left != 0) {
            const int g = std::countr_zero(left);
            left &= left - 1;
            at[gathered] = 8 * static_cast<std::size_t>(g);
            std::memcpy(four + 8 * gathered, piece + at[gathered], 8);
            if (++gathered < 4) continue;
            Cipher<4, false>(schedule, four);
            for (int j = 0; j < 4; ++j) std::memcpy(piece + at[j], four + 8 * j, 8);
            gathered = 0;
        }
        for (int j = 0; j < gathered; ++j) Cipher<1, false>(schedule, piece + at[j]);
    }
    const std::size_t end = 8 * static_cast<std::size_t>(64 - std::countl_zero(groups));
    const std::uint8_t* stream = nullptr;
    std::uint8_t made[kBlockSize];
    if (kept) {
        if (!kept->Holds(position, state.gen)) kept->Start(position, state.gen);
        stream = kept->Upto(end);
    } else {
        std::memset(made, 0, end);
        XorKeystreamFast(position, state.gen, made, end);
        stream = made;
    }
    each([&](std::size_t g) {
        for (std::size_t i = 0; i < 8; ++i) piece[g + i] ^= stream[g + i];
    });
}

void SetProtectionForTesting(const ProtectionFunctions* functions) {
    gOverride.store(functions, std::memory_order_relaxed);
    SetCrc16ForTesting(functions ? functions->crc16 : nullptr);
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
