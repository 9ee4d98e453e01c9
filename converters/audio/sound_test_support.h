// Small helpers shared by the sound tests: hex fixtures, folder listings and
// the check that a Debian cross-check tool is installed (a missing tool
// fails the test).
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"

namespace orvo::audio::test {

// "4D 54 68 64" (blanks anywhere) to bytes.
inline bytes::Bytes Hex(std::string_view hex) {
    std::string digits, out;
    for (const char c : hex)
        if (text::HexDigit(c) >= 0) digits += c;
    digits.resize(digits.size() / 2 * 2);  // a last digit alone makes no byte
    (void)text::ParseHex(digits, out);
    return bytes::Bytes(out.begin(), out.end());
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool HaveTool(const std::string& name) {
    return testing::RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// Renders a MIDI file to a WAV file with timidity. timidity ends with 0 even
// for a file it cannot read, so its report is read too: no warning or error
// line, and sound beyond the 44-byte WAV header. `log` gets the report.
inline bool TimidityRenders(const std::string& midi, const std::string& wav, std::string* log) {
    const int rc = testing::RunCommand("timidity -Ow -o '" + wav + "' '" + midi + "' 2>&1", log);
    if (rc != 0) return false;
    for (const char* bad : {"Warning", "Error", "error", "Not a MIDI file", "Can't"})
        if (log->find(bad) != std::string::npos) return false;
    return testing::ReadAll(wav).size() > 44;
}

// `seconds` of 44.1 kHz 16-bit stereo WAV: two tones and a little noise, so
// every step size of the encoder is used.
inline bytes::Bytes MakeToneWav(int seconds) {
    constexpr std::uint32_t kRate = 44100;
    const std::uint32_t frames = kRate * static_cast<std::uint32_t>(seconds);
    bytes::Writer w(44 + std::size_t{frames} * 4);
    w.Raw(std::string_view("RIFF"));
    w.LE32(36 + frames * 4);
    w.Raw(std::string_view("WAVEfmt "));
    w.LE32(16);
    w.LE16(1);
    w.LE16(2);
    w.LE32(kRate);
    w.LE32(kRate * 4);
    w.LE16(4);
    w.LE16(16);
    w.Raw(std::string_view("data"));
    w.LE32(frames * 4);
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        r = r * 1103515245u + 12345u;
        const int noise = static_cast<int>((r >> 16) & 1023) - 512;
        w.LE16(static_cast<std::uint16_t>(static_cast<int>((i * 440u % kRate) * 20000u / kRate) - 10000 + noise));
        w.LE16(static_cast<std::uint16_t>(static_cast<int>((i * 660u % kRate) * 16000u / kRate) - 8000 - noise));
    }
    return w.take();
}

}  // namespace orvo::audio::test
