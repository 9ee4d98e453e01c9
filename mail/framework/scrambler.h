// The password scrambler of the mail plug-ins. The plug-ins must hand the
// stored password back to the mail system, so this is reversible
// obfuscation that keeps the password from being read at a glance in the
// user-data store, not encryption. Never log a password or its scrambled
// text.
//
// Scrambled text: "#" and a decimal byte value, 32 times; an empty password
// is kept as the empty text. Each password byte j (the password cut or
// NUL-padded to 32) is XORed with the next byte of a private generator seeded
// with the setting's seed, plus one, and stored at position permutation[j].
//
// The seed and permutation are a setting shared by Vimhand and Smapihand:
// the file "scrambler.ini" in the data root's "mail" folder, written readable
// by the user only; without the file the built-in value holds. Passwords
// stored under one setting cannot be read back under another.
//
// The scrambler never touches the C library's rand() sequence. Functions
// taking a setting are pure; the others read the setting file on each call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::mail {

inline constexpr std::size_t kScrambledLength = 32;

struct ScramblerSetting {
    std::uint32_t seed = 0;
    // A permutation of the positions 0 to 31.
    std::array<std::uint8_t, kScrambledLength> permutation{};

    static ScramblerSetting BuiltIn();
    // True when `permutation` holds each of 0 to 31 once.
    bool IsValid() const;
    bool operator==(const ScramblerSetting&) const = default;
};

// Both throw std::invalid_argument for a setting whose permutation is not
// valid (the text could not be turned back).
std::string ScramblePassword(std::string_view password, const ScramblerSetting& setting);
// The password; empty for an empty text, a text not starting with "#", or a
// malformed one (a field that is not 1 or more decimal digits, a value above
// 255, more than 32 values). Missing trailing values count as 0.
std::string UnscramblePassword(std::string_view scrambled, const ScramblerSetting& setting);

// The setting file: <data root>/mail/scrambler.ini, section "Scrambler",
// keys "Seed" (decimal) and "Permutation" (32 decimal positions separated by
// ","). A missing file or key gives the built-in value for it; a malformed
// value or a file that exists but cannot be read throws std::runtime_error
// (silently using another key would make the stored passwords unreadable).
std::string ScramblerSettingPath();
ScramblerSetting LoadScramblerSetting(const std::string& path);
ScramblerSetting LoadScramblerSetting();
// Writes the file with mode 0600 through a temporary file renamed over the
// old one (other sections and keys of the file are kept). Throws std::invalid_argument for
// an invalid permutation; false when the file cannot be written.
bool SaveScramblerSetting(const std::string& path, const ScramblerSetting& setting);

// With the setting from the setting file.
std::string ScramblePassword(std::string_view password);
std::string UnscramblePassword(std::string_view scrambled);

}  // namespace orvo::mail
