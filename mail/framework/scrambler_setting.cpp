// The scrambler's setting file and the overloads that use it.
#include <stdexcept>
#include <string>

#include "mail/framework/scrambler.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::mail {

namespace {

const char kSection[] = "Scrambler";
const char kSeedKey[] = "Seed";
const char kPermutationKey[] = "Permutation";

// Decimal digits (spaces and tabs around them trimmed) giving at most `max`;
// false for anything else.
bool ParseNumber(std::string_view s, std::uint32_t max, std::uint32_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > max) return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

[[noreturn]] void Malformed(const std::string& path, const char* key) {
    throw std::runtime_error("the scrambler setting \"" + std::string(key) + "\" in " + path + " is malformed");
}

}  // namespace

std::string ScramblerSettingPath() { return text::JoinPath(root::Sub("mail"), "scrambler.ini"); }

ScramblerSetting LoadScramblerSetting(const std::string& path) {
    ScramblerSetting setting = ScramblerSetting::BuiltIn();
    // A file that is there but cannot be read must not pass for a missing
    // one: its passwords would be scrambled under the wrong setting.
    std::string probe;
    if (!files::ReadWholeFile(path, &probe) && !files::IsNotFound(files::GetLastError()))
        throw std::runtime_error("the scrambler setting " + path + " cannot be read");
    const registry::Profile profile(path);
    if (auto seed = profile.Get(kSection, kSeedKey)) {
        if (!ParseNumber(*seed, 0xFFFFFFFFu, setting.seed)) Malformed(path, kSeedKey);
    }
    if (auto perm = profile.Get(kSection, kPermutationKey)) {
        std::string_view rest = *perm;
        std::size_t n = 0;
        while (true) {
            const std::size_t comma = rest.find(',');
            std::uint32_t v = 0;
            if (n == kScrambledLength || !ParseNumber(rest.substr(0, comma), kScrambledLength - 1, v))
                Malformed(path, kPermutationKey);
            setting.permutation[n++] = static_cast<std::uint8_t>(v);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (n != kScrambledLength || !setting.IsValid()) Malformed(path, kPermutationKey);
    }
    return setting;
}

ScramblerSetting LoadScramblerSetting() { return LoadScramblerSetting(ScramblerSettingPath()); }

bool SaveScramblerSetting(const std::string& path, const ScramblerSetting& setting) {
    if (!setting.IsValid()) throw std::invalid_argument("scrambler permutation is not a permutation of 0 to 31");
    registry::Profile profile(path);
    std::string perm;
    for (std::size_t i = 0; i < kScrambledLength; ++i) {
        if (i) perm += ',';
        perm += std::to_string(setting.permutation[i]);
    }
    // A new setting file is private; one that exists keeps the mode its
    // owner gave it.
    return profile.Set(kSection, kSeedKey, std::to_string(setting.seed)) &&
           profile.Set(kSection, kPermutationKey, perm) && profile.Save(0600);
}

std::string ScramblePassword(std::string_view password) { return ScramblePassword(password, LoadScramblerSetting()); }

std::string UnscramblePassword(std::string_view scrambled) {
    return UnscramblePassword(scrambled, LoadScramblerSetting());
}

}  // namespace orvo::mail
