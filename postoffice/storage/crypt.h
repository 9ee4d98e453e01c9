// The crypt layer of the post-office block protection, without files: key
// records, the crypt state of a protected file, the keystream generator (an
// additive lagged generator on an 89-byte ring behind a Bays-Durham shuffle),
// the FEAL-8 block cipher driven by subkeys taken straight from the generator
// state, SetKey, CryptBuffer and the one-way password transform.
//
// CryptBuffer and XorKeystream run the generator as a straight run of its
// outputs (no ring index to wrap) and the cipher's rounds unrolled, on four
// blocks side by side; the Keystream class steps the ring one byte at a
// time, with the same output. Both keep their generator to the call, and
// CryptBuffer keeps the streams of the whole pieces it met last per thread,
// so they are thread-safe. The
// password-verified flag is engine-wide (used under the engine lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvo::postoffice {

inline constexpr std::size_t kKeyRecordSize = 66;
inline constexpr std::size_t kKeyImageSize = 96;
inline constexpr std::size_t kKeyBytes = 64;
inline constexpr int kRingSize = 89;

enum CryptMode : std::uint8_t { kCryptNone = 0, kCryptKeystream = 1, kCryptCipher = 2 };

// mode, key length, 64 key bytes: 66 bytes as stored in a key block.
struct KeyRecord {
    std::uint8_t mode = 0;
    std::uint8_t keyLength = 0;
    std::array<std::uint8_t, kKeyBytes> key{};

    void Store(std::span<std::uint8_t> out) const;  // 66 bytes
    static KeyRecord Load(std::span<const std::uint8_t> in);
    static KeyRecord Default();  // the built-in default key record
    bool operator==(const KeyRecord&) const = default;
};

// The 96-byte crypt state of a protected file.
struct CryptState {
    std::uint8_t mode = 0;
    std::uint8_t keyLength = 0;
    // Byte 0 is 0; bytes 1..89 are the generator ring. The first 32 bytes
    // double as the sixteen big-endian subkeys of the block cipher.
    std::array<std::uint8_t, 90> gen{};
    std::uint32_t position = 0;  // file offset of the buffer being protected
};

// Sets the state from a record (fills and mixes the ring).
void SetKey(CryptState& state, const KeyRecord& record);
// Re-keys the state from its own bytes (mode, length and the first 64 bytes of
// the generator state taken as the record); the message procedure hears -18
// first, as for any key set up from itself.
void SetKeyFromItself(CryptState& state);

// Steps the generator byte by byte (the password scrambler's and the
// golden tests' way in); a buffer is quicker through XorKeystream.
class Keystream {
public:
    void Seed(std::uint32_t position, const std::array<std::uint8_t, 90>& gen);
    std::uint8_t Next();
    void Xor(std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] ^= Next();
    }

private:
    std::uint8_t Step();
    std::array<std::uint8_t, 90> ring_{};
    int first_ = 1, second_ = 1;
    std::array<std::uint8_t, 256> table_{};
    std::uint8_t current_ = 0;
};

// FEAL-8 rounds on one 8-byte block in FEAL's byte order.
void Feal8Encrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block);
void Feal8Decrypt(const std::array<std::uint16_t, 16>& k, std::uint8_t* block);
std::array<std::uint16_t, 16> CipherSubkeys(const CryptState& state);

enum class CryptDirection { Reading, Writing };
// Applies (writing) or removes (reading) the protection of `state.mode` over
// the buffer in pieces of 512 bytes, the first seeded at state.position;
// state.position advances past the buffer. Mode 0 leaves the buffer alone.
void CryptBuffer(std::uint8_t* buf, std::size_t count, CryptState& state, CryptDirection direction);
// The keystream of one 512-byte piece, made only as far as it was asked for
// and kept with the generator's state, so that a reader of several parts of
// a piece makes each byte of its stream once (the shuffle table is filled
// once, and the stream goes on from where it stopped).
class PieceKeystream {
public:
    // Starts the stream of the piece at `position` (a multiple of 512).
    void Start(std::uint32_t position, const std::array<std::uint8_t, 90>& gen);
    // The first n bytes of the stream (n at most 512), made on as far as n.
    const std::uint8_t* Upto(std::size_t n);
    bool Holds(std::uint32_t position, const std::array<std::uint8_t, 90>& gen) const {
        return started_ && position_ == position && gen_ == gen;
    }
    void Drop() { started_ = false; }

private:
    // The generator's run: the ring, then the outputs (256 for the table
    // and one per stream byte).
    std::array<std::uint8_t, kRingSize + 256 + 512> run_{};
    std::array<std::uint8_t, 256> table_{};
    std::array<std::uint8_t, 512> stream_{};
    std::array<std::uint8_t, 90> gen_{};
    std::uint32_t position_ = 0;
    std::size_t made_ = 0;
    std::uint8_t current_ = 0;
    bool started_ = false;
};

// Removes the protection of the 8-byte groups of a whole 512-byte piece at
// file offset `position` (a multiple of 512) whose bits are set in `groups`
// (bit i: bytes 8i to 8i + 7), as CryptBuffer reading the whole piece would
// give them; the other groups are left alone. For a reader that needs a few
// bytes of a piece: only those groups are deciphered, and the keystream is
// made only up to the last of them. `kept`, when given, is the piece's
// stream so far (started here unless it Holds this piece and key) and is
// made on as far as needed.
void DecryptGroups(std::uint8_t* piece, std::uint64_t groups, const CryptState& state, std::uint32_t position,
                   PieceKeystream* kept = nullptr);
// XORs n bytes with the keystream seeded at `position` from `gen`: what
// Keystream's Seed and n calls of Next give.
void XorKeystream(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* p, std::size_t n);

// A hash of a key state and a place in a file, for tables of what follows
// from the two (its high bits are the best spread).
std::uint64_t KeyPlaceHash(const std::array<std::uint8_t, 90>& gen, std::uint32_t place);

// Tests only: the protection's byte work (SetKey, CryptBuffer, XorKeystream
// and the CRC-16 of the check values) done by other functions, such as a
// reference copy that a test keeps, so that a test can write files both
// ways. Null restores the engine's own. Set it while no engine call runs.
struct ProtectionFunctions {
    void (*setKey)(CryptState& state, const KeyRecord& record);
    void (*cryptBuffer)(std::uint8_t* buf, std::size_t count, CryptState& state, CryptDirection direction);
    void (*xorKeystream)(std::uint32_t position, const std::array<std::uint8_t, 90>& gen, std::uint8_t* p,
                         std::size_t n);
    std::uint16_t (*crc16)(const void* buf, std::size_t count);
};
void SetProtectionForTesting(const ProtectionFunctions* functions);

// One-way transform of a password into 64 key bytes. Upper-cases the text in
// place; gives 1 and leaves `out` untouched for an empty text, else 0.
int TransformPassword(char* text, std::uint8_t* out64);

// The engine-wide password-verified flag (set by password padding and
// comparison). Database opening does not depend on it: a header that fails
// its check value is always read again with checking.
int PasswordVerified();
void SetPasswordVerified(int value);

}  // namespace orvo::postoffice
