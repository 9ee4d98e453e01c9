// Any bytes as the scrambler's setting file (first byte even) or as a
// scrambled password (odd). A setting file either loads a valid setting or
// is refused with an error, and a loaded setting saves and loads back the
// same. A scrambled text unscrambles to a password that scrambles and
// unscrambles back to itself.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mail/framework/scrambler.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"

namespace mail = orvo::mail;

namespace {

void RoundTrip(const std::string& password, const mail::ScramblerSetting& setting) {
    if (password.size() > mail::kScrambledLength || password.find('\0') != std::string::npos) return;
    if (mail::UnscramblePassword(mail::ScramblePassword(password, setting), setting) != password) std::abort();
}

void SettingFile(const std::string& bytes) {
    const std::string path = orvo::root::Sub("mail") + "/scrambler.ini";
    if (!orvo::files::WriteWholeFile(path, bytes)) std::abort();
    mail::ScramblerSetting s;
    try {
        s = mail::LoadScramblerSetting(path);
    } catch (const std::runtime_error&) {
        return;  // refused with its reason: the fuzzer looks for faults only
    }
    if (!s.IsValid()) std::abort();
    RoundTrip("Secret 1", s);
    s.seed ^= 0x5A5A5A5Au;
    std::swap(s.permutation[0], s.permutation[31]);
    if (!mail::SaveScramblerSetting(path, s) || !(mail::LoadScramblerSetting(path) == s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScopedRoot root;  // every file of the run lives here
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const mail::ScramblerSetting builtIn = mail::ScramblerSetting::BuiltIn();
        RoundTrip(mail::UnscramblePassword(bytes, builtIn), builtIn);
    } else {
        SettingFile(bytes);
    }
    return 0;
}
