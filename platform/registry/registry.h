// The registry stand-in: the current-user and machine hives with keys and
// typed values (strings and 32-bit numbers), persisted as files under the
// data root's "registry" folder so that values survive a restart. Key names
// are case-insensitive and use "\" between levels, as on Windows.
//
// Every call reads and writes the hive file (under a file lock), so two
// processes see each other's changes. Thread-safe.
//
// Also: a profile (.ini) file reader and writer with sections and keys
// (case-insensitive), keeping the file's order and comments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::registry {

enum class Hive { CurrentUser, LocalMachine };

bool KeyExists(Hive hive, const std::string& key);
bool CreateKey(Hive hive, const std::string& key);
// Removes a key with its values and subkeys.
bool DeleteKey(Hive hive, const std::string& key);
std::vector<std::string> SubKeys(Hive hive, const std::string& key);
std::vector<std::string> ValueNames(Hive hive, const std::string& key);  // in the order written

std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name);
std::optional<std::uint32_t> GetDword(Hive hive, const std::string& key, const std::string& name);
// Create the key when missing.
bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value);
bool SetDword(Hive hive, const std::string& key, const std::string& name, std::uint32_t value);
bool DeleteValue(Hive hive, const std::string& key, const std::string& name);

// A profile (.ini) file.
class Profile {
public:
    // Loads the file (a missing file is an empty profile).
    explicit Profile(std::string path);
    const std::string& path() const { return path_; }
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // Windows GetProfileInt rules: leading decimal digits (optional sign), def
    // when missing or not a number.
    int GetInt(const std::string& section, const std::string& key, int def) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void Remove(const std::string& section, const std::string& key);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;
    // Writes through a temporary file renamed over the old one.
    bool Save() const;

private:
    struct Line { std::string text; };
    std::string path_;
    std::vector<std::string> lines_;
};

}  // namespace orvo::registry
