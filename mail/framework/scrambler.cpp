/*
 * Turns a password into 32 "#"-prefixed decimal byte values and back, using a setting made of a
 * generator seed and a permutation of the 32 positions. Both directions build a fresh generator
 * from the seed on each call and draw one byte per position in the same order. So under one
 * setting, position j always meets the same generator byte. IsValid guards both directions.
 */
#include "mail/framework/scrambler.h"

#include <stdexcept>

#include "platform/base/random/random.h"

namespace orvo::mail {

ScramblerSetting ScramblerSetting::BuiltIn() {
    return ScramblerSetting{0x0CB1E29C, {28, 9,  19, 10, 29, 5,  7,  22, 0,  14, 8, 15, 23, 24, 21, 13,
                                         25, 27, 6,  16, 26, 18, 11, 3,  17, 2,  1, 31, 12, 4,  30, 20}};
}

bool ScramblerSetting::IsValid() const {
    // 32 entries, each below 32 and none repeated, means each of 0 to 31 occurs once.
    std::array<bool, kScrambledLength> seen{};
    for (std::uint8_t p : permutation) {
        if (p >= kScrambledLength || seen[p]) return false;
        seen[p] = true;
    }
    return true;
}

std::string ScramblePassword(std::string_view password, const ScramblerSetting& setting) {
    if (!setting.IsValid()) throw std::invalid_argument("scrambler permutation is not a permutation of 0 to 31");
    if (password.empty()) return {};
    std::array<std::uint8_t, kScrambledLength> plain{};
    // Bytes past 32 are dropped, and a shorter password is padded with NULs, which
    // UnscramblePassword reads as its end.
    for (std::size_t j = 0; j < kScrambledLength && j < password.size(); ++j)
        plain[j] = static_cast<std::uint8_t>(password[j]);

    random::Generator gen(setting.seed);
    std::array<std::uint8_t, kScrambledLength> out{};
    for (std::size_t j = 0; j < kScrambledLength; ++j) {
        const std::uint8_t r = gen.Byte();
        // The sum is cut to 8 bits, so a plain ^ r of 255 is stored as 0.
        out[setting.permutation[j]] = static_cast<std::uint8_t>((plain[j] ^ r) + 1);
    }
    std::string text;
    text.reserve(kScrambledLength * 4);
    for (std::uint8_t b : out) {
        text += '#';
        text += std::to_string(b);
    }
    return text;
}

std::string UnscramblePassword(std::string_view scrambled, const ScramblerSetting& setting) {
    if (!setting.IsValid()) throw std::invalid_argument("scrambler permutation is not a permutation of 0 to 31");
    if (scrambled.empty() || scrambled.front() != '#') return {};
    std::array<std::uint8_t, kScrambledLength> values{};
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < scrambled.size()) {
        // scrambled[i] is a "#": a field of digits follows, up to the next "#".
        ++i;
        // A 33rd field makes the text malformed.
        if (count == kScrambledLength) return {};
        unsigned value = 0;
        std::size_t digits = 0;
        while (i < scrambled.size() && scrambled[i] != '#') {
            const char c = scrambled[i++];
            if (c < '0' || c > '9') return {};
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Checked after each digit, so a long digit run cannot overflow value.
            if (value > 255) return {};
            ++digits;
        }
        if (digits == 0) return {};
        values[count++] = static_cast<std::uint8_t>(value);
    }

    random::Generator gen(setting.seed);
    std::string password;
    bool ended = false;
    for (std::size_t i2 = 0; i2 < kScrambledLength; ++i2) {
        const std::uint8_t r = gen.Byte();
        const auto b = static_cast<std::uint8_t>((values[setting.permutation[i2]] - 1) ^ r);
        // The first NUL ends the password. For example, "ab" pads positions 2 to 31 with 0, and
        // these decode back to 0 and are dropped.
        if (b == 0) ended = true;
        if (!ended) password += static_cast<char>(b);
    }
    return password;
}

}  // namespace orvo::mail
