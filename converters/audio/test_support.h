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

#include "platform/bytes/bytes.h"
#include "platform/testing/testing.h"

namespace orvo::audio::test {

// "4D 54 68 64" (blanks anywhere) to bytes.
inline bytes::Bytes Hex(std::string_view hex) {
    bytes::Bytes out;
    int hi = -1;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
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

}  // namespace orvo::audio::test
